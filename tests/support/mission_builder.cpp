/*
 * Writes mission and campaign descriptions as VKS text through a VksWriter. Each builder opens a
 * block, writes its keys in the order given and closes it before the next sibling, with Keys and
 * Children doing the repeated parts. Opens and closes must pair up, since they decide how the
 * blocks nest.
 */
#include "tests/support/mission_builder.h"

#include "tests/support/vks_text.h"

namespace {

void Keys(VksWriter& w, const MissionKeys& keys) {
  for (const auto& [key, value] : keys) w.Set(key, value);
}

void Children(VksWriter& w, const char* block, const char* child, const std::vector<MissionKeys>& list) {
  if (list.empty()) return;
  w.Open(block);
  for (size_t i = 0; i < list.size(); ++i) {
    // Children are numbered from 0, so the units block holds unit0, unit1 and so on.
    w.Open(child + std::to_string(i));
    Keys(w, list[i]);
    w.Close();
  }
  w.Close();
}

}  // namespace

MissionKeys Fixture_Special(const std::string& what, int x, int z) {
  return {{"specialwhat", what}, {"XPos", std::to_string(x)}, {"ZPos", std::to_string(z)}};
}

MissionSchemaDesc Fixture_StartSchema(const std::string& type, const std::vector<std::pair<int, int>>& starts) {
  MissionSchemaDesc s;
  s.type = type;
  // Start positions count from 1, although the special blocks that hold them count from 0:
  // StartPos1 lands in special0.
  for (size_t i = 0; i < starts.size(); ++i)
    s.specials.push_back(Fixture_Special("StartPos" + std::to_string(i + 1), starts[i].first, starts[i].second));
  return s;
}

std::string Fixture_MissionPxm(const MissionDesc& mission) {
  VksWriter w;
  w.Open("GlobalHeader");
  Keys(w, mission.header);
  for (size_t i = 0; i < mission.schemas.size(); ++i) {
    const MissionSchemaDesc& s = mission.schemas[i];
    w.Open("Schema " + std::to_string(i));
    w.Set("type", s.type);
    Keys(w, s.keys);
    Children(w, "units", "unit", s.units);
    Children(w, "specials", "special", s.specials);
    Children(w, "features", "feature", s.features);
    w.Close();
  }
  // This closes GlobalHeader, which stayed open so that the schemas nest inside it.
  return w.Close().Text();
}

std::string Fixture_CampaignVks(const std::vector<MissionKeys>& missions, const MissionKeys& header) {
  VksWriter w;
  if (!header.empty()) {
    w.Open("HEADER");
    Keys(w, header);
    w.Close();
  }
  for (size_t i = 0; i < missions.size(); ++i) {
    w.Open("MISSION" + std::to_string(i));
    Keys(w, missions[i]);
    w.Close();
  }
  return w.Text();
}
