/*
 * Sets up a game state whose unit type table points into this object's own vector, so tests can
 * edit types in place. The constructor remembers the state it made; methods that work through the
 * global state switch back to it first, because a second world may have become current. A
 * two-machine test moves messages by taking one world's outbox and handing it to the other's
 * Receive.
 */
#include "tests/support/unit_world.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "orders/missiontypes.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/unitdeath.h"

UnitWorld::UnitWorld(const std::vector<std::string>& typeNames, const std::vector<std::pair<int, uint8_t>>& players,
                     uint16_t unitLimit)
    : types(typeNames.size() + 1) {
  Fixture_FreshGameState();
  Mission_RegisterTypes();  // loading, unloading and activation give orders
  state_ = g_gameState;
  // Entry 0 is the "None" type, so real types start at index 1: three names give a table of four.
  std::snprintf(types[0].unitname, sizeof types[0].unitname, "None");
  for (size_t i = 1; i < types.size(); ++i) Fixture_InitUnitType(&types[i], uint16_t(i), typeNames[i - 1]);
  state_->unitTypes.types = types.data();
  state_->unitTypes.count = int32_t(types.size());
  for (const auto& [slot, controller] : players) Fixture_AddPlayer(slot, controller, Dpid(slot));
  state_->settings.gameUnitLimit = unitLimit;
  state_->networkFlags |= kNetFlagNetworkGame;
  state_->gameMode = kModeInGame;  // the world's messages are taken in a running game
  state_->localPlayer = uint8_t(players.empty() ? 0 : players.front().first);
  state_->focusPlayer = state_->localPlayer;
  Net_Outbox().clear();
  Unit_AllocMemory();
}

UnitWorld::~UnitWorld() {
  MakeCurrent();
  Unit_FreeMemory();
  // The table points into types, which dies with this object.
  state_->unitTypes = UnitTypeTable{};
  Net_Outbox().clear();
  Net_ProcessMessages();  // nothing waits for the next test
}

void UnitWorld::Reset() {
  MakeCurrent();
  Unit_FreeMemory();
  Unit_AllocMemory();
}

Unit* UnitWorld::Create(int slot, uint16_t type, int32_t x, int32_t z, int built) {
  MakeCurrent();
  Unit* u = Unit_Create(uint8_t(slot), type, x << 16, 0, z << 16, built, 1, 0);
  EXPECT_NE(u, nullptr) << "player " << slot << " type " << type;
  return u;
}

void UnitWorld::KillDying() {
  MakeCurrent();
  for (uint32_t i = 1; i < state_->unitCount; ++i) {
    Unit& u = state_->units[i];
    if ((u.flags & kUnitFlagExists) && (u.flags & kUnitFlagDying)) Unit_Kill(&u, u.damageKind);
  }
}

std::vector<NetMessage> UnitWorld::TakeSent() {
  std::vector<NetMessage> sent;
  // The swap empties the outbox, so the next call returns only later messages.
  sent.swap(Net_Outbox());
  return sent;
}

void UnitWorld::Receive(const std::vector<NetMessage>& messages) {
  MakeCurrent();
  // The whole batch is delivered before it is processed once.
  for (const NetMessage& m : messages) Net_Deliver(m.from, m.bytes.data(), int(m.bytes.size()));
  Net_ProcessMessages();
}
