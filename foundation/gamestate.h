// The one record that holds nearly all of the game's state, reached through one global pointer.
// Each region is declared by the module that owns it; regions whose owners are not built yet
// are absent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "orders/aistate.h"
#include "orders/moveclass.h"
#include "orders/selection.h"
#include "net/connectscreens.h"
#include "net/battleroom.h"
#include "net/deroruv.h"
#include "net/lobbyjoin.h"
#include "net/messages.h"
#include "net/session.h"
#include "session/frame.h"
#include "session/gamestart.h"
#include "session/ingamepanels.h"
#include "session/tick.h"
#include "session/viewmouse.h"
#include "ui/buildmenu.h"
#include "ui/endgame.h"
#include "ui/frontend.h"
#include "ui/gamemenu.h"
#include "ui/ingamepanels.h"
#include "ui/gui/manager.h"
#include "ui/loadsave.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/radar.h"
#include "graphics/view.h"
#include "world/gamedata.h"
#include "world/features.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/meteor.h"
#include "world/map.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/textures.h"
#include "world/units.h"
#include "world/weapontypes.h"
#include "world/unitstart.h"
#include "world/unittypes.h"
#include "world/wind.h"

struct Environment;
struct AudioManager;
struct Campaign;
struct ConditionManager;
struct SkirmishInfo;

struct GameStateHeader {
  uint8_t versionMajor;
  uint8_t versionMinor;
  uint8_t versionThird;
  const char* buildDate;
  const char* buildTime;
  Environment* environment;
  AudioManager* audioManager;
};


struct GameState {
  GameStateHeader header;
  Player players[kPlayerRecords];  // the eleventh holds a scratch send buffer
  uint16_t networkFlags;           // bit 0 network game, bit 2 start the game, bit 3 between missions
  uint16_t playerCount;
  uint8_t localPlayer;  // slot of this machine's human player
  uint8_t focusPlayer;  // slot whose view is shown

  // Game modes: the current mode 0..7 and the callback the idle frame calls for it.
  int32_t gameMode;
  void (*modeCallback)();
  MouseEvent frameMouseEvent;  // the mouse event the game sees in this frame

  // The clock and the remote player the scheduler waits for.
  GameClock clock;
  Player* slowestRemotePlayer;
  int32_t remoteLag;  // ticks that player is behind gameTime
  FrameProfiler profiler;
  InGameFrameState inGameFrame;  // movie capture, the probes and the debug display

  // Read and written by the modes, owned by the in-game Parts.
  uint16_t gameFlags;    // 0x4 game over, 0x10 and 0x20 won, 0x40 lost
  int16_t endCountdown;  // checks left before the game ends; negative: not running
  uint16_t inGameFlags;  // bit 0 a menu holds the game
  int32_t restartFlag;   // set by the in-game menu to replay the mission
  int8_t cursorIndex;    // cursor picture over the game view (19 arrow, 20 wait)
  uint16_t shownUnit;    // unit whose orders panel is shown, 0 none
  BuildMenuState buildMenu;  // the orders panel's merged states and the building to place
  SelectionState selection;  // the cursor and order state of the game view
  ViewMouseState viewMouse;  // the rest of the game view's mouse state
  Unit* units;           // the unit array, unitCount records; null outside a game
  uint32_t unitCount;
  UnitArray unitArray;   // units per player, the hot unit blocks and the live count
  AiStateTable ai;       // each local player's computer-player state
  MapState map;          // the terrain of the game; cleared outside a game
  MovementState movement;  // passability build progress and the path search
  UnitTypeTable unitTypes;  // the unit types, read-only outside their load brackets
  FeatureState features;  // feature types, animation slots and the kept definitions
  WindState wind;
  MeteorState meteor;    // the meteor showers of the mission
  LosState los;          // sight tables, height grid and temporary sight sources
  OccupancyState occupancy;  // the bucket grid of units and the last build-site results
  RadarState radar;
  struct ParticleManager* particles;  // the effect emitters of a game; null outside one
  CameraState camera;  // what part of the map the game view shows
  ViewState view;      // the game view's rectangle and the HUD last drawn
  BuildMenuTable buildMenus;  // the download build menus of a game
  GuiManager gui;
  InGamePanelsState panels;  // the kills board, its flashing rows and the battle activity
  FrontEndState frontEnd;
  GameMenuState gameMenu;  // the in-game menus: exit mode, help rows
  GamePanelsState gamePanels;  // the chat's kept text, the share list, the unit picture
  EndGameStats endGame;  // the end screens' figures and the campaign's progress letters
  uint8_t multiSetupFlags;  // written by the multiplayer screens
  uint16_t screenFlags;     // bit 0 the open multiplayer screen refreshes, bit 4 lobby launch
  NetSetupState netSetup;   // ready flags and start-position acknowledgements of the players
  struct UnitTypeSync* unitTypeSync;  // the battle room's unit-type agreement; null outside it
  NetMessageState netMessages;  // the message catalogue, receive buffer and control state
  NetContext netContext;        // the session wrapper's state
  NetConnectState connect;      // the connection screens' choice and the joined session
  NetWaitState netWait;         // the time-out panel and the silence count's pause stamp
  BattleRoomState battleRoom;   // the battle room's rows, chat and start animation
  LoadingState loading;     // the load thread's flags and progress, the loading screen's bars
  class OrbaBank* loadSaveBank;  // the saved game the load thread reads; null for a new game
  LoadSaveState loadSave;        // the path of the saved game last written or loaded
  Campaign* campaign;
  ConditionManager* conditions;  // the current mission's victory and defeat conditions
  TextureTable textures;  // model textures and their animated cursors
  WeaponType weaponTypes[kWeaponSlotCount];  // the weapon table; slot 0 the empty weapon
  ProjectilePool projectiles;  // every shot in flight
  EffectState effects;  // explosions, flying faces, the explosion discs and the lens frame
  PlayerMessageRing messages;
  GameData gameData;  // palette, fonts, ANM sets, sides and sound categories

  // The options and the command line's choices. Each field sits with the region it belongs to
  // until that region's owner gathers it.
  SkirmishInfo* skirmishInfo;      // skirmish block (allocated by the game initialisation)
  struct Surface* offscreen;       // "OFFSCREEN", the screen-sized frame all drawing goes to
  char gameName[17];               // battle room and front end
  char nickname[17];
  char sessionPassword[11];        // never stored: it lives for the run only
  uint16_t cmdLineFlags;           // launch flags: kCmdLineLock
  uint8_t scrollspeed;             // camera
  GameSettings settings;
  GameRules singleRules;           // single-player games
  GameRules gameRules;             // multiplayer games
  char imageOutputDir[256];        // output folders
  uint8_t imageOutputDirChanged;
  int32_t movieOutputRate;         // frames per second of game time, at least 1
  uint8_t movieOutputRateChanged;
  int32_t numSkirmishPlayers;      // session tail: 2..10
  int32_t playMovie;
  uint8_t allMissions;
  int32_t onlineLaunch;            // online launch: set by "-c" and "-n"
  int32_t movieLoop;               // a movie plays again while set; a key during it clears it
};

constexpr uint16_t kNetFlagNetworkGame = 0x0001;
constexpr uint16_t kNetFlagStartRequested = 0x0004;
constexpr uint16_t kNetFlagBetweenMissions = 0x0008;
constexpr uint16_t kScreenRefresh = 0x0001;
constexpr uint16_t kScreenLobbyLaunch = 0x0010;

constexpr uint16_t kGameFlagGameOver = 0x0004;
constexpr uint16_t kGameFlagWon = 0x0010;
constexpr uint16_t kGameFlagWonToo = 0x0020;
constexpr uint16_t kGameFlagLost = 0x0040;

constexpr uint16_t kInGameMenuHolds = 0x0001;


constexpr uint8_t kMultiSetupLaunch = 0x10;  // bit 4 of the multiplayer set-up flags

constexpr uint16_t kCmdLineLock = 0x0001;

extern GameState* g_gameState;

// Allocates the record at a shift of 7 x (tick count mod 1000) bytes inside a zeroed block,
// constructs its players and stores the global pointer.
void GameState_Allocate();
// The same placement for any block; returns the shifted address (the block is never freed).
void* Mem_AllocAtRandomOffset(size_t size);
// The shift for a tick count: 7 x (ticks mod 1000).
uint32_t GameState_PlacementShift(uint32_t tickCount);
