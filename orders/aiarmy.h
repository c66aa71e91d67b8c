// The computer player's army and its groups. Stand-in: the army object exists for each player
// that is not remote; it has no groups yet; nothing is mapped.
#pragma once

#include "foundation/fixedmath.h"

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
