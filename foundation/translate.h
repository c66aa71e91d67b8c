// The translation table: texts shown to the player are written in one source language and
// translated at run time through a table loaded, for the chosen language, from a text document
// whose top-level blocks are named by the source texts and whose keys are named by languages.
#pragma once

struct VksDocument;

// Loads the table of the language from the document at path. Nothing happens when the
// language is already the current one (letter case aside). 1 when the table came from the
// file, 0 when the file is missing (the table is then empty).
int Vks_LoadTranslations(const char* path, const char* language);

// The translation of a text that equals a source text exactly (letter case included), else
// the text itself; null for null. Translations stay valid for the whole run, also after a
// switch of language.
const char* Vks_Translate(const char* text);

// The source text whose translation equals text without regard to letter case (the first in
// table order), or null.
const char* Vks_UntranslateText(const char* text);

// In the document's selected block, copies the value of the key named by the current
// language followed by key, else of key itself, else the default (empty when none); cut to
// size - 1 characters. 1 when either key was found.
int Vks_CopyLocalizedString(VksDocument* doc, char* buffer, const char* key, int size,
                            const char* def);
