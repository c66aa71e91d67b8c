/*
 * Passes text through SDL's clipboard while its video system is up, and otherwise keeps it in a
 * mutex-guarded string; neither store is copied to the other.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include <mutex>

namespace {
std::mutex g_mutex;
std::string g_ownText;  // the clipboard while no video system runs

bool HasVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

std::string Clipboard_GetText() {
  if (HasVideo()) {
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    // SDL's string belongs to the caller, so it is freed once copied.
    SDL_free(text);
    return result;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_ownText;
}

void Clipboard_SetText(const std::string& text) {
  if (HasVideo()) {
    SDL_SetClipboardText(text.c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ownText = text;
}
