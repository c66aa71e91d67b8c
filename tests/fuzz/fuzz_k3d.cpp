// The K3D reader on hostile bytes: a file is refused or parsed, and every operation on a parsed
// model stays inside its records.
#include <cstdint>
#include <vector>

#include "tests/support/k3d_builder.h"
#include "world/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Model* m = Model_Parse(data, size);
  if (!m) return 0;
  ModelPiece* root = Model_Root(m);
  Vec3i lo, hi;
  Model_GetBoundingBox(root, &lo, &hi, 1);
  Model_GetHeight(root);
  Model_FlipXZ(root);
  for (int i = 0; i < Model_PieceCount(m); ++i) {
    ModelPiece& p = m->pieces[size_t(i)];
    Model_SortPrimitives(&p);
    for (int r = 0; r < p.primitiveCount; ++r) Model_PrimitiveMeanY(&p, &p.primitives[r]);
    Model_FindPiece(m, Model_PieceName(m, i));
  }
  Model_Free(m);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  K3dPieceDesc root, arm, leg;
  root.name = "base";
  root.vertices = {{0, 5, 0}, {65536, -3, 2}, {4, 4, 4}};
  root.primitives = {{1, {0, 1, 2}, "tex", 0}, {2, {2}, "", 0}, {3, {}, "", 0}};
  root.selection = 2;
  arm.name = "arm";
  arm.y = 1 << 16;
  arm.vertices = {{1, 1, 1}, {2, 2, 2}};
  arm.primitives = {{4, {1, 0}, "", 0}};
  leg.vertices = {{-7, -7, -7}};
  arm.children = {leg};
  root.children = {arm, leg};
  // Slack at the end keeps most cuts from reaching the records, so mutations get past the
  // region checks more often.
  for (std::vector<uint8_t> file : {BuildK3dFile({root}), BuildK3dFile({leg, arm})}) {
    seeds->push_back(file);
    file.resize(file.size() + 512, 0);
    seeds->push_back(file);
  }
  return seeds->size();
}
