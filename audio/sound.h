// The game's sound layer, its sound table and the speech queue. Stand-in: the two back-end
// choices of the command line and the preferences file are kept; the sound table keeps names
// and file names but loads no samples; nothing is said.
#pragma once
#include <cstdint>

struct SoundBackEndChoice {
  bool noDirectSound;    // sound start-up opens no sound device
  bool useWindowsSound;  // sound start-up uses the simple system player
};

SoundBackEndChoice& Sound_GetBackEndChoice();
// Start-up, from the game's initialisation: the preferences "NoDirectSound" and
// "UseWindowsSound" of "kelvan.ini" choose as the switches do.
void Sound_Init();
void Sound_DisableDirectSound();
void Sound_UseWindowsSound();
// Once per idle frame: plays the next queued speech.
void Sound_UpdateSpeech();
// Plays a GUI sound by name. Stand-in: nothing is heard; the plays are counted.
void Sound_PlayByName(const char* name);
struct SoundPlayRecord {
  char lastName[32];
  int32_t count;
};
SoundPlayRecord& Sound_PlayRecord();
// Plays a GUI sound by name over and over. Stand-in: counted as one play.
void Sound_PlayLoopedByName(const char* name, int broadcast);
// Stops every playing sound. Stand-in: nothing plays.
void Sound_StopAll();

struct Unit;
// Queues the unit's voice reply of a category with its caption text (or none). Stand-in:
// nothing is said; the replies are counted and the last one kept.
void Sound_UnitReply(const Unit* unit, int category, const char* text);
struct UnitReplyRecord {
  const Unit* lastUnit;
  int32_t lastCategory;
  char lastText[64];
  int32_t count;
};
UnitReplyRecord& Sound_UnitReplyRecord();

// The game's sound table: named sound files, at most 255.
struct SoundEntry {
  char name[32];
  char fileName[32];
  void* sample;  // null: no sample loaded
};
constexpr int kSoundTableSize = 255;
struct SoundTable {
  int32_t count;
  SoundEntry entries[kSoundTableSize];
};
SoundTable& Sound_GetTable();
// The index of the entry with that name (a non-empty name) or, without a name, with that file
// name; else a new entry. -1 when the table is full: no real entry may stand for a sound that
// found no room.
int Sound_FindOrLoad(const char* name, const char* fileName);
void Sound_FreeSample(void* sample);
// Plays the named entry at a 16.16 map position where the local player can see. Stand-in:
// nothing is heard.
void Sound_PlayByNameAtPosition(const char* name, const void* position, int broadcast);
// Drops the unit's queued speech. Stand-in: nothing is queued.
void Sound_CancelUnitSpeech(const Unit* unit);
