// The online services library: an optional library "online" in the program folder, loaded
// only by full path when present, that fills the online launch configuration from a file
// named on the command line and offers link buttons for the provider screen. Every call into
// it is guarded: a library that fails counts as no configuration, no links or a failed action.
#pragma once
#include <cstddef>
#include <cstdint>

// The record the library fills (336 bytes, little-endian), and the fields the program reads.
constexpr size_t kOnlineConfigSize = 336;
constexpr int kOnlineLinkCount = 12;
constexpr int kOnlineLinkSize = 36;
constexpr int kOnlineLabelSize = 32;

struct OnlineConfig {
  int connectionType;    // 1 TCP/IP, 2 IPX, 3 modem, 4 serial; 0 none (cleared after its first use)
  int hostGame;          // 1 host, 0 join
  int maxPlayers;        // of an online game, read by the lobby join; below 2: the usual 10
  int packetsPerSecond;  // send pacing: 0 leaves it alone, below 0 switches it off
  char playerName[17];
  char gameName[64];
  char mapName[64];
  char password[32];
  char nickname[32];
  int lockOptions;
  int maxUnits, startEnergy, startMetal;  // 0 not given
  int commanderRule;                      // rule + 1; 0 not given
  int lineOfSight, cheating, fixedStart, mapping, watching;
  char tcpAddress[64];
};

// One link button of the provider screen.
struct OnlineLink {
  int32_t identifier;  // -1 no link
  char label[kOnlineLabelSize];
};

OnlineConfig& Online_GetConfig();
// Reads the library's record field by field into config.
void Online_DecodeConfig(const uint8_t* bytes, OnlineConfig* config);
// Whether a configuration was loaded from a configuration file.
int Online_IsConfigLoaded();
// Clears the configuration and asks the library to load the file; its answer, 0 on any fault.
int Online_LoadConfig(const char* file);
// Stores the kind when it is 1 to 4; other values are ignored.
void Online_SetConnectionType(int kind);
// Sets the host-a-game flag and, when a name is given, the game name (63 characters kept).
void Online_SetHostGame(int flag, const char* name);
// Stores the TCP/IP address (63 characters kept).
void Online_SetTcpAddress(const char* text);
// Fills the table (kOnlineLinkCount entries) with the library's links, labels translated; the
// count filled, 0 when the library is missing, too old or fails.
int Online_GetLinks(OnlineLink* table);
// Runs a link's action: 0 done, else failed (2 for a missing library or function) with a
// message perhaps left in the buffer.
int Online_RunLink(int32_t identifier, char* buffer, int size);
// Frees the library when loaded.
void Online_Unload();
