/*
 * Covers the two waits on other machines: the lobby join, which blocks with a time limit on a
 * worker thread, and the silence check during play. The check compares each remote player's last
 * sign of life with the configured limit and opens or closes the time-out panel to match. While
 * the panel is open, its frame step refreshes chat and countdown and finally rejects the player,
 * and its handler takes chat input or an early rejection. The panel's state lives in the game
 * state's NetWaitState, and its chat buffer belongs to the open panel.
 */
#include "net/lobbyjoin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "net/deroruv.h"
#include "net/online.h"
#include "net/session.h"
#include "platform/dialogs.h"
#include "platform/threads.h"
#include "session/game.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"

namespace {

constexpr char kTimeoutPanel[] = "TIMEOUT.GUI";
constexpr int kCursorNormal = 19;
constexpr int kCursorWait = 20;
constexpr int kNetInfoPassword = 128;
constexpr int kNetInfoPasswordSize = 11;
constexpr uint32_t kRedrawUnits = 2;

GameState& Gs() { return *g_gameState; }
NetWaitState& Wait() { return Gs().netWait; }

// The record the join thread fills; it lives until both threads are done with it.
struct LobbyJoinInfo {
  std::string password;
  bool hasPassword = false;
  int32_t maxPlayers = 0;
  uint32_t user[4] = {};
  int result = 0;
  SysEvent done;
};

int SlotOf(int32_t dpid) {
  // Unused slots are skipped, so a dpid left behind in one cannot match.
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Gs().players[i].inUse && Gs().players[i].controller != kControllerNone && Gs().players[i].dpid == dpid) return i;
  return -1;
}

bool IsRemote(const Player& p) { return p.inUse && p.controller == kControllerRemote; }

// The later of two timer times.
uint32_t Later(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0 ? a : b; }

// The translated rejection text with the seconds in place of its "%d"; a translation that
// holds any other conversion is not used as a format.
void RejectionText(char* out, size_t size, int32_t seconds) {
  static const char kText[] = "will be rejected in %d seconds";
  std::string text = Vks_Translate(kText);
  const size_t at = text.find("%d");
  // Falls back to the English text when "%d" is absent or another percent sign stands before or
  // after it. The text is then cut at "%d" and printed through a fixed format, so a translation
  // never acts as the format itself.
  if (at == std::string::npos || text.find('%', at + 2) != std::string::npos || text.find('%') != at) text = kText;
  std::snprintf(out, size, "%s%d%s", text.substr(0, text.find("%d")).c_str(), seconds,
                text.substr(text.find("%d") + 2).c_str());
}

void FreeChat() {
  std::free(Wait().chat);
  Wait().chat = nullptr;
}

}  // namespace

int Net_JoinThroughLobby(int slot) {
  NetContext* context = &Gs().netContext;
  auto info = std::make_shared<LobbyJoinInfo>();
  const Player& player = Gs().players[slot >= 0 && slot < kPlayerSlots ? slot : 0];
  if (DERORUV_passwordrequired(context) && player.info) {
    const char* text = reinterpret_cast<const char*>(player.info + kNetInfoPassword);
    // The length is bounded by the field, so a password that fills all 11 bytes needs no
    // terminator.
    info->password.assign(text, strnlen(text, kNetInfoPasswordSize));
    info->hasPassword = true;
  }
  info->maxPlayers = 10;
  if (Gs().onlineLaunch) {
    const int wanted = Online_GetConfig().maxPlayers;
    // A configured limit below 2 leaves the default of 10 in place; 4 is taken as it is, and 12
    // becomes 10.
    if (wanted >= 2) {
      info->maxPlayers = wanted > 9 ? 10 : wanted;
      context->maxPlayers = info->maxPlayers;
    }
  }
  Game_SetCursor(kCursorWait);
  SysThread* thread = Sys_StartThread("Lobby join", 32768, [info, context] {
    info->result = DERORUV_createorjoinlobbygame(context, info->hasPassword ? info->password.c_str() : nullptr,
                                                 info->maxPlayers, info->user[0], info->user[1], info->user[2],
                                                 info->user[3]);
    info->done.Set();
  });
  int result = 0;
  if (thread && info->done.WaitFor(kLobbyJoinWaitMs)) {
    // The thread is joined before the result is read. After a time-out the result stays 0, even if
    // the detached thread succeeds later.
    Sys_JoinThread(thread);
    result = info->result;
  } else {
    // The thread keeps its own hold on the record and may still run.
    Sys_DetachThread(thread);
    Game_SetCursor(kCursorNormal);
    Environment* env = Env_Get();
    if (env && (env->stateFlags & kEnvStateFullScreen)) {
      Env_SetDisplayMode(0);
      Env_Sleep(500);
    }
    Dialog_MessageBox(env && env->title ? env->title : "Kelvane",
                      Vks_Translate("Timed out while connecting to DirectPlay lobby!"), DIALOG_INFO);
  }
  Game_SetCursor(kCursorNormal);
  return result;
}

int32_t Net_FindSilentPlayer() {
  const uint32_t now = Env_GetTicks();
  // The timer runs at 30 units a second, so a setting of 60 allows 1800 units. Silence of exactly
  // the limit does not count yet.
  const uint32_t limit = uint32_t(Gs().settings.networkTimeout) * 30;
  int32_t first = -1, machine = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Gs().players[i];
    // Silence is counted from the last message or the last pause, whichever is later, so time
    // spent paused is not held against a player.
    if (!IsRemote(p) || now - Later(uint32_t(p.lastHeard), Wait().pauseStamp) <= limit) continue;
    if (first == -1) {
      first = p.dpid;
      machine = p.machineNumber;
    } else if (p.machineNumber != machine) {
      // Two machines silent at once: most likely this one is cut off.
      return -1;
    }
  }
  return first;
}

void Net_CheckTimeouts() {
  if (Gs().settings.flags & kSettingsDrop) return;
  if (Gs().clock.clockFlags & kClockPaused) {
    Wait().pauseStamp = Env_GetTicks();
    return;
  }
  // A result of -1 is passed on as well, since that closes a panel whose player has been heard
  // again.
  Net_OpenTimeoutScreen(Net_FindSilentPlayer());
}

void Net_OpenTimeoutScreen(int32_t dpid) {
  GuiManager* gui = &Gs().gui;
  // An open panel stays with the player it was opened for, even if dpid now names another.
  if (Gui_IsTopPanel(gui, kTimeoutPanel)) {
    if (dpid == -1) Gui_ClosePanel(gui);
    return;
  }
  const int slot = dpid == -1 ? -1 : SlotOf(dpid);
  GuiPanel* panel = slot < 0 ? nullptr : Gui_OpenPanel(gui, kTimeoutPanel, GUI_DIM_BENEATH);
  if (!panel) return;
  panel->handler = Net_TimeoutHandler;
  panel->frameCallback = Net_TimeoutFrame;
  NetWaitState& w = Wait();
  w.silentDpid = dpid;
  FreeChat();
  w.chat = static_cast<char*>(std::calloc(kTimeoutChatSize, 1));
  const Gadget* output = Gui_GetListBox(panel->gadgets, "OUTPUT");
  // The lower bound of 1 keeps the division valid whatever the font height is.
  w.chatRows = output->height / std::max(1, Gui_FontHeight() + 2);
  // The buffer is still empty here; Net_TimeoutFrame refills it in place on each frame.
  Gui_SetListBoxItems(gui, "OUTPUT", w.chat, w.chatRows, nullptr);
  Gui_StartTextInput(gui, Gui_FindGadget(panel->gadgets, "TALK"));
  Gui_SetGadgetText(gui, "NAME", Gs().players[slot].name, 0);
  Gui_SetPanelTakesKeys(gui, 1);
}

uint32_t Net_FillTimeoutChat(char* buffer, uint32_t size, int32_t rows) {
  if (!buffer || size == 0) return 0;
  std::memset(buffer, 0, size);
  if (rows < 3) return 0;
  const PlayerMessageRing& ring = Gs().messages;
  // Back from the newest entry, at most rows - 2 texts and never round the whole ring.
  int count = 0;
  for (int k = 1; k < kMessageRingSize && count < rows - 2; ++k) {
    // Adding the ring size keeps the index from going negative: with head 2 and k 3 it is the last
    // entry.
    const PlayerMessage& m = ring.entries[(ring.head + kMessageRingSize - k) % kMessageRingSize];
    if (!m.text[0]) break;
    ++count;
  }
  uint32_t used = 0;
  for (int k = count; k >= 1; --k) {
    const PlayerMessage& m = ring.entries[(ring.head + kMessageRingSize - k) % kMessageRingSize];
    const uint32_t n = uint32_t(strnlen(m.text, kMessageTextSize));
    // Texts go in oldest first, so when the buffer runs short the newest ones are left out. The
    // earlier memset supplies the terminators.
    if (used + n + 1 > size) break;
    std::memcpy(buffer + used, m.text, n);
    used += n + 1;
  }
  return used;
}

void Net_TimeoutFrame() {
  NetWaitState& w = Wait();
  GuiManager* gui = &Gs().gui;
  const uint32_t now = Env_GetTicks();
  if (int32_t(now - w.nextRedraw) >= 0) {
    Gui_RedrawPanelIfTop(gui, kTimeoutPanel);
    w.nextRedraw = now + kRedrawUnits;
  }
  Net_FillTimeoutChat(w.chat, w.chat ? kTimeoutChatSize : 0, w.chatRows);
  const int slot = SlotOf(w.silentDpid);
  if (slot < 0 || !IsRemote(Gs().players[slot])) return;
  const int32_t seconds = int32_t((now - uint32_t(Gs().players[slot].lastHeard)) / 30);
  const int32_t timeout = Gs().settings.networkTimeout;
  // With a time-out of 60 and 70 seconds of silence, the text shows 60 - 70 + 120 = 110. The
  // rejection below comes at 180 seconds.
  RejectionText(w.timeText, sizeof w.timeText, timeout - seconds + kTimeoutGraceSeconds);
  Gui_SetGadgetText(gui, "TIMETEXT", w.timeText, 0);
  if (seconds >= timeout + kTimeoutGraceSeconds) {
    Net_SetLeaveReason(w.silentDpid, kLeaveLostConnection);
    if (Gui_IsTopPanel(gui, kTimeoutPanel)) Gui_ClosePanel(gui);
  }
}

void Net_TimeoutHandler(GuiManager* gui) {
  NetWaitState& w = Wait();
  if (gui->activated == -1) {  // the panel closes
    Sound_PlayByName("Previous");
    FreeChat();
    w.silentDpid = -1;
    return;
  }
  if (Gui_IsActivated(gui, "TALK")) {
    char text[256];
    Gui_GetGadgetText(gui, "TALK", text);
    if (text[0]) {
      Player_AddChatMessage(&Gs().players[Gs().localPlayer % kPlayerSlots], text, kChatKind, nullptr);
      Gs().screenFlags |= kScreenRefresh;
    }
    Gui_SetGadgetText(gui, "TALK", "", 0);
    Gui_StartTextInput(gui, Gui_FindGadget(gui->top->gadgets, "TALK"));
    Gui_RedrawPanelIfTop(gui, kTimeoutPanel);
    // Consuming the activation keeps the panel open after a chat line.
    Gui_ConsumeActivation(gui);
    return;
  }
  // Any other gadget closes the panel; "REJECT" lets the silent player go first.
  if (Gui_IsActivated(gui, "REJECT")) Net_SetLeaveReason(w.silentDpid, kLeaveLostConnection);
}
