/*
 * Keeps what a player's computer logic knows and answers questions from it. Ai_CreatePlayerAi puts
 * a state in the slot table, Ai_CollectMapFeatures fills its metal spots, and Ai_UpdatePlayerAi
 * rescans the units at intervals. The queries read the lists of the last scan instead of the whole
 * unit table, so their answers can be out of date, and several test the units again. Build choice,
 * site search and target pick draw from the shared game-logic generator, so the number and order
 * of draws are part of the behaviour.
 */
#include "orders/aistate.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "orders/aiprofile.h"
#include "orders/movegoal.h"
#include "session/campaign.h"
#include "world/ballistics.h"
#include "world/features.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr int32_t kCellPixels = 16;
constexpr int32_t kLandMargin = 3;
constexpr int32_t kWaterMargin = 6;

GameState& Gs() { return *g_gameState; }

// The slot of the player with that player number (the slot itself when none claims it).
int SlotOfNumber(int playerNumber) {
  // The fallback may hand back a number that is no valid slot; create and destroy test the range
  // before indexing, and Ai_GetState does it for the site search.
  for (int slot = 0; slot < kPlayerSlots; ++slot)
    if (Gs().players[slot].playerNumber == playerNumber) return slot;
  return playerNumber;
}

// Spacing is drawn before the offset, which depends on it. The land grid gets an X spacing of
// 11..20 and a Z spacing of 11..13, the water grid 14..33 and 14..16. An offset lies about half a
// step to either side: a spacing of 11 gives -5..5.
AiBuildGrid DrawGrid(int32_t spreadX, int32_t baseX, int32_t baseZ, int32_t margin) {
  AiBuildGrid g;
  g.spacingX = int16_t(Ai_Random(spreadX) + baseX);
  g.spacingZ = int16_t(Ai_Random(3) + baseZ);
  g.offsetX = int16_t(Ai_Random(g.spacingX) - g.spacingX / 2);
  g.offsetZ = int16_t(Ai_Random(g.spacingZ) - g.spacingZ / 2);
  g.margin = margin;
  return g;
}

const UnitType* TypeOf(uint32_t type) {
  // Type 0 stands for no type and gives null. Clamping a negative count to 0 keeps the unsigned
  // cast from turning it into a huge limit.
  return type && type < uint32_t(std::max(Gs().unitTypes.count, 0)) ? &Gs().unitTypes.types[type] : nullptr;
}

// The metal of the footprint at the anchor, as the last site test left it.
int32_t SiteMetal() { return Map_GetBuildSiteMetal(); }

// Takes the spots in reach from near to far and tests each for building. After the first usable
// one it looks only a little further for a richer one.
bool SearchMetalSpots(AiPlayerState* s, const UnitType& t, const Vec3i& centre, int32_t radius, int16_t* outX,
                      int16_t* outZ) {
  // The cell the type's footprint would be anchored on with its centre there.
  const int64_t cx = Move_AnchorCell(centre.x, t.footprintx), cz = Move_AnchorCell(centre.z, t.footprintz);
  const int64_t reach = int64_t(radius) * 4;
  struct Candidate {
    int64_t distance;
    size_t index;
  };
  std::vector<Candidate> near;
  for (size_t i = 0; i < s->metalSpots.size(); ++i) {
    const int64_t dx = s->metalSpots[i].x - cx, dz = s->metalSpots[i].z - cz;
    const int64_t d = dx * dx + dz * dz;
    if (d <= reach * reach) near.push_back({d, i});
  }
  // The stable sort keeps spots at equal distance in their map order, so the result does not
  // depend on the sort's implementation.
  std::stable_sort(near.begin(), near.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  bool found = false;
  int64_t foundAt = 0;
  int32_t best = 0;
  for (const Candidate& c : near) {
    // Distances are squared cells. With the first usable spot at 100 (10 cells away), the search
    // goes on up to 260, about 16 cells.
    if (found && c.distance > foundAt + kAiSiteRadiusStep) break;
    const AiMetalSpot& spot = s->metalSpots[c.index];
    // Centres the footprint on a deposit taken as 3 cells wide: a footprint of 3 is anchored on
    // the spot itself, one of 5 a cell before it.
    const int16_t ax = int16_t(spot.x - (t.footprintx - 3) / 2), az = int16_t(spot.z - (t.footprintz - 3) / 2);
    if (!Map_CanBuildAt(&t, ax, az, 0, s->player)) continue;
    // Must directly follow the site test, which leaves the metal value read here.
    const int32_t metal = SiteMetal();
    if (!found) foundAt = c.distance;
    // The strict comparison keeps the nearer spot when the metal is equal.
    if (!found || metal > best) {
      best = metal;
      *outX = ax;
      *outZ = az;
    }
    found = true;
  }
  return found;
}

// The anchor cell of a footprint centred at a point given in whole pixels (which may lie past
// the reach of a 16.16 position: the search circle can pass the map's edge).
int32_t AnchorOfPixel(int32_t pixels, int footprint) { return int32_t((int64_t(pixels) - 8 * footprint + 8) >> 4); }

// Snaps the cell to its lattice step, then shifts it at random inside the step. Cell 37 with
// spacing 15, offset -3, margin 3 and footprint 4 gives 30 - 3 + (0..7), so 27..34, which leaves
// at least 3 cells free before the next step at 42. When the footprint and margin fill the step,
// the random part is 0.
int32_t GridAnchor(int32_t cell, int32_t spacing, int32_t offset, int32_t margin, int32_t footprint) {
  if (spacing <= 0) return cell;
  return cell / spacing * spacing + offset + Ai_Random(spacing - margin - footprint);
}

bool SearchGrid(AiPlayerState* s, const UnitType& t, const Vec3i& centre, int32_t radius, int16_t* outX,
                int16_t* outZ) {
  const AiBuildGrid& g = t.minwaterdepth < 0 ? s->landGrid : s->waterGrid;
  // Before any mission the level is -1; counting it as 0 keeps grid sites possible.
  const int64_t level = std::max(Gs().campaign ? Gs().campaign->mapSettings.surfaceMetal : 0, 0);
  // Sites holding more than twice the surface metal under the footprint are passed over, which
  // keeps these buildings off rich deposits. A 3 x 3 footprint at level 5 allows 2 * 9 * 5 = 90;
  // level 0 allows only sites without metal.
  const int64_t metalLimit = 2 * int64_t(t.footprintx) * t.footprintz * level;
  for (int i = 0; i < kAiGridTries; ++i) {
    // The distance is drawn evenly, not by area, so the tries gather towards the centre.
    const int32_t distance = Ai_Random(radius);
    const int angle = Ai_Random(65536);
    const int32_t px = (centre.x >> 16) + Math_SinMul(angle, distance);
    const int32_t pz = (centre.z >> 16) + Math_CosMul(angle, distance);
    const int32_t ax = GridAnchor(AnchorOfPixel(px, t.footprintx), g.spacingX, g.offsetX, g.margin, t.footprintx);
    const int32_t az = GridAnchor(AnchorOfPixel(pz, t.footprintz), g.spacingZ, g.offsetZ, g.margin, t.footprintz);
    // Must come before the casts below, which would wrap a far-off cell round to a different
    // place.
    if (ax < INT16_MIN || ax > INT16_MAX || az < INT16_MIN || az > INT16_MAX) continue;
    if (!Map_CanPlaceUnit(&t, 0, int16_t(ax), int16_t(az), 0)) continue;
    if (SiteMetal() > metalLimit) continue;
    *outX = int16_t(ax);
    *outZ = int16_t(az);
    return true;
  }
  return false;
}

}  // namespace

int32_t Ai_Random(int32_t n) { return n < 2 ? 0 : Math_Random(uint32_t(n)); }

bool Ai_IsLive(const Unit* u) {
  return u && u->typeIndex && u->type && (u->flags & (kUnitFlagExists | kUnitFlagDying)) == kUnitFlagExists;
}

bool Ai_IsAllied(const Player* p, const Unit* u) { return u->ownerNumber < kPlayerRecords && p->alliances[u->ownerNumber]; }

// Height is ignored. Points 3 pixels apart in x and 4 in z give 9 + 16 = 25.
uint64_t Ai_SquaredPixels(const Vec3i& a, const Vec3i& b) {
  const int64_t dx = int64_t(a.x) - b.x, dz = int64_t(a.z) - b.z;
  return (uint64_t(dx * dx) + uint64_t(dz * dz)) >> 32;
}

int32_t Ai_MapPixelWidth() { return Gs().map.widthCells * kCellPixels; }
int32_t Ai_MapPixelHeight() { return Gs().map.heightCells * kCellPixels; }

AiPlayerState* Ai_GetState(int slot) {
  if (!g_gameState || slot < 0 || slot >= kPlayerSlots) return nullptr;
  return Gs().ai.states[slot];
}

AiPlayerState* Ai_GetState(const Player* player) {
  // The slot comes from the pointer's place in the player array, so a player record outside the
  // slots gets null.
  if (!g_gameState || !player || player < Gs().players || player >= Gs().players + kPlayerSlots) return nullptr;
  return Ai_GetState(int(player - Gs().players));
}

bool Ai_Within(const Vec3i& a, const Vec3i& b, int32_t radius) {
  // Comparing squares avoids a root; a point exactly at the radius counts as inside.
  return Ai_SquaredPixels(a, b) <= uint64_t(int64_t(radius) * radius);
}

// Replaces a state the slot already has. The two grids take eight draws, land first, so changing
// their order or number shifts the later random results of the game.
void Ai_CreatePlayerAi(int playerNumber) {
  if (!g_gameState) return;
  const int slot = SlotOfNumber(playerNumber);
  if (slot < 0 || slot >= kPlayerSlots) return;
  Ai_DestroyPlayerAi(playerNumber);
  auto* s = new (std::nothrow) AiPlayerState{};
  // The slot then stays null, which the queries answer with zero, false or nothing added.
  if (!s) return;
  s->player = &Gs().players[slot];
  s->playerNumber = uint8_t(playerNumber);
  s->halfMapWidth = int16_t(Gs().map.widthCells / 2);
  s->halfMapHeight = int16_t(Gs().map.heightCells / 2);
  Ai_ResetWeights(s);
  s->landGrid = DrawGrid(10, 11, 11, kLandMargin);
  s->waterGrid = DrawGrid(20, 14, 14, kWaterMargin);
  Gs().ai.states[slot] = s;
  Ai_ComputeValues(s);
}

void Ai_DestroyPlayerAi(int playerNumber) {
  if (!g_gameState) return;
  const int slot = SlotOfNumber(playerNumber);
  if (slot < 0 || slot >= kPlayerSlots) return;
  delete Gs().ai.states[slot];
  // Cleared so that lookups find no state and a second destroy has nothing to delete.
  Gs().ai.states[slot] = nullptr;
}

void Ai_CollectMapFeatures(int slot) {
  AiPlayerState* s = Ai_GetState(slot);
  const MapState& m = Gs().map;
  if (!s || !m.cells) return;
  s->metalSpots.clear();
  // The row-by-row order is also the order in which SearchMetalSpots settles equal distances.
  for (int32_t z = 0; z < m.heightCells; ++z)
    for (int32_t x = 0; x < m.widthCells; ++x) {
      const uint16_t code = m.cells[size_t(z) * size_t(m.widthCells) + size_t(x)].featureCode;
      if (code >= kCellFirstCode) continue;
      const FeatureType* f = Feature_GetType(code);
      // Destructible features are left out because they can disappear, and the scans do not
      // rebuild this list.
      if (f && f->metal != 0.0f && (f->flags & kFeatureIndestructible))
        s->metalSpots.push_back({int16_t(x), int16_t(z), f->metal});
    }
}

void Ai_UpdatePlayerAi(int slot) {
  AiPlayerState* s = Ai_GetState(slot);
  if (!s) return;
  const int32_t now = Gs().clock.gameTime;
  // The scans keep the game clock's phase (every 30th tick), also in a game continued from a
  // save, which holds no computer-player state: the continued game scans on the same ticks.
  if (!s->scanPhaseSet) {
    // A first update at tick 1234 sets 1230, so the first scan comes at 1260.
    s->lastScan = now - now % kAiScanInterval;
    s->scanPhaseSet = true;
  }
  if (now - s->lastScan < kAiScanInterval) return;
  Ai_Scan(s);
  // The phase holds while updates come on each tick; a scan made late at 1265 would put the next
  // one at 1295.
  s->lastScan = now;
  if (Ai_Random(30) == 0) Ai_ComputeValues(s);
}

// One pass rebuilds the lists, counts and base centre. Units not allied with the player feed the
// two contact lists, and a unit can be in both. Of the others only the player's own finished units
// count; those of allies are skipped.
void Ai_Scan(AiPlayerState* s) {
  s->enemies.clear();
  s->radarContacts.clear();
  s->airPads.clear();
  s->builders = s->hasTargeting = 0;
  std::fill(s->ownCounts.begin(), s->ownCounts.end(), int16_t(0));
  int64_t sum[3] = {}, weights = 0;
  const Player* p = s->player;
  for (uint32_t i = 1; Gs().units && i < Gs().unitCount; ++i) {
    Unit* u = &Gs().units[i];
    if (!Ai_IsLive(u)) continue;
    const UnitType& t = *u->type;
    // The player's own entry in alliances must be set, or its own units would be taken for enemies
    // here.
    if (!Ai_IsAllied(p, u)) {
      if (Player_CanSeeUnit(p, u) && !(u->flags & kUnitFlagImmune)) s->enemies.push_back(u);
      if (u->flags & kUnitFlagOnRadar) s->radarContacts.push_back(u);
      continue;
    }
    if (u->ownerNumber != s->playerNumber || u->buildFractionLeft != 0.0f) continue;
    if (u->typeIndex < s->ownCounts.size()) ++s->ownCounts[u->typeIndex];
    if (t.canbuildList && t.canbuildCount > 0) ++s->builders;
    const bool active = u->activity & kActivityActive;
    if ((t.flags & kUnitBuilder) && (t.flags & kUnitIsAirBase) && active) s->airPads.push_back(u);
    if ((t.flags & kUnitIsTargetingUpgrade) && active) s->hasTargeting = 1;
    // The base centre is a weighted mean of own units: weight 1 at x 100 and weight 3 at x 200
    // give 700 / 4 = 175. Types without a weight do not pull on it.
    const int64_t w = u->typeIndex < s->scanWeights.size() ? s->scanWeights[u->typeIndex] : 0;
    sum[0] += w * u->position.x;
    sum[1] += w * u->position.y;
    sum[2] += w * u->position.z;
    weights += w;
  }
  // Without weighted units the sums are still zero, so the base centre falls back to the map
  // origin.
  if (weights) {
    for (int64_t& v : sum) v /= weights;
  }
  s->baseCentre = Vec3i{int32_t(sum[0]), int32_t(sum[1]), int32_t(sum[2])};
}

// Adds to the list without clearing it. Radar contacts serve only as a fallback for a player with
// a targeting facility, and only while the list is empty, so a caller must pass an empty one to
// get them.
void Ai_CollectTargetsNear(const Player* player, const Vec3i& position, int32_t radius, std::vector<Unit*>* out) {
  const AiPlayerState* s = Ai_GetState(player);
  if (!s) return;
  for (Unit* u : s->enemies)
    if (Ai_IsLive(u) && Ai_Within(u->position, position, radius)) out->push_back(u);
  if (!s->hasTargeting || !out->empty()) return;
  for (Unit* u : s->radarContacts)
    if (Ai_IsLive(u) && Ai_Within(u->position, position, radius)) out->push_back(u);
}

bool Ai_HasUnitNear(const Player* player, const Vec3i* position, int32_t radius) {
  const AiPlayerState* s = Ai_GetState(player);
  if (!s || !position) return false;
  for (const Unit* u : s->enemies)
    if (Ai_IsLive(u) && Ai_Within(u->position, *position, radius)) return true;
  return false;
}

// Counts the enemies seen at the last scan, not the radar contacts; a type past the end of the
// value table adds nothing.
int32_t Ai_ValueNear(const Player* player, const Vec3i& position, int32_t radius) {
  const AiPlayerState* s = Ai_GetState(player);
  if (!s) return 0;
  int32_t sum = 0;
  for (const Unit* u : s->enemies)
    if (Ai_Within(u->position, position, radius) && u->typeIndex < s->values.size()) sum += s->values[u->typeIndex];
  return sum;
}

void Ai_CollectAirPadsNear(const Player* player, const Vec3i& position, int32_t radius, std::vector<Unit*>* out) {
  const AiPlayerState* s = Ai_GetState(player);
  if (!s) return;
  for (Unit* u : s->airPads) {
    // A pad may have been switched off since the scan, so its activity and type flags are tested
    // again.
    if (!u->typeIndex || !u->type || !(u->activity & kActivityActive)) continue;
    if ((u->type->flags & (kUnitBuilder | kUnitIsAirBase)) != (kUnitBuilder | kUnitIsAirBase)) continue;
    if (Ai_Within(u->position, position, radius)) out->push_back(u);
  }
}

Vec3i Ai_GetBaseCentre(const Player* player) {
  const AiPlayerState* s = Ai_GetState(player);
  return s ? s->baseCentre : Vec3i{};
}

int32_t Ai_GetOwnCount(const Player* player, uint32_t type) {
  const AiPlayerState* s = Ai_GetState(player);
  return s && type < s->ownCounts.size() ? s->ownCounts[type] : 0;
}

int32_t Ai_GetBuilderCount(const Player* player) {
  const AiPlayerState* s = Ai_GetState(player);
  return s ? s->builders : 0;
}

int32_t Ai_HasTargeting(const Player* player) {
  const AiPlayerState* s = Ai_GetState(player);
  return s ? s->hasTargeting : 0;
}

// A weighted draw in one pass: an entry replaces the choice with the chance of its weight over the
// sum so far. With weights 10 and 30 the first is taken at once and the second replaces it in 30
// of 40 cases, so they end at 1/4 and 3/4. Entries of weight 0 or less take no draw.
uint32_t Ai_ChooseBuildType(int playerNumber, const Unit* builder) {
  const UnitType* bt = builder ? builder->type : nullptr;
  if (!bt || !bt->canbuildList) return 0;
  const int slot = SlotOfNumber(playerNumber);
  int64_t sum = 0;
  uint32_t choice = 0;
  for (int32_t i = 0; i < std::min(bt->canbuildCount, kCanBuildMax); ++i) {
    const uint32_t b = bt->canbuildList[i];
    const int32_t w = Ai_EconomyWeightBonus(slot, b);
    if (w <= 0) continue;
    sum += w;
    if (Ai_Random(int32_t(std::min<int64_t>(sum, INT32_MAX))) < w) choice = b;
  }
  const UnitType* ct = TypeOf(choice);
  // A choice of another side gives 0 for this call; there is no second draw.
  if (!ct || Text_CompareNoCase(ct->side, bt->side) != 0) return 0;
  return choice;
}

int Ai_FindBuildSite(int playerNumber, const Vec3i& from, uint32_t type, Vec3i* out) {
  AiPlayerState* s = Ai_GetState(SlotOfNumber(playerNumber));
  const UnitType* t = TypeOf(type);
  if (!s || !t || !Gs().map.cells) return 0;
  // The radius widens by one step a call until it covers the map's longer side: 160, then 320
  // after a failure, and on a 4096-pixel map it stops at 4160.
  if (s->siteRadius < std::max(Ai_MapPixelWidth(), Ai_MapPixelHeight())) s->siteRadius += kAiSiteRadiusStep;
  const int32_t radius = s->siteRadius;
  Vec3i centre = s->baseCentre;
  const double dx = double(s->baseCentre.x) - from.x, dy = double(s->baseCentre.y) - from.y,
               dz = double(s->baseCentre.z) - from.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz) / 65536.0;
  // A base further off than the radius moves the centre to a point on the way there: a builder
  // 1000 pixels from it with radius 160 searches round a point 160 pixels from itself.
  if (length > radius) {
    const double f = radius / length;
    centre = Vec3i{Math_TruncToInt32(from.x + dx * f), Math_TruncToInt32(from.y + dy * f),
                   Math_TruncToInt32(from.z + dz * f)};
  }
  const int32_t level = Gs().campaign ? Gs().campaign->mapSettings.surfaceMetal : -1;
  int16_t ax = 0, az = 0;
  // The poorer the ground, the likelier an extractor goes to a deposit: level 100 passes for draws
  // of 101..254, 154 in 255, and -1 passes for all. Other types take no draw here.
  const bool spots = t->extractsmetal != 0.0f && level < Ai_Random(255);
  const bool found = spots ? SearchMetalSpots(s, *t, centre, radius, &ax, &az) : SearchGrid(s, *t, centre, radius, &ax, &az);
  // A failed spot search does not try the grid; the radius is kept, so the next call looks further
  // out.
  if (!found) return 0;
  // The next search starts small again. The result is the footprint's centre: anchor 10 with a
  // footprint of 3 gives 160 + 24 = 184 pixels, in 16.16, with the height left at 0.
  s->siteRadius = 0;
  *out = Vec3i{(ax * kCellPixels + t->footprintx * kCellPixels / 2) << 16, 0,
               (az * kCellPixels + t->footprintz * kCellPixels / 2) << 16};
  return 1;
}

// Draws up to 50 candidates at random, drops the unsuitable ones and keeps the lowest score among
// good and among bad targets separately. The owner needs a state, since the candidates come from
// its scan.
Unit* Ai_PickTarget(Unit* unit, int slot, int useWeaponRange) {
  if (!g_gameState || !unit || !unit->type || !unit->owner || slot < 0 || slot >= kUnitWeaponSlots) return nullptr;
  const UnitType& t = *unit->type;
  const WeaponType* weapon = unit->weapons[slot].weaponType;
  const int32_t radius = useWeaponRange ? (weapon ? weapon->range : 0) : t.sightdistance;
  std::vector<Unit*> candidates;
  Ai_CollectTargetsNear(unit->owner, unit->position, radius, &candidates);
  const bool computer = unit->owner->controller == kControllerComputer;
  const bool shootAll = Gs().settings.flags & kSettingsShootAll;
  const bool paralyzer = weapon && (weapon->flags & kWeaponParalyzer);
  // A human player's weapons consider only "shootme" types unless ShootAll is on; when no
  // candidate is one, nothing is drawn, so such a pick leaves the game-logic generator alone.
  if (!computer && !shootAll &&
      std::none_of(candidates.begin(), candidates.end(), [](const Unit* c) { return c->type->flags & kUnitShootMe; }))
    return nullptr;
  Unit* best[2] = {};
  int32_t bestScore[2] = {};
  for (int draw = 0; draw < kAiPickCandidates && !candidates.empty(); ++draw) {
    const size_t at = size_t(Ai_Random(int32_t(candidates.size())));
    Unit* c = candidates[at];
    // Removing the candidate keeps it from being drawn twice.
    candidates.erase(candidates.begin() + std::ptrdiff_t(at));
    if (!Ai_IsLive(c)) continue;
    if (!(c->type->flags & kUnitShootMe) && !computer && !shootAll) continue;
    // A kamikaze unit needs no weapon that reaches the target.
    if (!(t.flags & kUnitKamikaze) && !(weapon && Weapon_CanReachUnit(unit, c, slot))) continue;
    // The no-chase category matters only when picking by sight, where the target may lie outside
    // weapon range.
    if (!useWeaponRange && UnitType_IsInCategory(t.noChaseCategory, c->typeIndex)) continue;
    if (paralyzer && (c->activity & kActivityParalyzed)) continue;
    const uint64_t squared = Ai_SquaredPixels(c->position, unit->position);
    // A random score below the squared distance favours near targets without fixing the choice:
    // 100 pixels draws from 0..9999 and 200 pixels from 0..39999, so the nearer wins about seven
    // times in eight.
    const int32_t score = Ai_Random(int32_t(std::min<uint64_t>(squared, INT32_MAX)));
    const int kind = UnitType_IsInCategory(t.badTargetCategory[slot], c->typeIndex) ? 1 : 0;
    if (!best[kind] || score < bestScore[kind]) {
      best[kind] = c;
      bestScore[kind] = score;
    }
  }
  return best[0] ? best[0] : best[1];
}
