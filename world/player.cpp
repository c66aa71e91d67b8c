/*
 * Manages the player records in g_gameState->players from setup to teardown: slots, names, stock,
 * sight buffers, armies, saved games, gifts and the end of the game. A slot is reset, given a
 * controller, prepared for a game once the map size and clock are known, then stepped by
 * Player_UpdateAll until Player_FreeAll releases its buffers. The raw info block beside each
 * record holds side, logo and option bits and may be null, so readers test it first. Victory,
 * defeat and the deserted multiplayer game share g_gameState->endCountdown, which also halts the
 * economy while it runs.
 */
#include "world/player.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/bytes.h"
#include "foundation/commands.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "graphics/radar.h"
#include "net/messages.h"
#include "net/reporter.h"
#include "net/gamesync.h"
#include "net/session.h"
#include "orders/aiarmy.h"
#include "orders/aiprofile.h"
#include "orders/aistate.h"
#include "orders/pathsearch.h"
#include "orders/selection.h"
#include "orders/squads.h"
#include "platform/files.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/gamestart.h"
#include "session/skirmish.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "world/economy.h"
#include "world/features.h"
#include "world/los.h"
#include "world/map.h"
#include "world/sides.h"
#include "world/unitrefs.h"

namespace {

// Highest controller value a saved game may carry. The load checks compare the 32-bit value
// against it before it is narrowed to a byte, where 256 would otherwise turn into 0.
constexpr uint8_t kMaxController = kControllerRemote;
constexpr int kLogoCount = 10;  // logo 0..9, one per colour
constexpr char kPlayersAccount[] = "Players";

// No bounds check here: callers pass an index they have already tested, or loop up to kPlayerSlots
// or kPlayerRecords.
Player& Slot(int i) { return g_gameState->players[i]; }

// The text goes through "%s", so a percent sign in a translated name is plain text. A name that is
// too long is cut and still ends in a zero.
void SetName(char (&out)[kPlayerNameSize], const char* text) { std::snprintf(out, sizeof out, "%s", text); }

// --- gifts ----------------------------------------------------------------------------------

struct Resource {
  float Player::*stock;
  ResourceHalf ResourceAccount::*half;
  int (*take)(ResourceAccount*, float);
  void (*send)(int, int, float);
};
constexpr Resource kEnergy = {&Player::energy, &ResourceAccount::energy, Economy_TakeEnergy, Net_SendGiveEnergy};
constexpr Resource kMetal = {&Player::metal, &ResourceAccount::metal, Economy_TakeMetal, Net_SendGiveMetal};

// With fromLocal set, the gift is cut to the giver's stock, taken from its account, credited and
// then sent. With it clear, only the receiver is credited, so a gift that arrived from the network
// is neither charged here nor sent back.
void Give(const Resource& r, int from, int to, float amount, int fromLocal) {
  if (from < 0 || from >= kPlayerSlots || to < 0 || to >= kPlayerSlots) return;
  Player& giver = Slot(from);
  Player& receiver = Slot(to);
  if (fromLocal) amount = std::min(amount, giver.*r.stock);
  if (amount == 0) return;
  // The take comes before the credit, so a refused or impossible payment creates nothing for the
  // receiver.
  if (fromLocal && !(giver.account && r.take(giver.account, amount))) return;
  // The credit goes in as production, scaled by the receiver's handicap: a gift of 100 at 0.5 adds
  // 50. The amount sent below stays at 100, because the receiving machine applies the handicap in
  // its own call of Give.
  if (receiver.account) (receiver.account->*r.half).produced += amount * Economy_GetHandicap(&receiver);
  if (fromLocal) r.send(from, to, amount);
}


// --- the "Players" account ------------------------------------------------------------------

void AccountName(char (&out)[16], int slot) { std::snprintf(out, sizeof out, "Player%i", slot); }

// Selects a slot's account when the bank holds it.
bool SelectSlotAccount(OrbaBank* bank, int slot) {
  char name[16];
  AccountName(name, slot);
  return bank->HasAccount(name) && bank->SelectAccount(name);
}

// A saved double as a float field: not finite is 0, and a value past the float range stops at
// its edge (the conversion would be undefined).
float SavedFloat(double v, float low) {
  if (!std::isfinite(v)) return 0.0f;
  return float(std::clamp(v, double(low), double(FLT_MAX)));
}
double SavedDouble(double v) { return std::isfinite(v) ? v : 0.0; }

// Works on the account selected at the moment, so SelectSlotAccount must have succeeded first. A
// missing key reads as 0 and passes. Side later indexes the side records, which is why it is held
// below kMaxSides.
bool SlotAccountInRange(const OrbaBank* bank) {
  const int32_t controller = bank->GetInt("Controller", 0);
  const int32_t side = bank->GetInt("Side", 0);
  const int32_t logo = bank->GetInt("Logo", 0);
  return controller >= 0 && controller <= kMaxController && side >= 0 && side < kMaxSides && logo >= 0 &&
         logo < kLogoCount;
}

// Everything the load reads that indexes something, checked before anything changes.
bool PlayersAccountIsSound(OrbaBank* bank, uint8_t clock[kGameClockSaveSize]) {
  if (!bank->HasAccount(kPlayersAccount) || !bank->SelectAccount(kPlayersAccount)) return false;
  // The default of -1 makes a missing key fail the range test below instead of passing as player
  // 0.
  const int32_t human = bank->GetInt("Human Player", -1);
  if (human < 0 || human >= kPlayerSlots) return false;
  if (bank->FindBoxByName("GameTime", 0) < 0 || !bank->SelectBoxByName("GameTime")) return false;
  // The size must match exactly, since Game_ReadClock later takes the buffer as a full clock
  // record.
  if (bank->GetBoxSize() != kGameClockSaveSize) return false;
  bank->SeekBox(0);
  if (bank->ReadBox(clock, kGameClockSaveSize) != kGameClockSaveSize) return false;
  // A slot without an account is no error: Player_LoadAll gives it kControllerNone.
  for (int i = 0; i < kPlayerSlots; ++i)
    if (SelectSlotAccount(bank, i) && !SlotAccountInRange(bank)) return false;
  return true;
}

// Expects the slot's account to be selected and its controller, side and logo to have passed
// SlotAccountInRange, as they are cut to bytes here without another test. The keys must stay the
// same as those in SaveSlot.
void LoadSlot(OrbaBank* bank, Player& p, int slot) {
  p.energy = SavedFloat(bank->GetDouble("Energy", 0), 0.0f);
  p.metal = SavedFloat(bank->GetDouble("Metal", 0), 0.0f);
  p.totalEnergyProduced = SavedDouble(bank->GetDouble("TotalEnergyProduced", 0));
  p.totalMetalProduced = SavedDouble(bank->GetDouble("TotalMetalProduced", 0));
  p.totalEnergyConsumed = SavedDouble(bank->GetDouble("TotalEnergyConsumed", 0));
  p.totalMetalConsumed = SavedDouble(bank->GetDouble("TotalMetalConsumed", 0));
  p.energyWasted = SavedDouble(bank->GetDouble("EnergyWasted", 0));
  p.metalWasted = SavedDouble(bank->GetDouble("MetalWasted", 0));
  // Unlike the stocks above, which stop at 0, base storage may be negative, so its lower limit is
  // -FLT_MAX.
  p.baseEnergyStorage = SavedFloat(bank->GetDouble("PlayerEnergyStorage", 0), -FLT_MAX);
  p.baseMetalStorage = SavedFloat(bank->GetDouble("PlayerMetalStorage", 0), -FLT_MAX);
  // Sets or clears the one storage bit and leaves the other flags as they are.
  p.flags = uint16_t(bank->GetInt("AddPlayerStorage", 0) ? p.flags | kPlayerAddStorage
                                                         : p.flags & ~kPlayerAddStorage);
  p.kills = uint16_t(bank->GetInt("Kills", 0));
  p.losses = uint16_t(bank->GetInt("Losses", 0));
  p.updateTime = bank->GetInt("UpdateTime", 0);
  p.winLoseTime = bank->GetInt("WinLoseTime", 0);
  p.displayTimer = bank->GetInt("DisplayTimer", 0);
  Player_SetController(&p, uint8_t(bank->GetInt("Controller", 0)));
  if (p.info) {
    p.info[kNetInfoLogo] = uint8_t(bank->GetInt("Logo", 0));
    p.info[kNetInfoSide] = uint8_t(bank->GetInt("Side", 0));
  }
  // A box that is absent or of another size leaves the alliances as they were, and the rest of the
  // slot still loads.
  if (bank->FindBoxByName("Alliances", 0) >= 0 && bank->SelectBoxByName("Alliances") &&
      bank->GetBoxSize() == kPlayerRecords) {
    bank->SeekBox(0);
    bank->ReadBox(p.alliances, kPlayerRecords);
    // Whatever the box held, a player stays allied with itself, as Player_ResetAll and
    // Player_InitSlot also ensure.
    p.alliances[slot] = 1;
  }
}

// Writes into whichever account is selected. The floats widen to double without loss, so stocks
// come back unchanged; a player with no info block saves logo and side as 0.
void SaveSlot(OrbaBank* bank, const Player& p) {
  bank->SetDouble("Energy", p.energy);
  bank->SetDouble("Metal", p.metal);
  bank->SetDouble("TotalEnergyProduced", p.totalEnergyProduced);
  bank->SetDouble("TotalMetalProduced", p.totalMetalProduced);
  bank->SetDouble("TotalEnergyConsumed", p.totalEnergyConsumed);
  bank->SetDouble("TotalMetalConsumed", p.totalMetalConsumed);
  bank->SetDouble("EnergyWasted", p.energyWasted);
  bank->SetDouble("MetalWasted", p.metalWasted);
  bank->SetDouble("PlayerEnergyStorage", p.baseEnergyStorage);
  bank->SetDouble("PlayerMetalStorage", p.baseMetalStorage);
  bank->SetInt("AddPlayerStorage", (p.flags & kPlayerAddStorage) ? 1 : 0);
  bank->SetInt("Kills", p.kills);
  bank->SetInt("Losses", p.losses);
  bank->SetInt("UpdateTime", p.updateTime);
  bank->SetInt("WinLoseTime", p.winLoseTime);
  bank->SetInt("DisplayTimer", p.displayTimer);
  bank->SetInt("Controller", p.controller);
  bank->SetInt("Logo", p.info ? p.info[kNetInfoLogo] : 0);
  bank->SetInt("Side", p.info ? p.info[kNetInfoSide] : 0);
  bank->SelectBoxByName("Alliances");
  bank->SeekBox(0);
  bank->WriteBox(p.alliances, kPlayerRecords);
}

// Runs an AI profile file as a command script of the profile commands' class only (a profile
// comes with map data); false when it cannot be read.
bool RunProfile(const char* path) {
  // The loaded text belongs to this function and is freed once the commands have run. A false
  // return lets Player_LoadAiProfiles fall back to the default profile.
  int64_t length = 0;
  char* text = static_cast<char*>(File_LoadWhole(path, &length));
  if (!text) return false;
  Ai_RunProfileText(text, size_t(length));
  Mem_Free(text);
  return true;
}

// Whether the player sees the square of a point at column x and drawn row (pixels). A point
// left of or above the map lies in no square, so the division rounds down.
bool IsPointSeen(const Player* player, int32_t x, int32_t row) {
  // This test has to precede the division: C++ rounds toward zero, so -1 / 32 is 0 and a point
  // just off the map would count as square 0.
  if (x < 0 || row < 0) return false;
  const int32_t sx = x / 32, sz = row / 32;
  if (sx >= player->losWidth || sz >= player->losHeight) return false;
  // With line of sight on, the square must be in view now, so its sight count must not be 0.
  // Otherwise it is enough that the position has been mapped; the drawn row is passed as z with
  // height 0, since height is already worked into it.
  if (g_gameState->map.flags & kMapFlagLineOfSight)
    return Los_GetSightCount(player, sx, sz) != 0;
  return Ai_IsPositionMapped(player, Vec3i{x, 0, row});
}

// --- the per-tick pass ----------------------------------------------------------------------

constexpr int32_t kRulesInterval = 30;
constexpr int16_t kEndCountdownStart = 4;
constexpr int kRespawnTries = 9999;
constexpr uint32_t kWatchPromptPanelFlags = 0x900;

// Rises once per pass of the viewed slot in multiplayer, so statistics go out on one such pass in
// four.
int32_t g_statisticsCounter = 0;  // program-wide: it runs on across games

bool IsMultiplayer() { return Campaign_GetGameType() == kGameTypeMultiplayer; }
bool IsLocal(const Player& p) { return p.controller == kControllerHuman || p.controller == kControllerComputer; }
bool GameIsOver() { return (g_gameState->gameFlags & kGameFlagGameOver) != 0; }
// A player without an info block reads as 0 here and so is not watching.
bool IsWatching(const Player& p) { return (Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit) != 0; }

// In use, with a controller and a player number: the slots the pass visits.
bool TakesPart(const Player& p) {
  return p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
         p.playerNumber != kNoPlayer;
}

// The one countdown that victory, defeat and the empty game share: the first hit starts it at
// 4, every later hit lowers it, and it acts (true) when it goes below 0, so a state that lasts
// ends the game five rules checks (150 ticks) after it was first seen.
bool StepEndCountdown() {
  // Negative means no countdown is running. The calls leave 4, 3, 2, 1, 0 and then -1, so the
  // sixth returns true, five steps after the first. RunsEconomy relies on the same sign.
  int16_t& c = g_gameState->endCountdown;
  if (c < 0) {
    c = kEndCountdownStart;
    return false;
  }
  --c;
  return c < 0;
}

// Game over with won (both bits) or lost (bit 6, bit 4 cleared).
void EndGame(uint16_t result) {
  uint16_t& f = g_gameState->gameFlags;
  if (result == kGameFlagLost) {
    f = uint16_t((f | kGameFlagGameOver | kGameFlagLost) & ~kGameFlagWon);
  } else {
    f |= kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo;
  }
}

void CheckVictory() {
  // The condition stands on the left so that the shared countdown moves only on checks where
  // victory holds.
  if (Condition_CheckVictory(g_gameState->conditions) && StepEndCountdown()) EndGame(kGameFlagWon);
}

// Whether the nine probe cells around a point (pixels) let the type stand, no feature lies at
// the point and, on a lava world, the ground at the point's cell is above the sea.
bool IsRespawnPointSound(const UnitType* type, int32_t x, int32_t z) {
  const MapState& m = g_gameState->map;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (!Map_CanPlaceUnit(type, 0, int16_t((x + i * m.widthCells) >> 4), int16_t((z + j * m.heightCells) >> 4), 1))
        return false;
  // Pixels become 16.16 fixed point, the form the feature and height lookups take: x = 100 is
  // passed as 6553600.
  const Vec3i point = {x << 16, 0, z << 16};
  if (Feature_GetAtPosition(&point, nullptr, nullptr) != kFeatureNone) return false;
  const Campaign* mission = g_gameState->campaign;
  if (mission && mission->mapSettings.lavaWorld > 0 && Map_GetCellMidHeight(&point) <= m.seaLevel) return false;
  return true;
}

// A point of the middle three fifths of the map where a commander may stand.
void FindRespawnPoint(const UnitType* type, int32_t* x, int32_t* z) {
  const int32_t w = g_gameState->map.widthPixels, h = g_gameState->map.heightPixels;
  // On a map 1000 pixels wide the draw spans 1000 - 2 * 200 = 600 and is shifted by 200, so x
  // falls between 200 and 800 and keeps clear of the edges.
  for (int tries = 0; tries < kRespawnTries; ++tries) {
    *x = Math_Random(uint32_t(w - 2 * (w / 5))) + w / 5;
    *z = Math_Random(uint32_t(h - 2 * (h / 5))) + h / 5;
    if (IsRespawnPointSound(type, *x, *z)) return;
  }
  // Deliberate: after the last failure the last point drawn is used. The commander must come
  // back somewhere, and every machine has drawn the same points.
}

// A deathmatch defeat: the local player gets a new commander with the host's starting stock.
void RespawnCommander(Player& p) {
  GameState& gs = *g_gameState;
  const int host = Net_FindHostPlayer();
  // A host index of kPlayerSlots or more means no host was found; the local player's own start
  // values then serve.
  const Player& h = Slot(host < kPlayerSlots ? host : gs.localPlayer % kPlayerSlots);
  const int side = p.info ? p.info[kNetInfoSide] : 0;
  if (side >= kMaxSides) return;
  const uint32_t typeIndex = UnitType_FindByName(gs.gameData.sides.records[side].commander);
  if (!typeIndex) return;
  int32_t x = 0, z = 0;
  FindRespawnPoint(&gs.unitTypes.types[typeIndex], &x, &z);
  Unit* u = Unit_Create(uint8_t(&p - gs.players), uint16_t(typeIndex), x << 16, 0, z << 16, 1, 1, 0);
  // The info block counts starting stock in hundreds: a word of 10 means 1000.
  const float energy = float(Player_GetInfoWord(&h, kNetInfoStartEnergy)) * 100;
  const float metal = float(Player_GetInfoWord(&h, kNetInfoStartMetal)) * 100;
  // Metal comes before energy in this call. Storage is set even if the unit could not be created,
  // and the difficulty factor below does not reduce it.
  Game_SetPlayerStorage(&p, int32_t(metal), int32_t(energy));
  if (u) {
    // Only a computer player is cut back: from 1000 it receives 500 at difficulty 0, 700 at
    // difficulty 1 and the full 1000 above that. The stock is booked as production on the new
    // commander's account.
    float factor = 1.0f;
    if (p.controller == kControllerComputer && gs.settings.difficulty == 0) factor = 0.5f;
    if (p.controller == kControllerComputer && gs.settings.difficulty == 1) factor = 0.7f;
    u->account.energy.produced = energy * factor;
    u->account.metal.produced = metal * factor;
  }
  Los_RebuildAll(1);
  Select_CenterOnCommander(0);
}

// The watcher bit goes in before the broadcast, so the info sent out already carries it. From then
// on CheckEndOfGame tests this player for victory only. The map flags are cleared before sight is
// rebuilt, so the rebuild runs under the new rules.
void EnterWatchMode(Player& p) {
  GameState& gs = *g_gameState;
  Player_SetInfoWord(&p, kNetInfoOptions, Player_GetInfoWord(&p, kNetInfoOptions) | kNetInfoWatcherBit);
  gs.map.flags &= uint16_t(~(kMapFlagMapping | kMapFlagLineOfSight));
  Los_RebuildAll(1);
  Net_BroadcastPlayerInfo();
  // With no computer players here the user may choose to leave. If this machine hosts some, there
  // is no choice, only a notice while active humans remain; without any, Player_UpdateAll ends the
  // game through the countdown.
  if (Net_CountLocalComputers() == 0) {
    Player_ShowWatchPrompt();
  } else if (Net_CountActiveHumans() > 0) {
    Gui_MessageBox(&gs.gui, Vks_Translate("You are placed in watch mode because you are hosting AI play"), 500, 1, 1);
    gs.gameFlags &= ~kGameFlagWon;
  }
}

// The ending action of a defeat outside a campaign.
void ActOnDefeat(Player& p) {
  const GameState& gs = *g_gameState;
  if (gs.settings.commanderDeathRule == kCommanderRuleRespawn) {
    RespawnCommander(p);
    return;
  }
  const int host = Net_FindHostPlayer();
  const bool hostAllowsWatching =
      host < kPlayerSlots && (Player_GetInfoWord(&Slot(host), kNetInfoOptions) & kNetInfoAllowWatchBit);
  if (IsMultiplayer() && !p.leaveReason && (hostAllowsWatching || Net_CountLocalComputers() > 0)) {
    EnterWatchMode(p);
    return;
  }
  // A player who left gets game over without the lost flag; any other defeat sets it through
  // EndGame.
  if (p.leaveReason) {
    g_gameState->gameFlags = uint16_t((g_gameState->gameFlags | kGameFlagGameOver) & ~kGameFlagWon);
  } else {
    EndGame(kGameFlagLost);
  }
}

// Every 30 ticks for the local player: a campaign tests victory first, the other games defeat
// first, and a watcher only victory.
void CheckEndOfGame(Player& p) {
  if (Campaign_GetGameType() == kGameTypeCampaign) {
    // While victory holds, defeat is not even tested, so a mission that meets both conditions at
    // once counts as won.
    if (Condition_CheckVictory(g_gameState->conditions)) {
      if (StepEndCountdown()) EndGame(kGameFlagWon);
    } else if (Condition_CheckDefeat(g_gameState->conditions) && StepEndCountdown()) {
      EndGame(kGameFlagLost);
    }
    return;
  }
  if (IsWatching(p)) {
    CheckVictory();
  } else if (Condition_CheckDefeat(g_gameState->conditions)) {
    if (StepEndCountdown()) ActOnDefeat(p);
  } else {
    CheckVictory();
  }
}

// A player who has not yet had a unit keeps an economy, while one who has lost them all does not.
// Remote players are excluded, and a running end countdown stops the local ones.
bool RunsEconomy(const Player& p) {
  return (p.unitsAlive > 0 || p.unitsCreated == 0) && IsLocal(p) && !GameIsOver() &&
         g_gameState->endCountdown < 0;
}

// One tick for one slot. The end check runs before the economy, so a countdown that starts now
// already holds back this player's income in the same tick.
void UpdatePlayer(Player& p, int slot) {
  GameState& gs = *g_gameState;
  if (p.army) p.army->Update();
  Ai_UpdatePlayerAi(slot);
  // The units lie in one contiguous array and lastUnit is included. A type index of 0 marks an
  // empty place.
  for (Unit* u = p.firstUnit; u && u <= p.lastUnit; ++u)
    if (u->typeIndex) Los_UpdateUnit(u);
  const bool viewing = slot == gs.focusPlayer;
  if (viewing) Radar_DrawUnits();
  if (p.updateTime <= gs.clock.gameTime) {
    // Adds 30 to the due time instead of to the current time, so the checks do not drift: one due
    // at 90 but run at 92 is next due at 120.
    p.updateTime += kRulesInterval;
    if (slot == gs.localPlayer) CheckEndOfGame(p);
  }
  if (RunsEconomy(p)) Economy_UpdatePlayer(&p);
  // What follows belongs to the viewed slot alone, so it runs at most once a tick.
  if (!viewing) return;
  Radar_UpdateCoverage();
  Radar_UpdateMapped();
  if (IsMultiplayer() && ++g_statisticsCounter % 4 == 0) Net_SendPlayerStatistics(&p, 0, 0);
}

}  // namespace

// Words in the info block are stored low byte first whatever the machine: bytes 0x34, 0x12 read as
// 0x1234. The offset must leave room for two bytes.
uint16_t Player_GetInfoWord(const Player* player, int offset) {
  if (!player->info) return 0;
  return uint16_t(player->info[offset] | (player->info[offset + 1] << 8));
}

void Player_SetInfoWord(Player* player, int offset, uint16_t value) {
  if (!player->info) return;
  player->info[offset] = uint8_t(value);
  player->info[offset + 1] = uint8_t(value >> 8);
}

// For a fresh record only: the pointers are overwritten, not freed. The info block may stay null
// when memory runs out, which is why the rest of the code tests it.
void Player_Init(Player* player) {
  player->inUse = 0;
  player->controller = kControllerNone;
  player->losBuffer = nullptr;
  player->losWidth = player->losHeight = player->losSize = 0;
  player->playerNumber = kNoPlayer;
  player->info = static_cast<uint8_t*>(Mem_Alloc("Player Info", kPlayerNetInfoSize));
  if (player->info) std::memset(player->info, 0, kPlayerNetInfoSize);
}

// Releases only the info block and the sight buffer. Account, army and squads are released by
// Player_FreeAll.
void Player_Free(Player* player) {
  Mem_Free(player->info);
  Mem_Free(player->losBuffer);
  player->info = nullptr;
  player->losBuffer = nullptr;
}

void Player_SetController(Player* player, uint8_t controller) {
  player->controller = controller;
  // Remote is noted in the record only; the info block keeps the controller value it already had.
  if (controller != kControllerRemote && player->info) player->info[kNetInfoController] = controller;
}

// Clears the records but keeps their info blocks, which are zeroed and reused. The assignment
// drops the sight buffer, account and army pointers without freeing them, so Player_FreeAll has to
// come first.
void Player_ResetAll() {
  GameState& gs = *g_gameState;
  for (int i = 0; i < kPlayerRecords; ++i) {
    Player& p = Slot(i);
    uint8_t* info = p.info;
    p = Player{};
    p.info = info;
    if (info) {
      std::memset(info, 0, kPlayerNetInfoSize);
      info[kNetInfoLogo] = uint8_t(i);
    }
    std::snprintf(p.name, sizeof p.name, "Player %d First", i);
    std::snprintf(p.secondName, sizeof p.secondName, "Player %d Second", i);
    p.alliances[i] = 1;
    p.netSlots[i] = 1;
    p.dpid = -1;
    p.playerNumber = kNoPlayer;
    p.team = kNoTeam;
  }
  gs.localPlayer = 0;
  gs.focusPlayer = 0;
  Player_ClearMessages();
}

// Makes a slot ready for play. The army pointer is simply cleared, so an old army must be gone by
// now, and the side must already be in the info block because the computer player's name depends
// on it.
void Player_InitSlot(int index, int controller) {
  if (index < 0 || index >= kPlayerSlots) return;
  Player& p = Slot(index);
  std::memset(p.alliances, 0, sizeof p.alliances);
  std::memset(p.netSlots, 0, sizeof p.netSlots);
  std::memset(p.statsSent, 0, sizeof p.statsSent);
  std::memset(p.statsReceived, 0, sizeof p.statsReceived);
  std::memset(p.statsAcknowledged, 0, sizeof p.statsAcknowledged);
  Player_SetController(&p, uint8_t(controller));
  p.netSlots[index] = 1;
  p.army = nullptr;
  p.playerNumber = p.rank = p.startPosition = uint8_t(index);
  p.alliances[index] = 1;
  p.inUse = 1;
  p.team = kNoTeam;
  // Clears one option bit and leaves the others, such as the watcher bit, as they were.
  Player_SetInfoWord(&p, kNetInfoOptions, Player_GetInfoWord(&p, kNetInfoOptions) & ~kNetInfoOptionBit5);
  // A slot in use needs an id other than -1, since Player_FromWire treats -1 as nobody.
  p.dpid = index;
  p.joinTime = 0;
  p.leaveReason = 0;

  const bool local = controller == kControllerHuman || controller == kControllerComputer;
  const Environment* env = g_gameState->header.environment;
  if (local && env) {
    // The block's field is 16 bits: a machine of 64 GB or more shows the largest figure.
    const uint64_t megabytes = env->physicalMemory / 1048576 + 1;
    Player_SetInfoWord(&p, kNetInfoMemory, uint16_t(std::min<uint64_t>(megabytes, 0xFFFF)));
  }

  const int type = Campaign_GetGameType();
  // In other game types the name already in the record is kept.
  if (type != kGameTypeCampaign && type != kGameTypeSkirmish) return;
  const bool zede = p.info && p.info[kNetInfoSide] == 1;
  const char* computerName = zede ? "Zede" : "Raz";
  if (controller == kControllerHuman) {
    SetName(p.name, Vks_Translate("Player"));
  } else if (controller == kControllerComputer) {
    // Campaign computer players keep the side's own name, untranslated.
    SetName(p.name, type == kGameTypeCampaign ? computerName : Vks_Translate(computerName));
  }
}

// Sight squares are 32 pixels wide, two map cells each way, hence the halving. The size is rounded
// up to a multiple of 8: 100 by 100 cells give 50 * 50 = 2500 squares and a buffer of 2504
// entries.
void Player_ResizeSightBuffer(Player* player, int32_t mapWidth, int32_t mapHeight) {
  Mem_Free(player->losBuffer);
  player->losBuffer = nullptr;
  player->losWidth = std::max(mapWidth, int32_t(0)) / 2;
  player->losHeight = std::max(mapHeight, int32_t(0)) / 2;
  player->losSize = int32_t((int64_t(player->losWidth) * player->losHeight + 7) & ~int64_t(7));
  if (player->losSize == 0) return;
  const size_t bytes = size_t(player->losSize) * sizeof *player->losBuffer;
  player->losBuffer = static_cast<uint16_t*>(Mem_Alloc("LOS Buffer", bytes));
  if (player->losBuffer) {
    std::memset(player->losBuffer, 0, bytes);
  } else {
    // Zero dimensions make IsPointSeen reject each point before it touches the missing buffer.
    player->losWidth = player->losHeight = player->losSize = 0;
  }
}

// Needs the map size, the clock and the player number to be set. An existing account is reused and
// initialised again, but the army pointer is overwritten, so a previous one must have been
// deleted.
void Player_InitForGame(Player* player) {
  const int32_t now = g_gameState->clock.gameTime;
  player->updateTime = player->winLoseTime = player->displayTimer = now;
  player->energy = player->energyProduced = player->energyUsed = 0;
  player->metal = player->metalProduced = player->metalUsed = 0;
  player->energyStorage = player->metalStorage = 0;
  player->baseEnergyStorage = player->baseMetalStorage = 0;
  player->totalEnergyProduced = player->totalMetalProduced = 0;
  player->totalEnergyConsumed = player->totalMetalConsumed = 0;
  player->energyWasted = player->metalWasted = 0;
  player->metalShareThreshold = player->energyShareThreshold = 0;
  if (!player->account) player->account = new (std::nothrow) ResourceAccount{};
  if (player->account) Economy_InitAccount(player->account, player->playerNumber);
  player->flags &= ~kPlayerAddStorage;
  player->kills = player->losses = player->commanderKills = player->commanderLosses = 0;
  Player_ResizeSightBuffer(player, g_gameState->map.widthCells, g_gameState->map.heightCells);
  Select_CreateSquads(player);
  // Remote players stop here, with account, sight buffer and squads but no army and no AI.
  if (player->inUse && player->controller == kControllerRemote) return;
  // Human players get an army too: the per-player pass updates it for every local player.
  player->army = new (std::nothrow) AiArmy(player);
  Ai_CreatePlayerAi(player->playerNumber);
}

void Player_InitAllForGame() {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Slot(i).controller != kControllerNone) Player_InitForGame(&Slot(i));
  // The profile comes last because its scripts are applied to the computer players set up by the
  // loop above.
  Player_LoadAiProfiles();
}

void Player_LoadAiProfiles() {
  // The mission's profile (its path holds only a plain name), else the default.
  const char* path = Campaign_GetFilePath(g_gameState->campaign, kCampaignSlotAiProfile);
  // The profile text runs once; the loop below then applies the resulting weights and limits to
  // each computer player in use.
  if (!path || !RunProfile(path)) RunProfile("ai\\default.txt");
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (!Slot(i).inUse || Slot(i).controller != kControllerComputer) continue;
    Ai_ApplyTypeWeightScripts(i);
    Ai_ApplyTypeLimitScripts(i);
  }
}

void Player_StartAllAi() {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Slot(i).army) Ai_CollectMapFeatures(i);
}

// Covers all kPlayerRecords entries, not just the playable slots. The info blocks survive, as
// Player_ResetAll uses them again.
void Player_FreeAll() {
  for (int i = 0; i < kPlayerRecords; ++i) {
    Player& p = Slot(i);
    Mem_Free(p.losBuffer);
    p.losBuffer = nullptr;
    p.losWidth = p.losHeight = p.losSize = 0;
    Select_FreeSquads(&p);
    if (p.army) {
      // The AI and the groups are taken down while the army object still exists; it is deleted
      // last.
      Ai_DestroyPlayerAi(p.playerNumber);
      p.army->DeleteGroups();
      delete p.army;
      p.army = nullptr;
    }
    delete p.account;
    p.account = nullptr;
  }
}

float Player_GetEnergyProduced(const Player* player) { return player->energyProduced; }
float Player_GetEnergyUsed(const Player* player) { return player->energyUsed; }
float Player_GetMetalProduced(const Player* player) { return player->metalProduced; }
float Player_GetMetalUsed(const Player* player) { return player->metalUsed; }
// Negative when more is used than produced: 10 produced and 14 used give -4.
float Player_GetEnergySurplus(const Player* player) { return player->energyProduced - player->energyUsed; }
float Player_GetMetalSurplus(const Player* player) { return player->metalProduced - player->metalUsed; }

void Player_GiveEnergy(int fromIndex, int toIndex, float amount, int fromLocal) {
  Give(kEnergy, fromIndex, toIndex, amount, fromLocal);
}
void Player_GiveMetal(int fromIndex, int toIndex, float amount, int fromLocal) {
  Give(kMetal, fromIndex, toIndex, amount, fromLocal);
}

// Finds the slot for a network id, or -1. With speaksForOwner set, the id must be the sender's
// own, so one player cannot act in another's name. Slots without a controller are skipped, since
// they may still hold an old id.
int Player_FromWire(int32_t dpid, int32_t sender, bool speaksForOwner) {
  if (dpid == -1 || (speaksForOwner && dpid != sender)) return -1;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Slot(i).controller != kControllerNone && Slot(i).dpid == dpid) return i;
  return -1;
}

void Player_ReceiveShareResource(const uint8_t* bytes, int length, int32_t sender) {
  // The exact length check comes before any read. The kind is at byte 1, the giver at 5, the
  // receiver at 9 and the bits of the float amount at 13.
  if (length != kShareResourceLength) return;
  const int32_t kind = Bytes_GetS32(bytes + 1);
  // Only the giver may give its own stock away.
  const int giver = Player_FromWire(Bytes_GetS32(bytes + 5), sender, true);
  const int receiver = Player_FromWire(Bytes_GetS32(bytes + 9), sender, false);
  const uint32_t bits = uint32_t(Bytes_GetS32(bytes + 13));
  float amount;
  std::memcpy(&amount, &bits, sizeof amount);
  // A negative amount would drain the receiver, and one that is not finite would spoil its
  // account, so both are dropped along with unknown players.
  if (giver < 0 || receiver < 0 || !std::isfinite(amount) || !(amount > 0)) return;
  // The final 0 marks the gift as not local: it is credited without charging the giver here or
  // sending it again. An unknown kind does nothing.
  if (kind == kShareEnergy) Player_GiveEnergy(giver, receiver, amount, 0);
  if (kind == kShareMetal) Player_GiveMetal(giver, receiver, amount, 0);
}

bool Player_IsAreaVisible(const Player* player, int16_t cellX, int16_t cellZ, int16_t width, int16_t height,
                          int16_t lift) {
  // 16-bit arithmetic, as the callers' cell rectangles expect.
  const int16_t x0 = int16_t(cellX * 16), row0 = int16_t(cellZ * 16 - lift / 2);
  const int16_t x1 = int16_t((cellX + width) * 16), row1 = int16_t((cellZ + height) * 16 - lift / 2);
  return IsPointSeen(player, x0, row0) || IsPointSeen(player, x1, row1);
}

void Player_SetStartResources() {
  // A loaded game brings its own stocks, which must not be overwritten.
  if (Game_IsLoadingSave()) return;
  const GameState& gs = *g_gameState;
  const int type = Campaign_GetGameType();
  int host = -1;
  for (int i = 0; i < kPlayerSlots && host < 0; ++i)
    if (Player_GetInfoWord(&Slot(i), kNetInfoFlags) & kNetInfoHostBit) host = i;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (type == kGameTypeCampaign && gs.campaign) {
      const float energy = gs.campaign->startEnergy[i], metal = gs.campaign->startMetal[i];
      Game_SetPlayerStorage(&p, int32_t(metal), int32_t(energy));
      p.energy = energy;
      p.metal = metal;
    } else if (type == kGameTypeSkirmish && gs.skirmishInfo) {
      p.energy = float(gs.skirmishInfo->slots[i].energy);
      p.metal = float(gs.skirmishInfo->slots[i].metal);
    } else if (type == kGameTypeMultiplayer) {
      // Everyone starts with the host's values; if no slot carries the host bit, each uses its
      // own. The words count in hundreds.
      const Player& h = Slot(host < 0 ? i : host);
      p.energy = float(Player_GetInfoWord(&h, kNetInfoStartEnergy)) * 100;
      p.metal = float(Player_GetInfoWord(&h, kNetInfoStartMetal)) * 100;
    }
  }
}

// Restores only the controllers, in the records and in the skirmish setup alike. A missing account
// or a value out of range becomes 0 instead of failing the load.
void Player_LoadControllers(OrbaBank* bank) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    int32_t controller = SelectSlotAccount(bank, i) ? bank->GetInt("Controller", 0) : 0;
    if (controller < 0 || controller > kMaxController) controller = 0;
    if (g_gameState->skirmishInfo) g_gameState->skirmishInfo->slots[i].controller = controller;
    Player_SetController(&Slot(i), uint8_t(controller));
  }
}

// Selecting an account decides where the following values go, so the shared values are written
// before the loop moves on to the slots. Slots without a controller get no account, which
// Player_LoadAll reads back as kControllerNone.
void Player_SaveAll(OrbaBank* bank) {
  GameState& gs = *g_gameState;
  bank->SelectAccount(kPlayersAccount);
  bank->SetInt("Human Player", gs.localPlayer);
  uint8_t clock[kGameClockSaveSize];
  Game_WriteClock(gs.clock, clock);
  bank->SelectBoxByName("GameTime");
  bank->SeekBox(0);
  bank->WriteBox(clock, sizeof clock);
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (Slot(i).controller == kControllerNone) continue;
    char name[16];
    AccountName(name, i);
    bank->SelectAccount(name);
    SaveSlot(bank, Slot(i));
  }
}

// Returns 0 with the game state untouched when the check fails, and 1 once the slots are loaded.
int Player_LoadAll(OrbaBank* bank) {
  uint8_t clock[kGameClockSaveSize];
  if (!PlayersAccountIsSound(bank, clock)) return 0;
  GameState& gs = *g_gameState;
  bank->SelectAccount(kPlayersAccount);
  gs.localPlayer = gs.focusPlayer = uint8_t(bank->GetInt("Human Player", 0));
  Game_ReadClock(&gs.clock, clock);
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (SelectSlotAccount(bank, i)) {
      LoadSlot(bank, Slot(i), i);
    } else {
      Player_SetController(&Slot(i), kControllerNone);
    }
  }
  return 1;
}

void Player_UpdateAll() {
  GameState& gs = *g_gameState;
  Path_UpdateSearch();  // the search's share of the tick comes first
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!TakesPart(p)) continue;
    UpdatePlayer(p, i);
  }
  // Everyone who played has left or watches: the game ends as a defeat would, one step a tick,
  // on the one countdown (an end already counting down is not started again).
  if (IsMultiplayer() && gs.settings.commanderDeathRule != kCommanderRuleRespawn && Net_CountActiveHumans() == 0 &&
      StepEndCountdown())
    EndGame(kGameFlagLost);
}

// If the panel cannot be opened, the player simply goes on watching.
void Player_ShowWatchPrompt() {
  GuiManager* gui = &g_gameState->gui;
  GuiPanel* panel = Gui_OpenPanel(gui, "YESORNO.GUI", kWatchPromptPanelFlags);
  if (!panel) return;
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_SetGadgetText(gui, "CHOICE1", Vks_Translate("Yes"), 0);
  Gui_SetGadgetText(gui, "CHOICE2", Vks_Translate("No"), 0);
  Gui_SetGadgetText(gui, "TITLE", Vks_Translate("You're out!  Continue Watching?"), 0);
  GadgetHeaderPart& header = panel->gadgets[0].header;
  // These names must match the gadgets that Player_WatchPromptHandler asks about: CHOICE1
  // continues watching and CHOICE2 ends the game.
  std::snprintf(header.crdefault, sizeof header.crdefault, "CHOICE1");
  std::snprintf(header.escdefault, sizeof header.escdefault, "CHOICE2");
  panel->handler = Player_WatchPromptHandler;
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

// Either choice closes the prompt; so does any other gadget, the panel's default handling.
void Player_WatchPromptHandler(GuiManager* manager) {
  GameState& gs = *g_gameState;
  Sound_PlayByName("BigButton");
  if (Gui_IsActivated(manager, "CHOICE1")) {
    Net_BroadcastPlayerInfo();
    gs.gameFlags &= ~kGameFlagWon;
    Reporter_Report(kReportPlayerOut);
  } else if (Gui_IsActivated(manager, "CHOICE2")) {
    gs.gameFlags = uint16_t((gs.gameFlags | kGameFlagGameOver) & ~kGameFlagWon);
  }
}

// Own units are seen even when cloaked, since ownership is tested first. For others, one visible
// corner of the box is enough. A unit without a type has an empty box, so the four corners fall
// together on its position.
int Player_CanSeeUnit(const Player* player, const Unit* unit) {
  if (!unit || !player) return 0;
  if (unit->owner == player) return 1;
  if (unit->activity & kActivityCloaked) return 0;
  const UnitTypeBox box = unit->type ? unit->type->box : UnitTypeBox{};
  // The box's top corners first, then its bottom ones on the far side.
  const int32_t corners[4][3] = {{box.minX, box.maxY, box.minZ},
                                 {box.maxX, box.maxY, box.minZ},
                                 {box.maxX, box.minY, box.maxZ},
                                 {box.minX, box.minY, box.maxZ}};
  for (int i = 0; i < 4; ++i) {
    // The sums are made in 64 bits so that a position near the edge of the 16.16 range cannot
    // overflow.
    const int64_t x = (int64_t(unit->position.x) + corners[i][0]) >> 16;
    const int64_t y = (int64_t(unit->position.y) + corners[i][1]) >> 16;
    const int64_t z = (int64_t(unit->position.z) + corners[i][2]) >> 16;
    // Tested on the first corner only, which carries the box's top: if even that is under the sea,
    // the unit is hidden unless it is on sonar.
    if (i == 0 && y < g_gameState->map.seaLevel && !(unit->flags & kUnitFlagOnSonar)) return 0;
    // Height moves a point up the screen by half: z = 100 with y = 40 is drawn at row 80. Corners
    // off the map are passed over and the next one is tried.
    const int64_t row = z - y / 2;
    if (x < 0 || row < 0 || x > INT32_MAX || row > INT32_MAX) continue;
    if (IsPointSeen(player, int32_t(x), int32_t(row))) return 1;
  }
  return 0;
}

// Reads the map's shared grid, where each player number has its own bit. A pixel position of 100
// is 6553600 in 16.16 and falls in column 3. Height is ignored, and a missing grid or player gives
// 0.
int Player_IsPositionMapped(const Player* player, const Vec3i* position) {
  const MapState& m = g_gameState->map;
  const int32_t c = position->x >> 21, r = position->z >> 21;  // 16.16 pixels to 32-pixel cells
  const int32_t w = m.widthCells / 2, h = m.heightCells / 2;
  if (!m.mappedBits || !player || player->playerNumber >= kPlayerSlots || c < 0 || r < 0 || c >= w || r >= h) return 0;
  const size_t at = size_t(r) * size_t(w) + size_t(c);
  // The index is also held against the grid's stored size, so map dimensions that disagree with it
  // cannot lead to a read past the end.
  return at < (size_t(m.mappedBytes) + 1) / 2 && (m.mappedBits[at] & (1u << player->playerNumber)) ? 1 : 0;
}
