// Keyboard input: the ring of game key codes in the Environment, fed by the window procedure,
// and the held-key test.
//
// Game key codes: typed characters as the code page gives them (1 to 255, among them Tab 9,
// Enter 13, Esc 27, Backspace 8 and Ctrl+letter 1 to 26); F1..F12 226..237; Ctrl+F1..F12
// 206..217; Insert 238, Delete 239, Home 240, End 241, Page Up 242, Page Down 243, Left 244,
// Up 245, Right 246, Down 247, Pause 248; Ctrl+A..Z 170..195; Ctrl+0..9 196..205; Alt+letter
// and Alt+digit the lower-case letter and the digit; Ctrl or Alt with ; = , - . / ` [ \ ] '
// those characters. A typed character of 170 or above cannot be told from the special key with
// the same code. The held-key test also knows Space 32, Shift 249, Ctrl 250 and Alt 251.
#pragma once
#include <cstdint>

enum GameKey : uint32_t {
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
  KEY_SPACE = 32,
  KEY_TILDE = 126,
  KEY_CTRL_A = 170,
  KEY_CTRL_0 = 196,
  KEY_CTRL_F1 = 206,
  KEY_F1 = 226,
  KEY_INSERT = 238,
  KEY_DELETE = 239,
  KEY_HOME = 240,
  KEY_END = 241,
  KEY_PAGEUP = 242,
  KEY_PAGEDOWN = 243,
  KEY_LEFT = 244,
  KEY_UP = 245,
  KEY_RIGHT = 246,
  KEY_DOWN = 247,
  KEY_PAUSE = 248,
  KEY_SHIFT = 249,
  KEY_CTRL = 250,
  KEY_ALT = 251,
};

constexpr int kKeyRingSlots = 30;

// The keyboard ring: holds at most capacity - 1 codes; 0 is never a key.
struct KeyRing {
  int32_t capacity;
  uint32_t keys[kKeyRingSlots];
  int32_t write;
  int32_t read;
};

// capacity = the smaller of the argument and 30; the ring is emptied.
void Input_InitKeys(int32_t capacity);
void Input_ShutdownKeys();
void Input_ClearKeys();
// Appends a code; dropped when the ring is full.
void Input_PushKey(uint32_t code);
// The oldest code, removed; 0 when the ring is empty.
uint32_t Input_GetKey();
uint32_t Input_PeekKey();
// Turns a key-down message (our key number, WinKey) into a code and pushes it; systemKey is 1
// for keys pressed with Alt (and F10).
void Input_TranslateVirtualKey(uint32_t virtualKey, int systemKey);
// 1 when the key is held now, for 32, 244..247, 249, 250 and 251; 0 for every other code.
int Input_IsKeyDown(uint32_t code);
