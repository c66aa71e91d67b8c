#include "graphics/objdraw.h"

#include <vector>

#include "world/scriptfile.h"
#include "world/units.h"

namespace {

// An object whose slot i holds model piece order[i].
ObjectState* Build(Model* model, const std::vector<int>& order, Unit* owner) {
  ObjectState* s = new ObjectState{};
  s->owner = owner;
  s->changed = 1;
  s->pieceCount = int32_t(order.size());
  s->pieces = new ObjectPiece[order.size()]{};
  std::vector<int> slotOf(order.size());
  for (size_t i = 0; i < order.size(); ++i) slotOf[size_t(order[i])] = int(i);
  for (size_t i = 0; i < order.size(); ++i) {
    ModelPiece* p = &model->pieces[size_t(order[i])];
    ObjectPiece& o = s->pieces[i];
    o.piece = p;
    o.vertices.resize(size_t(p->vertexCount));
    o.flags = kPieceFlag1 | kPieceFlag2 | (p->vertexCount >= 3 ? kPieceShown : 0);
    if (p->parent) o.parent = &s->pieces[slotOf[size_t(p->parent - model->pieces.data())]];
  }
  return s;
}

}  // namespace

ObjectState* ObjDraw_CreateObjectState(Model* model) {
  std::vector<int> order(size_t(Model_PieceCount(model)));
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  return Build(model, order, nullptr);
}

ObjectState* ObjDraw_CreateScriptedObjectState(Model* model, const ScriptFile* file, Unit* owner) {
  const size_t count = size_t(Model_PieceCount(model));
  std::vector<int> order(count, -1);
  std::vector<bool> placed(count, false);
  for (size_t i = 0; file && i < count && i < file->pieceNames.size(); ++i) {
    const int m = Model_FindPiece(model, file->pieceNames[i]);
    if (m >= 0 && !placed[size_t(m)]) order[i] = m, placed[size_t(m)] = true;
  }
  size_t next = 0;
  for (int& slot : order) {
    if (slot >= 0) continue;
    while (placed[next]) ++next;
    slot = int(next);
    placed[next] = true;
  }
  return Build(model, order, owner);
}

void ObjDraw_FreeObjectState(ObjectState* state) {
  if (!state) return;
  delete[] state->pieces;
  delete state;
}

void ObjDraw_UpdateUnitObject(Unit* unit) {
  ObjectState* s = unit ? unit->objectState : nullptr;
  if (!s) return;
  // Every piece, not only the stale ones: a turned ancestor moves pieces whose own words are
  // untouched, and this stand-in keeps no pictures that would make skipping them worth it.
  for (int32_t i = 0; i < s->pieceCount; ++i) {
    ObjectPiece& p = s->pieces[i];
    p.position = Piece_GetOrigin(unit, &p);
    for (size_t k = 0; k < p.vertices.size(); ++k) p.vertices[k] = Piece_ToUnitAxes(unit, &p, p.piece->vertices[k]);
    p.verticesStale = 1;
  }
}

int CompositeBuffer::Init(uint32_t bytes) {
  budget = bytes;
  return 1;
}

void CompositeBuffer::Free() { budget = 0; }

void ObjDraw_DrawUnit(Surface*, Unit*) {}
