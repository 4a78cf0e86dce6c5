// tests/ui/script_dialog_fixture.h: a program's dialog box on the headless
// desktop with the product's wiring: built through the builders a dialog
// statement calls, opened by its codes, driven by keys and the mouse; the
// bound variables are the interpreter's.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "system/window.h"
#include "tests/support/desktop_harness.h"
#include "ui/choice_controls.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/script_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"
#include "vm/value_cell.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace test_support {

// Keys by code.
constexpr int kKeyUp = -72, kKeyDown = -80, kKeyRight = -77, kKeyLeft = -75, kKeyHome = -71, kKeyEnd = -79;
constexpr int kKeyPgUp = -73, kKeyPgDn = -81, kKeyTab = 9, kKeyEnter = 13, kKeyEsc = 27;

// A compiled expression of one number literal.
inline std::vector<uint8_t> number_code(double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  return {0x04, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], 0x3D};
}
// A compiled expression naming a variable.
inline std::vector<uint8_t> variable_code(const std::string& name) {
  std::vector<uint8_t> c(name.size() + 4, 0);
  c[0] = 0x08;
  c[1] = uint8_t(name.size() + 1);
  for (size_t i = 0; i < name.size(); ++i) c[2 + i] = uint8_t(name[i]);
  c.back() = 0x3D;
  return c;
}

class ScriptDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::window_startup_windows();
    ui::show_mode_menu(142);
    ui::set_ui_focus(ui::kFocusWorkspace);
  }

  // The dialog frame (centred), its controls added by build.
  void open(int width = 50, int height = 12) { ASSERT_EQ(ui::open_script_dialog(-1, -1, width, height, "Choices", {}), 0); }
  // The end statement's work: checked, then opened by code 120.
  void start() {
    ASSERT_EQ(ui::finish_script_dialog(), 0);
    ui::push_ui_commands({120});
    run();
    ASSERT_EQ(top().kind, ui::kFrameDialog);
  }
  static void run() { (void)ui::run_ui_engine(); }
  static void keys(std::initializer_list<int> codes, DesktopHarness& h) {
    for (int k : codes) h.key_code(k);
    run();
  }
  static ui::UiFrame& top() { return ui::ui_frame(ui::ui_frame_depth()); }
  static int control(int k) { return top().first_control + k; }
  static int control_index(const char* tag) {
    for (int i = top().first_control; i >= 0 && i <= top().last_control; ++i)
      if (ui::control_tag(i) == tag) return i;
    return -1;
  }

  // The screen cell of a cell of the dialog window's interior.
  static int screen_col(int x) { return window().a.origincol + 1 + x; }
  static int screen_row(int y) { return window().a.originrow + 1 + y; }
  static const sys::WindowDescriptor& window() { return *sys::window_descriptor(top().window); }

  static void set_number(const char* name, double v) {
    ASSERT_EQ(vm::variable_assign(name, vm::vm_state().vars.proc_level, vm::kTypeNumber, &v, false), vm::kVarOk);
  }
  // The variable's value: a number, a logical (0 or 1) or -999 when it has none.
  static double number(const char* name) {
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::variable_read(name, vm::vm_state().vars.proc_level, raw, &blank, &type) != 0 || blank) return -999;
    return raw_number(raw, type);
  }
  // A value read as a number: a logical or short as its number, -998 for
  // another type.
  static double raw_number(const char* raw, uint16_t type) {
    if (type == vm::kTypeLogical || type == vm::kTypeShort) {
      int16_t s = 0;
      std::memcpy(&s, raw, 2);
      return s;
    }
    double d = 0;
    std::memcpy(&d, raw, 8);
    return type == vm::kTypeNumber ? d : -998;
  }
  static std::string text(const char* name) {
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::variable_read(name, vm::vm_state().vars.proc_level, raw, &blank, &type) != 0 || type != vm::kTypeText)
      return "<none>";
    return raw;
  }

  // Every state fresh again for the next case of a table.
  void fresh() {
    harness_.reset();
    harness_.emplace();
    SetUp();
  }

  std::optional<DesktopHarness> harness_{std::in_place};
  DesktopHarness& h = *harness_;
};

}  // namespace test_support
