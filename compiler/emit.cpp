// compiler/emit.cpp: the bytes the compiler appends to the code buffer.
//
// All operands are little-endian; jump distances are unsigned 16-bit, counted
// from the end of the jumping instruction.
//   form                 bytes
//   01h text             n = characters + 1 (one byte), text, NUL
//   02h long text        n (16-bit), text, NUL
//   03h short            signed 16-bit
//   04h number           eight-byte floating number
//   05h date             signed 32-bit day number
//   06h, 07h             TRUE, FALSE: none
//   08h, 18h, 1Bh names  n (one byte), name, NUL: at most 254 characters
//   24h slot load        slot << 5 | value type, then the value: types 1 and
//                        27 as n, text, NUL; 2 four bytes; 3 and 24 two
//                        bytes; 5 and 6 eight bytes
//   3Ah slot operation   operation << 4 | first kind << 2 | second kind;
//                        operation 0 assignment, 1-6 > >= < <= = <>, 7 truth;
//                        kinds 1 one slot, 2 element (index, name), 3 stack
//   1Dh, 64h marker      3 bytes source position, 1 byte length mod 256,
//                        3 bytes line number
#include "compiler/emit.h"

#include <cstring>

#include "compiler/build_display.h"
#include "compiler/compiler_state.h"
#include "compiler/expr.h"

namespace compiler {

namespace {

constexpr uint8_t kOpSlotLoad = 0x24;
constexpr uint8_t kOpSlotOp = 0x3A;
constexpr uint8_t kOpStoreVar = 0x25;
// The AND and OR forms carry a 16-bit distance that is patched later; the NOT form is a lone byte.
constexpr uint8_t kOpCondAnd = 0x83;
constexpr uint8_t kOpCondOr = 0x84;
constexpr uint8_t kOpCondNot = 0x85;
constexpr int kSlotTruth = 7;

// Relies on compile_error not returning, or an in-memory compile would go on to the second call.
// The subtraction cannot wrap as long as write stays at or below the buffer size, which put keeps
// true.
void need_room(CompileState& cs, size_t n) {
  EmitState& e = cs.emit;
  if (e.code.size() - e.write >= n) return;
  if (cs.lex.kind == SourceKind::Memory) compile_error(cs, kErrCodeFullMemory);
  compile_error(cs, kErrCodeFullScript, cs.source_name);
}

void put(CompileState& cs, const void* bytes, size_t n) {
  need_room(cs, n);
  std::memcpy(cs.emit.code.data() + cs.emit.write, bytes, n);
  cs.emit.write += n;
}

// Shifting gives the same byte order on every host: 1234h with n = 2 is written as 34h 12h. n must
// not exceed 8, the size of b.
void put_le(CompileState& cs, uint64_t v, size_t n) {
  uint8_t b[8];
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
  put(cs, b, n);
}

// The counted text of the one-byte length forms, NUL inside the count.
void put_short_text(CompileState& cs, std::string_view text) {
  // "AB" becomes 03h 41h 42h 00h. The caller must hold the text to 254 characters, since with 255
  // the count would wrap to 0.
  ir_emit_byte(cs, uint8_t(text.size() + 1));
  put(cs, text.data(), text.size());
  ir_emit_byte(cs, 0);
}

// For kinds 6 and 7 it also writes the truth value into the node's short_value, so callers pass a
// copy. Kind 2 yields 31, which ir_emit_slot_load rejects as an internal error; fits_slot turns
// such texts away beforehand.
uint8_t slot_type_of_node(CompileState& cs, ExprNode& node) {
  switch (node.kind) {
    case 1: return 1;
    case 2: return 31;
    case 3: return 3;
    case 4: return 6;
    case 5: return 2;
    case 6: node.short_value = 1; return 24;
    case 7: node.short_value = 0; return 24;
    case 8: return 27;
    default: compile_error(cs, kErrInternalNodeType);
  }
}

const ExprNode& node_at(const CompileState& cs, int32_t n) { return cs.emit.nodes[size_t(n)]; }

// A slot holds a text of at most 254 characters (its count byte takes the NUL).
bool fits_slot(const ExprNode& n) {
  return node_is_literal(n.kind) && n.kind != 2 && !((n.kind == 1 || n.kind == 8) && n.text_length > 254);
}

void gen_condition(CompileState& cs, int32_t n);

}  // namespace

// The span does not own the buffer, so the caller must keep it alive while code is emitted. Marker
// -1 tells the first statement marker that there is no earlier length to fill.
void emit_begin(CompileState& cs, std::span<uint8_t> code) {
  EmitState& e = cs.emit;
  e.code = code;
  e.write = 0;
  e.marker = -1;
  e.statement_count = 0;
  e.pending.clear();
  e.in_formula = 0;
  e.called.clear();
  e.called_line.clear();
}

void ir_emit_byte(CompileState& cs, uint8_t b) { put(cs, &b, 1); }
void ir_emit_op_byte(CompileState& cs, uint8_t op, uint8_t b) {
  const uint8_t bytes[] = {op, b};
  put(cs, bytes, 2);
}
void ir_emit_op_2bytes(CompileState& cs, uint8_t op, uint8_t b1, uint8_t b2) {
  const uint8_t bytes[] = {op, b1, b2};
  put(cs, bytes, 3);
}
void ir_emit_word(CompileState& cs, uint16_t w) { put_le(cs, w, 2); }
void ir_emit_op_word(CompileState& cs, uint8_t op, uint16_t w) {
  // Checked for the whole instruction at once, so a full buffer never ends in an opcode without
  // its operand.
  need_room(cs, 3);
  ir_emit_byte(cs, op);
  ir_emit_word(cs, w);
}
void ir_emit_3bytes(CompileState& cs, uint32_t v) { put_le(cs, v & 0xFFFFFF, 3); }
void ir_emit_op_dword(CompileState& cs, uint8_t op, uint32_t v) {
  need_room(cs, 5);
  ir_emit_byte(cs, op);
  put_le(cs, v, 4);
}
void ir_emit_op_double(CompileState& cs, uint8_t op, double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, 8);
  need_room(cs, 9);
  ir_emit_byte(cs, op);
  put_le(cs, bits, 8);
}

void ir_emit_string(CompileState& cs, uint8_t op, std::string_view text) {
  const bool name_form = op == 0x08 || op == 0x18 || op == 0x1B;
  if (name_form && text.size() > 254) compile_error(cs, kErrTextTooLong);
  // With 254 characters the count is 255 and still fits one byte; at 255 characters it would be
  // 256, so the text moves to the 16-bit form.
  if (op == 0x01 && text.size() >= 255) op = 0x02;
  // Four extra bytes cover the larger form: opcode, 16-bit count and NUL.
  need_room(cs, text.size() + 4);
  ir_emit_byte(cs, op);
  if (op == 0x02) {
    ir_emit_word(cs, uint16_t(text.size() + 1));
    put(cs, text.data(), text.size());
    ir_emit_byte(cs, 0);
  } else {
    put_short_text(cs, text);
  }
}

// The view points into the lexer's pool, so it must not be kept beyond a change to that storage.
std::string_view node_text(const CompileState& cs, const ExprNode& node) {
  return std::string_view(cs.lex.pool.data() + node.text_offset, node.text_length);
}

// Literal kinds double as opcodes here, which is why the default case can write the kind itself as
// a complete instruction.
void ir_emit_constant(CompileState& cs, const ExprNode& node) {
  switch (node.kind) {
    case 1:
    case 2:
    case 8: return ir_emit_string(cs, uint8_t(node.kind), node_text(cs, node));
    case 3: return ir_emit_op_word(cs, 0x03, uint16_t(node.short_value));
    case 4: return ir_emit_op_double(cs, 0x04, node.number);
    case 5: return ir_emit_op_dword(cs, 0x05, uint32_t(node.day));
    default: return ir_emit_byte(cs, uint8_t(node.kind));
  }
}

void emit_statement_marker(CompileState& cs, uint8_t op) {
  EmitState& e = cs.emit;
  if (compiler_state().build.compiling && cs.lex.kind == SourceKind::File)
    build_progress_compile(int64_t(cs.lex.line_offset) + cs.lex.counted_length);
  need_room(cs, 8);
  // A marker's length is known only when the next one starts, so it is filled in here. Only low
  // bytes are needed: a start of 1F0h and a request offset of 20Ah give 0Ah - F0h = 1Ah, 26
  // characters.
  if (e.marker >= 0)
    e.code[size_t(e.marker) + 3] = uint8_t(uint8_t(cs.lex.request_offset) - e.code[size_t(e.marker)]);
  ir_emit_byte(cs, op);
  // Taken after the opcode, so marker is the offset of the operands and the length byte sits at
  // marker + 3.
  e.marker = long(e.write);
  ++e.statement_count;
  ir_emit_3bytes(cs, cs.lex.line_offset + cs.lex.column);
  ir_emit_byte(cs, 0);
  ir_emit_3bytes(cs, uint32_t(cs.lex.line_number));
}

// Call it when write stands at the destination and the buffer holding the field is the current
// one. With the field at 10 and write at 30, the distance is 30 - 12 = 18, stored as 12h 00h.
void ir_patch_distance(CompileState& cs, uint16_t at) {
  const size_t distance = cs.emit.write - (size_t(at) + 2);
  cs.emit.code[at] = uint8_t(distance);
  cs.emit.code[size_t(at) + 1] = uint8_t(distance >> 8);
}

void ir_emit_slot_load(CompileState& cs, int slot, const ExprNode& node_in) {
  ExprNode node = node_in;
  const uint8_t type = slot_type_of_node(cs, node);
  need_room(cs, 2);
  // The type takes the low five bits, leaving three for slots 0 to 7. Slot 1 with a short (type 3)
  // gives 23h.
  ir_emit_op_byte(cs, kOpSlotLoad, uint8_t(slot << 5 | type));
  switch (type) {
    case 1:
    case 27: return put_short_text(cs, node_text(cs, node));
    case 2: return put_le(cs, uint32_t(node.day), 4);
    case 3:
    case 24: return put_le(cs, uint16_t(node.short_value), 2);
    case 6: {
      uint64_t bits = 0;
      std::memcpy(&bits, &node.number, 8);
      return put_le(cs, bits, 8);
    }
    default: compile_error(cs, kErrInternalSlotType);
  }
}

bool is_slot_operand(const CompileState& cs, const ExprNode& node) {
  if (fits_slot(node)) return true;
  if (node.kind != kNodeArray && node.kind != kNodeArrayTarget) return false;
  return node.child >= 0 && fits_slot(node_at(cs, node.child));
}

// Returns the operand kind that ir_emit_slot_op expects and advances *slot by the slots used: one
// for a plain operand, two for an element, none when the value is computed by gen_expression.
int ir_load_operand(CompileState& cs, int32_t n, int* slot) {
  const ExprNode node = node_at(cs, n);
  if (fits_slot(node)) {
    ir_emit_slot_load(cs, (*slot)++, node);
    return 1;
  }
  if (is_slot_operand(cs, node)) {
    const ExprNode index = node_at(cs, node.child);
    ir_emit_slot_load(cs, (*slot)++, index);
    ExprNode name = node_at(cs, index.next);
    // Changed on the copy only, so the name loads as type 27 while the tree keeps its own kind.
    name.kind = 8;
    ir_emit_slot_load(cs, (*slot)++, name);
    return 2;
  }
  gen_expression(cs, n);
  return 3;
}

void ir_emit_slot_op(CompileState& cs, int operation, int first_kind, int second_kind) {
  ir_emit_op_byte(cs, kOpSlotOp, uint8_t(operation << 4 | first_kind << 2 | second_kind));
}

// The value is loaded before the target, yet the slot operation names the target first. Assigning
// the short 5 to a one-slot target puts 5 in slot 0 and the target in slot 1, then emits 3Ah 05h.
// Two elements use slots 0 to 3.
void compile_assignment(CompileState& cs, int32_t target, int32_t value) {
  if (is_slot_operand(cs, node_at(cs, target))) {
    int slot = 0;
    const int value_kind = ir_load_operand(cs, value, &slot);
    const int target_kind = ir_load_operand(cs, target, &slot);
    return ir_emit_slot_op(cs, 0, target_kind, value_kind);
  }
  gen_expression(cs, value);
  gen_target(cs, target);
  const uint16_t k = node_at(cs, target).kind;
  // Targets of these kinds end with the code from gen_target; the others need the store opcode
  // after it.
  const bool field_store = (k >= 38 && k <= 45) || (k >= 106 && k <= 108) || k == 118;
  if (!field_store) ir_emit_byte(cs, kOpStoreVar);
}

// Tests the whole tree before a byte is written, because gen_condition cannot switch forms midway.
// One comparison with a computed operand sends the entire condition to gen_expression.
bool condition_is_slot_form(const CompileState& cs, int32_t n) {
  const ExprNode& node = node_at(cs, n);
  if (fits_slot(node)) return true;
  if (node.kind >= kTokGreater && node.kind <= kTokNotEqual) {
    const ExprNode& left = node_at(cs, node.child);
    return is_slot_operand(cs, left) && is_slot_operand(cs, node_at(cs, left.next));
  }
  if (node.kind == kTokAnd || node.kind == kTokOr || node.kind == kTokNot) {
    for (int32_t c = node.child; c >= 0; c = node_at(cs, c).next)
      if (!condition_is_slot_form(cs, c)) return false;
    return true;
  }
  return false;
}

// Must directly follow an ir_emit_op_word, whose operand is then the last two bytes written.
void ir_push_pending(CompileState& cs) {
  if (cs.emit.pending.size() >= kMaxPendingJumps) expr_raise(cs, kErrTokenPoolFull);
  cs.emit.pending.push_back(uint16_t(cs.emit.write - 2));
}

// Entries below base belong to enclosing conditions and stay pending, since their destination is
// not reached yet.
void ir_patch_pending_down_to(CompileState& cs, size_t base) {
  while (cs.emit.pending.size() > base) {
    ir_patch_distance(cs, cs.emit.pending.back());
    cs.emit.pending.pop_back();
  }
}

namespace {

void gen_condition(CompileState& cs, int32_t n) {
  const ExprNode node = node_at(cs, n);
  int slot = 0;
  if (fits_slot(node)) {
    const int kind = ir_load_operand(cs, n, &slot);
    return ir_emit_slot_op(cs, kSlotTruth, kind, 0);
  }
  if (node.kind >= kTokGreater && node.kind <= kTokNotEqual) {
    const int left = ir_load_operand(cs, node.child, &slot);
    const int right = ir_load_operand(cs, node_at(cs, node.child).next, &slot);
    // Subtracting 25 must give operations 1 to 6, so the comparison tokens have to keep the order
    // of the table at the top.
    return ir_emit_slot_op(cs, node.kind - 25, left, right);
  }
  // In a AND b AND c, jumps follow a and b but not c, and both land just after c. A nested group
  // patches its own jumps first, so they land on whatever its parent emits next, such as the NOT
  // byte.
  const size_t base = cs.emit.pending.size();
  for (int32_t c = node.child; c >= 0; c = node_at(cs, c).next) {
    gen_condition(cs, c);
    if (node.kind == kTokNot) {
      ir_emit_byte(cs, kOpCondNot);
    } else if (node_at(cs, c).next >= 0) {
      ir_emit_op_word(cs, node.kind == kTokAnd ? kOpCondAnd : kOpCondOr, 0);
      ir_push_pending(cs);
    }
  }
  ir_patch_pending_down_to(cs, base);
}

}  // namespace

void compile_condition(CompileState& cs, int32_t n) {
  if (!condition_is_slot_form(cs, n)) return gen_expression(cs, n);
  gen_condition(cs, n);
  // Each level removes the jumps it pushed, so an entry left here means the list was not empty on
  // entry or the nesting went wrong.
  if (!cs.emit.pending.empty()) compile_error(cs, kErrInternalPendingJumps);
}

}  // namespace compiler
