// vm/input_loop.cpp: the input loop over the run modes; run mode 4 plays
// the keystroke list (vm/keystroke_playback.cpp).
//
// Two run modes would spin for ever as their rule stands: run mode 10 with
// an empty mouse ring, and the modes nothing sets (3, 5, 12 and above). Both
// report an internal error and answer 0 instead, so that a damaged program
// cannot hang the desktop.
#include "vm/input_loop.h"

#include "vm/expr_opcodes.h"
#include "vm/desktop_seam.h"
#include "vm/keystroke_playback.h"
#include "vm/script_end.h"
#include "vm/script_events.h"
#include "vm/stmt_opcodes.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint8_t kRequestKey = 1;
constexpr uint8_t kResumeAfterMenuKey = 2;
constexpr int16_t kKeyEnter = 13;

const InputOps*& input_ops() { return vm_state().interp.input; }

int read_key() {
  const InputOps* o = input_ops();
  return (o && o->read_key_event) ? o->read_key_event() : 0;
}

}  // namespace

void input_set_ops(const InputOps* ops) { input_ops() = ops; }

int run_mode_is_interactive(uint8_t mode) {
  switch (mode) {
    case kRunInteractive: case kRunWaitProc: case kRunDialog: case kRunWaitUntil: case kRunGetEvent: return 1;
    default: return 0;
  }
}

int input_by_run_mode() {
  InterpState& s = vm_state().interp;
  debugger_lines_refresh();
  for (;;) {
    switch (s.run_mode) {
      case kRunInteractive:
      case kRunWaitProc:
      case kRunDialog:
      case kRunBuiltinWait:
      case kRunGetEvent:
        return read_key();
      case kRunWaitUntil: {
        const int key = read_key();
        if (key == 0 || until_key_filter(key)) return key;
        // Refused, or the WAIT ended: in field view the field is left with Enter.
        if (vm_state().format.field_view_active) {
          desktop_request(kRequestKey, kKeyEnter);
          return kAnswerRequest;
        }
        break;
      }
      case kRunStatementsMode:
        if (run_statement_code() != 0) {
          // A WAIT resumed after a menu key goes on waiting instead.
          if (s.run_mode == kRunWaitProc && vm_state().events.wait_resume_kind == kResumeAfterMenuKey) {
            clear_menu_key_seen();
            break;
          }
          return kAnswerRequest;
        }
        break;
      case kRunExpressionMode:
        run_expression_code();
        break;
      case kRunPlayback:
        if (keystroke_playback_step()) return kAnswerRequest;
        break;
      case kRunMouse: {
        const InputOps* o = input_ops();
        if (o && o->next_mouse_event && o->next_mouse_event()) return kAnswerRequest;
        vm_internal_error(kErrMouseRingEmpty);
        return 0;
      }
      default:
        vm_internal_error(kErrNoRunMode);
        return 0;
    }
  }
}

}  // namespace vm
