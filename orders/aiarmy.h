// The computer player's army and its groups. Stand-in: the army object exists for each player
// that is not remote; it has no groups yet; nothing is mapped.
#pragma once

#include "foundation/fixedmath.h"
#include "world/unitrefs.h"

struct Player;

struct AiArmy {
  explicit AiArmy(Player* player) : owner(player) {}
  void DeleteGroups() {}
  void Update() {}  // no groups to update yet
  Player* owner;
};

// Whether the square under a point (pixels) has the viewing player's mapped bit. Stand-in: no
// ground is mapped yet.
inline bool Ai_IsPositionMapped(const Player*, const Vec3i&) { return false; }

// Whether an enemy unit of the owner is within distance pixels of the position (16.16).
// Stand-in: no enemy is ever near.
inline bool Ai_IsEnemyUnitNear(const Player*, const Vec3i*, int32_t) { return false; }

// A unit was attacked: the holders of its handles hear event 0x10 (target attacked).
inline void Ai_OnUnitAttacked(Unit*, Unit* victim) { Unit_NotifyRefs(victim, kRefTargetAttacked); }
