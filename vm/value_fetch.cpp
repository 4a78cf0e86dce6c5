// vm/value_fetch.cpp: argument fetchers, blank rules, reference resolution,
// cell checks and assignment by name. Cells: vm/value_cell.h.
#include "vm/value_fetch.h"

#include <cstring>

#include "vm/arrays.h"
#include "vm/numbers.h"
#include "vm/string_heap.h"
#include "vm/swap_file.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/var_entry_internal.h"
#include "vm/variables.h"

namespace vm {

namespace {

// An array variable's type has the same code as kTypeElementRef, so it needs no case of its own.
bool is_reference(uint16_t t) { return t == kTypeVarRef || t == kTypeElementRef || t == kTypeDynarray; }

// Frees the block of a long string popped directly, unless a variable owns it.
void free_direct_long_string(const ValueCell& c) {
  // A block marked kCellOfVar is still the variable's value; freeing it here would destroy that
  // value.
  if (c.type == kTypeLongString && !(c.flags & kCellOfVar)) cell_release(c);
}

// Pops one cell and resolves it; *direct tells whether it was a plain value.
int pop_resolving(ValueCell* out, TextBuf* buf, bool* direct) {
  ValueCell* c = value_pop();
  if (!c) return 1;
  *out = *c;
  *direct = !is_reference(out->type);
  // *direct is settled before this call, because resolving overwrites the reference type with the
  // type of the value found.
  return cell_resolve_into(out, buf);
}

// The text of a cell copied into buf, cut at 255 characters.
void text_into_buffer(ValueCell* c, TextBuf* buf) {
  const char* t = cell_text(*c, buf->s);
  size_t n = t ? std::strlen(t) : 0;
  if (n > 255) n = 255;
  // cell_text may answer buf->s itself, which needs no copy; memmove allows for a source that
  // overlaps the buffer.
  if (t != buf->s && n) std::memmove(buf->s, t, n);
  buf->s[n] = '\0';
  // The text now lies in buf, so the cell must stop claiming the string-heap block.
  c->flags = static_cast<uint8_t>((c->flags & ~kCellOwnsHeap) | kCellInBuffer);
}

// A long string's first 255 bytes as a text in buf.
int long_string_into_buffer(ValueCell* c, TextBuf* buf, bool direct) {
  // The length sits at payload offset 4, after the swap-file position. A length of 1000 reads 255
  // bytes; a length of 40 reads 40 and puts the NUL at index 40.
  uint32_t length = cell_get<uint32_t>(*c, 4);
  uint32_t n = length < 255 ? length : 255;
  if (swapfile_read(cell_get<int32_t>(*c, 0), buf->s, n) != 0) return 1;
  buf->s[n] = '\0';
  // The block may go only after the read above. If the value came through a reference, it belongs
  // to the variable and stays.
  if (direct) free_direct_long_string(*c);
  c->type = kTypeText;
  // Only kCellOfVar survives from the old flags, so the resulting text is not marked blank.
  c->flags = static_cast<uint8_t>((c->flags & kCellOfVar) | kCellInBuffer);
  return 0;
}

int numeric_with_rule(ValueCell* out, int rule, TextBuf* buf) {
  bool direct;
  if (pop_resolving(out, buf, &direct) != 0) return 1;
  if (!type_is_numeric(out->type)) {
    // The popped cell was the last holder of a direct long string, so its block is freed before
    // the type is refused.
    if (direct) free_direct_long_string(*out);
    vm_message(6);
    return 1;
  }
  // The type is checked first, so a blank text raises message 6 and not the blank message.
  return apply_blank_rule(out, rule);
}

}  // namespace

int apply_blank_rule(ValueCell* c, int rule) {
  if (!cell_is_blank(*c)) return 0;
  switch (rule) {
    case 1:
      if (!vm_state().stack.blankzero) {
        vm_message(12);
        return 1;
      }
      // The payload becomes zero but kCellBlank stays set, here and in rule 3, so cell_is_blank
      // still answers true afterwards.
      std::memset(c->payload, 0, 8);
      return 0;
    case 2: vm_message(12); return 1;
    case 3: std::memset(c->payload, 0, 8); return 0;
    default: return 0;
  }
}

// The value is read into buf and then moved into the payload, except for a text, which stays in
// buf. Such a cell is usable only as long as buf lives.
int cell_resolve_into(ValueCell* c, TextBuf* buf) {
  uint16_t type = 0;
  bool blank = false;
  if (c->type == kTypeVarRef) {
    // The name is read where it lies: the read allocates nothing, and it
    // writes the value into buf only once the name is done with.
    if (variable_read(var_ref_name(*c, buf->s), cell_get<uint8_t>(*c, 4), buf->s, &blank, &type) != 0) return 1;
  } else if (c->type == kTypeElementRef || c->type == kTypeDynarray) {
    if (element_read_through_ref(*c, &type, buf->s, &blank) != 0) return 1;
  } else {
    return 0;
  }
  c->type = type;
  // kCellOfVar is carried over from the reference and the other flags are rebuilt, so the result
  // no longer claims the heap block a reference may own.
  c->flags = static_cast<uint8_t>((c->flags & kCellOfVar) | (blank ? kCellBlank : 0));
  // A blank text then reads as an empty string and a blank number as zero, whatever the read left
  // in buf.
  if (blank) std::memset(buf->s, 0, 8);
  std::memset(c->payload, 0, sizeof c->payload);
  // The payload held the name handle until now, which is why it is cleared only after the read. A
  // long string needs all 12 bytes for position, length and slack; other types fit in eight.
  if (type == kTypeText) c->flags |= kCellInBuffer;
  else if (type == kTypeLongString) std::memcpy(c->payload, buf->s, 12);
  else std::memcpy(c->payload, buf->s, 8);
  return 0;
}

// No blank rule is applied: a blank logical is accepted with its flag set, and the caller has to
// test for it.
int pop_logical_arg(ValueCell* out) {
  TextBuf buf;
  bool direct;
  if (pop_resolving(out, &buf, &direct) != 0) return 1;
  if (out->type != kTypeLogical) {
    if (direct) free_direct_long_string(*out);
    vm_message(10);
    return 1;
  }
  return 0;
}

// The buffer can be local because a numeric value has been moved into the cell's payload by the
// time this returns.
int pop_numeric_arg(ValueCell* out, int rule) {
  TextBuf buf;
  return numeric_with_rule(out, rule, &buf);
}

int pop_number_arg(ValueCell* out, int rule) {
  if (pop_numeric_arg(out, rule) != 0) return 1;
  // Only the payload is widened. The type still says kTypeShort, so callers must read an f64
  // whatever the type says.
  if (out->type == kTypeShort) {
    double d = cell_get<int16_t>(*out);
    cell_put<double>(*out, d);
  }
  return 0;
}

int pop_long_arg(ValueCell* out, int rule) {
  if (pop_numeric_arg(out, rule) != 0) return 1;
  // Unlike cell_to_long, this raises no message for a fraction; number_to_i32 alone decides the
  // result. The cell keeps its old type although the payload is now an i32.
  int32_t v = out->type == kTypeShort ? cell_get<int16_t>(*out) : number_to_i32(cell_get<double>(*out));
  cell_put<int32_t>(*out, v);
  return 0;
}

// Works as pop_long_arg does, but leaves an i16 in the payload.
int pop_whole_arg(ValueCell* out, int rule) {
  if (pop_numeric_arg(out, rule) != 0) return 1;
  int16_t v = out->type == kTypeShort ? cell_get<int16_t>(*out) : number_to_i16(cell_get<double>(*out));
  cell_put<int16_t>(*out, v);
  return 0;
}

// Rule 1 settles blanks first; pop_numeric_arg then guarantees a numeric cell, so cell_to_short
// always sets *v when it answers 0.
int pop_short_arg(int16_t* v, bool strict) {
  ValueCell c;
  if (pop_numeric_arg(&c, 1) != 0) return 1;
  return cell_to_short(c, v, strict);
}

int pop_number_into(double* d) {
  ValueCell c;
  if (pop_number_arg(&c, 1) != 0) return 1;
  *d = cell_get<double>(c);
  return 0;
}

// On success the text is in buf whatever its source: heap, variable or swap file. Long strings are
// accepted, cut to 255 bytes.
int pop_string(ValueCell* out, TextBuf* buf) {
  bool direct;
  if (pop_resolving(out, buf, &direct) != 0) return 1;
  if (out->type == kTypeLongString) return long_string_into_buffer(out, buf, direct);
  if (out->type != kTypeText) {
    vm_message(8);
    return 1;
  }
  text_into_buffer(out, buf);
  return 0;
}

int pop_string_arg(TextBuf* buf) {
  ValueCell c;
  return pop_string(&c, buf);
}

// Differs from pop_string in letting other types through with their value in the payload, so
// callers must check the type before using buf.
int pop_text(ValueCell* out, TextBuf* buf) {
  bool direct;
  if (pop_resolving(out, buf, &direct) != 0) return 1;
  if (out->type == kTypeLongString) return long_string_into_buffer(out, buf, direct);
  if (out->type == kTypeText) text_into_buffer(out, buf);
  return 0;
}

int pop_as_text(TextBuf* buf) {
  ValueCell c;
  if (pop_text(&c, buf) != 0) return 1;
  if (c.type == kTypeText) return 0;
  // The conversion goes to a separate string because buf->s is also an input to cell_to_text.
  std::string t;
  if (cell_to_text(c, buf->s, true, &t) != 0) return 1;
  size_t lead = t.find_first_not_of(' ');
  // Leading spaces are removed from dates only, and a date text made up of spaces alone is left as
  // it is.
  if (c.type == kTypeDate && lead != std::string::npos) t.erase(0, lead);
  std::memcpy(buf->s, t.c_str(), t.size() + 1);
  return 0;
}

// Nothing is copied or freed here: a text may still lie in the string heap, and a direct long
// string keeps its block, which the caller must then deal with.
int pop_deref(ValueCell* out, TextBuf* buf) {
  ValueCell* c = value_pop();
  if (!c) return 1;
  *out = *c;
  return cell_resolve_into(out, buf);
}

// For callers that need the type, the flags or a scalar. A direct long string's block is already
// freed on return, so its position must not be read.
int pop_value_resolved(ValueCell* out, TextBuf* buf) {
  bool direct;
  if (pop_resolving(out, buf, &direct) != 0) return 1;
  if (direct) free_direct_long_string(*out);
  return 0;
}

int value_pop_into(ValueCell* out, TextBuf* buf) { return pop_deref(out, buf); }

int value_pop_scalar(ValueCell* out, TextBuf* buf) { return pop_value_resolved(out, buf); }

// cells[0] receives the topmost value, so arguments come out in reverse: after pushing a, b, c,
// cells[0] holds c.
int pop_values(ValueCell* cells, TextBuf* bufs, int n, bool raw) {
  for (int i = 0; i < n; ++i) {
    if (raw) {
      ValueCell* c = value_pop();
      if (!c) return 1;
      cells[i] = *c;
      continue;
    }
    if (value_pop_into(&cells[i], &bufs[i]) != 0) {
      // Cell i itself failed, so only the i cells fetched before it are released.
      for (int k = 0; k < i; ++k) cell_release(cells[k]);
      return 1;
    }
  }
  return 0;
}

bool number_is_whole(double x) {
  double t = truncate_number(x);
  double d = x - t;
  // The sign is dropped so that negative values pass too: -3.0005 is 0.0005 away from -3 and is
  // whole under a tolerance of 0.001.
  if (d < 0) d = -d;
  return d <= vm_state().config.compare_tolerance;
}

int cell_to_short(const ValueCell& c, int16_t* v, bool strict) {
  if (c.type == kTypeShort) {
    *v = cell_get<int16_t>(c);
    return 0;
  }
  if (c.type != kTypeCurrency && c.type != kTypeNumber) return 0;
  double x = cell_get<double>(c);
  // Testing before converting makes 2.5 raise a message instead of silently losing its fraction.
  if (!number_is_whole(x)) {
    vm_message(strict ? 528 : 153);
    return 1;
  }
  *v = number_to_i16(x);
  return 0;
}

int cell_to_long(const ValueCell& c, int32_t* v) {
  if (c.type == kTypeShort) {
    *v = cell_get<int16_t>(c);
    return 0;
  }
  if (c.type != kTypeCurrency && c.type != kTypeNumber) return 0;
  double x = cell_get<double>(c);
  if (!number_is_whole(x)) {
    vm_message(153);
    return 1;
  }
  *v = number_to_i32(x);
  return 0;
}

int check_numeric_cell(const ValueCell& c) {
  // Only the type is tested; a blank number passes.
  if (type_is_numeric(c.type)) return 0;
  vm_message(6);
  return 1;
}

int check_string_cell(const ValueCell& c) {
  if (c.type == kTypeText || c.type == kTypeLongString) return 0;
  vm_message(8);
  return 1;
}

int check_range_long(int32_t v, int32_t low, int32_t high) {
  // Both bounds are included.
  if (v >= low && v <= high) return 0;
  vm_message(152, {std::to_string(v), std::to_string(low), std::to_string(high)});
  return 1;
}

int check_range_short(int16_t v, int16_t low, int16_t high) { return check_range_long(v, low, high); }

// The name rule is the PICTURE "?*{$,!,_,?,#}": a letter, then letters,
// digits, "$", "!" and "_". Key names are refused once the compiler's key
// table is there to ask.
int check_variable_name(std::string_view name) {
  // Plain ASCII ranges keep the rule independent of the locale.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // Allows 1 to 132 characters. "A_1$" passes, "1A" fails on its first character and "A-B" in the
  // loop at index 1.
  bool ok = !name.empty() && name.size() < 133 && letter(name[0]);
  for (size_t i = 1; ok && i < name.size(); ++i) {
    char c = name[i];
    ok = letter(c) || (c >= '0' && c <= '9') || c == '$' || c == '!' || c == '_';
  }
  if (ok) return 0;
  vm_message(242);
  return 1;
}

// Only a plain variable reference yields an entry. Element references are read through like values
// and leave *entry at 0.
int pop_value_for_type(ValueCell* out, TextBuf* buf, uint32_t* entry) {
  *entry = 0;
  ValueCell* c = value_pop();
  if (!c) return 1;
  *out = *c;
  if (out->type != kTypeVarRef) return cell_resolve_into(out, buf);
  const std::string name(var_ref_name(*out, nullptr));
  // The lookup uses the level stored in the reference, not the current procedure's.
  uint32_t e = variable_resolve(name, cell_get<uint8_t>(*out, 4));
  if (!e) {
    vm_message(17, {name});
    return 1;
  }
  *entry = e;
  // The payload still holds the name handle, so after this path only the type and *entry may be
  // used.
  out->type = ent_type(e);
  return 0;
}

int cell_to_form_number(const ValueCell& c, const char* buf, char letter, std::string* out) {
  if (cell_is_blank(c)) return 1;
  // Follows the file's convention: 0 is success, 1 a refusal.
  auto in_range = [out](int v) {
    if (v < 1 || v > 14) return 1;
    *out = std::to_string(v);
    return 0;
  };
  if (c.type == kTypeShort) return in_range(cell_get<int16_t>(c));
  if (c.type == kTypeNumber || c.type == kTypeCurrency) {
    double x = cell_get<double>(c);
    return number_is_whole(x) ? in_range(number_to_i16(x)) : 1;
  }
  if (c.type != kTypeText) return 1;
  const char* t = cell_text(c, buf);
  std::string text = t ? t : "";
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') return in_range(text[0] - '0');
  // Two digits go through the same range check: "07" gives "7", while "00" and "15" are refused.
  if (text.size() == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9')
    return in_range((text[0] - '0') * 10 + (text[1] - '0'));
  if (text.size() != 1) return 1;
  // Only the text is folded to upper case, so letter must be passed as a capital to match.
  char u = (text[0] >= 'a' && text[0] <= 'z') ? static_cast<char>(text[0] - 32) : text[0];
  if (u != letter) return 1;
  *out = std::string(1, letter);
  return 0;
}

int text_equal_nocase(const char* a, const char* b) { return name_equal_nocase(a, b) ? 1 : 0; }

int set_retval_logical(bool v) {
  uint8_t b = v ? 1 : 0;
  return retval_set(kTypeLogical, &b, false);
}

// The name lies on top and the index below it. Both are gathered into one block so that a single
// owning cell can release them together.
int push_element_ref() {
  ValueCell* named = value_pop();
  if (!named) return 1;
  // Copies first: popping gave the heap blocks back.
  const char* n = cell_text(*named, nullptr);
  std::string name = n ? n : "";
  ValueCell index;
  TextBuf index_buf;
  // The index is resolved now, so changing an index variable later does not move the reference.
  if (pop_text(&index, &index_buf) != 0) return 1;
  std::string index_text;
  if (index.type == kTypeText && !cell_is_blank(index)) index_text = index_buf.s;
  // The block holds the 16-byte index cell, the index text and the name, each text with its NUL.
  // For index "AB" and name "LIST" that is 16 + 3 + 5 = 24 bytes, with the text at h + 16 and the
  // name at h + 19.
  uint32_t size = 16 + static_cast<uint32_t>(index_text.size()) + 1 + static_cast<uint32_t>(name.size()) + 1;
  uint32_t h = strheap_alloc(size);
  if (!h) return 1;
  char* p = handle_ptr(h);
  uint32_t text_h = h + 16, name_h = h + 16 + static_cast<uint32_t>(index_text.size()) + 1;
  if (index.type == kTypeText) {
    // The index text lay in a local buffer that ends with this call. The cell is pointed at its
    // copy in the block before being stored there, and must not claim heap ownership itself.
    index.flags = static_cast<uint8_t>(index.flags & ~(kCellInBuffer | kCellOwnsHeap));
    cell_put<uint32_t>(index, text_h);
  }
  std::memcpy(p, &index, 16);
  std::memcpy(p + 16, index_text.c_str(), index_text.size() + 1);
  std::memcpy(handle_ptr(name_h), name.c_str(), name.size() + 1);
  // kCellOwnsHeap means the top heap block, so the cell is pushed right after the allocation; if
  // the push fails, the block is given back at once.
  int i = value_push(kTypeElementRef);
  if (i < 0) {
    (void)strheap_release_top();
    return 1;
  }
  ValueCell& c = *value_top();
  cell_put<uint32_t>(c, name_h, 0);
  cell_put<uint32_t>(c, h, 4);
  c.flags = kCellOwnsHeap | kCellOfVar;
  return 0;
}

namespace {

// The variable name of assignment by name, checked.
int pop_name(std::string* name) {
  ValueCell c;
  TextBuf buf;
  ValueCell* top = value_top();
  // pop_string would accept a long string and cut it, so a direct one is refused here with the
  // same message as a bad name.
  if (top && top->type == kTypeLongString) {
    value_drop();
    vm_message(242);
    return 1;
  }
  if (pop_string(&c, &buf) != 0) return 1;
  *name = buf.s;
  return check_variable_name(*name);
}

// The value of an assignment as native bytes in buf.
int pop_assigned_value(TextBuf* buf, uint16_t* type, bool* blank) {
  ValueCell c;
  if (pop_deref(&c, buf) != 0) return 1;
  *type = c.type;
  *blank = cell_is_blank(c);
  if (c.type == kTypeText) {
    const char* t = cell_text(c, buf->s);
    // The text may already lie in buf, so it goes through a separate string to avoid copying
    // between overlapping ranges.
    std::string copy = t ? t : "";
    std::memcpy(buf->s, copy.c_str(), copy.size() + 1);
  } else {
    // Twelve bytes carry a long string's position, length and slack whole.
    std::memcpy(buf->s, c.payload, 12);
    // Both payload bytes are folded into the first as 0 or 1, so a value with only its second byte
    // set still counts as true.
    if (c.type == kTypeLogical) buf->s[0] = static_cast<char>(c.payload[0] != 0 || c.payload[1] != 0);
  }
  return 0;
}

int create_by_name(bool dynarray) {
  std::string name;
  int16_t size = 0;
  if (pop_name(&name) != 0) return 1;
  if (!dynarray && pop_short_arg(&size, false) != 0) return 1;
  // The size must lie between 1 and kArrayMax; a dynarray has none, so nothing but its name is
  // popped.
  if (!dynarray && check_range_short(size, 1, kArrayMax) != 0) return 1;
  VariableState& v = vm_state().vars;
  uint32_t e = variable_resolve(name, v.proc_depth);
  // A plain or alias entry found exactly at proc_depth makes the array be created at that level;
  // in all other cases, including a name not found, it is created at proc_level.
  int16_t level = (e && ent_level(e) == v.proc_depth && (ent_kind(e) == kKindPlain || ent_kind(e) == kKindAlias))
                      ? v.proc_depth
                      : v.proc_level;
  int r = dynarray ? dynarray_create(name, level) : array_create(name, size, level);
  return r == 0 ? 0 : 1;
}

}  // namespace

int array_by_name() { return create_by_name(false); }
int dynarray_by_name() { return create_by_name(true); }

// Pops the name, then the index for an element, then the value, so the script must have pushed
// them in the opposite order. Kinds 2 and 3 leave early because their operands differ.
int assign_by_name_statement(int kind) {
  if (kind == 2) return array_by_name();
  if (kind == 3) return dynarray_by_name();
  std::string name;
  if (pop_name(&name) != 0) return 1;
  ValueCell index{};
  TextBuf index_buf;
  if (kind == 1) {
    if (pop_deref(&index, &index_buf) != 0) return 1;
    // element_assign_by_index receives index_buf, so a text index still lying in the heap has to
    // be copied there first.
    if (index.type == kTypeText) text_into_buffer(&index, &index_buf);
  }
  TextBuf value;
  uint16_t type = 0;
  bool blank = false;
  if (pop_assigned_value(&value, &type, &blank) != 0) return 1;
  uint8_t level = vm_state().vars.proc_level;
  if (kind == 0) return variable_assign(name, level, type, value.s, blank) == 0 ? 0 : 1;
  return element_assign_by_index(name, index, index_buf.s, type, value.s, blank);
}

}  // namespace vm
