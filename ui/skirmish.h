// The skirmish set-up SKIRMISH.GUI: a row of slots (open, the player or a computer) with side,
// colour, allied group and starting metal and energy, the map (picked on SELMAP.GUI), the
// difficulty and four game rules, kept in the SkirmishInfo block; and the start of the game,
// where the slots become players.
#pragma once

struct GuiManager;
struct Gadget;
struct Player;

// The first character of the slot-count code typed on the screen; a Roman numeral from III to
// X follows it.
constexpr char kSlotCountCodePrefix = '*';

void SpMenu_OpenSkirmish();
// Records the static gadget count, adds the slot rows and fills every gadget from the block.
void SpMenu_RefreshSkirmish();
void SpMenu_AddSkirmishSlotGadgets();
void SpMenu_ShowAllyIcons();
// The "Player" button of a row: open -> computer -> (the player when nobody is) -> open.
void SpMenu_CycleSlotType(int slot);
// The next (or previous) colour that no other used slot has.
void SpMenu_CycleSlotColour(int slot, int backwards);
void SpMenu_OnSkirmish(GuiManager* manager);
// The slot-count code.
void SpMenu_OnSkirmishKey(GuiManager* manager);

// The map picker SELMAP.GUI over the set-up.
void SpMenu_OpenMapPicker();
void SpMenu_OnMapPicker(GuiManager* manager);
void SpMenu_OnMapListChange(GuiManager* manager, Gadget* list);

// The shown slots become the game's players, with their sides, logos and alliances; the
// human's slot becomes the local and the focus player.
void SpMenu_SetUpSkirmishPlayers();
// The message log's notice that a skirmish player's last unit died.
void SpMenu_AnnounceSideDestroyed(const Player* player);
