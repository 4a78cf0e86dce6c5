// views/picture_internal.h: reading a compiled picture (layout atop
// views/picture.h), shared by the printer and the matcher.
#pragma once
#include <cstdint>
#include <cstring>

#include "views/picture.h"

namespace views {

struct PictureTree {
  int count = 0;
  int root = 0;
  PictureNode nodes[kPictureNodeLimit];
  const char* pool = nullptr;  // the literal texts
  size_t pool_size = 0;
};

inline int16_t picture_read_i16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

inline void picture_write_i16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Decodes a compiled picture; false when it holds more nodes than the limit
// or a link that leaves the tree (only our own compiler writes them, but a
// matcher handed a bad buffer must not read past it).
bool picture_tree_read(const uint8_t* compiled, PictureTree* tree);

// The literal text of a kind-4 node.
inline const char* picture_literal(const PictureTree& t, const PictureNode& n) { return t.pool + n.value; }

// The picture characters that match a class of typed characters.
inline bool picture_is_class_char(char c) { return c == '#' || c == '?' || c == '&' || c == '@' || c == '!'; }

}  // namespace views
