// vm/string_heap.h: the string heap and the code-snippet stack: byte stacks
// whose blocks carry a 2-byte back link (the top before the block was taken)
// and are given back in reverse order. Layout atop vm/string_heap.cpp.
#pragma once
#include <cstdint>

namespace vm {

// A handle (vm/text_handle.h) of a new n-byte block at the top, or 0 after
// message 477 when top + n + 2 would pass the capacity.
uint32_t strheap_alloc(uint32_t n);
// Gives the top block back by its back link; message 478 (and 1) when the
// heap is empty.
int strheap_release_top();
// True when strheap_alloc of a block of n bytes, and then of one of then
// bytes (0: none), would both succeed; asking raises no message.
bool strheap_has_room(uint32_t n, uint32_t then = 0);
uint16_t strheap_top();
// Puts the top back to a value read earlier (eval of an expression puts back
// the heap top it found); never above the current top.
void strheap_restore_top(uint16_t top);

// The offset of a new snippet block of n bytes, or -1 after message 471.
int32_t snippet_stack_alloc(uint32_t n);
// The new top, or -1 after message 472 when the stack is empty.
int32_t snippet_stack_pop();
uint8_t* snippet_ptr(int32_t offset);

}  // namespace vm
