/*
 * Stores a lobby registration as string values under one key of the local-machine settings. The
 * name is checked first; then the keys and values are written inside one batch, and success needs
 * every step and the batch's end to succeed.
 */
#include "platform/lobby.h"

#include <cstdio>
#include <cstring>

#include "platform/registry.h"

namespace {

// A separator in the name would add levels to the key path, so it is refused along with control
// characters.
bool PlainName(const char* name) {
  if (!name || !name[0]) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '\\' || *c == '/' || static_cast<unsigned char>(*c) < 32) return false;
  return true;
}

bool WriteText(RegistryBackend& reg, const std::string& key, const char* name, const std::string& text) {
  RegValue v;
  v.type = REG_TYPE_STRING;
  v.data.assign(text.begin(), text.end());
  // The stored data includes the terminating zero, so even an empty text takes one byte.
  v.data.push_back(0);
  return reg.Write(REG_LOCAL_MACHINE, key, name, v);
}

}  // namespace

std::string Lobby_GuidText(const uint8_t g[16]) {
  // The first three groups are little-endian numbers, the last two bytes as they come.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

int Lobby_RegisterApplication(const LobbyRegistration* r) {
  if (!r || !PlainName(r->applicationName)) return 0;
  RegistryBackend& reg = RegStore();
  const std::string key = std::string(kLobbyApplicationsKey) + "\\" + r->applicationName;
  reg.BeginBatch(REG_LOCAL_MACHINE);
  bool ok = true;
  // Creates the key level by level: "Lobby", "Lobby\Applications", then the full key, when find
  // returns npos and substr takes the whole string. After a failure the remaining steps are
  // skipped.
  for (size_t i = key.find('\\');; i = key.find('\\', i + 1)) {
    ok = ok && reg.CreateKey(REG_LOCAL_MACHINE, key.substr(0, i));
    if (i == std::string::npos) break;
  }
  const struct {
    const char* name;
    std::string text;
  } values[] = {{"Guid", Lobby_GuidText(r->guid)},
                {"File", r->file ? r->file : ""},
                {"CommandLine", r->commandLine ? r->commandLine : ""},
                {"Path", r->path ? r->path : ""},
                {"CurrentDirectory", r->currentDirectory ? r->currentDirectory : ""}};
  for (const auto& v : values) ok = ok && WriteText(reg, key, v.name, v.text);
  // The batch ends in any case; its write decides with the values.
  const bool written = reg.EndBatch(REG_LOCAL_MACHINE);
  return ok && written ? 1 : 0;
}
