// The CD-audio jukebox's program-wide parts: the per-disc mood lists kept in the settings value
// "CDLISTS" (20 records of 136 bytes, most recently used first: 32 reserved bytes, the u32 disc
// serial, the mood bytes of tracks 1 to 100). The jukebox's operations are the audio manager's
// (audio/audiomanager.h); Game_RestartCdAudio and Game_SaveCdTrackLists are declared in
// session/game.h.
#pragma once
#include <cstdint>

constexpr int kCdListRecords = 20;
constexpr int kCdListRecordSize = 136;
constexpr int kCdListSerialOffset = 32;
constexpr int kCdListMoodOffset = 36;
constexpr int kCdListTracks = 100;
constexpr int kCdListsSize = kCdListRecords * kCdListRecordSize;

// Reads "CDLISTS" at game initialisation; all zero when it cannot be read whole.
void Game_LoadCdTrackLists();
// The lists in memory (kCdListsSize bytes).
uint8_t* Game_CdTrackLists();
