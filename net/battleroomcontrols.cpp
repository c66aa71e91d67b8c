/*
 * Runs the controls of the battle room: the ten player rows, the chat line, the host's option
 * switches, the sliders and the question before a player is rejected. A click enters through
 * NetGui_BattleRoomHandler, which offers the gadget's name to the row controls first, then to the
 * chat, the options and the panel openers. Most actions edit a player's slot or information block,
 * then broadcast the blocks and raise the refresh flag, so the screen is redrawn from that data.
 * Team changes need an order: Net_LeaveTeam while the old team number still stands, then the new
 * number, then Net_ApplyTeamAlliances, which only adds alliances.
 */
#include "net/battleroomcontrols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "net/battleroom.h"
#include "net/gamesync.h"
#include "net/mapselect.h"
#include "net/pacing.h"
#include "net/reporter.h"
#include "net/restrictions.h"
#include "net/session.h"
#include "net/unittypesync.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/gamedata.h"
#include "world/messagelog.h"
#include "world/player.h"

namespace {

GameState& Gs() { return *g_gameState; }
Player& Slot(int index) { return g_gameState->players[index]; }
GuiManager* Gui() { return &g_gameState->gui; }
BattleRoomState& Room() { return g_gameState->battleRoom; }
bool Launched() { return (Gs().networkFlags & kNetFlagStartRequested) != 0; }
void SetRefresh() { Gs().multiSetupFlags |= kMultiSetupRefresh; }

uint16_t Options(const Player& p) { return Player_GetInfoWord(&p, kNetInfoOptions); }
void SetOptions(Player& p, uint16_t value) { Player_SetInfoWord(&p, kNetInfoOptions, value); }
void ToggleOption(Player& p, uint16_t bit) { SetOptions(p, uint16_t(Options(p) ^ bit)); }
// Reads the whole word, changes the given bits and writes it back, so the other options in the
// same word survive.
void SetOption(Player& p, uint16_t bit, bool on) {
  SetOptions(p, uint16_t(on ? Options(p) | bit : Options(p) & ~bit));
}
void SetAlliedVictory(Player& p, bool on) {
  const uint16_t flags = Player_GetInfoWord(&p, kNetInfoSecondFlags);
  Player_SetInfoWord(&p, kNetInfoSecondFlags,
                     uint16_t(on ? flags | kSecondFlagAlliedVictory : flags & ~kSecondFlagAlliedVictory));
}
// A player without an information block reads as 0 and ignores writes. For the logo this means
// that such a player counts as holding logo 0.
uint8_t InfoByte(const Player& p, int offset) { return p.info ? p.info[offset] : 0; }
void SetInfoByte(Player& p, int offset, uint8_t value) {
  if (p.info) p.info[offset] = value;
}

void Announce() {
  SetRefresh();
  Net_BroadcastPlayerInfo();
}
// For changes that the session description must also carry; Announce is enough where only the
// players' blocks changed.
void AnnounceAndDescribe() {
  Net_BroadcastPlayerInfo();
  Net_UpdateSessionDescription();
  SetRefresh();
}

// A player in use with a player number, and alive when a game runs.
bool CountsForTeams(const Player& p) { return Launched() ? Net_TakesPart(p) : Net_IsUsablePlayer(p); }
// A remote slot has the same controller kind for humans and computers, so there the byte in the
// player's own information block decides.
bool IsComputer(const Player& p) {
  return p.controller == kControllerComputer ||
         (p.controller == kControllerRemote && InfoByte(p, kNetInfoController) == kNetInfoComputer);
}

// Leaves the information block and the team untouched. The player number is lost here, so anything
// that needs it must run first.
void MakeSlotEmpty(Player& p) {
  p.controller = kControllerNone;
  p.inUse = 0;
  p.dpid = -1;
}

// The lowest logo no player in use holds; a held logo past 8 (255 included) takes logo 9.
uint8_t LowestFreeLogo() {
  // Entry 9 also collects every value above 8. With logos 0, 1 and 3 held the result is 2; with
  // all ten entries held it falls back to 0, which is then shared.
  bool taken[10] = {};
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (!Net_IsUsablePlayer(p)) continue;
    const uint8_t logo = InfoByte(p, kNetInfoLogo);
    taken[logo > 8 ? 9 : logo] = true;
  }
  for (uint8_t logo = 0; logo < 10; ++logo)
    if (!taken[logo]) return logo;
  return 0;
}

// PLAYER%d of a row that is not this machine's player.
void OnPlayerSlot(int slot) {
  Player& p = Slot(slot);
  Sound_PlayByName("Multi");
  const bool host = NetGui_IsHost();
  // For the host, clicks step a slot from empty to blocked, then to empty again with an attempt to
  // add a computer player. Other machines skip the blocked step and go from empty straight to the
  // computer player. The player limit drops by one on blocking and rises by one on unblocking, so
  // the two must stay paired.
  if (p.controller == kControllerNone && host) {
    p.controller = kSlotBlocked;
    p.dpid = -1;
    --Gs().netContext.maxPlayers;
  } else if (p.controller == kSlotBlocked || p.controller == kControllerNone) {
    if (p.controller == kSlotBlocked) {
      MakeSlotEmpty(p);
      ++Gs().netContext.maxPlayers;
      Net_UpdateSessionDescription();
    }
    NetGui_AddLocalComputer(slot);
  } else if (p.controller == kControllerComputer) {
    // The unsigned subtraction stays right when the tick counter wraps: joined at 0xFFFFFFF0 and
    // now at 5 gives 21. A click that comes within the delay returns at once, without refresh or
    // broadcast.
    if (int32_t(Env_GetTicks() - uint32_t(p.joinTime)) <= kComputerRemoveDelay) return;
    // Must come before MakeSlotEmpty, which overwrites the player number with -1.
    Net_SetLeaveReason(p.dpid, kLeaveRejected);
    MakeSlotEmpty(p);
  } else if (p.controller == kControllerRemote && host) {
    // Only opens the question; the slot changes nothing yet, and NetGui_RejectPlayerHandler acts
    // on the answer.
    NetGui_AskRejectPlayer(slot);
  }
  SetRefresh();
  Net_UpdateSessionDescription();
  Net_BroadcastPlayerInfo();
}

// Steps through the sides, with watching as an extra stop after the last one. With two sides, a
// human goes 0, 1, watcher, 0 when the host allows watching; otherwise 1 wraps directly to 0.
void OnSide(int slot) {
  Player& p = Slot(slot);
  Sound_PlayByName("Multi");
  char name[16];
  std::snprintf(name, sizeof name, "SIDE%d", slot);
  if (Options(p) & kOptionWatcher) {
    SetOption(p, kOptionWatcher, false);
    SetInfoByte(p, kNetInfoSide, 0);
  } else {
    int side = InfoByte(p, kNetInfoSide) + 1;
    if (side >= Gs().gameData.sides.count) {
      side = 0;
      // The permission is read from the host's block, not the row's. Only a human slot on this
      // machine can become a watcher; for the others the button is put back to stage 0 to match
      // the wrapped side.
      const bool watchingAllowed = Options(NetGui_HostOrLocalPlayer()) & kOptionAllowWatching;
      if (watchingAllowed && p.controller == kControllerHuman) SetOption(p, kOptionWatcher, true);
      else Gui_SetButtonStage(Gui(), name, 0);
    }
    SetInfoByte(p, kNetInfoSide, uint8_t(side));
  }
  SetRefresh();
  Reporter_Report(kReportAlliance);
  Net_BroadcastPlayerInfo();
}

// Toggles this player's alliance towards the row's player; the new value is the opposite of the
// entry in this player's own alliance table. A click on one's own row does nothing.
void OnAlly(int slot) {
  Player& me = NetGui_LocalPlayer();
  Player& them = Slot(slot);
  const int mine = Gs().localPlayer % kPlayerSlots;
  if (slot == mine) return;
  const int allied = me.alliances[slot] ? 0 : 1;
  Net_SetAlliance(me.dpid, them.dpid, allied, 0);
  // Choosing an alliance by hand with a team mate also takes this player off the team, whichever
  // way the toggle went. Net_LeaveTeam finds the mates by the team number, so it has to run before
  // that number is cleared.
  if (me.team < kNoTeam && me.team == them.team) {
    Net_LeaveTeam(&me);
    me.team = kNoTeam;
    Net_SendPlayerTeam(&me);
  }
  Sound_PlayByName(allied ? "Ally" : "Multi");
  char line[96];
  // The precision limits how much of the name is read, so a name that fills its whole field needs
  // no terminator.
  std::snprintf(line, sizeof line, " %s %.*s", Vks_Translate(allied ? "allied with" : "broke alliance with"),
                kPlayerNameSize, them.name);
  Player_AddChatMessage(&me, line, 4, nullptr);
  Announce();
}

// Moves to the next of six team values, 5 wrapping to 0. The old alliances are dropped before the
// number changes and those of the new team are set after it, since both steps look up mates by the
// current number.
void OnTeamIcon(int slot) {
  Player& p = Slot(slot);
  Sound_PlayByName("Ally");
  Net_LeaveTeam(&p);
  p.team = uint8_t((p.team + 1) % 6);
  Net_SendPlayerTeam(&p);
  Net_ApplyTeamAlliances();
  NetGui_ShowTeamIcons();
}

// Without the host's map the button is forced back to 0 and the ready bit is left alone. Otherwise
// the button's state goes to all local players, so a computer player of this machine becomes ready
// together with its human.
void OnReady(int slot) {
  GuiManager* gui = Gui();
  Sound_PlayByName("Multi");
  char name[16];
  std::snprintf(name, sizeof name, "READY%d", slot);
  const int index = Gui_FindGadget(gui->top->gadgets, name);
  if (!NetGui_HasHostMap()) {
    Gui_SetButtonStatusByIndex(gui, index, 0);
    return;
  }
  const bool ready = Gui_GetButtonStatusByIndex(gui, index) != 0;
  if (NetGui_IsHost()) {
    GadgetHeaderPart& header = gui->top->gadgets[0].header;
    std::snprintf(header.crdefault, sizeof header.crdefault, "START");
  }
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Net_IsLocalPlayer(&Slot(i))) SetOption(Slot(i), kOptionReady, ready);
  Announce();
}

bool IsLocalSlot(int slot) { return Net_IsLocalPlayer(&Slot(slot)); }
bool IsLocalHumanSlot(int slot) { return Slot(slot).inUse && Slot(slot).controller == kControllerHuman; }

// The row controls; true when the activated gadget was one of them.
bool HandleRow(const char* name) {
  static const char* const kColumns[] = {"LOGO", "PLAYER", "SIDE", "ALLY", "TEAMICONS", "RES", "READY"};
  for (int column = 0; column < 7; ++column) {
    const size_t length = std::strlen(kColumns[column]);
    if (std::strncmp(name, kColumns[column], length) != 0) continue;
    const char* digit = name + length;
    // Exactly one digit must follow the column name. This turns away the templates with a trailing
    // "x" and longer names that merely begin alike, and keeps the slot within 0 to 9.
    if (digit[0] < '0' || digit[0] > '9' || digit[1]) continue;
    const int slot = digit[0] - '0';
    switch (column) {
      case 0:
        // A row control that may not be used here still returns true: the gadget is recognised, so
        // the handler does not try it against the other controls.
        if (!IsLocalSlot(slot)) return true;
        Sound_PlayByName("Multi");
        {
          // The logo after the row's; past 9, or none chosen, it starts again at 0.
          const uint8_t logo = InfoByte(Slot(slot), kNetInfoLogo);
          Net_RequestLogo(logo >= 9 ? 0 : logo + 1);
        }
        Announce();
        return true;
      case 1:
        if (slot != Gs().localPlayer % kPlayerSlots) OnPlayerSlot(slot);
        return true;
      case 2: OnSide(slot); return true;
      case 3: OnAlly(slot); return true;
      case 4: OnTeamIcon(slot); return true;
      case 5:
        if (IsLocalHumanSlot(slot)) {
          Sound_PlayByName("Multi");
          // Press button 2 steps backwards through the modes, any other forwards.
          NetGui_NextVideoMode(Gui_GetPressButton(Gui()) == 2);
        }
        return true;
      case 6:
        if (IsLocalHumanSlot(slot)) OnReady(slot);
        return true;
    }
  }
  return false;
}

// The text "+syncerr", in any case, is not sent as chat but shows the unit sync status, if there
// is one. The line is emptied after either use, and the focus returns to it even when nothing was
// typed.
void OnChat() {
  GuiManager* gui = Gui();
  char text[kGadgetTextLength];
  if (Gui_GetGadgetText(gui, "MESSAGE", text) && text[0]) {
    if (Text_EqualsNoCase(text, "+syncerr")) {
      if (const char* status = UnitSync_StatusText()) Player_AddMessage(status, 4, 0, kNoPlayer);
    } else {
      Player_AddChatMessage(&NetGui_LocalPlayer(), text, 4, nullptr);
      if (g_sendPacing) NetPace_PumpQueues(1);
    }
    SetRefresh();
    Gui_SetGadgetText(gui, "MESSAGE", "", 0);
  }
  Gui_SetFocusByName(gui, "MESSAGE");
}

// The option switches act on this machine's block, which is the host's: they are enabled only
// there.
bool HandleOption(GuiManager* gui) {
  Player& me = NetGui_LocalPlayer();
  if (Gui_IsActivated(gui, "COMMANDER")) {
    Sound_PlayByName("Multi");
    // The rule takes the values 0, 1, 2 and wraps to 0. The field has two bits, and the modulo
    // keeps its fourth value, 3, from being written.
    const int rule = ((Options(me) & kOptionCommanderMask) >> kOptionCommanderShift) + 1;
    SetOptions(me, uint16_t((Options(me) & ~kOptionCommanderMask) | ((rule % 3) << kOptionCommanderShift)));
    AnnounceAndDescribe();
  } else if (Gui_IsActivated(gui, "LOSTYPE")) {
    Sound_PlayByName("Multi");
    // (line of sight, type): (1,1) -> (1,0) -> (0,0) -> (1,1).
    const bool los = Options(me) & kOptionLineOfSight, type = Options(me) & kOptionLosType;
    SetOption(me, kOptionLineOfSight, !(los && !type));
    SetOption(me, kOptionLosType, !los);
    AnnounceAndDescribe();
  } else if (Gui_IsActivated(gui, "WATCHING")) {
    Sound_PlayByName("Multi");
    ToggleOption(me, kOptionAllowWatching);
    // Once watching is disallowed, this player cannot remain a watcher. Only the local block is
    // changed here.
    if (!(Options(me) & kOptionAllowWatching)) SetOption(me, kOptionWatcher, false);
    AnnounceAndDescribe();
  } else if (Gui_IsActivated(gui, "CHEATING") || Gui_IsActivated(gui, "FIXEDLOC")) {
    Sound_PlayByName("Multi");
    ToggleOption(me, Gui_IsActivated(gui, "CHEATING") ? kOptionCheating : kOptionFixedLocations);
    Announce();
  } else if (Gui_IsActivated(gui, "MAPPING")) {
    Sound_PlayByName("Multi");
    // Stage 0 means that the bit is set, the reverse of CHEATING or WATCHING. GAMEOPEN works the
    // same way, and NetGui_ShowOptionStages must keep the same mapping.
    SetOption(me, kOptionMapping, Gui_GetButtonStage(gui, "MAPPING") == 0);
    AnnounceAndDescribe();
  } else if (Gui_IsActivated(gui, "GAMEOPEN")) {
    Sound_PlayByName("Multi");
    SetOption(me, kOptionClosed, Gui_GetButtonStage(gui, "GAMEOPEN") == 0);
    AnnounceAndDescribe();
  } else {
    return false;
  }
  return true;
}

void SetSliderText(const char* name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  Gui_SetGadgetText(Gui(), name, text, 0);
}

// The rounded value of a resource slider, shown and stored in hundreds.
void OnResourceSlider(GuiManager* manager, const char* slider, const char* label, int offset) {
  // Integer division rounds down: 1234 is shown as 1200 and stored as 12. Every machine stores its
  // value, but only the host sends it on.
  const int value = Options_GetSliderValue(manager, slider) / 100 * 100;
  SetSliderText(label, value);
  Player_SetInfoWord(&NetGui_LocalPlayer(), offset, uint16_t(value / 100));
  if (!NetGui_IsHost()) return;
  Net_BroadcastPlayerInfo();
  Net_UpdateSessionDescription();
}

}  // namespace

// An activation of zero or less means that the panel is closing, and no gadget may be looked up
// then. PREVMENU and START return with the activation unconsumed, unlike the actions that keep the
// room open.
void NetGui_BattleRoomHandler(GuiManager* manager) {
  if (manager->activated <= 0) {
    NetGui_CloseBattleRoom();
    return;
  }
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(manager->top->gadgets, name, manager->activated);
  if (Gui_IsActivated(manager, "PREVMENU")) {
    NetGui_LeaveBattleRoom();
    return;
  }
  if (Gui_IsActivated(manager, "START")) {
    NetGui_StartGame();
    return;
  }
  // Every other action keeps the room open; the activation is consumed after it, since the
  // tests below read it.
  if (HandleRow(name)) {
  } else if (Gui_IsActivated(manager, "MESSAGE")) {
    OnChat();
  } else if (HandleOption(manager)) {
  } else if (Gui_IsActivated(manager, "RESTRICTIONS")) {
    Sound_PlayByName("Options");
    NetGui_OpenRestrictions();
  } else if (Gui_IsActivated(manager, "MAP") || Gui_IsActivated(manager, "MAPNAME")) {
    Sound_PlayByName("Multi");
    if (NetGui_IsHost()) NetGui_OpenMapSelection();
    else NetGui_OpenMapView();
  }
  Gui_ConsumeActivation(manager);
}

void NetGui_OnMaxUnitsSlider(GuiManager* manager, int32_t) {
  // An index of kPlayerSlots or more means that no host is known, and the local slider then
  // decides. Against a known host on another machine the slider is ignored and the host's value is
  // shown and copied into the local block.
  const int host = Net_FindHostPlayer();
  const bool hostOrNone = host >= kPlayerSlots || NetGui_IsHost();
  const int value = hostOrNone ? Options_GetSliderValue(manager, "MAXUNITS") + kMaxUnitsSliderOffset
                                 : Player_GetInfoWord(&Slot(host), kNetInfoUnitsPerPlayer);
  SetSliderText("MAXUNITSTEXT", value);
  Player_SetInfoWord(&NetGui_LocalPlayer(), kNetInfoUnitsPerPlayer, uint16_t(value));
  if (NetGui_IsHost()) Net_BroadcastPlayerInfo();
}

void NetGui_OnMetalSlider(GuiManager* manager, int32_t) {
  OnResourceSlider(manager, "METAL", "METALTEXT", kNetInfoStartMetal);
}

void NetGui_OnEnergySlider(GuiManager* manager, int32_t) {
  OnResourceSlider(manager, "ENERGY", "ENERGYTEXT", kNetInfoStartEnergy);
}

// Shows the host's choices on every machine, or the local ones while no host is known. It is the
// inverse of HandleOption, so a change to a stage's meaning has to be made in both.
void NetGui_ShowOptionStages() {
  GuiManager* gui = Gui();
  const uint16_t o = Options(NetGui_HostOrLocalPlayer());
  Gui_SetButtonStage(gui, "COMMANDER", (o & kOptionCommanderMask) >> kOptionCommanderShift);
  Gui_SetButtonStage(gui, "MAPPING", (o & kOptionMapping) ? 0 : 1);
  Gui_SetButtonStage(gui, "LOSTYPE", !(o & kOptionLineOfSight) ? 2 : ((o & kOptionLosType) ? 0 : 1));
  Gui_SetButtonStage(gui, "WATCHING", (o & kOptionAllowWatching) ? 1 : 0);
  Gui_SetButtonStage(gui, "CHEATING", (o & kOptionCheating) ? 1 : 0);
  Gui_SetButtonStage(gui, "FIXEDLOC", (o & kOptionFixedLocations) ? 1 : 0);
  Gui_SetButtonStage(gui, "GAMEOPEN", (o & kOptionClosed) ? 0 : 1);
}

void NetGui_AskRejectPlayer(int slot) {
  GuiManager* gui = Gui();
  // The handler receives only the manager, so the slot is kept in the room's state until the
  // question is answered.
  Room().rejectSlot = slot;
  if (!Gui_OpenPanel(gui, "YESORNO.GUI", GUI_DIM_BENEATH | GUI_CENTRE)) return;
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_SetGadgetText(gui, "CHOICE1", Vks_Translate("Yes"), 0);
  Gui_SetGadgetText(gui, "CHOICE2", Vks_Translate("No"), 0);
  char title[96];
  std::snprintf(title, sizeof title, "%s %.*s?", Vks_Translate("Reject"), kPlayerNameSize, Slot(slot).name);
  Gui_SetGadgetText(gui, "TITLE", title, 0);
  // The top panel is the question only after Gui_OpenPanel has succeeded; set earlier, this would
  // replace the battle room's own handler.
  gui->top->handler = NetGui_RejectPlayerHandler;
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_RejectPlayerHandler(GuiManager* manager) {
  if (manager->activated <= 0) return;
  if (Gui_IsActivated(manager, "CHOICE1")) {
    const int slot = Room().rejectSlot;
    // The player may have left while the question was open, so the slot must still hold a remote
    // player before it is rejected.
    if (slot >= 0 && slot < kPlayerSlots && Slot(slot).controller == kControllerRemote)
      Net_SetLeaveReason(Slot(slot).dpid, kLeaveRejected);
    SetRefresh();
  } else if (!Gui_IsActivated(manager, "CHOICE2")) {
    // Yes and No leave the activation in place, which ends the question; any other gadget is
    // consumed and the question stays open.
    Gui_ConsumeActivation(manager);
  }
}

void NetGui_NextVideoMode(int back) {
  auto* list = static_cast<EnvModeList*>(std::calloc(1, sizeof(EnvModeList)));
  if (!list) return;
  if (Env_ListDisplayModes(list)) {
    // The count is clamped to the array's size before sorting, and the sorted count bounds the
    // search below.
    const int count = Options_SortVideoModes(list->modes, std::clamp(list->count, 0, kEnvMaxDisplayModes));
    Player& me = NetGui_LocalPlayer();
    const int width = Player_GetInfoWord(&me, kNetInfoDisplayWidth);
    const int height = Player_GetInfoWord(&me, kNetInfoDisplayHeight);
    for (int i = 0; i < count; ++i) {
      if (int(list->modes[i].width) != width || int(list->modes[i].height) != height) continue;
      // Going back adds count - 1 instead of subtracting 1, so the index never turns negative:
      // with five modes, 0 goes back to 4. If the current size is not in the list, nothing
      // changes.
      const DisplayMode& next = list->modes[(i + (back ? count - 1 : 1)) % count];
      Player_SetInfoWord(&me, kNetInfoDisplayWidth, uint16_t(next.width));
      Player_SetInfoWord(&me, kNetInfoDisplayHeight, uint16_t(next.height));
      Gs().settings.displayModeWidth = int32_t(next.width);
      Gs().settings.displayModeHeight = int32_t(next.height);
      Announce();
      break;
    }
  }
  std::free(list);
}

// Adds a computer player to the slot if the host's options permit it. A closed game gives a
// message and leaves the slot empty; commander rule 2 refuses silently, as does a computer player
// already on this machine.
void NetGui_AddLocalComputer(int slot) {
  Player& p = Slot(slot);
  const Player& host = NetGui_HostOrLocalPlayer();
  if (Options(host) & kOptionClosed) {
    Gui_MessageBox(Gui(), "Can't add another player when game is closed.", 500, 1, 0);
    MakeSlotEmpty(p);
    return;
  }
  const int rule = (Options(host) & kOptionCommanderMask) >> kOptionCommanderShift;
  if (rule == 2) return;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Slot(i).controller == kControllerComputer) return;  // one computer player per machine
  if (!Net_AddLocalPlayer(slot, kControllerComputer)) return;
  // The session does not announce a machine's own players to it: the slot is filled here.
  Net_AddPlayer(p.dpid);
  // Starts the delay during which OnPlayerSlot ignores a click to remove this computer player.
  p.joinTime = int32_t(Env_GetTicks());
  SetInfoByte(p, kNetInfoLogo, LowestFreeLogo());
}

// Breaks the alliance with each usable player on the same team, but leaves the team number for the
// caller to change afterwards. Without a team it does nothing.
void Net_LeaveTeam(Player* player) {
  if (!player || player->team >= kNoTeam) return;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& q = Slot(i);
    if (&q == player || !Net_IsUsablePlayer(q) || q.team != player->team) continue;
    Net_SetAlliance(player->dpid, q.dpid, 0, 1);
  }
  SetAlliedVictory(*player, false);
}

void Net_ApplyTeamAlliances() {
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!Net_IsUsablePlayer(p)) continue;
    for (int j = 0; j < kPlayerSlots; ++j) {
      Player& q = Slot(j);
      // A player always counts as its own mate, so the own entries are set even without a team.
      // Entries for others are never cleared here; breaking them is the task of Net_LeaveTeam.
      const bool mate = j == i || (p.team < kNoTeam && q.inUse && q.team == p.team);
      if (!mate) continue;
      p.alliances[j] = 1;
      p.netSlots[j] = 1;
      SetAlliedVictory(p, true);
      SetAlliedVictory(q, true);
    }
    // The loop above sets the flag even for a player alone, through the own entry. It is taken
    // back unless the team has at least two members; without a team the count is 0.
    if (Net_CountTeamMembers(p.team) < 2) SetAlliedVictory(p, false);
  }
}

int Net_CountTeamMembers(int team) {
  if (team < 0 || team >= kNoTeam) return 0;
  int count = 0;
  for (int i = 0; i < kPlayerSlots; ++i) count += CountsForTeams(Slot(i)) && Slot(i).team == team;
  return count;
}

void NetGui_ShowTeamIcons() {
  int listed = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (!Net_IsUsablePlayer(p)) continue;
    if (Launched() && (!Net_TakesPart(p) || InfoByte(p, kNetInfoLogo) == kNoLogo)) continue;
    // Before the launch a row is the slot itself. Afterwards the rows are packed: if slots 0 and 2
    // take part, they use rows 0 and 1.
    const int row = Launched() ? listed++ : i;
    int stage = 10;
    // Each team has two stages, the odd one for a single member: team 2 gives 5 with one player
    // and 4 with more. Stage 10 stands for no team.
    if (p.team < kNoTeam) stage = 2 * p.team + (Net_CountTeamMembers(p.team) == 1 ? 1 : 0);
    char name[24];
    std::snprintf(name, sizeof name, "TEAMICONS%d", row);
    Gui_SetButtonStage(Gui(), name, stage);
  }
  SetRefresh();
}

// Compares each team's size with the number of human and computer players. A lone player who has
// chosen a team therefore gives true, while one player without a team among others is enough for
// false.
bool Net_AllOnOneTeam() {
  int players = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (Net_IsUsablePlayer(p) && (Net_IsHuman(p) || IsComputer(p))) ++players;
  }
  for (int team = 0; team < kNoTeam; ++team)
    if (Net_CountTeamMembers(team) == players) return true;
  return false;
}
