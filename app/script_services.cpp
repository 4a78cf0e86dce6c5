// app/script_services.cpp: the interpreter's service tables (app/script_services.h).
#include "app/script_services.h"

#include "builtins/builtins_state.h"
#include "builtins/canvas_output.h"
#include "builtins/opcode_table.h"
#include "app/main_mode_wiring.h"
#include "system/system_state.h"
#include "system/window_order.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace app {

void wire_script_services() {
  builtins::install_service_tables();
  // The kernel tells the printing statements which window is the focus.
  sys::system_state().draw.hooks.select_current_window = builtins::select_current_window;
}

void run_program_statements() {
  // The desktop's focus window was chosen before the hook was filled: a
  // program starts writing into it.
  if (builtins::builtins_state().canvas_output.out_window < 0)
    builtins::select_current_window(sys::focus_window_if_any());
  for (;;) {
    const uint8_t m = vm::vm_state().interp.run_mode;
    if (m != vm::kRunStatementsMode && m != vm::kRunExpressionMode && m != vm::kRunPlayback) return;
    // A request the program hands over is the desktop's first event.
    if (vm::input_by_run_mode() == vm::kAnswerRequest && hand_request_to_desktop()) return;
  }
}

}  // namespace app
