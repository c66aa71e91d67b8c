// Game start: the loading mode, the load thread and the order in which a game session is
// built, the choice of start positions and the placement of the commanders.
//
// The load thread and the main thread share the game state by these rules: while the thread's
// done bit is clear the main thread does nothing with the world; it reads the load progress
// and the players' load percentages and runs the network receive path (under the receive lock
// below). Both threads reach the loading flags and the loaders' progress values only through
// atomic operations (std::atomic_ref), so the record itself stays plain.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct GameRules;
struct Player;
struct Surface;

// The six loading stages, in the order of the bars.
enum LoadStage { kLoadTextures, kLoadTerrain, kLoadUnits, kLoadAnimation, kLoad3dData, kLoadExplosions, kLoadStages };

constexpr uint16_t kLoadThreadStarted = 0x0001;
constexpr uint16_t kLoadThreadDone = 0x0002;
constexpr uint16_t kLoadWaitingForSync = 0x0004;
constexpr uint16_t kLoadSyncComplete = 0x0008;

// The loading region of the game state.
struct LoadingState {
  uint8_t progress[kLoadStages];  // percentages 0..100 as last gathered by the main thread
  uint8_t explosionsProgress;  // the one stage without a loader field of its own; atomic access
  uint16_t flags;              // kLoadThread*, kLoad*Sync*; atomic access (Game_LoadFlags)
  uint8_t flashCounters[kLoadStages];
  uint8_t shownProgress[kLoadStages];  // each bar's value of the frame before
  uint32_t flashTime;       // timer time up to which the flash counters were lowered
  Surface* background;      // "loadgame2bg", held by the front end's picture cache; main thread only
  int32_t cheatsAllowed;    // chat lines may run cheat commands
  char mainPanelName[32];   // "%sMAIN2.GUI" of the focus player's side
};

// The loading flags, for either thread.
std::atomic_ref<uint16_t> Game_LoadFlags();

// A quit while the load thread runs: lets the thread finish (a thread waiting for the start
// synchronisation is released), then frees the world it built. Nothing when no thread ran.
void Game_AbandonLoading();

// 1 while the game start builds the world of a saved game (the load bank is set).
int Game_IsLoadingSave();
// The mode-5 callback: the first frame prepares the loading screen and starts the load thread,
// later frames draw the bars every 200 ms, the frame after the thread is done enters the game.
void Game_ModeLoading();
// The thread function: runs the load thread's work as the crash report's "Load Thread".
void Game_LoadThreadEntry(void* argument);
// The work of the load thread; ends by setting the done bit.
void Game_LoadThread();
// Builds the per-game world in its fixed order.
void Game_StartSession();
// The GUI's colours mapped onto the game palette (their own when "guipal" is missing), and
// the interface colour table taken from the first sixteen of them.
void Game_LoadGuiPalette();
// Player `slot` takes the side, logo and storage of its skirmish slot, and its side's commander
// stands at start position `position`; fatal when the mission lacks that position.
void Game_PlaceSkirmishCommander(int slot, int position);
// A new skirmish's commanders: fixed positions (slot n on position n) or a shuffle drawn from
// the calling thread's run-time generator; then the start resources.
void Game_PlaceSkirmishCommanders();
// The start positions of a skirmish without fixed ones: list holds the n playing slots in slot
// order and becomes the positions they take, drawn from the calling thread's run-time
// generator: two or fewer players swap when a coin says so, more are always shuffled.
void Game_ShuffleStartPositions(int* list, int n);
// A multiplayer game's commanders once the start is synchronised, and the view.
void Game_PlaceNetworkCommanders();
// Copies a rule record into the commander-death rule and the mapping and line-of-sight flags.
void Game_SetRules(const GameRules* rules);
// Every playing player's storage from the largest metal and energy of the skirmish slots up to
// its own (each at least 200).
void Game_SetStorageFromSkirmish();
// Sets player flag bit 0 (the commander provides storage) and the base storages to the
// values given, at least 200 each.
void Game_SetPlayerStorage(Player* player, int32_t metal, int32_t energy);
// Whether a player slot takes part: in use, controller 1 to 3 and a colour other than 10.
bool Game_IsPlayingSlot(int slot);
// The current percentage of a loading stage, read from its loader.
uint8_t Game_ReadLoadProgress(int stage);
// One line naming what the game start loaded: the map and its size in cells, the unit types,
// the weapons and the players.
std::string Game_DescribeWorld();
// Taken around the network receive path, which both threads run while a game loads.
void Game_LockReceive();
void Game_UnlockReceive();

// The call points of the loading mode that tests may replace.
struct GameStartCalls {
  void (*loadThread)();  // the thread's work; it must set kLoadThreadDone at its end
  int (*startThread)(void (*function)(void*), size_t stackSize, void* argument);
  void (*sleep)(uint32_t ms);
  int (*saveSettings)();
};
GameStartCalls& Game_StartCalls();
