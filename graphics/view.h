// The game view: one frame of the game drawn in painter's order into the off-screen surface
// (terrain, features, units, projectiles, particle layers, fog, overlays), the heads-up display
// around it (top bar with the resource gauges, bottom bar describing what is under the cursor,
// status panel, profile and traffic figures), and the projection from world to screen:
// screen x = x - viewX + 128, screen y = z - y / 2 - viewY + 32, in whole pixels.
#pragma once
#include <cstdint>

#include "graphics/surface.h"
#include "world/sides.h"

struct AnmFrame;
struct Font;
struct FrameProfiler;
struct ModelPiece;
struct Player;
struct PlotCell;
struct Unit;
struct Vec3i;

constexpr int32_t kViewOriginX = 128;  // width of the side panel
constexpr int32_t kViewOriginY = 32;   // height of the top bar
constexpr int32_t kStatusPanelHidden = -31;

// The figures last drawn in the top bar.
struct HudState {
  uint8_t colour;
  float energyShown, energyProduced, energyUsed;
  float metalShown, metalProduced, metalUsed;
  float energyStorage, metalStorage;
};

// The inputs last drawn in the bottom bar. The slide position and the lightbar frame are the
// status panel's own and are copied into every new block, so they never cause a redraw.
struct UnitInfoState {
  const char* statusText;
  uint16_t unit;
  int16_t health;
  uint16_t kills;
  int32_t reload[3];
  float energyUse, energyMake, metalUse, metalMake;
  uint16_t target;
  int16_t targetHealth;
  uint16_t feature;  // 0xFFFF none
  int32_t gadget;    // -1 none
  int32_t slide;     // 0 hidden, down to -31
  AnmFrame* lightbar;
  int32_t redraw;
};

struct ViewState {
  GfxRect viewport;  // the game view on the screen, inclusive
  HudState hud;
  UnitInfoState unitInfo;
  uint32_t lastSlideTime;  // milliseconds of the status panel's last step
  // The console's "BPS" switch and the byte rates that the network statistics measure.
  uint8_t trafficRates;
  float sendRate, receiveRate;
  // Checked copies of the side fonts, made on first use.
  const uint8_t* sideFontSource[kMaxSides];
  Font* sideFont[kMaxSides];
};

// The game view's size in pixels (at least 1 each way).
int32_t View_GetWidth();
int32_t View_GetHeight();
// The game view at the screen size's standard place: right of the side panel, between the bars.
void View_SetViewport(int32_t screenWidth, int32_t screenHeight);

// The projection of a world point (16.16) onto the screen.
GfxPoint View_Project(const Vec3i& position);
// The projection of a model vertex v, already turned, of an object at a world point (16.16).
GfxPoint View_ProjectModelPoint(const Vec3i& position, const Vec3i& v);
// The focus player sees the 32 x 32 sight cell (x / 32, (z - y / 2) / 32) of a world point: in
// its sight buffer on a map with sight buffers, else among its explored cells.
bool View_FocusSeesPoint(const Vec3i& position);

// One frame of the game; drawWorld 0 leaves out units, projectiles, health bars, fog and the
// other world overlays; present shows the frame.
void View_DrawFrame(int drawWorld, int present);
// The loading screen's empty frame: cleared, the focus player's side panels, presented.
void View_DrawEmptyFrame();
// Game start: the top bar's figures and the status panel start afresh, and the status panel
// takes frame 1 of the GUI's "LIGHTBAR" sequence (origin (0, 0)).
void View_InitLightbar();

// Makes the large game font current (nothing when it is not loaded).
void View_SelectGameFont();
// Draws the player's logo frame of "32xlogos" scaled into rect (inclusive corners), moved down
// by dy; nothing for a logo past the sequence.
void View_DrawSideLogo(Surface* surface, const Player* player, const GfxRect* rect, int32_t dy);
// A frame with its pixel (0, 0) at (x, y).
void View_DrawFrameAt(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y);
// Outline of a footprint: cell and size pack x in the low 16 bits and z (height) in the high.
void View_DrawFootprintBox(Surface* surface, uint32_t cell, uint32_t size, int style);
void View_DrawHealthBar(Surface* surface, const Unit* unit, int32_t x, int32_t y);
void View_DrawSelectionBox(Surface* surface, const Unit* unit);
void View_DrawSelectionOutline(Surface* surface, const GfxPoint corners[4]);
// One model piece drawn directly: its primitives filled or textured (projectiles, debris).
void View_DrawModel(Surface* surface, const Vec3i* position, const ModelPiece* piece, const int16_t angles[3]);
// The feature on plot cell (cx, cz): its shadow and picture, or its animation slot's object.
void View_DrawFeatureCell(Surface* surface, PlotCell* cell, int32_t cx, int32_t cz);
void View_DrawUnitInfo(Surface* surface);
void View_DrawStatusPanel(Surface* surface);
void View_DrawTrafficRates(Surface* surface);
void View_DrawProfileLine(Surface* surface, const char* name, int index);

// Adds the milliseconds since the last stamp to counter index; returns now.
uint32_t Profiler_Stamp(FrameProfiler* profiler, int index);

