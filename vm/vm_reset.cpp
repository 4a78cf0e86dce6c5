// vm/vm_reset.cpp: start-up and reset of the run-time (vm/vm_reset.h).
//
// Preloaded code does not survive vm_reset: the code heap is formatted
// whole, so every procedure is loaded again on demand. Only the development
// environment resets between programs, and it never preloads.
#include "vm/vm_reset.h"

#include <algorithm>
#include <cmath>

#include "system/cnf.h"
#include "system/system_state.h"
#include "vm/code_heap.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/script_end.h"
#include "vm/stmt_opcodes.h"
#include "vm/swap_file.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr unsigned kPrecisionWord = 4 * (64 - 20);  // system parameter 64: the comparison precision
constexpr int kMsgProgramUnreadable = 506;
constexpr int kProgramReadFailed = 244;
constexpr unsigned kKeystrokeWord = 4 * (65 - 20);  // system parameter 65: the keystroke buffer's size

// A message of an error class while statements run: the rest of the
// statement is skipped, so its marker starts the error road.
void on_script_error(bool statements_running) {
  set_run_mode(kRunStatementsMode);
  if (statements_running) (void)code_skip_to_statement_or_end();
}

}  // namespace

void vm_startup() {
  sys::system_state().messages.hooks.script_error_entered = on_script_error;
  vm_state().vars.retval_bucket = var_name_hash("RETVAL");
  vm_state().keys.capacity = sys::param_word(kKeystrokeWord);
}

void vm_reset_state() {
  VmState& s = vm_state();
  s.interp.cond_flag = -1;
  s.interp.quiet = false;
  s.interp.stmt_mark = s.interp.prev_stmt_mark = 0;
  s.interp.script_keys = false;
  std::fill(std::begin(s.interp.slot_types), std::end(s.interp.slot_types), uint8_t{0});
  std::fill(std::begin(s.interp.slot_values), std::end(s.interp.slot_values), 0u);
  error_state_clear();
  s.end.end_message.clear();
  s.end.error_sent_to_desktop = false;
  s.end.errorproc_running = false;
  s.end.script_dialog_depth = 0;
  s.strings.snippet_top = 0;
  s.format.field_view_active = false;
  s.foreach = ForeachState{};
  s.request = ScriptRequest{};
  s.events = ScriptEventState{};
  const size_t key_capacity = s.keys.capacity;
  s.keys = KeystrokeState{};
  s.keys.capacity = key_capacity;
  if (const uint32_t precision = sys::param_word(kPrecisionWord); precision != 0)
    s.config.compare_tolerance = std::pow(10.0, -static_cast<double>(precision));
}

void vm_reset() {
  VmState& s = vm_state();
  code_heap_reset();
  std::fill(s.code.proc_code_blocks.begin(), s.code.proc_code_blocks.end(), 0u);
  code_layout_changed();
  std::fill(s.code.proc_flags.begin(), s.code.proc_flags.end(), uint8_t{0});
  s.code.cur_proc = 0xFFFF;
  s.code.code_ip = 0;
  if (s.swap.handle >= 0) (void)swapfile_format();
  variables_reset();
  vm_reset_stacks();
  vm_reset_state();
}

int program_run_from_ide(const std::string& path, uint32_t build_stamp) {
  program_close();
  if (!program_open_image(path, false, build_stamp).ok() || !program_read_tables(true).ok() ||
      program_load_embedded_files() != 0) {
    program_close();
    vm_message(kMsgProgramUnreadable);
    return kProgramReadFailed;
  }
  vm_reset();
  sys::system_state().messages.stop_request = 0;
  return 0;
}

}  // namespace vm
