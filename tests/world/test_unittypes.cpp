/*
 * Exercises the unit type table and its definition files by writing small UDF files into a
 * temporary data folder, running the real loader over them and comparing the resulting records.
 * Loading has two stages: a first pass lists the files, builds the protected table and drops
 * refused types, and a full parse later fills one record with movement, flags, weapons and yard
 * cells. The fixture's helpers feed both stages, while g_gameState, the weapon slots, categories
 * and move classes are globals shared between tests, so what a test puts there has to be cleared
 * again. Lookups by name happen during the full parse, so classes, sounds, missions and weapons
 * must be in place before it. The last test repeats both stages on the demo data instead of
 * generated files.
 */
#include "world/unittypes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/vks.h"
#include "orders/missiontypes.h"
#include "orders/moveclass.h"
#include "platform/dialogs.h"
#include "tests/support/data_folder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/unit_fixtures.h"
#include "world/unitrefs.h"
#include "world/weapontypes.h"

namespace {

// Writes straight into the shared weapon table, cutting the name to the field's size. The name
// outlives the caller, which is why TearDown blanks each slot.
void SetWeaponIdName(int slot, const char* name) {
  std::snprintf(Weapon_GetType(slot)->idName, sizeof Weapon_GetType(slot)->idName, "%s", name);
}

// Must match the program's text to the letter, since the tests compare whole box strings.
const char* kIncompatible =
    "Incompatible units found.  They will be ignored.  Please download the latest version of the game.";

// Gives each test its own data folder, a fixed program version and a recorder for dialog texts, so
// a test can tell a silent drop from one that is reported.
class UnitTypeTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    g_gameState->header.versionMajor = 3;  // the program's data version 3.1
    g_gameState->header.versionMinor = 1;
    // The sink holds this fixture's address, so TearDown has to remove it before the fixture goes
    // away.
    Dialog_SetSink([this](const std::string&, const std::string& text, DialogKind) { boxes_.push_back(text); });
  }
  // Undoes the global state in front of the base class, which was set up first and so is torn down
  // last.
  void TearDown() override {
    Dialog_SetSink(nullptr);
    UnitType_FreeAll();
    UnitType_FreeCategories();
    MoveClass_FreeAllMaps();
    for (int s = 0; s < kWeaponSlotCount; ++s) SetWeaponIdName(s, "");
    DataFolderTest::TearDown();
  }
  // The file name and the unitname inside the builder are independent; some tests give them
  // different values on purpose.
  void Unit(const std::string& file, const UdfBuilder& udf) { Content("units\\" + file + ".UDF", udf.Bytes()); }
  const UnitTypeTable& Types() const { return g_gameState->unitTypes; }
  // Starts at 1 because entry 0 is the built-in "None" record. It also checks that each typeIndex
  // equals its slot, which compaction must restore after moving an entry.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 1; i < Types().count; ++i) {
      EXPECT_EQ(Types().types[i].typeIndex, i);
      names.push_back(Types().types[i].unitname);
    }
    return names;
  }
  // The full parse of one definition written as units\<name>.UDF into a fresh record.
  UnitType Parse(const UdfBuilder& udf, uint16_t typeIndex = 0) {
    // The file name is the same on each call, so a later Parse in the same test replaces the
    // earlier definition.
    Unit("PARSED", udf);
    UnitType t{};
    t.typeIndex = typeIndex;
    UnitType_ParseDefinition("units\\PARSED.UDF", &t);
    // The returned record is a plain copy that shares the yardMap pointer. The fixture keeps the
    // pointer and frees it, so a test must not free it too. The entry is null for a type without a
    // yard.
    parsed_.push_back(t.yardMap);
    return t;
  }
  void TearDownYards() {
    for (uint8_t* y : parsed_) Mem_Free(y);
  }
  // The destructor runs after the test body and TearDown, so a yard returned by Parse stays
  // readable for the whole test.
  ~UnitTypeTest() override { TearDownYards(); }

  std::vector<std::string> boxes_;
  std::vector<uint8_t*> parsed_;
};

// --- First pass ------------------------------------------------------------------------------

struct VersionCase {
  const char* version;  // null: no "Version" key
  bool usable;
};

TEST_F(UnitTypeTest, VersionDecidesWhetherATypeIsUsable) {
  // "3.15" passes although it is above 3.1 as a number and has 15 against 1 as its minor part, so
  // the digit after the 1 does not count. A missing key or a negative version passes as well.
  const VersionCase cases[] = {{"3.1", true}, {"3.2", false}, {"4", false}, {nullptr, true},
                               {"3", true},   {"2.9", true},  {"3.15", true}, {"-1", true}};
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "(none)");
    UdfBuilder udf("TANK");
    if (c.version) udf.Set("Version", c.version);
    else udf.Remove("Version");
    Unit("TANK", udf);
    // The sink only appends, so the list is emptied before each case.
    boxes_.clear();
    // A refused version is still a successful pass: the result stays 1 and only the count and the
    // box differ.
    EXPECT_EQ(UnitType_LoadFirstPass(), 1);
    // The count includes entry 0, so 2 means one usable type and 1 means none.
    EXPECT_EQ(Types().count, c.usable ? 2 : 1);
    EXPECT_EQ(boxes_, c.usable ? std::vector<std::string>{} : std::vector<std::string>{kIncompatible});
  }
  // The limit is the program's own version.
  g_gameState->header.versionMinor = 2;
  Unit("TANK", UdfBuilder("TANK").Set("Version", "3.2"));
  UnitType_LoadFirstPass();
  EXPECT_EQ(Types().count, 2);
}

TEST_F(UnitTypeTest, ACopyrightThatDiffersDropsTheTypeWithoutTheBox) {
  Unit("GOOD", UdfBuilder("GOOD"));
  Unit("WRONG", UdfBuilder("WRONG").Set("Copyright", "Copyright 2026 Someone Else"));
  Unit("NONE", UdfBuilder("NONE").Remove("Copyright"));
  Unit("OLD", UdfBuilder("OLD").Set("Version", "5"));
  UnitType_LoadFirstPass();
  EXPECT_EQ(Names(), std::vector<std::string>{"GOOD"});
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(UnitTypeTest, TheCopyrightNoticeComesFromTheSettingWhenOneIsStored) {
  // A stored notice replaces the built-in one, so the results turn round: the builder's default
  // notice is now refused and the other one accepted.
  std::snprintf(g_gameState->settings.unitCopyright, sizeof g_gameState->settings.unitCopyright, "%s",
                "Copyright 2026 Someone Else");
  Unit("GOOD", UdfBuilder("GOOD"));
  Unit("WRONG", UdfBuilder("WRONG").Set("Copyright", "Copyright 2026 Someone Else"));
  UnitType_LoadFirstPass();
  EXPECT_EQ(Names(), std::vector<std::string>{"WRONG"});
  // The teardown shown here does not touch this setting, so the test empties it itself.
  g_gameState->settings.unitCopyright[0] = '\0';
}

TEST_F(UnitTypeTest, CompactionMovesTheLastEntryIntoEachGap) {
  // Listed A B C D E; walking down from E: C takes E, then A takes D.
  Unit("A", UdfBuilder("A").Set("Version", "3.2"));
  Unit("B", UdfBuilder("B"));
  // Two gaps in one pass. Walking downwards means the entry moved into a gap has already been
  // examined, so it need not be checked again.
  Unit("C", UdfBuilder("C").Set("Version", "4.0"));
  Unit("D", UdfBuilder("D"));
  Unit("E", UdfBuilder("E"));
  EXPECT_EQ(UnitType_LoadFirstPass(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "B", "E"}));
  // Two types were refused, but the box appears once for the whole pass.
  EXPECT_EQ(boxes_, std::vector<std::string>{kIncompatible});
}

TEST_F(UnitTypeTest, AFileWithoutItsMainBlockDropsOnlyItself) {
  Unit("FIRST", UdfBuilder("FIRST"));
  // Well-formed text whose only block has another name. That makes the pass return 0, unlike a
  // refused version, yet the files on either side still load.
  Content("units\\SECOND.UDF", Fixture_Text("[OTHER]\n{\n unitname=SECOND;\n}\n"));
  Unit("THIRD", UdfBuilder("THIRD"));
  EXPECT_EQ(UnitType_LoadFirstPass(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FIRST", "THIRD"}));
  EXPECT_EQ(boxes_, std::vector<std::string>{kIncompatible});
  // The pass finished: the table is protected again, so its brackets still pair up.
  UnitType_UnprotectTable();
  g_gameState->unitTypes.types[1].limit = 7;
  UnitType_ProtectTable();
  EXPECT_EQ(Types().types[1].limit, 7);
}

TEST_F(UnitTypeTest, TheArrayIsReadOnlyOutsideItsBrackets) {
  // Forty files plus entry 0 give a count of 41, and entry 20 then lies well inside the array
  // instead of at one of its edges.
  for (int i = 0; i < 40; ++i) Unit("U" + std::to_string(100 + i), UdfBuilder("U" + std::to_string(100 + i)));
  UnitType_LoadFirstPass();
  ASSERT_EQ(Types().count, 41);
  UnitType* middle = &g_gameState->unitTypes.types[20];
  // This style starts the test program afresh for the child process, so the setup above runs again
  // there before the faulting write.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The volatile access keeps the compiler from dropping the write. If the write succeeded, the
  // child would leave with code 0 and the expectation of a signal would fail.
  EXPECT_EXIT(
      {
        reinterpret_cast<volatile int32_t*>(&middle->limit)[0] = 5;
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  UnitType_UnprotectTable();
  middle->limit = 5;
  UnitType_ProtectTable();
  EXPECT_EQ(middle->limit, 5);
}

TEST_F(UnitTypeTest, TheFirstPassReadsTheMenuKeys) {
  Unit("TANK", UdfBuilder("TANK")
                   .Set("name", "Heavy Tank")
                   .Set("side", "DEMO")
                   .Set("ai_weight", "w 2")
                   .Set("ai_limit", "l 3")
                   .Set("buildcostenergy", "1200")
                   .Set("buildcostmetal", "250")
                   .Set("norestrict", "3")
                   .Set("wacky", "2"));
  // Written second but expected at index 1, because the table follows the order of the file names,
  // not the order of creation.
  Unit("PLAIN", UdfBuilder("PLAIN").Set("objectname", "PLAINOBJ"));
  UnitType_LoadFirstPass();
  ASSERT_EQ(Types().count, 3);
  // Entry 0 exists without a file and carries the usable flag, so a type index of 0 still points
  // at a valid record.
  const UnitType& zero = Types().types[0];
  EXPECT_STREQ(zero.unitname, "None");
  EXPECT_EQ(zero.flags, kUnitUsable);
  const UnitType& plain = Types().types[1];
  EXPECT_STREQ(plain.objectname, "PLAINOBJ");
  const UnitType& t = Types().types[2];
  EXPECT_STREQ(t.name, "Heavy Tank");
  EXPECT_STREQ(t.unitname, "TANK");
  EXPECT_STREQ(t.objectname, "TANK");
  EXPECT_STREQ(t.side, "DEMO");
  EXPECT_STREQ(t.aiWeight, "w 2");
  EXPECT_STREQ(t.aiLimit, "l 3");
  EXPECT_EQ(t.buildcostenergy, 1200.0f);
  EXPECT_EQ(t.buildcostmetal, 250.0f);
  EXPECT_EQ(t.flags2, kUnitNoRestrict);  // wacky 2 has bit 0 clear
  EXPECT_EQ(t.flags, kUnitUsable);
  // Of these last fields, limit starts at -1 and the content checksum at 0;
  // UnitType_ComputeChecksum fills the latter on request.
  EXPECT_EQ(t.limit, -1);
  EXPECT_EQ(t.contentChecksum, 0u);
}

TEST_F(UnitTypeTest, TheFileChecksumMayBeOverriddenByItsBank) {
  const FixtureBytes a = UdfBuilder("A").Bytes(), b = UdfBuilder("B").Bytes(), c = UdfBuilder("C").Bytes();
  // The loader's file checksum covers the raw bytes of the whole file, so the same function over
  // the builder's bytes gives the expected value.
  const uint32_t sumA = Math_Checksum(a.data(), a.size()), sumB = Math_Checksum(b.data(), b.size());
  const uint32_t sumC = Math_Checksum(c.data(), c.size());
  Content("units\\A.UDF", a);
  Content("units\\B.UDF", b);
  Content("units\\C.UDF", c);
  // The bank is keyed by the definition's own checksum: the item for sumA turns it into 123456.
  // Once the definition changes, its sum no longer matches the key and the override stops
  // applying, as with B below.
  Content("units\\A.OVR", Fixture_OvrBank({{sumA, 123456}}));
  Content("units\\B.OVR", Fixture_OvrBank({{sumB + 1, 99}}));  // no item for B's own checksum
  // A bank that cannot be read is ignored and the computed checksum stays.
  Content("units\\C.OVR", Fixture_Text("not a bank"));
  UnitType_LoadFirstPass();
  ASSERT_EQ(Types().count, 4);
  EXPECT_EQ(Types().types[1].fileChecksum, 123456u);
  EXPECT_EQ(Types().types[2].fileChecksum, sumB);
  EXPECT_EQ(Types().types[3].fileChecksum, sumC);
}

TEST_F(UnitTypeTest, TheWeaponChecksumXorsTheFirstBlockOfEachNamedWeapon) {
  const std::string first = "[GUN]\n{\n ID=1;\n}\n[BLAST]\n{\n ID=2;\n}\n";
  // GUN appears again with other contents. The copy in a.vks comes first and is the one that
  // counts, so this one must not affect the sum.
  const std::string second = "[GUN]\n{\n ID=9; range=5;\n}\n[BOMB]\n{\n ID=3;\n}\n";
  Content("Weapons\\a.vks", Fixture_Text(first));
  Content("Weapons\\b.vks", Fixture_Text(second));
  // "gun" finds [GUN], so case is ignored, and MISSING adds nothing to the XOR.
  Unit("TANK", UdfBuilder("TANK")
                   .Set("weapon1", "gun")
                   .Set("weapon2", "MISSING")
                   .Set("explodeas", "BLAST")
                   .Set("selfdestructas", "BOMB"));
  UnitType_LoadFirstPass();
  VksDocument a, b;
  Vks_LoadMemory(&a, first.data(), first.size(), 0, "a");
  Vks_LoadMemory(&b, second.data(), second.size(), 0, "b");
  // XOR makes the order of the weapon keys irrelevant: GUN and BLAST come from the first document
  // and BOMB from the second.
  const uint32_t expected = uint32_t(Vks_FindChild(a.root.get(), "GUN")->checksum) ^
                            uint32_t(Vks_FindChild(a.root.get(), "BLAST")->checksum) ^
                            uint32_t(Vks_FindChild(b.root.get(), "BOMB")->checksum);
  ASSERT_EQ(Types().count, 2);
  // Guards the comparison below: if the three sums cancelled out, a loader that never found a
  // weapon would pass too.
  EXPECT_NE(expected, 0u);
  EXPECT_EQ(Types().types[1].weaponChecksum, expected);
}

TEST_F(UnitTypeTest, AFileOnDiskAndInAnArchiveMakesOneType) {
  ASSERT_TRUE(Fixture_BuildArchive(content_ + "/more.opk",
                                   {{"units\\TANK.UDF", UdfBuilder("TANK").Set("side", "ARCHIVE").Bytes()},
                                    {"units\\JEEP.UDF", UdfBuilder("JEEP").Bytes()}},
                                   0, 1));
  ASSERT_NE(File_MountArchive("more.opk", 0), nullptr);
  // The lower-case name on disk and TANK.UDF in the archive count as the same file, and the copy
  // on disk wins.
  Unit("tank", UdfBuilder("TANK").Set("side", "DISK"));
  UnitType_LoadFirstPass();
  // Unmounting is possible here because the records hold their own copies of the strings that are
  // compared below.
  File_UnmountAll();
  // The file on disk is listed ahead of those found only in the archive, so TANK precedes JEEP
  // despite the alphabet.
  ASSERT_EQ(Names(), (std::vector<std::string>{"TANK", "JEEP"}));
  EXPECT_STREQ(Types().types[1].side, "DISK");
}

TEST_F(UnitTypeTest, TypesPastFiveHundredAndElevenAreDropped) {
  // The names run from U1000 to U1514, all with four digits, so their sorted order equals their
  // numeric order.
  for (int i = 0; i < 515; ++i) Unit("U" + std::to_string(1000 + i), UdfBuilder("U" + std::to_string(1000 + i)));
  UnitType_LoadFirstPass();
  ASSERT_EQ(Types().count, kUnitTypeMax);
  // Entry 0 takes a slot, so index 511 holds the 511th file: 1000 + 510 = 1510. U1511 to U1514
  // find no room.
  EXPECT_STREQ(Types().types[511].unitname, "U1510");
}

TEST_F(UnitTypeTest, EnsureLoadedRunsThePassOnlyWhenNeeded) {
  Unit("A", UdfBuilder("A"));
  UnitType_EnsureLoaded();
  EXPECT_EQ(Types().count, 2);
  Unit("B", UdfBuilder("B"));
  // B is on disk by now, but the flag is clear, so the table stays as it was.
  UnitType_EnsureLoaded();
  EXPECT_EQ(Types().count, 2);
  // The flag belongs to the table structure and not to the protected array, so it can be written
  // without the unprotect and protect pair.
  g_gameState->unitTypes.reloadNeeded = 1;
  UnitType_EnsureLoaded();
  EXPECT_EQ(Types().count, 3);
  EXPECT_EQ(Types().reloadNeeded, 0);
}

TEST_F(UnitTypeTest, MalformedTextEndsTheProgramWithTheParsersError) {
  // The closing brace is absent. Unlike a file without its main block, this is a fatal error and
  // the pass does not go on to other files.
  Content("units\\BAD.UDF", Fixture_Text("[UNITINFO]\n{\n unitname=BAD;\n"));
  EXPECT_THROW(UnitType_LoadFirstPass(), FatalError);
}

// --- Full parse ------------------------------------------------------------------------------

TEST_F(UnitTypeTest, AbsentKeysTakeTheirDefaults) {
  UnitType t = Parse(UdfBuilder("TANK").Remove("name"));
  // Categories are compared by address, so one name must yield the same pointer on each request.
  const uint32_t* none = UnitType_GetCategory("none");
  EXPECT_STREQ(t.unitname, "TANK");
  EXPECT_STREQ(t.name, "");
  EXPECT_STREQ(t.description, "");
  EXPECT_STREQ(t.objectname, "TANK");
  EXPECT_EQ(t.defaultmissiontype, 0);
  for (uint32_t* c : t.badTargetCategory) EXPECT_EQ(c, none);
  EXPECT_EQ(t.noChaseCategory, none);
  // Fixed-point values carry 16 fraction bits, so 65536 is 1.0: these two scales default to
  // neutral while the speeds default to 0.
  EXPECT_EQ(t.bankscale, 65536);
  EXPECT_EQ(t.damagemodifier, 65536);
  EXPECT_EQ(t.maxvelocity, 0);
  EXPECT_EQ(t.moverate1, 0);
  EXPECT_EQ(t.pitchscale, 0);
  EXPECT_EQ(t.flags & 0xF, 2u | 2u << 2);  // standing move and fire orders 2
  EXPECT_EQ(t.flags & ~0xFu, 0u);
  EXPECT_EQ(t.flags2, 5u << 20);  // selfdestructcountdown 5
  EXPECT_EQ(t.corpse, -1);
  EXPECT_EQ(t.soundCategory, 0);
  EXPECT_EQ(t.movementClass, nullptr);
  // Slot 0 stands for no weapon, so the pointers are set even for an unarmed type.
  for (WeaponType* w : t.weapons) EXPECT_EQ(w, Weapon_GetType(0));
  EXPECT_EQ(t.explodeas, Weapon_GetType(0));
  EXPECT_EQ(t.selfdestructas, Weapon_GetType(0));
  EXPECT_EQ(t.cloakcost, 0.0f);
  EXPECT_EQ(t.cloakcostmoving, 0.0f);
  EXPECT_EQ(t.mincloakdistance, 0);
  // Without a class, the type's own movement keys: footprint 0, depths and slopes open.
  EXPECT_EQ(t.footprintx, 0);
  EXPECT_EQ(t.footprintz, 0);
  EXPECT_EQ(t.maxwaterdepth, 10000);
  EXPECT_EQ(t.minwaterdepth, -10000);
  EXPECT_EQ(t.maxslope, 255);
  EXPECT_EQ(t.maxwaterslope, 255);
  EXPECT_EQ(t.yardMap, nullptr);  // a building of no cells
  // Divisors later: health at least 1, build time at least 1.
  EXPECT_EQ(t.maxdamage, 1);
  EXPECT_EQ(t.buildtime, 1);
  EXPECT_EQ(t.box.reach, 0);
}

TEST_F(UnitTypeTest, EveryKeyIsWrittenEvenIntoARecordThatHeldOtherValues) {
  UnitType t;
  // The pattern exposes fields that the parse forgets to write: they would read 0x55 instead of
  // their default. The yard pointer is reset to null because the pattern is no valid address.
  std::memset(&t, 0x55, sizeof t);
  t.yardMap = nullptr;
  // With bmcode 1 the type is mobile, so no yard is built and yardMap must come out null.
  Unit("T", UdfBuilder("T").Set("bmcode", "1"));
  UnitType_ParseDefinition("units\\T.UDF", &t);
  for (int32_t v : {t.maxvelocity, t.brakerate, t.acceleration, t.pitchscale, t.moverate1, t.moverate2,
                    t.slopeSpeedStep, t.box.minX, t.box.maxZ, t.box.sizeX, t.box.reach})
    EXPECT_EQ(v, 0);
  for (int16_t v : {t.turnrate, t.workertime, t.healtime, t.sightdistance, t.radardistance, t.sonardistance,
                    t.radardistancejam, t.sonardistancejam, t.mincloakdistance, t.buildangle, t.builddistance,
                    t.sortbias, t.cruisealt, t.maneuverleashlength, t.attackrunlength, t.kamikazedistance,
                    t.soundCategory, t.footprintx, t.footprintz})
    EXPECT_EQ(v, 0);
  for (uint8_t v : {t.waterline, t.transportsize, t.transportcapacity, t.makesmetal, t.defaultmissiontype})
    EXPECT_EQ(v, 0);
  for (float v : {t.buildcostenergy, t.buildcostmetal, t.energymake, t.energyuse, t.metalmake, t.extractsmetal,
                  t.windgenerator, t.tidalgenerator, t.energystorage, t.metalstorage, t.cloakcost, t.cloakcostmoving})
    EXPECT_EQ(v, 0.0f);
  EXPECT_STREQ(t.description, "");
  EXPECT_EQ(t.corpse, -1);
  EXPECT_EQ(t.movementClass, nullptr);
  EXPECT_EQ(t.yardMap, nullptr);
  EXPECT_EQ(t.bankscale, 65536);
  EXPECT_EQ(t.damagemodifier, 65536);
  EXPECT_EQ(t.maxdamage, 1);
  EXPECT_EQ(t.buildtime, 1);
  // Every flag bit the parse owns: all but 22, 23 (usable) and 31 (build page 0) in flags,
  // all but 16 (wacky) and 23..31 in flags2.
  EXPECT_EQ(t.flags & ~(0x55555555u & (1u << 22 | 1u << 23 | 1u << 31)), 0xAu);
  // Here the mask works out as 0x55010000, that is bits 16, 24, 26, 28 and 30. What remains must
  // be the countdown of 5 alone.
  EXPECT_EQ(t.flags2 & ~(0x55555555u & (1u << 16 | 0xFF800000u)), 5u << 20);
  // The box's heights are the model's: kept.
  EXPECT_EQ(t.box.minY, 0x55555555);
}

TEST_F(UnitTypeTest, MoveRatesDefaultToTwiceTheMaximumVelocity) {
  // moverate1 is left out and takes 2 x 1.5 = 3.0, while moverate2 is given and keeps its own 2.5
  // = 163840 / 65536.
  UnitType t = Parse(UdfBuilder("TANK").Set("maxvelocity", "1.5").Set("moverate2", "2.5"));
  EXPECT_EQ(t.maxvelocity, 98304);
  EXPECT_EQ(t.moverate1, 196608);  // 3.0
  EXPECT_EQ(t.moverate2, 163840);
  // No class: maxslope 255, so the step is maxvelocity / 256.
  EXPECT_EQ(t.slopeSpeedStep, 384);
}

TEST_F(UnitTypeTest, NumbersAreCutToTheirFieldsAndClamped) {
  UnitType t = Parse(UdfBuilder("TANK")
                         .Set("selfdestructcountdown", "9")
                         .Set("standingmoveorder", "5")
                         .Set("standingfireorder", "0")
                         .Set("turnrate", "70000")
                         .Set("waterline", "300")
                         .Set("maxdamage", "40000")
                         .Set("buildtime", "-4")
                         .Set("maxvelocity", "1e30")
                         .Set("FootPrintX", "300")
                         .Set("FootPrintZ", "-3")
                         .Set("bmcode", "1"));
  // Three bits hold the countdown: 9 is 1001 in binary, and its low three bits give 1.
  EXPECT_EQ((t.flags2 >> 20) & 7, 1u);
  // Each standing order has two bits: move order 5 (101) is cut to 1 and fire order 0 adds
  // nothing, where the defaults would have given 0xA.
  EXPECT_EQ(t.flags & 0xF, 1u);
  EXPECT_EQ(t.turnrate, int16_t(70000 - 65536));
  // Cut to one byte: 300 - 256 = 44. The footprint is also small but is clamped instead, so 300
  // becomes 255 there and -3 becomes 0.
  EXPECT_EQ(t.waterline, 44);
  EXPECT_EQ(t.maxdamage, 32767);
  EXPECT_EQ(t.buildtime, 1);
  EXPECT_EQ(t.maxvelocity, INT32_MAX);
  // Doubling the saturated velocity must saturate again; a wrapped product would turn negative.
  EXPECT_EQ(t.moverate1, INT32_MAX);
  EXPECT_EQ(t.footprintx, 255);
  EXPECT_EQ(t.footprintz, 0);
  UnitType low = Parse(UdfBuilder("TANK").Set("maxdamage", "-5"));
  EXPECT_EQ(low.maxdamage, 1);
}

TEST_F(UnitTypeTest, CloakingTypesGetTheirMovingCostAndAMinimumDistance) {
  UnitType t = Parse(UdfBuilder("SPY").Set("cloakcost", "12"));
  EXPECT_EQ(t.cloakcost, 12.0f);
  // Without its own key the moving cost copies cloakcost, and the distance falls back to 80 only
  // because the type can cloak.
  EXPECT_EQ(t.cloakcostmoving, 12.0f);
  EXPECT_TRUE(t.flags2 & kUnitCanCloak);
  EXPECT_EQ(t.mincloakdistance, 80);
  UnitType u =
      Parse(UdfBuilder("SPY").Set("cloakcost", "12").Set("cloakcostmoving", "30").Set("mincloakdistance", "25"));
  EXPECT_EQ(u.cloakcostmoving, 30.0f);
  EXPECT_EQ(u.mincloakdistance, 25);
  // A negative cost does not make a cloaking type, so the distance default of 80 is not applied
  // either.
  UnitType v = Parse(UdfBuilder("SPY").Set("cloakcost", "-2"));
  EXPECT_FALSE(v.flags2 & kUnitCanCloak);
  EXPECT_EQ(v.mincloakdistance, 0);
}

// A key, the bits it controls and the word they live in.
struct FlagCase {
  const char* key;
  // True when the bits belong to flags2, false when they belong to flags.
  bool second;
  uint32_t bits;
};

TEST_F(UnitTypeTest, EachFlagKeySetsItsBits) {
  const FlagCase cases[] = {
      {"init_cloaked", false, 0x10},         {"downloadable", false, 0x20},
      {"builder", false, 0x40},              {"zbuffer", false, 0x80},
      {"stealth", false, 0x100},             {"isairbase", false, 0x200},
      {"istargetingupgrade", false, 0x400},  {"canfly", false, 0x800},
      {"canhover", false, 0x1000},           {"teleporter", false, 0x2000},
      {"hidedamage", false, 0x4000},         {"shootme", false, 0x8000},
      {"armoredstate", false, 0x20000},      {"activatewhenbuilt", false, 0x40000},
      {"floater", false, 0x80000},           {"upright", false, 0x100000},
      {"amphibious", false, 0x200000},       {"isfeature", false, 0x1000000},
      {"noshadow", false, 0x2000000},        {"immunetoparalyzer", false, 0x4000000},
      {"hoverattack", false, 0x8000000},     {"kamikaze", false, 0x10000000},
      {"antiweapons", false, 0x20000000},    {"digger", false, 0x40000000},
      {"mobilestandorders", true, 0x1},      {"firestandorders", true, 0x2},
      {"onoffable", true, 0x4},              {"canstop", true, 0x8},
      {"canattack", true, 0x10},             {"canguard", true, 0x20},
      {"canpatrol", true, 0x40},             {"canmove", true, 0x80},
      {"canload", true, 0x100},              {"canreclamate", true, 0x600},
      {"canresurrect", true, 0x800},         {"cancapture", true, 0x1000},
      {"candgun", true, 0x4000},             {"norestrict", true, 0x8000},
      {"showplayername", true, 0x20000},     {"commander", true, 0x40000},
      {"cantbetransported", true, 0x80000},
  };
  // What a definition without flag keys yields: both standing orders at 2 (2 + 8 = 0xA) and a
  // countdown of 5 in bits 20 to 22.
  const uint32_t baseFlags = 0xA, baseFlags2 = 5u << 20;
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.key);
    // Only bit 0 of the value matters, so 3 switches a key on and 2 below leaves it off. Comparing
    // the whole words also shows that no other bit moves; canreclamate is the one key here with
    // two bits.
    UnitType on = Parse(UdfBuilder("T").Set(c.key, "3"));
    EXPECT_EQ(on.flags, baseFlags | (c.second ? 0 : c.bits));
    EXPECT_EQ(on.flags2, baseFlags2 | (c.second ? c.bits : 0));
    UnitType off = Parse(UdfBuilder("T").Set(c.key, "2"));  // bit 0 clear
    EXPECT_EQ(off.flags, baseFlags);
    EXPECT_EQ(off.flags2, baseFlags2);
  }
}

TEST_F(UnitTypeTest, TheParseKeepsTheFirstPassBits) {
  UnitType t{};
  // These bits are preset as if by earlier steps. The parse must merge its own bits into the
  // words, since assigning them whole would wipe the usable mark and the type with it.
  t.flags = kUnitUsable | kUnitHasBuildPage0 | (1u << 22);
  t.flags2 = kUnitWacky;
  Unit("T", UdfBuilder("T").Set("canfly", "1"));
  UnitType_ParseDefinition("units\\T.UDF", &t);
  EXPECT_EQ(t.flags, kUnitUsable | kUnitHasBuildPage0 | (1u << 22) | 0x800 | 0xA);
  EXPECT_EQ(t.flags2, kUnitWacky | 5u << 20);
}

TEST_F(UnitTypeTest, NamedWeaponsAreFoundAndSetTheWeaponFlag) {
  SetWeaponIdName(7, "CANNON");
  SetWeaponIdName(9, "BOOM");
  // weapon3 maps to index 2 and matches CANNON without regard to case. An unknown name falls back
  // to slot 0 and does not cancel the weapon flag earned by weapon3.
  UnitType t = Parse(UdfBuilder("T").Set("weapon3", "cannon").Set("explodeas", "BOOM").Set("weapon1", "UNKNOWN"));
  EXPECT_EQ(t.weapons[0], Weapon_GetType(0));
  EXPECT_EQ(t.weapons[1], Weapon_GetType(0));
  EXPECT_EQ(t.weapons[2], Weapon_GetType(7));
  EXPECT_EQ(t.explodeas, Weapon_GetType(9));
  EXPECT_TRUE(t.flags & kUnitHasWeapon);
  // BOOM still sits in slot 9, but a death explosion alone does not make the type armed.
  UnitType unarmed = Parse(UdfBuilder("T").Set("explodeas", "BOOM"));
  EXPECT_FALSE(unarmed.flags & kUnitHasWeapon);
}

TEST_F(UnitTypeTest, AClassFoundGivesTheMovementValues) {
  const std::string info = Fixture_MoveInfoVks({{2, "Wheels", 3, 2, 20, 5, 15, -1, 9, -1}});
  VksDocument doc;
  Vks_LoadMemory(&doc, info.data(), info.size(), 0, "moveinfo");
  // The class table has to be filled before the parse, which looks the class up by name and keeps
  // a pointer into the table.
  MoveClass_ReadAll(&doc);
  UnitType t = Parse(UdfBuilder("T").Set("movementclass", "WHEELS").Set("maxvelocity", "2").Set("FootPrintX", "7"));
  EXPECT_EQ(t.movementClass, &MoveClass_Table()[2]);
  EXPECT_EQ(t.footprintx, 3);  // the class's, not the type's own key
  EXPECT_EQ(t.footprintz, 2);
  EXPECT_EQ(t.maxwaterdepth, 20);
  EXPECT_EQ(t.minwaterdepth, 5);
  // The class gives 15 for land and 9 for water, and the smaller one wins.
  EXPECT_EQ(t.maxslope, 9);  // capped by maxwaterslope
  EXPECT_EQ(t.maxwaterslope, 9);
  // Velocity 2 is 131072 in fixed point, and the divisor is maxslope + 1 = 10. The added one keeps
  // the division valid for a slope of 0.
  EXPECT_EQ(t.slopeSpeedStep, 131072 / 10);
}

TEST_F(UnitTypeTest, WithoutAClassTheTypeReadsItsOwnMovementKeys) {
  // An unknown class name counts as no class, so the type's own keys apply, with the same cap: a
  // slope of 200 is lowered to the water slope of 80.
  UnitType t = Parse(UdfBuilder("T")
                         .Set("movementclass", "NOSUCH")
                         .Set("FootPrintX", "4")
                         .Set("FootPrintZ", "5")
                         .Set("maxwaterdepth", "30")
                         .Set("minwaterdepth", "-2")
                         .Set("maxslope", "200")
                         .Set("maxwaterslope", "80"));
  EXPECT_EQ(t.movementClass, nullptr);
  EXPECT_EQ(t.footprintx, 4);
  EXPECT_EQ(t.footprintz, 5);
  EXPECT_EQ(t.maxwaterdepth, 30);
  EXPECT_EQ(t.minwaterdepth, -2);
  EXPECT_EQ(t.maxslope, 80);
  EXPECT_EQ(t.maxwaterslope, 80);
}

TEST_F(UnitTypeTest, TheFootprintBoxSurroundsTheFootprint) {
  UnitType t{};
  // The heights are set beforehand because the parse does not produce them; it only derives sizeY
  // from them, 10 - (-1) = 11.
  t.box.minY = -65536;
  t.box.maxY = 10 * 65536;
  Unit("T", UdfBuilder("T").Set("FootPrintX", "3").Set("FootPrintZ", "2").Set("bmcode", "1"));
  UnitType_ParseDefinition("units\\T.UDF", &t);
  // A cell is 16 pixels wide: 3 cells make 48, centred on the origin as -24 to 24, and 2 cells
  // make -16 to 16.
  EXPECT_EQ(t.box.minX, -24 * 65536);
  EXPECT_EQ(t.box.maxX, 24 * 65536);
  EXPECT_EQ(t.box.minZ, -16 * 65536);
  EXPECT_EQ(t.box.maxZ, 16 * 65536);
  EXPECT_EQ(t.box.sizeX, 48 * 65536);
  EXPECT_EQ(t.box.sizeZ, 32 * 65536);
  EXPECT_EQ(t.box.minY, -65536);
  EXPECT_EQ(t.box.sizeY, 11 * 65536);
  // The number equals a third of width plus depth, (48 + 32) / 3, with 16 fraction bits.
  EXPECT_EQ(t.box.reach, 5242880 / 3);  // 26.67 pixels
}

struct YardCase {
  const char* text;  // null: no "YardMap" key
  int x, z;
  // Expected bytes with x running fastest, so the length is x times z.
  std::vector<uint8_t> cells;
};

TEST_F(UnitTypeTest, YardMapLettersFillTheCellsRowByRow) {
  // Blanks and unknown characters take no cell, so "abc" puts c into both cells. A text that is
  // too short repeats its last letter: "Gy" over six cells is one 0x8F and five 0x29. Letters
  // beyond the footprint are ignored, and case matters, as c is 0x2D but C is 0x35.
  const YardCase cases[] = {
      {"oo", 2, 2, {0x2F, 0x2F, 0x2F, 0x2F}},
      {"o o  c", 2, 2, {0x2F, 0x2F, 0x2D, 0x2D}},
      {".CGO Yc fo wy", 5, 2, {0x00, 0x35, 0x8F, 0x2B, 0x31, 0x2D, 0x6F, 0x2F, 0x37, 0x29}},
      {"Gy", 3, 2, {0x8F, 0x29, 0x29, 0x29, 0x29, 0x29}},
      {"oc-", 2, 2, {0x2F, 0x2D, 0x00, 0x00}},  // ends in another character: the rest stays 0
      {"ocXZ", 3, 1, {0x2F, 0x2D, 0x00}},
      {"wwwwwwwwww", 2, 1, {0x37, 0x37}},
      {"abz", 2, 1, {0x00, 0x00}},
      {"abc", 2, 1, {0x2D, 0x2D}},
      {nullptr, 1, 2, {0x00, 0x00}},
  };
  for (const YardCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    UdfBuilder udf("PLANT");
    udf.Set("FootPrintX", std::to_string(c.x)).Set("FootPrintZ", std::to_string(c.z));
    if (c.text) udf.Set("YardMap", c.text);
    UnitType t = Parse(udf);
    // Stops the test here, because the next line reads through the pointer.
    ASSERT_NE(t.yardMap, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(t.yardMap, t.yardMap + c.cells.size()), c.cells);
  }
  // A mobile type gets no yard even when the key is present.
  UnitType mobile = Parse(
      UdfBuilder("TANK").Set("bmcode", "1").Set("FootPrintX", "2").Set("FootPrintZ", "2").Set("YardMap", "oo"));
  EXPECT_EQ(mobile.yardMap, nullptr);
}

TEST_F(UnitTypeTest, CategoriesSoundsAndMissionsAreLookedUpByName) {
  // Both sound classes and mission types must be registered before the parse that searches them.
  Content("gamedata\\sound.vks", Fixture_Text(Fixture_SoundVks({{"FIRSTBOT", {{"select", "a"}}},
                                                                {"DemoBot", {{"ok", "b"}}}})));
  GameData_LoadSoundCategories();
  Mission_RegisterTypes();
  // The category text mixes blanks, a tab and a repeated word in other case; the repeat merely
  // sets the same bit again. Type index 5 makes that bit 1 << 5 in the first word.
  UnitType t = Parse(UdfBuilder("T")
                         .Set("category", "  TANK\tGROUND  tank ")
                         .Set("soundcategory", "DEMOBOT")
                         .Set("noChaseCategory", "AIR")
                         .Set("defaultmissiontype", "Standby"),
                     5);
  // DemoBot is the second block, so its index is 1; the match ignores case.
  EXPECT_EQ(t.soundCategory, 1);
  EXPECT_EQ(t.noChaseCategory, UnitType_GetCategory("air"));
  // 0 is also the answer for an unknown mission, so without this check two failed lookups would
  // compare equal below.
  EXPECT_NE(t.defaultmissiontype, 0);
  EXPECT_EQ(t.defaultmissiontype, Mission_FindType("STANDBY"));
  EXPECT_EQ(UnitType_GetCategory("TANK")[0], 1u << 5);
  EXPECT_EQ(UnitType_GetCategory("GROUND")[0], 1u << 5);
  // The type never names ALL, yet it is a member.
  EXPECT_EQ(UnitType_GetCategory("ALL")[0], 1u << 5);
  EXPECT_EQ(UnitType_GetCategory("AIR")[0], 0u);
  // A numeric value is taken as the index itself, even though only two sound categories are
  // loaded.
  EXPECT_EQ(Parse(UdfBuilder("T").Set("soundcategory", "17")).soundCategory, 17);
  EXPECT_EQ(Parse(UdfBuilder("T").Set("soundcategory", "NOSUCH")).soundCategory, 0);
  EXPECT_EQ(Parse(UdfBuilder("T").Set("defaultmissiontype", "NoSuchOrder")).defaultmissiontype, 0);
  Mission_ClearTypes();
  GameData_FreeSoundCategories();
}

TEST_F(UnitTypeTest, AFileThatDoesNotLoadOrLacksItsBlockLeavesTheRecord) {
  UnitType t{};
  std::snprintf(t.unitname, sizeof t.unitname, "KEPT");
  t.maxdamage = 77;
  // A full copy for a bytewise comparison, so a change to any field is noticed and not just to the
  // two set here.
  const UnitType before = t;
  UnitType_ParseDefinition("units\\MISSING.UDF", &t);
  EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
  // The block holds a key that the parse knows, which shows that keys are read only from the
  // proper main block.
  Content("units\\OTHER.UDF", Fixture_Text("[WEAPON]\n{\n maxdamage=5;\n}\n"));
  UnitType_ParseDefinition("units\\OTHER.UDF", &t);
  EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}

// --- Content checksum ------------------------------------------------------------------------

TEST_F(UnitTypeTest, TheContentChecksumXorsTheTypesFilesAndItsWeaponChecksum) {
  const FixtureBytes script = Fixture_Text("script bytes"), page0 = Fixture_Text("page zero"),
                     page1 = Fixture_Text("page one!"), menu = Fixture_Text("[MENUENTRY1]{}");
  // Four files belong to TANK: its script, both numbered pages and its download menu. OTHER0.gui
  // has another unit's name and must stay out of the sum.
  Content("scripts\\TANK.usc", script);
  Content("guis\\TANK0.gui", page0);
  Content("guis\\TANK1.GUI", page1);
  Content("guis\\OTHER0.gui", Fixture_Text("not ours"));
  Content("download\\TANK.vks", menu);
  Unit("TANK", UdfBuilder("TANK"));
  Unit("JEEP", UdfBuilder("JEEP"));
  UnitType_LoadFirstPass();
  ASSERT_EQ(Types().count, 3);
  UnitType* tank = &g_gameState->unitTypes.types[2];
  UnitType* jeep = &g_gameState->unitTypes.types[1];
  // The records lie in the protected array, so this direct write needs the bracket.
  // UnitType_ComputeChecksum is called without one and must open the table itself.
  UnitType_UnprotectTable();
  tank->weaponChecksum = 0x01020304;
  jeep->weaponChecksum = 0x00000F00;
  UnitType_ProtectTable();
  auto sum = [](const FixtureBytes& b) { return Math_Checksum(b.data(), b.size()); };
  const uint32_t expected = sum(script) ^ sum(page0) ^ sum(page1) ^ sum(menu) ^ 0x01020304;
  UnitType_ComputeChecksum(tank);
  EXPECT_EQ(tank->contentChecksum, expected);
  UnitType_ComputeChecksum(jeep);  // no files of its own
  // With no files to add, the result is the weapon checksum alone.
  EXPECT_EQ(jeep->contentChecksum, 0x00000F00u);
  // Computed once: a later change of the files is not seen.
  Content("scripts\\TANK.usc", Fixture_Text("changed"));
  UnitType_ComputeChecksum(tank);
  EXPECT_EQ(tank->contentChecksum, expected);
}

TEST_F(UnitTypeTest, AChecksummedPageOnDiskAndInAnArchiveCountsOnce) {
  const FixtureBytes page = Fixture_Text("page zero"), packed = Fixture_Text("the archived page");
  // The archived page has other bytes than the one on disk, so counting it instead, or as well,
  // would change the sum.
  ASSERT_TRUE(Fixture_BuildArchive(content_ + "/more.opk", {{"guis\\TANK0.GUI", packed}}, 0, 1));
  ASSERT_NE(File_MountArchive("more.opk", 0), nullptr);
  Content("guis\\TANK0.gui", page);
  Unit("TANK", UdfBuilder("TANK"));
  // The unitname contains a path. Appended to a folder name it would lead out of that folder to
  // TANK's files, so it must match none.
  Unit("ESCAPE", UdfBuilder("..\\TANK"));
  UnitType_LoadFirstPass();
  ASSERT_EQ(Names(), (std::vector<std::string>{"..\\TANK", "TANK"}));
  UnitType* escape = &g_gameState->unitTypes.types[1];
  UnitType* tank = &g_gameState->unitTypes.types[2];
  UnitType_ComputeChecksum(tank);
  UnitType_ComputeChecksum(escape);  // a unitname that is not a plain name names no files
  // The archive stays mounted until both checksums are done, since they search it for files.
  File_UnmountAll();
  EXPECT_EQ(tank->contentChecksum, Math_Checksum(page.data(), page.size()));
  EXPECT_EQ(escape->contentChecksum, 0u);
}

TEST_F(UnitTypeTest, TheCopyAndTheOrderOfRecords) {
  UnitType a{}, b{};
  // The names differ in case as well as in the last letter. By plain character codes both orders
  // would still agree, so the equality with "TANKB" further down is what shows that case is
  // ignored.
  std::snprintf(a.unitname, sizeof a.unitname, "tankb");
  std::snprintf(b.unitname, sizeof b.unitname, "TANKA");
  a.maxdamage = 3;
  EXPECT_GT(UnitType_CompareNames(&a, &b), 0);
  EXPECT_LT(UnitType_CompareNames(&b, &a), 0);
  std::snprintf(b.unitname, sizeof b.unitname, "TANKB");
  EXPECT_EQ(UnitType_CompareNames(&a, &b), 0);
  UnitType_Copy(&b, &a);
  // Names that compare equal can still differ in their bytes, so the copy is checked over the
  // whole record.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace

namespace {

// Runs without the fixture, so it sets the version, handles the sink and frees the shared tables
// itself.
TEST(UnitTypeDemoTest, TheFirstPassReadsTheDemoUnits) {
  Fixture_FreshGameState();
  g_gameState->header.versionMajor = 3;
  g_gameState->header.versionMinor = 1;
  FatalTrap trap;
  DemoDataFolder demo;
  std::vector<std::string> boxes;
  Dialog_SetSink([&](const std::string&, const std::string& text, DialogKind) { boxes.push_back(text); });
  UnitType_EnsureLoaded();
  // The sink refers to the local list, so it is removed as soon as the pass is over.
  Dialog_SetSink(nullptr);
  const UnitTypeTable& t = g_gameState->unitTypes;
  // Seven demo units plus the "None" entry.
  ASSERT_EQ(t.count, 8);
  EXPECT_STREQ(t.types[1].unitname, "DEMOBUILDER");
  EXPECT_STREQ(t.types[2].unitname, "DEMOFLYER");
  EXPECT_STREQ(t.types[3].unitname, "DEMOPAD");
  EXPECT_STREQ(t.types[4].unitname, "DEMOPLANT");
  EXPECT_STREQ(t.types[5].unitname, "DEMOSMELTER");
  EXPECT_STREQ(t.types[6].unitname, "DEMOTANK");
  EXPECT_STREQ(t.types[6].name, "Demo Tank");
  EXPECT_STREQ(t.types[7].unitname, "DEMOWRIGHT");
  EXPECT_TRUE(boxes.empty());

  VksDocument moveinfo;
  ASSERT_TRUE(Vks_LoadFile(&moveinfo, "gamedata\\moveinfo.vks"));
  // Must precede the two parses, or DEMOWHEELS would not be found and the builder would have no
  // class.
  MoveClass_ReadAll(&moveinfo);
  // Zeroed local records keep the full parse apart from the table, which stays protected.
  UnitType builder{}, plant{};
  UnitType_ParseDefinition("units\\DEMOBUILDER.UDF", &builder);
  UnitType_ParseDefinition("units\\DEMOPLANT.UDF", &plant);
  EXPECT_EQ(builder.movementClass, MoveClass_Find("DEMOWHEELS"));
  EXPECT_EQ(builder.footprintx, 2);
  EXPECT_TRUE(builder.flags & kUnitBuilder);
  EXPECT_TRUE(builder.flags2 & kUnitCommander);
  ASSERT_NE(plant.yardMap, nullptr);
  const std::vector<uint8_t> yard(plant.yardMap, plant.yardMap + 9);
  // "ooo occ occ": solid cells round a two by two yard that is free while open.
  EXPECT_EQ(yard, (std::vector<uint8_t>{0x2F, 0x2F, 0x2F, 0x2F, 0x2D, 0x2D, 0x2F, 0x2D, 0x2D}));
  // The record is a local and not part of the table, so its yard is freed here by hand.
  Mem_Free(plant.yardMap);
  UnitType_FreeAll();
  UnitType_FreeCategories();
  MoveClass_FreeAllMaps();
}

}  // namespace
