/*
 * Tests parsing of 3D model files and the lookup of points on a unit's model, using small models
 * that the tests build themselves. Piece descriptions become file bytes, the bytes are parsed, and
 * the result is checked for its tree, primitive order, half turn, height and bounding box; spoiled
 * bytes must be refused. The later tests make an object state from a parsed model, hang it on a
 * unit and ask for piece offsets, centres and angles, with a small script class naming the pieces.
 * Centres are read from transformed vertices, so ObjDraw_UpdateUnitObject has to run before them,
 * and a state is freed while its model still exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "graphics/objdraw.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/tempdir.h"
#include "tests/support/unit_fixture.h"
#include "world/model.h"
#include "tests/support/script_recorder.h"
#include "world/script.h"
#include "world/units.h"

namespace {

// Refused bytes come back as a null ModelPtr, which is why callers test the result against nullptr
// before they look inside.
ModelPtr Parse(const std::vector<uint8_t>& bytes) { return ModelPtr(Model_Parse(bytes.data(), bytes.size())); }

// The braces fill K3dPrimitiveDesc by position, so a change in its field order would silently move
// values; the fourth field stays 0 in these tests.
K3dPrimitiveDesc Prim(uint32_t colour, std::vector<uint16_t> indices, std::string texture = "") {
  return {colour, std::move(indices), std::move(texture), 0};
}

// Three pieces: "base" with the children "turret" and "door" (the turret's next sibling).
// The base's primitives are told apart by their colours; their mean y values are
// 100: (10 + 30) / 2 = 20, 101: 50, 102: (-21 + 10) / 2 = -5 (toward zero), 103: 30 (the
// selection, index 3), 104: no vertices.
std::vector<K3dPieceDesc> ThreePieces() {
  // The y offset of 1000 is far above the vertices, so a height that wrongly added the top piece's
  // own offset would miss the expected 307 by a wide margin.
  K3dPieceDesc base;
  base.name = "base";
  base.x = 5, base.y = 1000, base.z = -6;
  base.vertices = {{0, 10, 0}, {4, 30, 0}, {0, 50, 4}, {-4, -21, 2}};
  base.primitives = {Prim(100, {0, 1}), Prim(101, {2}), Prim(102, {3, 0}), Prim(103, {0, 1, 2}), Prim(104, {})};
  base.selection = 3;
  K3dPieceDesc turret;
  turret.name = "turret";
  turret.x = 1, turret.y = 100, turret.z = 2;
  turret.vertices = {{10, 5, 0}, {0, -200, 0}, {0, 0, -7}};
  // Two primitives keep their order although the second's mean (-97) is the lower.
  turret.primitives = {Prim(200, {2}), Prim(201, {0, 1})};
  // The door has just two vertices, one too few for the bounding box, yet its y of 300 decides the
  // height. The two measures therefore give visibly different results on this tree.
  K3dPieceDesc door;
  door.name = "door";
  door.x = -3, door.y = 7;
  door.vertices = {{1, 1, 1}, {2, 300, 2}};
  door.primitives = {Prim(300, {0, 1}, "doortex")};
  // The list copies both pieces, so they must be complete by now. Its order also fixes the
  // numbering after parsing: base 0, turret 1, door 2, with the door as the turret's sibling.
  base.children = {turret, door};
  return {base};
}

// Turns a vector into a tuple so that one EXPECT_EQ compares the three coordinates together and
// prints them on failure.
std::tuple<int32_t, int32_t, int32_t> Xyz(const Vec3i& v) { return {v.x, v.y, v.z}; }

// Reads the colours in parsed order. As the builders give the primitives of a piece distinct
// colours, the list shows where sorting has put each one.
std::vector<uint32_t> Colours(const ModelPiece& p) {
  std::vector<uint32_t> c;
  for (int i = 0; i < p.primitiveCount; ++i) c.push_back(p.primitives[i].colour);
  return c;
}

TEST(ModelParse, ThreePiecesKeepNamesCountsAndTree) {
  ModelPtr m = Parse(BuildK3dFile(ThreePieces()));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Model_PieceCount(m.get()), 3);
  EXPECT_STREQ(Model_PieceName(m.get(), 0), "base");
  EXPECT_STREQ(Model_PieceName(m.get(), 1), "turret");
  EXPECT_STREQ(Model_PieceName(m.get(), 2), "door");
  // An index outside 0..2 yields null on either side rather than reading past the table.
  EXPECT_EQ(Model_PieceName(m.get(), 3), nullptr);
  EXPECT_EQ(Model_PieceName(m.get(), -1), nullptr);
  // The name was stored as "turret", so this match holds only if the search ignores case. A name
  // that is not found gives -1, which cannot be mistaken for piece 0.
  EXPECT_EQ(Model_FindPiece(m.get(), "TURRET"), 1);
  EXPECT_EQ(Model_FindPiece(m.get(), "hatch"), -1);

  // The tree links are plain pointers into this same array, which is why they can be compared with
  // element addresses below. Growing or moving the array after linking would leave them dangling.
  const ModelPiece* p = m->pieces.data();
  EXPECT_EQ(p[0].vertexCount, 4);
  EXPECT_EQ(p[0].primitiveCount, 5);
  EXPECT_EQ(p[1].vertexCount, 3);
  EXPECT_EQ(p[1].primitiveCount, 2);
  EXPECT_EQ(p[2].vertexCount, 2);
  EXPECT_EQ(p[2].primitiveCount, 1);
  EXPECT_EQ(p[0].child, &p[1]);
  EXPECT_EQ(p[1].sibling, &p[2]);
  EXPECT_EQ(p[0].sibling, nullptr);
  EXPECT_EQ(p[1].child, nullptr);
  EXPECT_EQ(p[2].parent, &p[0]);
  EXPECT_EQ(p[0].parent, nullptr);
  EXPECT_EQ(p[1].offsetY, 100);
  EXPECT_EQ(p[1].vertices[1].y, -200);
  EXPECT_STREQ(p[2].primitives[0].textureName, "doortex");
  EXPECT_EQ(p[2].primitives[0].slot, TextureSlot::Name);
  EXPECT_EQ(p[0].primitives[0].textureName, nullptr);
  EXPECT_EQ(p[0].primitives[0].slot, TextureSlot::None);
}

// The selection is swapped into place 0 first and then left out of the sort. Swapping changes the
// starting order of the others, which matters wherever two means are equal.
TEST(ModelParse, SelectionGoesFirstAndTheRestSortByMeanY) {
  ModelPtr m = Parse(BuildK3dFile(ThreePieces()));
  ASSERT_NE(m, nullptr);
  // Selection 103 swaps with 100: [103, 101, 102, 100, 104]; then 1..4 by mean: -5, 0, 20, 50.
  EXPECT_EQ(Colours(m->pieces[0]), (std::vector<uint32_t>{103, 102, 104, 100, 101}));
  // The stored index was 3. It has to follow its primitive to place 0, or it would now name 100
  // instead of 103.
  EXPECT_EQ(m->pieces[0].selection, 0);
  EXPECT_EQ(Colours(m->pieces[1]), (std::vector<uint32_t>{200, 201}));
  EXPECT_EQ(m->pieces[1].selection, -1);
  // The index lists travel with their primitives.
  const ModelPrimitive& first = m->pieces[0].primitives[0];
  // Primitive 103 was built with the indices 0, 1, 2, so a count of 3 and a last index of 2 show
  // that the list moved along with the colour.
  ASSERT_EQ(first.indexCount, 3);
  EXPECT_EQ(first.indices[2], 2);
}

// One row of the sorting test: a single piece described by its vertex heights, its primitives and
// its selection.
struct SortCase {
  const char* what;
  std::vector<int32_t> ys;  // vertex y values
  // Index lists into ys, one per primitive; an empty list makes a primitive without vertices.
  std::vector<std::vector<uint16_t>> primitives;
  // Place of the selection in the order as built, before the swap; -1 means there is none.
  int32_t selection;
  std::vector<uint32_t> order;  // primitive numbers in their final order
};

// With no selection, primitive 0 still stays where it is and sorting starts at place 1, so at
// least three primitives are needed before anything is compared. In "equal means", the lists over
// heights 4, 2, 6 average 4, (2 + 6) / 2 = 4, 4 and (4 + 4) / 2 = 4, so a sort that reorders
// equals would fail.
TEST(ModelSort, Cases) {
  const SortCase cases[] = {
      {"two primitives are never sorted", {5, -5}, {{0}, {1}}, -1, {0, 1}},
      {"the selection of two swaps only", {5, -5, 9}, {{0}, {2}}, 1, {1, 0}},
      {"three: one and two compared", {5, 0, -5}, {{0}, {0}, {2}}, -1, {0, 2, 1}},
      {"primitive 0 keeps its place", {50, 1, 2}, {{1}, {0}, {2}}, -1, {0, 2, 1}},
      {"equal means keep their order", {4, 2, 6}, {{0}, {1, 2}, {0}, {0, 0}}, -1, {0, 1, 2, 3}},
      // After the swap [3, 1, 2, 0] with means 0, 3, 1, 7; then 1..3 sorted: 2, 1, 0.
      {"selection 3 ends first", {7, 3, 1, 0}, {{0}, {1}, {2}, {3}}, 3, {3, 2, 1, 0}},
      {"no vertices sorts as mean 0", {-9, 9}, {{0}, {1}, {}, {0}}, -1, {0, 3, 2, 1}},
      {"means round toward zero", {-3, 0, -1}, {{0}, {0, 1}, {2}}, -1, {0, 1, 2}},
  };
  for (const SortCase& c : cases) {
    K3dPieceDesc p;
    for (int32_t y : c.ys) p.vertices.push_back({0, y, 0});
    // The primitive's number doubles as its colour, so the parsed colours can be compared directly
    // with the expected order.
    for (size_t i = 0; i < c.primitives.size(); ++i) p.primitives.push_back(Prim(uint32_t(i), c.primitives[i]));
    p.selection = c.selection;
    ModelPtr m = Parse(BuildK3dFile({p}));
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(Colours(m->pieces[0]), c.order) << c.what;
  }
}

TEST(ModelSort, MeanOfAPrimitive) {
  ModelPtr m = Parse(BuildK3dFile(ThreePieces()));
  ASSERT_NE(m, nullptr);
  const ModelPiece& turret = m->pieces[1];
  // Vertices 0 and 1 have heights 5 and -200, which sum to -195. A floor division would give -98
  // here.
  EXPECT_EQ(Model_PrimitiveMeanY(&turret, &turret.primitives[1]), -97);  // -195 / 2 toward zero
  EXPECT_EQ(Model_PrimitiveMeanY(&turret, &turret.primitives[0]), 0);
  // Place 2 counts after sorting: it holds 104, the primitive without indices, and not 102 as in
  // the built order. Its mean must be 0 rather than a division by zero.
  EXPECT_EQ(Model_PrimitiveMeanY(&m->pieces[0], &m->pieces[0].primitives[2]), 0);  // no vertices
}

// The turn works in place on offsets and vertices and leaves y alone. Negation undoes itself, so a
// piece visited twice in one walk would look untouched, which the checks after the first turn
// would catch.
TEST(ModelFlip, HalfTurnNegatesXAndZAndTwiceRestores) {
  ModelPtr m = Parse(BuildK3dFile(ThreePieces()));
  // A second parse of the same bytes keeps the untouched values, because the first model is
  // changed by the turn.
  ModelPtr original = Parse(BuildK3dFile(ThreePieces()));
  ASSERT_NE(m, nullptr);
  Model_FlipXZ(Model_Root(m.get()));
  EXPECT_EQ(m->pieces[0].offsetX, -5);
  EXPECT_EQ(m->pieces[0].offsetY, 1000);
  EXPECT_EQ(m->pieces[0].offsetZ, 6);
  EXPECT_EQ(m->pieces[2].offsetX, 3);  // the sibling of the first child is turned too
  EXPECT_EQ(m->pieces[1].vertices[0].x, -10);
  EXPECT_EQ(m->pieces[1].vertices[0].y, 5);
  EXPECT_EQ(m->pieces[1].vertices[2].z, 7);
  Model_FlipXZ(Model_Root(m.get()));
  for (size_t i = 0; i < m->pieces.size(); ++i) {
    EXPECT_EQ(m->pieces[i].offsetX, original->pieces[i].offsetX);
    EXPECT_EQ(m->pieces[i].offsetZ, original->pieces[i].offsetZ);
  }
  for (size_t v = 0; v < m->vertices.size(); ++v) {
    EXPECT_EQ(m->vertices[v].x, original->vertices[v].x);
    EXPECT_EQ(m->vertices[v].z, original->vertices[v].z);
  }
}

// The walk takes in the starting piece, its siblings and their descendants, adding offsets on the
// way down. Pieces on the starting level contribute their vertices without their own offset, so
// the same door counts 307 from the base but 300 when the walk starts at the turret.
TEST(ModelHeight, LargestYWithTheOffsetsBelowTheTop) {
  ModelPtr m = Parse(BuildK3dFile(ThreePieces()));
  ASSERT_NE(m, nullptr);
  // door: 7 + 300; turret: 100 + 5; base: 50 (its own offset, at the top, adds nothing).
  EXPECT_EQ(Model_GetHeight(Model_Root(m.get())), 307);
  // From the turret (a top piece of this walk, with its sibling the door): 300.
  EXPECT_EQ(Model_GetHeight(&m->pieces[1]), 300);
}

// The maximum starts from 0. The top piece reaches -1 and the child 3 - 10 = -7, so neither raises
// it.
TEST(ModelHeight, AllBelowZeroGivesZero) {
  K3dPieceDesc low;
  low.vertices = {{0, -5, 0}, {0, -1, 0}};
  K3dPieceDesc child;
  child.y = -10;
  child.vertices = {{0, 3, 0}};
  low.children = {child};
  ModelPtr m = Parse(BuildK3dFile({low}));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Model_GetHeight(Model_Root(m.get())), 0);
}

// Unlike the height, the box includes the top piece's own offset: the base's highest vertex is at
// 1000 + 50 = 1050 and the turret's at 1100 + 5 = 1105. The box also contains the origin, which is
// why the low x is 0 although the base's vertices begin at 5 - 4 = 1.
TEST(ModelBox, WholeTreeAndRootOnly) {
  ModelPtr m = Parse(BuildK3dFile(ThreePieces()));
  ASSERT_NE(m, nullptr);
  Vec3i lo, hi;
  // base at (5, 1000, -6), the turret at (6, 1100, -4); the door's two vertices do not count.
  Model_GetBoundingBox(Model_Root(m.get()), &lo, &hi, 1);
  EXPECT_EQ(Xyz(lo), std::make_tuple(0, 0, -11));
  EXPECT_EQ(Xyz(hi), std::make_tuple(16, 1105, 0));
  // The same two vectors are used again. Dropping the turret must shrink the box, so the function
  // has to start afresh and not widen what the last call left behind.
  Model_GetBoundingBox(Model_Root(m.get()), &lo, &hi, 0);
  EXPECT_EQ(Xyz(lo), std::make_tuple(0, 0, -6));
  EXPECT_EQ(Xyz(hi), std::make_tuple(9, 1050, 0));
}

// A piece needs three vertices to count, and repeated ones are counted too: the third piece has
// the same point twice. Its x values are 100 + 1 and 100 - 1, giving a high x of 101. Without the
// whole-tree flag only the first top piece is examined, and as that is a single point the box
// collapses to the origin.
TEST(ModelBox, PointsAndLinesAreIgnoredAndRootSiblingsNeedTheWholeTree) {
  K3dPieceDesc point, line, far;
  point.vertices = {{-50, -50, -50}};
  line.vertices = {{90, 90, 90}, {91, 91, 91}};
  far.x = 100;
  far.vertices = {{1, 2, 3}, {1, 2, 3}, {-1, -2, -3}};
  ModelPtr m = Parse(BuildK3dFile({point, line, far}));
  ASSERT_NE(m, nullptr);
  Vec3i lo, hi;
  Model_GetBoundingBox(Model_Root(m.get()), &lo, &hi, 1);
  EXPECT_EQ(Xyz(lo), std::make_tuple(0, -2, -3));
  EXPECT_EQ(Xyz(hi), std::make_tuple(101, 2, 3));
  Model_GetBoundingBox(Model_Root(m.get()), &lo, &hi, 0);
  EXPECT_EQ(Xyz(lo), std::make_tuple(0, 0, 0));
  EXPECT_EQ(Xyz(hi), std::make_tuple(0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Malformed files: each is refused, and the sanitizers see no fault.

struct Poke {
  // One way of spoiling a good file: a label for the failure message and an edit made directly on
  // the bytes, using the positions the builder reported.
  const char* what;
  std::function<void(std::vector<uint8_t>*, const K3dLayout&)> apply;
};

// Offsets and counts come from the file, so they have to be checked before use. The extreme values
// also probe the arithmetic: 0xffffffe0 plus 32 wraps to 0 in 32 bits, so a bound computed in that
// width would accept it. A piece reached by two routes is refused even without a loop, which keeps
// the pieces a proper tree.
TEST(ModelParse, MalformedFilesAreRefused) {
  const Poke pokes[] = {
      {"empty", [](auto* f, auto&) { f->clear(); }},
      {"shorter than a piece", [](auto* f, auto&) { f->resize(51); }},
      {"cut inside the piece table", [](auto* f, auto&) { f->resize(kK3dPieceSize * 2 + 7); }},
      {"cut in the last name", [](auto* f, auto&) { f->resize(f->size() - 4); }},
      // Offset 0 means none, so no loop can reach the root itself.
      {"sibling loops back", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[2] + kK3dPieceSibling, l.pieces[1]); }},
      {"piece is its own child", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceChild, l.pieces[1]); }},
      {"shared subtree in a loop", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[2] + kK3dPieceChild, l.pieces[1]); }},
      // The door becomes the turret's child as well as its sibling: reached twice, no loop.
      {"shared leaf", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceChild, l.pieces[2]); }},
      {"child past the end", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[2] + kK3dPieceChild, uint32_t(f->size())); }},
      {"child cut by the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[2] + kK3dPieceChild, uint32_t(f->size() - 51)); }},
      {"vertex index past the count",
       [](auto* f, auto& l) {
         // The list's position is read from the primitive record itself. Valid indices for the
         // turret are 0 to 2, so 3 is the first bad one.
         const uint32_t list = PeekK3d32(*f, l.primitiveArrays[1] + kK3dPrimitiveIndices);
         (*f)[list] = 3;  // the turret has 3 vertices
       }},
      {"selection past the count", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[0] + kK3dPieceSelection, 5); }},
      {"selection below -1", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[0] + kK3dPieceSelection, uint32_t(-2)); }},
      {"selection without primitives",
       [](auto* f, auto& l) {
         // Selection 0 would be valid while the door has its one primitive, so the count is
         // cleared as well; with no primitives, no index from 0 up can be right.
         PokeK3d32(f, l.pieces[2] + kK3dPiecePrimitiveCount, 0);
         PokeK3d32(f, l.pieces[2] + kK3dPieceSelection, 0);
       }},
      {"name past the end", [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceName, uint32_t(f->size())); }},
      {"name without its end",
       [](auto* f, auto& l) {
         // The last byte was a terminator. Once it is 'x' and the name starts there, the string
         // reaches the end of the file without finding a zero.
         f->back() = 'x';
         PokeK3d32(f, l.pieces[1] + kK3dPieceName, uint32_t(f->size() - 1));
       }},
      {"texture name past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.primitiveArrays[2] + kK3dPrimitiveTexture, 0xfffffff0u); }},
      {"vertex count past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceVertexCount, 0x7fffffff); }},
      {"negative vertex count",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceVertexCount, uint32_t(-1)); }},
      {"vertex array past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceVertices, uint32_t(f->size() - 8)); }},
      {"primitive count past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[0] + kK3dPiecePrimitiveCount, 0x10000000); }},
      {"primitive array past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[0] + kK3dPiecePrimitives, 0xffffffe0u); }},
      {"index count negative",
       [](auto* f, auto& l) { PokeK3d32(f, l.primitiveArrays[0] + kK3dPrimitiveIndexCount, 0x80000000u); }},
      {"index list past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.primitiveArrays[0] + kK3dPrimitiveIndices, uint32_t(f->size() - 1)); }},
      {"further block past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.pieces[1] + kK3dPieceFurther, uint32_t(f->size())); }},
      {"primitive further block past the end",
       [](auto* f, auto& l) { PokeK3d32(f, l.primitiveArrays[1] + kK3dPrimitiveFurther, 0x7ffffff0u); }},
  };
  K3dLayout layout;
  const std::vector<uint8_t> good = BuildK3dFile(ThreePieces(), &layout);
  // The untouched file must parse, otherwise the refusals below would prove nothing about the
  // edits.
  ASSERT_NE(Parse(good), nullptr);
  for (const Poke& p : pokes) {
    // Each edit gets a fresh copy, so a refusal comes from that edit alone and not from an earlier
    // one.
    std::vector<uint8_t> bad = good;
    p.apply(&bad, layout);
    EXPECT_EQ(Parse(bad), nullptr) << p.what;
  }
}

TEST(ModelParse, EveryTruncationIsRefused) {
  // The file ends with the door's texture name "doortex" and its terminator, so every cut
  // loses some region or that terminator.
  const std::vector<uint8_t> good = BuildK3dFile(ThreePieces());
  // These two checks pin down the file's tail. Were the builder to add padding after the last
  // string, a short cut could lose nothing that matters and the loop's expectation would no longer
  // hold.
  ASSERT_EQ(good.back(), 0);
  ASSERT_EQ(good[good.size() - 2], 'x');
  // Runs from the empty file to one byte short; the full length is left out because it is valid.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(Parse(std::vector<uint8_t>(good.begin(), good.begin() + long(n))), nullptr) << n;
}

// Builds a chain with one piece per level by recursion: Nested(3) is a piece with a child that has
// a child. A level of 1 ends it.
K3dPieceDesc Nested(int levels) {
  K3dPieceDesc p;
  p.vertices = {{0, 0, 0}};
  if (levels > 1) p.children = {Nested(levels - 1)};
  return p;
}

// Both limits are inclusive: the exact maximum parses and one more is refused. The chain tests
// depth, while the list of top pieces is flat, so it tests the count without adding depth.
TEST(ModelParse, DepthAndPieceCountAreBounded) {
  EXPECT_NE(Parse(BuildK3dFile({Nested(kModelMaxDepth)})), nullptr);
  EXPECT_EQ(Parse(BuildK3dFile({Nested(kModelMaxDepth + 1)})), nullptr);
  std::vector<K3dPieceDesc> many(kModelMaxPieces);
  EXPECT_NE(Parse(BuildK3dFile(many)), nullptr);
  many.emplace_back();
  EXPECT_EQ(Parse(BuildK3dFile(many)), nullptr);
}

// The content root has to be set before loading, since the model is asked for by a path relative
// to it. The file is written in lower case with a forward slash and requested with a backslash and
// capitals, so the lookup must bridge both differences.
TEST(ModelLoad, ReadsAFileAndRefusesAMissingOne) {
  TempDir dir;
  Fixture_SetUserDir(dir.Path() + "/user");
  Files_SetContentRoot(dir.Path());
  std::filesystem::create_directories(dir.Path() + "/objects3d");
  ASSERT_TRUE(Fixture_WriteHostFile(dir.File("objects3d/tank.k3d"), BuildK3dFile(ThreePieces())));
  ModelPtr m(Model_Load("objects3d\\TANK.K3D"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Model_PieceCount(m.get()), 3);
  EXPECT_EQ(Model_Load("objects3d\\none.K3D"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Piece positions of a unit's model instance.

// A root at (10, 20, 30) with the child "arm" at (100, 0, 0), whose child "tip" is at (0, 0, 50).
struct PieceFixture {
  ModelPtr model;
  ObjectState* state;
  // Value initialisation starts the plain fields at zero, so a test that sets no angles has an
  // unturned unit.
  Unit unit{};
  PieceFixture() {
    K3dPieceDesc root, arm, tip;
    root.x = 10, root.y = 20, root.z = 30;
    arm.x = 100;
    tip.z = 50;
    // Children are copied into their parent, so the tree is put together from the tip upwards.
    // Parsed numbering is root 0, arm 1, tip 2.
    arm.children = {tip};
    root.children = {arm};
    model = Parse(BuildK3dFile({root}));
    state = ObjDraw_CreateObjectState(model.get());
    unit.objectState = state;
    unit.position = {1000, 2000, 3000};
  }
  // The state is a raw pointer owned by this fixture. The destructor's body runs before the
  // members are destroyed, so the model is still alive while the state is freed.
  ~PieceFixture() { ObjDraw_FreeObjectState(state); }
  ObjectPiece& Piece(int i) { return state->pieces[i]; }
};

TEST(PieceOffset, RootIsItsOffsetWithZNegatedUnderAnyHeading) {
  for (uint16_t heading : {0, 16384, 12345, 65535}) {
    // A new fixture for every heading, because the script offsets written below would otherwise
    // carry over into the next round.
    PieceFixture f;
    // Angles count 65,536 to the full turn, so 16384 is a quarter. A piece's position is turned by
    // what lies above it in the tree; for the root that would be the unit, whose angles are left
    // out here, as is the root's own angle.
    f.unit.angles[0] = 777, f.unit.angles[1] = heading, f.unit.angles[2] = 999;
    f.Piece(0).angleY = 4000;
    EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 0)), std::make_tuple(10, 20, -30)) << heading;
    f.Piece(0).offsetX = 1, f.Piece(0).offsetY = 2, f.Piece(0).offsetZ = 3;  // the script's offset adds
    EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 0)), std::make_tuple(11, 22, -33)) << heading;
  }
}

// Works outwards from a piece: its offset is turned by its parent's angles, the parent's offset is
// added, and so on up to the root. The unit's heading turns the root's descendants but not the
// root's own offset, and z is negated at the very end.
TEST(PieceOffset, AncestorsTurnTheirDescendants) {
  PieceFixture f;
  // Unturned: arm (100 + 10, 20, 30); tip (110, 20, 80); z negated.
  EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 1)), std::make_tuple(110, 20, -30));
  EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 2)), std::make_tuple(110, 20, -80));
  // A quarter heading turns (x, z) = (100, 0) into (100 cos 90 - 0, 0 + 100 sin 90) = (0, 100).
  f.unit.angles[1] = 16384;
  // The turned (0, 0, 100) plus the root's (10, 20, 30) is (10, 20, 130), and negating z gives
  // -130.
  EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 1)), std::make_tuple(10, 20, -130));
  // The root's own script angle about y does the same; the arm's own angle moves nothing.
  f.unit.angles[1] = 0;
  f.Piece(0).angleY = 16384;
  f.Piece(1).angleY = 16384;
  EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 1)), std::make_tuple(10, 20, -130));
  // The arm turned a quarter about x takes the tip's (y, z) = (0, 50) to (-50, 0): the tip is at
  // (100, -50, 0) from the root, then the root's quarter about y gives (0, -50, 100).
  f.Piece(1).angleY = 0;
  f.Piece(1).angleX = 16384;
  // The root's quarter turn is still set from above. Adding its offset to (0, -50, 100) gives (10,
  // -30, 130) before z is negated.
  EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, 2)), std::make_tuple(10, -30, -130));
}

TEST(PieceOffset, NoInstanceOrAPieceOutsideGivesTheUnitsOwnPosition) {
  PieceFixture f;
  for (int piece : {-1, 3, 1000}) {
    EXPECT_EQ(Xyz(Piece_GetOffset(&f.unit, piece)), std::make_tuple(0, 0, 0)) << piece;
    EXPECT_EQ(Xyz(Piece_GetWorldPosition(&f.unit, piece)), std::make_tuple(1000, 2000, 3000)) << piece;
  }
  // The unit's position plus the offset (110, 20, -30).
  EXPECT_EQ(Xyz(Piece_GetWorldPosition(&f.unit, 1)), std::make_tuple(1110, 2020, 2970));
  // Only the unit's link is cleared; the fixture keeps its own pointer and still frees the state.
  f.unit.objectState = nullptr;
  EXPECT_EQ(Xyz(Piece_GetWorldPosition(&f.unit, 1)), std::make_tuple(1000, 2000, 3000));
}

// Answers the named functions with fixed values and records every call.
class AnswerScript : public UnitScript {
 public:
  explicit AnswerScript(std::map<std::string, int32_t> answers) : answers_(std::move(answers)) {}
  // value1 carries a start value in and the answer out. An unknown name returns 0 and leaves it
  // untouched, so the caller's start value becomes the result.
  int CallScript(const char* name, int32_t* value1, int32_t*, int32_t*, int32_t*) override {
    // Recorded before value1 is overwritten, so an entry such as "QueryPrimary=0" shows what the
    // caller passed in and not the answer.
    calls.push_back(name + std::string("=") + std::to_string(*value1));
    auto it = answers_.find(name);
    if (it == answers_.end()) return 0;
    *value1 = it->second;
    return 1;
  }
  std::vector<std::string> calls;

 private:
  std::map<std::string, int32_t> answers_;
};

// The expected names follow the slot's low byte: 256 has 0 there and 0x302 has 2, while -1 has 255
// and so no name. EXPECT_STREQ accepts two null pointers as equal, which covers the slots without
// names.
TEST(PieceQuery, SlotNames) {
  const struct {
    int slot;
    const char* query;
    const char* aimFrom;
  } cases[] = {
      {0, "QueryPrimary", "AimFromPrimary"},
      {1, "QuerySecondary", "AimFromSecondary"},
      {2, "QueryTertiary", "AimFromTertiary"},
      {3, nullptr, nullptr},
      {256, "QueryPrimary", "AimFromPrimary"},
      {0x302, "QueryTertiary", "AimFromTertiary"},
      {-1, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Piece_WeaponQueryName(c.slot), c.query) << c.slot;
    EXPECT_STREQ(Piece_AimFromQueryName(c.slot), c.aimFrom) << c.slot;
  }
}

TEST(PieceQuery, WeaponPieces) {
  PieceFixture f;
  AnswerScript script({{"QueryPrimary", 2}, {"QuerySecondary", 1}});
  f.unit.script = &script;
  EXPECT_EQ(Piece_QueryWeaponPiece(&f.unit, 0), 2);
  EXPECT_EQ(Piece_QueryWeaponPiece(&f.unit, 1), 1);
  EXPECT_EQ(Piece_QueryWeaponPiece(&f.unit, 2), 0);  // no such function: the start value
  EXPECT_EQ(script.calls, (std::vector<std::string>{"QueryPrimary=0", "QuerySecondary=0", "QueryTertiary=0"}));
  script.calls.clear();
  EXPECT_EQ(Piece_QueryWeaponPiece(&f.unit, 7), 0);  // a slot without a function calls nothing
  EXPECT_TRUE(script.calls.empty());
  // A given piece asks nothing; a negative one asks the slot's query.
  EXPECT_EQ(Xyz(Piece_GetWeaponPiecePosition(&f.unit, 0, 1)), std::make_tuple(1110, 2020, 2970));
  EXPECT_TRUE(script.calls.empty());
  // The primary query answers 2, the tip, whose offset (110, 20, -80) gives z = 3000 - 80 = 2920.
  EXPECT_EQ(Xyz(Piece_GetWeaponPiecePosition(&f.unit, 0, -1)), std::make_tuple(1110, 2020, 2920));
  // A unit without a script gets the same start value, piece 0, as one whose script lacks the
  // function.
  f.unit.script = nullptr;
  EXPECT_EQ(Piece_QueryWeaponPiece(&f.unit, 0), 0);
}

// The aim-from call starts at -1, so an absent function and one that leaves -1 look alike, and
// both lead on to the weapon query, which starts at 0. A slot without names makes no call and ends
// at piece 0.
TEST(PieceQuery, AimFromFallsBackToTheWeaponPiece) {
  const struct {
    const char* what;
    std::map<std::string, int32_t> answers;
    int slot;
    std::vector<std::string> calls;
    int piece;
  } cases[] = {
      {"own aim-from piece", {{"AimFromSecondary", 1}, {"QuerySecondary", 2}}, 1, {"AimFromSecondary=-1"}, 1},
      {"no aim-from function", {{"QueryPrimary", 2}}, 0, {"AimFromPrimary=-1", "QueryPrimary=0"}, 2},
      {"aim-from left at -1",
       {{"AimFromPrimary", -1}, {"QueryPrimary", 1}},
       0,
       {"AimFromPrimary=-1", "QueryPrimary=0"},
       1},
      {"neither function", {}, 2, {"AimFromTertiary=-1", "QueryTertiary=0"}, 0},
      {"slot without functions", {{"QueryPrimary", 2}}, 4, {}, 0},
  };
  for (const auto& c : cases) {
    PieceFixture f;
    AnswerScript script(c.answers);
    f.unit.script = &script;
    // Worked out from the expected piece number, so the comparison tests which piece was chosen
    // and not the position arithmetic. The exact call list below also shows that this step asks
    // the script nothing.
    const Vec3i expected = Piece_GetWorldPosition(&f.unit, c.piece);
    EXPECT_EQ(Xyz(Piece_GetAimFromPosition(&f.unit, c.slot)), Xyz(expected)) << c.what;
    EXPECT_EQ(script.calls, c.calls) << c.what;
  }
}

// The start value is 0, so a script without the function yields the root: (1000 + 10, 2000 + 20,
// 3000 - 30).
TEST(PieceQuery, NanoPiece) {
  PieceFixture f;
  AnswerScript script({{"QueryNanoPiece", 2}});
  f.unit.script = &script;
  EXPECT_EQ(Xyz(Piece_GetNanoPosition(&f.unit)), std::make_tuple(1110, 2020, 2920));
  EXPECT_EQ(script.calls, (std::vector<std::string>{"QueryNanoPiece=0"}));
  AnswerScript silent({});
  f.unit.script = &silent;
  EXPECT_EQ(Xyz(Piece_GetNanoPosition(&f.unit)), std::make_tuple(1010, 2020, 2970));  // piece 0
}

// A bare root with the child "box" at (100, 0, 0) holding three vertices.
struct CentreFixture {
  ModelPtr model;
  ObjectState* state;
  Unit unit{};
  CentreFixture() {
    K3dPieceDesc root, box;
    box.name = "box";
    box.x = 100;
    box.vertices = {{-7, 2, 4}, {5, -10, 12}, {3, 3, -20}};
    root.children = {box};
    model = Parse(BuildK3dFile({root}));
    state = ObjDraw_CreateObjectState(model.get());
    unit.objectState = state;
    unit.position = {1000, 2000, 3000};
  }
  ~CentreFixture() { ObjDraw_FreeObjectState(state); }
};

// The centre comes from the vertices held in the object state, so it changes after an update and
// not when an angle is written. The origin is always part of the box, which pulls the middle
// towards the unit.
TEST(PieceCentre, MiddleOfTheTransformedVerticesAndTheOriginTowardZero) {
  CentreFixture f;
  ObjDraw_UpdateUnitObject(&f.unit);
  // Vertices at (93, 2, 4), (105, -10, 12), (103, 3, -20); with the origin the box runs from
  // (0, -10, -20) to (105, 3, 12): middles 52, -3 (not -4) and -4; z is added like x and y.
  EXPECT_EQ(Xyz(Piece_GetCenterPosition(&f.unit, 1)), std::make_tuple(1052, 1997, 2996));
  // A quarter turn of the root about y takes (x, z) to (-z, x): (-4, 2, 93), (-12, -10, 105),
  // (20, 3, 103); the box (-12, -10, 0) to (20, 3, 105).
  f.state->pieces[0].angleY = 16384;
  f.state->transformNeeded = 1;  // as the script's turn sets it
  ObjDraw_UpdateUnitObject(&f.unit);
  EXPECT_EQ(Xyz(Piece_GetCenterPosition(&f.unit, 1)), std::make_tuple(1004, 1997, 3052));
  // The root has no vertices, and 2 and -1 name no piece; all three fall back to the unit's
  // position.
  for (int piece : {0, 2, -1}) EXPECT_EQ(Xyz(Piece_GetCenterPosition(&f.unit, piece)), std::make_tuple(1000, 2000, 3000)) << piece;
  f.unit.objectState = nullptr;
  EXPECT_EQ(Xyz(Piece_GetCenterPosition(&f.unit, 1)), std::make_tuple(1000, 2000, 3000));
}

TEST(PieceCentre, EachExtremeCountsWhereverItLiesAmongTheVertices) {
  // Eleven vertices: two groups of four and three left over, the extremes spread over all of
  // them (x low at 1, high at 5; y high at 2, low at 6; z high at 3, low at 8).
  K3dPieceDesc root, box;
  box.name = "box";
  box.vertices = {{1, 1, 1}, {-50, 2, 3}, {4, 60, -5}, {7, -8, 70}, {2, 2, 2},    {80, 1, 1},
                  {1, -90, 1}, {1, 1, 1}, {1, 1, -101}, {3, 3, 3}, {-2, 5, 9}};
  root.children = {box};
  ModelPtr model = Parse(BuildK3dFile({root}));
  ObjectState* state = ObjDraw_CreateObjectState(model.get());
  Unit unit{};
  unit.objectState = state;
  unit.position = {1000, 2000, 3000};
  // Fills the state's transformed vertices, which the centre reads.
  ObjDraw_UpdateUnitObject(&unit);
  // x -50..80, y -90..60, z -101..70: middles 15, -15 and -15 (-15.5 toward zero).
  EXPECT_EQ(Xyz(Piece_GetCenterPosition(&unit, 1)), std::make_tuple(1015, 1985, 2985));
  // The low x in the group, the high one left over: -4..80, middle 38.
  state->pieces[1].vertices = {{-1, 0, 0}, {-2, 0, 0}, {-3, 0, 0}, {-4, 0, 0}, {80, 0, 0}};
  EXPECT_EQ(Xyz(Piece_GetCenterPosition(&unit, 1)), std::make_tuple(1038, 2000, 3000));
  // No fixture owns this state, so it is released by hand, before the model goes out of scope.
  ObjDraw_FreeObjectState(state);
}

// The script picks the piece from a start value of 0 and the centre lookup does the rest, so the
// update has to come first here too.
TEST(PieceCentre, SweetSpotIsTheCentreOfTheScriptsPiece) {
  CentreFixture f;
  ObjDraw_UpdateUnitObject(&f.unit);
  AnswerScript script({{"SweetSpot", 1}});
  f.unit.script = &script;
  EXPECT_EQ(Xyz(Piece_GetSweetSpotPosition(&f.unit)), std::make_tuple(1052, 1997, 2996));
  EXPECT_EQ(script.calls, (std::vector<std::string>{"SweetSpot=0"}));
  AnswerScript silent({});
  f.unit.script = &silent;
  EXPECT_EQ(Xyz(Piece_GetSweetSpotPosition(&f.unit)), std::make_tuple(1000, 2000, 3000));  // the bare root
}

// The piece's angles are added in reverse: element 0 takes its z, element 1 its y and element 2
// its x. With 100, 200, 300 on top of 1000, 2000, 3000 this gives 1300, 2200, 3100. In the
// wrapping row 1000 + 65000 = 66000 becomes 464, and 2000 + 40000 = 42000 reads as -23536.
TEST(PieceAngles, ThePiecesAnglesPlusTheUnitsInRotationOrder) {
  CentreFixture f;
  f.unit.angles[0] = 1000, f.unit.angles[1] = 2000, f.unit.angles[2] = 3000;
  const struct {
    int piece;
    uint16_t x, y, z;
    int16_t expected[3];
  } cases[] = {
      {1, 100, 200, 300, {1300, 2200, 3100}},
      {1, 0, 40000, 65000, {464, -23536, 3000}},  // wraps at 65,536, read as signed
      {2, 100, 200, 300, {1000, 2000, 3000}},     // outside the instance: unturned
      {-1, 100, 200, 300, {1000, 2000, 3000}},
  };
  for (const auto& c : cases) {
    // The angles are set on the box in every row, so the rows for pieces 2 and -1 also show that
    // its values do not leak into the result.
    f.state->pieces[1].angleX = c.x, f.state->pieces[1].angleY = c.y, f.state->pieces[1].angleZ = c.z;
    int16_t got[3] = {};
    Piece_GetAngles(&f.unit, c.piece, got);
    EXPECT_EQ(std::make_tuple(got[0], got[1], got[2]), std::make_tuple(c.expected[0], c.expected[1], c.expected[2]))
        << c.piece << " " << c.y;
  }
}

}  // namespace
