/*
 * Checks the player records through their life: the empty state, slot set-up, game set-up, sight,
 * gifts, starting stocks, AI profiles, saving and loading. Tests fill or spoil fields of the
 * shared game state, call the player functions and read the records back. A local gift changes
 * stock and accounts at once and may queue a message, while a gift from another machine is booked
 * when the delivered messages are processed. Where a test lends the state a pointer to a local
 * object, it must clear that pointer before it ends.
 */
#include "world/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/commands.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/translate.h"
#include "net/messages.h"
#include "orders/squads.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "tests/support/data_folder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vks_text.h"
#include "world/economy.h"
#include "world/los.h"

namespace {

// This and P read the global at each call, so they stay right when a fixture call puts a fresh
// state in place.
GameState& gs() { return *g_gameState; }
Player& P(int i) { return g_gameState->players[i]; }

// ---- construction, reset and slot set-up ----

TEST(PlayerRecords, ConstructionLeavesEveryRecordEmptyWithAZeroedInfoBlock) {
  Fixture_FreshGameState();
  for (int i = 0; i < kPlayerRecords; ++i) {
    const Player& p = P(i);
    EXPECT_EQ(p.inUse, 0);
    EXPECT_EQ(p.controller, kControllerNone);
    // The player slots are 0 to 9, so 10 says that the record belongs to no slot yet.
    EXPECT_EQ(p.playerNumber, 10);
    EXPECT_EQ(p.losBuffer, nullptr);
    EXPECT_EQ(p.losSize, 0);
    // ASSERT is needed here because the loop reads through the pointer.
    ASSERT_NE(p.info, nullptr);
    for (int b = 0; b < kPlayerNetInfoSize; ++b) ASSERT_EQ(p.info[b], 0) << "record " << i << " byte " << b;
  }
}

// The reset clears the contents of an info block but must not replace the block itself, so the
// pointer is remembered and compared. Values are put into record 4 first, to show that old figures
// do not survive.
TEST(PlayerRecords, FrontEndResetNamesEveryRecordAndKeepsItsInfoBlock) {
  Fixture_FreshGameState();
  uint8_t* info = P(4).info;
  P(4).kills = 9;
  P(4).info[kNetInfoSide] = 1;
  gs().localPlayer = 3;
  gs().focusPlayer = 5;
  gs().messages.head = 4;
  Player_ResetAll();
  for (int i = 0; i < kPlayerRecords; ++i) {
    const Player& p = P(i);
    EXPECT_EQ(std::string(p.name), "Player " + std::to_string(i) + " First");
    EXPECT_EQ(std::string(p.secondName), "Player " + std::to_string(i) + " Second");
    EXPECT_EQ(p.info[kNetInfoLogo], i);
    for (int j = 0; j < kPlayerRecords; ++j) {
      // After a reset each player is allied with nobody but itself.
      EXPECT_EQ(p.alliances[j], i == j ? 1 : 0);
      EXPECT_EQ(p.netSlots[j], i == j ? 1 : 0);
    }
    EXPECT_EQ(p.dpid, -1);
    EXPECT_EQ(p.playerNumber, 10);
    EXPECT_EQ(p.team, 5);
  }
  EXPECT_EQ(P(4).info, info);
  EXPECT_EQ(P(4).kills, 0);
  EXPECT_EQ(P(4).info[kNetInfoSide], 0);
  EXPECT_EQ(gs().localPlayer, 0);
  EXPECT_EQ(gs().focusPlayer, 0);
  EXPECT_EQ(gs().messages.head, 0);
}

// Human is 1, computer 2 and remote 3. The remote value goes only into the record, so the block
// still holds the 2 written before it.
TEST(PlayerRecords, SetControllerCopiesAllButRemoteIntoTheInfoBlock) {
  Fixture_FreshGameState();
  Player_SetController(&P(0), kControllerComputer);
  EXPECT_EQ(P(0).controller, 2);
  EXPECT_EQ(P(0).info[kNetInfoController], 2);
  Player_SetController(&P(0), kControllerRemote);
  EXPECT_EQ(P(0).controller, 3);
  EXPECT_EQ(P(0).info[kNetInfoController], 2);
}

TEST(PlayerRecords, SlotSetUpMakesAPlayerOfTheSlot) {
  Fixture_FreshGameState();
  Player_ResetAll();
  Environment env{};
  env.physicalMemory = 512ull * 1048576 + 5;
  // The state borrows this local object for the memory figure, so the pointer is set back to null
  // at the end of the test.
  gs().header.environment = &env;
  Player& p = P(6);
  // Leftovers of an earlier player in the slot. Set-up must clear them, or the new player would
  // start with an ally and a leave reason that are not its own.
  p.alliances[2] = 1;
  p.statsSent[1] = 1;
  p.leaveReason = 3;
  p.joinTime = 99;
  // With all bits set beforehand, the result 0xFFDF shows that just 0x20 was removed and the other
  // options were kept.
  Player_SetInfoWord(&p, kNetInfoOptions, 0xFFFF);
  Player_InitSlot(6, kControllerComputer);
  EXPECT_EQ(p.inUse, 1);
  EXPECT_EQ(p.controller, 2);
  EXPECT_EQ(p.info[kNetInfoController], 2);
  EXPECT_EQ(p.playerNumber, 6);
  EXPECT_EQ(p.rank, 6);
  EXPECT_EQ(p.startPosition, 6);
  EXPECT_EQ(p.dpid, 6);
  EXPECT_EQ(p.team, 5);
  EXPECT_EQ(p.leaveReason, 0);
  EXPECT_EQ(p.joinTime, 0);
  EXPECT_EQ(p.alliances[2], 0);
  EXPECT_EQ(p.alliances[6], 1);
  EXPECT_EQ(p.netSlots[6], 1);
  EXPECT_EQ(p.statsSent[1], 0);
  EXPECT_EQ(Player_GetInfoWord(&p, kNetInfoOptions), 0xFFDF) << "only bit 5 is cleared";
  // 512 megabytes and 5 bytes divide down to 512, and one is added.
  EXPECT_EQ(Player_GetInfoWord(&p, kNetInfoMemory), 513) << "megabytes + 1";

  env.physicalMemory = 100ull << 30;  // 102,400 MB does not fit the 16-bit field
  Player_InitSlot(6, kControllerHuman);
  // The figure stops at the largest 16-bit value. Cutting 102,401 to 16 bits would instead report
  // a much smaller machine.
  EXPECT_EQ(Player_GetInfoWord(&p, kNetInfoMemory), 0xFFFF);
  Player_SetInfoWord(&p, kNetInfoMemory, 7);
  Player_InitSlot(6, kControllerRemote);
  EXPECT_EQ(Player_GetInfoWord(&p, kNetInfoMemory), 7) << "a remote slot keeps its own figure";
  EXPECT_EQ(p.info[kNetInfoController], 1) << "a remote controller is not written to the block";
  gs().header.environment = nullptr;
}

// The name depends on three things. A human gets the translated word for a player, and a computer
// gets the name of its side, untranslated in a campaign and translated in a skirmish. Multiplayer
// games and remote players keep the name they have.
TEST(PlayerRecords, SlotNamesByGameTypeControllerAndSide) {
  TempDir dir;
  const std::string path = dir.File("translate.vks");
  std::ofstream(path) << VksWriter()
                             .Open("Player").Set("pirate", "Captain").Close()
                             .Open("Raz").Set("pirate", "Raz Crew").Close()
                             .Open("Zede").Set("pirate", "Zede Crew").Close()
                             .Text();
  // Without a loaded translation the plain and the translated side names could not be told apart.
  ASSERT_EQ(Vks_LoadTranslations(path.c_str(), "pirate"), 1);
  struct Case {
    int gameType;
    uint8_t controller;
    uint8_t side;
    const char* name;
  } cases[] = {
      {kGameTypeCampaign, kControllerHuman, 0, "Captain"},
      {kGameTypeCampaign, kControllerComputer, 0, "Raz"},
      {kGameTypeCampaign, kControllerComputer, 1, "Zede"},
      {kGameTypeSkirmish, kControllerHuman, 1, "Captain"},
      {kGameTypeSkirmish, kControllerComputer, 0, "Raz Crew"},
      {kGameTypeSkirmish, kControllerComputer, 1, "Zede Crew"},
      {kGameTypeMultiplayer, kControllerHuman, 0, "Kept"},
      {kGameTypeMultiplayer, kControllerComputer, 1, "Kept"},
      {kGameTypeCampaign, kControllerRemote, 0, "Kept"},
  };
  for (const Case& c : cases) {
    Fixture_FreshGameState();
    Campaign_Create(c.gameType);
    // The name goes in before the set-up, so the cases that expect it show that the set-up left it
    // alone.
    std::strcpy(P(2).name, "Kept");
    P(2).info[kNetInfoSide] = c.side;
    Player_InitSlot(2, c.controller);
    EXPECT_STREQ(P(2).name, c.name) << "type " << c.gameType << " controller " << int(c.controller) << " side "
                                    << int(c.side);
  }
  // Leaves no game type behind for the tests that follow.
  Campaign_Create(kGameTypeNone);
}

// ---- per-game set-up and the end of a session ----

TEST(PlayerRecords, SightBufferCoversTwoByTwoCellsRoundedUpToEightBytes) {
  Fixture_FreshGameState();
  struct Case {
    int32_t width, height;
    int32_t losWidth, losHeight, size;
  } cases[] = {{64, 64, 32, 32, 1024}, {3, 5, 1, 2, 8}, {2, 2, 1, 1, 8}, {18, 2, 9, 1, 16},
               {0, 10, 0, 5, 0},       {1, 1, 0, 0, 0}, {-4, 8, 0, 4, 0}};
  // Each side is halved and rounded down, and the product is rounded up to a multiple of 8: 18 x 2
  // cells give 9 x 1 = 9 squares and a size of 16. A negative side counts as 0. The same record is
  // resized each time, so a size of 0 must also drop the buffer of the case before.
  for (const Case& c : cases) {
    Player& p = P(0);
    Player_ResizeSightBuffer(&p, c.width, c.height);
    EXPECT_EQ(p.losWidth, c.losWidth) << c.width << "x" << c.height;
    EXPECT_EQ(p.losHeight, c.losHeight) << c.width << "x" << c.height;
    EXPECT_EQ(p.losSize, c.size) << c.width << "x" << c.height;
    EXPECT_EQ(p.losBuffer != nullptr, c.size > 0);
    for (int32_t i = 0; i < c.size; ++i) ASSERT_EQ(p.losBuffer[i], 0);
  }
  Player_FreeAll();
}

TEST(PlayerRecords, GameSetUpClearsTheFiguresAndMakesAccountSquadsAndArmy) {
  Fixture_FreshGameState();
  // An unusual time, so that the three timers checked below can only have got it from the clock.
  gs().clock.gameTime = 345;
  Player_InitSlot(0, kControllerHuman);
  Player_InitSlot(1, kControllerRemote);
  Player_InitSlot(2, kControllerComputer);
  Player& p = P(2);
  // Figures left from an earlier game, which the set-up must bring back to zero.
  p.energy = 50;
  p.metal = 60;
  p.metalWasted = 4;
  p.energyShareThreshold = 9;
  p.flags = kPlayerAddStorage;
  p.kills = p.losses = p.commanderKills = p.commanderLosses = 3;
  Player_InitAllForGame();
  EXPECT_EQ(p.updateTime, 345);
  EXPECT_EQ(p.winLoseTime, 345);
  EXPECT_EQ(p.displayTimer, 345);
  EXPECT_EQ(p.energy, 0);
  EXPECT_EQ(p.metal, 0);
  EXPECT_EQ(p.metalWasted, 0);
  EXPECT_EQ(p.energyShareThreshold, 0);
  EXPECT_EQ(p.flags & kPlayerAddStorage, 0);
  EXPECT_EQ(p.kills + p.losses + p.commanderKills + p.commanderLosses, 0);
  ASSERT_NE(p.account, nullptr);
  EXPECT_EQ(p.account->owner, &p);
  ASSERT_NE(p.squads, nullptr);
  // The last squad is looked at, so the numbers and the owner must have been filled in along the
  // whole array.
  EXPECT_EQ(p.squads[9].number, 9);
  EXPECT_EQ(p.squads[9].owner, &p);
  EXPECT_NE(P(0).army, nullptr) << "a local human gets an army too";
  EXPECT_NE(P(2).army, nullptr);
  EXPECT_EQ(P(1).army, nullptr) << "a remote player's army runs on its own machine";
  EXPECT_EQ(P(3).account, nullptr) << "an empty slot is not set up";

  // Frees the account, army, squads and sight buffer, and the pointers must end up null so that a
  // later set-up starts clean.
  Player_FreeAll();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(P(i).account, nullptr);
    EXPECT_EQ(P(i).army, nullptr);
    EXPECT_EQ(P(i).squads, nullptr);
    EXPECT_EQ(P(i).losBuffer, nullptr);
  }
}

// ---- visibility ----

TEST(PlayerVisibility, EitherCornerOfAnAreaInASeenSquare) {
  Fixture_FreshGameState();
  Player& p = P(1);
  Player_ResizeSightBuffer(&p, 8, 8);  // 4 x 4 squares of 32 pixels
  // Squares are stored row by row, so the index is 2 * 4 + 1 = 9.
  p.losBuffer[2 * 4 + 1] = 1;          // square (1, 2): x 32..63, drawn rows 64..95
  g_gameState->map.flags = kMapFlagLineOfSight;
  struct Case {
    int16_t x, z, width, height, lift;
    bool seen;
  } cases[] = {
      {2, 4, 0, 0, 0, true},       // (32, 64)
      {3, 5, 0, 0, 0, true},       // (48, 80)
      {0, 0, 2, 4, 0, true},       // the far corner
      {0, 0, 1, 1, 0, false},      // both corners in square (0, 0)
      {2, 6, 0, 0, 64, true},      // raised by 64 pixels: drawn 32 rows higher
      {2, 6, 0, 0, 0, false},      // (32, 96) is square (1, 3)
      {-1, 4, 0, 0, 0, false},     // left of the map
      {-1, 4, 3, 0, 0, true},      // but its far corner is in
      {2, 1, 0, 0, 64, false},     // above the map
      {8, 4, 0, 0, 0, false},      // past the grid
      {4098, 4, 0, 0, 0, true},    // 4098 x 16 wraps to 32 in 16 bits
  };
  // The first corner is at (x * 16, z * 16) and the other one is width and height cells further.
  // Half the lift is taken from the row: z 6 with lift 64 gives 96 - 32 = 64, which is in the seen
  // square's rows. With z 1 the same lift gives -16, which is off the map and must not be used as
  // an index.
  for (const Case& c : cases)
    EXPECT_EQ(Player_IsAreaVisible(&p, c.x, c.z, c.width, c.height, c.lift), c.seen)
        << c.x << "," << c.z << " " << c.width << "x" << c.height << " lift " << c.lift;
  g_gameState->map.flags = 0;
  // The seen square is still in the buffer, but with the flag off the buffer is not asked.
  EXPECT_FALSE(Player_IsAreaVisible(&p, 2, 4, 0, 0, 0)) << "without sight buffers the mapped ground counts";
  Player_FreeAll();
}

TEST(PlayerVisibility, AUnitIsSeenByACornerOfItsBoxUnlessCloakedOrUnderTheSea) {
  Fixture_FreshGameState();
  Player& viewer = P(1);
  Player& owner = P(2);
  Player_ResizeSightBuffer(&viewer, 8, 8);  // 4 x 4 squares of 32 pixels
  viewer.losBuffer[2 * 4 + 1] = 1;          // square (1, 2): x 32..63, drawn rows 64..95
  g_gameState->map.flags = kMapFlagLineOfSight;
  g_gameState->map.seaLevel = 10;
  UnitType type{};
  // The box lies around the unit's position, 4 pixels to each side on x and z and 12 pixels up, in
  // 16.16. At x 30 its corners are at 26 and 34, and only 34 / 32 = 1 is the seen column. At y -4
  // its top is at 8, under the sea level of 10.
  type.box = UnitTypeBox{-4 << 16, 0, -4 << 16, 4 << 16, 12 << 16, 4 << 16, 8 << 16, 12 << 16, 8 << 16, 5 << 16};
  // A point's square: (x / 32, (z - y / 2) / 32); the corners are tried top first.
  const struct {
    const char* what;
    int32_t x, y, z;
    uint16_t activity;
    uint32_t flags;
    bool seen;
  } cases[] = {
      {"its middle in the seen square", 48, 20, 90, 0, 0, true},
      // At y 20 the top corners lie on row z - 20, the bottom ones on row z - 6.
      {"only its top corners in the square", 48, 20, 105, 0, 0, true},    // rows 85 and 99
      {"only its bottom corners in the square", 48, 20, 75, 0, 0, true},  // rows 55 and 69
      {"only its right corners in the square", 30, 20, 90, 0, 0, true},   // x 26 and 34
      {"two squares away", 120, 20, 90, 0, 0, false},
      {"cloaked", 48, 20, 90, 0x4, 0, false},
      {"its top below the sea", 48, -4, 90, 0, 0, false},
      {"below the sea but on sonar", 48, -4, 90, 0, 1u << 9, true},
      {"outside the map to the left", -200, 20, 90, 0, 0, false},
  };
  // Each case is asked twice, first for another player's unit and then for the viewer's own.
  // Ownership must win even over cloaking, the sea and a place outside the map.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u{};
    u.type = &type;
    u.owner = &owner;
    u.position = Vec3i{c.x << 16, c.y << 16, c.z << 16};
    u.activity = uint8_t(c.activity);
    u.flags = c.flags;
    EXPECT_EQ(Player_CanSeeUnit(&viewer, &u) != 0, c.seen);
    u.owner = &viewer;
    EXPECT_TRUE(Player_CanSeeUnit(&viewer, &u)) << "its own units the player always sees";
  }
  // Without per-player sight the explored squares count; nothing explored, nothing seen.
  g_gameState->map.flags = 0;
  // The unit stands where the first case was seen, so the changed answer comes from the map flag
  // and not from its place.
  Unit u{};
  u.type = &type;
  u.owner = &owner;
  u.position = Vec3i{48 << 16, 20 << 16, 90 << 16};
  EXPECT_FALSE(Player_CanSeeUnit(&viewer, &u));
  Player_FreeAll();
}

// ---- gifts ----

class Gifts : public ::testing::Test {
 protected:
  // Three players with 300 of each resource: a local human, a remote player and a computer, known
  // on the network as 40, 41 and 42. Some tests call this again between cases to get the stocks
  // back.
  void SetUp() override {
    Fixture_FreshGameState();
    // Messages left from an earlier test would otherwise be counted by the checks on the outbox.
    Net_Outbox().clear();
    Fixture_AddPlayer(0, kControllerHuman, 40);
    Fixture_AddPlayer(1, kControllerRemote, 41);
    Fixture_AddPlayer(2, kControllerComputer, 42);
    for (int i = 0; i < 3; ++i) {
      P(i).account = &accounts_[i];
      Economy_InitAccount(&accounts_[i], i);
      P(i).energy = 300;
      P(i).metal = 300;
    }
  }
  void TearDown() override {
    // The accounts are members of the fixture. The players must let go of them before the fixture
    // is destroyed.
    for (int i = 0; i < 3; ++i) P(i).account = nullptr;
  }
  ResourceAccount accounts_[3];
};

// What the giver loses and what the receiver gets can differ. The giver is charged the amount, at
// most its stock of 300, while a computer receiver is credited 50, 70 or 100 per cent of it by
// difficulty. The other player receives in full even at difficulty 0.
TEST_F(Gifts, ALocalGiftIsCappedAtTheStockAndKeptWhereTheReceiverBooksIt) {
  struct Case {
    int to;
    int difficulty;
    float amount;
    float taken;
    float received;
  } cases[] = {
      {1, 1, 500, 300, 300},  // more than the stock gives the stock
      {1, 0, 100, 100, 100},  // a human receiver keeps all of it
      {2, 0, 100, 100, 50},   // a computer on easy
      {2, 1, 100, 100, 70},   // on medium
      {2, 2, 100, 100, 100},  // on hard
  };
  for (const Case& c : cases) {
    SetUp();
    // Set after SetUp, which makes a fresh game state and would wipe the setting.
    gs().settings.difficulty = c.difficulty;
    Player_GiveEnergy(0, c.to, c.amount, 1);
    EXPECT_FLOAT_EQ(P(0).energy, 300 - c.taken) << "to " << c.to << " difficulty " << c.difficulty;
    // The giver's side is booked as a request and the receiver's as production, so both appear in
    // the accounts as well as in the giver's stock.
    EXPECT_FLOAT_EQ(accounts_[0].energy.requested, c.taken);
    EXPECT_FLOAT_EQ(accounts_[c.to].energy.produced, c.received);
    EXPECT_EQ(P(c.to).energy, 300) << "the gift arrives as production, not stock";
  }
}

// Here the computer is the giver. The cut for difficulty applies to a computer that receives, so
// the human is credited all 120.
TEST_F(Gifts, MetalGoesTheSameWay) {
  Player_GiveMetal(2, 0, 120, 1);
  EXPECT_FLOAT_EQ(P(2).metal, 180);
  EXPECT_FLOAT_EQ(accounts_[0].metal.produced, 120);
  EXPECT_EQ(accounts_[0].energy.produced, 0);
}

// Slot 10 is no player, either as the receiver or as the giver. An amount that is zero, or becomes
// zero through the cap, must also leave the accounts as they are.
TEST_F(Gifts, NothingForNoPlayerOrAZeroAmount) {
  Player_GiveEnergy(0, 10, 50, 1);
  Player_GiveEnergy(10, 0, 50, 1);
  Player_GiveEnergy(0, 1, 0, 1);
  P(0).energy = 0;
  Player_GiveEnergy(0, 1, 50, 1);  // capped to an empty stock
  EXPECT_EQ(accounts_[0].energy.produced, 0);
  EXPECT_EQ(accounts_[1].energy.produced, 0);
  EXPECT_EQ(P(0).energy, 0);
  EXPECT_TRUE(Net_Outbox().empty());
}

// Builds a share message: the byte 0x16, then kind, giver, receiver and amount as four 32-bit
// words with the low byte first, 1 + 4 * 4 = 17 bytes. Kind 1 is energy and kind 2 metal. Players
// are named by network id, not by slot.
std::vector<uint8_t> ShareMessage(int32_t kind, int32_t giver, int32_t receiver, float amount) {
  std::vector<uint8_t> m(17);
  m[0] = 0x16;
  uint32_t bits;
  // Copies the bits of the float. A cast would turn 25.5 into the whole number 25.
  std::memcpy(&bits, &amount, 4);
  const uint32_t words[4] = {uint32_t(kind), uint32_t(giver), uint32_t(receiver), bits};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) m[size_t(1 + 4 * w + b)] = uint8_t(words[w] >> (8 * b));
  return m;
}

// Drops the last byte, giving 16 bytes. The message must not be empty.
std::vector<uint8_t> Shorter(std::vector<uint8_t> m) {
  m.pop_back();
  return m;
}

TEST_F(Gifts, ALocalGiftTellsTheReceiversMachine) {
  // The state is set up as a running network game before anything is given, since these checks are
  // about what goes to the other machine.
  gs().networkFlags |= kNetFlagNetworkGame;
  gs().gameMode = kModeInGame;
  Player_GiveEnergy(0, 1, 25.5f, 1);
  Player_GiveMetal(0, 1, 7, 1);
  // ASSERT, because the lines below index both messages.
  ASSERT_EQ(Net_Outbox().size(), 2u);
  EXPECT_EQ(Net_Outbox()[0].from, 40);
  EXPECT_EQ(Net_Outbox()[0].to, 41) << "sent to the receiver only";
  EXPECT_EQ(Net_Outbox()[0].bytes, ShareMessage(1, 40, 41, 25.5f));
  EXPECT_EQ(Net_Outbox()[1].bytes, ShareMessage(2, 40, 41, 7));
}

TEST_F(Gifts, AReceivedGiftIsBookedAndNeitherTakenNorSentAgain) {
  gs().networkFlags |= kNetFlagNetworkGame;
  gs().gameMode = kModeInGame;
  gs().settings.difficulty = 1;
  // The remote player 41 gives 1000 to the computer 42. That is more than the 300 this machine has
  // on record for the giver, and at difficulty 1 the receiver is credited 1000 * 0.7 = 700.
  const std::vector<uint8_t> m = ShareMessage(1, 41, 42, 1000);
  Net_Deliver(41, m.data(), int(m.size()));
  EXPECT_EQ(Net_ProcessMessages(), 1);
  EXPECT_FLOAT_EQ(accounts_[2].energy.produced, 700) << "not capped: the giver's machine capped it";
  EXPECT_EQ(P(1).energy, 300) << "the giver's stock is its own machine's";
  EXPECT_TRUE(Net_Outbox().empty());
  const std::vector<uint8_t> metal = ShareMessage(2, 41, 40, 15);
  Net_Deliver(41, metal.data(), int(metal.size()));
  Net_ProcessMessages();
  EXPECT_FLOAT_EQ(accounts_[0].metal.produced, 15);
}

// Each message breaks one rule: who may speak for the giver, the amount, the receiver, the kind or
// the length. None of them may change an account or a stock.
TEST_F(Gifts, HostileShareMessagesChangeNothing) {
  gs().networkFlags |= kNetFlagNetworkGame;
  gs().gameMode = kModeInGame;
  // A known player who is not the giver is needed for the first case. An unknown sender would be
  // turned away for another reason.
  Fixture_AddPlayer(3, kControllerRemote, 43);
  P(3).account = nullptr;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int32_t from;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a giver that is not the sender", 43, ShareMessage(1, 41, 40, 100)},
      {"a giver that is us", 41, ShareMessage(1, 40, 42, 100)},
      {"a negative amount", 41, ShareMessage(1, 41, 40, -100)},
      {"a zero amount", 41, ShareMessage(2, 41, 40, 0)},
      {"not a number", 41, ShareMessage(1, 41, 40, nan)},
      {"an infinite amount", 41, ShareMessage(2, 41, 40, inf)},
      {"a receiver in no slot", 41, ShareMessage(1, 41, 99, 100)},
      {"no receiver id", 41, ShareMessage(1, 41, -1, 100)},
      {"a sender in no slot", 77, ShareMessage(1, 77, 40, 100)},
      {"an unknown kind", 41, ShareMessage(7, 41, 40, 100)},
      {"too short", 41, Shorter(ShareMessage(1, 41, 40, 100))},
  };
  // All three players are checked after each message, because a wrongly accepted gift could be
  // booked to somebody other than the named receiver.
  for (const Case& c : cases) {
    Net_Deliver(c.from, c.bytes.data(), int(c.bytes.size()));
    Net_ProcessMessages();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(accounts_[i].energy.produced, 0) << c.what;
      EXPECT_EQ(accounts_[i].metal.produced, 0) << c.what;
      EXPECT_EQ(P(i).energy, 300) << c.what;
    }
  }
  // One byte too many, 18 instead of 17. The length has to match exactly, so extra bytes are not
  // just ignored.
  std::vector<uint8_t> longer = ShareMessage(1, 41, 40, 100);
  longer.push_back(0);
  Net_Deliver(41, longer.data(), int(longer.size()));
  Net_ProcessMessages();
  EXPECT_EQ(accounts_[0].energy.produced, 0) << "too long";
}

// Turns a network id into a slot, or -1. When the sender must speak for the owner, its id has to
// match too: 40 may mention 44 but may not act for it. The id -1 is what a reset record holds, so
// it must not match an unused slot.
TEST(PlayerWire, APlayerNumberFromTheWireNamesAnInGameSlot) {
  Fixture_FreshGameState();
  Fixture_AddPlayer(0, kControllerHuman, 40);
  Fixture_AddPlayer(4, kControllerRemote, 44);
  P(10).controller = kControllerRemote;
  P(10).dpid = 50;  // the scratch record is no player
  struct Case {
    int32_t dpid, sender;
    bool speaksForOwner;
    int slot;
  } cases[] = {{44, 44, true, 4}, {44, 40, false, 4}, {44, 40, true, -1}, {40, 44, false, 0},
               {50, 50, true, -1}, {-1, -1, false, -1}, {45, 45, true, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(Player_FromWire(c.dpid, c.sender, c.speaksForOwner), c.slot) << c.dpid << " from " << c.sender;
  // The id 44 is still in the record, so it is the missing controller that makes the slot count as
  // empty.
  P(4).controller = kControllerNone;
  EXPECT_EQ(Player_FromWire(44, 44, true), -1) << "an empty slot";
}

// ---- starting resources ----

TEST(PlayerStart, ResourcesByGameType) {
  Fixture_FreshGameState();
  Campaign_Create(kGameTypeCampaign);
  // Amounts with fractions show the difference between the stock, which keeps them, and the
  // storage, which is a whole number of at least 200: 1000.75 becomes 1000 and 150.5 is raised to
  // 200.
  gs().campaign->startEnergy[3] = 1000.75f;
  gs().campaign->startMetal[3] = 150.5f;
  Player_SetStartResources();
  EXPECT_EQ(P(3).energy, 1000.75f);
  EXPECT_EQ(P(3).metal, 150.5f);
  EXPECT_EQ(P(3).baseEnergyStorage, 1000) << "truncated";
  EXPECT_EQ(P(3).baseMetalStorage, 200) << "at least 200";
  EXPECT_EQ(P(3).flags & kPlayerAddStorage, kPlayerAddStorage);
  // A slot that was given nothing still gets the least storage.
  EXPECT_EQ(P(0).baseEnergyStorage, 200);

  Fixture_FreshGameState();
  Campaign_Create(kGameTypeSkirmish);
  SkirmishInfo skirmish{};
  skirmish.slots[1].energy = 2500;
  skirmish.slots[1].metal = 900;
  gs().skirmishInfo = &skirmish;
  Player_SetStartResources();
  EXPECT_EQ(P(1).energy, 2500);
  EXPECT_EQ(P(1).metal, 900);
  // The extra storage flag belongs to the campaign and is not set in a skirmish.
  EXPECT_EQ(P(1).flags, 0);
  gs().skirmishInfo = nullptr;

  Fixture_FreshGameState();
  Campaign_Create(kGameTypeMultiplayer);
  // In multiplayer the info words count hundreds, so 7 stands for 700 and 3 for 300.
  Player_SetInfoWord(&P(2), kNetInfoStartEnergy, 7);
  Player_SetInfoWord(&P(2), kNetInfoStartMetal, 3);
  Player_SetInfoWord(&P(5), kNetInfoStartEnergy, 1);
  Player_SetStartResources();
  EXPECT_EQ(P(5).energy, 100) << "without a host each slot takes its own";
  EXPECT_EQ(P(2).metal, 300);
  // Once a slot carries the host bit, its words apply to the other slots too: slot 5 goes from its
  // own 100 to the host's 700.
  Player_SetInfoWord(&P(2), kNetInfoFlags, kNetInfoHostBit);
  Player_SetStartResources();
  EXPECT_EQ(P(5).energy, 700) << "the host's settings";
  EXPECT_EQ(P(5).metal, 300);
  Campaign_Create(kGameTypeNone);
}

// ---- the AI profiles ----

int g_profileRuns;
std::string g_profileArg;
// Stands in for a real console command. It records how often it ran and its first argument, which
// tells the test which profile file was run.
void ProfileCommand(const CommandArgs& args) {
  ++g_profileRuns;
  g_profileArg = Cmd_GetArgString(args, 1, "");
}

class AiProfiles : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Cmd_Register("profiletest", ProfileCommand, 8);
    g_profileRuns = 0;
    // Each file names itself through its argument. The third lies outside the ai folder, where a
    // name that steps up one level would lead, so running it would show up as "outside".
    Content({{"ai/default.txt", Fixture_Text("profiletest default\n")},
             {"ai/hard.txt", Fixture_Text("profiletest hard\n")},
             {"hard.txt", Fixture_Text("profiletest outside\n")}});
    Campaign_Create(kGameTypeCampaign);
  }
  void TearDown() override {
    // The campaign is ended before the base class clears up its data folder, the reverse of the
    // order in SetUp.
    Campaign_Create(kGameTypeNone);
    DataFolderTest::TearDown();
  }
};

TEST_F(AiProfiles, TheMissionsPlainProfileNameElseTheDefault) {
  struct Case {
    const char* name;
    const char* ran;
  } cases[] = {{"hard", "hard"}, {"", "default"}, {"missing", "default"}, {"..\\hard", "default"},
               {"../hard", "default"}, {"ai\\hard", "default"}};
  // Only a plain name that exists in the folder is used. An empty or missing name, or one with a
  // separator of either kind, falls back to the default, and exactly one profile runs in each
  // case.
  for (const Case& c : cases) {
    Campaign_SetFilePath(kCampaignSlotAiProfile, "ai", c.name, "txt");
    g_profileRuns = 0;
    Player_LoadAiProfiles();
    EXPECT_EQ(g_profileRuns, 1) << c.name;
    EXPECT_EQ(g_profileArg, c.ran) << c.name;
  }
}

// ---- the "Players" account ----

class PlayersAccount : public ::testing::Test {
 protected:
  // Fills slots 0, 2 and 5 and leaves the others empty, so a load has to handle gaps. The local
  // player is 2, not 0, so that a value that was never restored is noticed.
  void SetUp() override {
    Fixture_FreshGameState();
    Player_ResetAll();
    gs().localPlayer = 2;
    gs().clock.gameTime = 4321;
    gs().clock.requestedSpeed = 13;
    gs().clock.tickCarry = 0.25f;
    Fill(0, kControllerHuman, 0, 3, 1.5f);
    Fill(2, kControllerComputer, 1, 7, 800.25f);
    Fill(5, kControllerRemote, 4, 9, 42);
  }
  // Gives a slot figures that mostly differ by field and by slot, so values that are swapped or
  // read from another slot are caught. Player_InitSlot has to come first, since it clears the
  // alliances and sets fields of its own.
  static void Fill(int slot, uint8_t controller, uint8_t side, uint8_t logo, float energy) {
    Player& p = P(slot);
    Player_InitSlot(slot, controller);
    p.info[kNetInfoSide] = side;
    p.info[kNetInfoLogo] = logo;
    p.energy = energy;
    p.metal = energy * 2;
    p.totalEnergyProduced = 1e6 + slot;
    p.totalMetalProduced = 2.5;
    p.totalEnergyConsumed = 3.5;
    p.totalMetalConsumed = 4.5;
    p.energyWasted = 5.5;
    p.metalWasted = 6.5 + slot;
    p.baseEnergyStorage = 1000;
    p.baseMetalStorage = 600;
    p.flags = kPlayerAddStorage;
    p.kills = uint16_t(10 + slot);
    p.losses = uint16_t(20 + slot);
    p.updateTime = 4350;
    p.winLoseTime = 100;
    p.displayTimer = 4200 + slot;
    // Adds a second ally next to the player itself: slot 0 gets 2, slot 2 gets 4 and slot 5 gets
    // 7.
    p.alliances[(slot + 2) % 10] = 1;
  }
  // Saves, then spoils the players so that a load must bring every field back.
  OrbaBank Saved() {
    OrbaBank bank;
    bank.NewBank();
    Player_SaveAll(&bank);
    return bank;
  }
  static void Spoil() {
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& p = P(i);
      p.energy = p.metal = -1;
      p.totalEnergyProduced = p.metalWasted = -1;
      p.kills = p.losses = 999;
      p.flags = 0;
      p.displayTimer = -5;
      std::memset(p.alliances, 0, sizeof p.alliances);
      p.info[kNetInfoLogo] = p.info[kNetInfoSide] = 0;
    }
    // Slot 7 has no account in the bank. Making it human checks that a load empties such slots and
    // does not merely skip them.
    Player_SetController(&P(7), kControllerHuman);
    g_gameState->localPlayer = g_gameState->focusPlayer = 9;
    g_gameState->clock = GameClock{};
  }
  // Packs the state that a refused load must leave alone into bytes that can be compared in one
  // step.
  static std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kPlayerSlots; ++i) {
      const Player& p = P(i);
      const uint8_t* raw = reinterpret_cast<const uint8_t*>(&p.energy);
      // Takes the raw bytes from energy up to account, so it depends on the order of the fields in
      // Player: account must come after energy. A field that is moved out of this range is no
      // longer compared.
      bytes.insert(bytes.end(), raw, raw + (reinterpret_cast<const uint8_t*>(&p.account) - raw));
      bytes.insert(bytes.end(), p.alliances, p.alliances + kPlayerRecords);
      bytes.push_back(p.controller);
      bytes.push_back(p.info[kNetInfoLogo]);
      bytes.push_back(p.info[kNetInfoSide]);
      bytes.push_back(uint8_t(p.kills));
      bytes.push_back(uint8_t(p.displayTimer));
    }
    bytes.push_back(g_gameState->localPlayer);
    bytes.push_back(uint8_t(g_gameState->clock.gameTime));
    return bytes;
  }
};

TEST_F(PlayersAccount, RoundTripRestoresEveryPlayerWithAnAccount) {
  OrbaBank bank = Saved();
  // Through the bank's own bytes, as a saved game goes to disk.
  std::vector<uint8_t> bytes;
  // Saving to bytes and loading them into another bank shows that the values survive the stored
  // form, not just the bank object in memory.
  ASSERT_EQ(bank.BuildBankBytes("Save", 0, &bytes), 1);
  OrbaBank loaded;
  ASSERT_EQ(loaded.LoadBankBytes(bytes.data(), bytes.size(), nullptr, nullptr), 1);
  Spoil();
  ASSERT_EQ(Player_LoadAll(&loaded), 1);
  EXPECT_EQ(gs().localPlayer, 2);
  // The focus player is set to the local player by the load.
  EXPECT_EQ(gs().focusPlayer, 2);
  EXPECT_EQ(gs().clock.gameTime, 4321);
  EXPECT_EQ(gs().clock.requestedSpeed, 13);
  EXPECT_EQ(gs().clock.tickCarry, 0.25f);
  const int slots[] = {0, 2, 5};
  const uint8_t controllers[] = {1, 2, 3}, sides[] = {0, 1, 4}, logos[] = {3, 7, 9};
  const float energies[] = {1.5f, 800.25f, 42};
  for (int k = 0; k < 3; ++k) {
    const int s = slots[k];
    const Player& p = P(s);
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(p.controller, controllers[k]);
    EXPECT_EQ(p.info[kNetInfoSide], sides[k]);
    EXPECT_EQ(p.info[kNetInfoLogo], logos[k]);
    EXPECT_EQ(p.energy, energies[k]);
    EXPECT_EQ(p.metal, energies[k] * 2);
    EXPECT_EQ(p.totalEnergyProduced, 1e6 + s);
    EXPECT_EQ(p.totalMetalProduced, 2.5);
    EXPECT_EQ(p.totalEnergyConsumed, 3.5);
    EXPECT_EQ(p.totalMetalConsumed, 4.5);
    EXPECT_EQ(p.energyWasted, 5.5);
    EXPECT_EQ(p.metalWasted, 6.5 + s);
    EXPECT_EQ(p.baseEnergyStorage, 1000);
    EXPECT_EQ(p.baseMetalStorage, 600);
    EXPECT_EQ(p.flags & kPlayerAddStorage, kPlayerAddStorage);
    EXPECT_EQ(p.kills, 10 + s);
    EXPECT_EQ(p.losses, 20 + s);
    EXPECT_EQ(p.updateTime, 4350);
    EXPECT_EQ(p.winLoseTime, 100);
    EXPECT_EQ(p.displayTimer, 4200 + s);
    // Checks both the set and the unset entries: the slot itself and the slot two further on are
    // allies, and no other.
    for (int j = 0; j < kPlayerRecords; ++j) EXPECT_EQ(p.alliances[j], j == s || j == (s + 2) % 10) << j;
  }
  EXPECT_EQ(P(7).controller, kControllerNone) << "a slot without an account is empty";
}

// A load must look at all the accounts before it writes anything. If it stored players as it read
// them, a bad value in slot 5 would be found only after slots 0 and 2 had been changed.
TEST_F(PlayersAccount, ADamagedAccountIsRefusedWholeAndChangesNothing) {
  struct Case {
    const char* what;
    void (*spoil)(OrbaBank*);
  } cases[] = {
      {"no Players account", [](OrbaBank* b) { *b = OrbaBank(); b->NewBank(); b->SelectAccount("Player0"); }},
      {"human player 11", [](OrbaBank* b) { b->SelectAccount("Players"); b->SetInt("Human Player", 11); }},
      {"human player 10", [](OrbaBank* b) { b->SelectAccount("Players"); b->SetInt("Human Player", 10); }},
      {"human player -1", [](OrbaBank* b) { b->SelectAccount("Players"); b->SetInt("Human Player", -1); }},
      {"human player a double", [](OrbaBank* b) { b->SelectAccount("Players"); b->SetDouble("Human Player", 1); }},
      {"a 27-byte clock", [](OrbaBank* b) {
         *b = OrbaBank();
         // Starts from an empty bank to get a box of exactly 27 bytes. The clock box already saved
         // is longer, and the next case can only add to it.
         b->NewBank();
         b->SelectAccount("Players");
         b->SetInt("Human Player", 0);
         b->SelectBoxByName("GameTime");
         const uint8_t clock[27] = {};
         b->WriteBox(clock, 27);
       }},
      {"a 29-byte clock", [](OrbaBank* b) {
         b->SelectAccount("Players");
         b->SelectBoxByName("GameTime");
         b->SeekBoxEnd();
         // The value of the byte does not matter, just that the box is now one byte too long.
         const uint8_t one = 0;
         b->WriteBox(&one, 1);
       }},
      {"controller 4", [](OrbaBank* b) { b->SelectAccount("Player5"); b->SetInt("Controller", 4); }},
      {"controller -1", [](OrbaBank* b) { b->SelectAccount("Player0"); b->SetInt("Controller", -1); }},
      {"side 5", [](OrbaBank* b) { b->SelectAccount("Player2"); b->SetInt("Side", 5); }},
      {"side -1", [](OrbaBank* b) { b->SelectAccount("Player2"); b->SetInt("Side", -1); }},
      {"logo 10", [](OrbaBank* b) { b->SelectAccount("Player0"); b->SetInt("Logo", 10); }},
      {"logo 255", [](OrbaBank* b) { b->SelectAccount("Player0"); b->SetInt("Logo", 255); }},
      {"a bad slot without a good one", [](OrbaBank* b) { b->SelectAccount("Player8"); b->SetInt("Side", 9); }},
  };
  // The order matters. The bank is saved from good players and damaged, then the players are
  // spoiled and the snapshot is taken, so a load that restored even one saved field would differ
  // from it.
  for (const Case& c : cases) {
    SetUp();
    OrbaBank bank = Saved();
    c.spoil(&bank);
    Spoil();
    const std::vector<uint8_t> before = Snapshot();
    EXPECT_EQ(Player_LoadAll(&bank), 0) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
}

// Unlike a bad side or controller, a bad stock does not refuse the load. What is not finite or is
// negative becomes 0, and 1e300, which no float can hold, becomes the largest float.
TEST_F(PlayersAccount, StocksThatAreNotFiniteOrNegativeLoadAsZero) {
  OrbaBank bank = Saved();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    float stock;
  } cases[] = {{nan, 0}, {inf, 0}, {-inf, 0}, {-50, 0}, {1e300, std::numeric_limits<float>::max()}, {75.5, 75.5f}};
  for (const Case& c : cases) {
    // Selected again in each round, since the load before it reads other accounts of the same
    // bank.
    bank.SelectAccount("Player2");
    bank.SetDouble("Energy", c.value);
    bank.SetDouble("Metal", c.value);
    bank.SetDouble("TotalEnergyProduced", c.value);
    bank.SetDouble("PlayerEnergyStorage", c.value);
    ASSERT_EQ(Player_LoadAll(&bank), 1) << c.value;
    EXPECT_EQ(P(2).energy, c.stock) << c.value;
    EXPECT_EQ(P(2).metal, c.stock) << c.value;
    // The totals need only be finite, so their exact value is not checked.
    EXPECT_TRUE(std::isfinite(P(2).totalEnergyProduced)) << c.value;
    EXPECT_TRUE(std::isfinite(P(2).baseEnergyStorage)) << c.value;
  }
}

TEST_F(PlayersAccount, AlliancesOfAnotherSizeAreNotRead) {
  OrbaBank bank = Saved();
  bank.SelectAccount("Player0");
  bank.SelectBoxByName("Alliances");
  bank.SeekBoxEnd();
  const uint8_t extra = 1;
  bank.WriteBox(&extra, 1);
  std::memset(P(0).alliances, 0, sizeof P(0).alliances);
  // A mark that is not in the saved data. It must still be there after the load, and the saved
  // ally 2 must not appear, which shows that the whole box was skipped.
  P(0).alliances[9] = 1;
  ASSERT_EQ(Player_LoadAll(&bank), 1);
  EXPECT_EQ(P(0).alliances[9], 1);
  EXPECT_EQ(P(0).alliances[2], 0);
  EXPECT_EQ(P(0).energy, 1.5f) << "the rest of the slot is read";
}

TEST_F(PlayersAccount, ControllersComeFirstIntoTheSkirmishSlotsAndThePlayers) {
  OrbaBank bank = Saved();
  bank.SelectAccount("Player3");
  bank.SetInt("Controller", 9);  // out of range: no player
  SkirmishInfo skirmish{};
  // The value 7 is no controller, so a slot that the call left out would show up.
  for (auto& s : skirmish.slots) s.controller = 7;
  gs().skirmishInfo = &skirmish;
  Player_SetController(&P(7), kControllerHuman);
  Player_LoadControllers(&bank);
  // Slots 0, 2 and 5 come from their accounts. Slot 3 has the invalid 9 and slot 7 has no account,
  // so both become 0.
  const int expected[kPlayerSlots] = {1, 0, 2, 0, 0, 3, 0, 0, 0, 0};
  for (int i = 0; i < kPlayerSlots; ++i) {
    EXPECT_EQ(skirmish.slots[i].controller, expected[i]) << i;
    EXPECT_EQ(P(i).controller, expected[i]) << i;
  }
  // The skirmish object is local, so the state must not keep its address.
  gs().skirmishInfo = nullptr;
}

}  // namespace
