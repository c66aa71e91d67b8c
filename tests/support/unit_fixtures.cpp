#include "tests/support/unit_fixtures.h"

#include "foundation/bank.h"
#include "foundation/textcase.h"
#include "tests/support/vks_text.h"
#include "world/unittypes.h"

UdfBuilder::UdfBuilder(const std::string& unitname) {
  Set("unitname", unitname).Set("name", unitname).Set("Version", "3.1").Set("Copyright", kUnitCopyrightNotice);
}

UdfBuilder& UdfBuilder::Set(const std::string& key, const std::string& value) {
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
  for (const auto& [checksum, value] : overrides) bank.SetInt(std::to_string(checksum).c_str(), value);
  std::vector<uint8_t> bytes;
  bank.BuildBankBytes("ZK Unit Override", 0, &bytes);
  return bytes;
}

std::string Fixture_MoveInfoVks(const std::vector<MoveClassDesc>& classes) {
  VksWriter w;
  for (const MoveClassDesc& c : classes) {
    w.Open("CLASS" + std::to_string(c.number)).Set("name", c.name);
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
