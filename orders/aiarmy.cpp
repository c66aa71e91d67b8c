/*
 * Runs the computer player's squads and keeps the weapons of armed units aimed. AiArmy::Update
 * sorts units into squads at intervals, then runs each group whose nextRun has come, and lastly
 * moves the auto-targeting cursor on; for other controllers it does only the targeting. The groups
 * share the player's squad table: attack groups draw members from a reserve squad, which an escort
 * group keeps moving towards them. The squads must exist before the army is made, because each
 * group takes its squad pointer in its constructor. Attack notices feed back through waitUntil,
 * which holds up building by capture-capable builders.
 */
#include "orders/aiarmy.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/aistate.h"
#include "orders/missions.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "orders/selection.h"
#include "orders/squads.h"
#include "ui/buildmenu.h"
#include "world/ballistics.h"
#include "world/los.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"
#include "world/weapons.h"

namespace {

constexpr int kBuildAction = kActionBuild;
constexpr uint8_t kReplyUnderAttack = 2;
constexpr uint8_t kDamageKindWeapon = 1;

// Dereferences without a test, so g_gameState must be set; the notice and query functions that may
// run earlier test the pointer first.
GameState& Gs() { return *g_gameState; }

// Whole pixels to 16.16 fixed point, the scale of unit positions; pixel 3 becomes 196608.
Vec3i Pixels(int32_t x, int32_t y, int32_t z) { return Vec3i{x << 16, y << 16, z << 16}; }

// A point length pixels from the origin in a random direction, moving along (-sin, -cos).
Vec3i RandomOffset(int32_t length) {
  const int angle = Ai_Random(65536);
  return Vec3i{-Math_SinMul(angle, length) * 65536, 0, -Math_CosMul(angle, length) * 65536};
}

// The mission type is chosen anew for each unit, so the same action, target and point may give two
// units different missions.
void OrderUnit(Unit* u, int action, int queued, Unit* target, const Vec3i& at, int32_t param1, int32_t param2) {
  const uint8_t type = Order_ChooseMissionType(action, u, target, &at);
  Mission_Give(type, queued, u, target, &at, param1, param2);
}

bool HasBuildList(const UnitType& t) { return t.canbuildList && t.canbuildCount > 0; }
bool CanCapture(const UnitType& t) { return t.flags2 & kUnitCanCapture; }

// Takes 16.16 differences. Each product is formed in double because the square of a large 64-bit
// difference could overflow. With dx = 3 << 16 and dz = 4 << 16 the root is 5 * 65536, so the
// result is 5.0 pixels.
double PixelLength(int64_t dx, int64_t dz) { return std::sqrt(double(dx) * dx + double(dz) * dz) / 65536.0; }

const Unit* TargetUnit(const WeaponSlot& s) {
  // target[1] says what target[0] holds. Without the unit tag, or with unit number 0, the slot has
  // no unit target, which is also the answer for a slot aimed at a point.
  return s.target[1] == kTargetUnitTag && s.target[0] ? Unit_FromNumber(uint16_t(s.target[0])) : nullptr;
}

// The reach test of a slot that holds a weapon; an empty slot reaches nothing.
bool Reaches(const Unit* u, const Unit* target, int slot) {
  return u->weapons[slot].weaponType && Weapon_CanReachUnit(u, target, slot);
}

bool IsBadTarget(const UnitType& t, int slot, const Unit* target) {
  return UnitType_IsInCategory(t.badTargetCategory[slot], target->typeIndex);
}

// A slot with no unit target fails here, so one aimed at a point is searched afresh on each visit.
// A paralyzer lets go of a unit that is already paralyzed, which frees it for another.
bool KeepsTarget(const Unit* u, int slot, const WeaponType& w) {
  const Unit* target = TargetUnit(u->weapons[slot]);
  if (!target || !target->type || Ai_IsAllied(u->owner, target)) return false;
  if (IsBadTarget(*u->type, slot, target)) return false;
  return !((w.flags & kWeaponParalyzer) && (target->activity & kActivityParalyzed));
}

void TargetSlot(Unit* u, int slot, bool withCommandFire) {
  const WeaponSlot& ws = u->weapons[slot];
  const WeaponType* w = ws.weaponType;
  // Both flags are needed: a slot without the auto-target flag is left exactly as it is, target
  // included.
  if ((ws.flags & (kSlotHasWeapon | kSlotAutoTarget)) != (kSlotHasWeapon | kSlotAutoTarget) || !w) return;
  if ((w->flags & kWeaponDropped) || (!withCommandFire && (w->flags & kWeaponCommandFire))) return;
  if (KeepsTarget(u, slot, *w)) return;
  // An interceptor looks only for projectiles and aims at the position found, not at a unit. When
  // it finds none it falls through to the clearing below.
  if (w->flags & kWeaponInterceptor) {
    if (const Projectile* p = Weapon_FindInterceptTarget(u, slot)) {
      Unit_SetWeaponTargetPoint(u, &p->position, slot);
      return;
    }
  } else if (Unit* target = Ai_PickTarget(u, slot, 1)) {
    Unit_SetWeaponTargetUnit(u, target, slot);
    return;
  }
  // Reached when the old target was rejected and no new one was found, so the slot doesn't go on
  // holding the rejected one.
  Unit_ClearWeaponTarget(u, slot);
}

// The order of the tests decides: a flying builder goes to 4 rather than 8, and an armed type with
// a minimum water depth to 7 rather than 3. Squads 2 and 6 are not returned, since the attack
// groups fill them from 3 and 7. An unarmed unit that fits no rule gives -1 and stays in squad 0.
int NewSquadFor(const Unit& u) {
  const UnitType& t = *u.type;
  const bool armed = u.flags & kUnitFlagHasWeapons;
  if (u.flags & kUnitFlagBuilding) return armed ? 5 : 1;
  if (t.flags & kUnitBuilder) return 4;
  if (t.flags & kUnitCanFly) return 8;
  if (t.minwaterdepth > 0) return 7;
  if (armed) return 3;
  return -1;
}

// Both orders are two-bit fields, so move and fire must lie in 0..3; a larger value would spill
// into neighbouring flags. The old bits are cleared first because OR alone could not lower a
// value.
void SetStandingOrders(Unit* u, int move, int fire) {
  constexpr uint32_t mask = (3u << kUnitFlagStandingMoveShift) | (3u << kUnitFlagStandingFireShift);
  u->flags = (u->flags & ~mask) | uint32_t(move) << kUnitFlagStandingMoveShift | uint32_t(fire) << kUnitFlagStandingFireShift;
}

}  // namespace

// --- groups ----------------------------------------------------------------------------------

AiArmyGroup::AiArmyGroup(AiArmy* army, int squad)
    : army(army), squad(army->player->squads ? &army->player->squads[squad] : nullptr), playerNumber(army->playerNumber) {}

Player* AiArmyGroup::Owner() const { return army->player; }
int32_t AiArmyGroup::Now() const { return Gs().clock.gameTime; }
int AiArmyGroup::SquadNumber() const { return squad ? squad->number : -1; }

// On false, out is left untouched. Each coordinate is cut to whole pixels before summing, and the
// division drops the remainder: members at x 10 and 11 give 10.
bool Ai_SquadCentre(const Squad* squad, Vec3i* out) {
  if (!squad || squad->members.empty()) return false;
  int64_t sum[3] = {};
  for (const Unit* u : squad->members) {
    sum[0] += u->position.x >> 16;
    sum[1] += u->position.y >> 16;
    sum[2] += u->position.z >> 16;
  }
  // The count is made signed first; dividing a negative sum by an unsigned size would turn the sum
  // into a huge positive number.
  const int64_t n = int64_t(squad->members.size());
  *out = Pixels(int32_t(sum[0] / n), int32_t(sum[1] / n), int32_t(sum[2] / n));
  return true;
}

void AiFactoryGroup::Update() {
  nextRun = Now() + 30;
  if (!squad) return;
  const Player& p = *Owner();
  const std::vector<Unit*> members = squad->members;  // an order may not move members, but be safe
  for (Unit* u : members) {
    if (!(u->flags & kUnitFlagBuilding) || !Ai_IsLive(u)) continue;
    const UnitType& t = *u->type;
    if (t.makesmetal) {
      // With 500 metal and 1000 energy the maker goes off, as 1000 >= 1000. With 300 metal it may
      // go on, but only with an energy surplus and a non-zero draw; otherwise it keeps its present
      // state.
      if (p.metal * 2.0f >= p.energy) Unit_SetActivityFlags(u, kActivityActive, 0);
      else if (Player_GetEnergySurplus(&p) > 0.0f && Ai_Random(5) != 0) Unit_SetActivityFlags(u, kActivityActive, 1);
    } else if (HasBuildList(t) && !u->missions) {
      // Only a factory without missions gets here, and one unit is queued at a time, so the choice
      // is made again when it is next idle. Type 0 means nothing was chosen.
      const uint32_t type = Ai_ChooseBuildType(playerNumber, u);
      if (type) BuildMenu_AddToBuildQueue(Gs().unitTypes.types[type].unitname, u, 1);
    }
  }
}

void AiAttackGroup::Regroup() {
  AiArmyGroup* reserveGroup = army->groups[reserveSlot];
  Squad* reserve = reserveGroup ? reserveGroup->squad : nullptr;
  if (!squad || !reserve) return;
  // An empty squad has no centre to gather around, so the first reserve member is moved over as a
  // seed.
  if (squad->members.empty() && !reserve->members.empty()) Select_SetUnitSquad(reserve->members.front(), SquadNumber());
  Vec3i centre;
  // Drops the farthest member and measures again, since each removal shifts the centre and also
  // tightens the limit. With a spread of 20000 and four members the limit is 80000 squared pixels,
  // about 282 pixels. The loop depends on Select_SetUnitSquad taking the unit out of members, and
  // stops at one member at the latest.
  while (squad->members.size() > 1 && Ai_SquadCentre(squad, &centre)) {
    Unit* farthest = nullptr;
    uint64_t far = 0;
    for (Unit* u : squad->members) {
      const uint64_t d = Ai_SquaredPixels(u->position, centre);
      if (!farthest || d > far) {
        farthest = u;
        far = d;
      }
    }
    if (far < uint64_t(spread) * squad->members.size()) break;
    Select_SetUnitSquad(farthest, reserve->number);
  }
  if (!Ai_SquadCentre(squad, &centre)) return;
  // Limit and centre are fixed before anyone joins, so units taken in during this pass don't widen
  // the circle for those after them.
  const uint64_t limit = uint64_t(spread) * squad->members.size();
  // A copy, because moving a unit to another squad changes the reserve's own list during the walk.
  const std::vector<Unit*> waiting = reserve->members;
  for (Unit* u : waiting)
    if (Ai_SquaredPixels(u->position, centre) <= limit) Select_SetUnitSquad(u, SquadNumber());
}

void AiAttackGroup::Update() {
  nextRun = Now() + 300;
  Regroup();
  Vec3i centre;
  if (!Ai_SquadCentre(squad, &centre)) return;
  const int32_t n = int32_t(squad->members.size());
  // Two thresholds keep the squad from wavering: with minimum 3 and startSize 6 it sets out at six
  // members and goes on attacking with five or four, but falls back at three.
  if (n <= minimum || (!attacking && n < startSize)) {
    // Gathering places in order of preference; the first squad that has members is used.
    static constexpr int kGatherSquads[] = {5, 1, 4};
    for (int g : kGatherSquads) {
      Vec3i at;
      if (!Owner()->squads || !Ai_SquadCentre(&Owner()->squads[g], &at)) continue;
      Select_OrderSquad(Owner(), SquadNumber(), kActionMove, 0, nullptr, &at, 160, 0);
      attacking = 0;
      return;
    }
  }
  // Also reached by a squad that is too small when none of the gathering squads has a member: with
  // nowhere to fall back to, it attacks.
  attacking = 1;
  if (Unit* enemy = army->FindNearestEnemy(centre.x >> 16, centre.y >> 16, centre.z >> 16))
    Select_OrderSquad(Owner(), SquadNumber(), kActionAttack, 0, enemy, &enemy->position, 0, 0);
}

void AiEscortGroup::Update() {
  nextRun = Now() + 150;
  const AiArmyGroup* followed = army->groups[followedSlot];
  Vec3i at;
  // If the followed squad is empty, no order is given and the escorts carry on with what they were
  // doing.
  if (!squad || squad->members.empty() || !followed || !Ai_SquadCentre(followed->squad, &at)) return;
  Select_OrderSquad(Owner(), SquadNumber(), kActionMove, 0, nullptr, &at, 0, 0);
}

void AiConstructorGroup::Update() {
  nextRun = Now() + 90;
  if (!squad) return;
  Player* p = Owner();
  const Vec3i c = Ai_GetBaseCentre(p);
  const int32_t builders = Ai_GetBuilderCount(p);
  // A third of width plus height: a map of 4096 by 2048 pixels gives 2048. It limits how far from
  // the base a capture-capable builder may build.
  const int64_t captureReach = (int64_t(Ai_MapPixelWidth()) + Ai_MapPixelHeight()) / 3;
  const std::vector<Unit*> members = squad->members;
  for (Unit* u : members) {
    if (!u->type || !HasBuildList(*u->type)) continue;
    const bool capture = CanCapture(*u->type);
    // Capture-capable units build only while there are fewer than five builders and the delay set
    // by Ai_OnUnitAttacked has run out.
    if (capture && !(builders < 5 && Now() >= army->waitUntil)) continue;
    if (u->missions && (Mission_GetCurrentFlags(u) & MF_CONSTRUCTION)) continue;
    const uint32_t type = Ai_ChooseBuildType(playerNumber, u);
    Vec3i site;
    if (!type || !Ai_FindBuildSite(playerNumber, u->position, type, &site)) continue;
    if (capture && !Ai_Within(site, c, int32_t(captureReach))) continue;
    OrderUnit(u, kBuildAction, 0, nullptr, site, int32_t(type), 1);
  }
  // A second pass for units that are idle or on a default mission. A unit given a build order
  // above is passed over as long as its current mission lacks MF_DEFAULT.
  for (Unit* u : members) {
    if (!u->type || (u->missions && !(Mission_GetCurrentFlags(u) & MF_DEFAULT))) continue;
    const bool capture = CanCapture(*u->type);
    if (capture && builders <= 4) continue;
    const int64_t dx = int64_t(c.x) - u->position.x, dz = int64_t(c.z) - u->position.z;
    const double length = PixelLength(dx, dz);
    if (capture) {
      // The difference points from the unit to the base, so adding it to the centre gives the
      // mirrored point: a unit 100 pixels west is sent 100 pixels east, then patrols back to the
      // centre. Beyond 640 pixels a random point 640 from the centre is used instead.
      Vec3i d{int32_t(dx), 0, int32_t(dz)};
      if (length > 640.0) d = RandomOffset(640);
      const Vec3i to{c.x + d.x, c.y, c.z + d.z};
      OrderUnit(u, kActionMove, 0, nullptr, to, 0, 0);
      OrderUnit(u, kActionPatrol, 1, nullptr, c, 0, 0);
      continue;
    }
    Vec3i target = c;
    // So near the centre the direction means little, and at length 0 the division below would
    // fail, so a random point 320 pixels from the unit is taken.
    if (length < 16.0) {
      const Vec3i d = RandomOffset(320);
      target = Vec3i{u->position.x + d.x, u->position.y, u->position.z + d.z};
    } else if (length <= 320.0) {
      // Stretches the step to 320 pixels, through the centre and out the other side: at length 80
      // the factor is 4, so dx 80 becomes 320. A unit farther away than 320 simply heads for the
      // centre.
      const double f = 320.0 / length;
      target = Vec3i{u->position.x + Math_TruncToInt32(double(dx) * f), u->position.y,
                     u->position.z + Math_TruncToInt32(double(dz) * f)};
    }
    OrderUnit(u, kActionPatrol, 0, nullptr, target, 0, 0);
  }
}

void AiRaidGroup::Update() {
  nextRun = Now() + 30 + Ai_Random(900);
  if (!squad) return;
  const int32_t w = Ai_MapPixelWidth(), h = Ai_MapPixelHeight();
  Player* p = Owner();
  // A squad of five or more patrols to a random point on one of the four map edges; a smaller one
  // stays around its base.
  if (squad->members.size() > 4) {
    int32_t x, z;
    if (Ai_Random(2) == 1) {
      x = Ai_Random(w);
      z = Ai_Random(2) == 1 ? 0 : h - 1;
    } else {
      x = Ai_Random(2) == 1 ? 0 : w - 1;
      z = Ai_Random(h);
    }
    const Vec3i at = Pixels(x, 0, z);
    Select_OrderSquad(p, SquadNumber(), kActionPatrol, 0, nullptr, &at, 0, 0);
    return;
  }
  const Vec3i base = Ai_GetBaseCentre(p);
  // A base centre of zero in both x and z is taken as no base, and the squad falls through to the
  // nearest enemy.
  if (base.x != 0 || base.z != 0) {
    const int points = Ai_Random(2) + 2;
    for (int i = 0; i < points; ++i) {
      // Subtracting half the range centres the offset on the base: with w = 4096 a draw over 512
      // is shifted down by 256.
      const int32_t ox = Ai_Random(w / 8) - w / 16;
      const int32_t oz = Ai_Random(h / 8) - h / 16;
      const Vec3i at{base.x + (ox << 16), base.y, base.z + (oz << 16)};
      // The first point is an unqueued move; the later ones are queued patrols, so that they
      // follow it rather than replace it.
      Select_OrderSquad(p, SquadNumber(), i == 0 ? kActionMove : kActionPatrol, i == 0 ? 0 : 1, nullptr, &at, 0, 0);
    }
    return;
  }
  Vec3i centre;
  if (!Ai_SquadCentre(squad, &centre)) return;
  if (Unit* enemy = army->FindNearestEnemy(centre.x >> 16, centre.y >> 16, centre.z >> 16))
    Select_OrderSquad(p, SquadNumber(), kActionPatrol, 1, nullptr, &enemy->position, 0, 0);
}

void AiScoutGroup::Update() {
  nextRun = Now() + 30 + Ai_Random(150);
  if (!squad || squad->members.empty()) return;
  Player* p = Owner();
  // Now and then the search point jumps back to the best point and takes a new direction; between
  // jumps it moves on by the same 320-pixel step at each update.
  if (Ai_Random(10) == 0) {
    scoutPoint = bestPoint;
    scoutVelocity = RandomOffset(320);
  }
  scoutPoint.x += scoutVelocity.x;
  scoutPoint.y += scoutVelocity.y;
  scoutPoint.z += scoutVelocity.z;
  const int32_t px = scoutPoint.x >> 16, row = (scoutPoint.z >> 16) - (scoutPoint.y >> 16) / 2;
  bool known;
  if (Gs().map.flags & kMapFlagLineOfSight) {
    const int32_t sx = px / 32, sz = row / 32;
    // The sign tests must look at the pixels, not the squares: -5 / 32 is 0 and would pass as the
    // first square.
    known = px >= 0 && row >= 0 && sx < p->losWidth && sz < p->losHeight && Los_GetSightCount(p, sx, sz) != 0;
  } else {
    known = Ai_IsPositionMapped(p, Vec3i{px, scoutPoint.y >> 16, scoutPoint.z >> 16});
  }
  if (known) {
    const int32_t v = Ai_ValueNear(p, scoutPoint, 160);
    // Comparing two random draws favours the higher value without making it certain, so a poorer
    // point sometimes replaces the best one and the search doesn't stick to one place.
    if (Ai_Random(bestValue) < Ai_Random(v)) {
      bestValue = v;
      bestPoint = scoutPoint;
    }
  }
  const std::vector<Unit*> members = squad->members;
  for (Unit* u : members) {
    if (!u->type || !(u->type->flags2 & kUnitCanAttack)) continue;
    const bool building = u->flags & kUnitFlagBuilding;
    // A building can't move closer, so it gets the order only if its first weapon reaches the
    // point; other units need only be able to move.
    if (building ? !(u->weapons[0].weaponType && Weapon_CanReachPoint(u, &u->position, &bestPoint, 0)) : !u->motion) continue;
    OrderUnit(u, kActionAttack, 0, nullptr, bestPoint, 0, 0);
  }
}

// --- the army --------------------------------------------------------------------------------

AiArmy::AiArmy(Player* owner) : player(owner), playerNumber(owner->playerNumber) {
  const Vec3i centre = Pixels(Ai_MapPixelWidth() / 2, 0, Ai_MapPixelHeight() / 2);
  // Slot and squad numbers agree, and slot 0 stays null. A failed allocation also leaves null,
  // which Update and the groups that look up another slot test for.
  groups[1] = new (std::nothrow) AiFactoryGroup(this, 1);
  groups[2] = new (std::nothrow) AiAttackGroup(this, 2, 3, 20000, 3, 6);
  groups[3] = new (std::nothrow) AiEscortGroup(this, 3, 2);
  groups[4] = new (std::nothrow) AiConstructorGroup(this, 4);
  groups[5] = new (std::nothrow) AiArmyGroup(this, 5);
  groups[6] = new (std::nothrow) AiAttackGroup(this, 6, 7, 50000, 3, 6);
  groups[7] = new (std::nothrow) AiEscortGroup(this, 7, 6);
  groups[8] = new (std::nothrow) AiRaidGroup(this, 8);
  groups[9] = new (std::nothrow) AiScoutGroup(this, 9, centre);
}

void AiArmy::DeleteGroups() {
  for (AiArmyGroup*& g : groups) {
    delete g;
    g = nullptr;
  }
}

void AiArmy::Update() {
  if (player->controller != kControllerComputer) {
    AutoTarget(false);
    return;
  }
  // Counts calls, not game ticks. Sorting comes before the groups run, so a newly placed unit can
  // get orders in the same call.
  if (--regroupCountdown <= 0) {
    regroupCountdown = kAiRegroupInterval;
    AssignSquads();
  }
  for (AiArmyGroup* g : groups)
    if (g && g->nextRun <= Gs().clock.gameTime) g->Update();
  AutoTarget(true);
}

Unit* AiArmy::FindNearestEnemy(int32_t x, int32_t, int32_t z) const {
  Unit* best = nullptr;
  int64_t bestDistance = 0;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    Player& p = Gs().players[slot];
    if (!p.inUse || p.controller < kControllerHuman || p.controller > kControllerRemote) continue;
    // No separate test leaves out the player's own units; that rests on the alliance entry for its
    // own slot being set.
    if (p.playerNumber == kNoPlayer || player->alliances[slot] || !p.firstUnit) continue;
    for (Unit* u = p.firstUnit; u <= p.lastUnit; ++u) {
      if (!u->typeIndex || !(u->flags & kUnitFlagExists)) continue;
      if ((u->flags & kUnitLayerMask) == kUnitLayerAir || (u->flags & kUnitFlagImmune) ||
          (u->activity & kActivityCloaked))
        continue;
      const int64_t dx = (u->position.x >> 16) - x, dz = (u->position.z >> 16) - z;
      const int64_t d = dx * dx + dz * dz;
      if (best && d >= bestDistance) continue;
      best = u;
      bestDistance = d;
    }
  }
  return best;
}

void AiArmy::AssignSquads() {
  if (!player->firstUnit) return;
  for (Unit* u = player->firstUnit; u <= player->lastUnit; ++u) {
    if (!u->typeIndex || !u->type || !(u->flags & kUnitFlagSelectable)) continue;
    // Set again on every pass, also for units already in a squad. Fire order 2 is the value
    // AutoTarget requires before it aims a unit's weapons.
    SetStandingOrders(u, CanCapture(*u->type) ? 1 : 2, 2);
    if (u->squad != 0) continue;  // a new unit waits in squad 0
    const int squadNumber = NewSquadFor(*u);
    if (squadNumber >= 0) Select_SetUnitSquad(u, squadNumber);
  }
}

void AiArmy::AutoTarget(bool withCommandFire) {
  Player& p = *player;
  if (!p.firstUnit || !p.lastUnit || p.lastUnit < p.firstUnit) return;
  // Spreads the work over calls: 500 units per player give 500 / 30 + 1 = 17 slots a call, so a
  // full round takes 30 calls.
  const int32_t perTick = Gs().unitArray.unitsPerPlayer / 30 + 1;
  if (!cursor || cursor < p.firstUnit || cursor > p.lastUnit) cursor = p.firstUnit;
  for (int32_t i = 0; i < perTick; ++i) {
    Unit* u = cursor;
    // The cursor moves on before the unit is tested, so a skipped slot can't hold up the pass.
    // lastUnit is itself a valid slot, hence the wrap only after it.
    cursor = cursor == p.lastUnit ? p.firstUnit : cursor + 1;
    if (!u->typeIndex || !u->type || u->buildFractionLeft != 0.0f || !(u->flags & kUnitFlagHasWeapons) ||
        Mission_StandingFireOrder(u) != 2)
      continue;
    for (int slot = 0; slot < kUnitWeaponSlots; ++slot) TargetSlot(u, slot, withCommandFire);
  }
}

// --- queries and notices -----------------------------------------------------------------------

bool Ai_IsPositionMapped(const Player* player, const Vec3i& position) {
  if (!g_gameState || !player) return false;
  const int32_t row = position.z - position.y / 2;
  if (position.x < 0 || row < 0) return false;
  const int32_t sx = position.x / 32, sz = row / 32;
  if (sx >= player->losWidth || sz >= player->losHeight) return false;
  const uint8_t viewer = Gs().focusPlayer;
  if (viewer >= kPlayerSlots) return false;
  // Shifting by 21 multiplies by 32 pixels and converts to 16.16 in one step: square 3 becomes
  // pixel 96. Height is 0 because the row already accounts for it.
  const Vec3i square{sx << 21, 0, sz << 21};
  return Player_IsPositionMapped(&Gs().players[viewer], &square) != 0;
}

void Ai_NoteShotResult(Projectile* projectile, int64_t enemyDamage, int64_t ownDamage) {
  Unit* owner = projectile ? projectile->ownerUnit : nullptr;
  if (!owner || !owner->typeIndex || !(owner->flags & kUnitFlagExists)) return;
  // Enemy damage must be more than double the own damage: 100 against 50 is poor, 101 is good, and
  // a shot that hurt nobody counts as poor.
  owner->eventBits |= uint16_t(enemyDamage > 2 * ownDamage ? EV_GOOD_SHOT : EV_POOR_SHOT);
}

namespace {

bool IsLocal(const Player* p) {
  return p && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}

// True only when Mission_Engage accepted the attack; the caller then leaves the weapon slots
// alone. A unit busy with anything but a standby mission is not pulled away.
bool CounterAttack(Unit* victim, Unit* attacker) {
  const UnitType& t = *victim->type;
  if (victim->missions && !(Mission_GetCurrentFlags(victim) & MF_STANDBY)) return false;
  if (UnitType_IsInCategory(t.noChaseCategory, attacker->typeIndex) || IsBadTarget(t, 0, attacker)) return false;
  if (!Reaches(victim, attacker, 0)) return false;
  return Mission_Engage(victim, attacker, 0) != 0;
}

void AimAtAttacker(Unit* victim, Unit* attacker) {
  for (int slot = 0; slot < kUnitWeaponSlots; ++slot) {
    const WeaponSlot& ws = victim->weapons[slot];
    if ((ws.flags & (kSlotHasWeapon | kSlotAutoTarget)) != (kSlotHasWeapon | kSlotAutoTarget)) continue;
    if (!ws.weaponType || (ws.weaponType->flags & kWeaponCommandFire)) continue;
    if (!Reaches(victim, attacker, slot)) continue;
    const Unit* current = TargetUnit(ws);
    // A current target that is still reachable and not in the slot's bad category is kept, so
    // being hit doesn't distract a weapon that is already well used.
    if (!current || !Reaches(victim, current, slot) || IsBadTarget(*victim->type, slot, current))
      Unit_SetWeaponTargetUnit(victim, attacker, slot);
  }
}

}  // namespace

void Ai_OnUnitAttacked(Unit* attacker, Unit* victim) {
  if (!victim) return;
  // Sent before the type checks, so units that refer to the victim hear of the attack even if the
  // rest is skipped.
  Unit_NotifyRefs(victim, EV_TARGET_ATTACKED);
  if (!victim->typeIndex || !victim->type || !g_gameState) return;
  // An attacker without a type is treated as none: there is no reply in kind, but the builder's
  // delay and the sound still apply.
  if (attacker && (!attacker->typeIndex || !attacker->type)) attacker = nullptr;
  Player* owner = victim->owner;
  if (CanCapture(*victim->type) && owner && owner->inUse && owner->controller == kControllerComputer && owner->army) {
    // At least 30 ticks plus a random part. AiConstructorGroup reads this for all capture-capable
    // builders of the army, not just the one that was hit.
    owner->army->waitUntil = Gs().clock.gameTime + 30 + Ai_Random(300);
    Mission_ClearQueue(victim, 0);
  }
  const UnitType& t = *victim->type;
  if (attacker && IsLocal(owner) && ((t.flags & kUnitHasWeapon) || (t.flags & kUnitKamikaze)) &&
      victim->buildFractionLeft == 0.0f && !Ai_IsAllied(owner, attacker)) {
    if (!CounterAttack(victim, attacker) && Mission_StandingFireOrder(victim) != 0) AimAtAttacker(victim, attacker);
  }
  // The slot index comes from the owner's place in the player array. Damage from the owner's own
  // side still sounds the warning if a weapon did it.
  const bool fromOther = owner && victim->attackerPlayer != uint8_t(owner - Gs().players);
  if (!(Mission_GetCurrentFlags(victim) & MF_NO_ATTACK_REPLY) && (fromOther || victim->damageKind == kDamageKindWeapon) &&
      !Select_IsUnitInView(victim))
    Sound_UnitReply(victim, kReplyUnderAttack, nullptr);
}
