/*
 * Checks how side definitions and the logo animation travel from content files into the shared
 * game state. A test writes its input with Sides() or Content(), calls the loader, then reads the
 * result through sides(), which refers straight into g_gameState. Content has to be written before
 * the load that should see it. Fatal errors reach these tests as FatalError exceptions, so the
 * exact message can be compared.
 */
#include "world/sides.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "tests/support/data_folder.h"
#include "tests/support/font_builder.h"
#include "tests/support/gamedata_fixtures.h"

namespace {

class SideDataTest : public DataFolderTest {
 protected:
  // Sides and logos are released while the base fixture is still set up; its own teardown comes
  // last.
  void TearDown() override {
    GameData_FreeSideData();
    GameData_FreeLogos();
    DataFolderTest::TearDown();
  }
  SideTable& sides() { return g_gameState->gameData.sides; }
  void Sides(const std::vector<SideDesc>& list) {
    Content("gamedata/sidedata.vks", Fixture_Text(Fixture_SideDataVks(480, list)));
  }
  // Fields other than number and name keep the SideDesc defaults, so a test sets just what it
  // examines.
  static SideDesc Numbered(int n) {
    SideDesc d;
    d.number = n;
    d.name = "Side" + std::to_string(n);
    return d;
  }
};

TEST_F(SideDataTest, RecordsTakeEveryFieldAndTheThirtyRectanglesInOrder) {
  SideDesc d = Numbered(0);
  d.nameprefix = "AB";
  d.commander = "BOSS";
  d.energycolor = 208;
  d.metalcolor = 209;
  d.font = "hud";
  FixtureBytes font = BuildBoxFont(4, 6);
  Content("fonts/hud.FNT", font);
  Sides({d, Numbered(1)});
  GameData_LoadSideData();
  ASSERT_EQ(sides().count, 2);
  const SideData& s = sides().records[0];
  EXPECT_STREQ(s.name, "Side0");
  EXPECT_STREQ(s.nameprefix, "AB");
  EXPECT_STREQ(s.commander, "BOSS");
  EXPECT_EQ(s.energycolor, 208);
  EXPECT_EQ(s.metalcolor, 209);
  EXPECT_EQ(s.sideIndex, 0);
  ASSERT_NE(s.font, nullptr);
  EXPECT_EQ(0, std::memcmp(s.font, font.data(), font.size()));
  // Side 1 names no font, which leaves a null pointer and is no error.
  EXPECT_EQ(sides().records[1].font, nullptr);
  EXPECT_EQ(sides().records[1].sideIndex, 1);
  // rectangle i of side n holds 100 n + 4 i .. + 3; the second reload bar is rectangle 28
  const SideRect& reload2 = sides().records[1].rects[28];
  // With n = 1 and i = 28 the first value is 100 + 4 x 28 = 212.
  EXPECT_EQ(reload2.x1, 100 + 112);
  EXPECT_EQ(reload2.y1, 100 + 113);
  EXPECT_EQ(reload2.x2, 100 + 114);
  EXPECT_EQ(reload2.y2, 100 + 115);
  EXPECT_EQ(s.rects[0].x1, 0);
  // 4 x 22 + 3 = 91.
  EXPECT_EQ(s.rects[22].y2, 91);  // MISSIONTEXT
  EXPECT_STREQ(kSideRectNames[28], "RELOAD2");
}

TEST_F(SideDataTest, SideBlocksMustRunWithoutGaps) {
  Sides({Numbered(0), Numbered(1), Numbered(3)});
  GameData_LoadSideData();
  EXPECT_EQ(sides().count, 2);
  // Side 3 must not slide into slot 2; reading ends at the first missing number.
  EXPECT_STREQ(sides().records[2].name, "");
}

TEST_F(SideDataTest, SixthSideBlockIsIgnored) {
  std::vector<SideDesc> list;
  for (int n = 0; n < 6; ++n) list.push_back(Numbered(n));
  list[5].font = "missing";  // would be fatal if it were read
  Sides(list);
  GameData_LoadSideData();
  EXPECT_EQ(sides().count, kMaxSides);
  EXPECT_STREQ(sides().records[4].name, "Side4");
}

TEST_F(SideDataTest, MissingRectangleIsFatalNamingItAndTheSide) {
  SideDesc d = Numbered(0);
  d.name = "Arm";
  d.omit = {"MISSIONTEXT"};
  Sides({d});
  try {
    GameData_LoadSideData();
    // Reached when the loader returns normally; without it a missing exception would let the test
    // pass.
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    // The message carries the side's name, not its number.
    EXPECT_STREQ(e.what(), "No [MISSIONTEXT] in GAMEDATA/SIDEDATA.VKS for side:Arm");
  }
}

TEST_F(SideDataTest, MissingFontIsFatalWithItsPath) {
  SideDesc d = Numbered(0);
  d.font = "gone";
  Sides({d});
  try {
    GameData_LoadSideData();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    // The bare name "gone" gains the folder and the extension.
    EXPECT_STREQ(e.what(), "fonts\\gone.FNT");
  }
}

TEST_F(SideDataTest, MissingKeysLeaveTheFieldsAsTheyWere) {
  // A missing rectangle block is fatal, so the document supplies one empty block per name and
  // leaves out the other keys.
  Content("gamedata/sidedata.vks", Fixture_Text("[SIDE0]{" + [] {
                                     std::string rects;
                                     for (const char* r : kSideRectNames) rects += std::string("[") + r + "]{}";
                                     return rects;
                                   }() + "}"));
  // Values planted before the load tell a field that is left alone from one that is overwritten.
  std::strcpy(sides().records[0].name, "Kept");
  sides().records[0].energycolor = 5;
  GameData_LoadSideData();
  ASSERT_EQ(sides().count, 1);
  EXPECT_STREQ(sides().records[0].name, "Kept");
  EXPECT_EQ(sides().records[0].energycolor, 0);  // the colours have a default
  EXPECT_EQ(sides().records[0].rects[5].x2, 0);
}

TEST_F(SideDataTest, MissingDocumentGivesNoSides) {
  // The stale count shows that the loader resets it even when there is nothing to read.
  sides().count = 3;
  GameData_LoadSideData();
  EXPECT_EQ(sides().count, 0);
}

TEST_F(SideDataTest, LogosWithTheirSequenceOrNone) {
  // Without the file both pointers stay null and nothing fatal happens.
  GameData_LoadLogos();
  EXPECT_EQ(sides().logos, nullptr);
  EXPECT_EQ(sides().logoSequence, nullptr);
  Content("textures/logos.ANM", Fixture_LogoAnm());
  GameData_LoadLogos();
  ASSERT_NE(sides().logoSequence, nullptr);
  EXPECT_EQ(Anm_SequenceFrameCount(sides().logoSequence), 10);
  GameData_FreeLogos();
  EXPECT_EQ(sides().logos, nullptr);
  EXPECT_EQ(sides().logoSequence, nullptr);
}

}  // namespace
