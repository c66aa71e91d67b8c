/*
 * Turns typed lines and script files into changes of the game state. Three tables (ordinary,
 * cheat, developer) pair command names with small handlers, which read their arguments through the
 * Cmd_ helpers. Console_RunLine keeps the line, tokenizes it and dispatches it with the command
 * classes its caller allows; the default handler takes a word as a unit name pattern first and as
 * a script name second. Scripts run their lines through the same command layer, so they can nest.
 * The selection's order point is the shared position for spawning, moving, placing features and
 * giving orders. The tables must be registered before lines can reach their handlers.
 */
#include "session/console.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "graphics/anm.h"
#include "graphics/objdraw.h"
#include "graphics/palette.h"
#include "graphics/particles.h"
#include "session/overlays.h"
#include "session/screenshot.h"
#include "orders/aiprofile.h"
#include "orders/missiontypes.h"
#include "orders/moveclass.h"
#include "orders/selection.h"
#include "orders/pathsearch.h"
#include "graphics/camera.h"
#include "graphics/view.h"
#include "net/deroruv.h"
#include "net/session.h"
#include "platform/crash.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "session/frame.h"
#include "session/conditions.h"
#include "session/gamestart.h"
#include "session/savegame.h"
#include "session/viewmouse.h"
#include "world/features.h"
#include "world/los.h"
#include "world/map.h"
#include "world/messagelog.h"
#include "world/meteor.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/unitdeath.h"
#include "world/units.h"
#include "world/unitrefs.h"
#include "world/unitstart.h"
#include "world/unittypes.h"

namespace {

constexpr int kMaxPlayer = 10;
// One past the last slot, so it never equals a real player index. ValidPlayer refuses a slot whose
// playerNumber holds it, and the console's own messages pass it as their last argument.
constexpr uint8_t kNoColour = 10;
// Positions are 16.16 fixed point: one pixel is 65536 units, so the spawn gap of 32 pixels is
// 2097152.
constexpr int32_t kPixel = 1 << 16;
constexpr int32_t kSpawnGap = 32 * kPixel;
constexpr int32_t kSpawnRowStart = 160 * kPixel;
constexpr int32_t kSpawnRowStep = 160 * kPixel;
constexpr float kAtmAmount = 1000.0f;
constexpr int32_t kConsoleSaveGameId = 666;
// Scripts may include scripts; a script that runs itself must not exhaust the stack.
constexpr int kMaxScriptDepth = 8;
// The words that must follow "Now", in this order and in this exact case.
constexpr const char* kPassPhrase[] = {"Wisp", "Tobyk", "Marquen", "Dovelt", "Gyrfan"};

// Outlives the call that filled it, so that a null line can run the previous one again. It starts
// empty.
char g_lastLine[kConsoleLineSize];
// Scripts running at this moment, one inside the other; raised and lowered around Cmd_RunScript.
int g_scriptDepth = 0;

// The pointer is followed without a test, so the game state must exist before a command runs.
GameState& Gs() { return *g_gameState; }
uint16_t& Flags() { return Gs().settings.flags; }
uint16_t& Display() { return Gs().settings.displayOptions; }
// Looks the slot up on each call, so after "Control" it yields the newly controlled player.
Player& Local() { return Gs().players[Gs().localPlayer]; }

// Flips the bit in memory and does not save; a command whose setting should last, such as "Clock",
// calls Settings_Save afterwards.
void ToggleSetting(uint16_t bit) { Flags() ^= bit; }

// A slot below 10, in use, controlled by a human, the computer or a remote machine, with a colour.
int ValidPlayer(const CommandArgs& args, int index, int32_t defaultValue) {
  // Callers that require the argument pass -1 as the default, which the range test then refuses.
  // That test must stay ahead of the array access, as the number is typed by hand.
  int32_t slot = Cmd_GetArgInt(args, index, defaultValue);
  if (slot < 0 || slot >= kMaxPlayer) return -1;
  const Player& p = Gs().players[slot];
  if (!p.inUse || p.controller < kControllerHuman || p.controller > kControllerRemote) return -1;
  if (p.playerNumber == kNoColour) return -1;
  return slot;
}

// Needed after a change to how pictures are drawn, since pictures already in the cache would keep
// the old look. Without a composite buffer there is nothing to flush.
void FlushPictureCache() {
  if (CompositeBuffer* composite = Gs().unitTypes.composite) composite->cache.Flush();
}

// The bit is flipped first, so that the flush and the save both see the new value. Callers ask for
// a flush where the cached pictures depend on the bit.
void ToggleDisplay(uint16_t bit, bool flush, bool store) {
  Display() ^= bit;
  if (flush) FlushPictureCache();
  if (store) Settings_Save();
}

// Line of sight is rebuilt after the flip because it depends on these flags. The last argument
// goes straight to Los_RebuildAll: "Mapping" passes 1, "LOS" and "LOSType" pass 0.
void ToggleMapFlag(uint16_t bit, bool store, int resetMapped) {
  Gs().map.flags ^= bit;
  if (store) Settings_Save();
  Los_RebuildAll(resetMapped);
}

// A player without an info block counts as side 0.
int LocalSide() {
  const Player& p = Local();
  return p.info ? p.info[kNetInfoSide] : 0;
}

// --- ordinary commands

void NoShake(const CommandArgs&) { ToggleSetting(kSettingsNoShake); }
// Particle_EffectsOff returns a reference, so the assignment changes the switch itself.
void Sfx(const CommandArgs&) { Particle_EffectsOff() = !Particle_EffectsOff(); }
void ScrollSpeed(const CommandArgs& a) {
  // The cast keeps the low 8 bits: 300 becomes 44. Without an argument the speed becomes 0.
  Gs().scrollspeed = uint8_t(Cmd_GetArgInt(a, 1, 0));
  Settings_Save();
}
void IFace(const CommandArgs& a) {
  Gs().settings.interfaceType = Cmd_GetArgInt(a, 1, 0);
  Settings_Save();
}
void Give(const CommandArgs& a) {
  // The giver is the local player; a missing or invalid receiver ends the command. The line reads
  // receiver, amount, resource, and a resource word other than the two below gives nothing.
  int to = ValidPlayer(a, 1, -1);
  if (to < 0) return;
  float amount = float(Cmd_GetArgInt(a, 2, 0));
  std::string_view what = Cmd_GetArgString(a, 3, "");
  if (Text_EqualsNoCase(what, "metal")) Player_GiveMetal(Gs().localPlayer, to, amount, 1);
  else if (Text_EqualsNoCase(what, "energy")) Player_GiveEnergy(Gs().localPlayer, to, amount, 1);
}
void Sound3D(const CommandArgs&) {
  AudioManager* audio = Gs().header.audioManager;
  if (!audio) return;
  if (audio->Is3DSoundEnabled()) audio->Disable3DSound();
  else audio->Enable3DSound();
  Settings_Save();
}
void Shading(const CommandArgs&) { ToggleDisplay(kDisplayShading, true, true); }
void AntiAlias(const CommandArgs&) { ToggleDisplay(kDisplayAntiAlias, true, true); }
void Shadow(const CommandArgs&) { ToggleDisplay(kDisplayShadows, true, true); }
void Dither(const CommandArgs&) { ToggleDisplay(kDisplayDitheredFog, false, true); }
void SwitchAlt(const CommandArgs& a) {
  // The count includes the command's own name, so below 2 means no argument: the bit is flipped
  // and saved. With an argument its lowest bit decides, 1 or 3 setting and 0 or 2 clearing, and
  // nothing is saved.
  if (a.count < 2) return ToggleDisplay(kDisplaySwitchAlt, false, true);
  if (Cmd_GetArgInt(a, 1, 0) & 1) Display() |= kDisplaySwitchAlt;
  else Display() &= uint16_t(~kDisplaySwitchAlt);
}
void TShadow(const CommandArgs&) { ToggleDisplay(kDisplayVehicleShadows, false, false); }
void FShadow(const CommandArgs&) { ToggleDisplay(kDisplayFeatureShadows, false, false); }
void LosType(const CommandArgs&) { ToggleMapFlag(kMapFlagSightType, false, 0); }
// Cached pictures were lit with the old vector, hence the flush after the change.
void Light(const CommandArgs& a) {
  ObjDraw_SetLightVector(Cmd_GetArgInt(a, 1, 0), Cmd_GetArgInt(a, 2, 0), Cmd_GetArgInt(a, 3, 0));
  FlushPictureCache();
}
void RCache(const CommandArgs&) { FlushPictureCache(); }
// Sets the bit on existing units and clears it on none, so repeating the command changes nothing
// more. Without a unit array the loop does not start.
void Selectable(const CommandArgs&) {
  GameState& gs = Gs();
  for (uint32_t i = 0; gs.units && i < gs.unitCount; ++i)
    if (gs.units[i].flags & kUnitFlagExists) gs.units[i].flags |= kUnitFlagSelectable;
}
void MusicMode(const CommandArgs& a) {
  if (AudioManager* audio = Gs().header.audioManager) audio->SetMusicMood(Cmd_GetArgInt(a, 1, 0));
}
void Logo(const CommandArgs& a) {
  const AnmSequence* logos = Gs().gameData.sides.logoSequence;
  int32_t logo = Cmd_GetArgInt(a, 1, -1);
  int slot = ValidPlayer(a, 2, -1);
  Player* p = slot < 0 ? nullptr : &Gs().players[slot];
  // Everything is tested before the info block is written. With 10 frames the valid logos are 0 to
  // 9; a missing number arrives as -1 and is refused.
  if (!logos || logo < 0 || logo >= logos->frameCount || !p || !p->info) {
    Player_AddMessage("Invalid logo setting", 2, 0, kNoColour);
    return;
  }
  p->info[kNetInfoLogo] = uint8_t(logo);
  FlushPictureCache();
}
void ScreenChat(const CommandArgs&) {
  Gs().settings.screenChat = !Gs().settings.screenChat;
  Settings_Save();
}
void Gamma(const CommandArgs& a) {
  // Typed in tenths: 10 gives brightness 1.0 and 15 gives 1.5. The setting keeps the typed
  // integer, not the factor.
  int32_t gamma = Cmd_GetArgInt(a, 1, 0);
  Gfx_SetBrightness(float(gamma) * 0.1f);
  Gs().settings.gamma = gamma;
  Settings_Save();
}
void Clock(const CommandArgs&) {
  ToggleSetting(kSettingsClock);
  Settings_Save();
}
// The player is argument 1, or the local player on a line without arguments.
Player* ResourceTarget(const CommandArgs& a) {
  // With no arguments the amount is missing too and defaults to 0, so a bare "NoMetal" empties the
  // local player's metal, while "NoMetal 3 500" sets slot 3 to 500.
  int slot = a.count < 2 ? Gs().localPlayer : ValidPlayer(a, 1, -1);
  return slot < 0 ? nullptr : &Gs().players[slot];
}
void NoMetal(const CommandArgs& a) {
  if (Player* p = ResourceTarget(a)) p->metal = float(Cmd_GetArgInt(a, 2, 0));
}
void NoEnergy(const CommandArgs& a) {
  if (Player* p = ResourceTarget(a)) p->energy = float(Cmd_GetArgInt(a, 2, 0));
}
void Now(const CommandArgs& a) {
  // Six tokens are the command and its five words; testing the count first keeps the loop within
  // the tokens given. Any other line, a bare "Now" included, takes developer mode away again.
  bool ok = a.count == 6;
  for (int i = 0; ok && i < 5; ++i) ok = std::strcmp(a.tokens[i + 1], kPassPhrase[i]) == 0;
  if (ok) Flags() |= kSettingsDeveloper;
  else Flags() &= uint16_t(~kSettingsDeveloper);
}
void Drop(const CommandArgs& a) {
  // The sense is inverted: 0 or no argument sets the flag, any other number clears it.
  if (Cmd_GetArgInt(a, 1, 0) == 0) Flags() |= kSettingsDrop;
  else Flags() &= uint16_t(~kSettingsDrop);
}
void ShootAll(const CommandArgs&) { ToggleSetting(kSettingsShootAll); }

void Post(const char* text) { Player_AddMessage(text, 2, 0, kNoColour); }
bool NetworkGame() { return (Gs().networkFlags & kNetFlagNetworkGame) != 0; }

// The local player shares the resource above the typed value, at most its storage.
void SetShareThreshold(const CommandArgs& a, float Player::*threshold, float Player::*storage, const char* format) {
  if (!NetworkGame()) return;
  int32_t value = Cmd_GetArgInt(a, 1, 0);
  Player& p = Local();
  // The member pointers let one function serve both resources. With a storage of 1000, a typed
  // 5000 is kept as 1000.
  p.*threshold = std::min(float(value), p.*storage);
  char text[kMessageTextSize];
  std::snprintf(text, sizeof text, format, value);
  Post(text);
}
void SetShareMetal(const CommandArgs& a) {
  SetShareThreshold(a, &Player::metalShareThreshold, &Player::metalStorage, "OK.  Will share metal if above %d");
}
void SetShareEnergy(const CommandArgs& a) {
  SetShareThreshold(a, &Player::energyShareThreshold, &Player::energyStorage, "OK.  Will share energy if above %d");
}

// Toggles one of the local player's sharing bits and tells the others; network games only.
void ToggleShare(uint16_t bit, const char* format) {
  uint8_t* info = Local().info;
  if (!info) return;
  // The info block is raw bytes, so the flags are read and written through the byte helpers. The
  // XOR leaves the other sharing bits as they were.
  const uint16_t flags = uint16_t(Bytes_GetU16(info + kNetInfoFlags) ^ bit);
  Bytes_PutU16(info + kNetInfoFlags, flags);
  char text[kMessageTextSize];
  std::snprintf(text, sizeof text, format, (flags & bit) ? "ON" : "OFF");
  Post(text);
  // Comes after the write, so that the other machines receive the new flags.
  Net_BroadcastPlayerInfo();
}
struct ShareSwitch {
  uint16_t bit;
  const char* format;
};
constexpr ShareSwitch kShareMetal{kNetInfoShareMetalBit, "Toggled ShareMetal to: %s"};
constexpr ShareSwitch kShareEnergy{kNetInfoShareEnergyBit, "Toggled ShareEnergy to: %s"};
constexpr ShareSwitch kShareMapping{kNetInfoShareMappingBit, "Toggled ShareMapping to: %s"};
constexpr ShareSwitch kShareRadar{kNetInfoShareRadarBit, "Toggled ShareRadar to: %s"};
// A command handler receives nothing but the arguments, so the switch is bound at compile time:
// each one yields its own function that fits the table. The switches need static storage to serve
// as reference template arguments.
template <const ShareSwitch& S>
void Share(const CommandArgs&) {
  if (NetworkGame()) ToggleShare(S.bit, S.format);
}
void ShareAll(const CommandArgs&) {
  if (!NetworkGame()) return;
  // Flips each switch on its own rather than setting them alike: metal ON and radar OFF become
  // metal OFF and radar ON. Every flip posts its message and broadcasts.
  for (const ShareSwitch* s : {&kShareMetal, &kShareEnergy, &kShareMapping, &kShareRadar}) ToggleShare(s->bit, s->format);
}

AudioManager* Audio() { return Gs().header.audioManager; }
void CdPlay(const CommandArgs& a) {
  if (Audio()) Audio()->PlayCdTracks(Cmd_GetArgInt(a, 1, 0), 1);
}
void CdStop(const CommandArgs&) {
  if (Audio()) Audio()->StopCdMusic();
}
void Sing(const CommandArgs&) { Sound_GetBackEndChoice().sing = !Sound_GetBackEndChoice().sing; }
void BigBrother(const CommandArgs&) {
  UnitArray& a = Gs().unitArray;
  a.flags ^= kUnitArrayBigBrother;
  // Switching on starts the countdown from 1, whatever an earlier use left in it; switching off
  // has to release the camera as well.
  if (a.flags & kUnitArrayBigBrother) a.bigBrotherCountdown = 1;
  else Camera_StopTracking();
}
void ShowRanges(const CommandArgs&) { Gs().selection.showRanges = !Gs().selection.showRanges; }
void Compression(const CommandArgs&) {
  if (!NetworkGame()) return;
  // The field records that compression is off, so a nonzero value prints "OFF".
  int32_t& off = Gs().netContext.compressionOff;
  off = !off;
  char text[kMessageTextSize];
  std::snprintf(text, sizeof text, "Ok.  Outgoing packet compression turned %s", off ? "OFF" : "ON");
  Post(text);
}
void Bps(const CommandArgs&) { Gs().view.trafficRates = !Gs().view.trafficRates; }

// The entry with a null name ends the table, since registration is given no length. New commands
// go above it, with the class that decides who may run them.
const ConsoleCommand kOrdinary[] = {
    {"NoShake", NoShake, kConsoleOrdinary},     {"ScrollSpeed", ScrollSpeed, kConsoleOrdinary},
    {"IFace", IFace, kConsoleOrdinary},
    {"Give", Give, kConsoleOrdinary},           {"Sound3D", Sound3D, kConsoleOrdinary},
    {"Shading", Shading, kConsoleOrdinary},
    {"AntiAlias", AntiAlias, kConsoleOrdinary}, {"Shadow", Shadow, kConsoleOrdinary},
    {"Dither", Dither, kConsoleOrdinary},       {"SwitchAlt", SwitchAlt, kConsoleOrdinary},
    {"TShadow", TShadow, kConsoleOrdinary},     {"FShadow", FShadow, kConsoleOrdinary},
    {"LOSType", LosType, kConsoleOrdinary},     {"Light", Light, kConsoleOrdinary},
    {"RCache", RCache, kConsoleOrdinary},       {"Selectable", Selectable, kConsoleOrdinary},
    {"MusicMode", MusicMode, kConsoleOrdinary}, {"Logo", Logo, kConsoleOrdinary},
    {"ScreenChat", ScreenChat, kConsoleOrdinary},
    {"Gamma", Gamma, kConsoleOrdinary},         {"Clock", Clock, kConsoleOrdinary},         {"NoMetal", NoMetal, kConsoleOrdinary},
    {"NoEnergy", NoEnergy, kConsoleOrdinary},   {"Now", Now, kConsoleOrdinary},
    {"Drop", Drop, kConsoleOrdinary},           {"ShootAll", ShootAll, kConsoleOrdinary},
    {"SetShareMetal", SetShareMetal, kConsoleOrdinary}, {"SetShareEnergy", SetShareEnergy, kConsoleOrdinary},
    {"SFX", Sfx, kConsoleOrdinary},             {"Contour", Console_ContourCommand, kConsoleOrdinary},
    {"NetStats", Console_NetStatsCommand, kConsoleOrdinary},
    {"CDPlay", CdPlay, kConsoleOrdinary},       {"CDStop", CdStop, kConsoleOrdinary},
    {"Sing", Sing, kConsoleOrdinary},           {"BigBrother", BigBrother, kConsoleOrdinary},
    {"ShareMetal", Share<kShareMetal>, kConsoleOrdinary}, {"ShareEnergy", Share<kShareEnergy>, kConsoleOrdinary},
    {"ShareMapping", Share<kShareMapping>, kConsoleOrdinary}, {"ShareRadar", Share<kShareRadar>, kConsoleOrdinary},
    {"ShareAll", ShareAll, kConsoleOrdinary},   {"ShowRanges", ShowRanges, kConsoleOrdinary},
    {"Compression", Compression, kConsoleOrdinary}, {"BPS", Bps, kConsoleOrdinary},
    {nullptr, nullptr, 0},
};

// --- cheat commands

void Radar(const CommandArgs&) { ToggleSetting(kSettingsRadar); }
// Pays the focus player, not the local one: after "View 3" the 1000 of each resource go to slot 3.
void Atm(const CommandArgs&) {
  Player& p = Gs().players[Gs().focusPlayer];
  p.energy += kAtmAmount;
  p.metal += kAtmAmount;
}
// Moves the focus alone; "Control" moves the local player along with it.
void View(const CommandArgs& a) {
  int slot = ValidPlayer(a, 1, -1);
  if (slot >= 0) Gs().focusPlayer = uint8_t(slot);
}
void Los(const CommandArgs&) { ToggleMapFlag(kMapFlagLineOfSight, true, 0); }
void Mapping(const CommandArgs&) { ToggleMapFlag(kMapFlagMapping, true, 1); }
void DoubleShot(const CommandArgs&) { ToggleSetting(kSettingsDoubleShot); }
void HalfShot(const CommandArgs&) { ToggleSetting(kSettingsHalfShot); }
// Clears both flags instead of flipping them, so the result is the same whatever their state was.
// Unlike "LOS" and "Mapping" it does not save.
void NowISee(const CommandArgs&) {
  Gs().map.flags &= uint16_t(~(kMapFlagMapping | kMapFlagLineOfSight));
  Los_RebuildAll(1);
}
void Meteor(const CommandArgs& a) {
  if (a.count < 2) return Meteor_StartStrike();
  if (Cmd_GetArgInt(a, 1, 0)) Meteor_Enable();
  else Meteor_Disable();
}

// Chat reaches these when the game allows cheats or developer mode is on.
const ConsoleCommand kCheats[] = {
    {"Radar", Radar, kConsoleCheat},           {"ATM", Atm, kConsoleCheat},
    {"View", View, kConsoleCheat},             {"LOS", Los, kConsoleCheat},
    {"Mapping", Mapping, kConsoleCheat},       {"DoubleShot", DoubleShot, kConsoleCheat},
    {"HalfShot", HalfShot, kConsoleCheat},     {"NowISee", NowISee, kConsoleCheat},
    {"Meteor", Meteor, kConsoleCheat},         {"MakePoster", Game_MakePoster, kConsoleCheat},
    {nullptr, nullptr, 0},
};

// --- developer commands

void Ai(const CommandArgs& a) {
  // Without an argument this acts on the local player. A human slot goes to the computer; a
  // computer or remote slot becomes human.
  int slot = ValidPlayer(a, 1, Gs().localPlayer);
  if (slot < 0) return;
  Player& p = Gs().players[slot];
  Player_SetController(&p, p.controller == kControllerHuman ? kControllerComputer : kControllerHuman);
}
// Both indices change together, so commands for the local player and those for the focus player
// then act on the same slot.
void Control(const CommandArgs& a) {
  int slot = ValidPlayer(a, 1, -1);
  if (slot < 0) return;
  Gs().localPlayer = uint8_t(slot);
  Gs().focusPlayer = uint8_t(slot);
}
void Kill(const CommandArgs& a) {
  if (a.count < 2) {
    Unit_KillAll();
  } else {
    int32_t slot = Cmd_GetArgInt(a, 1, 0);
    // Leaves before the disarming below, so a mistyped slot neither kills units nor stops the
    // conditions.
    if (slot < 0 || slot >= kMaxPlayer) return;
    Unit_KillAllOfPlayer(slot);
  }
  // The conditions ask who still has units, so left armed they could end the game because of this
  // command.
  if (Gs().conditions) Condition_Disarm(Gs().conditions);
}
void IWin(const CommandArgs&) {
  Unit_KillAllOfPlayer(LocalSide() == 1 ? 0 : 1);
  // Sets the outcome directly, without asking the victory checks.
  Gs().gameFlags |= kGameFlagWon | kGameFlagWonToo | kGameFlagGameOver;
}
void ILose(const CommandArgs&) {
  int side = LocalSide();
  if (side < kMaxPlayer) Unit_KillAllOfPlayer(side);
  // Won is cleared in the same step that sets Lost, so the two do not stand together after an
  // earlier "IWin".
  Gs().gameFlags = uint16_t((Gs().gameFlags & ~kGameFlagWon) | kGameFlagLost | kGameFlagGameOver);
}
void Film(const CommandArgs& a) {
  if (a.count < 2) return;
  char* dir = Gs().imageOutputDir;
  // The size is taken from the member because dir is a pointer, whose sizeof would be that of an
  // address. A longer name is cut to fit.
  std::snprintf(dir, sizeof Gs().imageOutputDir, "%s", a.tokens[1]);
  size_t n = std::strlen(dir);
  // Drops one trailing separator, so "shots\" is kept as "shots"; the length test guards the empty
  // name.
  if (n && (dir[n - 1] == '\\' || dir[n - 1] == '/')) dir[n - 1] = 0;
  Gs().imageOutputDirChanged = 1;
  Settings_Save();
}
void FilmSpeed(const CommandArgs& a) {
  int32_t rate = Cmd_GetArgInt(a, 1, 0);
  // Zero, negative and missing rates leave the old rate in place.
  if (rate <= 0) return;
  Gs().movieOutputRate = rate;
  Gs().movieOutputRateChanged = 1;
  Settings_Save();
}
// Keeps names such as "Assert" and "Mem" known. Without an entry they would count as unknown
// words, to be tried as unit patterns and script names.
void Nothing(const CommandArgs&) {}
void Profile(const CommandArgs&) { Gs().profiler.showFlag = !Gs().profiler.showFlag; }
void BurnAll(const CommandArgs&) { Feature_RemoveAll(); }
// Feature indices from 0xfffb on are the cursor's markers for no feature.
constexpr uint16_t kFirstNoFeature = 0xfffb;
constexpr int kFeatureNoOwner = 10;
void BurnOne(const CommandArgs&) {
  if (Gs().viewMouse.featureUnderCursor >= kFirstNoFeature) return;
  if (PlotCell* cell = Map_GetPlotCellAt(&Gs().selection.orderPoint)) Feature_Remove(cell, 1);
}
void PlaceFeature(const CommandArgs& a) {
  if (a.count < 2) return;
  int type = Feature_FindTypeByName(a.tokens[1]);
  PlotCell* cell = Map_GetPlotCellAt(&Gs().selection.orderPoint);
  // An unknown feature name, or an order point without a map cell, places nothing.
  if (type != kFeatureNone && cell) Feature_Place(cell, type, nullptr, nullptr, kFeatureNoOwner);
}
// Typed numbers may be anything: sums are formed wide and kept within 32 bits.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void Edge(const CommandArgs& a) {
  MapState& map = Gs().map;
  // The arguments are margins in pixels: a map 4096 wide gets the limit 4064 by default.
  // SpawnMatching also ends its rows at the horizontal limit.
  map.cameraLimitX = Clamp32(int64_t(map.widthPixels) - Cmd_GetArgInt(a, 1, 32));
  map.cameraLimitY = Clamp32(int64_t(map.heightPixels) - Cmd_GetArgInt(a, 2, 128));
}
void Include(const CommandArgs& a) { Console_RunScriptFile(a.tokens[0], a); }
void MemDump(const CommandArgs&) {
  if (FileHandle* f = File_Create("memdump.txt")) File_Close(f);
}
void Move(const CommandArgs& a) {
  Vec3i& at = Gs().selection.orderPoint;
  // A step is 16 pixels, or 1048576 units, relative to the present point. Widening before the
  // multiplication keeps large typed numbers from overflowing.
  at.x = Clamp32(at.x + int64_t(Cmd_GetArgInt(a, 1, 0)) * 16 * kPixel);
  at.z = Clamp32(at.z + int64_t(Cmd_GetArgInt(a, 2, 0)) * 16 * kPixel);
}
// The name comes from the line: a plain name only, so the save stays in its folder.
void Save(const CommandArgs& a) {
  if (a.count < 2 || !Files_IsPlainName(a.tokens[1])) return;
  char path[kFilePathMax];
  int n = std::snprintf(path, sizeof path, "savegame\\%s.sav", a.tokens[1]);
  // snprintf returns the length it needed, so a path that would be cut is refused instead of
  // naming another file.
  if (n < 0 || n >= int(sizeof path)) return;
  File_CreatePath("savegame");
  SaveGame_WriteSummary(path, "Generic Game Description", kConsoleSaveGameId);
}
void Reload(const CommandArgs& a) {
  if (a.count < 2) return;
  uint32_t type = UnitType_FindByName(a.tokens[1]);
  // Type 0 means not found; the spawn loop starts at 1 for the same reason.
  if (!type) return;
  // The units go first, so that none still uses the type while its data is replaced.
  Unit_KillAllOfType(uint16_t(type));
  UnitType_Reload(int(type));
}
void SeaLevel(const CommandArgs& a) { Gs().map.seaLevel = uint8_t(Cmd_GetArgInt(a, 1, 0)); }
void Search(const CommandArgs& a) {
  PathSearch* search = Gs().movement.pathSearch;
  if (!search) return;
  // A missing or zero budget keeps the present one.
  if (int32_t budget = Cmd_GetArgInt(a, 1, 0)) search->budget = budget;
  // The weight is 16.16 fixed point: 1.5 becomes 98304. The value is limited while still floating
  // point, because converting one outside the integer's range is undefined; Clamp32 then narrows
  // it to 32 bits.
  if (a.count == 3) search->baseWeight = Clamp32(int64_t(std::clamp(Cmd_GetArgFloat(a, 2, 0) * 65536.0, -2.2e9, 2.2e9)));
}
void SelBoxes(const CommandArgs&) { ToggleSetting(kSettingsSelectionBoxes); }
void SendError(const CommandArgs& a) {
  if (a.count != 2) return;
  int32_t rate = Cmd_GetArgInt(a, 1, 0);
  // A rate outside 0 to 100 becomes 0, not the nearest limit: 150 gives 0.
  Gs().settings.sendErrorRate = rate >= 0 && rate <= 100 ? rate : 0;
}
void TreeDeath(const CommandArgs&) { ToggleSetting(kSettingsFeatureDamage); }

void Assign(const CommandArgs& a) {
  if (a.count < 2) return;
  // Type 0 stands for an unknown mission name and gives no order.
  if (const uint8_t type = Mission_FindType(a.tokens[1]))
    Select_GiveOrder(&Gs().frameMouseEvent, 0, type, &Gs().selection.orderPoint, Cmd_GetArgInt(a, 2, 0),
                     Cmd_GetArgInt(a, 3, 0));
}
// Hands control to an attached debugger, out of full screen first. Without a debugger it does
// nothing: the breakpoint would end the program. Arguments 1 to 3 (faults on purpose to try the
// crash report) are not offered.
void DebugBreak(const CommandArgs& a) {
  if (!(Flags() & kSettingsDeveloper) || !(Gs().gameFlags & kGameFlagDebugKeys)) return;
  if (Cmd_GetArgInt(a, 1, 0) != 0 || !Fault_DebuggerAttached()) return;
  if (Display_IsFullScreen()) {
    Display_Open(Display_Width(), Display_Height(), false);
    // Gives the change to a window time to settle before the breakpoint halts the program.
    Sys_Sleep(500);
  }
  Fault_Breakpoint();
}
// The report is written to a plain name in the user's folder: the name comes from the line.
void PrintWeights(const CommandArgs& a) {
  if (a.count != 3) return;
  const int slot = ValidPlayer(a, 1, -1);
  if (slot < 0 || !Files_IsPlainName(a.tokens[2])) return;
  Ai_WriteWeightsReport(slot, a.tokens[2]);
}
void ReloadAiProfiles(const CommandArgs&) { Ai_ReloadProfiles(); }

const ConsoleCommand kDeveloper[] = {
    {"AI", Ai, kConsoleDeveloper},           {"Control", Control, kConsoleDeveloper},
    {"Kill", Kill, kConsoleDeveloper},       {"IWin", IWin, kConsoleDeveloper},
    {"ILose", ILose, kConsoleDeveloper},     {"Film", Film, kConsoleDeveloper},
    {"FilmSpeed", FilmSpeed, kConsoleDeveloper}, {"Assert", Nothing, kConsoleDeveloper},
    {"BurnAll", BurnAll, kConsoleDeveloper}, {"BurnOne", BurnOne, kConsoleDeveloper},
    {"DPrint", Nothing, kConsoleDeveloper},
    {"Edge", Edge, kConsoleDeveloper},       {"Include", Include, kConsoleDeveloper},
    {"Mem", Nothing, kConsoleDeveloper},     {"MemDump", MemDump, kConsoleDeveloper},
    {"Move", Move, kConsoleDeveloper},       {"Profile", Profile, kConsoleDeveloper},
    {"Reload", Reload, kConsoleDeveloper},   {"Save", Save, kConsoleDeveloper},       {"SeaLevel", SeaLevel, kConsoleDeveloper}, {"Search", Search, kConsoleDeveloper},
    {"SelBoxes", SelBoxes, kConsoleDeveloper}, {"Senderror", SendError, kConsoleDeveloper},
    {"TreeDeath", TreeDeath, kConsoleDeveloper}, {"Feature", PlaceFeature, kConsoleDeveloper},
    {"ZBuffer", Nothing, kConsoleDeveloper},
    {"Assign", Assign, kConsoleDeveloper},   {"DebugBreak", DebugBreak, kConsoleDeveloper},
    {"PrintWeights", PrintWeights, kConsoleDeveloper}, {"ReloadAIProfiles", ReloadAiProfiles, kConsoleDeveloper},
    {nullptr, nullptr, 0},
};

// Creates one finished unit of each type whose name matches, side by side; the number matched.
int SpawnMatching(const char* pattern, int player) {
  GameState& gs = Gs();
  // Works on a copy, so the order point itself stays where it was.
  Vec3i at = gs.selection.orderPoint;
  int matched = 0;
  for (int32_t i = 1; gs.unitTypes.types && i < gs.unitTypes.count; ++i) {
    const UnitType& type = gs.unitTypes.types[i];
    if (!File_MatchWildcard(type.unitname, pattern)) continue;
    // The first match stands at the order point. Later ones are shifted by their left extent, so
    // that their left edge, not their origin, meets the running position. Leaving alignment aside,
    // a type with minX -20 and sizeX 40 pixels reached at x 100 stands at 120 and passes on 120 +
    // 40 + 32 = 192.
    if (matched++) at.x = Clamp32(int64_t(at.x) - type.box.minX);
    Map_AlignBuildPosition(&type, &at);
    Unit_Create(uint8_t(player), uint16_t(i), at.x, at.y, at.z, 1, 1, 0);
    at.x = Clamp32(int64_t(at.x) + type.box.sizeX + kSpawnGap);
    // The limit is in pixels and is scaled in 64 bits to avoid overflow. The test follows the
    // placement, so it moves the next unit: back to 160 pixels from the map's left edge, not to
    // the order point's column, and 160 pixels further along z.
    if (at.x >= int64_t(gs.map.cameraLimitX) * kPixel) {
      at.x = kSpawnRowStart;
      at.z = Clamp32(int64_t(at.z) + kSpawnRowStep);
    }
  }
  return matched;
}

}  // namespace

// The player defaults to 0. One outside 0 to 9 skips spawning and goes straight to the script, as
// does a pattern that matches no type; a single match is enough to keep the script from running.
void Console_DefaultHandler(const CommandArgs& args) {
  if (args.count < 1) return;
  int32_t player = Cmd_GetArgInt(args, 1, 0);
  if (player >= 0 && player < kMaxPlayer && SpawnMatching(args.tokens[0], player)) return;
  Console_RunScriptFile(args.tokens[0], args);
}

void Console_RunScriptFile(const char* name, const CommandArgs& context) {
  // A plain name keeps the path inside debugdat. With eight scripts already running a ninth is
  // refused, which ends a script that includes itself.
  if (!Files_IsPlainName(name) || g_scriptDepth >= kMaxScriptDepth) return;
  char path[kFilePathMax];
  int n = std::snprintf(path, sizeof path, "debugdat\\%s.txt", name);
  if (n < 0 || n >= int(sizeof path)) return;
  FileHandle* file = File_OpenRead(path);
  if (!file) return;
  int64_t length = -1;
  void* text = File_LoadWholeFromHandle(path, file, &length);
  if (text) {
    // Commands in the script may move the order point; it is put back afterwards, so a "Move" in a
    // script does not outlast it, and a nested script leaves its caller's point alone.
    Vec3i saved = Gs().selection.orderPoint;
    ++g_scriptDepth;
    // The script's lines may use every command class, whatever the calling line was allowed. The
    // context hands the caller's arguments on to the script.
    Cmd_RunScript(static_cast<const char*>(text), size_t(length), &context, ~0u);
    --g_scriptDepth;
    Gs().selection.orderPoint = saved;
    Mem_Free(text);
  }
  // Reached whether or not the text could be loaded, so the handle is closed on both paths.
  File_Close(file);
}

void Console_RegisterTables() {
  Console_ResetNetStats();
  Cmd_RegisterTable(kOrdinary);
  Cmd_RegisterTable(kCheats);
  Cmd_RegisterTable(kDeveloper);
  // Tied to the developer class, so that an unknown word in an ordinary player's chat neither
  // creates units nor runs a script.
  Cmd_SetDefaultHandler(Console_DefaultHandler, kConsoleDeveloper);
}

// A null line repeats the last one, with the classes given now and not those of its first run.
// Longer lines are cut to the buffer.
uint32_t Console_RunLine(const char* line, int commandClasses) {
  if (line) {
    std::strncpy(g_lastLine, line, kConsoleLineSize - 1);
    // strncpy writes no terminator when the line fills the space.
    g_lastLine[kConsoleLineSize - 1] = 0;
  }
  CommandArgs args;
  Cmd_InitArgs(&args);
  Cmd_Tokenize(&args, g_lastLine, nullptr);
  return Cmd_Dispatch(args, uint32_t(commandClasses));
}

// Developer mode opens all three classes, even in a game that does not allow cheats.
int Console_ChatClasses() {
  if (Gs().settings.flags & kSettingsDeveloper) return int(kConsoleOrdinary | kConsoleCheat | kConsoleDeveloper);
  return int(kConsoleOrdinary | (Gs().loading.cheatsAllowed ? kConsoleCheat : 0));
}

// Points into the static buffer: the caller must not free it, and the next line run overwrites the
// text.
const char* Console_LastLine() { return g_lastLine; }
