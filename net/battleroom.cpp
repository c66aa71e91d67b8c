/*
 * Runs the multiplayer lobby panel: a row of gadgets for every player slot, the chat, the map and
 * the game rules. Opening the room fills the local player's info block, builds the rows and
 * broadcasts the block. After that the update step handles network messages, packs the slots,
 * follows the host's map and sliders, and redraws the rows when a refresh flag is set. The info
 * blocks are the shared state: rules are written to the host's block and joiners read them from
 * there. Starting or leaving only requests a front-end substate, which takes effect outside these
 * functions.
 */
#include "net/battleroom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/file.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "net/battleroomcontrols.h"
#include "net/gamesync.h"
#include "net/mapselect.h"
#include "net/messages.h"
#include "net/online.h"
#include "net/session.h"
#include "net/unittypesync.h"
#include "session/campaign.h"
#include "session/skirmish.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/messagelog.h"
#include "world/player.h"

namespace {

// The starting energy and metal when nothing else gives them, and the unit limits a game
// starts with.
constexpr int kBattleRoomStartResource = 1000;
constexpr int kUnitLimitLowest = 20, kUnitLimitHighest = 500;

GameState& Gs() { return *g_gameState; }
Player& Slot(int index) { return g_gameState->players[index]; }
GuiManager* Gui() { return &g_gameState->gui; }
BattleRoomState& Room() { return g_gameState->battleRoom; }
// The remainder keeps the result a valid index into the player array even when localPlayer holds a
// value past the last slot.
int LocalSlot() { return Gs().localPlayer % kPlayerSlots; }
bool RefreshWanted() { return (Gs().multiSetupFlags & kMultiSetupRefresh) || (Gs().screenFlags & kScreenRefresh); }
void SetRefresh() { Gs().multiSetupFlags |= kMultiSetupRefresh; }
// Both flags are dropped together because RefreshWanted answers true while either one is still
// set.
void ClearRefresh() {
  Gs().multiSetupFlags &= uint8_t(~kMultiSetupRefresh);
  Gs().screenFlags &= uint16_t(~kScreenRefresh);
}
bool RoomOnTop() { return Gui_IsTopPanel(Gui(), kBattleRoomFile) != 0; }
bool Locked() { return (Gs().cmdLineFlags & kCmdLineLock) != 0; }

uint16_t Options(const Player& p) { return Player_GetInfoWord(&p, kNetInfoOptions); }
void SetOption(Player& p, uint16_t bit, bool on) {
  Player_SetInfoWord(&p, kNetInfoOptions, uint16_t(on ? Options(p) | bit : Options(p) & ~bit));
}
bool IsReady(const Player& p) { return Options(p) & kOptionReady; }
bool IsWatcher(const Player& p) { return Options(p) & kOptionWatcher; }
// A player without an info block reads as zeros here. Its version is then 0.0, so
// NewerThanFirstRelease is false for it, and its logo and side are both 0.
uint8_t InfoByte(const Player& p, int offset) { return p.info ? p.info[offset] : 0; }
// A computer player run by another machine has the remote controller on this one, so it can be
// told from a remote human only by the controller byte in its info block.
bool IsComputer(const Player& p) {
  return p.controller == kControllerComputer ||
         (p.controller == kControllerRemote && InfoByte(p, kNetInfoController) == kNetInfoComputer);
}
// Above 1.1: the peer takes part in the checksum comparisons.
bool NewerThanFirstRelease(const Player& p) {
  // The minor number counts only under major 1: 1.1 gives false, 1.2 and 2.0 give true, and 0.9
  // gives false.
  const uint8_t major = InfoByte(p, kNetInfoVersion), minor = InfoByte(p, kNetInfoVersion + 1);
  return major > 1 || (major == 1 && minor > 1);
}

// Names of the template gadgets in the layout. The closing x stands for the slot digit:
// NetGui_BuildPlayerRows copies a template once per slot and overwrites that last character, and
// RowGadget later finds the copy by column name and digit.
const char* const kTemplates[] = {"PLAYERx", "READYx", "LOGOx", "SIDEx", "PINGx", "MEMx", "RESx", "ALLYx", "TEAMICONSx"};
const char* const kOptionSwitches[] = {"COMMANDER", "MAPPING", "LOSTYPE", "WATCHING", "CHEATING", "FIXEDLOC",
                                       "GAMEOPEN"};

Gadget* Gadgets() { return Gui()->top->gadgets; }
// The index of a row's gadget: the column's name and the slot digit.
int RowGadget(const char* column, int slot) {
  char name[kGadgetNameLength + 1];
  std::snprintf(name, sizeof name, "%s%d", column, slot);
  return Gui_FindGadget(Gadgets(), name);
}
// Gadget 0 is the panel's header, so an index of 0 or below means that no gadget was found and
// gives null.
Gadget* Record(int index) { return index > 0 ? &Gadgets()[index] : nullptr; }

void Show(int index, bool shown) { Gui_SetGadgetActiveByIndex(Gui(), index, shown ? 1 : 0); }
void Gray(int index, bool grayed) { Gui_SetGadgetGrayedByIndex(Gui(), index, grayed ? 1 : 0); }
void SetText(int index, const char* text) { Gui_SetGadgetTextByIndex(Gui(), index, text, 0); }
void SetColour(int index, uint32_t colour) {
  if (Gadget* g = Record(index)) g->colorf = colour;
}

// A button turned label keeps its name, position and text, 2 pixels lower.
void MakeLabel(Gadget& g) {
  if (g.kind != GADGET_BUTTON) return;
  char text[kGadgetTextLength];
  // The text is taken out before the label part is cleared and put back afterwards, so it survives
  // even where the two parts share storage. A gadget that is already a label has been turned away
  // above, so a second call does not lower it another 2 pixels.
  std::memcpy(text, g.button.text, sizeof text);
  text[sizeof text - 1] = '\0';
  std::memset(&g.label, 0, sizeof g.label);
  std::memcpy(g.label.text, text, sizeof text);
  g.ypos = int16_t(g.ypos + 2);
  g.kind = GADGET_LABEL;
  g.attribs |= 0x10;
}

void CopyMapIntoBlock(Player& p) {
  if (!p.info) return;
  // The whole field is cleared first, so that a shorter name leaves no remains of a longer one in
  // the block that is broadcast.
  std::memset(p.info + kNetInfoMapName, 0, kNetInfoMapNameSize);
  std::snprintf(reinterpret_cast<char*>(p.info + kNetInfoMapName), kNetInfoMapNameSize, "%s", Campaign_GetMissionName());
  Bytes_PutU32(p.info + kNetInfoMapChecksum, uint32_t(Campaign_GetMapChecksum()));
}

// The host's map name; a peer's block need not end it.
void HostMapName(const Player& host, char* name) {
  name[0] = '\0';
  if (!host.info) return;
  // One byte less than the field is copied and the end is set by hand, so name must have room for
  // kNetInfoMapNameSize bytes.
  std::memcpy(name, host.info + kNetInfoMapName, kNetInfoMapNameSize - 1);
  name[kNetInfoMapNameSize - 1] = '\0';
}

// An empty path and an empty file both count as a missing map.
bool MapFileExists() {
  const char* path = Campaign_GetFilePath(kCampaignSlotMap);
  return path && path[0] && File_GetSizeByName(path) > 0;
}

void ShowChat() {
  GuiManager* gui = Gui();
  BattleRoomState& room = Room();
  const Gadget* output = Gui_GetListBox(Gadgets(), "OUTPUT");
  const int lines = output->height / std::max(1, int(Gui_FontHeight()) + 2);
  PlayerMessageRing& ring = Gs().messages;
  // The number of messages between tail and head, with the ring size added so that it stays
  // positive after head has wrapped. In a ring of 10 with tail 8 and head 1 it is (1 + 10 - 8) %
  // 10 = 3.
  const int held = (ring.head + kMessageRingSize - ring.tail) % kMessageRingSize;
  // At most one message is dropped per call, so a backlog longer than the list box scrolls away
  // line by line over several refreshes instead of vanishing at once.
  if (held > lines) ring.tail = uint16_t((ring.tail + 1) % kMessageRingSize);
  int count = 0;
  size_t used = 0;
  if (room.chat) {
    // The list box is given the messages packed one after another, with a zero byte behind each.
    // Clearing the buffer provides those zero bytes, so only the text itself is copied below.
    std::memset(room.chat, 0, kBattleRoomChatSize);
    for (int k = ring.tail; k != ring.head; k = (k + 1) % kMessageRingSize) {
      const size_t n = strnlen(ring.entries[k].text, kMessageTextSize);
      // The 1 is for the closing zero. The first message that no longer fits ends the list, so the
      // newest ones are left out when the buffer is full.
      if (used + n + 1 > kBattleRoomChatSize) break;
      std::memcpy(room.chat + used, ring.entries[k].text, n);
      used += n + 1;
      ++count;
    }
  }
  Gui_SetListBoxItems(gui, "OUTPUT", room.chat, count, nullptr);
}

void ShowMap() {
  GuiManager* gui = Gui();
  const int mapName = Gui_FindGadget(Gadgets(), "MAPNAME");
  if (!Campaign_HasMissionName()) {
    SetColour(mapName, 12);
    SetText(mapName, Vks_Translate("NOT SELECTED"));
    return;
  }
  char shown[kGadgetTextLength];
  // The gadget still shows the name from the last refresh, as the new one is set at the end of
  // this function. The comparison therefore makes the chat message below go out once per map and
  // not at every refresh.
  const bool changed = !Gui_GetGadgetText(gui, "MAPNAME", shown) || std::strcmp(shown, Campaign_GetMapDisplayName()) != 0;
  if (NetGui_HasHostMap()) {
    SetColour(mapName, 0);
    Gui_SetGadgetActive(gui, "MAP", 1);
    Gui_SetGadgetGrayed(gui, "MAP", 0);
  } else {
    // The colour alternates between 12 and 0 every 30 ticks. The blinking keeps going because
    // NetGui_UpdateBattleRoom asks for a refresh in every step while the host's map is missing.
    SetColour(mapName, (Env_GetTicks() / 30) % 2 ? 12 : 0);
    if (changed) {
      Player& me = NetGui_LocalPlayer();
      Player_AddChatMessage(&me, Vks_Translate("does not have this map"), 4, nullptr);
      SetOption(me, kOptionReady, false);
      const int ready = RowGadget("READY", LocalSlot());
      if (ready > 0) Gui_SetButtonStatusByIndex(gui, ready, 0);
      Net_BroadcastPlayerInfo();
    }
    // The host keeps its map button even when the file is missing, so that it can still choose
    // another map.
    if (!NetGui_IsHost()) Gui_SetGadgetGrayed(gui, "MAP", 1);
  }
  SetText(mapName, Campaign_GetMapDisplayName());
}

// Computer players go under commander rule 2; watchers go when the host forbids watching.
// The rule is the host's: a joiner's own block may hold another one (from its online
// configuration), and a joiner sends away only its own computer players, the host the rest.
void EnforceHostRules() {
  bool changed = false;
  const bool hosting = NetGui_IsHost();
  if (((Options(NetGui_HostOrLocalPlayer()) & kOptionCommanderMask) >> kOptionCommanderShift) == 2) {
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& p = Slot(i);
      if (!p.inUse || !IsComputer(p) || !(hosting || Net_IsLocalPlayer(&p))) continue;
      // The player is not removed here: it gets a reason for leaving, and the slot is emptied
      // elsewhere. One broadcast at the end covers every change made in both loops.
      Net_SetLeaveReason(p.dpid, kLeaveNoComputers);
      changed = true;
    }
  }
  const int host = Net_FindHostPlayer();
  if (host < kPlayerSlots && !(Options(Slot(host)) & kOptionAllowWatching)) {
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& p = Slot(i);
      if (!p.info || !IsWatcher(p)) continue;
      SetOption(p, kOptionWatcher, false);
      // A watcher has no side of its own, so one turned back into a player begins with side 0.
      p.info[kNetInfoSide] = 0;
      changed = true;
    }
  }
  if (changed) Net_BroadcastPlayerInfo();
}

void ShowEmptyRow(int slot, bool myReady) {
  const Player& p = Slot(slot);
  const int player = RowGadget("PLAYER", slot);
  char text[48];
  if (p.controller == kSlotBlocked) std::snprintf(text, sizeof text, "[%s]", Vks_Translate("BLOCKED"));
  else std::snprintf(text, sizeof text, "%s", Vks_Translate("UNUSED"));
  SetText(player, text);
  Gui_FitGadgetText(Gui(), player);
  Gray(player, myReady);
  for (const char* column : {"LOGO", "SIDE", "TEAMICONS", "RES", "PING", "MEM"}) Show(RowGadget(column, slot), false);
  // The local player's own alliance button needs no hiding, since NetGui_BuildPlayerRows leaves it
  // inactive.
  if (slot != LocalSlot()) Show(RowGadget("ALLY", slot), false);
  const int ready = RowGadget("READY", slot);
  Gray(ready, true);
  Gui_SetButtonStatusByIndex(Gui(), ready, 0);
  Show(ready, false);
}

void ShowPlayerRow(int slot, bool myReady) {
  GuiManager* gui = Gui();
  const Player& p = Slot(slot);
  const Player& me = NetGui_LocalPlayer();
  const bool local = Net_IsLocalPlayer(&p);
  const bool human = Net_IsHuman(p);
  const bool remoteHuman = p.controller == kControllerRemote && human;
  char text[48];

  const int logo = RowGadget("LOGO", slot);
  const uint8_t logoIndex = InfoByte(p, kNetInfoLogo);
  // A peer's logo and side bytes are shown only within the buttons' stages.
  Gui_SetButtonStageByIndex(gui, logo, logoIndex <= 9 ? logoIndex : 0);
  // A player without a logo shows no button while the local player is still choosing; once the
  // local player is ready the button appears, grayed.
  Show(logo, logoIndex != kNoLogo || myReady);
  Gray(logo, myReady);

  const int player = RowGadget("PLAYER", slot);
  std::snprintf(text, sizeof text, "%.*s", kPlayerNameSize, p.name);
  SetText(player, text);
  Gui_FitGadgetText(gui, player);
  Gray(player, myReady);

  const int side = RowGadget("SIDE", slot);
  const int sideIndex = InfoByte(p, kNetInfoSide);
  // Stage 2 stands for watching and takes precedence over the side byte. A side number beyond the
  // loaded sides falls back to stage 0.
  Gui_SetButtonStageByIndex(gui, side, IsWatcher(p) ? 2 : sideIndex < Gs().gameData.sides.count ? sideIndex : 0);
  // Only the local player's own side can be changed, and only until that player is ready; the team
  // icon below follows the same rule.
  Gray(side, !(local && !myReady));
  Show(side, true);

  const int ally = RowGadget("ALLY", slot);
  if (slot != LocalSlot()) {
    // Two flags are packed into one stage number. With values of 0 or 1, the alliances entry alone
    // gives stage 1, the netSlots entry alone gives stage 2, and both give 3.
    Gui_SetButtonStageByIndex(gui, ally, me.alliances[slot] + 2 * me.netSlots[slot]);
    Show(ally, remoteHuman && !IsWatcher(p) && !IsWatcher(me));
    Gray(ally, myReady);
  }

  const int team = RowGadget("TEAMICONS", slot);
  Show(team, !IsWatcher(p));
  Gray(team, !(local && !myReady));

  const int res = RowGadget("RES", slot);
  if (human)
    std::snprintf(text, sizeof text, "%dx%d", Player_GetInfoWord(&p, kNetInfoDisplayWidth),
                  Player_GetInfoWord(&p, kNetInfoDisplayHeight));
  else
    std::snprintf(text, sizeof text, "n/a");
  SetText(res, text);
  Show(res, p.controller != kControllerComputer);
  if (p.controller == kControllerHuman) Gray(res, myReady);

  const int ping = RowGadget("PING", slot);
  if (remoteHuman)
    std::snprintf(text, sizeof text, "%d%s", p.roundTripTime,
                  NetGui_IsHost() && UnitSync_IsPlayerComplete(p.dpid) ? ":s" : "");
  else
    std::snprintf(text, sizeof text, "n/a");
  SetText(ping, text);
  Show(ping, true);

  const int mem = RowGadget("MEM", slot);
  const int memory = Player_GetInfoWord(&p, kNetInfoMemory);
  if (human) std::snprintf(text, sizeof text, "%d", memory);
  else std::snprintf(text, sizeof text, "n/a");
  SetText(mem, text);
  // Colour 12 marks a human player whose memory figure is below what the selected map needs.
  // Computer players have no figure and keep colour 0.
  SetColour(mem, human && memory < Campaign_GetMemoryNeed() ? 12 : 0);
  Show(mem, true);

  const int ready = RowGadget("READY", slot);
  Show(ready, true);
  Gui_SetButtonStatusByIndex(gui, ready, IsReady(p) ? 1 : 0);
  Gray(ready, !(p.inUse && p.controller == kControllerHuman));
}

// Keeps the lowest round trip time seen to a remote human in the host's block. With 120 stored, a
// best of 90 replaces it and updates the session description, while a later best of 100 changes
// nothing.
void StoreBestRoundTrip() {
  if (!NetGui_IsHost()) return;
  int best = -1;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (!p.inUse || p.controller != kControllerRemote || !Net_IsHuman(p)) continue;
    if (best < 0 || p.roundTripTime < best) best = p.roundTripTime;
  }
  Player& me = NetGui_LocalPlayer();
  const int stored = Player_GetInfoWord(&me, kNetInfoBestRoundTrip);
  // 0 is no figure yet: the first one is stored.
  if (best < 0 || (stored != 0 && best >= stored)) return;
  // The block holds the figure in 16 bits, so a longer time is cut to 65535 instead of wrapping to
  // a small one that would look excellent.
  Player_SetInfoWord(&me, kNetInfoBestRoundTrip, uint16_t(std::min(best, 0xFFFF)));
  Net_UpdateSessionDescription();
}

// The joiner's sliders and map follow the host.
void FollowHost() {
  const int hostSlot = Net_FindHostPlayer();
  if (NetGui_IsHost() || hostSlot >= kPlayerSlots) return;
  const Player& host = Slot(hostSlot);
  char name[kNetInfoMapNameSize];
  HostMapName(host, name);
  // An empty name means that the host has chosen no map yet; the joiner then keeps its own
  // selection. Case is ignored, so a difference in spelling alone does not load the map again.
  const bool otherMap = name[0] && !Text_EqualsNoCase(name, Campaign_GetMissionName());
  GuiManager* gui = Gui();
  if (RoomOnTop()) {
    if (otherMap) {
      Campaign_SelectMission(name);
      // The joiner's own block takes the new name and the checksum of its own copy of the map.
      CopyMapIntoBlock(NetGui_LocalPlayer());
    }
    // The slider counts from kMaxUnitsSliderOffset upwards, so the offset is taken off the host's
    // unit limit here.
    Options_SetSliderValue(gui, "MAXUNITS", Player_GetInfoWord(&host, kNetInfoUnitsPerPlayer) - kMaxUnitsSliderOffset);
    // The block holds starting metal and energy in hundreds: a word of 10 puts the slider at 1000.
    Options_SetSliderValue(gui, "METAL", Player_GetInfoWord(&host, kNetInfoStartMetal) * 100);
    Options_SetSliderValue(gui, "ENERGY", Player_GetInfoWord(&host, kNetInfoStartEnergy) * 100);
    NetGui_OnMaxUnitsSlider(gui, 0);
    NetGui_OnMetalSlider(gui, 0);
    NetGui_OnEnergySlider(gui, 0);
  } else if (Gui_IsTopPanel(gui, "VIEWMAP.GUI") && otherMap) {
    Campaign_SelectMission(name);
    NetGui_ShowMapInfo();
  }
}

// The host's start animation and START button.
void StepHostStart() {
  GuiManager* gui = Gui();
  Gui_SetGadgetGrayed(gui, "SYNCHING", 1);
  Gadget* start = Gui_FindGadgetRecord(Gadgets(), "battlestart");
  BattleRoomState& room = Room();
  const uint32_t now = Env_GetTicks();
  if (start && start->kind == GADGET_HOTAREA) {
    GadgetHotAreaPart& hot = start->hot;
    // Catches up on the frames that have come due, one for every 4 ticks. If the next frame was
    // due at tick 100 and it is now 109, the steps for 100, 104 and 108 are taken and the next is
    // due at 112. Frame 0 is at rest and does not advance here, and frame 8 is the last. The
    // signed difference stays right when the tick counter wraps.
    while (hot.hotFrame > 0 && hot.hotFrame < 8 && int32_t(now - room.nextAnimationTime) >= 0) {
      ++hot.hotFrame;
      Gui_RequestRedraw(gui);
      SetRefresh();
      room.nextAnimationTime += 4;
      if (hot.hotFrame == 4) Sound_PlayByName("Panel");
    }
    const int frames = hot.hotArt ? hot.hotArt->frameCount : 0;
    // Asks for another refresh while the animation is running, because this function is reached
    // only through a refresh.
    if (hot.hotFrame >= 1 && hot.hotFrame <= frames - 2) SetRefresh();
  }
  const bool allReady = Net_AllPlayersReady() != 0;
  const int startIndex = Gui_FindGadget(Gadgets(), "START");
  if (allReady) {
    SetRefresh();
    if (start && start->kind == GADGET_HOTAREA) {
      // The animation starts the first time everyone is found ready. Later passes find a frame
      // above 0, so neither the start nor its sound is repeated.
      if (start->hot.hotFrame == 0) {
        start->hot.hotFrame = 1;
        room.nextAnimationTime = now;
        Sound_PlayByName("Options");
      }
      start->hot.hotFlags &= ~1;
    }
    if (Gadget* g = Record(startIndex); g && g->colorf != now % 32) {
      // The label runs through colours 0 to 31, one per tick, for as long as everyone is ready.
      g->colorf = now % 32;
      Gui_RequestRedraw(gui);
    }
  }
  const bool complete = UnitSync_IsComplete() != 0;
  // The button has two conditions: it is visible once the unit type exchange is complete, and can
  // be pressed once all players are ready. Until the exchange is complete, SYNCHING is shown in
  // its place.
  Gray(startIndex, !allReady);
  Show(startIndex, complete);
  Gui_SetGadgetActive(gui, "SYNCHING", complete ? 0 : 1);
}

// Every player's program version over its logo, in GUI font slot 1.
void DrawVersions() {
  GuiManager* gui = Gui();
  Surface* surface = Gadgets()[0].header.surface;
  if (!surface) return;
  AnmFile* saved = gui->currentFont;
  // The text calls below take no font, so the font is switched for the whole loop and must be put
  // back before returning, or the rest of the interface would be drawn with slot 1.
  gui->currentFont = gui->fonts[1];
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Slot(slot);
    const int logo = RowGadget("LOGO", slot);
    if (p.controller == kControllerNone || p.controller == kSlotBlocked || logo <= 0) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%i.%i", InfoByte(p, kNetInfoVersion), InfoByte(p, kNetInfoVersion + 1));
    const Gadget& g = Gadgets()[logo];
    // Centres the text on the logo button: a button 40 wide at x 100 with text 16 wide gives 100 +
    // (40 - 16) / 2 = 112.
    const int x = g.xpos + (g.width - Gui_TextWidth(text)) / 2;
    const int y = g.ypos + (g.height - Gui_FontHeight()) / 2;
    Gui_DrawText(surface, text, x, y, g.width, 0);
  }
  gui->currentFont = saved;
}

void SetUpSlider(const char* name, int maximum, GadgetValueCallback callback, int value) {
  Gadget* slider = Gui_GetSlider(Gadgets(), name);
  // The maximum is stored as the value for the callback, and the direct call at the end passes the
  // same number, so the callback has run once before the user touches the slider.
  slider->slider.callbackValue = maximum;
  slider->slider.changeCallback = callback;
  Options_SetSliderValue(Gui(), name, value);
  callback(Gui(), maximum);
}

// Without an online configuration the host's block takes the multiplayer rules of the options.
void HostOptionsFromRules(Player& me) {
  const GameRules& rules = Gs().gameRules;
  SetOption(me, kOptionMapping, rules.mapping != 0);
  SetOption(me, kOptionLineOfSight, rules.lineOfSight != 0);
  SetOption(me, kOptionLosType, rules.losType != 0);
  SetOption(me, kOptionFixedLocations, Gs().skirmishInfo && Gs().skirmishInfo->location);
  // The rule is brought within 0 to 3 before it is shifted into place, so a value of 7 from the
  // settings becomes 3. The other option bits are kept.
  const uint16_t rule = uint16_t(std::clamp(rules.commanderDeath, 0, 3) << kOptionCommanderShift);
  Player_SetInfoWord(&me, kNetInfoOptions, uint16_t((Options(me) & ~kOptionCommanderMask) | (rule & kOptionCommanderMask)));
}

}  // namespace

// Puts a loaded online configuration into the local player's block. A figure of 0 means that the
// configuration does not give it: the option then keeps its present value, and starting energy and
// metal take the default. The lock is the exception and is set or cleared every time.
void NetGui_ApplyOnlineConfig(const OnlineConfig& c, int* startEnergy, int* startMetal) {
  GameState& gs = Gs();
  Player& me = NetGui_LocalPlayer();
  gs.cmdLineFlags = uint16_t(c.lockOptions ? gs.cmdLineFlags | kCmdLineLock : gs.cmdLineFlags & ~kCmdLineLock);
  if (c.maxUnits) {
    // A figure from a file: kept within the unit limits the game starts with.
    const uint16_t units = uint16_t(std::clamp(c.maxUnits, kUnitLimitLowest, kUnitLimitHighest));
    Player_SetInfoWord(&me, kNetInfoUnitsPerPlayer, units);
    gs.settings.battleRoomUnitLimit = units;
  }
  // The configuration counts the commander rules from 1, the game from 0: a 3 becomes rule 2,
  // under which computer players are sent away. Other values leave the rule alone.
  if (c.commanderRule >= 1 && c.commanderRule <= 3) {
    const int rule = c.commanderRule - 1;
    gs.gameRules.commanderDeath = rule;
    gs.settings.commanderDeathRule = rule;
    Player_SetInfoWord(&me, kNetInfoOptions,
                       uint16_t((Options(me) & ~kOptionCommanderMask) | (rule << kOptionCommanderShift)));
  }
  *startEnergy = c.startEnergy ? c.startEnergy : kBattleRoomStartResource;
  *startMetal = c.startMetal ? c.startMetal : kBattleRoomStartResource;
  // Three choices are spread over two bits: 1 sets line of sight with the type bit, 2 sets it
  // without, and 3 turns line of sight off and leaves the type bit as it was.
  if (c.lineOfSight == 1 || c.lineOfSight == 2) {
    SetOption(me, kOptionLineOfSight, true);
    SetOption(me, kOptionLosType, c.lineOfSight == 1);
  } else if (c.lineOfSight == 3) {
    SetOption(me, kOptionLineOfSight, false);
  }
  // The numbering differs between the switches: cheating and watching are on at 2, fixed start and
  // mapping at 1.
  if (c.cheating) SetOption(me, kOptionCheating, c.cheating == 2);
  if (c.fixedStart) SetOption(me, kOptionFixedLocations, c.fixedStart == 1);
  if (c.mapping) SetOption(me, kOptionMapping, c.mapping == 1);
  if (c.watching) SetOption(me, kOptionAllowWatching, c.watching == 2);
}

Player& NetGui_LocalPlayer() { return Slot(LocalSlot()); }

// Falls back to the local player while no host is known, so callers get a valid player at any
// time.
Player& NetGui_HostOrLocalPlayer() {
  const int host = Net_FindHostPlayer();
  return host < kPlayerSlots ? Slot(host) : NetGui_LocalPlayer();
}

bool NetGui_IsHost() { return Player_GetInfoWord(&NetGui_LocalPlayer(), kNetInfoFlags) & kNetInfoHostBit; }

bool NetGui_HasHostMap() {
  if (!Campaign_HasMissionName() || !MapFileExists()) return false;
  const Player& host = NetGui_HostOrLocalPlayer();
  // Without a version above 1.1 or without a block there is no checksum to compare, and having the
  // map file is enough.
  if (!NewerThanFirstRelease(host) || !host.info) return true;
  return Bytes_GetS32(host.info + kNetInfoMapChecksum) == Campaign_GetMapChecksum();
}

void NetGui_OpenBattleRoom() {
  GameState& gs = Gs();
  GuiManager* gui = Gui();
  BattleRoomState& room = Room();
  room.rowsBuilt = 0;
  // No real player count equals -1, so the first refresh updates the session description.
  room.lastPlayerCount = -1;
  SetRefresh();
  std::memset(gs.netMessages.slotTable, 0, sizeof gs.netMessages.slotTable);

  Player& me = NetGui_LocalPlayer();
  const bool host = NetGui_IsHost();
  if (host) gs.settings.battleRoomUnitLimit = gs.settings.configuredUnitLimit;
  Player_SetInfoWord(&me, kNetInfoDisplayWidth, uint16_t(gs.settings.displayModeWidth));
  Player_SetInfoWord(&me, kNetInfoDisplayHeight, uint16_t(gs.settings.displayModeHeight));

  GuiPanel* panel = Gui_OpenPanel(gui, kBattleRoomFile, 0);
  if (!panel) return;
  panel->handler = NetGui_BattleRoomHandler;
  FrontEnd_SetBackground("battleroom", 0, 1, 0);
  // Recorded before any rows are appended: NetGui_BuildPlayerRows cuts the gadget list back to
  // this count, so that building again replaces the rows instead of adding a second set.
  room.loadedGadgets = panel->gadgets[0].header.count;

  Gui_GetTextInput(Gadgets(), "MESSAGE")->input.maxchars = 127;
  if (!host) Gui_SetButtonLabel(gui, "MAP", Vks_Translate("View Map"));
  int startEnergy = kBattleRoomStartResource, startMetal = kBattleRoomStartResource;
  // A joiner with an online configuration applies it to its own block as well; the option rules
  // are taken by a host alone.
  if (Online_IsConfigLoaded()) NetGui_ApplyOnlineConfig(Online_GetConfig(), &startEnergy, &startMetal);
  else if (host) HostOptionsFromRules(me);
  for (const char* name : kOptionSwitches) Gui_SetGadgetGrayed(gui, name, !host || Locked());
  NetGui_ShowOptionStages();

  // Releases the buffer of a room that was opened before. If the new allocation fails, chat is
  // null and ShowChat shows an empty list.
  std::free(room.chat);
  room.chat = static_cast<char*>(std::calloc(1, kBattleRoomChatSize));

  char text[16];
  const int memory = Player_GetInfoWord(&me, kNetInfoMemory);
  std::snprintf(text, sizeof text, "%d", memory);
  Gui_SetGadgetText(gui, "MEMx", text, 0);
  Gui_SetGadgetColour(gui, "MEMx", memory < Campaign_GetMemoryNeed() ? 12 : 0);

  UnitSync_Create(host);
  const bool complete = UnitSync_IsComplete() != 0;
  Gui_SetGadgetActive(gui, "START", complete);
  Gui_SetGadgetGrayed(gui, "START", !(host && Net_AllPlayersReady() && complete));
  Gui_SetGadgetActive(gui, "RESTRICTIONS", 1);

  Gui_SetListBoxItems(gui, "OUTPUT", room.chat, 0, nullptr);
  Gui_SetGadgetText(gui, "METALTEXT", "0", 0);
  Gui_SetGadgetText(gui, "ENERGYTEXT", "0", 0);
  SetUpSlider("METAL", kResourceSliderMaximum, NetGui_OnMetalSlider, startMetal);
  // A unit limit below the slider's offset gives 0 and not a negative slider range.
  const int units = std::max(0, int(gs.settings.battleRoomUnitLimit) - kMaxUnitsSliderOffset);
  SetUpSlider("MAXUNITS", units, NetGui_OnMaxUnitsSlider, units);
  for (const char* name : {"MAXUNITS", "ENERGY", "METAL"}) Gui_SetGadgetGrayed(gui, name, !host || Locked());
  SetUpSlider("ENERGY", kResourceSliderMaximum, NetGui_OnEnergySlider, startEnergy);

  Campaign_Create(kGameTypeMultiplayer);
  Campaign_SelectFirstMap(1);
  // The configured map replaces the first map just selected. Both selections must come before
  // CopyMapIntoBlock, or the broadcast block would name the wrong map.
  if (host && Online_IsConfigLoaded() && Online_GetConfig().mapName[0]) Campaign_SelectMission(Online_GetConfig().mapName);
  CopyMapIntoBlock(me);
  Net_BroadcastPlayerInfo();

  Gui_SetFocusByName(gui, "MESSAGE");
  // The templates themselves stay hidden; the copies made next are switched on one by one.
  for (const char* name : kTemplates) Gui_SetGadgetActive(gui, name, 0);
  NetGui_BuildPlayerRows();
  NetGui_ShowTeamIcons();
  NetGui_RefreshBattleRoom();
  FrontEnd_ShadowLabels();

  if (Gadget* start = Gui_FindGadgetRecord(Gadgets(), "battlestart"); start && start->kind == GADGET_HOTAREA) {
    AnmFile* art = Gadgets()[0].header.panelArt;
    start->hot.hotArt = art ? Anm_FindSequence(art, "battlestart") : nullptr;
    start->hot.hotFrame = 0;
    start->hot.hotFlags |= 1;
    start->active = 1;
  }
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  // Last, so that the message box stands over the finished room.
  if (!Campaign_HasMissionName()) Gui_MessageBox(gui, "Could not find the multiplayer map!!", 300, 1, 0);
}

void NetGui_BuildPlayerRows() {
  GuiManager* gui = Gui();
  Gadget* gadgets = Gadgets();
  BattleRoomState& room = Room();
  gadgets[0].header.count = int16_t(room.loadedGadgets);
  const int mine = LocalSlot();
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const bool local = Net_IsLocalPlayer(&Slot(slot));
    for (const char* name : kTemplates) {
      Gadget* model = Gui_FindGadgetRecord(gadgets, name);
      if (!model) Env_FatalError("Error in GUI layout");
      Gadget copy = *model;
      const int index = Gui_AppendGadget(gui, GadgetKind(copy.kind));
      // When the gadget list is full, the function returns with rowsBuilt still 0.
      // NetGui_RefreshBattleRoom then leaves the unfinished rows alone, and a later refresh tries
      // to build them again.
      if (index <= 0) return;
      // For slot 3 the copy of "PLAYERx" becomes "PLAYER3", placed three row steps below the
      // template.
      copy.name[std::strlen(copy.name) - 1] = char('0' + slot);
      copy.ypos = int16_t(copy.ypos + kBattleRoomRowStep * slot);
      copy.assoc = 0;
      copy.active = 1;
      copy.gadgetFlags &= uint16_t(~1u);  // the art stays the template's own
      Gadget& g = gadgets[index];
      g = copy;
      // A template that is already a label needs nothing more; the cases below set up buttons.
      if (g.kind == GADGET_LABEL) continue;
      const std::string_view column(name, std::strlen(name) - 1);
      if (column == "PLAYER") {
        if (slot == mine) {
          MakeLabel(g);
          g.attribs = 1;
        } else {
          g.attribs = 0x8000;
        }
      } else if (column == "READY") {
        if (slot != mine) {
          g.button.grayed |= 1;
          g.button.status = 0;
        }
      } else if (column == "LOGO") {
        g.active = local ? 1 : 0;
      } else if (column == "SIDE") {
        if (!local) g.button.grayed |= 1;
        g.active = 0;
      } else if (column == "RES") {
        if (slot != mine) MakeLabel(g);
        if (Slot(slot).inUse && Slot(slot).controller == kControllerComputer) g.active = 0;
      } else if (column == "ALLY") {
        if (slot == mine) g.active = 0;
      } else if (column == "TEAMICONS") {
        g.active = 0;
        g.button.stage = 10;
      } else {
        MakeLabel(g);  // PING, MEM
      }
    }
  }
  if (Gadget* me = Record(RowGadget("PLAYER", mine))) MakeLabel(*me);
  char ready[kGadgetNameLength + 1];
  std::snprintf(ready, sizeof ready, "READY%d", mine);
  Gui_SetQuickKey(gui, ready, 'R');
  GadgetHeaderPart& header = gadgets[0].header;
  std::snprintf(header.crdefault, sizeof header.crdefault, "%s", ready);
  room.rowsBuilt = 1;
}

// Moves players down into empty slots until no gap is left below a player, one move per pass.
// Blocked slots stay where they are: with a player in 0, nothing in 1, a block in 2 and a player
// in 3, the player moves from 3 to 1 and slot 3 becomes empty.
void NetGui_CompactSlots() {
  GameState& gs = Gs();
  for (;;) {
    int free = -1, above = -1;
    for (int i = 0; i < kPlayerSlots && above < 0; ++i) {
      const Player& p = Slot(i);
      if (free < 0 && !Net_IsUsablePlayer(p) && p.controller != kSlotBlocked) free = i;
      else if (free >= 0 && Net_IsUsablePlayer(p)) above = i;
    }
    if (above < 0) return;
    // The whole records trade places, so a Player reference taken before this call may mean
    // another player afterwards.
    std::swap(Slot(free), Slot(above));
    Player& vacated = Slot(above);
    vacated.controller = kControllerNone;
    vacated.inUse = 0;
    vacated.dpid = -1;
    vacated.playerNumber = kNoPlayer;
    vacated.leaveReason = 0;
    // Alliances are kept per slot: every player's entries follow the moved player.
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& p = Slot(i);
      std::swap(p.alliances[free], p.alliances[above]);
      std::swap(p.netSlots[free], p.netSlots[above]);
    }
    // The local and the focus player are kept as slot numbers, so they must follow the move or
    // they would point at the vacated slot.
    if (gs.localPlayer == above) gs.localPlayer = uint8_t(free);
    if (gs.focusPlayer == above) gs.focusPlayer = uint8_t(free);
    // Player numbers are made equal to the slot numbers again; slots marked kNoPlayer stay
    // unnumbered.
    for (int i = 0; i < kPlayerSlots; ++i)
      if (Slot(i).playerNumber != kNoPlayer) Slot(i).playerNumber = uint8_t(i);
  }
}

void NetGui_RefreshBattleRoom() {
  GuiManager* gui = Gui();
  if (!RoomOnTop() || !Room().rowsBuilt) return;
  const bool myReady = IsReady(NetGui_LocalPlayer());
  ShowChat();
  NetGui_ShowOptionStages();
  ShowMap();
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Net_IsLocalPlayer(&Slot(i))) SetOption(Slot(i), kOptionReady, myReady);
  // The host's rules and the team alliances come before the rows, which display the watcher, side
  // and alliance values these calls may change.
  EnforceHostRules();
  Net_ApplyTeamAlliances();
  // The icons ask for a refresh for their other callers; here the refresh is under way.
  const uint8_t flags = Gs().multiSetupFlags;
  NetGui_ShowTeamIcons();
  Gs().multiSetupFlags = uint8_t((Gs().multiSetupFlags & ~kMultiSetupRefresh) | (flags & kMultiSetupRefresh));
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Slot(slot);
    if (Net_IsUsablePlayer(p) || (p.inUse && IsWatcher(p))) ShowPlayerRow(slot, myReady);
    else ShowEmptyRow(slot, myReady);
  }
  Gui_RequestRedraw(gui);
  StoreBestRoundTrip();
}

void NetGui_UpdateBattleRoom() {
  GameState& gs = Gs();
  GuiManager* gui = Gui();
  BattleRoomState& room = Room();
  ++gs.clock.gameTime;
  // Without the host's map a refresh is asked for in every step, which also repeats the check for
  // the map file.
  if (Net_ProcessMessages() > 0 || !NetGui_HasHostMap()) SetRefresh();
  // The local player has been given a reason to leave, by itself or by others. Panels lying over
  // the room are closed first, then the room, and nothing else is done in this step.
  if (NetGui_LocalPlayer().leaveReason) {
    gs.frontEnd.requestedSubState = kFrontEndBack;
    while (Gui_IsPanelOpen(gui) && !RoomOnTop()) Gui_ClosePanel(gui);
    if (RoomOnTop()) Gui_ClosePanel(gui);
    return;
  }
  if (RoomOnTop()) SetColour(Gui_FindGadget(Gadgets(), "PLAYER0"), 24);
  // The rows are brought up to date while the room is on top; under another panel the
  // refresh waits.
  if (RefreshWanted() && (RoomOnTop() || Gui_IsTopPanel(gui, "VIEWMAP.GUI"))) {
    // Slots are packed before anything reads them in this refresh, so that the rows are filled
    // from the final order.
    if (room.rowsBuilt) NetGui_CompactSlots();
    else if (RoomOnTop()) NetGui_BuildPlayerRows();
    if (gs.playerCount != room.lastPlayerCount) {
      room.lastPlayerCount = gs.playerCount;
      Net_UpdateSessionDescription();
    }
    FollowHost();
    if (RoomOnTop()) {
      // Cleared before the host's step and not after it: a refresh that StepHostStart asks for
      // then remains set for the next update and keeps the animation running.
      ClearRefresh();
      if (NetGui_IsHost()) StepHostStart();
      NetGui_RefreshBattleRoom();
      Gui_RequestRedraw(gui);
    }
  }
  if (RoomOnTop()) DrawVersions();
  UnitSync_Step();
  const uint32_t now = Env_GetTicks();
  // The next heartbeat is counted from now, so a long pause is followed by one heartbeat and not
  // by a burst of late ones.
  if (int32_t(now - room.nextKeepAlive) >= 0) {
    room.nextKeepAlive = now + kHeartbeatUnits;
    Net_LobbyHeartbeat();
  }
}

// Checks that the game can start, then hands over to the front end. A failed check uses up the
// button press and returns before any option is changed, so the room stays open.
void NetGui_StartGame() {
  GameState& gs = Gs();
  GuiManager* gui = Gui();
  Sound_PlayByName("BigButton");
  if (Net_AllOnOneTeam()) {
    Gui_ConsumeActivation(gui);
    Gui_MessageBox(gui, "Can not start game with all players on the same team.", 200, 1, 0);
    return;
  }
  if (!Campaign_HasMissionName()) {
    Gui_ConsumeActivation(gui);
    Sound_PlayByName("Multi");
    NetGui_OpenMapSelection();
    return;
  }
  Player& me = NetGui_LocalPlayer();
  // Remote watchers are sent away when the host's options forbid watching, before the start is
  // announced.
  if (!(Options(me) & kOptionAllowWatching)) {
    for (int i = 0; i < kPlayerSlots; ++i) {
      const Player& p = Slot(i);
      if (p.inUse && p.controller == kControllerRemote && IsWatcher(p)) Net_SetLeaveReason(p.dpid, kLeaveNoWatching);
    }
  }
  gs.frontEnd.requestedSubState = kBattleRoomStartRequest;
  // The started bit must be in the block before the session description is updated, so that the
  // description can take account of it.
  SetOption(me, kOptionStarted, true);
  Net_UpdateSessionDescription();
  const uint16_t o = Options(me);
  // The reverse of HostOptionsFromRules: the options settled in the room become the rules of the
  // game and are saved with the settings.
  gs.gameRules.lineOfSight = (o & kOptionLineOfSight) ? 1 : 0;
  gs.gameRules.losType = (o & kOptionLosType) ? 1 : 0;
  gs.gameRules.commanderDeath = (o & kOptionCommanderMask) >> kOptionCommanderShift;
  if (gs.skirmishInfo) gs.skirmishInfo->location = (o & kOptionFixedLocations) ? 1 : 0;
  gs.gameRules.mapping = (o & kOptionMapping) ? 1 : 0;
  Settings_Save();
  gs.settings.difficulty = 2;  // for this game only: set after saving
}

// Marks the local players as leaving and requests the way back. The panel is not closed here:
// NetGui_UpdateBattleRoom does that when it finds the reason.
void NetGui_LeaveBattleRoom() {
  Sound_PlayByName("Previous");
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    // A reason that is already set is kept, so being sent away is not turned into quitting.
    if (Net_IsLocalPlayer(&p) && !p.leaveReason) Net_SetLeaveReason(p.dpid, kLeaveQuit);
  }
  Gs().frontEnd.requestedSubState = kFrontEndBack;
}

void NetGui_CloseBattleRoom() {
  BattleRoomState& room = Room();
  std::free(room.chat);
  // Null marks the buffer as gone; the next opening frees the pointer again, which does nothing
  // for null.
  room.chat = nullptr;
  room.rowsBuilt = 0;
  Net_ApplyTeamAlliances();
}
