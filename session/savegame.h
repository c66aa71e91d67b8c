// Saved games: one account bank named "Kelvane 3.0". Its account "Summary" describes the game
// for the load and save screens; in a running game the world's owners then write their own
// accounts. Written outside a running game, the same bank carries a campaign from one mission
// to the next ("BetweenMissions").
#pragma once
#include <cstdint>

class OrbaBank;

constexpr char kSaveBankName[] = "Kelvane 3.0";

// Fills an empty bank with the summary and, in a running game (mode 6), the radar picture and
// the world's accounts in their order: camera, players, units, mapping, features, per-player
// features, metal, meteors, then the campaign's conditions. Outside a running game "Mission"
// and "Map" name the campaign's next mission, and the campaign is back on the finished one
// afterwards. A null description writes none.
void SaveGame_WriteBank(OrbaBank* bank, const char* description, int32_t gameId);
// The same written to path (packed, no audit file); the bank writer's result.
int SaveGame_WriteSummary(const char* path, const char* description, int32_t gameId);
// A saved game's bank with "Summary" selected (SaveGame_OpenSummary) or nothing selected
// (SaveGame_Open); null when the file does not open or is not a bank of the saved-game name.
OrbaBank* SaveGame_OpenSummary(const char* path);
OrbaBank* SaveGame_Open(const char* path);
// Closes and frees a bank of the two above; null is allowed.
void SaveGame_Close(OrbaBank* bank);
// Reads a saved game into the world the game start has just built: the summary's unit limit
// (kept within 20..500), then every owner's account, then asks for a fresh orders menu. 1.
int SaveGame_LoadAccounts(OrbaBank* bank);
