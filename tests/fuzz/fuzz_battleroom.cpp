// Hostile messages from the peers of an open battle room: player information blocks, teams,
// logos, alliances, leave reasons and chat lines of any content, each followed by a frame of the
// room. Each record is a sender byte (one of three remote players), a length byte and that many
// bytes. Whatever arrives: every row button shows a stage it has, every player number is its
// slot or none, this machine's human keeps its slot unless it has left, and the chat list ends
// within its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "net/battleroom.h"
#include "net/deroruv.h"
#include "net/pacing.h"
#include "session/modes.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"

namespace {

constexpr int kRemotes = 3;
int32_t Dpid(int slot) { return 100 + slot; }

void Folder() {
  Fixture_FuzzDataFolder([] {
    PcxDesc background;
    background.xmax = 639;
    background.ymax = 479;
    background.body = PlainPcxBody(std::vector<uint8_t>(640 * 480, 5));
    // The demo data's own layout of the room.
    const FixtureBytes layout = Fixture_ReadHostFile(KELVANE_SOURCE_DIR "/demo/src/guis/LOUNGE2.GUI");
    return std::vector<FixtureFile>{{"guis/LOUNGE2.GUI", layout},
                                    {"bitmaps/battleroom.PCX", BuildPcxBytes(background)}};
  });
}

void SetUpPlayers() {
  GameState& gs = *g_gameState;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = gs.players[i];
    p.inUse = 0;
    p.controller = kControllerNone;
    p.dpid = -1;
    p.playerNumber = kNoPlayer;
    p.leaveReason = 0;
    std::memset(p.info, 0, kPlayerNetInfoSize);
  }
  for (int i = 0; i <= kRemotes; ++i) {
    Player& p = Fixture_AddPlayer(i, i == 0 ? kControllerHuman : kControllerRemote, Dpid(i));
    p.team = kNoTeam;
    p.machineNumber = i + 1;
    p.info[kNetInfoController] = i == kRemotes ? kNetInfoComputer : kNetInfoHuman;
    std::snprintf(p.name, sizeof p.name, "peer%d", i);
  }
  Player_SetInfoWord(&gs.players[0], kNetInfoFlags, kNetInfoHostBit);
  gs.localPlayer = 0;
  gs.networkFlags = kNetFlagNetworkGame;
  gs.gameMode = kModeFrontEnd;
  gs.gameData.sides.count = 2;
  g_sendPacing = 0;
}

void Check() {
  GameState& gs = *g_gameState;
  GuiManager* gui = &gs.gui;
  if (Gui_IsTopPanel(gui, kBattleRoomFile)) {
    for (int slot = 0; slot < kPlayerSlots; ++slot) {
      for (const char* column : {"LOGO", "SIDE", "ALLY", "TEAMICONS"}) {
        char name[kGadgetNameLength + 1];
        std::snprintf(name, sizeof name, "%s%d", column, slot);
        const int index = Gui_FindGadget(gui->top->gadgets, name);
        if (index <= 0) std::abort();
        const Gadget& g = gui->top->gadgets[index];
        if (g.kind == GADGET_BUTTON && g.button.stages && g.button.stage >= g.button.stages) std::abort();
      }
    }
    const char* chat = gs.battleRoom.chat;
    if (!chat || chat[kBattleRoomChatSize - 1] != '\0') std::abort();
  }
  for (int i = 0; i < kPlayerSlots; ++i) {
    const uint8_t n = gs.players[i].playerNumber;
    if (n != kNoPlayer && n != i) std::abort();
  }
  const Player& me = gs.players[gs.localPlayer % kPlayerSlots];
  if (!me.leaveReason && !(me.inUse && me.controller == kControllerHuman && me.dpid == Dpid(0))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folder();
  GameState& gs = *g_gameState;
  GuiManager* gui = &gs.gui;
  static bool guiReady = false;
  if (!guiReady) {
    Env_SetDisplaySize(640, 480);
    Gui_Init(gui);
    Gui_SetGuiFolder(gui, "guis");
    guiReady = true;
  }
  SetUpPlayers();
  Net_Outbox().clear();
  // The room stays open from run to run (opening it is the slow part); a run that made this
  // machine leave closed it.
  if (!Gui_IsTopPanel(gui, kBattleRoomFile)) {
    while (Gui_IsPanelOpen(gui)) Gui_ClosePanel(gui);
    NetGui_OpenBattleRoom();
    if (!Gui_IsTopPanel(gui, kBattleRoomFile)) std::abort();
  }
  for (size_t at = 0; at + 2 <= size;) {
    const int sender = 1 + data[at] % kRemotes;
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    if (length) Net_Deliver(Dpid(sender), data + at + 2, int(length));
    at += 2 + length;
    gs.multiSetupFlags |= kMultiSetupRefresh;
    NetGui_UpdateBattleRoom();
    Check();
    Net_Outbox().clear();
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // A player information block with a logo, side and team out of range, a name without an
  // end; a team byte; a logo request; an alliance; a leave reason for this machine; a chat line.
  std::vector<uint8_t> info(1 + kPlayerNetInfoSize, 'q');
  info[0] = 0x20;
  info[1 + kNetInfoLogo] = 200;
  info[1 + kNetInfoSide] = 77;
  info[1 + kNetInfoDpid] = 101;
  info[1 + kNetInfoDpid + 1] = info[1 + kNetInfoDpid + 2] = info[1 + kNetInfoDpid + 3] = 0;
  std::vector<uint8_t> run = {0, uint8_t(info.size())};
  run.insert(run.end(), info.begin(), info.end());
  for (const std::vector<uint8_t>& m : std::vector<std::vector<uint8_t>>{
           {0x24, 101, 0, 0, 0, 200},
           {0x17, 9},
           {0x23, 101, 0, 0, 0, 100, 0, 0, 0, 1, 1, 0, 0, 0},
           {0x05, 'h', 'i', 0},
           {0x1b, 100, 0, 0, 0, 1}}) {
    run.push_back(0);
    run.push_back(uint8_t(m.size()));
    run.insert(run.end(), m.begin(), m.end());
  }
  seeds->push_back(run);
  return seeds->size();
}
