/*
 * Runs the main menu and the picture cache behind the front-end screens. FrontEnd_SetBackground
 * finds or loads a picture, puts it first in the cache and shows it on the top panel, or on the
 * GUI manager when no panel is open. Cache entries own their surface and palette, so a surface is
 * detached from the screen and panels before it is freed. Opening the menu needs a fixed order:
 * panel, picture, colour remap from the cached picture, build, then notices. The handler turns
 * buttons into requested states, and a frame callback runs the sparks until the panel closes.
 */
#include "ui/frontend_mainmenu.h"

#include <cstring>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/translate.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "session/game.h"
#include "session/modes.h"
#include "ui/frontend.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "world/gamedata.h"

namespace {

constexpr const char* kMainMenuFile = "MAINMENU.GUI";
constexpr const char* kMainMenuPicture = "FrontendX";
constexpr const char* kVersionText = "v3.1";
constexpr int kPictureWidth = 640, kPictureHeight = 480;
// New sparks are placed only in rows 0 to 219, though they may then run over the whole picture.
constexpr int kSparkStartRows = 220;
constexpr uint32_t kLabelShadow = 0x08;

// Ordered by last use: a hit or a new load goes to index 0, and the last slot is given up when
// room is needed.
BackgroundEntry g_cache[kBackgroundCacheSize];
// A picture shown in the game is not cached; the last one is kept here until the next.
BackgroundEntry g_inGame;
// Allocated when the menu opens and freed by its handler on closing; while it is null the frame
// callback does nothing.
Spark* g_sparks = nullptr;

// Each flag is set before its check is made, so a check is not repeated at the next opening even
// if it had nothing to show.
struct Notices {
  bool cdPlayerAsked, directXChecked, soundDriverShown, dataVersionChecked;
};
Notices g_notices;

GuiManager* Gui() { return &g_gameState->gui; }

// Nothing may keep showing a picture that is freed: the screen and every open panel drop it.
void Unhook(Surface* surface) {
  GuiManager* gui = Gui();
  if (gui->screenBackground == surface) gui->screenBackground = nullptr;
  for (GuiPanel* p = gui->top; p; p = p->next)
    if (p->background == surface) p->background = nullptr;
}

void FreeEntry(BackgroundEntry* e) {
  if (e->surface) {
    Unhook(e->surface);
    Gfx_FreeSurface(e->surface);
  }
  // Outside the surface test because an entry whose picture failed to load still owns a palette.
  Mem_Free(e->palette);
  *e = BackgroundEntry{};
}

// The entry showing the name after the step: a cache hit moved to the front, or a new load.
BackgroundEntry* Lookup(const char* name) {
  for (int i = 0; i < kBackgroundCacheSize; ++i) {
    // An entry without a surface does not match, so a picture that failed to load is tried again
    // at the next request.
    if (!g_cache[i].surface || std::strncmp(g_cache[i].name, name, kBackgroundNameLength) != 0) continue;
    // Copied out first because the shift overwrites slot i. A hit at 3 moves entries 0, 1 and 2 to
    // 1, 2 and 3; later entries keep their places.
    const BackgroundEntry hit = g_cache[i];
    std::memmove(&g_cache[1], &g_cache[0], sizeof(BackgroundEntry) * size_t(i));
    g_cache[0] = hit;
    return &g_cache[0];
  }
  BackgroundEntry fresh{};
  fresh.palette = static_cast<DisplayColour*>(Mem_Alloc("Palette", 256 * sizeof(DisplayColour)));
  fresh.surface = GameData_LoadBitmap(name, fresh.palette);
  // The entry starts zeroed, so copying at most 31 characters leaves the 32-byte name terminated.
  std::strncpy(fresh.name, name, kBackgroundNameLength - 1);
  // The search above also runs in the game, so a picture already cached is shown from there; only
  // a new load goes to the single in-game slot.
  if (g_gameState->gameMode == kModeInGame) {
    FreeEntry(&g_inGame);
    g_inGame = fresh;
    return &g_inGame;
  }
  // The oldest entry is freed before the shift overwrites it. Afterwards the former slot 0 lives
  // on in slot 1, so slot 0 can be assigned without freeing anything.
  FreeEntry(&g_cache[kBackgroundCacheSize - 1]);
  std::memmove(&g_cache[1], &g_cache[0], sizeof(BackgroundEntry) * (kBackgroundCacheSize - 1));
  g_cache[0] = fresh;
  return &g_cache[0];
}

// Unlike Lookup this neither loads nor reorders, and it does not look at the in-game slot.
const BackgroundEntry* Cached(const char* name) {
  for (const BackgroundEntry& e : g_cache)
    if (e.surface && std::strncmp(e.name, name, kBackgroundNameLength) == 0) return &e;
  return nullptr;
}

// The GUI art's colours mapped onto the menu picture's palette.
void RemapGuiPalette() {
  // Works only once the menu picture is cached, which is why FrontEnd_OpenMainMenu sets the
  // background before calling this.
  const BackgroundEntry* picture = Cached(kMainMenuPicture);
  char path[kGameDataPathMax];
  if (!picture || !GameData_MakePath(path, "palettes", "guipal", "PAL")) return;
  int64_t length = 0;
  void* block = File_LoadWhole(path, &length);
  // The length test keeps a short file from being taken for a full table of 256 colours.
  if (block && length >= int64_t(256 * sizeof(DisplayColour)))
    Gui_SetPaletteRemap(Gui(), picture->palette, static_cast<const DisplayColour*>(block));
  Mem_Free(block);
}

// The version text centred on the label's layout position.
void ShowVersion() {
  GuiManager* gui = Gui();
  // The font is chosen first because the text width below is measured with it.
  View_SelectGameFont();
  Gui_SetGadgetActive(gui, "DebugString", 1);
  Gui_SetGadgetText(gui, "DebugString", kVersionText, 0);
  const int i = gui->top ? Gui_FindGadget(gui->top->gadgets, "DebugString") : -1;
  // A layout x of 320 and a text 40 pixels wide give 300. The shift starts from the current
  // position, so it may run only once for each opened panel. Index 0 is the panel's header record,
  // hence the test for more than 0.
  if (i > 0) gui->top->gadgets[i].xpos = int16_t(gui->top->gadgets[i].xpos - Gfx_TextWidth(Gfx_GetFont(), kVersionText) / 2);
  Gfx_SetTextColours(gui->textColour, int32_t(Env_Get()->textTransparent));
}

// Called at the end of FrontEnd_OpenMainMenu, so that a dialog opens above the finished menu.
void ShowOneTimeNotices() {
  GuiManager* gui = Gui();
  if (!g_notices.cdPlayerAsked) {
    g_notices.cdPlayerAsked = true;
    if (CdAudio_HasForeignPlayer()) FrontEnd_AskCloseCdPlayer();
  }
  if (!g_notices.directXChecked) {
    g_notices.directXChecked = true;
    if (!Env_CheckDirectXVersion(4, 5, 0, 155, 3)) {
      char text[300];
      // The translated text is itself the format, so a translation has to keep three %s places for
      // the line breaks.
      std::snprintf(text, sizeof text,
                    Vks_Translate("Warning! The currently installed version of Microsoft%sDirectX may not function "
                                  "properly with Kelvane.%sPlease install the version of DirectX included on the%sKelvane "
                                  "setup CD."),
                    "\n", "\n", "\n");
      Gui_MessageBox(gui, text, 200, 1, 0);
    }
  }
  if (!g_notices.soundDriverShown) {
    g_notices.soundDriverShown = true;
    const AudioManager* audio = g_gameState->header.audioManager;
    if (audio && audio->HasNoSoundDriver()) Gui_MessageBox(gui, Vks_Translate("No sound driver is available for use.\n"), 500, 1, 0);
  }
  if (!g_notices.dataVersionChecked) {
    g_notices.dataVersionChecked = true;
    GameData_CheckDataVersion();
  }
}

// The full-screen-only buttons say so in a window and keep the menu open.
bool RefuseInWindow(GuiManager* gui) {
  // A true result means the press has already been consumed, and the caller returns without asking
  // for a new state.
  if (FrontEnd_IsFullScreen()) return false;
  Gui_MessageBox(gui, "Debug:  You must be in full-screen mode to play a movie.", 200, 1, 0);
  Gui_ConsumeActivation(gui);
  return true;
}

uint8_t& Request() { return g_gameState->frontEnd.requestedSubState; }

// One move of an active spark over the picture (bg) into the panel's surface (out).
void MoveSpark(Spark& s, const Surface* bg, Surface* out) {
  // Rows lie pitch bytes apart, which can be more than the width. Nothing is checked here:
  // FitsSparks and the edge test below keep the index inside the surface.
  auto at = [](const Surface* surface, int x, int y) -> uint8_t& {
    return surface->pixels[size_t(y) * surface->pitch + size_t(x)];
  };
  // The picture is put back at the old place before anything else, so a spark that dies in this
  // call leaves no dot behind.
  at(out, s.x, s.y) = at(bg, s.x, s.y);
  const int x = s.x + s.dx, y = s.y + s.dy;
  // Tested before the picture is read at the new place, so a spark at the border ends instead of
  // reading outside it.
  if (x < 0 || x >= kPictureWidth || y < 0 || y >= kPictureHeight || s.steps == 0) {
    s.active = 0;
    return;
  }
  s.x = int16_t(x), s.y = int16_t(y);
  --s.steps;
  // Stays equal to x + 640y: a move with dx = 3 adds 3, one with dy = -3 takes away 1920.
  s.position += s.dx + s.dy * kPictureWidth;
  // Sparks live only on picture pixels whose low four bits are 13 to 15: 0x2D lets one go on, 0x2C
  // ends it.
  if ((at(bg, x, y) & 15) < 13) {
    s.active = 0;
    return;
  }
  at(out, x, y) = kSparkColour;
  if (s.turn != 0) {
    --s.turn;
    return;
  }
  // Turns are right angles, and the parity of the coordinate picks the sign. A vertical spark at x
  // = 101 goes left, at x = 100 right; a horizontal one goes down from an odd y and up from an
  // even one.
  if (s.dy != 0) {
    s.dy = 0;
    s.dx = int8_t((x & 1) ? -3 : 3);
  } else {
    s.dx = 0;
    s.dy = int8_t((y & 1) ? 3 : -3);
  }
  s.turn = uint8_t((Rand_Next() & 15) + 1);
}

void StartSpark(Spark& s, const Surface* bg) {
  const int x = Rand_Next() % kPictureWidth;
  const int y = Rand_Next() % kSparkStartRows;
  // One place is tried for each call; if it does not suit, the spark stays inactive and tries
  // again in the next frame.
  if ((bg->pixels[size_t(y) * bg->pitch + size_t(x)] & 15) < 13) return;
  s.x = int16_t(x), s.y = int16_t(y);
  s.position = x + y * kPictureWidth;
  s.active = 1;
  // The cast wraps, so a draw with a low byte of 255 gives 0 steps and MoveSpark ends the spark at
  // its first move. The low bit also decides below between a vertical and a horizontal start.
  s.steps = uint8_t(Rand_Next() + 1);
  s.turn = uint8_t((Rand_Next() & 31) + 1);
  s.dx = s.dy = 0;
  if (s.steps & 1)
    s.dy = int8_t((y & 1) ? -3 : 3);
  else
    s.dx = int8_t((x & 1) ? -3 : 3);
}

bool FitsSparks(const Surface* s) { return s && s->pixels && s->width >= kPictureWidth && s->height >= kPictureHeight; }

}  // namespace

int FrontEnd_SetBackground(const char* name, int clearFirst, int setPalette, int preloadOnly) {
  if (clearFirst) FrontEnd_ClearScreen();
  const BackgroundEntry* entry = name ? Lookup(name) : nullptr;
  // A preload ends here: the picture is at the front of its cache, but panel, palette and recorded
  // name are untouched.
  if (preloadOnly) return 0;
  GuiManager* gui = Gui();
  Surface* picture = entry ? entry->surface : nullptr;
  if (gui->top) {
    Gui_SetPanelBackground(gui, picture);
    // The palette is set only when a panel is open, so screens open their panel before asking for
    // the picture.
    if (setPalette && picture) Gfx_SetPalette(entry->palette, 0, 256);
  } else {
    gui->screenBackground = picture;
  }
  // After a failed load the shown picture has already been set to null, while the recorded name
  // keeps its former value.
  if (name && !picture) return 0;
  std::snprintf(gui->screenBackgroundName, sizeof gui->screenBackgroundName, "%s", name ? name : "");
  return 1;
}

void FrontEnd_FreeBackgrounds() {
  for (BackgroundEntry& e : g_cache) FreeEntry(&e);
  FreeEntry(&g_inGame);
}

// Forgets the entries without freeing them, unlike FrontEnd_FreeBackgrounds; surfaces and palettes
// still held here would be lost.
void FrontEnd_ResetBackgroundCache() {
  for (BackgroundEntry& e : g_cache) e = BackgroundEntry{};
  g_inGame = BackgroundEntry{};
}

const BackgroundEntry* FrontEnd_GetBackgroundCache() { return g_cache; }

void FrontEnd_ShadowLabels() {
  GuiPanel* top = Gui()->top;
  if (!top) return;
  // Record 0 is the header and its count is also the last index, so the gadgets run from 1 to
  // count inclusive.
  for (int i = 1; i <= top->gadgets[0].header.count; ++i)
    if (top->gadgets[i].kind == GADGET_LABEL) top->gadgets[i].attribs |= kLabelShadow;
}

void FrontEnd_OpenMainMenu() {
  GuiManager* gui = Gui();
  while (gui->top) Gui_ClosePanel(gui);
  Input_HideCursor();
  FrontEnd_ClearScreen();
  Game_ResetDisplay640();
  GuiPanel* panel = Gui_OpenPanel(gui, kMainMenuFile, GUI_NO_BACKGROUND);
  if (panel) {
    panel->handler = FrontEnd_OnMainMenu;
    panel->frameCallback = FrontEnd_UpdateSparks;
  }
  FrontEnd_SetBackground(kMainMenuPicture, 1, 1, 0);
  Sound_PlayLoopedByName("BGM", 0);
  if (AudioManager* audio = g_gameState->header.audioManager) audio->SetMusicMood(kMusicMoodNone);
  Gui_EnableKeys(gui);
  RemapGuiPalette();
  Gui_BuildPanel(gui, GUI_NO_BACKGROUND | GUI_REDRAW_ALL);
  Gui_SetPanelTakesKeys(gui, 1);
  if (panel) ShowVersion();
  Input_ShowCursor();
  Input_ClearMouseEvents();
  if (panel && !g_sparks) {
    g_sparks = static_cast<Spark*>(Mem_Alloc("SPARKS", sizeof(Spark) * kSparkCount));
    // Zeroed sparks are inactive, so the first FrontEnd_UpdateSparks tries to start each of them.
    if (g_sparks) std::memset(g_sparks, 0, sizeof(Spark) * kSparkCount);
  }
  ShowOneTimeNotices();
}

void FrontEnd_OnMainMenu(GuiManager* gui) {
  // A negative value means the panel is closing, not that a button was pressed. Clearing the
  // pointer lets the next opening allocate the sparks again.
  if (gui->activated < 0) {
    Mem_Free(g_sparks);
    g_sparks = nullptr;
  } else if (Gui_IsActivated(gui, "SINGLE")) {
    Sound_PlayByName("BigButton");
    Game_SetCursor(kCursorWait);
    Request() = kFrontEndSingle;
  } else if (Gui_IsActivated(gui, "MULTI")) {
    Sound_PlayByName("BigButton");
    Game_SetCursor(kCursorWait);
    Request() = kFrontEndMulti;
    FrontEnd_ClearScreen();
  } else if (Gui_IsActivated(gui, "INTRO")) {
    Sound_PlayByName("smlButton");
    if (RefuseInWindow(gui)) return;
    Game_SetCursor(kCursorWait);
    // Shift is read before the keys are cleared on the next line.
    FrontEnd_SetMovieLoop(Input_IsKeyDown(KEY_SHIFT) ? 1 : 0);
    Input_ClearKeys();
    FrontEnd_SetMainState(kFrontEndIntroMovie);
  } else if (Gui_IsActivated(gui, "EXIT")) {
    Sound_PlayByName("exit");
    Game_SetCursor(kCursorWait);
    Request() = kFrontEndExit;
  } else if (Gui_IsActivated(gui, "Credits")) {
    Sound_PlayByName("smlButton");
    if (RefuseInWindow(gui)) return;
    Game_SetCursor(kCursorWait);
    Request() = kFrontEndShowCredits;
  } else {
    // Activations without an action are consumed, which keeps the menu open; the branches that
    // leave it do not consume theirs.
    Gui_ConsumeActivation(gui);
  }
}

void FrontEnd_UpdateSparks() {
  GuiManager* gui = Gui();
  GuiPanel* top = gui->top;
  // A dialog may lie above the menu. The sparks then pause, since the top panel's surface is not
  // the menu's.
  if (!g_sparks || !top || !Gui_IsTopPanel(gui, kMainMenuFile) || !top->background) return;
  const Surface* bg = top->background;
  Surface* out = top->gadgets[0].header.surface;
  // The sparks address a whole 640 x 480 picture; a smaller one has none.
  if (!FitsSparks(bg) || !FitsSparks(out)) return;
  for (int i = 0; i < kSparkCount; ++i) {
    if (g_sparks[i].active)
      MoveSpark(g_sparks[i], bg, out);
    else
      StartSpark(g_sparks[i], bg);
  }
  Gui_InvalidateTopPanel(gui);
}

Spark* FrontEnd_GetSparks() { return g_sparks; }

void FrontEnd_AskCloseCdPlayer() {
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, "YESORNO.GUI", GUI_CENTRE);
  if (!panel) return;
  Gui_SetPanelTakesKeys(gui, 1);
  std::snprintf(panel->gadgets[0].header.crdefault, sizeof panel->gadgets[0].header.crdefault, "CHOICE1");
  std::snprintf(panel->gadgets[0].header.escdefault, sizeof panel->gadgets[0].header.escdefault, "CHOICE2");
  Gui_SetGadgetText(gui, "CHOICE1", Vks_Translate("Yes"), 0);
  Gui_SetGadgetText(gui, "CHOICE2", Vks_Translate("No"), 0);
  Gui_SetGadgetText(gui, "TITLE", Vks_Translate("Close Windows CD Player?"), 0);
  Gui_SetFocusByName(gui, "CHOICE1");
  panel->handler = FrontEnd_OnCloseCdPlayer;
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void FrontEnd_OnCloseCdPlayer(GuiManager* gui) {
  if (gui->activated < 0) return;
  Sound_PlayByName("SmallButton");
  // Yes and No both leave the activation unconsumed; another gadget has it consumed, so the
  // question stays open.
  if (Gui_IsActivated(gui, "CHOICE1"))
    CdAudio_CloseForeignPlayer();
  else if (!Gui_IsActivated(gui, "CHOICE2"))
    Gui_ConsumeActivation(gui);
}

void FrontEnd_ResetNotices() { g_notices = Notices{}; }
