// Developer drawing aids over the game view: map points projected onto the view, and the map
// data overlay (cell outlines below the sea, the focus player's sight, contour lines) switched
// by the console command "Contour" and the debug key 'm'.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "graphics/surface.h"

struct CommandArgs;

// The contour settings, in 1/256 of a height unit; a step of 0 draws no contour lines.
struct ContourSettings {
  int32_t step = 0;
  int32_t offset = 192;
};
ContourSettings& Console_Contour();

// A 16.16 map point, or one in whole map pixels, on the game view (its ground height lifts it).
void Console_ProjectPoint(const Vec3i* point, int32_t* x, int32_t* y);
void Console_ProjectCell(int32_t x, int32_t z, int32_t* outX, int32_t* outY);
// Projected lines from a map point to the point moved by (dx, dz) pixels.
void Console_DrawOffsetLine(Surface* surface, const Vec3i* point, int32_t dx, int32_t dz, uint8_t colour);
void Console_DrawLineBetween(Surface* surface, int32_t x, int32_t z, int32_t dx, int32_t dz, uint8_t colour);

struct Unit;
// The unit's path follower draws itself (a local ground unit: its goal's footprint and its
// waypoints).
void Console_DrawUnitPath(Surface* surface, Unit* unit);

// The overlay of every cell in view by the debug display byte (1: the first selected unit's
// passability and the path search's cell states; 2: outlines, colour 15 below the sea, lines
// from a feature's further cells to its origin, a diamond on cells with flag bit 1;
// 3: outlines and each cell's metal; 4: the focus player's sight as boxes), then the contour
// lines. Nothing when the byte is 0 and the step is 0.
void Console_DrawContourOverlay(Surface* surface);
// Contour lines of one cell: corners (screen points) and their heights in 1/256 units.
void Console_DrawContourCell(Surface* surface, const GfxPoint corners[4], const int32_t heights[4]);
void Console_DrawContourTriangle(Surface* surface, const GfxPoint points[3], const int32_t heights[3]);

// "Contour [step] [offset]": step and offset in height units (defaults 0 and 0.75).
void Console_ContourCommand(const CommandArgs& args);

// --- Network statistics ------------------------------------------------------------------------

struct NetTraffic;

// Rates per second over the last interval.
struct NetRates {
  int32_t packetsSent, packetsReceived, messagesSent, messagesReceived, bytesSent, bytesReceived;
  int32_t compression;  // percent
};
// The counts at a computation of the rates: the network layer's traffic counters, summed.
struct NetTotals {
  uint32_t packets[2], messages[2], messageBytes[2];  // [0] received, [1] sent
  uint32_t packetBytesSent, wireBytes;
};
// The line of "NetStats" and the rates worked out from the network layer's traffic counters at
// most every 30 timer units. The full line and the rate query each keep the time and the
// totals of their last computation.
struct NetStatistics {
  bool shown;
  uint32_t lineTime, queryTime;
  NetTotals lineBase, queryBase;
  NetRates line, query;
};
NetStatistics& Console_NetStats();

// The statistics line (at most 127 characters and the zero).
void Console_FormatNetStats(char text[128]);
// The received packet and byte rates per second.
void Console_GetNetRates(int32_t* packetsIn, int32_t* bytesIn);
// The sum of the per-type byte counters, both directions.
uint32_t Console_SumNetCounters();
// Every traffic counter to zero; the rates stay until they are next worked out.
void Console_ResetNetStats();
// "NetStats": shows or hides the line and starts the counts again.
void Console_NetStatsCommand(const CommandArgs& args);
