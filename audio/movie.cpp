#include "audio/movie.h"

#include "audio/audiomanager.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "graphics/surface.h"
#include "platform/movie.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

constexpr const char* kOpenFailed = "Could not open movie file, please check filename in INI.";
constexpr uint32_t kKeyF4 = WIN_KEY_F1 + 3;

int64_t ReadFile(void* user, uint8_t* buffer, int64_t count) {
  return ORBA_readfromfile(static_cast<FileHandle*>(user), buffer, count);
}

int SeekFile(void* user, int64_t position) {
  FileHandle* file = static_cast<FileHandle*>(user);
  return File_Seek(file, position) >= 0 && File_Tell(file) == position ? 1 : 0;
}

// The key ends the movie and its repeats.
void EndByKey(MoviePlayer* player) {
  player->finished = 1;
  g_gameState->movieLoop = 0;
}

}  // namespace

int Movie_Open(MoviePlayer* player, const char* path, int, int) {
  player->finished = 0;
  player->movie = nullptr;
  player->file = File_OpenRead(path);
  if (player->file) {
    const MovieSource source{player->file, ReadFile, SeekFile, File_GetLength(player->file)};
    player->movie = MovieLib_Open(source);
  }
  if (!player->movie) {
    Movie_Close(player);
    Env_FatalError(kOpenFailed);
  }
  // The movie sounds through the game's sound device, when sound is on and a device was found.
  const AudioManager* audio = g_gameState->header.audioManager;
  MovieLib_SoundOnOff(player->movie, audio && audio->directSound ? 1 : 0);
  // Our display is 8-bit in a window too, so the game's own surfaces always serve.
  if (Surface* offscreen = g_gameState->offscreen) Gfx_ClearSurface(offscreen, 0);
  return 1;
}

void Movie_ShowFrame(MoviePlayer* player) {
  MovieRecord* movie = player->movie;
  Surface* offscreen = g_gameState->offscreen;
  if (!Env_Get()->active || player->finished || !movie || !offscreen) return;
  Gfx_SetDrawTarget(offscreen);
  MovieLib_SetDecodeTarget(movie, offscreen->pixels, int(offscreen->pitch), offscreen->width, offscreen->height, 0,
                           (offscreen->height - movie->height) / 2);
  // A frame that cannot be decoded ends the movie.
  if (!MovieLib_DecodeFrame(movie)) {
    player->finished = 1;
    return;
  }
  if (movie->paletteChanged) {
    for (int i = 0; i < 256; ++i)
      player->palette[i] = {movie->palette[3 * i], movie->palette[3 * i + 1], movie->palette[3 * i + 2], 0};
    Gfx_SetPalette(player->palette, 0, 256);
  }
  Gfx_UpdateScreen();
  MovieLib_FrameShown(movie);
  if (movie->currentFrame >= movie->frameCount - 1) player->finished = 1;
  else MovieLib_NextFrame(movie);
}

void Movie_Play(MoviePlayer* player) {
  while (!player->finished) {
    WinMessage msg;
    const bool waiting = Win_PeekMessage(&msg);
    if (!waiting && Env_Get()->active) {
      if (MovieLib_Wait(player->movie) == 0) Movie_ShowFrame(player);
      else Sys_Sleep(1);  // the next frame is not due yet
      continue;
    }
    // A message waits, or the window is inactive and the movie stands still until one comes.
    if (!Win_GetMessage(&msg)) {
      // The quit message belongs to the program's own loop: it is left for it.
      Win_PostQuitMessage(int(msg.wParam));
      player->finished = 1;
      break;
    }
    if (msg.message == WIN_MSG_SYSKEYDOWN && msg.wParam == kKeyF4) {
      EndByKey(player);
      Win_PostQuitMessage(0);
      break;
    }
    if (msg.message == WIN_MSG_CHAR) EndByKey(player);
    Win_TranslateMessage(msg);
    Win_DispatchMessage(msg);
  }
}

void Movie_Close(MoviePlayer* player) {
  MovieLib_Close(player->movie);
  player->movie = nullptr;
  if (player->file) File_Close(player->file);
  player->file = nullptr;
}
