/*
 * Builds SDL events by hand and pushes them onto SDL's own queue, so whatever polls that queue
 * handles them like device input. Each call starts from a zeroed event, so fields not set here,
 * the window id among them, stay zero. A key event carries no text, so simulated typing needs a
 * text event as well.
 */
#include "platform/eventfeed.h"

#include <SDL.h>

#include <cstring>

namespace {
// Each modifier is reported as its left-hand key: FEED_SHIFT | FEED_ALT (5) becomes KMOD_LSHIFT |
// KMOD_LALT.
uint16_t Modifiers(uint32_t m) {
  return uint16_t((m & FEED_SHIFT ? KMOD_LSHIFT : 0) | (m & FEED_CTRL ? KMOD_LCTRL : 0) |
                  (m & FEED_ALT ? KMOD_LALT : 0));
}
}  // namespace

bool Feed_Key(const char* name, uint32_t modifiers, bool down, bool repeat) {
  SDL_Keycode sym = SDL_GetKeyFromName(name);
  if (sym == SDLK_UNKNOWN) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = Modifiers(modifiers);
  // SDL returns 0 when an event filter drops the event and a negative value on error; both give
  // false.
  return SDL_PushEvent(&e) == 1;
}

void Feed_Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void Feed_MouseMove(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void Feed_MouseButton(FeedButton button, bool down, int clicks, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button == FEED_LEFT ? SDL_BUTTON_LEFT : button == FEED_MIDDLE ? SDL_BUTTON_MIDDLE : SDL_BUTTON_RIGHT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = uint8_t(clicks);
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void Feed_Window(FeedWindowEvent event) {
  SDL_Event e{};
  if (event == FEED_QUIT) {
    e.type = SDL_QUIT;
  } else {
    e.type = SDL_WINDOWEVENT;
    e.window.event = event == FEED_FOCUS_LOST    ? SDL_WINDOWEVENT_FOCUS_LOST
                     : event == FEED_FOCUS_GAINED ? SDL_WINDOWEVENT_FOCUS_GAINED
                                                  : SDL_WINDOWEVENT_CLOSE;
  }
  SDL_PushEvent(&e);
}
