#include "foundation/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "audio/audiomanager.h"
#include "foundation/cmdline.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "tests/support/demo_data.h"
#include "tests/support/tempdir.h"

namespace {

std::vector<std::string> g_log;
int g_idleFrames = 0;
int g_quitAfterFrames = 0;
uint64_t g_now = 0;
uint64_t g_stepPerFrame = 0;

uint64_t FakeClock() { return g_now; }

// Reaps are seen by their effect: before each idle frame's reap a finished voice waits in slot
// 0, and a reap empties it.
SoundBuffer* g_finishedVoice = nullptr;
int g_reapsSeen = 0;

void OfferFinishedVoice() {
  AudioManager* audio = g_gameState->header.audioManager;
  if (!audio || !g_finishedVoice) return;
  if (!audio->voiceBuffer[0]) ++g_reapsSeen;
  audio->voiceBuffer[0] = g_finishedVoice;
  audio->voiceCount = 1;
}

void RecordingIdleFrame() {
  if (g_idleFrames > 0) OfferFinishedVoice();
  ++g_idleFrames;
  g_now += g_stepPerFrame;
  if (g_idleFrames == g_quitAfterFrames) Win_PostQuitMessage(7);
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    ASSERT_NE(g_gameState, nullptr);
    saved_ = Main_Calls();
    Main_Calls().idleFrame = RecordingIdleFrame;
    g_idleFrames = 0;
    g_quitAfterFrames = 0;
    g_stepPerFrame = 0;
    g_now += 1000000;  // far from the last reap of an earlier test
    Sys_SetClock(FakeClock);
    g_gameState->networkFlags = 0;
    g_gameState->header.audioManager = nullptr;
  }
  void TearDown() override {
    Main_Calls() = saved_;
    Sys_SetClock(nullptr);
    g_gameState->header.audioManager = nullptr;
  }
  MainCalls saved_;
};

TEST_F(MainLoopTest, InactiveSinglePlayerGameRunsNoIdleFrame) {
  Env_Get()->active = 0;
  for (int i = 0; i < 3; ++i) Win_PostMessage(WIN_MSG_USER, i, 0);
  Win_PostQuitMessage(5);
  EXPECT_EQ(Main_MessageLoop(), 5);
  EXPECT_EQ(g_idleFrames, 0);
}

TEST_F(MainLoopTest, InactiveNetworkGameKeepsRunningIdleFrames) {
  Env_Get()->active = 0;
  g_gameState->networkFlags = kNetFlagNetworkGame;
  g_quitAfterFrames = 6;
  EXPECT_EQ(Main_MessageLoop(), 7);
  EXPECT_EQ(g_idleFrames, 6);
}

TEST_F(MainLoopTest, ActiveWindowRunsIdleFramesBetweenMessages) {
  Env_Get()->active = 1;
  g_quitAfterFrames = 4;
  EXPECT_EQ(Main_MessageLoop(), 7);
  EXPECT_EQ(g_idleFrames, 4);
}

struct ReapCase {
  uint64_t stepMs;
  int frames;
  int expectedReaps;
};

class VoiceReapTest : public MainLoopTest, public ::testing::WithParamInterface<ReapCase> {};

TEST_P(VoiceReapTest, ReapsAtMostOncePer100MsOnIdlePasses) {
  const ReapCase& c = GetParam();
  alignas(AudioManager) unsigned char storage[sizeof(AudioManager)];
  auto* audio = new (storage) AudioManager();
  g_gameState->header.audioManager = audio;
  Env_Get()->active = 1;
  g_stepPerFrame = c.stepMs;
  g_quitAfterFrames = c.frames;
  g_finishedVoice = SoundBuffer_Create(SoundFormat{11025, 8, 1}, 16);
  g_reapsSeen = 0;
  audio->voiceBuffer[0] = g_finishedVoice;
  audio->voiceCount = 1;
  Main_MessageLoop();
  OfferFinishedVoice();
  EXPECT_EQ(g_reapsSeen, c.expectedReaps);
  audio->voiceBuffer[0] = nullptr;
  SoundBuffer_Release(g_finishedVoice);
  g_finishedVoice = nullptr;
  audio->~AudioManager();
}

// The first idle pass reaps (long since the last); then a reap needs 100 ms to have passed.
INSTANTIATE_TEST_SUITE_P(Steps, VoiceReapTest,
                         ::testing::Values(ReapCase{0, 10, 1},      // no time passes
                                           ReapCase{30, 10, 3},     // reaps at 0, 120, 240 ms
                                           ReapCase{100, 5, 5},     // exactly 100 ms each pass
                                           ReapCase{99, 5, 3},      // 0, 198, 396 ms
                                           ReapCase{250, 4, 4}));

TEST_F(MainLoopTest, MessagePassesNeverReap) {
  alignas(AudioManager) unsigned char storage[sizeof(AudioManager)];
  auto* audio = new (storage) AudioManager();
  g_gameState->header.audioManager = audio;
  Env_Get()->active = 0;
  for (int i = 0; i < 5; ++i) Win_PostMessage(WIN_MSG_USER, i, 0);
  Win_PostQuitMessage(0);
  SoundBuffer* finished = SoundBuffer_Create(SoundFormat{11025, 8, 1}, 16);
  audio->voiceBuffer[0] = finished;
  audio->voiceCount = 1;
  Main_MessageLoop();
  EXPECT_EQ(audio->voiceBuffer[0], finished);  // never reaped
  audio->voiceBuffer[0] = nullptr;
  SoundBuffer_Release(finished);
  audio->~AudioManager();
}

void LogMouse() { g_log.push_back("mouse"); }
void LogGame() { g_log.push_back("game"); }
void LogEnv(Environment*) { g_log.push_back("env"); }

TEST_F(MainLoopTest, ShutdownOrderFollowsHowTheQuitCame) {
  Main_Calls().shutdownMouse = LogMouse;
  Main_Calls().gameShutdown = LogGame;
  Main_Calls().envShutdown = LogEnv;
  g_log.clear();
  Env_Get()->quitting = 1;
  EXPECT_EQ(Main_Shutdown(9), 9);
  EXPECT_EQ(g_log, (std::vector<std::string>{"mouse", "game", "env"}));

  // A window destroyed without Env_Quit skips the mouse and game shutdown.
  g_log.clear();
  Env_Get()->quitting = 0;
  EXPECT_EQ(Main_Shutdown(0), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"env"}));
}

// --- CD autoplay swap ---------------------------------------------------------------------

const char kAutoplayKey[] = "SOFTWARE\\Classes\\AudioCD\\shell";
const char kProgramKey[] = "Software\\Fenmoor Entertainment\\Kelvane";

RegValue Text(const std::string& s, size_t size = 0) {
  RegValue v{REG_TYPE_STRING, std::vector<uint8_t>(s.begin(), s.end())};
  v.data.push_back(0);
  if (size) v.data.resize(size, 0);
  return v;
}

std::string AsText(const RegValue& v) {
  return std::string(reinterpret_cast<const char*>(v.data.data()), strnlen(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
}

class AutoplayTest : public ::testing::Test {
 protected:
  void SetUp() override { RegStore_SetBackend(&store_); }
  void TearDown() override { RegStore_SetBackend(nullptr); }
  std::string SystemCommand() {
    RegValue v;
    EXPECT_TRUE(store_.Read(REG_LOCAL_MACHINE, kAutoplayKey, "", &v));
    return AsText(v);
  }
  std::string KeptCommand() {
    RegValue v;
    return store_.Read(REG_CURRENT_USER, kProgramKey, "cdshell", &v) ? AsText(v) : "<none>";
  }
  MemoryRegistry store_;
};

TEST_F(AutoplayTest, BlanksWhileRunningAndRestoresAtExit) {
  store_.Write(REG_LOCAL_MACHINE, kAutoplayKey, "", Text("autorun.exe"));
  Main_SwapCdAutoplay();
  EXPECT_EQ(SystemCommand(), "");
  EXPECT_EQ(KeptCommand(), "autorun.exe");
  Main_RestoreCdAutoplay();
  EXPECT_EQ(SystemCommand(), "autorun.exe");
  EXPECT_EQ(KeptCommand(), "");
}

TEST_F(AutoplayTest, LeftoverKeptCommandIsTheOneRestored) {
  store_.Write(REG_LOCAL_MACHINE, kAutoplayKey, "", Text(""));  // blanked by a run that crashed
  store_.Write(REG_CURRENT_USER, kProgramKey, "cdshell", Text("player.exe", 50));
  Main_SwapCdAutoplay();
  Main_RestoreCdAutoplay();
  EXPECT_EQ(SystemCommand(), "player.exe");
  EXPECT_EQ(KeptCommand(), "");
}

TEST_F(AutoplayTest, OverlongSystemValueIsLeftAlone) {
  for (size_t length : {51, 80}) {
    store_.Write(REG_LOCAL_MACHINE, kAutoplayKey, "", Text(std::string(length, 'x')));
    Main_SwapCdAutoplay();
    EXPECT_EQ(SystemCommand(), std::string(length, 'x')) << "not blanked";
    EXPECT_EQ(KeptCommand(), "<none>") << "nothing kept";
    Main_RestoreCdAutoplay();
    EXPECT_EQ(SystemCommand(), std::string(length, 'x')) << "nothing written back";
    EXPECT_EQ(KeptCommand(), "<none>");
  }
}

TEST_F(AutoplayTest, FiftyCharactersAreSwappedWhole) {
  const std::string command(50, 'y');
  store_.Write(REG_LOCAL_MACHINE, kAutoplayKey, "", Text(command));
  Main_SwapCdAutoplay();
  EXPECT_EQ(SystemCommand(), "");
  EXPECT_EQ(KeptCommand(), command);
  Main_RestoreCdAutoplay();
  EXPECT_EQ(SystemCommand(), command);
}

TEST_F(AutoplayTest, MissingKeyTouchesNothing) {
  Main_SwapCdAutoplay();
  Main_RestoreCdAutoplay();
  EXPECT_FALSE(store_.KeyExists(REG_LOCAL_MACHINE, kAutoplayKey));
  EXPECT_EQ(KeptCommand(), "<none>");
}

// --- Language choice -----------------------------------------------------------------------

struct LanguageCase {
  const char* commandLine;
  const char* stored;  // the setting "language", null when absent
  const char* expected;
};

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// The language word lives for the whole run, so each case runs in a child process.
TEST_P(LanguageTest, CommandLineThenSettingThenEnglish) {
  const LanguageCase& c = GetParam();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    MemoryRegistry store;
    if (c.stored) store.Write(REG_CURRENT_USER, kProgramKey, "language", Text(c.stored));
    RegStore_SetBackend(&store);
    GameState_Allocate();  // as Main_Run does before the command line is read
    Main_ParseCommandLine(c.commandLine, "Kelvane");
    Main_ChooseLanguage();
    _exit(std::strcmp(Main_GetLanguage(), c.expected) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "command line '" << c.commandLine << "'";
}

INSTANTIATE_TEST_SUITE_P(Precedence, LanguageTest,
                         ::testing::Values(LanguageCase{"german", "french", "german"},
                                           LanguageCase{"", "french", "french"},
                                           LanguageCase{"", nullptr, "english"},
                                           LanguageCase{"-d", "", "english"},
                                           LanguageCase{"", "../../etc", "english"},
                                           // 64 letters: one more than the buffer holds
                                           LanguageCase{"", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "english"}));

// --- The program as a process ---------------------------------------------------------------

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    std::string error;
    ASSERT_TRUE(DemoData_Generate(KELVANE_SOURCE_DIR "/demo/src", data_, &error)) << error;
  }
  void TearDown() override {
    if (oldRuntime_)
      setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  // Starts the program with the test's folders; returns its pid.
  // The program runs in a demo data folder; its standard error goes to errors_.
  pid_t Start(const char* videoDriver) {
    std::string program = std::string(KELVANE_BINARY_DIR) + "/kelvane";
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(data_.c_str()) != 0 || !std::freopen(errors_.c_str(), "w", stderr)) _exit(101);
      setenv("KELVANE_CONFIG_DIR", dir_.c_str(), 1);
      setenv("KELVANE_USER_DIR", dir_.c_str(), 1);
      setenv("SDL_VIDEODRIVER", videoDriver, 1);
      execl(program.c_str(), program.c_str(), "-d", static_cast<char*>(nullptr));
      _exit(100);
    }
    return pid;
  }
  static int ExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
  }
  TempDir temp_;
  const std::string& dir_ = temp_.Path();
  const std::string data_ = temp_.File("data");
  const std::string errors_ = temp_.File("stderr.txt");
  std::optional<std::string> oldRuntime_;
};

TEST_F(ProgramTest, SecondCopyEndsWithMinusOneAtOnce) {
  ASSERT_TRUE(Sys_AcquireInstanceLock("Kelvane"));  // this process is the first copy
  EXPECT_EQ(ExitCode(Start("dummy")), 255);         // -1
}

TEST_F(ProgramTest, CloseRequestEndsTheProgramWithZero) {
  // The program starts with SIGTERM blocked, so the signal sent at once waits until its window
  // hooks the close request; whenever it is sent, it must end the program normally.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &old);
  pid_t pid = Start("dummy");
  sigprocmask(SIG_SETMASK, &old, nullptr);
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(ExitCode(pid), 0);
}

// On the demo data the program comes up in its main menu and waits there for the player (a
// missing layout, picture or palette of the menu would end it with code 1 at once); a close
// request still ends it normally. The road from the menu into the demo skirmish is driven
// frame by frame in the front end's own tests.
TEST_F(ProgramTest, TheDemoMainMenuWaitsForThePlayerAndAClosingEndsWithZero) {
  pid_t pid = Start("dummy");
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t ended = 0;
  for (int wait = 0; wait < 40 && ended == 0; ++wait) {  // two seconds in the menu
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) usleep(50000);
  }
  ASSERT_EQ(ended, 0) << "the program ended in its front end: " << ReadWholeFile(errors_);
  kill(pid, SIGTERM);
  EXPECT_EQ(ExitCode(pid), 0) << ReadWholeFile(errors_);
  EXPECT_EQ(ReadWholeFile(errors_).find("Error"), std::string::npos) << ReadWholeFile(errors_);
}

TEST_F(ProgramTest, MissingGameFontEndsTheProgramWithCodeOneNamingTheFile) {
  ASSERT_EQ(std::remove((data_ + "/fonts/COMIX.FNT").c_str()), 0);
  EXPECT_EQ(ExitCode(Start("dummy")), 1);
  EXPECT_NE(ReadWholeFile(errors_).find("fonts\\COMIX.FNT"), std::string::npos) << ReadWholeFile(errors_);
}

TEST_F(ProgramTest, DisplayThatCannotOpenIsAFailure) {
  EXPECT_EQ(ExitCode(Start("no-such-driver")), 2);
}

}  // namespace
