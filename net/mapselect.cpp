/*
 * Lets the host pick a multiplayer map from a sorted list and lets players view the current one.
 * Moving through the list already selects the map in the campaign, and name, size, description and
 * radar picture are then read back from there. The old name is therefore kept, so that leaving
 * without a choice can restore it. Confirming writes the map into the local player's info block,
 * broadcasts it and clears the remote players' ready marks. The name list and the picture are
 * allocated here and released when the panel closes.
 */
#include "net/mapselect.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/radar.h"
#include "net/reporter.h"
#include "net/session.h"
#include "session/campaign.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/filelist.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"
#include "world/gamedata.h"
#include "world/player.h"

namespace {

constexpr int kReportMapChosen = 5;
constexpr int kOldMapNameSize = 200;
constexpr int32_t kPixelsPerCell = 16;

// The list shown in "MAPNAMES" ("MULTI MAPS", owned here while a picker is open) and the map
// that was chosen when the host's selection opened.
struct MapSelectState {
  char* names;
  char oldMapName[kOldMapNameSize];
};
MapSelectState g_state;

GuiManager* Gui() { return &g_gameState->gui; }

// "MAPPIC" of the top panel when it is a hot area, whose picture field holds the picture.
Gadget* MapPicture(GuiManager* gui) {
  Gadget* g = gui->top ? Gui_FindGadgetRecord(gui->top->gadgets, "MAPPIC") : nullptr;
  return g && g->kind == GADGET_HOTAREA ? g : nullptr;
}

// The pointer is cleared after the release, so closing a panel after its picture was freed does
// not free it twice.
void FreePicture(Gadget* picture) {
  if (!picture) return;
  Mem_Free(picture->hot.hotPicture);
  picture->hot.hotPicture = nullptr;
}

// The scale works in place and needs room for w x h pixels: a smaller picture is first
// enlarged by a whole factor, each pixel repeated.
AnmFrame* WithRoomFor(AnmFrame* frame, int32_t w, int32_t h) {
  // Returns either the given frame or a larger copy, in which case the given one is freed, so
  // callers must go on with the returned pointer. Compressed frames, frames with subframes and
  // empty ones come back unchanged.
  const int64_t fw = frame->width, fh = frame->height, need = int64_t(w) * h;
  if (!frame->pixels || frame->compressed || frame->subFrameCount || fw == 0 || fh == 0 || fw * fh >= need)
    return frame;
  // Only the area has to suffice, not each side. For 100 x 50 into 400 x 300 the need is 120000
  // pixels; factor 4 gives 80000 and factor 5 gives 125000, so the copy is 500 x 250.
  int64_t k = 2;
  while (fw * k * fh * k < need) ++k;
  // A side above 65535 is not attempted, and the original frame is kept.
  if (fw * k > 0xFFFF || fh * k > 0xFFFF) return frame;
  AnmFrame* big = Anm_CreateFrame("RADARPIC", int(fw * k), int(fh * k));
  if (!big) return frame;
  for (int64_t y = 0; y < fh * k; ++y)
    for (int64_t x = 0; x < fw * k; ++x) big->pixels[y * fw * k + x] = frame->pixels[(y / k) * fw + x / k];
  Mem_Free(frame);
  return big;
}

// The map's radar picture scaled into w x h; null when the map file has none.
AnmFrame* LoadMapPicture(int32_t w, int32_t h) {
  // Reads the file of the map currently selected in the campaign, so the selection has to be made
  // before this call.
  const char* path = Campaign_GetFilePath(kCampaignSlotMap);
  int32_t cellsW = 0, cellsH = 0;
  AnmFrame* frame = path ? GameData_LoadRadarPicture(path, &cellsW, &cellsH) : nullptr;
  if (!frame) return nullptr;
  frame = WithRoomFor(frame, w, h);
  // The header's sizes are not checked here: the products stay within 32 bits.
  auto pixels = [](int32_t cells) { return int32_t(std::clamp<int64_t>(int64_t(cells) * kPixelsPerCell, 0, INT32_MAX)); };
  Radar_ScalePicture(frame, w, h, pixels(cellsW), pixels(cellsH));
  return frame;
}

void ShowPicture(GuiManager* gui) {
  Gadget* picture = MapPicture(gui);
  if (!picture) return;
  // The old picture goes first; a map without one then leaves the field null rather than showing
  // the previous map.
  FreePicture(picture);
  picture->hot.hotPicture = LoadMapPicture(picture->width, picture->height);
}

// The chosen map's file name and checksum in a block, as the other players read them.
void WriteMapIntoInfo(uint8_t* info) {
  // The whole field is zeroed so that no tail of a longer earlier name is sent along. A name that
  // does not fit is cut and still terminated.
  std::memset(info + kNetInfoMapName, 0, kNetInfoMapNameSize);
  std::snprintf(reinterpret_cast<char*>(info + kNetInfoMapName), kNetInfoMapNameSize, "%s", Campaign_GetMissionName());
  const uint32_t sum = uint32_t(Campaign_GetMapChecksum());
  // The checksum is stored lowest byte first, whatever the machine's byte order: 0x12345678
  // becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) info[kNetInfoMapChecksum + i] = uint8_t(sum >> (8 * i));
}

// Makes the highlighted map the session's map. The info block is filled before the broadcast so
// that the others receive the new name and checksum. With no line selected, the campaign keeps the
// map it has, and that one is published.
void ChooseListedMap(GuiManager* gui) {
  GameState& gs = *g_gameState;
  if (const char* name = NetGui_SelectedMapName(gui)) Campaign_SelectMission(name);
  Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  if (local.info) WriteMapIntoInfo(local.info);
  Net_BroadcastPlayerInfo();
  Reporter_Report(kReportMapChosen);
  Net_UpdateSessionDescription();
  // A new map asks every remote player to declare ready again.
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = gs.players[i];
    if (p.info && !Net_IsLocalPlayer(&p))
      Player_SetInfoWord(&p, kNetInfoOptions, Player_GetInfoWord(&p, kNetInfoOptions) & ~kNetInfoOptionBit5);
  }
}

}  // namespace

void NetGui_ShowMapInfo() {
  GuiManager* gui = Gui();
  if (!gui->top) return;
  const Campaign* c = g_gameState->campaign;
  const Gadget* name = Gui_FindGadgetRecord(gui->top->gadgets, "MAPNAME");
  // Only a label is given the map name; a "MAPNAME" of another kind is left as it is.
  if (name && name->kind == GADGET_LABEL) Gui_SetGadgetText(gui, "MAPNAME", Campaign_GetMapDisplayName(), 0);
  char size[2 * kCampaignTextSize + kGadgetTextLength];  // cut to the label when shown
  std::snprintf(size, sizeof size, "%s  %s: %s", c ? c->memory : "", Vks_Translate("Players"), c ? c->numPlayers : "");
  Gui_SetGadgetText(gui, "SIZE", size, 0);
  ShowPicture(gui);
  Gui_SetGadgetText(gui, "DESCRIPTION", Campaign_GetMissionDescription(), 0);
  Gui_RequestRedraw(gui);
}

// Replaces the list owned here and returns its length, 0 when no names came back. The top panel
// must already hold "MAPNAMES", since the list box is used without a check. A null current, or one
// that matches no line, selects nothing here.
int NetGui_FillMapList(GuiManager* gui, const char* current, GadgetCallback onChange) {
  Mem_Free(g_state.names);
  g_state.names = nullptr;
  int count = Campaign_ListMaps(&g_state.names, 0, 0);
  if (!g_state.names) count = 0;
  // Sorting comes before the search below, because the selection is made by line number.
  Gui_SortFileList(g_state.names, nullptr, nullptr, count);
  Gui_SetListBoxItems(gui, "MAPNAMES", g_state.names, count, nullptr);
  Gadget* list = Gui_GetListBox(gui->top->gadgets, "MAPNAMES");
  list->list.changeCallback = onChange;
  for (int i = 0; i < count; ++i) {
    if (!current || !Text_EqualsNoCase(Gui_ListItemText(*list, i), current)) continue;
    Gui_SelectListItem(gui, "MAPNAMES", i);
    break;
  }
  return count;
}

const char* NetGui_SelectedMapName(GuiManager* gui) {
  if (!gui->top) return nullptr;
  const Gadget* list = Gui_FindGadgetRecord(gui->top->gadgets, "MAPNAMES");
  return list && list->kind == GADGET_LISTBOX ? Gui_ListItemText(*list, list->list.selected) : nullptr;
}

// Acts on the campaign at once, not only on confirmation. If no line is selected or the campaign
// refuses the map, "MAPPIC" is made inactive and the details of the previous map stay on screen.
int NetGui_SelectListedMap(GuiManager* gui) {
  const char* name = NetGui_SelectedMapName(gui);
  const int selected = name && Campaign_SelectMission(name) ? 1 : 0;
  Gui_SetGadgetActive(gui, "MAPPIC", selected);
  if (selected) NetGui_ShowMapInfo();
  return selected;
}

void NetGui_FreeMapList(GuiManager* gui) {
  FreePicture(MapPicture(gui));
  Gadget* list = gui->top ? Gui_FindGadgetRecord(gui->top->gadgets, "MAPNAMES") : nullptr;
  // The list box is detached before the names are freed, so it does not keep a dangling pointer.
  // The comparison leaves a list that came from elsewhere alone.
  if (list && list->kind == GADGET_LISTBOX && list->list.items == g_state.names) {
    list->list.items = nullptr;
    list->list.itemCount = 0;
  }
  Mem_Free(g_state.names);
  g_state.names = nullptr;
}

void NetGui_OpenMapSelection() {
  GuiManager* gui = Gui();
  g_state.oldMapName[0] = '\0';
  if (!Campaign_HasMissionName() || Campaign_ListMaps(nullptr, 0, 0) == 0) {
    Gui_MessageBox(gui, "There are no multiplayer maps to choose from", 320, 1, 0);
    return;
  }
  // Saved before Campaign_SelectFirstMap, which may change the selection; both the failed opening
  // below and "PREVMENU" go back to this name.
  std::snprintf(g_state.oldMapName, sizeof g_state.oldMapName, "%s", Campaign_GetMissionName());
  Campaign_SelectFirstMap(0);
  GuiPanel* panel = Gui_OpenPanel(gui, "SELMAP.GUI", GUI_DIM_BENEATH | GUI_CENTRE | GUI_NO_BACKGROUND);
  if (!panel) {
    Campaign_SelectMission(g_state.oldMapName);
    return;
  }
  panel->handler = NetGui_MapSelectionHandler;
  FrontEnd_SetBackground("DSELECTMAP2", 0, 1, 0);
  NetGui_FillMapList(gui, g_state.oldMapName, NetGui_OnMapListSelected);
  // Brings the campaign and the shown details in line with the highlighted line, as the first map
  // was selected just before.
  NetGui_SelectListedMap(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_OnMapListSelected(GuiManager* gui, Gadget*) { NetGui_SelectListedMap(gui); }

void NetGui_MapSelectionHandler(GuiManager* gui) {
  // Closing is the one place where list and picture are released, whichever way the panel was
  // left.
  if (gui->activated < 0) {
    NetGui_FreeMapList(gui);
    g_state.oldMapName[0] = '\0';
    return;
  }
  if (Gui_IsActivated(gui, "MAPNAMES") || Gui_IsActivated(gui, "LOAD")) {
    Sound_PlayByName("Multi");
    ChooseListedMap(gui);
  } else if (Gui_IsActivated(gui, "PREVMENU")) {
    Sound_PlayByName("Previous");
    // Browsing has already changed the campaign's map, so leaving has to select the old one again
    // before the info is broadcast.
    Campaign_SelectMission(g_state.oldMapName);
    Net_BroadcastPlayerInfo();
  } else {
    // Consuming other activations keeps the panel open; the two branches above leave theirs alone
    // so that it closes.
    Gui_ConsumeActivation(gui);
  }
}

// Shows the map already selected without changing it, so there is no list to fill and nothing to
// restore afterwards.
void NetGui_OpenMapView() {
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, "VIEWMAP.GUI", GUI_DIM_BENEATH | GUI_CENTRE);
  if (!panel) return;
  panel->handler = NetGui_MapViewHandler;
  FrontEnd_SetBackground("DVIEWMAP", 0, 1, 0);
  NetGui_ShowMapInfo();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_MapViewHandler(GuiManager* gui) {
  if (gui->activated < 0) {
    // The picture is all this panel allocated, so the name list is not touched.
    FreePicture(MapPicture(gui));
  } else if (Gui_IsActivated(gui, "OK")) {
    Sound_PlayByName("Multi");
  } else {
    Gui_ConsumeActivation(gui);
  }
}
