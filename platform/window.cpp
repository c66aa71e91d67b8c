// Minimal window and queue: SDL events become window messages. The display environment
// builds the rest of the window procedure's table on this.
#include "platform/window.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <mutex>

#include "platform/threads.h"

namespace {
SDL_Window* g_window = nullptr;
WindowProc g_proc = nullptr;
std::mutex g_queueMutex;
std::deque<WinMessage> g_queue;
std::atomic<bool> g_signalClose{false};
bool g_quitPosted = false;
int g_quitCode = 0;

void OnSignal(int) { g_signalClose = true; }

void Push(uint32_t message, uint64_t w, int64_t l) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  g_queue.push_back({message, w, l, Sys_GetTickCount()});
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
    default:
      break;
  }
}

// Moves pending SDL events and signals into the queue.
void Pump() {
  if (g_signalClose.exchange(false)) Push(WIN_MSG_CLOSE, 0, 0);
  if (!g_window) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
}

bool PopFront(WinMessage* out) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (g_queue.empty()) return false;
  *out = g_queue.front();
  g_queue.pop_front();
  return true;
}
}  // namespace

bool Win_Create(const std::string& title, int width, int height, bool fullscreen) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  g_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  return g_window != nullptr;
}

void Win_Destroy() {
  if (!g_window) return;
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
  Push(WIN_MSG_DESTROY, 0, 0);
}

bool Win_Exists() { return g_window != nullptr; }
void Win_SetWindowProc(WindowProc proc) { g_proc = proc; }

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
      if (SDL_WaitEventTimeout(&e, 50)) Translate(e);
    } else {
      Sys_Sleep(10);
    }
  }
}

void Win_TranslateMessage(const WinMessage&) {}

int64_t Win_DispatchMessage(const WinMessage& msg) {
  if (g_proc) return g_proc(msg.message, msg.wParam, msg.lParam);
  // Without a procedure of the game's: a close request destroys the window, and its
  // destruction ends the loop.
  if (msg.message == WIN_MSG_CLOSE) Win_Destroy();
  if (msg.message == WIN_MSG_DESTROY) Win_PostQuitMessage(0);
  return 0;
}

void Win_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) { Push(message, wParam, lParam); }

void Win_PostQuitMessage(int exitCode) {
  g_quitPosted = true;
  g_quitCode = exitCode;
}
