// The object renderer's model instances. Stand-in: an instance's pieces with their script
// offsets and angles, made in the model's tree order.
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
void ObjDraw_FreeObjectState(ObjectState* state);
