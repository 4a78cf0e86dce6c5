// vm/operands.h: the compiler's operand readers, which the code
// skippers of the interpreter's error road use to step over value forms
// (opcodes 01h-15h, 18h, 1Bh) and operand-slot loads (opcode 24h). The
// encodings are the table atop compiler/operands.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

namespace vm {

constexpr uint8_t kOpSlotLoad = 0x24;
// The compiler's internal error for a slot load of an unknown value type;
// the caller reports it.
constexpr int kInternalErrorSlotType = 1063;

// ip is the position after the opcode (the opcode is code[ip - 1]); len
// receives the length of its value operand. The operand must lie inside code.
platform::Status operand_length(std::span<const uint8_t> code, size_t ip, size_t* len);
// As operand_length, for opcode 24h: the selector byte and the value.
platform::Status operand_slot_length(std::span<const uint8_t> code, size_t ip, size_t* len);
// The value bytes of a slot load of a fixed-size type (selector bits 0-4);
// -1 for a counted type (text, name) or one that no slot load has.
int slot_fixed_value_bytes(uint8_t type);

constexpr uint8_t kOpEndExpression = 0x3D;
// Moves *ip past the next end of expression (3Dh), stepping over every
// expression opcode's operands. Moving on to the next statement marker, when
// the expression is not evaluated quietly, is the interpreter's own step.
// Code without an end of expression is refused and *ip is left unchanged.
platform::Status skip_statement_code(std::span<const uint8_t> code, size_t* ip);

}  // namespace vm
