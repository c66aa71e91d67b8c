/*
 * Runs the options menu and its sound, music, visuals and interface screens, and the turning-panel
 * effect shown as the menu opens. A screen is a fresh base panel with its own file merged in and
 * its own handler. Its init function copies settings into gadgets, and the handler and slider
 * callbacks write changes straight back to the live settings. Undoing therefore relies on the copy
 * in g_options, taken when the menu opens and before a screen can change anything. Buttons a
 * screen does not know go down to the base panel's handler, which switches screens, saves or
 * cancels.
 */
#include "ui/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/objdraw.h"
#include "graphics/anm.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "graphics/radar.h"
#include "graphics/surface.h"
#include "graphics/view.h"
#include "platform/display.h"
#include "session/modes.h"
#include "session/tick.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "world/player.h"

namespace {

OptionsMenuState g_options;

// These shortcuts dereference g_gameState without a check, so the game state must exist before
// anything here runs.
GameState& Gs() { return *g_gameState; }
GameSettings& Settings() { return g_gameState->settings; }
GuiManager* Gui() { return &g_gameState->gui; }
AudioManager* Audio() { return g_gameState->header.audioManager; }
bool InGame() { return g_gameState->gameMode == kModeInGame; }
bool Activated(const char* name) { return Gui_IsActivated(Gui(), name) != 0; }

// The bit argument may be a mask of several bits, which are then set or cleared together; the
// shadow button relies on this. With word 4 and mask 3, on gives 7 and off gives 4.
void SetBit(uint16_t& word, uint16_t bit, bool on) { word = uint16_t(on ? word | bit : word & ~bit); }

// A slider's maximum rides in its callback value; the callback reads the knob through it.
void SetUpSlider(const char* name, int maximum, GadgetValueCallback callback) {
  // The slider is looked up in the top panel, so the screen must already be open. The maximum has
  // to be in place before Options_SetSliderValue, which scales by it.
  Gadget* slider = Gui_GetSlider(Gui()->top->gadgets, name);
  slider->slider.callbackValue = maximum;
  slider->slider.changeCallback = callback;
}

// Setting a knob from code does not run its callback. The init functions call this afterwards, so
// that labels and applied values agree with the knob.
void CallSlider(const char* name) {
  Gadget* slider = Gui_GetSlider(Gui()->top->gadgets, name);
  if (slider->slider.changeCallback) slider->slider.changeCallback(Gui(), slider->slider.callbackValue);
}

void SetStage(const char* name, int stage) { Gui_SetButtonStage(Gui(), name, stage); }
int Stage(const char* name) { return Gui_GetButtonStage(Gui(), name); }

// Opens a screen: a new base panel with the screen's file merged in at its "PANEL" gadget.
using ScreenInit = void (*)();
// Needs a base panel under it and leaves the new one on top. The handler is installed only after
// the merge succeeds, and init runs after that, because it looks gadgets up by name in the merged
// panel.
void OpenScreen(const char* gameFile, const char* frontFile, const char* background, const char* baseButton,
                GuiHandler handler, ScreenInit init, uint32_t gameFlags = 0) {
  GuiManager* gui = Gui();
  // Options_OpenBasePanel sets the hold bits in game, so their earlier state is noted here for the
  // failure path.
  const uint16_t held = Gs().inGameFlags & kInGameMenuHolds;
  GuiPanel* panel = Options_OpenBasePanel();
  if (!panel) return;
  Gui_BuildPanel(gui, GUI_FREE);
  if (InGame()) {
    Gadget* g = panel->gadgets;
    // In game the base panel is a narrow side bar. It grows by 150 to make room, and the part from
    // x 128 to the new right edge becomes the "PANEL" gadget. A base width of 128, for instance,
    // grows to 278 and leaves 150 for the screen.
    g[0].width = int16_t(g[0].width + 150);
    if (Gui_FindGadget(g, "PANEL") < 0) {
      const int index = Gui_AppendGadget(gui, GADGET_PANELFRAME);
      if (index > 0) {
        std::snprintf(g[index].name, sizeof g[index].name, "PANEL");
        g[index].xpos = 128;
        g[index].ypos = 0;
        g[index].width = int16_t(g[0].width - 128);
        g[index].height = g[0].height;
        g[index].active = 1;
      }
    }
  }
  if (!Gui_OpenPanel(gui, InGame() ? gameFile : frontFile, GUI_MERGE | (InGame() ? gameFlags : 0))) {
    // The base panel opened for the screen goes again, quietly, and the game is held as before.
    panel->handler = nullptr;
    Gui_ClosePanel(gui);
    Gs().inGameFlags = uint16_t((Gs().inGameFlags & ~kInGameMenuHolds) | held);
    return;
  }
  if (!InGame()) FrontEnd_SetBackground(background, 0, 1, 0);
  panel->handler = handler;
  Gui_SetButtonStatus(gui, baseButton, 1);
  Gui_EnableKeys(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  FrontEnd_ShadowLabels();
  init();
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

// A button of the base panel that the screen does not know: the screen closes and the base
// panel's handler takes the same gadget.
void PassToBase() {
  GuiManager* gui = Gui();
  char name[kGadgetNameLength + 1];
  // The name is copied before the close because the activated index belongs to the closing panel's
  // gadget list. The base panel's list may place the same button elsewhere, so the index is looked
  // up again by name.
  Gui_GetGadgetName(gui->top->gadgets, name, gui->activated);
  Gui_ClosePanel(gui);
  GuiPanel* base = gui->top;
  if (!base || !base->handler) return;
  gui->activated = Gui_FindGadget(base->gadgets, name);
  if (gui->activated < 0) return;
  base->handler(gui);
}

// A screen's "UNDO" and "RESTORE" close and open the screen again to show the values.
void Reopen(void (*open)()) {
  Gui_ClosePanel(Gui());
  open();
}

// Common handling of the screens: the closing call, the sound and the pass-through.
bool ScreenClosing(GuiManager* gui) {
  if (gui->activated >= 0) return false;
  Gs().inGameFlags &= uint16_t(~kInGameMenuHolds);
  return true;
}

// ---- sound

void ShowSoundGrays() {
  const bool off = (Settings().soundOptions & kSoundModeMask) == 0;
  Gui_SetGadgetActive(Gui(), "VOLTEXT", off ? 0 : 1);
  Gui_SetGadgetGrayed(Gui(), "FXVOL", off);
  Gui_SetButtonGrayed(Gui(), "TEST", off);
  Gui_SetButtonGrayed(Gui(), "SPEECH", off);
}

// The knob is the source of the value, so the callback's own argument is ignored. The volume is
// applied at once and is heard while the slider moves.
void OnFxVolume(GuiManager*, int32_t) {
  Settings().fxVolume = Options_GetSliderValue(Gui(), "FXVOL");
  Options_ApplySettings();
}

void SetSoundMode(int mode) {
  GameSettings& s = Settings();
  // The mode shares its word with the acknowledge, build and speech bits, so only the masked part
  // is replaced.
  s.soundOptions = uint16_t((s.soundOptions & ~kSoundModeMask) | (mode & kSoundModeMask));
  if (AudioManager* audio = Audio()) mode == 2 ? audio->Enable3DSound() : audio->Disable3DSound();
}

void InitSound() {
  const GameSettings& s = Settings();
  SetUpSlider("FXVOL", 64, OnFxVolume);
  Options_SetSliderValue(Gui(), "FXVOL", s.fxVolume);
  // The chat level is kept in steps of 5 and the button in stages: a level of 10 shows stage 2,
  // and OnSound writes stage 2 back as 10. With speech switched off the stage is 0 whatever the
  // level.
  SetStage("SPEECH", (s.soundOptions & kSoundSpeechFx) ? s.unitChat / 5 : 0);
  SetStage("MODE", s.soundOptions & kSoundModeMask);
  CallSlider("FXVOL");
  ShowSoundGrays();
}

// Puts back only what the sound screen can change, leaving other option bits alone. It serves both
// the screen's "UNDO" and the menu's "CANCEL".
void UndoSound() {
  GameSettings& s = Settings();
  const GameSettings& k = g_options.kept.settings;
  const uint16_t bits = kSoundAckFx | kSoundBuildFx | kSoundSpeechFx;
  s.fxVolume = k.fxVolume;
  s.soundOptions = uint16_t((s.soundOptions & ~bits) | (k.soundOptions & bits));
  SetSoundMode(k.soundOptions & kSoundModeMask);
  s.unitChat = k.unitChat;
  Options_ApplySettings();
}

void OnSound(GuiManager* gui) {
  if (ScreenClosing(gui)) return;
  GameSettings& s = Settings();
  // The slider's callback has already stored the value. The empty branch keeps the gadget from
  // falling through to PassToBase, which would close the screen.
  if (Activated("FXVOL")) {
  } else if (Activated("MODE")) {
    const int mode = Stage("MODE");
    SetSoundMode(mode);
    if (mode == 0) Sound_StopAll();
    // Turning sound on in the front end has to start the looped background sound again, since mode
    // 0 stopped everything.
    if (mode == 1 && !InGame()) Sound_PlayLoopedByName("BGM", 0);
    ShowSoundGrays();
  } else if (Activated("SPEECH")) {
    const int stage = Stage("SPEECH");
    SetBit(s.soundOptions, kSoundSpeechFx, stage != 0);
    s.unitChat = uint8_t(5 * stage);
  } else if (Activated("TEST")) {
    Sound_PlayFile("sounds\\explode.wav");
  } else if (Activated("UNDO")) {
    Sound_PlayByName("Options");
    UndoSound();
    return Reopen(Options_OpenSoundScreen);
  } else if (Activated("RESTORE")) {
    Sound_PlayByName("Options");
    s.fxVolume = 27;
    s.soundOptions |= kSoundAckFx | kSoundBuildFx | kSoundSpeechFx;
    SetSoundMode(1);
    s.unitChat = 10;
    Options_ApplySettings();
    return Reopen(Options_OpenSoundScreen);
  } else {
    return PassToBase();
  }
  Sound_PlayByName("Options");
  Gui_ConsumeActivation(gui);
}

// ---- music

bool CdOn() { return (Settings().musicOptions & kMusicCd) != 0; }

// Makes the jukebox and the gadgets agree on the shown track. Mode 3 plays a chosen track, so the
// shown one becomes the choice; mode 4 goes by mood, so the button's stage is stored for the
// track. Track 0 stands for no disc.
void ShowTrack() {
  AudioManager* audio = Audio();
  if (!audio) return;
  OptionsMenuState& o = g_options;
  if (Settings().cdMode == 3) audio->SetChosenTrack(o.shownTrack);
  if (Settings().cdMode == 4) audio->SetTrackMood(o.shownTrack, Stage("TRACKTYPE"));
  SetStage("TRACKTYPE", audio->GetTrackMood(o.shownTrack));
  char text[16];
  if (o.shownTrack == 0)
    std::snprintf(text, sizeof text, "NO DISC");
  else
    std::snprintf(text, sizeof text, "%d", o.shownTrack);
  Gui_SetGadgetText(Gui(), "TRACKNUM", text, 0);
}

void ShowMusicGrays() {
  const bool off = !CdOn();
  Gui_SetGadgetGrayed(Gui(), "MUSICVOL", off);
  for (const char* name : {"CDPREV", "CDSTOP", "CDPLAY", "CDNEXT", "TRACKMODE"}) Gui_SetButtonGrayed(Gui(), name, off);
  Gui_SetGadgetGrayed(Gui(), "TRACKNUM", off);
  // The track type matters only in mode 4, so the button stays gray in the other modes even with
  // the CD on.
  Gui_SetButtonGrayed(Gui(), "TRACKTYPE", off || Settings().cdMode != 4);
}

void OnMusicVolume(GuiManager*, int32_t) {
  Settings().musicVolume = Options_GetSliderValue(Gui(), "MUSICVOL");
  Options_ApplySettings();
}

// Every frame: the shown track follows the jukebox.
void FollowTrack() {
  AudioManager* audio = Audio();
  if (!audio || !Gui()->top) return;
  char text[kGadgetTextLength];
  if (!Gui_GetGadgetText(Gui(), "TRACKNUM", text)) return;
  char current[16];
  std::snprintf(current, sizeof current, "%d", audio->GetCurrentTrack());
  // The text on screen serves as the memory of what was last shown, so the gadgets and the jukebox
  // are left alone while the number still matches.
  if (std::strcmp(text, current) == 0) return;
  g_options.shownTrack = audio->GetCurrentTrack();
  ShowTrack();
}

void InitMusic() {
  const GameSettings& s = Settings();
  SetUpSlider("MUSICVOL", 64, OnMusicVolume);
  Options_SetSliderValue(Gui(), "MUSICVOL", s.musicVolume);
  SetStage("NOTRAK", s.musicOptions & kMusicCd);
  // Modes count from 1 and button stages from 0, so mode 4 shows as stage 3. OnMusic adds the 1
  // back.
  SetStage("TRACKMODE", s.cdMode - 1);
  if (AudioManager* audio = Audio(); audio && s.cdMode == 3) g_options.shownTrack = audio->GetChosenTrack();
  CallSlider("MUSICVOL");
  ShowMusicGrays();
  ShowTrack();
  // The callback belongs to the panel on top, so it is set again at each opening of the screen.
  Gui()->top->frameCallback = FollowTrack;
}

// The setting is stored even without an audio manager, so the choice is kept on a machine that has
// no sound.
void SetCdMode(int mode) {
  Settings().cdMode = uint8_t(mode);
  if (AudioManager* audio = Audio()) audio->SetCdPlayMode(mode);
}

void SwitchCd(bool on) {
  SetBit(Settings().musicOptions, kMusicCd, on);
  if (AudioManager* audio = Audio()) audio->EnableCdMusic(on ? 1 : 0);
}

void UndoMusic() {
  const OptionsKeptCopy& k = g_options.kept;
  AudioManager* audio = Audio();
  Settings().musicVolume = k.settings.musicVolume;
  // Track moods live in the audio manager and not in the settings, so they need their own restore
  // from the kept copy.
  if (audio) std::memcpy(audio->trackMood, k.trackMoods, sizeof audio->trackMood);
  SetCdMode(k.settings.cdMode);
  // The exclusive or is nonzero only if the CD switch differs from the kept state. An unchanged
  // switch leaves the music playing undisturbed.
  if ((Settings().musicOptions ^ k.settings.musicOptions) & kMusicCd) {
    if (audio) audio->PlayNextCdTrack();
    SwitchCd(k.settings.musicOptions & kMusicCd);
  }
  if (audio) audio->SetChosenTrack(k.chosenTrack);
  Options_ApplySettings();
}

// The jukebox answers 0 without tracks (shown as "NO DISC"), else 1 with the track it took.
void StepTrack(int track) {
  AudioManager* audio = Audio();
  if (!audio) return;
  g_options.shownTrack = audio->SetCurrentTrack(track) ? audio->GetCurrentTrack() : 0;
  ShowTrack();
}

void OnMusic(GuiManager* gui) {
  AudioManager* audio = Audio();
  if (gui->activated < 0) {
    // Leaving the screen resumes music in game and stops the CD in the front end. This also
    // happens when "UNDO" or "RESTORE" closes the screen to reopen it.
    if (audio) InGame() ? audio->PlayNextCdTrack() : audio->StopCdMusic();
    ScreenClosing(gui);
    return;
  }
  const int count = audio ? audio->GetCdTrackCount() : 0;
  // A reference, so assigning to it changes g_options.shownTrack, which ShowTrack reads.
  int& shown = g_options.shownTrack;
  if (Activated("MUSICVOL")) {
  } else if (Activated("NOTRAK")) {
    SwitchCd(Stage("NOTRAK") & 1);
    ShowMusicGrays();
  } else if (Activated("TRACKMODE")) {
    SetCdMode(Stage("TRACKMODE") + 1);
    if (audio && Settings().cdMode == 3) shown = audio->GetChosenTrack();
    // The button must carry this track's mood before ShowTrack runs, because in mode 4 ShowTrack
    // stores the button's stage as the track's mood.
    if (audio) SetStage("TRACKTYPE", audio->GetTrackMood(shown));
    ShowMusicGrays();
    ShowTrack();
  } else if (Activated("TRACKTYPE")) {
    if (audio) audio->SetTrackMood(shown, Stage("TRACKTYPE"));
  } else if (Activated("CDPLAY")) {
    if (audio) audio->PlayCdTracks(shown, 1);
  } else if (Activated("CDNEXT")) {
    // Stepping wraps at both ends: with 12 tracks, next from 12 gives 1 and previous from 1 gives
    // 12.
    StepTrack(shown + 1 > count ? 1 : shown + 1);
  } else if (Activated("CDPREV")) {
    StepTrack(shown - 1 < 1 ? count : shown - 1);
  } else if (Activated("CDSTOP")) {
    if (audio) audio->StopCdMusic();
    StepTrack(1);
  } else if (Activated("UNDO")) {
    Sound_PlayByName("Options");
    UndoMusic();
    return Reopen(Options_OpenMusicScreen);
  } else if (Activated("RESTORE")) {
    Sound_PlayByName("Options");
    Settings().musicVolume = 32;
    SetCdMode(4);
    if (!CdOn()) {
      SwitchCd(true);
      if (audio) audio->PlayNextCdTrack();
    }
    Options_ApplySettings();
    return Reopen(Options_OpenMusicScreen);
  } else {
    return PassToBase();
  }
  Sound_PlayByName("Options");
  Gui_ConsumeActivation(gui);
}

// ---- visuals

constexpr uint16_t kDisplayShadowBits = kDisplayShadows | kDisplayVehicleShadows | kDisplayFeatureShadows;
// The display bits that undo restores. Dithered fog has no button here but is included because
// "RESTORE" clears it in the front end.
constexpr uint16_t kDisplayMenuBits = kDisplayAntiAlias | kDisplayShadowBits | kDisplayShading | kDisplayDitheredFog;

void OnGamma(GuiManager*, int32_t) {
  Settings().gamma = Options_GetSliderValue(Gui(), "GAMMA");
  Options_ApplySettings();
}

void ShowVideoMode() {
  char text[32];
  std::snprintf(text, sizeof text, "%d X %d", Settings().displayModeWidth, Settings().displayModeHeight);
  Gui_SetGadgetText(Gui(), "VIDVAL", text, 0);
}

// The slider's value is an index into the sorted mode list. Only the settings and the label change
// here. The range check also covers an empty list, where the slider reads 0 and there is no entry
// 0.
void OnVideoMode(GuiManager*, int32_t) {
  const OptionsMenuState& o = g_options;
  const int index = Options_GetSliderValue(Gui(), "VIDSLDR");
  if (index < 0 || index >= o.modeCount) return;
  Settings().displayModeWidth = o.modes[index].width;
  Settings().displayModeHeight = o.modes[index].height;
  ShowVideoMode();
}

void FreeModes() {
  Mem_Free(g_options.modes);
  g_options.modes = nullptr;
  g_options.modeCount = 0;
}

// Builds the list behind the video slider, replacing an earlier one. On a failed allocation or
// query the count stays or returns to 0, so g_options.modes is not read.
void ListVideoModes() {
  FreeModes();
  EnvModeList* list = static_cast<EnvModeList*>(Mem_Alloc("DISPLAY MODES", sizeof(EnvModeList)));
  if (!list) return;
  std::memset(list, 0, sizeof *list);
  if (Env_ListDisplayModes(list)) {
    // The count is clamped to the array's capacity before sorting. The whole array is copied
    // afterwards, but only the first modeCount entries are usable.
    g_options.modeCount = Options_SortVideoModes(list->modes, std::clamp(list->count, 0, kEnvMaxDisplayModes));
    g_options.modes = static_cast<DisplayMode*>(Mem_Alloc("DISPLAY MODES", sizeof(DisplayMode) * kEnvMaxDisplayModes));
    if (g_options.modes) std::memcpy(g_options.modes, list->modes, sizeof(DisplayMode) * kEnvMaxDisplayModes);
    else g_options.modeCount = 0;
  }
  Mem_Free(list);
}

void InitVisuals() {
  const GameSettings& s = Settings();
  GuiManager* gui = Gui();
  SetStage("ANTI", (s.displayOptions & kDisplayAntiAlias) ? 1 : 0);
  SetStage("BSHADOWS", (s.displayOptions & kDisplayFeatureShadows) ? 1 : 0);
  SetStage("SHADING", (s.displayOptions & kDisplayShading) ? 1 : 0);
  SetUpSlider("GAMMA", 20, OnGamma);
  Options_SetSliderValue(gui, "GAMMA", s.gamma);
  CallSlider("GAMMA");
  Gadget* g = gui->top->gadgets;
  if (InGame()) {
    // Gadget 0 is the panel itself and holds the count of the others, hence the loop from 1 up to
    // and including it. The video mode is not offered during a game, so the mode list is not built
    // either.
    for (int i = 1; i <= g[0].header.count; ++i)
      if (std::strncmp(g[i].name, "MAP", 3) == 0 || std::strncmp(g[i].name, "VID", 3) == 0)
        Gui_SetGadgetActiveByIndex(gui, i, 0);
    return;
  }
  ListVideoModes();
  const OptionsMenuState& o = g_options;
  // If the saved size is not in the list, the knob rests on the first mode. No callback is run for
  // this slider, so the saved size stays in the settings and on the label until the player moves
  // it.
  int current = 0;
  for (int i = 0; i < o.modeCount; ++i)
    if (o.modes[i].width == s.displayModeWidth && o.modes[i].height == s.displayModeHeight) current = i;
  SetUpSlider("VIDSLDR", std::max(0, o.modeCount - 1), OnVideoMode);
  Options_SetSliderValue(gui, "VIDSLDR", current);
  ShowVideoMode();
}

void ShowDisplayChange() {
  if (!InGame()) return;
  // Drops images cached under the old display options, so that they are made again under the new
  // ones.
  if (CompositeBuffer* composite = Gs().unitTypes.composite) composite->cache.Flush();
}

void UndoVisuals() {
  GameSettings& s = Settings();
  const GameSettings& k = g_options.kept.settings;
  s.displayOptions = uint16_t((s.displayOptions & ~kDisplayMenuBits) | (k.displayOptions & kDisplayMenuBits));
  s.gamma = k.gamma;
  // The display size cannot be changed from this screen in game, so undo leaves it alone there.
  if (!InGame()) {
    s.displayModeWidth = k.displayModeWidth;
    s.displayModeHeight = k.displayModeHeight;
  }
  Options_ApplySettings();
}

void OnVisuals(GuiManager* gui) {
  if (gui->activated < 0) {
    // The mode list lives only as long as the screen. Reopening frees it here and InitVisuals
    // builds it again.
    FreeModes();
    ScreenClosing(gui);
    return;
  }
  GameSettings& s = Settings();
  if (Activated("GAMMA") || Activated("VIDSLDR")) {
  } else if (Activated("ANTI")) {
    SetBit(s.displayOptions, kDisplayAntiAlias, Stage("ANTI"));
    ShowDisplayChange();
  } else if (Activated("BSHADOWS")) {
    SetBit(s.displayOptions, kDisplayShadowBits, Stage("BSHADOWS"));
    ShowDisplayChange();
  } else if (Activated("SHADING")) {
    SetBit(s.displayOptions, kDisplayShading, Stage("SHADING"));
    ShowDisplayChange();
  } else if (Activated("UNDO")) {
    Sound_PlayByName("Options");
    UndoVisuals();
    return Reopen(Options_OpenVisualsScreen);
  } else if (Activated("RESTORE")) {
    Sound_PlayByName("Options");
    s.displayOptions |= kDisplayAntiAlias | kDisplayShadowBits | kDisplayShading;
    s.gamma = 12;
    if (!InGame()) {
      s.displayModeWidth = 640;
      s.displayModeHeight = 480;
      s.displayOptions &= uint16_t(~kDisplayDitheredFog);
    }
    Options_ApplySettings();
    return Reopen(Options_OpenVisualsScreen);
  } else {
    return PassToBase();
  }
  Sound_PlayByName("Options");
  Gui_ConsumeActivation(gui);
}

// ---- interface

bool LocalWatches() {
  const Player& local = Gs().players[Gs().localPlayer];
  // The info pointer is tested first, since the option word is read through the player record.
  return local.info && (Player_GetInfoWord(&local, kNetInfoOptions) & kNetInfoWatcherBit) != 0;
}

// A watching player does not set the game's speed. For others the lowest speed is 1, so the far
// left of the slider cannot stop the game.
void OnGameSpeed(GuiManager*, int32_t) {
  if (LocalWatches()) return;
  Game_SetSpeed(std::max(1, Options_GetSliderValue(Gui(), "GAME")), 1);
}

void OnScrollSpeed(GuiManager*, int32_t) {
  const int value = Options_GetSliderValue(Gui(), "SCREEN");
  // Positions 0 and 1 both give speed 1, so scrolling cannot be switched off by the slider.
  Gs().scrollspeed = uint8_t(value < 2 ? 1 : value);
}

void OnTextLines(GuiManager*, int32_t) {
  const int value = Options_GetSliderValue(Gui(), "MAXLINES");
  Settings().textLines = value;
  char text[16];
  if (value == 0)
    std::snprintf(text, sizeof text, "None");
  else
    std::snprintf(text, sizeof text, "%d", value);
  Gui_SetGadgetText(Gui(), "MAXLINESTEXT", text, 0);
}

void OnTextScroll(GuiManager*, int32_t) {
  const int value = Options_GetSliderValue(Gui(), "TXTSCROL");
  Settings().textScroll = value;
  char text[24];
  std::snprintf(text, sizeof text, "%d secs", value);
  Gui_SetGadgetText(Gui(), "TEXTSCROLLTEXT", text, 0);
}

// The table reads the current values before any callback runs, because the callbacks write to
// those same fields. The first loop places the knobs and the last one fires the callbacks, which
// also fill in the text labels.
void InitInterface() {
  const GameSettings& s = Settings();
  GuiManager* gui = Gui();
  struct SliderSetUp {
    const char* name;
    int maximum;
    GadgetValueCallback callback;
    int value;
  } sliders[] = {{"GAME", 21, OnGameSpeed, Gs().clock.requestedSpeed},
                 {"SCREEN", 65, OnScrollSpeed, Gs().scrollspeed},
                 {"MAXLINES", 30, OnTextLines, s.textLines},
                 {"TXTSCROL", 20, OnTextScroll, s.textScroll}};
  for (const SliderSetUp& slider : sliders) {
    SetUpSlider(slider.name, slider.maximum, slider.callback);
    Options_SetSliderValue(gui, slider.name, slider.value);
  }
  SetStage("UNITCHAT", s.unitChatText / 5);
  SetStage("LEFTCLICK", s.interfaceType);
  for (const SliderSetUp& slider : sliders) CallSlider(slider.name);
}

// Requested and current speed are set together so the change takes hold without a transition. The
// slider shows the requested one when the screen reopens.
void SetGameSpeeds(uint16_t speed) {
  Gs().clock.requestedSpeed = speed;
  Gs().clock.currentSpeed = speed;
}

// Nothing here touches gamma or the volumes, so Options_ApplySettings is not needed.
void UndoInterface() {
  GameSettings& s = Settings();
  const OptionsKeptCopy& k = g_options.kept;
  s.textScroll = k.settings.textScroll;
  SetGameSpeeds(k.requestedSpeed);
  Gs().scrollspeed = k.scrollSpeed;
  s.interfaceType = k.settings.interfaceType;
  s.unitChat = k.settings.unitChat;
  s.unitChatText = k.settings.unitChatText;
  s.textLines = k.settings.textLines;
}

void OnInterface(GuiManager* gui) {
  if (ScreenClosing(gui)) return;
  GameSettings& s = Settings();
  if (Activated("GAME") || Activated("SCREEN") || Activated("MAXLINES") || Activated("TXTSCROL")) {
  } else if (Activated("LEFTCLICK")) {
    s.interfaceType = Stage("LEFTCLICK");
  } else if (Activated("UNITCHAT")) {
    s.unitChatText = uint8_t(5 * Stage("UNITCHAT"));
  } else if (Activated("UNDO")) {
    Sound_PlayByName("Options");
    UndoInterface();
    return Reopen(Options_OpenInterfaceScreen);
  } else if (Activated("RESTORE")) {
    Sound_PlayByName("Options");
    s.textScroll = 10;
    s.textLines = 10;
    SetGameSpeeds(10);
    Gs().scrollspeed = 32;
    s.interfaceType = 0;
    s.unitChat = 10;
    s.unitChatText = 5;
    return Reopen(Options_OpenInterfaceScreen);
  } else {
    return PassToBase();
  }
  Sound_PlayByName("Options");
  Gui_ConsumeActivation(gui);
}

// ---- base

void KeepSettings() {
  OptionsKeptCopy& k = g_options.kept;
  k.settings = Settings();
  k.requestedSpeed = Gs().clock.requestedSpeed;
  k.scrollSpeed = Gs().scrollspeed;
  // The chosen track and the moods are held by the audio manager, so without one there is nothing
  // to keep.
  if (AudioManager* audio = Audio()) {
    k.chosenTrack = audio->GetChosenTrack();
    std::memcpy(k.trackMoods, audio->trackMood, sizeof k.trackMoods);
  }
}

// Draws and shows the panels immediately instead of waiting for the next frame, so the pressed
// button is visible before a new screen loads.
void PresentNow(GuiManager* gui) {
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  Gui_BlitPanels(gui, nullptr, nullptr);
  Gfx_UpdateScreen();
}

void OnBase(GuiManager* gui) {
  if (gui->activated < 0) return Options_EndSlide();
  // The activated gadget need not be a button, and only buttons have a stage to set.
  if (gui->top->gadgets[gui->activated].kind == GADGET_BUTTON) Gui_SetButtonStageByIndex(gui, gui->activated, 1);
  if (!InGame()) PresentNow(gui);
  static const struct {
    const char* button;
    void (*open)();
  } kScreens[] = {{"SOUND", Options_OpenSoundScreen},
                  {"MUSIC", Options_OpenMusicScreen},
                  {"VISUALS", Options_OpenVisualsScreen},
                  {"SPEEDS", Options_OpenInterfaceScreen}};
  for (const auto& screen : kScreens) {
    if (!Activated(screen.button)) continue;
    Sound_PlayByName("Options");
    screen.open();
    // The new screen takes over the area, so a panel still turning is ended at once.
    Options_EndSlide();
    Gui_ConsumeActivation(gui);
    return;
  }
  if (Activated("PREV")) {
    Sound_PlayByName("Options");
    Settings_Save();
    return Options_EndSlide();
  }
  // Changes were live from the moment they were made, so cancelling has to undo all four screens,
  // visited or not.
  if (Activated("CANCEL")) {
    Sound_PlayByName("Previous");
    UndoSound();
    UndoMusic();
    UndoInterface();
    UndoVisuals();
    return Options_EndSlide();
  }
  Gui_ConsumeActivation(gui);
}

}  // namespace

OptionsMenuState& Options_GetState() { return g_options; }

int Options_GetSliderValue(GuiManager* manager, const char* name) {
  const Gadget* g = Gui_GetSlider(manager->top->gadgets, name);
  const GadgetSliderPart& s = g->slider;
  if (s.range < 2) return 0;
  // Maps the knob's steps 0 to range - 1 onto 0 to the maximum, rounding down. The product is
  // taken in 64 bits so it cannot overflow. A range under 2 has no steps to divide by and was
  // answered with 0 above.
  return int(int64_t(s.knobpos) * s.callbackValue / (s.range - 1));
}

void Options_SetSliderValue(GuiManager* manager, const char* name, int value) {
  Gadget* g = Gui_GetSlider(manager->top->gadgets, name);
  GadgetSliderPart& s = g->slider;
  const int64_t maximum = s.callbackValue;
  const int64_t steps = std::max(0, s.range - 1);
  int64_t knob = 0;
  // Rounds up to balance the rounding down in Options_GetSliderValue. With maximum 64 and range
  // 101, value 27 gives knob 43, which reads back as 27; knob 42 would read back as 26. The value
  // survives the trip as long as the slider has at least as many steps as its maximum.
  if (maximum > 0) knob = (std::clamp<int64_t>(value, 0, maximum) * steps + maximum - 1) / maximum;
  s.knobpos = int16_t(knob);
  manager->redrawRequest = 1;
}

// Drops modes under 640 by 480 and orders the rest by width, then height. Given 800x600, 320x200
// and 640x480, it leaves 640x480 and 800x600 in front and returns 2. Entries past the returned
// count are leftovers.
int Options_SortVideoModes(DisplayMode* modes, int count) {
  DisplayMode* end = std::remove_if(modes, modes + count, [](const DisplayMode& m) { return m.width < 640 || m.height < 480; });
  std::stable_sort(modes, end, [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  return int(end - modes);
}

void Options_ApplySettings() {
  const GameSettings& s = Settings();
  // Gamma 12, the restored default, gives a brightness of exactly 1.0. The slider's ends, 0 and
  // 20, give 0.5 and about 1.33.
  Gfx_SetBrightness(0.5f + float(s.gamma) / 24.0f);
  if (AudioManager* audio = Audio()) {
    // The sliders run to 64, so full volume comes out as 65536.
    audio->SetSoundVolume(s.fxVolume * 1024);
    audio->SetCdVolume(s.musicVolume * 1024, 0);
  }
}

// Opens the panel that serves both as the menu and as the ground of each screen. On failure it
// returns null before any flag is changed.
GuiPanel* Options_OpenBasePanel() {
  GuiManager* gui = Gui();
  const bool inGame = InGame();
  GuiPanel* panel = Gui_OpenPanel(gui, inGame ? "PREFS.GUI" : "STARTOPT.GUI", GUI_NO_BACKGROUND);
  if (!panel) return nullptr;
  if (inGame) Gs().inGameFlags |= kInGameMenuHolds;
  panel->handler = OnBase;
  if (!Audio()) Gui_SetButtonGrayed(gui, "MUSIC", 1);
  Gui_EnableKeys(gui);
  // A network game is not paused, since the other players' games go on.
  if (inGame && !(Gs().networkFlags & kNetFlagNetworkGame)) Gs().clock.clockFlags |= kClockPaused;
  return panel;
}

void Options_OpenOptionsMenu() {
  GuiManager* gui = Gui();
  if (!InGame()) FrontEnd_ClearScreen();
  // Must come before the base panel opens: the slide copies the picture of the panel now on top,
  // and afterwards the top would be the options panel.
  Options_BeginSlide();
  if (!Options_OpenBasePanel()) return Options_EndSlide();
  if (!InGame()) FrontEnd_SetBackground("options4x", 0, 1, 0);
  // The copy has to be taken before the player can reach a control, or undo would return to
  // changed values.
  KeepSettings();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL | GUI_NO_BACKGROUND);
  if (InGame()) Sound_PlayByName("Panel");
}

void Options_OpenSoundScreen() {
  OpenScreen("SOUNDSRT.GUI", "SOUNDS", "optsound4x", "SOUND", OnSound, InitSound);
}

void Options_OpenMusicScreen() {
  OpenScreen("MUSICRT.GUI", "MUSIC", "optmusic4x", "MUSIC", OnMusic, InitMusic, GUI_NO_BACKGROUND);
}

void Options_OpenVisualsScreen() {
  OpenScreen("VISUALRT.GUI", "VISUALS.GUI", "optvisual4x", "VISUALS", OnVisuals, InitVisuals);
}

void Options_OpenInterfaceScreen() {
  OpenScreen("SPEEDSRT.GUI", "SPEEDS.GUI", "optinterface4x", "SPEEDS", OnInterface, InitInterface);
}

namespace {

PanelSlide g_slide;

constexpr int32_t kSlideStripWidth = 300, kSlideStripHeight = 480;
constexpr int32_t kSlideEnd = 277, kSlideStep = 21, kSkewStep = 6, kSideBarRight = 127;

Surface* CopyOf(const char* tag, const Surface* source, const GfxRect& area) {
  // The rectangle's right and bottom are part of the area, so 0 to 127 makes a surface 128 wide.
  Surface* copy = Gfx_CreateSurface(tag, area.right - area.left + 1, area.bottom - area.top + 1);
  if (!copy) return nullptr;
  const GfxPoint origin{0, 0};
  Gfx_BlitRect(copy, source, &area, &origin);
  return copy;
}

}  // namespace

PanelSlide& Options_GetSlide() { return g_slide; }

// Takes a picture of the top panel to turn and a backup of the screen strip it may cover. Without
// a panel, a screen or a panel surface the slide stays inactive, and the menu opens without it.
void Options_BeginSlide() {
  Options_EndSlide();
  const GuiPanel* top = Gui()->top;
  const Surface* screen = Gs().offscreen;
  if (!top || !screen || !top->gadgets[0].header.surface) return;
  const Surface* panel = top->gadgets[0].header.surface;
  PanelSlide& s = g_slide;
  s.flip = CopyOf("FLIPSURFACE", panel, GfxRect{0, 0, panel->width - 1, panel->height - 1});
  // The strip is cut to the screen's size, so a screen smaller than 300 by 480 is not read past
  // its edge.
  s.backup = CopyOf("BKUPSURFACE", screen,
                    GfxRect{0, 0, std::min(kSlideStripWidth, screen->width) - 1, std::min(kSlideStripHeight, screen->height) - 1});
  if (!s.flip || !s.backup) return Options_EndSlide();
  s.reveal = 0;
  s.limit = panel->width - 1;
  s.top = top->gadgets[0].ypos;
  s.skew = 0;
  s.active = true;
}

// Advances the turn by one step per call and draws the panel as a slanted quad, like a door
// swinging on the side bar's edge. With a limit of 127, reveal goes 21, 42 and so on to 126 while
// skew climbs to 36. It then passes the limit, and skew falls back to 0 as reveal runs out to 277.
void Options_DrawPanelSlide(Surface* surface) {
  PanelSlide& s = g_slide;
  if (!s.active || !s.flip) return;
  const int32_t before = s.reveal;
  if (s.reveal <= kSlideEnd - 1) {
    s.reveal += kSlideStep;
    if (s.reveal > kSlideEnd - 1) {
      s.reveal = kSlideEnd;
      Sound_PlayByName("Options");
    }
    // True on the single draw that crosses the limit, when the panel is edge on. The light bar is
    // put on the picture at that moment, so it shows on the second half of the turn.
    if (before < s.limit && s.reveal > s.limit)
      if (const AnmFrame* bar = Anm_SequenceFrame(Gui_FindArtSequence(Gui(), "LIGHTBAR"), 2)) Anm_DrawFrame(s.flip, bar, 0, 0);
  }
  if (s.reveal < s.limit) s.skew += kSkewStep;
  else s.skew = std::max(s.skew - kSkewStep, 0);
  AnmFrame texture{};
  Anm_FrameFromSurface(&texture, s.flip);
  const int32_t w = s.flip->width, h = s.flip->height, bottom = kSlideStripHeight - 1;
  // The corners start one pixel in and end on the last column and row, so they stay within the
  // picture.
  const GfxTexCorner corners[4] = {{1, 1}, {w - 1, 1}, {w - 1, h - 1}, {1, h - 1}};
  if (s.reveal > s.limit) {
    // The extra pixel makes the quad at least one wide past the limit, and the minimum keeps it
    // from running beyond the end position.
    s.reveal = std::min(s.reveal + 1, kSlideEnd);
    const GfxPoint quad[4] = {{s.limit, s.top}, {s.reveal, s.top - s.skew}, {s.reveal, bottom}, {s.limit, bottom}};
    Gfx_DrawTexturedQuad(surface, &texture, quad, corners);
  } else {
    const GfxPoint quad[4] = {{s.reveal, s.top - s.skew}, {kSideBarRight, s.top}, {kSideBarRight, bottom}, {s.reveal, bottom}};
    Gfx_DrawTexturedQuad(surface, &texture, quad, corners);
  }
  // The quad was drawn over the panels, radar and unit display, so these are asked to draw
  // themselves again.
  Gui_RequestRedraw(Gui());
  Gs().radar.flags |= kRadarFlagCopy;
  Gs().view.unitInfo.redraw = 1;
}

void Options_EndSlide() {
  PanelSlide& s = g_slide;
  // The strip is put back before its surface is freed. Resetting the whole state afterwards means
  // a second call finds no backup and draws nothing, which lets the opening, failing and closing
  // paths all call this freely.
  if (s.backup && Gs().offscreen) {
    const GfxPoint origin{0, 0};
    const GfxRect all{0, 0, s.backup->width - 1, s.backup->height - 1};
    Gfx_BlitRect(Gs().offscreen, s.backup, &all, &origin);
  }
  Gfx_FreeSurface(s.backup);
  Gfx_FreeSurface(s.flip);
  s = PanelSlide{};
}
