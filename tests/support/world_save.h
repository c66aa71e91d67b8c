// The whole world in one account bank, as a saved game holds it: the summary's unit limit and
// game time, then every part's own account in the order the session's save writes them
// (players with the game clock, units, the mapped area, features, the per-player feature bits,
// metal, meteors) and reads them back (players, features, metal, per-player feature bits, the
// mapped area, units, meteors). The session's save and load will call the same order; until
// they exist the scenarios, kelvane_sim and the tests call these.
//
// The camera and the campaign's conditions are not part of this world yet; the wind and the
// projectiles in flight have no account.
#pragma once
#include <cstdint>
#include <vector>

class OrbaBank;

constexpr char kSaveBankName[] = "Kelvane 3.0";

void World_SaveToBank(OrbaBank* bank);
// Reads a bank into the world that the game start has just built for a saved game.
void World_LoadFromBank(OrbaBank* bank);

// The bank as the bytes of a saved-game file (packed), and back: false when the bytes are not
// a bank of the saved-game name.
bool World_SaveToBytes(std::vector<uint8_t>* out);
bool World_OpenBytes(const std::vector<uint8_t>& bytes, OrbaBank* bank);
