/*
 * Takes a game from the start of loading to play. The main thread calls Game_ModeLoading, which
 * goes by the load flags: the first call prepares the screen and starts the load thread, later
 * calls pump the network and draw progress, and once the thread is done a last call enters the
 * game. The load thread meanwhile applies the rules, builds the session, places commanders and
 * units and opens the main panel. Both threads work on the one game state, so the flags and
 * progress counters are read through atomics and message receiving goes under one lock. In a
 * network game the thread also stops until a loading frame has completed the start sync.
 */
#include "session/gamestart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/crash.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/palette.h"
#include "graphics/particles.h"
#include "graphics/radar.h"
#include "graphics/surface.h"
#include "graphics/view.h"
#include "net/gamesync.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/reporter.h"
#include "net/session.h"
#include "orders/moveclass.h"
#include "orders/pathsearch.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/console.h"
#include "session/frame.h"
#include "session/game.h"
#include "session/ingamepanels.h"
#include "session/loadscreen.h"
#include "session/modes.h"
#include "session/savegame.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/buildmenu.h"
#include "ui/gamemenu.h"
#include "ui/gui/art.h"
#include "ui/skirmish.h"
#include "world/los.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/textures.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unitsave.h"
#include "world/unitstart.h"
#include "world/weapontypes.h"

namespace {

// The thread body, the thread start, the waits and the settings write are called through this
// table, so an entry replaced through Game_StartCalls takes effect at the next call.
GameStartCalls g_calls = {Game_LoadThread, Env_StartThread, Env_Sleep, Settings_Save};

// The lobby wait of the load thread and the loading frames of the main thread both receive
// and pump messages; one of them at a time.
std::mutex g_receiveLock;

constexpr char kLoadingPicture[] = "loadgame2bg";
// Slept at the end of each later loading frame, so the progress is redrawn at most five times a
// second.
constexpr uint32_t kLoadingFrameMs = 200;
constexpr uint32_t kThreadPollMs = 50;
constexpr int kHostStorageUnit = 100;  // the host's starting storage is kept in hundreds

// PlayerNetInfo fields the game start reads.
constexpr int kNetInfoHostData = 143;  // non-zero once the host's information has arrived
constexpr int kNetInfoUnitLimit = 165;
constexpr uint16_t kNetInfoLoaded = 0x0010;
// While the local player's logo byte holds this value, the lobby wait goes on.
constexpr uint8_t kNoLogo = 255;
constexpr uint8_t kAnsweredLobbyLaunch = 0x02;
constexpr uint16_t kSettingsCheatBit9 = 0x0200;  // the third of the console's cheat switches

GameState& Gs() { return *g_gameState; }
std::atomic_ref<uint16_t> Flags() { return Game_LoadFlags(); }
std::atomic_ref<uint8_t> ExplosionsProgress() { return std::atomic_ref(Gs().loading.explosionsProgress); }

// Players run on this machine, a person or the computer. Remote players fail the test, so their
// commanders are not created here.
bool IsLocal(const Player& p) {
  return p.inUse && (p.controller == kControllerHuman || p.controller == kControllerComputer);
}
bool IsWatcher(const Player& p) { return (Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit) != 0; }
// An index past the last slot is held to the last slot, so the reference stays inside the array.
Player& LocalPlayer() { return Gs().players[std::min<int>(Gs().localPlayer, kPlayerSlots - 1)]; }

void CloseAllPanels() {
  while (Gui_IsPanelOpen(&Gs().gui)) Gui_ClosePanel(&Gs().gui);
}

void PumpQueuesWhenPacing() {
  if (g_sendPacing) NetPace_PumpQueues(1);
}

// --- Rules -----------------------------------------------------------------------------------

void SetMapRuleFlags(bool mapping, bool lineOfSight, bool losType) {
  // All three rule bits are cleared before the wanted ones are set, so a rule of the previous game
  // cannot stay on. The other map flags keep their values.
  uint16_t& f = Gs().map.flags;
  f = uint16_t(f & ~(kMapFlagMapping | kMapFlagLineOfSight | kMapFlagSightType));
  if (mapping) f |= kMapFlagMapping;
  if (lineOfSight) f |= kMapFlagLineOfSight;
  if (losType) f |= kMapFlagSightType;
}

// The host's rules: option word bits 8-10 the map flags, 11-12 the commander rule.
void RulesFromHost(const Player& host) {
  // With options 0x0D00, bits 8, 10 and 11 are set: mapping is on, line of sight off, the sight
  // type on, and the commander rule is (0x0D00 >> 11) & 3 = 1.
  const uint16_t options = Player_GetInfoWord(&host, kNetInfoOptions);
  Gs().settings.commanderDeathRule = (options >> 11) & 3;
  SetMapRuleFlags(options & 0x100, options & 0x200, options & 0x400);
}

void GameSettingsFromHost(const Player& host) {
  RulesFromHost(host);
  // Bit 13 of the same option word, just above the two bits of the commander rule.
  Gs().loading.cheatsAllowed = (Player_GetInfoWord(&host, kNetInfoOptions) >> 13) & 1;
  // The unit limit sizes the unit array: a peer's value is held to the limits of the option.
  Gs().settings.gameUnitLimit = uint16_t(std::clamp<int>(Player_GetInfoWord(&host, kNetInfoUnitLimit), 20, 500));
}

// Null when the search gives an index outside the player slots. Callers must test the result, and
// its info block as well, before reading from it.
const Player* HostPlayer() {
  const int host = Net_FindHostPlayer();
  return host < kPlayerSlots ? &Gs().players[host] : nullptr;
}

// A lobby-launched game waits until the host and the local player's data have arrived.
void WaitForLobbyData() {
  const Player& local = LocalPlayer();
  // The order of the tests matters: the two bytes are read only after the info pointer is known to
  // be set.
  auto ready = [&] {
    return HostPlayer() && local.info && local.info[kNetInfoLogo] != kNoLogo && local.info[kNetInfoHostData] != 0;
  };
  bool arrived;
  do {
    // The received blocks are written under the lock, so they are read under it too.
    Game_LockReceive();
    PumpQueuesWhenPacing();
    Net_ProcessMessages();
    arrived = ready();
    // Let go before the sleep, so that the loading frames of the main thread can take the lock and
    // receive in between.
    Game_UnlockReceive();
    g_calls.sleep(kThreadPollMs);
  } while (!arrived);
  g_calls.sleep(kThreadPollMs);
}

// Needs host.info to be set, which the caller has tested. The map must be chosen before
// Game_StartSession, because Map_Load runs there.
void SelectHostMap(const Player& host) {
  char name[kNetInfoMapNameSize];
  std::memcpy(name, host.info + kNetInfoMapName, sizeof name);
  name[sizeof name - 1] = '\0';  // a peer's block need not end its name
  Campaign_SelectMission(name);
}

// Runs before the session is built, because the unit limit and the chosen map must be settled by
// the time the units are allocated and the map is loaded. A campaign leaves the unit limit as it
// is.
void ApplyRules(int type) {
  GameState& gs = Gs();
  if (type == kGameTypeCampaign) {
    gs.loading.cheatsAllowed = 0;
    Game_SetRules(&gs.singleRules);
    UnitType_ApplyUseOnlyList();
  } else if (type == kGameTypeSkirmish) {
    gs.settings.gameUnitLimit = gs.settings.configuredUnitLimit;
    gs.loading.cheatsAllowed = 1;
    if (gs.skirmishInfo) Game_SetRules(&gs.skirmishInfo->rules);
  } else if (type == kGameTypeMultiplayer) {
    // The configured limit stands only if no host block is found; otherwise GameSettingsFromHost
    // replaces this limit and the cheat setting below.
    gs.settings.gameUnitLimit = gs.settings.configuredUnitLimit;
    gs.loading.cheatsAllowed = 1;
    gs.clock.clockFlags &= ~kClockPaused;
    if (LocalPlayer().answered & kAnsweredLobbyLaunch) WaitForLobbyData();
    const Player* host = HostPlayer();
    if (host && host->info) SelectHostMap(*host);
    if (host && host->info) GameSettingsFromHost(*host);
  }
}

// A saved skirmish names its players in the saved controllers.
void ReadSavedPlayers(int type) {
  GameState& gs = Gs();
  OrbaBank* bank = gs.loadSaveBank;
  bank->SelectAccount("summary");
  // A save made between missions has no running game in it, so the controllers are left alone and
  // the mission starts afresh in PlaceUnits.
  if (bank->HasItem("BetweenMissions")) return;
  Player_LoadControllers(bank);
  if (type != kGameTypeSkirmish || !gs.skirmishInfo) return;
  // Finds the highest slot in use, not the number of players. With a human in slot 0 and a
  // computer in slot 3, last is 3 and the player count becomes at least 4; a larger count is kept.
  // With nobody found, -1 + 1 adds nothing.
  int last = -1;
  for (int i = 0; i < kSkirmishSlots; ++i) {
    const int32_t c = gs.skirmishInfo->slots[i].controller;
    if (c == kControllerHuman || c == kControllerComputer) last = i;
  }
  gs.numSkirmishPlayers = std::max(gs.numSkirmishPlayers, last + 1);
  SpMenu_SetUpSkirmishPlayers();
}

// --- Commanders ------------------------------------------------------------------------------

// The commander of the player's side at the position; no unit for a side the data lacks.
void CreateCommander(int slot, const Vec3i& position) {
  const Player& p = Gs().players[slot];
  const SideTable& sides = Gs().gameData.sides;
  // The side comes from the player's info block, so that block must be filled in before the call.
  // Without a block the player counts as side 0.
  const int side = p.info ? p.info[kNetInfoSide] : 0;
  if (side >= sides.count) return;
  const uint16_t type = uint16_t(UnitType_FindByName(sides.records[side].commander));
  Unit_Create(uint8_t(slot), type, position.x, position.y, position.z, 1, 1, 0);
}

void CentreViewOn(const Vec3i& position) { Camera_CentreOnPosition(&position, 0); }

// Keeps a margin of 80 pixels at both edges and returns fixed point with the whole pixels in the
// upper 16 bits. For 1024 pixels the random part is drawn with a range of 864 and 80 is added. A
// map of 160 pixels or less draws with a range of 0 instead of a negative one.
int32_t RandomMapCoordinate(int32_t pixels) {
  return (80 + Math_Random(uint32_t(std::max(pixels - 160, 0)))) << 16;
}

void PlaceCommanders(int type) {
  if (type == kGameTypeMultiplayer) Game_PlaceNetworkCommanders();
  // A saved skirmish gets no new commanders, as its units come from the save in PlaceUnits.
  if (type == kGameTypeSkirmish && !Gs().loadSaveBank) Game_PlaceSkirmishCommanders();
}

// Step 7 of the load thread: a saved game's accounts or a mission's start units.
void PlaceUnits(int type) {
  // There are three ways through. A save from within a game loads its accounts and returns. A save
  // between missions and a new campaign game go on to the mission's units and start position. A
  // new skirmish or network game leaves at once, since PlaceCommanders has already done the work.
  OrbaBank* bank = Gs().loadSaveBank;
  if (bank) {
    bank->SelectAccount("summary");
    if (!bank->HasItem("BetweenMissions")) {
      SaveGame_LoadAccounts(bank);
      return;
    }
  } else if (type != kGameTypeCampaign) {
    return;
  }
  Unit_PlaceMissionUnits();
  Camera_CentreOnStartPosition();
}

void OpenMainPanel() {
  GameState& gs = Gs();
  const SideTable& sides = gs.gameData.sides;
  const Player& focus = gs.players[std::min<int>(gs.focusPlayer, kPlayerSlots - 1)];
  const int side = focus.info ? focus.info[kNetInfoSide] : 0;
  // A prefix "XX" gives "XXMAIN2.GUI". A side outside the table gives the bare "MAIN2.GUI".
  const char* prefix = side < sides.count ? sides.records[side].nameprefix : "";
  std::snprintf(gs.loading.mainPanelName, sizeof gs.loading.mainPanelName, "%sMAIN2.GUI", prefix);
  if (GuiPanel* panel = Gui_OpenPanel(&gs.gui, gs.loading.mainPanelName, GUI_NO_SAVE_UNDER))
    panel->handler = Game_MainPanelHandler;
}

void AnnounceLoaded() {
  Player& local = LocalPlayer();
  // The bit is added to the word just read, so the other options survive, and it is set before the
  // broadcast so that the peers receive it.
  Player_SetInfoWord(&local, kNetInfoOptions, Player_GetInfoWord(&local, kNetInfoOptions) | kNetInfoLoaded);
  Net_BroadcastPlayerInfo();
  Net_UpdateSessionDescription();
}

// --- The loading mode ------------------------------------------------------------------------

// The display mode the options chose; a mode below 640 x 480 counts as 640 x 480.
std::pair<int32_t, int32_t> ChosenDisplayMode() {
  const GameSettings& s = Gs().settings;
  // One side that is too small replaces the whole pair: 800 x 400 becomes 640 x 480, not 800 x
  // 480.
  if (s.displayModeWidth < 640 || s.displayModeHeight < 480) return {640, 480};
  return {s.displayModeWidth, s.displayModeHeight};
}


void SetGameViewport() {
  const auto [width, height] = ChosenDisplayMode();
  View_SetViewport(width, height);
}

void ResetSetupRegion() {
  GameState& gs = Gs();
  gs.netSetup = NetSetupState{};
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = gs.players[i];
    // Local players count as ready from the outset and remote ones start at 0. Watchers, local or
    // remote, start with their acknowledgement already given.
    gs.netSetup.ready[i] = IsLocal(p) ? 1 : 0;
    gs.netSetup.startAck[i] = p.inUse && IsWatcher(p) ? 1 : 0;
  }
}

void FirstLoadingFrame() {
  GameState& gs = Gs();
  CloseAllPanels();
  Gui_DisableKeys(&gs.gui);
  Game_SetCursor(kCursorWait);
  View_SelectGameFont();
  Gfx_SetPalette(gs.gameData.palette, 0, 256);
  if (Campaign_GetGameType() != kGameTypeSkirmish) g_calls.saveSettings();
  CloseAllPanels();
  FrontEnd_ClearScreen();
  Game_ResetDisplay640();
  Game_LoadGuiPalette();
  GameClock& c = gs.clock;
  c.lastTimerTime = int32_t(Env_GetTicks());
  c.ticksDue = 0;
  c.gameTime = 0;
  c.overloadCounter = 0;
  gs.endCountdown = -1;
  SetGameViewport();
  // The picture is the screen's background (no panel is open); the loading frames draw it
  // from here, since the load thread lets go of the screen's background before it is done.
  FrontEnd_SetBackground(kLoadingPicture, 0, 0, 0);
  gs.loading.background = gs.gui.screenBackground;
  ResetSetupRegion();
  // The clock, viewport, background and setup region are written before this call, because from
  // here on the load thread works on the same game state.
  if (!g_calls.startThread(Game_LoadThreadEntry, 0, nullptr)) Env_FatalError("Unable to start the loading thread!");
  std::memset(gs.loading.flashCounters, 0, sizeof gs.loading.flashCounters);
  std::memset(gs.loading.shownProgress, 0, sizeof gs.loading.shownProgress);
  gs.loading.flashTime = Env_GetTicks();
  // The bit is added rather than the word stored, because the thread is already running and may
  // have set a flag of its own that a plain store would wipe out.
  Flags().fetch_or(kLoadThreadStarted);
}

void LaterLoadingFrame() {
  GameState& gs = Gs();
  Game_LockReceive();
  // Only a network game has anyone to ask; outside one the load thread may be rebuilding the
  // players of a saved skirmish meanwhile.
  for (int i = 0; (gs.networkFlags & kNetFlagNetworkGame) && i < kPlayerSlots; ++i) {
    if (!IsLocal(gs.players[i])) continue;
    Net_SendAreYouThere(gs.players[i].dpid);
    PumpQueuesWhenPacing();
  }
  Net_ProcessMessages();
  // The main thread's half of the start sync. The load thread raises the waiting flag and sleeps;
  // each frame tries the sync until it succeeds, then the complete flag lets the thread go on.
  // Without the waiting flag the sync is not tried at all.
  if ((Flags().load() & kLoadWaitingForSync) && Net_SyncGameStart()) {
    Flags().fetch_and(uint16_t(~kLoadWaitingForSync));
    Flags().fetch_or(kLoadSyncComplete);
  }
  PumpQueuesWhenPacing();
  Game_UnlockReceive();
  // The counters are copied once per frame, and the screen is then drawn from the copies while the
  // thread goes on counting.
  for (int i = 0; i < kLoadStages; ++i) gs.loading.progress[i] = Game_ReadLoadProgress(i);
  Gfx_SetDrawTarget(gs.offscreen);
  Surface surface;
  if (Gfx_LockBackBuffer(&surface)) {
    Game_DrawLoadingScreen(&surface);
    Gfx_UnlockBackBuffer(&surface);
    Gfx_UpdateScreen();
  }
  // Slept after the receive lock is released, so the load thread is not kept from receiving during
  // the pause.
  g_calls.sleep(kLoadingFrameMs);
}

void EnterGame() {
  GameState& gs = Gs();
  Sound_StopAll();
  FrontEnd_ClearScreen();
  // Cleared before the backgrounds are freed, so that no pointer to a freed picture is left
  // behind.
  gs.loading.background = nullptr;
  FrontEnd_FreeBackgrounds();
  const auto [width, height] = ChosenDisplayMode();
  // The loading screen ran at 640 x 480; the display is switched only if the chosen mode differs
  // from the present one.
  if (Env_GetScreenWidth() != width || Env_GetScreenHeight() != height) Game_SwitchDisplay(width, height);
  View_DrawEmptyFrame();
  Game_ModeCalls().runFrame();
  Input_ShowCursor();
  Game_SetMode(kModeInGame);
  // The progress starts again from 0 at the next game's loading (the thread has ended).
  std::memset(gs.loading.progress, 0, sizeof gs.loading.progress);
  gs.textures.progress = 0;
  gs.gameData.mapLoadProgress = 0;
  gs.unitTypes.progress = 0;
  gs.features.linkProgress = 0;
  gs.movement.passabilityProgress = 0;
  ExplosionsProgress().store(0);
  // With the flags back at 0, the next call of Game_ModeLoading begins again with the first
  // loading frame.
  Flags().store(0);
  if (AudioManager* audio = gs.header.audioManager) {
    audio->SetMusicMood(0);
    if (!audio->IsCdPlaying()) audio->PlayNextCdTrack();
  }
}

}  // namespace

void Game_LoadGuiPalette() {
  GameState& gs = Gs();
  char path[kGameDataPathMax];
  int64_t length = -1;
  void* file = GameData_MakePath(path, "palettes", "guipal", "PAL") ? File_LoadWhole(path, &length) : nullptr;
  // A file with fewer than 256 entries is treated like a missing one, because the remap would read
  // past its end.
  if (file && length >= int64_t(256 * sizeof(PaletteEntry))) {
    Gui_SetPaletteRemap(&gs.gui, gs.gameData.palette, static_cast<const PaletteEntry*>(file));
  } else {
    // Without the GUI's palette its colours are taken to be the game palette's own.
    Gui_SetPaletteRemap(&gs.gui, gs.gameData.palette, gs.gameData.palette);
  }
  Mem_Free(file);
  // The game view, the overlays and the indicators draw in the GUI's first sixteen colours.
  std::memcpy(gs.selection.interfaceColours, gs.gui.remap, sizeof gs.selection.interfaceColours);
}

GameStartCalls& Game_StartCalls() { return g_calls; }

// Both threads change bits of this word. Use fetch_or and fetch_and for single bits, since a
// separate load and store could lose a bit the other thread sets in between.
std::atomic_ref<uint16_t> Game_LoadFlags() { return std::atomic_ref(g_gameState->loading.flags); }

// The mutex is not recursive: a thread that holds it must not lock it again, and the same thread
// must unlock it.
void Game_LockReceive() { g_receiveLock.lock(); }
void Game_UnlockReceive() { g_receiveLock.unlock(); }

// Stays true until the load thread has deleted the bank, near the end of its work.
int Game_IsLoadingSave() { return g_gameState->loadSaveBank != nullptr; }

// Unlike IsLocal this accepts remote players too, and it also demands a player number.
bool Game_IsPlayingSlot(int slot) {
  const Player& p = Gs().players[slot];
  return p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote && p.playerNumber != kNoPlayer;
}

uint8_t Game_ReadLoadProgress(int stage) {
  GameState& gs = Gs();
  // Relaxed reads are enough, because the values are only shown and nothing else is concluded from
  // them. The end of loading is told by the done flag instead.
  auto read = [](auto& field) { return uint8_t(std::atomic_ref(field).load(std::memory_order_relaxed)); };
  switch (stage) {
    case kLoadTextures: return read(gs.textures.progress);
    case kLoadTerrain: return read(gs.gameData.mapLoadProgress);
    case kLoadUnits: return read(gs.unitTypes.progress);
    case kLoadAnimation: return read(gs.features.linkProgress);
    case kLoad3dData: return read(gs.movement.passabilityProgress);
    case kLoadExplosions: return ExplosionsProgress().load(std::memory_order_relaxed);
    default: return 0;
  }
}

void Game_ModeLoading() {
  const uint16_t flags = Flags().load();
  if (!(flags & kLoadThreadStarted)) {
    FirstLoadingFrame();
  } else if (!(flags & kLoadThreadDone)) {
    LaterLoadingFrame();
  } else {
    EnterGame();
  }
}

void Game_LoadThreadEntry(void*) {
  // A fault of this thread reaches the crash report under the thread's name.
  Crash_EnterThread("Load Thread");
  g_calls.loadThread();
}

void Game_LoadThread() {
  GameState& gs = Gs();
  const uint64_t counter = Sys_Milliseconds();
  // Both halves of the counter are added so that the upper one counts too: 0x100000005 gives 5 + 1
  // = 6. The two random generators are seeded separately, and the start position shuffle uses the
  // second.
  Math_SeedRandom(uint32_t(counter) + uint32_t(counter >> 32));
  Rand_Seed(uint32_t(Sys_CalendarTime()));
  gs.clock.gameTime = 0;
  const int type = Campaign_GetGameType();
  ApplyRules(type);
  if (gs.loadSaveBank) ReadSavedPlayers(type);
  Game_StartSession();
  PlaceCommanders(type);
  Los_RebuildAll(1);
  PlaceUnits(type);
  FrontEnd_SetBackground(nullptr, 0, 0, 0);
  OpenMainPanel();
  AnnounceLoaded();
  Player_UpdateAll();
  Player_SetStartResources();
  // The bank is freed only here because PlaceCommanders and PlaceUnits still look at it. The
  // pointer must become null, or the next game would be taken for a saved one.
  if (OrbaBank* bank = gs.loadSaveBank) {
    bank->Close();
    delete bank;
    gs.loadSaveBank = nullptr;
  }
  Player_StartAllAi();
  std::fprintf(stderr, "%s\n", Game_DescribeWorld().c_str());
  // Must stay the last step: after it the main thread enters the game, or Game_AbandonLoading
  // frees the session, without waiting any longer.
  Flags().fetch_or(kLoadThreadDone);
}

void Game_AbandonLoading() {
  if (!(Flags().load() & kLoadThreadStarted)) return;
  // The world belongs to the thread until it says it is done; only then may it be freed.
  while (!(Flags().load() & kLoadThreadDone)) {
    // A network game may be asleep in Game_PlaceNetworkCommanders, and this loop runs no loading
    // frame that could finish the sync. Setting the complete flag lets the thread run to its end.
    if (Flags().load() & kLoadWaitingForSync) Flags().fetch_or(kLoadSyncComplete);
    g_calls.sleep(kThreadPollMs);
  }
  Flags().store(0);
  Game_EndSession();
}

// Builds the world in a fixed order on the load thread. ApplyRules must have run, and commanders
// and units can be placed only afterwards.
void Game_StartSession() {
  GameState& gs = Gs();
  Player_ClearMessages();
  // Chat goes to everybody again; the chosen players of the last game are forgotten.
  gs.netMessages.chatTarget = 0;
  std::memset(gs.netMessages.chosenPlayers, 0, sizeof gs.netMessages.chosenPlayers);
  gs.selection.armedAction = 1;
  gs.buildMenu.buildTypeToPlace = 0;
  gs.viewMouse.cursorFlags &= uint8_t(~(kCursorOrderSticky | kCursorSiteValid));
  gs.selection.unitUnderCursor = 0;
  gs.inGameFlags &= uint16_t(~(kInGameMenuHolds | kInGameInfoBlocked));
  gs.restartFlag = 0;
  gs.settings.flags &= uint16_t(~(kSettingsDoubleShot | kSettingsHalfShot | kSettingsCheatBit9));

  View_InitLightbar();
  // The game time starts again from 0: reply kinds held back until a tick of the last game
  // would otherwise stay silent.
  Sound_ResetSpeech();
  GameData_LoadTextures();
  Feature_LoadDefinitions();
  UnitType_SetCategoriesActive();
  MoveClass_OnSessionStart();
  Particle_CreateManager();
  Weapon_AllocProjectiles();
  Weapon_LoadTypes();
  Map_Load();
  Camera_Reset();
  UnitType_LoadAll();
  UnitType_LoadBuildMenus();
  Unit_AllocMemory();
  // The feature definitions loaded above are needed up to this point, so they may be freed only
  // after the linking.
  Feature_LinkTypes();
  Feature_FreeDefinitions();
  MoveClass_BuildAllMaps();

  Game_InitWind();
  Game_UpdateWind();

  // Replaces the time taken in the first loading frame, so that the time spent on the loads above
  // is not measured from it.
  gs.clock.lastTimerTime = int32_t(Env_GetTicks());
  gs.clock.gameTime = 0;
  Game_ResetClockForNetwork();

  Meteor_Init();
  Radar_Create();
  Player_InitAllForGame();
  Path_CreateSearch();
  Effect_Init();
  Console_RegisterTables();

  for (int i = 0; i < kPlayerSlots; ++i) gs.players[i].unitsCreated = 0;
  Game_ClearPanelCounters();
  gs.gameFlags &= ~(kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo | kGameFlagLost);
  gs.multiSetupFlags &= uint8_t(~kTabMenuBits);  // no tab menu is open in a new game
}

// The slot names the player and position the start place; the two differ when the places are
// shuffled. The skirmish block must exist.
void Game_PlaceSkirmishCommander(int slot, int position) {
  GameState& gs = Gs();
  Player& p = gs.players[slot];
  const SkirmishSlot& s = gs.skirmishInfo->slots[slot];
  // Written before CreateCommander, which reads the side from this block to choose the unit.
  if (p.info) {
    p.info[kNetInfoSide] = uint8_t(s.side);
    p.info[kNetInfoLogo] = uint8_t(s.colour);
  }
  Game_SetPlayerStorage(&p, s.metal, s.energy);
  Vec3i at;
  if (!Campaign_GetStartPosition(&at, position)) {
    char text[96];
    std::snprintf(text, sizeof text, "Error: Could not find start position number %i on the map!", position);
    Env_FatalError(text);
  }
  CreateCommander(slot, at);
  if (slot == gs.localPlayer) CentreViewOn(at);
}

void Game_PlaceSkirmishCommanders() {
  GameState& gs = Gs();
  if (!gs.skirmishInfo) return;
  int slots[kPlayerSlots];
  int n = 0;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Game_IsPlayingSlot(i)) slots[n++] = i;
  // With a fixed location each player starts at the position numbered like his slot.
  if (gs.skirmishInfo->location) {
    for (int k = 0; k < n; ++k) Game_PlaceSkirmishCommander(slots[k], slots[k]);
  } else {
    // Only the numbers of the playing slots are dealt out again. With slots 0, 2 and 3 in play the
    // positions are 0, 2 and 3 in another order, so no two players share one.
    int list[kPlayerSlots];
    std::copy(slots, slots + n, list);
    Game_ShuffleStartPositions(list, n);
    for (int k = 0; k < n; ++k) Game_PlaceSkirmishCommander(slots[k], list[k]);
  }
  Player_SetStartResources();
}

void Game_ShuffleStartPositions(int* list, int n) {
  // Two players have only one possible exchange, and the loop below would make it every time, so a
  // draw decides whether it happens: the lower half of the random range gives 0 and keeps the
  // order, the upper half gives 1.
  const bool permute = n <= 2 ? Rand_Next() * 2 / (kRandMax + 1) == 1 : true;
  // Each element is exchanged with an earlier one, never with itself: every player moves.
  for (int i = 1; permute && i < n; ++i) std::swap(list[i], list[Rand_Next() % i]);
}

void Game_PlaceNetworkCommanders() {
  GameState& gs = Gs();
  // Asks the loading frames of the main thread for the start sync. The loop below ends when one of
  // them, or Game_AbandonLoading, sets the complete flag.
  Flags().fetch_or(kLoadWaitingForSync);
  while (!(Flags().load() & kLoadSyncComplete)) g_calls.sleep(kThreadPollMs);
  const Player* host = HostPlayer();
  // Read again after the sync, because messages received since ApplyRules may have changed the
  // host's block.
  if (host && host->info) RulesFromHost(*host);
  // A value of 10 in the host's block means 1000. Without a host it is 0, which
  // Game_SetPlayerStorage raises to its minimum.
  const int32_t energy = host ? Player_GetInfoWord(host, kNetInfoStartEnergy) * kHostStorageUnit : 0;
  const int32_t metal = host ? Player_GetInfoWord(host, kNetInfoStartMetal) * kHostStorageUnit : 0;
  Vec3i view{};
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = gs.players[i];
    if (!IsLocal(p)) continue;
    // The random point is filled in before the start position is looked up into the same variable.
    // Both numbers are drawn before the watcher test, so a watcher uses up two as well.
    Vec3i at{RandomMapCoordinate(gs.map.widthPixels), 0, 0};
    at.z = RandomMapCoordinate(gs.map.heightPixels);
    if (IsWatcher(p)) continue;
    Campaign_GetStartPosition(&at, p.startPosition);
    // The view goes to the human's position, even if computer players on this machine come later
    // in the loop.
    if (p.controller == kControllerHuman) view = at;
    CreateCommander(i, at);
    Game_SetPlayerStorage(&p, metal, energy);
  }
  if (IsWatcher(LocalPlayer())) {
    // A watcher has no units to explore with, so the mapping and line of sight rules are dropped
    // on this machine.
    gs.map.flags &= uint16_t(~(kMapFlagMapping | kMapFlagLineOfSight));
    const GfxRect& v = Gs().view.viewport;
    // The viewport's edges are inclusive, hence the + 1: from 0 to 639 the result is 320.
    Camera_SetPosition((v.right - v.left + 1) / 2, (v.bottom - v.top + 1) / 2, 0);
  } else {
    CentreViewOn(view);
  }
  Reporter_Report(kReportGameStarted);
}

void Game_SetRules(const GameRules* rules) {
  Gs().settings.commanderDeathRule = rules->commanderDeath;
  SetMapRuleFlags(rules->mapping, rules->lineOfSight, rules->losType);
}

void Game_SetStorageFromSkirmish() {
  GameState& gs = Gs();
  if (!gs.skirmishInfo) return;
  int32_t metal = 0, energy = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    metal = std::max(metal, gs.skirmishInfo->slots[i].metal);
    energy = std::max(energy, gs.skirmishInfo->slots[i].energy);
    if (Game_IsPlayingSlot(i)) Game_SetPlayerStorage(&gs.players[i], metal, energy);
  }
}

// Metal comes before energy, and both have the same type, so a swapped call would still compile.
// Less than 200 is raised to 200: 0 gives 200, while 1000 stays.
void Game_SetPlayerStorage(Player* player, int32_t metal, int32_t energy) {
  player->flags |= kPlayerAddStorage;
  player->baseEnergyStorage = float(std::max(energy, int32_t(200)));
  player->baseMetalStorage = float(std::max(metal, int32_t(200)));
}

std::string Game_DescribeWorld() {
  const GameState& gs = *g_gameState;
  int weapons = 0, players = 0;
  // Slot 0 is left out of the count, and a slot with an empty name is not counted. The unit types
  // below are likewise counted less one, but not below 0.
  for (int slot = 1; slot < kWeaponSlotCount; ++slot) weapons += gs.weaponTypes[slot].idName[0] != '\0';
  for (int i = 0; i < kPlayerSlots; ++i) players += gs.players[i].controller != kControllerNone;
  char line[256];
  std::snprintf(line, sizeof line, "Kelvane: world %s %dx%d, %d unit types, %d weapons, %d players",
                Campaign_GetMissionName(), gs.map.widthCells, gs.map.heightCells,
                std::max(gs.unitTypes.count - 1, int32_t(0)), weapons, players);
  return line;
}
