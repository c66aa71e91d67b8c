// Builders for session tests: a fresh game state, players in slots, and a fake clock.
#pragma once
#include <cstdint>

#include "tests/support/tempdir.h"

struct ConditionManager;
#include "session/gamestart.h"

struct Player;

// A new game state record with both speeds, the message lines and their time at 10 (the
// options' defaults).
void Fixture_FreshGameState();
// Gives the game a new, empty and armed condition manager, as a mission load does.
ConditionManager* Fixture_NewConditions();
// Puts a player in a slot: in use, controller kind, network id, player number = slot.
Player& Fixture_AddPlayer(int slot, uint8_t controller, int32_t dpid);
// Sets the watcher bit of a player's PlayerNetInfo.
void Fixture_MakeWatcher(Player& player);

// Every player sees everything, as in a game without line of sight or mapping: the loaded map is
// all explored and each sight grid covers it.
void Fixture_SeeLoadedMap();
// For worlds without a map: line of sight on, and every square of a widthCells x heightCells
// map seen by every player.
void Fixture_SeeWithoutMap(int widthCells, int heightCells);
// Frees the sight grids of either.
void Fixture_FreeSight();

// A millisecond clock that only moves when the test moves it.
void FakeClock_Install();
void FakeClock_Remove();
// Moves the clock on until the timer time has advanced by exactly units.
void FakeClock_AdvanceUnits(int units);

// While it lives, the loading mode runs the load thread's work inline in its first frame (work,
// or the real Game_LoadThread when null) instead of starting a thread, and its frames do not
// sleep or store the options; the call points go back afterwards.
class InlineLoading {
 public:
  explicit InlineLoading(void (*work)() = nullptr);
  ~InlineLoading();
  InlineLoading(const InlineLoading&) = delete;
  InlineLoading& operator=(const InlineLoading&) = delete;

 private:
  GameStartCalls saved_;
};

// While it lives, the content root is a folder of its own that holds the loading screen's
// picture "bitmaps\loadgame2bg.PCX" (8 x 4 pixels of the colour given), which the loading mode's
// first frame shows; afterwards the front end's pictures are freed and the root is "." again.
class LoadingPictureFolder {
 public:
  explicit LoadingPictureFolder(uint8_t colour = 9);
  ~LoadingPictureFolder();
  LoadingPictureFolder(const LoadingPictureFolder&) = delete;
  LoadingPictureFolder& operator=(const LoadingPictureFolder&) = delete;

 private:
  TempDir dir_;
};
