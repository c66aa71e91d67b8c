// The translation table. Stand-in: texts stay as they are.
#pragma once

int Vks_LoadTranslations(const char* path, const char* language);
const char* Vks_Translate(const char* text);
