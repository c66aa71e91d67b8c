/*
 * Paints a complete loading picture on each call: the background, the map name, the bars and, in a
 * multiplayer game, the synchronisation boxes, after which the mean progress goes to
 * Net_SendLoadProgress. The percentages come from LoadingState, where DrawBars also remembers what
 * it last showed so that it can start a flash. The load thread may still be running, so its flags
 * are read through Game_LoadFlags.
 */
#include "session/loadscreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/cmdline.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "net/gamesync.h"
#include "session/campaign.h"
#include "session/gamestart.h"
#include "ui/gui/art.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"

namespace {

// Indexed by LoadStage, as are the progress values and kLoadBarTops; the three orders must stay
// the same.
constexpr const char* kBarLabels[kLoadStages] = {"Textures", "Terrain", "Units", "Animation", "3D Data", "Explosions"};
constexpr int kMapNameLength = 100;
constexpr int kFlashStep = 2;  // per timer unit

// The GUI's colour numbers used here.
constexpr int kGuiBoxBackground = 4;
constexpr int kGuiComplete = 10;
constexpr int kGuiLoading = 12;
constexpr int kGuiText = 15;

// The sync panel's boxes.
constexpr int kSyncBoxesWidth = 620;
constexpr int kSyncBoxesLeft = 11;
constexpr int kSyncBoxTop = 420;
constexpr int kSyncBoxBottom = 435;

GameState& Gs() { return *g_gameState; }
uint8_t GuiColour(int k) { return Gs().gui.remap[k]; }
void SetTextColour(int k) { Gfx_SetTextColours(GuiColour(k), Gfx_GetTextTransparentColour()); }
void Fill(Surface* s, int32_t left, int32_t top, int32_t right, int32_t bottom, int colour) {
  const GfxRect r{left, top, right, bottom};
  Gfx_FillRect(s, &r, GuiColour(colour));
}

void LowerFlashCounters() {
  LoadingState& l = Gs().loading;
  const uint32_t now = Env_GetTicks();
  const int32_t units = std::max(int32_t(now - l.flashTime), int32_t(0));
  l.flashTime = now;
  // Limiting the units to 255 keeps the product small after a long pause, and 2 * 255 still takes
  // any byte counter to 0.
  for (uint8_t& c : l.flashCounters) c = uint8_t(std::max(int32_t(c) - kFlashStep * std::min(units, 255), int32_t(0)));
}

void DrawMapName(Surface* s) {
  char name[kMapNameLength + 1];
  std::snprintf(name, sizeof name, "%s", Campaign_GetMissionName());
  const char* language = Main_GetLanguage();
  // In a language other than English the name is looked up for translation in lower case. The cast
  // is needed because std::tolower is undefined for negative char values, which accented letters
  // can have.
  if (language && !Text_EqualsNoCase(language, "english"))
    for (char* c = name; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
  char text[2 * kMapNameLength + 64];
  std::snprintf(text, sizeof text, "%s: %s", Vks_Translate("Map"), Vks_Translate(name));
  SetTextColour(kGuiText);
  Gfx_DrawCentredText(s, text, s->height - 3 * Gfx_GetFontHeight() / 2);
}

// The labels are in the GUI's first font, lit by their flash counters; over each bar lies the
// first frame of the common GUI art's "LIGHTBAR". The common art is read only: the load thread
// opens its panel meanwhile, so the panel stack is not looked at here.
void DrawBars(Surface* s) {
  GameState& gs = Gs();
  LoadingState& l = gs.loading;
  const AnmFrame* lightbar = Anm_SequenceFrame(Anm_FindSequence(gs.gui.commonArt, "LIGHTBAR"), 0);
  Gui_SelectFont(0);  // the GUI's resting font, as its labels leave it
  SetTextColour(kGuiText);
  for (int i = 0; i < kLoadStages; ++i) {
    const int y = kLoadBarTops[i];
    const int progress = l.progress[i];
    // The test must come before shownProgress is updated: it is true only in the frame where the
    // bar arrives at 100, so the flash starts once and can then fade.
    if (progress == 100 && l.shownProgress[i] != 100) l.flashCounters[i] = kLoadFlashStart;
    l.shownProgress[i] = uint8_t(progress);
    Gui_DrawText(s, Vks_Translate(kBarLabels[i]), kLoadLabelLeft, y, -1, l.flashCounters[i]);
    // A percent is three and a half pixels wide, multiplied before dividing to keep the half: 33
    // gives 231 / 2 = 115 pixels and 100 gives 350.
    Fill(s, kLoadBarLeft, y, kLoadBarLeft + progress * 7 / 2, y + kLoadBarHeight, progress < 100 ? kGuiLoading : kGuiComplete);
    if (lightbar) Anm_DrawFrame(s, lightbar, kLoadBarLeft, y);
  }
}

// The division rounds down, so the mean is 100 only when all six stages are: five at 100 and one
// at 99 give 599 / 6 = 99.
int MeanProgress() {
  int sum = 0;
  for (uint8_t p : Gs().loading.progress) sum += p;
  return sum / kLoadStages;
}

}  // namespace

void Game_DrawLoadingScreen(Surface* surface) {
  LowerFlashCounters();
  if (Surface* picture = Gs().loading.background) Gfx_CopySurface(surface, picture, 0, 0);
  else Gfx_ClearSurface(surface, 0);
  const int type = Campaign_GetGameType();
  if (type == kGameTypeSkirmish || type == kGameTypeMultiplayer) DrawMapName(surface);
  DrawBars(surface);
  if (type == kGameTypeMultiplayer) {
    Game_DrawSyncPanel(surface);
    Net_SendLoadProgress(MeanProgress());
  }
}

void Game_DrawSyncPanel(Surface* surface) {
  GameState& gs = Gs();
  // The panel is built and marked for drawing again on every call, because the loading screen has
  // just repainted the background.
  Gui_BuildPanel(&gs.gui, GUI_REDRAW_ALL);
  Gui_InvalidateTopPanel(&gs.gui);
  Gui_BlitPanels(&gs.gui, nullptr, nullptr);
  char text[256];
  if (Game_LoadFlags().load() & kLoadSyncComplete) {
    std::snprintf(text, sizeof text, "%s", Vks_Translate("Synchronization complete"));
  } else {
    int playing = 0, ready = 0;
    for (int i = 0; i < kPlayerSlots; ++i) {
      if (!Game_IsPlayingSlot(i)) continue;
      ++playing;
      // A player counts as ready only with both a load of 100 percent and its ready flag set.
      ready += gs.players[i].loadPercent == 100 && gs.netSetup.ready[i];
    }
    // The width is shared among the playing slots: three players get 620 / 3 = 206 each, drawn 204
    // wide with a gap of 2, at x 11, 217 and 423. With nobody playing the width is 0 and the loop
    // below does not run, which also avoids a division by zero.
    const int w = playing ? kSyncBoxesWidth / playing : 0;
    for (int i = 0, k = 0; playing && i < kPlayerSlots; ++i) {
      if (!Game_IsPlayingSlot(i)) continue;
      const Player& p = gs.players[i];
      // k counts playing slots only, so an unused slot between two players leaves no hole in the
      // row.
      const int x = kSyncBoxesLeft + k++ * w;
      Fill(surface, x, kSyncBoxTop, x + w - 2, kSyncBoxBottom, kGuiBoxBackground);
      Fill(surface, x, kSyncBoxTop, x + (w - 2) * p.loadPercent / 100, kSyncBoxBottom, kGuiComplete);
      char name[kPlayerNameSize + 1];  // a peer's name need not end within its field
      std::snprintf(name, sizeof name, "%.*s", kPlayerNameSize, p.name);
      Gui_DrawText(surface, name, x, kSyncBoxTop, w - 2, 0);
    }
    std::snprintf(text, sizeof text, "%s.  %i %s", Vks_Translate("Waiting for other players"), ready,
                  Vks_Translate(ready == 1 ? "player ready" : "players ready"));
  }
  SetTextColour(kGuiText);
  Gui_DrawText(surface, text, 10, 400, -1, 0);
}
