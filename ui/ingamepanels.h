// The small panels of a running game: the tab menu's buttons, the share menu (metal, energy,
// the selected units and the mapped area for another player), the chat line (to everybody,
// allies, enemies or chosen players, and console lines beginning with '+') and the unit
// information window (a unit type's picture, costs and movement figures).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GuiManager;
struct Surface;
struct UnitType;

constexpr uint16_t kInGameAlliesOpen = 0x0020;
constexpr uint16_t kInGameShareOpen = 0x0040;
constexpr uint16_t kInGameInfoBlocked = 0x0800;  // no chat and no unit information open
constexpr uint16_t kScreenChatTargets = 0x0100;  // the chat opens with its target selection
constexpr int kChatTextSize = 128;
constexpr int kChatLineLimit = 256;
constexpr int kChatKind = 4;

// The panels' program-wide state: the chat's kept text, the players the share menu lists
// (their DPIDs, -1 for free entries, and the list's packed names) and the unit picture shown.
struct GamePanelsState {
  char chatText[kChatTextSize];
  int32_t chatCursor;
  int32_t chatOpened;  // set the first time the chat opens, which clears the kept text
  int32_t shareDpids[10];
  char* shareNames;     // 30 bytes per player of the game; null while the menu is closed
  Surface* unitPicture;  // of the unit information window; null when none
};

// Activation handler of "TABMENU.GUI".
void GameMenu_HandleTabMenu(GuiManager* manager);
void GameMenu_OpenShareMenu();
void GameMenu_ShareHandler(GuiManager* manager);
void GameMenu_OpenChat();
void GameMenu_ChatHandler(GuiManager* manager);
void GameMenu_OpenUnitInfo();
void GameMenu_UnitInfoHandler(GuiManager* manager);
// The unit information texts, drawn 15 pixels apart: "\n", the energy and metal costs and the
// build time, "\n", then speed, acceleration and turn rate of a mobile type (three translated
// "N/A" for a building). The list has no size limit, so long translations fit.
std::vector<std::string> UnitType_FormatProperties(const UnitType* type);
// Gives the local player's selected units to the player in that slot, leaving out air units,
// transporters with cargo, carried units and commanders.
void GameMenu_GiveSelectedUnits(int playerIndex);
