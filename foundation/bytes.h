// Little-endian integers in byte buffers: the game's messages and saved records hold them so,
// whatever the machine's own order.
#pragma once
#include <cstdint>

inline uint16_t Bytes_GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Bytes_GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t Bytes_GetS32(const uint8_t* p) { return int32_t(Bytes_GetU32(p)); }
inline void Bytes_PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Bytes_PutU32(uint8_t* p, uint32_t v) {
  Bytes_PutU16(p, v);
  Bytes_PutU16(p + 2, v >> 16);
}
