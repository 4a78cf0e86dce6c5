// views/typed_value_accept.cpp: the ACCEPT statement (views/typed_value.h):
// a field at the cursor of the current window, typed through its PICTURE
// and checked at Enter against the statement's type, limits, lookup table
// and REQUIRED, the value going into the target variable and RETVAL saying
// whether the user accepted it.
//
// The prompt is the in-place field editor in its script-window context
// (views/field_editor.h): characters are appended (through the matcher when
// there is a picture), Backspace takes the last one back, Ctrl-Backspace
// clears, Enter runs the checks below and Esc gives up; other keys beep. A
// run without a terminal whose input ends gives up as Esc does, so the
// prompt never waits for ever.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/process.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_colours.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"
#include "views/field_editor.h"
#include "views/std_pictures.h"
#include "views/typed_value.h"
#include "views/typed_value_internal.h"
#include "views/views_state.h"
#include "vm/arrays.h"
#include "vm/desktop_seam.h"
#include "vm/expr_opcodes.h"
#include "vm/value_fetch.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/variables.h"

namespace views {

namespace {

constexpr int kKeyEnter = 13, kKeyEsc = 27;
constexpr int kFieldColour = 25;
constexpr uint8_t kRunKeyboard = 0, kRunStatements = 1;
constexpr const char* kInputEndedText = "No more input: the prompt ends as Esc.";

// One prompt while it is open.
struct AcceptRun {
  AcceptSpec spec;
  int16_t window = -1;
  uint8_t attr = 0;
  int16_t area_width = 1;  // characters a line of the field shows
  int16_t area_rows = 1;
  std::vector<uint8_t> picture_buffer;
  const uint8_t* picture = nullptr;  // the statement's, or the type's standard one
};

// The editor's commit routine: Enter's checks on the text the editor holds
// (its picture has completed it already); 0 leaves.
int check_on_enter(int) {
  AcceptSpec* spec = typed_value_state().accept;
  if (!spec) return 0;
  return typed_value_check(spec->type, spec->flags & 1, spec->lookup, spec->min, spec->max, edit_text(),
                           &spec->result);
}

// Keys until Enter is accepted or Esc: the ending key. The field editor
// runs in the script window's field context, drawing in the window.
int edit_field(AcceptRun& run) {
  typed_value_state().accept = &run.spec;
  const int16_t output = sys::system_state().windows.output_window;
  sys::select_output_window(run.window);
  int key = run_field_editor(ui::next_ui_event(), 1);
  sys::select_output_window(output);
  typed_value_state().accept = nullptr;
  if (key == -1 && typed_input_ended()) {
    platform::console_line(kInputEndedText);
    key = kKeyEsc;
  }
  return key;
}

int open_lookup(AcceptRun& run) {
  std::string name;
  return pop_typed_string(&name) != 0 || open_lookup_table(name, &run.spec.lookup) != 0 ? 1 : 0;
}

// The arguments from the value stack in the statement's order; 0, or 1
// after a message.
int read_arguments(AcceptRun& run, int options, TypedValue* def) {
  std::string type_text;
  int type = 0, length = 0;
  if (pop_typed_string(&type_text) != 0 || parse_type_letter(type_text, &type, &length) != 0) return 1;
  run.spec.type = int16_t(type);
  run.spec.length = int16_t(length);
  if (options & kAcceptPicture) {
    std::string text;
    if (pop_typed_string(&text) != 0 || compile_typed_picture(text, &run.picture_buffer) != 0) return 1;
    run.spec.picture = run.picture_buffer.data();
  }
  for (const auto& [bit, limit] : {std::pair{kAcceptMin, &run.spec.min}, std::pair{kAcceptMax, &run.spec.max}}) {
    if (!(options & bit)) continue;
    if (pop_typed_value(limit) != 0 || clause_value_ok(type, *limit) != 0) return 1;
  }
  if ((options & kAcceptLookup) && open_lookup(run) != 0) return 1;
  if (options & kAcceptDefault) {
    if (pop_typed_value(def) != 0 || clause_value_ok(type, *def) != 0) return 1;
  }
  if (options & kAcceptRequired) run.spec.flags |= 1;
  return 0;
}

// The target: a variable's name, or an element's array name and index
// (copied now: popping gave their heap block back); 1 after a message.
int pop_target(AcceptRun& run) {
  vm::ValueCell* c = vm::value_pop();
  if (!c) return 1;
  if (c->type == vm::kTypeVarRef) {
    const char* name = vm::cell_text(*c, nullptr);
    run.spec.variable = name ? name : "";
    return 0;
  }
  if (c->type != vm::kTypeElementRef && c->type != vm::kTypeDynarray) {
    typed_internal_error(kInternalBadType);
    return 1;
  }
  const char* name = vm::handle_ptr(vm::cell_get<uint32_t>(*c, 0));
  const char* copy = vm::handle_ptr(vm::cell_get<uint32_t>(*c, 4));
  if (!name || !copy) {
    typed_internal_error(kInternalBadType);
    return 1;
  }
  run.spec.variable = name;
  run.spec.element = true;
  TypedValue& index = run.spec.index;
  std::memcpy(&index.cell, copy, sizeof index.cell);
  index.present = true;
  if (index.cell.type == vm::kTypeText) {
    const char* key = vm::cell_text(index.cell, nullptr);
    index.text = key ? key : "";
    index.cell.flags = uint8_t((index.cell.flags & ~vm::kCellOwnsHeap) | vm::kCellInBuffer);
  }
  return 0;
}

void place_field(AcceptRun& run, const std::string& default_text) {
  const sys::WindowDescriptor* d = sys::window_descriptor(run.window);
  const int pos = sys::focus_cursor_position();
  run.spec.col = int16_t(pos & 0xFF);
  run.spec.row = int16_t(pos >> 8);
  const int columns = d ? std::max<int>(d->canvas_inner_width, d->inner_width) : 80;
  const int room = std::max(1, columns - run.spec.col);
  run.area_width = int16_t(std::min(run.spec.length + 1, room));
  run.area_rows = int16_t(run.spec.length / room + 1);
  run.attr = sys::window_field_colour(run.window, kFieldColour);
  field_editor_clear();
  FieldEditorState& e = field_editor();
  e.context = kEditScriptPrompt;
  e.width = int8_t(std::min<int>(run.area_width, INT8_MAX));
  e.lines = int8_t(std::min<int>(run.area_rows, INT8_MAX));
  e.max_length = run.spec.length;
  e.area_col = run.spec.col;
  e.area_row = run.spec.row;
  e.attribute = run.attr;
  e.commit = check_on_enter;
  field_editor_set_text(default_text);
  e.first_shown = int16_t(e.length > run.area_width + 3 ? e.length - run.area_width + 3 : 0);
  run.picture = run.spec.picture;
  if (!run.picture && run.spec.type != vm::kTypeText) run.picture = std_picture_for_type(run.spec.type);
  if (run.spec.type == vm::kTypeDate) picture_set_date_style_once(date_format_style());
  picture_begin_match(run.picture, run.spec.type, false);
  e.has_picture = run.picture ? 1 : 0;
  // The field shows padded to its length in the window's field colour.
  const std::string blanks(size_t(run.area_width), ' ');
  for (int r = 0; r < run.area_rows; ++r)
    sys::focus_write_text(run.spec.col, run.spec.row + r, run.attr, blanks.c_str(), run.area_width);
  sys::focus_write_text(run.spec.col, run.spec.row, run.attr, e.text + e.first_shown,
                        std::min<int>(e.length - e.first_shown, run.area_width));
}

int assign_result(const AcceptRun& run) {
  const TypedValue& v = run.spec.result;
  const bool blank = !v.present || vm::cell_is_blank(v.cell);
  const void* raw = v.cell.type == vm::kTypeText ? static_cast<const void*>(v.text.c_str()) : v.cell.payload;
  const int type = v.present ? v.cell.type : run.spec.type;
  const int16_t level = vm::vm_state().vars.proc_level;
  const int stored = run.spec.element ? vm::element_assign_by_index(run.spec.variable, run.spec.index.cell,
                                                                    run.spec.index.text.c_str(), type, raw, blank)
                                      : vm::variable_assign(run.spec.variable, level, type, raw, blank);
  if (stored != vm::kVarOk) return 1;
  return vm::set_retval_logical(true);
}

// After the prompt: the value into the variable or, after Esc, RETVAL False.
int finish(AcceptRun& run, int key) {
  if (key == kKeyEsc) return vm::set_retval_logical(false);
  if (key != kKeyEnter) return typed_internal_error(kInternalAcceptEndKey), 1;
  // The check left the value; an empty text gives the type's blank.
  if (!run.spec.result.present) (void)text_to_value(run.spec.type, "", &run.spec.result);
  return assign_result(run);
}

// What the prompt borrows from the field being edited under it, given back
// at the end; a hidden text typed before never outlives its prompt.
struct SavedEdit {
  FieldEditorState edit;
  PictureMatcher picture;
};

}  // namespace

bool typed_input_ended() {
  const ui::DesktopHooks& h = ui::desktop_loop().hooks;
  return sys::keyboard_state().current.kind == sys::kEventNone && h.input_ended && h.input_ended();
}

int accept_in_progress() { return ui::ui_state().accept_waiting ? 1 : 0; }

int accept_statement(int options) {
  SavedEdit saved{field_editor(), views_state().picture};
  auto restore = [&saved] {
    field_editor() = saved.edit;
    views_state().picture = saved.picture;
  };
  AcceptRun run;
  TypedValue def;
  int window = -1;
  if (vm::current_window_or_error(&window) != 0 || read_arguments(run, options, &def) != 0 || pop_target(run) != 0) {
    if (run.spec.lookup >= 0) (void)storage::release_table(run.spec.lookup);
    restore();
    return 1;
  }
  run.window = int16_t(window);
  place_field(run, def.present ? typed_text_from_value(run.spec.type, def) : std::string());

  const int16_t focus = ui::ui_focus();
  if (ui::ui_has_focus()) ui::ui_focus_workspace();
  vm::set_run_mode(kRunKeyboard);
  ui::ui_state().accept_waiting = true;
  const int key = edit_field(run);
  ui::ui_state().accept_waiting = false;
  sys::hide_focus_cursor();
  const int r = finish(run, key);
  if (run.spec.lookup >= 0) (void)storage::release_table(run.spec.lookup);
  restore();
  vm::set_run_mode(kRunStatements);
  if (focus != ui::kFocusWorkspace) ui::set_ui_focus(focus);
  return r;
}

}  // namespace views
