// The computer player's army: one group per numbered squad, each with its own rule and timer
// (factories, two attack groups with their reserves, escorts, constructors, raiders, scouts);
// the sorting of new units into squads; the weapon auto-targeting that every local player's
// army runs; and the two notices from the damage code (a unit was attacked, a shot's result).
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Player;
struct Projectile;
struct Squad;
struct Unit;
class AiArmy;

constexpr int kAiGroupSlots = 10;
constexpr int32_t kAiRegroupInterval = 30;

class AiArmyGroup {
 public:
  AiArmyGroup(AiArmy* army, int squad);
  virtual void Update() {}
  virtual ~AiArmyGroup() = default;
  AiArmyGroup(const AiArmyGroup&) = delete;
  AiArmyGroup& operator=(const AiArmyGroup&) = delete;

  AiArmy* army;
  Squad* squad;
  int32_t nextRun = 0;  // game tick
  uint8_t playerNumber;

 protected:
  Player* Owner() const;
  int32_t Now() const;
  // The group's squad number; the orders go to the whole squad.
  int SquadNumber() const;
};

class AiFactoryGroup : public AiArmyGroup {
 public:
  using AiArmyGroup::AiArmyGroup;
  void Update() override;
};

class AiAttackGroup : public AiArmyGroup {
 public:
  AiAttackGroup(AiArmy* army, int squad, int reserveSlot, int32_t spread, int32_t minimum, int32_t startSize)
      : AiArmyGroup(army, squad), reserveSlot(reserveSlot), spread(spread), minimum(minimum), startSize(startSize) {}
  void Update() override;
  int reserveSlot;
  int32_t spread;  // squared pixels per member
  int32_t minimum;
  int32_t startSize;
  int32_t attacking = 0;

 private:
  void Regroup();
};

class AiEscortGroup : public AiArmyGroup {
 public:
  AiEscortGroup(AiArmy* army, int squad, int followedSlot) : AiArmyGroup(army, squad), followedSlot(followedSlot) {}
  void Update() override;
  int followedSlot;
};

class AiConstructorGroup : public AiArmyGroup {
 public:
  using AiArmyGroup::AiArmyGroup;
  void Update() override;
};

class AiRaidGroup : public AiArmyGroup {
 public:
  using AiArmyGroup::AiArmyGroup;
  void Update() override;
};

class AiScoutGroup : public AiArmyGroup {
 public:
  AiScoutGroup(AiArmy* army, int squad, const Vec3i& centre)
      : AiArmyGroup(army, squad), bestPoint(centre), scoutPoint(centre) {}
  void Update() override;
  Vec3i bestPoint;   // 16.16
  Vec3i scoutPoint;  // 16.16
  Vec3i scoutVelocity = {};  // 16.16 per update
  int32_t bestValue = 0;
};

class AiArmy {
 public:
  explicit AiArmy(Player* player);
  ~AiArmy() { DeleteGroups(); }
  AiArmy(const AiArmy&) = delete;
  AiArmy& operator=(const AiArmy&) = delete;

  void DeleteGroups();
  void Update();
  // The nearest unit (whole pixels) of an active player of kind 1..3 not allied with this one,
  // not in the air, not immune and not cloaked; the first found of equals; null when none.
  Unit* FindNearestEnemy(int32_t x, int32_t y, int32_t z) const;
  // Standing orders and squads for the player's selectable units.
  void AssignSquads();
  // Keeps the weapons of armed units that fire at will supplied with targets.
  void AutoTarget(bool withCommandFire);

  Player* player;
  uint8_t playerNumber;
  int32_t regroupCountdown = kAiRegroupInterval;
  int32_t spare = 0;
  int32_t waitUntil = 0;  // the capture-capable builders start no building before this tick
  AiArmyGroup* groups[kAiGroupSlots] = {};
  Unit* cursor = nullptr;  // the auto-targeting pass's next unit slot
};

// The squad's centre (16.16 of the members' whole-pixel average); false for an empty squad.
bool Ai_SquadCentre(const Squad* squad, Vec3i* out);

// Whether the 32-pixel square under a point (pixels; row by z - y / 2) lies in the player's
// sight grid and is mapped for the viewing player.
bool Ai_IsPositionMapped(const Player* player, const Vec3i& position);

// The damage code's notices.
void Ai_OnUnitAttacked(Unit* attacker, Unit* victim);
void Ai_NoteShotResult(Projectile* projectile, int64_t enemyDamage, int64_t ownDamage);
