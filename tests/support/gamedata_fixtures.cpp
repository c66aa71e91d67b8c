/*
 * Assembles game data in memory, as file bytes or document text, and leaves writing it to disk to
 * the caller. Pictures go from SolidSequence through Fixture_SolidAnm to BuildAnmFile, while
 * documents are built by a VksWriter with each Open matched by a Close. Fixture_GameDataTree joins
 * both kinds with the fonts into a list of paths and contents. The calls share no state but the
 * constant table of sequence names.
 */
#include "tests/support/gamedata_fixtures.h"

#include <algorithm>

#include "tests/support/anm_builder.h"
#include "tests/support/font_builder.h"
#include "tests/support/vks_text.h"
#include "world/sides.h"


namespace {

bool Omitted(const std::vector<std::string>& omit, const std::string& name) {
  return std::find(omit.begin(), omit.end(), name) != omit.end();
}

}  // namespace

FixtureBytes Fixture_Pal1024(const std::vector<PaletteEntry>& palette) {
  // The zero fill supplies the fourth byte of each entry and leaves the entries past a short
  // palette black. Entries past 256 are ignored, so the size is 1024 bytes for any input.
  FixtureBytes out(1024, 0);
  for (size_t i = 0; i < 256 && i < palette.size(); ++i) {
    out[4 * i] = palette[i].red;
    out[4 * i + 1] = palette[i].green;
    out[4 * i + 2] = palette[i].blue;
  }
  return out;
}

FixtureBytes Fixture_SolidAnm(const std::vector<SolidSequence>& sequences) {
  std::vector<AnmSequenceDesc> descs;
  for (const SolidSequence& s : sequences) {
    AnmSequenceDesc d;
    d.name = s.name;
    d.loop = s.loop;
    for (int f = 0; f < s.frames; ++f) {
      // The sum wraps at 8 bits: colour 255 gives frame 1 the value 0, which is the transparent
      // one, so colour + frames - 1 should stay within 255.
      const uint8_t colour = uint8_t(s.colour + f);
      const int w = s.width, h = s.height, e = s.edge;
      // With w = 8 and e = 2 the columns 0, 1, 6 and 7 are border. An edge of 0 or less, or one of
      // at least half the width or height, fills the whole frame.
      auto inBorder = [w, h, e](int x, int y) { return e <= 0 || x < e || y < e || x >= w - e || y >= h - e; };
      d.frames.push_back(MakeFrameDesc(s.width, s.height, 0, [&](int x, int y) { return inBorder(x, y) ? colour : 0; }));
      // One duration goes in for each frame, so the two lists stay the same length.
      d.durations.push_back(2);
    }
    descs.push_back(std::move(d));
  }
  return BuildAnmFile(descs);
}

// The table is built on the first call and lives until the process ends, so callers may keep the
// reference. Its order decides the colours in Fixture_CommonAnmSet.
const std::vector<std::pair<std::string, std::vector<std::string>>>& Fixture_CommonAnmNames() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> names = {
      {"fx",
       {"cannonshell", "plasmasm", "plasmamd", "ultrashell", "smoke 1", "smoke 2", "fire1", "alfboom1", "radlogo",
        "radlogohigh", "nuclogo", "h2oboom2", "lavasplash", "flamestream", "explosion", "explode2", "explode3",
        "explode4", "explode5", "nuke1", "shadow"}},
      {"igtitles", {"igvictory", "igdefeat", "igpaused"}},
      {"vismasks", {"vismask"}},
      {"fog", {"Black1", "Black2", "Black3", "Black4", "Gray1", "Gray2", "Gray3", "Gray4"}},
      {"cursors",
       {"cursorattack", "cursorairstrike", "cursortoofar", "cursorcapture", "cursordefend", "cursorrepair",
        "cursorpatrol", "cursorpickup", "cursorteleport", "cursorrevive", "cursorreclamate", "cursorload",
        "cursorunload", "cursormove", "cursorselect", "cursorfindsite", "cursorred", "cursorgrn", "cursornormal",
        "cursorhourglass", "pathicon"}},
  };
  return names;
}

std::vector<FixtureFile> Fixture_CommonAnmSet(const std::vector<std::string>& omit) {
  std::vector<FixtureFile> files;
  for (const auto& [file, names] : Fixture_CommonAnmNames()) {
    std::vector<SolidSequence> sequences;
    uint8_t colour = 1;
    for (const std::string& name : names) {
      if (!Omitted(omit, name)) sequences.push_back({name, 1, 2, 2, colour, true});
      // The colour advances for an omitted name too, so leaving one out does not recolour the
      // rest: without "plasmasm" (2), "plasmamd" is still 3. Each file starts again at 1.
      ++colour;
    }
    // A file is listed even when omit has emptied it of sequences.
    files.push_back({"anims\\" + file + ".ANM", Fixture_SolidAnm(sequences)});
  }
  return files;
}

FixtureBytes Fixture_SidePanelAnm() {
  return Fixture_SolidAnm({{"PANELTOP", 1, 8, 2, 10}, {"PANELSIDE", 1, 2, 8, 11}, {"PANELBOT", 1, 8, 2, 12}});
}

// Frame f is filled with 20 + f, so the default ten frames use colours 20 to 29.
FixtureBytes Fixture_LogoAnm(int frames) { return Fixture_SolidAnm({{"32xlogos", frames, 4, 4, 20}}); }

std::string Fixture_VersionVks(const std::string& version) {
  return VksWriter().Open("Version").Set("YKTVersion", version).Close().Text();
}

std::string Fixture_SideDataVks(int baseHeight, const std::vector<SideDesc>& sides) {
  VksWriter w;
  if (baseHeight) w.Open("GENERAL").Set("baseheight", std::to_string(baseHeight)).Close();
  for (const SideDesc& s : sides) {
    w.Open("SIDE" + std::to_string(s.number));
    w.Set("name", s.name).Set("nameprefix", s.nameprefix).Set("commander", s.commander);
    if (!s.font.empty()) w.Set("font", s.font);
    w.Set("energycolor", std::to_string(s.energycolor)).Set("metalcolor", std::to_string(s.metalcolor));
    if (!s.intanm.empty()) w.Set("intanm", s.intanm);
    for (int i = 0; i < 30; ++i) {
      // Skipping a name does not shift the others, since a rectangle's values come from its own
      // index i.
      if (Omitted(s.omit, kSideRectNames[i])) continue;
      w.Open(kSideRectNames[i]);
      const char* keys[4] = {"x1", "y1", "x2", "y2"};
      // A rects list of any size but 30 is ignored as a whole and the pattern is used. For side 1,
      // rectangle 2, the pattern gives 108, 109, 110, 111.
      for (int f = 0; f < 4; ++f)
        w.Set(keys[f], std::to_string(s.rects.size() == 30 ? s.rects[i][f] : Fixture_SideRectValue(s.number, i, f)));
      w.Close();
    }
    w.Close();
  }
  return w.Text();
}

std::string Fixture_AllSoundVks(const std::vector<std::pair<std::string, std::string>>& sounds) {
  VksWriter w;
  for (const auto& [name, file] : sounds) {
    w.Open(name);
    // The block itself is still written without a file, so the name exists but has no "sound" key.
    if (!file.empty()) w.Set("sound", file);
    w.Close();
  }
  return w.Text();
}

std::string Fixture_SoundVks(const std::vector<SoundCategoryDesc>& categories) {
  VksWriter w;
  for (const SoundCategoryDesc& c : categories) {
    w.Open(c.name);
    for (const auto& [key, value] : c.keys) w.Set(key, value);
    w.Close();
  }
  return w.Text();
}

std::vector<PaletteEntry> Fixture_TreePalette() {
  std::vector<PaletteEntry> p(256);
  // Entry 200 is {200, 55, 100, 0}; red alone tells every entry apart.
  for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  return p;
}

std::vector<FixtureFile> Fixture_GameDataTree() {
  SideDesc side;
  // The font and intanm names must match the sidefont.FNT and dmintf.ANM entries below; rename
  // them together.
  side.font = "sidefont";
  side.energycolor = 208;
  side.metalcolor = 209;
  side.intanm = "dmintf";
  std::vector<FixtureFile> files = {
      {"gamedata\\version.vks", Fixture_Text(Fixture_VersionVks("v3.0"))},
      {"gamedata\\sidedata.vks", Fixture_Text(Fixture_SideDataVks(480, {side}))},
      {"gamedata\\allsound.vks", Fixture_Text(Fixture_AllSoundVks({{"button", "button.wav"}}))},
      {"gamedata\\sound.vks",
       Fixture_Text(Fixture_SoundVks({{"DEMOBOT", {{"select", "demosel"}, {"selecttext", "Ready"}, {"ok", "demook"}}}}))},
      {"palettes\\PALETTE.PAL", Fixture_Pal1024(Fixture_TreePalette())},
      {"fonts\\COMIX.FNT", BuildBoxFont(8, 12)},
      {"fonts\\smlfont.FNT", BuildBoxFont(5, 7)},
      {"fonts\\sidefont.FNT", BuildBoxFont(6, 9)},
      {"anims\\dmintf.ANM", Fixture_SidePanelAnm()},
      {"textures\\logos.ANM", Fixture_LogoAnm()},
  };
  for (FixtureFile& f : Fixture_CommonAnmSet()) files.push_back(std::move(f));
  return files;
}
