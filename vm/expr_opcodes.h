// vm/expr_opcodes.h: the expression opcodes: their attribute bytes, inline
// operand lengths and exits (one table shared by the interpreter, the code
// skipper and the compiler), the built-in services the table calls, and the
// expression half itself. The rows are in vm/expr_opcodes.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

namespace vm {

// How a handler leaves: back to the fetch loop, the stop path (invalid
// opcode), the end of the expression, a user function's call, run mode 8
// left as it is (GETCHAR), or a push button's code started (answer 1).
enum class ExprExit : uint8_t { Loop, Stop, Leave, Call, Mode8, Dialog };

constexpr uint8_t kAttrVariable = 0x80;     // the argument count follows as one byte
constexpr uint8_t kFirstBuiltin = 0x40;
constexpr uint8_t kLastBuiltin = 0xF1;
constexpr size_t kBuiltinCount = kLastBuiltin - kFirstBuiltin + 1;  // 178
constexpr int kMsgBadExpressionOpcode = 481;
constexpr int kMsgBuiltinNotAvailable = 15;   // the error stub's run-time error
constexpr int kMsgUnassignedArgument = 17;

// Bit 7 clear: the fixed argument count; set: at least bits 0-2 and at most
// bits 3-6 (0: no limit) arguments. 0 for opcodes that are not built-ins.
uint8_t expr_opcode_attrs(uint8_t op);
// Inline operand bytes after the opcode, value forms (01h-15h) excepted:
// those are measured by operand_length.
uint8_t expr_operand_bytes(uint8_t op);
ExprExit expr_opcode_exit(uint8_t op);
// False for the bytes that raise message 481.
bool expr_opcode_valid(uint8_t op);

// A built-in service: pops its arguments, pushes one result; answers 0, or
// non-zero after a numbered message (nothing pushed). operand is the count
// byte, the E3h form byte, or 0. 7Ah's service sets run mode 8; ECh's
// answers 1 when it started a push button's code.
using BuiltinService = int (*)(int operand);
// Filled by builtins/; a null service raises error 15 and stops the expression.
struct ExprServiceOps {
  BuiltinService builtin[kBuiltinCount];  // opcode - 40h
  int (*report_summary_value)(int accumulator);           // 3Eh
  int (*calc_field_value)(int field);                     // 3Fh
  int (*external_udf)(int count, int number, bool push);  // F2h
};
void expr_set_service_ops(const ExprServiceOps* ops);

void set_run_mode(uint8_t mode);
// Runs expression code at code_ip until the half is left (see ExprExit).
void run_expression_code();
// The stop path: past the next 3Dh, then (unless quiet) to the next
// statement marker, and run mode 1.
void expr_stop_path();
// Unary minus: a short, currency or number negated, a blank left blank;
// message 9 for anything else (nothing pushed). 0 or 1.
int zir_negate();
// Every argument among the top count cells that is a reference names an
// assigned value: 0, or 1 after message 17.
int check_stack_refs_assigned(int count);

}  // namespace vm
