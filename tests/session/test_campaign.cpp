#include "session/campaign.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "session/missionfile.h"
#include "tests/support/data_folder.h"
#include "tests/support/vks_text.h"
#include "world/meteor.h"

namespace {

class MissionMeteors : public DataFolderTest {
 protected:
  // Reads a schema block of the given keys (a null value leaves the key out).
  void Read(const char* weapon, const char* radius, const char* density, const char* duration,
            const char* interval) {
    VksWriter w;
    w.Open("Schema 0");
    if (weapon) w.Set("MeteorWeapon", weapon);
    if (radius) w.Set("MeteorRadius", radius);
    if (density) w.Set("MeteorDensity", density);
    if (duration) w.Set("MeteorDuration", duration);
    if (interval) w.Set("MeteorInterval", interval);
    const std::string text = w.Close().Text();
    VksDocument doc;
    Vks_InitDocument(&doc);
    Vks_LoadMemory(&doc, text.data(), text.size(), 0, "mission");
    ASSERT_TRUE(Vks_SelectBlock(&doc, "Schema 0"));
    Campaign_ReadMeteorShower(Vks_GetCursor(&doc));
    Vks_DestroyDocument(&doc);
  }
  const MeteorState& State() const { return g_gameState->meteor; }
};

TEST_F(MissionMeteors, AMissionsShowerIsTakenAndSwitchedOn) {
  Read("METEOR1", "100", "2", "10", "60");
  EXPECT_EQ(State().enabled, 1);
  EXPECT_STREQ(State().weaponName, "METEOR1");
  EXPECT_EQ(State().radius, 100);
  EXPECT_EQ(State().spacing, 15);  // 30 / 2
  EXPECT_EQ(State().duration, 300);
  EXPECT_EQ(State().interval, 1800);
}

TEST_F(MissionMeteors, UnsoundValuesLeaveShowersOff) {
  const struct {
    const char* name;
    const char* weapon;
    const char* density;
    const char* duration;
    const char* interval;
  } cases[] = {
      {"no weapon", nullptr, "2", "10", "60"},
      {"zero density and no defaults file", "METEOR1", "0", "10", "60"},
      {"negative density", "METEOR1", "-2", "10", "60"},
      {"density past the float range", "METEOR1", "1e300", "10", "60"},
      {"not a number", "METEOR1", "nan", "10", "60"},
      {"negative duration", "METEOR1", "2", "-1", "60"},
      {"negative interval", "METEOR1", "2", "10", "-60"},
  };
  for (const auto& c : cases) {
    g_gameState->meteor.enabled = 1;
    Read(c.weapon, "100", c.density, c.duration, c.interval);
    EXPECT_EQ(State().enabled, 0) << c.name;
  }
}

TEST_F(MissionMeteors, AZeroValueTakesTheDefaultsFile) {
  VksWriter w;
  w.Open("Default")
      .Set("MeteorWeapon", "ROCK")
      .Set("MeteorRadius", "250")
      .Set("MeteorDensity", "1.5")
      .Set("MeteorDuration", "2")
      .Set("MeteorInterval", "40");
  Content("gamedata/meteor.vks", Fixture_Text(w.Close().Text()));
  Read("METEOR1", "0", "2", "10", "60");
  EXPECT_EQ(State().enabled, 1);
  EXPECT_STREQ(State().weaponName, "ROCK");
  EXPECT_EQ(State().radius, 250);
  EXPECT_EQ(State().spacing, 20);  // 30 / 1.5
  EXPECT_EQ(State().duration, 60);
}

TEST_F(MissionMeteors, TheRadiusAndTheWeaponNameAreBounded) {
  const std::string longName(40, 'M');
  Read(longName.c_str(), "100000", "2", "10", "60");
  EXPECT_EQ(State().radius, 32767);
  EXPECT_EQ(std::string(State().weaponName), std::string(31, 'M'));
  Read("METEOR1", "-5", "2", "10", "60");
  EXPECT_EQ(State().radius, 0);
}

}  // namespace

namespace {

class StartPositions : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Campaign_Create(kGameTypeSkirmish);
    g_gameState->campaign->specials = {
        {0, 1, 9, 9},                                  // not a start position
        {kMissionSpecialStartPosition, 1, 700, 300},
        {kMissionSpecialStartPosition, 0, -5, 32767},  // the extremes still fit 16.16
        {kMissionSpecialStartPosition, 1, 1, 1},       // a second number 1 is never reached
    };
  }
};

TEST_F(StartPositions, AreCountedByKindAndFoundByTheirFirstIndex) {
  EXPECT_EQ(Campaign_CountStartPositions(), 3);
  Vec3i p{};
  ASSERT_EQ(Campaign_GetStartPosition(&p, 1), 1);
  EXPECT_EQ(p.x, 700 * 65536);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.z, 300 * 65536);
  ASSERT_EQ(Campaign_GetStartPosition(&p, 0), 1);
  EXPECT_EQ(p.x, -5 * 65536);
  EXPECT_EQ(p.z, 32767 * 65536);
  EXPECT_EQ(Campaign_GetStartPosition(&p, 2), 0);
}

}  // namespace
