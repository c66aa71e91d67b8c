// The object renderer's model instances and its cache of drawn pictures. Stand-in: an
// instance's pieces with their script offsets and angles, made in the model's tree order; the
// cache only keeps its byte budget.
#pragma once
#include <cstdint>

#include "world/model.h"

struct Unit;

struct ObjectPiece {
  ModelPiece* piece;
  int32_t offsetX;  // script offset, 16.16
  int32_t offsetY;
  int32_t offsetZ;
  uint16_t angleX;  // script angles
  uint16_t angleY;
  uint16_t angleZ;
  ObjectPiece* parent;  // null at the top level
};

struct ObjectState {
  Unit* owner;
  int32_t pieceCount;
  ObjectPiece* pieces;
};

ObjectState* ObjDraw_CreateObjectState(Model* model);

// The cache of the pictures objects are drawn from; created at game start, freed at its end.
struct CompositeBuffer {
  uint32_t budget = 0;  // bytes
  // 0 when the cache cannot be made.
  int Init(uint32_t bytes);
  void Free();
};
void ObjDraw_FreeObjectState(ObjectState* state);
