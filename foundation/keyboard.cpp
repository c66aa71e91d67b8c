/*
 * Turns key-down messages into game key codes and queues them in a ring that lives in the
 * Environment, from which readers peek or take the oldest. Input_InitKeys must run before the
 * first push, because a ring without a capacity drops its input. The held-key test bypasses the
 * ring and asks the window layer directly, so clearing the queue does not affect it.
 */
#include "foundation/keyboard.h"

#include <algorithm>

#include "foundation/environment.h"
#include "platform/window.h"

namespace {
KeyRing& Ring() { return Env_Get()->keys; }

// Keys that give their code whatever the modifiers.
uint32_t NavigationCode(uint32_t key) {
  switch (key) {
    case WIN_KEY_PAUSE: return KEY_PAUSE;
    case WIN_KEY_PAGEUP: return KEY_PAGEUP;
    case WIN_KEY_PAGEDOWN: return KEY_PAGEDOWN;
    case WIN_KEY_END: return KEY_END;
    case WIN_KEY_HOME: return KEY_HOME;
    case WIN_KEY_LEFT: return KEY_LEFT;
    case WIN_KEY_UP: return KEY_UP;
    case WIN_KEY_RIGHT: return KEY_RIGHT;
    case WIN_KEY_DOWN: return KEY_DOWN;
    case WIN_KEY_INSERT: return KEY_INSERT;
    case WIN_KEY_DELETE: return KEY_DELETE;
    default: return 0;
  }
}

// The punctuation keys that give their character with Ctrl or Alt.
uint32_t PunctuationCode(uint32_t key) {
  switch (key) {
    case WIN_KEY_SEMICOLON: return ';';
    case WIN_KEY_EQUALS: return '=';
    case WIN_KEY_COMMA: return ',';
    case WIN_KEY_MINUS: return '-';
    case WIN_KEY_PERIOD: return '.';
    case WIN_KEY_SLASH: return '/';
    case WIN_KEY_BACKQUOTE: return '`';
    case WIN_KEY_LEFTBRACKET: return '[';
    case WIN_KEY_BACKSLASH: return '\\';
    case WIN_KEY_RIGHTBRACKET: return ']';
    case WIN_KEY_QUOTE: return '\'';
    default: return 0;
  }
}

// Ctrl is tested before Alt, so with both held the Ctrl code wins. Ctrl+F3 gives 206 + 2 = 208,
// and Ctrl+C gives 67 + 105 = 172. A result of 0 means that nothing is queued.
uint32_t TranslatedCode(uint32_t key, bool ctrl, bool systemKey) {
  if (uint32_t code = NavigationCode(key)) return code;
  if (key >= WIN_KEY_F1 && key < WIN_KEY_F1 + 12) return (ctrl ? KEY_CTRL_F1 : KEY_F1) + (key - WIN_KEY_F1);
  if (!ctrl && !systemKey) return 0;  // plain keys arrive as characters
  if (key >= WIN_KEY_0 && key <= WIN_KEY_0 + 9) return ctrl ? key + 148 : key;
  if (key >= WIN_KEY_A && key < WIN_KEY_A + 26) return ctrl ? key + 105 : key - 'A' + 'a';
  return PunctuationCode(key);
}
}  // namespace

void Input_InitKeys(int32_t capacity) {
  // The lower bound of 1 keeps the modulo in the ring valid, though a ring of 1 can hold no code.
  Ring().capacity = std::clamp(capacity, 1, kKeyRingSlots);
  Input_ClearKeys();
}

void Input_ShutdownKeys() {}

void Input_ClearKeys() { Ring().write = Ring().read = 0; }

void Input_PushKey(uint32_t code) {
  KeyRing& r = Ring();
  if (code == 0 || r.capacity <= 0) return;  // 0 means "no key" to the readers
  int32_t next = (r.write + 1) % r.capacity;
  // One slot stays empty so that write == read can only mean an empty ring: a capacity of 30 holds
  // 29 codes. When full, the new code is lost and the queued ones stay.
  if (next == r.read) return;
  r.keys[r.write] = code;
  r.write = next;
}

uint32_t Input_PeekKey() {
  KeyRing& r = Ring();
  return r.read == r.write ? 0 : r.keys[r.read];
}

uint32_t Input_GetKey() {
  KeyRing& r = Ring();
  if (r.read == r.write) return 0;
  uint32_t code = r.keys[r.read];
  r.read = (r.read + 1) % r.capacity;
  return code;
}

void Input_TranslateVirtualKey(uint32_t virtualKey, int systemKey) {
  // Ctrl is looked up at the time of this call, while the Alt state comes from the caller.
  uint32_t code = TranslatedCode(virtualKey, Win_IsKeyHeld(WIN_KEY_CONTROL), systemKey != 0);
  if (code) Input_PushKey(code);
}

int Input_IsKeyDown(uint32_t code) {
  uint32_t key = 0;
  switch (code) {
    case KEY_SPACE: key = WIN_KEY_SPACE; break;
    case KEY_LEFT: key = WIN_KEY_LEFT; break;
    case KEY_UP: key = WIN_KEY_UP; break;
    case KEY_RIGHT: key = WIN_KEY_RIGHT; break;
    case KEY_DOWN: key = WIN_KEY_DOWN; break;
    case KEY_SHIFT: key = WIN_KEY_SHIFT; break;
    case KEY_CTRL: key = WIN_KEY_CONTROL; break;
    case KEY_ALT: key = WIN_KEY_ALT; break;
    default: return 0;
  }
  return Win_IsKeyHeld(key) ? 1 : 0;
}
