// The online-launch configuration. Stand-in: the settings the command line hands over are
// kept; no online-services library is loaded.
#pragma once

struct OnlineConfig {
  int hostGame;
  int connectionType;  // 1 TCP/IP, 2 IPX, 3 modem, 4 serial; 0 none
  char gameName[64];
  char nickname[64];
  char tcpAddress[64];
  int maxPlayers;        // of an online game; below 2: the usual 10
  int packetsPerSecond;  // send pacing: 0 leaves it alone, below 0 switches it off
};

OnlineConfig& Online_GetConfig();
// Whether a configuration was loaded from a configuration file.
int Online_IsConfigLoaded();
// Loads a configuration file; 1 when a configuration is loaded.
int Online_LoadConfig(const char* file);
// Stores the kind when it is 1 to 4; other values are ignored.
void Online_SetConnectionType(int kind);
// Sets the host-a-game flag and, when a name is given, the game name (63 characters kept).
void Online_SetHostGame(int flag, const char* name);
// Stores the TCP/IP address (63 characters kept).
void Online_SetTcpAddress(const char* text);
