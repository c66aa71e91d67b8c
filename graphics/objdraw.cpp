#include "graphics/objdraw.h"

ObjectState* ObjDraw_CreateObjectState(Model* model) {
  ObjectState* s = new ObjectState{};
  s->pieceCount = Model_PieceCount(model);
  s->pieces = new ObjectPiece[size_t(s->pieceCount)]{};
  for (int32_t i = 0; i < s->pieceCount; ++i) {
    ModelPiece* p = &model->pieces[size_t(i)];
    s->pieces[i].piece = p;
    // The model's pieces are in tree order, so a parent comes before its children.
    if (p->parent) s->pieces[i].parent = &s->pieces[p->parent - model->pieces.data()];
  }
  return s;
}

void ObjDraw_FreeObjectState(ObjectState* state) {
  if (!state) return;
  delete[] state->pieces;
  delete state;
}

int CompositeBuffer::Init(uint32_t bytes) {
  budget = bytes;
  return 1;
}

void CompositeBuffer::Free() { budget = 0; }
