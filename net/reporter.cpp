/*
 * Takes snapshots of the network players and their scores and hands them to an optional outside
 * library through a table of function pointers. Reporter_Start allocates the score arrays, links
 * their pointers and loads the library; NetGui_StartScoreReporting then shows the offered
 * services, and its panel handler passes the ticked ones on as a bit mask. After that an event or
 * a chat line refills the arrays from the game state before the library is called. The shared
 * state is g_reporter, in which the arrays can exist without a loaded library. Reporter_Terminate
 * takes it all down, and each new start runs it first.
 */
#include "net/reporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/gamesync.h"
#include "net/online.h"
#include "net/session.h"
#include "platform/files.h"
#include "platform/library.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/manager.h"
#include "world/messagelog.h"
#include "world/player.h"

namespace {

constexpr char kProduct[] = "Kelvane";
constexpr char kLayout[] = "REPORT.GUI";
constexpr char kUnableText[] = "Unable to initialize scores reporting.";
constexpr int kSessionNameBytes = 20;
constexpr int kServiceNameChars = 128;
constexpr int kMessageKindGame = 16;
constexpr uint8_t kSubStateCreate = 17;
constexpr uint8_t kSubStateJoined = 20;
constexpr uint8_t kSubStateReportJoined = 21;
// This 4 is an answer of the library's initializeEx, not the 4 of kReportNotAvailable:
// Reporter_Start meets it by unloading the library and still returning 0.
constexpr int32_t kInitDeclined = 4;
constexpr int kReportNotAvailable = 4;
constexpr int kReportFailed = 2;


// The order must match the values array in FillArrays, which pairs names and numbers by index
// alone; moving one entry here would label another value.
constexpr const char* kLineNames[kReporterScoreLines] = {
    "Kills", "Losses", "Energy Produced", "Metal Produced", "Excess Energy", "Excess Metal",
    "Commanders Killed", "Commanders Lost", "I am Winner"};

// "PlayersArray", "ScoreBoardsArray", "ScoresArray" and the records they point to.
struct ScoreArrays {
  // The pointer tables lead into the records further down in the same struct. Reporter_Start links
  // them once, so a copied or moved ScoreArrays would still point into the old one.
  ReporterPlayerInfo* players[kReporterSlots];
  ReporterScoreBoard* boards[kReporterSlots];
  ReporterScoreLine* scores[kReporterSlots];
  ReporterPlayerInfo info[kReporterSlots];
  ReporterPlayerInfo* allies[kReporterSlots][kReporterSlots];
  ReporterScoreBoard board[kReporterSlots];
  // The score board takes a table of pointers to lines rather than the lines themselves, so each
  // line needs an entry here.
  ReporterScoreLine* lineRefs[kReporterSlots][kReporterScoreLines];
  ReporterScoreLine lines[kReporterSlots][kReporterScoreLines];
};

struct ReporterState {
  SharedLibrary* handle = nullptr;
  ReporterLibrary entries{};
  // True only while the entries may be called; Reporter_Start sets it after Load has found every
  // entry, and Unload clears it.
  bool loaded = false;
  int32_t serviceCount = 0;
  const char* serviceNames[kReporterMaxServices] = {};
  // Set once the arrays are ready, even when no library turns up. Reporter_Report then still fills
  // the arrays and returns 0, but passes them to nobody.
  bool active = false;
  uint32_t eventWord = 0;  // what the network layer's own reporting asks for: nothing
  char sessionName[kSessionNameBytes] = {};
  ScoreArrays* arrays = nullptr;
  uint8_t instance[16] = {};
};
ReporterState g_reporter;
// Held by pointer and not owned. Load copies the table, so a new one takes effect at the next
// Reporter_Start.
const ReporterLibrary* g_builtIn = nullptr;

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &Gs().gui; }

bool ReportsOverProvider() {
  // Over modem, IPX or serial, reporting needs a player name in the online configuration; any
  // other provider passes without one.
  const uint8_t* p = Gs().connect.connectionProvider;
  for (const uint8_t* other : {kDpProviderModem, kDpProviderIpx, kDpProviderSerial})
    if (std::memcmp(p, other, 16) == 0) return Online_GetConfig().playerName[0] != '\0';
  return true;
}

void FreeArrays() {
  delete g_reporter.arrays;
  g_reporter.arrays = nullptr;
}

// Wipes the entry table together with the handle, so the library's own terminate has to be called
// before this, not after.
void Unload() {
  SharedLib_Close(g_reporter.handle);
  g_reporter.handle = nullptr;
  g_reporter.entries = ReporterLibrary{};
  g_reporter.loaded = false;
  g_reporter.serviceCount = 0;
}

template <typename F>
bool Entry(SharedLibrary* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(SharedLib_Entry(library, name));
  return *out != nullptr;
}

// The file from the program folder, or the built-in library; false when an entry is missing.
bool Load(bool* found) {
  *found = false;
  if (g_builtIn) {
    *found = true;
    g_reporter.entries = *g_builtIn;
  } else {
    // A missing file is no error: the result is true with found left false, and the game goes on
    // without reports. A file that lacks one entry is a failure.
    const std::string fileName = SharedLib_FileName("reporter");
    const auto path = Files_FindCaseless(Files_ContentRoot(), fileName);
    g_reporter.handle = path ? SharedLib_Open(*path) : nullptr;
    if (!g_reporter.handle) return true;
    *found = true;
    ReporterLibrary& e = g_reporter.entries;
    SharedLibrary* h = g_reporter.handle;
    // The number after the @ follows the 32-bit stdcall naming, the bytes of the arguments: report
    // takes ten arguments of four bytes, hence 40. The chain stops at the first name that is not
    // found.
    if (!(Entry(h, "_RIEnable@4", &e.enable) && Entry(h, "_RIGetVersion@4", &e.getVersion) &&
          Entry(h, "_RIInitializeEx@8", &e.initializeEx) && Entry(h, "_RIReport@40", &e.report) &&
          Entry(h, "_RIReportGameChat@8", &e.reportGameChat) && Entry(h, "_RISetCallbacks@8", &e.setCallbacks) &&
          Entry(h, "_RIIntervalTimer@0", &e.intervalTimer) && Entry(h, "_RITerminate@0", &e.terminate)))
      return false;
  }
  const ReporterLibrary& e = g_reporter.entries;
  // This test matters for the built-in table, whose entries did not go through Entry and may hold
  // nulls.
  return e.enable && e.getVersion && e.initializeEx && e.report && e.reportGameChat && e.setCallbacks &&
         e.intervalTimer && e.terminate;
}

// Cuts towards zero and keeps the result in the range of int32_t, because converting a larger
// double is undefined. 12.9 gives 12, -3.7 gives -3, 1e12 gives 2147483647 and a NaN gives 0.
int32_t Whole(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::trunc(v), double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

bool IsWinner(int slot) {
  const Player& p = Gs().players[slot];
  const bool local = p.controller == kControllerHuman || p.controller == kControllerComputer;
  return local && (Gs().gameFlags & (kGameFlagWon | kGameFlagWonToo));
}

// Writes every slot in use or with units into the arrays; the number of such slots.
int32_t FillArrays() {
  ScoreArrays& a = *g_reporter.arrays;
  const Campaign* campaign = Gs().campaign;
  // Without a campaign both factors are 0, and so is every score.
  const float timeMul = campaign ? campaign->timeMul : 0, killMul = campaign ? campaign->killMul : 0;
  int32_t count = 0;
  for (int i = 0; i < kReporterSlots; ++i) {
    const Player& p = Gs().players[i];
    // A player who has left but once had units is still written, with the present bit off. Records
    // stay at their slot number and are not packed, so the count is not the last index plus one.
    if (!p.inUse && p.unitsCreated == 0) continue;
    ++count;
    ReporterPlayerInfo& info = a.info[i];
    info.name = p.name;
    info.dpid = p.dpid;
    const bool host = Player_GetInfoWord(&p, kNetInfoFlags) & kNetInfoHostBit;
    const bool watcher = Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit;
    const bool computer = p.controller == kControllerComputer ||
                          (p.controller == kControllerRemote && p.info && p.info[kNetInfoController] == kNetInfoComputer);
    // A human host in the game gives 1 + 8 = 9, a computer player 1 + 2 = 3.
    info.flags = (p.inUse ? 1 : 0) | (computer ? 2 : 0) | (watcher ? 4 : 0) | (host ? 8 : 0);
    const uint8_t side = p.info ? p.info[kNetInfoSide] : 0;
    info.side = side == 0 ? "Raz" : side == 1 ? "Zede" : "";
    info.allyCount = 0;
    // The list is cleared first because allies are packed from the front: slot 2 allied to 0 and 5
    // gets the records 0 and 5, then nulls. A slot is never its own ally, so at most nine entries
    // fill and the tenth stays null.
    std::fill(std::begin(a.allies[i]), std::end(a.allies[i]), nullptr);
    for (int k = 0; k < kReporterSlots; ++k)
      if (k != i && p.alliances[k] == 1) a.allies[i][info.allyCount++] = &a.info[k];
    const int32_t values[kReporterScoreLines] = {
        p.kills, p.losses, Whole(p.totalEnergyProduced), Whole(p.totalMetalProduced), Whole(p.energyWasted),
        Whole(p.metalWasted), p.commanderKills, p.commanderLosses, IsWinner(i) ? 1 : 0};
    for (int k = 0; k < kReporterScoreLines; ++k) a.lines[i][k].value = values[k];
    a.board[i].score = Reporter_Score(Gs().clock.gameTime, p.kills, timeMul, killMul);
  }
  return count;
}

// The first 20 bytes of the game name, blanks at the end of its first 16 characters zeroed.
void TakeSessionName() {
  // At most 19 bytes are copied, which leaves the last one zero. The loop then walks back from
  // index 15 to the first character that is not blank: "Big Game" padded to 16 characters has the
  // bytes 8 to 15 zeroed.
  char* field = g_reporter.sessionName;
  std::memset(field, 0, kSessionNameBytes);
  std::strncpy(field, Gs().netContext.gameName, kSessionNameBytes - 1);
  for (int i = 15; i >= 0 && (field[i] == ' ' || field[i] == '\0'); --i) field[i] = '\0';
}

void ShowUnable(GuiManager* gui) {
  FrontEnd_SetBackground("ReportError", 0, 1, 0);
  Gui_MessageBox(gui, kUnableText, 400, 1, 0);
  Gui_RunModal(gui, "MSGBOX.GUI");
}

}  // namespace

void Reporter_SetBuiltInLibrary(const ReporterLibrary* library) { g_builtIn = library; }

// The division drops part seconds before the factor applies: 3659 ticks give 60, times 1.5 is 90;
// 5 kills times 2.5 is 12.5, cut to 12; the score is 102. The sum is made unsigned so that an
// overflow wraps instead of being undefined.
int32_t Reporter_Score(int32_t ticks, int32_t kills, float timeMul, float killMul) {
  return int32_t(uint32_t(Whole(double(ticks / 60) * timeMul)) + uint32_t(Whole(double(kills) * killMul)));
}

int Reporter_Start(int32_t* count, const char* const** names) {
  // Releases the arrays and library of an earlier start, which the assignments below would
  // otherwise lose.
  Reporter_Terminate();
  *count = 0;
  *names = g_reporter.serviceNames;
  // A lobby connects through our session service, which is the TCP/IP provider.
  if (Gs().screenFlags & kScreenLobbyLaunch) std::memcpy(Gs().connect.connectionProvider, kDpProviderTcpIp, 16);
  if (!ReportsOverProvider()) return kReportNotAvailable;
  // The braces zero the whole block, so the record of a slot that was never filled reads as empty.
  g_reporter.arrays = new (std::nothrow) ScoreArrays{};
  if (!g_reporter.arrays) return kReportFailed;
  ScoreArrays& a = *g_reporter.arrays;
  for (int i = 0; i < kReporterSlots; ++i) {
    a.players[i] = &a.info[i];
    a.boards[i] = &a.board[i];
    a.scores[i] = a.lines[i];
    a.info[i].allies = a.allies[i];
    a.board[i].lineCount = kReporterScoreLines;
    a.board[i].lines = a.lineRefs[i];
    for (int k = 0; k < kReporterScoreLines; ++k) {
      a.lineRefs[i][k] = &a.lines[i][k];
      a.lines[i][k].name = kLineNames[k];
    }
  }
  g_reporter.active = true;
  bool found = false;
  if (!Load(&found)) {
    Unload();
    return kReportFailed;
  }
  if (!found) return 0;
  const ReporterLibrary& e = g_reporter.entries;
  g_reporter.loaded = true;
  // A library that refuses the product name is shut down and dropped, and the result is 0 with no
  // services, so the caller shows no error.
  if (e.getVersion(kProduct) != 0) {
    e.terminate();
    Unload();
    return 0;
  }
  int32_t offered = 0;
  if (e.initializeEx(&offered, g_reporter.serviceNames) == kInitDeclined) {
    e.terminate();
    Unload();
    return 0;
  }
  e.setCallbacks(Reporter_OnLibraryReport, Reporter_OnLibraryMessage);
  // The table has room for 16 names; a larger count from the library is not believed.
  g_reporter.serviceCount = std::clamp(offered, 0, kReporterMaxServices);
  *count = g_reporter.serviceCount;
  return 0;
}

int NetGui_StartScoreReporting() {
  if (Campaign_GetGameType() != kGameTypeMultiplayer) return 0;
  GuiManager* gui = Gui();
  const int saved = Gs().cursorIndex;
  Game_SetCursor(kCursorWait);
  int32_t count = 0;
  const char* const* names = nullptr;
  const int result = Reporter_Start(&count, &names);
  // An unavailable connection type passes without a word; only a real failure brings up the error
  // box.
  if (result != 0 && result != kReportNotAvailable) ShowUnable(gui);
  GuiPanel* panel = result == 0 && count > 0 ? Gui_OpenPanel(gui, kLayout, GUI_DIM_BENEATH) : nullptr;
  if (!panel) {
    Game_SetCursor(saved);
    return 0;
  }
  Game_SetCursor(kCursorArrow);
  panel->handler = NetGui_ReportHandler;
  panel->frameCallback = Net_LobbyHeartbeat;
  FrontEnd_SetBackground("scorebg", 0, 1, 0);
  // Box i belongs to service i of the library's table, the numbering NetGui_ReportHandler relies
  // on. A name over 128 characters is cut by the label buffer.
  for (int i = 0; i < count; ++i) {
    const std::string check = "CHK" + std::to_string(i), service = "SERVICE" + std::to_string(i);
    Gui_SetGadgetActive(gui, check.c_str(), 1);
    Gui_SetGadgetActive(gui, service.c_str(), 1);
    char label[kServiceNameChars + 1];
    std::snprintf(label, sizeof label, "%s", names[i] ? names[i] : "");
    Gui_SetGadgetText(gui, service.c_str(), label, 0);
  }
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_BUILD | GUI_REDRAW_ALL | GUI_CENTRE);
  Game_SetCursor(kCursorArrow);
  Game_SetCursor(saved);
  return 1;
}

void NetGui_ReportHandler(GuiManager* gui) {
  if (gui->activated < 0) return;
  // Any activation but OK is consumed here; OK is left pending while the choice is taken over.
  if (!Gui_IsActivated(gui, "OK")) {
    Gui_ConsumeActivation(gui);
    return;
  }
  uint32_t mask = 0;
  for (int i = 0; i < kReporterMaxServices; ++i) {
    const Gadget* check = Gui_FindGadgetRecord(gui->top->gadgets, ("CHK" + std::to_string(i)).c_str());
    // Service i is bit i: ticks on CHK0 and CHK2 give 1 + 4 = 5. With no ticks the library is
    // still called, with 0.
    if (check && check->kind == GADGET_BUTTON && check->active && check->button.status) mask |= 1u << i;
  }
  Game_SetCursor(kCursorWait);
  if (g_reporter.loaded) g_reporter.entries.enable(mask);
  // A game launched from a lobby goes on as a joined one, whatever the front end's sub-state was.
  const bool joined = (Gs().screenFlags & kScreenLobbyLaunch) || Gs().frontEnd.subState == kSubStateJoined;
  FrontEnd_SetSubState(joined ? kSubStateReportJoined : kSubStateCreate);
}

int Reporter_Report(int type) {
  if (!g_reporter.active && !g_reporter.loaded) return kReportNotAvailable;
  if (!g_reporter.arrays) return 1;
  // Copied afresh for each report, so the library gets the instance of the current session.
  std::memcpy(g_reporter.instance, Gs().netContext.sessionDesc + 8, sizeof g_reporter.instance);
  // This platform's session service has no interface object whose value could be passed.
  const uintptr_t interfaceValue = 0;
  // The name is taken only with this event; later reports pass the same stored name, even if the
  // game name has changed since.
  if (type == kReportBattleRoom) TakeSessionName();
  const int32_t count = FillArrays();
  if (g_reporter.loaded) {
    ScoreArrays& a = *g_reporter.arrays;
    g_reporter.entries.report(type, g_reporter.instance, Gs().connect.connectionProvider, interfaceValue,
                              g_reporter.sessionName, Campaign_GetMissionName(), Gs().localPlayer, count, a.players,
                              a.boards);
  }
  return 0;
}

int Reporter_ReportChat(const char* text) {
  if (!g_reporter.loaded && !(g_reporter.eventWord & 1)) return kReportNotAvailable;
  if (!g_reporter.arrays) return 1;
  // Brings the sender's record up to date before its pointer goes to the library.
  FillArrays();
  if (g_reporter.loaded)
    g_reporter.entries.reportGameChat(&g_reporter.arrays->info[Gs().localPlayer % kReporterSlots], text ? text : "");
  return 0;
}

void Reporter_IntervalTimer() {
  if (g_reporter.loaded) g_reporter.entries.intervalTimer();
}

// The order counts: the multiplayer layer is closed before the library's terminate, Unload wipes
// the entries only after that call, and the arrays go last because earlier reports handed out
// pointers into them. Without a loaded library only the arrays are freed, so a second call does no
// harm.
void Reporter_Terminate() {
  g_reporter.active = false;
  if (g_reporter.loaded) {
    DERORUV_uninitmultiplay(&Gs().netContext);
    g_reporter.entries.terminate();
    Unload();
  }
  FreeArrays();
}

int Reporter_IsLoaded() { return g_reporter.loaded ? 1 : 0; }

int32_t Reporter_OnLibraryReport(int32_t type) { return Reporter_Report(type); }

// Kind 0 goes to the message log and asks for a screen refresh; kind 1 opens a message box and
// returns its result. Anything else, a null text included, is answered with 1.
int32_t Reporter_OnLibraryMessage(const char* text, int32_t kind) {
  if (!text) return 1;
  if (kind == 0) {
    Player_AddMessage(text, kMessageKindGame, 0, kNoSlot);
    Gs().screenFlags |= kScreenRefresh;
    return 1;
  }
  if (kind == 1) return Gui_MessageBox(Gui(), text, Env_GetScreenWidth() / 2, 1, 0);
  return 1;
}
