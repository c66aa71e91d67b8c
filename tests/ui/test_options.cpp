/*
 * Drives the options menu through the GUI as a player would and checks what it leaves in the
 * settings, the game clock, the audio manager, the registry and the panels. The fixture writes
 * small layouts whose slider lengths are chosen so that knob positions map to known values, then
 * fills the global game state with known settings. A test opens the menu, activates gadgets by
 * name or moves knobs on the top panel, and reads the result from the shared game state. Objects
 * owned by a test or fixture are hung into that state by pointer, so panels are closed before such
 * a pointer is cleared and its object goes away.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "graphics/images.h"
#include "graphics/radar.h"
#include "graphics/surface.h"
#include "graphics/view.h"
#include "platform/display.h"
#include "platform/registry.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/pixels.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "ui/options.h"

namespace {

FixtureGadget Plain(uint8_t kind, const std::string& name, int x, int y, int width, int height) {
  return GuiFixture_Gadget(kind, name, x, y, width, height);
}

// The labels are separated by bars, one for each stage, while the count travels as its own key.
// The two must agree: "Off|Normal|3D" goes with 3.
FixtureGadget Stages(const std::string& name, int x, int y, const std::string& text, int stages) {
  FixtureGadget g = GuiFixture_Button(name, x, y, 40, 12, text);
  g.keys["stages"] = std::to_string(stages);
  return g;
}

// Without slider art a slider has (longer side - 6) knob positions.
FixtureGadget Slider(const std::string& name, int x, int y, int positions) {
  // 21 positions give a width of 27, which is the longer side against the height of 10.
  return Plain(GADGET_SLIDER, name, x, y, positions + 6, 10);
}

FixtureLayout Base() {
  FixtureLayout l;
  l.width = 400;
  l.height = 300;
  int y = 0;
  for (const char* name : {"SOUND", "MUSIC", "VISUALS", "SPEEDS", "PREV", "CANCEL"}) {
    l.gadgets.push_back(GuiFixture_Button(name, 0, y, 100, 12, name));
    y += 20;
  }
  // The frame fills the width right of the buttons, 400 - 128 = 272, and is pushed last so that a
  // test can drop it with pop_back().
  l.gadgets.push_back(Plain(GADGET_PANELFRAME, "PANEL", 128, 0, 272, 300));
  return l;
}

// Takes the list by value, so the two buttons shared by the screens are appended to a copy. The
// width of 272 equals that of the "PANEL" frame in Base().
FixtureLayout Screen(std::vector<FixtureGadget> gadgets) {
  FixtureLayout l;
  l.width = 272;
  l.height = 300;
  gadgets.push_back(GuiFixture_Button("UNDO", 0, 280, 40, 12, "Undo"));
  gadgets.push_back(GuiFixture_Button("RESTORE", 50, 280, 40, 12, "Restore"));
  l.gadgets = std::move(gadgets);
  return l;
}

// Shared fixture for the options tests. It owns the registry store and skirmish record that
// SetUp() hangs into global state, and its helpers work on whichever panel is on top at the time
// of the call.
class OptionsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The backend is a member of the fixture, so TearDown() has to detach it before the member is
    // destroyed.
    RegStore_SetBackend(&store_);
    g_gameState->skirmishInfo = &skirmish_;
    WriteLayout("STARTOPT.GUI", Base());
    // The bitmaps only have to exist and decode, so one blank 4 x 4 picture with a black palette
    // serves for all five names.
    const std::vector<uint8_t> pixels(4 * 4, 0);
    const uint8_t palette[768] = {};
    for (const char* name : {"options4x", "optsound4x", "optmusic4x", "optvisual4x", "optinterface4x"})
      ASSERT_TRUE(folder_->WriteFile(std::string("bitmaps/") + name + ".PCX", Pcx_Encode(pixels.data(), 4, 4, 4, palette)));
    // 21 positions for the volume: its values are steps of 64 / 20.
    WriteLayout("SOUNDS.GUI", Screen({Slider("FXVOL", 0, 0, 21), Stages("MODE", 0, 20, "Off|Normal|3D", 3),
                                      Stages("SPEECH", 0, 40, "None|Some|All", 3),
                                      GuiFixture_Button("TEST", 0, 60, 40, 12, "Test"),
                                      Plain(GADGET_LABEL, "VOLTEXT", 0, 80, 60, 12)}));
    // GAMMA has 21 positions for a maximum of 20, so knob and value are the same number and no
    // rounding enters the gamma tests.
    WriteLayout("VISUALS.GUI",
                Screen({Stages("ANTI", 0, 0, "Off|On", 2), Stages("BSHADOWS", 0, 20, "Off|On", 2),
                        Stages("SHADING", 0, 40, "Off|On", 2), Slider("GAMMA", 0, 60, 21), Slider("VIDSLDR", 0, 80, 3),
                        Plain(GADGET_LABEL, "VIDVAL", 0, 100, 80, 12)}));
    // The expected numbers of the interface tests hang on these position counts. SCREEN has 14
    // positions for a maximum of 65, hence steps of 5; changing a count here changes what a knob
    // position means there.
    WriteLayout("SPEEDS.GUI", Screen({Slider("GAME", 0, 0, 22), Slider("SCREEN", 0, 20, 14),
                                      Stages("LEFTCLICK", 0, 40, "Left|Right", 2),
                                      Stages("UNITCHAT", 0, 60, "None|Some|All", 3), Slider("MAXLINES", 0, 80, 31),
                                      Plain(GADGET_LABEL, "MAXLINESTEXT", 0, 100, 60, 12),
                                      Slider("TXTSCROL", 0, 120, 21),
                                      Plain(GADGET_LABEL, "TEXTSCROLLTEXT", 0, 140, 60, 12)}));
    // MUSICVOL has 65 positions for a maximum of 64, so a knob position is the volume itself and
    // the starting 40 survives opening the screen.
    WriteLayout("MUSIC.GUI", Screen({Slider("MUSICVOL", 0, 0, 65), Stages("NOTRAK", 0, 20, "Off|On", 2),
                                     Stages("TRACKMODE", 0, 40, "A|B|C|D", 4), Stages("TRACKTYPE", 0, 60, "1|2|3|4", 4),
                                     Plain(GADGET_LABEL, "TRACKNUM", 0, 80, 60, 12),
                                     GuiFixture_Button("CDPREV", 0, 100, 20, 12, "<"),
                                     GuiFixture_Button("CDNEXT", 30, 100, 20, 12, ">"),
                                     GuiFixture_Button("CDPLAY", 60, 100, 20, 12, "Play"),
                                     GuiFixture_Button("CDSTOP", 90, 100, 20, 12, "Stop")}));
    GameSettings& s = g_gameState->settings;
    s.musicVolume = 40;
    s.musicOptions = kMusicCd;
    s.cdMode = 1;
    // 32 passes through the 21-position knob unchanged: ceil(32 x 20 / 64) = 10 and 10 x 64 / 20 =
    // 32. Tests that cancel can therefore expect exactly 32 back.
    s.fxVolume = 32;
    // Gives a brightness of 0.5 + 12 / 24 = 1.0, the value the cancel tests look for.
    s.gamma = 12;
    // The bare 1 sits in the kSoundModeMask bits and shows as stage 1 of the MODE button.
    s.soundOptions = 1 | kSoundAckFx | kSoundBuildFx | kSoundSpeechFx;
    s.unitChat = 10;
    s.unitChatText = 5;
    s.displayOptions = kDisplayAntiAlias | kDisplayShadows | kDisplayVehicleShadows | kDisplayFeatureShadows;
    s.textLines = 10;
    s.textScroll = 10;
    g_gameState->clock.requestedSpeed = g_gameState->clock.currentSpeed = 10;
    // Deliberately compared later as 35: 32 is no multiple of the SCREEN slider's step of 5, so
    // reading it back through the knob rounds it up.
    g_gameState->scrollspeed = 32;
  }
  // Panels are closed first, while the registry backend and the game state they were opened with
  // are still in place.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    RegStore_SetBackend(nullptr);
    GuiTest::TearDown();
  }
  GameSettings& S() { return g_gameState->settings; }
  // Activates a gadget of the top panel as a GUI frame does.
  void Activate(const char* name) {
    GuiPanel* top = Top();
    // An ASSERT here leaves only this helper, not the calling test, which goes on with a failure
    // recorded.
    ASSERT_NE(top, nullptr);
    const int index = Gui_FindGadget(top->gadgets, name);
    // Index 0 is the panel's own record, so a gadget that can be activated has to lie above it.
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    top->handler(Gui());
    // The handler answers through the activated field: -1 keeps the panel open, any other value
    // closes the top one. The second test is needed because a handler may already have closed the
    // last panel.
    if (Gui()->activated != -1 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // A button clicked to a stage: the GUI has advanced the stage before the handler runs.
  void ActivateAt(const char* name, int stage) {
    Gui_SetButtonStage(Gui(), name, stage);
    Activate(name);
  }
  // Writes the knob position directly and then runs the slider's change callback, without going
  // through the panel handler. Nothing checks the range, so the caller must pass 0 to positions -
  // 1.
  void MoveKnob(const char* name, int knob) {
    Gadget* slider = Gui_GetSlider(Top()->gadgets, name);
    slider->slider.knobpos = int16_t(knob);
    slider->slider.changeCallback(Gui(), slider->slider.callbackValue);
  }
  int Knob(const char* name) { return Gui_GetSlider(Top()->gadgets, name)->slider.knobpos; }
  // The game's off-screen surface, and a 200 x 100 layout "HOLD.GUI" at x, y with one button
  // to open over it.
  Surface* GameScreen(int32_t x, int32_t y) {
    // The surface is returned and also set as the game's off-screen surface. The caller has to
    // close the panels, clear that pointer and free the surface, in that order, before the test
    // ends.
    FixtureLayout hold;
    hold.width = 200;
    hold.height = 100;
    hold.x = x;
    hold.y = y;
    hold.gadgets.push_back(GuiFixture_Button("RESUME", 0, 0, 60, 12, "Resume"));
    WriteLayout("HOLD.GUI", hold);
    return g_gameState->offscreen = Gfx_CreateSurface("OFFSCREEN", 640, 480);
  }
  std::string Text(const char* name) {
    char buffer[kGadgetTextLength];
    // A failed lookup gives an empty string, so it cannot be told apart from a gadget whose text
    // is empty.
    return Gui_GetGadgetText(Gui(), name, buffer) ? buffer : "";
  }

  FatalTrap trap_;
  MemoryRegistry store_;
  SkirmishInfo skirmish_{};
};

TEST_F(OptionsTest, SliderValuesFollowTheKnobFormula) {
  Options_OpenOptionsMenu();
  Activate("SOUND");
  // 21 positions, maximum 64: value = knob x 64 / 20, truncated.
  struct Case {
    // The truncation shows at knob 9, where 28.8 becomes 28, and at knob 19, where 60.8 becomes
    // 60. Both ends are exact.
    int knob, value;
  } cases[] = {{0, 0}, {1, 3}, {9, 28}, {10, 32}, {19, 60}, {20, 64}};
  for (const Case& c : cases) {
    MoveKnob("FXVOL", c.knob);
    EXPECT_EQ(Options_GetSliderValue(Gui(), "FXVOL"), c.value) << c.knob;
    EXPECT_EQ(S().fxVolume, c.value) << c.knob;
  }
  // Setting a value: knob = ceil(min(value, 64) x 20 / 64).
  struct Back {
    // This direction rounds up: 27 gives 8.4 and so knob 9, 63 gives 19.7 and so knob 20. 500 is
    // cut to 64 first and lands on the last knob.
    int value, knob;
  } backs[] = {{0, 0}, {1, 1}, {27, 9}, {32, 10}, {63, 20}, {64, 20}, {500, 20}};
  for (const Back& b : backs) {
    Options_SetSliderValue(Gui(), "FXVOL", b.value);
    EXPECT_EQ(Knob("FXVOL"), b.knob) << b.value;
  }
}

TEST_F(OptionsTest, OpeningTheSoundScreenRoundsTheVolumeThroughItsKnob) {
  S().fxVolume = 27;  // knob ceil(27 x 20 / 64) = 9, value 9 x 64 / 20 = 28
  Options_OpenOptionsMenu();
  Activate("SOUND");
  EXPECT_EQ(Knob("FXVOL"), 9);
  EXPECT_EQ(S().fxVolume, 28);
  // The stages are derived from the settings of SetUp(): sound mode 1, and speech switched on with
  // a voice level of 10.
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "MODE"), 1);
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "SPEECH"), 2);
}

TEST_F(OptionsTest, SpeechStagesSetTheVoiceLevel) {
  Options_OpenOptionsMenu();
  Activate("SOUND");
  ActivateAt("SPEECH", 0);
  EXPECT_EQ(S().soundOptions & kSoundSpeechFx, 0);
  // Stage 0 acts on two settings at once, the speech flag and the voice level; stage 2 has to
  // bring both back.
  EXPECT_EQ(S().unitChat, 0);
  ActivateAt("SPEECH", 2);
  EXPECT_NE(S().soundOptions & kSoundSpeechFx, 0);
  EXPECT_EQ(S().unitChat, 10);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SOUNDS"));  // the screen stays open
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Options");
}

TEST_F(OptionsTest, SoundModeOffGraysTheVolumeAndHidesItsText) {
  AudioManager audio;
  // The manager is local to this test and dies before TearDown() runs, so the panels are closed
  // and the pointer is cleared at the end of the body.
  g_gameState->header.audioManager = &audio;
  Options_OpenOptionsMenu();
  Activate("SOUND");
  // 3D sound is switched on first, so that the later check for 0 proves that stage 0 turned it
  // off.
  ActivateAt("MODE", 2);
  EXPECT_EQ(S().soundOptions & kSoundModeMask, 2);
  EXPECT_EQ(audio.Is3DSoundEnabled(), 1);
  ActivateAt("MODE", 0);
  EXPECT_EQ(S().soundOptions & kSoundModeMask, 0);
  EXPECT_EQ(audio.Is3DSoundEnabled(), 0);
  // Only the low byte of the answer is compared; 0 there means the gadget is hidden.
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "VOLTEXT") & 0xFF, 0);
  const Gadget* test = Gui_FindGadgetRecord(Top()->gadgets, "TEST");
  EXPECT_EQ(test->button.grayed & 1, 1);
  while (Gui()->top) Gui_ClosePanel(Gui());
  g_gameState->header.audioManager = nullptr;
}

TEST_F(OptionsTest, ShadowsButtonSwitchesAllThreeShadowBits) {
  // One two-stage button stands for three separate bits, so the test compares the whole mask: all
  // clear at stage 0, all set at stage 1.
  const uint16_t shadows = kDisplayShadows | kDisplayVehicleShadows | kDisplayFeatureShadows;
  Options_OpenOptionsMenu();
  Activate("VISUALS");
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "BSHADOWS"), 1);
  ActivateAt("BSHADOWS", 0);
  EXPECT_EQ(S().displayOptions & shadows, 0);
  EXPECT_NE(S().displayOptions & kDisplayAntiAlias, 0);  // the others stay
  ActivateAt("BSHADOWS", 1);
  EXPECT_EQ(S().displayOptions & shadows, shadows);
  ActivateAt("SHADING", 1);
  EXPECT_NE(S().displayOptions & kDisplayShading, 0);
}

TEST_F(OptionsTest, GammaSetsTheBrightness) {
  Options_OpenOptionsMenu();
  Activate("VISUALS");
  MoveKnob("GAMMA", 6);  // 21 positions, maximum 20: value 6
  EXPECT_EQ(S().gamma, 6);
  EXPECT_FLOAT_EQ(Env_Get()->brightness, 0.75f);  // 0.5 + 6 / 24
}

TEST_F(OptionsTest, InterfaceSlidersAndButtons) {
  Options_OpenOptionsMenu();
  Activate("SPEEDS");
  MoveKnob("GAME", 0);  // 22 positions, maximum 21
  // The lowest knob position gives speed 1, not 0; from there on the knob is the speed, as 15
  // shows.
  EXPECT_EQ(g_gameState->clock.requestedSpeed, 1);
  MoveKnob("GAME", 15);
  EXPECT_EQ(g_gameState->clock.requestedSpeed, 15);
  // 14 positions, maximum 65: knob x 65 / 13 = 5 per step; below 2 becomes 1.
  MoveKnob("SCREEN", 0);
  EXPECT_EQ(g_gameState->scrollspeed, 1);
  MoveKnob("SCREEN", 3);
  EXPECT_EQ(g_gameState->scrollspeed, 15);
  MoveKnob("MAXLINES", 0);
  EXPECT_EQ(S().textLines, 0);
  EXPECT_EQ(Text("MAXLINESTEXT"), "None");
  MoveKnob("MAXLINES", 7);
  EXPECT_EQ(Text("MAXLINESTEXT"), "7");
  MoveKnob("TXTSCROL", 4);
  EXPECT_EQ(S().textScroll, 4);
  EXPECT_EQ(Text("TEXTSCROLLTEXT"), "4 secs");
  ActivateAt("UNITCHAT", 2);
  // This button sets unitChatText, a different field from the unitChat that the SPEECH button
  // sets.
  EXPECT_EQ(S().unitChatText, 10);
  ActivateAt("LEFTCLICK", 1);
  EXPECT_EQ(S().interfaceType, 1);
}

TEST_F(OptionsTest, RestoreGivesTheScreensDefaults) {
  Options_OpenOptionsMenu();
  Activate("SPEEDS");
  MoveKnob("GAME", 3);
  MoveKnob("TXTSCROL", 1);
  // Restoring reopens the screen, so values pass through the knobs again. Those on sliders with
  // one value per position come back exactly, the others may be rounded.
  Activate("RESTORE");
  EXPECT_EQ(g_gameState->clock.requestedSpeed, 10);
  EXPECT_EQ(g_gameState->clock.currentSpeed, 10);
  // 32 is put back, then read through the reopened knob: ceil(32 x 13 / 65) = 7, 7 x 65 / 13.
  EXPECT_EQ(g_gameState->scrollspeed, 35);
  EXPECT_EQ(S().textScroll, 10);
  EXPECT_EQ(S().unitChatText, 5);
  Activate("SOUND");
  MoveKnob("FXVOL", 0);
  Activate("RESTORE");
  // 27 is put back, then the reopened screen reads it through its knob (9, 28).
  EXPECT_EQ(S().fxVolume, 28);
  EXPECT_EQ(S().soundOptions & kSoundModeMask, 1);
}

// A jukebox with three tracks and CD music on, hung into the game state for one test.
class OptionsMusicTest : public OptionsTest {
 protected:
  // The base fixture is set up first and leaves no audio manager; the jukebox has to be in place
  // before a test opens the menu, or the MUSIC button is grayed.
  void SetUp() override {
    OptionsTest::SetUp();
    audio_.trackCount = 3;
    audio_.cdMusicEnabled = 1;
    audio_.currentTrack = 1;
    g_gameState->header.audioManager = &audio_;
    // Starts in step with currentTrack, so that the track number first shown is 1.
    Options_GetState().shownTrack = 1;
  }
  // The panels are closed here too, because the base TearDown() would do so only after the audio
  // manager has been taken away.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    g_gameState->header.audioManager = nullptr;
    OptionsTest::TearDown();
  }
  AudioManager audio_;
};

TEST_F(OptionsMusicTest, TrackButtonsStepAndWrap) {
  Options_OpenOptionsMenu();
  Activate("MUSIC");
  EXPECT_EQ(Text("TRACKNUM"), "1");
  // With three tracks the steps run 1, back to 3, on to 1, on to 2.
  Activate("CDPREV");  // below 1: the last track
  EXPECT_EQ(Text("TRACKNUM"), "3");
  Activate("CDNEXT");  // past the last: track 1
  EXPECT_EQ(Text("TRACKNUM"), "1");
  Activate("CDNEXT");
  EXPECT_EQ(Text("TRACKNUM"), "2");
  // The buttons change the jukebox's own track, not just the number on the screen.
  EXPECT_EQ(audio_.GetCurrentTrack(), 2);
  Activate("CDSTOP");
  // Stopping returns the shown track to the first one, from 2 to 1.
  EXPECT_EQ(Text("TRACKNUM"), "1");
}

TEST_F(OptionsMusicTest, TheShownTrackFollowsTheJukebox) {
  Options_OpenOptionsMenu();
  Activate("MUSIC");
  // The track is changed in the audio manager without any button, as when a track ends by itself;
  // one GUI frame is enough for the screen to notice.
  audio_.currentTrack = 3;
  Frame();
  EXPECT_EQ(Text("TRACKNUM"), "3");
  EXPECT_EQ(Options_GetState().shownTrack, 3);
}

TEST_F(OptionsMusicTest, CdMusicOffGraysTheTrackButtons) {
  Options_OpenOptionsMenu();
  Activate("MUSIC");
  // Checked before the switch, so that the grayed bits below can only come from turning CD music
  // off.
  EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, "CDPLAY")->button.grayed & 1, 0);
  ActivateAt("NOTRAK", 0);
  EXPECT_EQ(S().musicOptions & kMusicCd, 0);
  EXPECT_EQ(audio_.cdMusicEnabled, 0);
  for (const char* name : {"CDPLAY", "CDNEXT", "TRACKMODE", "TRACKTYPE"})
    EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, name)->button.grayed & 1, 1) << name;
}

TEST_F(OptionsMusicTest, TrackTypeSetsTheMoodOfTheShownTrackInModeFour) {
  Options_OpenOptionsMenu();
  Activate("MUSIC");
  ActivateAt("TRACKMODE", 3);
  // Play modes count from 1 and button stages from 0, so stage 3 is mode 4. The track type below
  // is stored as its stage, without the shift.
  EXPECT_EQ(S().cdMode, 4);
  EXPECT_EQ(audio_.cdPlayMode, 4);
  ActivateAt("TRACKTYPE", 2);
  EXPECT_EQ(audio_.GetTrackMood(1), 2);
}

TEST_F(OptionsMusicTest, CancelPutsBackVolumesGammaAndPlayMode) {
  // Set before the menu opens, because the moods present at that moment are the ones Cancel has to
  // bring back.
  audio_.SetTrackMood(2, 1);
  Options_OpenOptionsMenu();
  Activate("SOUND");
  MoveKnob("FXVOL", 2);
  Activate("VISUALS");
  MoveKnob("GAMMA", 0);
  Activate("MUSIC");
  MoveKnob("MUSICVOL", 10);  // 65 positions, maximum 64: value 10
  // The audio manager's CD volume is the setting times 1024: 10 becomes 10240, and 40 becomes
  // 40960 after Cancel.
  EXPECT_EQ(audio_.cdVolume, 10 * 1024);
  ActivateAt("TRACKMODE", 3);
  // Changed past the menu's gadgets, so Cancel must restore the moods from its own copy and not by
  // undoing button clicks.
  audio_.SetTrackMood(2, 3);
  Activate("CANCEL");
  EXPECT_EQ(S().fxVolume, 32);
  EXPECT_EQ(S().gamma, 12);
  EXPECT_EQ(S().musicVolume, 40);
  EXPECT_EQ(S().cdMode, 1);
  EXPECT_EQ(audio_.cdPlayMode, 1);
  EXPECT_EQ(audio_.GetTrackMood(2), 1);
  EXPECT_EQ(audio_.cdVolume, 40 * 1024);
  EXPECT_FLOAT_EQ(Env_Get()->brightness, 1.0f);
}

TEST_F(OptionsTest, MusicIsGrayedWithoutAnAudioManager) {
  // OptionsTest hangs no audio manager into the game state, which is the condition this test
  // needs.
  Options_OpenOptionsMenu();
  EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, "MUSIC")->button.grayed & 1, 1);
}

TEST_F(OptionsTest, CancelPutsBackWhatTheMenuOpenedWith) {
  Options_OpenOptionsMenu();
  Activate("SOUND");
  MoveKnob("FXVOL", 2);
  Activate("VISUALS");  // a base button passes through the sound screen
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "ANTI"), 1);
  MoveKnob("GAMMA", 20);
  ActivateAt("ANTI", 0);
  // Knob 2 is 2 x 64 / 20 = 6.4, cut to 6. The sound change is still live after moving to the
  // visuals screen, so Cancel has more than one screen to undo.
  EXPECT_EQ(S().fxVolume, 6);
  EXPECT_EQ(S().gamma, 20);
  Activate("CANCEL");
  EXPECT_EQ(S().fxVolume, 32);
  EXPECT_EQ(S().gamma, 12);
  EXPECT_NE(S().displayOptions & kDisplayAntiAlias, 0);
  EXPECT_FLOAT_EQ(Env_Get()->brightness, 1.0f);  // 0.5 + 12 / 24, applied again
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Previous");
  EXPECT_EQ(Gui_IsPanelOpen(Gui()), 0);
}

TEST_F(OptionsTest, PrevStoresTheOptions) {
  Options_OpenOptionsMenu();
  Activate("SOUND");
  MoveKnob("FXVOL", 5);  // 5 x 64 / 20 = 16
  Activate("PREV");
  EXPECT_EQ(Gui_IsPanelOpen(Gui()), 0);
  RegValue v;
  ASSERT_TRUE(store_.Read(REG_CURRENT_USER, kSettingsKey, "fxvol", &v));
  // The size is checked before the copy, since memcpy reads exactly four bytes of the stored
  // value.
  ASSERT_EQ(v.data.size(), 4u);
  uint32_t stored;
  std::memcpy(&stored, v.data.data(), 4);
  EXPECT_EQ(stored, 16u);
}

// In a game: the layouts of the game, the clock paused, the base panel widened for a screen and
// given a "PANEL" gadget when it has none, and no display-mode gadgets.
TEST_F(OptionsTest, InAGameTheMenuHoldsTheGameAndHidesTheDisplayModes) {
  FixtureLayout prefs = Base();
  prefs.gadgets.pop_back();  // no "PANEL"
  WriteLayout("PREFS.GUI", prefs);
  WriteLayout("VISUALRT.GUI", Screen({Stages("ANTI", 0, 0, "Off|On", 2), Stages("BSHADOWS", 0, 20, "Off|On", 2),
                                      Stages("SHADING", 0, 40, "Off|On", 2), Slider("GAMMA", 0, 60, 21),
                                      Slider("VIDSLDR", 0, 80, 3), Plain(GADGET_LABEL, "MAPTEXT", 0, 100, 80, 12)}));
  // Must be set before the menu opens, as the mode decides whether the base panel comes from
  // "STARTOPT.GUI" or "PREFS.GUI" and the visuals screen from "VISUALS.GUI" or "VISUALRT.GUI".
  g_gameState->gameMode = kModeInGame;
  Options_OpenOptionsMenu();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "PREFS.GUI"));
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Panel");
  EXPECT_NE(g_gameState->clock.clockFlags & kClockPaused, 0);
  EXPECT_NE(g_gameState->inGameFlags & kInGameMenuHolds, 0);
  Activate("VISUALS");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "VISUALRT.GUI"));
  EXPECT_EQ(G(0).width, 400 + 150);
  const Gadget* panel = Gui_FindGadgetRecord(Top()->gadgets, "PANEL");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->kind, GADGET_PANELFRAME);
  EXPECT_EQ(panel->xpos, 128);
  // The added frame starts at 128 and reaches the right edge of the widened panel: 550 - 128 =
  // 422.
  EXPECT_EQ(panel->width, 550 - 128);
  EXPECT_EQ(panel->height, 300);
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "VIDSLDR") & 0xFF, 0);
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "MAPTEXT") & 0xFF, 0);
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "GAMMA") & 0xFF, 1);
  Activate("CANCEL");  // closing the screen lets go of the game
  EXPECT_EQ(g_gameState->inGameFlags & kInGameMenuHolds, 0);
  EXPECT_EQ(Gui_IsPanelOpen(Gui()), 0);
}

// In a game without "PREFS.GUI" the menu does not open, and nothing of it stays: the game is
// neither held nor paused, and the slide of the panel beneath does not start.
TEST_F(OptionsTest, InAGameAMenuThatCannotOpenHoldsNothing) {
  Surface* screen = GameScreen(0, 0);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(Gui_OpenPanel(Gui(), "HOLD.GUI", 0), nullptr);
  g_gameState->gameMode = kModeInGame;
  Options_OpenOptionsMenu();
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "HOLD.GUI"));
  // No panel lies under "HOLD.GUI", so the failed menu left nothing behind in the stack.
  EXPECT_EQ(Top()->next, nullptr);
  EXPECT_EQ(g_gameState->inGameFlags & kInGameMenuHolds, 0);
  EXPECT_EQ(g_gameState->clock.clockFlags & kClockPaused, 0);
  EXPECT_FALSE(Options_GetSlide().active);
  EXPECT_EQ(Options_GetSlide().flip, nullptr);
  EXPECT_EQ(Options_GetSlide().backup, nullptr);
  while (Gui()->top) Gui_ClosePanel(Gui());
  // The pointer is cleared before the surface is freed, and only after the panels are closed, so
  // the game state never points at freed pixels.
  g_gameState->offscreen = nullptr;
  Gfx_FreeSurface(screen);
}

// A screen whose in-game layout is missing leaves the base panel alone on top, and the game held
// as it was before the button: held from the base panel, let go after another screen closed.
TEST_F(OptionsTest, InAGameAScreenThatCannotOpenLeavesTheBasePanelAsItWas) {
  WriteLayout("PREFS.GUI", Base());
  WriteLayout("VISUALRT.GUI", Screen({Stages("ANTI", 0, 0, "Off|On", 2), Stages("BSHADOWS", 0, 20, "Off|On", 2),
                                      Stages("SHADING", 0, 40, "Off|On", 2), Slider("GAMMA", 0, 60, 21)}));
  g_gameState->gameMode = kModeInGame;
  Options_OpenOptionsMenu();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "PREFS.GUI"));
  Activate("SOUND");  // no "SOUNDSRT.GUI"
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "PREFS.GUI"));
  EXPECT_EQ(Top()->next, nullptr);
  // The widening by 150 belongs to an open screen; after the failed one the base panel has its own
  // width again.
  EXPECT_EQ(G(0).width, 400);
  EXPECT_NE(g_gameState->inGameFlags & kInGameMenuHolds, 0);
  Activate("VISUALS");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "VISUALRT.GUI"));
  Activate("SOUND");  // the visuals screen closes and lets go; the sound screen cannot open
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "PREFS.GUI"));
  EXPECT_EQ(Top()->next, nullptr);
  EXPECT_EQ(g_gameState->inGameFlags & kInGameMenuHolds, 0);
  Activate("CANCEL");
  EXPECT_EQ(Gui_IsPanelOpen(Gui()), 0);
}

TEST_F(OptionsTest, VideoModesAreSortedAndSmallOnesDropped) {
  // The list is out of order on purpose and has two modes to drop: 512 x 384, and 640 x 400, which
  // is wide enough but too low.
  DisplayMode modes[] = {{1024, 768, 0}, {512, 384, 0}, {800, 600, 0}, {640, 400, 0}, {640, 480, 0}, {800, 480, 0}};
  // Sorts and drops in place and returns how many modes are left at the front of the array; only
  // those entries are compared below.
  const int n = Options_SortVideoModes(modes, 6);
  ASSERT_EQ(n, 4);
  // Ordered by width, then by height, as the two modes 800 wide show.
  const int expected[4][2] = {{640, 480}, {800, 480}, {800, 600}, {1024, 768}};
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(modes[i].width, expected[i][0]) << i;
    EXPECT_EQ(modes[i].height, expected[i][1]) << i;
  }
}

}  // namespace

namespace {

TEST_F(OptionsTest, TheSlideTurnsACopyOfTheTopPanelInAndPutsTheScreenStripBack) {
  WriteLayout("PREFS.GUI", Base());
  Surface* screen = GameScreen(140, 60);
  ASSERT_NE(screen, nullptr);
  std::memset(screen->pixels, 5, size_t(screen->pitch) * 480);
  // A single marked pixel in the left strip, outside the panel at 140, 60. The slide's backup must
  // have kept it for the check after closing.
  screen->pixels[10 * screen->pitch + 10] = 9;
  ASSERT_NE(Gui_OpenPanel(Gui(), "HOLD.GUI", 0), nullptr);
  // The panel needs a drawn surface before the menu opens, since the slide copies its picture.
  Gui_BuildPanel(Gui(), 0);
  Surface* panel = Top()->gadgets[0].header.surface;
  ASSERT_NE(panel, nullptr);
  const int32_t top = Top()->gadgets[0].ypos;
  // Filled row by row over the width only, because the pitch may be larger. 77 marks pixels of the
  // copy, against 1 for the untouched picture.
  for (int32_t y = 0; y < panel->height; ++y) std::memset(panel->pixels + y * panel->pitch, 77, size_t(panel->width));

  g_gameState->gameMode = kModeInGame;
  Options_OpenOptionsMenu();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "PREFS.GUI"));
  // A reference to the live slide, so each draw below shows up in it without fetching it again.
  const PanelSlide& s = Options_GetSlide();
  ASSERT_TRUE(s.active);
  // The last column of the panel, 200 - 1.
  EXPECT_EQ(s.limit, 199);
  EXPECT_EQ(s.top, top);
  ASSERT_TRUE(s.flip && s.backup);
  EXPECT_EQ(s.flip->width, 200);
  EXPECT_EQ(s.backup->width, 300);
  EXPECT_EQ(s.backup->height, 480);

  // The first frame: p 21, k 6; the copy spans from p to the side bar's edge at 127.
  TestPicture view{640, 480, 1};
  // Both redraw requests are cleared so that the checks after the draw show that the slide itself
  // raised them.
  g_gameState->radar.flags = 0;
  g_gameState->view.unitInfo.redraw = 0;
  Options_DrawPanelSlide(&view.surface);
  EXPECT_EQ(s.reveal, 21);
  EXPECT_EQ(s.skew, 6);
  // Column 70 lies between the reveal at 21 and the edge at 127 and shows the copy. Column 10 is
  // left of it and 140 right of it, so both keep the background.
  EXPECT_EQ(view.at(70, top + 40), 77);
  EXPECT_EQ(view.at(10, top + 40), 1);
  EXPECT_EQ(view.at(140, top + 40), 1);
  EXPECT_NE(g_gameState->radar.flags & kRadarFlagCopy, 0);
  EXPECT_EQ(g_gameState->view.unitInfo.redraw, 1);

  // p climbs by 21 to 189; the next step carries it past the limit (199) to 210, and from then
  // on it gains one more a frame: 211, 233, 255, then 276 + 1, where it stops.
  for (int i = 0; i < 8; ++i) Options_DrawPanelSlide(&view.surface);
  EXPECT_EQ(s.reveal, 189);
  // Nine frames at 6 each make 54. Once the reveal has passed the limit the skew falls by 6 a
  // frame instead, to 48 on the next one.
  EXPECT_EQ(s.skew, 54);
  Options_DrawPanelSlide(&view.surface);
  EXPECT_EQ(s.reveal, 211);
  EXPECT_EQ(s.skew, 48);
  for (int i = 0; i < 3; ++i) Options_DrawPanelSlide(&view.surface);
  EXPECT_EQ(s.reveal, 277);
  Options_DrawPanelSlide(&view.surface);
  EXPECT_EQ(s.reveal, 277);
  // The reveal stands still at 277, but the skew goes on falling: 48 less four more frames of 6 is
  // 24.
  EXPECT_EQ(s.skew, 24);
  TestPicture later{640, 480, 1};
  Options_DrawPanelSlide(&later.surface);
  EXPECT_EQ(later.at(240, top + 40), 77);
  EXPECT_EQ(later.at(150, top + 40), 1);

  // A wide panel's reveal jumps past 276 to 277 with the sound.
  PanelSlide& wide = Options_GetSlide();
  // A full copy of the slide, put back below, since closing the menu needs the real values and
  // surfaces again.
  const PanelSlide kept = wide;
  // With the limit out of reach, the reveal gets to 277 by the plain step from 273 instead of by
  // passing the limit.
  wide.limit = 400;
  wide.reveal = 273;
  Options_DrawPanelSlide(&later.surface);
  EXPECT_EQ(wide.reveal, 277);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Options");
  wide = kept;

  // Closing puts the screen's strip back and ends the slide.
  screen->pixels[10 * screen->pitch + 10] = 3;
  Activate("PREV");
  EXPECT_FALSE(Options_GetSlide().active);
  EXPECT_EQ(Options_GetSlide().flip, nullptr);
  // The 3 written just before closing is overwritten by the 9 kept since the menu opened, so the
  // strip really comes from the backup.
  EXPECT_EQ(screen->pixels[10 * screen->pitch + 10], 9);
  Options_DrawPanelSlide(&later.surface);  // ended: nothing more
  while (Gui()->top) Gui_ClosePanel(Gui());
  g_gameState->offscreen = nullptr;
  Gfx_FreeSurface(screen);
}

}  // namespace
