// compiler/emit.h: appending bytecode to the code buffer: the value forms,
// the slot load and slot operation, assignments, conditions and statement
// markers. Byte forms: atop compiler/emit.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/compile.h"

namespace compiler {

constexpr int kErrCodeFullScript = 581;  // with the source name
constexpr int kErrCodeFullMemory = 582;
constexpr int kErrInternalSlotType = 1083;
constexpr int kErrInternalNodeType = 1064;
constexpr int kErrInternalPendingJumps = 1000;

void emit_begin(CompileState& cs, std::span<uint8_t> code);

// Each appends at the write position; a buffer without room is compile
// error 581 (582 for a text in memory), never an overrun.
void ir_emit_byte(CompileState& cs, uint8_t b);
void ir_emit_op_byte(CompileState& cs, uint8_t op, uint8_t b);
void ir_emit_op_2bytes(CompileState& cs, uint8_t op, uint8_t b1, uint8_t b2);
void ir_emit_op_word(CompileState& cs, uint8_t op, uint16_t w);
void ir_emit_word(CompileState& cs, uint16_t w);
void ir_emit_3bytes(CompileState& cs, uint32_t v);
void ir_emit_op_dword(CompileState& cs, uint8_t op, uint32_t v);
void ir_emit_op_double(CompileState& cs, uint8_t op, double x);
// 01h (02h from 255 characters on), 02h, or the one-byte name forms 08h,
// 18h, 1Bh, which refuse a name of 255 characters with compile error 88.
void ir_emit_string(CompileState& cs, uint8_t op, std::string_view text);
// The value form of a literal or name node.
void ir_emit_constant(CompileState& cs, const ExprNode& node);
// 1Dh or 64h: the statement marker; fills the previous marker's length.
void emit_statement_marker(CompileState& cs, uint8_t op);
// Sets a 16-bit distance at a code offset to reach the write position.
void ir_patch_distance(CompileState& cs, uint16_t at);
// The distance just written goes on the pending-jump stack (full: 630).
void ir_push_pending(CompileState& cs);
// Patches every pending jump above base to the write position.
void ir_patch_pending_down_to(CompileState& cs, size_t base);
inline bool node_is_literal(uint16_t kind) { return kind >= 1 && kind <= 8; }

void ir_emit_slot_load(CompileState& cs, int slot, const ExprNode& node);
bool is_slot_operand(const CompileState& cs, const ExprNode& node);
// The operand kind for 3Ah: 1 slot, 2 array element in two slots, 3 code.
int ir_load_operand(CompileState& cs, int32_t node, int* slot);
void ir_emit_slot_op(CompileState& cs, int operation, int first_kind, int second_kind);
void compile_assignment(CompileState& cs, int32_t target, int32_t value);
bool condition_is_slot_form(const CompileState& cs, int32_t node);
void compile_condition(CompileState& cs, int32_t node);

std::string_view node_text(const CompileState& cs, const ExprNode& node);

}  // namespace compiler
