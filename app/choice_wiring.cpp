// app/choice_wiring.cpp: the variables of a program's dialog controls
// (radio buttons, check boxes, sliders and pick lists) and the mouse hit
// tests (app/choice_wiring.h). A bound target is a variable, an array
// element by number or a dynarray element by key.
#include "app/choice_wiring.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/choice_controls.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/hit_test.h"
#include "ui/mouse_commands.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "system/hooks.h"
#include "vm/arrays.h"
#include "vm/number_text.h"
#include "vm/run_code.h"
#include "vm/value_cell.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace app {

namespace {

int16_t level() { return vm::vm_state().vars.proc_level; }

// The target's raw value: false when it has none.
bool read_raw(const ui::ChoiceBinding& b, char* raw, uint16_t* type) {
  bool blank = false;
  if (b.name.empty()) return false;
  if (b.kind == ui::kBindDynarrayElement) {
    // A missing element is no value yet, not an error to show.
    const uint32_t d = vm::find_array_variable(b.name);
    const std::string element = vm::var_upper(b.name + b.key);
    if (d == 0 || vm::var_table_find_exact(element, -1, uint8_t(b.name.size()), -1) == 0) return false;
    return vm::dynarray_get_element(b.name, b.key, level(), raw, &blank, type) == 0 && !blank;
  }
  if (b.kind == ui::kBindArrayElement) {
    if (!vm::variable_resolve(b.name, level())) return false;
    const uint32_t first = vm::find_array_variable(b.name);
    return first != 0 && vm::array_get_element(first, b.index, raw, &blank, type) == 0 && !blank;
  }
  if (!vm::variable_resolve(b.name, level())) return false;
  return vm::variable_read(b.name, level(), raw, &blank, type) == 0 && !blank;
}

int assign(const ui::ChoiceBinding& b, int type, const void* value) {
  if (b.kind == ui::kBindDynarrayElement) return vm::dynarray_set_element(b.name, b.key, level(), type, value, false);
  if (b.kind == ui::kBindArrayElement) return vm::array_set_element(b.name, b.index, level(), type, value, false);
  return vm::variable_assign(b.name, level(), type, value, false);
}

ui::ChoiceValue read_target(const ui::ChoiceBinding& b) {
  ui::ChoiceValue v;
  char raw[vm::kTextBufSize] = {};
  uint16_t type = 0;
  if (!read_raw(b, raw, &type)) return v;
  v.present = true;
  switch (type) {
    case vm::kTypeText:
      v.type = ui::kChoiceText;
      v.text = raw;
      break;
    case vm::kTypeNumber:
    case vm::kTypeCurrency: {
      double d = 0;
      std::memcpy(&d, raw, sizeof d);
      v.number = d;
      break;
    }
    case vm::kTypeShort:
    case vm::kTypeLogical: {
      int16_t s = 0;
      std::memcpy(&s, raw, sizeof s);
      v.type = type == vm::kTypeLogical ? ui::kChoiceLogical : ui::kChoiceNumber;
      v.number = s;
      break;
    }
    default: v.present = false; break;
  }
  return v;
}

void store_target(const ui::ChoiceBinding& b, const ui::ChoiceValue& v) {
  if (b.name.empty()) return;
  switch (v.type) {
    case ui::kChoiceText: (void)assign(b, vm::kTypeText, v.text.c_str()); return;
    case ui::kChoiceLogical: {
      const int16_t s = v.number != 0 ? 1 : 0;
      (void)assign(b, vm::kTypeLogical, &s);
      return;
    }
    default: (void)assign(b, vm::kTypeNumber, &v.number); return;
  }
}

bool eval_setting(const std::vector<uint8_t>& code, double* out) {
  vm::EvalResult r;
  (void)vm::eval_expression_code(code, vm::kResultRaw, &r);
  if (r.failed) return false;
  const uint16_t type = uint16_t(r.type & ~vm::kResultBlankBit);
  if (type == vm::kTypeNumber || type == vm::kTypeCurrency) {
    std::memcpy(out, r.raw, sizeof *out);
    return true;
  }
  if (type == vm::kTypeShort) {
    int16_t s = 0;
    std::memcpy(&s, r.raw, sizeof s);
    *out = s;
    return true;
  }
  return false;
}

// A program's pick list stores its position from 1 (type 1) or its text
// (types 2 to 5) into its target. The other controls of a program's dialog
// store through their own bodies; a bound typed field or button waits for
// the statements that bind one, and is reported until then.
void store_control_value(int control) {
  const ui::DialogControl& c = ui::dialog_control(control);
  if (c[ui::kCwBoundName] < 0) return;
  if (!ui::control_is_pick_list(c.type())) {
    (void)sys::hook_unfilled("dialogs.script.store_control_value.field_or_button");
    return;
  }
  ui::ChoiceValue v;
  v.present = true;
  if (c.type() == ui::kControlArrayList) {
    v.number = c[ui::kCwListCurrent] + 1;
  } else {
    v.type = ui::kChoiceText;
    const ui::ControlBodyOps& body = ui::dialog_state().pick_list;
    v.text = body.value ? body.value(control) : "";
  }
  store_target(ui::control_binding(control), v);
}

std::string value_text(const ui::ChoiceValue& v) {
  if (!v.present) return "";
  if (v.type == ui::kChoiceText) return v.text;
  std::string out;
  vm::number_to_text_general(v.number, &out);
  return out;
}

// What a list's refresh looks for: the item number from 0 of a type 1
// list, else the text.
std::string bound_value_text(int list) {
  const ui::ChoiceValue v = read_target(ui::control_binding(list));
  if (v.present && ui::dialog_control(list).type() == ui::kControlArrayList)
    return std::to_string(v.type == ui::kChoiceText ? 0 : std::max(int(v.number) - 1, 0));
  return value_text(v);
}

// A list of type 1 is filled again from the elements of its array, as
// text. A list without an array keeps the texts it was built with.
int fill_from_array(int list, std::vector<std::string>* texts, std::vector<std::string>* tags) {
  const ui::DialogControl& c = ui::dialog_control(list);
  const char* source = ui::control_pool_string(list, c[ui::kCwListSource]);
  if (!source || !*source) return -1;
  if (c.type() != ui::kControlArrayList) {
    (void)sys::hook_unfilled("dialogs.script.fill_from_array.dynarray");
    return -1;
  }
  int count = 0, type = 0;
  vm::array_variable_info(source, level(), &count, &type);
  if (type != vm::kTypeArray) return -1;
  texts->clear();
  tags->clear();
  ui::ChoiceBinding element;
  element.kind = ui::kBindArrayElement;
  element.name = source;
  for (element.index = 1; element.index <= count; ++element.index) texts->push_back(value_text(read_target(element)));
  return 0;
}

int list_hits(int code, int frame) { return ui::hit_list_command(code, frame); }

// A program's dialog on top keeps the mouse inside its window.
int modal_dialog_window() {
  const ui::UiFrame* f = ui::top_dialog_frame();
  return f && ui::frame_is_script_dialog(*f) ? f->window : -1;
}

}  // namespace

void wire_choice_controls() {
  ui::install_choice_control_bodies();
  ui::choice_state().vars = ui::ChoiceVariableOps{read_target, store_target, eval_setting};
  ui::DialogScriptOps& script = ui::dialog_state().script;
  script.store_control_value = store_control_value;
  script.bound_value_text = bound_value_text;
  script.fill_from_array = fill_from_array;
  ui::UiServices& s = ui::ui_services();
  s.hit_test_list = list_hits;
  s.hit_test_choice = ui::hit_choice_command;
  s.hit_test_drag = ui::hit_hold_command;
  s.hit_test_button = ui::hit_resize_command;
  s.hit_test_scroll = ui::hit_scroll_command;
  s.hit_test_slider = ui::hit_canvas_command;
  ui::MouseEngineView& v = ui::ui_state().engine;
  v.dispatch_to_frame = ui::dispatch_mouse_to_frame;
  v.window_click_focus = ui::mouse_press_focus;
  v.modal_dialog_window = modal_dialog_window;
}

}  // namespace app
