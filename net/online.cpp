#include "net/online.h"

#include <cstring>

namespace {
OnlineConfig g_config = {};

void CopyText(char (&field)[64], const char* text) {
  std::strncpy(field, text, sizeof field - 1);
  field[sizeof field - 1] = '\0';
}
}  // namespace

OnlineConfig& Online_GetConfig() { return g_config; }
int Online_IsConfigLoaded() { return 0; }
// The online-services library is never loaded on this platform.
int Online_LoadConfig(const char*) { return 0; }

void Online_SetConnectionType(int kind) {
  if (kind >= 1 && kind <= 4) g_config.connectionType = kind;
}

void Online_SetHostGame(int flag, const char* name) {
  g_config.hostGame = flag ? 1 : 0;
  if (name) CopyText(g_config.gameName, name);
}

void Online_SetTcpAddress(const char* text) { CopyText(g_config.tcpAddress, text); }
