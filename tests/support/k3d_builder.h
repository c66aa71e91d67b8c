// Builds K3D model files in memory for tests, fuzz seeds and the demo data: a piece tree to
// bytes, with the offsets of every record it wrote so that malformed files can be made by
// poking them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct K3dVertexDesc {
  int32_t x = 0;  // 16.16
  int32_t y = 0;
  int32_t z = 0;
};

struct K3dPrimitiveDesc {
  uint32_t colour = 0;
  std::vector<uint16_t> indices;
  std::string texture;  // empty: none
  uint32_t flags = 0;
};

struct K3dPieceDesc {
  std::string name;  // empty: none
  int32_t x = 0;     // offset from the parent, 16.16
  int32_t y = 0;
  int32_t z = 0;
  int32_t selection = -1;
  std::vector<K3dVertexDesc> vertices;
  std::vector<K3dPrimitiveDesc> primitives;
  std::vector<K3dPieceDesc> children;
};

// Where the builder put each record; pieces in tree order (a piece, its children's subtrees,
// then its next sibling's), the root first at offset 0.
struct K3dLayout {
  std::vector<uint32_t> pieces;
  std::vector<uint32_t> primitiveArrays;  // per piece
  std::vector<uint32_t> vertexArrays;     // per piece
};

// The top-level pieces: the first is the root, the others its siblings.
std::vector<uint8_t> BuildK3dFile(const std::vector<K3dPieceDesc>& top, K3dLayout* layout = nullptr);

void PokeK3d32(std::vector<uint8_t>* file, size_t at, uint32_t value);
uint32_t PeekK3d32(const std::vector<uint8_t>& file, size_t at);
