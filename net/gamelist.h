// The session list SELGAME.GUI (the sessions reachable over the chosen connection in ten
// columns; join, watch or start a new one) and the new-game screen NEWMULTI.GUI (game name,
// nickname, password). Session names and user words come from other machines: they are shown
// only after every character and number is checked.
#pragma once
#include <cstdint>

struct Gadget;
struct GuiManager;
struct GuiPanel;
struct NetSessionEntry;

constexpr int kMaxSessions = 20;
constexpr int kColumnCount = 15;
constexpr int kColumnSize = 2560;

// The host's published fields of a session, read from its four user words.
struct NetSessionFacts {
  uint16_t memory, options, flags, roundTrip, energy, metal, units;
  uint8_t versionMajor, versionMinor;
};
NetSessionFacts NetGui_ReadSessionFacts(const NetSessionEntry& entry);

void NetGui_OpenGameList();
// Enumerates the sessions and fills the columns; 1, or 0 when the enumeration failed.
int NetGui_RefreshGameList(GuiPanel* panel);
void NetGui_OnGameSelected(GuiManager* gui, Gadget* list);
void NetGui_GameListHandler(GuiManager* gui);
void NetGui_OpenNewGame();
void NetGui_NewGameHandler(GuiManager* gui);
// Keeps the sessions (at most kMaxSessions) and fills one line of every column for each; the
// number kept.
int NetGui_ListSessions(const NetSessionEntry* entries, int count);
// The number of sessions listed, and the text of one column's line (empty when out of range).
int NetGui_SessionCount();
const char* NetGui_ColumnLine(const char* column, int line);
