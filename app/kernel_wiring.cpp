// app/kernel_wiring.cpp: the system layer's hooks into the layers above it
// (app/kernel_wiring.h).
#include "app/kernel_wiring.h"

#include "system/desktop_services.h"
#include "system/dos_shell.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menu_bar.h"
#include "vm/value_cell.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace app {

void set_retval_short(int value) {
  // The cast keeps the low 16 bits, so 40000 would be stored as -25536; callers must stay within
  // -32768 to 32767.
  const int16_t v = int16_t(value);
  (void)vm::retval_set(vm::kTypeShort, &v, false);
}

void wire_kernel_hooks() {
  sys::MenuLineOps& m = sys::menu_line_state().ops;
  // This lambda and the two mode lambdas below read their state at each call, so the system layer
  // gets the present value, not the one at wiring time, as a plain int.
  m.current_window = [] { return int(ui::current_menu_line_window()); };
  m.repaint_menu_bar = ui::repaint_menu_bar;
  m.ui_mode = [] { return int(ui::desktop_loop().ui_mode); };
  sys::keyboard_ops().run_mode = [] { return int(vm::vm_state().interp.run_mode); };
  sys::dos_shell_state().ops.set_retval = set_retval_short;
  sys::system_state().desktop.ops.focus_workspace = ui::ui_focus_workspace;
}

}  // namespace app
