// The program-level game calls of the spine: initialisation, the idle frame, shutdown and the
// CD track lists, and the small services the in-game Parts share. Initialisation makes the
// campaign object and the skirmish block, loads the game data (common ANM sets, fonts, the
// main palette and its colour tables, sounds, side data and logos), reads the options and sets
// mode 0; shutdown frees the game data in reverse. The other steps are stand-ins.
#pragma once
#include <cstdint>

// Once, after the audio manager exists.
void Game_Init();
// The units per player from the preference "UnitLimit" (20..500, default 250) into the
// configured limit and both of its copies.
void Game_ReadUnitLimit();
// One idle frame of the message loop: the global keys, the GUI, music and speech, the mouse
// hand-over, the timers, then the callback of the game mode.
void Game_IdleFrame();
// Frees the game-wide data at the end of the run.
void Game_Shutdown();
// Keeps the CD track lists while the CD is handed back to the system.
void Game_SaveCdTrackLists();
// Restarts CD music after the disc or the device came back.
void Game_RestartCdAudio();

// The cursor over the game view (19 arrow, 20 wait); nothing when it is already set.
void Game_SetCursor(int index);
// Closes the menus above the in-game main panel. Without force, while a menu is busy, only
// asks for a refresh of the orders panel and returns 0.
int Game_CloseMenus(int force);
// Makes the "OFFSCREEN" surface at the display's size the restore surface and the draw target;
// frees it again and clears both.
void Game_CreateOffscreen();
void Game_FreeOffscreen();
// Brings the display to 640 x 480 with a new "OFFSCREEN" surface; nothing when it is already.
void Game_ResetDisplay640();
// Switches the display to width x height with a new "OFFSCREEN" surface of that size.
void Game_SwitchDisplay(int32_t width, int32_t height);
// Bit of the in-game flag word that asks for a refresh of the orders panel.
constexpr uint16_t kInGameRefreshOrders = 0x0010;
// The in-game flag bits of busy menus: held game, chat, allies, share, unit information.
constexpr uint16_t kMenuBusyBits = 0x0001 | 0x0004 | 0x0020 | 0x0040 | 0x0800;
// The tab menu's bits of the multiplayer screens' flags (bit 5 while it is open).
constexpr uint8_t kTabMenuBits = 0xE0;
// Whether a busy menu is open: one of the bits above or the tab menu.
bool Game_MenusBusy();

// Game keys the idle frame acts on.
constexpr unsigned kKeyFullscreenToggle = 126;  // '~', with developer access
constexpr unsigned kKeyCloseMenu = 227;         // F2, while a menu holds the game
constexpr unsigned kKeyScreenshot = 214;        // Ctrl+F9

// The services of other Parts that the idle frame calls: fixed call points that tests may
// replace with recording ones.
struct FrameCalls {
  int (*developerAccess)();
  void (*toggleFullscreen)();
  int (*closeMenus)(int force);
  int (*createPath)(const char* path);
  int (*saveScreenshot)(const char* folder, const char* prefix);
  int (*guiFrame)();
  void (*updateMusicMood)();
  void (*updateSpeech)();
  void (*runTimers)();
};
FrameCalls& Game_FrameCalls();
