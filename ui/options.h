// The options menu: sound, music, visuals and interface settings, from the front end and in a
// game. Changes take effect at once; "PREV" stores them, "CANCEL" puts back what they were when
// the menu opened, and each screen's "UNDO" and "RESTORE" go back to its opening values or its
// defaults.
#pragma once
#include <cstdint>

#include "audio/audiomanager.h"
#include "foundation/settings.h"

struct GuiManager;
struct GuiPanel;
struct Surface;
struct DisplayMode;

// What the settings were when the menu opened.
struct OptionsKeptCopy {
  GameSettings settings;
  uint16_t requestedSpeed;
  uint8_t scrollSpeed;
  int32_t chosenTrack;
  uint8_t trackMoods[kTrackMoods];
};

// The menu's program-wide state.
struct OptionsMenuState {
  OptionsKeptCopy kept;
  int32_t shownTrack;  // the track the music screen shows
  DisplayMode* modes;  // the visuals screen's display modes, modeCount of them; null when closed
  int32_t modeCount;
};
OptionsMenuState& Options_GetState();

// Sliders keep their maximum with the callback. Value = knob x maximum / (positions - 1),
// truncated; 0 with fewer than 2 positions.
int Options_GetSliderValue(GuiManager* manager, const char* name);
// The knob goes to ceil(min(value, maximum) / maximum x (positions - 1)).
void Options_SetSliderValue(GuiManager* manager, const char* name, int value);
// Ascending by width, then height; modes narrower than 640 or lower than 480 go. The count left.
int Options_SortVideoModes(DisplayMode* modes, int count);

// Brightness, wave and CD volume from the settings (also at game initialisation).
void Options_ApplySettings();

void Options_OpenOptionsMenu();
// The slide-in of the options menu over the game view: a copy of the panel that was on top
// when the menu opened turns in from the side bar, and the screen's left strip is kept to be
// put back when the slide ends.
struct PanelSlide {
  bool active;
  int32_t reveal;  // p
  int32_t limit;   // L: the panel's width - 1
  int32_t top;     // T: the panel's y
  int32_t skew;    // k
  Surface* flip;    // "FLIPSURFACE", the panel's copy
  Surface* backup;  // "BKUPSURFACE", the screen's leftmost 300 x 480
};
PanelSlide& Options_GetSlide();
// Takes the copies and starts the slide; nothing without a top panel with a surface.
void Options_BeginSlide();
// One frame of the slide onto the surface (the game view's last step); nothing unless active.
void Options_DrawPanelSlide(Surface* surface);
// Puts the screen's strip back, frees both copies and ends the slide.
void Options_EndSlide();
GuiPanel* Options_OpenBasePanel();
void Options_OpenSoundScreen();
void Options_OpenMusicScreen();
void Options_OpenVisualsScreen();
void Options_OpenInterfaceScreen();
