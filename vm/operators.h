// vm/operators.h: ZIR's operators on the top cells of the value stack: the
// six comparisons (with the blank rule and the comparison tolerance),
// query-pattern matching, AND, OR and NOT, and the four arithmetic operators
// with their operand checks and result types. The type rules are written
// atop vm/compare.cpp and vm/arithmetic.cpp; patterns atop vm/pattern.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "vm/value_cell.h"

namespace vm {

// Comparison operators as compiled code numbers them: never renumber.
enum CompareOp : int { kOpGreater = 1, kOpGreaterEq = 2, kOpLess = 3, kOpLessEq = 4, kOpEqual = 5, kOpNotEqual = 6 };

// Operand checks' messages.
constexpr int kMsgIncompatible = 6;
constexpr int kMsgLogicalInArithmetic = 7;
constexpr int kMsgTextJoin = 8;
constexpr int kMsgNotNumericMinus = 9;
constexpr int kMsgBlankOperand = 12;
constexpr int kMsgNoSwapRoom = 640;

// 1 when |a - b| is not above the comparison tolerance.
int numbers_nearly_equal(const double* a, const double* b);
// 1 when x is whole (within the tolerance) and -32767.0 <= x < 32768.0.
int number_fits_short(double x);

// Pops the right and then the left operand and pushes the logical result.
// 0, or 1 after a message.
int expr_compare(int op);
// Two values that are not blank; bufs are the cells' conversion buffers.
int compare_typed_values(const ValueCell& left, const char* left_buf, const ValueCell& right,
                         const char* right_buf, int op, uint8_t* out);
// At least one operand blank.
int compare_blank_values(const ValueCell& left, const ValueCell& right, int op);

// ".." any run, "@" any one character, "\".\"" a literal "." after "..".
int pattern_match(const std::string& value, const std::string& pattern);
int pattern_compare(const std::string& value, const std::string& pattern, int op, uint8_t* out);

// 0 with the result pushed, or 1 after the check's message (nothing pushed).
int expr_add();
int expr_subtract();
int expr_multiply();
int expr_divide();
// The check of the Part's matrix: 0 when the operands may be combined by op
// ('+', '-', '*', '/'), else the message number.
int arithmetic_check(char op, const ValueCell& left, const ValueCell& right);

// Pops a logical. AND with False (OR with True) pushes it back and answers 1
// so that the interpreter skips the right operand; otherwise answers 0 and
// the right operand's value is the result. -1 after a message.
int expr_and();
int expr_or();
// 0 with the negation pushed, 1 after a message.
int expr_not();
int push_today();

}  // namespace vm
