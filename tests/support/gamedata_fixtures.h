// Game data files for the tests and the demo data: palettes, the fixed ANM sets, the version,
// side data and sound documents, and one whole data tree that the game initialisation loads.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/palette.h"
#include "tests/support/archive_builder.h"

// A PAL file: 256 x {r, g, b, 0}.
FixtureBytes Fixture_Pal1024(const std::vector<PaletteEntry>& palette);

// An ANM file of plain one-colour sequences.
struct SolidSequence {
  std::string name;
  int frames = 1;
  uint16_t width = 2;
  uint16_t height = 2;
  uint8_t colour = 1;  // frame f is filled with colour + f
  bool loop = true;
  int edge = 0;  // above 0: only a border this wide is filled, the middle is transparent (0)
};
FixtureBytes Fixture_SolidAnm(const std::vector<SolidSequence>& sequences);

// The sequence names of the common ANM files, file by file ("fx", "igtitles", "vismasks",
// "fog", "cursors"); "fx" lists "plasmasm" once.
const std::vector<std::pair<std::string, std::vector<std::string>>>& Fixture_CommonAnmNames();
// anims\<file>.ANM for each common file with every named sequence (each looping, one frame),
// leaving out the sequences named in omit.
std::vector<FixtureFile> Fixture_CommonAnmSet(const std::vector<std::string>& omit = {});
// A side interface ANM with "PANELTOP", "PANELSIDE" and "PANELBOT".
FixtureBytes Fixture_SidePanelAnm();
// textures\logos.ANM: "32xlogos" with one frame per player colour.
FixtureBytes Fixture_LogoAnm(int frames = 10);

// gamedata\version.vks: block "Version" with "YKTVersion".
std::string Fixture_VersionVks(const std::string& version);

// One side block of gamedata\sidedata.vks. Rectangle i of the side numbered n reads
// {100 n + 4 i, 100 n + 4 i + 1, 100 n + 4 i + 2, 100 n + 4 i + 3}.
struct SideDesc {
  int number = 0;
  std::string name = "Demo";
  std::string nameprefix = "DM";
  std::string commander = "DEMOBUILDER";
  std::string font;  // no key when empty
  int energycolor = 0;
  int metalcolor = 0;
  std::string intanm;             // no key when empty
  std::vector<std::string> omit;  // rectangle sub-blocks left out
  std::vector<std::array<int, 4>> rects;  // when all 30 are given, these instead of the pattern
};
// The value rectangle i of side n carries in its field f (0 x1, 1 y1, 2 x2, 3 y2).
constexpr int Fixture_SideRectValue(int n, int i, int f) { return 100 * n + 4 * i + f; }
// The whole document: "GENERAL" with "baseheight" (none when baseHeight is 0), then the sides.
std::string Fixture_SideDataVks(int baseHeight, const std::vector<SideDesc>& sides);

// gamedata\allsound.vks: one block per {name, file}; an empty file leaves out "sound".
std::string Fixture_AllSoundVks(const std::vector<std::pair<std::string, std::string>>& sounds);
// gamedata\sound.vks: one block per category with its keys in order.
struct SoundCategoryDesc {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};
std::string Fixture_SoundVks(const std::vector<SoundCategoryDesc>& categories);

// The palette of the data tree: entry i is {i, 255 - i, i / 2, 0}.
std::vector<PaletteEntry> Fixture_TreePalette();
// Every file the game initialisation reads: version, side data with one side whose interface
// ANM is anims\dmintf.ANM, sounds, palettes\PALETTE.PAL, the two game fonts, the common ANM
// set and textures\logos.ANM.
std::vector<FixtureFile> Fixture_GameDataTree();
