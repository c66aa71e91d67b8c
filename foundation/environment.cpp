#include "foundation/environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/dialogs.h"
#include "platform/window.h"

namespace {
Environment g_environment;
FatalSink g_fatalSink = nullptr;
const char kCaption[] = "Kelvane";

int64_t WindowProcedure(uint32_t message, uint64_t, int64_t) {
  switch (message) {
    case WIN_MSG_CLOSE:
      Win_Destroy();
      return 0;
    case WIN_MSG_DESTROY:
      Win_PostQuitMessage(0);
      return 0;
    case WIN_MSG_ACTIVATE:
      return 0;
    default:
      return 0;
  }
}
}  // namespace

Environment* Env_Get() { return &g_environment; }

void Env_SetDefaults(Environment* env) {
  env->flags = 0;
  env->width = 640;
  env->height = 480;
  env->active = 1;
}

int Env_Init(Environment* env) {
  if (!Win_Create(env->title ? env->title : kCaption, env->width, env->height, (env->flags & kEnvFullScreen) != 0)) {
    Dialog_MessageBox(kCaption, "Error:  Environment Initialization Failed!\nCheck your DirectX setup", DIALOG_ERROR);
    return 0;
  }
  Win_SetWindowProc(WindowProcedure);
  env->active = 1;
  return 1;
}

void Env_Quit(const char*) {
  g_environment.quitting = 1;
  Win_Destroy();
}

void Env_Shutdown(Environment*) { Win_Destroy(); }

void Env_SetFatalSink(FatalSink sink) { g_fatalSink = sink; }

void Env_FatalError(const char* text) {
  if (g_fatalSink) g_fatalSink(text);
  Dialog_MessageBox(kCaption, text ? text : "", DIALOG_ERROR);
  std::exit(1);
}

int Env_ErrorBox(const char* text) {
  Dialog_MessageBox(kCaption, text ? text : "", DIALOG_ERROR);
  return 1;
}
