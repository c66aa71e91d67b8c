// The standard dialogs of the GUI. Stand-in: the message box has no layout to show yet, so
// its text goes to standard error and no box opens.
#pragma once

struct GuiManager;

// A message box of the given width with an OK button when showOk is set, sized to the text
// when fitWidth is set; 1 when shown, 0 when the "MSGBOX.GUI" layout is missing.
int Gui_MessageBox(GuiManager* manager, const char* text, int width, int showOk, int fitWidth);
