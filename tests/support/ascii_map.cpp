/*
 * Turns text rows or a list of blocked cells into plot cells and plugs them into the global game
 * state. Both constructors fill the cells first, then Install publishes pointers to the vectors
 * owned by this object, and the destructor withdraws them. The map must therefore outlive any use
 * of the game state's cells.
 */
#include "tests/support/ascii_map.h"

#include <stdexcept>

#include "foundation/gamestate.h"
#include "world/player.h"

namespace {

PlotCell Ground(uint8_t h) {
  PlotCell c{};
  c.height = c.highestCorner = c.lowestCorner = h;
  c.featureCode = kCellFree;
  return c;
}

}  // namespace

AsciiMap::AsciiMap(const std::vector<std::string>& rows, AsciiMapOptions o)
    : width_(rows.empty() ? 0 : int(rows[0].size())), height_(int(rows.size())) {
  cells_.resize(size_t(width_) * size_t(height_));
  for (int z = 0; z < height_; ++z) {
    // The first row sets the width, and a row of another length throws before the game state is
    // touched.
    if (int(rows[size_t(z)].size()) != width_) throw std::invalid_argument("ragged ascii map");
    for (int x = 0; x < width_; ++x) {
      const char ch = rows[size_t(z)][size_t(x)];
      PlotCell c = Ground(32);
      if (ch == '#') {
        c.featureCode = kCellBlocked;
      } else if (ch == '^') {
        // Raises one corner value and leaves the rest at 32, so the default steep of 40 gives
        // corners of 32 and 72.
        c.highestCorner = uint8_t(32 + o.steep);
      } else if (ch == '~') {
        c.height = c.highestCorner = c.lowestCorner = uint8_t(o.seaLevel - o.depth);
      } else if (ch >= 'a' && ch <= 'z') {
        c = Ground(uint8_t(32 + 4 * (ch - 'a')));
      } else if (ch != '.') {
        throw std::invalid_argument("unknown ascii map cell");
      }
      Cell(x, z) = c;
    }
  }
  Install();
  // Must follow Install, which allocates the game state if there is none yet.
  g_gameState->map.seaLevel = o.seaLevel;
}

AsciiMap::AsciiMap(int width, int height, const std::vector<std::pair<int, int>>& blocked)
    : width_(width), height_(height) {
  cells_.assign(size_t(width_) * size_t(height_), Ground(32));
  for (const auto& [x, z] : blocked) Cell(x, z).featureCode = kCellBlocked;
  Install();
  g_gameState->map.seaLevel = 16;
}

void AsciiMap::Install() {
  if (!g_gameState) GameState_Allocate();
  // One word covers a square of 2 x 2 cells, with a bit per player; 0x3FF sets bits 0 to 9.
  mapped_.assign(size_t(width_ / 2) * size_t(height_ / 2), 0x3FF);
  MapState& m = g_gameState->map;
  m.widthCells = width_;
  m.heightCells = height_;
  m.widthPixels = width_ * 16;
  m.heightPixels = height_ * 16;
  m.cells = cells_.data();
  m.mappedBits = mapped_.data();
  m.mappedBytes = uint32_t(mapped_.size() * 2);
  // Every player's sight grid covers the map, so what is explored is seen.
  for (Player& p : g_gameState->players) Player_ResizeSightBuffer(&p, width_, height_);
}

AsciiMap::~AsciiMap() {
  MapState& m = g_gameState->map;
  m.cells = nullptr;
  m.mappedBits = nullptr;
  m.mappedBytes = 0;
  m.widthCells = m.heightCells = 0;
  for (Player& p : g_gameState->players) Player_ResizeSightBuffer(&p, 0, 0);
}

void AsciiMap::Unexplore(int player) {
  for (uint16_t& w : mapped_) w = uint16_t(w & ~(1u << player));
}

void AsciiMap::SetExplored(int player, int bx, int bz, bool explored) {
  // Takes squares, not cells: on a map 8 cells wide, cell (5, 3) lies in square (2, 1), which is
  // word 1 * 4 + 2 = 6.
  uint16_t& w = mapped_[size_t(bz) * size_t(width_ / 2) + size_t(bx)];
  w = uint16_t(explored ? w | 1u << player : w & ~(1u << player));
}
