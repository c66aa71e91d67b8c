// Builds mission description files (maps\<map>.PXM) and campaign files (camps\<name>.VKS) for
// tests and the demo data.
#pragma once
#include <string>
#include <utility>
#include <vector>

using MissionKeys = std::vector<std::pair<std::string, std::string>>;

// One "Schema n" block: its "type", further keys, and one key list per child block of
// "units", "specials" and "features" (a block without children is left out).
struct MissionSchemaDesc {
  std::string type;
  MissionKeys keys;
  std::vector<MissionKeys> units;
  std::vector<MissionKeys> specials;
  std::vector<MissionKeys> features;
};

struct MissionDesc {
  MissionKeys header;  // keys of "GlobalHeader"
  std::vector<MissionSchemaDesc> schemas;
};

// A special at (x, z) pixels: "specialwhat" is the given text ("StartPos1", "StartPos", ...).
MissionKeys Fixture_Special(const std::string& what, int x, int z);
// A schema of the given type with numbered start positions StartPos1.. at the given points.
MissionSchemaDesc Fixture_StartSchema(const std::string& type, const std::vector<std::pair<int, int>>& starts);
// The text of the mission description file.
std::string Fixture_MissionPxm(const MissionDesc& mission);
// The text of a campaign file: a "HEADER" block with the header keys (none when empty), then
// one "MISSION<n>" block per key list, numbered from 0.
std::string Fixture_CampaignVks(const std::vector<MissionKeys>& missions, const MissionKeys& header = {});
