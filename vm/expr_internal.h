// vm/expr_internal.h: the expression half's rows and handlers, shared by the
// table (vm/expr_opcodes.cpp) and the half (vm/expr_half.cpp).
#pragma once
#include <cstdint>

#include "vm/code_heap.h"
#include "vm/expr_opcodes.h"
#include "vm/vm_state.h"

namespace vm {

// A handler finds its operands at opcode address at + 1 (code_ip is at + 1
// when it runs), moves code_ip past them before its service runs, and
// answers true when the half is to be left.
using ExprHandler = bool (*)(uint32_t at);

struct ExprRow {
  uint8_t op;
  uint8_t attrs;          // expr_opcode_attrs
  uint8_t operand_bytes;  // inline operand bytes (value forms: measured by their encoding)
  ExprExit exit;
  ExprHandler run;
};

const ExprRow& expr_row(uint8_t op);

// The first byte of the running code and the end of what may be read: the
// current procedure's code, or the whole code heap when none runs. Both
// halves ask several times an opcode, so they are inline.
constexpr uint32_t kCodeBlockHeader = 4;
struct CodeBounds {
  uint32_t start;
  uint32_t limit;
};
// Worked out from the procedure's block and size, and remembered for the
// current procedure until the code's layout changes (code_layout_changed).
CodeBounds code_bounds_refresh();
inline CodeBounds code_bounds() {
  const CodeHeapState& c = vm_state().code;
  if (c.bounds_memo.proc == c.cur_proc && c.bounds_memo.layout == c.layout)
    return {c.bounds_memo.start, c.bounds_memo.limit};
  return code_bounds_refresh();
}
inline uint32_t code_start() { return code_bounds().start; }
inline uint32_t code_limit() { return code_bounds().limit; }

// The byte count and u16 number after the opcode at at, code_ip moved past
// them; false when they run past the code.
bool count_and_number(uint32_t at, uint8_t* count, uint16_t* number);
// Checks the arguments, pushes a call frame of kind whose return point is
// code_ip (resuming run mode resume) and makes procedure proc current; false
// after a message, with no frame left behind.
bool call_into_procedure(uint8_t kind, uint8_t count, uint8_t resume, uint16_t proc);

bool run_invalid(uint32_t at);
bool run_short_string(uint32_t at);
bool run_long_string(uint32_t at);
bool run_short(uint32_t at);
bool run_number(uint32_t at);
bool run_date(uint32_t at);
bool run_true(uint32_t at);
bool run_false(uint32_t at);
bool run_variable_ref(uint32_t at);
bool run_element_ref(uint32_t at);
bool run_field_value(uint32_t at);
bool run_arithmetic(uint32_t at);
bool run_compare(uint32_t at);
bool run_and(uint32_t at);
bool run_or(uint32_t at);
bool run_not(uint32_t at);
bool run_negate(uint32_t at);
bool run_jump(uint32_t at);
bool run_user_function(uint32_t at);
bool run_end(uint32_t at);
bool run_report_summary(uint32_t at);
bool run_calc_field(uint32_t at);
bool run_external_udf(uint32_t at);
bool run_builtin(uint32_t at);
bool run_getchar(uint32_t at);
bool run_condition_jump(uint32_t at);
bool run_type_of(uint32_t at);
bool run_dialog_value(uint32_t at);
bool run_error_stub(uint32_t at);
bool run_identity(uint32_t at);
bool run_push_true(uint32_t at);
bool run_push_false(uint32_t at);
bool run_drop_push_false(uint32_t at);
bool run_push_today(uint32_t at);

}  // namespace vm
