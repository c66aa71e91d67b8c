// Sound definitions: the named sounds of gamedata\allsound.vks and the sound categories of
// gamedata\sound.vks, from which unit types take their replies.
#pragma once
#include <cstdint>

struct VksDocument;

constexpr int kSayKindCount = 23;
constexpr int kSayTextSize = 64;

// The key stems of the reply kinds, in the order of SoundCategory::kinds.
extern const char* const kSayKindNames[kSayKindCount];

// The choices of one reply kind: count entries of 64 characters in each block.
struct SayChoices {
  int32_t count;
  char (*sounds)[kSayTextSize];    // "Say Choice Array"
  char (*captions)[kSayTextSize];  // "Say Choice Array"
};

struct SoundCategory {
  char name[64];
  SayChoices kinds[kSayKindCount];
};

struct SoundCategories {
  int32_t count;
  SoundCategory* records;  // "Sound Categories"
};

void GameData_LoadSounds();
void GameData_LoadSoundCategories();
// Appends the choice named by key (and its key + "text" caption) to the reply kind; 1, or 0
// when the document's current block has no such key.
int GameData_AddSoundChoice(VksDocument* doc, const char* key, SayChoices* kind);
void GameData_FreeSoundCategories();
void GameData_FreeSounds();
