// A map of the game state drawn as text rows, in raw plot cells: '.' ground at height 32, '#'
// a blocked cell (code 0xFFFD), '^' a cell whose corners differ by `steep`, '~' water `depth`
// below the sea level, 'a'..'z' ground of height 32 + 4 x (letter - 'a'). Every player has
// explored every square unless told otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/map.h"

struct AsciiMapOptions {
  uint8_t seaLevel = 16;
  uint8_t steep = 40;
  uint8_t depth = 10;
};

class AsciiMap {
 public:
  explicit AsciiMap(const std::vector<std::string>& rows, AsciiMapOptions options = {});
  // An open map of the size with each listed cell blocked.
  AsciiMap(int width, int height, const std::vector<std::pair<int, int>>& blocked);
  ~AsciiMap();
  AsciiMap(const AsciiMap&) = delete;
  AsciiMap& operator=(const AsciiMap&) = delete;

  PlotCell& Cell(int x, int z) { return cells_[size_t(z) * size_t(width_) + size_t(x)]; }
  // Clears the player's mapped bit of every square.
  void Unexplore(int player);
  void SetExplored(int player, int bx, int bz, bool explored);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void Install();
  int width_, height_;
  std::vector<PlotCell> cells_;
  std::vector<uint16_t> mapped_;
};
