// platform/little_endian.h: reading and writing the little-endian integers of
// the system's file formats at any byte position. Callers check the bounds.
#pragma once
#include <cstdint>

namespace platform {

inline uint16_t le_get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t le_get_i16(const uint8_t* p) { return int16_t(le_get_u16(p)); }
inline uint32_t le_get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void le_put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void le_put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace platform
