/*
 * Connects the program to an optional "online" library in its folder, which supplies a connection
 * configuration, a table of links and the action behind a link. Loading, listing and running go
 * through UsableLibrary, which finds and opens the library on first use, and then look up their
 * entry by name; a missing library, version or entry gives a failure value. The configuration is
 * kept in g_config, which the setters also change without the library. Online_Unload resets the
 * module, so a later call searches again.
 */
#include "net/online.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/bytes.h"
#include "foundation/translate.h"
#include "platform/files.h"
#include "platform/library.h"

namespace {

using GetVersionFn = uint32_t (*)();
using LoadConfigFn = int (*)(const char* path, void* config, int size);
using GetLinkInfoFn = int (*)(void* table);
using TranslateFn = const char* (*)(const char* text);
using ButtonCommandFn = int (*)(int32_t identifier, char* buffer, int size, TranslateFn translate);

constexpr uint32_t kFirstUsableVersion = 3;
// Online_RunLink's answer for identifier -1, an unusable library, a missing entry or an exception.
constexpr int kRunFailed = 2;

struct OnlineModule {
  // Set before the search, so a folder without the library is searched once and not on each call.
  bool pathKnown = false;
  std::string path;  // empty when the program folder holds no library
  SharedLibrary* library = nullptr;
  int configLoaded = 0;
};
OnlineConfig g_config = {};
OnlineModule g_module;

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

// A text field of the record: at most width bytes, ended at the first NUL.
template <size_t N>
void ReadText(char (&field)[N], const uint8_t* at, size_t width) {
  // Stops at the NUL, the record's width or N - 1, whichever comes first, so the field keeps a
  // byte for its end.
  const size_t n = strnlen(reinterpret_cast<const char*>(at), width < N - 1 ? width : N - 1);
  std::memcpy(field, at, n);
  std::memset(field + n, 0, N - n);
}

int32_t ReadInt(const uint8_t* bytes, size_t offset) { return int32_t(Bytes_GetU32(bytes + offset)); }

// The library of the program folder, loaded once; null when it is absent or too old.
SharedLibrary* UsableLibrary() {
  if (!g_module.pathKnown) {
    g_module.pathKnown = true;
    if (auto found = Files_FindCaseless(Files_ContentRoot(), SharedLib_FileName("online"))) g_module.path = *found;
  }
  // A failed open is tried again on the next call, because just the path is remembered.
  if (!g_module.library && !g_module.path.empty()) g_module.library = SharedLib_Open(g_module.path);
  if (!g_module.library) return nullptr;
  auto version = reinterpret_cast<GetVersionFn>(SharedLib_Entry(g_module.library, "ONLGetVersion"));
  // An old library stays loaded but is not used.
  return version && version() >= kFirstUsableVersion ? g_module.library : nullptr;
}

const char* Translate(const char* text) { return Vks_Translate(text); }

}  // namespace

OnlineConfig& Online_GetConfig() { return g_config; }

// Needs at least 336 bytes at b, the end of the last field (272 + 64). The words at 8 and 16 are
// not taken over.
void Online_DecodeConfig(const uint8_t* b, OnlineConfig* c) {
  *c = OnlineConfig{};
  c->connectionType = ReadInt(b, 0);
  c->hostGame = ReadInt(b, 4);
  c->maxPlayers = ReadInt(b, 12);
  c->packetsPerSecond = ReadInt(b, 20);
  ReadText(c->playerName, b + 24, 16);
  ReadText(c->gameName, b + 40, 64);
  ReadText(c->mapName, b + 104, 64);
  ReadText(c->password, b + 168, 32);
  ReadText(c->nickname, b + 200, 32);
  c->lockOptions = ReadInt(b, 232);
  c->maxUnits = ReadInt(b, 236);
  c->startEnergy = ReadInt(b, 240);
  c->startMetal = ReadInt(b, 244);
  c->commanderRule = ReadInt(b, 248);
  c->lineOfSight = ReadInt(b, 252);
  c->cheating = ReadInt(b, 256);
  c->fixedStart = ReadInt(b, 260);
  c->mapping = ReadInt(b, 264);
  c->watching = ReadInt(b, 268);
  ReadText(c->tcpAddress, b + 272, 64);
}

int Online_IsConfigLoaded() { return g_module.configLoaded; }

int Online_LoadConfig(const char* file) {
  // Clearing first means that a failed load leaves an empty configuration, without earlier
  // settings.
  g_config = OnlineConfig{};
  g_module.configLoaded = 0;
  try {
    SharedLibrary* library = UsableLibrary();
    auto load = library ? reinterpret_cast<LoadConfigFn>(SharedLib_Entry(library, "ONLLoadConfigFile")) : nullptr;
    if (!load || !file) return 0;
    uint8_t bytes[kOnlineConfigSize] = {};
    const int answer = load(file, bytes, int(sizeof bytes));
    if (answer) Online_DecodeConfig(bytes, &g_config);
    g_module.configLoaded = answer;
  } catch (...) {
    // The exception may come after part of the record was decoded, so everything is reset again.
    g_config = OnlineConfig{};
    g_module.configLoaded = 0;
  }
  return g_module.configLoaded;
}

void Online_SetConnectionType(int kind) {
  // Other values are ignored and the earlier type stays.
  if (kind >= 1 && kind <= 4) g_config.connectionType = kind;
}

void Online_SetHostGame(int flag, const char* name) {
  g_config.hostGame = flag ? 1 : 0;
  if (name) CopyText(g_config.gameName, name);
}

void Online_SetTcpAddress(const char* text) { CopyText(g_config.tcpAddress, text); }

int Online_GetLinks(OnlineLink* table) {
  try {
    SharedLibrary* library = UsableLibrary();
    auto links = library ? reinterpret_cast<GetLinkInfoFn>(SharedLib_Entry(library, "ONLGetLinkInfo")) : nullptr;
    if (!links) return 0;
    uint8_t bytes[kOnlineLinkCount * kOnlineLinkSize];
    // Rows the library leaves unwritten then read as identifier -1, which the loop does not
    // translate.
    std::memset(bytes, 0xFF, sizeof bytes);
    int count = links(bytes);
    // The count is brought into 0 to kOnlineLinkCount; the caller's table must have room for that
    // many rows.
    count = count < 0 ? 0 : (count > kOnlineLinkCount ? kOnlineLinkCount : count);
    for (int i = 0; i < count; ++i) {
      const uint8_t* at = bytes + i * kOnlineLinkSize;
      table[i].identifier = ReadInt(at, 0);
      ReadText(table[i].label, at + 4, kOnlineLabelSize);
      if (table[i].identifier == -1) continue;
      const char* translated = Vks_Translate(table[i].label);
      // Skipping equal text also avoids copying the label onto itself.
      if (std::strcmp(translated, table[i].label) != 0) CopyText(table[i].label, translated);
    }
    return count;
  } catch (...) {
    return 0;
  }
}

int Online_RunLink(int32_t identifier, char* buffer, int size) {
  if (identifier == -1) return kRunFailed;
  try {
    SharedLibrary* library = UsableLibrary();
    auto run = library ? reinterpret_cast<ButtonCommandFn>(SharedLib_Entry(library, "ONLProcessButtonCommand")) : nullptr;
    if (!run) return kRunFailed;
    const int answer = run(identifier, buffer, size, Translate);
    // Ends the text even when the library filled the whole buffer.
    if (buffer && size > 0) buffer[size - 1] = '\0';
    return answer;
  } catch (...) {
    if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", Vks_Translate("Fault while trying to execute button action."));
    return kRunFailed;
  }
}

void Online_Unload() {
  SharedLib_Close(g_module.library);
  // Also clears configLoaded, while g_config keeps its values.
  g_module = OnlineModule{};
}
