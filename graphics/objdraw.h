// The 3D object renderer: a unit's model instance (ObjectState) with the per-piece moves, turns
// and flags its script drives, the transform of its pieces into object space, and the
// CompositeBuffer that renders an object into a cached picture with a height plane and places
// that picture on the screen every frame with its shadow, its water treatment, its attached
// units, its build effect and its animated pieces.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/memcache.h"
#include "world/model.h"

struct Surface;
struct Unit;
struct ScriptFile;

// Piece flags.
constexpr uint16_t kPieceDrawable = 0x1;  // at least 3 vertices; the script's show and hide
constexpr uint16_t kPieceCached = 0x2;    // drawn into the cached picture, else anew every frame
constexpr uint16_t kPieceLit = 0x4;       // receives light shading

struct ObjectPiece {
  ModelPiece* piece;
  int32_t offsetX;  // move offsets, 16.16, written by the unit script
  int32_t offsetY;
  int32_t offsetZ;
  uint16_t angleX;  // turn angles, written by the unit script
  uint16_t angleY;
  uint16_t angleZ;
  Vec3i position;               // the piece's origin in object space after the transform
  std::vector<Vec3i> vertices;  // "Point List": the piece's vertices in object space
  uint16_t verticesStale;       // the change word: the script writes 0, the renderer never sets it
  uint16_t flags;               // kPiece*
  ObjectPiece* sibling;
  ObjectPiece* child;
  ObjectPiece* parent;  // null at the top level
};

struct ObjectState {
  int32_t pieceCount;
  int32_t useCount;         // frames drawn from the cached picture; 0 renders it again
  int32_t transformNeeded;  // 1 after creation and after a turn or a piece motion
  Unit* owner;              // the pseudo-unit of a 3D feature while it is drawn
  AnmFrame* picture;        // the cached picture, a cache block (cleared by the cache)
  AnmFrame* shadow;         // the cached building shadow, run-length rows in the cache
  int16_t angleX;           // the angles the picture and the transform were made for
  int16_t heading;
  int16_t angleZ;
  ObjectPiece* root;
  ObjectPiece* pieces;  // pieceCount records, in piece-number order
};

// Every piece is drawable when it has at least 3 vertices, cached and lit; its Point List is a
// copy of the model's vertices; the transform is needed. A null model gives no pieces.
ObjectState* ObjDraw_CreateObjectState(Model* model);
// Piece i is the model piece named by the script's i-th piece name (compared without regard to
// case). A name the model lacks, or names one already placed, takes the next model piece no
// name placed, in tree order, so that every model piece is in the object exactly once.
ObjectState* ObjDraw_CreateScriptedObjectState(Model* model, const ScriptFile* file, Unit* owner);
void ObjDraw_FreeObjectState(ObjectState* state);
// Session end: the scratch points of the vertex transforms are released (the next draw makes
// them again).
void ObjDraw_FreeScratchBuffers();
// Brings the object-space origins and vertices up to date without drawing.
void ObjDraw_UpdateUnitObject(Unit* unit);
// Draws the unit (or the feature pseudo-unit) for this frame; a carried unit is drawn only
// inside its transporter's picture.
void ObjDraw_DrawUnit(Surface* surface, Unit* unit);
// Draws a piece's primitives straight onto the surface without an ObjectState: its vertices
// (object space, vertexCount of them) placed at a world position, team textures in the colour
// of the owner unit's player, sequence textures at their cursors' current frames.
void ObjDraw_DrawPieceDirect(Surface* surface, const ModelPiece* piece, const Vec3i* vertices, int32_t vertexCount,
                             const Vec3i& position, const Unit* owner);
// Sets the light to (a, b, c) hundredths; (-80, 100, 25) at start.
void ObjDraw_SetLightVector(int32_t a, int32_t b, int32_t c);
const float* ObjDraw_GetLightVector();

// Work frame side; pictures composed with attached units must fit it.
constexpr int kCompositeWorkSide = 600;
// Height plane bases: vertex height in pixels plus this.
constexpr int kHeightBase = 50;
constexpr int kHeightBaseDigger = 125;

struct CompositeBuffer {
  CMemoryCache cache;
  AnmFrame* work = nullptr;  // "CompositeBuffer": 600 x 600 with a second plane

  CompositeBuffer() = default;
  // 0 when the cache or the work frame cannot be made.
  int Init(uint32_t budget);
  void Free();

  void DrawObject(ObjectState* state, Surface* surface);
  // pieces: 1 those of the cached picture, 0 the per-frame ones, -1 all. 0 when the cache
  // gives no block.
  int RenderImage(ObjectState* state, int withPlane, int pieces);
  void DrawCachedObject(Surface* surface, ObjectState* state, int32_t viewX, int32_t viewY, int staticTextures);
  // The picture and the attached units' pictures composed in the work frame; 0 when they do
  // not fit it.
  int ComposeWithCargo(ObjectState* state, int staticTextures);
  void ApplyBuildEffect(AnmFrame* picture, ObjectState* state);
  void BuildShadowImage(ObjectState* state, AnmFrame* picture);
  void RenderPieces(ObjectState* state, AnmFrame* target, int pieces, int staticTextures);
  void RenderPiecesLit(ObjectState* state, AnmFrame* target, int pieces, int staticTextures);

 private:
  bool composing_ = false;  // the work frame holds a composition: no double-size rendering
};
