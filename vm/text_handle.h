// vm/text_handle.h: 32-bit handles of texts and records that cells and
// entries hold instead of pointers. The top two bits name the store, the rest
// is a byte offset in it; 0 is no text. A text in a caller's conversion
// buffer (cell flag 0x80) has no handle: the caller's buffer is passed along.
#pragma once
#include <cstdint>

namespace vm {

constexpr uint32_t kSpaceMask = 0xC0000000u;
constexpr uint32_t kSpaceStrHeap = 0x40000000u;  // the string heap
constexpr uint32_t kSpaceCode = 0x80000000u;     // the code heap (text blocks and entry names)
constexpr uint32_t kSpaceProgram = 0xC0000000u;  // the loaded program's code (literals in place)

inline uint32_t handle_offset(uint32_t h) { return h & ~kSpaceMask; }
inline uint32_t strheap_handle(uint32_t offset) { return kSpaceStrHeap | offset; }
inline uint32_t code_text_handle(uint32_t offset) { return kSpaceCode | offset; }
inline uint32_t program_handle(uint32_t offset) { return kSpaceProgram | offset; }

// The bytes a handle names; null for 0 or an offset outside its store.
char* handle_ptr(uint32_t h);

}  // namespace vm
