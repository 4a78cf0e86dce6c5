// vm/text_handle.h: 32-bit handles of texts and records that cells and
// entries hold instead of pointers. The top two bits name the store, the rest
// is a byte offset in it; 0 is no text. A text in a caller's conversion
// buffer (cell flag 0x80) has no handle: the caller's buffer is passed along.
#pragma once
#include <cstdint>

#include "vm/vm_state.h"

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
// Every text and name a cell shows passes here: it is inline.
inline char* handle_ptr(uint32_t h) {
  const uint32_t off = handle_offset(h);
  VmState& s = vm_state();
  switch (h & kSpaceMask) {
    case kSpaceStrHeap:
      return off < s.strings.heap.size() ? reinterpret_cast<char*>(s.strings.heap.data() + off) : nullptr;
    case kSpaceCode:
      return (off != 0 && off < s.code.mem.size()) ? reinterpret_cast<char*>(s.code.mem.data() + off) : nullptr;
    case kSpaceProgram:
      return off < s.stack.program_code.size() ? reinterpret_cast<char*>(s.stack.program_code.data() + off)
                                               : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace vm
