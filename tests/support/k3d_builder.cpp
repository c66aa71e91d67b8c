/*
 * Turns a tree of piece descriptions into the bytes of a K3D file by appending to one growing
 * buffer and patching offsets into records already there. BuildK3dFile flattens the tree depth
 * first, reserves a record for every piece, has WriteBody append what each piece owns, and lastly
 * has Link fill in the sibling and child offsets. These steps share Writer's buffer and layout,
 * and refer to places by offset because growth may move the buffer.
 */
#include "tests/support/k3d_builder.h"

#include "world/model.h"

namespace {

struct Writer {
  std::vector<uint8_t> out;
  K3dLayout layout;

  uint32_t Here() const { return uint32_t(out.size()); }
  // Rounds the size up to a multiple of 4, so that records stay aligned: 5 bytes take 8. A size of
  // 0 adds nothing, and the offset returned is then that of whatever is appended next.
  uint32_t Reserve(size_t n) {
    const uint32_t at = Here();
    out.resize(out.size() + ((n + 3) & ~size_t(3)), 0);
    return at;
  }
  uint32_t Text(const std::string& s) {
    // Offset 0 can stand for no text because the root's record lies there.
    if (s.empty()) return 0;
    // The extra byte is the terminator, already zero from Reserve.
    const uint32_t at = Reserve(s.size() + 1);
    std::copy(s.begin(), s.end(), out.begin() + at);
    return at;
  }
  void ListPieces(const std::vector<K3dPieceDesc>& chain, std::vector<const K3dPieceDesc*>* order) {
    for (const K3dPieceDesc& p : chain) {
      order->push_back(&p);
      ListPieces(p.children, order);
    }
  }
  // Each piece's records after the piece table: name, vertices, primitives with their lists.
  void WriteBody(const K3dPieceDesc& p, uint32_t record) {
    PokeK3d32(&out, record + kK3dPieceVertexCount, uint32_t(p.vertices.size()));
    PokeK3d32(&out, record + kK3dPiecePrimitiveCount, uint32_t(p.primitives.size()));
    PokeK3d32(&out, record + kK3dPieceSelection, uint32_t(p.selection));
    PokeK3d32(&out, record + kK3dPieceOffsetX, uint32_t(p.x));
    PokeK3d32(&out, record + kK3dPieceOffsetX + 4, uint32_t(p.y));
    PokeK3d32(&out, record + kK3dPieceOffsetX + 8, uint32_t(p.z));
    PokeK3d32(&out, record + kK3dPieceName, Text(p.name));
    const uint32_t vertices = Reserve(p.vertices.size() * kK3dVertexSize);
    for (size_t v = 0; v < p.vertices.size(); ++v) {
      PokeK3d32(&out, vertices + v * 12, uint32_t(p.vertices[v].x));
      PokeK3d32(&out, vertices + v * 12 + 4, uint32_t(p.vertices[v].y));
      PokeK3d32(&out, vertices + v * 12 + 8, uint32_t(p.vertices[v].z));
    }
    PokeK3d32(&out, record + kK3dPieceVertices, vertices);
    const uint32_t primitives = Reserve(p.primitives.size() * kK3dPrimitiveSize);
    PokeK3d32(&out, record + kK3dPiecePrimitives, primitives);
    for (size_t i = 0; i < p.primitives.size(); ++i) {
      const K3dPrimitiveDesc& r = p.primitives[i];
      const uint32_t at = primitives + uint32_t(i * kK3dPrimitiveSize);
      const uint32_t list = Reserve(r.indices.size() * 2);
      for (size_t k = 0; k < r.indices.size(); ++k) {
        out[list + 2 * k] = uint8_t(r.indices[k]);
        out[list + 2 * k + 1] = uint8_t(r.indices[k] >> 8);
      }
      PokeK3d32(&out, at + kK3dPrimitiveColour, r.colour);
      PokeK3d32(&out, at + kK3dPrimitiveIndexCount, uint32_t(r.indices.size()));
      PokeK3d32(&out, at + kK3dPrimitiveIndices, list);
      PokeK3d32(&out, at + kK3dPrimitiveTexture, Text(r.texture));
      PokeK3d32(&out, at + kK3dPrimitiveFlags, r.flags);
    }
    layout.vertexArrays.push_back(vertices);
    layout.primitiveArrays.push_back(primitives);
  }
  // Links a chain of siblings and their children; order runs in step with the records.
  void Link(const std::vector<K3dPieceDesc>& chain, size_t* next) {
    uint32_t previous = 0;
    bool first = true;
    for (const K3dPieceDesc& p : chain) {
      // Records are taken in ListPieces order, so once next has moved past a piece it stands at
      // that piece's first child, if it has one. With R holding A and B, and A holding C, the
      // records run R, A, C, B: A's child is record 2 and its sibling record 3.
      const uint32_t record = layout.pieces[(*next)++];
      if (!first) PokeK3d32(&out, previous + kK3dPieceSibling, record);
      if (!p.children.empty()) PokeK3d32(&out, record + kK3dPieceChild, layout.pieces[*next]);
      Link(p.children, next);
      previous = record;
      first = false;
    }
  }
};

}  // namespace

std::vector<uint8_t> BuildK3dFile(const std::vector<K3dPieceDesc>& top, K3dLayout* layout) {
  Writer w;
  std::vector<const K3dPieceDesc*> order;
  w.ListPieces(top, &order);
  // Reserving the whole piece table first puts the root at offset 0 and settles each record's
  // place before WriteBody appends anything behind it.
  for (size_t i = 0; i < order.size(); ++i) w.layout.pieces.push_back(w.Reserve(kK3dPieceSize));
  for (size_t i = 0; i < order.size(); ++i) w.WriteBody(*order[i], w.layout.pieces[i]);
  size_t next = 0;
  w.Link(top, &next);
  if (layout) *layout = w.layout;
  return w.out;
}

void PokeK3d32(std::vector<uint8_t>* file, size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) (*file)[at + b] = uint8_t(value >> (8 * b));
}

uint32_t PeekK3d32(const std::vector<uint8_t>& file, size_t at) {
  return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
}
