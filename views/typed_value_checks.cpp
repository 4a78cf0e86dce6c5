// views/typed_value_checks.cpp: the type letters and the checks that ACCEPT
// and the dialog's typed fields share (views/typed_value.h): the lookup
// table, the short range, text to value, the MIN and MAX limits and their
// messages, and the literal prefix of a PICTURE.
#include <cmath>
#include <cstring>
#include <limits>

#include "storage/index_search.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "ui/ui_state.h"
#include "views/field_entry_picture.h"
#include "views/typed_value.h"
#include "views/views_state.h"
#include "vm/convert.h"
#include "vm/operators.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"

namespace views {

namespace {

struct TypeLetter {
  char letter;
  int type;
  int length;
};
constexpr TypeLetter kTypeLetters[] = {
    {'D', vm::kTypeDate, 10}, {'S', vm::kTypeShort, 6}, {'$', vm::kTypeCurrency, 23}, {'N', vm::kTypeNumber, 23}};
constexpr int kNumberKind = 6;
constexpr double kShortLimit = 32767.0;
constexpr int kDatesBeforeEpoch = 693960;  // the day a value that is no date shows


char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// At most 255 characters of text into buf (room for them and a NUL); the count.
size_t copy_text(char* buf, std::string_view text) {
  const size_t n = std::min(text.size(), size_t(kTypedTextLimit));
  if (n) std::memcpy(buf, text.data(), n);
  return n;
}

// The number a text holds as conversion reads it; false when it holds none.
bool text_number(std::string_view text, double* out) {
  char buf[kTypedTextLimit + 32] = {};
  copy_text(buf, text);
  if (vm::parse_field_text(buf, sizeof buf, vm::kFieldNumber, 1) != 0) return false;
  std::memcpy(out, buf, sizeof *out);
  return true;
}

void set_text_value(TypedValue* v, std::string_view text) {
  v->present = true;
  v->text.assign(text);
  v->cell = vm::ValueCell{};
  v->cell.type = vm::kTypeText;
  v->cell.flags = vm::kCellInBuffer;
  if (text.empty()) v->cell.flags |= vm::kCellBlank;
}

template <typename T>
void set_native_value(TypedValue* v, uint16_t type, T x, bool blank) {
  v->present = true;
  v->text.clear();
  v->cell = vm::ValueCell{};
  v->cell.type = type;
  vm::cell_put<T>(v->cell, x);
  if (blank) v->cell.flags |= vm::kCellBlank;
}

template <typename T>
T read_native(const char* buf) {
  T v;
  std::memcpy(&v, buf, sizeof v);
  return v;
}

bool compare(const TypedValue& a, const TypedValue& b, int op) {
  uint8_t out = 0;
  return vm::compare_typed_values(a.cell, a.text.c_str(), b.cell, b.text.c_str(), op, &out) != 0;
}

// The value a text gives in a type, without a message when it gives none.
bool quiet_value(int type, std::string_view text, TypedValue* out) {
  char buf[kTypedTextLimit + 32] = {};
  copy_text(buf, text);
  if (text.find_first_not_of(' ') == std::string_view::npos) return false;
  if (vm::parse_field_text(buf, sizeof buf, type, 1) != 0) return false;
  switch (type) {
    case vm::kTypeDate: set_native_value<int32_t>(out, uint16_t(type), read_native<int32_t>(buf), false); return true;
    case vm::kTypeShort: {
      const int16_t n = read_native<int16_t>(buf);
      if (n == std::numeric_limits<int16_t>::min()) return false;  // the blank short
      set_native_value<int16_t>(out, uint16_t(type), n, false);
      return true;
    }
    case vm::kTypeCurrency:
    case vm::kTypeNumber: set_native_value<double>(out, uint16_t(type), read_native<double>(buf), false); return true;
    default: return false;
  }
}

}  // namespace

TypedValueState& typed_value_state() { return views_state().typed; }

int typed_message(int n) { return ui::ui_state().hooks.show_msg(n); }
int typed_message1(int n, std::string_view a) { return ui::ui_state().hooks.show_msg1(n, a); }
void typed_internal_error(int n) { ui::ui_state().hooks.internal_error(n); }

void edit_buffer_set_text(EditTextBuffer* b, std::string_view text) {
  const size_t n = copy_text(b->text, text);
  b->text[n] = '\0';
  b->length = int16_t(n);
  b->cursor = std::min(b->cursor, b->length);
}

std::string edit_buffer_text(const EditTextBuffer& b) { return std::string(b.text, size_t(b.length)); }

int parse_type_letter(std::string_view text, int* type, int* length) {
  if (text.empty()) return typed_message(kMsgBadTypeText), 1;
  const char first = upper(text[0]);
  if (first == 'A') {
    // The length is typed as a number, so it must pass the number picture.
    const std::string_view rest = text.substr(1);
    double n = 0;
    if (rest.empty() || !picture_text_matches(rest, field_entry_picture(kNumberKind), kNumberKind) ||
        !text_number(rest, &n) || std::fabs(n) > kShortLimit) {
      typed_message(kMsgBadTypeText);
      return 1;
    }
    const int whole = int(std::trunc(n));
    if (whole <= 0 || whole > kTypedTextLimit) return typed_message(kMsgBadTypeText), 1;
    *type = vm::kTypeText;
    *length = whole;
    return 0;
  }
  for (const TypeLetter& l : kTypeLetters) {
    if (first != l.letter) continue;
    if (text.size() != 1) break;
    *type = l.type;
    *length = l.length;
    return 0;
  }
  typed_message(kMsgBadTypeText);
  return 1;
}

int date_format_style() {
  switch (vm::vm_state().format.date_format_setting) {
    case 5: return 1;
    case 9: return 2;
    case 12: return 3;
    default: return 0;
  }
}

int picture_complete_text(std::string* text, const uint8_t* picture, int kind) {
  PictureMatcher saved = views_state().picture;
  picture_begin_match(picture, kind, false);
  const int r = picture_check_text(text);
  views_state().picture = std::move(saved);
  return r;
}

int picture_text_matches(std::string_view text, const uint8_t* picture, int kind) {
  std::string t(text.substr(0, kPictureTextLimit));
  return picture_complete_text(&t, picture, kind);
}

bool value_types_compatible(int a, int b) {
  const auto money = [](int t) { return t == vm::kTypeCurrency || t == vm::kTypeNumber; };
  return a == b || (money(a) && money(b));
}

int picture_literal_prefix(std::string_view picture_text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < picture_text.size() && out->size() < size_t(kTypedTextLimit); ++i) {
    const char c = picture_text[i];
    if (std::strchr("#?&@!{[*", c)) break;
    if (c == ',') {
      out->clear();
      break;
    }
    if (c == ';') {
      if (++i >= picture_text.size()) break;
      out->push_back(picture_text[i]);
      continue;
    }
    out->push_back(c);
  }
  return int(out->size());
}

int short_value_ok(int type, std::string_view text) {
  if (type != vm::kTypeShort) return 1;
  double n = 0;
  if (!text_number(text, &n) || !vm::number_fits_short(n) || n < -kShortLimit) {
    typed_message(kMsgNotShort);
    return 0;
  }
  return 1;
}

int text_to_value(int type, std::string_view text, TypedValue* out) {
  char buf[kTypedTextLimit + 32] = {};
  copy_text(buf, text);
  const bool empty = text.find_first_not_of(' ') == std::string_view::npos;
  switch (type) {
    case vm::kTypeText: set_text_value(out, text); return 0;
    case vm::kTypeDate: {
      if (empty) return set_native_value<int32_t>(out, vm::kTypeDate, INT32_MIN, true), 0;
      if (vm::parse_field_text(buf, sizeof buf, vm::kFieldDate, 1) != 0) return typed_message(kMsgNotDate), 1;
      int32_t day = 0;
      std::memcpy(&day, buf, sizeof day);
      set_native_value<int32_t>(out, vm::kTypeDate, day, false);
      return 0;
    }
    case vm::kTypeShort: {
      if (empty) return set_native_value<int16_t>(out, vm::kTypeShort, int16_t(-32768), true), 0;
      double n = 0;
      if (!text_number(text, &n) || !vm::number_fits_short(n)) return typed_message(kMsgNotShort), 1;
      set_native_value<int16_t>(out, vm::kTypeShort, int16_t(n), false);
      return 0;
    }
    case vm::kTypeCurrency:
    case vm::kTypeNumber: {
      if (empty) return set_native_value<double>(out, uint16_t(type), 0.0, true), 0;
      double n = 0;
      if (!text_number(text, &n)) return typed_message(kErrNotNumber), 1;
      set_native_value<double>(out, uint16_t(type), n, false);
      return 0;
    }
    default: typed_internal_error(kInternalBadType); return 1;
  }
}

std::string typed_text_from_value(int type, const TypedValue& v) {
  if (!v.present || vm::cell_is_blank(v.cell)) return std::string();
  const vm::ValueCell& c = v.cell;
  // A text shown in a field of another type reads as that type would take it.
  if (c.type == vm::kTypeText && type != vm::kTypeText) {
    TypedValue read;
    return quiet_value(type, v.text, &read) ? typed_text_from_value(type, read) : std::string();
  }
  switch (type) {
    case vm::kTypeText: {
      if (c.type == vm::kTypeText) return v.text.substr(0, kTypedTextLimit);
      return typed_text_from_value(c.type, v);
    }
    case vm::kTypeDate: {
      const int32_t day = c.type == vm::kTypeDate ? vm::cell_get<int32_t>(c) : kDatesBeforeEpoch;
      return vm::field_value_text(vm::kFieldDate, &day);
    }
    case vm::kTypeShort: {
      int16_t s = 0;
      if (c.type == vm::kTypeShort) s = vm::cell_get<int16_t>(c);
      else if (vm::type_is_numeric(c.type)) s = int16_t(std::trunc(vm::cell_get<double>(c)));
      return std::to_string(s);
    }
    case vm::kTypeCurrency:
    case vm::kTypeNumber: {
      double d = 0;
      if (c.type == vm::kTypeShort) d = vm::cell_get<int16_t>(c);
      else if (vm::type_is_numeric(c.type)) d = vm::cell_get<double>(c);
      return vm::field_value_text(type == vm::kTypeCurrency ? vm::kFieldCurrency : vm::kFieldNumber, &d);
    }
    default: typed_internal_error(kInternalBadType); return std::string();
  }
}

void range_message(const TypedValue& min, const TypedValue& max) {
  const std::string lo = typed_text_from_value(min.cell.type, min), hi = typed_text_from_value(max.cell.type, max);
  if (min.present && max.present) sys::show_msg2(kMsgOutOfRange, lo, hi);
  else if (min.present) typed_message1(kMsgBelowMin, lo);
  else typed_message1(kMsgAboveMax, hi);
}

int clause_value_ok(int type, const TypedValue& v) {
  switch (type) {
    case vm::kTypeText:
      if (v.cell.type != vm::kTypeText) return vm::vm_message(kErrNotString), 1;
      return 0;
    case vm::kTypeDate:
      if (v.cell.type != vm::kTypeDate) return typed_message(kMsgDateLimit), 1;
      return 0;
    case vm::kTypeShort:
    case vm::kTypeCurrency:
    case vm::kTypeNumber:
      if (!vm::type_is_numeric(v.cell.type)) return vm::vm_message(kErrNotNumber), 1;
      return 0;
    default: typed_internal_error(kInternalBadType); return 1;
  }
}

int lookup_value_ok(int16_t slot, int type, std::string_view text) {
  if (slot < 0 || text.empty()) return 1;
  const storage::OpenTableEntry* t = storage::open_table_entry(slot);
  if (!t || t->fields.empty()) return 0;
  const storage::FieldDescriptor& f = t->fields[0];
  if (!value_types_compatible(f.type, type)) return 0;
  // The value in the first field's stored form, at its width.
  char buf[kTypedTextLimit + 32] = {};
  copy_text(buf, text);
  if (vm::value_from_text(buf, sizeof buf, f.type, true) < 0) return 0;
  uint8_t value[kTypedTextLimit + 1] = {};
  std::memcpy(value, buf, std::min<size_t>(f.width, sizeof value));
  return storage::index_locate_first(slot, 1, value) == 0 ? 1 : 0;
}

int typed_value_check(int type, bool required, int16_t lookup, const TypedValue& min, const TypedValue& max,
                      std::string_view text, TypedValue* result) {
  if (!lookup_value_ok(lookup, type, text)) return typed_message(kMsgNotInLookup), 1;
  if (required && text.empty()) return typed_message(kMsgValueRequired), 1;
  if (!short_value_ok(type, text)) return 1;
  if (text_to_value(type, text, result) != 0) return 1;
  if (text.empty() || vm::cell_is_blank(result->cell)) return 0;
  if ((min.present && compare(*result, min, vm::kOpLess)) || (max.present && compare(*result, max, vm::kOpGreater))) {
    range_message(min, max);
    return 1;
  }
  return 0;
}

int pop_typed_value(TypedValue* out) {
  vm::ValueCell c{};
  vm::TextBuf buf;
  if (vm::pop_value_resolved(&c, &buf) != 0) return 1;
  if (c.type == vm::kTypeText || c.type == vm::kTypeLongString) {
    const char* t = vm::cell_text(c, buf.s);
    set_text_value(out, t ? std::string_view(t) : std::string_view());
    return 0;
  }
  out->present = true;
  out->text.clear();
  out->cell = c;
  return 0;
}

int pop_typed_string(std::string* out) {
  vm::ValueCell c{};
  vm::TextBuf buf;
  if (vm::pop_string(&c, &buf) != 0) return 1;
  const char* t = vm::cell_text(c, buf.s);
  out->assign(t ? t : "");
  return 0;
}

int open_lookup_table(const std::string& name, int16_t* slot) {
  std::string path = name;
  const size_t slash = path.find_last_of('/');
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".DB";
  *slot = -1;
  if (name.empty() || storage::find_or_open_table(path, slot) != storage::kOpenOk || *slot < 0) {
    *slot = -1;
    vm::vm_message(kErrNoTable, {name});
    return 1;
  }
  return 0;
}

int compile_typed_picture(std::string_view text, std::vector<uint8_t>* out) {
  std::vector<uint8_t> buf(kTypedPictureBytes);
  size_t used = 0;
  const int r = picture_compile(text, buf.data(), buf.size(), &used);
  if (r > 0) return typed_message(r), 1;
  if (r < 0) return typed_internal_error(kInternalPictureOverflow), 1;
  buf.resize(used);
  *out = std::move(buf);
  return 0;
}

}  // namespace views
