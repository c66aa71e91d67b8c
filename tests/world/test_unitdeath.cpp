/*
 * Runs unit deaths, ownership changes and wrecks against small test worlds, then checks the units,
 * statistics, explosions and messages that result. A typical test creates units, sets the fields
 * that steer a death, calls Unit_Kill or feeds raw bytes to Receive, and reads the outgoing
 * messages with TakeSent, which also empties the queue. Local units of other players are often
 * only marked as dying, and KillDying then runs the pass that removes them. The tests work on the
 * global g_gameState, so where two worlds exist, MakeCurrent has to choose one before a unit
 * function is called. The last part loads feature files and a map from memory, because wrecks are
 * features placed in map cells.
 */
#include "world/unitdeath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/effects.h"
#include "graphics/particles.h"
#include "tests/support/particle_probe.h"
#include "session/campaign.h"
#include "tests/support/data_folder.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/script_recorder.h"
#include "tests/support/trn_builder.h"
#include "tests/support/unit_world.h"
#include "tests/support/world_digest.h"
#include "world/features.h"
#include "world/los.h"
#include "world/map.h"
#include "world/unitdamage.h"
#include "world/unitupdate.h"

namespace {

// These are indices into the type names given to UnitWorld, counted from 1, because a typeIndex of
// 0 marks a free unit slot.
enum { kTank = 1, kBoss = 2 };

// "Killed" answers a wreck kind of severity / 15, so the kind shows the severity it was given.
constexpr char kKilledScript[] = "func Killed\n  PushLocal 0\n  Push 15\n  Divide\n  PopLocal 1\n  Return\n";

// Taking ints lets message constants and plain numbers share one list; the cast keeps the low 8
// bits of each value.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(uint8_t(v));
  return out;
}

// Writes the low bytes of v, least significant first: Put(m, 1, 21, 2) stores 21 and then 0. It
// overwrites in place and does not grow m, so the caller must have sized the buffer already.
void Put(std::vector<uint8_t>& m, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) m[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Builds the exact bytes of a death message. Tests use it both as the expected output of a local
// death and as input that pretends to come from another machine, so a change of layout here
// affects both directions.
std::vector<uint8_t> DeathMessage(uint16_t unit, int32_t attackerDpid, uint16_t attacker, int severity, int reason,
                                  int wreck) {
  std::vector<uint8_t> m(kUnitKilledLength, 0);
  m[0] = kMsgUnitKilled;
  Put(m, 1, unit, 2);
  // The cast keeps the bit pattern, so the -1 that stands for no attacking player becomes four
  // 0xFF bytes.
  Put(m, 3, uint32_t(attackerDpid), 4);
  Put(m, 7, attacker, 2);
  m[9] = uint8_t(severity);
  // One byte holds two values, the reason in the high four bits and the wreck kind in the low
  // four: reason 1 with wreck 3 gives 0x13. Both must therefore stay below 16.
  m[10] = uint8_t(reason << 4 | wreck);
  return m;
}

// Builds a capture message. The owner, build fraction and health come from the caller; the rest is
// fixed, which lets the tests vary just the values that the receiver has to check.
std::vector<uint8_t> CaptureMessage(uint16_t unit, int32_t newOwnerDpid, int32_t fraction, int32_t health) {
  std::vector<uint8_t> m(kUnitCapturedLength, 0);
  m[0] = kMsgUnitCaptured;
  Put(m, 1, unit, 2);
  Put(m, 3, uint32_t(newOwnerDpid), 4);
  Put(m, 7, uint32_t(fraction), 4);
  Put(m, 11, uint32_t(health), 4);
  // The three angles differ from one another, so a receiver that mixed up their order would fail
  // the comparison with angles[0] to angles[2].
  Put(m, 15, 0x1111, 2);
  Put(m, 17, 0x2222, 2);
  Put(m, 19, 0x3333, 2);
  m[21] = 4;
  return m;
}

// Player 0 is this machine's human, 1 its computer player, 2 and 3 play elsewhere.
class UnitDeath : public testing::Test {
 protected:
  // Gives the tank two death weapons with different explosions, so a test can tell an ordinary
  // death from self-destruction by the sequence that plays.
  UnitDeath() {
    w.types[kTank].script = killed.get();
    w.types[kTank].buildcostmetal = 80.0f;
    GameState& gs = *g_gameState;
    gs.weaponTypes[1].explosion = &boom;
    gs.weaponTypes[2].explosion = &blast;
    w.types[kTank].explodeas = &gs.weaponTypes[1];
    w.types[kTank].selfdestructas = &gs.weaponTypes[2];
    // Any difficulty but the easiest would hide the halved reclaim share only if it paid in full;
    // at 2 the full 80 metal is expected, while 0 is tried in a test of its own.
    gs.settings.difficulty = 2;
    // The type is named "BOSS" and the side says "boss", so the ordinary commander tests already
    // depend on a comparison that ignores case.
    std::strcpy(gs.gameData.sides.records[0].commander, "boss");
    gs.gameData.sides.count = 1;
    ClearExplosions();
  }
  // Some tests point campaign at a local variable, which no longer exists when the fixture is
  // destroyed. The pointer is cleared here because w is destroyed after this body has run.
  ~UnitDeath() override { g_gameState->campaign = nullptr; }

  // Declared before w and so destroyed after it: the unit types in w hold a plain pointer to this
  // script.
  ScriptFilePtr killed = Fixture_LoadScript(kKilledScript);
  // Unit numbers follow the player: number 0 is the null unit, player 0 starts at 1, player 1 at
  // 11 and player 2 at 21. The literal unit numbers in the tests rely on these blocks of ten.
  UnitWorld w{{"TANK", "BOSS"},
              {{0, kControllerHuman}, {1, kControllerComputer}, {2, kControllerRemote}, {3, kControllerRemote}}};
  // One frame each, so that an explosion's cursor shows which sequence it plays.
  AnmSequenceEntry frame{nullptr, 5};
  // Tests recognise an explosion by the address of its sequence, so the two may share the same
  // frame.
  AnmSequence boom{1, 0, "boom", &frame}, blast{1, 0, "blast", &frame};
};

// Kills a fresh victim per row and checks all effects of one death together: the message, both
// players' statistics, the killer's account, the explosion and the freed slot.
TEST_F(UnitDeath, EachReasonGivesItsSeverityWreckStatisticsAndExplosion) {
  Unit* attacker = w.Create(1, kTank);
  struct Case {
    int reason;
    int16_t health;
    // The part still to be built: 0 is a finished unit, 0.5 one that is half done.
    float fraction;
    // These are the two values as the death message carries them; the wreck kind is normally the
    // script's answer to the severity.
    int severity, wreck;
    int losses, kills, unitKills;
    const AnmSequence* explosion;  // null: none
    // Metal credited to the attacking unit. The tank costs 80, so a finished one pays 80 and a
    // half-built one 80 x 0.5 = 40.
    float reclaimed;
  };
  // Severity is the mean of the damage below zero and the earlier health percentage, then limited.
  // Health 0 gives (0 + 40) / 2 = 20 and wreck 20 / 15 = 1; health -1000 gives 520, cut to 100,
  // and wreck 100 / 15 = 6. Reason 7 expects wreck 1 at severity 0, which the script would answer
  // with 0, so that kind does not come from the script.
  const Case cases[] = {
      // health -50 of 100 after 40 per cent: ((50 + 40) / 2) = 45, and "Killed" answers 45 / 15.
      {0, -50, 0.0f, 45, 3, 0, 0, 0, &boom, 0},
      {1, -50, 0.0f, 45, 3, 1, 1, 1, &boom, 0},
      {2, -50, 0.0f, 45, 3, 0, 0, 0, &boom, 0},
      {3, -50, 0.0f, 45, 3, 1, 0, 0, &blast, 0},
      {4, -50, 0.0f, 0, 0, 0, 0, 0, nullptr, 0},
      {5, -50, 0.0f, 0, 0, 1, 1, 1, nullptr, 80},
      {6, -50, 0.0f, 45, 3, 1, 1, 1, &boom, 0},
      {7, -50, 0.0f, 0, 1, 0, 0, 0, nullptr, 0},
      {8, -50, 0.0f, 45, 3, 0, 0, 0, &boom, 0},
      {9, -50, 0.0f, 0, 0, 0, 0, 0, nullptr, 0},
      {10, -50, 0.0f, 45, 3, 0, 0, 0, &boom, 0},
      {11, -50, 0.0f, 45, 3, 0, 0, 0, &boom, 0},
      // Alive: no script, no wreck, no explosion; a weapon kill still counts.
      {8, 50, 0.0f, 0, 0, 0, 0, 0, nullptr, 0},
      {1, 50, 0.0f, 0, 0, 1, 1, 1, nullptr, 0},
      // Under construction: no wreck, no explosion, no kill, but a loss; reclaiming pays the built half.
      {1, -50, 0.5f, 45, 0, 1, 0, 0, nullptr, 0},
      {5, -50, 0.5f, 0, 0, 1, 0, 0, nullptr, 40},
      // The severity is at least 1 and at most 100.
      {1, 0, 0.0f, 20, 1, 1, 1, 1, &boom, 0},
      {1, -1000, 0.0f, 100, 6, 1, 1, 1, &boom, 0},
  };
  for (const Case& c : cases) {
    const std::string why = "reason " + std::to_string(c.reason) + " health " + std::to_string(c.health) +
                            " fraction " + std::to_string(c.fraction);
    Unit* victim = w.Create(0, kTank);
    victim->health = c.health;
    // This is the 40 per cent in the severity sums of the table; changing it changes the expected
    // severities and wreck kinds.
    victim->previousHealthPercent = 40;
    victim->buildFractionLeft = c.fraction;
    victim->lastAttacker = attacker;
    // The attacking player and the attacking unit are recorded separately, and the message names
    // both. A kill can be credited to a player even where no unit is set, as the commander tests
    // do.
    victim->attackerPlayer = 1;
    // Read before the kill, because Unit_Kill frees the slot.
    const uint16_t number = victim->unitNumber;
    // The attacking unit and the players live through the whole loop, so their counters must start
    // again at zero for each row.
    w.player(0).losses = w.player(1).kills = attacker->kills = 0;
    attacker->account.metal.produced = 0;
    ClearExplosions();
    // Discards the message about the victim's creation, which would otherwise be counted with the
    // death.
    w.TakeSent();

    Unit_Kill(victim, c.reason);
    const auto sent = w.TakeSent();
    ASSERT_EQ(sent.size(), 1u) << why;
    EXPECT_EQ(sent[0].from, UnitWorld::Dpid(0)) << why;
    EXPECT_EQ(sent[0].bytes, DeathMessage(number, UnitWorld::Dpid(1), attacker->unitNumber, c.severity, c.reason,
                                          c.wreck))
        << why;
    EXPECT_EQ(w.player(0).losses, c.losses) << why;
    EXPECT_EQ(w.player(1).kills, c.kills) << why;
    EXPECT_EQ(attacker->kills, c.unitKills) << why;
    EXPECT_EQ(attacker->account.metal.produced, c.reclaimed) << why;
    const std::vector<FlyingPiece> explosions = Explosions();
    ASSERT_EQ(explosions.size(), c.explosion ? 1u : 0u) << why;
    // The sequence is looked at only when one is expected, since the list is empty otherwise.
    if (c.explosion) {
      EXPECT_EQ(explosions[0].explosion.sequence, c.explosion) << why;
    }
    EXPECT_EQ(victim->typeIndex, 0) << why;
    EXPECT_EQ(victim->flags & (kUnitFlagExists | kUnitFlagSelectable), 0u) << why;
    EXPECT_EQ(victim->script, nullptr) << why;
    EXPECT_EQ(w.player(0).unitsAlive, 0) << why;
  }
}

TEST_F(UnitDeath, AComputerPlayerReclaimingOnEasyGetsHalfTheShare) {
  // Overrides the fixture's difficulty of 2, at which the same half-built tank would pay 40.
  g_gameState->settings.difficulty = 0;
  Unit* reclaimer = w.Create(1, kTank);
  Unit* victim = w.Create(0, kTank, 64, 64, 0);
  victim->buildFractionLeft = 0.5f;
  victim->lastAttacker = reclaimer;
  victim->attackerPlayer = 1;
  Unit_Kill(victim, kDamageReclaimed);
  EXPECT_EQ(reclaimer->account.metal.produced, 20.0f);  // 80 x 0.5 built x 0.5
}

TEST_F(UnitDeath, OnlyTheOwnersMachineSendsTheDeathAndNothingHappensToAFreeSlot) {
  Unit* local = w.Create(0, kTank);
  local->health = 0;
  w.TakeSent();  // the creation
  Unit_Kill(local, kDamageWeapon);
  // Taken after the first kill, so the comparison covers just the two calls that must do nothing.
  const auto before = World_Snapshot(*g_gameState);
  Unit_Kill(local, kDamageWeapon);  // the slot is free now
  Unit_Kill(nullptr, kDamageWeapon);
  EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "");
  // One message for three calls: the first kill sent it, and neither the freed slot nor the null
  // pointer added another.
  EXPECT_EQ(w.TakeSent().size(), 1u);
  EXPECT_EQ(w.player(0).unitsAlive, 0);
  // A replica of a remote player's unit dies here without a message of this machine's.
  const auto created = Bytes({kMsgUnitCreated, kTank, 0, 21, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0});
  w.Receive({{UnitWorld::Dpid(2), -1, created}});
  // Unit 21 is in player 2's block, and player 2 plays elsewhere. The kill frees the local copy,
  // but announcing the death is left to the owner's machine.
  Unit_Kill(&w.unit(21), kDamageWeapon);
  EXPECT_EQ(w.unit(21).typeIndex, 0);
  EXPECT_TRUE(w.TakeSent().empty());
}

// The viewing player keeps sight of the place where its unit died: the type's sight distance
// from the type's eye, its model height in whole pixels cut to 8 bits, for 60 ticks.
TEST_F(UnitDeath, AViewersUnitLeavesItsTypesSightWhereItDiedForSixtyTicks) {
  UnitType& tank = w.types[kTank];
  tank.sightdistance = 250;
  tank.box.maxY = (300 << 16) + 0x8000;  // a model 300.5 pixels tall: the eye at 300 - 256 = 44
  GameState& gs = *g_gameState;
  gs.map.flags |= kMapFlagLineOfSight | kMapFlagSightType;
  // A start time other than zero shows that the end is counted from the moment of death: 100 + 60
  // = 160.
  gs.clock.gameTime = 100;
  Unit* mine = w.Create(0, kTank, 80, 48);
  Unit* theirs = w.Create(1, kTank, 200, 48);  // the computer player's, not the viewer's
  Unit_Kill(theirs, kDamageWeapon);
  // The check stands between the two deaths, so a sight source left by the computer player's unit
  // could not be mistaken for the viewer's.
  EXPECT_EQ(gs.los.sourceCount, 0);
  Unit_Kill(mine, kDamageWeapon);
  ASSERT_EQ(gs.los.sourceCount, 1);
  const SightSource& s = gs.los.sources[0];
  EXPECT_EQ(s.player, &gs.players[0]);
  EXPECT_EQ(s.sightDistance, 250);
  EXPECT_EQ(s.eyeHeight, 44);
  EXPECT_EQ(s.endTick, 160);
  // Positions are fixed point with 16 fraction bits, so pixel 80 is stored as 80 << 16.
  EXPECT_EQ(s.position.x, 80 << 16);
  EXPECT_EQ(s.position.z, 48 << 16);
}

// Here the death arrives from the owner's machine instead of being decided locally. The replica
// goes and its owner takes a loss, but nothing is sent back, or the two machines would answer each
// other's deaths.
TEST_F(UnitDeath, AReceivedDeathRemovesTheReplicaAndCountsTheKill) {
  Unit* shooter = w.Create(0, kTank);
  w.TakeSent();
  const auto created = Bytes({kMsgUnitCreated, kTank, 0, 21, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0});
  w.Receive({{UnitWorld::Dpid(2), -1, created}});
  ASSERT_EQ(w.unit(21).typeIndex, kTank);
  // The sender is player 2, who owns unit 21, while the message names player 0's unit as the one
  // that killed it.
  w.Receive({{UnitWorld::Dpid(2), -1, DeathMessage(21, UnitWorld::Dpid(0), shooter->unitNumber, 30, 1, 0)}});
  EXPECT_EQ(w.unit(21).typeIndex, 0);
  EXPECT_EQ(w.player(2).losses, 1);
  EXPECT_EQ(w.player(2).unitsAlive, 0);
  EXPECT_EQ(w.player(0).kills, 0);  // the replica was never finished here
  EXPECT_TRUE(w.TakeSent().empty());
}

// Checks that a death message is accepted only if its length is exact, the sender is a known
// player who owns the unit, the unit exists and the number of the attacking unit is in range. A
// refused message must leave the whole world as it was.
TEST_F(UnitDeath, HostileDeathMessagesChangeNothing) {
  w.Create(0, kTank);  // unit 1, this machine's
  const auto created = Bytes({kMsgUnitCreated, kTank, 0, 21, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0});
  w.Receive({{UnitWorld::Dpid(2), -1, created}});  // unit 21, player 2's replica
  // The short and long versions start from a message that is otherwise valid, so the length alone
  // is what makes them unacceptable.
  auto shortMessage = DeathMessage(21, -1, 0, 30, 1, 0);
  shortMessage.pop_back();
  auto longMessage = DeathMessage(21, -1, 0, 30, 1, 0);
  longMessage.push_back(0);
  const struct {
    const char* why;
    int32_t from;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"another player's unit", UnitWorld::Dpid(2), DeathMessage(1, -1, 0, 30, 1, 0)},
      {"a third player's replica", UnitWorld::Dpid(3), DeathMessage(21, -1, 0, 30, 1, 0)},
      {"a free slot of its own", UnitWorld::Dpid(2), DeathMessage(22, -1, 0, 30, 1, 0)},
      {"the null unit", UnitWorld::Dpid(2), DeathMessage(0, -1, 0, 30, 1, 0)},
      {"past the array", UnitWorld::Dpid(2), DeathMessage(101, -1, 0, 30, 1, 0)},
      {"the largest number", UnitWorld::Dpid(2), DeathMessage(0xFFFF, -1, 0, 30, 1, 0)},
      {"an attacker past the array", UnitWorld::Dpid(2), DeathMessage(21, UnitWorld::Dpid(0), 101, 30, 1, 0)},
      {"the largest attacker", UnitWorld::Dpid(2), DeathMessage(21, UnitWorld::Dpid(0), 0xFFFF, 30, 1, 0)},
      {"a stranger", 999, DeathMessage(21, -1, 0, 30, 1, 0)},
      {"short", UnitWorld::Dpid(2), shortMessage},
      {"long", UnitWorld::Dpid(2), longMessage},
  };
  // One snapshot serves the whole table, since no row may change anything; a row that did would
  // also make the rows after it fail.
  const auto before = World_Snapshot(*g_gameState);
  for (const auto& c : cases) {
    w.Receive({{c.from, -1, c.bytes}});
    EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "") << c.why;
  }
  // The same message with nothing wrong in it is accepted, which shows that the rows above were
  // refused for their own defects and not because unit 21 could not be killed.
  w.Receive({{UnitWorld::Dpid(2), -1, DeathMessage(21, -1, 0, 30, 1, 0)}});
  EXPECT_EQ(w.unit(21).typeIndex, 0);  // the sound message still works
}

TEST_F(UnitDeath, ATransportersCargoDiesWithItAndIsUnloadedEvenWhereUnloadingIsRefused) {
  // Cargo normally dies with a kind of its own, but a transporter that destroys itself passes
  // self-destruction on to what it carries.
  const struct {
    int reason;
    int cargoKind;
  } cases[] = {{kDamageWeapon, kDamageCargo}, {kDamageSelfDestruct, kDamageSelfDestruct}};
  for (const auto& c : cases) {
    Unit* carrier = w.Create(0, kTank);
    Unit* cargo[3] = {w.Create(0, kTank), w.Create(0, kTank), w.Create(0, kTank)};
    for (Unit* u : cargo) Unit_AttachToTransport(u, carrier, 1, 1);
    // The third carries a unit itself, which makes its own unload a refused one.
    Unit* inner = w.Create(0, kTank);
    // The inner unit is linked by hand on both sides, the pointer up to its carrier and the
    // pointer down to the first cargo, because both describe the same tie.
    inner->transporter = cargo[2];
    cargo[2]->firstCargo = inner;
    carrier->health = 0;
    w.player(0).losses = 0;
    Unit_Kill(carrier, c.reason);
    EXPECT_EQ(carrier->firstCargo, nullptr) << c.reason;
    for (Unit* u : cargo) {
      // The cargo is unloaded and marked at once, but it still occupies its slots until the next
      // pass.
      EXPECT_TRUE(u->flags & kUnitFlagDying) << c.reason;
      EXPECT_EQ(u->damageKind, c.cargoKind) << c.reason;
      EXPECT_EQ(u->transporter, nullptr) << c.reason;
    }
    // Two passes are needed because marking goes one level at a time: the first removes the three
    // and thereby marks the inner unit, the second removes that one.
    w.KillDying();  // the three, and then the one the third carried
    w.KillDying();
    EXPECT_EQ(w.player(0).unitsAlive, 0) << c.reason;
    EXPECT_EQ(w.player(0).losses, 5) << c.reason;  // the carrier, its three and the one inside
  }
}

TEST_F(UnitDeath, TheLeadIsAnnouncedOnlyAtRankZeroInSkirmishAndMultiplayerGames) {
  Campaign campaign{};
  g_gameState->campaign = &campaign;
  std::strcpy(w.player(1).name, "Ochre");
  // Player 1 goes from 2 kills to 3. Against a leader with 2 it takes rank 0; against 5 it passes
  // only player 2 and stops at rank 1. A leader with 3 keeps the lead too, because a tie is not
  // enough. In the first two game types the ranks stay as they are, although the leader has no
  // kills.
  const struct {
    int gameType;
    int leaderKills;  // player 0, rank 0
    int rankAfter;    // of player 1, who had rank 2 and 2 kills before this one
    bool announced;
  } cases[] = {
      {kGameTypeCampaign, 0, 2, false}, {kGameTypeNone, 0, 2, false},      {kGameTypeSkirmish, 2, 0, true},
      {kGameTypeMultiplayer, 2, 0, true}, {kGameTypeSkirmish, 5, 1, false}, {kGameTypeMultiplayer, 3, 1, false},
  };
  for (const auto& c : cases) {
    const std::string why = std::to_string(c.gameType) + " " + std::to_string(c.leaderKills);
    campaign.gameType = c.gameType;
    w.player(0).kills = uint16_t(c.leaderKills);
    w.player(0).rank = 0;
    w.player(1).kills = 2;
    w.player(1).rank = 2;
    w.player(2).kills = 1;  // rank 1: passed whenever the attacker moves up
    w.player(2).rank = 1;
    w.player(3).kills = 3;
    w.player(3).rank = 3;
    // Empties the log, so that differing head and tail afterwards mean a message from this kill.
    g_gameState->messages = PlayerMessageRing{};
    Unit* shooter = w.Create(1, kTank);
    // This unit stays behind after its case and keeps one of player 0's ten slots, so a table of
    // more than nine cases would leave no slot for the victim.
    w.Create(0, kTank);  // the victim's player keeps a unit: no leave notice in the log
    Unit* victim = w.Create(0, kTank);
    victim->health = 0;
    victim->lastAttacker = shooter;
    victim->attackerPlayer = 1;
    Unit_Kill(victim, kDamageWeapon);
    EXPECT_EQ(w.player(1).kills, 3) << why;
    EXPECT_EQ(w.player(1).rank, c.rankAfter) << why;
    // Moving up pushes the passed players down by one: player 2 goes from rank 1 to 2, and player
    // 0 from 0 to 1 if the lead changes.
    const bool moved = c.rankAfter < 2;
    EXPECT_EQ(w.player(2).rank, moved ? 2 : 1) << why;
    EXPECT_EQ(w.player(0).rank, c.rankAfter == 0 ? 1 : 0) << why;
    const PlayerMessageRing& ring = g_gameState->messages;
    ASSERT_EQ(ring.head != ring.tail, c.announced) << why;
    if (c.announced) {
      EXPECT_STREQ(ring.entries[ring.tail].text, "Ochre has taken the lead with 3 kills") << why;
      EXPECT_EQ(ring.entries[ring.tail].flags & 15, 2) << why;
    }
    // Removes the shooter without touching the statistics, so player 1 begins the next case with
    // no units.
    Unit_Kill(shooter, kDamageSilent);
  }
}

TEST_F(UnitDeath, TheCommanderDeathRuleRemovesTheArmyForRealDeathsAndCaptureOnly) {
  // Rules 1 and 2 both take the army with the commander, rule 0 never does. A silent removal or a
  // takeover spares the army even under rule 1.
  const struct {
    int rule;
    int reason;
    bool removed;
  } cases[] = {
      {1, kDamageWeapon, true},   {2, kDamageSelfDestruct, true}, {1, kDamageCaptured, true},
      {1, kDamageWater, true},    {1, kDamageSilent, false},      {1, kDamageTakenOver, false},
      {0, kDamageWeapon, false},
  };
  for (const auto& c : cases) {
    const std::string why = std::to_string(c.rule) + " " + std::to_string(c.reason);
    g_gameState->settings.commanderDeathRule = c.rule;
    // Set again for each case, because the commander's death clears the flag whether or not the
    // army is removed.
    w.player(0).flags = kPlayerAddStorage;
    Unit* boss = w.Create(0, kBoss);
    Unit* soldier = w.Create(0, kTank);
    Unit* other = w.Create(1, kTank);  // another player's, never touched
    EXPECT_TRUE(Unit_IsCommander(boss));
    EXPECT_FALSE(Unit_IsCommander(soldier));
    boss->health = 0;
    Unit_Kill(boss, c.reason);
    EXPECT_EQ(w.player(0).flags & kPlayerAddStorage, 0) << why;
    // The soldier is marked and not yet gone; its removal would follow in the next pass, as a
    // self-destruction.
    EXPECT_EQ((soldier->flags & kUnitFlagDying) != 0, c.removed) << why;
    if (c.removed) {
      EXPECT_EQ(soldier->damageKind, kDamageSelfDestruct) << why;
    }
    EXPECT_FALSE(other->flags & kUnitFlagDying) << why;
    // Clears the board for the next case, including the soldier that survived and the other
    // player's tank.
    Unit_KillAll();
  }
}

TEST_F(UnitDeath, ACommandersDeathCountsCommanderKillsAndLosses) {
  const struct {
    int reason;
    bool finalStatisticsReceived;
    int kills, commanderKills, losses, commanderLosses;
  } cases[] = {
      {kDamageWeapon, false, 1, 1, 1, 1},
      {kDamageSelfDestruct, false, 0, 0, 1, 1},
      {kDamageSelfDestruct, true, 0, 0, 0, 0},  // the owner's final figures already arrived
      {kDamageSilent, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string why = std::to_string(c.reason) + (c.finalStatisticsReceived ? " received" : "");
    // Once a player's final figures have arrived, a further death must not be added to them, so
    // the third row expects no losses where the second expects one.
    w.player(0).statsReceived[0] = c.finalStatisticsReceived;
    w.player(0).losses = w.player(0).commanderLosses = w.player(1).kills = w.player(1).commanderKills = 0;
    Unit* boss = w.Create(0, kBoss);
    boss->health = 0;
    // Set for all reasons, which shows that self-destruction credits nobody even when an attacking
    // player is on record.
    boss->attackerPlayer = 1;
    Unit_Kill(boss, c.reason);
    EXPECT_EQ(w.player(1).kills, c.kills) << why;
    EXPECT_EQ(w.player(1).commanderKills, c.commanderKills) << why;
    EXPECT_EQ(w.player(0).losses, c.losses) << why;
    EXPECT_EQ(w.player(0).commanderLosses, c.commanderLosses) << why;
  }
}

TEST_F(UnitDeath, UnderTheCommanderRuleTwoTheRankingCountsCommanderKills) {
  Campaign campaign{};
  campaign.gameType = kGameTypeSkirmish;
  g_gameState->campaign = &campaign;
  // Under rule 2 player 1 rises from 1 commander kill to 2 and passes player 0, who has 1. Ranked
  // by ordinary kills it would stay behind with 10 against 50.
  g_gameState->settings.commanderDeathRule = 2;
  w.player(0).rank = 0;
  w.player(0).kills = 50;  // far more kills than player 1's, which do not count here
  w.player(0).commanderKills = 1;
  w.player(1).rank = 1;
  w.player(1).kills = 9;
  w.player(1).commanderKills = 1;
  Unit* boss = w.Create(0, kBoss);
  boss->health = 0;
  boss->attackerPlayer = 1;
  Unit_Kill(boss, kDamageWeapon);
  EXPECT_EQ(w.player(1).commanderKills, 2);
  EXPECT_EQ(w.player(1).rank, 0);
  EXPECT_EQ(w.player(0).rank, 1);
}

TEST_F(UnitDeath, TheCommanderIsTheSidesOwnTypeWhateverTheCase) {
  std::strcpy(g_gameState->gameData.sides.records[0].commander, "BoSS");
  Unit* boss = w.Create(0, kBoss);
  EXPECT_TRUE(Unit_IsCommander(boss));
  // Just one side is loaded, so index 1 lies beyond the count. The function must answer false
  // there and not compare with a record that was never filled.
  w.player(0).info[kNetInfoSide] = 1;  // a side that was not read
  EXPECT_FALSE(Unit_IsCommander(boss));
  EXPECT_FALSE(Unit_IsCommander(nullptr));
}

TEST_F(UnitDeath, MassRemovalsAreSilentOrBlowTheArmyUp) {
  Unit* a = w.Create(0, kTank);
  Unit* b = w.Create(0, kBoss);
  // Belongs to player 1, this machine's computer player, so it shows that Unit_KillAll is not
  // limited to the human's units.
  Unit* remote = w.Create(1, kTank);
  // Type 0 is the mark of a free slot, so asking for it must not remove anyone.
  Unit_KillAllOfType(0);
  Unit_KillAllOfType(kBoss);
  EXPECT_EQ(b->typeIndex, 0);
  EXPECT_EQ(a->typeIndex, kTank);
  Unit_KillAll();
  EXPECT_EQ(a->typeIndex, 0);
  EXPECT_EQ(remote->typeIndex, 0);
  EXPECT_EQ(w.player(0).losses + w.player(1).losses, 0);
  EXPECT_TRUE(Explosions().empty());

  // A remote player's army explodes here at once; a local one dies in the next pass.
  const auto created = Bytes({kMsgUnitCreated, kTank, 0, 21, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0});
  w.Receive({{UnitWorld::Dpid(2), -1, created}});
  Unit* mine = w.Create(0, kTank);
  Unit_KillAllOfPlayer(2);
  Unit_KillAllOfPlayer(0);
  Unit_KillAllOfPlayer(4);  // no live units
  Unit_KillAllOfPlayer(10);
  EXPECT_EQ(w.unit(21).typeIndex, 0);
  // The single explosion is that of player 2's tank. The two calls for players without units add
  // none, and the local tank has not exploded yet.
  ASSERT_EQ(Explosions().size(), 1u);
  EXPECT_EQ(Explosions()[0].explosion.sequence, &blast);
  EXPECT_EQ(w.player(2).losses, 1);
  EXPECT_TRUE(mine->flags & kUnitFlagDying);
  EXPECT_EQ(mine->damageKind, kDamageSelfDestruct);
}

// ---- Capture ------------------------------------------------------------------------------------

TEST_F(UnitDeath, ACaptureForALocalPlayerMakesTheUnitAgainAndRemovesTheOld) {
  Unit* old = w.Create(0, kTank, 80, 96);
  old->health = 37;
  old->angles[1] = 0x4000;
  old->activity = kActivityActive | kActivityCloaked;
  // Gives the old unit a standing order other than 0, so the later check for zero bits proves that
  // standing orders are not carried over.
  old->flags |= 2u << kUnitFlagStandingMoveShift;
  Unit_ChangeOwner(old, &w.player(1), nullptr);
  Unit* made = &w.unit(11);  // player 1's first slot
  ASSERT_EQ(made->typeIndex, kTank);
  EXPECT_EQ(made->owner, &w.player(1));
  EXPECT_EQ(made->position.x, 80 << 16);
  EXPECT_EQ(made->health, 37);
  EXPECT_EQ(made->angles[1], 0x4000);
  EXPECT_EQ(made->activity, kActivityActive | kActivityCloaked);
  EXPECT_EQ(made->flags & ((3u << kUnitFlagStandingMoveShift) | (3u << kUnitFlagStandingFireShift)), 0u);
  EXPECT_TRUE(old->flags & kUnitFlagDying);
  EXPECT_EQ(old->damageKind, kDamageCaptured);
  // Until this pass both units exist; afterwards the count has moved from player 0 to player 1.
  w.KillDying();
  EXPECT_EQ(w.player(0).unitsAlive, 0);
  EXPECT_EQ(w.player(1).unitsAlive, 1);
  EXPECT_EQ(w.player(0).losses + w.player(1).kills, 0);  // no statistics for a capture
}

// Covers the ways a change of owner can fail. The old unit must stay unmarked in all of them, or
// it would die without a successor.
TEST_F(UnitDeath, ACaptureThatCannotBeMadeAgainLeavesTheUnitAsItWas) {
  w.types[kTank].limit = 1;
  w.Create(1, kTank);
  Unit* old = w.Create(0, kTank);
  const auto before = World_Snapshot(*g_gameState);
  Unit_ChangeOwner(old, &w.player(1), nullptr);  // player 1 has its one tank
  Unit_ChangeOwner(old, &w.player(0), nullptr);  // the same owner
  Unit_ChangeOwner(old, nullptr, nullptr);
  Unit_ChangeOwner(old, &w.player(5), nullptr);  // not in use
  EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "");
}

TEST_F(UnitDeath, ReceivedCapturesAreClampedAndHostileOnesChangeNothing) {
  // Player 2 (remote) owns unit 21 here and gives it to this machine's player 0.
  const auto created = Bytes({kMsgUnitCreated, kTank, 0, 21, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0});
  w.Receive({{UnitWorld::Dpid(2), -1, created}});
  // Occupies player 0's first slot, so captured units appear as unit 2 below, and gives the first
  // refused row a unit that is not the sender's.
  w.Create(0, kTank);  // unit 1
  w.TakeSent();
  auto shortMessage = CaptureMessage(21, UnitWorld::Dpid(0), 0, 50);
  shortMessage.pop_back();
  const struct {
    const char* why;
    int32_t from;
    std::vector<uint8_t> bytes;
  } hostile[] = {
      {"another player's unit", UnitWorld::Dpid(2), CaptureMessage(1, UnitWorld::Dpid(2), 0, 50)},
      {"a third player's replica", UnitWorld::Dpid(3), CaptureMessage(21, UnitWorld::Dpid(0), 0, 50)},
      {"a free slot of its own", UnitWorld::Dpid(2), CaptureMessage(22, UnitWorld::Dpid(0), 0, 50)},
      {"the null unit", UnitWorld::Dpid(2), CaptureMessage(0, UnitWorld::Dpid(0), 0, 50)},
      {"past the array", UnitWorld::Dpid(2), CaptureMessage(0xFFFF, UnitWorld::Dpid(0), 0, 50)},
      {"no such new owner", UnitWorld::Dpid(2), CaptureMessage(21, 999, 0, 50)},
      {"a stranger", 999, CaptureMessage(21, UnitWorld::Dpid(0), 0, 50)},
      {"short", UnitWorld::Dpid(2), shortMessage},
  };
  const auto before = World_Snapshot(*g_gameState);
  for (const auto& c : hostile) {
    w.Receive({{c.from, -1, c.bytes}});
    EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "") << c.why;
  }

  // The build fraction is a whole number in the message: anything above 0 becomes 1.0, and 0 or
  // less becomes 0.0. Health is limited to 1 up to the type's 100, so -7 and 0 both give 1, and
  // 99999 gives 100.
  const struct {
    int32_t fraction, health;
    float fractionAfter;
    int16_t healthAfter;
  } clamped[] = {{0, 50, 0.0f, 50}, {0, -7, 0.0f, 1}, {0, 0, 0.0f, 1}, {0, 99999, 0.0f, 100},
                 {1, 50, 1.0f, 50}, {7, 50, 1.0f, 50}, {-3, 50, 0.0f, 50}};
  for (const auto& c : clamped) {
    const std::string why = std::to_string(c.fraction) + " " + std::to_string(c.health);
    w.Receive({{UnitWorld::Dpid(2), -1, CaptureMessage(21, UnitWorld::Dpid(0), c.fraction, c.health)}});
    Unit* made = &w.unit(2);
    ASSERT_EQ(made->typeIndex, kTank) << why;
    EXPECT_EQ(made->health, c.healthAfter) << why;
    EXPECT_EQ(made->buildFractionLeft, c.fractionAfter) << why;
    EXPECT_EQ(made->angles[0], 0x1111) << why;
    EXPECT_EQ(made->angles[1], 0x2222) << why;
    EXPECT_EQ(made->angles[2], 0x3333) << why;
    // The receiver makes the new unit but leaves the old one alone, which is why the same unit 21
    // can be captured again in the next round.
    EXPECT_EQ(w.unit(21).typeIndex, kTank) << why;  // the replica waits for its owner's death message
    // Frees slot 2, where the next round expects its unit.
    Unit_Kill(made, kDamageSilent);
  }
}

// Two machines: A runs players 0 (human) and 1 (computer) and sees 2 remotely; B runs player 2
// and sees 0 and 1 remotely. A's unit is captured for player 2.
TEST(UnitCapture, ACaptureAcrossTwoMachinesLeavesOneUnitOwnedByTheNewPlayerInBoth) {
  UnitWorld a{{"TANK"}, {{0, kControllerHuman}, {1, kControllerComputer}, {2, kControllerRemote}}};
  UnitWorld b{{"TANK"}, {{2, kControllerHuman}, {0, kControllerRemote}, {1, kControllerRemote}}};
  // Two worlds share the one global pointer, so world A has to be selected before its units are
  // touched.
  a.MakeCurrent();
  Unit* unit = a.Create(0, 1, 100, 120);
  unit->health = 61;
  unit->angles[1] = 0x1234;
  b.Receive(a.TakeSent());  // the creation
  ASSERT_EQ(b.unit(1).typeIndex, 1);

  a.MakeCurrent();
  Unit_ChangeOwner(unit, &a.player(2), nullptr);
  // Player 2's units are made on machine B, so A creates nothing here. It locks the old unit and
  // announces the capture.
  EXPECT_EQ(unit->captureLock, 150);
  a.KillDying();
  // The order matters: B copies the new unit from its replica of unit 1, and the death that
  // follows removes that replica. If the death came first, the capture would name a free slot and
  // be refused.
  const auto fromA = a.TakeSent();  // the capture, then the death with reason 4
  ASSERT_EQ(fromA.size(), 2u);
  EXPECT_EQ(fromA[0].bytes[0], kMsgUnitCaptured);
  EXPECT_EQ(fromA[1].bytes, DeathMessage(1, -1, 0, 0, kDamageCaptured, 0));
  b.Receive(fromA);
  // Only now does A learn of unit 21, from the creation message that B sent when it carried out
  // the capture.
  a.Receive(b.TakeSent());  // the new unit's creation

  for (UnitWorld* world : {&a, &b}) {
    world->MakeCurrent();
    int count = 0;
    // Starts at 1 to leave out the null unit, and skips free slots, so the count covers live units
    // of all players.
    for (uint32_t n = 1; n < g_gameState->unitCount; ++n) {
      const Unit& u = world->unit(n);
      if (!u.typeIndex) continue;
      ++count;
      EXPECT_EQ(u.owner, &world->player(2));
      EXPECT_EQ(u.unitNumber, 21);
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(world->player(0).unitsAlive, 0);
    EXPECT_EQ(world->player(2).unitsAlive, 1);
    EXPECT_EQ(world->player(0).losses, 0);
  }
  b.MakeCurrent();
  EXPECT_EQ(b.unit(21).health, 61);
  EXPECT_EQ(b.unit(21).angles[1], 0x1234);
}

}  // namespace

// ---- Wrecks -------------------------------------------------------------------------------------

namespace {

// A 16 x 16 map: dry ground (height 40) in columns 0-7, under water (height 5, sea level 20)
// from column 8. Wrecks: wreck1 -> wreck2 -> heap -> nothing.
class Wrecks : public DataFolderTest {
 protected:
  // Definitions are loaded before the map, because the map refers to the "heap" feature by name.
  // The corpse is looked up before linking, since the chain of wrecks starts from it.
  void SetUp() override {
    DataFolderTest::SetUp();
    K3dPieceDesc piece;
    piece.name = "base";
    piece.vertices = {{0, 0, 0}, {65536, 65536, 0}};
    Content({{"objects3d\\hull.K3D", BuildK3dFile({piece})},
             {"features\\wrecks.vks",
              Fixture_Text(Fixture_FeatureVks({{"wreck1", {{"object", "hull"}, {"featuredead", "wreck2"}}},
                                               {"wreck2", {{"object", "hull"}, {"featuredead", "heap"}}},
                                               Fixture_PlainFeature("heap", {{"metal", "5"}})}))}});
    w = std::make_unique<UnitWorld>(std::vector<std::string>{"TANK"},
                                    std::vector<std::pair<int, uint8_t>>{{0, kControllerHuman}});
    Feature_LoadDefinitions();
    TrnDesc d = MakeTrnDesc(0x2000, 16, 16, [](int x, int) { return x < 8 ? 40 : 5; });
    d.seaLevel = 20;
    d.featureNames = {"heap"};
    const TrnFile f = BuildTrnFile(d);
    Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    // Frees the cells that loading the map left blocked, so a blocked cell cannot be the reason
    // why a wreck is missing.
    for (int z = 0; z < 16; ++z)
      for (int x = 0; x < 16; ++x)
        if (Map_GetPlotCell(x, z)->featureCode == kCellBlocked) Map_GetPlotCell(x, z)->featureCode = kCellFree;
    w->types[1].corpse = int16_t(Feature_GetOrLoadType("wreck1"));
    Feature_LinkTypes();
    Particle_CreateManager();
  }
  // The particle manager is reached through g_gameState, so it is destroyed before the world is
  // released.
  void TearDown() override {
    Particle_DestroyManager();
    w.reset();
    Map_Free();
    Feature_FreeDefinitions();
    DataFolderTest::TearDown();
  }
  // Answers the feature's type index, or -1 where the cell has none.
  int At(int cellX, int cellZ) { return Feature_GetIndexAtCell(Map_GetPlotCell(cellX, cellZ)); }
  // Adds up all layers, so an unexpected particle is noticed whichever layer it is in.
  size_t Smokes() const {
    size_t n = 0;
    for (const auto& layer : g_gameState->particles->layers) n += layer.size();
    return n;
  }

  std::unique_ptr<UnitWorld> w;
};

TEST_F(Wrecks, EachStepFollowsTheDestroyedChainAndDryWrecksSmoke) {
  // The kind counts steps along the chain: 1 is the corpse itself, 2 its successor, 3 the heap.
  // From 4 on the chain has ended and nothing is left; 15 is the largest kind that fits the four
  // bits of the death message.
  const struct {
    int kind;
    const char* feature;  // null: none
  } cases[] = {{1, "wreck1"}, {2, "wreck2"}, {3, "heap"}, {4, nullptr}, {15, nullptr}};
  for (const auto& c : cases) {
    // Cells are 16 pixels wide, and 56 / 16 = 3.5 falls in cell 3.
    Unit* u = w->Create(0, 1, 56, 56);  // cell 3, 3
    // A new manager for each case, so Smokes does not count the smoke of the wreck before.
    Particle_CreateManager();
    Unit_LeaveWreck(u, c.kind, 1);
    EXPECT_EQ(At(3, 3), c.feature ? Feature_FindTypeByName(c.feature) : -1) << c.kind;
    ASSERT_EQ(Smokes(), c.feature ? 1u : 0u) << c.kind;
    if (c.feature) {
      // A puff every 15 ticks for 900 ticks.
      const auto& layer = g_gameState->particles->layers[9];
      ASSERT_EQ(layer.size(), 1u);
      const auto* puff = dynamic_cast<const SmokePuffEmitter*>(layer[0]);
      ASSERT_NE(puff, nullptr);
      EXPECT_EQ(puff->position.x, u->position.x);
      EXPECT_EQ(puff->interval, 15);
      EXPECT_EQ(puff->endTime - g_gameState->clock.gameTime, 900);
    }
    // Empties the cell, or the next wreck would find it taken.
    Feature_Remove(Map_GetPlotCell(3, 3), 1);
    Unit_Kill(u, kDamageSilent);
  }
  // A type without a corpse leaves nothing.
  w->types[1].corpse = -1;
  Unit* plain = w->Create(0, 1, 56, 56);
  Unit_LeaveWreck(plain, 1, 1);
  EXPECT_EQ(At(3, 3), -1);
}

TEST_F(Wrecks, AWreckUnderWaterSinksWithoutSmoke) {
  // Pixel 200 is in column 200 / 16 = 12, where the ground at height 5 lies below the sea level of
  // 20.
  Unit* u = w->Create(0, 1, 200, 56);  // cell 12, 3
  Unit_LeaveWreck(u, 1, 1);
  const PlotCell* cell = Map_GetPlotCell(12, 3);
  ASSERT_EQ(At(12, 3), Feature_FindTypeByName("wreck1"));
  // Checked before the slot is read, because the cell's origin word is used as a slot index only
  // for a feature that moves or is animated.
  ASSERT_TRUE(cell->flags & kCellFlagAnimSlot);
  const FeatureSlot& slot = g_gameState->features.slots[PlotCell_GetOriginWord(cell)];
  // A negative vertical speed means that the wreck is on its way down and has not simply been
  // placed on the sea bed.
  EXPECT_EQ(slot.velocity.y, -11468);
  EXPECT_EQ(slot.velocity.z, 0);
  EXPECT_EQ(Smokes(), 0u);
}

TEST_F(Wrecks, AFeatureTypeUnitBecomesItsCorpseWithoutSmokeOrScript) {
  w->types[1].flags |= kUnitIsFeature;
  Unit* u = w->Create(0, 1, 56, 56);
  // A unit of such a type is marked as dying as soon as it is created, so the next pass turns it
  // into its corpse without any call to Unit_Kill here.
  ASSERT_TRUE(u->flags & kUnitFlagDying);
  w->KillDying();
  EXPECT_EQ(u->typeIndex, 0);
  EXPECT_EQ(At(3, 3), Feature_FindTypeByName("wreck1"));
  EXPECT_EQ(Smokes(), 0u);
  // Turning into a feature is not a death for the statistics, so the owner takes no loss.
  EXPECT_EQ(w->player(0).losses, 0);
}

}  // namespace
