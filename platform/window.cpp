// The window and its message queue over SDL events.
#include "platform/window.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>

#include <csignal>
#include <deque>
#include <mutex>

#include "platform/display.h"
#include "platform/sdlwindow.h"
#include "platform/system.h"
#include "platform/threads.h"

namespace {
SDL_Window* g_window = nullptr;
WindowProc g_proc = nullptr;
// Guards g_queue alone. It is not recursive, so nothing that calls Push may hold it.
std::mutex g_queueMutex;
std::deque<WinMessage> g_queue;
// The signal handler only sets this flag, because locking a mutex or growing the queue is not
// allowed in a handler; Pump turns it into a message.
std::atomic<bool> g_signalClose{false};
// Kept outside the queue so that quit is delivered only once no other message is left.
bool g_quitPosted = false;
int g_quitCode = 0;
// Indexed by WIN_KEY_ code; written as events are translated or by Win_SetKeyHeld.
std::atomic<bool> g_held[256];
std::atomic<int> g_cursorX{0};
std::atomic<int> g_cursorY{0};
uint32_t g_buttons = 0;        // WIN_MK_ button bits as the events left them
uint32_t g_wakeEvent = 0;      // SDL event type that only wakes the waiting loop
std::atomic<bool> g_wakePending{false};  // one wake at a time in SDL's queue

void OnSignal(int) { g_signalClose = true; }

// The signals that ask the program to end: each becomes the window's close request, so the
// program shuts down (and restores what it changed) as when the window is closed.
constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Push(uint32_t message, uint64_t w, int64_t l) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  g_queue.push_back({message, w, l, Sys_GetTickCount()});
}

// Left and right modifiers share one code, as do the two Enter keys. The range cases need
// consecutive codes on both sides: SDLK_c gives WIN_KEY_A + 2. A key without a code gives 0, and
// TranslateKey then drops it.
uint32_t MapKey(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return WIN_KEY_A + uint32_t(sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return WIN_KEY_0 + uint32_t(sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return WIN_KEY_F1 + uint32_t(sym - SDLK_F1);
  switch (sym) {
    case SDLK_BACKSPACE: return WIN_KEY_BACK;
    case SDLK_TAB: return WIN_KEY_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return WIN_KEY_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return WIN_KEY_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return WIN_KEY_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return WIN_KEY_ALT;
    case SDLK_PAUSE: return WIN_KEY_PAUSE;
    case SDLK_ESCAPE: return WIN_KEY_ESCAPE;
    case SDLK_SPACE: return WIN_KEY_SPACE;
    case SDLK_PAGEUP: return WIN_KEY_PAGEUP;
    case SDLK_PAGEDOWN: return WIN_KEY_PAGEDOWN;
    case SDLK_END: return WIN_KEY_END;
    case SDLK_HOME: return WIN_KEY_HOME;
    case SDLK_LEFT: return WIN_KEY_LEFT;
    case SDLK_UP: return WIN_KEY_UP;
    case SDLK_RIGHT: return WIN_KEY_RIGHT;
    case SDLK_DOWN: return WIN_KEY_DOWN;
    case SDLK_INSERT: return WIN_KEY_INSERT;
    case SDLK_DELETE: return WIN_KEY_DELETE;
    case SDLK_SEMICOLON: return WIN_KEY_SEMICOLON;
    case SDLK_EQUALS: return WIN_KEY_EQUALS;
    case SDLK_COMMA: return WIN_KEY_COMMA;
    case SDLK_MINUS: return WIN_KEY_MINUS;
    case SDLK_PERIOD: return WIN_KEY_PERIOD;
    case SDLK_SLASH: return WIN_KEY_SLASH;
    case SDLK_BACKQUOTE: return WIN_KEY_BACKQUOTE;
    case SDLK_LEFTBRACKET: return WIN_KEY_LEFTBRACKET;
    case SDLK_BACKSLASH: return WIN_KEY_BACKSLASH;
    case SDLK_RIGHTBRACKET: return WIN_KEY_RIGHTBRACKET;
    case SDLK_QUOTE: return WIN_KEY_QUOTE;
    default: return 0;
  }
}

// The characters the keyboard gives as typing that SDL's text input leaves out; 0 for none.
uint32_t KeyCharacter(uint32_t key, bool ctrl) {
  switch (key) {
    case WIN_KEY_TAB: return 9;
    case WIN_KEY_RETURN: return 13;
    case WIN_KEY_ESCAPE: return 27;
    case WIN_KEY_BACK: return 8;
    default: break;
  }
  // Ctrl with a letter gives its control character: Ctrl+A is 1, Ctrl+C is 3 and Ctrl+Z is 26.
  if (ctrl && key >= WIN_KEY_A && key < WIN_KEY_A + 26) return key - WIN_KEY_A + 1;
  return 0;
}

// Unicode to the fonts' 8-bit code page (Windows-1252); 0 when it has no such character.
uint32_t CodePageCharacter(uint32_t cp) {
  // Entry i is the Unicode value of byte 0x80 + i, and 0 marks a byte without a character. 0x2019
  // stands at index 18, so it becomes 0x92.
  static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // These ranges have the same values in both sets. Control characters are left out here;
  // KeyCharacter supplies those that are wanted.
  if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  for (uint32_t i = 0; i < 32; ++i)
    if (kHigh[i] && kHigh[i] == cp) return 0x80 + i;
  return 0;
}

void PushText(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    uint32_t cp = *s;
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (cp >= 0x80 && extra == 0) {  // a stray continuation byte
      ++s;
      continue;
    }
    // Keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F, leaving 3;
    // the loop then makes 3 << 6 | 0x29 = 0xE9.
    cp &= extra ? (0x3F >> extra) : 0x7F;
    ++s;
    bool good = true;
    for (int i = 0; i < extra; ++i, ++s) {
      // The terminating zero fails this test too, so a cut-off sequence cannot run past the end of
      // the string. The byte that failed is not consumed and is decoded afresh as the start of the
      // next character.
      if ((*s & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = cp << 6 | (*s & 0x3F);
    }
    if (!good) continue;
    if (uint32_t c = CodePageCharacter(cp)) Push(WIN_MSG_CHAR, c, 0);
  }
}

// Takes the modifiers from the state that SDL sends with the key event, not from presses and
// releases. With both Shift keys down, letting go of one therefore still counts as held.
void NoteModifiers(uint16_t mod) {
  g_held[WIN_KEY_SHIFT] = (mod & KMOD_SHIFT) != 0;
  g_held[WIN_KEY_CONTROL] = (mod & KMOD_CTRL) != 0;
  g_held[WIN_KEY_ALT] = (mod & KMOD_ALT) != 0;
}

void TranslateKey(const SDL_KeyboardEvent& k) {
  bool down = k.type == SDL_KEYDOWN;
  NoteModifiers(k.keysym.mod);
  uint32_t key = MapKey(k.keysym.sym);
  if (!key) return;
  // NoteModifiers has already set the modifiers; writing `down` here would clear one when only the
  // left or right key of a pair is released.
  if (key != WIN_KEY_SHIFT && key != WIN_KEY_CONTROL && key != WIN_KEY_ALT) g_held[key] = down;
  bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  bool system = alt || key == WIN_KEY_F1 + 9;  // Alt combinations and F10
  int64_t l = (alt ? kWinKeyAltHeld : 0) | (k.repeat ? kWinKeyRepeat : 0);
  if (!down) {
    Push(system ? WIN_MSG_SYSKEYUP : WIN_MSG_KEYUP, key, l);
    return;
  }
  Push(system ? WIN_MSG_SYSKEYDOWN : WIN_MSG_KEYDOWN, key, l);
  // The character is queued right behind its key-down message. Key repeats come through here as
  // well and give further characters.
  if (!alt)
    if (uint32_t c = KeyCharacter(key, ctrl)) Push(WIN_MSG_CHAR, c, 0);
}

uint32_t ButtonFlags() {
  return g_buttons | (g_held[WIN_KEY_SHIFT] ? uint32_t(WIN_MK_SHIFT) : 0u) |
         (g_held[WIN_KEY_CONTROL] ? uint32_t(WIN_MK_CONTROL) : 0u);
}

// Packs x into the low 16 bits and y into the next 16: (100, 50) becomes 50 * 65536 + 100 =
// 3276900. The clamp keeps a negative or oversized coordinate from spilling into the other half.
int64_t Position(int x, int y) {
  return int64_t(uint32_t(std::clamp(x, 0, 0xFFFF)) | uint32_t(std::clamp(y, 0, 0xFFFF)) << 16);
}

void TranslateButton(const SDL_MouseButtonEvent& b) {
  bool down = b.type == SDL_MOUSEBUTTONDOWN;
  uint32_t bit, downMsg, upMsg, dblMsg;
  switch (b.button) {
    case SDL_BUTTON_LEFT: bit = WIN_MK_LBUTTON, downMsg = WIN_MSG_LBUTTONDOWN, upMsg = WIN_MSG_LBUTTONUP, dblMsg = WIN_MSG_LBUTTONDBLCLK; break;
    case SDL_BUTTON_RIGHT: bit = WIN_MK_RBUTTON, downMsg = WIN_MSG_RBUTTONDOWN, upMsg = WIN_MSG_RBUTTONUP, dblMsg = WIN_MSG_RBUTTONDBLCLK; break;
    // The middle button has no double-click message here, so its second press is sent as another
    // plain press.
    case SDL_BUTTON_MIDDLE: bit = WIN_MK_MBUTTON, downMsg = WIN_MSG_MBUTTONDOWN, upMsg = WIN_MSG_MBUTTONUP, dblMsg = WIN_MSG_MBUTTONDOWN; break;
    default: return;
  }
  // Updated before ButtonFlags is read, so a press message includes its own button and a release
  // message does not.
  g_buttons = down ? g_buttons | bit : g_buttons & ~bit;
  g_cursorX = b.x;
  g_cursorY = b.y;
  // SDL counts clicks; the second press of a pair is the double-click message.
  uint32_t message = !down ? upMsg : b.clicks == 2 ? dblMsg : downMsg;
  Push(message, ButtonFlags(), Position(b.x, b.y));
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      Push(WIN_MSG_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) Push(WIN_MSG_CLOSE, 0, 0);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Push(WIN_MSG_ACTIVATE, 1, 0);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Push(WIN_MSG_ACTIVATE, 0, 0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key);
      break;
    case SDL_TEXTINPUT:
      // Alt combinations are keys, not typing (AltGr reports itself apart and still types).
      if (!g_held[WIN_KEY_ALT]) PushText(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      g_cursorX = e.motion.x;
      g_cursorY = e.motion.y;
      Push(WIN_MSG_MOUSEMOVE, ButtonFlags(), Position(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(e.button);
      break;
    default:
      break;
  }
}

// The lock is released on return, so Pump can go on to Translate, whose Push takes the same mutex.
bool QueueEmpty() {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  return g_queue.empty();
}

// Shows a pending front buffer, then moves signals and SDL events into the queue. Events are
// taken only while the queue is empty, so that the held keys (Win_IsKeyHeld) are those of the
// event whose messages are being handled.
void Pump() {
  // Cleared before the events are taken, so a Win_Wake that comes during the pump posts a new
  // event and is not lost.
  g_wakePending = false;
  Display_PresentPending();
  // The exchange reads and clears in one step; several signals since the last pump become a single
  // close request.
  if (g_signalClose.exchange(false)) Push(WIN_MSG_CLOSE, 0, 0);
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (QueueEmpty() && SDL_PollEvent(&e)) Translate(e);
}

bool PopFront(WinMessage* out) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (g_queue.empty()) return false;
  *out = g_queue.front();
  g_queue.pop_front();
  return true;
}
}  // namespace

SDL_Window* Win_SdlWindow() { return g_window; }

bool Win_Create(const std::string& title, int width, int height, bool fullscreen) {
  // A close request that came while the signals were blocked (before the window existed)
  // is delivered now, to the handler.
  sigset_t closeSignals;
  sigemptyset(&closeSignals);
  for (int sig : kCloseSignals) {
    std::signal(sig, OnSignal);
    sigaddset(&closeSignals, sig);
  }
  // Unblocked only when the handlers are all in place: a signal already pending would otherwise
  // take its default action and end the process.
  pthread_sigmask(SIG_UNBLOCK, &closeSignals, nullptr);
  Sys_IgnoreFileSizeSignal();
  // A second call keeps the existing window and ignores the new title, size and mode.
  if (g_window) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Registered once and kept, so that creating a window again does not use up another event type.
  if (!g_wakeEvent) g_wakeEvent = SDL_RegisterEvents(1);
  Uint32 flags = SDL_WINDOW_HIDDEN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  g_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  // Without text input SDL sends no SDL_TEXTINPUT events, and PushText would have nothing to
  // decode.
  if (g_window) SDL_StartTextInput();
  return g_window != nullptr;
}

void Win_Destroy() {
  if (!g_window) return;
  Display_Close();  // the renderer goes before its window
  SDL_DestroyWindow(g_window);
  // Cleared before the message is queued, so Win_Exists is already false when WIN_MSG_DESTROY is
  // handled, and a repeated call returns early without a second message.
  g_window = nullptr;
  Push(WIN_MSG_DESTROY, 0, 0);
}

bool Win_Exists() { return g_window != nullptr; }
void Win_SetWindowProc(WindowProc proc) { g_proc = proc; }

void Win_Show() {
  if (g_window) SDL_ShowWindow(g_window);
}

// Closing runs in steps: WIN_MSG_CLOSE destroys the window, which queues WIN_MSG_DESTROY, which
// posts the quit that ends a Win_GetMessage loop. A window procedure that handles one of these
// itself must carry the chain on.
int64_t Win_DefaultProc(uint32_t message, uint64_t, int64_t) {
  if (message == WIN_MSG_CLOSE) Win_Destroy();
  if (message == WIN_MSG_DESTROY) Win_PostQuitMessage(0);
  return 0;
}

// Leaves the message where it is, so repeated calls return the same one until Win_GetMessage takes
// it. A posted quit is likewise reported but not cleared.
bool Win_PeekMessage(WinMessage* out) {
  Pump();
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (!g_queue.empty()) {
    *out = g_queue.front();
    return true;
  }
  if (g_quitPosted) {
    *out = {WIN_MSG_QUIT, uint64_t(g_quitCode), 0, Sys_GetTickCount()};
    return true;
  }
  return false;
}

// Blocks until there is a message: 1 for an ordinary one, 0 for quit. Taking the quit clears it,
// so each post is seen once.
int Win_GetMessage(WinMessage* out) {
  for (;;) {
    Pump();
    if (PopFront(out)) return 1;
    if (g_quitPosted) {
      g_quitPosted = false;
      *out = {WIN_MSG_QUIT, uint64_t(g_quitCode), 0, Sys_GetTickCount()};
      return 0;
    }
    if (g_window) {
      SDL_Event e;
      // The event is translated here and its messages are popped on the next round. The 50 ms
      // limit brings the loop back to Pump for signals, pending frames and posted messages even
      // when SDL has no event; a wake event translates to nothing and just ends the wait early.
      if (SDL_WaitEventTimeout(&e, 50)) Translate(e);
    } else {
      // With no window there is no SDL event to wait for, so posted messages are looked for every
      // 10 ms.
      Sys_Sleep(10);
    }
  }
}

// Nothing to do: TranslateKey and PushText have already queued the character messages.
void Win_TranslateMessage(const WinMessage&) {}

int64_t Win_DispatchMessage(const WinMessage& msg) {
  if (g_proc) return g_proc(msg.message, msg.wParam, msg.lParam);
  return Win_DefaultProc(msg.message, msg.wParam, msg.lParam);
}

void Win_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) { Push(message, wParam, lParam); }

void Win_PostQuitMessage(int exitCode) {
  g_quitPosted = true;
  g_quitCode = exitCode;
}

void Win_Wake() {
  // SDL_RegisterEvents returns uint32_t(-1) when it has no event types left; the waiting loop then
  // relies on its timeout.
  if (!g_wakeEvent || g_wakeEvent == uint32_t(-1) || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  // If a wake is already on its way, another would only fill SDL's queue.
  if (g_wakePending.exchange(true)) return;
  SDL_Event e{};
  e.type = g_wakeEvent;
  SDL_PushEvent(&e);
}

bool Win_IsKeyHeld(uint32_t key) { return key < 256 && g_held[key].load(); }

void Win_SetKeyHeld(uint32_t key, bool held) {
  if (key < 256) g_held[key] = held;
}

void Win_GetCursorPos(int* x, int* y) {
  *x = g_cursorX.load();
  *y = g_cursorY.load();
}

void Win_SetCursorPos(int x, int y) {
  // Stored first, so Win_GetCursorPos gives the new place at once, even when the real pointer is
  // not moved.
  g_cursorX = x;
  g_cursorY = y;
  SDL_Renderer* renderer = Display_SdlRenderer();
  // The real pointer moves only while the window has the input focus, so it is not pulled away
  // from another program.
  if (!g_window || !renderer || !(SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS)) return;
  int wx, wy;
  // x and y are in the renderer's logical size, but the warp wants window coordinates. With
  // 640x480 shown in a 1280x960 window, (100, 50) becomes (200, 100).
  SDL_RenderLogicalToWindow(renderer, float(x), float(y), &wx, &wy);
  SDL_WarpMouseInWindow(g_window, wx, wy);
}
