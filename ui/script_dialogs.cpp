// ui/script_dialogs.cpp: building a program's dialog box, the overlap marks
// and control-area map, and the queue set aside while a dialog's code runs
// (ui/script_dialogs.h). Control words: ui/frames.h.
#include "ui/script_dialogs.h"

#include <algorithm>
#include <cstring>

#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/screen_compose.h"
#include "system/window_cursor.h"
#include "system/window_frame.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/choice_controls.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/focus.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Given to frame_construct when a dialog is opened; dialog_code_end compares it with the window's
// marker to tell a script dialog from other windows.
constexpr int kScriptDialogKind = '$';
constexpr int kScriptListOption = 255;
// A list asked for with fewer rows is raised to this height: a height of 1 becomes 3.
constexpr int kScriptListMinHeight = 3;
constexpr char kScriptTableExtension[] = "db";
// The idle nesting count lives inside the frame's flags word from bit 9 up, and dialog_code_begin
// stops raising it at 15, the largest count four bits hold.
constexpr int kIdleShift = 9;
constexpr int kIdleLimit = 15;
// The procedure data: bytes 4 to 14 the event (kind, five words), then the
// three drag words.
constexpr size_t kProcEventAt = 4, kProcDragAt = 15;

ScriptDialogState& st() { return script_dialog_state(); }

// Low byte first, written byte by byte, so p may be at an odd address: 0x1234 is stored as 34 12.
void put_word_at(uint8_t* p, uint16_t w) {
  p[0] = uint8_t(w & 0xFF);
  p[1] = uint8_t(w >> 8);
}
int top_index() { return ui_frame_depth(); }
UiFrame& top() { return ui_frame(top_index()); }

int add_code_entry(int frame, const std::vector<uint8_t>& code) {
  // Room is checked before allocating, and a failed allocation gives the same message and -1, so
  // callers need only test for a negative entry number.
  if (frame_pool_room(frame) < code.size()) {
    (void)ui_state().hooks.show_msg(kMsgTextDoesNotFit);
    return -1;
  }
  const int e = frame_pool_alloc(frame, code.size());
  if (e < 0) {
    (void)ui_state().hooks.show_msg(kMsgTextDoesNotFit);
    return -1;
  }
  std::memcpy(frame_pool_entry(frame, e), code.data(), code.size());
  return e;
}

// The control just built (the last of the top frame), bound.
int bind_last(int r, const ScriptTarget& t, int value_type) {
  // After a failed builder last_control can't be taken for the new control, so nothing is bound.
  if (r < 0) return -1;
  return bind_target(top().last_control, t, value_type);
}

bool is_dynarray_element(const ScriptTarget& t) { return t.kind == kBindDynarrayElement; }

// The binding data of a target: the name, with a dynarray element's key.
std::string binding_data(const ScriptTarget& t) { return is_dynarray_element(t) ? t.name + t.key : t.name; }

// n little-endian i16 after a u16 count.
std::vector<uint8_t> word_table(const std::vector<int16_t>& v, size_t n) {
  // Zero-filled at full size first. With n = 3 and v holding only 5, the table reads 3, 5, 0, 0.
  std::vector<uint8_t> out(kCheckTableHead + 2 * n, 0);
  put_word_at(out.data(), uint16_t(n));
  // Values missing from v are written as 0, and values past n are left out, so the table matches
  // the count at its head.
  for (size_t k = 0; k < n; ++k) put_word_at(&out[kCheckTableHead + 2 * k], uint16_t(k < v.size() ? v[k] : 0));
  return out;
}

// Both corners belong to a rectangle, hence the + 1 in each width and height.
bool overlap(const ControlRect& a, const ControlRect& b) {
  const int wa = a.right - a.left + 1, wb = b.right - b.left + 1;
  const int ha = a.bottom - a.top + 1, hb = b.bottom - b.top + 1;
  // Two spans share a cell when the span covering both is shorter than their lengths added.
  // Columns 2-5 and 5-8 cover 7 cells against 4 + 4, so they overlap; 2-5 and 6-8 cover 7 against
  // 4 + 3, so they only touch. Rows must pass the same test.
  return std::max(a.right, b.right) - std::min(a.left, b.left) + 1 < wa + wb &&
         std::max(a.bottom, b.bottom) - std::min(a.top, b.top) + 1 < ha + hb;
}

// Cells between the window's edge and the area controls are placed in: 1 with a border, 0 without.
// Before the frame has a window, the menu style decides.
int frame_inset(const UiFrame& f) {
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (d) return d->a.hasframe ? 1 : 0;
  return menu_style() == 2 ? 0 : 1;
}

// Takes a rectangle in control coordinates and marks it in the map, which is in window cells, row
// by row. The map must already hold width * height bytes; paint_control_areas sizes it first.
void mark_area(int frame, ControlRect r, uint8_t value) {
  const UiFrame& f = ui_frame(frame);
  std::vector<uint8_t>& map = st().areas[frame];
  const int inset = frame_inset(f);
  r.left += inset, r.right += inset, r.top += inset, r.bottom += inset;
  // A rectangle wholly outside is dropped. One partly outside is cut to the window below, which
  // keeps y * width + x inside the map.
  if (r.left >= f.width || r.top >= f.height || r.right < inset || r.bottom < inset) return;
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min(r.right, f.width - 1), r.bottom = std::min(r.bottom, f.height - 1);
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) map[size_t(y * f.width + x)] = value;
}

// The result can be null, and each caller tests it before use.
uint8_t* proc_data(UiFrame& f, int frame) { return frame_pool_entry(frame, f.proc_entry); }

void put_word(uint8_t* p, uint16_t w) { put_word_at(p, w); }
uint16_t get_word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

int idle_nesting(const UiFrame& f) { return (f.flags & kFrameIdleCountMask) >> kIdleShift; }
void set_idle_nesting(UiFrame& f, int n) {
  // The other flag bits are kept, and the mask stops a large n from spilling into them.
  f.flags = uint16_t((f.flags & ~kFrameIdleCountMask) | ((n << kIdleShift) & kFrameIdleCountMask));
}


}  // namespace

ScriptDialogState& script_dialog_state() { return ui_state().script_dialogs; }

// ---- building ----

int open_script_dialog(int col, int row, int width, int height, std::string_view title,
                       const std::vector<uint8_t>& code) {
  const int n = frame_push();
  if (n < 0) return -1;
  frame_construct(col, row, width, height, kScriptDialogKind, title, 0, 0);
  UiFrame& f = ui_frame(n);
  // -1 stands for no entry. It stays in code_entry when the dialog is given no code, which is not
  // an error.
  f.code_entry = -1;
  f.hint_entry = -1;
  // Maps are kept by frame number, so one left by an earlier dialog at this depth has to go.
  st().areas[n].clear();
  if (!code.empty() && frame_store_code_block(code) < 0) {
    // Nothing half-built stays on the stack.
    free_script_dialog();
    return -1;
  }
  return 0;
}

// Works on the top frame, so the dialog the code belongs to must be the one just opened. On
// failure code_entry keeps its earlier value.
int frame_store_code_block(const std::vector<uint8_t>& code) {
  const int e = add_code_entry(top_index(), code);
  if (e < 0) return -1;
  top().code_entry = int16_t(e);
  return 0;
}

int bind_control_variable(int control, int kind, int w1, int w2, int w3, std::string_view data) {
  DialogControl& c = dialog_control(control);
  // Only the low byte of the kind is kept.
  c[kCwBoundKind] = int16_t(kind & 0xFF);
  c[kCwElementIndex] = int16_t(w1);
  c[kCwKeyLength] = int16_t(w2);
  c[kCwValueType] = int16_t(w3);
  // Cleared before the name is stored, so the word holds -1 both for a binding without data and
  // when the pool has no room.
  c[kCwBoundName] = -1;
  if (data.empty()) return 0;
  const int e = control_pool_add_text(control, data);
  if (e < 0) return -1;
  dialog_control(control)[kCwBoundName] = int16_t(e);
  return 0;
}

// A dynarray element is stored as name and key run together, with the key's length beside it to
// tell where the name ends. Name "AB" with key "xyz" gives "ABxyz" and length 3; the element index
// is then 0. Other targets store the bare name, their index and key length 0.
int bind_target(int control, const ScriptTarget& t, int value_type) {
  const int key_length = is_dynarray_element(t) ? int(t.key.size()) : 0;
  return bind_control_variable(control, t.kind, is_dynarray_element(t) ? 0 : t.index, key_length, value_type,
                               binding_data(t));
}

// Here the control's words hold pool entry numbers of tables with one item per box, where
// bind_control_variable keeps the kind and index themselves. Box k is item k in each table.
int bind_check_boxes(int control, const CheckBoxBinding& boxes) {
  const size_t n = boxes.targets.size();
  std::string packed;
  std::vector<uint8_t> kind_bytes(n), index_bytes(2 * n, 0), enabled(n, 1);
  for (size_t k = 0; k < n; ++k) {
    const ScriptTarget& t = boxes.targets[k];
    // The names are packed one after another, each closed by a NUL, so box k's name is found by
    // passing k NULs.
    packed += binding_data(t) + '\0';
    kind_bytes[k] = uint8_t(t.kind);
    // This word has two meanings, told apart by the kind byte: the key's length for a dynarray
    // element, the target's index for anything else.
    put_word(&index_bytes[2 * k], uint16_t(is_dynarray_element(t) ? t.key.size() : size_t(uint16_t(t.index))));
    // Boxes past the end of the enabled list keep the 1 set above, so an empty list leaves them
    // all enabled.
    if (k < boxes.enabled.size()) enabled[k] = boxes.enabled[k] ? 1 : 0;
  }
  const int frame = dialog_control(control)[kCwFrame];
  const std::vector<uint8_t> name_bytes(packed.begin(), packed.end());
  // Without values the two value tables are not stored and their words become -1.
  const bool valued = !boxes.values.empty();
  int e[6] = {-1, -1, -1, -1, -1, -1};
  const std::vector<uint8_t>* tables[6] = {&name_bytes, &kind_bytes, &index_bytes, &enabled, nullptr, nullptr};
  std::vector<uint8_t> values, unchecked;
  if (valued) {
    values = word_table(boxes.values, n);
    unchecked = word_table(boxes.unchecked, n);
    tables[4] = &values;
    tables[5] = &unchecked;
  }
  for (int k = 0; k < 6; ++k)
    if (tables[k] && (e[k] = add_code_entry(frame, *tables[k])) < 0) return -1;
  // The words are written only after all tables are stored, so a failure above leaves the
  // control's words as they were.
  DialogControl& c = dialog_control(control);
  c[kCwBoundName] = int16_t(e[0]);
  c[kCwBoundKind] = int16_t(e[1]);
  c[kCwElementIndex] = int16_t(e[2]);
  c[kCwCheckEnabled] = int16_t(e[3]);
  c[kCwCheckValues] = int16_t(e[4]);
  c[kCwCheckUnchecked] = int16_t(e[5]);
  // The checked bytes are the states the boxes start in.
  for (size_t k = 0; k < n && k < boxes.checked.size(); ++k) {
    // The same state goes into the last-read table and the current one, so the two agree at the
    // start. Boxes without a given state are left as the builder made them.
    const uint8_t on = boxes.checked[k] ? 1 : 0;
    for (ControlWord w : {kCwCheckLastRead, kCwCheckStates})
      if (uint8_t* p = frame_pool_entry(frame, c[w]); p && k < frame_pool_entry_size(frame, c[w])) p[k] = on;
  }
  return 0;
}

int add_typein_control(uint32_t block, int size, std::string_view tag) {
  return add_typed_field_from_spec(block, size, tag);
}

int add_radio_buttons_control(int col, int row, int rows_per_column, int width, const std::vector<std::string>& texts,
                              const std::vector<int>& hot_keys, int value_kind, int initial_item,
                              std::string_view tag, const ScriptTarget& target) {
  const int r = add_radio_group(col, row, rows_per_column, width, texts, hot_keys, {}, value_kind, initial_item, tag, "");
  return bind_last(r, target, value_kind);
}

// The short form: no value tables, and each box enabled.
int add_check_boxes_control(int col, int row, int width, int rows_per_column, const std::vector<std::string>& texts,
                            const std::vector<int>& hot_keys, const std::vector<uint8_t>& initial_states,
                            std::string_view tag, const std::vector<ScriptTarget>& targets) {
  CheckBoxBinding boxes;
  boxes.targets = targets;
  boxes.checked = initial_states;
  return add_check_boxes_control(col, row, width, rows_per_column, texts, hot_keys, tag, boxes);
}

int add_check_boxes_control(int col, int row, int width, int rows_per_column, const std::vector<std::string>& texts,
                            const std::vector<int>& hot_keys, std::string_view tag, const CheckBoxBinding& boxes) {
  // The names given to the builder are made by the same binding_data call that bind_check_boxes
  // uses, so the two agree box by box.
  std::vector<std::string> names;
  for (const ScriptTarget& t : boxes.targets) names.push_back(binding_data(t));
  if (add_check_group(col, row, width, rows_per_column, texts, names, hot_keys, {}, boxes.checked, boxes.checked, tag,
                      names) < 0)
    return -1;
  return bind_check_boxes(top().last_control, boxes);
}

int add_slider_control(int col, int row, int orientation, int length, const std::vector<std::vector<uint8_t>>& exprs,
                       std::string_view tag, const ScriptTarget& target) {
  // A slider's variable is bound as a number whatever the target is.
  return bind_last(add_slider(col, row, orientation, length, exprs, tag, ""), target, kChoiceNumber);
}

// Handles only the two kinds that are not bound to a variable here; any other type raises an
// internal error and gives -1.
int add_dialog_control(const ScriptControl& spec) {
  switch (spec.type) {
    case kControlButton:
      return add_button(spec.col, spec.row, spec.width, spec.text, spec.hot_key, spec.mask, spec.role, spec.is_default,
                        spec.action, spec.tag, spec.value);
    case kControlLabel: return add_label(spec.col, spec.row, spec.text, spec.hot_key, spec.mask, spec.names);
    default: (void)ui_internal_error(kInternalUnknownControlType); return -1;
  }
}

namespace {

// A text or a block into a new entry of the list, kept in word w.
int keep_list_entry(int list, ControlWord w, const void* data, size_t n) {
  // Set first, so empty data, which counts as success, and a failed store both leave the word at
  // -1 and not at an old entry.
  dialog_control(list)[w] = -1;
  if (n == 0) return 0;
  const std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  const int e = add_code_entry(dialog_control(list)[kCwFrame], bytes);
  if (e < 0) return -1;
  dialog_control(list)[w] = int16_t(e);
  return 0;
}

int keep_list_text(int list, ControlWord w, std::string_view text) {
  if (text.empty()) return keep_list_entry(list, w, nullptr, 0);
  // The NUL is stored with the text, so "ab" takes 3 bytes. An empty text gets no entry at all.
  const std::string with_nul = std::string(text) + '\0';
  return keep_list_entry(list, w, with_nul.data(), with_nul.size());
}

// The pick-list constructor for a program's list (option byte 255), with
// its tag, title and binding: the list's index, or -1.
int build_script_list(const ScriptPickList& spec, std::string_view extension, int min_height) {
  const int list = add_pick_list(ControlType(spec.type), spec.col, spec.row, spec.width,
                                 std::max(spec.height, min_height), spec.columns, spec.current, spec.texts, spec.tags,
                                 extension, kScriptListOption, spec.subdirectories, 0);
  if (list < 0) {
    (void)ui_internal_error(kInternalNoItemChain);
    return -1;
  }
  // A program's list is found by its own tag.
  if (!spec.tag.empty() && keep_list_text(list, kCwTag, spec.tag) < 0) return -1;
  if (keep_list_text(list, kCwListTitle, spec.title) < 0) return -1;
  // An array list gives its variable a number; the other list types give text.
  const int value_type = spec.type == kControlArrayList ? kChoiceNumber : kChoiceText;
  if (bind_target(list, spec.target, value_type) < 0) return -1;
  return list;
}

}  // namespace

int add_dialog_control_bound(const ScriptPickList& spec) {
  // The range test relies on the bindable list types having consecutive numbers from
  // kControlArrayList to kControlDynValueList.
  if (spec.type < kControlArrayList || spec.type > kControlDynValueList) {
    (void)ui_internal_error(kInternalUnknownControlType);
    return -1;
  }
  const int list = build_script_list(spec, "", kScriptListMinHeight);
  if (list < 0) return -1;
  if (keep_list_text(list, kCwListSource, spec.source) < 0) return -1;
  // The action code takes the place a file list keeps its directory in.
  if (keep_list_entry(list, kCwListDirectory, spec.action_code.data(), spec.action_code.size()) < 0) return -1;
  // The length is held at 255 before the cast; without that a 256-byte code would be recorded as
  // length 0.
  dialog_control(list).code_length = uint8_t(std::min<size_t>(spec.action_code.size(), 255));
  return 0;
}

int add_picklist_control(const ScriptPickList& spec) {
  // Only file lists are handled below; other list types go to the bound builder, which also checks
  // the type.
  if (spec.type != kControlFileList) return add_dialog_control_bound(spec);
  const int list = build_script_list(spec, spec.tables ? kScriptTableExtension : "*", kScriptListMinHeight);
  if (list < 0) return -1;
  // The list is read from its directory now, and again when its value
  // text changes.
  const std::string dir = spec.directory.empty() ? "./" : spec.directory;
  const DialogControl& c = dialog_control(list);
  if (char* value = control_pool_string(list, c[kCwListValueText])) {
    // The directory is written in place into the list's value text, so it and its NUL must fit the
    // entry: the longest allowed is kAnswerEntrySize - 1 characters.
    if (dir.size() >= kAnswerEntrySize) {
      (void)ui_state().hooks.show_msg(kMsgTextDoesNotFit);
      return -1;
    }
    std::memcpy(value, dir.c_str(), dir.size() + 1);
  }
  dialog_control(list).flags |= kControlChanged;
  (void)file_list_refill(list, false);
  // A program's file list runs the program's own frames.
  ui_engine().zir_ui_active = 1;
  return 0;
}

// The cells a control covers, both corners included, in the coordinates it was placed with. It
// starts as the single cell at the control's position, which is also the answer for a type not
// listed here.
ControlRect control_rect(int control) {
  const DialogControl& c = dialog_control(control);
  ControlRect r{c[kCwCol], c[kCwRow], c[kCwCol], c[kCwRow]};
  const int type = c.type();
  if (control_is_pick_list(type)) {
    // No - 1 here: the column after the text is the scroll column. A list at column 4 with width
    // 10 spans 4 to 14, and paint_control_areas splits that into text 4-13 and scroll column 14.
    r.right = c[kCwCol] + c[kCwListWidth];
    r.bottom = c[kCwRow] + c[kCwListRows] - 1;
  } else if (type == kControlButton) {
    r.right = c[kCwCol] + c[kCwButtonWidth] - 1;
    // A button covers two rows, its own and the one below.
    r.bottom = c[kCwRow] + 1;
  } else if (type == kControlRadio || type == kControlCheckBoxes) {
    const int columns = group_columns(control);
    // The offset of the column after the last one is the group's whole width; at least 1 is used
    // so that the rectangle is not turned inside out.
    r.right = c[kCwCol] + std::max(group_column_offset(control, columns), 1) - 1;
    r.bottom = c[kCwRow] + c[kCwGroupRows] - 1;
  } else if (type == kControlTypedField) {
    r.right = c[kCwCol] + c[kCwFieldWidth] - 1;
  } else if (type == kControlSlider) {
    if (c[kCwSliderVertical]) r.bottom = c[kCwRow] + c[kCwSliderLength] - 1;
    else r.right = c[kCwCol] + c[kCwSliderLength] - 1;
  } else if (type == kControlLabel) {
    const char* text = control_pool_string(control, c[kCwLabelText]);
    // A label has its own position words, so the corner set at the top is replaced.
    r.left = c[kCwLabelCol], r.top = r.bottom = c[kCwLabelRow];
    r.right = c[kCwLabelCol] + int(text ? std::strlen(text) : 0);
  }
  return r;
}

// Needs link_labels to have run, because the second pass reads each control's label list. The
// first pass marks both controls of each overlapping pair, and sets the frame flag when either is
// a pick list.
void mark_control_overlaps(int frame) {
  UiFrame& f = ui_frame(frame);
  if (f.first_control < 0) return;
  for (int i = f.last_control; i >= f.first_control; --i)
    for (int j = f.first_control; j <= f.last_control; ++j) {
      if (i == j || !overlap(control_rect(i), control_rect(j))) continue;
      dialog_control(i)[kCwSpare] = 1;
      dialog_control(j)[kCwSpare] = 1;
      if (control_is_pick_list(dialog_control(i).type()) || control_is_pick_list(dialog_control(j).type()))
        f.flags |= kFrameLabelOverList;
    }
  const int span = f.last_control - f.first_control + 1;
  for (int i = f.first_control; i <= f.last_control; ++i) {
    // The entry is a count followed by that many words, each a label's offset from the frame's
    // first control. Controls without an entry are passed over.
    const uint8_t* list = frame_pool_entry(frame, dialog_control(i)[kCwLabels]);
    if (!list) continue;
    const int n = get_word(list);
    for (int k = 0; k < n; ++k) {
      const int offset = int16_t(get_word(list + 2 + 2 * k));
      // An offset outside the frame's controls ends the list early, before it is used as an index.
      if (offset < 0 || offset >= span) break;
      // An overlapped label passes its mark on to the control it names, even if that control
      // itself overlaps nothing.
      if (dialog_control(f.first_control + offset)[kCwSpare]) dialog_control(i)[kCwSpare] = 1;
    }
  }
}

void paint_control_areas(int frame) {
  const UiFrame& f = ui_frame(frame);
  std::vector<uint8_t>& map = st().areas[frame];
  // Starts from all zeros, so marks of an earlier layout vanish. Negative sizes count as 0 and
  // give an empty map.
  map.assign(size_t(std::max(f.width, int16_t(0))) * size_t(std::max(f.height, int16_t(0))), 0);
  if (f.first_control < 0 || map.empty()) return;
  // Controls are drawn in order, so where two overlap the later one owns the shared cells.
  for (int i = f.first_control; i <= f.last_control; ++i) {
    const DialogControl& c = dialog_control(i);
    ControlRect r = control_rect(i);
    // Numbers start at 1 because 0 means a cell of no control, and are held at 254 so they don't
    // wrap in the byte.
    const uint8_t number = uint8_t(std::min(i - f.first_control + 1, 254));
    if (control_is_pick_list(c.type())) {
      ControlRect text = r;
      text.right = r.right - 1;
      mark_area(frame, text, number);
      mark_area(frame, ControlRect{r.right, r.top, r.right, r.bottom}, kAreaScrollColumn);
      continue;
    }
    mark_area(frame, r, number);
  }
}

// Takes window cells, border included. A -1 means no control, or the scroll column of a list when
// scroll comes back true.
int control_area_at(int frame, int col, int row, bool* scroll) {
  const UiFrame& f = ui_frame(frame);
  const std::vector<uint8_t>& map = st().areas[frame];
  *scroll = false;
  // The size test also covers a map that was cleared or never painted, which then answers -1.
  if (col < 0 || row < 0 || col >= f.width || row >= f.height || map.size() != size_t(f.width) * size_t(f.height))
    return -1;
  const uint8_t v = map[size_t(row * f.width + col)];
  if (v == 0) return -1;
  if (v == kAreaScrollColumn) {
    *scroll = true;
    return -1;
  }
  // Undoes the numbering of the map: with first control 12, a cell holding 3 belongs to control
  // 14.
  return f.first_control + v - 1;
}

// Call once all controls are added. Linking comes first because both the name check and the
// overlap marks read the links. On failure the dialog is gone when -1 is returned, so the caller
// must not free it again.
int finish_script_dialog() {
  const int n = top_index();
  link_labels(n);
  if (!labels_all_named(n)) {
    free_script_dialog();
    (void)ui_state().hooks.show_msg(kMsgLabelNamesNoControl);
    return -1;
  }
  mark_control_overlaps(n);
  paint_control_areas(n);
  return 0;
}

void free_script_dialog() {
  const int n = top_index();
  // Frames 0 and 1 are not freed here, whatever state the stack is in.
  if (n < 2) return;
  // The frame is released while its fields still hold their values; only then are they reset and
  // the depth lowered.
  frame_free(n);
  st().areas[n].clear();
  ui_frame(n) = UiFrame{};
  frame_stack().depth = int16_t(n - 1);
}

// ---- while a dialog's code runs ----

void save_dialog_mouse_state(int frame) {
  UiFrame& f = ui_frame(frame);
  uint8_t* p = proc_data(f, frame);
  // The three drag words need bytes 15 to 20, so an entry under 21 bytes is left alone. The
  // restore makes the same test.
  if (!p || frame_pool_entry_size(frame, f.proc_entry) < kProcDragAt + 6) return;
  put_word(p + kProcDragAt, uint16_t(st().drag_active));
  put_word(p + kProcDragAt + 2, uint16_t(st().drag_control));
  put_word(p + kProcDragAt + 4, uint16_t(st().drag_code));
}

void restore_dialog_mouse_state(int frame) {
  UiFrame& f = ui_frame(frame);
  const uint8_t* p = proc_data(f, frame);
  if (!p || frame_pool_entry_size(frame, f.proc_entry) < kProcDragAt + 6) return;
  // The cast brings the sign back: -1 is saved as 0xFFFF and read as -1 again.
  st().drag_active = int16_t(get_word(p + kProcDragAt));
  st().drag_control = int16_t(get_word(p + kProcDragAt + 2));
  st().drag_code = int16_t(get_word(p + kProcDragAt + 4));
}

// Puts the dialog in the state its code runs in; dialog_code_end must follow to undo it. The frame
// keeps what the running code could disturb, such as the drag state, queued commands and focus.
void dialog_code_begin(int command_word, int nested) {
  const int n = top_index();
  UiFrame& f = top();
  const sys::EventRecord& e = sys::keyboard_state().current;
  // A nested run leaves the stored event, the command word and the idle count of the outer run as
  // they are.
  if (!nested) {
    if (uint8_t* p = proc_data(f, n)) {
      p[kProcEventAt] = e.kind;
      for (int i = 0; i < 5; ++i) put_word(p + kProcEventAt + 1 + 2 * i, e.word[i]);
    }
    // The refresh hold and the count go up together, and at 15 neither does, so each counted hold
    // has one release in dialog_code_end.
    if (e.kind == sys::kEventIdle && idle_nesting(f) < kIdleLimit) {
      sys::set_refresh_hold(1);
      set_idle_nesting(f, idle_nesting(f) + 1);
    }
    f.command_word = int16_t(command_word);
  }
  save_dialog_mouse_state(n);
  if (f.current_control >= 0) {
    DialogControl& c = dialog_control(f.current_control);
    // Only a busy field moves to 2; one that is not busy stays at 0.
    if (c.type() == kControlTypedField && c[kCwFieldBusy]) c[kCwFieldBusy] = 2;
    if (control_is_pick_list(c.type())) dialog_state().search_text.clear();
  }
  (void)frame_save_queued_commands(f, nested);
  f.flags |= kFrameCodeRunning;
  // The focus the last code run left behind comes back; dialog_code_end saves it again.
  set_ui_focus(f.saved_focus);
  suspend_dialog_frames();
  ++st().running_codes;
  sys::hide_text_cursor();
}

// Undoes dialog_code_begin on the top frame, so dialogs opened by the code must be gone by now. It
// then stores the answer, catches up on redraws and gives the focus back to the dialog.
void dialog_code_end(int result, int restore, const DialogEventWords* event) {
  sys::hide_output_cursor();
  resume_dialog_frames();
  const int n = top_index();
  UiFrame& f = top();
  // Read before the focus goes back to the dialog at the end, or the code's own focus would be
  // lost.
  f.saved_focus = int8_t(ui_focus());
  f.flags &= uint16_t(~kFrameCodeRunning);
  if (idle_nesting(f) > 0) {
    sys::set_refresh_hold(0);
    set_idle_nesting(f, idle_nesting(f) - 1);
  }
  restore_dialog_mouse_state(n);
  if (restore == 0 && event) {
    uint8_t* p = proc_data(f, n);
    const bool typed = f.current_control >= 0 && dialog_control(f.current_control).type() == kControlTypedField;
    const bool both_keys = p && p[kProcEventAt] == sys::kEventKey && event->kind == sys::kEventKey;
    // With a typed field current, the code may replace the stored event only when both are keys: a
    // key can become another key, but a key can't become a mouse event. Other controls accept any
    // event.
    if (p && (!typed || both_keys)) {
      p[kProcEventAt] = event->kind;
      for (int i = 0; i < 5; ++i) put_word(p + kProcEventAt + 1 + 2 * i, event->word[i]);
    }
  }
  f.proc_answer = int16_t(result);
  if (f.current_control >= 0) {
    DialogControl& c = dialog_control(f.current_control);
    if (c.type() == kControlButton) c[kCwButtonPressed] = 0;
    if (control_is_pick_list(c.type())) {
      c.prefix_length = c.search_length;
      // The text is cut to search_length characters; substr from 0 is valid even when the text is
      // shorter.
      dialog_state().search_text = c.search_length ? dialog_state().search_text.substr(0, c.search_length) : "";
    }
  }
  // A border redraw put off earlier is done now. The flag is cleared even when there is no window,
  // but stays set for a closed box.
  if ((f.flags & kFrameBorderRedraw) && !(f.flags & kFrameClosedBox)) {
    if (f.window >= 0) {
      sys::draw_window_frame(f.window);
      sys::repaint_window_edges(f.window);
    }
    f.flags &= uint16_t(~kFrameBorderRedraw);
  }
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (d && d->marker == kScriptDialogKind && d->a.style == 0) {
    // Floating windows keep their place in the order; others are raised unless already on top.
    if (!d->a.floating && sys::top_window() != f.window) sys::raise_window(f.window, false);
    // Set only for the length of this redraw, so later repaints are not affected.
    choice_state().repaint_shows_chosen = 1;
    redraw_frame(n);
    choice_state().repaint_shows_chosen = 0;
  }
  --st().running_codes;
  set_ui_focus(kFocusDialog);
}

// ---- the set-aside stack ----

int queue_stash_push() {
  ScriptDialogState& s = st();
  // When the stack is full the queue is left untouched, so the caller must not pop after -1.
  if (s.stash_top >= kQueueStashEntries) {
    (void)ui_internal_error(kInternalStashFull);
    return -1;
  }
  QueueStashEntry& e = s.stash[s.stash_top];
  e.index = uint8_t(s.stash_top);
  e.count = 0;
  // A -1 code ends the loop and stays in the queue with all that follows it; peeking tells without
  // taking it.
  while (ui_command_count() > 0 && peek_ui_command() != -1) {
    if (e.count >= kQueueStashCodes) {
      // The rest stays queued: a code set aside past the room would be lost,
      // and a dialog waiting for it would never close.
      (void)ui_internal_error(kInternalStashFull);
      break;
    }
    e.codes[e.count++] = take_ui_command();
  }
  // The entry counts even if it is empty or the queue did not fit, so each return of 0 needs one
  // pop.
  ++s.stash_top;
  return 0;
}

void queue_stash_pop(int discard) {
  ScriptDialogState& s = st();
  // A pop without a push does nothing.
  if (s.stash_top <= 0) return;
  QueueStashEntry& e = s.stash[--s.stash_top];
  // The codes go back last first: taken as A, B, C, they are pushed as C, B, A. A discard above 0
  // drops them.
  if (discard <= 0)
    for (int i = e.count - 1; i >= 0; --i) push_ui_command(e.codes[i]);
  e = QueueStashEntry{};
}

// Codes still set aside are dropped, not put back in the queue.
void queue_stash_reset() {
  for (QueueStashEntry& e : st().stash) e = QueueStashEntry{};
  st().stash_top = 0;
}

}  // namespace ui
