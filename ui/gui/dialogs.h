// The standard dialogs: ready-made panels with agreed gadget names ("MSGBOX.GUI", "CONFIRM.GUI",
// "YESORNO.GUI", "CHOICE3.GUI", "INPUT.GUI", "NOTEXIST.GUI") that any screen opens to tell or
// ask the player something. Their handlers leave the activation alone, so each closes as soon as
// one of its buttons is activated. Each result is 1, or 0 when the layout file is missing.
#pragma once

struct GuiManager;

// The message box: the translated text wrapped to the width (or the box fitted to its widest
// line), centred on the screen, with an OK button at the bottom right when showOk is set (else
// its caller closes it). Without "MSGBOX.GUI" the text goes to standard error and the result is 0.
int Gui_MessageBox(GuiManager* manager, const char* text, int width, int showOk, int fitWidth);
int Gui_IsMessageBoxOpen(GuiManager* manager);

int Gui_OpenConfirm(GuiManager* manager, const char* title);
int Gui_OpenYesNo(GuiManager* manager, const char* title, const char* secondChoice, const char* firstChoice);
int Gui_OpenChoice3(GuiManager* manager, const char* title, const char* first, const char* second, const char* third);
int Gui_OpenInput(GuiManager* manager, const char* title, const char* initial, const char* secondChoice,
                  const char* firstChoice);
int Gui_OpenNotExist(GuiManager* manager, const char* name);

// The dialogs' own handlers: they record nothing; a screen that needs the answer installs a
// handler of its own after opening.
void Gui_OnMessageBoxClosed(GuiManager* manager);
void Gui_OnYesNoClosed(GuiManager* manager);
void Gui_OnChoice3Closed(GuiManager* manager);
void Gui_OnInputClosed(GuiManager* manager);
void Gui_OnNotExistClosed(GuiManager* manager);
