// The in-game frame and its time profile. Stand-in: the frame runs the due ticks and the steps
// after them, scrolls the view by keys and edges and draws the game view; no keys, profile or
// movie capture.
#pragma once
#include <cstdint>

enum ProfileSection {
  kProfileNetwork,
  kProfileUnits,
  kProfileLogic,
  kProfileRenderStatic,
  kProfileRenderStuff,
  kProfileRenderFog,
  kProfileSfx,
  kProfileWeapon,
  kProfileMisc,
  kProfileSections
};

// Milliseconds per section of the last frame (shown) and of the current one (accumulators).
struct FrameProfiler {
  uint32_t timeStamp;
  int32_t frameSum;
  int32_t shown[kProfileSections];
  int32_t accumulators[kProfileSections];
  int32_t showFlag;
};

// One in-game frame: counts and runs the due ticks, as a network game or not, then the steps
// after the ticks, also when none ran; then the view scrolls (unless a menu holds the game), the
// units in view are listed and the frame is drawn and shown.
void Game_RunFrame();
