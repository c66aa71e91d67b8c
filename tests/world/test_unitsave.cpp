/*
 * Tests how units are written to and read back from an OrbaBank, and how a campaign's start units
 * are placed and given their first orders. The tests share the world behind g_gameState, which
 * NewWorld tears down and builds again, so a round trip saves, calls NewWorld and loads into an
 * empty world. Broken records are built by hand with Record and PutRecord and must cost no more
 * than themselves. After a load, the sight counters and map occupants are compared with ones made
 * afresh from the units, which shows up side effects that the unit fields alone would not.
 */
#include "world/unitsave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/squads.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/scenario.h"
#include "tests/support/session_fixture.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/unitdeath.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unitupdate.h"

namespace {

GameState& gs() { return *g_gameState; }
// Looks the array up at each call, so it reaches the current world even after NewWorld has
// replaced the one a kept Unit pointer belongs to.
Unit& U(int n) { return g_gameState->units[n]; }

// The demo world with a human in slot 0 and a computer in slot 1, 20 units each (player 0 has
// units 1-20, player 1 units 21-40), and no units yet.
class UnitSave : public ::testing::Test {
 protected:
  // The data folder is made once for the whole suite, while the world is made anew for each test.
  static void SetUpTestSuite() { data_ = new DemoDataFolder; }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  void SetUp() override { NewWorld(); }
  void TearDown() override {
    Scenario_Free();
    Mission_ClearTypes();
  }

  void NewWorld() {
    // A test may call this again in its middle, so a world that is still loaded is freed first. On
    // the first call there may be none.
    if (g_gameState && g_gameState->units) Scenario_Free();
    Scenario s;
    s.map = "greenvale";
    s.unitLimit = 20;
    s.players = {{0, 1, 1000, 1000, 0, 0}, {1, 2, 1000, 1000, 0, 0}};
    std::string error;
    // A failed ASSERT leaves only this function. The failure is recorded, but the calling test
    // runs on.
    ASSERT_TRUE(Scenario_Load(s, &error)) << error;
    // Cleared before registering because a second NewWorld in one test would otherwise register on
    // top of the first set.
    Mission_ClearTypes();
    Mission_RegisterTypes();
    // Sight by counters, so that the counters can be compared with a rebuild.
    gs().map.flags |= kMapFlagLineOfSight;
    // Comes after the flag is set, so that the counters start out in the mode that the units
    // created later will update.
    Los_RebuildAll(0);
  }

  static Unit* Make(int player, const char* type, int32_t x, int32_t z, uint16_t number) {
    // Positions are 16.16 fixed point, so pixel 200 becomes 200 << 16. With number 0 Unit_Create
    // picks the slot itself, and tests that pass 0 work with the returned pointer.
    return Unit_Create(uint8_t(player), uint16_t(UnitType_FindByName(type)), x << 16, 0, z << 16, 1, 1, number);
  }

  static std::string SaveText() {
    OrbaBank bank;
    Unit_SaveAll(&bank);
    return bank.AuditText();
  }
  static std::vector<uint8_t> SaveBytes() {
    OrbaBank bank;
    Unit_SaveAll(&bank);
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(bank.BuildBankBytes("Test Save", 0, &bytes));
    return bytes;
  }
  static void LoadBytes(const std::vector<uint8_t>& bytes) {
    OrbaBank bank;
    ASSERT_TRUE(bank.LoadBankBytes(bytes.data(), bytes.size(), "Test Save", nullptr));
    Unit_LoadAll(&bank);
  }

  // Every player's sight counters equal those that a rebuild from the units makes.
  static void ExpectSightAsRebuilt() {
    std::vector<std::vector<uint16_t>> before;
    for (int i = 0; i < 2; ++i) {
      const Player& p = gs().players[i];
      // Copied out, because the rebuild below overwrites the same buffers. The world is left with
      // the rebuilt counters.
      before.emplace_back(p.losBuffer, p.losBuffer + p.losSize);
    }
    Los_RebuildAll(0);
    for (int i = 0; i < 2; ++i) {
      const Player& p = gs().players[i];
      EXPECT_EQ(before[size_t(i)], std::vector<uint16_t>(p.losBuffer, p.losBuffer + p.losSize)) << "player " << i;
    }
  }
  // The occupants of the map equal those that lifting and stamping every unit again makes.
  static void ExpectOccupancyAsRestamped() {
    const MapState& m = gs().map;
    const size_t cells = size_t(m.widthCells) * size_t(m.heightCells);
    // The occupants are kept aside because lifting and stamping change the map itself.
    std::vector<uint16_t> before(cells);
    for (size_t i = 0; i < cells; ++i) before[i] = m.cells[i].groundOccupant;
    // Slot 0 is never a unit and typeIndex 0 marks a free slot, so both are passed over. Every
    // unit is lifted before the first is stamped again.
    for (uint32_t n = 1; n < gs().unitCount; ++n)
      if (U(int(n)).typeIndex) Map_RemoveUnitFootprint(&U(int(n)));
    for (uint32_t n = 1; n < gs().unitCount; ++n)
      if (U(int(n)).typeIndex) Map_StampUnitFootprint(&U(int(n)));
    // ASSERT stops at the first cell that differs, where EXPECT could report thousands.
    for (size_t i = 0; i < cells; ++i) ASSERT_EQ(m.cells[i].groundOccupant, before[i]) << "cell " << i;
  }

  static DemoDataFolder* data_;
};
DemoDataFolder* UnitSave::data_ = nullptr;

// ---- the record ----

TEST_F(UnitSave, TheRecordKeepsEveryFieldAtItsOffset) {
  SavedUnit r{};
  std::strcpy(r.unitname, "DEMOTANK");
  r.player = 3;
  // The two bytes differ, so a swapped byte order would be noticed: 0x34 must come first, at 33,
  // then 0x12.
  r.unitNumber = 0x1234;
  r.missionCount = 2;
  // This is 200 in 16.16, stored as 00 00 C8 00, so the only byte that isn't zero is the third.
  r.x = 0x00C80000;
  r.slots[1].target[0] = 7;
  r.slots[1].target[1] = kTargetUnitTag;
  r.slots[2].flags = 0x11;
  r.transporter = 0x0A0B;
  r.attachPiece = 255;
  r.footprint[0] = 2;
  r.squad = -1;
  r.losTableIndex = 9;
  r.activity = 5;
  r.packedFlags = 0x80000001u;
  uint8_t bytes[kUnitRecordSize];
  // Filled with a value that is not zero, so that a byte the encoder fails to write cannot pass
  // for a zero it wrote.
  std::memset(bytes, 0xEE, sizeof bytes);
  UnitSave_Encode(r, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "DEMOTANK");
  EXPECT_EQ(bytes[8], 0);  // the name's bytes after its end are zero
  EXPECT_EQ(bytes[32], 3);
  EXPECT_EQ(bytes[33], 0x34);
  EXPECT_EQ(bytes[34], 0x12);
  EXPECT_EQ(bytes[35], 2);
  EXPECT_EQ(bytes[45], 0xC8);  // x at 43, little-endian
  EXPECT_EQ(bytes[89], 7);     // the second slot's target at 65 + 24
  // The slot's second target word. Bytes 91 and 92 are the low and high halves of kTargetUnitTag,
  // 0x8000.
  EXPECT_EQ(bytes[91], 0x00);
  EXPECT_EQ(bytes[92], 0x80);
  // The third slot starts at 65 + 2 * 24 = 113 and its flags are its last byte, so the transporter
  // follows directly at 137.
  EXPECT_EQ(bytes[113 + 23], 0x11);
  EXPECT_EQ(bytes[137], 0x0B);
  EXPECT_EQ(bytes[138], 0x0A);
  EXPECT_EQ(bytes[141], 255);
  EXPECT_EQ(bytes[155], 2);
  EXPECT_EQ(bytes[159], 0xFF);  // squad -1
  EXPECT_EQ(bytes[176], 9);
  EXPECT_EQ(bytes[178], 5);
  // The flags fill 180 to 183. Setting only the lowest and the highest bit checks both ends of the
  // field.
  EXPECT_EQ(bytes[180], 0x01);
  EXPECT_EQ(bytes[183], 0x80);
  // Decoded into a zeroed record, so whatever is found in it can only have come from the bytes.
  SavedUnit back{};
  UnitSave_Decode(bytes, &back);
  EXPECT_STREQ(back.unitname, "DEMOTANK");
  EXPECT_EQ(back.unitNumber, 0x1234);
  EXPECT_EQ(back.transporter, 0x0A0B);
  EXPECT_EQ(back.squad, -1);
  EXPECT_EQ(back.packedFlags, 0x80000001u);
  EXPECT_EQ(back.slots[1].target[0], 7);
}

TEST_F(UnitSave, ThePackedFlagsHoldTheScriptBitsAndTheUnitFlagsTheTableNames) {
  Unit* u = Make(0, "DEMOTANK", 200, 200, 0);
  ASSERT_NE(u, nullptr);
  // 0x35 also has bits 4 and 5 set. The expected value has bit 5 clear, so a script bit let
  // through by a wider mask would fail the test.
  u->scriptBits = 0x35;  // only the low four go in
  // These bits lie at the edges of the packed runs: 0 and 11 move up by 4, 13 by 3, and 14 and 25
  // by 6.
  u->flags = (1u << 0) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 25) | (1u << 26) | (1u << 28);
  const uint32_t packed = UnitSave_FromUnit(u, 0).packedFlags;
  // Script bits 0x5; flags 0 and 11 at 4 and 15; 12 is left out; 13 at 16; 14 and 25 at 20
  // and 31; 26 and 28 are left out.
  EXPECT_EQ(packed, 0x5u | 1u << 4 | 1u << 15 | 1u << 16 | 1u << 20 | 1u << 31);
}

// ---- save and load ----

TEST_F(UnitSave, SaveAndLoadKeepUnitNumbersCargoAttackersAndMissions) {
  Unit* cargo = Make(0, "DEMOTANK", 200, 200, 1);      // carried by unit 2, whose record comes later
  Unit* carrier = Make(0, "DEMOBUILDER", 300, 200, 2);
  Unit* carrier2 = Make(0, "DEMOBUILDER", 400, 300, 3);
  Unit* cargo2 = Make(0, "DEMOTANK", 420, 300, 4);     // carried by unit 3, whose record comes first
  // Player 1 owns units 21 to 40, so 25 and 26 are valid numbers for it.
  Unit* enemy = Make(1, "DEMOTANK", 800, 800, 25);
  Unit* dead = Make(1, "DEMOTANK", 700, 800, 26);
  ASSERT_TRUE(cargo && carrier && carrier2 && cargo2 && enemy && dead);
  Unit_AttachToTransport(cargo, carrier, 3, 1);
  Unit_AttachToTransport(cargo2, carrier2, 255, 1);
  cargo->lastAttacker = enemy;
  cargo->attackerPlayer = 1;
  carrier->lastAttacker = dead;
  // The carrier's attacker is set before the kill, so the save has to cope with an attacker whose
  // slot no longer holds a unit. After loading, unit 2 must have no attacker, not a pointer to the
  // empty slot 26.
  Unit_Kill(dead, 8);  // the attacker died before the save
  enemy->health = 345;
  enemy->kills = 3;
  enemy->angles[1] = 0x4000;
  // With the unit tag in the second word, the first is a unit number, here the cargo's. The second
  // weapon has no tag, so its two words are plain coordinates.
  enemy->weapons[0].target[0] = 1;
  enemy->weapons[0].target[1] = kTargetUnitTag;
  enemy->weapons[1].target[0] = 500;  // a ground point
  enemy->weapons[1].target[1] = 640;
  enemy->weapons[0].reloadCountdown = 17;
  Select_SetUnitSquad(enemy, 4);
  Mission_Give(Mission_FindType("WAIT"), 1, enemy, nullptr, nullptr, 75, 2);
  // Queued behind the WAIT and aimed at unit 1, so both the order of the queue and a mission's
  // link to another unit have to come back.
  Mission_Give(Mission_FindType("WAITFORATTACK"), 1, enemy, cargo, nullptr, 0, 0);
  // Both forms are taken before NewWorld frees these units: the bytes to load from, the text to
  // compare with at the end.
  const std::vector<uint8_t> bytes = SaveBytes();
  const std::string text = SaveText();

  NewWorld();
  LoadBytes(bytes);
  const uint32_t tank = UnitType_FindByName("DEMOTANK"), builder = UnitType_FindByName("DEMOBUILDER");
  EXPECT_EQ(U(1).typeIndex, tank);
  EXPECT_EQ(U(2).typeIndex, builder);
  EXPECT_EQ(U(3).typeIndex, builder);
  EXPECT_EQ(U(4).typeIndex, tank);
  EXPECT_EQ(U(25).typeIndex, tank);
  EXPECT_EQ(U(26).typeIndex, 0);
  EXPECT_EQ(gs().players[0].unitsAlive, 4);
  EXPECT_EQ(gs().players[1].unitsAlive, 1);
  // The links must point into the new world's array, so they are compared with slot addresses and
  // not with the pointers from before the save.
  EXPECT_EQ(U(1).transporter, &U(2));
  EXPECT_EQ(U(1).attachPiece, 3);
  EXPECT_EQ(U(2).firstCargo, &U(1));
  EXPECT_EQ(U(4).transporter, &U(3));
  EXPECT_EQ(U(4).attachPiece, 255);
  EXPECT_EQ(U(1).lastAttacker, &U(25));
  EXPECT_EQ(U(1).attackerPlayer, 1);
  EXPECT_EQ(U(2).lastAttacker, nullptr);
  const Unit& e = U(25);
  EXPECT_EQ(e.health, 345);
  EXPECT_EQ(e.kills, 3);
  EXPECT_EQ(e.angles[1], 0x4000);
  EXPECT_EQ(e.position.x, 800 << 16);
  EXPECT_EQ(e.weapons[0].target[0], 1);
  EXPECT_EQ(e.weapons[0].target[1], kTargetUnitTag);
  EXPECT_EQ(e.weapons[1].target[0], 500);
  EXPECT_EQ(e.weapons[1].target[1], 640);
  EXPECT_EQ(e.weapons[0].reloadCountdown, 17);
  EXPECT_EQ(e.squad, 4);
  ASSERT_NE(e.missions, nullptr);
  EXPECT_EQ(e.missions->type, Mission_FindType("WAIT"));
  EXPECT_EQ(e.missions->param1, 75);
  EXPECT_EQ(e.missions->param2, 2);
  ASSERT_NE(e.missions->next, nullptr);
  EXPECT_EQ(e.missions->next->type, Mission_FindType("WAITFORATTACK"));
  EXPECT_EQ(e.missions->next->target.target, &U(1));
  ExpectSightAsRebuilt();
  ExpectOccupancyAsRestamped();

  // Saved again, the loaded world gives the same bytes.
  EXPECT_EQ(SaveText(), text);
}

TEST_F(UnitSave, ASaveWithoutUnitsWritesNoCountAndLoadsNothing) {
  OrbaBank bank;
  Unit_SaveAll(&bank);
  // HasItem looks in the selected account, so the units account has to be chosen before asking.
  bank.SelectAccount(kUnitsAccount);
  EXPECT_FALSE(bank.HasItem("Version"));
  EXPECT_FALSE(bank.HasItem("Number of Units"));
  Unit_LoadAll(&bank);
  EXPECT_EQ(gs().players[0].unitsAlive, 0);
}

TEST_F(UnitSave, LoadingOneUnitBringsItsTransporterAndReturnsAnExistingOne) {
  Unit* carrier = Make(0, "DEMOBUILDER", 300, 200, 5);
  Unit* cargo = Make(0, "DEMOTANK", 200, 200, 2);
  Unit_AttachToTransport(cargo, carrier, 1, 1);
  OrbaBank bank;
  // The bank belongs to the test and not to the world, so it can be read after NewWorld.
  Unit_SaveAll(&bank);
  NewWorld();
  EXPECT_EQ(Unit_LoadFromSave(0, &bank), nullptr);
  EXPECT_EQ(Unit_LoadFromSave(9, &bank), nullptr);  // no such record
  // Unit 2 is asked for by its number, and its carrier, unit 5, has to be created along with it
  // for the link to have a target.
  Unit* loaded = Unit_LoadFromSave(2, &bank);
  ASSERT_EQ(loaded, &U(2));
  EXPECT_EQ(U(2).transporter, &U(5));
  EXPECT_EQ(U(5).typeIndex, UnitType_FindByName("DEMOBUILDER"));
  EXPECT_EQ(Unit_LoadFromSave(5, &bank), &U(5));
  // Still two: asking for unit 5 gave back the one already brought in and created no second.
  EXPECT_EQ(gs().players[0].unitsAlive, 2);
}

// ---- hostile files ----

// A record that loads: a tank of player 0 in slot number at (x, 200).
SavedUnit Record(uint16_t number, int32_t x) {
  SavedUnit r{};
  std::strcpy(r.unitname, "DEMOTANK");
  r.player = 0;
  r.unitNumber = number;
  r.x = x << 16;
  r.z = 200 << 16;
  r.health = 100;
  r.attachPiece = 255;
  // A zeroed record would name player 0 as the attacker, so the absent one is written out.
  r.attackerPlayer = kNoPlayer;
  r.squad = -1;
  r.packedFlags = 1u << 4;  // layer 1
  // With the first word left at 0, each slot targets unit 0, which is no unit.
  for (SavedWeaponSlot& s : r.slots) s.target[1] = kTargetUnitTag;
  return r;
}

void PutRecord(OrbaBank* bank, uint32_t key, const SavedUnit& r, int size = kUnitRecordSize) {
  uint8_t bytes[kUnitRecordSize];
  UnitSave_Encode(r, bytes);
  // The units account stays selected afterwards, and callers rely on that when they set "Number of
  // Units" next.
  bank->SelectAccount(kUnitsAccount);
  bank->SelectBoxByKey(key);
  bank->SeekBox(0);
  // A size below kUnitRecordSize writes only the front of the record. It must not be larger, as
  // the buffer holds exactly one.
  bank->WriteBox(bytes, size);
}

TEST_F(UnitSave, AHostileAccountLoadsOnlyWhatIsSound) {
  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas can capture nothing and reach the world through U
    // and gs.
    void (*make)(OrbaBank* bank);
    void (*check)();
  };
  const Case cases[] = {
      {"a name without its end",
       [](OrbaBank* b) {
         SavedUnit r = Record(1, 200);
         std::memset(r.unitname, 'D', kUnitNameBytes);
         // Only the copy in memory is terminated. The name's field in the record is filled to its
         // last byte.
         r.unitname[kUnitNameBytes] = '\0';
         PutRecord(b, 0, r);
         // A sound record after the bad one shows that loading skips the bad one and goes on.
         PutRecord(b, 1, Record(2, 300));
         b->SetInt("Number of Units", 2);
       },
       [] {
         EXPECT_EQ(U(1).typeIndex, 0);
         EXPECT_NE(U(2).typeIndex, 0);
       }},
      {"slot flags 3 in the index bits",
       [](OrbaBank* b) {
         SavedUnit r = Record(1, 200);
         // There are three slots, numbered 0 to 2, so an index of 3 fits none of them.
         for (SavedWeaponSlot& s : r.slots) s.flags = 0x1F;
         PutRecord(b, 0, r);
         b->SetInt("Number of Units", 1);
       },
       [] {
         for (int i = 0; i < 3; ++i) {
           // Aiming and auto-target come from the file; the index and the weapon bit from creation.
           EXPECT_EQ(U(1).weapons[i].flags & 0x11, 0x11) << i;
           EXPECT_EQ((U(1).weapons[i].flags >> kSlotIndexShift) & 3, i) << i;
         }
       }},
      {"a record count of 2^31 - 1",
       [](OrbaBank* b) {
         PutRecord(b, 0, Record(1, 200));
         // Only one record exists, so the loader must get by without the others that the count
         // promises.
         b->SetInt("Number of Units", 0x7FFFFFFF);
       },
       [] { EXPECT_NE(U(1).typeIndex, 0); }},
      {"a record count of -2^31",
       [](OrbaBank* b) {
         PutRecord(b, 0, Record(1, 200));
         // Record 0 is sound, yet a negative count means that nothing is loaded.
         b->SetInt("Number of Units", INT32_MIN);
       },
       [] { EXPECT_EQ(U(1).typeIndex, 0); }},
      {"a mission count of 10^9 with no mission boxes",
       [](OrbaBank* b) {
         SavedUnit r = Record(1, 200);
         r.missionCount = 1000000000;
         PutRecord(b, 0, r);
         b->SetInt("Number of Units", 1);
       },
       [] {
         EXPECT_NE(U(1).typeIndex, 0);
         EXPECT_EQ(U(1).missions, nullptr);
       }},
      {"a cycle of attackers and a cycle of transporters",
       [](OrbaBank* b) {
         SavedUnit a = Record(1, 200), c = Record(2, 300), d = Record(3, 400), e = Record(4, 500);
         a.attacker = 2;
         c.attacker = 1;
         d.transporter = 4;
         e.transporter = 3;
         PutRecord(b, 0, a);
         PutRecord(b, 1, c);
         PutRecord(b, 2, d);
         PutRecord(b, 3, e);
         b->SetInt("Number of Units", 4);
       },
       [] {
         // Two units can have attacked each other, so this cycle is kept whole. Loading either one
         // needs the other, so the loader must not follow the links for ever.
         EXPECT_EQ(U(1).lastAttacker, &U(2));
         EXPECT_EQ(U(2).lastAttacker, &U(1));
         // One of the pair carries the other; never both.
         EXPECT_FALSE(U(3).transporter && U(4).transporter);
       }},
      {"player 12, a slot outside the player's range, unit number 0",
       [](OrbaBank* b) {
         SavedUnit r = Record(1, 200);
         r.player = 12;
         PutRecord(b, 0, r);
         // The record says player 0, whose units are 1 to 20, so number 30 does not fit its owner.
         SavedUnit s = Record(30, 300);  // player 1's range
         PutRecord(b, 1, s);
         PutRecord(b, 2, Record(0, 400));
         b->SetInt("Number of Units", 3);
       },
       [] {
         EXPECT_EQ(U(1).typeIndex, 0);
         EXPECT_EQ(U(30).typeIndex, 0);
         EXPECT_EQ(gs().players[0].unitsAlive, 0);
       }},
      {"a footprint of 65535, a far plot cell and a wrong last sight cell",
       [](OrbaBank* b) {
         SavedUnit r = Record(1, 200);
         r.footprint[0] = r.footprint[1] = 65535;
         r.plotCell[0] = r.plotCell[1] = 30000;
         // No check below names the sight fields. They are covered by ExpectSightAsRebuilt, which
         // runs after every case.
         r.lastLosCell[0] = r.lastLosCell[1] = -5;
         r.losTableIndex = 200;
         PutRecord(b, 0, r);
         b->SetInt("Number of Units", 1);
       },
       [] {
         EXPECT_EQ(U(1).footprintX, gs().unitTypes.types[U(1).typeIndex].footprintx);
         EXPECT_LT(U(1).plotX, 64);
       }},
      {"health above the maximum, a target past the slots, two records of one unit",
       [](OrbaBank* b) {
         SavedUnit r = Record(1, 200);
         r.health = 32767;
         // Record has set the unit tag, so 9999 is read as a unit number, far past the 40 units of
         // this world, and has to come back as 0.
         r.slots[0].target[0] = 9999;
         PutRecord(b, 0, r);
         PutRecord(b, 1, Record(1, 600));
         b->SetInt("Number of Units", 2);
       },
       [] {
         EXPECT_EQ(U(1).health, gs().unitTypes.types[U(1).typeIndex].maxdamage);
         EXPECT_EQ(U(1).weapons[0].target[0], 0);
         EXPECT_EQ(U(1).position.x, 200 << 16);  // the first record of the number
       }},
      {"an older 182-byte record and a short one",
       [](OrbaBank* b) {
         PutRecord(b, 0, Record(1, 200), kOldUnitRecordSize);
         PutRecord(b, 1, Record(2, 300), 40);
         // A full record after the two that are refused, to show that they do not end the loading.
         PutRecord(b, 2, Record(3, 400));
         b->SetInt("Number of Units", 3);
       },
       [] {
         EXPECT_EQ(U(1).typeIndex, 0);
         EXPECT_EQ(U(2).typeIndex, 0);
         EXPECT_NE(U(3).typeIndex, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWorld();
    OrbaBank bank;
    // The account must be selected before the version is set, and a case may write its count
    // without selecting it again.
    bank.SelectAccount(kUnitsAccount);
    bank.SetInt("Version", kUnitsVersion);
    c.make(&bank);
    Unit_LoadAll(&bank);
    c.check();
    // Run for every case, so that a record refused or corrected halfway cannot leave sight or
    // occupants behind on the map.
    ExpectSightAsRebuilt();
    ExpectOccupancyAsRestamped();
  }
}

TEST_F(UnitSave, AnotherVersionLoadsNothing) {
  OrbaBank bank;
  // The record and the count are like those that load in the cases above, so only the version can
  // be what stops this one.
  PutRecord(&bank, 0, Record(1, 200));
  bank.SetInt("Number of Units", 1);
  bank.SetInt("Version", 16);
  Unit_LoadAll(&bank);
  EXPECT_EQ(U(1).typeIndex, 0);
}

// ---- mission start units and their orders ----

MissionUnit Start(const char* type, const char* ident, const char* orders, int32_t x, int32_t z, uint8_t player = 1) {
  MissionUnit m{};
  m.unitname = type;
  m.ident = ident;
  m.initialOrders = orders;
  m.x = x << 16;
  m.z = z << 16;
  m.healthPercent = 100;
  // Counted from 1: player 1 is slot 0 with units from 1, and player 2 is slot 1 with units from
  // 21.
  m.player = player;
  return m;
}

// The types of both queues, the normal one first.
std::vector<uint8_t> QueueTypes(const Unit& u) {
  std::vector<uint8_t> types;
  // Weapon builds go into the background queue, so a look at the normal queue alone would miss
  // them.
  for (const UnitMission* head : {u.missions, u.backgroundMissions})
    for (const UnitMission* m = head; m; m = m->next) types.push_back(m->type);
  return types;
}

TEST_F(UnitSave, StartUnitsArePlacedWithHealthHeadingAndImmunity) {
  Campaign_Create(kGameTypeCampaign);
  // The unknown type in the middle must be skipped without stopping the units after it. Player 0
  // ends up with one unit, and beta becomes unit 21.
  gs().campaign->units = {Start("DEMOTANK", "alpha", "", 200, 200), Start("NOSUCH", "x", "", 300, 300),
                          Start("DEMOTANK", "beta", "", 400, 400, 2)};
  gs().campaign->units[0].healthPercent = 50;
  gs().campaign->units[0].angle = 16384;
  gs().campaign->units[0].flags = kMissionUnitImmune;
  gs().campaign->units[2].healthPercent = 0;  // clamped to 1 percent
  Unit_PlaceMissionUnits();
  const int32_t max = gs().unitTypes.types[UnitType_FindByName("DEMOTANK")].maxdamage;
  EXPECT_EQ(U(1).health, max / 2);
  EXPECT_EQ(U(1).angles[1], 16384);
  EXPECT_TRUE(U(1).flags & kUnitFlagImmune);
  EXPECT_EQ(gs().players[0].unitsAlive, 1);
  // One percent in whole numbers is 0 for a maximum below 100, so health is held at 1 or more: 50
  // / 100 gives 0, then 1.
  EXPECT_EQ(U(21).health, std::max(1, max / 100));
  EXPECT_FALSE(U(21).flags & kUnitFlagImmune);
  gs().campaign->units.clear();
}

TEST_F(UnitSave, AnInvalidStartPlayerEndsTheProgram) {
  Campaign_Create(kGameTypeCampaign);
  gs().campaign->units = {Start("DEMOTANK", "alpha", "", 200, 200, 3)};  // slot 2 is not in use
  // While the trap exists, a fatal error arrives as a FatalError exception that the test can
  // catch.
  FatalTrap trap;
  try {
    Unit_PlaceMissionUnits();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    // The message gives the player as the mission does, counted from 1, not as the slot.
    EXPECT_STREQ(e.what(), "Player number 3 invalid for unit DEMOTANK");
  }
  gs().campaign->units.clear();
}

TEST_F(UnitSave, AMissionWithoutStartUnitsDisarmsTheChecks) {
  Campaign_Create(kGameTypeCampaign);
  gs().campaign->units.clear();
  Fixture_NewConditions();
  EXPECT_EQ(Condition_CheckDefeat(gs().conditions), 1);  // nobody has units
  Unit_PlaceMissionUnits();
  // There are still no units, so only the placing of an empty list can have changed the answer
  // from 1 to 0.
  EXPECT_EQ(Condition_CheckDefeat(gs().conditions), 0);
}

TEST_F(UnitSave, InitialOrdersQueueTheirMissions) {
  // Looked up once, though every case registers the types again in NewWorld, so the comparisons
  // rely on each name getting the same number each time.
  const uint8_t wait = Mission_FindType("WAIT"), make = Mission_FindType("MAKESELECTABLE");
  const uint8_t forAttack = Mission_FindType("WAITFORATTACK"), self = Mission_FindType("SELFDESTRUCTFG");
  const uint8_t weapon = Mission_FindType("BUILDWEAPON"), attackType = Mission_FindType("ATTACKUTYPE");
  const Vec3i point = {100 << 16, 0, 200 << 16};
  NewWorld();
  // The move's type depends on the unit and the place, so it is asked for with the same kind of
  // unit and the point that "M 100 200" names.
  const uint8_t move = Order_ChooseMissionType(kActionMove, Make(0, "DEMOTANK", 200, 200, 0), nullptr, &point);
  ASSERT_NE(move, 0);
  // Expected are the types in both queues and whether the unit can be selected straight after
  // parsing. Where a MAKESELECTABLE is queued last, the flag stays off until that order runs. Text
  // that yields no order, such as unknown letters or an unknown type, leaves the unit selectable.
  const struct {
    const char* text;
    std::vector<uint8_t> types;
    bool selectable;
  } cases[] = {
      {"W 2.5", {wait, make}, false},
      {"M 100 200", {move, make}, false},
      {"M 100 200,S", {move, make}, false},  // the S's order, and no second one
      {"  w 1 3 , S", {wait, make}, false},  // the S is the order that makes it selectable
      {"D", {self}, false},
      {"Wa", {forAttack, make}, false},
      {"Bw 2", {weapon}, true},  // a weapon build leaves the unit selectable
      {"O 2 1", {}, true},
      {"A DEMOBUILDER", {attackType, make}, false},
      {"A NOSUCHTYPE, Z 1 2, 7", {}, true},
      {"", {}, true},
  };
  const std::vector<MissionUnit> starts = {Start("DEMOTANK", "alpha", "", 200, 200)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewWorld();
    Unit* u = Make(0, "DEMOTANK", 200, 200, 0);
    ASSERT_NE(u, nullptr);
    // Start units and created units are matched by position, so both lists must have the same
    // order.
    MissionUnitSet set{&starts, {u}};
    Unit_ParseInitialOrders(u, c.text, set);
    EXPECT_EQ(QueueTypes(*u), c.types);
    EXPECT_EQ((u->flags & kUnitFlagSelectable) != 0, c.selectable);
  }
}

TEST_F(UnitSave, InitialOrderArguments) {
  const std::vector<MissionUnit> starts = {Start("DEMOTANK", "alpha", "", 200, 200),
                                           Start("DEMOBUILDER", "base_1", "", 300, 300)};
  Unit* u = Make(0, "DEMOTANK", 200, 200, 0);
  Unit* base = Make(0, "DEMOBUILDER", 300, 300, 0);
  MissionUnitSet set{&starts, {u, base}};
  Unit_ParseInitialOrders(u, "W 2.5 4,O 1 2,Wa base_1,Bw 3", set);
  ASSERT_NE(u->missions, nullptr);
  // Seconds become ticks at 30 a second: 2.5 * 30 = 75.
  EXPECT_EQ(u->missions->param1, 75);  // 2.5 seconds
  EXPECT_EQ(u->missions->param2, 4);
  const UnitMission* forAttack = u->missions->next;
  ASSERT_NE(forAttack, nullptr);
  // "Wa" takes no "_": the name ends before it and "base" names no start unit, so the unit
  // waits for an attack on itself.
  EXPECT_EQ(forAttack->target.target, u);
  // "O 1 2" queues nothing. It writes two fields of two bits each into the flags, the first number
  // for moving and the second for firing.
  EXPECT_EQ((u->flags >> kUnitFlagStandingMoveShift) & 3, 1u);
  EXPECT_EQ((u->flags >> kUnitFlagStandingFireShift) & 3, 2u);
  const UnitMission* weapon = u->backgroundMissions;  // a weapon build runs in the background
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->param2, 3);

  Unit* v = Make(0, "DEMOTANK", 260, 200, 0);
  // Here the name is read with its "_", unlike after "Wa", so base_1 is found. The unit given the
  // order need not be in the set itself.
  Unit_ParseInitialOrders(v, "I base_1", set);
  EXPECT_EQ(v->transporter, base);
  EXPECT_TRUE(v->flags & kUnitFlagSelectable);  // putting it in queues no order
}

TEST_F(UnitSave, FindingAMissionUnitByIdentOrNameAfterAnother) {
  const std::vector<MissionUnit> starts = {Start("DEMOTANK", "alpha", "", 0, 0), Start("DEMOTANK", "beta", "", 0, 0),
                                           Start("DEMOBUILDER", "gamma", "", 0, 0)};
  Unit* a = Make(0, "DEMOTANK", 200, 200, 0);
  Unit* b = Make(0, "DEMOTANK", 300, 200, 0);
  Unit* c = Make(0, "DEMOBUILDER", 400, 200, 0);
  MissionUnitSet set{&starts, {a, b, c}};
  // The case of the letters does not matter, either for an ident or for a type name.
  EXPECT_EQ(Unit_FindMissionUnit("BETA", set, nullptr), b);
  EXPECT_EQ(Unit_FindMissionUnit("demotank", set, nullptr), a);
  // The search goes on after the unit given, so the first tank is passed over.
  EXPECT_EQ(Unit_FindMissionUnit("demotank", set, a), b);
  // Only the builder comes after b, and the search does not start again from the front.
  EXPECT_EQ(Unit_FindMissionUnit("demotank", set, b), nullptr);
  EXPECT_EQ(Unit_FindMissionUnit("gamma", set, nullptr), c);
  EXPECT_EQ(Unit_FindMissionUnit("delta", set, nullptr), nullptr);
}

}  // namespace
