// The player screens of a running network game: the rows of live players shared by the
// control panel (reject a player, allow watchers), the alliances panel (make or break
// alliances, allied victory) and the chat line's target selection.
#pragma once

struct GuiManager;
struct Player;

constexpr int kNetInfoSecondFlags = 157;  // u16 of the PlayerNetInfo block
constexpr unsigned kNetInfoAlliedVictoryBit = 0x0002;
constexpr unsigned kNetInfoGameClosedBit = 0x8000;  // of the option word
constexpr int kLeaveWatchingBarred = 9;

// A player of the slots who is still in the game: in use, human, computer or remote, with a
// player number, not watching, and during a game with units alive or never any.
bool NetGui_IsLivePlayer(const Player& player);
// Fills the rows of the top panel with the live players that have a logo (leaving out the
// local player when asked); the rows' PLAYER and ALLY gadgets take the names "LIVEPLYR%d" and
// "LIVEALLY%d" with the slot number, so that the handlers know the slot of a clicked row.
void NetGui_FillPlayerRows(int leaveOutLocal);
// The slot of the activated row gadget: its name is prefix and one digit ("LIVEPLYR3" gives
// 3); -1 for any other gadget.
int NetGui_ActivatedSlot(GuiManager* manager, const char* prefix);
void NetGui_OpenControlPanel();
void NetGui_ControlPanelHandler(GuiManager* manager);
void NetGui_OpenAlliesPanel();
void NetGui_AlliesPanelHandler(GuiManager* manager);
// While "ALLIES.GUI" is on top: each live player's switch shows our alliance towards them
// plus twice theirs towards us.
void NetGui_ShowLiveAlliances();
