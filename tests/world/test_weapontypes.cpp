/*
 * Checks how weapon blocks in text files become the weapon type table in g_gameState, and how that
 * table is freed again. A test writes blocks into the weapons folder, runs Weapon_LoadTypes and
 * reads the slots; the block's id picks the slot, so a later block with the same id takes the
 * place of an earlier one. Models, explosions and sounds are looked up during the same load, so
 * their files must be written first. Models belong to the slots and go with Weapon_FreeTypes,
 * while explosions point into the animation cache, which outlives the table.
 */
#include "world/weapontypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "session/campaign.h"
#include "tests/support/data_folder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/weapon_fixtures.h"
#include "world/gamedata.h"

namespace {

// Gives a reference into the live table, so a line that calls it after a reload or a free sees the
// new contents, not a copy.
WeaponType& Slot(int s) { return g_gameState->weaponTypes[s]; }

// A model of one piece and one vertex, with nothing to bind.
FixtureBytes PlainModel(int32_t y) {
  // The height of the single vertex marks the file: tests pass a 16.16 number such as 5 << 16 and
  // read it back to tell which model a slot got.
  K3dPieceDesc p;
  p.name = "base";
  p.vertices = {{0, y, 0}};
  return BuildK3dFile({p});
}

class WeaponTypesTest : public DataFolderTest {
 protected:
  // Weapons are freed before the animations because their explosion pointers lead into the cached
  // animation files. The base class comes last.
  void TearDown() override {
    Weapon_FreeTypes();
    GameData_FreeAnims();
    DataFolderTest::TearDown();
  }
  // weapons\<file> holds the blocks; then the table is loaded.
  void Load(const std::vector<WeaponDesc>& weapons, const std::string& file = "a.vks") {
    // Blocks are read in the order of the list, and several tests below rest on that order. A
    // second call in one test writes a.vks again.
    Write(weapons, file);
    Weapon_LoadTypes();
  }
  // Only writes the file, for tests that need several documents or want to call Weapon_LoadTypes
  // themselves.
  void Write(const std::vector<WeaponDesc>& weapons, const std::string& file) {
    Content("weapons/" + file, Fixture_Text(Fixture_WeaponVks(weapons)));
  }
};

// The game runs 30 ticks a second. Speeds per second are divided by 30 and accelerations by 30 x
// 30, both in 16.16 fixed point; durations in seconds are multiplied by 30. Counts, angles and the
// colour go in as written.
TEST_F(WeaponTypesTest, KeysAreConvertedToTicksAndFixedPoint) {
  Load({Fixture_Weapon("GUN", 7,
                       {{"name", "Test Gun"},
                        {"weaponvelocity", "300"},
                        {"startvelocity", "150"},
                        {"weaponacceleration", "90"},
                        {"reloadtime", "1.5"},
                        {"turnrate", "3000"},
                        {"weapontimer", "2"},
                        {"burstrate", "0.2"},
                        {"shakeduration", "0.5"},
                        {"shakemagnitude", "12"},
                        {"energypershot", "2.5"},
                        {"edgeeffectiveness", "0.25"},
                        {"areaofeffect", "48"},
                        {"burst", "3"},
                        {"sprayangle", "900"},
                        {"accuracy", "200"},
                        {"color", "159"}})});
  const WeaponType& w = Slot(7);
  EXPECT_STREQ(w.idName, "GUN");
  EXPECT_STREQ(w.name, "Test Gun");
  EXPECT_EQ(w.slot, 7);
  EXPECT_EQ(w.weaponVelocity, 655360);     // 300 x 65536 / 30: 10 pixels a tick
  EXPECT_EQ(w.startVelocity, 327680);      // 150 x 65536 / 30
  // The fraction is cut off, not rounded: 6553.6 would round to 6554.
  EXPECT_EQ(w.weaponAcceleration, 6553);   // 90 x 65536 / 900 = 6553.6
  // 1.5 seconds x 30 gives 45 ticks. The turn rate below is per second, so it is divided instead:
  // 3000 / 30 = 100.
  EXPECT_EQ(w.reloadTime, 45);
  EXPECT_EQ(w.turnRate, 100);
  EXPECT_EQ(w.weaponTimer, 60);
  EXPECT_EQ(w.burstRate, 6);
  EXPECT_EQ(w.shakeDuration, 15);
  EXPECT_EQ(w.shakeMagnitude, 12);
  EXPECT_FLOAT_EQ(w.energyPerShot, 2.5f);
  EXPECT_FLOAT_EQ(w.edgeEffectiveness, 0.25f);
  EXPECT_EQ(w.areaOfEffect, 48);
  EXPECT_EQ(w.burst, 3);
  EXPECT_EQ(w.sprayAngle, 900);
  EXPECT_EQ(w.accuracy, 200);
  EXPECT_EQ(w.color, 159);
  // Defaults of the keys not given.
  EXPECT_NEAR(w.minBarrelAngle, -0.19635f, 1e-5f);  // -11.25 degrees
  // A weapon without a range key reaches as far as a signed 16-bit number goes, rather than
  // nowhere.
  EXPECT_EQ(w.range, 32767);
  EXPECT_EQ(w.soundStart, -1);
  EXPECT_EQ(w.soundHit, -1);
  EXPECT_EQ(w.soundWater, -1);
  EXPECT_EQ(w.model, nullptr);
  EXPECT_EQ(w.explosion, nullptr);
  EXPECT_EQ(w.waterExplosion, nullptr);
  EXPECT_EQ(w.damageTable, nullptr);
  EXPECT_EQ(w.defaultDamage, 0);
  EXPECT_EQ(w.flags, 0u);
  EXPECT_EQ(w.metalPerShot, 0.0f);
}

// Two steps follow each other: the number is first held within 32 bits, then stored in its field,
// where a narrower field keeps just the low bits. So a huge velocity ends at the 32-bit limit,
// while a reload time wraps.
TEST_F(WeaponTypesTest, NumbersOutsideTheirFieldsSaturateThenTakeTheFieldsWidth) {
  Load({Fixture_Weapon("BIG", 3,
                       {{"weaponvelocity", "1e12"},
                        {"weaponacceleration", "-1e12"},
                        {"reloadtime", "3000"},      // 90000 ticks, kept to 16 bits: 24464
                        {"shakeduration", "1e300"},  // saturates at the 32-bit field
                        {"range", "99999999999"},
                        {"minbarrelangle", "45"},
                        {"color", "257"}})});
  const WeaponType& w = Slot(3);
  EXPECT_EQ(w.weaponVelocity, INT32_MAX);
  EXPECT_EQ(w.weaponAcceleration, INT32_MIN);
  EXPECT_EQ(w.reloadTime, 24464);
  EXPECT_EQ(w.shakeDuration, INT32_MAX);
  EXPECT_EQ(w.range, INT32_MAX);
  // The angle is given in degrees and held in radians: 45 degrees is pi / 4, about 0.7854.
  EXPECT_NEAR(w.minBarrelAngle, 0.785398f, 1e-5f);
  // The colour keeps 8 bits: 257 - 256 = 1.
  EXPECT_EQ(w.color, 1);
}

// The order of the keys is the order of the bits, so keys[5], "meteor", must set 1 << 5. Each
// weapon carries one key, which also shows that no key sets a second bit.
TEST_F(WeaponTypesTest, EachFlagKeySetsItsBitFromBitZeroOfItsValue) {
  const char* keys[31] = {"lineofsight", "ballistic",    "shellweapon", "beamweapon", "vlaunch",   "meteor",
                          "noradar",     "paralyzer",    "dropped",     "startsmoke", "endsmoke",  "soundtrigger",
                          "guidance",    "tracks",       "unitsonly",   "groundbounce", "waterweapon", "toairweapon",
                          "smoketrail",  "turret",       "selfprop",    "propeller",  "noexplode", "burnblow",
                          "twophase",    "cruise",       "commandfire", "noautorange", "stockpile", "targetable",
                          "interceptor"};
  std::vector<WeaponDesc> weapons;
  // Ids start at 1 because slot 0 is refused, hence bit + 1 here and in the check below.
  for (int bit = 0; bit < 31; ++bit) weapons.push_back(Fixture_Weapon("W" + std::to_string(bit), bit + 1, {{keys[bit], "1"}}));
  // Only the lowest bit of the value counts: 2 is binary 10 and leaves turret clear, 3 is binary
  // 11 and sets meteor.
  weapons.push_back(Fixture_Weapon("EVEN", 40, {{"turret", "2"}, {"ballistic", "0"}, {"meteor", "3"}}));
  Load(weapons);
  for (int bit = 0; bit < 31; ++bit) EXPECT_EQ(Slot(bit + 1).flags, 1u << bit) << keys[bit];
  EXPECT_EQ(Slot(40).flags, kWeaponMeteor);
}

// The flags are tried in a fixed order and the first match wins, so combinations are tested as
// well as single flags. Self-propelled counts as direct and beats dropped; ballistic alone chooses
// nothing.
TEST(WeaponFireRoutine, TurretThenVerticalThenDirectThenDropped) {
  const struct {
    uint32_t flags;
    WeaponFireRoutine want;
  } cases[] = {
      {kWeaponTurret | kWeaponLineOfSight, WeaponFireRoutine::Turret},
      {kWeaponTurret | kWeaponVLaunch | kWeaponDropped, WeaponFireRoutine::Turret},
      {kWeaponVLaunch | kWeaponLineOfSight, WeaponFireRoutine::Vertical},
      {kWeaponLineOfSight, WeaponFireRoutine::Direct},
      {kWeaponSelfProp | kWeaponDropped, WeaponFireRoutine::Direct},
      {kWeaponDropped | kWeaponBallistic, WeaponFireRoutine::Dropped},
      {kWeaponBallistic, WeaponFireRoutine::None},
      {0, WeaponFireRoutine::None},
  };
  for (const auto& c : cases) {
    WeaponType w{};
    // Starts from a routine that is not None, so the last two cases pass only if the function
    // writes None itself instead of leaving the field alone.
    w.fireRoutine = WeaponFireRoutine::Dropped;
    w.flags = c.flags;
    Weapon_ChooseFireRoutine(&w);
    EXPECT_EQ(w.fireRoutine, c.want) << std::hex << c.flags;
  }
}

// Loading has to run the choice after the flags are read; these two weapons get their routine
// without a call from the test.
TEST_F(WeaponTypesTest, TheParseChoosesTheFireRoutine) {
  Load({Fixture_Weapon("T", 1, {{"turret", "1"}, {"lineofsight", "1"}}), Fixture_Weapon("B", 2, {{"ballistic", "1"}})});
  EXPECT_EQ(Slot(1).fireRoutine, WeaponFireRoutine::Turret);
  EXPECT_EQ(Slot(2).fireRoutine, WeaponFireRoutine::None);
}

// The lookup ignores case and the entries are kept in that same order, so "Alpha" comes before
// "alpha2" and "TANK1" sorts among the lower-case names. "default" goes into its own field and not
// into the table, which leaves seven entries from nine keys.
TEST_F(WeaponTypesTest, TheDamageTableIsSortedWithoutCaseAndFallsBackToTheDefault) {
  Load({Fixture_Weapon("GUN", 5, {},
                       {{"zeta", "1"}, {"TANK1", "5000"}, {"default", "10"}, {"Alpha", "2"}, {"alpha2", "3"},
                        {"beta", "4"}, {"tank1", "6000"}, {"huge", "40000"}, {"negative", "-5"}})});
  const WeaponType& w = Slot(5);
  EXPECT_EQ(w.defaultDamage, 10);
  ASSERT_NE(w.damageTable, nullptr);
  // "tank1" repeats "TANK1" in another case: one entry, the later assignment.
  const char* order[] = {"Alpha", "alpha2", "beta", "huge", "negative", "tank1", "zeta"};
  // An assertion that stops the test, because the loop below would otherwise read entries that may
  // not exist.
  ASSERT_EQ(w.damageTable->count, 7);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(w.damageTable->entries[i].unitName, order[i]);
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "TANK1"), 6000);
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "Tank1"), 6000);
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "ALPHA"), 2);
  // A unit that is not listed, the word "default" and a null name all end at the default damage.
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "TANK2"), 10);
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "default"), 10);
  EXPECT_EQ(Weapon_GetBaseDamage(&w, nullptr), 10);
  // Amounts go into 16 bits: clamped to 0..32767.
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "huge"), 32767);
  EXPECT_EQ(Weapon_GetBaseDamage(&w, "negative"), 0);
}

// The table exists only if some unit is named. A default alone is stored in the weapon, clamped
// from 40000 to 32767, and an empty block leaves both the table null and the default 0.
TEST_F(WeaponTypesTest, ABlockWithoutDamageHasNoTableAndADamageBlockOfOnlyTheDefaultNone) {
  WeaponDesc onlyDefault = Fixture_Weapon("D", 2, {}, {{"default", "40000"}});
  WeaponDesc emptyBlock = Fixture_Weapon("E", 3);
  // Asks the fixture for a damage block although there are no entries to put in it.
  emptyBlock.damageBlock = true;
  Load({Fixture_Weapon("N", 1), onlyDefault, emptyBlock});
  EXPECT_EQ(Slot(1).damageTable, nullptr);
  EXPECT_EQ(Slot(2).damageTable, nullptr);
  EXPECT_EQ(Slot(2).defaultDamage, 32767);
  EXPECT_EQ(Slot(3).damageTable, nullptr);
  EXPECT_EQ(Weapon_GetBaseDamage(&Slot(3), "anything"), 0);
}

// The fields of the slot start afresh with each block, so the range falls back to 32767 and the
// turret flag is gone. The damage table is the exception: it is carried over and the new entries
// are merged in. TANK1 and mid from the first block plus Aaa from the second make three.
TEST_F(WeaponTypesTest, ALaterBlockWithTheSameIdWinsButExtendsTheEarlierDamageTable) {
  Load({Fixture_Weapon("FIRST", 9, {{"range", "100"}, {"turret", "1"}}, {{"default", "10"}, {"TANK1", "5000"}, {"mid", "1"}}),
        Fixture_Weapon("SECOND", 9, {{"lineofsight", "1"}}, {{"default", "20"}, {"tank1", "7"}, {"Aaa", "2"}})});
  const WeaponType& w = Slot(9);
  EXPECT_STREQ(w.idName, "SECOND");
  EXPECT_EQ(w.range, 32767);
  EXPECT_EQ(w.flags, kWeaponLineOfSight);
  EXPECT_EQ(w.fireRoutine, WeaponFireRoutine::Direct);
  EXPECT_EQ(w.defaultDamage, 20);
  ASSERT_NE(w.damageTable, nullptr);
  ASSERT_EQ(w.damageTable->count, 3);
  EXPECT_STREQ(w.damageTable->entries[0].unitName, "Aaa");
  EXPECT_STREQ(w.damageTable->entries[1].unitName, "mid");
  EXPECT_STREQ(w.damageTable->entries[2].unitName, "TANK1");  // the name stays, the value is replaced
  EXPECT_EQ(w.damageTable->entries[2].damage, 7);
  // The earlier id name was overwritten with its slot, so a search no longer finds it.
  EXPECT_EQ(Weapon_FindTypeByName("FIRST"), nullptr);

  // A third block without "DAMAGE": the default is 0, the table stays.
  Weapon_FreeTypes();
  // The entry x comes from the first block and is still found after the second, although that
  // block's missing damage section resets the default from 10 to 0.
  Load({Fixture_Weapon("A", 4, {}, {{"default", "10"}, {"x", "1"}}), Fixture_Weapon("B", 4)});
  EXPECT_EQ(Slot(4).defaultDamage, 0);
  ASSERT_NE(Slot(4).damageTable, nullptr);
  EXPECT_EQ(Weapon_GetBaseDamage(&Slot(4), "X"), 1);
}

// The refused ids lie on both sides of 1..252. Cut to 8 bits, 256 would land in slot 0 and -300 in
// slot 212, so a check made after such a cut would let them through.
TEST_F(WeaponTypesTest, BlocksOutsideIdsOneTo252AreRefusedAndTouchNoSlot) {
  std::vector<WeaponDesc> bad = {Fixture_Weapon("MINUS", -1, {{"range", "5"}}), Fixture_Weapon("ZERO", 0, {{"range", "5"}}),
                                 Fixture_Weapon("CODE", 253, {{"range", "5"}}), Fixture_Weapon("PAST", 256, {{"range", "5"}}),
                                 Fixture_Weapon("FAR", -300, {{"range", "5"}})};
  // The model named here has no file, and a missing model is fatal. The load passes only if the id
  // is refused before the model is looked up.
  WeaponDesc absent = Fixture_Weapon("NOID", 0, {{"range", "5"}, {"model", "absent"}});
  absent.id.reset();  // the default -1
  bad.push_back(absent);
  testing::internal::CaptureStderr();
  Load(bad);
  const std::string warnings = testing::internal::GetCapturedStderr();
  for (const char* name : {"MINUS", "ZERO", "CODE", "PAST", "FAR", "NOID"})
    EXPECT_NE(warnings.find(std::string("[") + name + "]"), std::string::npos) << name;
  // Compares whole slots byte by byte, so a single field written by a refused block shows up. The
  // expected slot is cleared with memset so that its padding bytes are zero too; the slot number
  // is the one value an unused slot holds.
  for (int s = 0; s < kWeaponSlotCount; ++s) {
    WeaponType want;
    std::memset(&want, 0, sizeof want);
    want.slot = uint8_t(s);
    EXPECT_EQ(std::memcmp(&Slot(s), &want, sizeof want), 0) << "slot " << s;
  }
  // The edges of the range load.
  Weapon_FreeTypes();
  Load({Fixture_Weapon("LOW", 1), Fixture_Weapon("HIGH", 252)});
  EXPECT_STREQ(Slot(1).idName, "LOW");
  EXPECT_STREQ(Slot(252).idName, "HIGH");
}

// A slot that needs a model looks through the lower slots for the same name, without regard to
// case, and borrows the pointer. The owner keeps the model name and a borrower's name stays empty,
// which is how the free knows whose model it is.
TEST_F(WeaponTypesTest, WeaponsSharingAModelLoadItOnceAndFreeItOnce) {
  Content("objects3d/shell.K3D", PlainModel(5 << 16));
  Content("objects3d/other.K3D", PlainModel(9 << 16));
  Load({Fixture_Weapon("ONE", 3, {{"model", "shell"}}), Fixture_Weapon("TWO", 8, {{"model", "SHELL"}}),
        Fixture_Weapon("THREE", 10, {{"model", "other"}}),
        // A lower slot read after a higher one does not search upward: it loads its own.
        Fixture_Weapon("LOWER", 2, {{"model", "other"}})});
  ASSERT_NE(Slot(3).model, nullptr);
  EXPECT_EQ(Slot(8).model, Slot(3).model);
  EXPECT_STREQ(Slot(3).modelName, "shell");
  EXPECT_STREQ(Slot(8).modelName, "");
  EXPECT_NE(Slot(10).model, nullptr);
  EXPECT_NE(Slot(10).model, Slot(3).model);
  // Slot 10 already held this model, but slot 2 searches only below itself, so the same file is in
  // memory twice and both slots own their copy.
  EXPECT_NE(Slot(2).model, Slot(10).model);
  EXPECT_STREQ(Slot(2).modelName, "other");
  EXPECT_EQ(Slot(3).model->pieces[0].vertices[0].y, 5 << 16);
  // Freeing twice would be caught by the address sanitizer; every pointer goes.
  Weapon_FreeTypes();
  for (int s : {2, 3, 8, 10}) {
    EXPECT_EQ(Slot(s).model, nullptr) << s;
    EXPECT_STREQ(Slot(s).modelName, "") << s;
  }
  Weapon_FreeTypes();  // a second free finds nothing left to free
}

// When an owner is read again its old model cannot simply be freed, since another slot may still
// point at it. Ownership then moves to that slot, along with the name.
TEST_F(WeaponTypesTest, ASlotReadAgainHandsItsModelToTheSlotSharingIt) {
  Content("objects3d/shell.K3D", PlainModel(5 << 16));
  Content("objects3d/other.K3D", PlainModel(9 << 16));
  // Slot 3 loads shell, slot 8 borrows it, and the third block makes slot 3 let go of it and load
  // other. Slot 12 borrows other and is then read again without a model, which must not free what
  // slot 3 owns.
  Load({Fixture_Weapon("ONE", 3, {{"model", "shell"}}), Fixture_Weapon("TWO", 8, {{"model", "shell"}}),
        Fixture_Weapon("AGAIN", 3, {{"model", "other"}}), Fixture_Weapon("LONE", 12, {{"model", "other"}}),
        Fixture_Weapon("LONE2", 12)});
  Model* shell = Slot(8).model;
  ASSERT_NE(shell, nullptr);
  EXPECT_STREQ(Slot(8).modelName, "shell");  // slot 8 now frees it
  EXPECT_EQ(shell->pieces[0].vertices[0].y, 5 << 16);
  EXPECT_STREQ(Slot(3).modelName, "other");
  EXPECT_EQ(Slot(12).model, nullptr);  // its shared pointer went with the re-read
  // Leaks or double frees would be reported by the sanitizers at the end of the run.
}

// The error text is the path itself, in game form with a backslash, so it is compared in full. The
// slot must still hold null afterwards, because TearDown frees the table.
TEST_F(WeaponTypesTest, AMissingModelIsFatalWithItsPath) {
  Write({Fixture_Weapon("GUN", 1, {{"model", "absent"}})}, "a.vks");
  try {
    Weapon_LoadTypes();
    ADD_FAILURE() << "loaded";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "objects3d\\absent.K3D");
  }
  EXPECT_EQ(Slot(1).model, nullptr);
}

// An explosion needs both its file and its sequence name, and both are matched without case. A
// sequence that is taken gets its loop field cleared so that it plays once.
TEST_F(WeaponTypesTest, ExplosionsPlayOnceAndALavaWorldTakesTheLavaPair) {
  SolidSequence big{"Big"}, splash{"Splash"}, lava{"Lava"};
  Content("anims/boom.ANM", Fixture_SolidAnm({big, splash, lava}));
  const FixtureKeys keys = {{"explosionanm", "boom"},     {"explosionart", "big"},
                            {"waterexplosionanm", "BOOM"}, {"waterexplosionart", "Splash"},
                            {"lavaexplosionanm", "boom"},  {"lavaexplosionart", "Lava"}};
  const std::vector<WeaponDesc> weapons = {
      Fixture_Weapon("GUN", 1, keys),
      Fixture_Weapon("HALF", 2, {{"explosionanm", "boom"}, {"waterexplosionart", "Splash"}}),
      Fixture_Weapon("NOART", 3, {{"explosionanm", "boom"}, {"explosionart", "absent"}})};
  Load(weapons);
  // The cache returns the file the weapons already use, so the sequences found here can be
  // compared by pointer.
  AnmFile* file = GameData_LoadAnim("boom");
  AnmSequence* seqBig = Anm_FindSequence(file, "Big");
  EXPECT_EQ(Slot(1).explosion, seqBig);
  EXPECT_EQ(Slot(1).waterExplosion, Anm_FindSequence(file, "Splash"));
  EXPECT_EQ(seqBig->loop, 0);
  EXPECT_EQ(Slot(1).waterExplosion->loop, 0);
  EXPECT_NE(Anm_FindSequence(file, "Lava")->loop, 0);  // not taken on this world
  EXPECT_EQ(Slot(2).explosion, nullptr);
  EXPECT_EQ(Slot(2).waterExplosion, nullptr);
  EXPECT_EQ(Slot(3).explosion, nullptr);

  // The world type is read while the weapons load, so the campaign setting has to be in place
  // before the table is built again.
  Campaign_Create(kGameTypeSkirmish);
  g_gameState->campaign->mapSettings.lavaWorld = 1;
  Weapon_FreeTypes();
  Weapon_LoadTypes();
  // The same pointer as before the free: releasing the weapons left the animation file loaded.
  EXPECT_EQ(Slot(1).explosion, seqBig);
  EXPECT_EQ(Slot(1).waterExplosion, Anm_FindSequence(file, "Lava"));
  EXPECT_EQ(Slot(1).waterExplosion->loop, 0);
  g_gameState->campaign->mapSettings.lavaWorld = -1;  // not given
}

// Unlike an unknown sequence name, a missing file stops the load with an error.
TEST_F(WeaponTypesTest, AMissingExplosionFileIsFatalThroughTheAnimationCache) {
  EXPECT_THROW(Load({Fixture_Weapon("GUN", 1, {{"explosionanm", "nofile"}, {"explosionart", "x"}})}), FatalError);
}

// Both keys name one sound in different case, so they share one table index, and the entry keeps
// the spelling that came first. A name with a path in it is turned down and leaves -1.
TEST_F(WeaponTypesTest, SoundsAreFoundOrAddedByFileName) {
  Load({Fixture_Weapon("GUN", 1, {{"soundstart", "wpnfire1"}, {"soundhit", "WPNFIRE1"}, {"soundwater", "..\\up"}})});
  const WeaponType& w = Slot(1);
  // Must hold before the index is used to read the sound table below.
  ASSERT_GE(w.soundStart, 0);
  EXPECT_EQ(w.soundHit, w.soundStart);
  EXPECT_STREQ(Sound_GetTable().entries[w.soundStart].fileName, "wpnfire1");
  EXPECT_EQ(w.soundWater, -1);  // not a plain file name
}

// DEMOGUN is read first but sits in slot 20, so the search finds demogun in slot 6: the slot
// decides, not the order of reading.
TEST_F(WeaponTypesTest, NamesAreFoundWithoutCaseInSlotOrder) {
  const std::string longName(40, 'L');
  Load({Fixture_Weapon("DEMOGUN", 20), Fixture_Weapon("demogun", 6), Fixture_Weapon(longName, 7)});
  EXPECT_EQ(Weapon_FindTypeByName("DemoGun"), &Slot(6));
  EXPECT_EQ(Weapon_FindTypeByName(longName.substr(0, 31).c_str()), &Slot(7));  // the id name keeps 31
  // The search does not shorten its argument, so the full 40 letters do not match the 31 that were
  // stored.
  EXPECT_EQ(Weapon_FindTypeByName(longName.c_str()), nullptr);
  EXPECT_EQ(Weapon_FindTypeByName("DEMO"), nullptr);
  // Unused slots have an empty id name, so without a special case an empty search would match the
  // first of them.
  EXPECT_EQ(Weapon_FindTypeByName(""), nullptr);
  EXPECT_EQ(Weapon_FindTypeByName(nullptr), nullptr);
}

// All documents fill one table, so a.vks gives slot 4 first and B.VKS then replaces it. The
// extension is matched without case; the text file is passed over, so slot 6 stays empty, and an
// empty document does no harm.
TEST_F(WeaponTypesTest, EveryDocumentIsReadInListingOrder) {
  Write({Fixture_Weapon("FROM_A", 4), Fixture_Weapon("ONLY_A", 5)}, "a.vks");
  Write({Fixture_Weapon("FROM_B", 4)}, "B.VKS");
  Content("weapons/notes.txt", Fixture_Text("[X]{ID=6;}"));
  Content("weapons/empty.vks", Fixture_Text(""));
  Weapon_LoadTypes();
  EXPECT_STREQ(Slot(4).idName, "FROM_B");
  EXPECT_STREQ(Slot(5).idName, "ONLY_A");
  EXPECT_STREQ(Slot(6).idName, "");
  for (int s = 0; s < kWeaponSlotCount; ++s) EXPECT_EQ(Slot(s).slot, s);
}

// Loads the demo weapons in place of written blocks, so the values below follow the demo data and
// must change with it.
TEST_F(WeaponTypesTest, TheDemoWeaponsLoad) {
  Weapon_FreeTypes();
  DemoDataFolder demo;
  Weapon_LoadTypes();
  const WeaponType* gun = Weapon_FindTypeByName("DEMOGUN");
  const WeaponType* beam = Weapon_FindTypeByName("DEMOBEAM");
  ASSERT_NE(gun, nullptr);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(gun->slot, 1);
  EXPECT_EQ(beam->slot, 2);
  EXPECT_EQ(gun->fireRoutine, WeaponFireRoutine::Turret);
  EXPECT_EQ(gun->range, 400);
  EXPECT_EQ(gun->reloadTime, 45);
  EXPECT_NE(gun->explosion, nullptr);
  EXPECT_NE(gun->waterExplosion, nullptr);
  EXPECT_EQ(Weapon_GetBaseDamage(gun, "demotank"), 50);
  EXPECT_EQ(Weapon_GetBaseDamage(gun, "demobuilder"), 35);
  // Tests the one bit, because the beam weapon may carry other flags as well.
  EXPECT_EQ(beam->flags & kWeaponBeam, kWeaponBeam);
}

}  // namespace
