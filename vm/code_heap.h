// vm/code_heap.h: the compacting code heap: procedure code, variable entries
// and their text blocks in segments of at most 65,400 bytes. Blocks are
// addressed by 32-bit offsets into one arena (0 is never a block), so they can
// move; the block and tag layout is written atop vm/code_heap.cpp.
#pragma once
#include <cstdint>
#include <cstring>

#include "vm/vm_state.h"

namespace vm {

enum CodeTag : uint8_t { kTagEntry = 1, kTagText = 2, kTagCode = 3, kTagFree = 255 };

constexpr uint32_t kSegmentMax = 65400;
constexpr uint32_t kCodeHeapDefault = 5000;
constexpr uint32_t kCodeHeapMax = 16000000;
constexpr uint32_t kMinBlock = 10;
// Code that runs outside any procedure and never moves lies after the last
// segment: the canned end of a script (vm/script_end.cpp), then the
// code-snippet stack (vm/string_heap.cpp).
constexpr uint32_t kFixedCodeBytes = 8;

// Tells the owners of a block that it moves from old_at to new_at, before the
// bytes move. 0 lets the move go ahead; anything else keeps the block.
struct CodeHeapOwnerOps {
  int (*relocate)(uint8_t tag, uint32_t old_at, uint32_t new_at);
};

// Cuts the budget (0: 5,000; at most 16,000,000) into segments and makes each
// one free block; the total goes into the parameter block (offset 96).
void code_heap_init(uint32_t budget);
void code_heap_reset();
// null (0) after message 257; may compact and unload procedures.
uint32_t code_heap_alloc(uint32_t* size, uint8_t tag);
// First fit without recovery; 0 when nothing fits.
uint32_t code_heap_take(uint32_t* size, uint8_t tag);
void code_heap_free_block(uint32_t block, uint32_t size);
void code_heap_compact();
int code_heap_unload_procedures();
int32_t code_heap_block_size(uint32_t block);  // -16 for an unknown tag
int code_heap_set_size(uint32_t block, uint32_t size);  // -1 for an unknown tag
// The sum of the free blocks' sizes, and the largest one.
uint32_t code_heap_free_bytes();
uint32_t code_heap_largest_free();
// null restores the variable tables' own relocation (vm/code_heap_owners.cpp).
void code_heap_set_owner_ops(const CodeHeapOwnerOps* ops);
// The default owner relocation of tags 1, 2 and 3.
int code_heap_relocate_owner(uint8_t tag, uint32_t old_at, uint32_t new_at);

// Every change of a procedure's block (proc_code_blocks), of the program's
// code sizes or of the arena's size calls this: the running code's bounds
// are remembered until it does.
inline void code_layout_changed() { ++vm_state().code.layout; }

// Byte access to the arena.
inline uint8_t* heap_ptr(uint32_t at) { return vm_state().code.mem.data() + at; }
inline uint16_t heap_u16(uint32_t at) {
  uint16_t v;
  std::memcpy(&v, heap_ptr(at), 2);
  return v;
}
inline uint32_t heap_u32(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, heap_ptr(at), 4);
  return v;
}
inline void heap_put16(uint32_t at, uint16_t v) { std::memcpy(heap_ptr(at), &v, 2); }
inline void heap_put32(uint32_t at, uint32_t v) { std::memcpy(heap_ptr(at), &v, 4); }

}  // namespace vm
