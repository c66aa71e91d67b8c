/*
 * Lets the host of a network game limit how many units of each type may be built, and shows the
 * limits to the other players. Opening the screen turns the unit types into sorted rows, and
 * twelve sliders show the part of the rows that the list is scrolled to. Changes from the sliders
 * or a loaded list file are written to the rows and passed to the unit synchronisation, while the
 * frame callback takes in the changes that arrive from there. All of it works on g_screen, which
 * must be open; the save and load lists lie on top of it and keep their file names in g_files.
 */
#include "net/restrictions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/images.h"
#include "graphics/surface.h"
#include "net/session.h"
#include "net/unittypesync.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/filelist.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/gamedata.h"
#include "world/unittypes.h"

namespace {

constexpr char kLayout[] = "RESTRICT2.GUI";
constexpr char kSaveLayout[] = "SAVELIST.GUI";
constexpr char kLoadLayout[] = "LOADLIST.GUI";
constexpr char kFolder[] = "SAVEGAME";
constexpr char kListMask[] = "SAVEGAME\\*.LST";
constexpr char kNoLists[] = "There are no saved lists to choose from";
constexpr uint32_t kPanelFlags = GUI_DIM_BENEATH | GUI_NO_BACKGROUND;
constexpr uint32_t kLoadListFlags = GUI_DIM_BENEATH | GUI_CENTRE | GUI_NO_BACKGROUND | GUI_BUILD;
constexpr int kItemHeight = 32;
constexpr int32_t kScrollMaximum = 210;
constexpr uint32_t kPictureInterval = 2;  // timer units between two unit pictures
constexpr uint8_t kPictureTransparent = 9;
constexpr int kPairBytes = 8;

// The open restriction screen.
struct Screen {
  // Non-null means the screen is open; IsOpen and the guards of the public functions rest on this.
  GuiPanel* panel = nullptr;
  bool host = false;
  std::vector<RestrictionRow> rows;  // sorted by text
  // The picture list keeps a pointer to these bytes, so they may be changed in place, but the
  // vector must not grow or shrink while the screen is open.
  std::vector<uint8_t> flags;        // "FLAGS", one per row
  std::vector<Surface*> pictures;    // "UNITSPICS", one per row
  std::vector<AnmFrame> frames;      // "UNITPICARRAY", one per row
  std::vector<char> texts;           // "UNITTEXTARRAY"
  // The limits at opening, for Cancel. Indexed by unit type and not by row, so the sorting of the
  // rows does not disturb them.
  std::vector<int32_t> oldCounts;    // "OLDCOUNTS" by type index
  uint32_t nextPictureTime = 0;
  size_t nextPicture = 0;
  int shownTop = 0;
  // Asks the next frame to show the sliders again; the load list sets it because the sliders
  // cannot be drawn while another panel is on top.
  bool reshow = false;
};
Screen g_screen;

// The list screens' "SAVEGAME NAMES" and "SAVEGAME DESCS".
struct FileLists {
  std::vector<std::string> names;
  std::vector<char> descs;
};
FileLists g_files;

GuiManager* Gui() { return &g_gameState->gui; }
UnitTypeTable& Table() { return g_gameState->unitTypes; }
bool IsOpen() { return g_screen.panel != nullptr; }

// Index 0 is never a valid type here, in line with BuildRows, which starts at 1. Callers get null
// for anything outside the table.
const UnitType* TypeOf(const RestrictionRow& row) {
  const UnitTypeTable& t = Table();
  return row.typeIndex >= 1 && row.typeIndex < t.count ? &t.types[row.typeIndex] : nullptr;
}

// A row can hold "no limit" as -1 or as a slider value above 100, while the synchronisation gets
// -1 for both: 101 gives -1, 40 stays 40, -1 stays -1.
int32_t SyncLimit(int32_t rowLimit) { return rowLimit > 100 ? -1 : rowLimit; }
uint8_t FlagsOf(const RestrictionRow& row) {
  return uint8_t((row.allHave ? 0 : kRowNotAllHave) | (row.limit == 0 ? kRowLimitZero : 0));
}

// Keeps row, flags and synchronisation in step. The sliders and the file loader both come through
// here.
void SetLimit(size_t row, int32_t limit) {
  RestrictionRow& r = g_screen.rows[row];
  r.limit = limit;
  g_screen.flags[row] = FlagsOf(r);
  UnitSync_SetLimit(TypeOf(r), SyncLimit(limit));
}

std::string Numbered(const char* name, int n) { return name + std::to_string(n); }

// Reads through the panel pointer, so the screen must be open.
int TopLine() { return Gui_GetListBox(g_screen.panel->gadgets, "DESCLIST")->list.topLine; }

void BuildRows() {
  const UnitTypeTable& t = Table();
  // Sized for the whole type table, since types without a row leave gaps in the numbering.
  g_screen.oldCounts.assign(size_t(std::max(t.count, 0)), 0);
  for (int32_t i = 1; i < t.count; ++i) {
    const UnitType& type = t.types[i];
    if (type.flags2 & kUnitNoRestrict) continue;
    RestrictionRow r{};
    std::snprintf(r.text, sizeof r.text, "%s\r%s %dM  %dE", type.name, Vks_Translate(type.side),
                  int(type.buildcostmetal), int(type.buildcostenergy));
    r.typeIndex = i;
    UnitSyncEntry e;
    UnitSync_GetEntry(&type, &e);
    r.limit = e.limit == -1 ? kSliderNoLimit : e.limit;
    r.allHave = e.allHave;
    g_screen.oldCounts[size_t(i)] = r.limit;
    g_screen.rows.push_back(r);
  }
  // Sorting comes before the texts and flags are made, because both are matched to the rows by
  // position. The comparison is by bytes, and the carriage return after the name sorts below a
  // blank, so "Tank" comes before "Tank Mk2".
  std::stable_sort(g_screen.rows.begin(), g_screen.rows.end(),
                   [](const RestrictionRow& a, const RestrictionRow& b) { return std::strcmp(a.text, b.text) < 0; });
  for (const RestrictionRow& r : g_screen.rows) {
    g_screen.texts.insert(g_screen.texts.end(), r.text, r.text + std::strlen(r.text) + 1);
    g_screen.flags.push_back(FlagsOf(r));
  }
  // The texts lie one after another, each with its zero; this extra zero ends the block and gives
  // even an empty list something to point to.
  g_screen.texts.push_back(0);
  g_screen.pictures.assign(g_screen.rows.size(), nullptr);
  g_screen.frames.assign(g_screen.rows.size(), AnmFrame{});
}

// The slider callback is told the manager and a value but not which slider moved, so each slider
// gets its own instance with the number built in.
template <int J>
void LimitSliderMoved(GuiManager* manager, int32_t) {
  NetGui_OnLimitSlider(manager, J);
}
// One entry for each of the twelve sliders, in order. If kLimitSliders were raised without adding
// entries, the new ones would be null.
constexpr GadgetValueCallback kSliderCallbacks[kLimitSliders] = {
    LimitSliderMoved<0>, LimitSliderMoved<1>, LimitSliderMoved<2>, LimitSliderMoved<3>,
    LimitSliderMoved<4>, LimitSliderMoved<5>, LimitSliderMoved<6>, LimitSliderMoved<7>,
    LimitSliderMoved<8>, LimitSliderMoved<9>, LimitSliderMoved<10>, LimitSliderMoved<11>};

void SetUpLists(GuiManager* gui) {
  Gadget* gadgets = g_screen.panel->gadgets;
  const int n = int(g_screen.rows.size());
  Gadget* desc = Gui_GetListBox(gadgets, "DESCLIST");
  desc->list.changeCallback = NetGui_OnRestrictionSelected;
  desc->list.itemheight = kItemHeight;
  desc->attribs |= 0x100u;
  Gadget* pics = Gui_GetListBox(gadgets, "PICLIST");
  // Both lists use the same flag bytes, so a limit of 0 or a type that not everyone has is marked
  // beside the text and the picture alike.
  pics->list.itemFlags = g_screen.flags.data();
  pics->list.itemheight = kItemHeight;
  pics->attribs |= 0x180u;
  for (int j = 0; j < kLimitSliders; ++j) {
    Gadget* s = Gui_GetSlider(gadgets, Numbered("SLIDER", j).c_str());
    s->slider.callbackValue = kSliderNoLimit;
    s->slider.changeCallback = kSliderCallbacks[j];
  }
  // This gadget is looked up by hand and its kind checked, so a layout without the scroll slider
  // still works.
  if (Gadget* scroll = Gui_FindGadgetRecord(gadgets, "SCROLLSLIDER"); scroll && scroll->kind == GADGET_SLIDER) {
    scroll->slider.callbackValue = kScrollMaximum;
    scroll->slider.knobpos = 0;
    scroll->slider.changeCallback = [](GuiManager* m, int32_t) { NetGui_ShowLimitSliders(m); };
  }
  Gui_SetListBoxItems(gui, "DESCLIST", g_screen.texts.data(), n, g_screen.flags.data());
  Gui_SetListBoxRows(g_screen.panel, "PICLIST", g_screen.frames.data(), n);
}

void ShowCosts(GuiManager* gui, int row) {
  // A row outside the list, such as -1 for no selection, leaves the type null and empties both
  // cost texts.
  const UnitType* type = row >= 0 && row < int(g_screen.rows.size()) ? TypeOf(g_screen.rows[size_t(row)]) : nullptr;
  char energy[16] = "", metal[16] = "";
  if (type) {
    std::snprintf(energy, sizeof energy, "%d", int(type->buildcostenergy));
    std::snprintf(metal, sizeof metal, "%d", int(type->buildcostmetal));
  }
  Gui_SetGadgetText(gui, "ENERGYTEXT", energy, 0);
  Gui_SetGadgetText(gui, "METALTEXT", metal, 0);
}

// The next row's picture "unitpics\<unitname>.PCX"; without one an empty frame as wide as the
// picture list.
void LoadNextPicture() {
  // The caller must make sure a row is left. The counter moves on before the file is tried, so a
  // missing picture is not asked for again on every frame.
  const size_t i = g_screen.nextPicture++;
  const UnitType* type = TypeOf(g_screen.rows[i]);
  char path[kGameDataPathMax];
  Surface* picture = type && GameData_MakePath(path, "unitpics", type->unitname, "PCX") ? Image_LoadPcx(path, nullptr) : nullptr;
  AnmFrame& frame = g_screen.frames[i];
  if (picture) {
    g_screen.pictures[i] = picture;
    Anm_FrameFromSurface(&frame, picture);
    frame.transparent = kPictureTransparent;
  } else {
    frame = AnmFrame{};
    frame.width = uint16_t(Gui_GetListBox(g_screen.panel->gadgets, "PICLIST")->width);
    frame.height = kItemHeight;
  }
}

void TakeChangedEntries(bool* any) {
  UnitSyncEntry e;
  // Empties the whole queue in one go. Entries are matched by the checksum of the unit file and
  // not by table index, and an entry that fits no row is dropped.
  while (UnitSync_PopChanged(&e)) {
    *any = true;
    for (size_t i = 0; i < g_screen.rows.size(); ++i) {
      RestrictionRow& r = g_screen.rows[i];
      const UnitType* type = TypeOf(r);
      if (!type || type->fileChecksum != e.identity) continue;
      r.allHave = e.allHave;
      r.limit = e.limit;
      g_screen.flags[i] = FlagsOf(r);
    }
  }
}

void CloseScreen(GuiManager* gui) {
  // Only the host switches types on or off here. A limit of 0 disables the type; any other value,
  // -1 included, enables it.
  if (g_screen.host)
    for (const RestrictionRow& r : g_screen.rows) UnitSync_SetEnabled(TypeOf(r), r.limit != 0);
  // The vector holds plain pointers, so the surfaces must be freed before the state is replaced.
  for (Surface* s : g_screen.pictures) Gfx_FreeSurface(s);
  g_screen = Screen{};
  Gui_SetQuickKeysEnabled(gui, 1);
}

void Reset() {
  for (size_t i = 0; i < g_screen.rows.size(); ++i) {
    const UnitType* type = TypeOf(g_screen.rows[i]);
    // Types marked wacky go to 0 and the others to 100. That 100 is a real limit, since only a
    // value above it counts as none.
    const int32_t limit = type && (type->flags2 & kUnitWacky) ? 0 : 100;
    RestrictionRow& r = g_screen.rows[i];
    r.limit = limit;
    g_screen.flags[i] = FlagsOf(r);
    if (limit != 0) UnitSync_SetLimit(type, limit);
  }
}

// The rows go back to the opening too, so that closing switches the types as they were.
void Restore() {
  // Undoes slider moves, Reset and loaded files alike, as each of them ends up in the rows.
  for (size_t i = 0; i < g_screen.rows.size(); ++i) {
    RestrictionRow& r = g_screen.rows[i];
    r.limit = g_screen.oldCounts[size_t(r.typeIndex)];
    g_screen.flags[i] = FlagsOf(r);
    UnitSync_SetLimit(TypeOf(r), SyncLimit(r.limit));
  }
}

// Looks at the top panel, so it fits both the save and the load list. The index is checked against
// the stored names, since the list may be empty.
int SelectedFile(GuiManager* gui) {
  if (!gui->top) return -1;
  const Gadget* games = Gui_GetListBox(gui->top->gadgets, "GAMES");
  const int selected = games->list.selected;
  return selected >= 0 && selected < int(g_files.names.size()) ? selected : -1;
}

// Steps over one zero-ended string per item, so item 2 skips two names. The item must be below the
// number of names.
const char* Desc(int item) {
  const char* p = g_files.descs.data();
  for (int i = 0; i < item; ++i) p += std::strlen(p) + 1;
  return p;
}

// The gadget parameter is there only to fit the list's change callback; direct calls pass null.
void ShowSelectedName(GuiManager* gui, Gadget*) {
  const int selected = SelectedFile(gui);
  Gui_SetGadgetText(gui, "GAMENAME", selected < 0 ? "" : Desc(selected), 0);
}

std::string FilePath(int item) { return std::string(kFolder) + "\\" + g_files.names[size_t(item)]; }

}  // namespace

// The rows belong to the open screen: the pointer is dead once it closes. When closed the count is
// 0 and the pointer null.
const RestrictionRow* NetGui_GetRestrictionRows(int* count) {
  *count = int(g_screen.rows.size());
  return IsOpen() ? g_screen.rows.data() : nullptr;
}

const uint8_t* NetGui_GetRestrictionFlags() { return IsOpen() ? g_screen.flags.data() : nullptr; }

void NetGui_OpenRestrictions() {
  GuiManager* gui = Gui();
  const bool host = Net_IsHostLocal();
  GuiPanel* panel = Gui_OpenPanel(gui, kLayout, kPanelFlags);
  if (!panel) return;
  // The state is replaced only after the panel has opened, so a failed opening changes nothing.
  // The panel must be stored before the lists and sliders are set up, because they find their
  // gadgets through it.
  g_screen = Screen{};
  g_screen.panel = panel;
  g_screen.host = host;
  panel->handler = NetGui_RestrictionsHandler;
  panel->frameCallback = NetGui_RestrictionsFrame;
  FrontEnd_SetBackground("UnitRestrict5x", 0, 1, 0);
  BuildRows();
  SetUpLists(gui);
  NetGui_ShowLimitSliders(gui);
  ShowCosts(gui, Gui_GetListBox(panel->gadgets, "DESCLIST")->list.selected);
  // Guests may look but not load, save or reset; their sliders are grayed in
  // NetGui_ShowLimitSliders.
  for (const char* name : {"Load", "Save", "Reset"}) Gui_SetGadgetGrayed(gui, name, !host);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_ShowLimitSliders(GuiManager* gui) {
  if (!IsOpen() || gui->top != g_screen.panel) return;
  const int top = TopLine();
  // Remembered so that the frame callback can tell when the list has been scrolled.
  g_screen.shownTop = top;
  for (int j = 0; j < kLimitSliders; ++j) {
    const std::string slider = Numbered("SLIDER", j), count = Numbered("COUNT", j);
    const size_t row = size_t(top + j);
    // A slider below the last row has no row to set.
    const bool used = top >= 0 && row < g_screen.rows.size();
    Gui_SetGadgetActive(gui, slider.c_str(), used);
    Gui_SetGadgetActive(gui, count.c_str(), used);
    if (!used) continue;
    const RestrictionRow& r = g_screen.rows[row];
    // Even the host cannot set a type that some player lacks.
    Gui_SetGadgetGrayed(gui, slider.c_str(), !g_screen.host || !r.allHave);
    Options_SetSliderValue(gui, slider.c_str(), r.limit == -1 ? kSliderNoLimit : r.limit);
    // Called by hand to write the COUNT text. It also reads the slider back into the row and the
    // synchronisation, so the slider must have its value by now.
    NetGui_OnLimitSlider(gui, j);
  }
}

void NetGui_OnLimitSlider(GuiManager* gui, int slider) {
  if (!IsOpen() || gui->top != g_screen.panel || slider < 0 || slider >= kLimitSliders) return;
  const int top = TopLine();
  const size_t row = size_t(top + slider);
  if (top < 0 || row >= g_screen.rows.size()) return;
  const std::string name = Numbered("SLIDER", slider);
  const int value = Options_GetSliderValue(gui, name.c_str());
  char text[32];
  // Values up to 100 are shown as numbers; above that the text is "No Limit" and the row stores
  // -1.
  if (value <= 100)
    std::snprintf(text, sizeof text, "%d", value);
  else
    std::snprintf(text, sizeof text, "%s", "No Limit");  // translated by the label
  SetLimit(row, value <= 100 ? value : -1);
  Gui_SetGadgetText(gui, Numbered("COUNT", slider).c_str(), text, 0);
}

void NetGui_OnRestrictionSelected(GuiManager* gui, Gadget* list) {
  if (!IsOpen()) return;
  ShowCosts(gui, list ? list->list.selected : -1);
}

void NetGui_RestrictionsFrame() {
  GuiManager* gui = Gui();
  // While a list panel lies on top nothing is taken from the synchronisation, so its changes wait
  // until this screen is the top one again.
  if (!IsOpen() || gui->top != g_screen.panel) return;
  const uint32_t now = Env_GetTicks();
  // One picture at a time, so that opening the screen does not wait for all the files. A load at
  // tick 100 sets the time to 102, and as the test is "greater than", the next comes at 103 at the
  // earliest.
  if (g_screen.nextPicture < g_screen.rows.size() && now > g_screen.nextPictureTime) {
    g_screen.nextPictureTime = now + kPictureInterval;
    LoadNextPicture();
    Gui_RequestRedraw(gui);
  }
  // Compares the list position with the one the sliders were last shown for, as the list reports
  // no scrolling here.
  bool changed = g_screen.reshow || TopLine() != g_screen.shownTop;
  TakeChangedEntries(&changed);
  if (!changed) return;
  g_screen.reshow = false;
  NetGui_ShowLimitSliders(gui);
  Gui_RequestRedraw(gui);
}

void NetGui_RestrictionsHandler(GuiManager* gui) {
  // A negative activation ends the screen: this is the point where the host's types are switched
  // and the pictures freed.
  if (gui->activated < 0) return CloseScreen(gui);
  if (Gui_IsActivated(gui, "Load") || Gui_IsActivated(gui, "Save")) {
    const bool load = Gui_IsActivated(gui, "Load");
    Sound_PlayByName("Options");
    // Consumed before the list opens, so that the click is not still pending when the new panel is
    // on top.
    Gui_ConsumeActivation(gui);
    load ? NetGui_OpenLoadList() : NetGui_OpenSaveList();
  } else if (Gui_IsActivated(gui, "Reset")) {
    Sound_PlayByName("Options");
    Gui_ConsumeActivation(gui);
    Reset();
    NetGui_ShowLimitSliders(gui);
    Gui_RequestRedraw(gui);
  } else if (Gui_IsActivated(gui, "OK")) {
    Sound_PlayByName("Options");
  } else if (Gui_IsActivated(gui, "Cancel")) {
    Sound_PlayByName("Previous");
    // Must run before CloseScreen, which enables or disables the types by the limits the rows
    // hold. Like OK, the click is not consumed.
    Restore();
  } else {
    Gui_ConsumeActivation(gui);
  }
}

int NetGui_ListRestrictionFiles() {
  GuiManager* gui = Gui();
  // Starts afresh on each call, so an index taken before a deletion must not be used after it.
  g_files = FileLists{};
  if (File_CountMatches(kListMask, 0) > 0) {
    std::vector<char> listed(kFileNamesBytes, 0);
    const int n = Gui_ListFiles(kListMask, listed.data(), nullptr, 0, 0, 2);
    const char* p = listed.data();
    // Two lists are built side by side: "ISLAND.LST" is kept whole for the path, while the list
    // box shows "ISLAND". Only the last dot is cut, so "A.B.LST" shows as "A.B".
    for (int i = 0; i < n && *p; ++i, p += std::strlen(p) + 1) {
      g_files.names.emplace_back(p);
      const char* dot = std::strrchr(p, '.');
      const size_t length = dot ? size_t(dot - p) : std::strlen(p);
      g_files.descs.insert(g_files.descs.end(), p, p + length);
      g_files.descs.push_back(0);
    }
  }
  g_files.descs.push_back(0);
  const int count = int(g_files.names.size());
  Gui_SetListBoxItems(gui, "GAMES", g_files.descs.data(), count, nullptr);
  return count;
}

void NetGui_OpenSaveList() {
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, kSaveLayout, kPanelFlags);
  if (!panel) return;
  panel->handler = NetGui_SaveListHandler;
  FrontEnd_SetBackground("DSaveList", 0, 1, 0);
  // Creates the folder before the files are listed, so that a first save has somewhere to go.
  File_CreatePath(kFolder);
  const int count = NetGui_ListRestrictionFiles();
  Gui_SetGadgetText(gui, "TITLE", "Save Game", 0);
  if (count == 0) Gui_SetGadgetActive(gui, "DELETE", 0);
  Gui_GetListBox(panel->gadgets, "GAMES")->list.changeCallback = ShowSelectedName;
  Gui_GetTextInput(panel->gadgets, "GAMENAME")->attribs |= 0x2u;
  ShowSelectedName(gui, nullptr);
  Gui_SetFocusByName(gui, "GAMENAME");
  Gui_SetGadgetActive(gui, "LoadGame", 0);
  FrontEnd_ShadowLabels();
  Gui_EnableKeys(gui);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_SaveListHandler(GuiManager* gui) {
  if (gui->activated < 0) {
    g_files = FileLists{};
    Gui_SetQuickKeysEnabled(gui, 1);
    return;
  }
  if (Gui_IsActivated(gui, "CANCEL")) {
    Sound_PlayByName("Previous");
  } else if (Gui_IsActivated(gui, "DELETE")) {
    Sound_PlayByName("SMLBUTTON");
    Gui_ConsumeActivation(gui);
    // The path is built from the old list, and only after the deletion is the list read again and
    // the name field matched to the new selection.
    if (const int selected = SelectedFile(gui); selected >= 0) {
      File_Delete(FilePath(selected).c_str());
      NetGui_ListRestrictionFiles();
      ShowSelectedName(gui, nullptr);
    }
  } else if (Gui_IsActivated(gui, "GAMES") || Gui_IsActivated(gui, "LOAD") || Gui_IsActivated(gui, "GAMENAME")) {
    char typed[kGadgetTextLength] = {};
    Gui_GetGadgetText(gui, "GAMENAME", typed);
    char path[kGameDataPathMax];
    // The typed name becomes a file name: only a plain name may.
    if (typed[0] && !GameData_MakePath(path, kFolder, typed, "LST")) {
      // A refused name consumes the click, so the panel stays open for another try.
      Sound_PlayByName("Previous");
      Gui_ConsumeActivation(gui);
      return;
    }
    Sound_PlayByName("Options");
    // The path is filled only when a name was typed, hence the second test; an empty name writes
    // nothing.
    if (typed[0]) NetGui_WriteRestrictionFile(path);
  } else {
    Gui_ConsumeActivation(gui);
  }
}

void NetGui_OpenLoadList() {
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, kLoadLayout, kLoadListFlags);
  if (!panel) return;
  panel->handler = NetGui_LoadListHandler;
  // The panel has to be open first, because the names go straight into its "GAMES" list. With no
  // files it is closed again and a message takes its place.
  if (NetGui_ListRestrictionFiles() == 0) {
    Gui_ClosePanel(gui);
    Gui_MessageBox(gui, kNoLists, 320, 1, 0);
    return;
  }
  FrontEnd_SetBackground("DLoadList", 0, 1, 0);
  for (const char* name : {"DELETE", "GAMENAME", "SaveGame"}) Gui_SetGadgetActive(gui, name, 0);
  FrontEnd_ShadowLabels();
  Gui_EnableKeys(gui);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_LoadListHandler(GuiManager* gui) {
  if (gui->activated < 0) {
    g_files = FileLists{};
    return;
  }
  if (Gui_IsActivated(gui, "CANCEL")) {
    Sound_PlayByName("Previous");
  } else if (Gui_IsActivated(gui, "LOAD") || Gui_IsActivated(gui, "GAMES")) {
    Sound_PlayByName("Options");
    // Without a selection no file is read and the limits stay as they are.
    if (const int selected = SelectedFile(gui); selected >= 0) NetGui_ReadRestrictionFile(FilePath(selected).c_str());
    // The sliders beneath show the new limits once the restriction screen is on top again.
    g_screen.reshow = true;
    g_files = FileLists{};
  } else {
    Gui_ConsumeActivation(gui);
  }
}

int NetGui_WriteRestrictionFile(const char* path) {
  if (!IsOpen()) return 0;
  const UnitTypeTable& t = Table();
  // Maps each type back to its row, so that the file follows the order of the type table and not
  // the sorted order on screen.
  std::vector<int> rowOfType(size_t(std::max(t.count, 0)), -1);
  for (size_t i = 0; i < g_screen.rows.size(); ++i) rowOfType[size_t(g_screen.rows[i].typeIndex)] = int(i);
  std::vector<uint8_t> bytes(4);
  // The file is a four-byte count, then eight bytes per row: the checksum of the unit file and the
  // limit. Three rows make 4 + 24 = 28 bytes.
  Bytes_PutU32(bytes.data(), uint32_t(g_screen.rows.size()));
  for (int32_t i = 1; i < t.count; ++i) {
    if (rowOfType[size_t(i)] < 0) continue;
    uint8_t pair[kPairBytes];
    Bytes_PutU32(pair, t.types[i].fileChecksum);
    Bytes_PutU32(pair + 4, uint32_t(g_screen.rows[size_t(rowOfType[size_t(i)])].limit));
    bytes.insert(bytes.end(), pair, pair + kPairBytes);
  }
  // A short write counts as a failure.
  return File_SaveWhole(path, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()) ? 1 : 0;
}

int NetGui_ParseRestrictionList(const uint8_t* bytes, size_t size, std::vector<RestrictionPair>* pairs) {
  pairs->clear();
  if (!bytes || size < 4) return 0;
  const int32_t n = Bytes_GetS32(bytes);
  // The count in the file is held to the pairs that really fit: a header of 100 in a file of 20
  // bytes gives (20 - 4) / 8 = 2. A zero or negative count is a valid, empty list.
  const size_t count = n <= 0 ? 0 : std::min(size_t(n), (size - 4) / kPairBytes);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* pair = bytes + 4 + k * kPairBytes;
    const int32_t limit = Bytes_GetS32(pair + 4);
    // Drops this pair alone; the ones after it are still read.
    if (limit < -1 || limit > kSliderNoLimit) continue;  // not a limit any slider gives
    pairs->push_back({Bytes_GetU32(pair), limit});
  }
  return 1;
}

int NetGui_ReadRestrictionFile(const char* path) {
  if (!IsOpen()) return 0;
  int64_t length = -1;
  void* block = File_LoadWhole(path, &length);
  std::vector<RestrictionPair> pairs;
  // The length starts at -1 and is raised to 0 at least, since a negative one would turn into a
  // huge size_t.
  const int read = block ? NetGui_ParseRestrictionList(static_cast<const uint8_t*>(block), size_t(std::max<int64_t>(length, 0)), &pairs) : 0;
  // The pairs are copies by now, so the block can go before the result is looked at, on success
  // and failure alike.
  Mem_Free(block);
  if (!read) return 0;
  const UnitTypeTable& t = Table();
  for (const RestrictionPair& p : pairs) {
    // Finds the first type with this checksum, from index 1. A pair for a unit this game does not
    // have is skipped, and a type the file does not mention keeps its present limit.
    int32_t index = 1;
    while (index < t.count && t.types[index].fileChecksum != p.identity) ++index;
    if (index >= t.count) continue;
    // Every loaded limit reaches the synchronisation at once, whether or not its row is shown.
    for (size_t i = 0; i < g_screen.rows.size(); ++i)
      if (g_screen.rows[i].typeIndex == index) SetLimit(i, p.limit);
  }
  return 1;
}
