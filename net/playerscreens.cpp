/*
 * Fills the player rows of the in-game control and allies panels and acts on their buttons. The
 * layouts number gadgets by row; FillRow renames the player and ally buttons after the player's
 * slot, and the handlers read the slot back from the name with NetGui_ActivatedSlot. Rows
 * therefore have to be filled after a panel opens and before slot names are used. Settings are
 * kept in the local player's info words and broadcast after a change.
 */
#include "net/playerscreens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/translate.h"
#include "net/battleroomcontrols.h"
#include "net/session.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "ui/ingamepanels.h"
#include "world/player.h"

namespace {

constexpr uint32_t kTwoStageTexts = 0x4000;  // a button that shows the name on both stages
constexpr char kControlPanel[] = "CONTROL.GUI";
constexpr char kAlliesPanel[] = "ALLIES.GUI";

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &g_gameState->gui; }
// The remainder keeps the index within the player table.
int LocalSlot() { return g_gameState->localPlayer % kPlayerSlots; }
Player& Local() { return g_gameState->players[LocalSlot()]; }
bool GameStarted() { return (Gs().networkFlags & kNetFlagStartRequested) != 0; }
// A player without info counts as having no logo, which also keeps him out of the rows.
uint8_t Logo(const Player& p) { return p.info ? p.info[kNetInfoLogo] : kNoLogo; }
bool Watches(const Player& p) { return (Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit) != 0; }

// Consumes the activation, with a sound if one is named. The handlers' OK branches leave it
// unconsumed.
void Keep(const char* sound) {
  if (sound) Sound_PlayByName(sound);
  Gui_ConsumeActivation(Gui());
}

// Returns the buffer so that it can be used inside a call. The clamp limits the number to two
// digits.
const char* Numbered(char* buffer, const char* prefix, int n) {
  std::snprintf(buffer, kGadgetNameLength + 1, "%s%d", prefix, std::clamp(n, 0, 99));
  return buffer;
}

// Changes one bit and keeps the rest of the word; telling the other machines is left to the
// caller.
void SetOptionBit(Player& p, int offset, uint16_t bit, bool on) {
  const uint16_t word = Player_GetInfoWord(&p, offset);
  Player_SetInfoWord(&p, offset, uint16_t(on ? word | bit : word & ~bit));
}

// Shows one player in a row. The row selects the layout's gadgets and the slot goes into their new
// names: slot 3 in row 0 turns PLAYER0 into LIVEPLYR3. Renaming comes last, since the calls before
// it find the gadget by its old name.
void FillRow(int row, int slot, const Player& p) {
  GuiManager* gui = Gui();
  char name[kGadgetNameLength + 1];
  // Names come from other machines: at most the field, terminated here.
  char playerName[kPlayerNameSize];
  std::snprintf(playerName, sizeof playerName, "%.*s", kPlayerNameSize - 1, p.name);
  if (Gadget* g = Gui_FindGadgetRecord(gui->top->gadgets, Numbered(name, "PLAYER", row))) {
    // Just enough for two names of kPlayerNameSize - 1 characters, the bar and the terminator.
    char text[2 * kPlayerNameSize];
    if (g->kind == GADGET_BUTTON && (g->attribs & kTwoStageTexts)) {
      std::snprintf(text, sizeof text, "%s|%s", playerName, playerName);
    } else {
      std::snprintf(text, sizeof text, "%s", playerName);
    }
    Gui_SetGadgetText(gui, name, text, 0);
    Gui_SetGadgetActive(gui, name, 1);
    char renamed[kGadgetNameLength + 1];
    Gui_RenameGadget(gui, name, Numbered(renamed, "LIVEPLYR", slot));
  }
  const Player& local = Local();
  // An alliance is offered only between a live local player and a remote human. The button is
  // grayed when both are on the same team.
  if (p.controller == kControllerRemote && Net_IsHuman(p) && NetGui_IsLivePlayer(local)) {
    Numbered(name, "ALLY", row);
    Gui_SetGadgetActive(gui, name, 1);
    Gui_SetGadgetGrayed(gui, name, local.team != kNoTeam && p.team == local.team);
    char renamed[kGadgetNameLength + 1];
    Gui_RenameGadget(gui, name, Numbered(renamed, "LIVEALLY", slot));
  }
  Numbered(name, "TEAMICONS", row);
  Gui_SetGadgetActive(gui, name, 1);
  // Only the local player's own icon can be used, and only before the start.
  Gui_SetGadgetGrayed(gui, name, !(Net_IsLocalPlayer(&p) && !GameStarted()));
  if (Gadget* g = Gui_FindGadgetRecord(gui->top->gadgets, Numbered(name, "LOGO", row))) {
    g->active = 1;
    if (g->kind == GADGET_HOTAREA) {
      g->hot.hotArt = Gs().gameData.sides.logoSequence;
      g->hot.hotFrame = Logo(p);
      g->hot.hotFlags &= ~1;
    }
  }
}

// Renames the layout's template gadgets in the order found: "ALLYx" to "ALLY0", "ALLY1", ...
void NumberTemplates(const char* templateName, const char* prefix) {
  // Has to run before NetGui_FillPlayerRows, which looks for the numbered names. Entry 0 is the
  // header holding the count, so the gadgets run from 1 to count inclusive.
  Gadget* g = Gui()->top->gadgets;
  int n = 0;
  for (int i = 1; i <= g[0].header.count; ++i)
    if (Gui_IsGadgetNamed(g, i, templateName)) Numbered(g[i].name, prefix, n++);
}

// Members of the team, during a game only the live ones; 0 for no team.
int TeamMembers(uint8_t team) {
  if (team == kNoTeam) return 0;
  int n = 0;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    if (!p.inUse || p.playerNumber == kNoPlayer || p.team != team) continue;
    // No units left counts as out only if some were ever created; a player still waiting for his
    // first unit is a member.
    if (GameStarted() && p.unitsAlive == 0 && p.unitsCreated > 0) continue;
    ++n;
  }
  return n;
}

void ShowControlSwitches() {
  const uint16_t options = Player_GetInfoWord(&Local(), kNetInfoOptions);
  Gui_SetButtonStage(Gui(), "WATCHING", (options & kNetInfoAllowWatchBit) ? 1 : 0);
  // The bit says closed while the button says open, so the stages are reversed.
  Gui_SetButtonStage(Gui(), "GAMEOPEN", (options & kNetInfoGameClosedBit) ? 0 : 1);
  Gui_RequestRedraw(Gui());
}

void RemoveWatchers() {
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    if (p.inUse && p.controller == kControllerRemote && Watches(p)) Net_SetLeaveReason(p.dpid, kLeaveWatchingBarred);
  }
}

// Reverses the local player's alliance with the slot's player and announces it in chat. Only the
// phrase is translated; the name is cut to its field and added afterwards.
void ToggleAlliance(int slot) {
  Player& local = Local();
  const Player& p = Gs().players[slot];
  const bool allied = !local.alliances[slot];
  Net_SetAlliance(local.dpid, p.dpid, allied, 0);
  char playerName[kPlayerNameSize];
  std::snprintf(playerName, sizeof playerName, "%.*s", kPlayerNameSize - 1, p.name);
  char text[128];
  std::snprintf(text, sizeof text, " %s %s", Vks_Translate(allied ? "allied with" : "broke alliance with"), playerName);
  Player_AddChatMessage(&local, text, kChatKind, nullptr);
}

}  // namespace

// Accepts the prefix followed by exactly one digit: for LIVEPLYR, LIVEPLYR3 gives 3, while
// LIVEPLYR12 and LIVEPLYRx give -1.
int NetGui_ActivatedSlot(GuiManager* gui, const char* prefix) {
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(gui->top->gadgets, name, gui->activated);
  const size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) != 0 || !std::isdigit(uint8_t(name[n])) || name[n + 1]) return -1;
  return name[n] - '0';
}

// Watchers never count as live. Once the game has started, a player is out when he has created
// units and none is alive.
bool NetGui_IsLivePlayer(const Player& p) {
  if (!Net_IsUsablePlayer(p) || Watches(p)) return false;
  return !GameStarted() || p.unitsAlive > 0 || p.unitsCreated == 0;
}

// Hides all rows, then fills them from the top without gaps: players in slots 0, 2 and 5 take rows
// 0, 1 and 2. Meant for a freshly opened panel, as filled player and ally buttons no longer have
// the names searched for here.
void NetGui_FillPlayerRows(int leaveOutLocal) {
  GuiManager* gui = Gui();
  char name[kGadgetNameLength + 1];
  for (int i = 0; i < kPlayerSlots; ++i)
    for (const char* prefix : {"PLAYER", "LOGO", "ALLY", "TEAMICONS"}) Gui_SetGadgetActive(gui, Numbered(name, prefix, i), 0);
  int row = 0;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    if (!NetGui_IsLivePlayer(p) || Logo(p) == kNoLogo || (leaveOutLocal && slot == LocalSlot())) continue;
    FillRow(row++, slot, p);
  }
}

void NetGui_OpenControlPanel() {
  if (Watches(Local())) return;
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, kControlPanel, GUI_DIM_BENEATH);
  if (!panel) return;
  panel->handler = NetGui_ControlPanelHandler;
  // The local player is left out because a click on a row asks to reject that player.
  NetGui_FillPlayerRows(1);
  ShowControlSwitches();
  Gui_EnableKeys(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_ControlPanelHandler(GuiManager* gui) {
  if (gui->activated < 0) return;
  if (const int slot = NetGui_ActivatedSlot(gui, "LIVEPLYR"); slot >= 0) {
    Keep(nullptr);
    NetGui_AskRejectPlayer(slot);
  } else if (Gui_IsActivated(gui, "WATCHING")) {
    // Takes effect and is broadcast at the click, without waiting for OK.
    Player& local = Local();
    SetOptionBit(local, kNetInfoOptions, kNetInfoAllowWatchBit,
                 !(Player_GetInfoWord(&local, kNetInfoOptions) & kNetInfoAllowWatchBit));
    Keep("Options");
    ShowControlSwitches();
    Net_BroadcastPlayerInfo();
  } else if (Gui_IsActivated(gui, "OK")) {
    Net_UpdateSessionDescription();
    Sound_PlayByName("Options");
    // Watchers are removed only on OK, so switching the setting off and on again before that costs
    // nobody his place.
    if (!(Player_GetInfoWord(&Local(), kNetInfoOptions) & kNetInfoAllowWatchBit)) RemoveWatchers();
  } else {
    Keep(nullptr);
  }
}

void NetGui_OpenAlliesPanel() {
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, kAlliesPanel, GUI_DIM_BENEATH);
  if (!panel) return;
  panel->handler = NetGui_AlliesPanelHandler;
  // Set only once the panel is really open; the handler clears it when called without an
  // activation.
  Gs().inGameFlags |= kInGameAlliesOpen;
  NumberTemplates("ALLYx", "ALLY");
  NumberTemplates("TEAMICONSx", "TEAMICONS");
  // The local player gets a row too, as the team icons include his own.
  NetGui_FillPlayerRows(0);
  // Needs the LIVEALLY names that filling the rows has just given.
  NetGui_ShowLiveAlliances();
  NetGui_ShowTeamIcons();
  const Player& local = Local();
  Gui_SetButtonStage(gui, "VICTORY", (Player_GetInfoWord(&local, kNetInfoSecondFlags) & kNetInfoAlliedVictoryBit) ? 1 : 0);
  // The choice is open only to a player who is not watching and has no other member on his team.
  Gui_SetButtonGrayed(gui, "VICTORY", TeamMembers(local.team) > 1 || Watches(local));
  Gui_EnableKeys(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_ShowLiveAlliances() {
  GuiManager* gui = Gui();
  // Does nothing unless the allies panel is on top, so it can be called at other times.
  if (!Gui_IsTopPanel(gui, kAlliesPanel)) return;
  const Player& local = Local();
  char name[kGadgetNameLength + 1];
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    // The same test as for the rows, so that hidden players are passed over.
    if (slot == LocalSlot() || !NetGui_IsLivePlayer(p) || Logo(p) == kNoLogo) continue;
    // Joins two flags into stages 0 to 3: the local alliance adds 1 and netSlots adds 2, so both
    // together show stage 3.
    const int stage = (local.alliances[slot] ? 1 : 0) + 2 * (local.netSlots[slot] ? 1 : 0);
    Gui_SetButtonStage(gui, Numbered(name, "LIVEALLY", slot), stage);
  }
  Gui_RequestRedraw(gui);
}

void NetGui_AlliesPanelHandler(GuiManager* gui) {
  if (gui->activated < 0) {
    Gs().inGameFlags &= uint16_t(~kInGameAlliesOpen);
    return;
  }
  if (const int slot = NetGui_ActivatedSlot(gui, "LIVEALLY"); slot >= 0) {
    Keep(nullptr);
    // The player may have left or lost his last unit since the rows were filled.
    if (!NetGui_IsLivePlayer(Gs().players[slot])) return;
    Sound_PlayByName("Options");
    ToggleAlliance(slot);
    NetGui_ShowLiveAlliances();
  } else if (Gui_IsActivated(gui, "VICTORY")) {
    // The click only changes the button; the setting is read from its stage on OK.
    Keep("Options");
  } else if (Gui_IsActivated(gui, "OK")) {
    Sound_PlayByName("Options");
    Player& local = Local();
    const bool was = Player_GetInfoWord(&local, kNetInfoSecondFlags) & kNetInfoAlliedVictoryBit;
    const bool now = Gui_GetButtonStage(gui, "VICTORY") != 0;
    SetOptionBit(local, kNetInfoSecondFlags, kNetInfoAlliedVictoryBit, now);
    // An unchanged setting causes no network traffic.
    if (was != now) Net_BroadcastPlayerInfo();
  } else {
    Keep(nullptr);
  }
}
