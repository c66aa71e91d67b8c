#include "foundation/environment.h"

#include <cstdlib>

#include "platform/dialogs.h"

namespace {
FatalSink g_fatalSink = nullptr;
const char kCaption[] = "Kelvane";
}  // namespace

void Env_SetFatalSink(FatalSink sink) { g_fatalSink = sink; }

void Env_FatalError(const char* text) {
  if (g_fatalSink) g_fatalSink(text);
  Dialog_MessageBox(kCaption, text ? text : "", DIALOG_ERROR);
  std::exit(1);
}

void Env_ErrorBox(const char* text) { Dialog_MessageBox(kCaption, text ? text : "", DIALOG_ERROR); }
