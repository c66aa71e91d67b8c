#include "foundation/gamestate.h"

#include <cstring>

#include "foundation/memory.h"
#include "platform/threads.h"

GameState* g_gameState = nullptr;

namespace {
const char kBuildDate[] = "Jan 01 1999";
const char kBuildTime[] = "10:10:07";
}  // namespace

uint32_t GameState_PlacementShift(uint32_t tickCount) { return 7 * (tickCount % 1000); }

void* Mem_AllocAtRandomOffset(size_t size) {
  uint32_t shift = GameState_PlacementShift(Sys_GetTickCount());
  auto* block = static_cast<unsigned char*>(Mem_Alloc("GameState", size + shift));
  if (!block) return nullptr;
  std::memset(block, 0, size + shift);
  Mem_NoteKept(block);
  // Our records hold 64-bit pointers, so the record starts at the shift rounded down to the
  // alignment of a pointer; the block keeps the full size + shift.
  return block + (shift & ~uint32_t(alignof(std::max_align_t) - 1));
}

void GameState_Allocate() {
  // The record lies at a different address in each run; the block is never freed.
  auto* gs = static_cast<GameState*>(Mem_AllocAtRandomOffset(sizeof(GameState)));
  if (!gs) {
    g_gameState = nullptr;
    return;
  }
  gs->header.buildDate = kBuildDate;
  gs->header.buildTime = kBuildTime;
  for (auto& p : gs->players) Player_Init(&p);
  g_gameState = gs;
}
