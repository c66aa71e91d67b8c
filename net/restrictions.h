// Unit restrictions: the battle room's screen RESTRICT2.GUI, a scrolling list of the
// restrictable unit types with a picture, a description and a limit slider each. The host sets
// per-type limits (0 to 100, or no limit; 0 disables the type), which the unit-type
// synchronisation carries to the joiners, who see the same screen grayed. The host saves and
// loads the whole set as restriction list files "SAVEGAME\<name>.LST" (SAVELIST.GUI and
// LOADLIST.GUI).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Gadget;
struct GuiManager;

constexpr int kRestrictionTextBytes = 82;
constexpr int kLimitSliders = 12;
constexpr int32_t kSliderNoLimit = 101;  // the slider position of "No Limit"
constexpr uint8_t kRowNotAllHave = 0x1;
constexpr uint8_t kRowLimitZero = 0x2;

// One restrictable unit type of the open screen ("UNITSRESTRICTINFO").
struct RestrictionRow {
  char text[kRestrictionTextBytes];  // name\rside metal M  energy E
  int32_t typeIndex;
  int32_t reserved;
  int32_t limit;  // 0..100; -1 or 101 no limit
  int32_t allHave;
};

// The rows of the open screen in list order and their flag bytes; null and 0 when it is closed.
const RestrictionRow* NetGui_GetRestrictionRows(int* count);
const uint8_t* NetGui_GetRestrictionFlags();

void NetGui_OpenRestrictions();
void NetGui_RestrictionsHandler(GuiManager* manager);
void NetGui_RestrictionsFrame();
// The slider "SLIDER<slider>" moved: its row takes the limit and the synchronisation is told.
void NetGui_OnLimitSlider(GuiManager* manager, int slider);
// Points the twelve sliders at the rows from the list's top line on.
void NetGui_ShowLimitSliders(GuiManager* manager);
void NetGui_OnRestrictionSelected(GuiManager* manager, Gadget* list);

void NetGui_OpenSaveList();
void NetGui_OpenLoadList();
void NetGui_SaveListHandler(GuiManager* manager);
void NetGui_LoadListHandler(GuiManager* manager);
// Lists "SAVEGAME\*.LST" into the top panel's "GAMES"; the count.
int NetGui_ListRestrictionFiles();
// One pair of a list file: a unit identity and its limit (0..100; -1 or 101 no limit).
struct RestrictionPair {
  uint32_t identity;
  int32_t limit;
};
// The pairs of a list file's bytes: up to the count the file gives, as many as it holds, those
// with a limit outside -1..101 left out; 0 when the bytes hold no count.
int NetGui_ParseRestrictionList(const uint8_t* bytes, size_t size, std::vector<RestrictionPair>* pairs);
// The open screen's rows to and from a list file; 1, or 0 when the file cannot be written or
// read (nothing changes then).
int NetGui_WriteRestrictionFile(const char* path);
int NetGui_ReadRestrictionFile(const char* path);
