// The in-game panels of the session: the tab menu and the kills and losses board with its
// flashing rows.
#pragma once
#include <cstdint>

struct Player;
struct Surface;

constexpr int32_t kKillsBoardWidth = 125;  // fully slid in
constexpr uint8_t kKillsFlashStart = 30;

constexpr int kBattleActivitySlots = 30;

// The counters of the running game: how far the board has slid in from the right edge (0
// hidden), the flash counters of its kills and losses columns per player slot with the timer
// time they were last lowered, and the battle-activity ring that the music mood reads.
struct InGamePanelsState {
  int32_t slide;
  uint8_t killsFlash[10];
  uint8_t lossesFlash[10];
  uint32_t flashTime;
  int32_t battleActivity[kBattleActivitySlots];
  int32_t battleSlot;  // the current slot of the ring
};

// Game start: the board hidden, its rows unlit and the battle-activity ring empty.
void Game_ClearPanelCounters();
// Adds to the current slot of the battle-activity ring.
void Game_AddBattleActivity(int amount);

struct GuiManager;
// The handler of the side's in-game main panel: every activation is consumed, so that the
// panel never closes; its close asks nothing.
void Game_MainPanelHandler(GuiManager* manager);
// Opens the in-game main panel again by the name the game start stored, with its handler.
void Game_ReopenMainPanel();
// The Tab key: opens the tab menu, or closes it when it is open; "ALLIES" and "SHARE" are
// active in a multiplayer game with other players, "CONTROL" when the host is on this machine
// and the launch did not lock it; a watcher gets none of them.
void Game_OpenTabMenu();
// Flashes the killer's slot in the kills column and the loser's in the losses column; null
// leaves a column alone.
void Game_FlashKillsPanel(const Player* killer, const Player* loser);
// One frame of the board: the flash counters lowered, the slide moved on (with the "Panel" and
// "Options" sounds as it starts and stops), and, while any part is in, the board shaded with a
// row per player still in the game. A board place that no player holds is closed by moving
// the players below it up.
void Game_DrawKillsPanel(Surface* surface);
