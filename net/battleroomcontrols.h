// What the controls of the battle room do: the player rows (logos, slots, sides, alliances,
// teams, display mode, ready), the option switches, the three sliders, the chat input, the
// question that rejects a player, and the team rules that turn a shared team into alliances
// (also used by the in-game alliance screen).
#pragma once
#include <cstdint>

struct GuiManager;
struct Player;

constexpr int kMaxUnitsSliderOffset = 20;
constexpr int kResourceSliderMaximum = 10001;
constexpr int kComputerRemoveDelay = 30;  // timer units after its adding

// The activation handler of LOUNGE2.GUI.
void NetGui_BattleRoomHandler(GuiManager* manager);
// Slider change handlers.
void NetGui_OnMaxUnitsSlider(GuiManager* manager, int32_t value);
void NetGui_OnMetalSlider(GuiManager* manager, int32_t value);
void NetGui_OnEnergySlider(GuiManager* manager, int32_t value);
// The seven option switches from the host's block (this machine's when no host is known).
void NetGui_ShowOptionStages();
// The host's question whether to reject the player of the slot (YESORNO.GUI), and its handler.
void NetGui_AskRejectPlayer(int slot);
void NetGui_RejectPlayerHandler(GuiManager* manager);
// The next display mode that the display offers (the one before it when back is set) becomes
// this machine's; a mode the display does not offer changes nothing.
void NetGui_NextVideoMode(int back);
// Adds a computer player of this machine in the slot, when the game is open, the commander rule
// allows it and this machine has none yet.
void NetGui_AddLocalComputer(int slot);

// Team rules. Team bytes 0 to 4 are teams, 5 none.
// The player leaves its team: it breaks its alliance with every team mate, both ways.
void Net_LeaveTeam(Player* player);
// Every player is allied both ways with its team mates, with allied victory when its team has
// two members or more; set on every machine alike, nothing is sent.
void Net_ApplyTeamAlliances();
// The TEAMICONS buttons show each player's team.
void NetGui_ShowTeamIcons();
// The players of team t (0 to 4) in use with a player number; during a game only those alive.
int Net_CountTeamMembers(int team);
// Whether one team holds every human and computer player.
bool Net_AllOnOneTeam();
