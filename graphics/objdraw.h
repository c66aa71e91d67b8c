// The object renderer's model instances and its cache of drawn pictures. Stand-in: an
// instance's pieces with their script offsets, angles and flags, made in the model's tree order
// or in a script's piece order, an update that transforms every piece's origin and vertices
// into the unit's model axes, and a cache that only keeps its byte budget.
#pragma once
#include <cstdint>
#include <vector>

#include "world/model.h"

struct Unit;
struct ScriptFile;

// Piece flags.
constexpr uint16_t kPieceShown = 0x1;
constexpr uint16_t kPieceFlag1 = 0x2;
constexpr uint16_t kPieceFlag2 = 0x4;

struct ObjectPiece {
  ModelPiece* piece;
  int32_t offsetX;  // script offset, 16.16
  int32_t offsetY;
  int32_t offsetZ;
  uint16_t angleX;  // script angles
  uint16_t angleY;
  uint16_t angleZ;
  Vec3i position;               // the origin in the unit's model axes, kept by the update
  std::vector<Vec3i> vertices;  // transformed vertices, one per model vertex
  uint16_t verticesStale;       // 0 asks the update to transform the piece again
  uint16_t flags;               // kPiece*
  ObjectPiece* parent;          // null at the top level
};

struct ObjectState {
  uint32_t firstPicture;  // cached picture; cleared to ask for a new one
  int32_t changed;        // a piece offset or angle changed
  Unit* owner;
  uint32_t secondPicture;  // cleared when piece flag 1 or 2 changes
  int32_t pieceCount;
  ObjectPiece* pieces;
  int32_t buildEffect;  // the construction effect's state, 0 none
};

// Every piece gets flags 1 and 2, and the shown flag when it has at least 3 vertices; the
// changed flag is set.
ObjectState* ObjDraw_CreateObjectState(Model* model);
// Piece i is the model piece named by the script's i-th piece name (compared without regard to
// case). A name the model lacks, or names one already placed, takes the next model piece no
// name placed, in tree order, so that every model piece is in the object exactly once.
ObjectState* ObjDraw_CreateScriptedObjectState(Model* model, const ScriptFile* file, Unit* owner);

// The cache of the pictures objects are drawn from; created at game start, freed at its end.
struct CompositeBuffer {
  uint32_t budget = 0;  // bytes
  // 0 when the cache cannot be made.
  int Init(uint32_t bytes);
  void Free();
};
void ObjDraw_FreeObjectState(ObjectState* state);
// Brings the positions and transformed vertices of every piece up to date and marks them fresh.
void ObjDraw_UpdateUnitObject(Unit* unit);
// Stand-in: the unit's object is not drawn.
struct Surface;
void ObjDraw_DrawUnit(Surface* surface, Unit* unit);
