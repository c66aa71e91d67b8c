#include "ui/gui/dialogs.h"

#include <cstdio>

int Gui_MessageBox(GuiManager*, const char* text, int, int, int) {
  std::fprintf(stderr, "%s\n", text ? text : "");
  return 0;
}
