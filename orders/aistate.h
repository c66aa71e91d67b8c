// The computer players' per-player state. Stand-in: the calls of the player set-up, which keep
// no state yet.
#pragma once

void Ai_CreatePlayerAi(int playerNumber);
void Ai_DestroyPlayerAi(int playerNumber);
// The per-tick step of a computer player; nothing for a player without an AI state.
void Ai_UpdatePlayerAi(int slot);
// The unit types' "ai_weight" and "ai_limit" texts for one computer player.
void Ai_ApplyTypeWeightScripts(int slot);
void Ai_ApplyTypeLimitScripts(int slot);
// The map features worth reclaiming, at game start.
void Ai_CollectMapFeatures(int slot);

struct Unit;
// The computer players' pick of a target for the unit's weapon slot. Stand-in: the nearest
// existing, not dying unit of a player the unit's owner is not allied with, within the unit
// type's sight distance and, without the weapon range, outside its no-chase set; the first in
// unit order of equally near ones. No random draw, reach test or bad-target preference.
Unit* Ai_PickTarget(Unit* unit, int slot, int useWeaponRange);

#include <cstdint>
#include <vector>
struct Player;
struct Vec3i;
// Appends the enemies of the player within the radius (16.16) of the position that exist and
// are not dying. Stand-in: the radar contacts of a player with a targeting facility are not
// added.
void Ai_CollectTargetsNear(const Player* player, const Vec3i* position, int32_t radius, std::vector<Unit*>* out);
