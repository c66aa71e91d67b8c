/*
 * Runs the end-of-game sequence as a state machine that EndGame_Update advances once per call. The
 * states lead from a possible notice in multiplayer through darkening the last frame to an
 * optional glamour picture and then the score screen. EndGame_CollectPlayerStats fills the
 * records, maxima and campaign progress that the later steps read, so it has to run before the
 * table is built. Position, timers, surfaces and palettes are shared through GameState's
 * endGame.screen. The score panel's handler starts the next mission, opens load or save, or
 * returns to the main menu, and frees the panel's data when it closes.
 */
#include "ui/endgame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/images.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "net/gamesync.h"
#include "net/messages.h"
#include "net/reporter.h"
#include "net/session.h"
#include "foundation/file.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/frontend_single.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/loadsave.h"
#include "world/gamedata.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/sides.h"

namespace {

constexpr const char* kScoreLayout = "ENDMSN.GUI";
// Lowest full scale of each column's bars. With at most 3 kills in the game the scale stays 10, so
// the bar fills to 3/10 instead of looking like a full score, and a column of zeros never has a
// zero scale.
constexpr int32_t kFloors[kEndGameColumns] = {10, 10, 100, 100, 100, 100, 100};
// Each name with a record index appended is a bar's gadget name, such as "Kills0". The order must
// match kFloors, kColumnX and the values in Column.
constexpr const char* kColumnNames[kEndGameColumns] = {"Kills",   "Losses",  "EProduced", "MProduced",
                                                       "EWasted", "MWasted", "Score"};
constexpr int kColumnX[kEndGameColumns] = {112, 186, 260, 334, 408, 482, 556};
constexpr int kScoreColumn = kEndGameColumns - 1;
constexpr int32_t kTimerUnitsPerSecond = 30;
// Pause between two columns: 10 of 30 units, a third of a second.
constexpr int32_t kBarStepUnits = 10;
constexpr int kFirstRowY = 93;
constexpr int kRowHeight = 20;
constexpr uint16_t kScreenLobbyLaunched = 0x0010;
constexpr int kReportGameEnded = 7;
// The leave reason of leaving of one's own accord, which needs no notice (0: still playing).
constexpr uint8_t kLeaveReasonQuit = 2;
// The stat bars' colours: GUI colours 10 (the filled part) and 0 (the rest).
constexpr int kBarFillColour = 10;
constexpr int kBarBackColour = 0;

// ENDMSN.GUI's user data: the mission list the list box shows.
struct ScoreScreenData {
  // Owned by the panel's data and freed in CloseScoreScreen, since the list box goes on showing it
  // while the panel is open.
  char* missionList;
};

GameState& Gs() { return *g_gameState; }
EndGameStats& Stats() { return g_gameState->endGame; }
EndScreenState& Screen() { return g_gameState->endGame.screen; }
GuiManager* Gui() { return &g_gameState->gui; }
int32_t Now() { return int32_t(Env_GetTicks()); }
// True only strictly after the given time: a deadline of Now() + 1 passes when the clock has moved
// on by 2.
bool Passed(int32_t time) { return Now() - time > 0; }
bool Multiplayer() { return Campaign_GetGameType() == kGameTypeMultiplayer; }

// A double figure as an s32, truncated toward zero; out of range saturates and NaN is 0, since
// remote players' figures come from the network.
int32_t TruncToS32(double value) {
  if (std::isnan(value)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined in C++.
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

bool IsWatcher(const Player& p) { return (Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit) != 0; }

// A player gets a row when taking part and not watching, or when any units were created, which
// keeps a player who no longer counts as playing in the table. A nonzero leave reason drops the
// row in both cases.
bool IsShown(const Player& p) {
  const bool playing = p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
                       p.playerNumber != kNoPlayer && !IsWatcher(p);
  return (playing || p.unitsCreated != 0) && p.leaveReason == 0;
}

int32_t Column(const EndGamePlayerStats& r, int column) {
  const int32_t values[kEndGameColumns] = {r.kills,        r.losses,      r.energyProduced, r.metalProduced,
                                           r.energyWasted, r.metalWasted, r.score};
  return values[column];
}

// Null when the local index lies outside the player slots.
Player* LocalPlayer() {
  GameState& gs = Gs();
  return gs.localPlayer < kPlayerSlots ? &gs.players[gs.localPlayer] : nullptr;
}

void Present() {
  Gfx_SetDrawTarget(Gs().offscreen);
  Gfx_UpdateScreen();
}

// Frees the surfaces and blocks the end screens hold from state 5 on.
void ReleaseScreenBlocks() {
  EndScreenState& s = Screen();
  Gfx_FreeSurface(s.lastFrame);
  Gfx_FreeSurface(s.glamourPicture);
  Gfx_FreeSurface(s.titleBackground);
  Mem_Free(s.glamourPalette);
  Mem_Free(s.currentPalette);
  Mem_Free(s.desiredPalette);
  Mem_Free(s.fadeTable);
  // The pointers are cleared because this runs again on later ways out, for instance in
  // EndGame_PrepareFades and once more when the score panel closes; a stale pointer would be freed
  // twice.
  s.lastFrame = s.glamourPicture = s.titleBackground = nullptr;
  s.glamourPalette = nullptr;
  s.currentPalette = s.desiredPalette = nullptr;
  s.fadeTable = nullptr;
}

void RestoreBrightness() {
  // A saved value of 0 means that nothing was saved, so the brightness is left alone.
  if (Screen().savedBrightness > 0) Gfx_SetBrightness(Screen().savedBrightness);
}

// The glamour picture of a won campaign mission: bitmaps\glamour\<name>.PCX, else the fallback.
// A picture that does not load leaves the screen out.
void LoadGlamourPicture() {
  EndScreenState& s = Screen();
  const char* slot = Campaign_GetFilePath(kCampaignSlotGlamour);
  if (!slot) return;
  const char* name = std::strrchr(slot, '\\');
  name = name ? name + 1 : slot;
  char path[kGameDataPathMax];
  // An empty file counts as missing and also leads to the fallback picture.
  if (!GameData_MakePath(path, "bitmaps\\glamour", name, "PCX") || File_GetSizeByName(path) == 0)
    std::snprintf(path, sizeof path, "%s", "bitmaps\\glamour\\Arm01.PCX");
  // Below "bitmaps": the path without its first folder, whatever that folder's name.
  const char* below = std::strchr(path, '\\');
  // For example "bitmaps\glamour\Arm01.PCX" is kept as "glamour\Arm01.PCX".
  std::snprintf(s.glamourFileName, sizeof s.glamourFileName, "%s", below ? below + 1 : path);
  s.glamourPicture = Image_LoadPcx(path, s.glamourPalette);
}

void OpenWholeScoreScreen() {
  EndGame_OpenScoreScreen();
  // State 7 is set even if the panel failed to open: EndGame_Update then finds no open panel in
  // that state and leaves for the front end. The table is only built with the score panel on top,
  // because its gadgets are added to the top panel.
  Screen().state = 7;
  if (!Gui_IsTopPanel(Gui(), kScoreLayout)) return;
  EndGame_BuildScoreTable();
  EndGame_ShowScoreButtons();
  Gui_InvalidateTopPanel(Gui());
  Gui_RequestRedraw(Gui());
}

// Without a screen to show (its layout is missing, or it was closed by force): the front end.
void LeaveForFrontEnd() {
  ReleaseScreenBlocks();
  RestoreBrightness();
  Input_EnableCursor(1);
  FrontEnd_SetMainState(kFrontEndMainMenu);
  Game_SetMode(kModeStartFrontEnd);
}

// The title on the panel's own copy of its background picture, so the cached picture stays
// clean for the next game's title.
void DrawTitle(GuiPanel* panel) {
  Surface* picture = panel->background;
  if (!picture) return;
  EndScreenState& s = Screen();
  Gfx_FreeSurface(s.titleBackground);
  s.titleBackground = Gfx_CreateSurface("EndMsnTitle", picture->width, picture->height);
  if (!s.titleBackground) return;
  Gfx_CopySurface(s.titleBackground, picture, 0, 0);
  const Player* local = LocalPlayer();
  // A watcher gets the defeat title even when the game is flagged as won.
  const bool defeat = !Stats().won || (local && IsWatcher(*local));
  const AnmSequence* title = Gs().gameData.sequences.titles[defeat ? kTitleDefeat : kTitleVictory];
  if (const AnmFrame* frame = Anm_SequenceFrame(title, 0))
    Anm_DrawFrame(s.titleBackground, frame, Env_GetScreenWidth() / 2, 28);
  Gui_SetPanelBackground(Gui(), s.titleBackground);
}

void ListMissions(ScoreScreenData* data) {
  GuiManager* gui = Gui();
  char* names = nullptr;
  const int count = Campaign_ListMissionNames(&names);
  // EndGame_PrefixMissionList takes over names and frees it, so only the returned list has to be
  // kept.
  data->missionList = EndGame_PrefixMissionList(names, Stats().campaignProgress, count);
  Gui_SetListBoxItems(gui, "Missions", data->missionList, data->missionList ? count : 0, nullptr);
  Gui_SelectListItem(gui, "Missions", Stats().missionIndex);
  // After a win the next mission is preselected, after a loss the one just played: with mission
  // index 4, a win selects 5 and a loss leaves 4.
  if (Stats().won) Gui_SelectListItem(gui, "Missions", Stats().missionIndex + 1);
  SpMenu_ShowDifficulty();
}

// Every stat bar that is not on yet, or on and still short of its figure.
bool AnyBarUnfinished(const Gadget* g) {
  for (int i = 1; i <= g[0].header.count; ++i)
    if (g[i].kind == GADGET_PROGRESS && (!g[i].active || g[i].progress.value < g[i].progress.target)) return true;
  return false;
}

void SwitchOnBar(GuiManager* gui, const char* name) {
  Gadget* g = gui->top->gadgets;
  const int index = Gui_FindGadget(g, name);
  // The name may be absent or belong to another kind of gadget, whose progress fields must not be
  // used.
  if (index < 0 || g[index].kind != GADGET_PROGRESS) return;
  g[index].active = 1;
  Gui_DrawProgressBar(gui, index);
}

void SwitchOnColumn(GuiManager* gui, int column) {
  char name[kGadgetNameLength + 1];
  for (int i = 0; i < kEndGameRecords; ++i) {
    // An empty name marks a record without a row; EndGame_BuildScoreTable skips the same records,
    // so no bars exist for it.
    if (!Stats().players[i].name[0]) continue;
    std::snprintf(name, sizeof name, "%s%d", kColumnNames[column], i);
    SwitchOnBar(gui, name);
  }
}

// A switched-on bar grows toward its figure by its step each frame.
void GrowBars(GuiManager* gui) {
  Gadget* g = gui->top->gadgets;
  for (int i = 1; i <= g[0].header.count; ++i) {
    GadgetProgressPart& p = g[i].progress;
    if (g[i].kind != GADGET_PROGRESS || !g[i].active || p.value >= p.target) continue;
    // The step's fraction is cut off and the sum is taken in 64 bits so that it cannot overflow. A
    // figure of 100 has a step of 6.67, grows by 6 and reaches its target in the 17th frame, where
    // 102 is cut to 100.
    const int64_t grown = int64_t(p.value) + int64_t(p.stepAmount);
    p.value = grown >= p.target ? p.target : int32_t(grown);
    Gui_DrawProgressBar(gui, i);
  }
}

// Grows the bars already on, runs the GUI and then switches on the next column when its time has
// come. Once every bar is on and full it gives the cursor back and moves to state 8.
void StatBarsStep() {
  GuiManager* gui = Gui();
  EndScreenState& s = Screen();
  if (!gui->top || !AnyBarUnfinished(gui->top->gadgets)) {
    Gui_RequestRedraw(gui);
    s.state = 8;
    Game_SetCursor(kCursorArrow);
    Input_EnableCursor(1);
    return;
  }
  // The key is taken before the GUI frame, which would otherwise take it for the panel.
  const bool skip = Input_GetKey() != 0 && !Multiplayer();
  GrowBars(gui);
  Gui_ProcessFrame(gui);
  Gui_BlitPanels(gui, nullptr, nullptr);
  // The GUI frame may have run a handler that closed the panel or opened another one, and the bars
  // can only be found by name on the score panel.
  if (!gui->top || !Gui_IsTopPanel(gui, kScoreLayout)) return;
  // A key press outside multiplayer switches all columns on at once. The bars still grow by their
  // steps, so the screen only becomes final some frames later.
  if (skip) {
    for (int column = 0; column < kEndGameColumns; ++column) SwitchOnColumn(gui, column);
    Sound_PlayByName("ActivateAllStatBars");
  }
  if ((Passed(s.nextStepTime) || skip) && s.barColumn < kEndGameColumns) {
    SwitchOnColumn(gui, s.barColumn);
    Sound_PlayByName(s.barColumn == kScoreColumn ? "EndGameScore" : "EndGameStatBar");
    if (Multiplayer()) {
      for (int i = 0; i < 2; ++i) Net_SendPlayerStatistics(LocalPlayer(), 0, 0);
    }
    s.nextStepTime = Now() + kBarStepUnits;
    ++s.barColumn;
  }
}

// Fades the picture in, plays its sound once and waits for a key or mouse button. The click time
// is pushed ahead during the fade, so input counts only from about one second after it ends; the
// prompt appears five seconds after that.
void GlamourStep() {
  EndScreenState& s = Screen();
  if (!s.fadeDone) {
    EndGame_FadeStep();
    s.clickTime = Now() + kTimerUnitsPerSecond;
    s.glamourSoundPlayed = 0;
    return;
  }
  if (!s.glamourSoundPlayed) {
    EndGame_PlayGlamourSound();
    s.glamourSoundPlayed = 1;
  }
  if (Passed(s.clickTime)) {
    MouseEvent mouse{};
    Input_GetMouseState(&mouse);
    if (Input_GetKey() != 0 || (mouse.keyFlags & 3)) {
      if (AudioManager* audio = Gs().header.audioManager) audio->StopStream();
      OpenWholeScoreScreen();
      return;
    }
  }
  if (Now() - s.clickTime >= 5 * kTimerUnitsPerSecond) {
    Surface* offscreen = Gs().offscreen;
    if (offscreen)
      Gfx_DrawCentredTextShadowed(offscreen, Vks_Translate("Click to continue."), Gui()->remap[0],
                                  Gui()->textColour, offscreen->height - 20);
  }
}

// Outside multiplayer the darkening follows directly. In multiplayer the last frame is copied
// first, since the notice and player messages are drawn over the offscreen and need a clean
// picture beneath them each frame.
void FirstStep() {
  GameState& gs = Gs();
  EndScreenState& s = Screen();
  if (!Multiplayer()) {
    s.lastFrame = nullptr;
    s.state = 2;
    return;
  }
  if (gs.offscreen) {
    s.lastFrame = Gfx_CreateSurface("Copy of last game frame", gs.offscreen->width, gs.offscreen->height);
    if (s.lastFrame) Gfx_CopySurface(s.lastFrame, gs.offscreen, 0, 0);
  }
  Reporter_Report(kReportGameEnded);
  s.state = 1;
  Player* local = LocalPlayer();
  if (local && local->leaveReason != 0 && local->leaveReason != kLeaveReasonQuit) {
    Gui_MessageBox(Gui(), Net_RejectReasonText(local->leaveReason), 320, 1, 0);
    Gui_RequestRedraw(Gui());
    Gui_InvalidateTopPanel(Gui());
    // Cleared once the player has been told, so the same reason is not reported again.
    local->leaveReason = 0;
  }
}

void NoticeStep() {
  GuiManager* gui = Gui();
  Surface* offscreen = Gs().offscreen;
  // Also the way on when no notice was opened: state 1 then lasts a single frame.
  if (!Gui_IsTopPanel(gui, "MSGBOX.GUI")) {
    Screen().state = 2;
    return;
  }
  if (Screen().lastFrame && offscreen) Gfx_CopySurface(offscreen, Screen().lastFrame, 0, 0);
  Player_DrawMessages(offscreen);
  Gui_ProcessFrame(gui);
  Gui_BlitPanels(gui, nullptr, nullptr);
  Input_ShowCursor();
}

void DarkenStep() {
  EndScreenState& s = Screen();
  // The finished flag is acted on one frame after the last shading, so the darkest picture is
  // still presented before the display is reset.
  if (s.fadeDone) {
    Game_ResetDisplay640();
    s.state = 4;
    Gfx_SetDrawTarget(Gs().offscreen);
    return;
  }
  if (!Passed(s.nextStepTime)) return;
  // The count runs from 10 down to 1, giving shade levels from -19 to -28.
  Gfx_ShadeRect(Gs().offscreen, nullptr, s.darkeningStepsLeft - 29);
  s.nextStepTime = Now() + 1;
  if (--s.darkeningStepsLeft <= 0) s.fadeDone = 1;
}

// Picks what follows the darkening: the victory movies, the glamour picture or the score screen.
// EndGame_PrepareFades must come first, because it loads the picture tested below and saves the
// brightness that every way out restores.
void ChooseWayOn() {
  EndScreenState& s = Screen();
  EndGame_PrepareFades();
  const bool wonCampaign = Campaign_GetGameType() == kGameTypeCampaign && Stats().won;
  // A won mission with no successor ends the campaign; a nonzero noMovie skips this branch and
  // goes on to the picture or the scores.
  if (wonCampaign && !Campaign_MissionExists(Stats().missionIndex + 1) && s.noMovie == 0) {
    // The campaign is finished: the front end plays the final victory movies.
    const Player& first = Gs().players[0];
    const int side = first.info ? first.info[kNetInfoSide] : 0;
    FrontEnd_SetMainState(!FrontEnd_IsFullScreen() ? kFrontEndMainMenu
                          : side != 0              ? kFrontEndVictorySecondSide
                                                   : kFrontEndVictoryFirstSide);
    // No score screen follows to free the fade blocks and give the brightness back.
    ReleaseScreenBlocks();
    RestoreBrightness();
    Game_SetMode(kModeFrontEnd);
    return;
  }
  if (wonCampaign && s.glamourPicture) {
    static const uint8_t kBlack[kEndGamePaletteBytes] = {};
    // This also sets the all-black palette, so it precedes the copy of the picture, which would
    // otherwise show at once instead of fading in.
    EndGame_BuildFadeTable(reinterpret_cast<const uint8_t*>(s.glamourPalette), kBlack, 5);
    s.nextStepTime = Now() + 1;
    s.state = 6;
    Gfx_CopySurface(Gs().offscreen, s.glamourPicture, 0, 0);
    return;
  }
  OpenWholeScoreScreen();
}

// The cursor is hidden while the GUI draws and is visible again for both presents, the one here
// and the one at the end of EndGame_Update.
void FinalStep() {
  GuiManager* gui = Gui();
  Input_HideCursor();
  Gui_ProcessFrame(gui);
  Input_ShowCursor();
  Present();
  Input_HideCursor();
  Gui_BlitPanels(gui, nullptr, nullptr);
  Input_ShowCursor();
}

void StepDifficulty() {
  GameState& gs = Gs();
  gs.settings.difficulty = (gs.settings.difficulty + 1) % 3;
  // C++ remainders keep the sign, so a negative setting can stay negative: -5 becomes -4 % 3 = -1
  // and is put back to 0. Normal values cycle 0, 1, 2, 0.
  if (gs.settings.difficulty < 0) gs.settings.difficulty = 0;
  if (gs.skirmishInfo) gs.skirmishInfo->difficulty = gs.settings.difficulty;
}

// Cleanup when the panel closes, whatever closed it. The user state is cleared after freeing so
// that a second call finds nothing to free. A game launched from a lobby leaves the session and
// quits here.
void CloseScoreScreen(GuiManager* gui) {
  FrontEnd_ClearScreen();
  ReleaseScreenBlocks();
  if (auto* data = static_cast<ScoreScreenData*>(gui->top->userState)) {
    Mem_Free(data->missionList);
    Mem_Free(data);
    gui->top->userState = nullptr;
  }
  if (Gs().screenFlags & kScreenLobbyLaunched) Net_LeaveAndQuit();
  if (AudioManager* audio = Gs().header.audioManager) audio->SetMusicMood(kMusicMoodNone);
  RestoreBrightness();
}

void StartSelectedMission(GuiManager* gui) {
  GameState& gs = Gs();
  Sound_PlayByName("BigButton");
  Input_EnableCursor(1);
  Game_SetCursor(kCursorWait);
  const Gadget* list = Gui_GetListBox(gui->top->gadgets, "Missions");
  // When the mission cannot be selected, the activation is consumed and the score screen stays
  // open.
  if (!Campaign_SelectMissionByIndex(list->list.selected)) {
    Gui_ConsumeActivation(gui);
    return;
  }
  FrontEnd_ReturnToMainMenu();
  gs.networkFlags = uint16_t((gs.networkFlags & ~(kNetFlagStartRequested | kNetFlagNetworkGame)) |
                             kNetFlagBetweenMissions);
  Campaign_Create(kGameTypeCampaign);
  // EndGame_CollectPlayerStats reads the won flag, so one left set would carry this result into
  // the next mission.
  gs.gameFlags &= uint16_t(~(kGameFlagWon | kGameFlagGameOver));
  FrontEnd_SetMainState(kFrontEndBriefingNext);
  Game_SetMode(kModeFrontEnd);
}

}  // namespace

// State 0 starts the whole sequence. Entering at a later state skips the setup of the earlier
// ones, such as the fade blocks that state 6 needs.
void EndGame_SetState(int state) { Screen().state = state; }

void EndGame_ResetCampaignProgress() {
  // One letter per mission: U unplayed, W won, L lost. The buffer holds one more character for the
  // terminator.
  char* letters = Stats().campaignProgress;
  std::memset(letters, 'U', kCampaignProgressMissions);
  letters[kCampaignProgressMissions] = 0;
}

// Adds a time term and a kill term, each truncated separately. With gameTime 3630, timeMul 0.5, 12
// kills and killMul 2.5 this gives floor(60.5) * 0.5 = 30 plus 30, so 60. The sum is 64-bit
// because both terms may already be saturated; the result is held between 0 and the s32 maximum.
int32_t EndGame_Score(int32_t gameTime, float timeMul, int32_t kills, float killMul) {
  // The time term is a double (floor's result times the float); the kill term stays a float.
  const double minutes = std::floor(double(gameTime) / 60.0);
  const float killTerm = float(kills) * killMul;
  const int64_t score = int64_t(TruncToS32(minutes * double(timeMul))) + TruncToS32(double(killTerm));
  if (score < 0) return 0;
  return score > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(score);
}

// Takes a snapshot of the result that the later screens use instead of the live players. Record i
// belongs to player slot i, and slots not shown keep an empty name, which the table code takes as
// absent.
void EndGame_CollectPlayerStats() {
  GameState& gs = Gs();
  EndGameStats& st = Stats();
  st.won = (gs.gameFlags & kGameFlagWon) ? 1 : 0;
  const Campaign* campaign = gs.campaign;
  if (Campaign_GetGameType() == kGameTypeCampaign) {
    st.missionIndex = Campaign_GetMissionIndex();
    if (st.missionIndex >= 0 && st.missionIndex < kCampaignProgressMissions)
      st.campaignProgress[st.missionIndex] = st.won ? 'W' : 'L';
  }
  std::memcpy(st.maxima, kFloors, sizeof st.maxima);
  for (EndGamePlayerStats& r : st.players) r = EndGamePlayerStats{};
  // Without a campaign record both multipliers are 0, and so are all scores.
  const float timeMul = campaign ? campaign->timeMul : 0.0f;
  const float killMul = campaign ? campaign->killMul : 0.0f;
  for (int i = 0; i < kEndGameRecords; ++i) {
    const Player& p = gs.players[i];
    if (!IsShown(p)) continue;
    EndGamePlayerStats& r = st.players[i];
    std::snprintf(r.name, sizeof r.name, "%.*s", int(sizeof r.name - 1), p.name);
    r.kills = p.kills;
    r.losses = p.losses;
    r.energyProduced = TruncToS32(p.totalEnergyProduced);
    r.metalProduced = TruncToS32(p.totalMetalProduced);
    r.energyWasted = TruncToS32(p.energyWasted);
    r.metalWasted = TruncToS32(p.metalWasted);
    r.score = EndGame_Score(gs.clock.gameTime, timeMul, r.kills, killMul);
    // The maxima start at the floors and only rise: kills of 3 and 25 give a scale of 25, kills of
    // 3 and 7 leave it at 10.
    for (int c = 0; c < kEndGameColumns; ++c)
      if (Column(r, c) > st.maxima[c]) st.maxima[c] = Column(r, c);
  }
}

// True when there is a mission to offer: the same one again after a loss, or the next one after a
// win if it exists. It decides the background, the mission list and the buttons of the score
// screen.
int EndGame_CampaignContinues() {
  if (Campaign_GetGameType() != kGameTypeCampaign) return 0;
  return !Stats().won || Campaign_MissionExists(Stats().missionIndex + 1);
}

void EndGame_Update() {
  GameState& gs = Gs();
  Gfx_SetDrawTarget(gs.offscreen);
  Net_ProcessMessages();
  EndScreenState& s = Screen();
  switch (s.state) {
    case 0: FirstStep(); break;
    case 1: NoticeStep(); break;
    case 2:
      s.darkeningStepsLeft = 10;
      s.nextStepTime = Now() + 1;
      s.fadeDone = 0;
      Input_EnableCursor(0);
      s.state = 3;
      break;
    case 3: DarkenStep(); break;
    // Lets one frame pass between the display reset and the loading done in state 5.
    case 4: s.state = 5; break;
    case 5: ChooseWayOn(); break;
    case 6: GlamourStep(); break;
    case 7:
    case 8:
      // Reached when the layout did not load or the panel was closed without a change of mode;
      // both steps below need an open panel.
      if (!Gui_IsPanelOpen(Gui())) {
        LeaveForFrontEnd();
        break;
      }
      if (s.state == 7) StatBarsStep();
      else FinalStep();
      break;
    default: break;
  }
  Present();
}

void EndGame_PrepareFades() {
  EndScreenState& s = Screen();
  ReleaseScreenBlocks();
  s.fadeTable = static_cast<int16_t*>(Mem_Alloc("FadeTable", kEndGamePaletteBytes * sizeof(int16_t)));
  s.currentPalette = static_cast<uint8_t*>(Mem_Alloc("currentPalette", kEndGamePaletteBytes));
  s.desiredPalette = static_cast<uint8_t*>(Mem_Alloc("desiredPalette", kEndGamePaletteBytes));
  // Saved before the brightness is set to 1, so that RestoreBrightness can give the player's own
  // value back.
  s.savedBrightness = Env_Get()->brightness;
  Gfx_SetBrightness(1.0f);
  s.glamourPalette = static_cast<DisplayColour*>(Mem_Alloc("Palette", kEndGamePaletteBytes));
  s.glamourFileName[0] = '\0';
  const int type = Campaign_GetGameType();
  if (type == kGameTypeCampaign && Stats().won && Campaign_GetFilePath(kCampaignSlotGlamour)) {
    LoadGlamourPicture();
    return;
  }
  FrontEnd_SetBackground(type == kGameTypeCampaign ? "Outcome1" : "Outcome0", 0, 0, 1);
}

// Prepares a fade from start to target in roughly divisor steps and shows the start palette. If a
// block is missing it returns before clearing fadeDone, which is still 1 from the darkening, so
// GlamourStep goes straight on to waiting for input.
void EndGame_BuildFadeTable(const uint8_t* target, const uint8_t* start, int divisor) {
  EndScreenState& s = Screen();
  if (!s.fadeTable || !s.currentPalette || !s.desiredPalette || divisor <= 0) return;
  std::memcpy(s.desiredPalette, target, kEndGamePaletteBytes);
  std::memcpy(s.currentPalette, start, kEndGamePaletteBytes);
  Gfx_SetPalette(reinterpret_cast<const PaletteEntry*>(s.currentPalette), 0, 256);
  s.fadeDone = 0;
  for (int i = 0; i < kEndGamePaletteBytes; ++i) {
    const int difference = int(target[i]) - int(start[i]);
    int step = difference / divisor;
    // Small differences would round to a step of 0 and never arrive. With divisor 5, a difference
    // of 255 moves by 51 and takes 5 steps, 3 moves by 1 and takes 3, and 9 also moves by 1 and
    // takes 9.
    if (step == 0 && difference != 0) step = difference > 0 ? 1 : -1;
    // Signed 16 bits, because steps between two bytes can run from -255 to 255.
    s.fadeTable[i] = int16_t(step);
  }
}

void EndGame_FadeStep() {
  EndScreenState& s = Screen();
  if (!s.fadeTable || !Passed(s.nextStepTime)) return;
  bool done = true;
  for (int i = 0; i < kEndGamePaletteBytes; ++i) {
    const int desired = s.desiredPalette[i];
    int value = s.currentPalette[i] + s.fadeTable[i];
    // Stops a channel at its target: with a step of 3 toward 19 it goes from 18 to 19, not 21.
    // Channels that arrive early are held there while the others finish.
    if ((s.fadeTable[i] > 0 && value > desired) || (s.fadeTable[i] < 0 && value < desired)) value = desired;
    s.currentPalette[i] = uint8_t(value);
    done = done && value == desired;
  }
  if (done) s.fadeDone = 1;
  Gfx_SetPalette(reinterpret_cast<const PaletteEntry*>(s.currentPalette), 0, 256);
  s.nextStepTime = Now() + 1;
}

// Opens the panel with its handler, user data, background and title. The score rows and the final
// set of buttons are added afterwards by OpenWholeScoreScreen.
void EndGame_OpenScoreScreen() {
  GuiManager* gui = Gui();
  FrontEnd_ClearScreen();
  GuiPanel* panel = Gui_OpenPanel(gui, kScoreLayout, GUI_NO_BACKGROUND);
  if (!panel) {
    // Without its layout there is no screen to show: the next frame goes back to the front end.
    std::fprintf(stderr, "%s is missing: back to the main menu\n", kScoreLayout);
    return;
  }
  panel->handler = EndGame_OnScoreScreen;
  auto* data = static_cast<ScoreScreenData*>(Mem_Alloc("EndMsnGUI", 32));
  if (data) data->missionList = nullptr;
  panel->userState = data;
  const bool continues = EndGame_CampaignContinues() != 0;
  if (continues) {
    Campaign_SelectMissionByIndex(Stats().missionIndex);
    FrontEnd_SetBackground("outcome1", 1, 1, 0);
    std::snprintf(panel->gadgets[0].header.crdefault, sizeof panel->gadgets[0].header.crdefault, "%s", "Start");
  } else {
    FrontEnd_SetBackground("outcome0", 0, 1, 0);
    Gui_SetFocusByName(gui, "MainMenu");
  }
  // If the user data could not be allocated the list stays empty, as nothing would own its text.
  if (continues && data) ListMissions(data);
  // Comes after the background is chosen, since the title is drawn on a copy of the panel's
  // current background picture.
  DrawTitle(panel);
  // For a lobby launch, closing this panel quits the program instead of showing the main menu,
  // hence the other label.
  if (Gs().screenFlags & kScreenLobbyLaunched) Gui_SetButtonLabel(gui, "MainMenu", "OK");
  Gui_SetPanelTakesKeys(gui, 1);
  // The game start turned the GUI's keys off; the screen is worked from the keyboard too.
  Gui_EnableKeys(gui);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  Game_SetCursor(kCursorArrow);
}

// Adds one row per named record to the top panel: a logo, the name and seven bars. The bars start
// switched off at value 0, and the column counter is reset so that StatBarsStep reveals them from
// the left.
void EndGame_BuildScoreTable() {
  GuiManager* gui = Gui();
  if (!gui->top) return;
  Screen().barColumn = 0;
  Gui_SelectFont(1);
  const int fontHeight = Gui_FontHeight();
  Gui_SelectFont(0);
  AnmSequence* logos = Gs().gameData.sides.logoSequence;
  int y = kFirstRowY;
  for (int i = 0; i < kEndGameRecords; ++i) {
    const EndGamePlayerStats& r = Stats().players[i];
    if (!r.name[0]) continue;
    Gadget model{};
    model.active = 1;
    model.xpos = 16, model.ypos = int16_t(y), model.width = 91, model.height = 21;
    std::snprintf(model.name, sizeof model.name, "PlayerColor%d", i);
    if (Gui_AddHotArea(gui, &model)) {
      // The gadget just added is the last one. Index 0 is the panel's header, whose count leaves
      // out the header itself, so the count is the last index.
      Gadget& hot = gui->top->gadgets[gui->top->gadgets[0].header.count];
      // The logo comes from the player's information block, which remote players send.
      const int logo = Gs().players[i].info ? Gs().players[i].info[kNetInfoLogo] : 0;
      hot.hot.hotArt = logos;
      // A logo number beyond the sequence falls back to frame 0 instead of reading past its
      // frames.
      hot.hot.hotFrame = int16_t(logo < Anm_SequenceFrameCount(logos) ? logo : 0);
    }
    Gui_AddLabel(gui->top, "TEXT", r.name, 16, y + (20 - fontHeight) / 2, 90, 2);
    for (int c = 0; c < kEndGameColumns; ++c) {
      Gadget bar{};
      std::snprintf(bar.name, sizeof bar.name, "%s%d", kColumnNames[c], i);
      bar.xpos = int16_t(kColumnX[c]), bar.ypos = int16_t(y), bar.width = 67, bar.height = 18;
      bar.colorf = gui->remap[kBarFillColour];
      bar.colorb = gui->remap[kBarBackColour];
      bar.active = 0;  // switched on column by column
      const int32_t value = Column(r, c);
      // All players share the column's maximum as full scale, so bar lengths can be compared
      // between rows.
      bar.progress.fullScale = Stats().maxima[c];
      bar.progress.target = value;
      bar.progress.value = 0;
      // A fifteenth of the figure per frame, but at least 1, so that small figures still grow: 6
      // would otherwise have a step of 0.4, cut to 0 in GrowBars.
      bar.progress.stepAmount = float(value) / 15.0f > 1.0f ? float(value) / 15.0f : 1.0f;
      bar.progress.showNumber = 1;
      Gui_AddProgressBar(gui, &bar);
    }
    // Only records with a row move y on, so rows close up: the first is at 93 and the second at
    // 113, whichever slots they come from.
    y += kRowHeight;
  }
}

// Switches on the gadgets that fit the outcome. When the campaign does not continue only the main
// menu button is switched on here, and it is moved to y 416.
void EndGame_ShowScoreButtons() {
  GuiManager* gui = Gui();
  if (EndGame_CampaignContinues()) {
    for (const char* name : {"Start", "LoadGame", "SaveGame", "KNOB", "Missions", "Difficulty", "AdjustDiff", "MainMenu"})
      Gui_SetGadgetActive(gui, name, 1);
    Gui_SetFocusByName(gui, "Missions");
  } else {
    Gui_SetGadgetActive(gui, "MainMenu", 1);
    if (Gadget* button = Gui_FindGadgetRecord(gui->top->gadgets, "MainMenu")) button->ypos = 416;
    Gui_SetFocusByName(gui, "MainMenu");
  }
  Gui_InvalidateTopPanel(gui);
  Gui_RequestRedraw(gui);
}

void EndGame_OnScoreScreen(GuiManager* gui) {
  // A negative activation is the panel's closing call, not a button, so it is handled before any
  // name is compared.
  if (gui->activated < 0) return CloseScoreScreen(gui);
  if (Gui_IsActivated(gui, "LoadGame")) {
    Sound_PlayByName("BigButton");
    // Consumed while this panel is still on top, before the load screen opens over it.
    Gui_ConsumeActivation(gui);
    LoadSave_OpenLoadScreen();
  } else if (Gui_IsActivated(gui, "SaveGame")) {
    Sound_PlayByName("BigButton");
    Gui_ConsumeActivation(gui);
    LoadSave_OpenSaveScreen();
  } else if (Gui_IsActivated(gui, "Start") || Gui_IsActivated(gui, "Missions")) {
    // Activating the mission list starts the selected mission just as the Start button does.
    StartSelectedMission(gui);
  } else if (Gui_IsActivated(gui, "MainMenu")) {
    Sound_PlayByName("BigButton");
    FrontEnd_SetMainState(kFrontEndMainMenu);
    Game_SetMode(kModeStartFrontEnd);
    Input_EnableCursor(1);
    Game_SetCursor(kCursorWait);
  } else if (Gui_IsActivated(gui, "Difficulty")) {
    Sound_PlayByName("SKirmish");
    StepDifficulty();
    Gui_ConsumeActivation(gui);
  } else {
    Gui_ConsumeActivation(gui);
  }
}

// Shows the scores again from the records already collected, without darkening or glamour picture;
// the bars grow anew. The state is written once more after the mode change so that the sequence
// resumes at the bars whatever that call does to it.
void EndGame_ReopenScoreScreen() {
  FrontEnd_ClearScreen();
  OpenWholeScoreScreen();
  Game_SetMode(kModeEndGame);
  Screen().state = 7;
}

void EndGame_PlayGlamourSound() {
  if (Gs().gameMode == kModeInGame) return;
  if (const char* path = Campaign_GetFilePath(kCampaignSlotGlamourSound)) Sound_PlayStreamDelayed(path, 0, 60);
}

// Turns fixed-size name records into packed, terminated strings with a progress sign in front. It
// takes ownership of names and frees it on every path; the caller owns the result, which is null
// for an empty list or a failed allocation.
char* EndGame_PrefixMissionList(char* names, const char* progress, int count) {
  if (!names || count <= 0) {
    Mem_Free(names);
    return nullptr;
  }
  auto* list = static_cast<char*>(Mem_Alloc("ScrollItems1", size_t(count) * kMissionListItemBytes));
  if (list) {
    char* out = list;
    for (int i = 0; i < count; ++i) {
      const char* name = names + size_t(i) * kCampaignPathSize;
      const int length = int(strnlen(name, kCampaignPathSize - 1));
      char sign = 0;
      // Missions beyond the progress letters are listed without a sign.
      if (i < kCampaignProgressMissions) {
        const char letter = progress ? progress[i] : 'U';
        sign = char(letter == 'L' ? kMissionSignLost : letter == 'W' ? kMissionSignWon : kMissionSignUnplayed);
      }
      // Each item fits its 128 bytes with its sign, space and terminator.
      const int room = kMissionListItemBytes - 1 - (sign ? 2 : 0);
      const int written = sign ? std::snprintf(out, kMissionListItemBytes, "%c %.*s", sign, length < room ? length : room, name)
                               : std::snprintf(out, kMissionListItemBytes, "%.*s", length < room ? length : room, name);
      // Strings follow each other directly: a sign, a space and a name of 5 letters take 7
      // characters, so the next item starts 8 bytes on.
      out += written + 1;
    }
  }
  Mem_Free(names);
  return list;
}
