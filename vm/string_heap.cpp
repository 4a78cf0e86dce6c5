// vm/string_heap.cpp: the string heap and the code-snippet stack.
//
// String heap block at top t of n bytes:
//   [t, t + n)       the data
//   [t + n, t + n + 2)  u16 back link: t, the top before the block
// The new top is t + n + 2; the heap holds at most 65,535 bytes.
//
// Snippet block (the caller fills the first two words):
//   +0 u16 procedure current before the snippet ran (0xFFFF none)
//   +2 u16 size word   +4 code ...   then the u16 back link
#include "vm/string_heap.h"

#include <cstring>

#include "vm/code_heap.h"
#include "vm/text_handle.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

StringHeapState& sh() { return vm_state().strings; }

// A byte stack: its bytes and capacity.
struct ByteStack {
  uint8_t* bytes;
  size_t size;
};
ByteStack string_stack() { return {sh().heap.data(), sh().heap.size()}; }
ByteStack snippet_stack() {
  const CodeHeapState& c = vm_state().code;
  return {heap_ptr(c.snippet_base), c.snippet_size};
}

uint16_t read_u16(ByteStack v, uint32_t at) {
  uint16_t x;
  std::memcpy(&x, v.bytes + at, 2);
  return x;
}
void write_u16(ByteStack v, uint32_t at, uint16_t x) { std::memcpy(v.bytes + at, &x, 2); }

// Reserves n bytes and the back link on a byte stack; false when it would
// pass the capacity.
bool stack_take(ByteStack bytes, uint16_t& top, uint32_t n, uint32_t* at) {
  uint32_t end = static_cast<uint32_t>(top) + n + 2;
  if (end > bytes.size || end > 0xFFFF) return false;
  write_u16(bytes, top + n, top);
  *at = top;
  top = static_cast<uint16_t>(end);
  return true;
}

}  // namespace

bool strheap_has_room(uint32_t n, uint32_t then) {
  const uint64_t end = uint64_t(sh().top) + n + 2 + (then ? uint64_t(then) + 2 : 0);
  return end <= string_stack().size && end <= 0xFFFF;
}

uint32_t strheap_alloc(uint32_t n) {
  uint32_t at;
  if (!stack_take(string_stack(), sh().top, n, &at)) {
    vm_message(477);
    return 0;
  }
  return strheap_handle(at);
}

int strheap_release_top() {
  StringHeapState& s = sh();
  if (s.top < 2) {
    vm_message(478);
    return 1;
  }
  s.top = read_u16(string_stack(), s.top - 2u);
  return 0;
}

uint16_t strheap_top() { return sh().top; }

void strheap_restore_top(uint16_t top) {
  if (top < sh().top) sh().top = top;
}

int32_t snippet_stack_alloc(uint32_t n) {
  uint32_t at;
  if (!stack_take(snippet_stack(), sh().snippet_top, n, &at)) {
    vm_message(471);
    return -1;
  }
  return static_cast<int32_t>(at);
}

int32_t snippet_stack_pop() {
  StringHeapState& s = sh();
  if (s.snippet_top < 2) {
    vm_message(472);
    return -1;
  }
  s.snippet_top = read_u16(snippet_stack(), s.snippet_top - 2u);
  return s.snippet_top;
}

uint8_t* snippet_ptr(int32_t offset) { return heap_ptr(vm_state().code.snippet_base + uint32_t(offset)); }

}  // namespace vm
