/*
 * Drives the in-game console by passing command lines to Console_RunLine with a class mask, then
 * checks the global game state the commands change. The mask works as a gate: 1 admits ordinary
 * commands, 2 cheats and 4 developer commands, so many tests repeat a line under a weaker mask and
 * expect no effect. A fixture builds a small combat world, registers the command tables and points
 * files and stored options at throwaway places before each test. The tests share one GameState, so
 * a test that hangs a local object on it takes the pointer off again before returning. Message
 * checks read the ring's head before a command and then look at that entry.
 */
#include "session/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "graphics/anm.h"
#include "graphics/objdraw.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/moveclass.h"
#include "orders/pathsearch.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "session/conditions.h"
#include "session/frame.h"
#include "session/gamestart.h"
#include "net/session.h"
#include "graphics/view.h"
#include "tests/support/archive_builder.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "world/economy.h"
#include "world/features.h"
#include "world/map.h"
#include "world/messagelog.h"
#include "world/meteor.h"
#include "world/player.h"
#include "world/units.h"

namespace {

GameState& gs() { return *g_gameState; }
// One pixel in 16.16 fixed point, 65536. World positions are int32_t, so a product such as 100 *
// kPx is 6553600 and overflow begins at 32768 pixels.
constexpr int32_t kPx = 1 << 16;
// -1 has every bit set, so the line passes whatever class its command belongs to.
constexpr int kAll = -1;

// Counts from 1 in the order of the names handed to the fixture world below; changing one list
// without the other makes the type checks compare the wrong units.
enum Type { kAlphaCmdr = 1, kAlphaTank, kCrimsonCmdr };

// Players 0 (human, local), 1 (computer) and 2 (remote) on a 64 x 64 cell map (1024 pixels
// wide), the console's tables registered, and a content root for command scripts.
class Console : public ::testing::Test {
 protected:
  FixtureCombatWorld world{{"ALPHACMDR", "ALPHATANK", "CRIMSONCMDR"}};
  TempDir dir;
  MemoryRegistry store;  // the options some commands store

  void SetUp() override {
    // The backend points at a member of this fixture, so it is installed before any command can
    // store an option and removed in TearDown, while the member still exists.
    RegStore_SetBackend(&store);
    Fixture_SetUserDir(dir.Path() + "/user");
    Files_SetContentRoot(dir.Path());
    // Gives each type a box 32 pixels wide that starts 16 pixels left of its origin. The spawn
    // positions expected further down are worked out from these two numbers.
    for (int t = kAlphaCmdr; t <= kCrimsonCmdr; ++t) {
      world.Type(t).box.minX = -16 * kPx;
      world.Type(t).box.sizeX = 32 * kPx;
    }
    // The command table is global, so it is emptied before registering to keep entries from an
    // earlier user out.
    Cmd_ClearTable();
    Console_RegisterTables();
    // The point where commands spawn and place things: x 100 and z 200 pixels, with 10 as the
    // height. At 16 pixels a cell this is cell (6, 12).
    gs().selection.orderPoint = {100 * kPx, 10 * kPx, 200 * kPx};
  }
  void TearDown() override {
    RegStore_SetBackend(nullptr);
    Cmd_ClearTable();
    Files_SetContentRoot(".");
  }
  // Writes a command script to debugdat under the content root, where the console looks for a word
  // that is no command. The assertion sits in a void helper, so a failed write leaves only the
  // helper and the test goes on, marked as failed.
  void Script(const std::string& name, const std::string& text) {
    ASSERT_TRUE(Fixture_WriteTree(dir.Path(), {{"debugdat/" + name + ".txt", Fixture_Text(text)}}));
  }
  // The live units of a player, in array order.
  std::vector<Unit*> UnitsOf(int player) {
    // Returns pointers into the live unit array, not copies. Dying units are left out, so a killed
    // unit counts as gone even while its slot is still marked as existing.
    std::vector<Unit*> out;
    for (uint32_t i = 0; i < gs().unitCount; ++i) {
      Unit& u = gs().units[i];
      if ((u.flags & kUnitFlagExists) && !(u.flags & kUnitFlagDying) && u.ownerNumber == player) out.push_back(&u);
    }
    return out;
  }
};

// Holds the whole flags word before and after, so a command that also disturbs another setting
// fails its row.
struct FlagCase {
  const char* line;
  int classes;
  uint16_t settingsBefore;
  uint16_t settingsAfter;
};

TEST_F(Console, SettingsSwitchesFollowTheClassGate) {
  // Rows with the same line and a different mask pin the gate. Radar works with 3, which contains
  // the cheat bit 2, and does nothing with 1; TreeDeath needs bit 4, so 7 works and 3 does not.
  // The NoShake rows show a toggle going both ways and a lookup without case.
  const FlagCase cases[] = {
      {"NoShake", 1, 0, kSettingsNoShake},
      {"noshake", 1, kSettingsNoShake, 0},
      {"ShootAll", 1, 0, kSettingsShootAll},
      {"Drop", 1, 0, kSettingsDrop},
      {"Drop 0", 1, 0, kSettingsDrop},
      {"Drop 5", 1, kSettingsDrop, 0},
      {"Clock", 1, 0, kSettingsClock},
      {"Radar", 3, 0, kSettingsRadar},
      {"Radar", 1, 0, 0},  // a cheat where cheats are not allowed
      {"DoubleShot", 3, 0, kSettingsDoubleShot},
      {"HalfShot", 3, kSettingsHalfShot, 0},
      {"TreeDeath", 7, 0, kSettingsFeatureDamage},
      {"TreeDeath", 3, 0, 0},  // a developer command without developer access
      {"SelBoxes", kAll, 0, kSettingsSelectionBoxes},
  };
  for (const FlagCase& c : cases) {
    gs().settings.flags = c.settingsBefore;
    Console_RunLine(c.line, c.classes);
    EXPECT_EQ(gs().settings.flags, c.settingsAfter) << c.line << " classes " << c.classes;
  }
}

TEST_F(Console, DeveloperAccessNeedsTheWholePassPhraseInItsCase) {
  const struct {
    const char* line;
    bool granted;
  } cases[] = {
      {"Now Wisp Tobyk Marquen Dovelt Gyrfan", true},
      {"now Wisp Tobyk Marquen Dovelt Gyrfan", true},  // the command word is looked up without case
      {"Now Wisp Tobyk Marquen Dovelt", false},
      {"Now Wisp Tobyk Marquen Dovelt Gyrfan Gyrfan", false},
      {"Now wisp Tobyk Marquen Dovelt Gyrfan", false},
      {"Now Wisp Tobyk Marquen Dovelt gyrfan", false},
      {"Now", false},
  };
  for (const auto& c : cases) {
    // Each case starts from the opposite of its expected result. A right phrase has to set the
    // bit, and a wrong one has to clear access already held, not merely fail to grant it.
    gs().settings.flags = c.granted ? 0 : kSettingsDeveloper;
    Console_RunLine(c.line, 1);
    EXPECT_EQ((gs().settings.flags & kSettingsDeveloper) != 0, c.granted) << c.line;
  }
}

TEST_F(Console, ChatClassesDependOnAccessAndCheats) {
  // The results are masks for the second argument of Console_RunLine: 1 alone, 1 + 2 with cheats
  // allowed, and 1 + 2 + 4 for a developer. Developer access brings the cheat bit with it even
  // when the game does not allow cheats.
  gs().settings.flags = 0;
  gs().loading.cheatsAllowed = 0;
  EXPECT_EQ(Console_ChatClasses(), 1);
  gs().loading.cheatsAllowed = 1;
  EXPECT_EQ(Console_ChatClasses(), 3);
  gs().settings.flags = kSettingsDeveloper;
  gs().loading.cheatsAllowed = 0;
  EXPECT_EQ(Console_ChatClasses(), 7);
}

TEST_F(Console, TheLastLineIsKeptCutAndRepeated) {
  EXPECT_EQ(Console_RunLine("", kAll), 0u);  // an empty line runs nothing, not even the default
  EXPECT_EQ(Console_RunLine(nullptr, kAll), 0u);
  EXPECT_EQ(Console_RunLine("NoShake", 1), kConsoleOrdinary);
  // A null line runs the kept line again. NoShake is a toggle, so the flags are cleared first and
  // the bit can only be on afterwards if the repeat really ran.
  gs().settings.flags = 0;
  EXPECT_EQ(Console_RunLine(nullptr, kAll), kConsoleOrdinary);
  EXPECT_EQ(gs().settings.flags, kSettingsNoShake);
  // 8 + 200 = 208 characters. One place of the buffer goes to the terminator, so kConsoleLineSize
  // - 1 characters are kept; the cut is exercised only while kConsoleLineSize is 208 or less.
  const std::string longLine = "NoShake " + std::string(200, 'x');
  Console_RunLine(longLine.c_str(), 1);
  EXPECT_EQ(std::string(Console_LastLine()), longLine.substr(0, kConsoleLineSize - 1));
}

TEST_F(Console, DisplaySwitches) {
  // SwitchAlt without an argument toggles, but with a number it sets the bit from the number's
  // parity. The last row separates the two: a toggle would turn 0 on, while the even 2 leaves it
  // off.
  const struct {
    const char* line;
    uint16_t before, after;
  } cases[] = {
      {"Shading", 0, kDisplayShading},
      {"AntiAlias", kDisplayAntiAlias, 0},
      {"Shadow", 0, kDisplayShadows},
      {"Dither", 0, kDisplayDitheredFog},
      {"TShadow", 0, kDisplayVehicleShadows},
      {"FShadow", kDisplayFeatureShadows, 0},
      {"SwitchAlt", 0, kDisplaySwitchAlt},
      {"SwitchAlt 3", 0, kDisplaySwitchAlt},  // odd: on
      {"SwitchAlt 2", kDisplaySwitchAlt, 0},  // even: off
      {"SwitchAlt 2", 0, 0},
  };
  for (const auto& c : cases) {
    gs().settings.displayOptions = c.before;
    Console_RunLine(c.line, 1);
    EXPECT_EQ(gs().settings.displayOptions, c.after) << c.line;
  }
}

TEST_F(Console, ResourceCommands) {
  Player& p0 = gs().players[0];
  Player& p1 = gs().players[1];
  p0.metal = p1.metal = 500;
  p0.energy = p1.energy = 300;
  // Storage far above the largest total expected below, 1300, so that a cap at the storage could
  // not change the results.
  p0.metalStorage = p1.metalStorage = p0.energyStorage = p1.energyStorage = 5000;
  Console_RunLine("NoMetal 1 7", 1);
  EXPECT_EQ(p1.metal, 7.0f);
  Console_RunLine("NoEnergy", 1);  // no argument: the local player, amount 0
  EXPECT_EQ(p0.energy, 0.0f);
  Console_RunLine("NoMetal 12 9", 1);  // not a player
  Console_RunLine("NoMetal -1 9", 1);
  Console_RunLine("NoMetal x 9", 1);  // not a number: slot 0 ... which is valid
  EXPECT_EQ(p0.metal, 9.0f);
  EXPECT_EQ(p1.metal, 7.0f);

  // The focus moves to player 1 while player 0 stays local, which shows that ATM pays the player
  // being viewed: 7 + 1000 metal and 300 + 1000 energy.
  gs().focusPlayer = 1;
  Console_RunLine("ATM", 2);
  EXPECT_EQ(p1.metal, 1007.0f);
  EXPECT_EQ(p1.energy, 1300.0f);
}

TEST_F(Console, GiveReadsTheResourceWithoutCase) {
  // The local player 0 gives to the remote player 2; the gift is booked as its production.
  ResourceAccount accounts[3];
  // The giver is checked through its stock, 500 - 100 = 400, and the remote receiver through its
  // account, so the accounts must be attached and initialised before the first gift.
  for (int i = 0; i < 3; ++i) {
    gs().players[i].account = &accounts[i];
    Economy_InitAccount(&accounts[i], i);
    gs().players[i].metal = 500;
    gs().players[i].energy = 300;
  }
  Player& p0 = gs().players[0];
  Console_RunLine("Give 2 100 Metal", 1);
  EXPECT_EQ(p0.metal, 400.0f);
  EXPECT_EQ(accounts[2].metal.produced, 100.0f);
  Console_RunLine("give 2 50 ENERGY", 1);
  EXPECT_EQ(p0.energy, 250.0f);
  EXPECT_EQ(accounts[2].energy.produced, 50.0f);
  // An unknown resource, a player number too high or negative, and missing arguments. Nothing may
  // be taken from the giver in these cases, so both stocks keep their earlier values.
  for (const char* bad : {"Give 2 100 gold", "Give 11 100 metal", "Give", "Give 2 100", "Give -3 100 metal"})
    Console_RunLine(bad, 1);
  EXPECT_EQ(p0.metal, 400.0f);
  EXPECT_EQ(p0.energy, 250.0f);
  // The accounts live on this function's stack while the players outlast it, so the pointers are
  // dropped before returning.
  for (int i = 0; i < 3; ++i) gs().players[i].account = nullptr;
}

TEST_F(Console, ViewAndControlTakeOnlyValidPlayers) {
  gs().players[2].playerNumber = 10;  // no colour: not a valid player
  const struct {
    const char* line;
    int classes;
    uint8_t local, focus;
  } cases[] = {
      {"View 1", 2, 0, 1},     {"View 2", 2, 0, 0},    {"View 9", 2, 0, 0},
      {"View", 2, 0, 0},       {"View 1", 1, 0, 0},    {"Control 1", 4, 1, 1},
      {"Control 300", 4, 0, 0}, {"Control -5", 4, 0, 0},
  };
  for (const auto& c : cases) {
    // Both numbers go back to 0 for each row, since an accepted View or Control would otherwise
    // carry over. View moves the focus alone; Control moves the local player and the focus
    // together.
    gs().localPlayer = gs().focusPlayer = 0;
    Console_RunLine(c.line, c.classes);
    EXPECT_EQ(gs().localPlayer, c.local) << c.line;
    EXPECT_EQ(gs().focusPlayer, c.focus) << c.line;
  }
}

TEST_F(Console, WinAndLose) {
  world.Place(0, kAlphaCmdr, 100, 100);
  world.Place(1, kCrimsonCmdr, 300, 100);
  gs().gameFlags = 0;
  Console_RunLine("IWin", 4);
  EXPECT_TRUE(UnitsOf(1).empty());
  EXPECT_EQ(UnitsOf(0).size(), 1u);
  EXPECT_EQ(gs().gameFlags, kGameFlagWon | kGameFlagWonToo | kGameFlagGameOver);

  // Starts from a won game so that ILose has to remove the won flag as well as set its own; the
  // check below compares the whole word.
  gs().gameFlags = kGameFlagWon;
  Console_RunLine("ILose", 4);  // the local player's side is 0
  EXPECT_TRUE(UnitsOf(0).empty());
  EXPECT_EQ(gs().gameFlags, kGameFlagLost | kGameFlagGameOver);
}

TEST_F(Console, KillAllOrOnePlayer) {
  world.Place(0, kAlphaCmdr, 100, 100);
  world.Place(1, kCrimsonCmdr, 300, 100);
  world.Place(1, kCrimsonCmdr, 400, 100);
  Console_RunLine("Kill 1", 4);
  EXPECT_TRUE(UnitsOf(1).empty());
  EXPECT_EQ(UnitsOf(0).size(), 1u);
  // A bad number must not be treated like a missing one, because Kill without an argument removes
  // the units of every player.
  Console_RunLine("Kill 99", 4);  // no such player: nothing
  EXPECT_EQ(UnitsOf(0).size(), 1u);
  Console_RunLine("Kill", 4);
  EXPECT_TRUE(UnitsOf(0).empty());
}

TEST_F(Console, AWordMatchingTypesSpawnsThemSideBySide) {
  // ALPHACMDR at x 100; x moves on by its width 32 and the gap 32 to 164; ALPHATANK's left extent
  // of -16 moves it to 180.
  EXPECT_EQ(Console_RunLine("alpha* 1", 4), kConsoleDeveloper);
  std::vector<Unit*> units = UnitsOf(1);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0]->typeIndex, kAlphaCmdr);
  EXPECT_EQ(units[0]->position.x, 100 * kPx);
  EXPECT_EQ(units[1]->typeIndex, kAlphaTank);
  EXPECT_EQ(units[1]->position.x, 180 * kPx);
  EXPECT_EQ(units[1]->position.z, 200 * kPx);

  Console_RunLine("CRIMSONCMDR", 4);  // default player 0
  ASSERT_EQ(UnitsOf(0).size(), 1u);
  EXPECT_EQ(UnitsOf(0)[0]->typeIndex, kCrimsonCmdr);

  // Three refusals in a row: the mask lacks the developer bit, the owner is out of range, and the
  // word matches neither a type nor a script. Player 0 still has the single unit from before.
  Console_RunLine("CRIMSONCMDR", 3);  // the default handler is a developer command
  Console_RunLine("CRIMSONCMDR 10", 4);  // not a player
  Console_RunLine("Nothing?", 4);   // no type, no script
  EXPECT_EQ(UnitsOf(0).size(), 1u);
}

TEST_F(Console, SpawningWrapsAtTheScrollLimit) {
  // The limit is 1024 - 32 = 992 pixels: after a unit at 960 x reaches 1024 and the row moves.
  gs().selection.orderPoint = {960 * kPx, 10 * kPx, 200 * kPx};
  Console_RunLine("ALPHA* 0", 4);
  std::vector<Unit*> units = UnitsOf(0);
  ASSERT_EQ(units.size(), 2u);
  // The new row starts at x 160, and the tank's left extent of -16 pushes it on to 176. The row
  // itself moves down by 160, from z 200 to 360.
  EXPECT_EQ(units[1]->position.x, (160 + 16) * kPx);
  EXPECT_EQ(units[1]->position.z, 360 * kPx);
}

TEST_F(Console, ScriptsRunWithTheCallingArgumentsAndKeepTheSpawnPoint) {
  // With "army 5 1" the script runs "Move 5 0" and "ALPHACMDR 1". The move is in cells, so the
  // unit of player 1 appears at 100 + 5 * 16 = 180 pixels, and the spawn point is back at 100 once
  // the script ends.
  Script("army", "Move %1 0\nALPHACMDR %2\nNoShake\n");
  gs().settings.flags = 0;
  Console_RunLine("army 5 1", 4);
  std::vector<Unit*> units = UnitsOf(1);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0]->position.x, (100 + 5 * 16) * kPx);
  EXPECT_EQ(gs().selection.orderPoint.x, 100 * kPx);
  // NoShake is an ordinary command and still runs here, although the calling line carried only the
  // developer class.
  EXPECT_EQ(gs().settings.flags, kSettingsNoShake);
}

TEST_F(Console, IncludeRunsTheScriptNamedByItsWord) {
  Script("Include", "NoShake\n");
  gs().settings.flags = 0;
  // The argument does not choose the file: Include.txt runs, and no script called "whatever"
  // exists that could set the flag instead.
  Console_RunLine("Include whatever", 4);
  EXPECT_EQ(gs().settings.flags, kSettingsNoShake);
}

TEST_F(Console, ScriptsThatRunThemselvesStop) {
  // ATM stands before the nested call, so each level pays 1000 on its way in and the final metal
  // counts the depth reached. Without a limit the script would call itself without end.
  Script("loop", "ATM\nloop\n");
  gs().players[0].metal = 0;
  Console_RunLine("loop", 4);
  // Eight nested runs, 1000 metal each.
  EXPECT_EQ(gs().players[0].metal, 8000.0f);
}

TEST_F(Console, ScriptNamesMustBePlain) {
  // This file lies in the content root, one level above debugdat, where a name like ../secret
  // would lead if it were simply joined to the script folder. Running it would show in the
  // settings flags.
  ASSERT_TRUE(Fixture_WriteTree(dir.Path(), {{"secret.txt", Fixture_Text("NoShake\n")}}));
  gs().settings.flags = 0;
  for (const char* line : {"..\\secret", "../secret", "debugdat/../../secret", "/secret"}) Console_RunLine(line, 4);
  EXPECT_EQ(gs().settings.flags, 0);
}

TEST_F(Console, MapCommands) {
  MapState& map = gs().map;
  // Edge subtracts margins in pixels from the map size. Without arguments they are 32 and 128,
  // giving 1024 - 32 = 992 for x.
  Console_RunLine("Edge", 4);
  EXPECT_EQ(map.cameraLimitX, 1024 - 32);
  EXPECT_EQ(map.cameraLimitY, map.heightPixels - 128);
  Console_RunLine("Edge 100 200", 4);
  EXPECT_EQ(map.cameraLimitX, 1024 - 100);
  EXPECT_EQ(map.cameraLimitY, map.heightPixels - 200);
  Console_RunLine("SeaLevel 40", 4);
  EXPECT_EQ(map.seaLevel, 40);
  // Starts at 5 to tell the outcomes apart: 101 is above the range and sets the rate to 0, neither
  // keeping 5 nor clamping to 100.
  gs().settings.sendErrorRate = 5;
  Console_RunLine("Senderror 101", 4);
  EXPECT_EQ(gs().settings.sendErrorRate, 0);
  Console_RunLine("Senderror 30", 4);
  EXPECT_EQ(gs().settings.sendErrorRate, 30);
  Console_RunLine("Senderror 30 1", 4);  // two arguments: nothing
  Console_RunLine("Senderror", 4);
  EXPECT_EQ(gs().settings.sendErrorRate, 30);
}

TEST_F(Console, SelectableMarksEveryUnit) {
  Unit* a = world.Place(0, kAlphaCmdr, 100, 100);
  Unit* b = world.Place(1, kCrimsonCmdr, 300, 100);
  a->flags &= ~kUnitFlagSelectable;
  b->flags &= ~kUnitFlagSelectable;
  Console_RunLine("Selectable", 1);
  EXPECT_TRUE(a->flags & kUnitFlagSelectable);
  EXPECT_TRUE(b->flags & kUnitFlagSelectable);
}

TEST_F(Console, AiSwapsTheController) {
  // Computer becomes human and human becomes computer. A remote player also becomes human, so for
  // that one a second call would not bring the old controller back.
  Console_RunLine("AI 1", 4);
  EXPECT_EQ(gs().players[1].controller, kControllerHuman);
  Console_RunLine("AI", 4);  // the local player
  EXPECT_EQ(gs().players[0].controller, kControllerComputer);
  Console_RunLine("AI 2", 4);  // remote: becomes human
  EXPECT_EQ(gs().players[2].controller, kControllerHuman);
}

TEST_F(Console, SoundLightAndPictureOptions) {
  AudioManager audio;
  gs().header.audioManager = &audio;
  Console_RunLine("Sound3D", 1);
  EXPECT_EQ(audio.Is3DSoundEnabled(), 1);
  Console_RunLine("Sound3D", 1);
  EXPECT_EQ(audio.Is3DSoundEnabled(), 0);
  Console_RunLine("MusicMode 3", 1);
  EXPECT_EQ(audio.GetMusicMood(), 3);
  // Detaches the manager before the next two lines, which must cope with there being none, and
  // before the local object goes out of scope.
  gs().header.audioManager = nullptr;
  Console_RunLine("Sound3D", 1);  // no audio: nothing
  Console_RunLine("MusicMode 1", 1);

  Console_RunLine("Gamma 12", 1);
  EXPECT_EQ(gs().settings.gamma, 12);
  Console_RunLine("Light 50 -20 100", 1);  // hundredths
  EXPECT_FLOAT_EQ(ObjDraw_GetLightVector()[0], 0.5f);
  EXPECT_FLOAT_EQ(ObjDraw_GetLightVector()[1], -0.2f);
  EXPECT_FLOAT_EQ(ObjDraw_GetLightVector()[2], 1.0f);
  // Replaces the vector set above, so the test does not leave 0.5, -0.2, 1.0 behind as the light
  // for whatever draws next.
  ObjDraw_SetLightVector(-80, 100, 25);

  gs().profiler.showFlag = 0;
  Console_RunLine("Profile", 4);
  EXPECT_EQ(gs().profiler.showFlag, 1);
  Console_RunLine("Profile", 1);  // a developer command
  EXPECT_EQ(gs().profiler.showFlag, 1);
}

TEST_F(Console, SightSwitches) {
  MapState& map = gs().map;
  // NowISee clears mapping and line of sight together and leaves the sight type alone. LOSType is
  // the ordinary command here; the last row shows LOS refused without the cheat bit.
  const struct {
    const char* line;
    int classes;
    uint16_t before, after;
  } cases[] = {
      {"LOSType", 1, 0, kMapFlagSightType},
      {"LOS", 2, kMapFlagLineOfSight, 0},
      {"Mapping", 2, 0, kMapFlagMapping},
      {"NowISee", 2, kMapFlagMapping | kMapFlagLineOfSight | kMapFlagSightType, kMapFlagSightType},
      {"LOS", 1, 0, 0},
  };
  for (const auto& c : cases) {
    map.flags = c.before;
    Console_RunLine(c.line, c.classes);
    // Other bits of the map flags are masked out, so only the three sight switches decide the
    // result.
    EXPECT_EQ(map.flags & (kMapFlagMapping | kMapFlagLineOfSight | kMapFlagSightType), c.after) << c.line;
  }
}

TEST_F(Console, FeaturesPlacedAndRemovedAtTheCursor) {
  ASSERT_TRUE(Fixture_WriteTree(dir.Path(), {{"features/world.vks", Fixture_Text(Fixture_FeatureVks({Fixture_PlainFeature("rock")}))}}));
  // The definitions come from the file just written, and a type can be loaded by name only after
  // them. The index it returns is what the map cell should hold later.
  Feature_LoadDefinitions();
  const int rock = Feature_LoadType("rock");
  ASSERT_NE(rock, kFeatureNone);
  // The cursor at (100, 200) pixels: cell (6, 12).
  PlotCell* cell = Map_GetPlotCell(6, 12);
  Console_RunLine("Feature nosuch", 4);
  Console_RunLine("Feature", 4);
  EXPECT_EQ(Feature_GetIndexAtCell(cell), -1);
  Console_RunLine("Feature rock", 4);
  EXPECT_EQ(Feature_GetIndexAtCell(cell), rock);

  gs().viewMouse.featureUnderCursor = 0xfffb;  // no feature under the cursor: nothing
  Console_RunLine("BurnOne", 4);
  EXPECT_EQ(Feature_GetIndexAtCell(cell), rock);
  // The feature under the cursor is set by hand, as no mouse handling runs in the test. BurnOne
  // needs it to name a feature before it removes the one at the cell.
  gs().viewMouse.featureUnderCursor = uint16_t(rock);
  Console_RunLine("BurnOne", 4);
  EXPECT_EQ(Feature_GetIndexAtCell(cell), -1);

  Console_RunLine("Feature rock", 4);
  Console_RunLine("BurnAll", 4);
  EXPECT_EQ(Feature_GetIndexAtCell(cell), -1);
  Feature_FreeDefinitions();
}

TEST_F(Console, ShareThresholdsAreCappedAtTheStorageButReportTheTypedValue) {
  Player& p = gs().players[0];
  p.metalStorage = 1000;
  p.energyStorage = 4000;
  p.metalShareThreshold = p.energyShareThreshold = 0;
  gs().settings.textLines = 5;
  Console_RunLine("SetShareMetal 500", 1);  // not a network game: nothing
  EXPECT_EQ(p.metalShareThreshold, 0.0f);

  gs().networkFlags |= kNetFlagNetworkGame;
  // The head is the slot the next message will fill. Taking it before the command lets the test
  // find the new text there, and a head that has not moved means nothing was logged.
  const uint16_t head = gs().messages.head;
  Console_RunLine("SetShareMetal 2500", 1);
  // The typed 2500 is cut to the storage of 1000, yet the message below repeats 2500. The energy
  // value 300 is under its storage of 4000 and is kept as typed.
  EXPECT_EQ(p.metalShareThreshold, 1000.0f);
  ASSERT_NE(gs().messages.head, head);
  EXPECT_STREQ(gs().messages.entries[head].text, "OK.  Will share metal if above 2500");
  Console_RunLine("SetShareEnergy 300", 1);
  EXPECT_EQ(p.energyShareThreshold, 300.0f);
  EXPECT_STREQ(gs().messages.entries[(head + 1) % kMessageRingSize].text, "OK.  Will share energy if above 300");
  gs().networkFlags = 0;
}

TEST_F(Console, SearchSettings) {
  Console_RunLine("Search 500", 4);  // no search yet: nothing
  Path_CreateSearch();
  PathSearch* search = gs().movement.pathSearch;
  ASSERT_NE(search, nullptr);
  Console_RunLine("Search 500", 4);
  EXPECT_EQ(search->budget, 500);
  // Only the budget was given, so the weight must still be its default.
  EXPECT_EQ(search->baseWeight, kPathBaseWeight);
  Console_RunLine("Search 0 2.5", 4);  // a zero budget keeps the old one; 2.5 is 0x28000
  EXPECT_EQ(search->budget, 500);
  EXPECT_EQ(search->baseWeight, 0x28000);
  // The weight is 16.16 fixed point, and 1e30 times 65536 is far beyond int32_t. It saturates at
  // INT32_MAX, since a plain conversion of such a value is undefined in C++; the budget of 7 is
  // still taken.
  Console_RunLine("Search 7 1e30", 4);
  EXPECT_EQ(search->budget, 7);
  EXPECT_EQ(search->baseWeight, INT32_MAX);
  Path_DestroySearch();
}

TEST_F(Console, SaveTakesPlainNamesOnly) {
  // Saves go to user/savegame, so ../escape would land in user, the first of the two places
  // checked below. Separators and a missing name are refused, and only the plain name produces a
  // file.
  for (const char* line : {"Save ..\\escape", "Save ../escape", "Save", "Save /tmp/escape"}) Console_RunLine(line, 4);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/user/escape.sav"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/escape.sav"));
  Console_RunLine("Save quick", 4);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/user/savegame/quick.sav"));
}

TEST_F(Console, LogoTakesANumberBelowTheLogoCountAndAValidPlayer) {
  AnmSequence logos{};
  // Four frames allow logos 0 to 3, so 3 is the highest accepted value and 4 the first refused.
  logos.frameCount = 4;
  gs().gameData.sides.logoSequence = &logos;
  gs().settings.textLines = 5;
  gs().players[1].info[kNetInfoLogo] = 1;
  Console_RunLine("Logo 3 1", 1);
  EXPECT_EQ(gs().players[1].info[kNetInfoLogo], 3);
  for (const char* bad : {"Logo 4 1", "Logo -1 1", "Logo 2 10", "Logo 2", "Logo"}) {
    // Read again on each pass, because every refused line has to log its own message and so moves
    // the head.
    const uint16_t head = gs().messages.head;
    Console_RunLine(bad, 1);
    EXPECT_EQ(gs().players[1].info[kNetInfoLogo], 3) << bad;
    ASSERT_NE(gs().messages.head, head) << bad;
    EXPECT_STREQ(gs().messages.entries[head].text, "Invalid logo setting") << bad;
  }
  gs().gameData.sides.logoSequence = nullptr;
}

TEST_F(Console, OptionNumbers) {
  Console_RunLine("ScrollSpeed 7", 1);
  EXPECT_EQ(gs().scrollspeed, 7);
  Console_RunLine("IFace 1", 1);
  EXPECT_EQ(gs().settings.interfaceType, 1);
  // A missing number reads as 0 here, which undoes the 1 above. ScreenChat without a number
  // behaves differently and goes from 0 to 1.
  Console_RunLine("IFace", 1);
  EXPECT_EQ(gs().settings.interfaceType, 0);
  gs().settings.screenChat = 0;
  Console_RunLine("ScreenChat", 1);
  EXPECT_EQ(gs().settings.screenChat, 1);
}

TEST_F(Console, ReloadRemovesTheUnitsOfThatTypeOnly) {
  world.Place(0, kAlphaCmdr, 100, 100);
  world.Place(0, kAlphaTank, 200, 100);
  world.Place(1, kAlphaTank, 300, 100);
  Console_RunLine("Reload nosuch", 4);
  Console_RunLine("Reload", 4);
  EXPECT_EQ(UnitsOf(0).size() + UnitsOf(1).size(), 3u);
  // The name matches without case, and tanks of both players go while the commander of player 0
  // stays. The two lines before it, with an unknown name and with none, leave the three units in
  // place.
  Console_RunLine("Reload alphatank", 4);  // no definition file: the type stays as it was
  ASSERT_EQ(UnitsOf(0).size(), 1u);
  EXPECT_EQ(UnitsOf(0)[0]->typeIndex, kAlphaCmdr);
  EXPECT_TRUE(UnitsOf(1).empty());
}

TEST_F(Console, FilmFolderAndSpeed) {
  const struct {
    const char* line;
    const char* dir;
  } cases[] = {{"Film shots\\", "shots"}, {"Film out/films/", "out/films"}, {"Film plain", "plain"}, {"Film", "plain"}};
  // The rows run in order and depend on it: a trailing slash of either kind is dropped, and the
  // bare Film keeps the folder set by the row before.
  for (const auto& c : cases) {
    Console_RunLine(c.line, 4);
    EXPECT_STREQ(gs().imageOutputDir, c.dir) << c.line;
  }
  gs().movieOutputRate = 15;
  Console_RunLine("FilmSpeed 0", 4);
  Console_RunLine("FilmSpeed -3", 4);
  EXPECT_EQ(gs().movieOutputRate, 15);
  Console_RunLine("FilmSpeed 24", 4);
  EXPECT_EQ(gs().movieOutputRate, 24);
  // Both were stored with the options.
  std::snprintf(gs().imageOutputDir, sizeof gs().imageOutputDir, "other");
  // Both values are overwritten in memory, so the load can only bring back "plain" and 24 from the
  // registry store, where the commands themselves must have put them.
  gs().movieOutputRate = 1;
  Settings_Load();
  EXPECT_STREQ(gs().imageOutputDir, "plain");
  EXPECT_EQ(gs().movieOutputRate, 24);
}

TEST_F(Console, MeteorShowersAndStrikes) {
  MeteorState& m = gs().meteor;
  m.usable = 1;
  m.enabled = 0;
  // With a number Meteor switches the showers on or off through enabled; without one it starts a
  // strike, seen in active.
  Console_RunLine("Meteor 1", 2);
  EXPECT_EQ(m.enabled, 1);
  Console_RunLine("Meteor 0", 2);
  EXPECT_EQ(m.enabled, 0);
  m.active = 0;
  Console_RunLine("Meteor", 1);  // a cheat
  EXPECT_EQ(m.active, 0);
  Console_RunLine("Meteor", 2);
  EXPECT_EQ(m.active, 1);
}

TEST_F(Console, KillDisarmsTheConditions) {
  ConditionManager* conditions = Fixture_NewConditions();
  ASSERT_NE(conditions, nullptr);
  gs().conditions = conditions;
  world.Place(1, kCrimsonCmdr, 300, 100);
  Console_RunLine("Kill 1", 4);
  EXPECT_EQ(conditions->armed, 0);
  // The test owns the manager. Its conditions are freed first, then the object, and the global
  // pointer is cleared because the fixture's world is still alive after this body.
  Condition_FreeAll(conditions);
  delete conditions;
  gs().conditions = nullptr;
}

}  // namespace

namespace {

TEST_F(Console, SharingSwitchesToggleTheLocalPlayersBitsInANetworkGameOnly) {
  std::vector<uint8_t> info(kPlayerNetInfoSize, 0);
  Player& p = gs().players[gs().localPlayer];
  uint8_t* const saved = p.info;
  // Swaps in a zeroed block so that the flags start from a known 0. The block is a local vector,
  // so the player's own pointer is put back at the end.
  p.info = info.data();
  // The flags are 16 bits stored low byte first in the info block. They are read byte by byte, so
  // neither alignment nor the machine's byte order matters.
  auto flags = [&] { return uint16_t(info[kNetInfoFlags] | info[kNetInfoFlags + 1] << 8); };
  Console_RunLine("ShareMetal", 1);
  EXPECT_EQ(flags(), 0);

  gs().networkFlags |= kNetFlagNetworkGame;
  // The rows build on each other: 0x02, then 0x04, 0x20 and 0x40 are added to reach 0x66, and the
  // second ShareMetal takes 0x02 out again, leaving 0x64.
  const struct {
    const char* line;
    uint16_t after;
    const char* message;
  } cases[] = {
      {"ShareMetal", 0x02, "Toggled ShareMetal to: ON"},
      {"ShareEnergy", 0x06, "Toggled ShareEnergy to: ON"},
      {"ShareMapping", 0x26, "Toggled ShareMapping to: ON"},
      {"ShareRadar", 0x66, "Toggled ShareRadar to: ON"},
      {"ShareMetal", 0x64, "Toggled ShareMetal to: OFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const uint16_t head = gs().messages.head;
    Console_RunLine(c.line, 1);
    EXPECT_EQ(flags(), c.after);
    EXPECT_STREQ(gs().messages.entries[head].text, c.message);
  }
  // Every bit flips, each with its own message: metal on, the other three off.
  const uint16_t head = gs().messages.head;
  // Flipping the four bits is 0x64 ^ 0x66 = 0x02. Four messages follow in the order of the rows
  // above, so radar's is three slots after metal's, wrapped at the ring size.
  Console_RunLine("ShareAll", 1);
  EXPECT_EQ(flags(), 0x02);
  EXPECT_STREQ(gs().messages.entries[head].text, "Toggled ShareMetal to: ON");
  EXPECT_STREQ(gs().messages.entries[(head + 3) % kMessageRingSize].text, "Toggled ShareRadar to: OFF");
  gs().networkFlags = 0;
  p.info = saved;
}

TEST_F(Console, CompressionIsANetworkSwitchAndTheDisplaySwitchesToggle) {
  gs().netContext.compressionOff = 0;
  Console_RunLine("Compression", 1);
  EXPECT_EQ(gs().netContext.compressionOff, 0);  // not a network game
  gs().networkFlags |= kNetFlagNetworkGame;
  uint16_t head = gs().messages.head;
  Console_RunLine("Compression", 1);
  // The field records that compression is off, so 1 goes with the message "turned OFF" and 0 with
  // "turned ON".
  EXPECT_EQ(gs().netContext.compressionOff, 1);
  EXPECT_STREQ(gs().messages.entries[head].text, "Ok.  Outgoing packet compression turned OFF");
  head = gs().messages.head;
  Console_RunLine("Compression", 1);
  EXPECT_EQ(gs().netContext.compressionOff, 0);
  EXPECT_STREQ(gs().messages.entries[head].text, "Ok.  Outgoing packet compression turned ON");
  gs().networkFlags = 0;

  // The starting values are not fixed, so they are saved and the switches are checked against
  // their negation.
  const uint8_t bps = gs().view.trafficRates, ranges = gs().selection.showRanges;
  const bool sing = Sound_GetBackEndChoice().sing;
  Console_RunLine("BPS", 1);
  Console_RunLine("ShowRanges", 1);
  Console_RunLine("Sing", 1);
  EXPECT_EQ(gs().view.trafficRates, !bps);
  EXPECT_EQ(gs().selection.showRanges, !ranges);
  EXPECT_EQ(Sound_GetBackEndChoice().sing, !sing);
  // Sing belongs to the sound back end's choice, not to GameState, so a second toggle puts it back
  // as it was found.
  Console_RunLine("Sing", 1);
  EXPECT_EQ(Sound_GetBackEndChoice().sing, sing);
}

TEST_F(Console, BigBrotherStartsTheTourAtOnceAndStopsIt) {
  UnitArray& a = gs().unitArray;
  a.flags &= ~kUnitArrayBigBrother;
  // An arbitrary leftover count. The command must replace it with 1, so that the tour does not
  // first wait out the rest of an old countdown.
  a.bigBrotherCountdown = 77;
  Console_RunLine("BigBrother", 1);
  EXPECT_TRUE(a.flags & kUnitArrayBigBrother);
  EXPECT_EQ(a.bigBrotherCountdown, 1);
  Console_RunLine("BigBrother", 1);
  EXPECT_FALSE(a.flags & kUnitArrayBigBrother);
}

TEST_F(Console, AssignGivesTheNamedMissionToTheSelectedUnits) {
  Unit* tank = world.Place(0, kAlphaTank, 300, 300);
  Unit* other = world.Place(0, kAlphaTank, 400, 300);
  ASSERT_TRUE(tank && other);
  tank->flags |= kUnitFlagSelected;
  // Registered types outlast a single test, so they are added only when the table is still empty.
  // Mission_FindType gives 0 for an unknown name, which is why 0 is ruled out below.
  if (Mission_TypeCount() == 0) Mission_RegisterTypes();
  const uint8_t stop = Mission_FindType("Stop");
  ASSERT_NE(stop, 0);
  Console_RunLine("Assign NoSuchOrder", 4);
  Console_RunLine("Assign Stop", 1);  // a developer command
  EXPECT_EQ(Mission_FindOfType(tank, stop), nullptr);
  Console_RunLine("Assign Stop", 4);
  EXPECT_NE(Mission_FindOfType(tank, stop), nullptr);
  EXPECT_EQ(Mission_FindOfType(other, stop), nullptr);
}

TEST_F(Console, DebugBreakWithoutADebuggerLeavesTheProgramRunning) {
  // Developer access and the debug keys are both on, so neither can be the reason that nothing
  // happens. Reaching the end is the whole check: an unhandled breakpoint would end the test
  // program.
  gs().settings.flags |= kSettingsDeveloper;
  gs().gameFlags |= kGameFlagDebugKeys;
  Console_RunLine("DebugBreak", 4);  // no debugger traces the tests: nothing happens
  Console_RunLine("DebugBreak 2", 4);
  gs().gameFlags &= uint16_t(~kGameFlagDebugKeys);
  gs().settings.flags &= uint16_t(~kSettingsDeveloper);
  SUCCEED();
}

}  // namespace
