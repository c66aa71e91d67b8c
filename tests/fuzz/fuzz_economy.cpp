// Feeds arbitrary bytes as a unit's saved account box: a box that is not 48 bytes leaves the
// account exactly as it was, any other loads with every value finite; an economy step on the
// loaded account then leaves the stock finite and not negative and the account finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "tests/support/economy_fixture.h"
#include "world/economy.h"

namespace {

bool Finite(const ResourceHalf& h) {
  const float v[6] = {h.produced, h.requested, h.accepted, h.shortage, h.producedLast, h.requestedLast};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EconomyWorld w(1, 1);  // one game state for the run; the figures are set afresh
  Player& p = w.player(0);
  p.energy = 100.0f;
  p.metal = 100.0f;
  p.flags = kPlayerAddStorage;
  p.baseEnergyStorage = 1000.0f;
  p.baseMetalStorage = 1000.0f;
  Unit& u = w.building(0, 0, 5.0f);
  u.account.energy = {1, 2, 3, 4, 5, 6};
  u.account.metal = {7, 8, 9, 10, 11, 12};
  const ResourceAccount before = u.account;
  OrbaBank bank;
  bank.SelectAccount("Units");
  bank.SelectBoxByName("u0001acc");
  if (size) bank.WriteBox(data, int32_t(size));
  Economy_LoadAccount(&u.account, &u, &bank);
  if (size != size_t(kAccountBoxSize)) {
    if (std::memcmp(&u.account, &before, sizeof before) != 0) std::abort();
    return 0;
  }
  if (u.account.owner != &p || !Finite(u.account.energy) || !Finite(u.account.metal)) std::abort();
  w.Step();
  if (!std::isfinite(p.energy) || !std::isfinite(p.metal) || p.energy < 0 || p.metal < 0) std::abort();
  if (!Finite(u.account.energy) || !Finite(u.account.metal)) std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  ResourceAccount a{};
  a.energy = {1.0f, 2.5f, 0.25f, 100.0f, -3.0f, 7.0f};
  a.metal = {0.5f, 0.0f, 12.0f, 1e-3f, 65536.0f, -2.5f};
  Unit u;
  u.typeIndex = 1;
  u.unitNumber = 1;
  OrbaBank bank;
  bank.SelectAccount("Units");
  Economy_SaveAccount(&a, &u, &bank);
  for (const OrbaBox& box : bank.Data()->accounts[0].boxes) seeds->push_back(box.data);
  return seeds->size();
}
