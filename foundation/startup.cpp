/*
 * Brings the game up in a fixed order, pumps messages and idle frames until the quit message, then
 * takes things down again. Main_Entry joins the arguments for Main_Run, which leaves early with an
 * exit code when a checked start-up step fails and otherwise passes the result of Main_MessageLoop
 * through Main_Shutdown. g_main carries the state shared between these phases: the kept autoplay
 * command, the time of the last voice reaping and whether the CD is released. g_calls holds the
 * replaceable calls into the game.
 */
#include "foundation/startup.h"

#include <cstring>
#include <new>
#include <string>

#include "audio/audiomanager.h"
#include "foundation/archive.h"
#include "foundation/cmdline.h"
#include "foundation/crash.h"
#include "foundation/environment.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "foundation/support.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/surface.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "session/game.h"

namespace {

const char kAutoplayKey[] = "SOFTWARE\\Classes\\AudioCD\\shell";
constexpr size_t kAutoplaySize = 50;

struct MainState {
  char keptAutoplay[kAutoplaySize + 1] = "";  // always terminated
  // Stays REG_TYPE_NONE when no value could be read; the restore then writes a plain string.
  RegType keptAutoplayType = REG_TYPE_NONE;
  bool autoplaySwapped = false;
  uint32_t lastReap = 0;
  bool cdReleased = true;  // the first active pass opens the CD
  int releasedMood = 0;
} g_main;

MainCalls g_calls = {Game_IdleFrame, Input_ShutdownMouse, Game_Shutdown, Env_Shutdown};

// Null without a game state or an audio manager, so each caller tests the result.
AudioManager* Audio() { return g_gameState ? g_gameState->header.audioManager : nullptr; }

// Follows the window's activation: the CD goes back to the system while the window is
// inactive, and comes back with the music mood it had.
void HandBackCd() {
  AudioManager* audio = Audio();
  if (!audio) return;
  Environment* env = Env_Get();
  if (!env->active && audio->cdOpen) {
    Game_SaveCdTrackLists();
    // The mood is read before CloseCd so that the reopening branch can set it again.
    g_main.releasedMood = audio->GetMusicMood();
    audio->CloseCd();
    g_main.cdReleased = true;
  } else if (env->active && !audio->cdOpen && g_main.cdReleased) {
    audio->OpenCd();
    audio->SetDiscChangeCallback(Game_RestartCdAudio);
    audio->EnableCdMusic(g_gameState->settings.musicOptions & kMusicCd);
    audio->SetCdPlayMode(g_gameState->settings.cdMode);
    audio->SetMusicMood(g_main.releasedMood);
    Game_RestartCdAudio();
    // Cleared whatever OpenCd achieved, so an attempt that leaves cdOpen false is not repeated on
    // every pass of the loop.
    g_main.cdReleased = false;
  }
}

// Skips argv[0] and adds no quotes: the arguments "-a" and "b c" become "-a b c", where the second
// can no longer be told from two words.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace

MainCalls& Main_Calls() { return g_calls; }

void Main_StartupHook() {}
void Main_TickEndHook1() {}
void Main_TickEndHook2() {}
void Main_TickEndHook3() {}
int Main_FrameCheckHook1() { return 1; }
int Main_FrameCheckHook2() { return 1; }
int Main_FrameCheckHook3() { return 1; }
void Main_FrameHook1() {}
void Main_FrameHook2() {}
void Main_FrameHook3() {}

void Main_ChooseLanguage() {
  if (!Main_GetLanguage()) {
    // At most 64 bytes are read into 65, so a stored name that fills them still gets its
    // terminator.
    char stored[65] = "";
    if (Settings_ReadBinary("language", stored, 64)) {
      stored[64] = '\0';
      Main_SetLanguage(stored);
    }
  }
  if (!Main_GetLanguage()) Main_SetLanguage("english");
  Vks_LoadTranslations("gamedata\\translate.vks", Main_GetLanguage());
}

void Main_SwapCdAutoplay() {
  RegistryBackend& reg = RegStore();
  if (!reg.KeyExists(REG_LOCAL_MACHINE, kAutoplayKey)) return;
  RegValue current;
  const bool read = reg.Read(REG_LOCAL_MACHINE, kAutoplayKey, "", &current);
  // The length is bounded by the data size because registry text may come without a terminator.
  const size_t length = read ? strnlen(reinterpret_cast<const char*>(current.data.data()), current.data.size()) : 0;
  // A command longer than the kept text could hold is left as it is, now and at exit.
  if (length > kAutoplaySize) return;
  g_main.autoplaySwapped = true;
  g_main.keptAutoplay[0] = '\0';
  if (read) {
    std::memcpy(g_main.keptAutoplay, current.data.data(), length);
    g_main.keptAutoplay[length] = '\0';
    g_main.keptAutoplayType = current.type;
    RegValue blank{current.type, {0}};
    reg.Write(REG_LOCAL_MACHINE, kAutoplayKey, "", blank);
  }
  // One byte longer than the read: 50 stored characters fill "cdshell" with no terminator, and the
  // zero left in the last byte ends them here.
  char leftover[kAutoplaySize + 1] = "";
  if (Settings_ReadBinary("cdshell", leftover, kAutoplaySize) && leftover[0]) {
    // An earlier run ended without restoring: its kept command is the one to put back.
    std::memcpy(g_main.keptAutoplay, leftover, sizeof leftover);
  } else {
    char out[kAutoplaySize] = {};
    std::memcpy(out, g_main.keptAutoplay, std::strlen(g_main.keptAutoplay));
    Settings_WriteBinary("cdshell", out, kAutoplaySize);
  }
  reg.Flush(REG_LOCAL_MACHINE);
}

// Does nothing unless a swap took place, and a successful restore clears that mark, so a second
// call is harmless.
void Main_RestoreCdAutoplay() {
  if (!g_main.autoplaySwapped) return;
  RegistryBackend& reg = RegStore();
  if (!reg.KeyExists(REG_LOCAL_MACHINE, kAutoplayKey)) return;
  size_t n = std::strlen(g_main.keptAutoplay);
  RegValue v;
  v.type = g_main.keptAutoplayType == REG_TYPE_NONE ? REG_TYPE_STRING : g_main.keptAutoplayType;
  v.data.assign(g_main.keptAutoplay, g_main.keptAutoplay + n + 1);
  reg.Write(REG_LOCAL_MACHINE, kAutoplayKey, "", v);
  reg.Flush(REG_LOCAL_MACHINE);
  // The stored copy is emptied only after the command is back in the registry. If the program
  // ended between the two writes, the next run would still find the command in "cdshell".
  char empty[kAutoplaySize] = {};
  Settings_WriteBinary("cdshell", empty, kAutoplaySize);
  g_main.autoplaySwapped = false;
}

int Main_MessageLoop() {
  WinMessage msg;
  for (;;) {
    // Comes before the blocking wait below, so the CD is already released when the loop sleeps in
    // an inactive window.
    HandBackCd();
    bool waiting = Win_PeekMessage(&msg);
    bool networkGame = g_gameState && (g_gameState->networkFlags & kNetFlagNetworkGame);
    if (waiting || (!Env_Get()->active && !networkGame)) {
      // A single-player game stands still while the window is inactive.
      if (!Win_GetMessage(&msg)) return int(msg.wParam);
      Win_TranslateMessage(msg);
      Win_DispatchMessage(msg);
      continue;
    }
    g_calls.idleFrame();
    uint32_t now = Sys_GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x54 it is
    // 100, and the voices are reaped.
    if (now - g_main.lastReap >= 100) {
      if (AudioManager* audio = Audio()) audio->ReapVoices();
      g_main.lastReap = now;
    }
  }
}

int Main_Shutdown(int exitCode) {
  Environment* env = Env_Get();
  // The mouse and the game are shut down only when the environment is marked as quitting; the
  // autoplay command and the environment are dealt with in either case.
  if (env->quitting) {
    g_calls.shutdownMouse();
    g_calls.gameShutdown();
  }
  Main_RestoreCdAutoplay();
  g_calls.envShutdown(env);
  return exitCode;
}

int Main_Run(void* instance, void*, const char* commandLine, int showCommand) {
  // Must come before Crash_InitLibrary, which already searches this text for switches.
  Crash_SetCommandLine(commandLine);
  // 8 is kLibNoDiagnosticsThread; the other two flags stay clear, so the exception filter is
  // installed and the float traps are set.
  Crash_InitLibrary(8);
  Main_InstallOutOfMemoryHandler();
  GameState_Allocate();
  if (!g_gameState) return kExitNoDisplay;
  if (!Sys_AcquireInstanceLock("Kelvane")) return kExitSecondCopy;
  Rand_Seed(uint32_t(Sys_CalendarTime()));
  if (!Main_ParseCommandLine(commandLine, "Kelvane")) return kExitCommandLine;

  Environment* env = Env_Get();
  Env_SetDefaults(env);
  env->instance = instance;
  env->showCommand = showCommand;
  env->className = "Kelvane Class";
  env->title = "Kelvane";
  env->defaultWidth = 640;
  env->defaultHeight = 480;
  env->flags = kEnvStartFlags | (Main_WantsWindow() ? 0 : kEnvFullScreen);
  Gfx_InstallDisplayHooks();
  // A display that cannot be opened is a failure, not a normal quit.
  if (!Env_Init(env)) return kExitNoDisplay;
  // Timer periods count thirtieths of a second from here on. The call also frees every slot, so a
  // timer added earlier would be lost.
  Env_InitTimers(30);
  GameData_MountArchives();

  GameStateHeader& header = g_gameState->header;
  header.environment = env;
  header.versionMajor = 3;
  header.versionMinor = 1;
  header.versionThird = 1;
  Main_ChooseLanguage();

  void* audioBlock = Mem_Alloc("AudioManager", sizeof(AudioManager));
  // A failed allocation leaves the pointer null, and the message loop then runs without its audio
  // work.
  header.audioManager = audioBlock ? new (audioBlock) AudioManager() : nullptr;
  Main_StartupHook();
  Game_Init();
  // Left until just before the loop, so the early returns above have no autoplay command to put
  // back.
  Main_SwapCdAutoplay();
  return Main_Shutdown(Main_MessageLoop());
}

int Main_Entry(int argc, char** argv) {
  Crash_EnterThread("Main Thread");
  std::string line = JoinArguments(argc, argv);
  return Main_Run(nullptr, nullptr, line.c_str(), 1);
}
