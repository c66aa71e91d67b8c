/*
 * Produces the text and bytes of small unit data files from plain descriptions. UdfBuilder
 * collects ordered key and value pairs and writes them out on request, while the other functions
 * pass their lists through a VksWriter, a bank or the model builder. Optional fields that hold
 * their unset value are left out of the text, so a test can exercise a reader's defaults.
 */
#include "tests/support/unit_fixtures.h"

#include "foundation/bank.h"
#include "foundation/textcase.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/vks_text.h"
#include "world/unittypes.h"

UdfBuilder::UdfBuilder(const std::string& unitname) {
  // These are only defaults: a later Set replaces them and Remove drops them.
  Set("unitname", unitname).Set("name", unitname).Set("Version", "3.1").Set("Copyright", kUnitCopyrightNotice);
}

UdfBuilder& UdfBuilder::Set(const std::string& key, const std::string& value) {
  // Keys match whatever their case; a replaced value keeps the key's first spelling and its place
  // in the output.
  for (auto& [k, v] : keys_)
    if (Text_EqualsNoCase(k, key)) {
      v = value;
      return *this;
    }
  keys_.push_back({key, value});
  return *this;
}

UdfBuilder& UdfBuilder::Remove(const std::string& key) {
  std::erase_if(keys_, [&](const auto& kv) { return Text_EqualsNoCase(kv.first, key); });
  return *this;
}

std::string UdfBuilder::Text() const {
  VksWriter w;
  w.Open("UNITINFO");
  for (const auto& [k, v] : keys_) w.Set(k, v);
  return w.Close().Text();
}

FixtureBytes UdfBuilder::Bytes() const { return Fixture_Text(Text()); }

FixtureBytes Fixture_OvrBank(const std::vector<std::pair<uint32_t, int32_t>>& overrides) {
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Compatability");
  // Each checksum becomes a decimal key, so 4294967295 is stored under "4294967295".
  for (const auto& [checksum, value] : overrides) bank.SetInt(std::to_string(checksum).c_str(), value);
  std::vector<uint8_t> bytes;
  bank.BuildBankBytes("ZK Unit Override", 0, &bytes);
  return bytes;
}

std::string Fixture_MoveInfoVks(const std::vector<MoveClassDesc>& classes) {
  VksWriter w;
  for (const MoveClassDesc& c : classes) {
    w.Open("CLASS" + std::to_string(c.number)).Set("name", c.name);
    // Writes a field only when it differs from its unset mark. The depths use INT32_MIN for that,
    // so -1 remains a depth that can be written.
    auto put = [&w](const char* key, int v, int unset) {
      if (v != unset) w.Set(key, std::to_string(v));
    };
    put("FootPrintX", c.footprintX, -1);
    put("FootPrintZ", c.footprintZ, -1);
    put("maxwaterdepth", c.maxWaterDepth, INT32_MIN);
    put("minwaterdepth", c.minWaterDepth, INT32_MIN);
    put("maxslope", c.maxSlope, -1);
    put("badslope", c.badSlope, -1);
    put("maxwaterslope", c.maxWaterSlope, -1);
    put("badwaterslope", c.badWaterSlope, -1);
    w.Close();
  }
  return w.Text();
}

std::string Fixture_CanBuildVks(const CanBuildLists& lists) {
  VksWriter w;
  w.Open("CANBUILD");
  for (const auto& [builder, names] : lists) {
    w.Open(builder);
    // The keys count from 1 within each builder's block: names[0] is written as canbuild1.
    for (size_t i = 0; i < names.size(); ++i) w.Set("canbuild" + std::to_string(i + 1), names[i]);
    w.Close();
  }
  return w.Close().Text();
}

std::string Fixture_DownloadMenuVks(const std::vector<DownloadEntryDesc>& entries) {
  VksWriter w;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DownloadEntryDesc& e = entries[i];
    // The number follows the position in the list, so an entry with no fields set still takes its
    // number and gives an empty block.
    w.Open("MENUENTRY" + std::to_string(i + 1));
    if (!e.unitmenu.empty()) w.Set("UNITMENU", e.unitmenu);
    if (e.menu >= 0) w.Set("MENU", std::to_string(e.menu));
    if (e.button >= 0) w.Set("BUTTON", std::to_string(e.button));
    if (!e.unitname.empty()) w.Set("UNITNAME", e.unitname);
    w.Close();
  }
  return w.Text();
}

FixtureBytes Fixture_UnitModel(int32_t heightPixels) {
  K3dPieceDesc piece;
  piece.name = "base";
  // One upright triangle, flat in z, with its base on y = 0. The apex is scaled by 65536, so a
  // height of 10 gives 655360; heights must stay below 32768 to fit in 32 bits.
  piece.vertices = {{-65536, 0, 0}, {65536, 0, 0}, {0, heightPixels * 65536, 0}};
  piece.primitives = {{5, {0, 1, 2}, "", 0}};
  return BuildK3dFile({piece});
}
