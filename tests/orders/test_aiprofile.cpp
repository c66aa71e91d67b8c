/*
 * Checks how text profiles with plan, weight and limit lines steer what computer players build,
 * and how build values and weights follow from costs, weapons and the economy. Run feeds a text to
 * the profile commands, which change each player's tables of weights, starting at 100, and limits,
 * starting at -1 for none. A plan line decides whether the lines after it take effect, and that
 * decision outlives the text, so the fixture switches it back on around each test. Remake puts the
 * tables back to their start between cases.
 */
#include "orders/aiprofile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "orders/aistate.h"
#include "session/campaign.h"
#include "tests/support/ai_fixture.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// Types 1 ARVEN (armed), 2 BOLDER (metal extractor), 3 CRESS (energy producer); ARVEN and
// BOLDER are in the category HEAVYSET.
class AiProfile : public ::testing::Test {
 protected:
  AiProfile() : w({"ARVEN", "BOLDER", "CRESS"}) {
    UnitType& a = w.Type(1);
    a.flags2 |= kUnitCanAttack;
    a.minwaterdepth = b().minwaterdepth = c().minwaterdepth = -10000;
    WeaponType& gun = w.combat.Weapon(5);
    // The damage, range, costs and energy use set here are the inputs of the sums in the values
    // test, so changing one of them means working those sums out again.
    gun.defaultDamage = 100;
    gun.range = 400;
    a.weapons[0] = &gun;
    a.buildcostmetal = 200;
    a.buildcostenergy = 1000;
    std::snprintf(a.name, sizeof a.name, "Arven Walker");
    b().extractsmetal = 0.001f;
    b().bmcode = 0;
    b().buildcostmetal = 50;
    b().buildcostenergy = 500;
    b().energyuse = 3;
    // A negative energy use makes the type a producer, here of 20.
    c().energyuse = -20;
    // Only these two types have their categories read. CRESS therefore stays outside HEAVYSET and
    // also outside ALL.
    UnitType_ParseCategories(&a, "HEAVYSET");
    UnitType_ParseCategories(&b(), "HEAVYSET");
    UnitType_SetCategoriesActive();
    w.Remake();
    g_gameState->settings.difficulty = 0;
    Ai_SetPlanFlag(1);
  }
  ~AiProfile() override { Ai_SetPlanFlag(1); }
  UnitType& b() { return w.Type(2); }
  UnitType& c() { return w.Type(3); }
  void Run(const char* text) { Ai_RunProfileText(text, std::strlen(text)); }
  AiPlayerState& Ai(int slot) { return w.State(slot); }
  FixtureAiWorld w;
};

TEST_F(AiProfile, PlanLinesChooseTheDifficultiesTheFollowingLinesApplyTo) {
  // Difficulty 0 is easy, 1 medium and 2 hard; a weight of 50 shows that the line took effect and
  // 100 that it was skipped. A plan line matches if one of its words fits, and a later plan
  // replaces the earlier one without reviving lines already skipped, as the last case shows.
  struct Case {
    int difficulty;
    const char* text;
    int weight;
  } cases[] = {
      {0, "plan medium hard\nweight ARVEN 0.5\n", 100},
      {2, "plan medium hard\nweight ARVEN 0.5\n", 50},
      {0, "plan hard any\nweight ARVEN 0.5\n", 50},
      {1, "plan MEDIUM\nweight ARVEN 0.5\n", 50},
      {0, "plan hard\nplan easy\nweight ARVEN 0.5\n", 50},
      {0, "plan hard\nweight ARVEN 0.5\nplan any\nlimit ARVEN 2\n", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.Remake();
    g_gameState->settings.difficulty = c.difficulty;
    Run(c.text);
    EXPECT_EQ(Ai(1).weights[1], c.weight);
  }
  // The flag carries over from the last "plan" into the next text.
  w.Remake();
  // The last case left the difficulty at 0, so this line does not match and switches the following
  // lines off.
  Run("plan hard\n");
  Run("weight ARVEN 0.5\n");
  EXPECT_EQ(Ai(1).weights[1], 100);
  EXPECT_EQ(Ai_GetPlanFlag(), 0);
}

TEST_F(AiProfile, WeightScalesClampsAndFixesNamedTypes) {
  // Weights are percentages kept within 0 to 100, so 1.5 gives 150 and is cut to 100. A line with
  // a category multiplies again each time, 100 to 50 to 25, while a type's first line by name
  // fixes it against later ones, so ARVEN stays at 50 when its line is repeated.
  struct Case {
    const char* text;
    int arven, bolder, cress;
  } cases[] = {
      {"weight ARVEN 1.5\n", 100, 100, 100},
      {"weight ARVEN -1\n", 0, 100, 100},
      {"weight ARVEN 0.333\n", 33, 100, 100},       // 33.3 cut toward zero
      {"weight HEAVYSET 0.5\n", 50, 50, 100},
      {"weight ARVEN 0.5\nweight HEAVYSET 0.5\n", 50, 50, 100},  // the named type is fixed
      {"weight HEAVYSET 0.5\nweight HEAVYSET 0.5\n", 25, 25, 100},
      {"weight ARVEN 0.5\nweight ARVEN 0.5\n", 50, 100, 100},
      {"weight NOWHERE 0.5\nweight ARVEN\nweight\n", 100, 100, 100},  // no type, no factor
      {"weight ALL nan\n", 0, 0, 100},  // ALL holds the types whose categories were read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.Remake();
    Run(c.text);
    EXPECT_EQ(Ai(1).weights[1], c.arven);
    EXPECT_EQ(Ai(1).weights[2], c.bolder);
    EXPECT_EQ(Ai(1).weights[3], c.cress);
    EXPECT_EQ(Ai(0).weights[1], c.arven) << "every player with an army, the human too";
  }
}

TEST_F(AiProfile, LimitActsOnComputerPlayersAndANamedTypeKeepsItsLimit) {
  // The category line comes second and includes ARVEN, but ARVEN's limit was set by name and stays
  // 3; BOLDER takes the 2.
  Run("limit ARVEN 3\nlimit HEAVYSET 2\n");
  EXPECT_EQ(Ai(1).limits[1], 3);
  EXPECT_EQ(Ai(1).limits[2], 2);
  EXPECT_EQ(Ai(1).limits[3], -1);
  EXPECT_EQ(Ai(0).limits[1], -1) << "a human player has no limits";
  // The last argument is the count so far, and one more is allowed while it is below the limit: 2
  // passes a limit of 3, and 3 does not. A limit of -1 lets any count through.
  EXPECT_EQ(Ai_TypeLimitAllows(1, 1, 2), 1);
  EXPECT_EQ(Ai_TypeLimitAllows(1, 1, 3), 0);
  EXPECT_EQ(Ai_TypeLimitAllows(1, 3, 1000), 1);
  EXPECT_EQ(Ai_TypeLimitAllows(1, 0, 0), 0);
  EXPECT_EQ(Ai_TypeLimitAllows(1, 4, 0), 0) << "past the table";
  EXPECT_EQ(Ai_TypeLimitAllows(2, 3, 0), 0) << "a remote player has no state";
}

int g_probeRuns;
void Probe(const CommandArgs&) { ++g_probeRuns; }

TEST_F(AiProfile, AProfileRunsOnlyTheProfileCommands) {
  // Both commands share one handler and differ only in their class, so a count of 1 and not 2
  // comes from the filter on the class.
  Cmd_Register("aiprobeconsole", Probe, 1);
  Cmd_Register("aiprobeprofile", Probe, kAiProfileCommandClass);
  g_probeRuns = 0;
  Run("aiprobeconsole\naiprobeprofile\n");
  EXPECT_EQ(g_probeRuns, 1);
}

TEST_F(AiProfile, ValuesAndBaseWeightsFollowCostsEconomyAndWeapons) {
  // ARVEN: c = 11 + 100 / 40 + 400 / 100 + 5 = 22; e = trunc(trunc(1 + 2) + 2) = 5.
  // BOLDER: c = 1; e = trunc(trunc(11 + 0.5) + 1) = 12. CRESS: c = 1; e = 1 + 10 = 11.
  const AiPlayerState& s = Ai(1);
  // A value is the sum c + e from above: 22 + 5 = 27, 1 + 12 = 13 and 1 + 11 = 12.
  EXPECT_EQ(s.values[1], 27);
  EXPECT_EQ(s.values[2], 13);
  EXPECT_EQ(s.values[3], 12);
  // Base: ARVEN (21) x 4 for none owned = 84; BOLDER (1 + 50) x 4 and CRESS (1 + 50) x 4 cut
  // to 100. Metal need: BOLDER 100 - 1. Energy need: CRESS 5 x 20 = 100.
  const int8_t want[4][3] = {{0, 0, 0}, {84, 0, 0}, {100, 99, 0}, {100, 0, 100}};
  for (int t = 1; t <= 3; ++t)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.baseWeights[size_t(t) * 3 + size_t(k)], want[t][k]) << t << " " << k;
  EXPECT_EQ(s.scanWeights[2], 40) << "a building";
  EXPECT_EQ(s.scanWeights[1], 0);
}

TEST_F(AiProfile, BaseWeightsOfOwnedNavalTransportAndWindTypes) {
  // The base of 21 counts four times with none owned, twice with one and once with two. A naval
  // type triples it, 21 x 3 = 63, and here a depth of 0 already counts as naval, while squad 7 of
  // the army needs more than 0. A wind generator is ruled out entirely below a maximum wind of
  // 2500.
  struct Case {
    const char* what;
    int owned;
    int16_t minWaterDepth;
    bool canLoad;
    float wind;
    int32_t maxWind;
    int base;
  } cases[] = {
      {"none owned", 0, -10000, false, 0, 0, 84},
      {"one owned", 1, -10000, false, 0, 0, 42},
      {"two owned", 2, -10000, false, 0, 0, 21},
      {"naval, two owned", 2, 0, false, 0, 0, 63},
      {"a transport", 0, -10000, true, 0, 0, 0},
      {"wind on a calm map", 0, -10000, false, 10, 2499, 0},
      {"wind on a windy map", 2, -10000, false, 10, 2500, 71},  // 21 + 50 for energy
  };
  g_gameState->wind.strength = 1;  // a wind generator then makes its "windgenerator" a tick
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitType& a = w.Type(1);
    a.minwaterdepth = c.minWaterDepth;
    a.flags2 = (a.flags2 & ~kUnitCanLoad) | (c.canLoad ? kUnitCanLoad : 0);
    a.windgenerator = c.wind;
    g_gameState->map.maxWindSpeed = c.maxWind;
    AiPlayerState& s = Ai(1);
    s.ownCounts[1] = int16_t(c.owned);
    // The weights are computed here and not read live, so the type, the map's wind and the owned
    // count must all be set first. Index 3 below is ARVEN's base, 1 x 3 + 0.
    Ai_ComputeValues(&s);
    EXPECT_EQ(s.baseWeights[3], c.base);
  }
}

TEST_F(AiProfile, TheBuildWeightMixesTheBaseWithTheEconomysNeeds) {
  Player& p = g_gameState->players[1];
  // The shares for metal need m, energy need n and base b add up to 100 and weight the type's
  // three entries, with the sum then divided by 100. For CRESS that is (28 x 100 + 52 x 100) / 100
  // = 80. Stores below 50 energy or 25 metal give 0 whatever the shares are.
  struct Case {
    const char* what;
    float energy, metal, energyProduced, metalProduced;
    uint32_t type;
    int32_t weight;
  } cases[] = {
      {"full stores, rich income: the base weight", 1000, 500, 300, 10, 1, 84},
      {"energy below 50", 49, 500, 300, 10, 1, 0},
      {"metal below 25", 1000, 24, 300, 10, 1, 0},
      // en = 500 x 0.125 + 10 = 72, mn = 20: m = 20, n = 52, b = 28; 28 x 100 + 52 x 100.
      {"half the energy, small income", 500, 500, 100, 4, 3, 80},
      // mn = 100 + 20 (no surplus): m = 100, n = 0, b = 0: the metal need alone.
      {"no metal income", 1000, 500, 300, 0, 2, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.energyStorage = 1000;
    p.metalStorage = 500;
    p.energy = c.energy;
    p.metal = c.metal;
    p.energyProduced = c.energyProduced;
    p.metalProduced = c.metalProduced;
    p.energyUsed = p.metalUsed = 0;
    EXPECT_EQ(Ai_EconomyWeightBonus(1, c.type), c.weight);
  }
  // The last case left no metal income. Going back to the rich figures makes sure the zeros below
  // come from the limit and the game type.
  p.energy = 1000;
  p.metal = 500;
  p.energyProduced = 300;
  p.metalProduced = 10;
  // None is owned, but 0 is not below a limit of 0, so even the first unit is refused.
  Run("limit ARVEN 0\n");
  EXPECT_EQ(Ai_EconomyWeightBonus(1, 1), 0) << "the limit allows none";
  w.Type(3).flags |= kUnitDownloadable;
  Campaign_Create(kGameTypeCampaign);
  EXPECT_EQ(Ai_EconomyWeightBonus(1, 3), 0) << "no downloaded type in a campaign";
  Campaign_Create(kGameTypeSkirmish);
  EXPECT_EQ(Ai_EconomyWeightBonus(1, 3), 100);
  Campaign_Create(kGameTypeNone);
}

TEST_F(AiProfile, TypeTextsRunOncePerComputerPlayerAndActOnEveryPlayer) {
  std::snprintf(w.Type(2).aiWeight, sizeof w.Type(2).aiWeight, "weight BOLDER 0.5");
  std::snprintf(w.Type(3).aiWeight, sizeof w.Type(3).aiWeight, "weight HEAVYSET 0.5");
  std::snprintf(w.Type(3).aiLimit, sizeof w.Type(3).aiLimit, "limit CRESS 4");
  w.Type(2).flags |= kUnitDownloadable;
  w.Type(3).flags |= kUnitDownloadable;
  Ai_SetPlanFlag(0);  // the texts set it to 1 for themselves
  // The pass is made for one player, yet the weight lines it runs change both armies. With several
  // computer players a category line therefore takes effect once per pass, as ARVEN's drop from 50
  // to 25 below shows.
  Ai_ApplyTypeWeightScripts(1);
  Ai_ApplyTypeLimitScripts(1);
  // BOLDER's text fixes its weight at 50 for both armies; CRESS's category text then scales
  // only ARVEN.
  EXPECT_EQ(Ai(1).weights[2], 50);
  EXPECT_EQ(Ai(1).weights[1], 50);
  EXPECT_EQ(Ai(0).weights[1], 50);
  EXPECT_EQ(Ai(1).limits[3], 4);
  // A second computer player's pass runs CRESS's weight text again; BOLDER's is fixed now.
  Ai_ApplyTypeWeightScripts(1);
  EXPECT_EQ(Ai(1).weights[1], 25);
  EXPECT_EQ(Ai(1).weights[2], 50);
}

TEST_F(AiProfile, TheWeightsReportListsEveryTypeWithItsLimitAndWeights) {
  Player& p = g_gameState->players[1];
  std::snprintf(p.name, sizeof p.name, "Tarn");
  // 108000 ticks are an hour, 1800 a minute and 30 a second. The 5 ticks left over are less than a
  // second and do not appear in 01:02:03.
  g_gameState->clock.gameTime = 108000 + 2 * 1800 + 3 * 30 + 5;
  g_gameState->settings.difficulty = 2;
  Run("limit ARVEN 7\nweight CRESS 0.5\n");
  const std::string r = Ai_FormatWeightsReport(1);
  const std::string head = "gametime: '01:02:03'\r\nplayer:   'Tarn' num: 1\r\ncontroller: AI\r\n";
  EXPECT_EQ(r.substr(0, head.size()), head);
  EXPECT_NE(r.find("difficulty: 'HARD'\r\n" + std::string(48, '=') + "\r\n"), std::string::npos);
  EXPECT_NE(r.find("<limit> - <base:baseML:baseEL> : <end result - before economy-based tweaks> - <unit name>\r\n"),
            std::string::npos);
  // ARVEN's base of 84 and its weight of 100 stand side by side and are not multiplied. A limit of
  // -1 is printed as n/a, as in CRESS's row.
  EXPECT_NE(r.find("\r\n   7 -  84 :   0 :   0 = 100 - 'ARVEN\t\t:Arven Walker'\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nn/a  - 100 :   0 : 100 =  50 - 'CRESS\t\t:'\r\n"), std::string::npos) << r;
  EXPECT_EQ(Ai_FormatWeightsReport(2), "") << "no state";
}

}  // namespace

namespace {

TEST_F(AiProfile, MalformedProfileLinesChangeNothingOrStayInRange) {
  // A missing number leaves the table alone, while one that cannot be read counts as 0, so "limit
  // ARVEN" changes nothing but an overlong number forbids the type. A negative limit is stored as
  // it is, words after the number are ignored, and letter case does not matter.
  struct Case {
    const char* text;
    int weight;  // of ARVEN for the computer player
    int32_t limit;
  } cases[] = {
      {"weight ARVEN 1e308\n", 100, -1},
      {"weight ARVEN -1e308\n", 0, -1},
      {"weight ARVEN x\n", 0, -1},  // no number: a factor of 0
      {"limit ARVEN 99999999999999999999\n", 100, 0},  // out of range: no number, 0
      {"limit ARVEN\nweight ARVEN\nplan\nweight ARVEN 0.5\n", 100, -1},  // "plan" with no word: off
      {"limit ARVEN -7 more words\n", 100, -7},
      {"WEIGHT arven 0.5\n", 50, -1},
      {"weight ARVEN 0.5 # a comment\n# weight ARVEN 0\n", 50, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.Remake();
    // The case with a bare "plan" leaves the following lines switched off, which would silence the
    // cases after it.
    Ai_SetPlanFlag(1);
    Run(c.text);
    EXPECT_EQ(Ai(1).weights[1], c.weight);
    EXPECT_EQ(Ai(1).limits[1], c.limit);
  }
  // A word that names no type and no category adds no category.
  const int categories = UnitType_CategoryCount();
  Run("weight NEVERHEARD 0.5\nlimit ALSONEW 2\n");
  EXPECT_EQ(UnitType_CategoryCount(), categories);
  // A text of exactly 64 characters without its terminator runs only those characters.
  w.Remake();
  UnitType& t = w.Type(1);
  t.flags |= kUnitDownloadable;
  // The command is 16 characters long, so 48 spaces fill the field to its full 64. The copy is
  // made with memcpy because snprintf would put a terminator in the last place.
  const std::string text = "weight ARVEN 0.5" + std::string(64 - 16, ' ');
  std::memcpy(t.aiWeight, text.data(), sizeof t.aiWeight);
  Ai_ApplyTypeWeightScripts(1);
  EXPECT_EQ(Ai(1).weights[1], 50);
}

}  // namespace
