/*
 * Draws debug data over the game view and works out network traffic rates.
 * Console_DrawContourOverlay walks the cells in view; DrawCell projects each cell's corners, draws
 * what the display mode asks for and passes the same corners on to the contour drawing. The
 * contour settings are one static object, which the console command changes and the next draw
 * reads. The network half turns the growth of the shared traffic counters since a stored base into
 * rates. The statistics line and the rate query keep separate bases, but a reset clears the
 * counters under both.
 */
#include "session/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "graphics/primitives.h"
#include "graphics/view.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "orders/moveclass.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "orders/pathsearch.h"
#include "orders/selection.h"
#include "graphics/text.h"
#include "world/los.h"
#include "world/units.h"
#include "world/map.h"

namespace {

constexpr int32_t kCell = 16;
constexpr int32_t kUnits = 256;  // contour heights are kept in 1/256 of a height unit
constexpr uint8_t kCellFlagMarked = 0x02;

// The mask wraps the index into the 16 interface colours: 17 gives colour 1.
uint8_t Gui(int k) { return g_gameState->selection.interfaceColours[k & 15]; }

// The map pixel (x, z) at ground height h on the view.
GfxPoint Project(int64_t x, int64_t z, int64_t h) {
  const CameraState& c = g_gameState->camera;
  // Height moves a point up the screen by half a pixel per unit, so ground at height 30 is drawn
  // 15 pixels higher than ground at 0.
  return {int32_t(x - c.viewX + kViewOriginX), int32_t(z - c.viewY - h / 2 + kViewOriginY)};
}

// A place without a plot cell counts as height 0.
int32_t CellHeight(int32_t x, int32_t z) {
  const PlotCell* c = Map_GetPlotCell(x, z);
  return c ? c->height : 0;
}

// The points must go round the shape in order, as each is joined to the next and the last to the
// first.
void Outline(Surface* s, const GfxPoint p[4], uint8_t colour) {
  for (int i = 0; i < 4; ++i) Gfx_DrawLine(s, p[i].x, p[i].y, p[(i + 1) % 4].x, p[(i + 1) % 4].y, colour);
}

void Diamond(Surface* s, const GfxPoint& c, uint8_t colour) {
  const GfxPoint d[4] = {{c.x, c.y - 2}, {c.x + 2, c.y}, {c.x, c.y + 2}, {c.x - 2, c.y}};
  Outline(s, d, colour);
}

// The colour of a contour level: one of 16 by height above the sea. Heights of 0..255 about
// the sea give indices 0..31: the table is taken round again past its 16 entries.
uint8_t LevelColour(int32_t level) {
  // With the sea at 75, a level of 25600 is height 100: (100 - 75 + 256) / 16 = 17, which wraps to
  // colour 1. A level at the sea itself gives 16 and so colour 0.
  const int32_t index = (level / kUnits - g_gameState->map.seaLevel + 256) / 16;
  return Gui(index & 15);
}

// The passability outline colours of codes 0 (blocked), 1 (rough) and 2; clear cells get none.
constexpr int kPassColours[3] = {12, 14, 9};
// The path search's arrow colours of open (1) and closed (2) cells.
constexpr int kPathStateColours[3] = {0, 10, 13};
// Lengths in pixels. The shaft reaches 7 to each side of the centre, 14 in all, which fits the 16
// pixels of a cell.
constexpr int32_t kArrowHalf = 7, kBarb = 4;

// The passability class and the path search's state of the cell for the first selected unit.
void DrawPathCell(Surface* s, int32_t cx, int32_t cz, const GfxPoint p[4], const GfxPoint& centre) {
  const GameState& gs = *g_gameState;
  const Unit* unit = Select_NextSelectedUnit(nullptr, 0);
  // Without a selected unit nothing is drawn, not even the path search's cells.
  if (!unit) return;
  const MovementClass* cls = unit->motion ? unit->motion->moveClass : nullptr;
  // The casts turn a negative coordinate into a huge number, so one comparison checks both ends of
  // the range.
  if (cls && cls->codes && uint32_t(cx) < cls->mapWidth && uint32_t(cz) < cls->mapHeight) {
    const uint32_t code = cls->Code(cx, cz);
    if (code < 3) Outline(s, p, Gui(kPassColours[code]));
  }
  // The search comes from the shared movement state and not from the selected unit, unlike the
  // passability class above.
  const PathSearch* search = gs.movement.pathSearch;
  if (!search || uint32_t(cx) >= search->width || uint32_t(cz) >= search->height) return;
  const size_t index = size_t(cz) * search->width + size_t(cx);
  // The cell array's own size is checked as well as the width and height, so a smaller array is
  // not read past its end.
  if (index >= search->cells.size()) return;
  const PathCell& cell = search->cells[index];
  // An accepted cell shows a letter in place of an arrow, in a colour picked anew at each draw.
  if (cell.flags & kPathAccepted) {
    Gfx_SetTextColours(Rand_Next() & 0xff, -1);
    Gfx_DrawText(s, "G", centre.x - 3, centre.y - 4, 16);
    return;
  }
  const uint8_t state = cell.flags & kPathStateMask;
  if (state != kPathOpen && state != kPathClosed) return;
  // The arrow points the way the cell was reached; its barbs turn back from the head.
  const int d = cell.direction & 7;
  const int32_t dx = kPathDirX[d], dz = kPathDirZ[d];
  const GfxPoint head{centre.x + dx * kArrowHalf, centre.y + dz * kArrowHalf};
  const uint8_t colour = Gui(kPathStateColours[state]);
  Gfx_DrawLine(s, centre.x - dx * kArrowHalf, centre.y - dz * kArrowHalf, head.x, head.y, colour);
  // The barbs take the directions 3 and 5 steps on from the arrow's, modulo 8: for direction 6
  // these are 1 and 3.
  for (int turn : {3, 5}) {
    const int b = (d + turn) & 7;
    Gfx_DrawLine(s, head.x, head.y, head.x + kPathDirX[b] * kBarb, head.y + kPathDirZ[b] * kBarb, colour);
  }
}

// A further cell of a feature is joined to the feature's origin cell.
void DrawFeatureLine(Surface* s, const PlotCell& cell, int32_t x0, int32_t z0, int32_t h) {
  if (cell.featureCode != kCellFeaturePart) return;
  const GfxPoint at = Project(x0, z0, h);
  // The distances count cells back to the origin: a part at pixel 160 with a distance of 2 has its
  // origin at 160 - 32 = 128, which is cell 8.
  const int32_t ox = x0 - cell.originXDistance * kCell, oz = z0 - cell.originZDistance * kCell;
  const GfxPoint origin = Project(ox, oz, CellHeight(ox / kCell, oz / kCell));
  Gfx_DrawLine(s, at.x, at.y, origin.x, origin.y, Gui(11));
}

void DrawCell(Surface* s, int32_t cx, int32_t cz, uint8_t mode) {
  const GameState& gs = *g_gameState;
  // A cell's height belongs to its top left corner, so the other three corners take theirs from
  // the neighbours to the right and below. The order goes round the cell, as Outline needs.
  const int32_t h[4] = {CellHeight(cx, cz), CellHeight(cx + 1, cz), CellHeight(cx + 1, cz + 1),
                        CellHeight(cx, cz + 1)};
  const int32_t x0 = cx * kCell, z0 = cz * kCell;
  const GfxPoint p[4] = {Project(x0, z0, h[0]), Project(x0 + kCell, z0, h[1]), Project(x0 + kCell, z0 + kCell, h[2]),
                         Project(x0, z0 + kCell, h[3])};
  // The centre is lifted by the first corner's height alone, not by the mean of the four.
  const GfxPoint centre = Project(x0 + kCell / 2, z0 + kCell / 2, h[0]);
  const PlotCell* cell = Map_GetPlotCell(cx, cz);
  if (mode == 1) {
    DrawPathCell(s, cx, cz, p, centre);
  } else if ((mode == 2 || mode == 3) && cell) {
    if (mode == 2) DrawFeatureLine(s, *cell, x0, z0, h[0]);
    // The test is strict: a cell exactly at sea level gets the colour of land.
    Outline(s, p, Gui(cell->height < gs.map.seaLevel ? 15 : 13));
    if (mode == 2) {
      if (cell->flags & kCellFlagMarked) Diamond(s, centre, Gui(15));
    } else {
      char number[8];
      std::snprintf(number, sizeof number, "%d", cell->metal);
      Gfx_SetTextColours(Gui(15), -1);
      Gfx_DrawText(s, number, p[0].x + 2, p[0].y + 4, kCell - 2);
    }
  } else if (mode == 4) {
    Outline(s, p, Gui(0));
    // The sight map has one entry for two cells each way.
    if (Los_GetSightCount(&gs.players[gs.focusPlayer], cx / 2, cz / 2)) {
      const GfxRect box{p[0].x + 3, p[0].y + 3, p[0].x + 12, p[0].y + 12};
      Gfx_FillRect(s, &box, Gui(15));
    }
  }
  // Contour lines do not depend on the mode and go on top of what it drew.
  if (Console_Contour().step > 0) {
    const int32_t units[4] = {h[0] * kUnits, h[1] * kUnits, h[2] * kUnits, h[3] * kUnits};
    Console_DrawContourCell(s, p, units);
  }
}

}  // namespace

ContourSettings& Console_Contour() {
  static ContourSettings settings;
  return settings;
}

void Console_ProjectPoint(const Vec3i* point, int32_t* x, int32_t* y) {
  // The shift drops the fraction of the 16.16 position. The point's own y is not used for the
  // drawn height: the ground height is, taken as 0 when it is negative.
  const GfxPoint p = Project(point->x >> 16, point->z >> 16, std::max(Map_GetGroundHeight(point), 0));
  *x = p.x;
  *y = p.y;
}

void Console_ProjectCell(int32_t x, int32_t z, int32_t* outX, int32_t* outY) {
  // The arguments are map pixels, not cell numbers. They are shifted as unsigned values because
  // shifting a negative signed number left is not defined in older C++.
  const Vec3i point{int32_t(uint32_t(x) << 16), 0, int32_t(uint32_t(z) << 16)};
  Console_ProjectPoint(&point, outX, outY);
}

void Console_DrawOffsetLine(Surface* surface, const Vec3i* point, int32_t dx, int32_t dz, uint8_t colour) {
  Console_DrawLineBetween(surface, point->x >> 16, point->z >> 16, dx, dz, colour);
}

void Console_DrawLineBetween(Surface* surface, int32_t x, int32_t z, int32_t dx, int32_t dz, uint8_t colour) {
  int32_t ax, ay, bx, by;
  Console_ProjectCell(x, z, &ax, &ay);
  // Each end is lifted by the ground under it, but the line between them is straight and does not
  // follow the terrain.
  Console_ProjectCell(x + dx, z + dz, &bx, &by);
  Gfx_DrawLine(surface, ax, ay, bx, by, colour);
}

void Console_DrawUnitPath(Surface* surface, Unit* unit) {
  // A unit without motion or a path follower draws nothing.
  if (unit && unit->motion && unit->motion->follower) unit->motion->follower->DebugDraw(surface);
}

void Console_DrawContourTriangle(Surface* surface, const GfxPoint points[3], const int32_t heights[3]) {
  const ContourSettings& c = Console_Contour();
  // A step of 0 would divide by zero below, and a negative one would keep the search for the first
  // level from ending.
  if (c.step <= 0) return;
  const int32_t low = std::min({heights[0], heights[1], heights[2]});
  const int32_t high = std::max({heights[0], heights[1], heights[2]});
  // The first level above the lowest corner: offset + k x step.
  int64_t k = (int64_t(low) - c.offset) / c.step;
  while (int64_t(c.offset) + k * c.step <= low) ++k;
  // For heights from 2560 to 3072 with step 256 and offset 192, k starts at 9, whose level 2496 is
  // still too low; k = 10 gives 2752. The levels drawn are 2752 and 3008, as 3264 is above the
  // top. A flat triangle has none.
  for (int64_t level = c.offset + k * c.step; level <= high; level += c.step) {
    GfxPoint ends[2];
    int found = 0;
    for (int e = 0; e < 3 && found < 2; ++e) {
      const int a = e, b = (e + 1) % 3;
      const int64_t ha = heights[a], hb = heights[b];
      // An edge counts when the level is above its lower end and not above its upper end. A level
      // that passes exactly through a corner is therefore not counted twice, and each level from
      // the loop crosses two of the three edges.
      if (ha == hb || level <= std::min(ha, hb) || level > std::max(ha, hb)) continue;
      // The share of the way from a to b: level 2752 between heights 2560 and 3072 gives 0.375.
      // The heights differ here, so the division is sound.
      const double t = double(level - ha) / double(hb - ha);
      ends[found++] = {int32_t(std::lround(points[a].x + (points[b].x - points[a].x) * t)),
                       int32_t(std::lround(points[a].y + (points[b].y - points[a].y) * t))};
    }
    if (found == 2) Gfx_DrawLine(surface, ends[0].x, ends[0].y, ends[1].x, ends[1].y, LevelColour(int32_t(level)));
  }
}

void Console_DrawContourCell(Surface* surface, const GfxPoint corners[4], const int32_t heights[4]) {
  // The sum is made in 64 bits so that four large heights cannot overflow it.
  const int32_t centreHeight = int32_t((int64_t(heights[0]) + heights[1] + heights[2] + heights[3]) / 4);
  const GfxPoint centre{(corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4,
                        (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4};
  // The cell is cut into four triangles that meet at its centre, because a level crosses a
  // triangle in one straight line, while four corners of different heights need not lie in a
  // plane.
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const GfxPoint p[3] = {corners[i], corners[j], centre};
    const int32_t h[3] = {heights[i], heights[j], centreHeight};
    Console_DrawContourTriangle(surface, p, h);
  }
}

void Console_DrawContourOverlay(Surface* surface) {
  const GameState& gs = *g_gameState;
  const uint8_t mode = gs.inGameFrame.debugDisplay;
  // Either a display mode or a contour step is enough to go on.
  if ((mode == 0 && Console_Contour().step == 0) || !gs.map.cells) return;
  const int32_t left = std::max(gs.camera.viewX / kCell, 0), top = std::max(gs.camera.viewY / kCell, 0);
  // The last column and row of the map are left out, since DrawCell also reads the cells to the
  // right and below. The one cell added covers a view that starts part way into a cell.
  const int32_t right = std::min(left + View_GetWidth() / kCell + 1, gs.map.widthCells - 1);
  const int32_t bottom = std::min(top + View_GetHeight() / kCell + 1, gs.map.heightCells - 1);
  for (int32_t cz = top; cz < bottom; ++cz)
    for (int32_t cx = left; cx < right; ++cx) DrawCell(surface, cx, cz, mode);
}

void Console_ContourCommand(const CommandArgs& args) {
  ContourSettings& c = Console_Contour();
  // The values are stored in 1/256 units: "Contour 5 1" gives a step of 1280 and an offset of 256.
  // Without arguments the step is 0, which turns the lines off.
  c.step = Math_TruncToInt32(Cmd_GetArgFloat(args, 1, 0.0) * kUnits);
  c.offset = Math_TruncToInt32(Cmd_GetArgFloat(args, 2, 0.75) * kUnits);
}

// --- Network statistics ------------------------------------------------------------------------

namespace {

constexpr uint32_t kRateInterval = 30;  // timer units between two computations of the rates

NetTraffic& Traffic() { return g_gameState->netMessages.traffic; }

// Gathers the counters into one snapshot, with the message counts summed over the message types.
// Index 0 is received and 1 is sent.
NetTotals Totals() {
  const NetTraffic& t = Traffic();
  NetTotals n{};
  for (int d = 0; d < 2; ++d) {
    n.packets[d] = t.packets[d];
    n.messageBytes[d] = t.messageBytes[d];
    for (const auto& count : t.typeCount) n.messages[d] += count[d];
  }
  n.packetBytesSent = t.packetBytes[1];
  n.wireBytes = t.wireBytes;
  return n;
}

// The unsigned difference survives a wrap of the counter. The factor 30 takes 30 timer units as a
// second: 100 packets in 60 units are 50 a second. Elapsed must not be 0, which Recompute's test
// ensures.
int32_t PerSecond(uint32_t now, uint32_t then, uint32_t elapsed) {
  return int32_t(int64_t(uint32_t(now - then)) * 30 / elapsed);
}

// Works the rates out again when more than 30 timer units have passed since the last time.
void Recompute(uint32_t* time, NetTotals* base, NetRates* rates) {
  const uint32_t now = Env_GetTicks(), elapsed = now - *time;
  // Until the interval has passed the old rates stand, and the time and base are left alone so
  // that the interval goes on growing.
  if (elapsed <= kRateInterval) return;
  const NetTotals c = Totals();
  rates->packetsSent = PerSecond(c.packets[1], base->packets[1], elapsed);
  rates->packetsReceived = PerSecond(c.packets[0], base->packets[0], elapsed);
  rates->messagesSent = PerSecond(c.messages[1], base->messages[1], elapsed);
  rates->messagesReceived = PerSecond(c.messages[0], base->messages[0], elapsed);
  rates->bytesSent = PerSecond(c.messageBytes[1], base->messageBytes[1], elapsed);
  rates->bytesReceived = PerSecond(c.messageBytes[0], base->messageBytes[0], elapsed);
  // The packets' bytes before condensing against what went on the wire.
  const int64_t before = c.packetBytesSent;
  // This uses the totals and not their growth, so it covers the time since the last reset: 1000
  // bytes condensed to 700 give 30 percent. It is negative if more went out than came in, and 0
  // when nothing was sent.
  rates->compression = before > 0 ? int32_t((before - int64_t(c.wireBytes)) * 100 / before) : 0;
  *base = c;
  *time = now;
}

}  // namespace

NetStatistics& Console_NetStats() {
  static NetStatistics stats{};
  return stats;
}

// Packet rates come first, then messages and bytes for each direction. The rates may be from an
// earlier call, as they change only once the interval has passed.
void Console_FormatNetStats(char text[128]) {
  NetStatistics& n = Console_NetStats();
  Recompute(&n.lineTime, &n.lineBase, &n.line);
  const NetRates& r = n.line;
  std::snprintf(text, 128, "pS=%4d pR=%4d (S=%d/%4d, R=%d/%4d) C=%3d%%\n", r.packetsSent, r.packetsReceived,
                r.messagesSent, r.bytesSent, r.messagesReceived, r.bytesReceived, r.compression);
}

// Uses its own time and base, so calling it does not cut short the interval of the statistics
// line.
void Console_GetNetRates(int32_t* packetsIn, int32_t* bytesIn) {
  NetStatistics& n = Console_NetStats();
  Recompute(&n.queryTime, &n.queryBase, &n.query);
  *packetsIn = n.query.packetsReceived;
  *bytesIn = n.query.bytesReceived;
}

// Besides summing, this also has the pacing report its statistics, so it is not a plain query.
uint32_t Console_SumNetCounters() {
  uint32_t sum = 0;
  for (const auto& bytes : Traffic().typeBytes) sum += bytes[0] + bytes[1];
  NetPace_ReportStatistics();
  return sum;
}

void Console_ResetNetStats() {
  NetStatistics& n = Console_NetStats();
  Traffic() = NetTraffic{};
  // Both bases must go to zero with the counters. With an old base of 500 and a new count of 3,
  // the unsigned difference would be 4294966799 and the rate nonsense.
  n.lineBase = n.queryBase = NetTotals{};
}

// The counts start again on hiding as well as on showing, and the rate query is affected too,
// since it reads the same counters.
void Console_NetStatsCommand(const CommandArgs&) {
  NetStatistics& n = Console_NetStats();
  n.shown = !n.shown;
  Console_ResetNetStats();
}
