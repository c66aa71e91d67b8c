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

// The overlay of every cell in view by the debug display byte (2: outlines, colour 15 below
// the sea, a diamond on cells with flag bit 1; 4: the focus player's sight as boxes), then the
// contour lines. Nothing when the byte is 0 and the step is 0.
void Console_DrawContourOverlay(Surface* surface);
// Contour lines of one cell: corners (screen points) and their heights in 1/256 units.
void Console_DrawContourCell(Surface* surface, const GfxPoint corners[4], const int32_t heights[4]);
void Console_DrawContourTriangle(Surface* surface, const GfxPoint points[3], const int32_t heights[3]);

// "Contour [step] [offset]": step and offset in height units (defaults 0 and 0.75).
void Console_ContourCommand(const CommandArgs& args);

// --- Network statistics ------------------------------------------------------------------------

constexpr int kNetStatTypes = 44;

// Traffic since the last reset, counted by the network layer as it sends and receives, and the
// rates per second worked out from it at most every 30 timer units.
struct NetCounters {
  uint32_t packetsSent, packetsReceived;
  uint32_t messagesSent, messagesReceived;
  uint32_t bytesSent, bytesReceived;
  uint32_t bytesBeforeCompression;  // of the packets sent
  uint32_t typeCount[kNetStatTypes];
  uint32_t typeBytes[kNetStatTypes];
};
struct NetRates {
  int32_t packetsSent, packetsReceived, messagesSent, messagesReceived, bytesSent, bytesReceived;
  int32_t compression;  // percent
};
struct NetStatistics {
  NetCounters counters;
  bool shown;  // the line of "NetStats"
  // The full line and the rate query each keep the time and the counters of their last
  // computation.
  uint32_t lineTime, queryTime;
  NetCounters lineBase, queryBase;
  NetRates line, query;
};
NetStatistics& Console_NetStats();

// The statistics line (at most 127 characters and the zero).
void Console_FormatNetStats(char text[128]);
// The received packet and byte rates per second.
void Console_GetNetRates(int32_t* packetsIn, int32_t* bytesIn);
// The sum of the per-type byte counters.
uint32_t Console_SumNetCounters();
// Every counter to zero; the rates stay until they are next worked out.
void Console_ResetNetStats();
// "NetStats": shows or hides the line and starts the counts again.
void Console_NetStatsCommand(const CommandArgs& args);
