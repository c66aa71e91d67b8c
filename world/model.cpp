/*
 * Turns the bytes of a model file into a tree of pieces and answers questions about models and
 * about the pieces of live units. Model_Parse first walks the piece records, then copies vertices,
 * indices and primitives into stores shared by the whole model, and sets pointers into them only
 * once they have stopped growing. The Piece functions work on a unit's own model instance: they
 * ask the unit's script which piece to use, then carry a point up through the parent pieces to the
 * unit and the world. Coordinates mostly wrap at 32 bits, while sums for heights and averages use
 * 64.
 */
#include "world/model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "graphics/objdraw.h"
#include "world/script.h"
#include "world/units.h"
#include "world/unitscript.h"

namespace {

int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }  // wraps like the file's arithmetic
int32_t Negate(int32_t a) { return int32_t(0u - uint32_t(a)); }

// Built byte by byte, lowest first, so the offset needs no alignment and the result doesn't depend
// on the processor's byte order.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the file's records with every region checked against its size.
class K3dReader {
 public:
  K3dReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Dividing the remaining space avoids a product or sum that could overflow. With size 100,
  // offset 40 and records of 12 bytes, 60 / 12 = 5 records fit and a sixth is refused. A count of
  // 0 passes even at the very end of the file.
  bool Holds(uint64_t offset, uint64_t count, uint64_t recordSize) const {
    return offset <= size_ && count <= (size_ - offset) / recordSize;
  }
  // Does no range check itself; the caller must have passed the record through Holds first.
  uint32_t U32(size_t at) const { return Read32(data_ + at); }
  int32_t S32(size_t at) const { return int32_t(U32(at)); }
  // A zero-terminated text inside the file; null when it runs past the end.
  const char* Text(uint32_t offset, const std::vector<uint8_t>& copy) const {
    // The search runs over the input, but the pointer returned is into the copy, which must hold
    // the same bytes. Names therefore outlive the caller's buffer and last as long as the model's
    // bytes.
    if (offset >= size_ || !std::memchr(data_ + offset, 0, size_ - offset)) return nullptr;
    return reinterpret_cast<const char*>(copy.data() + offset);
  }
  // A further-block offset is kept as it is, but must point into the file.
  bool FurtherOk(uint32_t offset) const { return offset < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Where one piece's record lies and how it hangs in the tree.
struct PieceSlot {
  uint32_t offset;
  int depth;
  int parent;    // index in tree order, -1 at the top level
  int linkFrom;  // the piece whose sibling or child this is; -1 for the root
  bool isChild;
};

// Walks the tree from the root record: each record visited once, in tree order, within the caps.
bool CollectPieces(const K3dReader& in, size_t size, std::vector<PieceSlot>* slots) {
  // Marked by file offset, so a loop or a record linked from two places makes the walk fail
  // instead of running on or duplicating pieces.
  std::vector<bool> visited(size, false);
  std::vector<PieceSlot> stack{{0, 0, -1, -1, false}};
  while (!stack.empty()) {
    PieceSlot s = stack.back();
    stack.pop_back();
    // The range check must come first, because the offset then indexes the visited marks.
    if (!in.Holds(s.offset, 1, kK3dPieceSize) || visited[s.offset]) return false;
    // The depth cap also limits the recursion of the later tree walks, which go one call deeper
    // per child level and loop over siblings.
    if (int(slots->size()) >= kModelMaxPieces || s.depth >= kModelMaxDepth) return false;
    visited[s.offset] = true;
    const int self = int(slots->size());
    slots->push_back(s);
    // The sibling is pushed first so that the child's subtree comes before it.
    if (uint32_t sibling = in.U32(s.offset + kK3dPieceSibling))
      stack.push_back({sibling, s.depth, s.parent, self, false});
    // An offset of 0 means no link, which is unambiguous because the root lies there. If the
    // root's child A has child C and sibling B, the order is root, A, C, B; B links from A but has
    // the root as parent.
    if (uint32_t child = in.U32(s.offset + kK3dPieceChild)) stack.push_back({child, s.depth + 1, self, self, true});
  }
  return true;
}

// Appends one piece's data to the model's shared stores and leaves the piece's vertex and
// primitive pointers for Model_Parse to set. On false the model is only partly filled and must be
// thrown away.
bool ReadPiece(const K3dReader& in, uint32_t at, Model* m, ModelPiece* p, std::vector<size_t>* firstIndex) {
  p->vertexCount = in.S32(at + kK3dPieceVertexCount);
  p->primitiveCount = in.S32(at + kK3dPiecePrimitiveCount);
  p->selection = in.S32(at + kK3dPieceSelection);
  p->offsetX = in.S32(at + kK3dPieceOffsetX);
  p->offsetY = in.S32(at + kK3dPieceOffsetX + 4);
  p->offsetZ = in.S32(at + kK3dPieceOffsetX + 8);
  p->furtherBlock = in.U32(at + kK3dPieceFurther);
  const uint32_t nameAt = in.U32(at + kK3dPieceName);
  const uint32_t verticesAt = in.U32(at + kK3dPieceVertices);
  const uint32_t primitivesAt = in.U32(at + kK3dPiecePrimitives);
  // Negative counts are refused before the casts, which would otherwise turn them into huge
  // unsigned numbers.
  if (p->vertexCount < 0 || p->primitiveCount < 0 || !in.Holds(verticesAt, uint32_t(p->vertexCount), kK3dVertexSize) ||
      !in.Holds(primitivesAt, uint32_t(p->primitiveCount), kK3dPrimitiveSize) || !in.FurtherOk(p->furtherBlock))
    return false;
  // A selection of -1 means none; any other value must index this piece's own primitives, so a
  // piece without primitives can only have -1.
  if (p->selection != -1 && (p->selection < 0 || p->selection >= p->primitiveCount)) return false;
  if (m->vertices.size() + size_t(p->vertexCount) > kModelMaxVertices ||
      m->primitives.size() + size_t(p->primitiveCount) > kModelMaxPrimitives)
    return false;
  p->name = nameAt ? in.Text(nameAt, m->bytes) : nullptr;
  // Offset 0 is a piece without a name, which is allowed; a name that runs past the end of the
  // file rejects the whole model.
  if (nameAt && !p->name) return false;

  for (int32_t v = 0; v < p->vertexCount; ++v) {
    const size_t vAt = verticesAt + size_t(v) * kK3dVertexSize;
    m->vertices.push_back({in.S32(vAt), in.S32(vAt + 4), in.S32(vAt + 8)});
  }
  for (int32_t i = 0; i < p->primitiveCount; ++i) {
    const size_t rAt = primitivesAt + size_t(i) * kK3dPrimitiveSize;
    ModelPrimitive r{};
    r.colour = in.U32(rAt + kK3dPrimitiveColour);
    r.indexCount = in.S32(rAt + kK3dPrimitiveIndexCount);
    r.furtherBlock = in.U32(rAt + kK3dPrimitiveFurther);
    r.flags = in.U32(rAt + kK3dPrimitiveFlags);
    const uint32_t indicesAt = in.U32(rAt + kK3dPrimitiveIndices);
    const uint32_t textureAt = in.U32(rAt + kK3dPrimitiveTexture);
    if (r.indexCount < 0 || !in.Holds(indicesAt, uint32_t(r.indexCount), 2) || !in.FurtherOk(r.furtherBlock) ||
        m->indices.size() + size_t(r.indexCount) > kModelMaxIndices)
      return false;
    for (int32_t k = 0; k < r.indexCount; ++k) {
      const size_t kAt = indicesAt + size_t(k) * 2;
      const uint16_t index = uint16_t(m->bytes[kAt] | m->bytes[kAt + 1] << 8);
      // Indices count from the piece's own first vertex. Checking them here lets later code such
      // as Model_PrimitiveMeanY use them without a test.
      if (index >= p->vertexCount) return false;
      m->indices.push_back(index);
    }
    r.textureName = textureAt ? in.Text(textureAt, m->bytes) : nullptr;
    if (textureAt && !r.textureName) return false;
    r.slot = r.textureName ? TextureSlot::Name : TextureSlot::None;
    // Until the index store stops growing, the list's place is kept as a position in it.
    firstIndex->push_back(m->indices.size() - size_t(r.indexCount));
    m->primitives.push_back(r);
  }
  return true;
}

// Negating both x and z is a half turn about the vertical axis, so a second call restores the
// model. Siblings of the piece passed in are turned as well, not just its children.
void FlipTree(ModelPiece* piece) {
  for (ModelPiece* p = piece; p; p = p->sibling) {
    p->offsetX = Negate(p->offsetX);
    p->offsetZ = Negate(p->offsetZ);
    for (int32_t v = 0; v < p->vertexCount; ++v) {
      p->vertices[v].x = Negate(p->vertices[v].x);
      p->vertices[v].z = Negate(p->vertices[v].z);
    }
    if (p->child) FlipTree(p->child);
  }
}

void HeightOfTree(const ModelPiece* piece, int64_t base, bool top, int64_t* best) {
  for (const ModelPiece* p = piece; p; p = p->sibling) {
    // The top level's own offset is left out. With a root vertex at y 10 and a child offset by 20
    // with a vertex at 7, the best is 27, whatever the root's offset is.
    const int64_t y = top ? base : base + p->offsetY;
    for (int32_t v = 0; v < p->vertexCount; ++v) *best = std::max(*best, y + p->vertices[v].y);
    if (p->child) HeightOfTree(p->child, y, false, best);
  }
}

void WidenBox(const ModelPiece* piece, Vec3i parent, Vec3i* min, Vec3i* max, bool wholeTree) {
  for (const ModelPiece* p = piece; p; p = p->sibling) {
    const Vec3i q{Add(parent.x, p->offsetX), Add(parent.y, p->offsetY), Add(parent.z, p->offsetZ)};
    // A piece with fewer than three vertices doesn't widen the box, but its offset still carries
    // down to its children.
    if (p->vertexCount > 2) {
      for (int32_t v = 0; v < p->vertexCount; ++v) {
        const Vec3i c{Add(q.x, p->vertices[v].x), Add(q.y, p->vertices[v].y), Add(q.z, p->vertices[v].z)};
        min->x = std::min(min->x, c.x), max->x = std::max(max->x, c.x);
        min->y = std::min(min->y, c.y), max->y = std::max(max->y, c.y);
        min->z = std::min(min->z, c.z), max->z = std::max(max->z, c.z);
      }
    }
    // Without wholeTree only the first piece counts, neither its siblings nor its children.
    if (!wholeTree) return;
    if (p->child) WidenBox(p->child, q, min, max, true);
  }
}

}  // namespace

Model* Model_Parse(const uint8_t* data, size_t size) {
  // File offsets are 32 bits wide, so a larger input could not be addressed; a smaller one could
  // not even hold the root record.
  if (!data || size < kK3dPieceSize || size > 0xffffffffu) return nullptr;
  const K3dReader in(data, size);
  std::vector<PieceSlot> slots;
  if (!CollectPieces(in, size, &slots)) return nullptr;

  Model* m = new Model;
  m->bytes.assign(data, data + size);
  // Sized once and never resized afterwards, so the pointers between pieces taken below stay
  // valid.
  m->pieces.resize(slots.size());
  size_t vertices = 0, primitives = 0;
  for (const PieceSlot& s : slots) {
    // These counts aren't validated yet. A negative one reads as a huge unsigned number, so each
    // is capped before it is added; the totals only guide the reservation.
    vertices += std::min<size_t>(in.U32(s.offset + kK3dPieceVertexCount), kModelMaxVertices);
    primitives += std::min<size_t>(in.U32(s.offset + kK3dPiecePrimitiveCount), kModelMaxPrimitives);
  }
  m->vertices.reserve(std::min(vertices, kModelMaxVertices));
  m->primitives.reserve(std::min(primitives, kModelMaxPrimitives));
  std::vector<size_t> firstIndex;
  std::vector<size_t> firstVertex(slots.size()), firstPrimitive(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    firstVertex[i] = m->vertices.size();
    firstPrimitive[i] = m->primitives.size();
    if (!ReadPiece(in, slots[i].offset, m, &m->pieces[i], &firstIndex)) {
      delete m;
      return nullptr;
    }
  }
  // The stores are complete: turn positions into pointers and link the tree.
  for (size_t r = 0; r < m->primitives.size(); ++r) m->primitives[r].indices = m->indices.data() + firstIndex[r];
  for (size_t i = 0; i < slots.size(); ++i) {
    ModelPiece& p = m->pieces[i];
    p.vertices = m->vertices.data() + firstVertex[i];
    p.primitives = m->primitives.data() + firstPrimitive[i];
    p.parent = slots[i].parent >= 0 ? &m->pieces[size_t(slots[i].parent)] : nullptr;
    p.sibling = p.child = nullptr;
  }
  // Starts at 1 because the root has no link. Every other slot was pushed by an earlier one, so
  // linkFrom is a valid index.
  for (size_t i = 1; i < slots.size(); ++i) {
    ModelPiece& from = m->pieces[size_t(slots[i].linkFrom)];
    (slots[i].isChild ? from.child : from.sibling) = &m->pieces[i];
  }
  // Must come last: sorting reads heights through the index and vertex pointers, and moves
  // primitives away from the positions that firstIndex describes.
  for (ModelPiece& p : m->pieces) Model_SortPrimitives(&p);
  return m;
}

Model* Model_Load(const char* path) {
  int64_t length = -1;
  void* data = File_LoadWhole(path, &length);
  if (!data) return nullptr;
  Model* m = length > 0 ? Model_Parse(static_cast<const uint8_t*>(data), size_t(length)) : nullptr;
  // The file buffer can go at once, since Model_Parse keeps its own copy of the bytes. An empty
  // file gives null.
  Mem_Free(data);
  return m;
}

void Model_Free(Model* model) { delete model; }

int Model_PieceCount(const Model* model) { return model ? int(model->pieces.size()) : 0; }

const char* Model_PieceName(const Model* model, int piece) {
  if (!model || piece < 0 || piece >= Model_PieceCount(model)) return nullptr;
  return model->pieces[size_t(piece)].name;
}

// Ignores case and returns the first match in tree order. A null name, a null model or no match
// gives -1.
int Model_FindPiece(const Model* model, const char* name) {
  for (int i = 0; name && i < Model_PieceCount(model); ++i) {
    const char* n = model->pieces[size_t(i)].name;
    if (n && Text_CompareNoCase(n, name) == 0) return i;
  }
  return -1;
}

int32_t Model_PrimitiveMeanY(const ModelPiece* piece, const ModelPrimitive* primitive) {
  if (primitive->indexCount <= 0) return 0;
  int64_t sum = 0;
  for (int32_t k = 0; k < primitive->indexCount; ++k) sum += piece->vertices[primitive->indices[k]].y;
  // Division truncates towards zero: heights 1, 2 and 2 average to 1. A primitive without indices
  // counts as 0.
  return int32_t(sum / primitive->indexCount);
}

void Model_SortPrimitives(ModelPiece* piece) {
  if (piece->selection != -1 && piece->primitiveCount > 0) {
    // The selection primitive moves to slot 0 and stays out of the sort: with selection 2, A B C D
    // becomes C B A D and only B A D are ordered. Without a selection, slot 0 keeps what it had.
    std::swap(piece->primitives[0], piece->primitives[piece->selection]);
    piece->selection = 0;
  }
  // With slot 0 fixed, two primitives leave just one to sort.
  if (piece->primitiveCount <= 2) return;
  // A stable sort gives what repeated passes of neighbour swaps give (a pair swaps only when the
  // second is lower), without their quadratic cost on a large piece.
  struct Key {
    int32_t mean;
    int32_t index;
  };
  std::vector<Key> keys;
  keys.reserve(size_t(piece->primitiveCount) - 1);
  for (int32_t i = 1; i < piece->primitiveCount; ++i)
    keys.push_back({Model_PrimitiveMeanY(piece, &piece->primitives[i]), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.mean < b.mean; });
  std::vector<ModelPrimitive> rest(piece->primitives + 1, piece->primitives + piece->primitiveCount);
  // Keys hold positions from before the sort, so the primitives are read from a copy. Key order 3,
  // 1, 2 fills slots 1 to 3 from rest[2], rest[0] and rest[1].
  for (size_t i = 0; i < keys.size(); ++i) piece->primitives[i + 1] = rest[size_t(keys[i].index) - 1];
}

void Model_FlipXZ(ModelPiece* piece) { FlipTree(piece); }

int32_t Model_GetHeight(const ModelPiece* piece) {
  // Starting at 0 means a model lying wholly below its origin has height 0, not a negative one.
  int64_t best = 0;
  HeightOfTree(piece, 0, true, &best);
  return int32_t(std::min<int64_t>(best, INT32_MAX));
}

// Both corners start at the origin, so it is always inside the box: vertices with x from 5 to 9
// give 0 to 9. A null root leaves both at zero.
void Model_GetBoundingBox(const ModelPiece* root, Vec3i* min, Vec3i* max, int wholeTree) {
  *min = *max = Vec3i{0, 0, 0};
  if (root) WidenBox(root, Vec3i{0, 0, 0}, min, max, wholeTree != 0);
}

// ---- Piece positions ------------------------------------------------------------------------

namespace {

Vec3i AddVec(Vec3i a, int32_t x, int32_t y, int32_t z) { return {Add(a.x, x), Add(a.y, y), Add(a.z, z)}; }

// The box around the points and the origin. Four points at a time: their twelve coordinates
// fill three vectors whose lanes always hold the same axes (x y z x, y z x y, z x y z), folded
// into x y z at the end. Built twice, the second with the processor's own minimum and maximum.
using Lanes = int32_t __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));

template <typename Pick>
Vec3i FoldLanes(Lanes a, Lanes b, Lanes c, Pick pick) {
#if defined(__clang__)  // clang spells the shuffle with constant lane numbers
  const Lanes b1 = __builtin_shufflevector(b, b, 2, 0, 1, 3);                   // x y z y
  const Lanes c1 = __builtin_shufflevector(c, c, 1, 2, 0, 3);                   // x y z z
  const Lanes d = __builtin_shufflevector(__builtin_shufflevector(a, b, 3, 7, 0, 0), c,
                                          0, 1, 7, 2);                          // x y z x
#else
  const Lanes b1 = __builtin_shuffle(b, LaneMask{2, 0, 1, 3});                  // x y z y
  const Lanes c1 = __builtin_shuffle(c, LaneMask{1, 2, 0, 3});                  // x y z z
  const Lanes d = __builtin_shuffle(__builtin_shuffle(a, b, LaneMask{3, 7, 0, 0}), c,
                                    LaneMask{0, 1, 7, 2});                      // x y z x
#endif
  // Once each vector starts with x y z, the order of the picks doesn't matter. The fourth lane
  // repeats an axis already covered and is dropped.
  const Lanes m = pick(pick(a, b1), pick(c1, d));
  return {m[0], m[1], m[2]};
}

__attribute__((target_clones("sse4.1", "default")))
void BoxWithOrigin(const std::vector<Vec3i>& points, Vec3i* lo, Vec3i* hi) {
  // The loop relies on four points filling exactly three vectors, 48 bytes, with no padding
  // between the points.
  static_assert(sizeof(Vec3i) == 12 && sizeof(Lanes) == 16);
  auto least = [](Lanes a, Lanes b) { return a < b ? a : b; };
  auto most = [](Lanes a, Lanes b) { return a > b ? a : b; };
  // Zero starting values put the origin in the box, and they are also the result when there are no
  // points.
  Lanes low0 = {}, low1 = {}, low2 = {}, high0 = {}, high1 = {}, high2 = {};
  const Vec3i* p = points.data();
  for (size_t g = points.size() / 4; g > 0; --g, p += 4) {
    Lanes v0, v1, v2;
    std::memcpy(&v0, p, 16);
    std::memcpy(&v1, reinterpret_cast<const char*>(p) + 16, 16);
    std::memcpy(&v2, reinterpret_cast<const char*>(p) + 32, 16);
    low0 = least(low0, v0), low1 = least(low1, v1), low2 = least(low2, v2);
    high0 = most(high0, v0), high1 = most(high1, v1), high2 = most(high2, v2);
  }
  *lo = FoldLanes(low0, low1, low2, least);
  *hi = FoldLanes(high0, high1, high2, most);
  // Takes the points left over from the groups of four: of 10 points, 8 go through the vectors and
  // 2 through here.
  for (; p != points.data() + points.size(); ++p) {
    *lo = {std::min(lo->x, p->x), std::min(lo->y, p->y), std::min(lo->z, p->z)};
    *hi = {std::max(hi->x, p->x), std::max(hi->y, p->y), std::max(hi->z, p->z)};
  }
}

// Calls a query function with one value; a null name calls nothing.
int32_t Ask(const Unit* unit, const char* name, int32_t start) {
  // The start value is also the answer when there is no name, unit or script, so callers choose it
  // as their fallback.
  int32_t value = start;
  if (name && unit && unit->script) unit->script->CallScript(name, &value, nullptr, nullptr, nullptr);
  return value;
}

// The unit's model-instance piece, null without an instance or outside it.
const ObjectPiece* ObjectPieceOf(const Unit* unit, int piece) {
  const ObjectState* state = unit ? unit->objectState : nullptr;
  if (!state || piece < 0 || piece >= state->pieceCount) return nullptr;
  return &state->pieces[piece];
}

}  // namespace

Vec3i Piece_ToUnitAxes(const Unit* unit, const ObjectPiece* frame, Vec3i v) {
  // Each step turns the point by the piece's angles and only then adds its model and animated
  // offsets; swapping the two would swing the offset as well. A null frame returns the point
  // unchanged.
  for (const ObjectPiece* a = frame; a; a = a->parent) {
    int16_t angles[3] = {int16_t(a->angleZ), int16_t(a->angleY), int16_t(a->angleX)};
    if (!a->parent) {
      // The unit's own angles join in at the topmost piece. Sums wrap at 16 bits: 60000 + 10000
      // becomes 4464.
      angles[0] = int16_t(a->angleZ + unit->angles[0]);
      angles[1] = int16_t(a->angleY + unit->angles[1]);
      angles[2] = int16_t(a->angleX + unit->angles[2]);
    }
    Math_RotateVector3(&v, &v, angles);
    v = AddVec(AddVec(v, a->piece->offsetX, a->piece->offsetY, a->piece->offsetZ), a->offsetX, a->offsetY, a->offsetZ);
  }
  return v;
}

Vec3i Piece_GetOrigin(const Unit* unit, const ObjectPiece* piece) {
  const Vec3i v = AddVec({piece->piece->offsetX, piece->piece->offsetY, piece->piece->offsetZ}, piece->offsetX,
                         piece->offsetY, piece->offsetZ);
  // The piece's own angles never move its origin: only its ancestors turn it.
  return Piece_ToUnitAxes(unit, piece->parent, v);
}

Vec3i Piece_GetOffset(const Unit* unit, int piece) {
  const ObjectPiece* p = ObjectPieceOf(unit, piece);
  if (!p) return {0, 0, 0};
  const Vec3i v = Piece_GetOrigin(unit, p);
  // The z axis is reversed between piece and world coordinates. An invalid piece gives a zero
  // offset, so Piece_GetWorldPosition then returns the unit's own position.
  return {v.x, v.y, Negate(v.z)};
}

Vec3i Piece_GetWorldPosition(const Unit* unit, int piece) {
  const Vec3i o = Piece_GetOffset(unit, piece);
  return unit ? AddVec(unit->position, o.x, o.y, o.z) : o;
}

const char* Piece_WeaponQueryName(int slot) {
  static const char* const names[] = {kScriptQueryPrimary, kScriptQuerySecondary, kScriptQueryTertiary};
  // Only the low byte counts, so 257 means slot 1. Slots from 3 up have no name, and the query
  // then yields its start value.
  const int s = slot & 0xff;
  return s < 3 ? names[s] : nullptr;
}

const char* Piece_AimFromQueryName(int slot) {
  static const char* const names[] = {kScriptAimFromPrimary, kScriptAimFromSecondary, kScriptAimFromTertiary};
  const int s = slot & 0xff;
  return s < 3 ? names[s] : nullptr;
}

int32_t Piece_QueryWeaponPiece(const Unit* unit, int slot) { return Ask(unit, Piece_WeaponQueryName(slot), 0); }

Vec3i Piece_GetWeaponPiecePosition(const Unit* unit, int slot, int piece) {
  // A negative piece asks the script; a caller that already knows the piece saves that call.
  if (piece < 0) piece = Piece_QueryWeaponPiece(unit, slot);
  return Piece_GetWorldPosition(unit, piece);
}

Vec3i Piece_GetAimFromPosition(const Unit* unit, int slot) {
  // Starting at -1 tells an unanswered query from a real piece 0. The weapon's own piece then
  // stands in.
  int32_t piece = Ask(unit, Piece_AimFromQueryName(slot), -1);
  if (piece == -1) piece = Piece_QueryWeaponPiece(unit, slot);
  return Piece_GetWorldPosition(unit, piece);
}

Vec3i Piece_GetNanoPosition(const Unit* unit) { return Piece_GetWorldPosition(unit, Ask(unit, kScriptQueryNanoPiece, 0)); }

Vec3i Piece_GetCenterPosition(const Unit* unit, int piece) {
  const ObjectPiece* p = ObjectPieceOf(unit, piece);
  if (!unit) return {0, 0, 0};
  Vec3i lo = {0, 0, 0}, hi = {0, 0, 0};
  if (p) BoxWithOrigin(p->vertices, &lo, &hi);
  // Added in 64 bits so that large corners can't overflow: -4 and 10 give 3. Without a valid piece
  // the box is zero and the result is the unit's position.
  auto mid = [](int32_t a, int32_t b) { return int32_t((int64_t(a) + b) / 2); };
  // All three added: unlike the piece offsets, z is not negated here.
  return AddVec(unit->position, mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z));
}

Vec3i Piece_GetSweetSpotPosition(const Unit* unit) {
  // An unanswered query means piece 0.
  return Piece_GetCenterPosition(unit, Ask(unit, kScriptSweetSpot, 0));
}

void Piece_GetAngles(const Unit* unit, int piece, int16_t angles[3]) {
  const ObjectPiece* p = ObjectPieceOf(unit, piece);
  const uint16_t own[3] = {p ? p->angleZ : uint16_t(0), p ? p->angleY : uint16_t(0), p ? p->angleX : uint16_t(0)};
  // Adds only the piece's own angles to the unit's; turns of the pieces between them are not
  // included. An invalid piece gives the unit's angles alone, and a null unit gives zeros.
  for (int i = 0; i < 3; ++i) angles[i] = int16_t(own[i] + (unit ? unit->angles[i] : 0));
}
