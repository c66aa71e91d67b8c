/*
 * Allocates pixel and depth storage between guard bytes and points the frame past the leading
 * band, so a write just outside the image changes a byte that GuardsIntact later compares.
 */
#include "tests/support/depth_frame.h"

#include <algorithm>
#include <cstring>

namespace {
// The result points into the block's own storage, so the vector must not be reassigned or resized
// while the frame uses it.
uint8_t* Guarded(std::vector<uint8_t>* block, size_t size, uint8_t fill) {
  block->assign(size + 2 * DepthFrame::kGuard, DepthFrame::kGuardByte);
  std::memset(block->data() + DepthFrame::kGuard, fill, size);
  return block->data() + DepthFrame::kGuard;
}

bool Intact(const std::vector<uint8_t>& block) {
  // Without a plane planeBlock_ stays empty, and begin() + kGuard would run past its end.
  if (block.empty()) return true;
  const auto guard = [](uint8_t b) { return b == DepthFrame::kGuardByte; };
  return std::all_of(block.begin(), block.begin() + DepthFrame::kGuard, guard) &&
         std::all_of(block.end() - DepthFrame::kGuard, block.end(), guard);
}
}  // namespace

DepthFrame::DepthFrame(int width, int height, bool withPlane, uint8_t fill, uint8_t depth) {
  const size_t size = size_t(width) * height;
  frame.width = uint16_t(width);
  frame.height = uint16_t(height);
  frame.pixels = Guarded(&pixelBlock_, size, fill);
  if (withPlane) frame.plane = Guarded(&planeBlock_, size, depth);
}

bool DepthFrame::GuardsIntact() const { return Intact(pixelBlock_) && Intact(planeBlock_); }
