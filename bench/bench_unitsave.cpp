// The units account of 5,000 units (10 players x 500 tanks on the demo map, each with two
// orders): saving goal at most 150 ms ("ms"), loading into the emptied array goal at most
// 250 ms. The peers are the account bank's own traffic for the same boxes: writing the same
// bytes and items under the same names (checked first to give the same account) and reading every box
// back by name or key (checked first to read the same number of bytes the save wrote).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_data.h"
#include "tests/support/scenario.h"
#include "tests/support/tempdir.h"
#include "world/unitdeath.h"
#include "world/unitrefs.h"
#include "world/unitsave.h"
#include "world/units.h"

namespace {

constexpr int kPlayers = 10, kPerPlayer = 500;

void BuildWorld() {
  static TempDir dir;
  static const bool written = [] {
    std::vector<FixtureFile> files;
    std::string error;
    return DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error) && Fixture_WriteTree(dir.Path(), files);
  }();
  if (!written) std::abort();
  Files_SetContentRoot(dir.Path());
  Fixture_SetUserDir(dir.File("user"));
  Scenario s;
  s.map = "greenvale";
  s.unitLimit = kPerPlayer;
  for (int p = 0; p < kPlayers; ++p) s.players.push_back({p, p ? 2 : 1, 1000, 1000, 0, 0});
  std::string error;
  if (!Scenario_Load(s, &error)) std::abort();
  Mission_ClearTypes();
  Mission_RegisterTypes();
  const uint16_t tank = uint16_t(UnitType_FindByName("DEMOTANK"));
  const uint8_t wait = Mission_FindType("WAIT"), forAttack = Mission_FindType("WAITFORATTACK");
  for (int p = 0; p < kPlayers; ++p) {
    for (int i = 0; i < kPerPlayer; ++i) {
      const int32_t x = 40 + (i % 25) * 38, z = 40 + (p * 50 + i / 25) * 2;
      Unit* u = Unit_Create(uint8_t(p), tank, x << 16, 0, z << 16, 1, 1, 0);
      if (!u) std::abort();
      Mission_Give(wait, 1, u, nullptr, nullptr, 30 + i, 0);
      Mission_Give(forAttack, 1, u, &g_gameState->units[1 + (p * kPerPlayer + i + 7) % (kPlayers * kPerPlayer)],
                   nullptr, 0, 0);
    }
  }
}

void RemoveAll() {
  for (uint32_t n = 1; n < g_gameState->unitCount; ++n)
    if (g_gameState->units[n].typeIndex) Unit_Kill(&g_gameState->units[n], 8);
}

// The account's boxes as the save left them.
struct Box {
  bool named;
  std::string name;
  uint32_t key;
  std::vector<uint8_t> data;
};
std::vector<Box> BoxesOf(const OrbaBank& bank) {
  std::vector<Box> boxes;
  for (const OrbaAccount& a : bank.Data()->accounts)
    for (const OrbaBox& b : a.boxes) boxes.push_back({b.named != 0, b.name, b.key, b.data});
  return boxes;
}

// The account's items (the missions' type names, the count and the version) in their order.
std::vector<OrbaItem> ItemsOf(const OrbaBank& bank) { return bank.Data()->accounts.front().items; }

void WriteAccount(OrbaBank* bank, const std::vector<Box>& boxes, const std::vector<OrbaItem>& items) {
  bank->SelectAccount(kUnitsAccount);
  for (const Box& b : boxes) {
    if (b.named) {
      bank->SelectBoxByName(b.name.c_str());
    } else {
      bank->SelectBoxByKey(b.key);
    }
    bank->SeekBox(0);
    if (!b.data.empty()) bank->WriteBox(b.data.data(), int32_t(b.data.size()));
  }
  for (const OrbaItem& item : items) {
    if (item.type == ORBA_ITEM_INT) bank->SetInt(item.name.c_str(), item.intValue);
    if (item.type == ORBA_ITEM_DOUBLE) bank->SetDouble(item.name.c_str(), item.doubleValue);
    if (item.type == ORBA_ITEM_STRING) bank->SetString(item.name.c_str(), item.stringValue.c_str());
  }
}

size_t ReadBoxes(OrbaBank* bank, const std::vector<Box>& boxes) {
  bank->SelectAccount(kUnitsAccount);
  size_t total = 0;
  std::vector<uint8_t> buffer;
  for (const Box& b : boxes) {
    const int found = b.named ? bank->FindBoxByName(b.name.c_str(), 0) : bank->FindBoxByKey(b.key, 0);
    if (found < 0) continue;
    if (b.named) {
      bank->SelectBoxByName(b.name.c_str());
    } else {
      bank->SelectBoxByKey(b.key);
    }
    buffer.resize(size_t(bank->GetBoxSize()));
    bank->SeekBox(0);
    if (!buffer.empty()) total += size_t(bank->ReadBox(buffer.data(), int32_t(buffer.size())));
  }
  return total;
}

size_t TotalBytes(const std::vector<Box>& boxes) {
  size_t total = 0;
  for (const Box& b : boxes) total += b.data.size();
  return total;
}

void BM_SaveUnits(benchmark::State& state) {
  BuildWorld();
  OrbaBank saved;
  Unit_SaveAll(&saved);
  const std::vector<Box> boxes = BoxesOf(saved);
  const std::vector<OrbaItem> items = ItemsOf(saved);
  OrbaBank copied;
  WriteAccount(&copied, boxes, items);
  if (copied.AuditText() != saved.AuditText()) {
    state.SkipWithError("the bank's own writes do not give the save's account");
    return;
  }
  bench::SideBySide(
      state,
      [] {
        OrbaBank bank;
        Unit_SaveAll(&bank);
      },
      [&] {
        OrbaBank bank;
        WriteAccount(&bank, boxes, items);
      },
      5);
  state.counters["ms"] = state.counters["us_ours"] / 1000.0;
  Scenario_Free();
}
BENCHMARK(BM_SaveUnits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadUnits(benchmark::State& state) {
  BuildWorld();
  OrbaBank bank;
  Unit_SaveAll(&bank);
  const std::vector<Box> boxes = BoxesOf(bank);
  if (ReadBoxes(&bank, boxes) != TotalBytes(boxes)) {
    state.SkipWithError("the peer does not read the save's bytes");
    return;
  }
  RemoveAll();
  Unit_LoadAll(&bank);
  int live = 0;
  for (uint32_t n = 1; n < g_gameState->unitCount; ++n) live += g_gameState->units[n].typeIndex != 0;
  if (live != kPlayers * kPerPlayer) {
    state.SkipWithError("the load did not restore the units");
    return;
  }
  // Each timed load starts by emptying the array (the silent removal of every unit), so the
  // figure is an upper bound of the load alone.
  bench::SideBySide(
      state,
      [&] {
        RemoveAll();
        Unit_LoadAll(&bank);
      },
      [&] { ReadBoxes(&bank, boxes); }, 5);
  state.counters["ms"] = state.counters["us_ours"] / 1000.0;
  Scenario_Free();
}
BENCHMARK(BM_LoadUnits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
