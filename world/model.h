// 3D model files (K3D): trees of pieces, each with its offset from its parent, its vertices and
// its polygons. A file is parsed into a Model of our own records (nothing in it is used in
// place); the operations here order the primitives, turn the model and measure it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"
#include "graphics/anm.h"

// File layout: little-endian 32-bit fields; every offset counts from the start of the file and
// the root piece's record lies at offset 0.
constexpr size_t kK3dPieceSize = 52;
constexpr size_t kK3dPieceVertexCount = 4;
constexpr size_t kK3dPiecePrimitiveCount = 8;
constexpr size_t kK3dPieceSelection = 12;
constexpr size_t kK3dPieceOffsetX = 16;  // then y at 20 and z at 24, 16.16
constexpr size_t kK3dPieceName = 28;
constexpr size_t kK3dPieceFurther = 32;
constexpr size_t kK3dPieceVertices = 36;  // vertex count x 12 bytes {x, y, z}, 16.16
constexpr size_t kK3dPiecePrimitives = 40;
constexpr size_t kK3dPieceSibling = 44;
constexpr size_t kK3dPieceChild = 48;
constexpr size_t kK3dVertexSize = 12;

constexpr size_t kK3dPrimitiveSize = 32;
constexpr size_t kK3dPrimitiveColour = 0;
constexpr size_t kK3dPrimitiveIndexCount = 4;
constexpr size_t kK3dPrimitiveFurther = 8;
constexpr size_t kK3dPrimitiveIndices = 12;  // u16 indices into the piece's vertices
constexpr size_t kK3dPrimitiveTexture = 16;
constexpr size_t kK3dPrimitiveFlags = 28;

// Limits of a model we accept. Real models have a few dozen pieces a few levels deep; the caps
// keep a hostile file from costing unbounded memory or recursion.
constexpr int kModelMaxPieces = 1024;
constexpr int kModelMaxDepth = 64;
constexpr size_t kModelMaxVertices = 1u << 18;
constexpr size_t kModelMaxPrimitives = 1u << 18;
constexpr size_t kModelMaxIndices = 1u << 20;

// Primitive flag word, written by the texture binding.
constexpr uint32_t kPrimitivePlainColour = 0x1;  // no texture: drawn in the colour index
constexpr uint32_t kPrimitiveAnimated = 0x2;     // the texture slot is a cursor
constexpr uint32_t kPrimitiveLogo = 0x4;         // one frame per player colour, chosen when drawn

// What a primitive's texture slot holds: the name read from the file until the binding replaces
// it with a frame or a cursor.
enum class TextureSlot : uint8_t { None, Name, Frame, Cursor };

struct ModelPrimitive {
  uint32_t colour;        // used when the primitive has no texture
  int32_t indexCount;
  uint32_t furtherBlock;  // file offset, 0 = none; kept, not used here
  const uint16_t* indices;  // indexCount indices, each below the piece's vertex count
  const char* textureName;  // null when the file names none
  TextureSlot slot;
  AnmFrame* textureFrame;    // slot Frame
  AnmCursor textureCursor;   // slot Cursor
  uint32_t flags;
};

struct ModelPiece {
  int32_t vertexCount;
  int32_t primitiveCount;
  int32_t selection;  // selection primitive index, -1 when none
  int32_t offsetX;    // offset from the parent piece, 16.16
  int32_t offsetY;
  int32_t offsetZ;
  const char* name;       // null when the file names none
  uint32_t furtherBlock;  // file offset, 0 = none; kept, not used here
  Vec3i* vertices;
  ModelPrimitive* primitives;
  ModelPiece* sibling;  // next sibling, null = none
  ModelPiece* child;    // first child, null = none
  ModelPiece* parent;   // null for the root and its siblings
};

// One loaded model, shared by every object built from it. Pieces are in tree order (a piece,
// then its children's subtrees, then its next sibling's); pieces[0] is the root.
struct Model {
  std::vector<uint8_t> bytes;  // the file, holding the names
  std::vector<ModelPiece> pieces;
  std::vector<Vec3i> vertices;
  std::vector<ModelPrimitive> primitives;
  std::vector<uint16_t> indices;
};

// Parses a file: every offset, name, count and vertex index is checked, each piece is visited
// once (a cycle or a shared subtree is refused), depth and piece count are bounded, and every
// piece's primitives are sorted. Null when the bytes are not a sound model.
Model* Model_Parse(const uint8_t* data, size_t size);
// Reads the file whole and parses it; null when it cannot be read or is refused.
Model* Model_Load(const char* path);
void Model_Free(Model* model);

inline ModelPiece* Model_Root(Model* model) { return model->pieces.data(); }
int Model_PieceCount(const Model* model);
const char* Model_PieceName(const Model* model, int piece);  // null outside 0..count - 1
int Model_FindPiece(const Model* model, const char* name);   // case-insensitive; -1 none

// The selection primitive goes first (its index becomes 0); the rest are ordered by the mean y
// of their vertices, lowest first, equal means keeping their order.
void Model_SortPrimitives(ModelPiece* piece);
// The mean y of the primitive's vertices, toward zero; 0 for a primitive with no vertices.
int32_t Model_PrimitiveMeanY(const ModelPiece* piece, const ModelPrimitive* primitive);

// A half turn about the vertical axis of the piece, its siblings and all their descendants.
void Model_FlipXZ(ModelPiece* piece);
// The largest vertex y over the piece, its siblings and their descendants, each vertex raised
// by the y offsets of its piece and of its ancestors below the given piece's level (the given
// piece and its siblings add no offset of their own); at least 0.
int32_t Model_GetHeight(const ModelPiece* piece);
// The box around the vertices of pieces with more than two vertices, starting at the origin.
// With wholeTree 0 only the root piece counts (not its siblings).
void Model_GetBoundingBox(const ModelPiece* root, Vec3i* min, Vec3i* max, int wholeTree);

// ---- Piece positions of a unit's model instance ---------------------------------------------

struct Unit;
struct ObjectPiece;

// A point given in the axes of a piece of the unit's model instance, in the unit's model axes:
// turned by the current angles of the piece and each ancestor (the top piece's with the unit's
// angles added), each adding its offsets. A null piece leaves the point as it is.
Vec3i Piece_ToUnitAxes(const Unit* unit, const ObjectPiece* frame, Vec3i v);
// The piece's origin in the unit's model axes (z not yet negated).
Vec3i Piece_GetOrigin(const Unit* unit, const ObjectPiece* piece);

// The piece's origin relative to the unit's position, in world axes: its offsets turned by the
// current angles of each ancestor (the top piece's with the unit's angles added), z negated at
// the end. (0, 0, 0) without a model instance or for a piece outside it.
Vec3i Piece_GetOffset(const Unit* unit, int piece);
Vec3i Piece_GetWorldPosition(const Unit* unit, int piece);

// The script functions that name the pieces of weapon slots 0, 1 and 2 (the low 8 bits of the
// slot count); null for other slots.
const char* Piece_WeaponQueryName(int slot);
const char* Piece_AimFromQueryName(int slot);
// The piece the script's query function names, starting from 0; 0 when the slot has no query
// function or the unit no script.
int32_t Piece_QueryWeaponPiece(const Unit* unit, int slot);
// With a negative piece the slot's query function names it.
Vec3i Piece_GetWeaponPiecePosition(const Unit* unit, int slot, int piece);
// The aim-from piece, starting from -1; when it stays -1, the slot's query piece.
Vec3i Piece_GetAimFromPosition(const Unit* unit, int slot);
Vec3i Piece_GetNanoPosition(const Unit* unit);
// The middle of the box (which holds the origin) around the piece's transformed vertices, each
// component toward zero, plus the unit's position in all three axes; the unit's own position
// for a piece outside its instance.
Vec3i Piece_GetCenterPosition(const Unit* unit, int piece);
// The centre of the piece the script's "SweetSpot" names, starting from 0.
Vec3i Piece_GetSweetSpotPosition(const Unit* unit);
// The piece's angles plus the unit's, in the vector rotation's order: about z plus the unit's
// first angle, about y plus its heading, about x plus its third angle. A piece outside the
// instance counts as unturned.
void Piece_GetAngles(const Unit* unit, int piece, int16_t angles[3]);
