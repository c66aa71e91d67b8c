// Minimap and radar: the map reduced to fit the 126 x 126 corner of the side panel, greyed and
// fogged for the focus player, with the dots of the units it knows of, range circles, missiles
// and the view rectangle; and once per tick which enemy units its radar and sonar see and which
// are jammed.
#pragma once
#include <cstdint>

#include "foundation/timers.h"

struct AnmFrame;
struct Surface;
struct Unit;

constexpr uint16_t kRadarFlagBlink = 0x0001;          // blink phase
constexpr uint16_t kRadarFlagCopy = 0x0002;            // copy the minimap to the screen next frame
constexpr uint16_t kRadarFlagRebuildMapped = 0x0004;  // the explored picture is out of date

constexpr int kRadarArea = 126;           // the minimap's square on the screen, in pixels
constexpr int16_t kRadarBlinkTicks = 7;   // the blink counter's start
constexpr uint8_t kRadarBlipTicks = 240;  // a damaged unit blinks this long

struct RadarState {
  EnvRect pictureRect;     // the minimap picture on the screen, inclusive
  EnvRect viewRect;        // the game view's part of the map, on the screen
  Surface* finalPicture;   // "RADAR FINAL": the picture with the dots, copied to the screen
  Surface* mappedPicture;  // "RADAR MAPPED": the picture with fog and grey applied
  Surface* picture;        // "RADAR PICTURE": the plain terrain picture
  int16_t pictureX, pictureY;  // offsets inside the 126 x 126 area
  int16_t pictureWidth, pictureHeight;
  int16_t blinkCounter;
  uint16_t flags;  // kRadarFlag*
};

// Game start, after the map: the three pictures, the picture's place, a rebuild requested.
void Radar_Create();
// Fits the map into the area and builds "RADAR PICTURE" from the map's own minimap picture, or
// by sampling the terrain tiles when it has none.
void Radar_BuildPicture();
void Radar_Free();
// Once per tick: the blink phase changes every 8 ticks.
void Radar_Blink();
// Rebuilds "RADAR MAPPED" when asked to (flag bit 2).
void Radar_UpdateMapped();
// Which units the focus player's radar and sonar see, jamming, cloak disturbance and sight.
void Radar_UpdateCoverage();
// "RADAR FINAL": the mapped picture with the dots, circles and missiles; fills the list of dots.
void Radar_DrawUnits();
// Copies "RADAR FINAL" and the view rectangle to the surface after a change (flag bit 1).
void Radar_DrawMinimap(Surface* surface);
// The view rectangle from the camera; called whenever the view is clamped.
void Radar_UpdateViewRect();
// The radar shows the damaged unit blinking for a while.
void Radar_SetBlip(Unit* unit);
// Scales the frame's picture in place to w x h for the map parameters a and b; 0 (nothing
// changed) when the frame cannot hold w x h plain pixels or the parameters give no picture.
int Radar_ScalePicture(AnmFrame* frame, int32_t w, int32_t h, int32_t a, int32_t b);
