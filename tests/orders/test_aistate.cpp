#include "orders/aistate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "orders/aiprofile.h"
#include "tests/support/ai_fixture.h"
#include "world/features.h"
#include "world/map.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// Types: 1 GARNET (an armed tank), 2 HOLLOW (a building), 3 IBEX (a builder whose list holds
// 2 and 4), 4 JUNIPER (a building of another side).
class AiState : public ::testing::Test {
 protected:
  AiState() : w({"GARNET", "HOLLOW", "IBEX", "JUNIPER"}) {
    for (int i = 1; i <= 4; ++i) {
      w.Type(i).minwaterdepth = -10000;
      std::snprintf(w.Type(i).side, sizeof w.Type(i).side, "Moss");
    }
    UnitType& tank = w.Type(1);
    tank.flags |= kUnitHasWeapon;
    tank.flags2 |= kUnitCanAttack;
    tank.sightdistance = 400;
    WeaponType& gun = w.combat.Weapon(7);
    gun.range = 500;
    tank.weapons[0] = &gun;
    w.Type(2).bmcode = w.Type(4).bmcode = 0;
    std::snprintf(w.Type(4).side, sizeof w.Type(4).side, "Reed");
    buildList_[0] = 2;
    buildList_[1] = 4;
    w.Type(3).canbuildList = buildList_;
    w.Type(3).canbuildCount = 2;
    w.Type(3).flags |= kUnitBuilder;
    w.Remake();
  }
  AiPlayerState& Ai(int slot) { return w.State(slot); }
  // A unit's weapon as its type gives it, armed and taking its own targets.
  void Arm(Unit* u) {
    u->weapons[0].weaponType = w.Type(1).weapons[0];
    u->weapons[0].flags |= kSlotHasWeapon | kSlotAutoTarget;
  }
  FixtureAiWorld w;
  uint16_t buildList_[kCanBuildMax] = {};
};

Vec3i At(int32_t x, int32_t z) { return Vec3i{x << 16, kFixtureGroundHeight << 16, z << 16}; }

TEST_F(AiState, AScanSeesEnemiesCountsOwnUnitsAndWeighsTheBaseCentre) {
  Ai_Scan(&Ai(1));
  EXPECT_EQ(Ai(1).baseCentre.x, 0) << "no finished units: (0, 0, 0)";
  EXPECT_EQ(Ai(1).baseCentre.z, 0);
  // A building weighs 40, a builder 20: x = (40 x 100 + 20 x 400) / 60 = 200, z the same.
  w.Place(1, 2, 100, 100);
  w.Place(1, 3, 400, 400);
  w.Place(1, 1, 900, 900);  // weighs nothing
  Unit* unfinished = w.Place(1, 2, 960, 960);
  unfinished->buildFractionLeft = 0.5f;
  Unit* seen = w.Place(0, 1, 500, 500);
  Unit* immune = w.Place(0, 1, 520, 500);
  immune->flags |= kUnitFlagImmune;
  Unit* hidden = w.Place(0, 1, 540, 500);
  hidden->activity |= kActivityCloaked;
  hidden->flags |= kUnitFlagOnRadar;
  Ai_Scan(&Ai(1));
  const AiPlayerState& s = Ai(1);
  EXPECT_EQ(s.baseCentre.x, 200 << 16);
  EXPECT_EQ(s.baseCentre.z, 200 << 16);
  EXPECT_EQ(s.baseCentre.y, kFixtureGroundHeight << 16);
  EXPECT_EQ(s.ownCounts[1], 1);
  EXPECT_EQ(s.ownCounts[2], 1) << "the unfinished one is not counted";
  EXPECT_EQ(s.builders, 1);
  EXPECT_EQ(s.enemies, std::vector<Unit*>{seen});
  EXPECT_EQ(s.radarContacts, std::vector<Unit*>{hidden});
  EXPECT_EQ(Ai_GetBaseCentre(&g_gameState->players[1]).x, 200 << 16);
  EXPECT_EQ(Ai_GetOwnCount(&g_gameState->players[1], 2), 1);
  EXPECT_EQ(Ai_GetBuilderCount(&g_gameState->players[1]), 1);
}

TEST_F(AiState, QueriesLookWithinTheirRadiusInWholePixels) {
  Unit* near = w.Place(0, 1, 300, 400);  // 300 pixels from (0, 400)
  w.Place(0, 1, 700, 400);
  Ai_Scan(&Ai(1));
  const Player* p = &g_gameState->players[1];
  std::vector<Unit*> out;
  Ai_CollectTargetsNear(p, At(0, 400), 300, &out);
  EXPECT_EQ(out, std::vector<Unit*>{near});
  const Vec3i west = At(0, 400);
  EXPECT_TRUE(Ai_HasUnitNear(p, &near->position, 0));
  EXPECT_TRUE(Ai_HasUnitNear(p, &west, 300));
  EXPECT_FALSE(Ai_HasUnitNear(p, &west, 299));
  EXPECT_EQ(Ai_ValueNear(p, At(500, 400), 200), 2 * Ai(1).values[1]);
  near->flags |= kUnitFlagDying;
  out.clear();
  Ai_CollectTargetsNear(p, At(0, 400), 300, &out);
  EXPECT_TRUE(out.empty()) << "a dying enemy is no target";
  EXPECT_FALSE(Ai_HasUnitNear(&g_gameState->players[2], &west, 5000)) << "a remote player has no state";
}

TEST_F(AiState, ThePickPrefersAGoodTargetToABadOneWhateverTheDistance) {
  Unit* shooter = w.Place(1, 1, 200, 200);
  Arm(shooter);
  Unit* nearBad = w.Place(0, 2, 240, 200);
  Unit* farGood = w.Place(0, 1, 600, 200);
  uint32_t badSet[kCategoryWords] = {};
  badSet[0] = 1u << 2;  // the building type
  w.Type(1).badTargetCategory[0] = badSet;
  Ai_Scan(&Ai(1));
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Math_SeedRandom(seed);
    EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), farGood) << seed;
  }
  farGood->flags |= kUnitFlagDying;
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), nearBad) << "a bad target when nothing else is near";
  w.Type(1).badTargetCategory[0] = nullptr;
}

TEST_F(AiState, AHumanPlayersPickTakesShootmeTypesUnlessShootAllIsOn) {
  Unit* shooter = w.Place(0, 1, 200, 200);
  Arm(shooter);
  Unit* enemy = w.Place(1, 1, 400, 200);
  Ai_Scan(&Ai(0));
  Math_SeedRandom(9);
  const int32_t first = Math_Random(1000);
  Math_SeedRandom(9);
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), nullptr);
  EXPECT_EQ(Math_Random(1000), first) << "nothing was drawn";
  g_gameState->settings.flags |= kSettingsShootAll;
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), enemy);
  g_gameState->settings.flags &= ~kSettingsShootAll;
  w.Type(1).flags |= kUnitShootMe;
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), enemy);
}

TEST_F(AiState, ThePickSkipsTheUnreachableTheParalysedAndTheNoChaseSet) {
  Unit* shooter = w.Place(1, 1, 200, 200);
  Arm(shooter);
  Unit* enemy = w.Place(0, 1, 450, 200);  // within sight (400) and range (500)
  Ai_Scan(&Ai(1));
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 0), enemy);
  uint32_t noChase[kCategoryWords] = {};
  noChase[0] = 1u << 1;
  w.Type(1).noChaseCategory = noChase;
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 0), nullptr) << "no chase without the weapon's range";
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), enemy) << "the weapon's range may take it";
  w.Type(1).noChaseCategory = nullptr;
  w.combat.Weapon(7).flags |= kWeaponParalyzer;
  enemy->activity |= kActivityParalyzed;
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), nullptr);
  w.combat.Weapon(7).flags &= ~kWeaponParalyzer;
  shooter->weapons[0].weaponType = nullptr;
  EXPECT_EQ(Ai_PickTarget(shooter, 0, 1), nullptr) << "an empty slot reaches nothing";
}

TEST_F(AiState, TheBuildChoiceTakesOnlyTypesOfTheBuildersSide) {
  Player& p = g_gameState->players[1];
  p.energy = p.energyStorage = 1000;
  p.metal = p.metalStorage = 500;
  p.energyProduced = 300;
  p.metalProduced = 10;
  Unit* builder = w.Place(1, 3, 300, 300);
  // With full stores and a rich income the build weight is the base weight: HOLLOW and
  // JUNIPER both 1 x 4 (none owned). The running pick keeps HOLLOW, then takes JUNIPER with
  // rand(8) < 4, half the time; a pick of JUNIPER, of another side, gives 0.
  int hollow = 0, none = 0;
  for (int i = 0; i < 400; ++i) {
    const uint32_t t = Ai_ChooseBuildType(1, builder);
    hollow += t == 2;
    none += t == 0;
    EXPECT_TRUE(t == 2 || t == 0) << t;
  }
  EXPECT_EQ(hollow + none, 400);
  EXPECT_GT(hollow, 100);
  EXPECT_GT(none, 100);
  std::snprintf(w.Type(2).side, sizeof w.Type(2).side, "Reed");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Ai_ChooseBuildType(1, builder), 0u) << "only other sides";
  p.energy = 49;
  std::snprintf(w.Type(2).side, sizeof w.Type(2).side, "Moss");
  EXPECT_EQ(Ai_ChooseBuildType(1, builder), 0u) << "too little energy: every weight is 0";
}

TEST_F(AiState, TheSiteRadiusGrowsByEachFailedSearchAndRestartsAfterASuccess) {
  w.Place(1, 3, 300, 300);
  Ai_Scan(&Ai(1));
  AiPlayerState& s = Ai(1);
  Vec3i site;
  ASSERT_EQ(Ai_FindBuildSite(1, At(300, 300), 2, &site), 1);
  EXPECT_EQ(s.siteRadius, 0);
  // The footprint's centre lies within the first radius (160) of the base centre (the builder)
  // plus half the 2 x 2 footprint and the grid's snap.
  EXPECT_TRUE(Ai_Within(site, At(300, 300), 160 + 16 + 20 * 16)) << (site.x >> 16) << "," << (site.z >> 16);
  EXPECT_EQ((site.x >> 16) % 16, 0) << "an anchor cell x 16 plus half the footprint's 32 pixels";
  w.Type(2).footprintx = w.Type(2).footprintz = 100;  // never fits on a 64 x 64 map
  const int32_t want[] = {160, 320, 480, 640, 800, 960, 1120, 1120};
  for (int32_t r : want) {
    EXPECT_EQ(Ai_FindBuildSite(1, At(300, 300), 2, &site), 0);
    EXPECT_EQ(s.siteRadius, r);
  }
}

TEST_F(AiState, AGridSiteSnapsTheAnchorCellOfTheFootprintAtTheDrawnPoint) {
  w.Place(1, 3, 300, 300);
  Ai_Scan(&Ai(1));
  // A grid of single cells without offset keeps the anchor as it is (and draws no spread).
  Ai(1).landGrid = AiBuildGrid{1, 1, 0, 0, 3};
  w.Type(2).footprintx = w.Type(2).footprintz = 4;
  // The draws of the first try on the open map, which it passes: distance, then direction. The
  // 4 x 4 footprint centred at pixel p is anchored on (p - 32 + 8) / 16, rounded down: a cell
  // or two before the cell under p itself.
  Math_SeedRandom(77);
  const int32_t distance = Ai_Random(160);
  const int angle = Ai_Random(65536);
  const int32_t px = 300 + Math_SinMul(angle, distance), pz = 300 + Math_CosMul(angle, distance);
  Math_SeedRandom(77);
  Vec3i site;
  ASSERT_EQ(Ai_FindBuildSite(1, At(300, 300), 2, &site), 1);
  EXPECT_EQ(site.x >> 16, (px - 24) / 16 * 16 + 32);
  EXPECT_EQ(site.z >> 16, (pz - 24) / 16 * 16 + 32);
}

TEST_F(AiState, ARandomCountBelowTwoDrawsNothing) {
  Math_SeedRandom(5);
  EXPECT_EQ(Ai_Random(-3), 0);
  EXPECT_EQ(Ai_Random(1), 0);
  const int32_t next = Math_Random(1000);
  Math_SeedRandom(5);
  EXPECT_EQ(Math_Random(1000), next);
}

TEST_F(AiState, UpdatesScanEveryThirtiethTick) {
  w.Place(0, 1, 500, 500);
  AiPlayerState& s = Ai(1);
  g_gameState->clock.gameTime = 1;
  Ai_UpdatePlayerAi(1);
  EXPECT_TRUE(s.enemies.empty());
  g_gameState->clock.gameTime = 29;
  Ai_UpdatePlayerAi(1);
  EXPECT_TRUE(s.enemies.empty());
  g_gameState->clock.gameTime = 30;
  Ai_UpdatePlayerAi(1);
  EXPECT_EQ(s.enemies.size(), 1u);
  EXPECT_EQ(s.lastScan, 30);
  Ai_UpdatePlayerAi(5);  // no state: nothing
}

}  // namespace

namespace {

TEST_F(AiState, AnExtractorTakesTheRichestMetalSpotNearTheNearestValidOne) {
  // Feature types: 1 an indestructible deposit, 2 a destructible rock with metal.
  std::vector<FeatureType> features(3);
  features[1].metal = 30;
  features[1].flags = kFeatureIndestructible;
  features[2].metal = 10;
  FeatureState saved = g_gameState->features;
  g_gameState->features.types = features.data();
  g_gameState->features.typeCount = 3;
  // Deposits at cells (13, 13), (25, 13) and (33, 13): squared cell distances 0, 144 and 400
  // from the cell (13, 13) that a 3 x 3 footprint centred on the base centre (232, 232) is
  // anchored on ((232 - 24 + 8) / 16 = 13); the rock at (14, 20) and a further cell at (15, 20).
  struct Spot {
    int x, z;
    uint16_t code;
    uint8_t metal;
  } spots[] = {{13, 13, 1, 5}, {25, 13, 1, 9}, {33, 13, 1, 50}, {14, 20, 2, 90}, {15, 20, kCellFeaturePart, 90}};
  for (const Spot& s : spots) {
    PlotCell* c = Map_GetPlotCell(s.x, s.z);
    c->featureCode = s.code;
    c->metal = s.metal;
  }
  Ai_CollectMapFeatures(1);
  const std::vector<AiMetalSpot>& m = Ai(1).metalSpots;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].x, 13);  // rows in order, cells in order
  EXPECT_EQ(m[1].x, 25);
  EXPECT_EQ(m[2].x, 33);
  EXPECT_EQ(m[0].metal, 30.0f);
  // A 3 x 3 extractor anchors on the spot itself ((3 - 3) / 2 = 0). The nearest valid spot is
  // found at 0; the spot at 144 lies within 0 + 160 and has more metal; the one at 400 is past
  // the cut. Before any mission the uniform level is -1, below every rand(255).
  UnitType& extractor = w.Type(2);
  extractor.extractsmetal = 0.002f;
  extractor.footprintx = extractor.footprintz = 3;
  w.Place(1, 3, 13 * 16 + 24, 13 * 16 + 24);
  Ai_Scan(&Ai(1));
  // The player has explored the whole map, as with mapping off.
  Player& p = g_gameState->players[1];
  Player_ResizeSightBuffer(&p, 64, 64);
  MapState& map = g_gameState->map;
  for (uint32_t i = 0; i < map.mappedBytes / 2; ++i) map.mappedBits[i] |= 1u << 1;
  Vec3i site;
  ASSERT_EQ(Ai_FindBuildSite(1, Ai(1).baseCentre, 2, &site), 1);
  EXPECT_EQ(site.x >> 16, 25 * 16 + 24);
  EXPECT_EQ(site.z >> 16, 13 * 16 + 24);
  // A richer deposit at (4, 5) lies 81 + 64 = 145 from the anchor (13, 13), within the cut of
  // 160; from the plain cell under the centre, (14, 14), it would lie 181 away, past it.
  PlotCell* rich = Map_GetPlotCell(4, 5);
  rich->featureCode = 1;
  rich->metal = 20;
  Ai_CollectMapFeatures(1);
  ASSERT_EQ(Ai_FindBuildSite(1, Ai(1).baseCentre, 2, &site), 1);
  EXPECT_EQ(site.x >> 16, 4 * 16 + 24);
  EXPECT_EQ(site.z >> 16, 5 * 16 + 24);
  rich->featureCode = kCellFree;
  rich->metal = 0;
  for (const Spot& s : spots) {
    PlotCell* c = Map_GetPlotCell(s.x, s.z);
    c->featureCode = kCellFree;
    c->metal = 0;
  }
  g_gameState->features = saved;
  Player_ResizeSightBuffer(&p, 0, 0);
}

}  // namespace

namespace {

TEST_F(AiState, ATargetingFacilityAddsRadarContactsAndActivePadsAreListed) {
  Unit* contact = w.Place(0, 1, 500, 500);
  contact->activity |= kActivityCloaked;  // not seen, only on the radar
  contact->flags |= kUnitFlagOnRadar;
  Unit* facility = w.Place(1, 2, 100, 100);
  w.Type(2).flags |= kUnitIsTargetingUpgrade | kUnitBuilder | kUnitIsAirBase;
  const Player* p = &g_gameState->players[1];
  std::vector<Unit*> out;
  Ai_Scan(&Ai(1));
  Ai_CollectTargetsNear(p, At(500, 500), 50, &out);
  EXPECT_TRUE(out.empty()) << "an inactive facility gives no targeting";
  Ai_CollectAirPadsNear(p, At(100, 100), 50, &out);
  EXPECT_TRUE(out.empty()) << "an inactive pad is no pad";
  facility->activity |= kActivityActive;
  Ai_Scan(&Ai(1));
  EXPECT_EQ(Ai_HasTargeting(p), 1);
  Ai_CollectTargetsNear(p, At(500, 500), 50, &out);
  EXPECT_EQ(out, std::vector<Unit*>{contact});
  out.clear();
  Ai_CollectAirPadsNear(p, At(130, 100), 50, &out);
  EXPECT_EQ(out, std::vector<Unit*>{facility});
  out.clear();
  Ai_CollectAirPadsNear(p, At(300, 100), 50, &out);
  EXPECT_TRUE(out.empty()) << "too far";
  w.Type(2).flags &= ~(kUnitIsTargetingUpgrade | kUnitBuilder | kUnitIsAirBase);
}

}  // namespace
