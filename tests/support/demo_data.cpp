/*
 * Turns a folder of readable source texts into the binary and text files of a game data set. The
 * builders append finished files, each a path with backslashes and its bytes, to one shared list,
 * and report the first bad line through a common error string. DemoData_Build runs them in a fixed
 * order, because the palette and the parsed fonts made early are inputs of the GUI fonts, pictures
 * and movies made later. Nothing reaches the disk until DemoData_Generate has the complete list,
 * so a bad source leaves the output folder as it was.
 */
#include "tests/support/demo_data.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "graphics/images.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/font_builder.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/los_tables.h"
#include "tests/support/map_source.h"
#include "tests/support/mission_builder.h"
#include "tests/support/script_asm.h"
#include "tests/support/smacker_builder.h"
#include "tests/support/sound_builder.h"
#include "tests/support/trn_builder.h"
#include "tests/support/unit_fixtures.h"
#include "tests/support/weapon_fixtures.h"
#include "world/los.h"
#include "world/sides.h"

namespace {

// A line of a source file and its words.
struct Line {
  // Counted from 1 over all lines of the file, skipped ones included, so that an error message
  // points at the right place in an editor.
  int number;
  // Kept beside the words because names and values with blanks in them must be cut from the line
  // as it was written.
  std::string text;
  // Split at white space; empty for a blank line.
  std::vector<std::string> words;
};

// A source file's lines with their numbers, line ends stripped.
bool ReadText(const std::string& path, std::vector<Line>* lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    // getline takes off only the '\n'. A '\r' left from a CRLF file would stay at the end of
    // values cut from the text, since Trim removes just blanks and tabs.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    Line line{n, text, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    lines->push_back(std::move(line));
  }
  return true;
}

// Drops blank lines and those whose first word starts with '#', so callers may use words[0]
// without a check. A '#' further along the line is data, as in the cells of a row rule. The line
// numbers are those of the unfiltered file.
bool ReadLines(const std::string& path, std::vector<Line>* lines, std::string* error) {
  std::vector<Line> all;
  if (!ReadText(path, &all, error)) return false;
  for (Line& l : all)
    if (!l.words.empty() && l.words[0][0] != '#') lines->push_back(std::move(l));
  return true;
}

// The names of the files <src>/<folder>/*.txt, sorted, so the output does not depend on the
// order the folder lists them in.
std::vector<std::string> SourceNames(const std::string& src, const char* folder, const char* extension = ".txt") {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a missing folder gives an empty list instead of an exception. Fonts and
  // Guis refuse an empty list; for models, maps, missions, campaigns and scripts it means there is
  // nothing to build.
  for (const auto& e : std::filesystem::directory_iterator(src + "/" + folder, ec))
    if (e.is_regular_file() && e.path().extension() == extension) names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Returns false in every case, so a parser can report and leave in one statement. The message
// reads "<path>:<line>: <why>".
bool Fail(std::string* error, const std::string& path, const Line& line, const char* why) {
  *error = path + ":" + std::to_string(line.number) + ": " + why;
  return false;
}

bool Int(const std::string& word, int low, int high, int* out) {
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
  return ec == std::errc() && p == word.data() + word.size() && *out >= low && *out <= high;
}

// A string of blanks only has no first character to keep; it returns early because substr from
// npos would throw.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Builds the 256 colours from eight ramp lines of 32 shades each, in source order, so colour n
// belongs to ramp n / 32. The result is also handed back in `palette`, which Pictures and Movies
// index with 0..255.
bool Palette(const std::string& src, std::vector<FixtureFile>* files, std::vector<PaletteEntry>* palette,
             std::string* error) {
  const std::string path = src + "/palette.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  for (const Line& l : lines) {
    int c[3];
    if (l.words.size() != 4 || l.words[0] != "ramp" || !Int(l.words[1], 0, 255, &c[0]) ||
        !Int(l.words[2], 0, 255, &c[1]) || !Int(l.words[3], 0, 255, &c[2]))
      return Fail(error, path, l, "expected: ramp <red> <green> <blue>");
    // Shades run from 1/32 of the colour up to the full colour. For a red of 255 the first is 255
    // * 1 / 32 = 7, the sixteenth 127 and the last 255. Starting at 1 keeps the full colour in the
    // ramp.
    for (int i = 1; i <= 32; ++i)
      palette->push_back({uint8_t(c[0] * i / 32), uint8_t(c[1] * i / 32), uint8_t(c[2] * i / 32), 0});
  }
  // Fewer ramps would let later builders read past the end of the palette, and more would not fit
  // colour indices of one byte.
  if (palette->size() != 256) {
    *error = path + ": eight ramps make the 256 colours";
    return false;
  }
  files->push_back({"palettes\\PALETTE.PAL", Fixture_Pal1024(*palette)});
  // The GUI art is drawn in the same colours, so the GUI palette is the same but for its first
  // sixteen: the interface's fixed colours (dark edge, health bars green, yellow and red, white
  // texts, ...), which the game maps onto the nearest of its own.
  std::vector<PaletteEntry> gui = *palette;
  constexpr uint8_t kFixed[16][3] = {{0, 0, 0},      {0, 0, 170},     {0, 170, 0},    {0, 170, 170},
                                     {170, 0, 0},    {170, 0, 170},   {170, 85, 0},   {170, 170, 170},
                                     {85, 85, 85},   {85, 85, 255},   {85, 255, 85},  {85, 255, 255},
                                     {255, 85, 85},  {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  // Only the copy changes; the palette handed to the pictures and movies keeps its first ramp
  // whole.
  for (int i = 0; i < 16; ++i) gui[size_t(i)] = {kFixed[i][0], kFixed[i][1], kFixed[i][2], 0};
  files->push_back({"palettes\\guipal.PAL", Fixture_Pal1024(gui)});
  return true;
}

// Each line describes one sequence, and lines that name the same file are gathered into one
// animation file, even when other files' lines stand between them. Bars separate the names because
// a file or sequence name may hold blanks.
bool Anims(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/anims.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<std::pair<std::string, std::vector<SolidSequence>>> anims;  // in first-seen order
  for (const Line& l : lines) {
    // Without a first bar, bar1 + 1 wraps round to 0 and the second search finds nothing either,
    // so the check below covers both cases.
    size_t bar1 = l.text.find('|'), bar2 = l.text.find('|', bar1 + 1);
    if (bar1 == std::string::npos || bar2 == std::string::npos)
      return Fail(error, path, l, "expected: <file> | <sequence> | <frames> <width> <height> <colour>");
    const std::string file = Trim(l.text.substr(0, bar1));
    SolidSequence s;
    s.name = Trim(l.text.substr(bar1 + 1, bar2 - bar1 - 1));
    std::istringstream numbers(l.text.substr(bar2 + 1));
    // Four numbers are required and a fifth, the edge, is optional. The sixth word is read only to
    // catch surplus text. Words the line does not have stay empty, and Int refuses an empty word.
    std::string w[6];
    int v[5] = {0, 0, 0, 0, 0};
    numbers >> w[0] >> w[1] >> w[2] >> w[3] >> w[4] >> w[5];
    // The colour plus the frame count may not pass 256: colour 250 with 6 frames is accepted, with
    // 7 it is refused. This test stands after the Int calls that fill v[0] and v[3].
    if (file.empty() || s.name.empty() || s.name.size() > 32 || !Int(w[0], 1, 255, &v[0]) ||
        !Int(w[1], 1, 1024, &v[1]) || !Int(w[2], 1, 1024, &v[2]) || !Int(w[3], 0, 255, &v[3]) || v[3] + v[0] > 256 ||
        (!w[4].empty() && !Int(w[4], 1, 512, &v[4])) || !w[5].empty())
      return Fail(error, path, l, "bad file, sequence name (1 to 32 characters) or numbers");
    // The edge is 0 when the line gives none, from the initial value of v[4].
    s.frames = v[0], s.width = uint16_t(v[1]), s.height = uint16_t(v[2]), s.colour = uint8_t(v[3]), s.edge = v[4];
    auto it = anims.begin();
    while (it != anims.end() && it->first != file) ++it;
    // Uses the iterator insert returns, as the growing vector may move its elements and leave
    // older iterators dangling.
    if (it == anims.end()) it = anims.insert(anims.end(), {file, {}});
    it->second.push_back(s);
  }
  // Runs after the last line is read, because any later line could still add a sequence to an
  // earlier file.
  for (const auto& [file, sequences] : anims) files->push_back({file, Fixture_SolidAnm(sequences)});
  return true;
}

// ---- Fonts: fonts/<name>.txt becomes fonts\<name>.FNT -----------------------------------------

using NamedFonts = std::vector<std::pair<std::string, FontDesc>>;

// Reads a height line, then glyphs: a [c] line opens one and the rows after it belong to it until
// the next [c]. It uses ReadText, not ReadLines, because a row may begin with '#', which is ink
// here; comments start with ';' instead.
bool ParseFont(const std::string& path, FontDesc* font, std::string* error) {
  std::vector<Line> lines;
  if (!ReadText(path, &lines, error)) return false;
  // Both start outside the possible codes, so the first glyph sets both. A font without glyphs is
  // refused before they are narrowed to a byte.
  int firstCode = 256, lastCode = -1;
  // Points into `lines`, which does not change during the loop, so it stays valid for the message
  // of closeGlyph.
  const Line* open = nullptr;  // the [c] line of the glyph being drawn
  // True when no glyph is open or the open one has a row. It must run before a new glyph is
  // appended, since it looks at the last one. A failure is reported at the [c] line of the empty
  // glyph, not at the line where it was noticed.
  auto closeGlyph = [&] {
    return !open || !font->glyphs.back().rows.empty() || Fail(error, path, *open, "a glyph needs at least one row");
  };
  for (const Line& l : lines) {
    if (l.words.empty() || l.words[0][0] == ';') continue;
    // The glyph line is matched on the text, since "[ ]" for the space character splits into two
    // words.
    const std::string t = Trim(l.text);
    int height = 0;
    if (l.words.size() == 2 && l.words[0] == "height") {
      // A height of 0 stands for "not given yet", which is why the allowed range starts at 1.
      if (font->height != 0 || !font->glyphs.empty() || !Int(l.words[1], 1, 64, &height))
        return Fail(error, path, l, "one height 1..64, before the glyphs");
      font->height = uint8_t(height);
    } else if (t.size() == 3 && t[0] == '[' && t[2] == ']' && t[1] >= 32 && t[1] <= 126) {
      if (font->height == 0) return Fail(error, path, l, "the height comes before the glyphs");
      if (!closeGlyph()) return false;
      const uint8_t code = uint8_t(t[1]);
      // Each character may appear once, so the lookups by code further down cannot meet two
      // candidates.
      for (const FontGlyphArt& g : font->glyphs)
        if (g.code == code) return Fail(error, path, l, "a character drawn twice");
      font->glyphs.push_back({code, {}});
      open = &l;
      firstCode = std::min<int>(firstCode, code);
      lastCode = std::max<int>(lastCode, code);
    } else if (t.find_first_not_of(".#") == std::string::npos) {
      if (!open) return Fail(error, path, l, "a glyph row before any [c] line");
      std::vector<std::string>& rows = font->glyphs.back().rows;
      // The first row fixes the glyph's width; other glyphs may be wider or narrower. Blank lines
      // were skipped above, so a row has at least one cell.
      if (t.size() > 32 || (!rows.empty() && t.size() != rows[0].size()))
        return Fail(error, path, l, "the rows of a glyph are one width, at most 32");
      // Fewer rows than the height are allowed; the cells under the last row count as empty when
      // the glyph is drawn.
      if (rows.size() == font->height) return Fail(error, path, l, "more rows than the font's height");
      rows.push_back(t);
    } else {
      return Fail(error, path, l, "expected: height <rows>, [c], or a row of '.' and '#'");
    }
  }
  // The last glyph has no [c] line after it to trigger the check, so it is made once more here.
  if (!closeGlyph()) return false;
  if (font->glyphs.empty()) {
    *error = path + ": no glyphs";
    return false;
  }
  font->firstCode = uint8_t(firstCode);
  font->lastCode = uint8_t(lastCode);
  return true;
}

// Builds one font file for each source and keeps the parsed description under the same name.
// GuiFonts and the text rule of the pictures and movies draw from these descriptions, not from the
// built files.
bool Fonts(const std::string& src, std::vector<FixtureFile>* files, NamedFonts* fonts, std::string* error) {
  const std::vector<std::string> names = SourceNames(src, "fonts");
  if (names.empty()) {
    *error = src + "/fonts: no font sources";
    return false;
  }
  for (const std::string& name : names) {
    const std::string path = src + "/fonts/" + name + ".txt";
    FontDesc font;
    if (!ParseFont(path, &font, error)) return false;
    FixtureBytes bytes = BuildFontFile(font);
    if (bytes.size() > 0xFFFF) {  // glyph offsets are 16-bit
      *error = path + ": the glyphs take more than 64 KB";
      return false;
    }
    files->push_back({"fonts\\" + name + ".FNT", std::move(bytes)});
    // The description is moved away only here, after the file has been built from it.
    fonts->push_back({name, std::move(font)});
  }
  return true;
}

// ---- GUI fonts: guifonts.txt, each a text font's glyphs as the frames of anims\<name>.ANM ----

// A glyph's origin lies on its cell's bottom edge, as the GUI expects of glyph fonts: it lifts
// every glyph by the height of 'I' when it loads the font.
AnmFrameDesc GlyphFrame(const FontGlyphArt* glyph, int width, int height, uint8_t colour) {
  // Ink cells take the colour and the others 0. A null glyph gives an empty frame, and so do the
  // cells below a glyph's last row. For a real glyph the width must be that of its rows, because x
  // is not checked against them.
  AnmFrameDesc f = MakeFrameDesc(uint16_t(width), uint16_t(height), 0, [&](int x, int y) {
    return glyph && size_t(y) < glyph->rows.size() && glyph->rows[size_t(y)][size_t(x)] == '#' ? colour : uint8_t(0);
  });
  f.originY = int16_t(height);
  return f;
}

// Each line makes one animation with a frame for every code 0..255, so that the frame number is
// the character code. The same text font can be used on several lines with different names and
// colours.
bool GuiFonts(const std::string& src, const NamedFonts& fonts, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/guifonts.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  for (const Line& l : lines) {
    int colour = 0;
    // Colour 0 is refused because the empty cells of a glyph frame already use it, and the ink
    // would not show.
    if (l.words.size() != 3 || !Int(l.words[2], 1, 255, &colour))
      return Fail(error, path, l, "expected: <name> <text font> <colour 1..255>");
    const FontDesc* font = nullptr;
    for (const auto& [name, desc] : fonts)
      if (name == l.words[1]) font = &desc;
    if (!font) return Fail(error, path, l, "no font of that name in fonts/");
    const FontGlyphArt* space = nullptr;
    for (const FontGlyphArt& g : font->glyphs)
      if (g.code == ' ') space = &g;
    // Characters the font does not draw get an empty frame as wide as its space, or one pixel wide
    // if the font has no space glyph.
    const int blank = space && !space->rows.empty() ? int(space->rows[0].size()) : 1;
    AnmSequenceDesc glyphs{"glyphs", false, {}, {}};
    for (int code = 0; code < 256; ++code) {
      const FontGlyphArt* glyph = nullptr;
      for (const FontGlyphArt& g : font->glyphs)
        if (g.code == code) glyph = &g;
      const int width = glyph && !glyph->rows.empty() ? int(glyph->rows[0].size()) : blank;
      // Codes without a glyph are not skipped, or the frames after them would move down and no
      // longer match their codes.
      glyphs.frames.push_back(GlyphFrame(glyph, width, font->height, uint8_t(colour)));
      glyphs.durations.push_back(1);
    }
    files->push_back({"anims\\" + l.words[0] + ".ANM", BuildAnmFile({glyphs})});
  }
  return true;
}

// ---- Pictures: pictures.txt and unitpics.txt, drawn by rules into bitmaps\<name>.PCX and
// unitpics\<name>.PCX -------------------------------------------------------------------------

struct Picture {
  std::string name;
  int width = 0, height = 0;
  // One palette index a pixel, row after row from the top, width * height in all; Fill relies on
  // that size.
  std::vector<uint8_t> pixels;

  // Fills from x1, y1 up to but not including x2, y2, cut to the picture. Fill(-2, 0, 3, 1, 7)
  // colours the pixels 0, 1 and 2 of the top row. A rectangle outside the picture, or with its
  // corners the wrong way round, fills nothing. All drawing rules end here, so none of them clips
  // for itself.
  void Fill(int x1, int y1, int x2, int y2, int colour) {
    for (int y = std::max(y1, 0); y < std::min(y2, height); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, width); ++x)
        pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(colour);
  }
};

// The text after the first n words of a line, without its outer blanks.
std::string Rest(const Line& l, size_t n) {
  // Looks for each word after the end of the one before, so a word that occurs twice is not
  // mistaken for its first copy, and blanks inside the rest are kept. With n = 6, "text 10 20 2 15
  // small Hello  world" gives "Hello  world", with both blanks. The line must have at least n
  // words.
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) at = l.text.find(l.words[i], at) + l.words[i].size();
  return Trim(l.text.substr(at));
}

// The words from first on as numbers, each in its range.
bool Numbers(const Line& l, size_t first, std::initializer_list<std::pair<int, int>> ranges, int* out) {
  // Stops at the first word that is missing or out of range; the numbers before it have already
  // been stored. `out` needs room for one number a range. Surplus words are not noticed here, so
  // callers compare the word count themselves.
  for (const auto& [low, high] : ranges) {
    if (first >= l.words.size() || !Int(l.words[first++], low, high, out++)) return false;
  }
  return true;
}

// Coordinates may lie outside a picture, where Fill cuts them off. Models use the same range, and
// 4096 * 65536 = 268435456 still fits their 32-bit coordinates.
constexpr std::pair<int, int> kCoord{-4096, 4096}, kColour{0, 255};

// Draws the text with its upper left corner at x, y, each ink cell of a glyph as a scale x scale
// square. Empty cells leave the picture as it is, so text can stand on a gradient or fill.
bool DrawText(const std::string& path, const Line& l, const NamedFonts& fonts, Picture* p, std::string* error) {
  int v[4];  // x, y, scale, colour
  // Seven words are the least: the rule, four numbers, the font and one word of text.
  if (l.words.size() < 7 || !Numbers(l, 1, {kCoord, kCoord, {1, 16}, kColour}, v))
    return Fail(error, path, l, "expected: text <x> <y> <scale 1..16> <colour> <font> <text>");
  const FontDesc* font = nullptr;
  for (const auto& [name, desc] : fonts)
    if (name == l.words[5]) font = &desc;
  if (!font) return Fail(error, path, l, "no font of that name in fonts/");
  const int s = v[2];
  int x = v[0];
  // The text keeps its inner blanks, so the font needs a glyph for the space as soon as there is
  // one between two words.
  for (char c : Rest(l, 6)) {
    const FontGlyphArt* glyph = nullptr;
    for (const FontGlyphArt& g : font->glyphs)
      if (g.code == uint8_t(c)) glyph = &g;
    // Stops the build instead of leaving a gap. This also catches every byte outside 32..126, as
    // ParseFont accepts no such glyph.
    if (!glyph) return Fail(error, path, l, "a character the font does not draw");
    for (int r = 0; r < int(glyph->rows.size()); ++r)
      for (int k = 0; k < int(glyph->rows[r].size()); ++k)
        if (glyph->rows[r][k] == '#')
          p->Fill(x + k * s, v[1] + r * s, x + (k + 1) * s, v[1] + (r + 1) * s, v[3]);
    // Moves on by the glyph's own width: 5 cells at scale 2 take 10 pixels. rows[0] exists because
    // ParseFont refuses a glyph without rows.
    x += int(glyph->rows[0].size()) * s;
  }
  return true;
}

// A row of cells: '#' fills a scale x scale cell in the colour, '.' leaves one.
bool DrawRow(const std::string& path, const Line& l, Picture* p, std::string* error) {
  int v[4];  // x, y, scale, colour
  if (l.words.size() != 6 || !Numbers(l, 1, {kCoord, kCoord, {1, 16}, kColour}, v) ||
      l.words[5].find_first_not_of("#.") != std::string::npos)
    return Fail(error, path, l, "expected: row <x> <y> <scale 1..16> <colour> <cells of # and .>");
  const int s = v[2];
  for (size_t k = 0; k < l.words[5].size(); ++k)
    if (l.words[5][k] == '#') p->Fill(v[0] + int(k) * s, v[1], v[0] + (int(k) + 1) * s, v[1] + s, v[3]);
  return true;
}

// A drawing rule (gradient, fill, text or row) on the picture; a bad one, or a line of another word,
// fails with its message (`other` for another word).
bool Draw(const std::string& path, const Line& l, const NamedFonts& fonts, Picture* p, const char* other,
          std::string* error) {
  const std::string& rule = l.words[0];
  int v[5];
  if (rule == "gradient") {
    // y2 is not part of the gradient, so it has to be greater than y1 for at least one row to
    // exist.
    if (l.words.size() != 5 || !Numbers(l, 1, {kCoord, kCoord, kColour, kColour}, v) || v[1] <= v[0])
      return Fail(error, path, l, "expected: gradient <y1> <y2 above y1> <colour at y1> <colour at y2 - 1>");
    // The number of steps between the first and the last row. A gradient one row high would give
    // 0, and the division below needs at least 1.
    const int last = std::max(v[1] - v[0] - 1, 1);
    // Blends palette indices, not colours, so both ends should lie in one ramp for a smooth run.
    // "gradient 0 5 10 18" has last = 4 and gives its five rows the colours 10, 12, 14, 16 and 18.
    for (int y = v[0]; y < v[1]; ++y) p->Fill(0, y, p->width, y + 1, v[2] + (v[3] - v[2]) * (y - v[0]) / last);
    return true;
  }
  if (rule == "fill") {
    if (l.words.size() != 6 || !Numbers(l, 1, {kCoord, kCoord, kCoord, kCoord, kColour}, v))
      return Fail(error, path, l, "expected: fill <x1> <y1> <x2> <y2> <colour>");
    // The corner x2, y2 is left out, so neighbouring fills can share an edge coordinate without
    // overlapping.
    p->Fill(v[0], v[1], v[2], v[3], v[4]);
    return true;
  }
  if (rule == "text") return DrawText(path, l, fonts, p, error);
  if (rule == "row") return DrawRow(path, l, p, error);
  return Fail(error, path, l, other);
}

// The pictures of one source file (pictures.txt into bitmaps, unitpics.txt into unitpics).
bool Pictures(const std::string& src, const char* source, const char* folder, const std::vector<PaletteEntry>& palette,
              const NamedFonts& fonts, std::vector<FixtureFile>* files, std::string* error) {
  // A picture line starts a new picture and the rules after it draw on that one, in source order,
  // so later rules cover earlier ones. Encoding waits until the whole source has been read without
  // an error.
  const std::string path = src + "/" + source;
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<Picture> pictures;
  for (const Line& l : lines) {
    if (l.words[0] == "picture") {
      Picture p;
      // The name may hold no separator or dot, as the folder and the extension are added to it
      // below.
      if (l.words.size() != 4 || l.words[1].find_first_of("\\/.") != std::string::npos ||
          !Int(l.words[2], 1, 4096, &p.width) || !Int(l.words[3], 1, 4096, &p.height))
        return Fail(error, path, l, "expected: picture <plain name> <width 1..4096> <height 1..4096>");
      p.name = l.words[1];
      // A new picture is filled with colour 0, which shows wherever no rule draws.
      p.pixels.assign(size_t(p.width) * p.height, 0);
      pictures.push_back(std::move(p));
      continue;
    }
    if (pictures.empty()) return Fail(error, path, l, "a drawing rule before any picture line");
    if (!Draw(path, l, fonts, &pictures.back(), "expected a picture, gradient, fill, text or row line", error)) return false;
  }
  uint8_t rgb[768];
  // Every picture carries the whole palette as 768 bytes, red, green and blue in turn; the fourth
  // byte of an entry is not used.
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = palette[i].red;
    rgb[3 * i + 1] = palette[i].green;
    rgb[3 * i + 2] = palette[i].blue;
  }
  for (const Picture& p : pictures)
    files->push_back(
        {std::string(folder) + "\\" + p.name + ".PCX", Pcx_Encode(p.pixels.data(), p.width, p.height, uint32_t(p.width), rgb)});
  return true;
}

// ---- Movies: movies.txt becomes Data\<name>.zrb -------------------------------------------------

constexpr int kMovieSoundRate = 11025;

// "movie <name> <width> <height> <ms>": a new movie, each side a multiple of 4 up to 640 x 480,
// each frame 20..2000 ms; its first frame brings the demo palette. "frame <hz>|-": a new frame
// that starts from the last one's picture (black for the first), with a note of hz for its time
// or silence, 8 bits at 11025 Hz; the drawing rules of pictures.txt draw on it.
bool Movies(const std::string& src, const std::vector<PaletteEntry>& palette, const NamedFonts& fonts,
            std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/movies.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<std::pair<std::string, SmackerMovie>> movies;
  // One canvas for the movie being read. It lives on between frames, which is how a frame starts
  // from the picture of the last one.
  Picture picture;
  // Copies the canvas into the newest frame, whose pixels are unset until then. It has to run once
  // a frame's rules are all drawn: before the next frame, before the next movie and after the last
  // line. Before the first frame of a movie it does nothing to that movie.
  auto endFrame = [&]() {
    if (!movies.empty() && !movies.back().second.frames.empty()) movies.back().second.frames.back().pixels = picture.pixels;
  };
  for (const Line& l : lines) {
    if (l.words[0] == "movie") {
      SmackerMovie m;
      if (l.words.size() != 5 || l.words[1].find_first_of("\\/.") != std::string::npos ||
          !Int(l.words[2], 4, 640, &m.width) || !Int(l.words[3], 4, 480, &m.height) || m.width % 4 || m.height % 4 ||
          !Int(l.words[4], 20, 2000, &m.millisecondsPerFrame))
        return Fail(error, path, l, "expected: movie <plain name> <width> <height> <ms a frame 20..2000>, sides multiples of 4");
      // Must come before the canvas is replaced and the new movie appended. Later, the last frame
      // of the previous movie would never get its pixels.
      endFrame();
      m.sound = {kMovieSoundRate, false, false};
      picture = Picture{l.words[1], m.width, m.height, std::vector<uint8_t>(size_t(m.width) * size_t(m.height), 0)};
      movies.push_back({l.words[1], m});
      continue;
    }
    if (movies.empty()) return Fail(error, path, l, "a frame or drawing rule before any movie line");
    SmackerMovie& m = movies.back().second;
    if (l.words[0] == "frame") {
      int hz = 0;
      const bool silent = l.words.size() == 2 && l.words[1] == "-";
      if (l.words.size() != 2 || (!silent && !Int(l.words[1], 20, 5000, &hz)))
        return Fail(error, path, l, "expected: frame <hz 20..5000>|-");
      // Saves the finished frame before the new one becomes the last of the list.
      endFrame();
      SmackerFrame f;
      // Only the first frame brings the palette; the movie's other frames are made without one.
      if (m.frames.empty()) {
        f.newPalette = true;
        for (int i = 0; i < 256; ++i) {  // the movie's palette channels are six bits
          // Dropping two bits maps 0..255 to 0..63: 255 becomes 63 and 7 becomes 1.
          f.palette[size_t(3 * i)] = uint8_t(palette[size_t(i)].red >> 2);
          f.palette[size_t(3 * i + 1)] = uint8_t(palette[size_t(i)].green >> 2);
          f.palette[size_t(3 * i + 2)] = uint8_t(palette[size_t(i)].blue >> 2);
        }
      }
      // 0x80 is the middle of unsigned 8-bit samples and so silence. A frame of 100 ms gets 11025
      // * 100 / 1000 = 1102 samples, with the fraction dropped.
      f.sound = silent ? std::vector<uint8_t>(size_t(kMovieSoundRate * m.millisecondsPerFrame / 1000), 0x80)
                       : ToneSamples(kMovieSoundRate, m.millisecondsPerFrame, hz, false);
      m.frames.push_back(std::move(f));
      continue;
    }
    // The canvas exists from the movie line on, but without a frame there would be nothing to keep
    // the drawing.
    if (m.frames.empty()) return Fail(error, path, l, "a drawing rule before the movie's first frame");
    if (!Draw(path, l, fonts, &picture, "expected a movie, frame, gradient, fill, text or row line", error)) return false;
  }
  // The last frame of the last movie has no line after it that would save it.
  endFrame();
  for (const auto& [name, m] : movies) {
    if (m.frames.empty()) {
      *error = path + ": movie " + name + " has no frames";
      return false;
    }
    files->push_back({"Data\\" + name + ".zrb", BuildSmackerFile(m)});
  }
  return true;
}

// ---- Models: models/<name>.txt becomes objects3d\<name>.K3D ------------------------------------

constexpr int32_t kUnit = 65536;  // source coordinates are whole world units, the file's 16.16

// A paint word: a colour index 0..255, or else a texture name.
bool Paint(const std::string& word, K3dPrimitiveDesc* r) {
  // A number outside 0..255 is not an error but a texture name: "12" is a colour, "300" the
  // texture "300". The result is false only for a word longer than 32 characters.
  int colour;
  if (Int(word, 0, 255, &colour)) r->colour = uint32_t(colour);
  else r->texture = word;
  return word.size() <= 32;
}

// Adds eight corners and six faces to the piece; `v` holds x1, y1, z1, x2, y2, z2. The turning
// direction of the faces presumes that the first corner is the lower one on each axis, as one
// swapped pair mirrors the box.
void AddBox(K3dPieceDesc* piece, const K3dPrimitiveDesc& paint, const int* v) {
  // The piece may already have vertices, so the faces' corner numbers are shifted by their count.
  // The caller has checked that eight more fit 16-bit indices.
  const uint16_t base = uint16_t(piece->vertices.size());
  // The bits of the corner number choose between the two ends: bit 0 for x, bit 1 for y, bit 2 for
  // z. Corner 5 is therefore x2, y1, z2.
  for (int i = 0; i < 8; ++i)
    piece->vertices.push_back(
        {(i & 1 ? v[3] : v[0]) * kUnit, (i & 2 ? v[4] : v[1]) * kUnit, (i & 4 ? v[5] : v[2]) * kUnit});
  // Each face's corners go round counter-clockwise seen from outside the box.
  static const uint16_t kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& f : kFaces) {
    K3dPrimitiveDesc r = paint;
    for (uint16_t k : f) r.indices.push_back(uint16_t(base + k));
    piece->primitives.push_back(r);
  }
}

// The pieces whose parent is the given one (-1: the top level), in source order, with theirs.
std::vector<K3dPieceDesc> Nest(const std::vector<K3dPieceDesc>& pieces, const std::vector<int>& parents, int parent) {
  // Turns the flat list into a tree by calling itself for every piece it takes. With the parents
  // -1, 0 and 1 the first call takes piece 0, which gets piece 1 as its child, which gets piece 2.
  // It ends because a parent always stands before its children in the list, so there can be no
  // circle.
  std::vector<K3dPieceDesc> out;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (parents[i] == parent) {
      out.push_back(pieces[i]);
      out.back().children = Nest(pieces, parents, int(i));
    }
  return out;
}

// Collects the pieces in a flat list with the index of each parent beside it, and builds the tree
// only at the end. Vertex, face, select and box lines belong to the latest piece line.
bool ParseModel(const std::string& path, std::vector<K3dPieceDesc>* top, std::string* error) {
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<K3dPieceDesc> pieces;
  std::vector<int> parents;
  for (const Line& l : lines) {
    const std::string& kind = l.words[0];
    int v[6];
    if (kind == "piece") {
      int offset[3];
      // "-" cannot be a piece's name, since it means "no parent" in the parent column.
      if (l.words.size() != 6 || l.words[1] == "-" || l.words[1].size() > 32 ||
          !Numbers(l, 3, {kCoord, kCoord, kCoord}, offset))
        return Fail(error, path, l, "expected: piece <name> <parent or -> <x> <y> <z>");
      int parent = -1;
      // Checks the name against all earlier pieces and finds the parent in the same pass. As only
      // earlier pieces are searched, a piece cannot be its own ancestor.
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].name == l.words[1]) return Fail(error, path, l, "a piece name given twice");
        if (pieces[i].name == l.words[2]) parent = int(i);
      }
      if (l.words[2] != "-" && parent < 0) return Fail(error, path, l, "the parent is not an earlier piece");
      if (pieces.empty() && parent >= 0) return Fail(error, path, l, "the first piece is the root, with parent -");
      K3dPieceDesc p;
      p.name = l.words[1];
      // Whole units become 16.16 fixed point: 3 is stored as 3 * 65536 = 196608.
      p.x = offset[0] * kUnit, p.y = offset[1] * kUnit, p.z = offset[2] * kUnit;
      pieces.push_back(p);
      parents.push_back(parent);
      continue;
    }
    if (pieces.empty()) return Fail(error, path, l, "a piece line comes first");
    K3dPieceDesc& p = pieces.back();
    if (kind == "vertex") {
      // The limit keeps every vertex number within the 16 bits of a primitive's index.
      if (l.words.size() != 4 || !Numbers(l, 1, {kCoord, kCoord, kCoord}, v) || p.vertices.size() >= 0xFFFF)
        return Fail(error, path, l, "expected: vertex <x> <y> <z>");
      p.vertices.push_back({v[0] * kUnit, v[1] * kUnit, v[2] * kUnit});
    } else if (kind == "face" || kind == "select") {
      K3dPrimitiveDesc r;
      // A face has its paint in front of the vertex numbers, a select line has none.
      const size_t first = kind == "face" ? 2 : 1;
      if (l.words.size() <= first || (kind == "face" && !Paint(l.words[1], &r)))
        return Fail(error, path, l, "expected: face <colour or texture> <vertex> ... or select <vertex> ...");
      for (size_t i = first; i < l.words.size(); ++i) {
        int index;
        // Counts only the vertices given so far, so they must stand before the face that uses
        // them. In a piece without vertices the range is 0..-1 and every number fails. Numbers
        // start at 0 in each piece.
        if (!Int(l.words[i], 0, int(p.vertices.size()) - 1, &index))
          return Fail(error, path, l, "a vertex number past the piece's vertices");
        r.indices.push_back(uint16_t(index));
      }
      // Remembers the index the primitive gets when it is appended just below, so this has to come
      // before the push_back. A negative selection means the piece has none yet.
      if (kind == "select") {
        if (p.selection >= 0) return Fail(error, path, l, "one select line a piece");
        p.selection = int32_t(p.primitives.size());
      }
      p.primitives.push_back(r);
    } else if (kind == "box") {
      K3dPrimitiveDesc r;
      if (l.words.size() != 8 || !Paint(l.words[1], &r) ||
          !Numbers(l, 2, {kCoord, kCoord, kCoord, kCoord, kCoord, kCoord}, v) || p.vertices.size() + 8 > 0xFFFF)
        return Fail(error, path, l, "expected: box <colour or texture> <x1> <y1> <z1> <x2> <y2> <z2>");
      AddBox(&p, r, v);
    } else {
      return Fail(error, path, l, "expected a piece, vertex, face, select or box line");
    }
  }
  if (pieces.empty()) {
    *error = path + ": no pieces";
    return false;
  }
  *top = Nest(pieces, parents, -1);
  return true;
}

bool Models(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  for (const std::string& name : SourceNames(src, "models")) {
    std::vector<K3dPieceDesc> top;
    if (!ParseModel(src + "/models/" + name + ".txt", &top, error)) return false;
    files->push_back({"objects3d\\" + name + ".K3D", BuildK3dFile(top)});
  }
  return true;
}

// The whole file as one string, for the map and script languages, whose own parsers split the
// lines.
std::string SourceText(const std::string& path) {
  const FixtureBytes bytes = Fixture_ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// maps/<name>.txt in the map tool's language become maps\<name>.TRN.
bool Maps(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  for (const std::string& name : SourceNames(src, "maps")) {
    const std::string path = src + "/maps/" + name + ".txt";
    TrnDesc desc;
    // The parser has already put its reason into *error; the path is set in front of it so that
    // the message names the file.
    if (!MapSource_Parse(SourceText(path), &desc, error)) {
      *error = path + ": " + *error;
      return false;
    }
    files->push_back({"maps\\" + name + ".TRN", BuildTrnFile(desc).bytes});
  }
  return true;
}

// A value of a mission or campaign line: not empty, and no ';' (it ends a value).
bool Value(const std::string& value) { return !value.empty() && value.find(';') == std::string::npos; }

// Each branch tests the word and all its values at once. A known word with a bad value therefore
// falls through to the last branch and gets the general message. Numbers are mostly only checked
// here and stored as the text the source gave.
bool MissionLine(const std::string& path, const Line& l, MissionDesc* m, std::string* error) {
  const std::string& what = l.words[0];
  // Fetched anew for each line, since adding a schema may move the earlier ones. It is null until
  // the first schema line, and the branches below the `!schema` test rely on it.
  MissionSchemaDesc* schema = m->schemas.empty() ? nullptr : &m->schemas.back();
  int n[5] = {};
  if (what == "header" && l.words.size() >= 3 && Value(Rest(l, 2))) {
    m->header.push_back({l.words[1], Rest(l, 2)});
  } else if (what == "schema" && l.words.size() >= 2 && Value(Rest(l, 1))) {
    m->schemas.push_back({Rest(l, 1), {}, {}, {}, {}});
  } else if (!schema) {
    return Fail(error, path, l, "expected a header or a schema line");
  } else if (what == "key" && l.words.size() >= 3 && Value(Rest(l, 2))) {
    schema->keys.push_back({l.words[1], Rest(l, 2)});
  } else if (what == "start" && l.words.size() == 4 && (l.words[1] == "-" || Int(l.words[1], 0, 99, &n[0])) &&
             Int(l.words[2], 0, 32767, &n[1]) && Int(l.words[3], 0, 32767, &n[2])) {
    // "-" gives the plain name "StartPos" and "3" gives "StartPos3". The digits are kept as
    // written, so "03" becomes "StartPos03".
    const std::string number = l.words[1] == "-" ? "" : l.words[1];
    schema->specials.push_back(Fixture_Special("StartPos" + number, n[1], n[2]));
  } else if (what == "unit" && (l.words.size() == 6 || l.words.size() == 7) && Value(l.words[1]) &&
             Int(l.words[2], 1, 10, &n[0]) && Int(l.words[3], 0, 32767, &n[1]) && Int(l.words[4], 0, 32767, &n[2]) &&
             Int(l.words[5], 0, 359, &n[3]) && (l.words.size() == 6 || Value(l.words[6]))) {
    MissionKeys unit = {{"Unitname", l.words[1]},         {"Player", l.words[2]}, {"XPos", l.words[3]},
                        {"ZPos", l.words[4]},             {"Angle", l.words[5]}};
    // The seventh word is optional; without it the unit gets no Ident key at all.
    if (l.words.size() == 7) unit.push_back({"Ident", l.words[6]});
    schema->units.push_back(std::move(unit));
  } else if (what == "orders" && l.words.size() >= 2 && Value(Rest(l, 1))) {
    // Orders go to the latest unit of the current schema, so a new schema needs a unit line of its
    // own first.
    if (schema->units.empty()) return Fail(error, path, l, "orders need a unit line before them");
    schema->units.back().push_back({"InitialMission", Rest(l, 1)});
  } else if (what == "feature" && l.words.size() == 4 && Value(l.words[1]) && Int(l.words[2], 0, 1999, &n[0]) &&
             Int(l.words[3], 0, 1999, &n[1])) {
    schema->features.push_back({{"Featurename", l.words[1]}, {"XPos", l.words[2]}, {"ZPos", l.words[3]}});
  } else {
    return Fail(error, path, l, "expected: header, schema, key, start, unit, orders or feature");
  }
  return true;
}

// missions/<map>.txt become maps\<map>.PXM, the mission description beside the map.
bool Missions(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  for (const std::string& name : SourceNames(src, "missions")) {
    const std::string path = src + "/missions/" + name + ".txt";
    std::vector<Line> lines;
    if (!ReadLines(path, &lines, error)) return false;
    MissionDesc mission;
    for (const Line& l : lines)
      if (!MissionLine(path, l, &mission, error)) return false;
    // The header alone does not make a mission; at least one schema line is required.
    if (mission.schemas.empty()) {
      *error = path + ": no schema";
      return false;
    }
    files->push_back({"maps\\" + name + ".PXM", Fixture_Text(Fixture_MissionPxm(mission))});
  }
  return true;
}

// camps/<name>.txt, the side it is for and one mission a line, become the campaign files
// camps\<name>.VKS.
bool Campaigns(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  for (const std::string& name : SourceNames(src, "camps")) {
    const std::string path = src + "/camps/" + name + ".txt";
    std::vector<Line> lines;
    if (!ReadLines(path, &lines, error)) return false;
    std::vector<MissionKeys> missions;
    MissionKeys header;
    for (const Line& l : lines) {
      // A side line without a value does not match here and is reported by the mission check
      // below.
      if (l.words.size() >= 2 && l.words[0] == "side" && Value(Rest(l, 1))) {
        header.push_back({"campaignside", Rest(l, 1)});
        continue;
      }
      // The mission file is a single word and the name is all the text after it, so only the name
      // can have blanks. The missions keep the order of their lines.
      if (l.words.size() < 3 || l.words[0] != "mission" || !Value(l.words[1]) || !Value(Rest(l, 2)))
        return Fail(error, path, l, "expected: mission <mission file> <name>, or side <side name or ALL>");
      missions.push_back({{"missionname", Rest(l, 2)}, {"missionfile", l.words[1]}});
    }
    if (missions.empty()) {
      *error = path + ": no missions";
      return false;
    }
    files->push_back({"camps\\" + name + ".VKS", Fixture_Text(Fixture_CampaignVks(missions, header))});
  }
  return true;
}

// scripts/<name>.kas in the assembler's language become scripts\<name>.USC.
bool Scripts(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  for (const std::string& name : SourceNames(src, "scripts", ".kas")) {
    const std::string path = src + "/scripts/" + name + ".kas";
    std::vector<uint8_t> code;
    // As with the maps, the assembler gives the reason and the path is put before it.
    if (!ScriptAsm_Assemble(SourceText(path), &code, error)) {
      *error = path + ": " + *error;
      return false;
    }
    files->push_back({"scripts\\" + name + ".USC", code});
  }
  return true;
}

bool Version(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/version.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  // Two version lines are refused just like none or a line of two words, so there is never a
  // choice to make.
  if (lines.size() != 1 || lines[0].words.size() != 1) {
    *error = path + ": one version word expected";
    return false;
  }
  files->push_back({"gamedata\\version.vks", Fixture_Text(Fixture_VersionVks(lines[0].words[0]))});
  return true;
}

// Gathers sides with their rectangles and the canbuild lists, then writes both into one file. A
// rect line belongs to the side line before it, while canbuild lines stand for themselves and may
// come anywhere.
bool Sides(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/sides.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<SideDesc> sides;
  CanBuildLists canbuild;
  for (const Line& l : lines) {
    if (l.words[0] == "canbuild" && l.words.size() >= 3) {
      canbuild.push_back({l.words[1], std::vector<std::string>(l.words.begin() + 2, l.words.end())});
    } else if (l.words[0] == "side" && l.words.size() >= 2) {
      SideDesc d;
      if (!Int(l.words[1], 0, 99, &d.number)) return Fail(error, path, l, "bad side number");
      for (size_t i = 2; i < l.words.size(); ++i) {
        // Values cannot hold blanks, because the line is already split into words. A word without
        // '=' is taken as a key with an empty value: substr up to npos gives the whole word.
        size_t eq = l.words[i].find('=');
        std::string key = l.words[i].substr(0, eq), value = eq == std::string::npos ? "" : l.words[i].substr(eq + 1);
        int number = 0;
        if (key == "name") d.name = value;
        else if (key == "nameprefix") d.nameprefix = value;
        else if (key == "commander") d.commander = value;
        else if (key == "font") d.font = value;
        else if (key == "intanm") d.intanm = value;
        else if ((key == "energycolor" || key == "metalcolor") && Int(value, 0, 255, &number))
          (key == "energycolor" ? d.energycolor : d.metalcolor) = number;
        else return Fail(error, path, l, "unknown side key or bad value");
      }
      sides.push_back(d);
    } else if (l.words[0] == "rect" && l.words.size() == 6 && !sides.empty()) {
      SideDesc& d = sides.back();
      // The number of rectangles so far tells which name must come next: the third rect line of a
      // side has to carry kSideRectNames[2]. The count is tested first, so that the table is not
      // read past its 30 names.
      if (d.rects.size() >= 30 || l.words[1] != kSideRectNames[d.rects.size()])
        return Fail(error, path, l, "rectangles go in the order of the side record");
      std::array<int, 4> r;
      for (int f = 0; f < 4; ++f)
        if (!Int(l.words[2 + f], -4096, 4096, &r[f])) return Fail(error, path, l, "bad rectangle");
      d.rects.push_back(r);
    } else {
      return Fail(error, path, l, "expected a side, a rect or a canbuild line");
    }
  }
  // Can only be checked after the last line, since rect lines may follow a side up to the end of
  // the file.
  for (const SideDesc& d : sides)
    if (d.rects.size() != 30) {
      *error = path + ": side " + std::to_string(d.number) + " needs all 30 rectangles";
      return false;
    }
  files->push_back(
      {"gamedata\\sidedata.vks", Fixture_Text(Fixture_SideDataVks(480, sides) + Fixture_CanBuildVks(canbuild))});
  return true;
}

// Notes of ms each at the frequencies of words[from..], at 8000 Hz; false for a bad number.
bool Notes(const Line& l, size_t from, int ms, std::vector<uint8_t>* notes) {
  int hz = 0;
  for (size_t i = from; i < l.words.size(); ++i) {
    // Notes before a bad number have been added by then; the callers drop the whole list on false.
    if (!Int(l.words[i], 20, 4000, &hz)) return false;
    const std::vector<uint8_t> note = ToneSamples(8000, ms, hz, false);
    notes->insert(notes->end(), note.begin(), note.end());
  }
  // A line without any frequency counts as bad too.
  return from < l.words.size();
}

// "wave <file> <ms> <hz>|noise": sounds\<file>.wav, a decaying tone or noise burst at 11025 Hz.
// "track <n> data": a data track; "track <n> <ms> <hz> ...": a music track of notes at 8000 Hz.
// "narration <file> <ms> <hz> ...": camps\briefs\<file>.wav, a briefing's narration of notes.
bool SoundFile(const Line& l, std::vector<FixtureFile>* files) {
  int ms = 0, hz = 0, n = 0;
  if (l.words[0] == "narration") {
    std::vector<uint8_t> notes;
    if (l.words.size() < 4 || !Int(l.words[2], 20, 2000, &ms) || !Notes(l, 3, ms, &notes)) return false;
    files->push_back({"camps\\briefs\\" + l.words[1] + ".wav", BuildPcmWave(1, 8000, 8, notes)});
    return true;
  }
  if (l.words[0] == "wave") {
    // The fourth word is either "noise" or a frequency; for noise hz stays 0 and is passed on as
    // such.
    const bool noise = l.words.size() == 4 && l.words[3] == "noise";
    if (l.words.size() != 4 || !Int(l.words[2], 1, 2000, &ms) || (!noise && !Int(l.words[3], 20, 5000, &hz)))
      return false;
    files->push_back({"sounds\\" + l.words[1] + ".wav", BuildPcmWave(1, 11025, 8, ToneSamples(11025, ms, hz, noise))});
    return true;
  }
  // The caller lets only narration, wave and track lines in, so what is left here is a track. The
  // number stops at 99 to fit the two digits of the file name.
  if (l.words.size() < 3 || !Int(l.words[1], 1, 99, &n)) return false;
  char name[32];
  if (l.words[2] == "data" && l.words.size() == 3) {
    // The number is padded to two digits: track 3 becomes music\track03.dat.
    std::snprintf(name, sizeof name, "music\\track%02d.dat", n);
    // A data track gets a file of one zero byte in place of sound.
    files->push_back({name, {0}});
    return true;
  }
  std::vector<uint8_t> notes;
  if (l.words.size() < 4 || !Int(l.words[2], 20, 2000, &ms) || !Notes(l, 3, ms, &notes)) return false;
  std::snprintf(name, sizeof name, "music\\track%02d.wav", n);
  files->push_back({name, BuildPcmWave(1, 8000, 8, notes)});
  return true;
}

bool Sounds(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/sounds.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<std::pair<std::string, std::string>> sounds;
  std::vector<SoundCategoryDesc> categories;
  for (const Line& l : lines) {
    // The reserved words are tested before the key lines, so a line "sound <a> <b>" joins the
    // sound list even below a category.
    if (l.words[0] == "sound" && l.words.size() == 3) {
      sounds.push_back({l.words[1], l.words[2]});
    } else if (l.words[0] == "wave" || l.words[0] == "track" || l.words[0] == "narration") {
      if (!SoundFile(l, files))
        return Fail(error, path, l,
                    "expected: wave <file> <ms> <hz>|noise, track <n> data|<ms> <hz>..., or narration <file> <ms> <hz>...");
    } else if (l.words[0] == "category" && l.words.size() == 2) {
      categories.push_back({l.words[1], {}});
    } else if (!categories.empty() && l.words.size() >= 2) {
      // The inner Trim removes the indentation so that the key starts at 0 and its length can be
      // cut off. What remains is the value, with the blanks inside it kept.
      std::string value = Trim(Trim(l.text).substr(l.words[0].size()));
      categories.back().keys.push_back({l.words[0], value});
    } else {
      return Fail(error, path, l, "expected a sound, a category or a key line");
    }
  }
  files->push_back({"gamedata\\allsound.vks", Fixture_Text(Fixture_AllSoundVks(sounds))});
  files->push_back({"gamedata\\sound.vks", Fixture_Text(Fixture_SoundVks(categories))});
  return true;
}

bool Weapons(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/weapons.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<WeaponDesc> weapons;
  for (const Line& l : lines) {
    // Holds the weapon's ID, and on damage lines serves only for the range check.
    int id = 0;
    if (l.words[0] == "weapon") {
      if (l.words.size() != 3 || !Int(l.words[2], 1, 252, &id))
        return Fail(error, path, l, "expected: weapon <name> <ID 1..252>");
      weapons.push_back(Fixture_Weapon(l.words[1], id));
    } else if (weapons.empty() || l.words.size() < 2) {
      return Fail(error, path, l, "expected a weapon line, then its key lines");
    } else if (l.words[0] == "damage") {
      if (l.words.size() != 3 || !Int(l.words[2], 0, 32767, &id))
        return Fail(error, path, l, "expected: damage <key> <0..32767>");
      // Set by the first damage line and then again by each further one; a weapon without such
      // lines keeps the value Fixture_Weapon gave it.
      weapons.back().damageBlock = true;
      weapons.back().damage.push_back({l.words[1], l.words[2]});
    } else {
      // Any other word is taken as a key without a check, so a misspelt key goes into the output
      // as it is.
      weapons.back().keys.push_back({l.words[0], Trim(Trim(l.text).substr(l.words[0].size()))});
    }
  }
  files->push_back({"weapons\\demo.vks", Fixture_Text(Fixture_WeaponVks(weapons))});
  return true;
}

// Text documents that need no generator (unit definitions, movement classes) are copied as
// they are from src/files, to the same place in the data set.
bool Copied(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(src) / "files";
  std::vector<fs::path> paths;
  std::error_code ec;
  // The error code version of increment keeps an unreadable folder from throwing; the loop stops
  // and the error is reported below. Unlike in SourceNames, a missing root folder is a failure
  // here.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) paths.push_back(it->path());
  if (ec) {
    *error = root.string() + ": cannot be listed";
    return false;
  }
  // The order of a folder listing is not fixed; sorting makes the result the same on every run.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    // files/units/a.txt becomes units\a.txt: the path below the root, with the separators the
    // other builders use.
    std::string rel = fs::relative(p, root).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files->push_back({rel, Fixture_ReadHostFile(p.string())});
  }
  return true;
}

// The screens' .GUI layouts are text already: src/guis/*.GUI go to the folder "guis".
bool Guis(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  // The comparison of extensions is case-sensitive, so a file ending in ".gui" is not picked up.
  const std::vector<std::string> names = SourceNames(src, "guis", ".GUI");
  if (names.empty()) {
    *error = src + "/guis: no layouts";
    return false;
  }
  for (const std::string& name : names)
    files->push_back({"guis\\" + name + ".GUI", Fixture_ReadHostFile(src + "/guis/" + name + ".GUI")});
  return true;
}

bool Features(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/features.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<FeatureDesc> features;
  for (const Line& l : lines) {
    if (l.words[0] == "feature") {
      if (l.words.size() != 2) return Fail(error, path, l, "expected: feature <name>");
      features.push_back({l.words[1], {}});
    } else if (features.empty() || l.words.size() < 2) {
      // The first line must name a feature, because key lines are added to the last one.
      return Fail(error, path, l, "expected a feature line, then its key lines");
    } else {
      features.back().keys.push_back({l.words[0], Trim(Trim(l.text).substr(l.words[0].size()))});
    }
  }
  files->push_back({"features\\demo.vks", Fixture_Text(Fixture_FeatureVks(features))});
  return true;
}

// los.txt: one table per line, made of rays, becomes gamedata\los.vks.
bool SightTables(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/los.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<LosTableDesc> tables;
  for (const Line& l : lines) {
    int reach = 0, rays = 0;
    if (l.words.size() != 3 || l.words[0] != "table" || !Int(l.words[1], 0, 256, &reach) ||
        !Int(l.words[2], 0, kLosMaxLines, &rays))
      return Fail(error, path, l, "expected: table <reach 0..256> <rays 0..1024>");
    // Tested before the table is added, so exactly kLosMaxTables of them are accepted. The tables
    // keep the order of their lines.
    if (tables.size() == size_t(kLosMaxTables)) return Fail(error, path, l, "at most 64 tables");
    tables.push_back(Fixture_LosRays(reach, rays));
  }
  files->push_back({"gamedata\\los.vks", Fixture_Text(Fixture_LosVks(tables))});
  return true;
}

// vismasks.txt: one disc per line becomes a frame of the sequence "vismask".
bool SightPictures(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/vismasks.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  AnmSequenceDesc sequence{"vismask", false, {}, {}};
  for (const Line& l : lines) {
    int radius = 0;
    if (l.words.size() != 2 || l.words[0] != "disc" || !Int(l.words[1], 0, 64, &radius))
      return Fail(error, path, l, "expected: disc <radius 0..64>");
    sequence.frames.push_back(Fixture_SightDisc(radius));
    // One duration for each frame, so both lists stay the same length.
    sequence.durations.push_back(1);
  }
  if (sequence.frames.empty()) {
    *error = path + ": no discs";
    return false;
  }
  files->push_back({"anims\\vismasks.ANM", BuildAnmFile({sequence})});
  return true;
}

}  // namespace

// The && chain stops at the first builder that fails, with its message in *error. Palette has to
// come before Pictures and Movies, and Fonts before GuiFonts, Pictures and Movies, as they use
// what those two return. Files are appended along the way, so after a failure the list may hold
// part of the set and should not be used.
bool DemoData_Build(const std::string& srcFolder, std::vector<FixtureFile>* files, std::string* error) {
  std::vector<PaletteEntry> palette;
  NamedFonts fonts;
  return Palette(srcFolder, files, &palette, error) && Anims(srcFolder, files, error) &&
         Fonts(srcFolder, files, &fonts, error) && GuiFonts(srcFolder, fonts, files, error) &&
         Pictures(srcFolder, "pictures.txt", "bitmaps", palette, fonts, files, error) &&
         Pictures(srcFolder, "unitpics.txt", "unitpics", palette, fonts, files, error) &&
         Movies(srcFolder, palette, fonts, files, error) &&
         Models(srcFolder, files, error) && Version(srcFolder, files, error) && Sides(srcFolder, files, error) &&
         Sounds(srcFolder, files, error) && Weapons(srcFolder, files, error) && Features(srcFolder, files, error) &&
         Maps(srcFolder, files, error) && Missions(srcFolder, files, error) &&
         Campaigns(srcFolder, files, error) && Scripts(srcFolder, files, error) && SightTables(srcFolder, files, error) &&
         SightPictures(srcFolder, files, error) && Guis(srcFolder, files, error) && Copied(srcFolder, files, error);
}

bool DemoData_Generate(const std::string& srcFolder, const std::string& outFolder, std::string* error) {
  // Starts from an empty list on each call, so nothing from an earlier run can get into the
  // output.
  std::vector<FixtureFile> files;
  if (!DemoData_Build(srcFolder, &files, error)) return false;
  if (!Fixture_WriteTree(outFolder, files)) {
    *error = outFolder + ": cannot be written";
    return false;
  }
  return true;
}
