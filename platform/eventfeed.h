// Puts input into the system's event queue as the devices would, so that the whole road from
// an event to the window procedure can be driven without a person (tests, recorded input).
// Needs the window (Win_Create).
#pragma once
#include <cstdint>

enum FeedModifier : uint32_t { FEED_SHIFT = 1, FEED_CTRL = 2, FEED_ALT = 4 };
enum FeedButton { FEED_LEFT = 1, FEED_MIDDLE = 2, FEED_RIGHT = 3 };
enum FeedWindowEvent { FEED_FOCUS_LOST, FEED_FOCUS_GAINED, FEED_CLOSE_BUTTON, FEED_QUIT };

// A key by the system's name for it ("F9", "Q", "Return", "Escape", "Left Ctrl", "Keypad Enter",
// "[") with the modifiers held; false when the name is unknown.
bool Feed_Key(const char* name, uint32_t modifiers, bool down = true, bool repeat = false);
// Typed text in UTF-8 (at most 31 bytes).
void Feed_Text(const char* utf8);
void Feed_MouseMove(int x, int y);
// clicks: 1 for a single press, 2 for the second press of a double click.
void Feed_MouseButton(FeedButton button, bool down, int clicks, int x, int y);
void Feed_Window(FeedWindowEvent event);
