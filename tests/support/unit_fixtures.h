// Unit definition files, their override banks and the movement-class file, for the tests and
// the demo data.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/archive_builder.h"

// units\<name>.UDF: one "UNITINFO" block. The default is a usable definition: unitname, name,
// "Version" 3.1 and the copyright notice; any key can be set, replaced or left out.
class UdfBuilder {
 public:
  explicit UdfBuilder(const std::string& unitname);
  UdfBuilder& Set(const std::string& key, const std::string& value);  // replaces a key of that name
  UdfBuilder& Remove(const std::string& key);
  std::string Text() const;
  FixtureBytes Bytes() const;

 private:
  std::vector<std::pair<std::string, std::string>> keys_;
};

// units\<name>.OVR: the bank "ZK Unit Override" whose account "Compatability" holds, for each
// pair, the integer value under the name of the checksum written in decimal.
FixtureBytes Fixture_OvrBank(const std::vector<std::pair<uint32_t, int32_t>>& overrides);

// One class of gamedata\moveinfo.vks; keys left at their sentinel are not written.
struct MoveClassDesc {
  int number = 0;
  std::string name;
  int footprintX = -1, footprintZ = -1;
  int maxWaterDepth = INT32_MIN, minWaterDepth = INT32_MIN;
  int maxSlope = -1, badSlope = -1, maxWaterSlope = -1, badWaterSlope = -1;
};
std::string Fixture_MoveInfoVks(const std::vector<MoveClassDesc>& classes);

// The block "CANBUILD" of gamedata\sidedata.vks: for each builder's unitname, its names as
// "canbuild1", "canbuild2", ...; it may follow the side blocks in the same document.
using CanBuildLists = std::vector<std::pair<std::string, std::vector<std::string>>>;
std::string Fixture_CanBuildVks(const CanBuildLists& lists);

// One block of a build-menu file download\<name>.vks; an empty text or a negative number
// leaves its key out.
struct DownloadEntryDesc {
  std::string unitmenu;  // the builder
  std::string unitname;  // what it can build
  int menu = -1;
  int button = -1;
};
std::string Fixture_DownloadMenuVks(const std::vector<DownloadEntryDesc>& entries);

// objects3d\<name>.K3D for a unit: one piece with one triangle whose top vertex is height pixels
// above the origin.
FixtureBytes Fixture_UnitModel(int32_t heightPixels);
