// .GUI layout files: the reader that fills a panel's gadget array.
#pragma once

#include "ui/gui/records.h"

// Reads the layout file into the array from record 0 on (room for the header and 199
// gadgets); 1, or 0 when the file cannot be loaded or is empty.
int Gui_ReadLayout(Gadget* gadgets, const char* path);
