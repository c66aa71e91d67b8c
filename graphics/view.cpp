/*
 * Composes the game picture on the offscreen surface. View_DrawFrame fixes the order: terrain,
 * resource and unit bars, minimap, features and units by map row, effects, fog, then overlays,
 * panels and the present. Later steps cover earlier ones, and the clip rectangle switches between
 * the viewport and the whole surface on the way. The resource bar and the unit panel keep a copy
 * of the figures they last drew and return early when nothing changed, so their pixels have to
 * survive in the offscreen surface from frame to frame. Units come from the hot-unit list, which
 * is read here and not built.
 */
#include "graphics/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "graphics/primitives.h"
#include "graphics/projectiledraw.h"
#include "graphics/radar.h"
#include "graphics/terrain.h"
#include "graphics/text.h"
#include "orders/missions.h"
#include "orders/orderflags.h"
#include "orders/orderchoice.h"
#include "orders/selection.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/ingamepanels.h"
#include "session/overlays.h"
#include "world/features.h"
#include "world/los.h"
#include "world/map.h"
#include "world/messagelog.h"
#include "world/model.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/options.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// The checked copy of the game font's file, made again at each selection.
Font* g_gameFont = nullptr;

constexpr int kSortRowsAbove = 16;    // sort rows kept above the view's first row
constexpr int kSortExtraColumns = 12;
constexpr int kParticleLayers = 10;
constexpr int kCursorHourglass = 20;  // "cursorhourglass" in the cursor table
constexpr uint32_t kStatusPanelStepMs = 15;
constexpr uint16_t kGameFlagInfo = 0x2;
constexpr int32_t kTicksPerHour = 108000, kTicksPerMinute = 1800, kTicksPerSecond = 30;

GameState& Gs() { return *g_gameState; }
ViewState& View() { return Gs().view; }
const CameraState& Cam() { return Gs().camera; }
uint8_t Gui(int k) { return Gs().selection.interfaceColours[k & 15]; }
// The remainder keeps a focus number beyond the player table from indexing past it.
Player& Focus() { return Gs().players[Gs().focusPlayer % kPlayerSlots]; }

// Null when the player has no info block or names a side outside the loaded records; callers then
// skip the parts that need side rectangles.
const SideData* SideOf(const Player& p) {
  const SideTable& sides = Gs().gameData.sides;
  const int side = p.info ? p.info[kNetInfoSide] : 0;
  return side >= 0 && side < sides.count && side < kMaxSides ? &sides.records[side] : nullptr;
}

// Tests against the array size alone, not the number of loaded sides, so panels can exist where
// SideOf gives null. Callers test the two results separately.
const SidePanels* PanelsOf(const Player& p) {
  const int side = p.info ? p.info[kNetInfoSide] : 0;
  return side >= 0 && side < kMaxSides ? &Gs().gameData.sidePanels[side] : nullptr;
}

const AnmFrame* FirstFrame(const AnmSequence* s) { return Anm_SequenceFrame(s, 0); }

// The side's font, checked once for each font file the side data holds.
const Font* SideFont(const SideData* side) {
  if (!side || !side->font) return nullptr;
  ViewState& v = View();
  // The index comes from pointer distance, so side must point into the sides.records array.
  const int i = int(side - Gs().gameData.sides.records);
  if (v.sideFontSource[i] != side->font) {
    Gfx_FreeFont(v.sideFont[i]);
    v.sideFont[i] = Gfx_ReadFont(side->font, size_t(side->fontSize));
    // The source is remembered even when Gfx_ReadFont returned null, so a bad font is not parsed
    // again on each call. A different source pointer frees the old copy and reads anew.
    v.sideFontSource[i] = side->font;
  }
  return v.sideFont[i];
}

void SetColour(uint8_t c) { Gfx_SetTextColours(c, -1); }

void Text(Surface* s, int32_t x, int32_t y, const char* text) { Gfx_DrawText(s, text, x, y, -1); }
void TextAt(Surface* s, const SideRect& r, int32_t dy, const char* text) { Text(s, r.x1, r.y1 + dy, text); }
void CentredIn(Surface* s, const SideRect& r, int32_t dy, const char* text) {
  Text(s, (r.x1 + r.x2) / 2 - Gfx_TextWidth(Gfx_GetFont(), text) / 2, r.y1 + dy, text);
}

const SideRect& Rect(const SideData& side, int index) { return side.rects[index]; }
// Indices of the side rectangles, in the order of kSideRectNames.
enum : int {
  kLogo, kEnergyBar, kEnergyNum, kMetalBar, kMetalNum, kTotalUnits, kTotalTime, kEnergyMax, kMetalMax,
  kEnergy0, kMetal0, kEnergyProduced, kEnergyConsumed, kMetalProduced, kMetalConsumed, kLogo2, kUnitName,
  kDamageBar, kUnitEnergyMake, kUnitEnergyUse, kUnitMetalMake, kUnitMetalUse, kMissionText, kUnitName2,
  kDamageBar2, kName, kDescription
};

GfxRect ToGfx(const SideRect& r, int32_t dy) { return GfxRect{r.x1, r.y1 + dy, r.x2, r.y2 + dy}; }

// A strip of panel frames from x = 129 to the right edge: first the given one, then PANELBOT.
void PanelStrip(Surface* s, const AnmFrame* first, const AnmFrame* rest, int32_t y) {
  int32_t x = kViewOriginX + 1;
  // A frame of zero width ends the loop, which would otherwise not advance x. When rest is null,
  // the strip stops after the first frame.
  for (const AnmFrame* f = first; f && f->width && x < s->width; f = rest) {
    View_DrawFrameAt(s, f, x, y);
    x += f->width;
  }
}

void SetClipToView(Surface* s) {
  const GfxRect& v = View().viewport;
  Gfx_SetClipRect(s, v.left, v.top, v.right, v.bottom);
}

// One step of a shown figure toward the stock: an eighth of the gap, at least one.
float StepToward(float shown, float stock) {
  // Works on whole numbers: from 100 toward 180 the gap is 80 and the result 110. A gap of 5 gives
  // 5 / 8 = 0, so the step becomes 1 and the figure still arrives. Equal whole parts leave it
  // where it is.
  const int32_t have = Math_TruncToInt32(shown), want = Math_TruncToInt32(stock);
  const int32_t d = want - have;
  int32_t step = d / 8;
  if (step == 0 && d != 0) step = d > 0 ? 1 : -1;
  return float(have + step);
}

// A gauge filled over shown / storage of its bar, with the share level's tick.
void Gauge(Surface* s, const SideRect& bar, float shown, float storage, float share, float stock, uint8_t colour) {
  // Also keeps the divisions below away from a zero storage. A bar 100 pixels wide with 250 shown
  // of 1000 is filled for 25 pixels.
  if (storage <= 0) return;
  const int32_t w = bar.x2 - bar.x1;
  GfxRect fill{bar.x1, bar.y1, bar.x1 + Math_TruncToInt32(double(w) * shown / storage), bar.y2};
  Gfx_FillRect(s, &fill, colour);
  // The tick appears only while the real stock is above the share level, whatever the slower shown
  // figure says.
  if (share > 0 && stock > share) {
    const int32_t x = bar.x1 + Math_TruncToInt32(double(w) * share / storage);
    GfxRect tick{x, bar.y1, x + 2, bar.y2};
    Gfx_FillRect(s, &tick, Gui(12));
  }
}

void Thousands(char* out, size_t n, int32_t value) {
  // 99999 is still written in full, while 123456 becomes "123K", cut and not rounded.
  if (value > 99999) std::snprintf(out, n, "%dK", value / 1000);
  else std::snprintf(out, n, "%d", value);
}

// The side rectangles of one resource: gauge, shown figure, "0", storage, produced, used.
struct ResourceRects {
  int bar, shown, zero, storage, produced, used;
};
constexpr ResourceRects kEnergyRects{kEnergyBar, kEnergyNum, kEnergy0, kEnergyMax, kEnergyProduced, kEnergyConsumed};
constexpr ResourceRects kMetalRects{kMetalBar, kMetalNum, kMetal0, kMetalMax, kMetalProduced, kMetalConsumed};

struct ResourceFigures {
  float shown, storage, share, stock;
  const char* produced;
  const char* used;
};

void DrawResource(Surface* s, const SideData& side, const ResourceRects& r, const ResourceFigures& f,
                  uint8_t colour) {
  Gauge(s, Rect(side, r.bar), f.shown, f.storage, f.share, f.stock, colour);
  char text[24];
  SetColour(Gui(15));
  std::snprintf(text, sizeof text, "%d", Math_TruncToInt32(f.shown));
  TextAt(s, Rect(side, r.shown), 0, text);
  TextAt(s, Rect(side, r.zero), 0, "0");
  std::snprintf(text, sizeof text, "%d", Math_TruncToInt32(f.storage));
  const SideRect& storage = Rect(side, r.storage);
  Text(s, storage.x1 - Gfx_TextWidth(Gfx_GetFont(), text), storage.y1, text);  // right-aligned
  SetColour(Gui(10));
  TextAt(s, Rect(side, r.produced), 0, f.produced);
  SetColour(Gui(12));
  TextAt(s, Rect(side, r.used), 0, f.used);
}

void DrawTopBar(Surface* s) {
  Player& p = Focus();
  ViewState& v = View();
  HudState hud;
  // The struct is compared byte by byte below, so padding must be zeroed too, or stray bytes would
  // force a redraw.
  std::memset(&hud, 0, sizeof hud);
  hud.colour = p.playerNumber;
  // The cap at the storage keeps the gauge from running past the end of its bar when the stock is
  // larger.
  hud.energyShown = std::min(StepToward(v.hud.energyShown, p.energy), p.energyStorage);
  hud.metalShown = std::min(StepToward(v.hud.metalShown, p.metal), p.metalStorage);
  hud.energyStorage = p.energyStorage;
  hud.metalStorage = p.metalStorage;
  // Production rates are read afresh once the timer falls behind the game clock. It moves on by 30
  // ticks, not to the present time, so a timer far behind catches up one step per call. Between
  // readings the old rates are copied, so they cause no redraw.
  if (p.displayTimer < Gs().clock.gameTime) {
    p.displayTimer += kTicksPerSecond;
    hud.energyProduced = Player_GetEnergyProduced(&p);
    hud.energyUsed = Player_GetEnergyUsed(&p);
    hud.metalProduced = Player_GetMetalProduced(&p);
    hud.metalUsed = Player_GetMetalUsed(&p);
  } else {
    hud.energyProduced = v.hud.energyProduced;
    hud.energyUsed = v.hud.energyUsed;
    hud.metalProduced = v.hud.metalProduced;
    hud.metalUsed = v.hud.metalUsed;
  }
  if (std::memcmp(&hud, &v.hud, sizeof hud) == 0) return;
  // Stored before drawing, because the next call steps the shown figures onward from this copy.
  v.hud = hud;
  const SideData* side = SideOf(p);
  const SidePanels* panels = PanelsOf(p);
  // The strip is painted first because it erases the old figures; text drawn over old text would
  // leave both readable.
  if (panels) PanelStrip(s, FirstFrame(panels->top), FirstFrame(panels->bottom), 0);
  if (!side) return;
  Gfx_SetFont(SideFont(side));
  SetColour(Gui(15));
  const GfxRect logo = ToGfx(Rect(*side, kLogo), 0);
  View_DrawSideLogo(s, &p, &logo, 0);
  char produced[24], used[24];
  Thousands(produced, sizeof produced, Math_TruncToInt32(hud.energyProduced));
  Thousands(used, sizeof used, Math_TruncToInt32(std::fabs(hud.energyUsed)));
  const ResourceFigures energy{hud.energyShown, hud.energyStorage, p.energyShareThreshold, p.energy, produced, used};
  DrawResource(s, *side, kEnergyRects, energy, uint8_t(side->energycolor));
  // The energy figures point at these same two buffers, so energy has to be drawn before they are
  // filled with the metal texts.
  std::snprintf(produced, sizeof produced, "%.1f", double(hud.metalProduced));
  std::snprintf(used, sizeof used, "%.1f", std::fabs(double(hud.metalUsed)));
  const ResourceFigures metal{hud.metalShown, hud.metalStorage, p.metalShareThreshold, p.metal, produced, used};
  DrawResource(s, *side, kMetalRects, metal, uint8_t(side->metalcolor));
}

// Number 0 means no unit. A non-null result exists and has a type, so callers may read u->type
// without a test.
Unit* UnitAt(uint16_t number) {
  Unit* u = number ? Unit_FromNumber(number) : nullptr;
  return u && (u->flags & kUnitFlagExists) && u->type ? u : nullptr;
}

// A bar over the rectangle: health of maxdamage in GUI colour 10, the rest in GUI colour 4.
void DamageBar(Surface* s, const SideRect& r, int32_t dy, int32_t value, int32_t maximum) {
  if (maximum <= 0) return;
  const int32_t w = r.x2 - r.x1;
  // The clamp keeps the bar inside its rectangle for health below 0 or above the maximum, and the
  // 64-bit product cannot overflow. 300 of 400 on a bar of 100 pixels fills 75.
  const int32_t filled = int32_t(int64_t(std::clamp(value, 0, maximum)) * w / maximum);
  GfxRect all = ToGfx(r, dy);
  Gfx_FillRect(s, &all, Gui(4));
  GfxRect part{r.x1, r.y1 + dy, r.x1 + filled, r.y2 + dy};
  Gfx_FillRect(s, &part, Gui(10));
}

void BuildUnitInfo(UnitInfoState* info) {
  // Zeroed whole because View_DrawUnitInfo compares it with memcmp; unused fields and padding have
  // to match from call to call.
  std::memset(info, 0, sizeof *info);
  const ViewState& v = View();
  info->feature = 0xFFFF;
  info->gadget = -1;
  // The slide and the lightbar frame belong to the status panel but live in the same struct. They
  // are carried over because the caller copies this struct over the stored one, which would
  // otherwise reset the slide.
  info->slide = v.unitInfo.slide;
  info->lightbar = v.unitInfo.lightbar;
  info->feature = Gs().viewMouse.featureUnderCursor;
  if (Gs().gui.top) info->gadget = Gs().gui.hover;
  const Unit* u = UnitAt(Gs().selection.unitUnderCursor);
  if (!u) return;
  info->unit = u->unitNumber;
  info->health = u->health;
  info->kills = u->kills;
  info->statusText = Mission_GetStatusText(u);
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    const WeaponType* w = u->weapons[i].weaponType;
    // A slot counts as -1 when it has no weapon, a reload time of 30 or less, or flag bit 2 clear.
    // For the others the running countdown makes the struct differ, so the panel is painted again
    // while a reload runs.
    info->reload[i] = w && w->reloadTime > 30 && (u->weapons[i].flags & 2) ? u->weapons[i].reloadCountdown : -1;
  }
  info->energyUse = u->account.energy.requestedLast;
  info->energyMake = u->account.energy.producedLast;
  info->metalUse = u->account.metal.requestedLast;
  info->metalMake = u->account.metal.producedLast;
  // The target is recorded for the focus player's units alone, matching DescribeUnit, which shows
  // no target for other units.
  if (u->owner == &Focus()) {
    if (const Unit* t = Mission_GetCurrentTarget(u)) {
      info->target = t->unitNumber;
      info->targetHealth = t->health;
    }
  }
}

// A weapon being built (a stockpile): its progress takes the place of the target.
bool HasWeaponBuild(const Unit& u) {
  // Walks the background missions to the end of the list; one with the weapon-build flag is
  // enough.
  for (const UnitMission* m = u.backgroundMissions; m; m = m->next)
    if (m->flags & MF_WEAPON_BUILD) return true;
  return false;
}

void DescribeUnit(Surface* s, const SideData& side, int32_t dy, const Unit& u) {
  const Player& focus = Focus();
  char text[96];
  // A unit the focus player cannot see gets just a prefix and a neutral name. The return comes
  // before the type, owner and health are drawn, so none of them is given away.
  if (!Player_CanSeeUnit(&focus, &u)) {
    std::snprintf(text, sizeof text, "%s%s", (u.flags & kUnitFlagOnSonar) ? "S: " : "R: ",
                  Vks_Translate("Unidentified object"));
    CentredIn(s, Rect(side, kUnitName), dy, text);
    return;
  }
  const UnitType& t = *u.type;
  const bool ownerName = Campaign_GetGameType() == kGameTypeMultiplayer && u.owner &&
                         (t.flags2 & (kUnitShowPlayerName | kUnitCommander));
  CentredIn(s, Rect(side, kUnitName), dy, ownerName ? u.owner->name : t.name);
  const bool own = u.owner == &focus;
  if (own || !(t.flags & kUnitHideDamage)) DamageBar(s, Rect(side, kDamageBar), dy, u.health, t.maxdamage);
  if (u.owner) {
    // Made with an offset of 0 because View_DrawSideLogo adds dy itself; passing it here too would
    // move the logo twice.
    const GfxRect logo = ToGfx(Rect(side, kLogo2), 0);
    View_DrawSideLogo(s, u.owner, &logo, dy);
  }
  if (own || (Gs().gameFlags & kGameFlagDebug)) {
    // Negative figures become 0, so the sign written in the format is the only one: a value of -2
    // prints as "+0.0", not "+-2.0".
    const auto positive = [](float f) { return std::max(double(f), 0.0); };
    SetColour(Gui(10));
    std::snprintf(text, sizeof text, "+%.1f", positive(u.account.metal.producedLast));
    TextAt(s, Rect(side, kUnitMetalMake), dy, text);
    std::snprintf(text, sizeof text, "+%.0f", positive(u.account.energy.producedLast));
    TextAt(s, Rect(side, kUnitEnergyMake), dy, text);
    SetColour(Gui(12));
    std::snprintf(text, sizeof text, "-%.1f", positive(u.account.metal.requestedLast));
    TextAt(s, Rect(side, kUnitMetalUse), dy, text);
    std::snprintf(text, sizeof text, "-%.0f", positive(u.account.energy.requestedLast));
    TextAt(s, Rect(side, kUnitEnergyUse), dy, text);
    if ((u.flags & kUnitFlagHasWeapons) && u.kills) {
      SetColour(Gui(15));
      const char* word = Vks_Translate(u.kills == 1 ? "kill" : "kills");
      // From five kills on the word "Veteran" is added; 4 prints "4 kills" and 5 prints "5 kills -
      // Veteran".
      if (u.kills >= 5) std::snprintf(text, sizeof text, "%d %s - %s", u.kills, word, Vks_Translate("Veteran"));
      else std::snprintf(text, sizeof text, "%d %s", u.kills, word);
      Text(s, Rect(side, kDamageBar).x1, Rect(side, kDamageBar).y2 + dy + 2, text);
    }
    if (const char* status = Mission_GetStatusText(&u)) {
      SetColour(Gui(15));
      CentredIn(s, Rect(side, kMissionText), dy, Vks_Translate(status));
    }
  }
  if (HasWeaponBuild(u)) {
    // The lower half of the panel is used for the weapon or for the target, never both. For a unit
    // of another player it stays empty.
    if (own) {
      CentredIn(s, Rect(side, kUnitName2), dy, Vks_Translate("Weapon"));
      DamageBar(s, Rect(side, kDamageBar2), dy, std::clamp(Mission_GetWeaponBuildPercent(&u), 0, 100), 100);
    }
    return;
  }
  const Unit* target = own ? Mission_GetCurrentTarget(&u) : nullptr;
  // The target is tested for sight again because an order can name a unit the focus player does
  // not see at the moment.
  if (target && target->type && Player_CanSeeUnit(&focus, target)) {
    SetColour(83);
    CentredIn(s, Rect(side, kUnitName2), dy, target->type->name);
    if (target->owner == &focus || !(target->type->flags & kUnitHideDamage))
      DamageBar(s, Rect(side, kDamageBar2), dy, target->health, target->type->maxdamage);
  }
}

// A build button under the mouse: the unit type its gadget is named after, with its costs.
void DescribeGadget(Surface* s, const SideData& side, int32_t dy, int index) {
  const GuiPanel* top = Gs().gui.top;
  // Gadget 0 is the panel itself and its header holds the count, so valid buttons run from 1 up to
  // and including that count.
  if (!top || index < 1 || index > top->gadgets[0].header.count) return;
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(top->gadgets, name, index);
  // A button is tied to its unit type by name alone, so a gadget whose name matches no type shows
  // nothing here.
  const UnitType* t = UnitType_FindPointerByName(name);
  if (!t || std::strcmp(name, "CORBUILD") == 0) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s  M:%d E:%d", t->name, Math_TruncToInt32(t->buildcostmetal),
                Math_TruncToInt32(t->buildcostenergy));
  TextAt(s, Rect(side, kName), dy, text);
  TextAt(s, Rect(side, kDescription), dy, t->description);
}

// The feature under the cursor: its description (its name in debug mode) and what it yields.
void DescribeFeature(Surface* s, const SideData& side, int32_t dy, uint16_t feature) {
  const FeatureType* t = feature == kFeatureNone ? nullptr : Feature_GetType(feature);
  const bool debug = (Gs().gameFlags & kGameFlagDebug) != 0;
  // Debug mode overrides the flag that hides a feature's information.
  if (!t || ((t->flags & kFeatureNoDisplayInfo) && !debug)) return;
  const char* what = Vks_Translate(debug ? t->name : t->description);
  char metal[24] = "", energy[24] = "", text[192];
  if (t->metal != 0) std::snprintf(metal, sizeof metal, " M:%d", Math_TruncToInt32(t->metal));
  if (t->energy != 0) std::snprintf(energy, sizeof energy, " E:%d", Math_TruncToInt32(t->energy));
  // An indestructible feature shows its description without the metal and energy amounts.
  if (t->flags & kFeatureIndestructible) std::snprintf(text, sizeof text, "%s", what);
  else std::snprintf(text, sizeof text, "%s %s%s", what, metal, energy);
  SetColour(83);
  TextAt(s, Rect(side, kName), dy, text);
}

// Rows of the sort table: units in view by the map row they stand in, 16 rows above the view.
struct SortTable {
  uint32_t rows, columns;
  bool usable;
};

SortTable Sort() {
  const MapState& m = Gs().map;
  // Rows are the view plus 16 above and 16 below. The lower margin matters because height lifts a
  // unit on screen, so one standing below the view can still reach into it. sortUnitList needs
  // room for rows * columns numbers and sortLineCount for one counter per row, by these same sums.
  SortTable t{uint32_t(std::max(m.viewCellsY, 0)) + 32, uint32_t(std::max(m.viewCellsX, 0)) + kSortExtraColumns,
              m.sortUnitList && m.sortIndices && m.sortLineCount};
  return t;
}

void SortUnits(const SortTable& t) {
  MapState& m = Gs().map;
  // The counters are cleared on each call and the unit list is not; entries beyond a row's counter
  // are leftovers and must not be read.
  std::fill(m.sortLineCount, m.sortLineCount + t.rows, uint16_t(0));
  uint32_t count;
  const uint16_t* hot = Select_GetHotUnits(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t n = hot[i];
    const Unit* u = UnitAt(n);
    if (!u) continue;
    // Uses the ground position z without the height, so units are ordered by where they stand.
    // With z = 1000 and viewY = 520 the row is 480 / 16 = 30, stored as sort row 46.
    const int32_t row = ((u->position.z >> 16) - Cam().viewY) / 16;
    if (row < -kSortRowsAbove || row + kSortRowsAbove >= int32_t(t.rows)) continue;
    const uint32_t r = uint32_t(row + kSortRowsAbove);
    // A full row drops further units rather than spill into the next one.
    if (m.sortLineCount[r] >= t.columns) continue;
    // Appending keeps units of one row in hot-unit order, so overlapping neighbours do not swap
    // places between frames while that order and their row stay the same.
    m.sortUnitList[r * t.columns + m.sortLineCount[r]++] = n;
  }
}

void DrawUnitAndBox(Surface* s, Unit* u) {
  // The box goes down before the unit, so the unit's picture covers the lines that pass behind it.
  if (u->flags & kUnitFlagSelected) View_DrawSelectionBox(s, u);
  if (u->objectState) ObjDraw_DrawUnit(s, u);
}

// The units of one sort row whose layer is ground (ground 1) or anything else (ground 0).
void DrawSortRow(Surface* s, const SortTable& t, uint32_t r, bool ground) {
  const MapState& m = Gs().map;
  for (uint32_t i = 0; i < m.sortLineCount[r]; ++i) {
    Unit* u = UnitAt(uint16_t(m.sortUnitList[r * t.columns + i]));
    // The frame walks the rows twice, once for each value of ground, so a unit is drawn in exactly
    // one of the two passes.
    if (u && ((u->flags & kUnitLayerMask) == kUnitLayerGround) == ground) DrawUnitAndBox(s, u);
  }
}

// The cells of the view, 16 rows above it and 10 columns left of it, as many as the sort table
// has, cut to the map (ending at least one row and column before its last).
struct CellRange {
  int32_t firstRow, lastRow, shift;  // rows [firstRow, lastRow); sort row = row - firstRow + shift
  int32_t firstColumn, lastColumn;
};

CellRange Range(const SortTable& t) {
  const MapState& m = Gs().map;
  CellRange r{Cam().viewY / 16 - kSortRowsAbove, 0, 0, Cam().viewX / 16 - 10, 0};
  if (r.firstRow < 0) {
    // Sort rows count from 16 above the view, map rows from 0. With viewY = 80 the first row would
    // be 5 - 16 = -11, so it becomes 0 with a shift of 11, and map row 0 matches sort row 11, as
    // SortUnits computes it.
    r.shift = -r.firstRow;
    r.firstRow = 0;
  }
  // Taking the shift off again keeps the last sort row below t.rows. On a map smaller than the
  // range, the map's own limit wins.
  r.lastRow = std::min(r.firstRow + int32_t(t.rows) - r.shift, m.heightCells - 1);
  const int32_t columnShift = std::max(-r.firstColumn, 0);
  r.firstColumn = std::max(r.firstColumn, 0);
  r.lastColumn = std::min(r.firstColumn + int32_t(t.columns) - columnShift, m.widthCells - 1);
  return r;
}

// Codes from kCellFirstCode up do not name a feature type, and a code beyond the loaded table is
// refused as well. Null means there is nothing to draw in the cell.
const FeatureType* FeatureOf(const PlotCell* cell) {
  const FeatureState& f = Gs().features;
  return cell->featureCode < kCellFirstCode && f.types && cell->featureCode < f.typeCount ? &f.types[cell->featureCode]
                                                                                           : nullptr;
}

// A feature that only shows where the focus player can see is hidden under the fog otherwise.
bool FeatureShown(const PlotCell* cell, const FeatureType& t, int32_t cx, int32_t cz) {
  if (!(t.flags & kFeatureNoDrawUnderGray)) return true;
  // The owner is packed into the cell flags. Its own player sees the feature always; others need
  // sight of the feature's footprint.
  const int owner = (cell->flags & kCellOwnerMask) >> kCellOwnerShift;
  return owner == Gs().focusPlayer ||
         Player_IsAreaVisible(&Focus(), int16_t(cx), int16_t(cz), t.footprintX, t.footprintZ, 0);
}

// Step over the cells of one map row: flat features are drawn (tall ones held back), or only the
// held-back ones.
void DrawFeatureRow(Surface* s, const CellRange& r, int32_t row, bool heldBack) {
  MapState& m = Gs().map;
  for (int32_t cx = r.firstColumn; cx < r.lastColumn; ++cx) {
    PlotCell* cell = &m.cells[size_t(row) * size_t(m.widthCells) + size_t(cx)];
    // The first pass clears the mark from the last frame and sets it again for features higher
    // than 9; the second pass draws just the marked cells. So the flat pass must cover the same
    // range first, or stale marks would decide what is drawn.
    if (!heldBack) cell->flags &= uint8_t(~kCellFlagRenderer);
    const FeatureType* t = FeatureOf(cell);
    if (!t) continue;
    if (!heldBack && t->height > 9) {
      cell->flags |= kCellFlagRenderer;
      continue;
    }
    if (heldBack != ((cell->flags & kCellFlagRenderer) != 0)) continue;
    if (FeatureShown(cell, *t, cx, row)) View_DrawFeatureCell(s, cell, cx, row);
  }
}

void DrawHealthBars(Surface* s) {
  uint32_t count;
  const uint16_t* hot = Select_GetHotUnits(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t n = hot[i];
    const Unit* u = UnitAt(n);
    // Bars and squad digits are limited to the focus player's own units.
    if (!u || u->owner != &Focus()) continue;
    const GfxPoint p = View_Project(u->position);
    View_DrawHealthBar(s, u, p.x, p.y + 10);
    if (u->squad >= 1 && u->squad <= 9) {
      // A single character is enough because the test above admits squads 1 to 9.
      const char digit[2] = {char('0' + u->squad), 0};
      Text(s, p.x, p.y + 14, digit);
    }
  }
}

void GameTimeText(char* out, size_t n) {
  // Counts 30 ticks to the second: 200000 ticks give 1 hour, 51 minutes and 6 seconds, printed as
  // 01:51:06.
  const int32_t t = Gs().clock.gameTime;
  std::snprintf(out, n, "%s : %02d:%02d:%02d", Vks_Translate("Game Time"), t / kTicksPerHour,
                (t % kTicksPerHour) / kTicksPerMinute, (t % kTicksPerMinute) / kTicksPerSecond);
}

void CentrePicture(Surface* s, int title) {
  const AnmFrame* f = FirstFrame(Gs().gameData.sequences.titles[title]);
  // The middle is taken between the left panel's edge at 128 and the right edge: on a surface 640
  // wide, x = 384.
  if (f) Anm_DrawFrame(s, f, (s->width + kViewOriginX) / 2, s->height / 2);
}

// The dragged selection rectangle, or the footprint of the building being placed.
void DrawDragBox(Surface* s) {
  const GameState& gs = Gs();
  const uint8_t flags = gs.viewMouse.cursorFlags;
  const bool placing = gs.selection.armedAction == kActionBuild;
  // A drag shows its rectangle by itself, but a building to be placed shows one only while the
  // cursor is over the view.
  if (!(flags & kCursorRectDrag) && !(placing && (flags & kCursorOverView))) return;
  const int32_t(*c)[3] = gs.selection.dragCorners;
  auto project = [&](const int32_t* p) {
    // The corners are whole map pixels in the order x, height, z, not 16.16 values, so
    // View_Project does not fit them.
    return GfxPoint{p[0] + kViewOriginX - Cam().viewX, p[2] + kViewOriginY - p[1] / 2 - Cam().viewY};
  };
  const GfxPoint a = project(c[0]), b = project(c[1]);
  // The second corner may lie on any side of the first, so the edges are sorted before drawing.
  const GfxRect outer{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // For a building, the colour tells whether the site is valid, and both nested rectangles use it.
  // A selection drag has a second colour for the inner one, so it stands out on light and dark
  // ground.
  const uint8_t colour = !placing ? Gui(15) : (flags & kCursorSiteValid) ? Gui(10) : Gui(4);
  Gfx_DrawRect(s, &outer, colour);
  const GfxRect inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  Gfx_DrawRect(s, &inner, placing ? colour : Gui(0));
}

void DrawCentrePictures(Surface* s) {
  const GameState& gs = Gs();
  if (gs.clock.clockFlags & kClockPaused) CentrePicture(s, kTitlePaused);
  const Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  uint16_t options = 0;
  // The option word lies in a byte array, so it is copied out rather than read through a 16-bit
  // pointer.
  if (local.info) std::memcpy(&options, local.info + kNetInfoOptions, sizeof options);
  // Watchers still get the pause picture above, but no victory or defeat.
  if (options & kNetInfoWatcherBit) return;
  if (gs.gameFlags & kGameFlagWon) CentrePicture(s, kTitleVictory);
  else if (gs.gameFlags & kGameFlagLost) CentrePicture(s, kTitleDefeat);
}

// A plus sign five pixels across at the ground point under the mouse.
void DrawOrderPointMark(Surface* s) {
  const GfxPoint p = View_Project(Gs().selection.orderPoint);
  Gfx_DrawLine(s, p.x - 2, p.y, p.x + 2, p.y, Gui(15));
  Gfx_DrawLine(s, p.x, p.y - 2, p.x, p.y + 2, Gui(15));
}

void DrawDebugLines(Surface* s) {
  const Font* font = g_gameFont;
  if (font) Gfx_SetFont(font);
  SetColour(Gui(15));
  // Read after the font change above, because the line height depends on the current font.
  const int32_t y = 3 * Gfx_GetFontHeight() - 10;
  char text[64];
  std::snprintf(text, sizeof text, "FRATE: %d\n", Env_CountFrame());
  Text(s, 131, y, text);
  Text(s, 188, y, "[Release]");
  const uint16_t f = Gs().gameFlags;
  std::snprintf(text, sizeof text, "MODE %s INFO %s", (f & kGameFlagDebug) ? "DEBUG" : "NORMAL",
                (f & kGameFlagInfo) ? "ON" : "OFF");
  Text(s, 494, y, text);
  // The traffic line of a network game, or of any game once "NetStats" switched it on.
  if ((Gs().networkFlags & kNetFlagNetworkGame) || Console_NetStats().shown) {
    char line[128];
    Console_FormatNetStats(line);
    Text(s, 188, y + Gfx_GetFontHeight(), line);
  }
}

}  // namespace

// Both edges belong to the viewport, hence the + 1. The minimum of 1 gives callers a usable size
// even before a viewport is set.
int32_t View_GetWidth() { return std::max(View().viewport.right - View().viewport.left + 1, 1); }
int32_t View_GetHeight() { return std::max(View().viewport.bottom - View().viewport.top + 1, 1); }

void View_SetViewport(int32_t screenWidth, int32_t screenHeight) {
  // Right and bottom are inclusive, and 32 rows are left for the lower strip. A 640 x 480 screen
  // gives 128, 32 to 639, 447, a view of 512 x 416.
  View().viewport = GfxRect{kViewOriginX, kViewOriginY, screenWidth - 1, screenHeight - 33};
}

// Positions are 16.16 fixed point. Half of the height is taken off y: a point 40 high appears 20
// pixels further up than the ground below it.
GfxPoint View_Project(const Vec3i& p) {
  return {(p.x >> 16) - Cam().viewX + kViewOriginX, (p.z >> 16) - ((p.y >> 16) >> 1) - Cam().viewY + kViewOriginY};
}

bool View_FocusSeesPoint(const Vec3i& p) {
  const GameState& gs = *g_gameState;
  const Player& focus = gs.players[gs.focusPlayer];
  const int64_t x = p.x >> 16, y = p.y >> 16, z = p.z >> 16;
  // Floor division: points left of or above the map lie outside every cell.
  const int64_t c = x >> 5, r = (z - y / 2) >> 5;
  // With line of sight on, the sight count of the 32-pixel cell decides; otherwise it is enough
  // that the place has been mapped.
  if (gs.map.flags & kMapFlagLineOfSight) {
    if (c < INT32_MIN || c > INT32_MAX || r < INT32_MIN || r > INT32_MAX) return false;
    return Los_GetSightCount(&focus, int32_t(c), int32_t(r)) != 0;
  }
  // The height is already folded into z, so the position is passed with height 0; passing it again
  // could shift the point twice.
  const Vec3i cell{int32_t(uint32_t(x) << 16), 0, int32_t(uint32_t(z - y / 2) << 16)};
  return Player_IsPositionMapped(&focus, &cell) != 0;
}

GfxPoint View_ProjectModelPoint(const Vec3i& p, const Vec3i& v) {
  // Adds in 16.16 and 64 bits before shifting, so fractions of position and vertex are summed, not
  // cut one by one. Model z runs against map z, hence the minus, and >> 17 drops the fraction and
  // halves the height in one go.
  const int64_t x = int64_t(p.x) - int64_t(Cam().viewX) * 65536 + v.x;
  const int64_t z = int64_t(p.z) - int64_t(Cam().viewY) * 65536 - v.z;
  const int64_t y = int64_t(p.y) + v.y;
  return {int32_t((x >> 16) + kViewOriginX), int32_t((z >> 16) - (y >> 17) + kViewOriginY)};
}

void View_SelectGameFont() {
  const GameData& gd = Gs().gameData;
  // If the old font was the current one, freeing it also clears that setting. Gfx_SetFont ignores
  // null, so when no new font can be read there may be no current font afterwards.
  Gfx_FreeFont(g_gameFont);
  g_gameFont = gd.largeFont ? Gfx_ReadFont(gd.largeFont, size_t(gd.largeFontSize)) : nullptr;
  Gfx_SetFont(g_gameFont);
}

void View_DrawSideLogo(Surface* surface, const Player* player, const GfxRect* rect, int32_t dy) {
  if (!player->info) return;
  const AnmFrame* frame = Anm_SequenceFrame(Gs().gameData.sides.logoSequence, player->info[kNetInfoLogo]);
  if (!frame || !frame->width || !frame->height) return;
  // The rectangle's edges are inclusive, so its width is right - left + 1. The frame's origin is
  // scaled by the same factors to keep the picture's corner on the rectangle's corner.
  const double sx = double(rect->right - rect->left + 1) / frame->width;
  const double sy = double(rect->bottom - rect->top + 1) / frame->height;
  Anm_DrawFrameScaled(surface, frame, rect->left + int32_t(sx * frame->originX),
                      rect->top + dy + int32_t(sy * frame->originY), sx, sy);
}

void View_DrawFrameAt(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y) {
  // Adding the origin makes x and y the picture's top-left corner; Anm_DrawFrame by itself places
  // the origin there.
  if (frame) Anm_DrawFrame(surface, frame, x + frame->originX, y + frame->originY);
}

void View_DrawFootprintBox(Surface* surface, uint32_t cell, uint32_t size, int style) {
  // Cell and size are packed pairs, with x in the low and z in the high 16 bits.
  const int32_t cx = int32_t(cell & 0xFFFF), cz = int32_t(cell >> 16);
  const int32_t w = int32_t(size & 0xFFFF), h = int32_t(size >> 16);
  const int32_t height = Map_GetCellHeightAt(int16_t(cx), int16_t(cz));
  const int32_t x = cx * 16 - Cam().viewX + kViewOriginX;
  const int32_t y = cz * 16 - Cam().viewY - height / 2 + kViewOriginY;
  GfxRect box{x, y, x + w * 16 - 1, y + h * 16 - 1};
  // Style also picks the colour. Style 4 lies one pixel further in, so it stays visible inside a
  // box of another style on the same cells.
  if (style == 4) box = GfxRect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  Gfx_DrawRect(surface, &box, Gui(style));
}

void View_DrawHealthBar(Surface* surface, const Unit* unit, int32_t x, int32_t y) {
  const int32_t health = unit->health, maximum = unit->type ? unit->type->maxdamage : 0;
  if (health <= 0 || maximum <= 0) return;
  GfxRect back{x - 17, y - 2, x + 17, y + 2};
  Gfx_FillRect(surface, &back, Gui(0));
  // The limits are whole thirds: with a maximum of 400 a third is 133, so health above 266 takes
  // colour 10, above 133 colour 14, and the rest colour 12.
  const uint8_t colour = health > 2 * (maximum / 3) ? Gui(10) : health > maximum / 3 ? Gui(14) : Gui(12);
  // The bar is 32 pixels long at full health; 300 of 400 gives 24. The product is 64 bits wide, so
  // large health values cannot overflow it.
  GfxRect bar{x - 16, y - 1, x - 16 + int32_t(int64_t(health) * 32 / maximum), y + 1};
  Gfx_FillRect(surface, &bar, colour);
}

void View_DrawSelectionOutline(Surface* surface, const GfxPoint corners[4]) {
  for (int i = 0; i < 4; ++i) {
    const GfxPoint& a = corners[i];
    const GfxPoint& b = corners[(i + 1) % 4];
    Gfx_DrawLine(surface, a.x, a.y, b.x, b.y, Gui(10));
  }
}

void View_DrawSelectionBox(Surface* surface, const Unit* unit) {
  const UnitTypeTable& types = Gs().unitTypes;
  if (!(Gs().settings.flags & kSettingsSelectionBoxes) || !types.models || unit->typeIndex >= types.count) return;
  const Model* model = types.models[unit->typeIndex];
  if (!model || model->pieces.empty()) return;
  Vec3i lo{}, hi{};
  Model_GetBoundingBox(&model->pieces[0], &lo, &hi, 1);
  const int16_t angles[3] = {int16_t(unit->angles[0]), int16_t(unit->angles[1]), int16_t(unit->angles[2])};
  // The corners share the lowest height of the model and follow each other round the base, because
  // View_DrawSelectionOutline joins each one to the next and the last to the first.
  const Vec3i box[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
  GfxPoint corners[4];
  for (int i = 0; i < 4; ++i) {
    Vec3i r;
    Math_RotateVector3(&box[i], &r, angles);
    corners[i] = View_ProjectModelPoint(unit->position, r);
  }
  View_DrawSelectionOutline(surface, corners);
}

void View_DrawModel(Surface* surface, const Vec3i* position, const ModelPiece* piece, const int16_t angles[3]) {
  constexpr int kMaxVertices = 200, kMaxPoints = 20;
  // Pieces and primitives larger than the work buffers are left out whole.
  if (!piece || piece->vertexCount < 0 || piece->vertexCount > kMaxVertices) return;
  GfxPoint projected[kMaxVertices];
  // Vertices are turned and projected once and then shared by the primitives, which hold indices
  // into this array.
  for (int i = 0; i < piece->vertexCount; ++i) {
    Vec3i r;
    Math_RotateVector3(&piece->vertices[i], &r, angles);
    projected[i] = View_ProjectModelPoint(*position, r);
  }
  // A piece whose selection is 0 or above leaves out its first primitive.
  for (int k = piece->selection >= 0 ? 1 : 0; k < piece->primitiveCount; ++k) {
    const ModelPrimitive& prim = piece->primitives[k];
    if (prim.indexCount <= 0 || prim.indexCount > kMaxPoints) continue;
    GfxPoint points[kMaxPoints];
    for (int i = 0; i < prim.indexCount; ++i) points[i] = projected[prim.indices[i]];
    // Plain colour works for up to 20 points. A textured primitive is drawn only when it has four,
    // and others are passed over.
    if (prim.flags & kPrimitivePlainColour) {
      Gfx_FillPolygon(surface, points, prim.indexCount, uint8_t(prim.colour));
    } else if (prim.indexCount == 4) {
      const AnmFrame* texture = (prim.flags & kPrimitiveAnimated) ? Anm_CursorFrame(&prim.textureCursor)
                                                                   : prim.textureFrame;
      if (texture) Gfx_DrawTexturedQuad(surface, texture, points, nullptr);
    }
  }
}

void View_DrawFeatureCell(Surface* surface, PlotCell* cell, int32_t cx, int32_t cz) {
  GameState& gs = Gs();
  const FeatureType* t = FeatureOf(cell);
  if (!t) return;
  const MapState& m = gs.map;
  auto height = [&](int32_t x, int32_t z) {
    // On the last row or column the neighbour falls outside the map, so the edge cell's own height
    // is used again.
    const PlotCell* c = Map_GetPlotCell(std::min(x, m.widthCells - 1), std::min(z, m.heightCells - 1));
    return c ? int32_t(c->height) : 0;
  };
  const int32_t heights = height(cx, cz) + height(cx + 1, cz) + height(cx, cz + 1) + height(cx + 1, cz + 1);
  const int32_t x = t->footprintX * 8 + cx * 16 - Cam().viewX + kViewOriginX;
  // The sum of four corner heights divided by 8 is their average halved, as the projection needs:
  // four corners of 40 give 160 / 8 = 20. Eight pixels per footprint cell put the point in the
  // footprint's middle.
  const int32_t y = t->footprintZ * 8 + cz * 16 - heights / 8 - Cam().viewY + kViewOriginY;
  const bool shadows = (gs.settings.displayOptions & kDisplayFeatureShadows) != 0;
  if (cell->flags & kCellFlagAnimSlot) {
    // For a cell with an animation slot the origin word holds the slot's index, which is checked
    // before the table is read.
    const uint16_t index = PlotCell_GetOriginWord(cell);
    if (!gs.features.slots || index >= kFeatureSlotCount) return;
    FeatureSlot& slot = gs.features.slots[index];
    if (slot.objectState) {
      Unit* pseudo = gs.features.featureUnit;
      if (!pseudo) return;
      // One pseudo unit serves all such features. Its state, angles and position are overwritten
      // here, so it must be drawn at once and nothing may rely on its contents later.
      pseudo->objectState = slot.objectState;
      std::copy(std::begin(slot.angles), std::end(slot.angles), pseudo->angles);
      pseudo->position = slot.position;
      ObjDraw_DrawUnit(surface, pseudo);
      return;
    }
    if (shadows && (slot.flags & kSlotHasShadow))
      if (const AnmFrame* f = Anm_CursorFrame(&slot.cursors[1])) Anm_DrawFrame(surface, f, x, y);
    if (const AnmFrame* f = Anm_CursorFrame(&slot.cursors[0])) Anm_DrawFrame(surface, f, x, y);
    return;
  }
  const bool animating = (t->flags & kFeatureAnimating) != 0;
  auto draw = [&](const AnmFrame* f, bool blended) {
    if (!f) return;
    if (blended) Anm_DrawFrameBlended(surface, f, x, y);
    else Anm_DrawFrame(surface, f, x, y);
  };
  // The shadow goes first so that the feature's own picture covers it.
  if (shadows)
    draw(animating ? Anm_CursorFrame(&t->cursors[1]) : FirstFrame(t->sequences[kFeatureSeqShadow]),
         (t->flags & kFeatureShadTrans) != 0);
  draw(animating ? Anm_CursorFrame(&t->cursors[0]) : FirstFrame(t->sequences[kFeatureSeqNormal]),
       (t->flags & kFeatureAnimTrans) != 0);
}

void View_DrawUnitInfo(Surface* s) {
  ViewState& v = View();
  const int32_t height = s->height;
  const Player& focus = Focus();
  const SidePanels* panels = PanelsOf(focus);
  UnitInfoState info;
  BuildUnitInfo(&info);
  // The slide cannot trigger a repaint, because BuildUnitInfo copies it from the stored struct and
  // so it always matches.
  if (std::memcmp(&info, &v.unitInfo, sizeof info) == 0) return;
  v.unitInfo = info;
  if (panels) PanelStrip(s, FirstFrame(panels->bottom), FirstFrame(panels->bottom), height - 32);
  const SideData* side = SideOf(focus);
  if (!side) return;
  Gfx_SetFont(SideFont(side));
  SetColour(Gui(15));
  // The side rectangles are laid out for a screen of baseHeight rows, or 480 when that is 0. On a
  // surface 768 high with a base of 480, everything moves down by 288.
  const int32_t dy = height - (Gs().gameData.baseHeight ? Gs().gameData.baseHeight : 480);
  // A gadget under the mouse wins over a unit, and a unit over a feature.
  if (info.gadget != -1) DescribeGadget(s, *side, dy, info.gadget);
  else if (const Unit* u = UnitAt(info.unit)) DescribeUnit(s, *side, dy, *u);
  else DescribeFeature(s, *side, dy, info.feature);
}

void View_DrawStatusPanel(Surface* s) {
  ViewState& v = View();
  int32_t& slide = v.unitInfo.slide;
  const uint32_t now = uint32_t(Sys_Milliseconds());
  // The unsigned difference stays right when the millisecond counter wraps. There is at most one
  // step per call, so a slow frame rate slows the slide too.
  if (now - v.lastSlideTime >= kStatusPanelStepMs) {
    v.lastSlideTime = now;
    // Space typed into a text field is a character, not the panel's key.
    if (Input_IsKeyDown(KEY_SPACE) && !Gui_FocusIsTextInput(&Gs().gui)) {
      if (slide > kStatusPanelHidden) {
        if (slide == 0) Sound_PlayByName("Panel");
        // Here slide 0 means the panel is out of sight, and holding space drives it toward the
        // negative kStatusPanelHidden, which lifts it into view. The steps shrink on the way: 0,
        // -10, -17, -21. The minimum of 1 ensures that it arrives.
        slide -= std::max((slide + 31) / 3, 1);
        slide = std::max(slide, kStatusPanelHidden);
        if (slide == kStatusPanelHidden) Sound_PlayByName("Options");
      }
    } else if (slide < 0) {
      if (slide == kStatusPanelHidden) Sound_PlayByName("Panel");
      // The way back also slows down: -30 goes to -20 and then -14. Once a third of the slide
      // rounds to -1 or 0, it moves by single pixels and so ends exactly at 0.
      if (slide / 3 < -1) slide += -slide / 3;
      else slide += 1;
      if (slide == 0) Sound_PlayByName("Options");
    }
  }
  if (slide == 0) return;
  GfxRect clip;
  Gfx_GetClipRect(s, &clip);
  // Measured from the clip rectangle's lower edge, so the caller must have the viewport clip set.
  // A slide of -20 puts the top edge 20 rows above it.
  const int32_t x = clip.left, y = clip.bottom + slide;
  View_DrawFrameAt(s, v.unitInfo.lightbar, x, y);
  char text[96];
  GameTimeText(text, sizeof text);
  SetColour(Gui(15));
  Gui_SelectFont(1);
  Gui_DrawText(s, text, x + 25, y + 10, -1, 0);
  const GameState& gs = Gs();
  std::snprintf(text, sizeof text, "%s : %d  (Max %d)", Vks_Translate("Total Units"),
                gs.players[gs.localPlayer % kPlayerSlots].unitsAlive, gs.settings.gameUnitLimit);
  Gui_DrawText(s, text, x + 190, y + 10, -1, 0);
  char speed[16];
  // Speed 10 counts as normal and others are shown relative to it: 12 prints "+2" and 7 prints
  // "-3".
  if (gs.clock.currentSpeed == 10) std::snprintf(speed, sizeof speed, "%s", Vks_Translate("Normal"));
  else std::snprintf(speed, sizeof speed, "%+d", gs.clock.currentSpeed - 10);
  int n = std::snprintf(text, sizeof text, "%s %s", Vks_Translate("Game Speed"), speed);
  // The requested speed is added while it differs from the running one. The test of n makes sure
  // that the first text was neither an error nor cut off, so the remaining size cannot underflow.
  if (gs.clock.requestedSpeed != gs.clock.currentSpeed && n > 0 && size_t(n) < sizeof text)
    std::snprintf(text + n, sizeof text - size_t(n), " (%+d)", gs.clock.requestedSpeed - 10);
  Gui_DrawText(s, text, x + 380, y + 10, -1, 0);
  // Puts font 0 back for the drawing that follows.
  Gui_SelectFont(0);
}

void View_DrawTrafficRates(Surface* s) {
  const ViewState& v = View();
  const int32_t fh = Gfx_GetFontHeight();
  int32_t y = s->height - 95;
  const struct {
    const char* format;
    float rate;
  } lines[] = {{"Send - %1.1f K/s", v.sendRate}, {"Receive - %1.1f K/s", v.receiveRate}};
  for (const auto& line : lines) {
    char text[48];
    std::snprintf(text, sizeof text, line.format, double(line.rate) * 0.001);
    SetColour(Gui(15));
    Text(s, 129, y, text);
    y += fh;
    GfxRect outline{129, y, 193, y + 8};
    Gfx_DrawRect(s, &outline, Gui(15));
    // A rate of 5600 fills the bar: 2800 is 50 percent, or 32 of 64 pixels, and higher rates stop
    // at the full length.
    const double percent = std::min(100.0, double(line.rate) * 100.0 / 5600.0);
    GfxRect fill{129, y, 129 + int32_t((193 - 129) * percent / 100.0), y + 8};
    if (percent > 0) Gfx_FillRect(s, &fill, Gui(15));
    y += fh;
  }
}

void View_DrawProfileLine(Surface* s, const char* name, int index) {
  const FrameProfiler& p = Gs().profiler;
  const int32_t fh = Gfx_GetFontHeight(), width = s->width;
  GfxRect outline{width - 290, 38, 639, 9 * fh + 41};
  Gfx_DrawRect(s, &outline, 255);
  const int32_t y = index * fh + 40;
  Text(s, width - 85, y, name);
  // At least 1, so the division below works before any time has been summed up.
  const int32_t total = std::max(p.frameSum, 1);
  // Two pixels stand for one percent: a section with a quarter of the frame time gets 50. The bar
  // grows leftward from a fixed right edge, beside the name.
  const int32_t length = 2 * int32_t(int64_t(p.shown[index]) * 100 / total);
  GfxRect bar{width - 90 - length, y, width - 90, y + fh - 1};
  if (length > 0) Gfx_FillRect(s, &bar, uint8_t(index + 1));
}

uint32_t Profiler_Stamp(FrameProfiler* profiler, int index) {
  const uint32_t now = uint32_t(Sys_Milliseconds());
  if (index >= 0 && index < kProfileSections)
    profiler->accumulators[index] += int32_t(now - profiler->timeStamp);
  profiler->timeStamp = now;
  return now;
}

void View_InitLightbar() {
  ViewState& v = View();
  // Starting from 0 makes the top bar's figures climb to the real stock step by step.
  v.hud.energyShown = v.hud.metalShown = 0;
  v.hud.energyStorage = v.hud.metalStorage = 0;
  v.unitInfo.slide = 0;
  v.unitInfo.lightbar = Anm_SequenceFrame(Gui_FindArtSequence(&Gs().gui, "LIGHTBAR"), 1);
  // Changes the art frame itself, so other users of this frame see the zero origin as well.
  if (v.unitInfo.lightbar) v.unitInfo.lightbar->originX = v.unitInfo.lightbar->originY = 0;
}

void View_DrawEmptyFrame() {
  Surface* s = Gs().offscreen;
  if (!s) return;
  Gfx_ClearSurface(s, 0);
  if (const SidePanels* panels = PanelsOf(Focus())) {
    View_DrawFrameAt(s, FirstFrame(panels->top), 129, 0);
    View_DrawFrameAt(s, FirstFrame(panels->bottom), 129, s->height - 32);
    View_DrawFrameAt(s, FirstFrame(panels->side), 0, 0);
  }
  Gfx_UpdateScreen();
}

void View_DrawFrame(int drawWorld, int present) {
  GameState& gs = Gs();
  if (!gs.offscreen) return;
  Gfx_SetDrawTarget(gs.offscreen);
  // Works on a copy of the surface struct. Pixels still go to the same buffer, while changes to
  // the struct's own fields stay local to this frame.
  Surface surface = *gs.offscreen;
  Surface* s = &surface;
  // Hidden while the picture is built and shown again near the end; the only early return lies
  // before this point, so the two calls stay paired.
  Input_HideCursor();
  SetClipToView(s);
  Profiler_Stamp(&gs.profiler, kProfileMisc);

  Map_DrawTerrain(s);
  Console_DrawContourOverlay(s);
  if (gs.inGameFrame.debugDisplay == 2) DrawOrderPointMark(s);

  // The bars lie outside the viewport, so the clip is opened for them and narrowed again before
  // the world is drawn.
  Gfx_ResetClipRect(s);
  DrawTopBar(s);
  View_DrawUnitInfo(s);
  Radar_DrawMinimap(s);
  SetClipToView(s);
  Profiler_Stamp(&gs.profiler, kProfileRenderStatic);

  const Player& focus = Focus();
  // Set again because the two bars skip their own font choice whenever their figures are
  // unchanged.
  if (const SideData* side = SideOf(focus)) Gfx_SetFont(SideFont(side));
  SetColour(Gui(15));

  const SortTable t = Sort();
  if (t.usable) SortUnits(t);
  const CellRange range = Range(t);
  const bool cells = gs.map.cells != nullptr;

  for (int layer = 0; layer <= 2; ++layer) Particle_DrawLayer(s, layer);
  // Flat features of the whole view go down before any unit, so that a unit never ends up beneath
  // one from a nearer row.
  if (cells)
    for (int32_t row = range.firstRow; row < range.lastRow; ++row) DrawFeatureRow(s, range, row, false);
  for (int layer = 3; layer <= 4; ++layer) Particle_DrawLayer(s, layer);
  for (int32_t row = range.firstRow; row < range.lastRow; ++row) {
    const uint32_t r = uint32_t(row - range.firstRow + range.shift);
    // Going from the far rows to the near ones, each row's ground units come first and then its
    // tall features. A tree thus covers units behind it and is covered by units in front of it.
    if (drawWorld && t.usable && r < t.rows) DrawSortRow(s, t, r, true);
    if (cells) DrawFeatureRow(s, range, row, true);
  }
  Particle_DrawLayer(s, 5);
  if (drawWorld) {
    Particle_DrawLayer(s, 6);
    Weapon_DrawProjectiles(s);
    Effect_Draw(s);
    Particle_DrawLayer(s, 7);
    // Units on other layers come after ground units, tall features and projectiles, so they appear
    // above them. This loop runs over sort rows, not map rows, and therefore includes units
    // standing beyond the map's cut range.
    if (t.usable)
      for (uint32_t r = 0; r < t.rows; ++r) DrawSortRow(s, t, r, false);
  }
  Particle_DrawLayer(s, 8);
  if (Input_IsKeyDown(KEY_SHIFT)) Select_DrawOrderIndicators(s, &gs.camera);
  if (drawWorld && (gs.settings.displayOptions & kDisplayDamageBars)) DrawHealthBars(s);
  Particle_DrawLayer(s, kParticleLayers - 1);
  const uint16_t debugAndInfo = kGameFlagDebug | kGameFlagInfo;
  if (drawWorld && (gs.gameFlags & debugAndInfo) == debugAndInfo)
    Console_DrawUnitPath(s, Select_NextSelectedUnit(nullptr, 0));
  Profiler_Stamp(&gs.profiler, kProfileRenderStuff);

  // The fog covers what was drawn so far. The drag box, messages and panels follow it and so stay
  // clear.
  if (drawWorld) Map_DrawFog(s);
  Profiler_Stamp(&gs.profiler, kProfileRenderFog);
  if (drawWorld) DrawDragBox(s);
  if (const int type = Campaign_GetGameType(); type == kGameTypeSkirmish || type == kGameTypeMultiplayer) {
    // The kills panel may draw outside the viewport, so the clip is opened just for it; the status
    // panel below depends on the viewport clip being back.
    Gfx_ResetClipRect(s);
    Game_DrawKillsPanel(s);
    SetClipToView(s);
  }

  View_DrawStatusPanel(s);
  if (View().trafficRates) View_DrawTrafficRates(s);
  if (drawWorld) Player_DrawMessages(s);
  if ((gs.gameFlags & kGameFlagDebug) && drawWorld) DrawDebugLines(s);
  DrawCentrePictures(s);
  if (gs.settings.flags & kSettingsClock) {
    char text[64];
    GameTimeText(text, sizeof text);
    SetColour(Gui(15));
    Text(s, 130, s->height - Gfx_GetFontHeight() - 34, text);
  }
  if (gs.clock.clockFlags & kClockLagSlowed)
    if (const AnmFrame* f = FirstFrame(gs.gameData.sequences.cursors[kCursorHourglass]))
      Anm_DrawFrame(s, f, s->width - 16, s->height - 80);
  Gfx_ResetClipRect(s);
  // The world was drawn afresh beneath them: every open panel is copied, not only changed ones.
  const GuiRect whole{0, 0, s->width - 1, s->height - 1};
  Gui_BlitPanels(&gs.gui, s, &whole);
  if (gs.profiler.showFlag && drawWorld) {
    // The order has to match the kProfile indices, since a name and its time are paired by
    // position alone.
    static const char* const kNames[kProfileSections] = {"Network",      "Units",      "Logic",
                                                        "Render Static", "Render Stuff", "Render Fog",
                                                        "SFX",          "Weapon",     "Misc"};
    for (int i = 0; i < kProfileSections; ++i) View_DrawProfileLine(s, kNames[i], i);
  }
  Options_DrawPanelSlide(s);
  Input_ShowCursor();
  // With present at 0 the finished picture stays in the offscreen surface for the caller to use.
  if (drawWorld && present) Gfx_UpdateScreen();
  // Everything since the fog stamp, overlays and present included, is added to the same section as
  // terrain and bars.
  Profiler_Stamp(&gs.profiler, kProfileRenderStatic);
}
