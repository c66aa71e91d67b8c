/*
 * Turns feature descriptions into document text, feeds that text to the game's feature
 * definitions, and builds solid-colour animations for them. A separate check walks the map in
 * g_gameState row by row and compares its cells with the type and slot tables, stopping at the
 * first mismatch.
 */
#include "tests/support/feature_fixtures.h"

#include "foundation/gamestate.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/vks_text.h"
#include "world/features.h"

std::string Fixture_FeatureVks(const std::vector<FeatureDesc>& features) {
  VksWriter w;
  for (const FeatureDesc& d : features) {
    w.Open(d.name);
    for (const auto& [key, value] : d.keys) w.Set(key, value);
    w.Close();
  }
  return w.Text();
}

FeatureDesc Fixture_PlainFeature(const std::string& name, FixtureKeys more) {
  FeatureDesc d{name, {{"footprintx", "1"}, {"footprintz", "1"}}};
  // Extra keys follow the two footprint keys and replace nothing, so a repeated key is written
  // twice.
  d.keys.insert(d.keys.end(), more.begin(), more.end());
  return d;
}

void Fixture_AddFeatureDefinitions(const std::vector<FeatureDesc>& features) {
  const std::string text = Fixture_FeatureVks(features);
  Feature_AddDefinitions(text.data(), text.size(), "fixture.vks");
}

FixtureBytes Fixture_FeatureAnm(const std::vector<std::pair<std::string, int>>& sequences) {
  // Start colours lie 16 apart: sequence 2 begins at 33, and a sequence of more than 16 frames
  // runs into the next one's colours.
  std::vector<SolidSequence> solid;
  for (size_t i = 0; i < sequences.size(); ++i)
    solid.push_back({sequences[i].first, sequences[i].second, 4, 4, uint8_t(16 * i + 1), false});
  return Fixture_SolidAnm(solid);
}

std::string Fixture_CheckFeatures() {
  const MapState& m = g_gameState->map;
  const FeatureState& f = g_gameState->features;
  for (int z = 0; z < m.heightCells; ++z) {
    for (int x = 0; x < m.widthCells; ++x) {
      const PlotCell* c = Map_GetPlotCell(x, z);
      const std::string at = "cell (" + std::to_string(x) + ", " + std::to_string(z) + "): ";
      if (c->featureCode == kCellFeaturePart) {
        // A further cell stores its distance back to the origin. Cell (7, 5) with distances 2 and
        // 1 leads to (5, 4), whose footprint must then be at least 3 x 2; a footprint of 0 counts
        // as 1.
        const int ox = x - c->originXDistance, oz = z - c->originZDistance;
        const FeatureType* t = Feature_GetType(Feature_GetIndexAtCell(c));
        if (!t || !Map_GetPlotCell(ox, oz) || x - ox >= std::max<int>(t->footprintX, 1) ||
            z - oz >= std::max<int>(t->footprintZ, 1))
          return at + "a further cell without its feature";
        continue;
      }
      // The remaining codes from kCellFirstCode up are not looked up as types, so these cells
      // pass.
      if (c->featureCode >= kCellFirstCode) continue;
      const FeatureType* t = Feature_GetType(c->featureCode);
      if (!t) return at + "an unknown type";
      if (x + t->footprintX > m.widthCells || z + t->footprintZ > m.heightCells) return at + "past the map";
      if (!(c->flags & kCellFlagAnimSlot)) continue;
      const uint16_t s = PlotCell_GetOriginWord(c);
      // The bound must be tested before the word indexes the slot table.
      if (s >= kFeatureSlotCount) return at + "a slot past the table";
      // The slot has to name this very cell, so two cells claiming one slot fail at one of them.
      const FeatureSlot& slot = f.slots[s];
      if (slot.list == kSlotListFree || slot.cellX != x || slot.cellZ != z || slot.type != c->featureCode)
        return at + "a slot that is not its own";
    }
  }
  return "";
}
