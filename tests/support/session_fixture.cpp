/*
 * Prepares the global game state, sight grids, clock and loading hooks that session tests run on.
 * Fixture_FreshGameState comes first, since the player, sight and condition builders work on
 * g_gameState. The two classes at the end change process-wide settings for as long as they live
 * and put them back, or set them to a fixed default, when destroyed.
 */
#include "tests/support/session_fixture.h"

#include <algorithm>

#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "net/messages.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "session/conditions.h"
#include "session/gamestart.h"
#include "session/tick.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_builder.h"
#include "ui/frontend_mainmenu.h"
#include "world/map.h"
#include "world/player.h"

namespace {
// Shared by all users of the fake clock and not reset when it is installed or removed, so time
// only moves forward within a process.
uint64_t g_fakeMs = 1000000;
uint64_t FakeMilliseconds() { return g_fakeMs; }
}  // namespace

void Fixture_FreshGameState() {
  GameState_Allocate();
  Net_InitMessageTable();  // as game initialisation does
  g_gameState->clock.requestedSpeed = kNormalSpeed;
  g_gameState->clock.currentSpeed = kNormalSpeed;
  g_gameState->settings.textLines = 10;
  g_gameState->settings.textScroll = 10;
}

// Needs a loaded map, because the grid sizes come from it.
void Fixture_SeeLoadedMap() {
  MapState& m = g_gameState->map;
  m.flags &= uint16_t(~(kMapFlagLineOfSight | kMapFlagMapping));
  // The count is in 16-bit units and rounds up, so 5 mapped bytes fill 3 units.
  if (m.mappedBits) std::fill(m.mappedBits, m.mappedBits + (m.mappedBytes + 1) / 2, uint16_t(0xFFFF));
  for (Player& p : g_gameState->players) Player_ResizeSightBuffer(&p, m.widthCells, m.heightCells);
}

void Fixture_SeeWithoutMap(int widthCells, int heightCells) {
  g_gameState->map.flags |= kMapFlagLineOfSight;
  for (Player& p : g_gameState->players) {
    Player_ResizeSightBuffer(&p, widthCells, heightCells);
    if (p.losBuffer) std::fill(p.losBuffer, p.losBuffer + p.losSize, uint16_t(1));
  }
}

void Fixture_FreeSight() {
  for (Player& p : g_gameState->players) Player_ResizeSightBuffer(&p, 0, 0);
}

// The old manager's contents are released before the manager itself, as Condition_FreeAll still
// needs it.
ConditionManager* Fixture_NewConditions() {
  GameState& gs = *g_gameState;
  if (gs.conditions) {
    Condition_FreeAll(gs.conditions);
    delete gs.conditions;
  }
  gs.conditions = new ConditionManager{};
  Condition_InitManager(gs.conditions);
  return gs.conditions;
}

// Sets just these fields; the rest of the slot keeps what it held. slot must be a valid index into
// players.
Player& Fixture_AddPlayer(int slot, uint8_t controller, int32_t dpid) {
  Player& p = g_gameState->players[slot];
  p.inUse = 1;
  p.controller = controller;
  p.dpid = dpid;
  p.playerNumber = uint8_t(slot);
  p.leaveReason = 0;
  return p;
}

void Fixture_MakeWatcher(Player& player) {
  // The other option bits are read first and written back unchanged.
  Player_SetInfoWord(&player, kNetInfoOptions, Player_GetInfoWord(&player, kNetInfoOptions) | kNetInfoWatcherBit);
}

void FakeClock_Install() { Sys_SetClock(FakeMilliseconds); }
void FakeClock_Remove() { Sys_SetClock(nullptr); }

// The fake clock must be installed, because the loop advances only that one. It steps a
// millisecond at a time so as to stop at the first moment the target tick is reached, and
// comparing with != still works when the 32-bit tick count wraps.
void FakeClock_AdvanceUnits(int units) {
  uint32_t target = Env_GetTicks() + uint32_t(units);
  while (Env_GetTicks() != target) ++g_fakeMs;
}

namespace {
// The thread's work without the thread (and so without naming the test's own thread for the
// crash report).
int StartInline(void (*)(void*), size_t, void*) {
  Game_StartCalls().loadThread();
  return 1;
}
}  // namespace

InlineLoading::InlineLoading(void (*work)()) {
  GameStartCalls& c = Game_StartCalls();
  // The whole table is copied before any change, so nested objects restore correctly if destroyed
  // in reverse order.
  saved_ = c;
  if (work) c.loadThread = work;
  c.startThread = StartInline;
  c.sleep = [](uint32_t) {};
  c.saveSettings = [] { return 1; };
}

InlineLoading::~InlineLoading() { Game_StartCalls() = saved_; }

LoadingPictureFolder::LoadingPictureFolder(uint8_t colour) {
  PcxDesc d;
  // The maxima are inclusive: 0 to 7 by 0 to 3 is 8 x 4, hence the 32 body bytes.
  d.xmax = 7, d.ymax = 3;
  d.body = PlainPcxBody(std::vector<uint8_t>(32, colour));
  Fixture_WriteTree(dir_.Path(), {{"bitmaps/loadgame2bg.PCX", BuildPcxBytes(d)}});
  Files_SetContentRoot(dir_.Path());
  FrontEnd_ResetBackgroundCache();
}

// This body runs before dir_ is destroyed, so the content root has left the folder by then.
LoadingPictureFolder::~LoadingPictureFolder() {
  FrontEnd_FreeBackgrounds();
  Files_SetContentRoot(".");
}
