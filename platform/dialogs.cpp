/*
 * Shows a message by the first route that works: the sink if one is set, else SDL's box, else a
 * line on standard error. Headless decides whether SDL is tried at all.
 */
#include "platform/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
std::mutex g_mutex;
DialogSink g_sink;

bool Headless() {
  const char* drv = SDL_GetCurrentVideoDriver();
  // A running video driver settles it; the environment is asked only before video starts.
  if (drv) return std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "offscreen") == 0;
  const char* env = SDL_getenv("SDL_VIDEODRIVER");
  if (env && (std::strcmp(env, "dummy") == 0 || std::strcmp(env, "offscreen") == 0)) return true;
  return !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY");
}
}  // namespace

void Dialog_SetSink(DialogSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void Dialog_MessageBox(const std::string& caption, const std::string& text, DialogKind kind) {
  DialogSink sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied so that the sink runs without the lock and may itself call Dialog_SetSink without
    // deadlock.
    sink = g_sink;
  }
  if (sink) {
    sink(caption, text, kind);
    return;
  }
  if (!Headless()) {
    Uint32 flags = kind == DIALOG_ERROR ? SDL_MESSAGEBOX_ERROR
                   : kind == DIALOG_WARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
