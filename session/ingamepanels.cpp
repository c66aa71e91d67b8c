/*
 * Draws the sliding kills and losses board one frame at a time, and opens or closes the tab menu
 * and the side's main panel. Game_DrawKillsPanel works in a fixed order: it fades the flash
 * counters, moves the slide, then shades the board and draws titles and rows, stopping early while
 * the slide is 0. The board's position, counters and timer time sit in the game state's
 * InGamePanelsState; Game_FlashKillsPanel raises counters there that later frames lower and
 * DrawRow reads. Rows are looked up by player rank, and drawing also closes gaps in the ranks, so
 * it changes player data.
 */
#include "session/ingamepanels.h"

#include <algorithm>
#include <cstdio>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/primitives.h"
#include "graphics/view.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/game.h"
#include "ui/ingamepanels.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "world/player.h"

namespace {

constexpr uint8_t kFlashStep = 2;  // per timer unit
constexpr uint32_t kSpaceKey = 32;
constexpr uint8_t kNoColour = 10;
constexpr int32_t kBoardTop = 32;
constexpr int32_t kFirstRowY = 47;
constexpr int32_t kRowHeight = 40;
constexpr int kBoardShade = -24;
constexpr int kLocalRowShades[2] = {31, 20};
constexpr int32_t kBoardTextWidth = 119;  // the width the board's texts are fitted to

constexpr uint8_t kTabMenuOpen = 0x20;
constexpr char kTabMenuFile[] = "TABMENU.GUI";
constexpr uint32_t kPanelDimBeneath = 0x800;
constexpr uint32_t kPanelKeepsGame = 0x20;

GameState& Gs() { return *g_gameState; }
const Player& LocalPlayer() { return g_gameState->players[g_gameState->localPlayer % kPlayerSlots]; }
bool IsWatcher(const Player& p) { return Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit; }

// The players other than an active local human, watchers left out.
int CountOtherPlayers() {
  int n = 0;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    if (!(p.inUse && p.controller == kControllerHuman) && !IsWatcher(p)) ++n;
  }
  return n;
}
InGamePanelsState& Board() { return g_gameState->panels; }

// The fade follows timer time and not the frame rate: a counter started at 30 loses 2 per unit and
// is dark after 15 units. A difference that is negative as a signed number counts as 0, and the
// cap of 255 units loses nothing, since 2 * 255 already empties a full byte.
void LowerFlashCounters() {
  InGamePanelsState& b = Board();
  const uint32_t now = Env_GetTicks();
  const int32_t units = std::clamp(int32_t(now - b.flashTime), int32_t(0), int32_t(255));
  b.flashTime = now;
  auto lower = [units](uint8_t& c) { c = uint8_t(std::max(int32_t(c) - kFlashStep * units, int32_t(0))); };
  std::for_each(std::begin(b.killsFlash), std::end(b.killsFlash), lower);
  std::for_each(std::begin(b.lossesFlash), std::end(b.lossesFlash), lower);
}

bool BoardShown() {
  if (Gs().settings.displayOptions & kDisplayKillsBoard) return true;
  // The held space key shows the board only while no text field has the focus, so typing a space
  // does not slide it in.
  return Input_IsKeyDown(kSpaceKey) && !Gui_FocusIsTextInput(&Gs().gui);
}

// Moves the slide a quarter of the way on (at least a pixel); 0 when the board is hidden.
int32_t Slide(bool shown) {
  int32_t& s = Board().slide;
  if (shown && s < kKillsBoardWidth) {
    if (s == 0) Sound_PlayByName("Panel");
    // The step shrinks as the board nears its place: from 0 the slide goes to 31, 54, 71 and so on
    // up to 125. The minimum of one pixel is needed because a quarter of fewer than four pixels is
    // 0 in integers, and the slide would never arrive.
    s += std::max<int32_t>(1, (kKillsBoardWidth - s) / 4);
    if (s >= kKillsBoardWidth) {
      s = kKillsBoardWidth;
      Sound_PlayByName("Options");
    }
  } else if (!shown && s > 0) {
    // The starting sound belongs to a board that was fully in; one that turns back halfway moves
    // out without it.
    if (s == kKillsBoardWidth) Sound_PlayByName("Panel");
    s -= std::max<int32_t>(1, s / 4);
    if (s <= 0) {
      s = 0;
      Sound_PlayByName("Options");
    }
  }
  return s;
}

// A player that has had units and has none left is out of the game.
bool OnBoard(const Player& p) {
  // The unitsCreated test keeps a player on the board who has no units yet because none has been
  // created.
  return p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
         p.playerNumber != kNoColour && !(p.unitsAlive == 0 && p.unitsCreated > 0) &&
         !IsWatcher(p);
}

Player* PlayerAtPlace(int place) {
  for (Player& p : Gs().players)
    if (OnBoard(p) && p.rank == place) return &p;
  return nullptr;
}

// Moves everyone behind an empty place up by one: with ranks 0, 1 and 3, closing place 2 turns the
// 3 into a 2. Only players still on the board are moved.
void ClosePlace(int place) {
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    Player& p = Gs().players[slot];
    if (OnBoard(p) && p.rank > place) --p.rank;
  }
}

// One player's row: its logo behind its name and, below, its kills and (right-aligned) its
// losses, each lit by its column's flash counter. Under the commander rule 2 the commanders
// killed and lost stand in their place.
void DrawRow(Surface* surface, const Player& p, int32_t left, int32_t y) {
  // The slot comes from the address, so p must be an element of the player array itself; a copy
  // would give a meaningless index into the flash counters.
  const int slot = int(&p - Gs().players);
  const GfxRect logo{left + 7, y + 1, left + kBoardTextWidth, y + 37};
  View_DrawSideLogo(surface, &p, &logo, 0);
  char name[kPlayerNameSize + 1];  // a peer's name need not end within its field
  std::snprintf(name, sizeof name, "%.*s", kPlayerNameSize, p.name);
  Gui_DrawText(surface, name, left + 9, y + 6, -1, 0);
  const bool commanders = Gs().settings.commanderDeathRule == kCommanderRuleRespawn;
  char count[16];
  std::snprintf(count, sizeof count, "%d", commanders ? p.commanderKills : p.kills);
  Gui_DrawText(surface, count, left + 9, y + 21, -1, Board().killsFlash[slot]);
  std::snprintf(count, sizeof count, "%d", commanders ? p.commanderLosses : p.losses);
  Gui_DrawText(surface, count, left + kBoardTextWidth - Gui_TextWidth(count) - 2, y + 21, -1, Board().lossesFlash[slot]);
}

void DrawTitles(Surface* surface, int32_t left, int32_t right) {
  Gui_DrawText(surface, Vks_Translate("Kills"), left + 2, kBoardTop, kBoardTextWidth, 0);
  const char* losses = Vks_Translate("Losses");
  Gui_DrawText(surface, losses, right - Gui_TextWidth(losses) - 2, kBoardTop, kBoardTextWidth, 0);
}

void DrawRows(Surface* surface, int32_t left, int32_t right) {
  GameState& gs = Gs();
  int32_t y = kFirstRowY;
  for (int place = 0; place < gs.playerCount; ++place, y += kRowHeight) {
    const Player* p = PlayerAtPlace(place);
    if (!p) {
      // The empty place keeps its blank row in this frame; the player moved into it appears there
      // from the next frame on.
      ClosePlace(place);
      continue;
    }
    if (p == &LocalPlayer()) {
      const GfxRect row{left + 4, y - 1, right - 4, y + 38};
      // Both shading passes come before DrawRow, so the logo, name and counts lie on top of the
      // highlight.
      for (int shade : kLocalRowShades) Gfx_ShadeRect(surface, &row, shade);
    }
    DrawRow(surface, *p, left, y);
  }
}

}  // namespace

void Game_MainPanelHandler(GuiManager* manager) {
  if (manager->activated != -1) Gui_ConsumeActivation(manager);
}

void Game_ReopenMainPanel() {
  GuiManager* gui = &Gs().gui;
  if (GuiPanel* panel = Gui_OpenPanel(gui, Gs().loading.mainPanelName, kPanelKeepsGame))
    panel->handler = Game_MainPanelHandler;
}

void Game_OpenTabMenu() {
  GameState& gs = Gs();
  GuiManager* gui = &gs.gui;
  Sound_PlayByName("SmallButton");
  // The flag bits decide between opening and closing. The panel is closed only when the tab menu
  // is on top, so another panel lying over it is not closed in its place; the bits are cleared
  // either way.
  if (gs.multiSetupFlags & kTabMenuBits) {
    gs.multiSetupFlags &= uint8_t(~kTabMenuBits);
    if (Gui_IsTopPanel(gui, kTabMenuFile)) Gui_ClosePanel(gui);
    return;
  }
  gs.multiSetupFlags = uint8_t((gs.multiSetupFlags & ~kTabMenuBits) | kTabMenuOpen);
  // The cursor stays hidden until the panel is opened, its gadgets are set and it is built; the
  // early return above leaves before this, so hide and show stay paired.
  Input_HideCursor();
  if (GuiPanel* panel = Gui_OpenPanel(gui, kTabMenuFile, kPanelDimBeneath)) panel->handler = GameMenu_HandleTabMenu;
  const bool open = Campaign_GetGameType() == kGameTypeMultiplayer && !IsWatcher(LocalPlayer());
  const bool others = open && CountOtherPlayers() > 0;
  const bool control = open && !(gs.cmdLineFlags & kCmdLineLock) && Net_IsHostLocal();
  Gui_SetGadgetActive(gui, "ALLIES", others);
  Gui_SetGadgetActive(gui, "SHARE", others);
  Gui_SetGadgetActive(gui, "CONTROL", control);
  Gui_EnableKeys(gui);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  Input_ShowCursor();
}

void Game_ClearPanelCounters() { Board() = InGamePanelsState{}; }

void Game_AddBattleActivity(int amount) {
  InGamePanelsState& b = Board();
  // The unsigned remainder keeps the index within 0 to 29 even for a negative battleSlot, where a
  // signed one could point before the ring.
  b.battleActivity[uint32_t(b.battleSlot) % kBattleActivitySlots] += amount;
}

void Game_FlashKillsPanel(const Player* killer, const Player* loser) {
  GameState& gs = Gs();
  auto slot = [&gs](const Player* p) { return p ? int(p - gs.players) : -1; };
  // A null player becomes slot -1 and fails the range test. The counter is set and not added to,
  // so a kill during a flash restarts it at 30.
  if (const int k = slot(killer); k >= 0 && k < kPlayerSlots) Board().killsFlash[k] = kKillsFlashStart;
  if (const int l = slot(loser); l >= 0 && l < kPlayerSlots) Board().lossesFlash[l] = kKillsFlashStart;
}

void Game_DrawKillsPanel(Surface* surface) {
  // The counters are lowered before the hidden board returns, so a flash that ran out unseen is
  // not shown when the board slides in later.
  LowerFlashCounters();
  const int32_t slide = Slide(BoardShown());
  if (slide == 0) return;
  const int32_t left = Env_GetScreenWidth() - slide;
  const int32_t right = left + kKillsBoardWidth;
  // The bottom edge follows the player count: two players give 46 + 80 = 126, just below the
  // second row, which starts at 87 and is highlighted down to 125.
  const GfxRect board{left, kBoardTop, right, 46 + kRowHeight * Gs().playerCount};
  Gfx_ShadeRect(surface, &board, kBoardShade);
  DrawTitles(surface, left, right);
  DrawRows(surface, left, right);
}
