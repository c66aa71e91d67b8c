// The program's window and its message queue, over SDL2 events. Messages are posted, peeked,
// taken (waiting when none is there), translated and dispatched to the window procedure.
// The window's close button, SIGINT and SIGTERM all reach the window procedure as
// WIN_MSG_CLOSE.
#pragma once
#include <cstdint>
#include <string>

enum WinMessageId : uint32_t {
  WIN_MSG_NULL = 0,
  WIN_MSG_DESTROY = 2,     // the window is being destroyed; the procedure answers with the quit message
  WIN_MSG_CLOSE = 0x10,    // close request (close button, SIGINT, SIGTERM)
  WIN_MSG_QUIT = 0x12,     // ends the loop: Win_GetMessage returns 0, wParam is the exit code
  WIN_MSG_ACTIVATE = 0x1C, // wParam 1 active, 0 inactive
  WIN_MSG_KEYDOWN = 0x100, // wParam key code, lParam bit 29 Alt held, bit 30 key was down before
  WIN_MSG_KEYUP = 0x101,
  WIN_MSG_CHAR = 0x102,    // wParam the character (8-bit code page)
  WIN_MSG_SYSKEYDOWN = 0x104,
  WIN_MSG_SYSKEYUP = 0x105,
  WIN_MSG_MOUSEMOVE = 0x200,  // lParam x | y << 16 (client pixels), wParam button flags
  WIN_MSG_LBUTTONDOWN = 0x201,
  WIN_MSG_LBUTTONUP = 0x202,
  WIN_MSG_LBUTTONDBLCLK = 0x203,
  WIN_MSG_RBUTTONDOWN = 0x204,
  WIN_MSG_RBUTTONUP = 0x205,
  WIN_MSG_RBUTTONDBLCLK = 0x206,
  WIN_MSG_MBUTTONDOWN = 0x207,
  WIN_MSG_MBUTTONUP = 0x208,
  WIN_MSG_USER = 0x400,
};

struct WinMessage {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint32_t time;  // tick count when posted
};

using WindowProc = int64_t (*)(uint32_t message, uint64_t wParam, int64_t lParam);

// Opens the window (hidden until shown). False when SDL's video cannot start.
bool Win_Create(const std::string& title, int width, int height, bool fullscreen);
void Win_Destroy();
bool Win_Exists();
void Win_SetWindowProc(WindowProc proc);

// The queue. Peek looks without removing; Get takes the next message and waits when none is
// there, returning 0 for the quit message.
bool Win_PeekMessage(WinMessage* out);
int Win_GetMessage(WinMessage* out);
void Win_TranslateMessage(const WinMessage& msg);
int64_t Win_DispatchMessage(const WinMessage& msg);
void Win_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
void Win_PostQuitMessage(int exitCode);
