/*
 * Switches the music between normal and battle mood by the fighting counted in a ring of 30 slots.
 * Music_UpdateMood may be called at any rate but runs once in more than 30 timer units: it sums
 * the ring, perhaps changes the mood, then opens a fresh slot. The ring lives in the game state,
 * where other code can add to the current slot.
 */
#include "audio/music.h"

#include <iterator>
#include <numeric>

#include "audio/audiomanager.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "net/reporter.h"

namespace {
MusicMoodState g_mood = {0, 0, -1};

constexpr int kRunPeriod = 30;  // timer units
constexpr int kBattleMood = 1;
constexpr int kNormalMood = 0;

bool LoadThreadBusy() {
  const uint16_t f = Game_LoadFlags().load();
  return (f & kLoadThreadStarted) && !(f & kLoadThreadDone);
}

// The sums of the whole ring and of the five runs before the current one.
void SumRing(const InGamePanelsState& p, int32_t* all30, int32_t* last5) {
  *all30 = *last5 = 0;
  const uint32_t pos = uint32_t(p.battleSlot) % kBattleActivitySlots;
  for (int k = 1; k <= kBattleActivitySlots; ++k) {
    // With pos = 2, the first five reads are slots 1, 0, 29, 28 and 27; the current slot comes
    // last, at k = 30. Adding 30 first keeps the unsigned index from wrapping below zero.
    const int32_t v = p.battleActivity[(pos + kBattleActivitySlots - uint32_t(k)) % kBattleActivitySlots];
    *all30 += v;
    if (k <= 5) *last5 += v;
  }
}
}  // namespace

MusicMoodState& Music_GetState() { return g_mood; }

void Music_UpdateMood() {
  GameState& gs = *g_gameState;
  if (!(gs.networkFlags & kNetFlagStartRequested) || LoadThreadBusy()) return;
  if (!(Env_GetTicks() > g_mood.lastMoodRun + kRunPeriod)) return;
  AudioManager* audio = gs.header.audioManager;
  const int mood = audio ? audio->GetMusicMood() : kNormalMood;
  ++g_mood.runsSinceChange;
  InGamePanelsState& p = gs.panels;
  if (g_mood.runsSinceChange > 10) {
    int32_t all30, last5;
    SumRing(p, &all30, &last5);
    int next = g_mood.lastChosenMood;
    const int alive = gs.players[gs.localPlayer].unitsAlive;
    // Sums of 40 and 35 with 31 units alive start battle music; the way back needs near quiet and
    // more than 60 runs, so the mood does not flicker.
    if (mood == kNormalMood && (all30 > 50 || last5 > 30) && alive > 30) next = kBattleMood;
    else if (mood == kBattleMood && all30 < 10 && last5 == 0 && g_mood.runsSinceChange > 60) next = kNormalMood;
    if (next != g_mood.lastChosenMood) {
      if (audio) audio->SetMusicMood(next);
      g_mood.runsSinceChange = 0;
      g_mood.lastChosenMood = next;
    }
  }
  p.battleSlot = int32_t((uint32_t(p.battleSlot) + 1) % kBattleActivitySlots);
  p.battleActivity[p.battleSlot] = 0;
  Reporter_IntervalTimer();
  g_mood.lastMoodRun = Env_GetTicks();
}

int Game_GetBattleActivity() {
  const InGamePanelsState& p = g_gameState->panels;
  return std::accumulate(std::begin(p.battleActivity), std::end(p.battleActivity), 0);
}
