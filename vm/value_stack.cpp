// vm/value_stack.cpp: stack primitives and pushers. Cell layout:
// vm/value_cell.h; string-heap blocks: vm/string_heap.cpp.
#include "vm/value_stack.h"

#include <cstring>
#include <string>

#include "system/cnf.h"
#include "vm/frames.h"
#include "vm/numbers.h"
#include "vm/string_heap.h"
#include "vm/swap_file.h"
#include "vm/text_handle.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Pushes typed values onto the VM's value stack, reads cells back and releases what they hold.
// Scalars go straight into a cell's payload; copied texts go into a string-heap block whose handle
// the payload keeps; long texts go into the swap file, with position, length and slack in the
// payload. Pushers hand back an index or -1, which has to be checked before the cell is touched.
// Heap blocks are given back from the top, one for each owning cell popped, so blocks and owning
// cells must be created and dropped in matching order.
ValueStackState& st() { return vm_state().stack; }

// A pushed cell of type t with one scalar payload.
template <typename T>
int push_scalar(uint16_t t, T v, uint8_t flags = 0) {
  int i = value_push(t);
  if (i < 0) return -1;
  ValueCell& c = st().cells[static_cast<size_t>(i)];
  cell_put<T>(c, v);
  c.flags = flags;
  return i;
}

// Copies n - 1 bytes and a NUL into a new heap block owned by a new cell.
int push_heap_copy(uint16_t type, const char* text, uint32_t n, uint8_t extra_flags) {
  // The count includes the NUL, so zero is lifted to one and p[n - 1] stays inside the block. For
  // "abc" n is 4: three bytes are copied and p[3] becomes the NUL.
  if (n == 0) n = 1;
  uint32_t h = strheap_alloc(n);
  if (h == 0) return -1;
  char* p = handle_ptr(h);
  if (n > 1) std::memcpy(p, text, n - 1);
  p[n - 1] = '\0';
  int i = value_push(type);
  // With the stack full no cell would ever give the new block back, so it is released here while
  // it is still the top one.
  if (i < 0) {
    (void)strheap_release_top();
    return -1;
  }
  ValueCell& c = st().cells[static_cast<size_t>(i)];
  cell_put<uint32_t>(c, h);
  // The owning bit makes value_pop release one heap block for this cell, so it may be set only
  // when a block was allocated for it.
  c.flags = static_cast<uint8_t>(kCellOwnsHeap | extra_flags);
  return i;
}

}  // namespace

int value_push_refused() {
  vm_message(kMsgValueStackFull);
  return -1;
}

ValueCell* value_pop_refused() {
  vm_message(kMsgValueStackEmpty);
  return nullptr;
}

void value_drop() {
  // value_pop gives back string-heap space only; the popped cell is still readable, so its swap
  // block can be freed afterwards.
  if (ValueCell* c = value_pop()) cell_release(*c);
}

void cell_release(const ValueCell& c) {
  // A cell marked kCellOfVar only borrows the variable's swap block, and freeing it would leave
  // the variable pointing at released space.
  if (c.type != kTypeLongString || (c.flags & kCellOfVar)) return;
  uint32_t length = cell_get<uint32_t>(c, 4), slack = cell_get<uint32_t>(c, 8);
  (void)swapfile_free(cell_get<int32_t>(c, 0), length + slack);
}

ValueCell* value_top() {
  ValueStackState& s = st();
  // An empty stack gives null without a message, unlike value_pop.
  return s.depth ? &s.cells[s.depth - 1u] : nullptr;
}

uint16_t value_depth() { return st().depth; }

const char* cell_text(const ValueCell& c, const char* buf) {
  if (c.flags & kCellBlank) return nullptr;
  if (c.type != kTypeText && c.type != kTypeVarName && c.type != kTypeVarRef && c.type != kTypeMemo) return nullptr;
  // The buffer bit is tested before the handle is read, because such a cell's text is in the
  // caller's buffer.
  if (c.flags & kCellInBuffer) return buf;
  return handle_ptr(cell_get<uint32_t>(c));
}

const void* cell_data(const ValueCell& c, const char* buf) {
  if (c.flags & kCellBlank) return nullptr;
  if (c.type == kTypeText) return cell_text(c, buf);
  return c.payload;
}

double cell_to_double(const ValueCell& c) {
  if (c.type == kTypeShort) return cell_get<int16_t>(c);
  // Every type but short is read as an eight-byte double, so a date or logical must not be passed
  // in.
  return cell_get<double>(c);
}

bool native_value_is_blank(uint16_t type, const void* raw) {
  switch (type) {
    case kTypeShort: {
      int16_t v;
      std::memcpy(&v, raw, 2);
      return v == kBlankShort;
    }
    case kTypeDate: {
      int32_t v;
      std::memcpy(&v, raw, 4);
      return v == kBlankDate;
    }
    case kTypeCurrency:
    // The test is made on bytes: eight 0xFF bytes form a NaN, which would not compare equal even
    // to itself.
    case kTypeNumber: return number_bytes_blank(static_cast<const uint8_t*>(raw));
    case kTypeText: return static_cast<const char*>(raw)[0] == '\0';
    default: return false;
  }
}

int push_string_len(const char* text, uint32_t n) {
  int i = push_heap_copy(kTypeText, text, n, 0);
  // A count of 0 or 1 means no characters, so the cell is marked blank, though it still owns a
  // one-byte block that its pop gives back.
  if (i >= 0 && n <= 1) st().cells[static_cast<size_t>(i)].flags |= kCellBlank;
  return i;
}

int push_string(std::string_view text) {
  return push_string_len(text.data(), static_cast<uint32_t>(text.size()) + 1);
}

int push_empty_string() { return push_string_len("", 1); }

int push_string_literal(uint32_t offset, uint32_t n) {
  if (!st().literals_in_place) {
    const char* src = handle_ptr(program_handle(offset));
    if (!src) return push_empty_string();
    return push_string_len(src, n);
  }
  // The cell points into the loaded code and does not carry the owning bit, so popping it leaves
  // the string heap alone.
  return push_scalar<uint32_t>(kTypeText, program_handle(offset), n <= 1 ? kCellBlank : 0);
}

int push_long_literal(uint32_t offset, uint32_t n) {
  if (n < vm_state().config.string_work_size) return push_string_literal(offset, n);
  const char* src = handle_ptr(program_handle(offset));
  if (!src) return push_empty_string();
  int32_t pos;
  uint32_t slack;
  // Space is reserved before the cell is pushed, since the cell needs the position and slack that
  // the allocation reports.
  if (swapfile_alloc(&pos, n, &slack) != 0) return -1;
  int i = push_long_string(pos, n, slack);
  // If the push failed, the write is skipped by the short circuit. Either failure frees the whole
  // reservation, n plus slack.
  if (i < 0 || swapfile_write(pos, src, n) != 0) {
    (void)swapfile_free(pos, n + slack);
    // Lowering depth is enough to undo the push, as a long-string cell owns no heap block.
    if (i >= 0) st().depth--;
    return -1;
  }
  return i;
}

int push_long_string(int32_t position, uint32_t length, uint32_t slack) {
  int i = value_push(kTypeLongString);
  if (i < 0) return -1;
  ValueCell& c = st().cells[static_cast<size_t>(i)];
  cell_put<int32_t>(c, position, 0);
  cell_put<uint32_t>(c, length, 4);
  cell_put<uint32_t>(c, slack, 8);
  return i;
}

int push_short(int16_t v) { return push_scalar<int16_t>(kTypeShort, v); }
int push_logical(int16_t v) { return push_scalar<int16_t>(kTypeLogical, v); }
int push_number(double v) { return push_scalar<double>(kTypeNumber, v); }
int push_currency(double v) { return push_scalar<double>(kTypeCurrency, v); }
int push_date(int32_t v) { return push_scalar<int32_t>(kTypeDate, v); }

int push_integer(int32_t v) {
  // -32768 is the native blank marker for shorts, so it goes out as the number -32768.0, just as
  // 32768 does.
  if (v >= -32767 && v <= 32767) return push_short(static_cast<int16_t>(v));
  return push_number(static_cast<double>(v));
}

int push_blank_short() { return push_scalar<int16_t>(kTypeShort, 0, kCellBlank); }
int push_blank_date() { return push_scalar<int32_t>(kTypeDate, 0, kCellBlank); }
int push_blank_currency() { return push_scalar<double>(kTypeCurrency, 0.0, kCellBlank); }
int push_blank_number() { return push_scalar<double>(kTypeNumber, 0.0, kCellBlank); }

int push_blank_of_type(uint16_t t) {
  switch (t) {
    case kTypeDate: return push_blank_date();
    // A blank number comes back as a blank short: kept as the system has it.
    case kTypeShort:
    case kTypeNumber: return push_blank_short();
    case kTypeCurrency: return push_blank_currency();
    // Types without a blank of their own here, logicals included, end up as a blank text.
    default: return push_empty_string();
  }
}

int push_typed_value(uint16_t t, const void* raw) {
  const uint8_t* r = static_cast<const uint8_t*>(raw);
  switch (t) {
    case kTypeText: return push_string(reinterpret_cast<const char*>(raw));
    case kTypeDate: { int32_t v; std::memcpy(&v, r, 4); return push_date(v); }
    case kTypeShort: { int16_t v; std::memcpy(&v, r, 2); return push_short(v); }
    case kTypeCurrency: { double v; std::memcpy(&v, r, 8); return push_currency(v); }
    case kTypeNumber: { double v; std::memcpy(&v, r, 8); return push_number(v); }
    // Only the first byte of a logical is read, as var_write_scalar does when it stores one.
    case kTypeLogical: return push_logical(r[0]);
    case kTypeLongString: {
      int32_t p; uint32_t len, slack;
      std::memcpy(&p, r, 4); std::memcpy(&len, r + 4, 4); std::memcpy(&slack, r + 8, 4);
      return push_long_string(p, len, slack);
    }
    default: return -1;
  }
}

int push_cell_copy(const ValueCell* c, const char* buf) {
  if (!c) return -1;
  int i;
  if (c->type == kTypeText) {
    // Through a stack copy: the source may be the block the push reuses.
    char copy[kTextBufSize];
    const char* t = cell_text(*c, buf);
    size_t n = t ? std::strlen(t) : 0;
    // Text longer than the buffer is cut to kTextBufSize - 1 characters, leaving room for the NUL.
    if (n >= sizeof copy) n = sizeof copy - 1;
    if (n) std::memcpy(copy, t, n);
    copy[n] = '\0';
    i = push_string_len(copy, static_cast<uint32_t>(n) + 1);
  } else if (cell_is_blank(*c) && c->type == kTypeDate) {
    i = push_blank_date();
  } else if (cell_is_blank(*c) && type_is_numeric(c->type)) {
    // Every blank number copies as a blank short, as the system has it.
    i = push_blank_short();
  } else {
    i = value_push(c->type);
    if (i >= 0) {
      ValueCell& d = st().cells[static_cast<size_t>(i)];
      std::memcpy(d.payload, c->payload, sizeof d.payload);
      // Only the blank bit is taken over. Copying the owning bit would make the pop release a
      // block that this push never allocated.
      d.flags = c->flags & kCellBlank;
    }
  }
  // The mark travels with the copy, so that cell_release does not free a swap block that belongs
  // to a variable.
  if (i >= 0) st().cells[static_cast<size_t>(i)].flags |= (c->flags & kCellOfVar);
  return i;
}

int push_bad_result_text() { return push_string(sys::cnf_text_entry(125)); }

namespace {

// The reference's level and, where it fits, its name's length (n counts the NUL).
int finish_variable_ref(int i, uint32_t n) {
  if (i < 0) return i;
  ValueCell& c = st().cells[static_cast<size_t>(i)];
  cell_put<uint8_t>(c, vm_state().vars.proc_level, 4);
  // The length has one byte, and 0 tells var_ref_name to measure the name. "TOTAL" stores 6 and is
  // read back as five characters; a count of 300 stores 0.
  cell_put<uint8_t>(c, n <= 0xFF ? uint8_t(n) : uint8_t{0}, 5);
  return i;
}

}  // namespace

int push_variable_ref(uint32_t offset, uint32_t n) {
  if (st().literals_in_place) {
    // In place the name is read where the code holds it: it is measured
    // when used, as a copy's length is known only for a whole copy.
    return finish_variable_ref(push_scalar<uint32_t>(kTypeVarRef, program_handle(offset), kCellOfVar), 0);
  }
  const char* src = handle_ptr(program_handle(offset));
  // If the code handle yields no pointer, the reference gets an empty name with count 1, so copy
  // and recorded length still agree.
  return finish_variable_ref(push_heap_copy(kTypeVarRef, src ? src : "", src ? n : 1, kCellOfVar), src ? n : 1);
}

int push_variable_ref_copy(std::string_view name) {
  const uint32_t n = static_cast<uint32_t>(name.size()) + 1;
  return finish_variable_ref(push_heap_copy(kTypeVarRef, name.data(), n, kCellOfVar), n);
}

int push_name_cell(uint32_t handle) { return push_scalar<uint32_t>(kTypeVarName, handle); }

int push_clause_154(uint32_t a, uint32_t b) {
  int i = push_scalar<uint32_t>(kTypeClause154, a);
  // The second value sits at byte 4, behind the four bytes of the first.
  if (i >= 0) cell_put<uint32_t>(st().cells[static_cast<size_t>(i)], b, 4);
  return i;
}

int push_clause_221(uint16_t word) {
  if (word & 0x08) {
    ValueCell* c = value_pop();
    if (!c) return -1;
    // The popped cell is read before the push below reuses its slot. A blank or non-logical cell
    // counts as false.
    bool truth = c->type == kTypeLogical && !cell_is_blank(*c) && cell_get<int16_t>(*c) != 0;
    // Only the two low bits survive, and a false condition also sets bit 0: 0x0A becomes 2 when
    // true and 3 when false.
    word = truth ? static_cast<uint16_t>(word & 3) : static_cast<uint16_t>((word & 3) | 1);
  }
  return push_scalar<uint16_t>(kTypeClause221, word);
}

int push_clause_marker(uint16_t type) { return value_push(type); }

}  // namespace vm
