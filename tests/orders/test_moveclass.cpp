/*
 * Checks how movement classes are read from a "moveinfo" document into the table that
 * MoveClass_Table returns. The fixture renders class descriptions as text, parses that text and
 * hands the document to MoveClass_ReadAll, so each check covers parsing as well as the limits
 * applied. The table outlives a single test, which is why TearDown frees the maps. Freeing also
 * makes the names unfindable and zeroes the standing thresholds.
 */
#include "orders/moveclass.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/vks.h"
#include "tests/support/unit_fixtures.h"

namespace {

class MoveClassTest : public ::testing::Test {
 protected:
  void TearDown() override { MoveClass_FreeAllMaps(); }
  void Read(const std::vector<MoveClassDesc>& classes) {
    const std::string text = Fixture_MoveInfoVks(classes);
    VksDocument doc;
    Vks_LoadMemory(&doc, text.data(), text.size(), 0, "moveinfo");
    MoveClass_ReadAll(&doc);
  }
};

TEST_F(MoveClassTest, ARecordStartsOpen) {
  MovementClass c;
  MoveClass_Init(&c);
  EXPECT_EQ(c.name, nullptr);
  EXPECT_EQ(c.footprintX, 0);
  EXPECT_EQ(c.maxWaterDepth, 10000);
  EXPECT_EQ(c.minWaterDepth, -10000);
  EXPECT_EQ(c.maxSlope, 255);
  EXPECT_EQ(c.badSlope, 255);
  EXPECT_EQ(c.maxWaterSlope, 255);
  EXPECT_EQ(c.badWaterSlope, 255);
  EXPECT_EQ(c.codes, nullptr);
  EXPECT_EQ(MoveClass_Table()[31].maxWaterDepth, 10000);  // every slot from program start
}

struct SlopeCase {
  int maxSlope, badSlope, maxWaterSlope, badWaterSlope;  // -1: key absent
  int wantMax, wantBad, wantMaxWater, wantBadWater;
};

TEST_F(MoveClassTest, BadSlopesDefaultToHalfTheMaximumThenTheCapsApply) {
  // Row two: half of 200 is 100, then the water maximum of 80 caps both land values. Row three:
  // the given bad slopes 30 and 25 are cut to their own maxima, 10 and 20. In the last row 300
  // keeps its low 8 bits, 44.
  const SlopeCase cases[] = {
      {40, -1, -1, -1, 40, 20, 255, 127},
      {200, -1, 80, -1, 80, 80, 80, 40},
      {10, 30, 20, 25, 10, 10, 20, 20},
      {-1, -1, -1, -1, 255, 127, 255, 127},
      {300, -1, -1, -1, 44, 22, 255, 127},  // 8 bits
  };
  for (const SlopeCase& s : cases) {
    SCOPED_TRACE(s.maxSlope);
    // A slot keeps its values from an earlier read as the defaults of the next.
    MoveClass_FreeAllMaps();
    // Puts the open limit of 255 back, since the row without keys expects 255 and not the 10 and
    // 20 of the row before it.
    MoveClass_Init(&MoveClass_Table()[0]);
    Read({{0, "C", 2, 2, 10, 0, s.maxSlope, s.badSlope, s.maxWaterSlope, s.badWaterSlope}});
    const MovementClass& c = MoveClass_Table()[0];
    EXPECT_EQ(c.maxSlope, s.wantMax);
    EXPECT_EQ(c.badSlope, s.wantBad);
    EXPECT_EQ(c.maxWaterSlope, s.wantMaxWater);
    EXPECT_EQ(c.badWaterSlope, s.wantBadWater);
  }
}

TEST_F(MoveClassTest, ClassesAreFoundByNameInTheirSlots) {
  Read({{0, "Wheels", 2, 3, 20, -5}, {5, "DEMOBIG", 3, 3}});
  const MovementClass* t = MoveClass_Table();
  // Lookup ignores case but needs the whole name: "DEMO" does not find "DEMOBIG".
  EXPECT_EQ(MoveClass_Find("wheels"), &t[0]);
  EXPECT_EQ(MoveClass_Find("demobig"), &t[5]);
  EXPECT_EQ(MoveClass_Find("DEMO"), nullptr);
  EXPECT_EQ(MoveClass_Find(nullptr), nullptr);
  EXPECT_EQ(t[1].name, nullptr);
  EXPECT_EQ(t[0].footprintZ, 3);
  EXPECT_EQ(t[0].maxWaterDepth, 20);
  EXPECT_EQ(t[0].minWaterDepth, -5);
  EXPECT_EQ(t[5].maxWaterDepth, 10000);
  MoveClass_FreeAllMaps();
  EXPECT_EQ(MoveClass_Find("wheels"), nullptr);
}

// The standing threshold is a tick of the game whose maps are freed; the next game starts at 0.
TEST_F(MoveClassTest, FreeingTheMapsForgetsTheStandingThreshold) {
  Read({{0, "Wheels", 2, 2}, {3, "Hover", 3, 3}});
  MoveClass_Table()[0].standingThreshold = 470;
  MoveClass_Table()[3].standingThreshold = 1;
  MoveClass_FreeAllMaps();
  EXPECT_EQ(MoveClass_Table()[0].standingThreshold, 0u);
  EXPECT_EQ(MoveClass_Table()[3].standingThreshold, 0u);
}

}  // namespace

namespace {

struct FootprintCase {
  int readX, readZ, wantX, wantZ;
};

TEST_F(MoveClassTest, ClassFootprintsStayWithinOneTo255Cells) {
  // The clamp has to come before any narrowing: in 8 bits 70000 would become 112 and 256 would
  // become 0.
  const FootprintCase cases[] = {
      {2, 3, 2, 3}, {-3, 0, 1, 1}, {70000, 255, 255, 255}, {256, 1, 255, 1}, {-1, -1, 1, 1}};
  for (const FootprintCase& f : cases) {
    SCOPED_TRACE(f.readX);
    Read({{0, "C", f.readX, f.readZ}});
    EXPECT_EQ(MoveClass_Table()[0].footprintX, f.wantX);
    EXPECT_EQ(MoveClass_Table()[0].footprintZ, f.wantZ);
  }
}

}  // namespace
