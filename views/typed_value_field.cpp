// views/typed_value_field.cpp: the dialog's typed-value fields
// (views/typed_value_field.h).
//
// A field is edited by the in-place field editor as a dialog type-in
// control (views/field_editor.h): the cursor keys move in the text, Del and
// Backspace delete, Ctrl-Backspace clears, Ins toggles insert and overwrite,
// characters typed at the end of the text go through the PICTURE, and in
// check-when-left mode leaving runs the checks of ACCEPT.
#include "views/typed_value_field.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/speaker.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_colours.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "views/field_editor.h"
#include "views/std_pictures.h"
#include "views/typed_value_internal.h"
#include "views/views_state.h"
#include "vm/convert.h"
#include "vm/run_code.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace views {

namespace {

constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyTab = 9, kKeyBackspace = 8, kKeyClear = 127;
constexpr int kKeyHome = -71, kKeyLeft = -75, kKeyRight = -77, kKeyEnd = -79, kKeyIns = -82;
constexpr int kKeyWordLeft = -115, kKeyWordRight = -116;
constexpr int kMaxBytesOfValue = 8;

// The ranges of keys the field leaves to the dialog (inclusive).
struct KeyRange {
  int16_t low, high;
};
constexpr KeyRange kDialogKeys[] = {
    {27, 27}, {25, 25}, {6, 6}, {-2, -2}, {-15, -15}, {-19, -16}, {-24, -24}, {-32, -30}, {-38, -37},
    {-46, -44}, {-50, -50}, {-68, -59}, {-73, -72}, {-81, -80}, {-92, -84}, {-113, -95}, {-116, -115},
    {-118, -118}, {-132, -132}, {-173, -172}, {-181, -180},
};

TypedValueState& st() { return typed_value_state(); }

const uint8_t* field_picture(const TypedFieldBlock& b) {
  if (!b.picture.empty()) return b.picture.data();
  return b.type == vm::kTypeText ? nullptr : std_picture_for_type(b.type);
}

uint8_t window_colour(int entry) {
  return sys::window_field_colour(sys::system_state().windows.output_window, entry);
}

bool hidden(const TypedFieldBlock& b) { return (b.flags & kFieldHidden) != 0; }

void repaint_field(TypedFieldBlock* b, int how) {
  const EditTextBuffer& e = b->buffer;
  sys::output_fill(b->col, b->row, window_colour(kFieldColourNormal), ' ', b->width);
  if (e.first_shown > 0) sys::output_put_char(b->col, b->row, window_colour(kFieldColourMark), kLeftMark);
  typed_field_paint_text(*b, e.first_shown, how);
}

int picture_kind(const TypedFieldBlock& b) { return b.type; }

// The editor's commit routine in check-when-left mode: the checks on the
// text the editor holds (its picture has completed it already); 0 leaves.
int check_when_left(int) {
  TypedFieldBlock* b = st().editing;
  if (!b) return 0;
  return typed_value_check(b->type, (b->flags & kFieldRequired) != 0, b->lookup, b->min, b->max, edit_text(),
                           &b->result);
}

// The field editor filled from the block: its buffer, place and picture.
// One key at a time (the dialog reading the keys) the editor would commit
// after every key, showing the picture's and the checks' refusals of a text
// only half typed: then neither is installed, and typed_field_check runs
// both when the field is left.
void prepare_editor(TypedFieldBlock* b, const uint8_t* picture, bool one_key) {
  field_editor_clear();
  FieldEditorState& e = field_editor();
  e.context = hidden(*b) ? kEditMaskedTypeIn : kEditDialogTypeIn;
  e.width = int8_t(std::clamp(b->width - 2, 1, int(INT8_MAX)));
  e.lines = 1;
  e.max_length = b->length;
  e.area_col = int16_t(b->col + 1);
  e.area_row = b->row;
  e.attribute = window_colour(kFieldColourNormal);
  e.frame_attribute = window_colour(kFieldColourMark);
  e.insert_mode = st().field_insert_mode;
  field_editor_set_text(field_edit_text(*b));
  e.cursor = std::min(b->buffer.cursor, e.length);
  e.first_shown = std::min(b->buffer.first_shown, e.length);
  if (!one_key && (b->flags & kFieldCheckModeMask) == kFieldCheckWhenLeft) {
    e.commit = check_when_left;
    picture_begin_match(picture, picture_kind(*b), false);
    e.has_picture = picture ? 1 : 0;
  }
}

}  // namespace

uint32_t typed_field_new() {
  auto& v = st().fields;
  for (size_t i = 0; i < v.size(); ++i)
    if (!v[i]) {
      v[i] = std::make_shared<TypedFieldBlock>();
      return uint32_t(i + 1);
    }
  v.push_back(std::make_shared<TypedFieldBlock>());
  return uint32_t(v.size());
}

TypedFieldBlock* typed_field_block(uint32_t handle) {
  auto& v = st().fields;
  return handle >= 1 && handle <= v.size() ? v[handle - 1].get() : nullptr;
}

void typed_field_free(uint32_t handle) {
  auto& v = st().fields;
  if (handle < 1 || handle > v.size() || !v[handle - 1]) return;
  if (v[handle - 1]->lookup >= 0) (void)storage::release_table(v[handle - 1]->lookup);
  v[handle - 1].reset();
}

void init_typed_field_block(TypedFieldBlock* b, int col, int row, int width, bool hide) {
  *b = TypedFieldBlock{};
  b->col = int16_t(col);
  b->row = int16_t(row);
  b->width = int16_t(std::max(width, kMinFieldWidth));
  b->buffer.width = b->width;
  if (hide) b->flags |= kFieldHidden;
}

int typed_field_block_size() { return kTypedFieldHeadSize; }

std::string field_edit_text(const TypedFieldBlock& b) { return edit_buffer_text(b.buffer); }

void typed_field_set_text(TypedFieldBlock* b, std::string_view text) {
  edit_buffer_set_text(&b->buffer, text);
  b->buffer.cursor = b->buffer.length;
}

int typed_field_set_type(TypedFieldBlock* b) {
  std::string text;
  int type = 0, length = 0;
  if (pop_typed_string(&text) != 0 || parse_type_letter(text, &type, &length) != 0) return 1;
  // The text as it reads in the old type, written again in the new one.
  TypedValue value;
  if (text_to_value(b->type, field_edit_text(*b), &value) != 0) value = TypedValue{};
  b->type = int16_t(type);
  b->length = int16_t(length);
  typed_field_set_text(b, typed_text_from_value(type, value).substr(0, size_t(length)));
  return 0;
}

int typed_field_set_picture(TypedFieldBlock* b) {
  std::string text;
  if (pop_typed_string(&text) != 0) return 1;
  if (text.empty()) {
    b->picture.clear();
    b->prefix.clear();
    return 0;
  }
  std::vector<uint8_t> compiled;
  if (compile_typed_picture(text, &compiled) != 0) return 1;  // the old picture stays
  b->picture = std::move(compiled);
  picture_literal_prefix(text, &b->prefix);
  return 0;
}

namespace {

int set_limit(TypedFieldBlock* b, TypedValue* limit, bool is_max) {
  TypedValue v;
  if (pop_typed_value(&v) != 0 || clause_value_ok(b->type, v) != 0) return 1;
  if (v.cell.type == vm::kTypeText && v.text.size() >= size_t(kTypedLimitTextBytes)) {
    typed_internal_error(kInternalLimitTooLong);
    return 1;
  }
  // The longest text becomes the MAX value's byte size: a number or a date
  // limit leaves 8 characters to type, whatever the value's digits.
  if (is_max) b->length = int16_t(v.cell.type == vm::kTypeText ? v.text.size() + 1 : kMaxBytesOfValue);
  *limit = std::move(v);
  return 0;
}

}  // namespace

int typed_field_set_min(TypedFieldBlock* b) { return set_limit(b, &b->min, false); }
int typed_field_set_max(TypedFieldBlock* b) { return set_limit(b, &b->max, true); }

int typed_field_set_lookup(TypedFieldBlock* b) {
  std::string name;
  int16_t slot = -1;
  if (pop_typed_string(&name) != 0 || open_lookup_table(name, &slot) != 0) return 1;
  if (b->lookup >= 0) (void)storage::release_table(b->lookup);
  b->lookup = slot;
  b->table_name = name;
  return 0;
}

int typed_field_run_piece(TypedFieldBlock* b, int piece) {
  if (piece < 0 || piece >= kTypedFieldPieces || b->pieces[piece].empty()) return 1;
  // The lookup piece sets the table anew: the old one is given back first.
  if (piece == kPieceLookup && b->lookup >= 0) {
    (void)storage::release_table(b->lookup);
    b->lookup = -1;
  }
  return vm::run_code_snippet(b->pieces[piece]) == 0 ? 0 : 1;
}

std::string typed_field_text_from_value(int type, const TypedValue& v, int how, const uint8_t* picture) {
  if (!v.present) {
    if (how == 1) return {};
    const double zero = 0;
    switch (type) {
      case vm::kTypeShort:
      case vm::kTypeNumber: return "0";
      case vm::kTypeCurrency: return vm::field_value_text(vm::kFieldCurrency, &zero);
      default: return {};
    }
  }
  if (how == 2 && v.cell.type == vm::kTypeText) return {};
  std::string text = typed_text_from_value(type, v);
  if (type == vm::kTypeText && picture && !text.empty()) (void)picture_complete_text(&text, picture, vm::kTypeText);
  return text;
}

void typed_field_load(TypedFieldBlock* b) {
  const int16_t level = vm::vm_state().vars.proc_level;
  TypedValue value;
  if (!b->variable.empty() && vm::variable_resolve(b->variable, level)) {
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::variable_read(b->variable, level, raw, &blank, &type) == 0) {
      value.present = true;
      value.cell.type = type;
      if (blank) value.cell.flags |= vm::kCellBlank;
      if (type == vm::kTypeText) {
        value.text = raw;
        value.cell.flags |= vm::kCellInBuffer;
      } else {
        std::memcpy(value.cell.payload, raw, sizeof value.cell.payload);
      }
    }
  } else if (!b->variable.empty()) {
    // No value yet: the field's text for none, and the variable takes it.
    typed_field_set_text(b, typed_field_text_from_value(b->type, TypedValue{}, 0, field_picture(*b)));
    (void)text_to_value(b->type, field_edit_text(*b), &b->result);
    (void)typed_field_store(b);
    value = b->result;
  }
  std::string text = typed_field_text_from_value(b->type, value, 0, b->picture.empty() ? nullptr : b->picture.data());
  if (text.empty()) text = b->prefix;
  typed_field_set_text(b, text.substr(0, size_t(kTypedTextLimit)));
  const int len = b->buffer.length;
  b->buffer.first_shown = int16_t(len > b->width - 3 ? len - b->width + 3 : 0);
}

int typed_field_store(TypedFieldBlock* b) {
  if (b->variable.empty()) return 0;
  TypedValue v;
  if (text_to_value(b->type, field_edit_text(*b), &v) != 0) return 1;
  const bool blank = vm::cell_is_blank(v.cell);
  const void* raw = v.cell.type == vm::kTypeText ? static_cast<const void*>(v.text.c_str()) : v.cell.payload;
  return vm::variable_assign(b->variable, vm::vm_state().vars.proc_level, v.cell.type, raw, blank) == vm::kVarOk ? 0
                                                                                                                 : 1;
}

void typed_field_paint_text(const TypedFieldBlock& b, int first, int how) {
  const EditTextBuffer& e = b.buffer;
  const bool at_end = e.cursor == e.length;
  const uint8_t attr = window_colour((how == 2 || (how == 1 && at_end)) ? kFieldColourAtEnd : kFieldColourNormal);
  const int room = how != 0 ? b.width - 3 : b.width - 2;
  first = std::clamp(first, 0, int(e.length));
  const int rest = e.length - first;
  const int n = std::max(0, std::min(room, rest));
  if (hidden(b)) {
    const std::string masked(static_cast<size_t>(n), static_cast<char>(kHiddenChar));
    sys::output_write_text(b.col + 1, b.row, attr, masked.c_str(), n);
  } else {
    sys::output_write_text(b.col + 1, b.row, attr, e.text + first, n);
  }
  if (rest > b.width - 2 && b.length > b.width - 2)
    sys::output_put_char(b.col + 1 + b.width - 2, b.row, window_colour(kFieldColourMark), kRightMark);
}

void typed_field_paint(TypedFieldBlock* b, int how, bool place) {
  EditTextBuffer& e = b->buffer;
  if (how == 2) e.cursor = e.length;
  int view = 0;
  if (how != 0 && e.length > b->width - 3) {
    view = e.length - (b->width - 3);
    e.first_shown = int16_t(view);
  }
  sys::output_fill(b->col, b->row, window_colour(kFieldColourNormal), ' ', b->width);
  if (view > 0) sys::output_put_char(b->col, b->row, window_colour(kFieldColourMark), kLeftMark);
  typed_field_paint_text(*b, view, how);
  if (place) sys::set_output_cursor(b->col + 1 + e.cursor - (view > 0 ? view : e.first_shown), b->row);
}

int typed_field_keeps_key(int key) {
  if (key < -181 || key > 27) return 1;
  for (const KeyRange& r : kDialogKeys)
    if (key >= r.low && key <= r.high) return 0;
  return 1;
}

int typed_field_check(TypedFieldBlock* b) {
  std::string text = field_edit_text(*b);
  if (const uint8_t* picture = field_picture(*b); picture && !text.empty()) {
    if (picture_complete_text(&text, picture, picture_kind(*b)) != 1) {
      platform::beep_short();
      return 1;
    }
    typed_field_set_text(b, text);
  }
  return typed_value_check(b->type, (b->flags & kFieldRequired) != 0, b->lookup, b->min, b->max, text, &b->result);
}

int typed_field_edit(TypedFieldBlock* b, int key, int state, bool flag) {
  EditTextBuffer& e = b->buffer;
  if (state != 0) {
    if (key == kKeyTab || key == kKeyEnter) {
      sys::hide_output_cursor();
      typed_field_paint_text(*b, e.first_shown, state);
      return key;
    }
    const bool editing = key == -1 || key == kKeyHome || key == kKeyLeft || key == kKeyRight || key == kKeyEnd ||
                         key == kKeyIns || key == kKeyWordLeft || key == kKeyWordRight || key == -175 ||
                         key == -177 || key == kKeyClear || key == kKeyEsc || key == kKeyBackspace;
    if (!editing) {
      // The first character typed replaces the value just shown, unless the
      // field shows only its PICTURE's literal prefix, which typing goes on from.
      const std::string text = field_edit_text(*b);
      const bool keep = state == 2 ? (!b->prefix.empty() && text == b->prefix) : e.cursor != e.length;
      if (!keep) {
        typed_field_set_text(b, {});
        e.first_shown = 0;
        repaint_field(b, 0);
      }
    } else {
      repaint_field(b, 0);
      if (e.length == 0) sys::set_output_cursor(b->col + 1, b->row);
    }
  }
  // The field's buffer is the editor's while it runs; what the editor held
  // before comes back after, so a hidden text leaves no copy behind.
  const FieldEditorState saved_edit = field_editor();
  const PictureMatcher saved_picture = views_state().picture;
  const std::string before = field_edit_text(*b);
  prepare_editor(b, field_picture(*b), !flag);
  st().editing = b;
  int ending = run_field_editor(key, flag ? 0 : kEditOneKeyFlag);
  st().editing = nullptr;
  const FieldEditorState& done = field_editor();
  edit_buffer_set_text(&e, {done.text, size_t(done.length)});
  e.cursor = done.cursor;
  e.first_shown = done.first_shown;
  st().field_insert_mode = done.insert_mode;
  const bool changed = done.changed || field_edit_text(*b) != before;
  field_editor() = saved_edit;
  views_state().picture = saved_picture;
  if (changed) b->flags |= kFieldStore;
  if (ending == -1 && flag && typed_input_ended()) ending = kKeyEsc;
  return ending;
}

}  // namespace views
