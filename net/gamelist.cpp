/*
 * Runs two menu panels, the list of network sessions and the form for hosting a new one, and keeps
 * the session list as text, one buffer per column. A refresh enumerates sessions into g_list,
 * unpacks each one's four user words into facts and writes them as lines that share one index with
 * the entries. Selecting a line sets the buttons and password field; activating one checks the
 * session, stores the player's input in the game state and requests a front-end sub-state. The two
 * panels replace each other, and an address preset in the online configuration can lead straight
 * to the form.
 */
#include "net/gamelist.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/cmdline.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "graphics/surface.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/online.h"
#include "net/reporter.h"
#include "net/session.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"

namespace {

constexpr char kListPanel[] = "SELGAME.GUI";
constexpr char kNewGamePanel[] = "NEWMULTI.GUI";
// Byte offset of the password within a player's info block; the field takes kPasswordSize bytes,
// the ending NUL included.
constexpr int kNetInfoPassword = 128;
constexpr int kPasswordSize = 11;
// The masks from here to kClosedBit, and kCommanderShift, apply to the options word, the upper
// half of user[0].
constexpr uint16_t kPlayerCountBits = 0x000F;
constexpr uint16_t kStartedBit = 0x0010;
constexpr uint16_t kWatchAllowedBit = 0x0080;
constexpr uint16_t kMappingBit = 0x0100;
constexpr uint16_t kLineOfSightBit = 0x0200;
constexpr uint16_t kClosedBit = 0x8000;
// Tested on the flags word (low half of user[1]), not on options, where bit 0 belongs to the
// player count.
constexpr uint16_t kSessionPasswordBit = 0x0001;
constexpr int kCommanderShift = 11;
constexpr int kMapNameMax = 127;

// The columns in buffer order; the last holds the memory sizes and is not shown.
const char* const kColumns[kColumnCount] = {"GAMENAME", "PLAYERS",  "MAPNAME", "STATUS", "METAL",
                                            "ENERGY",   "PING",     "COMMANDER", "FULLMAP", "LOS",
                                            nullptr,    nullptr,    nullptr,  nullptr,  nullptr};
// Its name in kColumns is null, so NetGui_ColumnLine cannot find it and the loops up to
// kShownColumns stop just before it.
constexpr int kMemoryColumn = 10;
constexpr int kShownColumns = 10;

// Line i of each column describes entries[i]. The entries vector may be longer than count, because
// it doubles as the buffer the enumeration writes into; only the first count entries are real
// sessions.
struct GameList {
  std::vector<NetSessionEntry> entries;
  std::vector<char> columns[kColumnCount];
  int used[kColumnCount] = {};
  int count = 0;
};
GameList g_list;

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &g_gameState->gui; }
// The modulo keeps an out-of-range localPlayer inside the player array.
Player& Local() { return Gs().players[Gs().localPlayer % kPlayerSlots]; }
void RequestSub(uint8_t sub) { Gs().frontEnd.requestedSubState = sub; }

// Assigning a fresh list also drops the buffers, so entries and columns must be allocated again
// before the next refresh.
void FreeList() { g_list = GameList{}; }


// Appends one line to a column, cut to 127 characters: twenty of them always fit.
void AppendLine(int column, const char* text) {
  std::vector<char>& buffer = g_list.columns[column];
  int& used = g_list.used[column];
  // One byte is held back for the NUL. With 50 bytes left the text is cut to 49; with one byte
  // left nothing is written.
  const int room = std::min(kColumnSize - used - 1, kMapNameMax);
  if (room <= 0) return;
  const int n = int(std::min<size_t>(std::strlen(text), size_t(room)));
  std::memcpy(buffer.data() + used, text, size_t(n));
  // Empty text still stores its NUL and takes up a line, which keeps later lines level with their
  // entries.
  buffer[size_t(used + n)] = '\0';
  used += n + 1;
}

// A text from another machine made fit for one line of a list: control characters become
// blanks so that no line can split or end early.
std::string Printable(const char* text, size_t size) {
  // strnlen bounds the read, so a field that fills its whole size without a NUL is not overrun.
  // Replacement is one for one, so character positions stay put.
  std::string out(text, strnlen(text, size));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

const char* StatusText(const NetSessionFacts& f) {
  // Only a lower major version is marked here; Join refuses a higher one as well. The order
  // matters: a session both closed and started shows "Lock".
  if (f.versionMajor < Gs().header.versionMajor) return "VER!";
  if (f.options & kClosedBit) return "Lock";
  if (f.options & kStartedBit) return "Play";
  return "Open";
}

// The map name of the column: upper-cased and translated outside English.
std::string MapColumnText(const std::string& map) {
  const char* language = Main_GetLanguage();
  // An unset language counts as English, and the name is then returned unchanged.
  if (!language || Text_EqualsNoCase(language, "english")) return map;
  std::string upper = map;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return Printable(Vks_Translate(upper.c_str()), kMapNameMax);
}

// Needs the column buffers allocated and their used counts reset, as NetGui_ListSessions does.
// Each session must append exactly one line to each filled column, or the shared line index
// breaks.
void FillColumns(int count) {
  char text[64];
  for (int i = 0; i < count; ++i) {
    const NetSessionEntry& e = g_list.entries[size_t(i)];
    const NetSessionFacts f = NetGui_ReadSessionFacts(e);
    const std::string name = Printable(e.name, sizeof e.name - 1);
    // The session name packs two fields by position: characters 0 to 15 are the game name, and up
    // to 15 from position 16 are the map name. A shorter name leaves the map column blank.
    AppendLine(0, name.substr(0, 16).c_str());
    // Options 0x0013 with maxPlayers 10 gives "3/10", and the started bit in the same word makes
    // the status "Play".
    std::snprintf(text, sizeof text, "%d/%u", f.options & kPlayerCountBits, unsigned(e.maxPlayers));
    AppendLine(1, text);
    AppendLine(2, MapColumnText(TrimRight(name.size() > 16 ? name.substr(16, 15) : "")).c_str());
    AppendLine(3, Vks_Translate(StatusText(f)));
    // Resources travel in hundreds: a stored 10 is shown as "1000". The largest 16-bit value gives
    // 6553500, which fits the unsigned product.
    std::snprintf(text, sizeof text, "%u", unsigned(f.metal) * 100u);
    AppendLine(4, text);
    std::snprintf(text, sizeof text, "%u", unsigned(f.energy) * 100u);
    AppendLine(5, text);
    std::snprintf(text, sizeof text, "%u", unsigned(f.roundTrip));
    AppendLine(6, text);
    static const char* const kCommander[4] = {"No", "Yes", "DM", ""};
    // Two bits select the text: options 0x1000 shifted by 11 gives 2, hence "DM". The mask keeps
    // the index within the four entries.
    AppendLine(7, Vks_Translate(kCommander[(f.options >> kCommanderShift) & 3]));
    AppendLine(8, Vks_Translate(f.options & kMappingBit ? "Blk" : "Gray"));
    // The bit is inverted for display: set means "No".
    AppendLine(9, Vks_Translate(f.options & kLineOfSightBit ? "No" : "Yes"));
    std::snprintf(text, sizeof text, "%u", unsigned(f.memory));
    AppendLine(kMemoryColumn, text);
  }
}

// The box that stays up while the enumeration blocks.
void ShowWaitingBox(GuiManager* gui) {
  const int kind = NetGui_GetProviderKind();
  const bool quick = kind == kProviderTcpIp || kind == kProviderIpx;
  Gui_MessageBox(gui, quick ? "Updating..." : "Connecting  (ESC to abort)", 150, 0, 1);
  Surface* offscreen = Gs().offscreen;
  // Without an offscreen surface the box is open but not drawn here; the caller closes it either
  // way.
  if (!offscreen) return;
  Gui_BlitPanels(gui, offscreen, nullptr);
  Gfx_SetDrawTarget(offscreen);
  Gfx_UpdateScreen();
  Gfx_UpdateScreen();
}

// The entry of a column list's selected line, or null.
const NetSessionEntry* SelectedEntry(const Gadget* list) {
  const int line = list ? list->list.selected : -1;
  // Checked against count rather than the vector's size, since blank entries may follow the real
  // ones.
  return line >= 0 && line < g_list.count ? &g_list.entries[size_t(line)] : nullptr;
}

bool IsColumnList(const Gadget* gadgets, int index) {
  // Index 0 is the panel's own record, which holds the gadget count, so real gadgets start at 1.
  if (index < 1 || gadgets[index].kind != GADGET_LISTBOX) return false;
  for (int c = 0; c < kShownColumns; ++c)
    if (Gui_IsGadgetNamed(gadgets, index, kColumns[c])) return true;
  return false;
}

void SetWatcher(bool watcher) {
  Player& p = Local();
  const uint16_t options = Player_GetInfoWord(&p, kNetInfoOptions);
  Player_SetInfoWord(&p, kNetInfoOptions,
                     watcher ? uint16_t(options | kNetInfoWatcherBit) : uint16_t(options & ~kNetInfoWatcherBit));
}

// Clears all 11 bytes before copying at most 10, so the stored password stays NUL-ended and
// nothing of a longer earlier one remains. Does nothing while the player has no info block.
void SetBlockPassword(const char* text) {
  Player& p = Local();
  if (!p.info) return;
  std::memset(p.info + kNetInfoPassword, 0, kPasswordSize);
  std::memcpy(p.info + kNetInfoPassword, text, strnlen(text, kPasswordSize - 1));
}

// Reads from the top panel, so it must run before that panel is closed.
void ReadNickname(GuiManager* gui) {
  char text[kGadgetTextLength] = {};
  Gui_GetGadgetText(gui, "NICKNAME", text);
  Text_CopyCut(Gs().nickname, sizeof Gs().nickname, text);
}

void KeyboardOn(GuiManager* gui, const char* name) {
  Gui_SetFocusByName(gui, name);
  Gui_StartTextInput(gui, Gui_FindGadget(gui->top->gadgets, name));
}

// Joining or watching the session selected in "GAMENAME"; the list stays open (the activation
// consumed) unless the front end is asked to join.
void Join(GuiManager* gui, bool watch) {
  const NetSessionEntry* entry = SelectedEntry(Gui_GetListBox(gui->top->gadgets, "GAMENAME"));
  if (!entry) {
    Gui_ConsumeActivation(gui);
    return;
  }
  NetConnectState& c = Gs().connect;
  // Copied by value because the list may be freed later. This happens before the checks, so a
  // refused session is recorded too.
  c.joinedSession = *entry;
  const NetSessionFacts f = NetGui_ReadSessionFacts(*entry);
  // Any difference in major version is refused, newer as well as older; the minor version is not
  // compared.
  if (f.versionMajor != Gs().header.versionMajor) {
    Gui_ConsumeActivation(gui);
    FrontEnd_SetPendingMessage("You do not have a compatible version for this game.");
    return;
  }
  if (f.options & (kClosedBit | kStartedBit)) {
    Gui_ConsumeActivation(gui);
    Sound_PlayByName("Previous");
    return;
  }
  ReadNickname(gui);
  // The nickname is stored first and tested afterwards, so clearing the field also clears the
  // saved name.
  if (!Gs().nickname[0]) {
    Gui_ConsumeActivation(gui);
    KeyboardOn(gui, "NICKNAME");
    Gui_MessageBox(gui, "You must enter your name", 200, 1, 0);
    return;
  }
  char text[kGadgetTextLength] = {};
  Gui_GetGadgetText(gui, "PASSWORD", text);
  Text_CopyCut(Gs().sessionPassword, sizeof Gs().sessionPassword, text);
  SetBlockPassword(text);
  const int host = Net_FindHostPlayer();
  // A result of kPlayerSlots or more is taken as no host and skips the array access.
  if (host < kPlayerSlots && (Player_GetInfoWord(&Gs().players[host], kNetInfoOptions) & kStartedBit))
    Gs().networkFlags |= kNetFlagStartRequested;
  SetWatcher(watch);
  Sound_PlayByName(watch ? "Multi" : "BigButton");
  RequestSub(watch ? kFrontEndJoinWatcher : kFrontEndJoin);
}

void StartNew(GuiManager* gui) {
  // Clears a watcher bit that an earlier choice to watch may have left on the local player.
  SetWatcher(false);
  Sound_PlayByName("BigButton");
  ReadNickname(gui);
  FrontEnd_ClearScreen();
  Gui_ClosePanel(gui);
  NetGui_OpenNewGame();
}

}  // namespace

// Each 32-bit user word holds two 16-bit values, low half first; the upper half of the last splits
// into two bytes. For example, user[0] 0x00830040 gives memory 64 and options 0x0083 (three
// players, watching allowed); user[3] 0x02010064 gives 100 units, major 1, minor 2.
NetSessionFacts NetGui_ReadSessionFacts(const NetSessionEntry& e) {
  NetSessionFacts f;
  f.memory = uint16_t(e.user[0]);
  f.options = uint16_t(e.user[0] >> 16);
  f.flags = uint16_t(e.user[1]);
  f.roundTrip = uint16_t(e.user[1] >> 16);
  f.energy = uint16_t(e.user[2]);
  f.metal = uint16_t(e.user[2] >> 16);
  f.units = uint16_t(e.user[3]);
  f.versionMajor = uint8_t(e.user[3] >> 16);
  f.versionMinor = uint8_t(e.user[3] >> 24);
  return f;
}

int NetGui_ListSessions(const NetSessionEntry* entries, int count) {
  count = count < 0 ? 0 : (count > kMaxSessions ? kMaxSessions : count);
  // A refresh passes g_list's own buffer, which must not be assigned from itself; skipping the
  // copy also keeps its full kMaxSessions length for the next enumeration.
  if (g_list.entries.data() != entries) g_list.entries.assign(entries, entries + count);
  for (int c = 0; c < kColumnCount; ++c) {
    g_list.columns[c].assign(kColumnSize, 0);
    g_list.used[c] = 0;
  }
  g_list.count = count;
  FillColumns(count);
  return count;
}

int NetGui_SessionCount() { return g_list.count; }

// The pointer leads into the column buffer and holds only until the list is rebuilt or freed. An
// unknown column or a line out of range gives an empty text.
const char* NetGui_ColumnLine(const char* column, int line) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (!kColumns[c] || std::strcmp(kColumns[c], column) || g_list.columns[c].empty()) continue;
    const char* p = g_list.columns[c].data();
    for (int i = 0; i < line && i < g_list.count; ++i) p += std::strlen(p) + 1;
    return line >= 0 && line < g_list.count ? p : "";
  }
  return "";
}

void NetGui_OpenGameList() {
  GuiManager* gui = Gui();
  GameState& gs = Gs();
  FrontEnd_ClearScreen();
  GuiPanel* panel = Gui_OpenPanel(gui, kListPanel, GUI_NO_BACKGROUND);
  if (!panel) return;
  panel->handler = NetGui_GameListHandler;
  FrontEnd_SetBackground("selectgame2x", 1, 0, 0);
  FreeList();
  // Full size up front, because NetGui_RefreshGameList lets the enumeration write directly into
  // this buffer.
  g_list.entries.assign(kMaxSessions, NetSessionEntry{});
  for (std::vector<char>& column : g_list.columns) column.assign(kColumnSize, 0);
  Gui_SetGadgetText(gui, "PASSWORD", gs.sessionPassword, 10);
  Gui_SetGadgetText(gui, "NICKNAME", gs.nickname, 10);
  // Both buttons stay gray until NetGui_OnGameSelected finds a session that permits them.
  Gui_SetButtonGrayed(gui, "JOINGAME", 1);
  Gui_SetButtonGrayed(gui, "WATCH", 1);
  Gadget* gadgets = panel->gadgets;
  for (int i = 1; i <= gadgets[0].header.count; ++i)
    if (gadgets[i].kind == GADGET_LISTBOX) gadgets[i].list.changeCallback = NetGui_OnGameSelected;
  Gui_BuildPanel(gui, GUI_NO_BACKGROUND | GUI_REDRAW_ALL);
  // Only a failed enumeration ends here; finding no sessions is a success with an empty list.
  if (!NetGui_RefreshGameList(panel)) {
    Gui_ClosePanel(gui);
    Gui_MessageBox(gui, "Invalid TCP/IP Address", 200, 1, 0);
    RequestSub(kFrontEndBack);
    return;
  }
  Gui_SetFocusByName(gui, "GAMENAME");
  FrontEnd_ShadowLabels();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_NO_BACKGROUND | GUI_REDRAW_ALL);
  Player& local = Local();
  // Reason 2 shows no message and is left set; any other nonzero reason is shown once and then
  // cleared.
  if (local.leaveReason && local.leaveReason != 2) {
    Gui_MessageBox(gui, Net_RejectReasonText(local.leaveReason), 320, 1, 0);
    local.leaveReason = 0;
  }
  const OnlineConfig& online = Online_GetConfig();
  // A message box from above would be the top panel, so the automatic step to hosting is then not
  // taken here.
  if (online.tcpAddress[0] && online.hostGame && gs.nickname[0] && Gui_IsTopPanel(gui, kListPanel)) {
    // The handler treats a negative value as the signal to free the list, so it is set to 0 before
    // this direct call.
    gui->activated = 0;
    NetGui_GameListHandler(gui);
  }
}

// Returns 0 only when the enumeration fails. It blocks during the call, so the waiting box goes up
// first.
int NetGui_RefreshGameList(GuiPanel* panel) {
  GuiManager* gui = Gui();
  ShowWaitingBox(gui);
  const int found = DERORUV_getgames(&Gs().netContext, g_list.entries.data(), kMaxSessions);
  if (Gui_IsMessageBoxOpen(gui)) Gui_ClosePanel(gui);
  if (found < 0) return 0;
  const int count = NetGui_ListSessions(g_list.entries.data(), found);
  // With another panel on top the list data is updated but the gadgets are left alone, since the
  // calls below act on the top panel.
  if (gui->top != panel) return 1;
  for (int c = 0; c < kShownColumns; ++c)
    if (Gui_FindGadget(panel->gadgets, kColumns[c]) > 0)
      Gui_SetListBoxItems(gui, kColumns[c], g_list.columns[c].data(), count, nullptr);
  // Run again because the buttons and password field must match the new list, not the one it
  // replaced.
  NetGui_OnGameSelected(gui, Gui_GetListBox(panel->gadgets, "GAMENAME"));
  return 1;
}

void NetGui_OnGameSelected(GuiManager* gui, Gadget* list) {
  if (!gui->top) return;
  NetConnectState& c = Gs().connect;
  // Cleared first, so with no selection the four words at offsets 153, 157, 161 and 165 read as
  // zero.
  std::memset(c.sessionInfo, 0, sizeof c.sessionInfo);
  const NetSessionEntry* entry = SelectedEntry(list);
  NetSessionFacts f = {};
  if (entry) {
    for (int i = 0; i < 4; ++i) Bytes_PutU32(c.sessionInfo + 153 + 4 * i, entry->user[i]);
    f = NetGui_ReadSessionFacts(*entry);
  }
  const bool older = f.versionMajor < Gs().header.versionMajor;
  const bool open = !(f.options & (kClosedBit | kStartedBit));
  // Watching needs the permission bit on top of what joining needs: a selection, a version not
  // older than ours, and a session neither closed nor started.
  Gui_SetButtonGrayed(gui, "WATCH", !entry || older || !((f.options & kWatchAllowedBit) && open));
  Gui_SetButtonGrayed(gui, "JOINGAME", !entry || !open || older);
  const bool password = entry && (f.flags & kSessionPasswordBit);
  Gui_SetGadgetActive(gui, "PASSWORDTEXT", password);
  Gui_SetGadgetActive(gui, "PASSWORD", password);
  // Every column follows the line chosen in any of them.
  if (list)
    for (int col = 0; col < kShownColumns; ++col)
      if (Gadget* other = Gui_FindGadgetRecord(gui->top->gadgets, kColumns[col]); other && other != list)
        other->list.selected = list->list.selected;
}

void NetGui_GameListHandler(GuiManager* gui) {
  if (gui->activated < 0) return FreeList();
  OnlineConfig& online = Online_GetConfig();
  if (online.tcpAddress[0]) {
    // Cleared on first use so the jump to hosting happens once; otherwise "CANCEL" in the form,
    // which reopens this list, would lead straight back to the form.
    online.tcpAddress[0] = '\0';
    if (online.hostGame) return StartNew(gui);
  }
  Gadget* gadgets = gui->top->gadgets;
  if (Gui_IsActivated(gui, "UPDATE")) {
    Gui_ConsumeActivation(gui);
    char text[kGadgetTextLength] = {};
    Gui_GetGadgetText(gui, "PASSWORD", text);
    SetBlockPassword(text);
    Sound_PlayByName("Multi");
    NetGui_RefreshGameList(gui->top);
    Gui_RequestRedraw(gui);
  } else if (Gui_IsActivated(gui, "PREVMENU")) {
    RequestSub(kFrontEndBack);
    Sound_PlayByName("Previous");
  } else if (Gui_IsActivated(gui, "WATCH")) {
    Join(gui, true);
  } else if (Gui_IsActivated(gui, "JOINGAME") || IsColumnList(gadgets, gui->activated)) {
    Join(gui, false);
  } else if (Gui_IsActivated(gui, "STARTNEW")) {
    StartNew(gui);
  } else {
    Gui_ConsumeActivation(gui);
  }
}

void NetGui_OpenNewGame() {
  GuiManager* gui = Gui();
  GameState& gs = Gs();
  GuiPanel* panel = Gui_OpenPanel(gui, kNewGamePanel, GUI_NO_BACKGROUND);
  if (!panel) return;
  panel->handler = NetGui_NewGameHandler;
  FrontEnd_SetBackground("createnew", 1, 0, 0);
  const OnlineConfig& online = Online_GetConfig();
  // A nickname from the online configuration wins over the saved one; the user name from the
  // environment is tried only when both are empty.
  if (online.nickname[0]) std::snprintf(gs.nickname, sizeof gs.nickname, "%.16s", online.nickname);
  if (!gs.nickname[0] && !Env_GetUserName(gs.nickname, sizeof gs.nickname)) gs.nickname[0] = '\0';
  Gui_SetGadgetText(gui, "GAMENAME", gs.gameName, 16);
  // Sixteen matches the game name's share of the session name that FillColumns splits.
  Gui_GetTextInput(panel->gadgets, "GAMENAME")->input.maxchars = 16;
  Gui_SetGadgetText(gui, "NICKNAME", gs.nickname, 16);
  Gui_GetTextInput(panel->gadgets, "NICKNAME")->input.maxchars = 16;
  const Player& local = Local();
  // The password in the player's info block takes precedence; the session password is used when
  // that is empty or there is no block.
  const char* blockPassword = local.info ? reinterpret_cast<const char*>(local.info + kNetInfoPassword) : "";
  char password[kPasswordSize] = {};
  std::snprintf(password, sizeof password, "%.*s", kPasswordSize - 1, blockPassword[0] ? blockPassword : gs.sessionPassword);
  Gui_SetGadgetText(gui, "PASSWORD", password, 10);
  Gui_GetTextInput(panel->gadgets, "PASSWORD")->input.maxchars = 10;
  FrontEnd_ShadowLabels();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_NO_BACKGROUND | GUI_REDRAW_ALL);
}

void NetGui_NewGameHandler(GuiManager* gui) {
  if (gui->activated < 0) return;
  GameState& gs = Gs();
  // Activating a text field moves the focus along: game name, nickname, password, then "OK".
  if (Gui_IsActivated(gui, "GAMENAME")) {
    Gui_ConsumeActivation(gui);
    KeyboardOn(gui, "NICKNAME");
  } else if (Gui_IsActivated(gui, "NICKNAME")) {
    Gui_ConsumeActivation(gui);
    KeyboardOn(gui, "PASSWORD");
  } else if (Gui_IsActivated(gui, "PASSWORD")) {
    Gui_ConsumeActivation(gui);
    Gui_SetFocusByName(gui, "OK");
  } else if (Gui_IsActivated(gui, "OK")) {
    Sound_PlayByName("BigButton");
    char game[kGadgetTextLength] = {}, nick[kGadgetTextLength] = {}, password[kGadgetTextLength] = {};
    Gui_GetGadgetText(gui, "GAMENAME", game);
    Gui_GetGadgetText(gui, "NICKNAME", nick);
    Gui_GetGadgetText(gui, "PASSWORD", password);
    // Stored before the name checks, so it is kept even when the form is refused.
    Text_CopyCut(gs.sessionPassword, sizeof gs.sessionPassword, password);
    // The game name is tested first, so with both fields empty the focus and the message concern
    // that one.
    const char* empty = !game[0] ? "GAMENAME" : (!nick[0] ? "NICKNAME" : nullptr);
    if (empty) {
      Gui_ConsumeActivation(gui);
      KeyboardOn(gui, empty);
      Gui_MessageBox(gui, !game[0] ? "You must enter a game name" : "You must enter your name", 320, 1, 0);
      return;
    }
    Text_CopyCut(gs.gameName, sizeof gs.gameName, game);
    Text_CopyCut(gs.nickname, sizeof gs.nickname, nick);
    // A nonzero result consumes the activation and the form stays open; hosting is requested here
    // only on zero.
    if (NetGui_StartScoreReporting())
      Gui_ConsumeActivation(gui);
    else
      RequestSub(kFrontEndHost);
  } else if (Gui_IsActivated(gui, "CANCEL")) {
    Sound_PlayByName("Previous");
    Gui_ClosePanel(gui);
    NetGui_OpenGameList();
  } else {
    Gui_ConsumeActivation(gui);
  }
}
