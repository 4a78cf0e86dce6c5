// vm/assign_value.cpp: statement 3Ah, the assignment and comparison over the
// operand slots that 24h filled (slot layout atop vm/stmt_half.cpp). The
// mode byte: bits 4-7 the operator (0 assignment, 1-6 > >= < <= = <>, 7 a
// logical test), bits 2-3 the left (target) operand's source, bits 0-1 the
// right (source) operand's: 3 the value stack, 2 an array element (index
// slot, then name slot), otherwise the next slot (a literal, or the
// variable a type-27 slot names).
#include <algorithm>
#include <cstring>
#include <string>

#include "vm/arrays.h"
#include "vm/code_heap.h"
#include "vm/operators.h"
#include "vm/stmt_opcodes.h"
#include "vm/swap_file.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr int kMsgNotLogical = 10;
constexpr int kMsgNoSwapCopy = 257;
enum Source : uint8_t { kFromSlot0 = 0, kFromSlot1 = 1, kFromElement = 2, kFromStack = 3 };

struct Operand {
  ValueCell cell{};
  TextBuf buf;
  // A text made by an expression lies in the string heap, not in the cell.
  const void* raw() const {
    const void* data = cell_data(cell, buf.s);
    return data ? data : cell.payload;
  }
  bool blank() const { return cell_is_blank(cell); }
};

uint32_t value_width(uint8_t type) {
  switch (type) {
    case kTypeDate: return 4;
    case kTypeCurrency: case kTypeNumber: return 8;
    default: return 2;
  }
}

// A slot's name where it lies in the code. The variable routines that may
// allocate (and so move the code) take their own copy first; the element
// routines get a copy here. A counted slot's count byte (measured inside
// the code when the slot was loaded) gives the length when the text ends
// where the count says.
std::string_view slot_text(int k) {
  const InterpState& s = vm_state().interp;
  const uint8_t* p = heap_ptr(s.slot_values[k]);
  if (s.slot_types[k] == kTypeVarRef || s.slot_types[k] == kTypeText) {
    const uint8_t n = p[-1];
    if (n && p[n - 1] == 0) return {reinterpret_cast<const char*>(p), n - 1u};
  }
  return reinterpret_cast<const char*>(p);
}

// Slot k as a value: 0, or 1 after a message.
int slot_operand(int k, Operand* out) {
  const InterpState& s = vm_state().interp;
  const uint8_t type = s.slot_types[k];
  const uint32_t at = s.slot_values[k];
  out->cell = ValueCell{};
  out->cell.type = type;
  if (type == kTypeVarRef) {
    uint16_t t = 0;
    bool blank = false;
    if (variable_read_at(at, slot_text(k), vm_state().vars.proc_level, out->buf.s, &blank, &t) != 0) return 1;
    out->cell.type = t;
    out->cell.flags = blank ? kCellBlank : 0;
    if (t == kTypeText) out->cell.flags |= kCellInBuffer;
    else std::memcpy(out->cell.payload, out->buf.s, sizeof out->cell.payload);
    return 0;
  }
  if (type == kTypeText) {
    const uint32_t n = std::min<uint32_t>(*heap_ptr(at - 1), kTextBufSize);
    std::memcpy(out->buf.s, heap_ptr(at), n);
    out->buf.s[n ? n - 1 : 0] = '\0';
    out->cell.flags = kCellInBuffer | (n <= 1 ? kCellBlank : 0);
    return 0;
  }
  std::memcpy(out->cell.payload, heap_ptr(at), value_width(type));
  if (native_value_is_blank(type, out->cell.payload)) out->cell.flags = kCellBlank;
  return 0;
}

int element_operand(int* next, Operand* out) {
  Operand index;
  if (slot_operand((*next)++, &index) != 0) return 1;
  const std::string name(slot_text((*next)++));
  uint16_t type = 0;
  bool blank = false;
  if (element_read_by_index(name, index.cell, index.buf.s, &type, out->buf.s, &blank) != 0) return 1;
  out->cell = ValueCell{};
  out->cell.type = type;
  out->cell.flags = blank ? kCellBlank : 0;
  if (type == kTypeText) out->cell.flags |= kCellInBuffer;
  else std::memcpy(out->cell.payload, out->buf.s, sizeof out->cell.payload);
  return 0;
}

int read_operand(uint8_t source, int* next, Operand* out) {
  switch (source) {
    case kFromStack: return pop_deref(&out->cell, &out->buf);
    case kFromElement: return element_operand(next, out);
    default: return slot_operand((*next)++, out);
  }
}

// A variable's long string is copied so that the target owns its own.
int own_long_string(Operand* v) {
  if (v->cell.type != kTypeLongString || !(v->cell.flags & kCellOfVar) || v->blank()) return 0;
  int32_t fresh = 0;
  uint32_t slack = 0;
  if (swapfile_duplicate(cell_get<int32_t>(v->cell, 0), cell_get<uint32_t>(v->cell, 4), &fresh, &slack) != 0) {
    vm_message(kMsgNoSwapCopy);
    return 1;
  }
  cell_put<int32_t>(v->cell, fresh, 0);
  cell_put<uint32_t>(v->cell, slack, 8);
  return 0;
}

// The source first, then the target from the slots after the source's.
int assign(uint8_t target, uint8_t source) {
  int next = 0;
  Operand value;
  if (read_operand(source, &next, &value) != 0) return 1;
  if (own_long_string(&value) != 0) return 1;
  const int16_t level = vm_state().vars.proc_level;
  if (target == kFromSlot1)
    return variable_assign_at(vm_state().interp.slot_values[next], slot_text(next), level, value.cell.type, value.raw(),
                              value.blank());
  Operand index;
  if (slot_operand(next, &index) != 0) return 1;
  return element_assign_by_index(std::string(slot_text(next + 1)), index.cell, index.buf.s, value.cell.type, value.raw(),
                                 value.blank());
}

int compare(int op, uint8_t left_source, uint8_t right_source) {
  int next = 0;
  Operand left, right;
  if (left_source == kFromStack && right_source == kFromStack) {
    if (read_operand(right_source, &next, &right) != 0 || read_operand(left_source, &next, &left) != 0) return 1;
  } else if (read_operand(left_source, &next, &left) != 0 || read_operand(right_source, &next, &right) != 0) {
    return 1;
  }
  uint8_t result = 0;
  if (left.blank() || right.blank()) result = static_cast<uint8_t>(compare_blank_values(left.cell, right.cell, op));
  else (void)compare_typed_values(left.cell, left.buf.s, right.cell, right.buf.s, op, &result);
  vm_state().interp.cond_flag = result ? 1 : 0;
  return 0;
}

}  // namespace

int assign_value(uint8_t mode) {
  InterpState& s = vm_state().interp;
  s.cond_flag = -1;
  const int op = mode >> 4;
  const uint8_t right = mode & 3, left = (mode >> 2) & 3;
  if (op == 0) return assign(left, right);
  if (op <= kOpNotEqual) return compare(op, left, right);
  Operand v;
  if (slot_operand(0, &v) != 0) return 1;
  if (v.cell.type != kTypeLogical) {
    vm_message(kMsgNotLogical);
    return 1;
  }
  s.cond_flag = cell_get<int16_t>(v.cell) != 0 ? 1 : 0;
  return 0;
}

}  // namespace vm
