// The screenshot key from the event queue to the file: the picture on the disk is the frame
// that was presented, as another decoder reads it.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "platform/display.h"
#include "platform/eventfeed.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "session/game.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/demo_folder.h"

namespace {

// Peeking first means that Win_GetMessage is called only when a message is waiting. False means
// that it turned one down, and whatever stands behind that message stays in the queue.
bool Drain() {
  WinMessage m;
  while (Win_PeekMessage(&m)) {
    if (!Win_GetMessage(&m)) return false;
    Win_DispatchMessage(m);
  }
  return true;
}

TEST(ScreenshotKey, CtrlF9WritesThePresentedFrameAsShot0001) {
  DemoDataFolder data;  // the game initialisation reads its data
  Fixture_FreshGameState();
  Environment* env = Env_Get();
  Env_SetDefaults(env);
  env->className = "Kelvane Class";
  env->title = "Kelvane";
  env->flags = kEnvStartFlags & ~kEnvCursorThread;
  Gfx_InstallDisplayHooks();
  ASSERT_EQ(Env_Init(env), 1);
  Display_KeepLastFrame(true);  // the test compares the file with the presented frame
  MemoryRegistry store;  // no stored options: the image folder is the default one
  // The backend is needed only while Game_Init reads its options. It is taken away again straight
  // after, as the store is a local of this test.
  RegStore_SetBackend(&store);
  Game_Init();
  RegStore_SetBackend(nullptr);

  const int w = Env_GetScreenWidth(), h = Env_GetScreenHeight();
  Surface* offscreen = g_gameState->offscreen;
  ASSERT_NE(offscreen, nullptr) << "the game draws into memory from its initialisation on";
  ASSERT_EQ(Env_Get()->drawTarget, offscreen);
  // The pattern changes along both axes, so a shifted or flipped picture would not match: at x =
  // 16, y = 1 it is 2 ^ 3 = 1. The index takes the surface's rows to be exactly w bytes long.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) offscreen->pixels[y * w + x] = uint8_t((x / 8) ^ (y * 3));
  const std::vector<PaletteEntry> ramp = RgbToEntries(RampPaletteRgb());
  Gfx_SetPalette(ramp.data(), 0, 256);
  // The frame has to be presented before the key is fed, because the file is compared with the
  // last presented frame.
  ASSERT_EQ(Gfx_UpdateScreen(), 0);

  ASSERT_TRUE(Feed_Key("F9", FEED_CTRL));
  ASSERT_TRUE(Drain());
  // Control is marked as released by hand, so the idle frame does not run with the key held.
  Win_SetKeyHeld(WIN_KEY_CONTROL, false);
  Game_IdleFrame();

  std::vector<uint8_t> shown;
  int sw = 0, sh = 0;
  DisplayColour palette[256];
  ASSERT_TRUE(Display_LastFrame(&shown, &sw, &sh, palette));
  const auto found = Files_ResolveRead(std::string(g_gameState->imageOutputDir) + "\\screenshots\\SHOT0001.pcx");
  ASSERT_TRUE(found.has_value());
  // rfind from position 0 finds the text only at the very start, so this tests for a prefix.
  EXPECT_EQ(found->rfind(data.UserRoot() + "/", 0), 0u) << *found << " lies in the user data folder";
  SDL_Surface* s = IMG_Load(found->c_str());
  ASSERT_NE(s, nullptr) << IMG_GetError();
  ASSERT_EQ(s->w, sw);
  ASSERT_EQ(s->h, sh);
  ASSERT_EQ(s->format->BitsPerPixel, 8);
  // The pixels are palette indices, so equal pixels mean equal colours only if all 256 entries
  // agree as well.
  for (int i = 0; i < 256; ++i) {
    const SDL_Color c = s->format->palette->colors[i];
    ASSERT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({palette[i].red, palette[i].green, palette[i].blue}))
        << i;
  }
  // Compared row by row because the decoder's rows may be padded to its pitch, while the kept
  // frame is packed at sw bytes a row.
  for (int y = 0; y < sh; ++y)
    ASSERT_EQ(0, std::memcmp(static_cast<uint8_t*>(s->pixels) + y * s->pitch, &shown[size_t(y) * sw], size_t(sw)))
        << "row " << y;
  SDL_FreeSurface(s);

  Game_Shutdown();
  EXPECT_EQ(Env_Get()->drawTargetActive, 0u);
  Display_KeepLastFrame(false);
  Env_Shutdown(env);
  Win_Destroy();
  // Takes out what the shutdown left in the queue, so that it does not reach a later test in the
  // same process.
  Drain();
}

}  // namespace
