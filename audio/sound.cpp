/*
 * Records sound requests without playing them. Sound_FindOrLoad hands out indexes into a table of
 * names and files, while GUI sounds and unit replies each leave their last request and a count in
 * a record others can read. Sound_Init turns two preferences into the back-end choices.
 */
#include "audio/sound.h"

#include <cstring>

#include "foundation/cmdline.h"
#include "foundation/textcase.h"

namespace {
SoundBackEndChoice g_choice = {};
SoundTable g_table = {};

// Names compare as stored: cut to the 31 characters an entry keeps.
template <size_t N>
void Cut(char (&out)[N], const char* text) {
  std::strncpy(out, text ? text : "", N - 1);
  // strncpy adds no terminator when the text fills the space, so it is set here; a null text has
  // become an empty one.
  out[N - 1] = '\0';
}
}  // namespace

SoundTable& Sound_GetTable() { return g_table; }

int Sound_FindOrLoad(const char* name, const char* fileName) {
  char key[32];
  char file[32];
  Cut(key, name);
  Cut(file, fileName);
  // Names that share their first 31 characters share an entry. Without a name, the file name can
  // also match an entry that has one.
  const bool byName = key[0] != '\0';
  for (int i = 0; i < g_table.count; ++i) {
    const SoundEntry& e = g_table.entries[i];
    if (Text_CompareNoCase(byName ? e.name : e.fileName, byName ? key : file) == 0) return i;
  }
  if (g_table.count >= kSoundTableSize) return -1;
  SoundEntry& e = g_table.entries[g_table.count];
  std::memcpy(e.name, key, sizeof key);
  std::memcpy(e.fileName, file, sizeof file);
  e.sample = nullptr;
  // The new entry's index is the old count, so indexes given out earlier stay valid.
  return g_table.count++;
}

void Sound_FreeSample(void*) {}

SoundBackEndChoice& Sound_GetBackEndChoice() { return g_choice; }
void Sound_DisableDirectSound() { g_choice.noDirectSound = true; }
void Sound_UseWindowsSound() { g_choice.useWindowsSound = true; }
void Sound_UpdateSpeech() {}

SoundPlayRecord& Sound_PlayRecord() {
  static SoundPlayRecord record;
  return record;
}

void Sound_PlayByName(const char* name) {
  Cut(Sound_PlayRecord().lastName, name);
  ++Sound_PlayRecord().count;
}

void Sound_PlayLoopedByName(const char* name, int) { Sound_PlayByName(name); }
void Sound_StopAll() {}

UnitReplyRecord& Sound_UnitReplyRecord() {
  static UnitReplyRecord record;
  return record;
}

void Sound_UnitReply(const Unit* unit, int category, const char* text) {
  UnitReplyRecord& r = Sound_UnitReplyRecord();
  r.lastUnit = unit;
  r.lastCategory = category;
  Cut(r.lastText, text);
  ++r.count;
}

void Sound_Init() {
  // The two preferences act as the switches "-s" and "-w"; either way round adds to them.
  if (Main_GetPreference("NoDirectSound", 0)) Sound_DisableDirectSound();
  if (Main_GetPreference("UseWindowsSound", 0)) Sound_UseWindowsSound();
}

void Sound_PlayByNameAtPosition(const char*, const void*, int) {}
void Sound_CancelUnitSpeech(const Unit*) {}
