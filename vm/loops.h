// vm/loops.h: the statement services of loops and of the jumps the compiler
// puts around them. Each takes its statement's operand bytes (code_ip past
// them) and answers as its opcode row's exit kind reads it; layouts atop
// vm/loops.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vm {

int for_loop_test(uint8_t op, const uint8_t* operands, size_t n);        // 68h: u16 distance, flags
int for_loop_step(uint8_t op, const uint8_t* operands, size_t n);        // 69h: flags
int foreach_step(uint8_t op, const uint8_t* operands, size_t n);         // 78h: u16 distance, operation
int foreach_end(uint8_t op, const uint8_t* operands, size_t n);          // 79h
int scan_loop_start(uint8_t op, const uint8_t* operands, size_t n);      // C1h: u16 distance, end test
int scan_loop_next(uint8_t op, const uint8_t* operands, size_t n);       // 67h: first
int jump_back_if_false(uint8_t op, const uint8_t* operands, size_t n);   // 65h: u16 distance
int skip_jump_and_marker(uint8_t op, const uint8_t* operands, size_t n); // 36h
// The bytes of the statement marker at at (8 for 1Dh and 64h, else 1).
uint32_t marker_size_at(uint32_t at);

}  // namespace vm
