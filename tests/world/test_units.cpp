/*
 * Checks how the unit array is laid out, filled, replicated over the network and freed.
 * Unit_AllocMemory gives each player a contiguous range of slots, Unit_Create takes a free or
 * requested slot inside that range, and the message tests hold remote senders to their own ranges
 * by the same numbering. Most tests change the global game state and read it back directly. Where
 * a call must have no effect, a snapshot of the whole state is compared before and after. The unit
 * array must be allocated after the types and players are set up, and freed before the types go.
 */
#include "world/units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/objdraw.h"
#include "net/messages.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "tests/support/script_recorder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "tests/support/world_digest.h"
#include "orders/motion.h"
#include "world/unitdeath.h"

namespace {

constexpr int32_t U = 65536;  // one pixel, 16.16
// With ten players and slot 0 this makes 201 slots: player 0 has units 1 to 20, player 1 has 21 to
// 40, and player 9 has 181 to 200. The literal unit numbers in the tests rest on this.
constexpr uint16_t kLimit = 20;
// These follow the order of the names given to the fixture's type table, where 0 is no type; 4 is
// therefore the first index past the end.
enum { kTank = 1, kPlant = 2, kRock = 3 };

// Builds the wire form by hand, independently of the sending code: code at byte 0, type at 1, unit
// number at 3, then the three coordinates from 5, 9 and 13. Bytes from 17 on stay zero.
std::vector<uint8_t> CreatedMessage(uint16_t type, uint16_t number, int32_t x, int32_t y, int32_t z) {
  std::vector<uint8_t> m(kUnitCreatedLength, 0);
  m[0] = kMsgUnitCreated;
  auto put = [&m](int at, uint32_t v, int bytes) {
    // Low byte first, so 0x12345678 goes out as 78 56 34 12, whatever the byte order of the host.
    for (int i = 0; i < bytes; ++i) m[size_t(at + i)] = uint8_t(v >> (8 * i));
  };
  put(1, type, 2);
  put(3, number, 2);
  put(5, uint32_t(x), 4);
  put(9, uint32_t(y), 4);
  put(13, uint32_t(z), 4);
  return m;
}

class Units : public testing::Test {
 protected:
  Units() : types({"TANK", "PLANT", "ROCK"}) {
    // Players 0 and 1 are human and the other eight remote; the message tests rely on player 2
    // being remote.
    for (int i = 0; i < kPlayerSlots; ++i) Fixture_AddPlayer(i, i < 2 ? kControllerHuman : kControllerRemote, i);
    // A bmcode of 0 makes a type a building, which gets no motion record; the tank keeps the
    // fixture's value and is mobile.
    types[kPlant].bmcode = 0;
    types[kRock].bmcode = 0;
    g_gameState->settings.gameUnitLimit = kLimit;
    g_gameState->focusPlayer = 0;
    Math_SeedRandom(1);
  }
  // Runs before the members are destroyed, so the units go while their types still exist. Some
  // tests have freed the array already, so a second call must be harmless.
  ~Units() override { Unit_FreeMemory(); }
  Unit& U_(uint32_t n) { return g_gameState->units[n]; }
  Player& P(int i) { return g_gameState->players[i]; }

  struct FreshState {
    FreshState() { Fixture_FreshGameState(); }
  } fresh;  // before the types, which go into this game state
  FixtureUnitTypes types;
};

TEST_F(Units, TheArrayHasLimitTimesTenPlusOneSlotsAndEachPlayerARangeInSlotOrder) {
  Unit_AllocMemory();
  ASSERT_EQ(g_gameState->unitCount, 201u);
  EXPECT_EQ(g_gameState->unitArray.unitsPerPlayer, kLimit);
  EXPECT_EQ(g_gameState->unitArray.lastUnit, &U_(200));
  // Slot 0 is the null unit: it has no owner, and its owner number 255 matches no player.
  EXPECT_EQ(U_(0).owner, nullptr);
  EXPECT_EQ(U_(0).ownerNumber, 255);
  for (int k = 0; k < kPlayerSlots; ++k) {
    EXPECT_EQ(P(k).firstUnitNumber, k * 20 + 1) << k;
    EXPECT_EQ(P(k).lastUnitNumber, k * 20 + 20) << k;
    EXPECT_EQ(P(k).firstUnit, &U_(P(k).firstUnitNumber));
    for (uint32_t n = P(k).firstUnitNumber; n <= P(k).lastUnitNumber; ++n) {
      EXPECT_EQ(U_(n).owner, &P(k));
      EXPECT_EQ(U_(n).ownerNumber, k);
      // A free slot has squad -1; creation changes it to 0.
      EXPECT_EQ(U_(n).squad, -1);
      EXPECT_EQ(U_(n).unitNumber, n);
      EXPECT_EQ(U_(n).typeIndex, 0);
    }
  }
}

TEST_F(Units, InAMultiplayerGameTheRangesFollowTheNetworkIdsAndEqualIdsKeepSlotOrder) {
  // Slots 1 and 3 share id 10 on purpose. The ranges must come out the same on every machine, so a
  // tie needs a fixed rule, here the lower slot first.
  const int32_t ids[kPlayerSlots] = {30, 10, 20, 10, 5, 50, 60, 70, 80, 90};
  for (int i = 0; i < kPlayerSlots; ++i) P(i).dpid = ids[i];
  Campaign campaign{};
  campaign.gameType = kGameTypeMultiplayer;
  g_gameState->campaign = &campaign;
  Unit_AllocMemory();
  // The campaign is a local, so the global pointer to it is dropped as soon as the allocation has
  // read it.
  g_gameState->campaign = nullptr;
  // Ascending ids: slot 4 (5), slot 1 (10), slot 3 (10), slot 2 (20), slot 0 (30), then 5..9.
  const int order[kPlayerSlots] = {4, 1, 3, 2, 0, 5, 6, 7, 8, 9};
  for (int k = 0; k < kPlayerSlots; ++k) {
    // Slot 0, with id 30, is fifth in order, so its units start at 4 * 20 + 1 = 81 instead of 1.
    EXPECT_EQ(P(order[k]).firstUnitNumber, k * 20 + 1) << order[k];
    EXPECT_EQ(U_(k * 20 + 20).ownerNumber, order[k]);
  }
}

TEST_F(Units, UnitsAreCreatedInEachPlayersRangeUntilItIsFull) {
  Unit_AllocMemory();
  for (int k = 0; k < kPlayerSlots; ++k) {
    for (int i = 0; i < kLimit; ++i) {
      Unit* u = Unit_Create(uint8_t(k), kTank, 100 * U, 0, 100 * U, 1, 1, 0);
      ASSERT_NE(u, nullptr) << k << " " << i;
      // For player 2 the first unit is 2 * 20 + 1 = 41, and each further one takes the next
      // number.
      EXPECT_EQ(u->unitNumber, k * 20 + 1 + i);  // the lowest free slot
      EXPECT_EQ(u->owner, &P(k));
    }
    // The range is full although later players still have free slots: creation never borrows from
    // a neighbour, and the failed call leaves both counters at 20.
    EXPECT_EQ(Unit_Create(uint8_t(k), kTank, 100 * U, 0, 100 * U, 1, 1, 0), nullptr);
    EXPECT_EQ(P(k).unitsAlive, kLimit);
    EXPECT_EQ(P(k).unitsCreated, kLimit);
  }
  EXPECT_EQ(U_(0).typeIndex, 0);  // never handed out
}

TEST_F(Units, RefusedCreationsChangeNothing) {
  Unit_AllocMemory();
  types[kPlant].limit = 2;
  types[kRock].flags &= ~kUnitUsable;
  ASSERT_NE(Unit_Create(0, kPlant, 0, 0, 0, 1, 1, 0), nullptr);
  ASSERT_NE(Unit_Create(0, kPlant, 0, 0, 0, 1, 1, 0), nullptr);
  // The last argument asks for a particular slot, while 0 takes the lowest free one. The plants
  // now fill slots 1 and 2, their whole limit, and the tank holds 5.
  ASSERT_NE(Unit_Create(0, kTank, 0, 0, 0, 1, 1, 5), nullptr);
  // Slot 21 is the first of player 1's range, and 200 is the last of player 9's. Player 10 is one
  // past the final slot.
  const struct {
    const char* why;
    uint8_t player;
    uint16_t type;
    uint16_t wanted;
  } cases[] = {
      {"type 0", 0, 0, 0},
      {"type past the array", 0, 4, 0},
      {"not usable", 0, kRock, 0},
      {"the type's limit reached", 0, kPlant, 0},
      {"wanted slot in another range", 0, kTank, 21},
      {"wanted slot in the last range", 1, kTank, 200},
      {"wanted slot taken", 0, kTank, 5},
      {"no such player", 10, kTank, 0},
  };
  // One snapshot serves all cases, so a side effect of any refusal would show at once, including a
  // changed counter or a half-filled record.
  const auto before = World_Snapshot(*g_gameState);
  for (const auto& c : cases) {
    EXPECT_EQ(Unit_Create(c.player, c.type, 0, 0, 0, 1, 1, c.wanted), nullptr) << c.why;
    EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "") << c.why;
  }
  // After one of the two plants dies, the freed slot (the lowest) takes the next.
  Unit_Kill(&U_(1), 1);
  // The type's limit is counted over living units, so one death makes room for another plant.
  Unit* again = Unit_Create(0, kPlant, 0, 0, 0, 1, 1, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->unitNumber, 1);
}

TEST_F(Units, ANewRecordIsSetUpFromItsTypeAndPosition) {
  Unit_AllocMemory();
  types[kPlant].buildangle = 100;
  types[kPlant].maxdamage = 345;
  types[kPlant].flags |= 2 | (1 << 2) | (1u << 9) | (1u << 4);  // standing orders 2 and 1, air base, cloak
  types[kPlant].buildPages = 2;
  // Three squares of 16 pixels put the corner 24 pixels from the centre, which is the 24
  // subtracted in the sum below.
  types[kPlant].footprintx = 3;
  Math_SeedRandom(7);
  // Predicts the two random values of the creation by drawing them in the same order from the same
  // seed; the seed is then set again. An extra or reordered draw in Unit_Create would fail here.
  const int32_t spread = Math_Random(100);
  const int32_t word = Math_Random(65536);
  Math_SeedRandom(7);
  Unit* u = Unit_Create(0, kPlant, 100 * U, 5 * U, 40 * U, 1, 1, 0);
  ASSERT_NE(u, nullptr);
  // The heading is spread around 0x8000: half of the buildangle of 100 is taken off and the random
  // part added.
  EXPECT_EQ(u->angles[1], 0x8000 - 50 + spread);
  EXPECT_EQ(u->randomWord, word);
  // (100 - 24 + 8) / 16 = 5.25 and (40 - 16 + 8) / 16 = 2.
  EXPECT_EQ(u->plotX, 5);
  EXPECT_EQ(u->plotZ, 2);
  EXPECT_EQ(u->footprintX, 3);
  EXPECT_EQ(u->health, 345);
  EXPECT_EQ(u->buildFractionLeft, 0.0f);
  EXPECT_EQ(u->attackerPlayer, 10);
  EXPECT_EQ(u->attachPiece, 255);
  EXPECT_EQ(u->squad, 0);
  EXPECT_EQ(u->motion, nullptr);  // a building does not move
  // The record is made moved; settling its height at creation takes the flag again.
  const uint32_t expected = kUnitFlagExists | kUnitFlagBuilding | kUnitFlagAirBase | kUnitFlagSelectable |
                            kUnitLayerGround | kUnitFlagOnSonar | kUnitFlagCloakWanted |
                            (2u << kUnitFlagStandingMoveShift) | (1u << kUnitFlagStandingFireShift) |
                            kUnitFlagBuildMenu | (1u << kUnitFlagBuildPageShift);
  // Compares the whole word, so a flag set by mistake fails the test as surely as a missing one.
  EXPECT_EQ(u->flags, expected);
  for (const WeaponSlot& s : u->weapons) {
    // An idle weapon aims at unit 0, the null unit, and is still tagged as a unit target, so the
    // tag alone does not mean there is something to shoot at.
    EXPECT_EQ(s.target[0], 0);
    EXPECT_EQ(s.target[1], kTargetUnitTag);
  }

  // Unbuilt, for a player that is not the viewing one, mobile, in the air layer.
  Unit* t = Unit_Create(1, kTank, 0, 0, 0, 0, 2, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->health, 0);
  EXPECT_EQ(t->buildFractionLeft, 1.0f);
  EXPECT_EQ(t->flags & (kUnitFlagOnSonar | kUnitFlagBuilding), 0u);
  EXPECT_EQ(t->flags & kUnitLayerMask, kUnitLayerAir);
  EXPECT_NE(t->motion, nullptr);
  EXPECT_EQ(t->angles[1], 0);  // a mobile unit faces its type's buildangle
}

TEST_F(Units, AFeatureTypeBuiltFinishedIsHandedToTheNextPassAndActivationFollowsItsType) {
  Unit_AllocMemory();
  types[kRock].flags |= 1u << 24;   // isfeature
  types[kPlant].flags |= 1u << 18;  // activatewhenbuilt
  Unit* rock = Unit_Create(0, kRock, 0, 0, 0, 1, 1, 0);
  Unit* plant = Unit_Create(0, kPlant, 0, 0, 0, 1, 1, 0);
  Unit* unbuilt = Unit_Create(0, kPlant, 0, 0, 0, 0, 1, 0);
  ASSERT_TRUE(rock && plant && unbuilt);
  // The caller still gets a valid record back: the rock is only marked dying, and its removal is
  // left to a later pass.
  EXPECT_EQ(rock->damageKind, 7);
  EXPECT_TRUE(rock->flags & kUnitFlagDying);
  EXPECT_EQ(plant->activity & kActivityActive, kActivityActive);
  EXPECT_EQ(plant->flags & kUnitFlagDying, 0u);
  // Same type as the plant above, but not finished, so it is not switched on at creation.
  EXPECT_EQ(unbuilt->activity, 0);
}

TEST_F(Units, CreationRunsTheTypesCreateScript) {
  // The script leaves 7 in static 0, a trace that shows it actually ran and was not merely
  // attached.
  ScriptFilePtr file = Fixture_LoadScript(".statics 1\nfunc Create\n  Push 7\n  PopStatic 0\n  Return\n");
  types[kTank].script = file.get();
  Unit_AllocMemory();
  Unit* u = Unit_Create(0, kTank, 0, 0, 0, 1, 1, 0);
  ASSERT_NE(u, nullptr);
  ASSERT_NE(u->script, nullptr);
  ASSERT_NE(u->objectState, nullptr);
  EXPECT_EQ(u->objectState->owner, u);
  EXPECT_EQ(u->script->Statics()[0], 7);
  Unit* plain = Unit_Create(0, kPlant, 0, 0, 0, 1, 1, 0);
  ASSERT_NE(plain, nullptr);
  // A type without a script file still gets its object state, so code that uses a unit must check
  // the script pointer separately.
  EXPECT_EQ(plain->script, nullptr);
  ASSERT_NE(plain->objectState, nullptr);
  EXPECT_EQ(plain->objectState->owner, plain);
  // The file is a local and is destroyed when this body ends, whereas the fixture's destructor
  // would free the units only after that.
  Unit_FreeMemory();  // before the script file goes
}

TEST_F(Units, TheWireCheckTakesNumbersInsideTheArrayAndTheSendersRange) {
  Unit_AllocMemory();
  // Without ownerSpeaks only the bounds 1 to 200 count, and the sender is ignored. With it, the
  // number must also lie in the sender's range, so 20 passes for player 0 and 21 does not. 65537
  // would turn into 1 if cut to 16 bits. The slots are all free, which this check does not mind.
  const struct {
    int32_t number;
    int sender;
    bool ownerSpeaks;
    bool found;
  } cases[] = {
      {0, 0, false, false},   {-1, 0, false, false},  {1, 0, false, true},     {200, 3, false, true},
      {201, 9, false, false}, {65536 + 1, 0, false, false}, {1, 0, true, true}, {20, 0, true, true},
      {21, 0, true, false},   {21, 1, true, true},    {40, 1, true, true},     {41, 1, true, false},
      {200, 9, true, true},   {5, 10, true, false},   {5, -1, true, false},   {0, 0, true, false},
  };
  for (const auto& c : cases) {
    Unit* u = Unit_FromWire(c.number, c.sender, c.ownerSpeaks);
    EXPECT_EQ(u != nullptr, c.found) << c.number << " from " << c.sender;
    if (u) {
      EXPECT_EQ(u, &U_(uint32_t(c.number)));
    }
  }
  EXPECT_EQ(Unit_FromNumber(5), nullptr);  // a free slot is no unit
  Unit_FreeMemory();
  EXPECT_EQ(Unit_FromWire(5, 0, false), nullptr);  // no array
}

TEST_F(Units, AReceivedCreationMakesAnUnbuiltReplicaInTheSendersRange) {
  Unit_AllocMemory();
  // Number 23 is the third slot of player 1's range, 21 to 40.
  const auto m = CreatedMessage(kTank, 23, 64 * U, 3 * U, 80 * U);
  Unit* u = Unit_CreateFromMessage(1, m.data(), int(m.size()));
  ASSERT_EQ(u, &U_(23));
  EXPECT_EQ(u->typeIndex, kTank);
  EXPECT_EQ(u->position.x, 64 * U);
  EXPECT_EQ(u->position.z, 80 * U);
  EXPECT_EQ(u->health, 0);
  EXPECT_EQ(u->buildFractionLeft, 1.0f);
  // The message carries no layer, so a replica starts on the ground.
  EXPECT_EQ(u->flags & kUnitLayerMask, kUnitLayerGround);
  EXPECT_NE(u->motion, nullptr);
  EXPECT_EQ(P(1).unitsAlive, 1);
  EXPECT_EQ(P(1).unitsCreated, 1);
  // The same slot again replaces the unit there.
  const auto again = CreatedMessage(kPlant, 23, 0, 0, 0);
  // The old tank is removed first: the living count stays at 1 while the created count goes to 2,
  // and the motion record is gone because the new unit is a building.
  ASSERT_EQ(Unit_CreateFromMessage(1, again.data(), int(again.size())), &U_(23));
  EXPECT_EQ(U_(23).typeIndex, kPlant);
  EXPECT_EQ(U_(23).motion, nullptr);
  EXPECT_EQ(P(1).unitsAlive, 1);
  EXPECT_EQ(P(1).unitsCreated, 2);
}

TEST_F(Units, AHostileCreationMessageCreatesNothing) {
  Unit_AllocMemory();
  // Occupies slot 1 so that the first case aims at a living unit of another player and the second
  // at a free slot.
  ASSERT_NE(Unit_Create(0, kTank, 0, 0, 0, 1, 1, 0), nullptr);  // unit 1, player 0's
  std::vector<uint8_t> shortMessage = CreatedMessage(kTank, 25, 0, 0, 0);
  shortMessage.pop_back();
  std::vector<uint8_t> wrongCode = CreatedMessage(kTank, 25, 0, 0, 0);
  // Keeps the right length and a valid body, so only the code can be the reason for refusing it.
  wrongCode[0] = kMsgUnitBuilt;
  const struct {
    const char* why;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"another player's live unit", CreatedMessage(kTank, 1, 0, 0, 0)},
      {"another player's free slot", CreatedMessage(kTank, 2, 0, 0, 0)},
      {"the null unit", CreatedMessage(kTank, 0, 0, 0, 0)},
      {"past the array", CreatedMessage(kTank, 201, 0, 0, 0)},
      {"the largest number", CreatedMessage(kTank, 0xFFFF, 0, 0, 0)},
      {"type 0", CreatedMessage(0, 25, 0, 0, 0)},
      {"type past the array", CreatedMessage(4, 25, 0, 0, 0)},
      {"the largest type", CreatedMessage(0xFFFF, 25, 0, 0, 0)},
      {"short", shortMessage},
      {"another message", wrongCode},
  };
  const auto before = World_Snapshot(*g_gameState);
  for (const auto& c : cases) {
    // Every message comes from player 1. Where the number is not the fault, it is 25, a free slot
    // in that player's range, so each case has just one thing wrong.
    EXPECT_EQ(Unit_CreateFromMessage(1, c.bytes.data(), int(c.bytes.size())), nullptr) << c.why;
    EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "") << c.why;
  }
}

TEST_F(Units, CreationIsSentAndReceivedThroughTheMessageLoop) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Net_Outbox().clear();
  Unit_AllocMemory();
  // The negative z checks that the sign survives the trip: -2 pixels is sent as 0xFFFE0000.
  Unit* u = Unit_Create(0, kPlant, 0x12345678, 0, -2 * U, 1, 1, 0);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(Net_Outbox().size(), 2u);  // created, and built by itself
  std::vector<uint8_t> created = CreatedMessage(kPlant, 1, 0x12345678, 0, -2 * U);
  created[19] = uint8_t(u->angles[1]);  // the heading, after the x-axis rotation
  created[20] = uint8_t(u->angles[1] >> 8);
  EXPECT_EQ(Net_Outbox()[0].bytes, created);
  EXPECT_EQ(Net_Outbox()[0].from, P(0).dpid);
  // The message names two units, the finished one and its builder. Both are unit 1 here, low byte
  // first.
  EXPECT_EQ(Net_Outbox()[1].bytes, (std::vector<uint8_t>{kMsgUnitBuilt, 1, 0, 1, 0}));
  Net_Outbox().clear();

  // Player 2 (remote) announces units: one in its range is made, one in player 3's is not.
  const auto own = CreatedMessage(kTank, 41, 0, 0, 0);
  // Unit 61 is the first of player 3's range, so player 2 has no right to it; 41 is the first of
  // its own.
  const auto foreign = CreatedMessage(kTank, 61, 0, 0, 0);
  Net_Deliver(P(2).dpid, own.data(), int(own.size()));
  Net_Deliver(P(2).dpid, foreign.data(), int(foreign.size()));
  // Both messages count as processed, although the second creates nothing.
  EXPECT_EQ(Net_ProcessMessages(), 2);
  EXPECT_EQ(U_(41).typeIndex, kTank);
  EXPECT_EQ(U_(61).typeIndex, 0);
  EXPECT_EQ(P(3).unitsAlive, 0);
  EXPECT_TRUE(Net_Outbox().empty());  // a replica is not announced again
  // The fixture's destructor still has to free the units, and does so outside a network game.
  g_gameState->networkFlags = 0;
}

TEST_F(Units, FreeingTheArrayRemovesEveryUnitAndClearsThePointers) {
  Unit_AllocMemory();
  ASSERT_NE(Unit_Create(0, kTank, 0, 0, 0, 1, 1, 0), nullptr);
  ASSERT_NE(Unit_Create(1, kTank, 0, 0, 0, 1, 1, 0), nullptr);
  Unit_FreeMemory();
  EXPECT_EQ(g_gameState->units, nullptr);
  EXPECT_EQ(g_gameState->unitCount, 0u);
  EXPECT_EQ(g_gameState->unitArray.hotUnits, nullptr);
  EXPECT_EQ(g_gameState->unitArray.hotRadarUnits, nullptr);
  // The counts return to zero, so the units were really removed one by one and not just dropped
  // along with the memory.
  EXPECT_EQ(P(0).unitsAlive, 0);
  EXPECT_EQ(P(1).unitsAlive, 0);
  EXPECT_EQ(P(0).firstUnit, nullptr);
}

}  // namespace

namespace {
// Checks the snapshot comparison itself, since a digest that overlooked a field would let the
// tests for unchanged state pass wrongly.
TEST_F(Units, TheDigestNamesAUnitFieldThatDiffers) {
  const struct {
    const char* where;
    // A plain function pointer is enough, because none of the changes captures anything. The last
    // one reaches past its argument to slot 2, which was never filled.
    void (*change)(Unit&);
  } cases[] = {
      {"units[1].health", [](Unit& u) { u.health -= 1; }},
      {"units[1].position", [](Unit& u) { u.position.z += 1; }},
      {"units[1].weapons[2].reloadCountdown", [](Unit& u) { u.weapons[2].reloadCountdown = 3; }},
      {"units[1].hasMotion", [](Unit& u) { Move_FreeMotion(&u); }},
      {"units[2].typeIndex", [](Unit& u) { (&u)[1].typeIndex = 1; }},
  };
  for (const auto& c : cases) {
    // Each case gets a new array, since the changes are not undone and an earlier one would
    // otherwise be part of the next starting state.
    Unit_AllocMemory();
    ASSERT_NE(Unit_Create(0, kTank, 0, 0, 0, 1, 1, 0), nullptr);
    const auto before = World_Snapshot(*g_gameState);
    c.change(U_(1));
    // The exact path is expected, down to the slot and the weapon index, so a failure elsewhere
    // can be traced to one field. A missing motion record is reported by its presence, not by its
    // contents.
    EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), c.where);
    Unit_FreeMemory();
  }
}
}  // namespace
