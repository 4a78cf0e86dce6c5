// builtins/small_statements.h: assignment through a reference, a variable
// named by a text, array and dynarray declarations, the system menu and a
// few settings statements.
#pragma once
#include <cstddef>
#include <cstdint>

namespace builtins {

constexpr int kMsgNoSwapCopy = 257;
constexpr int kMaxRetryPeriod = 30000;

// Statement services (vm/stmt_opcodes.h StmtService).
int pop_store_to_reference(uint8_t op, const uint8_t* operands, size_t n);           // 25h
int array_statement(uint8_t op, const uint8_t* operands, size_t n);                  // 44h
int dynarray_statement(uint8_t op, const uint8_t* operands, size_t n);               // 5Dh
int select_system_menu_statement(uint8_t op, const uint8_t* operands, size_t n);     // 46h
int set_query_order(uint8_t op, const uint8_t* operands, size_t n);                  // D2h
int set_retry_period(uint8_t op, const uint8_t* operands, size_t n);                 // D5h
int stmt_noop(uint8_t op, const uint8_t* operands, size_t n);                        // C7h
int push_short_one(uint8_t op, const uint8_t* operands, size_t n);                   // E3h
int set_ui_mode_statement(uint8_t op, const uint8_t* operands, size_t n);            // D6h
int set_keyboard_state_from_dynarray(uint8_t op, const uint8_t* operands, size_t n); // FCh
// CAh and D1h: the directory prompt of the Tools menu answered by keystrokes.
int set_directory_by_keystrokes(uint8_t op, const uint8_t* operands, size_t n);
int set_private_directory_by_keystrokes(uint8_t op, const uint8_t* operands, size_t n);

// Expression services (vm/expr_opcodes.h BuiltinService).
int push_reference_by_name(int operand);  // EDh: 1 a variable, else an element
int builtin_error_stub_546(int operand);  // 49h
int builtin_error_stub_642(int operand);  // 4Ch
int builtin_error_stub_16(int operand);   // 6Dh

}  // namespace builtins
