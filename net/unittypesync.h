// Unit-type synchronisation: before a network game starts, the host collects from every remote
// human the identities and content checksums of its unit types, decides per type whether all
// have it, and carries its own limits and enable flags to every joiner (message 0x1a); at the
// launch every machine writes the outcome into its unit-type table.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

struct UnitType;

constexpr uint8_t kUnitSyncHello = 0;
constexpr uint8_t kUnitSyncCount = 1;
constexpr uint8_t kUnitSyncUnit = 2;
constexpr uint8_t kUnitSyncEntry = 3;
constexpr uint8_t kUnitSyncAck = 4;
constexpr int kUnitSyncPacketSize = 14;
constexpr int kUnitSyncUnitsPerFrame = 4;

struct UnitSyncEntry {
  uint32_t identity;
  uint32_t value;  // host: its own content checksum once a joiner reported one; joiner: 0
  uint8_t enabled;
  uint8_t reserved1;
  uint8_t allHave;
  uint8_t reserved2;
  int32_t limit;  // per player; -1 none
};

// The host's record of one remote human.
struct UnitSyncPlayer {
  int32_t dpid;
  std::vector<uint32_t> identities;  // in arrival order, no repeats
  std::vector<uint32_t> values;      // the content checksum reported with each
  uint32_t expected;                 // the announced number of types, 0 until announced
  uint32_t sent;                     // 0x1a messages sent to the player
  uint32_t acknowledged;             // highest received count the player acknowledged
  uint32_t sequence;                 // always 0 on the wire
};

struct UnitTypeSync {
  std::map<uint32_t, UnitSyncEntry> entries;  // by identity, ascending
  std::vector<UnitSyncPlayer> players;        // host only
  std::deque<uint32_t> pending;               // changed identities, oldest first, no repeats
  uint32_t sendSequence;
  uint32_t receiveSequence;
  int32_t host;
  uint32_t receivedCount;
  int32_t nextUnit;  // joiner: next table index to send, 0 before the count
  char status[64];
};

// Makes the object for this machine's role (1 host) with an entry per local type, replacing
// any earlier one; 1.
int UnitSync_Create(int host);
// One battle-room frame.
void UnitSync_Step();
// A 0x1a message of kUnitSyncPacketSize bytes from the player in slot sender.
void UnitSync_Receive(const uint8_t* message, int sender);
int UnitSync_IsComplete();
int UnitSync_IsPlayerComplete(int32_t dpid);
// The host's status line ("OK" when all are complete); null on a joiner or without an object.
const char* UnitSync_StatusText();
// Copies the type's entry (zeroed when it has none); 1 when it is enabled and all have it.
int UnitSync_GetEntry(const UnitType* type, UnitSyncEntry* entry);
void UnitSync_SetEnabled(const UnitType* type, int enabled);
void UnitSync_SetLimit(const UnitType* type, int32_t limit);
// Takes the oldest changed identity and copies its entry; 0 when there is none.
int UnitSync_PopChanged(UnitSyncEntry* entry);
// Writes the usable bits and limits into the unit-type table, then destroys the object.
void UnitSync_ApplyAndDestroy();
void UnitSync_Destroy();
