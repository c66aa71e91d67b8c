/*
 * Keeps the energy and metal books of units and players and settles them against a player's stock.
 * Between steps, callers add to the produced, requested and accepted fields of an account.
 * Economy_UpdatePlayer then books its units, sums the accounts, pays the sums from the stock and
 * hands the served ratios back, so that unpaid demand becomes the accounts' shortage. That
 * shortage makes later Use calls fail until a step clears it, which throttles spending. The Take
 * calls bypass this cycle and pay from the stock at once.
 */
#include "world/economy.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "foundation/bank.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "world/unitupdate.h"

void Economy_InitAccount(ResourceAccount* account, int playerNumber) {
  *account = ResourceAccount{};
  // A number outside the player records leaves the owner null; Holds then refuses each Take call
  // on the account.
  if (playerNumber >= 0 && playerNumber < kPlayerRecords) account->owner = &g_gameState->players[playerNumber];
}

int Economy_UseEnergy(ResourceAccount* account, float amount) {
  account->energy.requested += amount;
  // A refused amount stays in requested, so the player's usage figures show the full demand, while
  // accepted holds only what the step has to pay for.
  if (account->energy.shortage > 0) return 0;
  account->energy.accepted += amount;
  return 1;
}

int Economy_UseResources(ResourceAccount* account, float energy, float metal) {
  account->energy.requested += energy;
  account->metal.requested += metal;
  // Both amounts are accepted or neither: a shortage of metal alone also keeps the energy from
  // being accepted.
  if (account->energy.shortage > 0 || account->metal.shortage > 0) return 0;
  account->energy.accepted += energy;
  account->metal.accepted += metal;
  return 1;
}

namespace {

// Pairs a player's stock with the matching account half through member pointers, so that Holds and
// Take serve both resources.
struct Resource {
  float Player::*stock;
  ResourceHalf ResourceAccount::*half;
};
constexpr Resource kEnergy = {&Player::energy, &ResourceAccount::energy};
constexpr Resource kMetal = {&Player::metal, &ResourceAccount::metal};

bool Holds(const ResourceAccount* account, Resource r, float amount) {
  return account && account->owner && account->owner->*r.stock >= amount;
}

// Call only after Holds has agreed, since the owner is not checked here. The amount is not added
// to accepted: it has already left the stock, and the step would charge it a second time.
void Take(ResourceAccount* account, Resource r, float amount) {
  account->owner->*r.stock -= amount;
  (account->*r.half).requested += amount;
}

int TakeOne(ResourceAccount* account, Resource r, float amount) {
  if (!Holds(account, r, amount)) return 0;
  Take(account, r, amount);
  return 1;
}

}  // namespace

int Economy_TakeEnergy(ResourceAccount* account, float amount) { return TakeOne(account, kEnergy, amount); }
int Economy_TakeMetal(ResourceAccount* account, float amount) { return TakeOne(account, kMetal, amount); }

int Economy_TakeResources(ResourceAccount* account, float energy, float metal) {
  // Both stocks are checked before either is touched, so a refusal leaves nothing half paid.
  if (!Holds(account, kEnergy, energy) || !Holds(account, kMetal, metal)) return 0;
  Take(account, kEnergy, energy);
  Take(account, kMetal, metal);
  return 1;
}

// --- the saved box ---------------------------------------------------------------------------

namespace {

void BoxName(const Unit* unit, char (&name)[16]) {
  std::snprintf(name, sizeof name, "u%04xacc", unsigned(unit->unitNumber));
}

// Fixes the order of the six floats in the saved box. Saving and loading both use it, so a new
// order here would misread existing saves.
float* HalfField(ResourceHalf* half, int i) {
  float* fields[6] = {&half->produced,  &half->requested,    &half->accepted,
                      &half->shortage,  &half->producedLast, &half->requestedLast};
  return fields[i];
}

}  // namespace

void Economy_SaveAccount(const ResourceAccount* account, const Unit* unit, OrbaBank* bank) {
  uint8_t bytes[kAccountBoxSize];
  ResourceHalf halves[2] = {account->energy, account->metal};
  for (int h = 0; h < 2; ++h) {
    for (int i = 0; i < 6; ++i) {
      const uint32_t v = std::bit_cast<uint32_t>(*HalfField(&halves[h], i));
      // Low byte first at h * 24 + i * 4 + b: the accepted field of the metal half (h 1, i 2)
      // fills bytes 32 to 35.
      for (int b = 0; b < 4; ++b) bytes[h * 24 + i * 4 + b] = uint8_t(v >> (8 * b));
    }
  }
  char name[16];
  BoxName(unit, name);
  bank->SelectBoxByName(name);
  bank->SeekBox(0);
  bank->WriteBox(bytes, kAccountBoxSize);
}

void Economy_LoadAccount(ResourceAccount* account, const Unit* unit, OrbaBank* bank) {
  char name[16];
  BoxName(unit, name);
  if (bank->FindBoxByName(name, 0) < 0) return;
  bank->SelectBoxByName(name);
  if (bank->GetBoxSize() != kAccountBoxSize) return;
  uint8_t bytes[kAccountBoxSize];
  bank->SeekBox(0);
  // The box is read in full before the first field changes, so a short read leaves the account as
  // it was.
  if (bank->ReadBox(bytes, kAccountBoxSize) != kAccountBoxSize) return;
  ResourceHalf* halves[2] = {&account->energy, &account->metal};
  for (int h = 0; h < 2; ++h) {
    for (int i = 0; i < 6; ++i) {
      uint32_t v = 0;
      for (int b = 0; b < 4; ++b) v |= uint32_t(bytes[h * 24 + i * 4 + b]) << (8 * b);
      const float f = std::bit_cast<float>(v);
      // An infinity or NaN would spread through the step's sums into every account.
      *HalfField(halves[h], i) = std::isfinite(f) ? f : 0.0f;
    }
  }
}

// --- the economy step ------------------------------------------------------------------------

namespace {

struct Sums {
  float produced, requested, accepted, shortage;
};

void AddHalf(Sums* s, const ResourceHalf& h) {
  s->produced += h.produced;
  s->requested += h.requested;
  s->accepted += h.accepted;
  s->shortage += h.shortage;
}

// Energy requested by a unit that runs; accepted only without a shortage. Whether it was.
bool Request(ResourceHalf* energy, float use) {
  energy->requested += use;
  if (energy->shortage > 0) return false;
  energy->accepted += use;
  return true;
}

// What the step reads of the world, once.
struct StepInputs {
  float k;  // the player's handicap
  float wind, tidal;
  int32_t gameTime;
};

// Production, requests, make and storage of one unit, then its cloak.
void BookUnit(Unit* u, Player* player, const StepInputs& in) {
  const float k = in.k;
  const UnitType* t = u->type;
  ResourceHalf& e = u->account.energy;
  ResourceHalf& m = u->account.metal;
  const bool on = u->activity & kActivityActive;
  const bool moving = u->flags & kUnitFlagMoveRateMask;
  if ((u->flags & kUnitFlagBuilding) && on) {
    // Stays false for a negative energyuse, which is booked as production instead: -20 at a
    // handicap of 0.5 adds 10. A use of 0 still goes through Request and is refused during a
    // shortage.
    bool powered = false;
    if (t->energyuse >= 0)
      powered = Request(&e, t->energyuse);
    else
      e.produced += -t->energyuse * k;
    // The first matching branch wins, so a type yields from one of these sources only. Extractors
    // and metal makers need their energy accepted; wind and tidal generators do not.
    if (t->extractsmetal > 0) {
      if (powered) m.produced += u->extractionRate * k;
    } else if (t->makesmetal) {
      if (powered) m.produced += float(t->makesmetal) * k;
    } else if (t->windgenerator > 0) {
      e.produced += in.wind * t->windgenerator * k;
    } else if (t->tidalgenerator > 0) {
      e.produced += in.tidal * t->tidalgenerator * k;
    }
  } else if (on || moving) {
    if (t->energyuse >= 0)
      Request(&e, t->energyuse);
    else
      e.produced += -t->energyuse * k;
  }
  // An unfinished unit gives neither steady income nor storage.
  if (u->buildFractionLeft == 0.0f) {
    e.produced += t->energymake * k;
    m.produced += t->metalmake * k;
    player->energyStorage += t->energystorage;
    player->metalStorage += t->metalstorage;
  }
  if (player->controller == kControllerRemote) return;
  const bool wanted = u->flags & kUnitFlagCloakWanted;
  if (!wanted && !(u->activity & kActivityCloaked)) return;  // off already: nothing to switch
  int cloak = 0;
  if (wanted && !(u->flags & kUnitFlagEnemyNear) && u->cloakBlockTime <= in.gameTime) {
    const int32_t cost = Math_TruncToInt32(moving ? t->cloakcostmoving : t->cloakcost);
    // The cloak is paid from the stock at once and booked only as requested, so the step does not
    // charge it again. If the stock is too small, cloak stays 0 and the call below switches an
    // active cloak off.
    if (float(cost) <= player->energy) {
      player->energy -= float(cost);
      e.requested += float(cost);
      cloak = 1;
    }
  }
  Unit_SetActivityFlags(u, kActivityCloaked, cloak);
}

// Serves the sum from what is available, giving its ratio. The available amount is never
// below 0 here, so the sum divided by always exceeds 0.
float Serve(float* available, float sum) {
  if (sum <= *available) {
    *available -= sum;
    return 1.0f;
  }
  // With 30 available and a sum of 40 the ratio is 0.75, and nothing is left for the next call.
  const float ratio = *available / sum;
  *available = 0.0f;
  return ratio;
}

struct Ratios {
  float shortage, accepted;
};

// Serves one resource and caps the stock at the storage. Gifts, files and unit types can bring
// negative amounts: the available amount and the storage are taken as at least 0, which
// changes nothing for sound figures.
Ratios ServeResource(float* stock, float storage, double* wasted, const Sums& s) {
  float available = *stock + s.produced;
  // The negated test also catches a NaN, which a plain "less than 0" would let through.
  if (!(available >= 0.0f)) available = 0.0f;
  if (!(storage >= 0.0f)) storage = 0.0f;
  Ratios r;
  // Older shortages are served before new demand. A stock of 10 with 20 produced pays a shortage
  // of 20 in full, then a demand of 40 at a ratio of 0.25.
  r.shortage = Serve(&available, s.shortage);
  r.accepted = Serve(&available, s.accepted);
  *stock = available;
  // The cap comes after serving, so one step can spend more than the storage could hold; only what
  // remains above it is wasted.
  if (available > storage) {
    *stock = storage;
    *wasted += available - storage;
  }
  return r;
}

// The step's own rollover; the same as Economy_RollOverHalf in exact arithmetic, but in the
// step's order of operations.
void RollOver(ResourceHalf* h, Ratios r) {
  h->producedLast = h->produced;
  h->requestedLast = h->requested;
  // The unpaid parts of both kinds merge into one shortage: 40 accepted at 0.25 and a shortage of
  // 20 at 1 leave 30. This must be worked out before accepted is cleared below.
  h->shortage = h->accepted * (1.0f - r.accepted) + h->shortage * (1.0f - r.shortage);
  h->produced = h->requested = h->accepted = 0.0f;
}

void RollOverAccount(ResourceAccount* a, Ratios energy, Ratios metal) {
  RollOver(&a->energy, energy);
  RollOver(&a->metal, metal);
}

bool Exists(const Unit* u) { return (u->flags & kUnitFlagExists) && u->type; }

}  // namespace

void Economy_UpdatePlayer(Player* player) {
  // BookUnit adds up the storage anew from the finished units, so it has to start at 0.
  player->energyStorage = 0.0f;
  player->metalStorage = 0.0f;
  Sums energy = {}, metal = {};
  const StepInputs in = {Economy_GetHandicap(player), g_gameState->wind.strength, g_gameState->map.tidalStrength,
                         g_gameState->clock.gameTime};
  Unit* first = player->firstUnit;
  Unit* last = first ? player->lastUnit : nullptr;
  // The ratios are known only when the sums are complete, hence a first walk that books and adds
  // up and a second that rolls the accounts over.
  for (Unit* u = first; u && u <= last; ++u) {
    if (!Exists(u)) continue;
    BookUnit(u, player, in);
    AddHalf(&energy, u->account.energy);
    AddHalf(&metal, u->account.metal);
  }
  if (player->account) {
    AddHalf(&energy, player->account->energy);
    AddHalf(&metal, player->account->metal);
  }
  if (player->flags & kPlayerAddStorage) {
    player->energyStorage += player->baseEnergyStorage;
    player->metalStorage += player->baseMetalStorage;
  }
  player->energyProduced = energy.produced;
  // Used means asked for, whether or not the stock can pay for it.
  player->energyUsed = energy.requested;
  player->metalProduced = metal.produced;
  player->metalUsed = metal.requested;
  player->totalEnergyProduced += energy.produced;
  player->totalEnergyConsumed += energy.requested;
  player->totalMetalProduced += metal.produced;
  player->totalMetalConsumed += metal.requested;
  // Must follow the storage additions above, because the stock is capped at the finished storage.
  const Ratios e = ServeResource(&player->energy, player->energyStorage, &player->energyWasted, energy);
  const Ratios m = ServeResource(&player->metal, player->metalStorage, &player->metalWasted, metal);
  for (Unit* u = first; u && u <= last; ++u)
    if (Exists(u)) RollOverAccount(&u->account, e, m);
  if (player->account) RollOverAccount(player->account, e, m);
}

void Economy_RollOverHalf(ResourceHalf* half, float shortageRatio, float acceptedRatio) {
  half->producedLast = half->produced;
  half->requestedLast = half->requested;
  half->produced = half->requested = 0.0f;
  // Served parts are subtracted: a shortage of 20 at 0.5 and 40 accepted at 0.25 leave 10 + 30 =
  // 40.
  half->shortage = half->shortage - half->shortage * shortageRatio + (half->accepted - half->accepted * acceptedRatio);
  half->accepted = 0.0f;
}

float Economy_GetHandicap(const Player* player) {
  if (player->controller != kControllerComputer) return 1.0f;
  switch (g_gameState->settings.difficulty) {
    case 0: return 0.5f;
    case 1: return 0.7f;
    default: return 1.0f;
  }
}
