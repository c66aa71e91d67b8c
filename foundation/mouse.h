// Mouse input: the ring of button events and the current mouse state in the Environment; the
// software cursor, drawn by a thread of its own every 33 ms into the display's 8-bit front
// buffer; and the display lock that the cursor thread and the main thread share.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/display.h"

struct AnmFrame;  // the graphics core's picture record
struct SysThread;

// One mouse event (24 bytes as the game's records keep it).
struct MouseEvent {
  int32_t x;            // client pixel column (0 to 65535)
  int32_t y;            // client pixel row
  uint32_t keyFlags;    // left 1, right 2, Shift 4, Ctrl 8, middle 16
  uint32_t time;        // timer time (Env_GetTicks)
  uint32_t message;     // the window message: 512 move, 513..518 left and right buttons
  uint32_t doubleClick; // 1 for the two double-click messages
};
static_assert(sizeof(MouseEvent) == 24);

enum MouseMessage : uint32_t {
  MOUSE_MOVE = 512,
  MOUSE_LBUTTONDOWN = 513,
  MOUSE_LBUTTONUP = 514,
  MOUSE_LBUTTONDBLCLK = 515,
  MOUSE_RBUTTONDOWN = 516,
  MOUSE_RBUTTONUP = 517,
  MOUSE_RBUTTONDBLCLK = 518,
};

// The event ring ("MOUSE EVENTS"): holds at most capacity - 1 events.
struct MouseRing {
  int32_t capacity;
  MouseEvent* events;
  int32_t write;
  int32_t read;
};

// A save-under buffer ("SAVEMOUSE 1" to "SAVEMOUSE 3"): room for kCursorMaxPixels pixels,
// given the cursor picture's size before each use (pitch = width).
constexpr int kCursorMaxPixels = 1600;
struct CursorSaveUnder {
  int32_t width;
  int32_t height;
  uint8_t* pixels;
};

// The software cursor.
struct CursorState {
  int32_t hideCount;               // starts at 1
  const AnmFrame* picture;         // null: no cursor
  int32_t drawnX;                  // top-left corner of the cursor as last drawn
  int32_t drawnY;
  CursorSaveUnder saveUnder[3];    // the first holds the screen under the cursor as last drawn
  SysThread* thread;
  std::atomic<uint32_t> threadDraws;     // 1 while the cursor thread runs and draws
  std::atomic<uint32_t> drawingEnabled;  // Input_EnableCursor
  std::atomic<uint32_t> stopRequest;     // set by Input_ShutdownMouse, cleared by the thread
};

// How the cursor sees its picture. The graphics core installs these; until it does, no
// picture is measured or drawn.
struct CursorPictureOps {
  // The picture's width, height and origin (the hot spot).
  void (*measure)(const AnmFrame* frame, int* width, int* height, int* originX, int* originY);
  // Draws the picture with its transparent colour so that its origin lands at (x, y), clipped.
  void (*draw)(const AnmFrame* frame, const DisplayPixels& target, int x, int y);
};
void Input_SetCursorPictureOps(const CursorPictureOps& ops);

// The display lock: re-entrant by owner tag, not by thread. "MAIN" is the main thread and code
// that runs for it (the crash hook of any thread), "MOUS" the cursor thread.
constexpr uint32_t kLockOwnerMain = 0x4D41494E;   // "MAIN"
constexpr uint32_t kLockOwnerMouse = 0x4D4F5553;  // "MOUS"
// True when this call took the lock (and must release it); false when the tag already held it.
// Waits without a time limit while another tag holds it.
bool DisplayLock_Take(uint32_t tag);
// Only by a call that took the lock.
void DisplayLock_Release();
// The tag that holds the lock now, 0 when free.
uint32_t DisplayLock_Owner();

// Takes the lock for a scope and releases it only when this scope took it.
class DisplayLock {
 public:
  explicit DisplayLock(uint32_t tag) : took_(DisplayLock_Take(tag)) {}
  ~DisplayLock() {
    if (took_) DisplayLock_Release();
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
  bool Took() const { return took_; }

 private:
  bool took_;
};

// Allocates the ring, empties it, makes the save-unders, clears the picture, hide count 1,
// drawing disabled; with startThread starts the cursor thread (threadDraws 1 when it started).
void Input_InitMouse(int32_t capacity, int startThread);
// Stops and joins the cursor thread, then frees the save-unders and the ring. A second call
// does nothing.
void Input_ShutdownMouse();

// Appends a copy; dropped when the ring is full.
void Input_PushMouseEvent(const MouseEvent& event);
// 1 with the oldest event removed into out; 0 with the current mouse state when empty.
int Input_GetMouseEvent(MouseEvent* out);
int Input_PeekMouseEvent(MouseEvent* out);
void Input_ClearMouseEvents();
void Input_GetMouseState(MouseEvent* out);
void Input_SetMouseState(const MouseEvent& state);
// The pointer position in client pixels.
void Input_SetCursorPos(int32_t x, int32_t y);
void Input_GetCursorPos(int32_t* x, int32_t* y);

// Under the display lock as "MAIN": the picture drawn as the cursor from now on (null hides it).
// 0, and nothing changes, when the picture has more than 1,600 pixels.
int Input_SetCursorImage(const AnmFrame* picture);
const AnmFrame* Input_GetCursorImage();
// While off, neither the thread nor the presentation draws the cursor.
void Input_EnableCursor(int on);
// For drawing without the cursor thread (both do nothing while the thread draws): the first
// hide restores the back buffer under the cursor; the matching show draws it again.
void Input_HideCursor();
void Input_ShowCursor();

// One redraw of the cursor on a screen at the mouse position (mouseX, mouseY): each screen
// pixel is written once with its final value. The two areas that changed (old and new) go to
// changedA and changedB when given. The cursor thread calls it under the lock with the front
// buffer; needs a picture and drawing enabled.
void Input_RedrawCursor(const DisplayPixels& screen, int32_t mouseX, int32_t mouseY,
                        DisplayRect* changedA = nullptr, DisplayRect* changedB = nullptr);

// Presentation (the graphics core, under the display lock): while the thread draws, drawing is
// enabled and a picture is set, saves the frame's pixels under the cursor (the mouse position
// less the picture's origin) into the first save-under and draws the cursor into the frame;
// true when it drew. Input_RemoveCursorOverlay then puts those pixels back into the frame.
bool Input_OverlayCursor(const DisplayPixels& frame);
void Input_RemoveCursorOverlay(const DisplayPixels& frame);
