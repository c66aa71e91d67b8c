#include "tests/support/ground_fixture.h"

#include "foundation/gamestate.h"
#include "orders/aistate.h"
#include "orders/executor.h"
#include "orders/missions.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

Vec3i GroundPoint(int32_t x, int32_t z) { return Vec3i{x << 16, 0, z << 16}; }

GroundWorld::GroundWorld(uint32_t unitCount, int firstEnemy) : world(unitCount) {
  Player& own = g_gameState->players[0];
  Player& enemy = Fixture_AddPlayer(1, kControllerComputer, 2);
  own.alliances[0] = 1;
  enemy.alliances[1] = 1;
  world.unitType.sightdistance = 300;
  gun_.range = 1000;
  world.unitType.maxdamage = 100;
  world.unitType.footprintx = world.unitType.footprintz = 2;
  world.unitType.minwaterdepth = -10000;
  world.unitType.box.maxY = 16 << 16;  // above the sea, so that the gun can reach and be reached
  // Armed units that move, attack and repair, so that the order choice gives them their orders.
  world.unitType.flags2 |= kUnitCanAttack | kUnitCanMove | kUnitCanRepair;
  motions_.resize(unitCount);
  followers_.resize(unitCount);
  for (uint32_t i = 1; i < unitCount; ++i) {
    Unit& u = unit(int(i));
    bool hostile = int(i) >= firstEnemy;
    u.owner = hostile ? &enemy : &own;
    u.ownerNumber = hostile ? 1 : 0;
    u.flags = kUnitFlagExists | kUnitLayerGround | kUnitFlagHasWeapons;
    u.footprintX = u.footprintZ = 2;
    u.health = 100;
    u.weapons[0].weaponType = &gun_;
    followers_[i] = std::make_unique<PathFollower>(&u);
    motions_[i] = std::make_unique<UnitMotion>();
    motions_[i]->follower = followers_[i].get();
    u.motion = motions_[i].get();
    Place(int(i), hostile ? 4000 : 100, hostile ? 4000 : 100);
  }
  world.SetTime(now);
  // The local player's units take any enemy ("ShootAll"), not only "shootme" types; each player
  // keeps a computer-player state, scanned every tick, for the weapons' pick of targets.
  g_gameState->settings.flags |= kSettingsShootAll;
  Ai_CreatePlayerAi(0);
  Ai_CreatePlayerAi(1);
}

GroundWorld::~GroundWorld() {
  Ai_DestroyPlayerAi(0);
  Ai_DestroyPlayerAi(1);
  // The missions go first: they take their goals back from the followers.
  for (size_t i = 1; i < motions_.size(); ++i) Mission_ClearQueue(&unit(int(i)), 1);
  for (size_t i = 1; i < motions_.size(); ++i) unit(int(i)).motion = nullptr;
}

void GroundWorld::Place(int i, int32_t x, int32_t z) {
  Unit& u = unit(i);
  u.position = GroundPoint(x, z);
  u.plotX = int16_t((x - u.footprintX * 8 + 8) >> 4);
  u.plotZ = int16_t((z - u.footprintZ * 8 + 8) >> 4);
  Rescan();
}

void GroundWorld::Rescan() {
  for (int slot = 0; slot < 2; ++slot)
    if (AiPlayerState* s = Ai_GetState(slot)) Ai_Scan(s);
}

void GroundWorld::SetMobile(int i, bool mobile) { unit(i).motion = mobile ? motions_[size_t(i)].get() : nullptr; }

void GroundWorld::Tick() {
  world.SetTime(++now);
  Rescan();
  for (uint32_t i = 1; i < g_gameState->unitCount; ++i) Mission_RunQueue(&unit(int(i)));
}

const CircleGoal* GroundWorld::Circle(int i) { return dynamic_cast<const CircleGoal*>(follower(i).goal); }

bool GroundWorld::Arrive(int i) {
  CircleGoal* goal = const_cast<CircleGoal*>(Circle(i));
  if (!goal) return false;
  goal->WorldPosition(&unit(i).position);
  // As a follower does at the goal: the mission hears the arrival, then the goal is let go.
  goal->NotifyMission(EV_ARRIVED);
  follower(i).SetGoal(nullptr);
  return true;
}

UnitMission* GroundWorld::Holder(int i) {
  MoveGoal* goal = follower(i).goal;
  return goal ? goal->mission : nullptr;
}

void GroundWorld::Tell(int i, uint32_t bits) {
  if (MoveGoal* goal = follower(i).goal) goal->NotifyMission(bits);
}

uint32_t GroundWorld::CellOf(const Vec3i& p) {
  return uint32_t(uint16_t(Move_AnchorCell(p.x, 2))) | uint32_t(uint16_t(Move_AnchorCell(p.z, 2))) << 16;
}
