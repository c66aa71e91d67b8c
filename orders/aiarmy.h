// The computer player's army and its groups. Stand-in: the army object exists for each player
// that is not remote; it has no groups yet.
#pragma once

struct Player;

struct AiArmy {
  explicit AiArmy(Player* player) : owner(player) {}
  void DeleteGroups() {}
  Player* owner;
};
