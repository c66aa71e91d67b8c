/*
 * Drives the map's features, such as trees, rocks and wrecks, through loading, placing, burning,
 * damage, reclaiming, growth, network messages and saving. The fixture writes small definition,
 * animation and model files, loads the definitions, and then each test loads a flat map and acts
 * on its cells. A cell holds a type index or a special code, and either accumulated damage or,
 * when flagged, the index of a slot in a shared pool that carries animation, fire or a 3D object.
 * Types must be linked before a feature can turn into its successor. Tick drives whatever takes
 * time.
 */
#include "world/features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "session/modes.h"
#include "tests/support/data_folder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/trn_builder.h"
#include "world/impact.h"
#include "world/map.h"
#include "world/units.h"

namespace {

// The sequences of anims\trees.ANM: a long fire, a short death.
const std::vector<std::pair<std::string, int>> kTreeSequences = {
    {"tree", 1}, {"treeshad", 1}, {"burn", 40}, {"burnshad", 40}, {"die", 3}, {"reclaim", 2}};

// The tree is the type for fire, death and reclaiming: it burns down to a heap, dies into a stump
// and is reclaimed into a heap. A spreadchance of 100 takes chance out of the fire tests.
const FixtureKeys kTreeKeys = {{"filename", "trees"},     {"seqname", "tree"},       {"seqnameshad", "treeshad"},
                               {"seqnameburn", "burn"},   {"seqnameburnshad", "burnshad"},
                               {"seqnamedie", "die"},     {"seqnamereclamate", "reclaim"},
                               {"flamable", "1"},         {"reclaimable", "1"},      {"damage", "100"},
                               {"energy", "100"},         {"sparktime", "2"},        {"spreadchance", "100"},
                               {"featureburnt", "heap"},  {"featuredead", "stump"},  {"featurereclamate", "heap"}};

// Apart from the tree, the types differ by the rule they test: damp shares the tree's file but
// does not catch fire by spreading, heap has no hit points, stump and wreck are three-dimensional,
// dust ends the chain, rock is indestructible, and block is a plain 2 x 2 obstacle.
std::vector<FeatureDesc> Definitions() {
  return {
      Fixture_PlainFeature("tree", kTreeKeys),
      Fixture_PlainFeature("damp", {{"filename", "TREES"}, {"seqnameburn", "burn"}, {"flamable", "1"},
                                    {"spreadchance", "0"}}),
      Fixture_PlainFeature("heap", {{"energy", "10"}, {"metal", "5"}, {"reclaimable", "1"}}),
      Fixture_PlainFeature("stump", {{"object", "stump"}, {"damage", "50"}, {"featuredead", "dust"}}),
      Fixture_PlainFeature("dust", {{"featuredead", ""}}),
      {"rock", {{"footprintx", "2"}, {"footprintz", "2"}, {"indestructible", "1"}, {"metal", "30"}}},
      {"wreck", {{"footprintx", "3"}, {"footprintz", "2"}, {"object", "stump"}, {"damage", "20"}}},
      {"block", {{"footprintx", "2"}, {"footprintz", "2"}}},
  };
}

class FeatureTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    K3dPieceDesc piece;
    piece.name = "base";
    piece.vertices = {{0, 0, 0}, {65536, 65536, 0}};
    Content({{"anims\\trees.ANM", Fixture_FeatureAnm(kTreeSequences)},
             {"objects3d\\stump.K3D", BuildK3dFile({piece})},
             {"features\\world.vks", Fixture_Text(Fixture_FeatureVks(Definitions()))}});
    // The files have to be in place before the definitions are read. Tests that add types later do
    // so before they load those types.
    Feature_LoadDefinitions();
    // Damage to features is a game setting. With it off, hits leave features unharmed, as the
    // damage test checks.
    g_gameState->settings.flags |= kSettingsFeatureDamage;
  }
  void TearDown() override {
    // The map goes first, while the definitions and the data folder still exist, and the base
    // class cleans up last. The outbox is global, so messages left in it would reach the next
    // test.
    Map_Free();
    Feature_FreeDefinitions();
    Net_Outbox().clear();
    DataFolderTest::TearDown();
  }
  // A flat map of w x h cells whose cells are all free (no edge blocking), with the map's names.
  void LoadMap(TrnDesc d, int loadingSave = 0) {
    const TrnFile f = BuildTrnFile(d);
    Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, loadingSave, 640, 480});
    // The loader marks cells near the map's edge as blocked. Freeing them lets tests place
    // features right up to the border, and leaves other codes and loaded features alone.
    for (int z = 0; z < M().heightCells; ++z)
      for (int x = 0; x < M().widthCells; ++x)
        if (Cell(x, z).featureCode == kCellBlocked) Cell(x, z).featureCode = kCellFree;
  }
  void LoadMap(int w = 16, int h = 16) {
    TrnDesc d = MakeTrnDesc(0x2000, uint32_t(w), uint32_t(h), [](int, int) { return 40; });
    // The order gives the type indexes: tree 0, rock 1, stump 2. The other types are absent until
    // a test places, loads or links them.
    d.featureNames = {"tree", "rock", "stump"};
    LoadMap(d);
  }
  MapState& M() { return g_gameState->map; }
  FeatureState& F() { return g_gameState->features; }
  PlotCell& Cell(int x, int z) { return *Map_GetPlotCell(x, z); }
  // Looks among the loaded types only and gives kFeatureNone for the rest, so it cannot be used to
  // load one.
  int Type(const char* name) { return Feature_FindTypeByName(name); }
  // Loads the type when needed. The result is a slot index for a three-dimensional feature and -1
  // for a flat one, so -1 alone does not mean failure; check the cell with At. The two null
  // arguments leave position and angles to the placement.
  int Place(const char* name, int x, int z, int owner = 10) {
    return Feature_Place(&Cell(x, z), Feature_GetOrLoadType(name), nullptr, nullptr, owner);
  }
  // Works from any cell of a footprint, since a further cell leads back to its origin. It gives -1
  // where there is no feature.
  int At(int x, int z) { return Feature_GetIndexAtCell(&Cell(x, z)); }
  bool Burning(int x, int z) {
    const PlotCell& c = Cell(x, z);
    // The flag has to be tested first: without it the origin word is the feature's damage, not a
    // slot index.
    return (c.flags & kCellFlagAnimSlot) && (F().slots[PlotCell_GetOriginWord(&c)].flags & kSlotBurning);
  }
  // Does not check the flag, so use it only on an origin cell that is known to have a slot.
  const FeatureSlot& SlotAt(int x, int z) { return F().slots[PlotCell_GetOriginWord(&Cell(x, z))]; }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the update, so the features see the new time.
      ++g_gameState->clock.gameTime;
      Feature_UpdateAll();
    }
  }
  // Fills an entry of the game's own weapon table, since the slot number is also what a hit
  // message carries. The entry outlives the call, so flags set on it have to be taken back.
  WeaponType* Weapon(int slot, int16_t damage, uint8_t fireStarter = 0) {
    WeaponType* w = &g_gameState->weaponTypes[slot];
    w->slot = uint8_t(slot);
    w->defaultDamage = damage;
    w->fireStarter = fireStarter;
    return w;
  }
};

// ---- Types --------------------------------------------------------------------------------------

TEST_F(FeatureTest, TypesTakeEveryKeyAndTheirDefaults) {
  // Most of these values lie outside their field's range on purpose, to pin down how each field
  // narrows: footprints are clamped to 0..255, while energy, damage and height wrap around.
  Fixture_AddFeatureDefinitions({{"full", {{"Description", "A very long description text"}, {"footprintx", "300"},
                                           {"footprintz", "-4"}, {"energy", "70000"}, {"metal", "12.9"},
                                           {"damage", "40000"}, {"height", "260"}, {"sparktime", "3"},
                                           {"spreadchance", "55"}, {"reproduce", "7"}, {"reproducearea", "9"},
                                           {"animating", "3"}, {"animtrans", "1"}, {"shadtrans", "1"},
                                           {"geothermal", "1"}, {"blocking", "1"}, {"autoreclaimable", "0"},
                                           {"nodisplayinfo", "1"}, {"nodrawundergray", "2"}}},
                                 {"bare", {}},
                                 {"tanktraps", {}}});
  LoadMap();
  const FeatureType* full = Feature_GetType(Feature_LoadType("full"));
  EXPECT_STREQ(full->description, "A very long descrip");  // 19 characters and the end
  EXPECT_EQ(full->footprintX, 255);
  EXPECT_EQ(full->footprintZ, 0);
  EXPECT_EQ(full->energy, 4464.0f);  // 70000 - 65536
  // The fraction is dropped, not rounded: 12.9 becomes 12.
  EXPECT_EQ(full->metal, 12.0f);
  // 40000 does not fit into 16 signed bits and becomes -25536.
  EXPECT_EQ(full->damage, int16_t(40000 - 65536));
  // 260 - 256 = 4, as only eight bits are kept.
  EXPECT_EQ(full->height, 4);
  // Seconds become ticks at 30 a second: 3 x 30 = 90.
  EXPECT_EQ(full->sparkTime, 90);
  EXPECT_EQ(full->spreadChance, 55);
  EXPECT_EQ(full->reproduce, 7);
  EXPECT_EQ(full->reproduceArea, 9);
  // animating at 3 sets its flag while nodrawundergray at 2 does not. autoreclaimable is absent
  // because the key is 0; the bare type below has it by default.
  EXPECT_EQ(full->flags, kFeatureFlat | kFeatureAnimating | kFeatureAnimTrans | kFeatureShadTrans |
                             kFeatureGeothermal | kFeatureBlocking | kFeatureNoDisplayInfo);
  const FeatureType* bare = Feature_GetType(Feature_LoadType("bare"));
  EXPECT_EQ(bare->flags, kFeatureFlat | kFeatureAutoReclaimable);
  EXPECT_EQ(bare->footprintX, 0);
  EXPECT_EQ(bare->damage, 0);
  EXPECT_EQ(bare->anim, nullptr);
  EXPECT_EQ(bare->burnWeapon, nullptr);
  // A type without successors has -1 here, which is different from index 0, a real type.
  EXPECT_EQ(bare->deadType, -1);
  EXPECT_EQ(bare->burntType, -1);
  EXPECT_EQ(bare->reclaimedType, -1);
  // The definition has no keys, so this flag comes from the type's name, compared without regard
  // to case.
  EXPECT_TRUE(Feature_GetType(Feature_LoadType("TankTraps"))->flags & kFeatureNoDrawUnderGray);
}

TEST_F(FeatureTest, FlatTypesShareOneFileAndPlayTheirLastSixSequencesOnce) {
  LoadMap();
  const int dampIndex = Feature_LoadType("damp");  // the table grows: take its records after
  const FeatureType* tree = Feature_GetType(Type("tree"));
  const FeatureType* damp = Feature_GetType(dampIndex);
  ASSERT_NE(tree->anim, nullptr);
  EXPECT_TRUE(tree->ownsAnim);
  // The file name is compared without regard to case, so the second type borrows the loaded
  // animation. Just one of the two is marked as its owner.
  EXPECT_EQ(damp->anim, tree->anim);  // "TREES" names the same file
  EXPECT_FALSE(damp->ownsAnim);
  EXPECT_STREQ(damp->fileName, "TREES");
  EXPECT_EQ(tree->sequences[kFeatureSeqNormal]->frameCount, 1);
  EXPECT_EQ(tree->sequences[kFeatureSeqBurn]->frameCount, 40);
  // The definition names no shadow for reclaiming, so the entry is null. Code that walks the
  // sequences has to allow for that.
  EXPECT_EQ(tree->sequences[kFeatureSeqReclaimShadow], nullptr);
  EXPECT_EQ(tree->cursors[0].sequence, tree->sequences[kFeatureSeqNormal]);
  // From burning onwards a sequence has to come to an end, because its end is what brings in the
  // successor type. A looping one would keep the feature in its slot.
  for (int q = kFeatureSeqBurn; q <= kFeatureSeqReclaim; ++q)
    if (tree->sequences[q]) {
      EXPECT_EQ(tree->sequences[q]->loop, 0) << q;
    }
  const FeatureType* stump = Feature_GetType(Type("stump"));
  // The object key makes the type three-dimensional, with a model in place of flat sequences.
  EXPECT_FALSE(stump->flags & kFeatureFlat);
  EXPECT_NE(stump->model, nullptr);
}

TEST_F(FeatureTest, LookupsLoadingAndLinking) {
  LoadMap();
  EXPECT_EQ(Type("TREE"), 0);
  EXPECT_EQ(Type("stump"), 2);
  // heap is defined but not loaded yet, and a lookup does not load it.
  EXPECT_EQ(Type("heap"), kFeatureNone);
  EXPECT_EQ(Feature_GetOrLoadType("ROCK"), 1);
  // ROCK was already loaded as rock, so no second record was added.
  EXPECT_EQ(F().typeCount, 3);
  Feature_LinkTypes();
  // Linking loaded the successors by name, each once, and linked them in their turn.
  const int heap = Type("heap"), dust = Type("dust");
  ASSERT_NE(heap, kFeatureNone);
  ASSERT_NE(dust, kFeatureNone);
  const FeatureType* tree = Feature_GetType(0);
  EXPECT_EQ(tree->burntType, heap);
  EXPECT_EQ(tree->reclaimedType, heap);
  EXPECT_EQ(tree->deadType, Type("stump"));
  EXPECT_EQ(Feature_GetType(Type("stump"))->deadType, dust);
  // An empty featuredead names no successor, just like a missing key.
  EXPECT_EQ(Feature_GetType(dust)->deadType, -1);
  // The three types of the map plus heap and dust. The tree names heap twice, yet it is loaded
  // once.
  EXPECT_EQ(F().typeCount, 5);
  EXPECT_EQ(F().linkProgress, 100);
  // A name without a definition is a fatal error and not a missing index, so callers get no value
  // to test.
  try {
    Feature_LoadType("maple");
    FAIL() << "loaded";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Record \"maple\" missing from feature files");
  }
}

TEST_F(FeatureTest, DefinitionFilesAreReadOnceWhateverTheirCase) {
  Content({{"features\\more\\deep.vks", Fixture_Text(Fixture_FeatureVks({{"pine", {}}}))}});
  User("features\\WORLD.VKS", Fixture_Text(Fixture_FeatureVks(Definitions())));
  // SetUp has already read the definitions, so they are dropped and read again with the new files
  // in place.
  Feature_FreeDefinitions();
  Feature_LoadDefinitions();
  // The two world files differ only in case and in the folder they come from, and count as one.
  EXPECT_EQ(F().definitionCount, 2);  // the subfolder's file, and one of the two world files
  LoadMap();
  EXPECT_NE(Feature_LoadType("pine"), kFeatureNone);
}

// ---- Placing and removing -----------------------------------------------------------------------

TEST_F(FeatureTest, PlacementByEdgesAndWhatIsUnderneath) {
  struct Case {
    const char* what;
    const char* under;  // placed first at (ux, uz), or null
    int ux, uz;
    int x, z;
    bool placed;
    // An index into the after array below. It matters only for cases that put something
    // underneath.
    int underAfter;  // the type at (ux, uz) afterwards: 0 the new block, 1 none, 2 the rock
  } cases[] = {
      {"fits at the corner", nullptr, 0, 0, 14, 14, true, 1},
      {"past the right edge", nullptr, 0, 0, 15, 4, false, 1},
      {"past the bottom edge", nullptr, 0, 0, 4, 15, false, 1},
      {"over a removable tree", "tree", 5, 5, 4, 4, true, 0},
      {"over a further cell of a block", "block", 3, 3, 4, 4, true, 1},
      {"over an indestructible rock", "rock", 5, 5, 4, 4, false, 2},
  };
  for (const Case& c : cases) {
    LoadMap();
    if (c.under) {
      // The flat features used here return -1 even when they are placed.
      ASSERT_EQ(Place(c.under, c.ux, c.uz), -1) << c.what;
    }
    Place("block", c.x, c.z, 0x1B);
    // Tells success by the cell's content, because the return value is -1 either way for a flat
    // type.
    EXPECT_EQ(At(c.x, c.z) == Type("block"), c.placed) << c.what;
    if (!c.placed) {
      // A refused placement must leave the old feature as it was. This is reached only with the
      // rock, as the edge cases have nothing underneath.
      if (c.under) {
        EXPECT_EQ(At(c.ux, c.uz), Type("rock")) << c.what;
      }
      continue;
    }
    EXPECT_EQ(PlotCell_GetOwner(&Cell(c.x, c.z)), 0xB) << c.what;  // the owner's low four bits
    for (int dz = 0; dz < 2; ++dz)
      for (int dx = 0; dx < 2; ++dx) {
        const PlotCell& p = Cell(c.x + dx, c.z + dz);
        if (!dx && !dz) continue;
        // A further cell stores no type, only its distance to the origin. With the origin at (4,
        // 4), cell (5, 4) holds the distances 1 and 0.
        EXPECT_EQ(p.featureCode, kCellFeaturePart) << c.what;
        EXPECT_EQ(p.originXDistance, dx) << c.what;
        EXPECT_EQ(p.originZDistance, dz) << c.what;
      }
    const int after[] = {Type("block"), -1, Type("rock")};
    if (c.under) {
      // For the older block at (3, 3) the overlap is just cell (4, 4), yet the whole block is
      // removed, so its origin cell is empty.
      EXPECT_EQ(At(c.ux, c.uz), after[c.underAfter]) << c.what;
    }
  }
}

TEST_F(FeatureTest, ATypeWithoutAFootprintStillNeedsItsCell) {
  Fixture_AddFeatureDefinitions({{"pebble", {}}});
  LoadMap();
  Place("rock", 4, 4);
  // The footprint of 0 x 0 is treated as one cell here, so the rock beneath still refuses it,
  // while the tree below gives way.
  Place("pebble", 5, 5);  // a further cell of the indestructible rock
  EXPECT_EQ(At(5, 5), Type("rock"));
  Place("tree", 8, 8);
  Place("pebble", 8, 8);
  EXPECT_EQ(At(8, 8), Type("pebble"));
  EXPECT_EQ(Feature_Remove(&Cell(8, 8), 0), 1);
  EXPECT_EQ(Cell(8, 8).featureCode, kCellFree);
}

TEST_F(FeatureTest, VoidAndNoneAndThreeDimensionalPlacement) {
  LoadMap();
  EXPECT_EQ(Feature_Place(&Cell(1, 1), kFeatureNone, nullptr, nullptr, 10), -1);
  EXPECT_EQ(Cell(1, 1).featureCode, kCellFree);
  // The void code is no type, but it is accepted and written into the cell, unlike kFeatureNone,
  // which changes nothing.
  Feature_Place(&Cell(1, 1), kCellVoid, nullptr, nullptr, 10);
  EXPECT_EQ(Cell(1, 1).featureCode, kCellVoid);
  EXPECT_EQ(Feature_Place(&Cell(2, 2), 77, nullptr, nullptr, 10), -1);  // no such type
  const int slot = Place("stump", 3, 4);
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(Cell(3, 4).flags & kCellFlagAnimSlot);
  EXPECT_EQ(PlotCell_GetOriginWord(&Cell(3, 4)), slot);
  const FeatureSlot& s = F().slots[slot];
  // The centre of a one-cell footprint at height 40: 3 x 16 + 8 and 4 x 16 + 8 pixels.
  EXPECT_EQ(s.position.x, 56 * 65536);
  EXPECT_EQ(s.position.z, 72 * 65536);
  EXPECT_EQ(s.position.y, 40 * 65536);
  EXPECT_NE(s.objectState, nullptr);
  EXPECT_EQ(s.list, kSlotListActive);
  Tick();  // at rest: it moves to the resting list
  EXPECT_EQ(F().slots[slot].list, kSlotListResting);
  EXPECT_EQ(F().heads[kSlotListResting], slot);
  ASSERT_EQ(Feature_Remove(&Cell(3, 4), 0), 1);
  // A freed slot goes to the head of the free list, so it is the next one to be handed out.
  EXPECT_EQ(F().heads[kSlotListFree], slot);
  EXPECT_EQ(F().heads[kSlotListResting], -1);
}

TEST_F(FeatureTest, RemovalSparesIndestructibleFeaturesUnlessForced) {
  LoadMap();
  Place("rock", 2, 2);
  Place("tree", 6, 6);
  EXPECT_EQ(Feature_Remove(&Cell(3, 3), 0), 0);  // a further cell leads to the rock
  EXPECT_EQ(At(2, 2), Type("rock"));
  // Forcing removes the rock through a further cell, and all four cells of its footprint become
  // free.
  EXPECT_EQ(Feature_Remove(&Cell(3, 3), 1), 1);
  for (int dz = 0; dz < 2; ++dz)
    for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(Cell(2 + dx, 2 + dz).featureCode, kCellFree);
  Place("rock", 2, 2);
  // Clearing the map takes indestructible features along, without a force argument.
  Feature_RemoveAll();
  EXPECT_EQ(At(2, 2), -1);
  EXPECT_EQ(At(6, 6), -1);
  // Even a forced removal reports 0 when the cell holds no feature.
  EXPECT_EQ(Feature_Remove(&Cell(6, 6), 1), 0);
  // This cell does not belong to the map's array, so both removal and placement refuse it.
  PlotCell outside{};
  EXPECT_EQ(Feature_Remove(&outside, 1), 0);
  EXPECT_EQ(Feature_Place(&outside, 0, nullptr, nullptr, 10), -1);
}

TEST_F(FeatureTest, QueriesOfCellsAndPositions) {
  LoadMap();
  Place("rock", 4, 6);
  PlotCell* origin = nullptr;
  int16_t footprint[2] = {};
  // Positions are pixels in 16.16 fixed point with 16 pixels to a cell. Pixels 83 and 121 lie in
  // cell (5, 7), a further cell of the rock at (4, 6).
  const Vec3i inside{(5 * 16 + 3) * 65536, 0, (7 * 16 + 9) * 65536};
  EXPECT_EQ(Feature_GetAtPosition(&inside, &origin, footprint), Type("rock"));
  EXPECT_EQ(origin, &Cell(4, 6));
  EXPECT_EQ(footprint[0], 2);
  EXPECT_EQ(footprint[1], 2);
  const Vec3i free{0, 0, 0};
  // The result for no feature at a position is kFeatureNone, while At gives -1 for an empty cell.
  EXPECT_EQ(Feature_GetAtPosition(&free, &origin, footprint), kFeatureNone);
  const Vec3i c = Feature_GetCenterPosition(4, 6, Type("rock"));
  EXPECT_EQ(c.x, 80 * 65536);  // 4 x 16 + 2 x 8
  EXPECT_EQ(c.z, 112 * 65536);
}

// ---- The map loader -----------------------------------------------------------------------------

TEST_F(FeatureTest, TheMapLoaderPlacesItsFeaturesMetalAndTheMissionsFeatures) {
  Campaign_Create(kGameTypeSkirmish);
  // A reference, so that the loader sees the entries. They have to be set before the map is
  // loaded.
  auto& list = g_gameState->campaign->features;
  // Besides the valid entries there is a wreck whose centring leaves the map, a negative x and an
  // empty name. These three must be passed over without stopping the rest.
  list = {{"stump", 6, 6}, {"wreck", 1, 0}, {"wreck", 9, 9}, {"tree", -1, 3}, {"", 2, 2}, {"heap", 10, 2}};
  // Tall enough that the edge blocking leaves the features' rows alone.
  TrnDesc d = MakeTrnDesc(0x2000, 32, 32, [](int, int) { return 40; });
  d.featureNames = {"tree", "rock"};
  // 0xFFFF marks a map cell without a feature. Other values index featureNames, so 0 is the tree
  // and 1 the rock.
  d.features.assign(32 * 32, 0xFFFF);
  d.features[3 * 32 + 2] = 0;   // tree at (2, 3)
  d.features[8 * 32 + 4] = 1;   // rock at (4, 8)
  d.features[0] = 7;            // past the names: nothing
  LoadMap(d);
  EXPECT_EQ(At(2, 3), Type("tree"));
  EXPECT_EQ(At(4, 8), Type("rock"));
  EXPECT_EQ(At(5, 9), Type("rock"));
  EXPECT_EQ(At(0, 0), -1);
  // The indestructible rock's metal on its footprint.
  EXPECT_EQ(Cell(4, 8).metal, 30);
  EXPECT_EQ(Cell(5, 9).metal, 30);
  EXPECT_EQ(Cell(6, 8).metal, 0);
  // Flat types at their cell; three-dimensional ones centred (x - 3 / 2, z - 2 / 2).
  EXPECT_EQ(At(10, 2), Type("heap"));
  EXPECT_EQ(Cell(6, 6).featureCode, Type("stump"));  // one cell: centred on itself
  // 9 - 3 / 2 = 8 and 9 - 2 / 2 = 8 in whole numbers, so the given cell is the middle of the
  // footprint and not its origin.
  EXPECT_EQ(Cell(8, 8).featureCode, Type("wreck"));
  EXPECT_EQ(At(0, 0), -1);  // (1, 0) centred reaches (0, -1): refused
  EXPECT_EQ(At(0, 3), -1);
  EXPECT_EQ(At(2, 2), -1);
  // The campaign belongs to the global game state, so its list is emptied for later map loads.
  list.clear();
}

TEST_F(FeatureTest, TheFeatureUnitIsTheViewersBuildingOfTheNoneType) {
  UnitType none[1] = {};
  // The table is replaced by one with a single type that lives on the stack. It has to be put back
  // before the test returns, and after Map_Free has let go of the unit that points to it.
  const UnitTypeTable before = g_gameState->unitTypes;
  g_gameState->unitTypes.types = none;
  g_gameState->unitTypes.count = 1;
  // Player 2, not the usual 0, shows that the owner follows the viewer.
  g_gameState->focusPlayer = 2;
  LoadMap();
  const Unit* u = F().featureUnit;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->owner, &g_gameState->players[2]);
  EXPECT_TRUE(u->flags & kUnitFlagBuilding);
  EXPECT_EQ(u->typeIndex, 0);
  EXPECT_EQ(u->type, &none[0]);
  Map_Free();
  g_gameState->unitTypes = before;
  g_gameState->focusPlayer = 0;
}

// ---- Fire ---------------------------------------------------------------------------------------

TEST_F(FeatureTest, AFireStartingHitIgnitesATreeOnceAndOthersDamageIt) {
  LoadMap();
  Place("tree", 5, 5);
  // The weapon's fireStarter makes the hit ignite the tree, which moves it from a plain cell into
  // a slot.
  Feature_TakeDamage(&Cell(5, 5), 5, 5, Weapon(3, 10, 1));
  ASSERT_TRUE(Burning(5, 5));
  const int slot = PlotCell_GetOriginWord(&Cell(5, 5));
  // The random part keeps fires that start together from spreading in the same tick.
  const uint8_t countdown = SlotAt(5, 5).sparkCountdown;
  EXPECT_GE(countdown, 30);  // sparktime 2 s = 60 ticks: 30 + a number below 30
  EXPECT_LT(countdown, 60);
  Feature_TakeDamage(&Cell(5, 5), 5, 5, Weapon(3, 10, 1));
  // 500 is far above the tree's 100 hit points, but a burning feature takes no damage: it ends by
  // burning out.
  Feature_TakeDamage(&Cell(5, 5), 5, 5, Weapon(4, 500));
  EXPECT_EQ(PlotCell_GetOriginWord(&Cell(5, 5)), slot);  // neither a second fire nor damage
  EXPECT_TRUE(Burning(5, 5));
}

TEST_F(FeatureTest, FireSpreadsByChanceAndDownwindAndBurnsOut) {
  struct Case {
    const char* what;
    const char* type;
    // In 16.16 fixed point: 32768 is one half. That is enough to carry the fire five cells along
    // x.
    int32_t windX;
    bool fromMessage;
    bool nearBurns, farBurns;
  } cases[] = {
      {"chance 100, no wind", "tree", 0, false, true, false},
      {"chance 0", "damp", 0, false, false, false},
      {"downwind five cells", "tree", 32768, false, true, true},
      {"set by a message", "tree", 32768, true, false, false},
  };
  for (const Case& c : cases) {
    LoadMap();
    // Without linking, the tree would have no burnt type to turn into at the end. damp is loaded
    // by hand, since no type names it as a successor.
    Feature_LinkTypes();
    Feature_LoadType("damp");
    g_gameState->wind.vectorX = c.windX;
    Place("tree", 4, 4);
    Place(c.type, 7, 7);  // inside the 7 x 7 square
    // The square reaches three cells either way, from (1, 1) to (7, 7), so these two places are
    // its opposite corners.
    Place(c.type, 1, 1);
    Place(c.type, 9, 4);  // five cells downwind, outside the square
    Feature_Ignite(4, 4, c.fromMessage);
    const int countdown = SlotAt(4, 4).sparkCountdown;
    // The fire spreads in the tick in which the countdown runs out. One tick earlier nothing may
    // have caught fire yet.
    Tick(countdown - 1);
    EXPECT_FALSE(Burning(7, 7)) << c.what;
    Tick();
    EXPECT_EQ(Burning(7, 7), c.nearBurns) << c.what;
    EXPECT_EQ(Burning(1, 1), c.nearBurns) << c.what;
    // A fire set by a message does not spread by itself, so neither place burns in the last case.
    EXPECT_EQ(Burning(9, 4), c.farBurns) << c.what;
  }
  // The fire's 40 frames of 2 ticks end it: the burnt type takes the tree's place.
  Tick(80);
  EXPECT_EQ(At(4, 4), Type("heap"));
  EXPECT_FALSE(Cell(4, 4).flags & kCellFlagAnimSlot);
}

TEST_F(FeatureTest, FireAtTheCornerStaysInsideTheMap) {
  LoadMap(4, 4);
  // The wind blows four cells towards negative x and z, so the downwind cell of (0, 0) lies off
  // the map.
  g_gameState->wind.vectorX = -65536 * 4;
  g_gameState->wind.vectorZ = -65536 * 4;
  Place("tree", 0, 0);
  Place("tree", 1, 0);
  Feature_Ignite(0, 0, 0);
  // Called directly, to test the spreading without waiting for the countdown.
  Feature_SpreadFire(Type("tree"), 0, 0);
  EXPECT_TRUE(Burning(1, 0));
}

TEST_F(FeatureTest, WithEverySlotInUseNothingBurnsOrIsPlacedInThreeDimensions) {
  LoadMap();
  Place("tree", 2, 2);
  // Takes the whole pool, so that the next request has to fail.
  for (int i = 0; i < kFeatureSlotCount; ++i) ASSERT_EQ(Feature_TakeAnimSlot(), i);  // in index order
  EXPECT_EQ(Feature_TakeAnimSlot(), -1);
  Feature_Ignite(2, 2, 0);
  // The tree remains as a plain feature: without a slot there is nowhere to keep its fire.
  EXPECT_FALSE(Cell(2, 2).flags & kCellFlagAnimSlot);
  EXPECT_EQ(Place("stump", 5, 5), -1);
  // The refused stump leaves its cell empty, which tells this -1 from the -1 of a placed flat
  // feature.
  EXPECT_EQ(At(5, 5), -1);
}

// ---- Death, damage and reclaiming ---------------------------------------------------------------

TEST_F(FeatureTest, TheDestroyedChainInThreeSteps) {
  LoadMap();
  Feature_LinkTypes();
  Place("tree", 5, 5);
  // 1: the tree plays its dying sequence (3 frames of 2 ticks), then its dead type stands there.
  Feature_Destroy(5, 5, 0);
  ASSERT_TRUE(Cell(5, 5).flags & kCellFlagAnimSlot);
  // Neither flag is set, so this is the plain dying sequence. A nonzero last argument to
  // Feature_Destroy would mark it as reclaimed.
  EXPECT_FALSE(SlotAt(5, 5).flags & (kSlotBurning | kSlotDyingReclaimed));
  // 3 x 2 = 6 ticks in all: after five the tree is still there, and the sixth brings the stump.
  Tick(5);
  EXPECT_EQ(At(5, 5), Type("tree"));
  Tick();
  EXPECT_EQ(At(5, 5), Type("stump"));
  // 2: the stump has no dying sequence: its dead type replaces it at once, at its position.
  Feature_Destroy(5, 5, 0);
  EXPECT_EQ(At(5, 5), Type("dust"));
  // 3: dust has no dead type: the cell is free.
  Feature_Destroy(5, 5, 0);
  EXPECT_EQ(Cell(5, 5).featureCode, kCellFree);
}

TEST_F(FeatureTest, AnAreaBlastHitsAFeatureOnceHoweverManyCellsItCovers) {
  LoadMap();
  Feature_LinkTypes();
  Place("wreck", 4, 4);  // 3 x 2 cells, damage 20
  // 8 for one hit stays below the wreck's 20. Counted for each of its six cells it would be 48 and
  // destroy it.
  WeaponType* w = Weapon(4, 8);
  w->areaOfEffect = 128;
  const Vec3i centre = Feature_GetCenterPosition(4, 4, Type("wreck"));
  Weapon_AreaDamageAt(w, &centre);
  EXPECT_EQ(At(4, 4), Type("wreck"));
  EXPECT_EQ(SlotAt(4, 4).damage, 8);
  w->flags = kWeaponUnitsOnly;
  Weapon_AreaDamageAt(w, &centre);
  EXPECT_EQ(SlotAt(4, 4).damage, 8);
  // The weapon table is global, so the flag is taken back for later tests.
  w->flags = 0;
}

TEST_F(FeatureTest, DamageAddsUpToTheTypesHitPoints) {
  LoadMap();
  Feature_LinkTypes();
  Place("heap", 3, 3);  // damage 0: the first hit destroys it
  Place("rock", 8, 8);
  Place("stump", 6, 6);
  // 30000 is far more than other types can take, but an indestructible one ignores it.
  Feature_TakeDamage(&Cell(8, 8), 8, 8, Weapon(4, 30000));
  EXPECT_EQ(At(8, 8), Type("rock"));
  Feature_TakeDamage(&Cell(6, 6), 6, 6, Weapon(4, 20));
  Feature_TakeDamage(&Cell(6, 6), 6, 6, Weapon(4, 20));
  EXPECT_EQ(SlotAt(6, 6).damage, 40);
  // Switched off for one hit, which must not be counted, and switched on again for the last hit on
  // the stump.
  g_gameState->settings.flags &= ~kSettingsFeatureDamage;
  Feature_TakeDamage(&Cell(6, 6), 6, 6, Weapon(4, 20));
  EXPECT_EQ(SlotAt(6, 6).damage, 40);
  g_gameState->settings.flags |= kSettingsFeatureDamage;
  // 40 + 10 = 50 equals the stump's damage value: reaching it is enough, it need not be exceeded.
  Feature_TakeDamage(&Cell(6, 6), 6, 6, Weapon(4, 10));
  EXPECT_EQ(At(6, 6), Type("dust"));  // 50 reached
  // Even a hit of 0 destroys the heap, since 0 already reaches its 0 hit points.
  Feature_TakeDamage(&Cell(3, 3), 3, 3, Weapon(4, 0));
  EXPECT_EQ(Cell(3, 3).featureCode, kCellFree);
}

class FeatureNetworkTest : public FeatureTest {
 protected:
  // Player 0 is the local one with id 100, player 1 the remote one with id 200. Neither is the
  // host until a test calls MakeHost.
  void SetUp() override {
    FeatureTest::SetUp();
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    g_gameState->gameMode = kModeInGame;
    Fixture_AddPlayer(0, kControllerHuman, 100);
    Fixture_AddPlayer(1, kControllerRemote, 200);
  }
  void MakeHost(int slot) { Player_SetInfoWord(&g_gameState->players[slot], kNetInfoFlags, kNetInfoHostBit); }
  // The six bytes of a feature message: the code 0x0f, a value, then x and z as little-endian
  // 16-bit numbers. In these tests 253 means destroyed, 254 ignited and 255 reclaimed, while a
  // weapon's slot such as 7 asks for a hit.
  static std::vector<uint8_t> Message(uint8_t value, int x, int z) {
    return {0x0f, value, uint8_t(x), uint8_t(x >> 8), uint8_t(z), uint8_t(z >> 8)};
  }
};

TEST_F(FeatureNetworkTest, APlayerThatIsNotTheHostAsksTheHost) {
  MakeHost(1);
  LoadMap();
  Place("heap", 3, 2);
  Feature_TakeDamage(&Cell(3, 2), 3, 2, Weapon(7, 500));
  // The heap stays until the host answers. A local change here could make the two machines
  // disagree.
  EXPECT_EQ(At(3, 2), Type("heap"));
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 100);
  EXPECT_EQ(Net_Outbox()[0].to, 200);
  // The request carries the weapon's slot, 7, and not the damage, so the host works out the hit
  // from its own table.
  EXPECT_EQ(Net_Outbox()[0].bytes, Message(7, 3, 2));
}

TEST_F(FeatureNetworkTest, TheHostDestroysAndReports) {
  MakeHost(0);
  LoadMap();
  Feature_LinkTypes();
  Place("heap", 3, 2);
  Feature_TakeDamage(&Cell(3, 2), 3, 2, Weapon(7, 500));
  // The host acts at once and then tells the others the result, 253, rather than the hit.
  EXPECT_EQ(Cell(3, 2).featureCode, kCellFree);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].to, 0) << "every player";
  EXPECT_EQ(Net_Outbox()[0].bytes, Message(253, 3, 2));
}

TEST_F(FeatureNetworkTest, HostileFeatureMessages) {
  struct Case {
    const char* what;
    // Which side this machine plays: player 0, the local one, is host when true, otherwise player
    // 1 with id 200.
    bool localHost;
    int32_t from;
    std::vector<uint8_t> bytes;
    bool heapStays;
  } cases[] = {
      {"destroyed from the host", false, 200, Message(253, 3, 2), false},
      {"destroyed from a peer that is not the host", true, 200, Message(253, 3, 2), true},
      {"a hit request on the host", true, 200, Message(7, 3, 2), false},
      {"a hit request on a machine that is not the host", false, 200, Message(7, 3, 2), true},
      {"reclaimed", false, 200, Message(255, 3, 2), false},
      {"a cell past the map", false, 200, Message(253, 3, 16), true},
      {"a cell far past the map", false, 200, Message(255, 0xFFFF, 0xFFFF), true},
      {"a short message", false, 200, {0x0f, 253, 3, 0, 2}, true},
  };
  for (const Case& c : cases) {
    // Clears both host marks first, so that one player at a time is the host.
    for (int s = 0; s < 2; ++s) Player_SetInfoWord(&g_gameState->players[s], kNetInfoFlags, 0);
    MakeHost(c.localHost ? 0 : 1);
    LoadMap();
    Feature_LinkTypes();
    Place("heap", 3, 2);
    Feature_ReceiveMessage(c.from, c.bytes.data(), int(c.bytes.size()));
    EXPECT_EQ(At(3, 2) == Type("heap"), c.heapStays) << c.what;
  }
  // A fire set by a message is not reported back.
  Net_Outbox().clear();
  Place("tree", 6, 6);
  const std::vector<uint8_t> ignite = Message(254, 6, 6);
  // Goes through the whole receiving path rather than straight to the feature code.
  Net_Deliver(200, ignite.data(), int(ignite.size()));
  Net_ProcessMessages();
  EXPECT_TRUE(Burning(6, 6));
  EXPECT_TRUE(SlotAt(6, 6).flags & kSlotFromMessage);
  // If a received fire were reported again, machines could pass it back and forth.
  EXPECT_TRUE(Net_Outbox().empty());
}

TEST_F(FeatureNetworkTest, ReclaimingPaysTheUnitsAccountByDifficulty) {
  struct Case {
    const char* what;
    uint8_t controller;
    int difficulty;
    // The tree's energy of 100 after the handicap: a computer player gets 0.5, 0.7 or all of it, a
    // human all of it even on easy.
    float energy;
  } cases[] = {
      {"a computer on medium", kControllerComputer, 1, 70.0f},
      {"a computer on easy", kControllerComputer, 0, 50.0f},
      {"a computer on hard", kControllerComputer, 2, 100.0f},
      {"a human on easy", kControllerHuman, 0, 100.0f},
  };
  for (const Case& c : cases) {
    g_gameState->players[0].controller = c.controller;
    g_gameState->settings.difficulty = c.difficulty;
    LoadMap();
    Feature_LinkTypes();
    Place("tree", 5, 5);
    Net_Outbox().clear();
    Unit unit{};
    unit.owner = &g_gameState->players[0];
    // Any point inside the cell will do: pixel 84 in both directions falls into cell (5, 5).
    const Vec3i at{(5 * 16 + 4) * 65536, 0, (5 * 16 + 4) * 65536};
    EXPECT_EQ(Feature_Reclaim(&unit, &at), 1) << c.what;
    // The yield goes into the unit's account, where it waits as production. The player's stock is
    // not read here.
    EXPECT_FLOAT_EQ(unit.account.energy.produced, c.energy) << c.what;
    // The tree plays its reclaiming sequence, then the reclaimed type stands there.
    EXPECT_TRUE(SlotAt(5, 5).flags & kSlotDyingReclaimed) << c.what;
    ASSERT_FALSE(Net_Outbox().empty()) << c.what;
    // The report is the last message sent, with 255 for reclaimed.
    EXPECT_EQ(Net_Outbox().back().bytes, Message(255, 5, 5)) << c.what;
    // The tree is already playing its sequence, and a second payment for it must not happen.
    EXPECT_EQ(Feature_Reclaim(&unit, &at), 0) << c.what;  // a flat feature with a slot
    // Two frames of 2 ticks each.
    Tick(4);
    EXPECT_EQ(At(5, 5), Type("heap")) << c.what;
  }
}

TEST_F(FeatureTest, FindingReclaimableFeaturesLooksAtEveryThirdCell) {
  LoadMap();
  Feature_LinkTypes();
  Place("heap", 3, 3);  // energy 10, metal 5
  // If this one were counted as well, the energy would not be 10 from a single heap.
  Place("heap", 4, 3);  // not on a looked-at cell
  Place("rock", 6, 6);  // not reclaimable
  const Vec3i centre{(3 * 16 + 8) * 65536, 0, (3 * 16 + 8) * 65536};
  Vec3i energyAt{}, metalAt{};
  float energy = -1, metal = -1;
  // The square of side 96 around (56, 56) starts at (8, 8): cells 0, 3, 6 in each direction.
  ASSERT_EQ(Feature_FindReclaimable(&centre, 96, &energyAt, &energy, &metalAt, &metal), 1);
  EXPECT_EQ(energy, 10.0f);
  EXPECT_EQ(metal, 5.0f);
  EXPECT_EQ(energyAt.x, 56 * 65536);
  EXPECT_EQ(energyAt.z, 56 * 65536);
  // The height is left at 0, although the map is flat at 40.
  EXPECT_EQ(energyAt.y, 0);
  // A square larger than any map: the points keep their steps from its corner at -1,073,741,823,
  // so the first on the map is pixel 33 (cell 2), and nothing past the map is looked at.
  Place("heap", 2, 5);
  const Vec3i corner{0, 0, 0};
  // The points on the map are pixels 33, 81, 129 and so on, in cells 2, 5, 8: that meets the heap
  // at (2, 5) and misses the other two.
  ASSERT_EQ(Feature_FindReclaimable(&corner, 0x7FFFFFFF, &energyAt, &energy, &metalAt, &metal), 1);
  EXPECT_EQ(metalAt.x, 33 * 65536);
  EXPECT_EQ(metalAt.z, 81 * 65536);
  const Vec3i far{200 * 65536, 0, 200 * 65536};
  // Nothing lies at the points near (200, 200). The amounts are set to 0 instead of keeping those
  // of the previous call.
  EXPECT_EQ(Feature_FindReclaimable(&far, 40, &energyAt, &energy, &metalAt, &metal), 0);
  EXPECT_EQ(energy, 0.0f);
  EXPECT_EQ(metal, 0.0f);
}

// ---- Growth -------------------------------------------------------------------------------------

TEST_F(FeatureTest, GrowthStaysOnFreeCellsInsideTheMap) {
  // A reproduce value of 100 lets the weed grow readily, with an area of 3 around it. Added before
  // the map is loaded, so that Place can find it.
  Fixture_AddFeatureDefinitions({Fixture_PlainFeature("weed", {{"reproduce", "100"}, {"reproducearea", "3"}})});
  for (bool occupied : {false, true}) {
    LoadMap(6, 6);
    Place("weed", 0, 0);
    Place("rock", 1, 0);  // covers (1, 0), (2, 0), (1, 1), (2, 1)
    // With something standing on its cell the weed must not spread. The cell is set again for both
    // runs, as each loads a fresh map.
    Cell(0, 0).groundOccupant = occupied ? 5 : 0;
    // Seeded after loading, so both runs draw the same numbers and differ only in the occupant.
    Math_SeedRandom(7);
    Tick(37 * 20);  // twenty sweeps over the 36 cells
    int weeds = 0;
    for (int z = 0; z < 6; ++z)
      for (int x = 0; x < 6; ++x) {
        const bool rock = x >= 1 && x <= 2 && z <= 1;
        // A rock cell must still be rock. Another cell may be empty or hold a weed, but nothing
        // else.
        EXPECT_EQ(At(x, z), rock ? Type("rock") : At(x, z) == -1 ? -1 : Type("weed")) << x << "," << z;
        weeds += At(x, z) == Type("weed");
      }
    if (occupied) EXPECT_EQ(weeds, 1);
    else EXPECT_GT(weeds, 1);
  }
}

// ---- Saved games --------------------------------------------------------------------------------

// The cells and slots of a map's features, with each origin cell's type name.
struct Snapshot {
  std::vector<PlotCell> cells;
  std::vector<FeatureSlot> slots;
  std::vector<std::string> names;
};

// Copies the arrays, so that the snapshot outlives Map_Free. The names are kept beside the cells
// because a type's index may change when the map is loaded again, and they are empty for free
// cells and further cells.
Snapshot Take() {
  const MapState& m = g_gameState->map;
  Snapshot s{{m.cells, m.cells + m.widthCells * m.heightCells},
             {g_gameState->features.slots, g_gameState->features.slots + kFeatureSlotCount}, {}};
  for (const PlotCell& c : s.cells) {
    const FeatureType* t = c.featureCode < kCellFirstCode ? Feature_GetType(c.featureCode) : nullptr;
    s.names.push_back(t ? t->name : "");
  }
  return s;
}

// The first difference between two snapshots (the slots compared as a save keeps them), or "".
std::string FirstDifference(const Snapshot& a, const Snapshot& b, int width) {
  if (a.cells.size() != b.cells.size()) return "map size";
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const std::string at = "cell (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ") ";
    const PlotCell &p = a.cells[i], &q = b.cells[i];
    // Names are compared and not codes, since tree may be index 0 before a reload and 2 after it.
    if (a.names[i] != b.names[i]) return at + "type";
    // Codes from kCellFirstCode on are special and do not depend on the type order, so they must
    // match as numbers.
    if ((p.featureCode >= kCellFirstCode || q.featureCode >= kCellFirstCode) && p.featureCode != q.featureCode)
      return at + "feature code";
    if ((p.flags & kCellFlagAnimSlot) != (q.flags & kCellFlagAnimSlot)) return at + "slot flag";
    if (p.featureCode == kCellFeaturePart &&
        (p.originXDistance != q.originXDistance || p.originZDistance != q.originZDistance))
      return at + "distances";
    // Free, void and further cells have neither damage nor a slot to compare.
    if (p.featureCode >= kCellFirstCode) continue;
    if (!(p.flags & kCellFlagAnimSlot)) {
      if (PlotCell_GetOriginWord(&p) != PlotCell_GetOriginWord(&q)) return at + "damage";
      continue;
    }
    // The slot numbers may differ between the two maps, so each side looks up its slot through its
    // own cell.
    const FeatureSlot& x = a.slots[PlotCell_GetOriginWord(&p)];
    const FeatureSlot& y = b.slots[PlotCell_GetOriginWord(&q)];
    if (x.damage != y.damage) return at + "slot damage";
    if (x.flags != y.flags) return at + "slot flags";
    if (x.cursors[0].frame != y.cursors[0].frame) return at + "cursor frame";
    // A save keeps the upper four bits of the countdown. The mask is on the first snapshot alone,
    // so a must be the map before saving and b the loaded one.
    if ((x.sparkCountdown & 0xF0) != y.sparkCountdown) return at + "spark countdown";
    if (x.position.x != y.position.x || x.position.y != y.position.y || x.position.z != y.position.z)
      return at + "position";
    for (int k = 0; k < 3; ++k)
      if (x.angles[k] != y.angles[k]) return at + "angles";
  }
  return "";
}

class FeatureSaveTest : public FeatureTest {
 protected:
  // A map with a damaged tree, a burning one, one being reclaimed, a rock and a stump.
  void Build() {
    LoadMap();
    Feature_LinkTypes();
    Place("tree", 2, 2);
    Feature_TakeDamage(&Cell(2, 2), 2, 2, Weapon(4, 7));
    Place("tree", 5, 5);
    Feature_Ignite(5, 5, 0);
    // At 2 ticks a frame, 5 ticks are two whole frames. The tree at (9, 9) comes afterwards, so
    // its sequence is still at the start.
    Tick(5);  // frame 2 of the fire
    Place("tree", 9, 9);
    Feature_Destroy(9, 9, 1);
    Place("rock", 12, 3);
    // Deliberately not the centre of cell (7, 1), which would be pixel 120, 24 at height 40. A
    // load that worked out the position from the cell would be noticed.
    const Vec3i position{100 * 65536, 50 * 65536, 60 * 65536};
    const int16_t angles[3] = {1, 2, -3};
    const int slot = Feature_Place(&Cell(7, 1), Type("stump"), &position, angles, 10);
    F().slots[slot].damage = 33;
  }
  // The same map as a new game loads it for a save, with its types in another order.
  void Reload(OrbaBank* bank) {
    Map_Free();
    TrnDesc d = MakeTrnDesc(0x2000, 16, 16, [](int, int) { return 40; });
    // In the original map tree was 0, rock 1 and stump 2. The new order forces the loader to
    // translate the saved indexes through the saved names.
    d.featureNames = {"rock", "stump", "tree"};
    LoadMap(d, 1);
    Feature_LoadAll(bank);
  }
  // Packs the 16-bit values low byte first, as the saved boxes hold them.
  static std::vector<uint8_t> Record(std::initializer_list<uint16_t> halves) {
    std::vector<uint8_t> r;
    for (uint16_t h : halves) r.insert(r.end(), {uint8_t(h), uint8_t(h >> 8)});
    return r;
  }
  static void Replace(OrbaBank* bank, const char* box, const std::vector<uint8_t>& bytes) {
    bank->SelectAccount("Features");
    bank->SelectBoxByName(box);
    // Goes back to the start of the box, so the new bytes lie over the saved records.
    bank->SeekBox(0);
    bank->WriteBox(bytes.data(), int32_t(bytes.size()));
  }
};

TEST_F(FeatureSaveTest, SavedFeaturesComeBackEqual) {
  Build();
  const int typeCount = F().typeCount;
  const Snapshot before = Take();
  // Taken before Reload, as the slots are replaced there.
  const uint8_t countdown = SlotAt(5, 5).sparkCountdown;
  OrbaBank bank;
  Feature_SaveAll(&bank);
  ASSERT_TRUE(bank.SelectAccount("Features"));
  // The damaged tree and the rock, which counts once for its four cells. The two animating ones
  // are the burning and the reclaimed tree.
  EXPECT_EQ(bank.GetInt("Number of Normal Features", -1), 2);
  EXPECT_EQ(bank.GetInt("Number of Animating Features", -1), 2);
  EXPECT_EQ(bank.GetInt("Number of 3D Features", -1), 1);
  bank.SelectBoxByName("Feature Type Names");
  // One name of 128 bytes for each loaded type, including those that only linking brought in.
  EXPECT_EQ(bank.GetBoxSize(), int32_t(typeCount * 128));
  Reload(&bank);
  EXPECT_EQ(FirstDifference(before, Take(), 16), "");
  EXPECT_TRUE(Burning(5, 5));
  EXPECT_EQ(SlotAt(5, 5).sparkCountdown, countdown & 0xF0);  // rounded down to a multiple of 16
  // Loading the saved features also drops the definitions.
  EXPECT_EQ(F().definitionCount, 0);
}

TEST_F(FeatureSaveTest, TheComparisonNamesTheFirstDifference) {
  Build();
  const Snapshot before = Take();
  // The distance shares its bytes with the origin word, so changing one bit changes the damage
  // stored there.
  Cell(2, 2).originZDistance ^= 1;  // the damaged tree's damage
  EXPECT_EQ(FirstDifference(before, Take(), 16), "cell (2, 2) damage");
}

TEST_F(FeatureSaveTest, HostileRecordsAreSkipped) {
  Build();
  OrbaBank bank;
  Feature_SaveAll(&bank);
  // The index as the save knows it. After Reload the same name has another one.
  const int tree = Type("tree");
  // A flat record is x, z, type and damage. This one is valid, to show that the bad ones after it
  // do not spoil the whole box.
  std::vector<uint8_t> normal = Record({3, 3, uint16_t(tree), 0});  // kept
  // In turn: x just past the 16 cells, z far past them, a type index that does not exist, and a
  // three-dimensional type in a flat record.
  for (const auto& r : {Record({16, 3, uint16_t(tree), 0}), Record({3, 0xFFFF, uint16_t(tree), 0}),
                        Record({4, 4, 200, 0}), Record({5, 5, uint16_t(Type("stump")), 0})})
    normal.insert(normal.end(), r.begin(), r.end());
  // Five bytes where a record takes eight, so it must be left unread.
  normal.insert(normal.end(), {6, 0, 6, 0, 0});  // a short record
  Replace(&bank, "Normal Features", normal);
  std::vector<uint8_t> solid = Record({0xFFF0, 1, uint16_t(Type("stump")), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Replace(&bank, "3D Features", solid);
  // Two more bytes follow the four halves of an animating record. Its type, 9999, is far past the
  // types.
  std::vector<uint8_t> animating = Record({8, 8, 9999, 0});
  animating.insert(animating.end(), {0, 0x30});
  Replace(&bank, "Animating Features", animating);
  Reload(&bank);
  // The index 0 of the save has become the tree of the new order.
  EXPECT_EQ(Feature_GetType(At(3, 3))->name, std::string("tree"));
  // (7, 1) held the stump, whose record was overwritten, so its cell must be empty as well.
  for (auto [x, z] : {std::pair{4, 4}, {5, 5}, {6, 6}, {8, 8}, {15, 3}, {7, 1}}) EXPECT_EQ(At(x, z), -1) << x << "," << z;
}

TEST_F(FeatureSaveTest, WithoutTheNamesEveryIndexIsItself) {
  LoadMap();
  OrbaBank bank;
  // Four records of x, z, type and damage: rock with 9, tree with 4, then a stump and an index of
  // 3, which are both refused. Without saved names the numbers count in the new map's own order.
  Replace(&bank, "Normal Features", Record({1, 1, 0, 9, 7, 7, 2, 4, 5, 5, 1, 0, 3, 3, 3, 0}));
  Reload(&bank);  // types rock, stump, tree
  EXPECT_EQ(At(1, 1), Type("rock"));
  EXPECT_EQ(PlotCell_GetOriginWord(&Cell(1, 1)), 9);
  EXPECT_EQ(At(7, 7), Type("tree"));
  EXPECT_EQ(PlotCell_GetOriginWord(&Cell(7, 7)), 4);
  EXPECT_EQ(At(5, 5), -1);  // a three-dimensional type in a flat record
  EXPECT_EQ(At(3, 3), -1);  // past the types
}

// ---- The demo data -----------------------------------------------------------------------------

TEST(FeatureDemo, TheDemoMapsTreesBurnAndAreReclaimed) {
  // A plain test without the fixture, so it sets up its own game state, trap and data folder
  // before it loads anything.
  Fixture_FreshGameState();
  FatalTrap trap;
  DemoDataFolder data;
  Feature_LoadDefinitions();
  int64_t length = -1;
  void* map = File_LoadWhole("maps\\greenvale.TRN", &length);
  ASSERT_NE(map, nullptr);
  Map_LoadFromMemory(static_cast<const uint8_t*>(map), size_t(length), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
  // The map has been built by now, so the file's bytes can go.
  Mem_Free(map);
  // Linking loads the successor types from the definitions, so they may be freed only afterwards.
  Feature_LinkTypes();
  Feature_FreeDefinitions();
  // Gives an empty name for a cell without a feature, since the type is null there.
  auto name = [](int x, int z) {
    const FeatureType* t = Feature_GetType(Feature_GetIndexAtCell(Map_GetPlotCell(x, z)));
    return std::string(t ? t->name : "");
  };
  EXPECT_EQ(name(32, 30), "metalrock");
  // The diagonal neighbour belongs to the same footprint and leads back to the same type.
  EXPECT_EQ(name(33, 31), "metalrock");
  EXPECT_EQ(name(10, 40), "tree");
  // A burning tree burns out (6 frames of 2 ticks) into its heap.
  Feature_Ignite(10, 40, 0);
  for (int i = 0; i < 12; ++i) Feature_UpdateAll();
  EXPECT_EQ(name(10, 40), "treeheap");
  // A reclaimed tree pays its energy, falls (3 frames of 2 ticks) and leaves nothing.
  Unit unit{};
  const Vec3i at{(12 * 16 + 8) * 65536, 0, (42 * 16 + 8) * 65536};
  ASSERT_EQ(Feature_Reclaim(&unit, &at), 1);
  EXPECT_FLOAT_EQ(unit.account.energy.produced, 50.0f);
  // 3 x 2 = 6 updates: five leave the falling tree in place, and the sixth frees the cell, because
  // there is no type to follow.
  for (int i = 0; i < 5; ++i) Feature_UpdateAll();
  EXPECT_EQ(name(12, 42), "tree");
  Feature_UpdateAll();
  EXPECT_EQ(Map_GetPlotCell(12, 42)->featureCode, kCellFree);
  // The metal rock stands whatever hits it.
  EXPECT_EQ(Feature_Remove(Map_GetPlotCell(32, 30), 0), 0);
  Map_Free();
}

}  // namespace
