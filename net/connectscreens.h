// The service provider screen SELPROV.GUI with the online link buttons, and the screens that
// collect what a connection needs: an address for TCP/IP (TCP.GUI), a port and speed for a
// serial cable (SERIAL.GUI), a modem (MODEM.GUI). Each ends by building the connection's
// address and telling the front end whether this machine hosts or joins.
#pragma once
#include <cstdint>

#include "net/deroruv.h"
#include "world/player.h"

struct GuiManager;

constexpr int kMaxProviders = 10;
constexpr uint16_t kConnectHost = 0x0001;    // this machine creates the session
constexpr uint16_t kConnectChosen = 0x0002;  // the front end may connect

// Provider kinds as the screens number them; the command line and the online configuration
// number them otherwise (1 TCP/IP, 2 IPX, 3 modem, 4 serial).
constexpr int kProviderModem = 0;
constexpr int kProviderTcpIp = 1;
constexpr int kProviderIpx = 2;
constexpr int kProviderSerial = 3;
constexpr int kProviderOther = 4;

// The serial address record (20 bytes as it travels): port 1..4, baud rate, stop bits,
// parity, flow control.
struct NetComPortAddress {
  uint32_t port, baudRate, stopBits, parity, flowControl;
};
constexpr int kComPortAddressSize = 20;

// The connection state of the multiplayer screens, and the session chosen from the list.
struct NetConnectState {
  uint8_t connectionProvider[16];
  uint8_t* connectionAddress;  // the chosen connection's data, then the compound address
  uint32_t connectionAddressSize;
  uint16_t connectionState;    // kConnectHost, kConnectChosen
  // The provider list, while the provider screen is open.
  uint8_t (*providerGuids)[16];
  char* providerDescriptions;  // kMaxProviders lines of kDpDescriptionSize bytes
  NetConnection* providerConnections;
  NetComPortAddress serial;
  int32_t onlineAddressPending;  // the TCP/IP screen passes on the online address once
  // The joined-session record and the selected session's information block.
  NetSessionEntry joinedSession;
  uint8_t sessionInfo[kPlayerNetInfoSize];
};

void NetGui_OpenProviderScreen();
void NetGui_ProviderHandler(GuiManager* gui);
// Chooses the connection at index; a negative index takes the kind given on the command line
// or by the online configuration once. 1 when a connection was chosen.
int NetGui_SelectConnection(int index);
int NetGui_GetProviderKind();
// Builds the compound address of the chosen provider into out (the caller frees it); 0 or
// the wrapper's error.
int32_t NetGui_BuildAddress(uint8_t** out, uint32_t* size);
void NetGui_OpenTcpScreen();
void NetGui_TcpHandler(GuiManager* gui);
void NetGui_OpenSerialScreen();
void NetGui_SerialHandler(GuiManager* gui);
void NetGui_OpenModemScreen();
// Frees the chosen connection's address.
void NetGui_FreeConnection();
