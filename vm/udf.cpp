// vm/udf.cpp: external user functions (vm/udf.h).
//
// A call's descriptors, descriptor 0 being the topmost value (the last
// argument): the type, the blank flag and the value's bytes. A reference
// to an existing variable is described by its name (type 27, or 29 and 30
// for an array and a dynarray) for the function to read; any other value
// is popped as text or as its eight payload bytes.
#include "vm/udf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vm/arrays.h"
#include "vm/script_end.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// This cap covers texts a function hands back; a text handed out to it is limited only by the
// buffer size it passes.
constexpr size_t kUdfTextLimit = 255;
constexpr const char* kNotValid = "Not a valid UDF, pelik";
constexpr const char* kUndefined = "Undefined UDF was called, pelik";

UdfState& us() { return vm_state().udf; }
// A call does not change proc_level, so the names a function reads or sets are looked up at the
// level of the script procedure that called it.
int16_t level() { return static_cast<int16_t>(vm_state().vars.proc_level); }

// These are the types a function may hand back. References, arrays, memos and long strings are
// refused, since their bytes would be handles or positions and not plain values.
bool type_allowed(int type) {
  switch (type) {
    case kTypeText: case kTypeDate: case kTypeShort: case kTypeCurrency: case kTypeNumber: case kTypeLogical:
      return true;
    default: return false;
  }
}

// A 0 makes give_value copy nothing: a long string variable, for example, reaches the function as
// type 31 with 0 bytes.
size_t width_of(int type) {
  switch (type) {
    case kTypeDate: return 4;
    case kTypeShort: case kTypeLogical: return 2;
    case kTypeCurrency: case kTypeNumber: return 8;
    default: return 0;
  }
}

// A value read for the function, copied by its type into the buffer.
int give_value(int type, bool blank, const void* raw, int* out_type, int* out_blank, void* buffer, size_t size) {
  *out_type = type;
  *out_blank = blank ? 1 : 0;
  // Only a text or name buffer is written for a blank. For other types the buffer keeps its old
  // bytes, so the function must look at the blank flag first.
  if (blank) {
    if ((type == kTypeText || type == kTypeVarRef) && size > 0) static_cast<char*>(buffer)[0] = '\0';
    return 0;
  }
  if (type == kTypeText || type == kTypeVarRef || type == kTypeArray || type == kTypeDynarray) {
    const char* t = static_cast<const char*>(raw);
    // One byte is kept for the NUL and the answer does not count it: "HELLO" into a buffer of 4
    // gives "HEL" and 3. A size of 0 writes nothing.
    const size_t n = std::min(std::strlen(t), size > 0 ? size - 1 : 0);
    std::memcpy(buffer, t, n);
    if (size > 0) static_cast<char*>(buffer)[n] = '\0';
    return static_cast<int>(n);
  }
  // A buffer narrower than the type gets the leading bytes only, and the smaller count returned
  // shows it.
  const size_t n = std::min(width_of(type), size);
  std::memcpy(buffer, raw, n);
  return static_cast<int>(n);
}

// A value given by the function: a text cut to 255 characters.
std::string cut_text(const void* value) {
  const char* t = static_cast<const char*>(value);
  return std::string(t, strnlen(t, kUdfTextLimit));
}

// The reference is examined while still on the stack, because pop_text would replace it by its
// value and lose the name.
bool describe_top(UdfArg* d) {
  const ValueCell* top = value_top();
  if (!top) return false;
  if (top->type == kTypeVarRef) {
    const char* n = cell_text(*top, nullptr);
    const std::string name = n ? n : "";
    // An unresolved name falls through to pop_text, which tries again at the level stored in the
    // cell and fails the call if that finds nothing either.
    if (variable_resolve(name, level())) {
      int count = 0, type = 0;
      array_variable_info(name, level(), &count, &type);
      d->type = static_cast<uint16_t>(type == kTypeArray || type == kTypeDynarray ? type : kTypeVarRef);
      d->bytes.assign(name.begin(), name.end());
      // give_value measures the bytes with strlen, so the NUL must be stored with them.
      d->bytes.push_back(0);
      value_drop();
      return true;
    }
  }
  ValueCell c{};
  TextBuf buf;
  if (pop_text(&c, &buf) != 0) return false;
  d->type = c.type;
  d->blank = cell_is_blank(c);
  // Long strings also arrive here, already turned into texts of at most 255 characters by
  // pop_text.
  if (c.type == kTypeText) {
    const char* t = cell_text(c, buf.s);
    const std::string s = t ? t : "";
    d->bytes.assign(s.begin(), s.end());
    d->bytes.push_back(0);
  } else {
    // Eight bytes cover the widest type in width_of; shorter values use the leading ones.
    d->bytes.assign(c.payload, c.payload + 8);
  }
  return true;
}

}  // namespace

// The table is kept by pointer, so it must outlive every call. A null table forces the count to 0,
// so call_external_udf refuses each number before it indexes.
void udf_set_table(const UdfEntry* table, size_t count) {
  us().table = table;
  us().count = table ? count : 0;
}

// Arguments are popped before the number is checked, so a refused call still leaves the stack
// balanced. Only an argument that cannot be fetched answers 1; a refused number shows an alert and
// answers 0.
int call_external_udf(int count, int number, bool push) {
  std::vector<UdfArg> args;
  for (int i = 0; i < count; ++i) {
    UdfArg d;
    if (!describe_top(&d)) return 1;
    args.push_back(std::move(d));
  }
  // Measured once the arguments are gone, this is the base against which the function's results
  // are counted.
  const uint16_t depth = value_depth();
  UdfState& u = us();
  if (number < 0 || static_cast<size_t>(number) >= u.count) {
    script_alert(kNotValid);
  } else if (!u.table[number].fn) {
    script_alert(kUndefined);
  } else {
    // The outer descriptors come back afterwards, so a function whose work leads to another call
    // finds its own arguments again, and no pointer to the local vector survives.
    std::vector<UdfArg>* outer = u.args;
    u.args = &args;
    u.table[number].fn();
    u.args = outer;
  }
  while (value_depth() > depth + 1) value_drop();
  // With a base of 4 and three values pushed, the depth is 7; the loop above drops to 5, keeping
  // the value pushed first, and without push this one goes on to 4.
  if (!push) {
    while (value_depth() > depth) value_drop();
  } else if (value_depth() == depth) {
    push_short(0);
  }
  return 0;
}

int udf_arg_count() { return us().args ? static_cast<int>(us().args->size()) : 0; }

// For a call with 10, 20 and 30, index 0 reads 30 and index 2 reads 10.
int udf_get_arg(int index, int* type, int* blank, void* buffer, size_t size) {
  if (index < 0 || index >= udf_arg_count()) {
    *type = kUdfNoSuchArg;
    *blank = 0;
    return -1;
  }
  const UdfArg& d = (*us().args)[size_t(index)];
  int16_t logical = 0;
  const void* raw = d.bytes.data();
  if (d.type == kTypeLogical) {
    // Either byte being nonzero counts as true, and the function sees exactly 0 or 1.
    logical = d.bytes[0] != 0 || d.bytes[1] != 0;
    raw = &logical;
  }
  return give_value(d.type, d.blank, raw, type, blank, buffer, size);
}

// On failure only the type is set; blank and buffer keep what they held, so test the answer first.
// The two element readers below do the same.
int udf_get_variable(std::string_view name, int* type, int* blank, void* buffer, size_t size) {
  TextBuf v;
  bool b = false;
  uint16_t t = 0;
  if (!variable_resolve(name, level()) || variable_read(name, level(), v.s, &b, &t) != 0) {
    *type = kUdfNoSuchArg;
    return -1;
  }
  return give_value(t, b, v.s, type, blank, buffer, size);
}

int udf_get_array_element(std::string_view name, int n, int* type, int* blank, void* buffer, size_t size) {
  const uint32_t first = find_array_variable(name);
  TextBuf v;
  bool b = false;
  uint16_t t = 0;
  if (!first || array_get_element(first, n, v.s, &b, &t) != 0) {
    *type = kUdfNoSuchArg;
    return -1;
  }
  return give_value(t, b, v.s, type, blank, buffer, size);
}

int udf_get_dynarray_element(std::string_view name, std::string_view key, int* type, int* blank, void* buffer,
                             size_t size) {
  TextBuf v;
  bool b = false;
  uint16_t t = 0;
  if (dynarray_get_element(name, key, level(), v.s, &b, &t) != 0) {
    *type = kUdfNoSuchArg;
    return -1;
  }
  return give_value(t, b, v.s, type, blank, buffer, size);
}

namespace {

// The value as the store routines take it: texts cut, others as given.
bool store_form(int type, const void* value, std::string* text, const void** out) {
  // The type is checked before the value is touched, so a refused type never has its pointer read.
  if (!type_allowed(type)) return false;
  *out = value;
  // The cut copy lives in the caller's string, which must therefore stay alive until the store
  // routine has returned.
  if (type == kTypeText) {
    *text = cut_text(value);
    *out = text->c_str();
  }
  return true;
}

}  // namespace

// The last argument is the blank flag: this setter and the two element setters store real values,
// never blanks.
int udf_set_variable(std::string_view name, int type, const void* value) {
  std::string text;
  const void* v = nullptr;
  if (!store_form(type, value, &text, &v)) return -1;
  return variable_assign(name, level(), type, v, false) == kVarOk ? 0 : -1;
}

int udf_set_array_element(std::string_view name, int n, int type, const void* value) {
  std::string text;
  const void* v = nullptr;
  if (!store_form(type, value, &text, &v)) return -1;
  return array_set_element(name, n, level(), type, v, false) == 0 ? 0 : -1;
}

int udf_set_dynarray_element(std::string_view name, std::string_view key, int type, const void* value) {
  std::string text;
  const void* v = nullptr;
  if (!store_form(type, value, &text, &v)) return -1;
  return dynarray_set_element(name, key, level(), type, v, false) == 0 ? 0 : -1;
}

// The value lands above the base depth taken by call_external_udf, which keeps the first one
// pushed and drops later ones.
int udf_push_result(int type, const void* value) {
  std::string text;
  const void* v = nullptr;
  if (!store_form(type, value, &text, &v)) return -1;
  if (type == kTypeText) return push_string(text) < 0 ? -1 : 0;
  return push_typed_value(static_cast<uint16_t>(type), v) < 0 ? -1 : 0;
}

}  // namespace vm
