#include "ui/loadsave.h"

void LoadSave_OpenSaveScreen() {}
void LoadSave_OpenLoadScreen() {}
