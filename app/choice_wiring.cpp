// app/choice_wiring.cpp: radio, check-box and slider variables and the
// mouse hit tests (app/choice_wiring.h). A bound target is a variable or
// an array element by name and index. A dynarray element's key is not in
// the binding yet: such a target reads as empty and is not written, rather
// than a plain variable of the dynarray's name taking its value.
#include "app/choice_wiring.h"

#include <cstring>

#include "ui/choice_controls.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/hit_test.h"
#include "ui/mouse_commands.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "vm/arrays.h"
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
  if (b.name.empty() || b.kind == ui::kBindDynarrayElement) return false;
  if (b.kind == ui::kBindArrayElement) {
    if (!vm::variable_resolve(b.name, level())) return false;
    const uint32_t first = vm::find_array_variable(b.name);
    return first != 0 && vm::array_get_element(first, b.index, raw, &blank, type) == 0 && !blank;
  }
  if (!vm::variable_resolve(b.name, level())) return false;
  return vm::variable_read(b.name, level(), raw, &blank, type) == 0 && !blank;
}

int assign(const ui::ChoiceBinding& b, int type, const void* value) {
  if (b.kind == ui::kBindDynarrayElement) return -1;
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
