// The ANM reader on hostile bytes: a file is refused or parsed, and every frame of a parsed
// file draws into a small surface without reading or writing outside anything.
#include <cstdint>
#include <vector>

#include "graphics/anm.h"
#include "tests/support/anm_builder.h"
#include "tests/support/palette_fixture.h"

namespace {
void DrawAll(const AnmFrame* f) {
  static std::vector<uint8_t> pixels(64 * 48);
  Surface s;
  Gfx_InitSurface(&s, 64, 48, 64, pixels.data());
  // As a column, -20 lies left of the 64-wide surface, 5 inside it and 60 four pixels short of its
  // right edge; passed as y, 60 is below the last of the 48 rows.
  for (int x : {-20, 5, 60}) {
    Anm_DrawFrame(&s, f, x, 20);
    Anm_DrawFrameGlow(&s, f, 30, x);
    Anm_DrawFrameLit(&s, f, x, x, 3);
    Anm_GrayUnderFrame(&s, f, x, 10);
    Anm_DrawFrameScaled(&s, f, x, 30, 1.5, 0.5);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser installs the tables once per process, before the first frame is drawn.
  static bool tables = (InstallArithmeticTables(), true);
  (void)tables;
  AnmFile* file = Anm_ParseFile(data, size);
  if (!file) return 0;
  for (AnmSequence& seq : file->sequences) {
    AnmCursor c;
    Anm_StartSequence(&c, &seq, 1);
    Anm_AdvanceCursor(&c, 7);
    for (int i = 0; i < 4; ++i) Anm_StepCursor(&c);
    // Frames are picked by index, not through the cursor, so each one is drawn wherever the
    // stepping above ended.
    for (int i = 0; i < seq.frameCount; ++i) DrawAll(Anm_SequenceFrame(&seq, i));
  }
  Anm_FreeFile(file);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Pixels are 0 where x * y is a multiple of 5, which takes in row 0 and column 0, and 80 + x + y
  // elsewhere: (2, 3) gives 85.
  AnmFrameDesc plain = MakeFrameDesc(9, 4, 0, [](int x, int y) { return (x * y) % 5 == 0 ? 0 : 80 + x + y; });
  AnmFrameDesc packed = plain;
  packed.compress = true;
  packed.originX = 4;
  AnmFrameDesc stack;
  stack.subFrames = {plain, packed};
  seeds->push_back(BuildAnmFile({{"One", true, {plain, packed}, {2, 3}}, {"Two", false, {stack}, {1}}}));
  seeds->push_back(BuildAnmFile({{"Packed", false, {packed}, {0}}}));
  return seeds->size();
}
