// vm/stmt_core.cpp: the statement services that are the machine's own: the
// loops and jumps (vm/loops.h), the calls (vm/calls.h), the end of a run
// (vm/script_end.h), the speaker and pauses (vm/sound.h) and the small stack
// services. The command table of the
// built-in commands (StmtServiceOps) comes first; these stand in for every
// service it leaves null.
#include "vm/calls.h"
#include "vm/desktop_seam.h"
#include "vm/keystroke_playback.h"
#include "vm/loops.h"
#include "vm/script_end.h"
#include "vm/sound.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"

namespace vm {

namespace {

int end_step_service(uint8_t, const uint8_t* operands, size_t) { return end_of_run_step(operands[0]); }
int close_extra_items_service(uint8_t, const uint8_t*, size_t) { return request_internal_command_32(); }
int drop_top_service(uint8_t, const uint8_t*, size_t) {
  value_drop();
  return 0;
}
int noop_service(uint8_t, const uint8_t*, size_t) { return 0; }

struct CoreRow {
  uint8_t op;
  StmtService run;
};

constexpr CoreRow kCoreStmt[] = {
    {0x1B, play_compiled_keystrokes},
    {0x36, skip_jump_and_marker},
    {0x37, drop_top_service},           // value_drop
    {0x38, debug_statement},
    {0x3F, drop_top_service},           // drop_value_statement
    {0x45, beep_statement},
    {0x65, jump_back_if_false},
    {0x67, scan_loop_next},
    {0x68, for_loop_test},
    {0x69, for_loop_step},
    {0x70, call_procedure_by_name},
    {0x71, execute_string},
    {0x72, exit_by_keystrokes},
    {0x78, foreach_step},
    {0x79, foreach_end},
    {0x82, close_extra_items_service},  // request_internal_command_32
    {0xA7, play_script},
    {0xB0, end_step_service},           // end_of_run_step
    {0xC1, scan_loop_start},
    {0xEC, delay_statement},
    {0xEE, sound_statement},
};

constexpr CoreRow kCoreExt[] = {
    {0x03, noop_service},  // extension_noop
};

template <size_t N>
StmtService find(const CoreRow (&rows)[N], uint8_t op) {
  for (const CoreRow& r : rows)
    if (r.op == op) return r.run;
  return nullptr;
}

}  // namespace

StmtService stmt_core_service(uint8_t op) { return find(kCoreStmt, op); }
StmtService ext_core_service(uint8_t ext) { return find(kCoreExt, ext); }

}  // namespace vm
