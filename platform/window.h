// The program's window and its message queue, over SDL2 events. Messages are posted, peeked,
// taken (waiting when none is there), translated and dispatched to the window procedure.
// The window's close button, SIGINT and SIGTERM all reach the window procedure as
// WIN_MSG_CLOSE.
//
// SDL events become messages: keys (WIN_MSG_KEYDOWN, or WIN_MSG_SYSKEYDOWN with Alt held and
// for F10) with our own key numbers (WinKey), typed text as WIN_MSG_CHAR in the fonts' 8-bit
// code page (Windows-1252; other characters are dropped), the characters that the keyboard
// gives and SDL's text input does not (Tab 9, Enter 13, Esc 27, Backspace 8, Ctrl+letter 1 to
// 26), mouse moves and buttons (a second click of a left or right button is its DBLCLK
// message), activation and close requests.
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
  WIN_MSG_DEVICECHANGE = 0x219,  // a device arrived or left (posted by the platform's services)
  WIN_MSG_MCINOTIFY = 0x3B9,     // a CD-audio command finished (posted by the CD-audio service)
  WIN_MSG_USER = 0x400,
};

// Button and modifier flags of the mouse messages' wParam.
enum WinMouseFlags : uint32_t {
  WIN_MK_LBUTTON = 0x01,
  WIN_MK_RBUTTON = 0x02,
  WIN_MK_SHIFT = 0x04,
  WIN_MK_CONTROL = 0x08,
  WIN_MK_MBUTTON = 0x10,
};

// Bits of the key messages' lParam.
constexpr int64_t kWinKeyAltHeld = int64_t(1) << 29;
constexpr int64_t kWinKeyRepeat = int64_t(1) << 30;

// Key numbers of the key messages: letters and digits are their upper-case characters.
enum WinKey : uint32_t {
  WIN_KEY_BACK = 0x08,
  WIN_KEY_TAB = 0x09,
  WIN_KEY_RETURN = 0x0D,
  WIN_KEY_SHIFT = 0x10,
  WIN_KEY_CONTROL = 0x11,
  WIN_KEY_ALT = 0x12,
  WIN_KEY_PAUSE = 0x13,
  WIN_KEY_ESCAPE = 0x1B,
  WIN_KEY_SPACE = 0x20,
  WIN_KEY_PAGEUP = 0x21,
  WIN_KEY_PAGEDOWN = 0x22,
  WIN_KEY_END = 0x23,
  WIN_KEY_HOME = 0x24,
  WIN_KEY_LEFT = 0x25,
  WIN_KEY_UP = 0x26,
  WIN_KEY_RIGHT = 0x27,
  WIN_KEY_DOWN = 0x28,
  WIN_KEY_INSERT = 0x2D,
  WIN_KEY_DELETE = 0x2E,
  WIN_KEY_0 = 0x30,  // to WIN_KEY_0 + 9
  WIN_KEY_A = 0x41,  // to WIN_KEY_A + 25
  WIN_KEY_F1 = 0x70, // to WIN_KEY_F1 + 11
  WIN_KEY_SEMICOLON = 0xBA,
  WIN_KEY_EQUALS = 0xBB,
  WIN_KEY_COMMA = 0xBC,
  WIN_KEY_MINUS = 0xBD,
  WIN_KEY_PERIOD = 0xBE,
  WIN_KEY_SLASH = 0xBF,
  WIN_KEY_BACKQUOTE = 0xC0,
  WIN_KEY_LEFTBRACKET = 0xDB,
  WIN_KEY_BACKSLASH = 0xDC,
  WIN_KEY_RIGHTBRACKET = 0xDD,
  WIN_KEY_QUOTE = 0xDE,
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
void Win_Show();
// The handling of messages the procedure does not handle itself (a close request destroys
// the window, its destruction posts the quit message, the rest is ignored).
int64_t Win_DefaultProc(uint32_t message, uint64_t wParam, int64_t lParam);

// The queue. Peek looks without removing; Get takes the next message and waits when none is
// there, returning 0 for the quit message. Both show a pending front buffer first
// (Display_PresentPending).
bool Win_PeekMessage(WinMessage* out);
int Win_GetMessage(WinMessage* out);
void Win_TranslateMessage(const WinMessage& msg);
int64_t Win_DispatchMessage(const WinMessage& msg);
void Win_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
void Win_PostQuitMessage(int exitCode);
// Any thread: wakes a Win_GetMessage that waits, so that the main thread presents.
void Win_Wake();

// Held keys as the last events left them (any thread may ask). Tests may set them.
bool Win_IsKeyHeld(uint32_t key);
void Win_SetKeyHeld(uint32_t key, bool held);

// The mouse position in the display's pixels (the window's client area, scaled in full
// screen), as the last mouse event left it; any thread may ask. Set moves the system pointer
// (in a window) and the stored position.
void Win_GetCursorPos(int* x, int* y);
void Win_SetCursorPos(int x, int y);
