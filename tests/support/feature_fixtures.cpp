#include "tests/support/feature_fixtures.h"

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
  d.keys.insert(d.keys.end(), more.begin(), more.end());
  return d;
}

void Fixture_AddFeatureDefinitions(const std::vector<FeatureDesc>& features) {
  const std::string text = Fixture_FeatureVks(features);
  Feature_AddDefinitions(text.data(), text.size(), "fixture.vks");
}

FixtureBytes Fixture_FeatureAnm(const std::vector<std::pair<std::string, int>>& sequences) {
  std::vector<SolidSequence> solid;
  for (size_t i = 0; i < sequences.size(); ++i)
    solid.push_back({sequences[i].first, sequences[i].second, 4, 4, uint8_t(16 * i + 1), false});
  return Fixture_SolidAnm(solid);
}
