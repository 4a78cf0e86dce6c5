// vm/value_stack.h: the value stack and its pushers. Cells and their flag
// bits: vm/value_cell.h. Texts of cells live in the string heap, in the code,
// in a variable's text block or in a caller's conversion buffer; long texts
// (ValueType 31) live in the swap file.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vm/string_heap.h"
#include "vm/value_cell.h"
#include "vm/vm_state.h"

namespace vm {

// The value stack's own messages (475 and 476 are the sort's stack).
constexpr int kMsgValueStackFull = 474;
constexpr int kMsgValueStackEmpty = 469;
// Every operation pushes and pops: both are inline, their messages not.
// Index of the new cell (flags and marks cleared), or -1 after message 474.
int value_push_refused();
inline int value_push(uint16_t type) {
  ValueStackState& s = vm_state().stack;
  if (s.depth >= s.cells.size()) return value_push_refused();
  ValueCell& c = s.cells[s.depth];
  std::memset(&c, 0, sizeof c);
  c.type = type;
  return s.depth++;
}
// The popped cell, readable until the next push, or null after message 476.
// A cell owning heap space gives its block back; a frame cell puts frame_top
// back to the frame below.
ValueCell* value_pop_refused();
inline ValueCell* value_pop() {
  ValueStackState& s = vm_state().stack;
  if (s.depth == 0) return value_pop_refused();
  ValueCell* c = &s.cells[--s.depth];
  if (c->flags & kCellOwnsHeap) (void)strheap_release_top();
  if (c->type == kTypeFrame) s.frame_top = cell_get<int16_t>(*c, 1);
  return c;
}
// value_pop, then cell_release.
void value_drop();
// Frees the swap block of a long string that does not belong to a variable.
void cell_release(const ValueCell& c);
ValueCell* value_top();
uint16_t value_depth();

// The text a text cell (1, 8, 27's name) shows; buf is the conversion buffer
// of a cell with flag 0x80. Null for a blank cell and for non-text cells.
const char* cell_text(const ValueCell& c, const char* buf);
// A reference cell's (27) name: its pushers record the length, so the hot
// paths that read or assign through a reference never measure the name.
inline std::string_view var_ref_name(const ValueCell& c, const char* buf) {
  const char* t = cell_text(c, buf);
  if (!t) return {};
  const uint8_t n = c.payload[5];
  return n ? std::string_view(t, n - 1u) : std::string_view(t);
}
double cell_to_double(const ValueCell& c);
// Null for a blank cell, the text for a text, else the payload.
const void* cell_data(const ValueCell& c, const char* buf);
// True for the native blank markers (short -32768, date INT32_MIN, eight
// 0xFF bytes, the empty text).
bool native_value_is_blank(uint16_t type, const void* raw);

// Pushers; each answers the new cell's index or -1 after a message.
int push_string_len(const char* text, uint32_t n);  // n counts the NUL
int push_string(std::string_view text);
int push_empty_string();
// A text of the loaded code at offset with n bytes (NUL counted): used in
// place when literals_in_place is set, else copied.
int push_string_literal(uint32_t offset, uint32_t n);
// As push_string_literal below the string work size, else a long string.
int push_long_literal(uint32_t offset, uint32_t n);
int push_long_string(int32_t position, uint32_t length, uint32_t slack);
int push_short(int16_t v);
int push_logical(int16_t v);
int push_number(double v);
int push_currency(double v);
int push_date(int32_t v);
int push_integer(int32_t v);  // a short for -32767..32767, else a number
int push_blank_short();
int push_blank_date();
int push_blank_currency();
int push_blank_number();
int push_blank_of_type(uint16_t t);
// By type from raw native bytes (text: NUL-ended; 31: the swap triple).
int push_typed_value(uint16_t t, const void* raw);
// A value equal to the cell (buf: the source's conversion buffer).
int push_cell_copy(const ValueCell* c, const char* buf);
int push_bad_result_text();
int push_variable_ref(uint32_t offset, uint32_t n);  // a name held in the loaded code
int push_variable_ref_copy(std::string_view name);
int push_name_cell(uint32_t handle);
int push_clause_154(uint32_t a, uint32_t b);
// 221: with bit 3 of the word a logical is popped first.
int push_clause_221(uint16_t word);
int push_clause_marker(uint16_t type);  // 222, 223, 224, 226

}  // namespace vm
