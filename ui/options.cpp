#include "ui/options.h"

void Options_OpenOptionsMenu() {}
void Options_EndSlide() {}
