/*
 * Reads a map's text source statement by statement into a Builder and turns that into a TrnDesc.
 * MapSource_Parse splits each line into words, checks the arguments through Number and applies the
 * statement at once, so height statements take effect in the order written. Tile colours and rules
 * are just collected, and Finish uses them after the last line, when the heights are final. The
 * caller's description is assigned after every check has passed, so a failed parse leaves it as it
 * was.
 */
#include "tests/support/map_source.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

namespace {

struct Rule {
  int maxHeight;
  int tile;
};

struct Builder {
  TrnDesc d;
  std::vector<int> heights;  // uncut, so that rules add up before the cut
  std::vector<uint8_t> colours;
  std::vector<Rule> rules;
  bool minimap = false;
  bool sized = false;
};

// Accepts a word when all of it is a number within low..high, so "12a" and a bare "0x" fail. The
// prefix is skipped by hand because from_chars does not take it. The value in out may have changed
// even when the result is false.
bool Number(const std::string& word, long long low, long long high, long long* out) {
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char* first = word.data() + (hex ? 2 : 0);
  const char* last = word.data() + word.size();
  auto [p, ec] = std::from_chars(first, last, *out, hex ? 16 : 10);
  return ec == std::errc() && p == last && first != last && *out >= low && *out <= high;
}

// The cells within the radius of (cx, cz) with the dome weight (r^2 - d^2) / r^2 as a pair.
template <class Visit>
void ForDome(const Builder& b, long long cx, long long cz, long long r, Visit visit) {
  // The square around the centre is clipped to the map, so a dome may hang over an edge. The
  // weight stays a fraction to let the caller multiply before dividing: with radius 2, a cell one
  // step away gets 3 / 4, so a rise of 100 adds 75 there, and a cell exactly on the radius gets 0.
  for (long long z = std::max(0LL, cz - r); z <= std::min<long long>(b.d.height - 1, cz + r); ++z)
    for (long long x = std::max(0LL, cx - r); x <= std::min<long long>(b.d.width - 1, cx + r); ++x) {
      const long long d2 = (x - cx) * (x - cx) + (z - cz) * (z - cz);
      if (d2 <= r * r) visit(size_t(z * b.d.width + x), r * r - d2, r * r);
    }
}

// Expects at least one tile and rules that name existing tiles, which MapSource_Parse checks
// first. The heights are cut before the tiles are chosen, so the rules compare the values that the
// map will store.
void Finish(Builder* b) {
  TrnDesc& d = b->d;
  d.heights.resize(b->heights.size());
  for (size_t i = 0; i < b->heights.size(); ++i) d.heights[i] = uint8_t(std::clamp(b->heights[i], 0, 255));
  d.tileCount = uint32_t(b->colours.size());
  for (uint8_t c : b->colours) d.tiles.insert(d.tiles.end(), 1024, c);
  // A tile covers 2 x 2 cells. With an odd side the last row or column has heights but no tile: a
  // width of 5 gives 2 tiles across.
  const uint32_t tx = d.width / 2, tz = d.height / 2;
  d.tileMap.assign(size_t(tx) * tz, 0);
  for (uint32_t z = 0; z < tz; ++z)
    for (uint32_t x = 0; x < tx; ++x) {
      int sum = 0;
      // k / 2 picks the row and k % 2 the column of the four cells. The mean is rounded down, so
      // heights 10, 11, 11, 11 sum to 43 and still fit a rule for height 10.
      for (int k = 0; k < 4; ++k) sum += d.heights[(2 * z + k / 2) * d.width + 2 * x + k % 2];
      for (const Rule& r : b->rules)
        if (sum / 4 <= r.maxHeight) {
          d.tileMap[z * tx + x] = uint16_t(r.tile);
          break;
        }
    }
  if (b->minimap) {
    d.minimap = true;
    d.minimapWidth = uint16_t(tx);
    d.minimapHeight = uint16_t(tz);
    // Any index in the tile map is below the number of colours, since rules were checked and the
    // default 0 needs just one tile.
    for (uint16_t t : d.tileMap) d.minimapPixels.push_back(b->colours[t]);
  }
}

}  // namespace

bool MapSource_Parse(const std::string& text, TrnDesc* out, std::string* error) {
  Builder b;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNumber;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string& op = w[0];
    // Runs parallel to the words, so n[1] is the first argument. An entry holds a usable value
    // after arg has accepted that word.
    std::vector<long long> n(w.size(), 0);
    // Argument i as a number in low..high.
    auto arg = [&](size_t i, long long low, long long high) { return i < w.size() && Number(w[i], low, high, &n[i]); };
    auto args = [&](size_t count) { return w.size() == count + 1; };
    const long long W = b.d.width, H = b.d.height;
    if (op == "size") {
      if (b.sized || !args(2) || !arg(1, 2, 2000) || !arg(2, 2, 2000)) return fail("size takes two sides of 2..2000, once");
      b.d.width = uint32_t(n[1]);
      b.d.height = uint32_t(n[2]);
      b.heights.assign(size_t(n[1]) * n[2], 0);
      // The value for an empty cell depends on the version, which is why a version statement is
      // refused once the size is set.
      b.d.features.assign(b.heights.size(), Trn_NoFeature(b.d.version));
      b.sized = true;
      continue;
    }
    if (op == "version") {
      if (b.sized || !args(1) || !arg(1, 0, 0xFFFF) || (n[1] != 0x1020 && n[1] != 0x2000))
        return fail("version is 0x1020 or 0x2000, before the size");
      b.d.version = uint32_t(n[1]);
      continue;
    }
    if (!b.sized) return fail("the size must come first");
    if (op == "sealevel") {
      if (!args(1) || !arg(1, 0, 255)) return fail("sealevel takes a height of 0..255");
      b.d.seaLevel = uint8_t(n[1]);
    } else if (op == "wind") {
      if (!args(2) || !arg(1, 0, 1 << 30) || !arg(2, 0, 1 << 30)) return fail("wind takes a minimum and a maximum");
      b.d.minWind = uint32_t(n[1]);
      b.d.maxWind = uint32_t(n[2]);
    } else if (op == "gravity") {
      if (!args(1) || !arg(1, 0, 1 << 30)) return fail("gravity takes one number");
      b.d.gravity = uint32_t(n[1]);
    } else if (op == "ground") {
      if (!args(1) || !arg(1, 0, 255)) return fail("ground takes a height of 0..255");
      std::fill(b.heights.begin(), b.heights.end(), int(n[1]));
    } else if (op == "heights") {
      if (!args(0)) return fail("heights takes no arguments");
      for (long long z = 0; z < H; ++z) {
        // The rows come from the same stream as the statements, so the count must advance here too
        // for errors to name the right line. A blank or comment line counts as a row and fails for
        // having too few heights.
        ++lineNumber;
        std::string row;
        if (!std::getline(lines, row)) return fail("the height grid ends early");
        std::istringstream cells(row.substr(0, row.find('#')));
        std::string word;
        long long x = 0, v = 0;
        for (; cells >> word; ++x) {
          if (x >= W || !Number(word, 0, 255, &v)) return fail("a grid row holds width heights of 0..255");
          b.heights[size_t(z * W + x)] = int(v);
        }
        if (x != W) return fail("a grid row holds width heights of 0..255");
      }
    } else if (op == "hill" || op == "lake") {
      // The radius must be at least 1 because its square is the divisor below.
      if (!args(4) || !arg(1, 0, W - 1) || !arg(2, 0, H - 1) || !arg(3, 1, 4000) || !arg(4, 0, 255))
        return fail(op + " takes a cell, a radius of at least 1 and an amount of 0..255");
      const long long sign = op == "hill" ? 1 : -1;
      ForDome(b, n[1], n[2], n[3], [&](size_t i, long long num, long long den) {
        // The sum may leave 0..255 here. Two hills of 200 over ground 0 reach 400 at a shared
        // centre, and a lake of 200 there brings it back to 200, where an early cut would have
        // left 55.
        b.heights[i] += int(sign * n[4] * num / den);
      });
    } else if (op == "tile") {
      if (!args(1) || !arg(1, 0, 255) || b.colours.size() >= 0xFFFF) return fail("tile takes a palette colour");
      b.colours.push_back(uint8_t(n[1]));
    } else if (op == "tilerule") {
      if (!args(2) || !arg(1, 0, 255) || !arg(2, 0, 0xFFFE)) return fail("tilerule takes a height and a tile");
      b.rules.push_back({int(n[1]), int(n[2])});
    } else if (op == "feature") {
      if (!args(3) || w[1].size() > 127 || !arg(2, 0, W - 1) || !arg(3, 0, H - 1))
        return fail("feature takes a name of at most 127 characters and a cell");
      auto& names = b.d.featureNames;
      // When the name is new, find gives the end, so type equals the old size, which is the index
      // the name gets when it is appended.
      const size_t type = std::find(names.begin(), names.end(), w[1]) - names.begin();
      if (type == names.size()) names.push_back(w[1]);
      // Version 0x1020 thus allows the indices 0..251. The name may already have been appended,
      // but failing discards the whole builder.
      if (type >= (b.d.version == 0x1020 ? 252u : 0xFFFBu)) return fail("too many feature names");
      b.d.features[size_t(n[3] * W + n[2])] = uint16_t(type);
    } else if (op == "metal") {
      if (b.d.version != 0x1020) return fail("only version 0x1020 cells hold metal");
      if (!args(4) || !arg(1, 0, W - 1) || !arg(2, 0, H - 1) || !arg(3, 0, 4000) || !arg(4, 0, 255))
        return fail("metal takes a cell, a radius and an amount of 0..255");
      // The first metal statement creates the array with zeros and later ones leave its size
      // alone, so a source without metal keeps it empty.
      b.d.metal.resize(b.heights.size());
      // The amount is set flat over the disc and replaces earlier metal. The weight is ignored, so
      // radius 0 is allowed and sets the centre cell alone.
      ForDome(b, n[1], n[2], n[3], [&](size_t i, long long, long long) { b.d.metal[i] = uint8_t(n[4]); });
    } else if (op == "minimap") {
      if (!args(0)) return fail("minimap takes no arguments");
      b.minimap = true;
    } else {
      return fail("unknown statement \"" + op + "\"");
    }
  }
  // What the whole source lacks names no line.
  auto lacks = [&](const char* why) {
    *error = why;
    return false;
  };
  if (!b.sized) return lacks("no size");
  if (b.colours.empty()) return lacks("no tile");
  // Checked after the last line so that a rule may be written before the tile it names.
  for (const Rule& r : b.rules)
    if (size_t(r.tile) >= b.colours.size()) return lacks("a tile rule names a tile past the set");
  Finish(&b);
  *out = b.d;
  return true;
}
