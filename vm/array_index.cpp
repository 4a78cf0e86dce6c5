// vm/array_index.cpp: array and dynarray access by an index cell of any
// type, element references, and FOREACH over a dynarray. Element reference
// cells (type 29 or 30): u32 handle of the array name, u32 handle of a
// string-heap copy of the index cell (16 bytes, then its text).
#include <cstring>

#include "vm/arrays.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/var_entry_internal.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

VariableState& vs() { return vm_state().vars; }

// Element 1 of an array as the table a field-name index refers to.
int field_index(uint32_t first, std::string_view field, int* n) {
  TextBuf raw;
  bool blank = false;
  uint16_t type = 0;
  // The caller must pass the chunk that holds element 1, which the start number at first + 4
  // confirms. Element 1 must also be assigned and be a text or long string, since it names the
  // table whose fields number the rest.
  uint32_t slot = ent_slots(first);
  uint8_t f = *heap_ptr(slot + 12);
  uint8_t t = static_cast<uint8_t>(f >> 2);
  if (!(f & kSlotAssigned) || (t != kTypeText && t != kTypeLongString) || heap_u16(first + 4) != 1) {
    vm_message(277);
    return 1;
  }
  if (array_get_element(first, 1, raw.s, &blank, &type) != 0) return 1;
  std::string table;
  if (typed_value_to_text(type, raw.s, blank, &table) != 0) return 1;
  // A table name without a dot gets the default extension, so "orders" is looked up as "orders.db"
  // while a name that has a dot is used as it stands.
  if (table.find('.') == std::string::npos) table += ".db";
  const ArrayTableOps* ops = vm_state().table_ops;
  // With no table operations installed the result is -1, which takes the same path as a table that
  // field_number reports with -1: message 13 with the table name.
  int number = ops ? ops->field_number(table, field) : -1;
  if (number == -1) {
    vm_message(13, {table});
    return 1;
  }
  // Other negative results blame the field. A valid field number is moved up by one because
  // element 1 is taken by the table name, so field 1 lands on element 2.
  if (number < 0) {
    vm_message(192, {field});
    return 1;
  }
  *n = number + 1;
  return 0;
}

// An element belongs to d when its prefix length equals the length of d's name and those leading
// characters match it. The length test keeps a dynarray AB from claiming an element of A whose key
// starts with B.
bool key_has_prefix(uint32_t element, uint32_t d) {
  return ent_prefix(element) == ent_name_len(d) &&
         name_equal_nocase(std::string_view(ent_name(element), ent_prefix(element)), ent_name(d));
}

// The key is what follows the prefix in the entry name. It is copied into the loop state before
// the variable is set, because setting it may allocate and move the entry; a key longer than that
// buffer is cut. Returns 0, or 3 when the variable could not be set.
int hand_out_key(std::string_view loop_var, uint32_t element) {
  ForeachState& f = vm_state().foreach;
  std::string key = ent_name(element) + ent_prefix(element);
  std::strncpy(f.key, key.c_str(), sizeof f.key - 1);
  f.key[sizeof f.key - 1] = '\0';
  return set_string_variable(loop_var, f.key) == 0 ? 0 : 3;
}

}  // namespace

int key_value_to_text(const ValueCell& index, const char* buf, std::string* key) {
  if (index.type == kTypeText || index.type == kTypeVarName || index.type == kTypeLongString ||
      index.type == kTypeDate || type_is_numeric(index.type) || index.type == kTypeLogical)
    return cell_to_text(index, buf, true, key);
  vm_message(458);
  return 1;
}

// A short is taken as it is, and a number or currency must be whole, so 3.0 selects element 3
// while 3.5 gives messages 528 and 33. Text goes through field_index. The array bounds are not
// tested here; locate_element does that.
int element_number_from_index(uint32_t first, const ValueCell& index, const char* buf, int* n) {
  switch (index.type) {
    case kTypeShort: *n = cell_get<int16_t>(index); return 0;
    case kTypeCurrency:
    case kTypeNumber: {
      double x = cell_get<double>(index);
      if (!(x == static_cast<double>(static_cast<int64_t>(x))) || x < -32768.0 || x > 32767.0) {
        vm_message(528);
        vm_message(33);
        return 1;
      }
      *n = static_cast<int>(x);
      return 0;
    }
    case kTypeDate:
    case kTypeLogical: vm_message(33); return 1;
    case kTypeText:
    case kTypeLongString: {
      std::string field;
      if (cell_to_text(index, buf, true, &field) != 0) return 1;
      return field_index(first, field, n);
    }
    default: vm_internal_error(32019); return 1;
  }
}

namespace {

// Where an index lands: a dynarray's element name, or an array's element
// number checked against its size. 1 after a message.
struct ElementPlace {
  uint32_t entry = 0;
  std::string element;  // dynarrays
  int n = 0;            // arrays
};

// A dynarray needs no bounds, so its place is the stored name followed by the key text. An array's
// number must lie between 1 and its count, and message 152 shows the number with both limits.
int locate_element(std::string_view name, const ValueCell& index, const char* buf, ElementPlace* at) {
  at->entry = find_array_variable(name);
  if (!at->entry) return 1;
  if (ent_type(at->entry) == kTypeDynarray) {
    std::string key;
    if (key_value_to_text(index, buf, &key) != 0) return 1;
    at->element = std::string(ent_name(at->entry)) + key;
    return 0;
  }
  if (element_number_from_index(at->entry, index, buf, &at->n) != 0) return 1;
  int16_t count = static_cast<int16_t>(heap_u16(at->entry));
  if (at->n < 1 || at->n > count) {
    vm_message(152, {std::to_string(at->n), "1", std::to_string(count)});
    return 1;
  }
  return 0;
}

}  // namespace

// The store routines may move the heap, so they take the address of at.entry and update it. Their
// negative codes are folded into 1 here.
int element_assign_by_index(std::string_view name, const ValueCell& index, const char* buf, int type,
                            const void* value, bool blank) {
  ElementPlace at;
  if (locate_element(name, index, buf, &at) != 0) return 1;
  int r = ent_type(at.entry) == kTypeDynarray
              ? dynarray_store_element(&at.entry, at.element, ent_name_len(at.entry), type, value, blank)
              : array_store_element(&at.entry, at.n, type, value, blank);
  return r == 0 ? 0 : 1;
}

int element_read_by_index(std::string_view name, const ValueCell& index, const char* buf, uint16_t* type, void* out,
                          bool* blank) {
  ElementPlace at;
  if (locate_element(name, index, buf, &at) != 0) return 1;
  if (ent_type(at.entry) != kTypeDynarray) return array_get_element(at.entry, at.n, out, blank, type);
  int r = dynarray_read_element(at.entry, at.element, ent_name_len(at.entry), out, blank, type);
  if (r == 0 && *blank && *type == kTypeText) static_cast<char*>(out)[0] = '\0';
  return r;
}

namespace {

// Name and index are copied into the caller's variables, so the store or read that follows does
// not hold pointers behind the two handles. A handle that yields no pointer is an internal error.
bool ref_parts(const ValueCell& ref, std::string* name, ValueCell* index) {
  const char* n = handle_ptr(cell_get<uint32_t>(ref, 0));
  const char* copy = handle_ptr(cell_get<uint32_t>(ref, 4));
  if (!n || !copy) {
    vm_internal_error(20102);
    return false;
  }
  *name = n;
  std::memcpy(index, copy, sizeof *index);
  return true;
}

}  // namespace

int element_store_through_ref(const ValueCell& ref, int type, const void* value, bool blank) {
  std::string name;
  ValueCell index;
  if (!ref_parts(ref, &name, &index)) return 1;
  return element_assign_by_index(name, index, nullptr, type, value, blank);
}

int element_read_through_ref(const ValueCell& ref, uint16_t* type, void* out, bool* blank) {
  std::string name;
  ValueCell index;
  if (!ref_parts(ref, &name, &index)) return 1;
  return element_read_by_index(name, index, nullptr, type, out, blank);
}

// Returns 0 after a message, 17 for an unknown name and 188 for a variable of another type, so
// callers can stop without adding their own.
uint32_t find_array_variable(std::string_view name) {
  uint32_t e = variable_lookup(name, vs().proc_level);
  if (!e) {
    vm_message(17, {name});
    return 0;
  }
  if (ent_type(e) != kTypeArray && ent_type(e) != kTypeDynarray) {
    vm_message(188);
    return 0;
  }
  return e;
}

void foreach_enter() { vm_state().foreach.depth++; }

// The removal record of the loop being left is dropped before the depth goes down; otherwise a
// later loop at the same depth could follow it.
void foreach_leave() {
  ForeachState& f = vm_state().foreach;
  if (f.record_top >= 0 && f.records[f.record_top].depth == f.depth) f.record_top--;
  if (f.depth > 0) f.depth--;
}

// The depth goes up before the first test, so a result of 1 (no such dynarray) or 2 (nothing to
// visit) also needs a matching foreach_leave. The other results come from hand_out_key: 0 for a
// key handed out, 3 for a failed assignment.
int foreach_first_key(std::string_view loop_var, std::string_view dynarray) {
  foreach_enter();
  uint32_t d = variable_lookup(dynarray, vs().proc_level);
  if (!d || ent_type(d) != kTypeDynarray) return 1;
  uint32_t first = heap_u32(d + 4);
  if (!first || !key_has_prefix(first, d)) return 2;
  return hand_out_key(loop_var, first);
}

int foreach_next_key(std::string_view loop_var, std::string_view dynarray, std::string_view current) {
  ForeachState& f = vm_state().foreach;
  uint32_t d = variable_lookup(dynarray, vs().proc_level);
  if (!d || ent_type(d) != kTypeDynarray) return 1;
  // The position is kept as a key, not an entry offset, so the loop survives heap moves between
  // two steps. The full name is rebuilt from the dynarray's name and the current key.
  std::string name = var_upper(std::string(ent_name(d)) + std::string(current));
  uint8_t prefix = ent_name_len(d);
  if (uint32_t e = var_table_find_exact(name, ent_level(d), prefix, -1)) {
    uint32_t next = heap_u32(e + kEntListNext);
    if (!next || !key_has_prefix(next, d)) return 2;
    return hand_out_key(loop_var, next);
  }
  // foreach_leave drops the record of its depth before lowering it, so a record that remains while
  // no loop is open means the state is inconsistent.
  if (f.depth == 0 && f.record_top >= 0) {
    vm_internal_error(60000);
    return 2;
  }
  // The current element was removed: its record names the successor, which
  // may itself have gone since.
  for (int hops = 0; hops < kForeachRecords; ++hops) {
    const ForeachRecord* found = nullptr;
    for (int i = f.record_top; i >= 0; --i)
      if (f.records[i].depth == f.depth && f.records[i].removed == name) {
        found = &f.records[i];
        break;
      }
    if (!found) return 2;
    if (uint32_t n = var_table_find_exact(found->next, found->next_level, found->next_prefix, -1))
      return hand_out_key(loop_var, n);
    name = found->next;
  }
  return 2;
}

}  // namespace vm
