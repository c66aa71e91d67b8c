#include "foundation/cmdline.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/inifile.h"
#include "foundation/support.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "net/deroruv.h"
#include "net/online.h"
#include "net/pacing.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/lobby.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

constexpr size_t kLanguageMax = 63;
char g_language[kLanguageMax + 1] = "";
int g_displayMode = 0;  // 3 a window, 2 full screen kept, 0 not chosen

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

// A token and where it starts in the line.
struct Token {
  std::string text;
  size_t start;
};

std::vector<Token> SplitTokens(const std::string& line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    size_t start = line.find_first_not_of(" \t", i);
    if (start == std::string::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    tokens.push_back({line.substr(start, end - start), start});
    i = end;
  }
  return tokens;
}

// The fill value of "-memset" written as a token of its own: decimal, or hexadecimal after "0x".
bool IsFillNumber(std::string_view t) {
  bool hex = t.size() > 2 && t[0] == '0' && Lower(t[1]) == 'x';
  if (hex) t.remove_prefix(2);
  if (t.empty()) return false;
  for (char c : t)
    if (hex ? !IsHexDigit(c) : !IsDigit(c)) return false;
  return true;
}

// A switch's number: "-" is -1, anything else a decimal integer, no number 0.
int ReadNumber(std::string_view v) { return v == "-" ? -1 : IniFile_ParseInt(v); }

void SetConnection(std::string_view value) {
  int kind = IniFile_ParseInt(value);
  size_t colon = value.find(':');
  // The address goes to the online configuration before the kind.
  if (kind == 1 && colon != std::string_view::npos) Online_SetTcpAddress(std::string(value.substr(colon + 1)).c_str());
  Online_SetConnectionType(kind);
}

// "-r": the program registers itself with the lobbies under its application name, with the
// rest of the line after the letter as the command line a lobby is to start it with.
void RegisterWithLobbies(const std::string& line, size_t tokenStart, const char* programName) {
  const size_t from = line.find_first_not_of(" \t", tokenStart + 2);
  const std::string commandLine = from == std::string::npos ? "" : line.substr(from);
  const std::string module = Sys_ModuleFileName();
  const size_t slash = module.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? module : module.substr(slash + 1);
  const std::string path = slash == std::string::npos ? "" : module.substr(0, slash);
  LobbyRegistration record = {32, 0, programName, {}, file.c_str(), commandLine.c_str(), path.c_str(), path.c_str()};
  std::memcpy(record.guid, kDpApplicationGuid, sizeof record.guid);
  if (!Lobby_RegisterApplication(&record))
    Dialog_MessageBox(programName ? programName : "", Vks_Translate("DirectPlay registration failed."), DIALOG_ERROR);
}

// What the switches choose for the game-state record.
struct LaunchChoices {
  int32_t networkTimeout = 30;
  int32_t sendErrorRate = 0;
  int32_t onlineLaunch = 0;
  bool lock = false;
};

// 0 when the program is to end at once.
int ParseTokens(const std::string& line, const std::vector<Token>& tokens, const char* programName, LaunchChoices* c) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i].text;
    if (token[0] != '-' && token[0] != '/') {
      // The last plain word wins; a longer one is cut to what the buffer holds.
      Main_SetLanguage(token.substr(0, kLanguageMax).c_str());
      continue;
    }
    if (Lib_IsLibrarySwitch(token.c_str())) {
      if (Text_EqualsNoCase(token, "-memset") && i + 1 < tokens.size() && IsFillNumber(tokens[i + 1].text)) ++i;
      continue;
    }
    if (token.size() < 2) continue;
    std::string_view rest = std::string_view(token).substr(2);
    // The value is the rest of the token, else the next token, which is used up even when
    // the switch then refuses it.
    bool fromNext = rest.empty();
    auto value = [&]() -> std::string_view {
      if (!fromNext) return rest;
      return i + 1 < tokens.size() ? std::string_view(tokens[++i].text) : std::string_view();
    };
    switch (Lower(token[1])) {
      case 'b':
        // The other words of this switch are accepted and change nothing.
        if (Text_EqualsNoCase(value(), "lock")) c->lock = true;
        break;
      case 'c': {
        std::string_view file = value();
        if (!file.empty()) Online_LoadConfig(std::string(file).c_str());
        c->onlineLaunch = 1;
        break;
      }
      case 'd':
        g_displayMode = !rest.empty() && Lower(rest[0]) == 'f' ? 2 : 3;
        break;
      case 'e': {
        int rate = ReadNumber(value());
        c->sendErrorRate = rate >= 0 && rate <= 100 ? rate : 0;
        break;
      }
      case 'h': {
        std::string_view name = value();
        if (!name.empty() && !(fromNext && name[0] == '-')) Online_SetHostGame(1, std::string(name).c_str());
        break;
      }
      case 'n': {
        std::string_view connection = value();
        if (!connection.empty() && connection[0] != '-') SetConnection(connection);
        c->onlineLaunch = 1;
        break;
      }
      case 'p':
        Net_SetSendPacing(ReadNumber(value()));
        break;
      case 'r':
        // Everything after "-r" belongs to the registration; the program ends after it.
        RegisterWithLobbies(line, tokens[i].start, programName);
        return 0;
      case 's':
        Sound_DisableDirectSound();
        break;
      case 't': {
        int seconds = ReadNumber(value());
        c->networkTimeout = seconds >= 30 && seconds <= 300 ? seconds : 30;
        break;
      }
      case 'w':
        Sound_UseWindowsSound();
        break;
      default:
        break;
    }
  }
  return 1;
}


}  // namespace

void Main_SetLanguage(const char* word) {
  size_t n = word ? std::strlen(word) : 0;
  if (n == 0 || n > kLanguageMax) return;
  for (size_t i = 0; i < n; ++i) {
    char c = Lower(word[i]);
    if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && c != '_' && c != '-') return;
  }
  std::memcpy(g_language, word, n + 1);
}

const char* Main_GetLanguage() { return g_language[0] ? g_language : nullptr; }
int Main_WantsWindow() { return g_displayMode & 1; }

int Main_ParseCommandLine(const char* commandLine, const char* programName) {
  g_language[0] = '\0';
  g_displayMode = 0;
  LaunchChoices choices;
  const std::string line = commandLine ? commandLine : "";
  int result = ParseTokens(line, SplitTokens(line), programName, &choices);
  if (GameState* gs = g_gameState) {
    gs->settings.networkTimeout = choices.networkTimeout;
    gs->settings.sendErrorRate = choices.sendErrorRate;
    gs->onlineLaunch = choices.onlineLaunch;
    if (choices.lock) gs->cmdLineFlags |= kCmdLineLock;
  }
  return result;
}

int Main_GetPreference(const char* key, int def) {
  std::optional<std::string> path = Files_ResolveRead("kelvan.ini");
  std::string text;
  if (!path || !IniFile_Load(*path, &text)) return def;
  return IniFile_GetInt(text, "Preferences", key, def);
}

void Main_SetWorkingDirectory() {
  std::string root = Files_ContentRoot();
  // A relative program folder is "." once it is the current directory.
  if (Sys_SetCurrentDirectory(root) && root[0] != '/') Files_SetContentRoot(".");
}
