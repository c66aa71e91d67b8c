// The game's sound layer: start and stop, the table of named sounds ("sounds\<file>.WAV"), plays
// by name, index and map position (heard only where the viewing player may know, and told to the
// other players by message 0x13), and the speech queue of unit replies: one voice at a time, at
// least 30 ticks apart, their texts in the message log. The system-player back end (the
// "-w" switch) plays whole files one at a time on the same mixer. Main thread only.
#pragma once
#include <cstdint>

struct Unit;
struct Vec3i;

// The switches: "-s" or "NoDirectSound" turn sound off; "-w" or "UseWindowsSound" choose the
// system player, which also turns the voice mixer off.
struct SoundBackEndChoice {
  bool noDirectSound;
  bool useWindowsSound;
  bool sing;  // the console's "Sing": replies sing
};
SoundBackEndChoice& Sound_GetBackEndChoice();
void Sound_DisableDirectSound();
void Sound_UseWindowsSound();

// Start-up, from the game's initialisation: the preferences, the device, the CD device and the
// speech queue. A device that fails for another reason than having no driver is fatal.
void Sound_Init();
// At program exit: the queue, the volumes and the manager go.
void Sound_Shutdown();
// At each game start: the queue empties and every reply kind may speak again.
void Sound_ResetSpeech();

// The game's sound table: named sound files, at most 255.
struct SoundEntry {
  char name[32];
  char fileName[32];
  void* sample;  // a SampleSet, or the whole file for the system player; null: none loaded
};
constexpr int kSoundTableSize = 255;
constexpr int kNoSound = 0xFFFF;
struct SoundTable {
  int32_t count;
  SoundEntry entries[kSoundTableSize];
};
SoundTable& Sound_GetTable();
// The index of the entry with that name (a non-empty name) or, without a name, with that file
// name; else the file is loaded into a new entry. -1 when the table is full: no real entry may
// stand for a sound that found no room.
int Sound_FindOrLoad(const char* name, const char* fileName);
// The sample of "sounds\<name>.WAV" (language folder first); null with sound off.
void* Sound_LoadSample(const char* name);
void Sound_FreeSample(void* sample);

// Plays. A broadcast play also sends message 0x13 to the other players.
void Sound_PlayByIndex(int index, int broadcast);
void Sound_PlayByName(const char* name, int broadcast = 0);
void Sound_PlayLoopedByName(const char* name, int broadcast);
void Sound_PlayFile(const char* path);
// position: 16.16 map pixels.
void Sound_PlayAtPosition(int index, const Vec3i* position, int broadcast);
void Sound_PlayByNameAtPosition(const char* name, const Vec3i* position, int broadcast);
void Sound_PlayStreamDelayed(const char* path, int32_t volume, int32_t delay);
void Sound_StopAll();
// Message 0x13 from another player (mode non-zero: everywhere, 0: at its point), played here
// without sending it on. Short messages are ignored.
void Sound_ReceiveMessage(const uint8_t* bytes, int length);
constexpr int kSoundMessageLength = 18;

// What the game asked for, whatever the back end did with it (for the callers' tests).
struct SoundPlayRecord {
  char lastName[32];
  int32_t count;
};
SoundPlayRecord& Sound_PlayRecord();
struct UnitReplyRecord {
  const Unit* lastUnit;
  int32_t lastCategory;
  char lastText[64];
  int32_t count;
};
UnitReplyRecord& Sound_UnitReplyRecord();

// Unit replies.
constexpr int kReplyCategoryCount = 24;
struct ReplyCategory {
  int32_t id;
  int32_t priority;
  int32_t interval;  // seconds
  const char* key;
  const char* defaultText;  // null: the reply's own caption is shown
  int32_t nextAllowedTick;
};
ReplyCategory* Sound_ReplyCategories();

constexpr int kSpeechQueueEntries = 8;
struct SpeechEntry {
  int32_t category;
  int32_t tickQueued;
  const Unit* unit;
  char* text;  // "Speech Text", or null
  uint8_t priority;
};
struct SpeechQueue {
  SpeechEntry entries[kSpeechQueueEntries + 1];  // the last is room for shifting
  int32_t count;
  int32_t lastVoicedTick;
  int32_t minInterval;  // ticks
  int32_t unused150;
};
// The queue, null before start-up.
SpeechQueue* Sound_GetSpeechQueue();
void SpeechQueue_Add(const Unit* unit, int category, const char* text);
void SpeechQueue_PlayNext();
void SpeechQueue_PlayEntry(int row, int voiced, int textShown);

// Queues the unit's reply of a category with its text (null: the category's default).
void Sound_UnitReply(const Unit* unit, int category, const char* text);
void Sound_UnitReplyIfInView(const Unit* unit, int category, const char* text);
void Sound_UnitReplyIfNotInView(const Unit* unit, int category, const char* text);
// Drops every queued reply of the unit (at its death).
void Sound_CancelUnitSpeech(const Unit* unit);
// Once per idle frame: plays the first queued reply.
void Sound_UpdateSpeech();
