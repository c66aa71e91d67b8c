#include "foundation/translate.h"

int Vks_LoadTranslations(const char*, const char*) { return 0; }
const char* Vks_Translate(const char* text) { return text; }
