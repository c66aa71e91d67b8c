#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "audio/audiomanager.h"
#include "audio/movie.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "graphics/surface.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "session/game.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/session_fixture.h"
#include "tests/support/smacker_builder.h"
#include "tests/support/tempdir.h"

namespace {

constexpr const char* kOpenFailed = "Could not open movie file, please check filename in INI.";

std::array<uint8_t, 768> OneColour(int index, uint8_t r, uint8_t g, uint8_t b) {
  std::array<uint8_t, 768> p{};
  p[size_t(3 * index)] = r, p[size_t(3 * index + 1)] = g, p[size_t(3 * index + 2)] = b;
  return p;
}

// The player over a content folder of movies, a 640 x 480 "OFFSCREEN" surface, the key ring and
// the window's messages reaching the environment's window procedure, the window active.
class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    Input_InitKeys(kKeyRingSlots);
    Env_SetDisplaySize(640, 480);
    Game_CreateOffscreen();
    Gfx_ClearSurface(g_gameState->offscreen, 99);
    Files_SetContentRoot(dir_.Path());
    Win_SetWindowProc(Env_WindowProc);
    wasActive_ = Env_Get()->active;
    Env_Get()->active = 1;
  }
  void TearDown() override {
    Env_Get()->active = wasActive_;
    Win_SetWindowProc(nullptr);
    Files_SetContentRoot(".");
    Game_FreeOffscreen();
    Input_ClearKeys();
    WinMessage m;
    while (Win_PeekMessage(&m) && Win_GetMessage(&m)) {}  // the queue and a posted quit
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(Fixture_WriteTree(dir_.Path(), {{name, bytes}}));
  }
  // A 640 x 320 movie of three frames in colour 7, the first and the last with a palette.
  void WriteWide(const std::string& name) {
    SmackerMovie m;
    m.width = 640, m.height = 320;
    const auto red = OneColour(7, 63, 0, 16), green = OneColour(7, 0, 63, 0);
    m.frames = {SmackerSolidFrame(640, 320, 7, &red), SmackerSolidFrame(640, 320, 7),
                SmackerSolidFrame(640, 320, 7, &green)};
    Write(name, BuildSmackerFile(m));
  }
  uint8_t Pixel(int x, int y) {
    const Surface* s = g_gameState->offscreen;
    return s->pixels[size_t(y) * s->pitch + size_t(x)];
  }

  TempDir dir_;
  FatalTrap trap_;
  int wasActive_ = 0;
};

// 640 x 320 in the 640 x 480 surface: rows 80 to 399, the movie's last palette shown.
TEST_F(MoviePlayerTest, AWideMoviePlaysToItsEndCentredWithItsPalette) {
  WriteWide("Data/wide.zrb");
  MoviePlayer player{};
  ASSERT_EQ(Movie_Open(&player, "Data\\wide.zrb", 0, 0), 1);
  ASSERT_NE(player.movie, nullptr);
  EXPECT_EQ(player.movie->frameCount, 3);
  EXPECT_EQ(Pixel(0, 0), 0);  // the surface starts black
  Movie_Play(&player);
  EXPECT_EQ(player.finished, 1);
  EXPECT_EQ(player.movie->currentFrame, 2);
  for (int y : {0, 79, 400, 479}) EXPECT_EQ(Pixel(320, y), 0) << y;
  for (int y : {80, 240, 399}) {
    EXPECT_EQ(Pixel(0, y), 7) << y;
    EXPECT_EQ(Pixel(639, y), 7) << y;
  }
  const PaletteEntry& shown = Env_Get()->palette[7];
  EXPECT_EQ(shown.red, 0);
  EXPECT_EQ(shown.green, 255);  // 63 in six bits
  EXPECT_EQ(shown.blue, 0);
  EXPECT_EQ(player.palette[7].green, 255);
  Movie_Close(&player);
  EXPECT_EQ(player.movie, nullptr);
  EXPECT_EQ(player.file, nullptr);
}

TEST_F(MoviePlayerTest, ATypedKeyEndsTheMovieAndItsRepeatsAndStillReachesTheKeys) {
  WriteWide("wide.zrb");
  MoviePlayer player{};
  Movie_Open(&player, "wide.zrb", 0, 0);
  g_gameState->movieLoop = 1;
  Win_PostMessage(WIN_MSG_CHAR, 'q', 0);
  Movie_Play(&player);
  EXPECT_EQ(player.finished, 1);
  EXPECT_EQ(g_gameState->movieLoop, 0);
  EXPECT_EQ(Input_GetKey(), uint32_t('q'));
  WinMessage m;
  EXPECT_FALSE(Win_PeekMessage(&m));  // no quit
  Movie_Close(&player);
}

TEST_F(MoviePlayerTest, AltF4EndsTheMovieAndAsksTheProgramToQuit) {
  WriteWide("wide.zrb");
  MoviePlayer player{};
  Movie_Open(&player, "wide.zrb", 0, 0);
  g_gameState->movieLoop = 1;
  Win_PostMessage(WIN_MSG_SYSKEYDOWN, WIN_KEY_F1 + 3, kWinKeyAltHeld);
  Movie_Play(&player);
  EXPECT_EQ(player.finished, 1);
  EXPECT_EQ(g_gameState->movieLoop, 0);
  EXPECT_EQ(Input_GetKey(), 0u);  // the message was not dispatched
  WinMessage m;
  ASSERT_TRUE(Win_PeekMessage(&m));
  EXPECT_EQ(m.message, uint32_t(WIN_MSG_QUIT));
  EXPECT_EQ(Win_GetMessage(&m), 0);
  Movie_Close(&player);
}

TEST_F(MoviePlayerTest, AnInactiveWindowShowsNoFrame) {
  WriteWide("wide.zrb");
  MoviePlayer player{};
  Movie_Open(&player, "wide.zrb", 0, 0);
  Env_Get()->active = 0;
  Movie_ShowFrame(&player);
  EXPECT_EQ(Pixel(0, 80), 0);
  EXPECT_EQ(player.movie->currentFrame, 0);
  Env_Get()->active = 1;
  Movie_ShowFrame(&player);
  EXPECT_EQ(Pixel(0, 80), 7);
  EXPECT_EQ(player.movie->currentFrame, 1);
  Movie_Close(&player);
}

TEST_F(MoviePlayerTest, AFileThatIsNoMovieIsFatal) {
  Write("junk.zrb", std::vector<uint8_t>(200, 'j'));
  Write("short.zrb", {'S', 'M', 'K', '2', 8, 0});
  for (const char* path : {"missing.zrb", "junk.zrb", "short.zrb"}) {
    SCOPED_TRACE(path);
    MoviePlayer player{};
    try {
      Movie_Open(&player, path, 0, 0);
      ADD_FAILURE() << "opened";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), kOpenFailed);
    }
    EXPECT_EQ(player.movie, nullptr);
    EXPECT_EQ(player.file, nullptr);
  }
}

// Three frames of `ms` with a sound track at `rate` Hz, 8-bit mono, `samples` frames of 0xC0
// (16384 as 16-bit sound) with each picture.
SmackerMovie SoundingMovie(int32_t ms, uint32_t rate, size_t samples) {
  SmackerMovie m;
  m.width = 640, m.height = 480;
  m.millisecondsPerFrame = ms;
  m.sound = {rate, false, false};
  const auto grey = OneColour(7, 32, 32, 32);
  for (int k = 0; k < 3; ++k) {
    m.frames.push_back(SmackerSolidFrame(640, 480, 7, k == 0 ? &grey : nullptr));
    m.frames.back().sound.assign(samples, 0xC0);
  }
  return m;
}

// Through the game's sound device (the dummy driver, which plays in real time) at its 11025 Hz:
// three pieces of 2208 frames (a 200 ms frame holds 2205, rounded up to whole 4-byte pieces) are
// fed, all read ahead at the first picture, and the last picture waits until the sound has
// played two frames' time, 2 x 2205.
TEST_F(MoviePlayerTest, TheMovieSoundsThroughTheGamesSoundDevice) {
  Write("sound.zrb", BuildSmackerFile(SoundingMovie(200, 11025, 2208)));
  AudioManager audio;
  ASSERT_EQ(audio.InitDirectSound(11025, 16, 2), 1);
  g_gameState->header.audioManager = &audio;
  MoviePlayer player{};
  Movie_Open(&player, "sound.zrb", 0, 0);
  Movie_Play(&player);
  EXPECT_EQ(player.finished, 1);
  EXPECT_EQ(player.movie->currentFrame, 2);
  EXPECT_EQ(MovieLib_SoundFed(player.movie), 3u * 2208);
  EXPECT_GE(MovieLib_SoundPlayed(player.movie), 2u * 2205);
  Movie_Close(&player);
  g_gameState->header.audioManager = nullptr;
  audio.Shutdown();
}

// With sound switched off (the device never started) or no audio manager, the movie is silent.
TEST_F(MoviePlayerTest, WithoutTheSoundDeviceTheMovieIsSilent) {
  Write("sound.zrb", BuildSmackerFile(SoundingMovie(1, 11025, 8)));
  AudioManager off;
  for (AudioManager* audio : {&off, static_cast<AudioManager*>(nullptr)}) {
    g_gameState->header.audioManager = audio;
    MoviePlayer player{};
    Movie_Open(&player, "sound.zrb", 0, 0);
    Movie_Play(&player);
    EXPECT_EQ(player.finished, 1);
    EXPECT_EQ(MovieLib_SoundFed(player.movie), 0u);
    Movie_Close(&player);
  }
  g_gameState->header.audioManager = nullptr;
}

// A typed key ends the movie and its sound: seconds of it were queued, none is heard after the
// player closes. The mixer at 8000 Hz is rendered by hand, standing for an open device.
TEST_F(MoviePlayerTest, ATypedKeyStopsTheSound) {
  Write("sound.zrb", BuildSmackerFile(SoundingMovie(1000, 8000, 8000)));
  ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 1}));
  AudioManager audio;
  audio.directSound = 1;
  g_gameState->header.audioManager = &audio;
  MoviePlayer player{};
  Movie_Open(&player, "sound.zrb", 0, 0);
  Movie_ShowFrame(&player);
  std::vector<int16_t> out(10);
  SoundMixer_Render(out.data(), 10);
  EXPECT_EQ(out, std::vector<int16_t>(10, 16384));
  Win_PostMessage(WIN_MSG_CHAR, ' ', 0);
  Movie_Play(&player);
  EXPECT_EQ(player.finished, 1);
  EXPECT_EQ(player.movie->currentFrame, 1);  // no picture after the key
  Movie_Close(&player);
  SoundMixer_Render(out.data(), 10);
  EXPECT_EQ(out, std::vector<int16_t>(10, 0));
  g_gameState->header.audioManager = nullptr;
}

}  // namespace
