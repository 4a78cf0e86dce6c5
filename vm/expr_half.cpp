// vm/expr_half.cpp: the expression half of the interpreter: the fetch loop
// with its stop test before every opcode, the stop path, and the handlers of
// the expression opcodes (rows in vm/expr_opcodes.cpp, operand encodings atop
// vm/operands.cpp). Operands are read in place and checked against the end
// of the running code block first: damaged code gives message 481.
//
// Code is copied out of the block for every literal: blocks move when the
// code heap compacts, so a cell never points into one.
#include <cstring>
#include <string_view>

#include "system/handlers.h"
#include "system/system_state.h"
#include "vm/code_heap.h"
#include "vm/expr_internal.h"
#include "vm/frames.h"
#include "vm/operands.h"
#include "vm/operators.h"
#include "vm/program_loader.h"
#include "vm/script_end.h"
#include "vm/stmt_opcodes.h"
#include "vm/udf.h"
#include "vm/string_heap.h"
#include "vm/swap_file.h"
#include "vm/text_handle.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint8_t kRunStatements = 1;
constexpr uint8_t kRunExpression = 2;
constexpr uint16_t kNoProcedure = 0xFFFF;

InterpState& ip_state() { return vm_state().interp; }
uint32_t& code_ip() { return vm_state().code.code_ip; }
bool stop_requested() { return sys::system_state().messages.stop_request != 0; }

}  // namespace

CodeBounds code_bounds_refresh() {
  CodeHeapState& c = vm_state().code;
  CodeBounds b{0, static_cast<uint32_t>(c.mem.size())};
  if (c.cur_proc < c.proc_code_blocks.size()) {
    if (const uint32_t block = c.proc_code_blocks[c.cur_proc]) {
      // The heap may round a block up: the code ends where the program says.
      const std::vector<uint16_t>& sizes = vm_state().program.code_size;
      const uint32_t size = c.cur_proc < sizes.size() ? sizes[c.cur_proc] + kCodeBlockHeader : heap_u16(block + 2);
      b = {block + kCodeBlockHeader, block + size};
    }
  }
  c.bounds_memo.proc = c.cur_proc;
  c.bounds_memo.layout = c.layout;
  c.bounds_memo.start = b.start;
  c.bounds_memo.limit = b.limit;
  return b;
}

namespace {

std::span<const uint8_t> running_code() {
  const CodeBounds b = code_bounds();
  return {heap_ptr(b.start), b.limit - b.start};
}

// True when n operand bytes follow the opcode at at inside the code.
bool operands_fit(uint32_t at, uint32_t n) { return uint64_t(at) + 1 + n <= code_limit(); }

// The value form's operand length; false (message 481 raised) when it runs
// past the code.
bool value_form_fits(uint32_t at, size_t* len) {
  const CodeBounds b = code_bounds();
  // A name or short text (a count byte, then the bytes) that lies inside
  // the code is measured here; any other form, and every fault, by the
  // general rule.
  if (const uint8_t op = *heap_ptr(at); (op == 0x01 || op == 0x08) && at >= b.start && at + 1 < b.limit) {
    const size_t n = 1 + size_t(*heap_ptr(at + 1));
    if (n <= b.limit - (at + 1)) {
      *len = n;
      return true;
    }
  }
  const std::span<const uint8_t> code{heap_ptr(b.start), b.limit - b.start};
  if (!operand_length(code, at + 1 - b.start, len).ok()) {
    run_invalid(at);
    return false;
  }
  return true;
}

// A counted text at p whose n bytes must end with its NUL.
bool text_ends_in_nul(const uint8_t* p, uint32_t n) { return n >= 1 && p[n - 1] == 0; }

bool push_text_literal(uint32_t at, uint32_t header) {
  size_t len = 0;
  if (!value_form_fits(at, &len)) return true;
  const uint32_t n = static_cast<uint32_t>(len - header);
  const uint8_t* text = heap_ptr(at + 1 + header);
  if (!text_ends_in_nul(text, n)) return run_invalid(at);
  code_ip() = at + 1 + static_cast<uint32_t>(len);
  if (n < vm_state().config.string_work_size) {
    push_string_len(reinterpret_cast<const char*>(text), n);
    return false;
  }
  int32_t pos = 0;
  uint32_t slack = 0;
  if (swapfile_alloc(&pos, n, &slack) != 0) return false;
  if (swapfile_write(pos, text, n) != 0) {
    (void)swapfile_free(pos, n + slack);
    return false;
  }
  push_long_string(pos, n, slack);
  return false;
}

template <typename T>
T operand_at(uint32_t at) {
  T v;
  std::memcpy(&v, heap_ptr(at), sizeof v);
  return v;
}

// A fixed-size value form: false when the half goes on.
template <typename T>
bool push_fixed(uint32_t at, int (*push)(T)) {
  if (!operands_fit(at, sizeof(T))) return run_invalid(at);
  code_ip() = at + 1 + sizeof(T);
  push(operand_at<T>(at + 1));
  return false;
}

// Reads the one-byte operand of the opcode at at; false after 481.
bool byte_operand(uint32_t at, uint8_t* v) {
  if (!operands_fit(at, 1)) {
    run_invalid(at);
    return false;
  }
  *v = *heap_ptr(at + 1);
  code_ip() = at + 2;
  return true;
}

bool u16_operand(uint32_t at, uint16_t* v) {
  if (!operands_fit(at, 2)) {
    run_invalid(at);
    return false;
  }
  *v = heap_u16(at + 1);
  code_ip() = at + 3;
  return true;
}

// A forward jump must land inside the code.
bool jump_forward(uint16_t distance) {
  if (uint64_t(code_ip()) + distance > code_limit()) {
    vm_message(kMsgBadExpressionOpcode);
    expr_stop_path();
    return true;
  }
  code_ip() += distance;
  return false;
}

const ExprServiceOps* services() { return ip_state().services; }

// A service that does not exist yet: error 15 and the expression stops.
int service_missing() {
  vm_message(kMsgBuiltinNotAvailable);
  return 1;
}

int call_builtin(uint8_t op, int operand) {
  const ExprServiceOps* s = services();
  BuiltinService f = s ? s->builtin[op - kFirstBuiltin] : nullptr;
  return f ? f(operand) : service_missing();
}

// The count byte of a variable-count built-in, else 0.
bool builtin_operand(uint32_t at, int* operand) {
  *operand = 0;
  if (!(expr_opcode_attrs(*heap_ptr(at)) & kAttrVariable)) return true;
  uint8_t count = 0;
  if (!byte_operand(at, &count)) return false;
  *operand = count;
  return true;
}

}  // namespace

void expr_set_service_ops(const ExprServiceOps* ops) { ip_state().services = ops; }

// The system layer keeps its own copy: its message routing asks whether a
// script runs.
void set_run_mode(uint8_t mode) {
  const uint8_t was = ip_state().run_mode;
  vm_state().events.prev_run_mode = was;
  ip_state().run_mode = mode;
  sys::system_state().startup.run_mode = mode;
  // A run starts unless the halves only hand over to each other.
  const auto running = [](uint8_t m) { return m == kRunStatements || m == kRunExpression; };
  if (running(mode) && !(running(was) && was != mode)) debugger_lines_refresh();
}

void expr_stop_path() {
  const std::span<const uint8_t> code = running_code();
  size_t at = code_ip() - code_start();
  if (skip_statement_code(code, &at).ok()) {
    code_ip() = code_start() + static_cast<uint32_t>(at);
    if (!ip_state().quiet) {
      if (ip_state().skip_to_statement) ip_state().skip_to_statement();
      else (void)code_skip_to_statement();
    }
  } else {
    code_ip() = code_limit();  // no end of expression: nothing of this code can run
  }
  set_run_mode(kRunStatements);
}

void run_expression_code() {
  sys::end_if_asked();  // as at every statement
  ip_state().cond_flag = -1;
  for (;;) {
    if (stop_requested()) {
      expr_stop_path();
      return;
    }
    const uint32_t at = code_ip();
    if (at >= code_limit()) {
      run_invalid(at - 1);
      return;
    }
    if (InterpState& s = ip_state(); s.step_budget && --s.step_budget == 0) {
      code_ip() = code_limit();
      set_run_mode(0);  // the budget is spent: the desktop takes over
      return;
    }
    code_ip() = at + 1;
    if (expr_row(*heap_ptr(at)).run(at)) return;
  }
}

bool run_invalid(uint32_t) {
  vm_message(kMsgBadExpressionOpcode);
  expr_stop_path();
  return true;
}

bool run_short_string(uint32_t at) { return push_text_literal(at, 1); }
bool run_long_string(uint32_t at) { return push_text_literal(at, 2); }
bool run_short(uint32_t at) { return push_fixed<int16_t>(at, push_short); }
bool run_number(uint32_t at) { return push_fixed<double>(at, push_number); }
bool run_date(uint32_t at) { return push_fixed<int32_t>(at, push_date); }
bool run_true(uint32_t) { return push_logical(1), false; }
bool run_false(uint32_t) { return push_logical(0), false; }

namespace {

constexpr uint8_t kOpShort = 0x03, kOpNumber = 0x04, kOpVariableRef = 0x08, kOpElementRef = 0x09;
bool is_binary_operator(uint8_t op) { return op >= 0x16 && op <= 0x1F; }

// Whether the reference before next is popped and read by the very next
// operator: a binary one right after it, or one after a short, a number or
// another reference; or an element reference after the array's name, which
// reads the index at once. Nothing in between can change a variable.
// *then: the bytes of that other reference's name copy, 0 none.
bool read_by_next_operator(uint32_t next, uint32_t* then) {
  const CodeBounds b = code_bounds();
  *then = 0;
  if (next >= b.limit) return false;
  const uint8_t op = *heap_ptr(next);
  if (is_binary_operator(op)) return true;
  uint64_t after = next + 1;
  if (op == kOpShort) after += 2;
  else if (op == kOpNumber) after += 8;
  else if (op == kOpVariableRef && after < b.limit) *then = *heap_ptr(after), after += 1 + *then;
  else return false;
  if (after >= b.limit) return false;
  const uint8_t reads = *heap_ptr(after);
  return is_binary_operator(reads) || (op == kOpVariableRef && reads == kOpElementRef);
}

// A reference that the next operator reads at once is pushed as the value
// that read gives, when that is a number (or a date or logical) of a plain
// variable: nothing is copied into the string heap and nothing looked up
// twice. Whenever the copy would not have fitted, or the read could raise a
// message, the reference is pushed as ever, and read where it always was.
bool push_number_read_at_once(uint32_t site, std::string_view name, uint32_t n, uint32_t next) {
  uint32_t then = 0;
  if (!read_by_next_operator(next, &then) || !strheap_has_room(n, then)) return false;
  uint16_t type = 0;
  uint8_t payload[12];
  if (!variable_number_at(site, name, vm_state().vars.proc_level, &type, payload)) return false;
  if (value_push(type) < 0) return true;
  ValueCell& c = *value_top();
  std::memcpy(c.payload, payload, sizeof c.payload);
  c.flags = kCellOfVar;
  return true;
}

}  // namespace

bool run_variable_ref(uint32_t at) {
  size_t len = 0;
  if (!value_form_fits(at, &len)) return true;
  const uint32_t n = static_cast<uint32_t>(len - 1);
  const uint8_t* name = heap_ptr(at + 2);
  if (!text_ends_in_nul(name, n)) return run_invalid(at);
  const uint32_t next = at + 1 + static_cast<uint32_t>(len);
  code_ip() = next;
  const std::string_view v(reinterpret_cast<const char*>(name), n - 1);
  if (!push_number_read_at_once(at + 2, v, n, next)) push_variable_ref_copy(v);
  return false;
}

bool run_element_ref(uint32_t) { return push_element_ref(), false; }
bool run_field_value(uint32_t at) { return push_field_value(*heap_ptr(at)), false; }

bool run_arithmetic(uint32_t at) {
  static int (*const kOps[])() = {expr_add, expr_subtract, expr_multiply, expr_divide};
  kOps[*heap_ptr(at) - 0x16]();
  return false;
}

bool run_compare(uint32_t at) { return expr_compare(*heap_ptr(at) - 0x19), false; }

// AND and OR: a decided chain jumps to its end with the deciding value
// pushed back; a failed pop pushes nothing and the stop test ends it.
bool run_and(uint32_t at) {
  uint16_t distance = 0;
  if (!u16_operand(at, &distance)) return true;
  return expr_and() == 1 ? jump_forward(distance) : false;
}
bool run_or(uint32_t at) {
  uint16_t distance = 0;
  if (!u16_operand(at, &distance)) return true;
  return expr_or() == 1 ? jump_forward(distance) : false;
}

bool run_not(uint32_t) { return expr_not(), false; }
bool run_negate(uint32_t) { return zir_negate(), false; }

bool run_jump(uint32_t at) {
  uint16_t distance = 0;
  if (!u16_operand(at, &distance)) return true;
  return jump_forward(distance);
}

bool count_and_number(uint32_t at, uint8_t* count, uint16_t* number) {
  if (!operands_fit(at, 3)) return false;
  *count = *heap_ptr(at + 1);
  *number = heap_u16(at + 2);
  code_ip() = at + 4;
  return true;
}

bool call_into_procedure(uint8_t kind, uint8_t count, uint8_t resume, uint16_t proc) {
  if (check_stack_refs_assigned(count) != 0) return false;
  CodeHeapState& c = vm_state().code;
  // Relative to the caller's code, which may move or be unloaded meanwhile.
  const uint32_t back = c.cur_proc == kNoProcedure ? code_ip() : code_ip() - code_start();
  const int frame = frame_push(kind, count, resume, c.cur_proc);
  if (frame < 0) return false;
  const uint32_t record = cell_get<uint32_t>(vm_state().stack.cells[size_t(frame)], 6);
  std::memcpy(handle_ptr(record), &back, sizeof back);
  if (procedure_load(proc) != 0) {
    value_drop();  // the frame goes again: nothing was called
    // A second message of the failed load (624 after 257) finds the
    // statements running and moves code_ip on; the caller stops its own
    // statement from the call.
    code_ip() = c.cur_proc == kNoProcedure ? back : code_start() + back;
    return false;
  }
  return true;
}

bool run_user_function(uint32_t at) {
  uint8_t count = 0;
  uint16_t proc = 0;
  if (!count_and_number(at, &count, &proc)) return run_invalid(at);
  if (!call_into_procedure(kFrameFunction, count, kRunExpression, proc)) {
    expr_stop_path();
    return true;
  }
  set_run_mode(kRunStatements);
  return true;
}

bool run_end(uint32_t) {
  set_run_mode(kRunStatements);
  return true;
}

// 3Eh and 3Fh: a report's accumulator or calculated field by its number.
bool run_report_value(uint32_t at, int (*ExprServiceOps::*service)(int)) {
  uint8_t n = 0;
  if (!byte_operand(at, &n)) return true;
  const ExprServiceOps* s = services();
  (s && s->*service) ? (s->*service)(n) : service_missing();
  return false;
}

bool run_report_summary(uint32_t at) { return run_report_value(at, &ExprServiceOps::report_summary_value); }
bool run_calc_field(uint32_t at) { return run_report_value(at, &ExprServiceOps::calc_field_value); }

bool run_external_udf(uint32_t at) {
  uint8_t count = 0;
  uint16_t number = 0;
  if (!count_and_number(at, &count, &number)) return run_invalid(at);
  const ExprServiceOps* s = services();
  (s && s->external_udf) ? s->external_udf(count, number, true) : call_external_udf(count, number, true);
  return false;
}

bool run_builtin(uint32_t at) {
  int operand = 0;
  if (!builtin_operand(at, &operand)) return true;
  call_builtin(*heap_ptr(at), operand);
  return false;
}

// GETCHAR's service sets run mode 8; the half leaves it so.
bool run_getchar(uint32_t at) {
  call_builtin(*heap_ptr(at), 0);
  return true;
}

bool run_condition_jump(uint32_t at) {
  uint16_t distance = 0;
  if (!u16_operand(at, &distance)) return true;
  ValueCell c{};
  if (pop_logical_arg(&c) != 0) return false;
  return cell_get<int16_t>(c) == 0 ? jump_forward(distance) : false;
}

bool run_type_of(uint32_t at) {
  uint8_t form = 0;
  if (!byte_operand(at, &form)) return true;
  call_builtin(*heap_ptr(at), form);
  return false;
}

bool run_dialog_value(uint32_t at) {
  int count = 0;
  if (!builtin_operand(at, &count)) return true;
  if (call_builtin(*heap_ptr(at), count) != 1) return false;
  set_run_mode(kRunStatements);
  return true;
}

bool run_error_stub(uint32_t) { return service_missing(), false; }
bool run_identity(uint32_t) { return false; }
bool run_push_true(uint32_t) { return push_logical(1), false; }
bool run_push_false(uint32_t) { return push_logical(0), false; }
bool run_drop_push_false(uint32_t) {
  if (value_pop()) push_logical(0);
  return false;
}
bool run_push_today(uint32_t) { return push_today(), false; }

int zir_negate() {
  ValueCell c{};
  TextBuf buf;
  if (value_pop_scalar(&c, &buf) != 0) return 1;
  if (!type_is_numeric(c.type)) {
    vm_message(kMsgNotNumericMinus);
    return 1;
  }
  if (c.flags & kCellBlank) return push_blank_of_type(c.type) < 0 ? 1 : 0;
  if (c.type == kTypeShort) return push_integer(-int32_t(cell_get<int16_t>(c))) < 0 ? 1 : 0;
  const double v = -cell_get<double>(c);
  return (c.type == kTypeCurrency ? push_currency(v) : push_number(v)) < 0 ? 1 : 0;
}

int check_stack_refs_assigned(int count) {
  ValueStackState& s = vm_state().stack;
  for (int k = 0; k < count && k < s.depth; ++k) {
    ValueCell c = s.cells[size_t(s.depth - 1 - k)];
    if (c.type != kTypeVarRef && c.type != kTypeElementRef && c.type != kTypeDynarray) continue;
    TextBuf buf;
    if (cell_resolve_into(&c, &buf) != 0) return 1;
  }
  return 0;
}

}  // namespace vm
