#include "tests/support/demo_data.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/font_builder.h"
#include "tests/support/gamedata_fixtures.h"

namespace {

// A source file as lines of words, without comments and blank lines.
struct Line {
  int number;
  std::string text;
  std::vector<std::string> words;
};

bool ReadLines(const std::string& path, std::vector<Line>* lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    Line line{n, text, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (!line.words.empty() && line.words[0][0] != '#') lines->push_back(std::move(line));
  }
  return true;
}

bool Fail(std::string* error, const std::string& path, const Line& line, const char* why) {
  *error = path + ":" + std::to_string(line.number) + ": " + why;
  return false;
}

bool Int(const std::string& word, int low, int high, int* out) {
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
  return ec == std::errc() && p == word.data() + word.size() && *out >= low && *out <= high;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool Palette(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/palette.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<PaletteEntry> palette;
  for (const Line& l : lines) {
    int c[3];
    if (l.words.size() != 4 || l.words[0] != "ramp" || !Int(l.words[1], 0, 255, &c[0]) ||
        !Int(l.words[2], 0, 255, &c[1]) || !Int(l.words[3], 0, 255, &c[2]))
      return Fail(error, path, l, "expected: ramp <red> <green> <blue>");
    for (int i = 1; i <= 32; ++i)
      palette.push_back({uint8_t(c[0] * i / 32), uint8_t(c[1] * i / 32), uint8_t(c[2] * i / 32), 0});
  }
  if (palette.size() != 256) {
    *error = path + ": eight ramps make the 256 colours";
    return false;
  }
  files->push_back({"palettes\\PALETTE.PAL", Fixture_Pal1024(palette)});
  return true;
}

bool Anims(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/anims.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<std::pair<std::string, std::vector<SolidSequence>>> anims;  // in first-seen order
  for (const Line& l : lines) {
    size_t bar1 = l.text.find('|'), bar2 = l.text.find('|', bar1 + 1);
    if (bar1 == std::string::npos || bar2 == std::string::npos)
      return Fail(error, path, l, "expected: <file> | <sequence> | <frames> <width> <height> <colour>");
    const std::string file = Trim(l.text.substr(0, bar1));
    SolidSequence s;
    s.name = Trim(l.text.substr(bar1 + 1, bar2 - bar1 - 1));
    std::istringstream numbers(l.text.substr(bar2 + 1));
    std::string w[4];
    int v[4];
    numbers >> w[0] >> w[1] >> w[2] >> w[3];
    if (file.empty() || s.name.empty() || s.name.size() > 32 || !Int(w[0], 1, 255, &v[0]) ||
        !Int(w[1], 1, 1024, &v[1]) || !Int(w[2], 1, 1024, &v[2]) || !Int(w[3], 0, 255, &v[3]) || v[3] + v[0] > 256)
      return Fail(error, path, l, "bad file, sequence name (1 to 32 characters) or numbers");
    s.frames = v[0], s.width = uint16_t(v[1]), s.height = uint16_t(v[2]), s.colour = uint8_t(v[3]);
    auto it = anims.begin();
    while (it != anims.end() && it->first != file) ++it;
    if (it == anims.end()) it = anims.insert(anims.end(), {file, {}});
    it->second.push_back(s);
  }
  for (const auto& [file, sequences] : anims) files->push_back({file, Fixture_SolidAnm(sequences)});
  return true;
}

bool Fonts(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/fonts.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  for (const Line& l : lines) {
    int width, height;
    if (l.words.size() != 3 || !Int(l.words[1], 2, 32, &width) || !Int(l.words[2], 2, 64, &height))
      return Fail(error, path, l, "expected: <file> <glyph width 2..32> <height 2..64>");
    files->push_back({l.words[0], BuildBoxFont(uint8_t(width), uint8_t(height))});
  }
  return true;
}

bool Version(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/version.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  if (lines.size() != 1 || lines[0].words.size() != 1) {
    *error = path + ": one version word expected";
    return false;
  }
  files->push_back({"gamedata\\version.vks", Fixture_Text(Fixture_VersionVks(lines[0].words[0]))});
  return true;
}

bool Sides(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/sides.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<SideDesc> sides;
  for (const Line& l : lines) {
    if (l.words[0] == "side" && l.words.size() >= 2) {
      SideDesc d;
      if (!Int(l.words[1], 0, 99, &d.number)) return Fail(error, path, l, "bad side number");
      for (size_t i = 2; i < l.words.size(); ++i) {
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
      if (d.rects.size() >= 30 || l.words[1] != kFixtureSideRectNames[d.rects.size()])
        return Fail(error, path, l, "rectangles go in the order of the side record");
      std::array<int, 4> r;
      for (int f = 0; f < 4; ++f)
        if (!Int(l.words[2 + f], -4096, 4096, &r[f])) return Fail(error, path, l, "bad rectangle");
      d.rects.push_back(r);
    } else {
      return Fail(error, path, l, "expected a side or a rect line");
    }
  }
  for (const SideDesc& d : sides)
    if (d.rects.size() != 30) {
      *error = path + ": side " + std::to_string(d.number) + " needs all 30 rectangles";
      return false;
    }
  files->push_back({"gamedata\\sidedata.vks", Fixture_Text(Fixture_SideDataVks(480, sides))});
  return true;
}

bool Sounds(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  const std::string path = src + "/sounds.txt";
  std::vector<Line> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::vector<std::pair<std::string, std::string>> sounds;
  std::vector<SoundCategoryDesc> categories;
  for (const Line& l : lines) {
    if (l.words[0] == "sound" && l.words.size() == 3) {
      sounds.push_back({l.words[1], l.words[2]});
    } else if (l.words[0] == "category" && l.words.size() == 2) {
      categories.push_back({l.words[1], {}});
    } else if (!categories.empty() && l.words.size() >= 2) {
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

// Text documents that need no generator (unit definitions, movement classes) are copied as
// they are from src/files, to the same place in the data set.
bool Copied(const std::string& src, std::vector<FixtureFile>* files, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(src) / "files";
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) paths.push_back(it->path());
  if (ec) {
    *error = root.string() + ": cannot be listed";
    return false;
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::string rel = fs::relative(p, root).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files->push_back({rel, Fixture_ReadHostFile(p.string())});
  }
  return true;
}

}  // namespace

bool DemoData_Build(const std::string& srcFolder, std::vector<FixtureFile>* files, std::string* error) {
  return Palette(srcFolder, files, error) && Anims(srcFolder, files, error) && Fonts(srcFolder, files, error) &&
         Version(srcFolder, files, error) && Sides(srcFolder, files, error) && Sounds(srcFolder, files, error) &&
         Copied(srcFolder, files, error);
}

bool DemoData_Generate(const std::string& srcFolder, const std::string& outFolder, std::string* error) {
  std::vector<FixtureFile> files;
  if (!DemoData_Build(srcFolder, &files, error)) return false;
  if (!Fixture_WriteTree(outFolder, files)) {
    *error = outFolder + ": cannot be written";
    return false;
  }
  return true;
}
