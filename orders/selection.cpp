/*
 * Keeps the local player's unit selection, picks units under the mouse, and hands the selected
 * units their orders and cursor. The selection has no list of its own: it is the kUnitFlagSelected
 * bit on the units, so queries walk a player's slot range and test it, and setting it is always
 * gated by Select_IsSelectable. Two further bits, kUnitFlagCycleVisited and kUnitFlagCycleClear,
 * mark units already passed when stepping the camera from unit to unit. Clearing the selection
 * wipes those bits too, so callers set new marks and selections after the clear. Screen-based
 * functions work from the hot unit list, which has to match the current camera position.
 */
#include "orders/selection.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/mouse.h"
#include "graphics/camera.h"
#include "graphics/primitives.h"
#include "graphics/terrain.h"
#include "orders/indicators.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "orders/squads.h"
#include "session/game.h"
#include "world/model.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

bool Select_IsSelectable(const Unit* unit) {
  // A unit qualifies once nothing is left to build and no capture lock is held on it.
  if (!(unit->flags & kUnitFlagSelectable) || unit->buildFractionLeft != 0.0f || unit->captureLock) return false;
  // Units being carried drop out, except those sitting on a carrier flagged as an air base, which
  // can still take orders there.
  return !unit->transporter || (unit->transporter->flags & kUnitFlagAirBase);
}

// A selection change closes the shown build menu and asks the orders panel to redraw.
static void RefreshOrders() {
  // Zero means no unit is shown, as unit number 0 stands for none throughout this code.
  g_gameState->shownUnit = 0;
  g_gameState->inGameFlags |= kInGameRefreshOrders;
}

// The modulo keeps the index inside the player array whatever localPlayer holds.
static Player& LocalPlayer() { return g_gameState->players[g_gameState->localPlayer % kPlayerSlots]; }

constexpr uint32_t kShiftKey = 4;
constexpr int kSelectReply = 1;  // the unit reply category of a selection

// Calls fn for every slot of the player's range that holds a unit.
template <typename Fn>
static void ForUnits(const Player& player, Fn fn) {
  // The range is inclusive at both ends, so an absent range has to be caught here; two null
  // pointers would otherwise pass the loop test once.
  if (!player.firstUnit || !player.lastUnit) return;
  for (Unit* u = player.firstUnit; u <= player.lastUnit; ++u)
    if (u->typeIndex) fn(u);
}

static bool IsLocalSelectable(const Unit* u) {
  return u && u->typeIndex && u->owner == &LocalPlayer() && Select_IsSelectable(u);
}

// The screen point of a world point in whole pixels (the game view's projection).
static GfxPoint ScreenPoint(int32_t x, int32_t y, int32_t z) {
  // Height lifts a point up the screen by half its value. With viewX 600 and viewY 500, the world
  // point (1000, 40, 900) lands at x 1000 - 600 + 128 = 528 and y 900 - 20 - 500 + 32 = 412.
  const CameraState& c = g_gameState->camera;
  return {x - c.viewX + 128, z - y / 2 - c.viewY + 32};
}

// Tests one bit per unit type, 32 to a word: type 70 is bit 6 of word 2. A null set or a type
// beyond the set counts as not a member, so callers need no check of their own.
static bool InSet(const uint32_t* set, const Unit* unit) {
  const uint16_t t = unit->typeIndex;
  return set && t < kCategoryWords * 32 && ((set[t / 32] >> (t % 32)) & 1u);
}

// Needs two passes, because whether CTRL_F types are left out depends on the whole squad. The
// first pass looks for CTRL_F types and for armed units among the members; the second applies the
// result. Without add, selectable units outside the chosen group lose their selection. An invalid
// squad number returns 0 and leaves the selection as it was.
int Select_SelectSquad(int32_t squad, int add) {
  if (squad < 0 || squad >= kSquadCount) return 0;
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return 0;
  const uint32_t* ctrlF = UnitType_GetCategory("CTRL_F");
  auto member = [&](const Unit* u) { return u->typeIndex && u->squad == squad && Select_IsSelectable(u); };
  bool hasCtrlF = false, hasArmed = false;
  for (const Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!member(u)) continue;
    hasCtrlF |= InSet(ctrlF, u);
    hasArmed |= (u->flags & kUnitFlagHasWeapons) != 0;
  }
  // In a squad with both, the CTRL_F units stay behind; a squad with no armed member is selected
  // whole.
  const bool dropCtrlF = hasCtrlF && hasArmed;
  int selected = 0;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!u->typeIndex || !Select_IsSelectable(u)) continue;
    if (member(u) && !(dropCtrlF && InSet(ctrlF, u))) {
      u->flags |= kUnitFlagSelected;
      selected = 1;
    } else if (!add) {
      u->flags &= ~kUnitFlagSelected;
    }
  }
  Game_ResetOrderButtons();
  RefreshOrders();
  return selected;
}

// Runs over the whole unit array rather than one player's range, and drops the cycle marks along
// with the selection.
static void DeselectAll() {
  GameState& gs = *g_gameState;
  if (!gs.units) return;
  for (uint32_t i = 0; i < gs.unitCount; ++i)
    gs.units[i].flags &= ~(kUnitFlagSelected | kUnitFlagCycleVisited | kUnitFlagCycleClear);
}

void Select_ClearSelection() {
  DeselectAll();
  Game_CloseMenus(0);
}

// For use after a unit's state has changed, such as being loaded into a transport. The orders
// panel is refreshed only if the unit really was selected.
void Select_DropIfUnselectable(Unit* unit) {
  if (!unit || !(unit->flags & kUnitFlagSelected) || Select_IsSelectable(unit)) return;
  unit->flags &= ~kUnitFlagSelected;
  RefreshOrders();
}

void Select_ListSelectedUnits(std::vector<Unit*>* units) {
  units->clear();
  const Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u)
    if (u->typeIndex && (u->flags & kUnitFlagSelected)) units->push_back(u);
}

// Moves the selection to the next selectable slot after the first selected one, wrapping to the
// start of the range. A sole selectable unit therefore finds itself again. With no candidate the
// current selection is kept, since the deselect happens only once a successor is known.
void Select_CycleSelection() {
  GameState& gs = *g_gameState;
  const Player& focus = gs.players[gs.focusPlayer % kPlayerSlots];
  if (!focus.firstUnit || !focus.lastUnit) return;
  auto selectable = [](const Unit* u) { return u->typeIndex && Select_IsSelectable(u); };
  Unit* first = nullptr;
  for (Unit* u = focus.firstUnit; u <= focus.lastUnit && !first; ++u)
    if (u->typeIndex && (u->flags & kUnitFlagSelected)) first = u;
  Unit* next = nullptr;
  if (first)
    for (Unit* u = first + 1; u <= focus.lastUnit && !next; ++u)
      if (selectable(u)) next = u;
  if (next) {
    gs.shownUnit = 0;
  } else {
    for (Unit* u = focus.firstUnit; u <= focus.lastUnit && !next; ++u)
      if (selectable(u)) next = u;
  }
  if (next) {
    DeselectAll();
    next->flags |= kUnitFlagSelected;
  }
  gs.inGameFlags |= kInGameRefreshOrders;
}

void Select_SelectAll() {
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u)
    if (u->typeIndex && Select_IsSelectable(u)) u->flags |= kUnitFlagSelected;
  Game_ResetOrderButtons();
  RefreshOrders();
}

void Select_SelectByCategory(const char* category, int add) {
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return;
  // A null set matches nothing in InSet, so without add it would empty the selection.
  const uint32_t* set = UnitType_GetCategory(category);
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!u->typeIndex || !Select_IsSelectable(u)) continue;
    if (InSet(set, u)) u->flags |= kUnitFlagSelected;
    else if (!add) u->flags &= ~kUnitFlagSelected;
  }
  Game_ResetOrderButtons();
  RefreshOrders();
}

// Walks the range as a ring, starting beside the given unit and trying that unit last, so a sole
// selected unit returns itself. A null unit or one outside the range starts from slot 0.
Unit* Select_NextSelectedUnit(Unit* unit, int backwards) {
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return nullptr;
  Unit* const first = local.firstUnit;
  const ptrdiff_t count = local.lastUnit - first + 1;
  ptrdiff_t at = unit && unit >= first && unit <= local.lastUnit ? unit - first : 0;
  // Stepping back by one is done as count - 1 forward, which keeps the index from going negative:
  // with 10 slots, from 3 the step is 9 and (3 + 9) % 10 = 2.
  const ptrdiff_t step = backwards ? count - 1 : 1;
  for (ptrdiff_t n = 0; n < count; ++n) {
    at = (at + step) % count;
    Unit* u = first + at;
    if (u->typeIndex && (u->flags & kUnitFlagSelected)) return u;
  }
  return nullptr;
}

void Select_ClearVisited() {
  GameState& gs = *g_gameState;
  for (uint32_t i = 0; gs.units && i < gs.unitCount; ++i)
    gs.units[i].flags &= ~(kUnitFlagCycleVisited | kUnitFlagCycleClear);
}

// Marks the player's units in the hot list as seen, so that the next search skips what is already
// on screen. Returns how many were marked.
int Select_MarkVisibleVisited() {
  uint32_t count = 0;
  const uint16_t* hot = Select_GetHotUnits(&count);
  int marked = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Unit* u = Unit_FromNumber(hot[i]);
    if (!u || u->owner != &LocalPlayer()) continue;
    u->flags = (u->flags | kUnitFlagCycleVisited) & ~kUnitFlagCycleClear;
    ++marked;
  }
  return marked;
}

Unit* Select_FindUnvisitedUnit() {
  // When the first pass finds every unit marked, the marks are wiped and the second pass starts
  // the round again from the first slot. Null is left for a player with no usable unit.
  for (int pass = 0; pass < 2; ++pass) {
    Unit* found = nullptr;
    ForUnits(LocalPlayer(), [&](Unit* u) {
      if (!found && u->type && !(u->flags & (kUnitFlagCycleVisited | kUnitFlagCycleClear))) found = u;
    });
    if (found) return found;
    Select_ClearVisited();
  }
  return nullptr;
}

void Select_SelectAllOnScreen() {
  Select_ClearSelection();
  uint32_t count = 0;
  const uint16_t* hot = Select_GetHotUnits(&count);
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    Unit* u = Unit_FromNumber(hot[i]);
    if (!IsLocalSelectable(u)) continue;
    u->flags |= kUnitFlagSelected;
    any = true;
  }
  if (!any) return;
  Game_ResetOrderButtons();
  RefreshOrders();
}

void Select_SelectSameTypes() {
  // The types are gathered before anything is selected, because a matching unit may sit in an
  // earlier slot than the selected one that names its type. The range test matters: std::bitset
  // throws on an index past its end.
  std::bitset<kUnitTypeMax> types;
  const Player& local = LocalPlayer();
  ForUnits(local, [&](Unit* u) {
    if ((u->flags & kUnitFlagSelected) && u->typeIndex < kUnitTypeMax) types.set(u->typeIndex);
  });
  ForUnits(local, [&](Unit* u) {
    if (u->typeIndex < kUnitTypeMax && types.test(u->typeIndex) && Select_IsSelectable(u)) u->flags |= kUnitFlagSelected;
  });
  Game_ResetOrderButtons();
  RefreshOrders();
}

void Select_ClickSelect(const MouseEvent* event) {
  GameState& gs = *g_gameState;
  Unit* u = Unit_FromNumber(gs.selection.unitUnderCursor);
  if (!IsLocalSelectable(u)) return;
  if (event && (event->keyFlags & kShiftKey)) {
    // With shift the click toggles this unit and leaves the others alone; the reply sounds only
    // when it was switched on.
    u->flags ^= kUnitFlagSelected;
    if (u->flags & kUnitFlagSelected) Sound_UnitReply(u, kSelectReply, nullptr);
    gs.shownUnit = 0;
  } else {
    Select_ClearSelection();
    // Has to follow the clear, which would wipe these marks again.
    Select_MarkVisibleVisited();
    u->flags |= kUnitFlagSelected;
    Sound_UnitReply(u, kSelectReply, nullptr);
  }
  gs.inGameFlags |= kInGameRefreshOrders;
}

int Select_SelectInRectangle(const MouseEvent* event) {
  GameState& gs = *g_gameState;
  const int32_t(*c)[3] = gs.selection.dragCorners;
  const GfxPoint a = ScreenPoint(c[0][0], c[0][1], c[0][2]), b = ScreenPoint(c[1][0], c[1][1], c[1][2]);
  // The drag may run in any direction, so the corners are sorted into left, top, right and bottom.
  const GfxRect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  const bool shift = event && (event->keyFlags & kShiftKey);
  const Player& local = LocalPlayer();
  bool changed = false;
  if (!shift) {
    // Recorded before the clear, since afterwards there would be no trace that a selection was
    // lost and the panel would not be refreshed for an empty rectangle.
    ForUnits(local, [&](Unit* u) { changed |= (u->flags & kUnitFlagSelected) != 0; });
    Select_ClearSelection();
  }
  Unit* last = nullptr;
  int counted = 0;
  ForUnits(local, [&](Unit* u) {
    if (!Select_IsSelectable(u)) return;
    const GfxPoint p = ScreenPoint(u->position.x >> 16, u->position.y >> 16, u->position.z >> 16);
    if (Env_PointInRect(rect, p.x, p.y)) {
      const uint32_t before = u->flags;
      if (shift) u->flags ^= kUnitFlagSelected;
      else u->flags |= kUnitFlagSelected;
      changed |= before != u->flags;
    }
    // Counts units outside the rectangle as well, so a shift drag that keeps earlier units counts
    // the full selection for the reply and the return value.
    if (u->flags & kUnitFlagSelected) {
      last = u;
      ++counted;
    }
  });
  gs.shownUnit = 0;
  // A shift drag did not go through the clear above, so old marks are dropped here before the
  // visible units are marked.
  Select_ClearVisited();
  Select_MarkVisibleVisited();
  if (changed) gs.inGameFlags |= kInGameRefreshOrders;
  if (counted == 1) Sound_UnitReply(last, kSelectReply, nullptr);
  else if (counted > 1) Sound_PlayByName("SelectMultipleUnits");
  return counted > 0;
}

void Select_CenterOnCommander(int select) {
  GameState& gs = *g_gameState;
  const Player& focus = gs.players[gs.focusPlayer % kPlayerSlots];
  const SideTable& sides = gs.gameData.sides;
  const int side = focus.info ? focus.info[kNetInfoSide] : 0;
  if (side >= sides.count || side >= kMaxSides) return;
  const char* commander = sides.records[side].commander;
  Unit* found = nullptr;
  ForUnits(focus, [&](Unit* u) {
    // Compares at most the size of the unitname field, so a name filling the field without a
    // terminator is not read past its end.
    if (!found && u->type && Select_IsSelectable(u) &&
        std::strncmp(u->type->unitname, commander, sizeof u->type->unitname) == 0)
      found = u;
  });
  if (!found) return;
  Camera_StopTracking();
  Camera_CentreOnPosition(&found->position, 1);
  if (!select) return;
  Game_ResetOrderButtons();
  Select_ClearSelection();
  Game_CloseMenus(1);
  // Set last, as the clear above would remove it.
  found->flags |= kUnitFlagSelected;
}

void Select_CenterOnNextUnit() {
  Unit* u = Select_FindUnvisitedUnit();
  if (!u) return;
  g_gameState->selection.lastCentredUnit = u->unitNumber;
  Camera_CentreOnPosition(&u->position, 1);
  // The hot list is rebuilt after the camera jump; the old one would mark the units of the
  // previous view.
  Select_BuildHotUnits();
  Select_MarkVisibleVisited();
  // Marked directly as well, so the next call moves on even if the hot list does not hold this
  // unit.
  u->flags = (u->flags | kUnitFlagCycleVisited) & ~kUnitFlagCycleClear;
}

int Select_IsUnitInView(const Unit* unit) {
  uint32_t count = 0;
  const uint16_t* hot = Select_GetHotUnits(&count);
  for (uint32_t i = 0; unit && i < count; ++i)
    if (hot[i] == unit->unitNumber) return 1;
  return 0;
}

// Whether the mouse lies on the unit's model box, turned as the unit stands and projected as the
// object renderer projects a model (model z points up the screen).
static bool PointOnUnit(const Unit& u, int32_t mouseX, int32_t mouseY) {
  const UnitTypeTable& types = g_gameState->unitTypes;
  if (!types.models || u.typeIndex >= types.count) return false;
  const Model* model = types.models[u.typeIndex];
  if (!model || model->pieces.empty()) return false;
  Vec3i lo{}, hi{};
  Model_GetBoundingBox(&model->pieces[0], &lo, &hi, 1);
  const CameraState& c = g_gameState->camera;
  const int16_t angles[3] = {int16_t(u.angles[0]), int16_t(u.angles[1]), int16_t(u.angles[2])};
  // Only the four corners at the bottom of the box are used, so the clickable shape is the unit's
  // turned base, not its full height.
  const Vec3i corners[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
  GfxPoint screen[4];
  for (int i = 0; i < 4; ++i) {
    Vec3i r;
    Math_RotateVector3(&corners[i], &r, angles);
    const int64_t x = int64_t(u.position.x) + r.x;
    // Positions are 16.16 fixed point. The sum is made in 64 bits because viewY * 65536 leaves 32
    // bits once viewY reaches 32768.
    const int64_t z = int64_t(u.position.z) - int64_t(c.viewY) * 65536 - r.z;
    screen[i] = {int32_t(x / 65536 - c.viewX + 128),
                 int32_t(z / 65536 - (int64_t(r.y) + u.position.y) / 131072 + 32)};
  }
  return Gfx_PointInPolygon(screen, 4, mouseX, mouseY) != 0;
}

// In the game view the smallest unit under the mouse wins, so a small one is not hidden by a large
// one it overlaps. On the radar the nearest dot wins. Returns 0 when nothing is hit.
uint16_t Select_PickUnitAtCursor(int32_t mouseX, int32_t mouseY) {
  if (Env_PointInRect(g_gameState->view.viewport, mouseX, mouseY)) {
    uint32_t count = 0;
    const uint16_t* hot = Select_GetHotUnits(&count);
    uint16_t best = 0;
    int64_t bestSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const Unit* u = Unit_FromNumber(hot[i]);
      if (!u || !u->type || !PointOnUnit(*u, mouseX, mouseY)) continue;
      const UnitTypeBox& box = u->type->box;
      // Approximates the area on screen, with height at half weight as in the projection: a box 40
      // wide, 20 high and 30 deep gives (10 + 30) * 40 = 1600.
      const int64_t size = (int64_t(box.sizeY) / 2 + box.sizeZ) * box.sizeX;
      if (!best || size < bestSize) {
        best = u->unitNumber;
        bestSize = size;
      }
    }
    return best;
  }
  if (Env_PointInRect(g_gameState->radar.pictureRect, mouseX, mouseY)) {
    const UnitArray& a = g_gameState->unitArray;
    // Bounds the dot count by the room in the buffer, and gives 0 when there is no buffer.
    const uint32_t capacity = a.hotRadarUnits ? uint32_t(a.unitsPerPlayer) * kHotRadarDotsPerUnitSlot : 0;
    const uint32_t count = std::min<uint32_t>(g_gameState->selection.hotRadarUnitCount, capacity);
    uint16_t best = 0;
    // A squared distance that must be beaten: a dot one pixel off both ways (2) is hit, one two
    // pixels off along an axis (4) is not.
    int64_t bestDistance = 4;
    for (uint32_t i = 0; i < count; ++i) {
      HotRadarDot dot;
      // The buffer is addressed in bytes, so the dot is copied out rather than read through a cast
      // pointer.
      std::memcpy(&dot, a.hotRadarUnits + i * sizeof dot, sizeof dot);
      const int64_t dx = int64_t(dot.x) - mouseX, dy = int64_t(dot.y) - mouseY;
      if (dx * dx + dy * dy < bestDistance) {
        bestDistance = dx * dx + dy * dy;
        best = dot.unitNumber;
      }
    }
    return best;
  }
  return 0;
}

// A nonzero action lets each selected unit choose its own mission type; with action 0 all get
// missionType, which is range-checked first. The target itself never receives the order and does
// not count towards the group's centre.
void Select_GiveOrder(const MouseEvent* event, int action, uint8_t missionType, const Vec3i* position,
                      int32_t param1, int32_t param2) {
  GameState& gs = *g_gameState;
  if (!action && missionType >= Mission_TypeCount()) return;
  const int queued = event && (event->keyFlags & kShiftKey) ? 1 : 0;
  const bool takesTarget = action ? Order_ActionTakesTarget(action) != 0
                                  : (Mission_GetType(missionType).orderFlags & MF_TARGET) != 0;
  Unit* target = takesTarget ? Unit_FromNumber(gs.selection.unitUnderCursor) : nullptr;
  const Player& local = LocalPlayer();
  auto member = [&](const Unit* u) { return (u->flags & kUnitFlagSelected) && u != target; };
  int64_t sumX = 0, sumZ = 0, n = 0;
  ForUnits(local, [&](Unit* u) {
    if (!member(u)) return;
    sumX += u->position.x >> 16;
    sumZ += u->position.z >> 16;
    ++n;
  });
  if (!n) return;
  const int64_t centreX = sumX / n * 65536, centreZ = sumZ / n * 65536;
  // The squared radius, in pixels, within which a unit keeps its place in the group; it grows with
  // the number of units. Four units give 12000, a radius of about 109 pixels.
  const int64_t spread = 3000 * n;
  const uint8_t fireOrder = Mission_FindType("Standing_FireOrder");
  const uint8_t moveOrder = Mission_FindType("Standing_MoveOrder");
  const Vec3i orderPoint = gs.selection.orderPoint;
  ForUnits(local, [&](Unit* u) {
    if (!member(u)) return;
    const uint8_t type = action ? Order_ChooseMissionType(action, u, target, &orderPoint) : missionType;
    if (!type) return;
    // Standing orders go only to unit types that support them; others in a mixed selection are
    // passed over.
    if (type == fireOrder && !(u->type && (u->type->flags2 & kUnitFireStandOrders))) return;
    if (type == moveOrder && !(u->type && (u->type->flags2 & kUnitMobileStandOrders))) return;
    Vec3i at{};
    const Vec3i* where = position;
    if (position && (Mission_GetType(type).orderFlags & MF_FORMATION)) {
      // A unit's offset from the centre is carried over to the ordered point: units at x 100 and
      // 200 have centre 150, so an order to x 500 sends them to 450 and 550. Units too far out go
      // to the point itself.
      const int64_t dx = u->position.x - centreX, dz = u->position.z - centreZ;
      const uint64_t ax = uint64_t(dx < 0 ? -dx : dx), az = uint64_t(dz < 0 ? -dz : dz);
      // Squaring 16.16 values leaves 32 fraction bits, which the shift removes to give whole
      // pixels squared.
      const int64_t d2 = int64_t((ax * ax) >> 32) + int64_t((az * az) >> 32);
      if (d2 <= spread) {
        at = {int32_t(position->x + dx), position->y, int32_t(position->z + dz)};
        where = &at;
      }
    }
    Mission_GiveOrToggle(type, queued, u, target, where, param1, param2);
  });
}

// Asks each selected unit for its cursor and shows the lowest value. The unit under the cursor is
// taken out first, as it cannot be its own target; if that leaves nobody, a selectable unit of the
// player shows the select cursor for the default action.
uint8_t Select_GetCursorAction(int action) {
  GameState& gs = *g_gameState;
  const uint16_t number = gs.selection.unitUnderCursor;
  Unit* target = number ? Unit_FromWire(number, -1, false) : nullptr;
  // Kept between calls so its storage is reused; the listing clears it first.
  static thread_local std::vector<Unit*> units;
  Select_ListSelectedUnits(&units);
  for (size_t i = 0; i < units.size(); ++i)
    if (units[i] == target) {
      Select_RemoveUnitAt(units, i);
      break;
    }
  if (units.empty())
    return action == kActionDefault && target && IsLocalSelectable(target) ? kCursorSelect : kCursorNormal;
  uint8_t best = kCursorNormal;
  const Vec3i point = gs.selection.orderPoint;
  for (Unit* u : units) best = std::min(best, Order_ChooseCursorAction(action, u, target, &point));
  return best;
}

void Select_DrawOrderIndicators(Surface* surface, const CameraState* camera) {
  GameState& gs = *g_gameState;
  // The tracked unit, the unit shown in the menu and the one under the cursor; 0 stands for none.
  const uint16_t focus[3] = {camera->trackedUnit ? camera->trackedUnit->unitNumber : uint16_t(0), gs.shownUnit, gs.selection.unitUnderCursor};
  bool buildersInFocus = false;
  for (uint16_t n : focus) {
    const Unit* u = n ? Unit_FromNumber(n) : nullptr;
    buildersInFocus |= u && u->type && u->type->canbuildList && u->type->canbuildCount > 0;
  }
  ForUnits(LocalPlayer(), [&](Unit* u) {
    if (!(u->flags & kUnitFlagExists) || (u->flags & kUnitFlagDying)) return;
    // The test for a nonzero number keeps an unnumbered unit from matching an empty focus entry.
    const bool inFocus = u->unitNumber && (u->unitNumber == focus[0] || u->unitNumber == focus[1] ||
                                           u->unitNumber == focus[2]);
    // Focus takes precedence over selection. While a unit that can build is in focus, the player's
    // remaining units still show their build sites.
    if (inFocus) Mission_DrawIndicators(u, 0x1F, surface, camera, 1);
    else if (u->flags & kUnitFlagSelected) Mission_DrawIndicators(u, 0x1F, surface, camera, 0);
    else if (buildersInFocus) Mission_DrawIndicators(u, kDrawBuildSite, surface, camera, 0);
  });
}
