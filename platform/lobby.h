// Lobby registration: how a lobby learns to start the program. A registered application is a
// key of the local-machine settings store, "Lobby\Applications\<application name>", holding
// the strings "Guid" (the application's id as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"),
// "File", "CommandLine", "Path" and "CurrentDirectory"; a lobby starts "Path/File CommandLine"
// in "CurrentDirectory" with the launch in KELVANE_LOBBY (see net/deroruv).
#pragma once
#include <cstdint>
#include <string>

constexpr char kLobbyApplicationsKey[] = "Lobby\\Applications";

// The registration record: its size (32 on the original platform), flags and texts.
struct LobbyRegistration {
  uint32_t size;
  uint32_t flags;
  const char* applicationName;
  uint8_t guid[16];
  const char* file;
  const char* commandLine;
  const char* path;
  const char* currentDirectory;
};

// Writes the registration into the store; 1 when every value was stored, 0 otherwise (a record
// without a plain application name is refused).
int Lobby_RegisterApplication(const LobbyRegistration* record);
// The id as the store keeps it.
std::string Lobby_GuidText(const uint8_t guid[16]);
