// compiler/expr_gen.cpp: expression trees into bytecode. Node kinds: atop
// compiler/expr_parse.cpp; the value forms: atop compiler/emit.cpp.
//
// Inside statement code an expression that needs computing is wrapped:
//   16h, u16 length (counting itself, the code and the 3Dh), postfix code, 3Dh
// Literals, names, field value forms and array elements with a literal index
// go without the wrapper. A calculated field or report formula is plain
// expression code ended by one 3Dh.
// Postfix code: operands first, then the operator's opcode (the node kind);
// AND/OR put 20h/21h with a distance to the chain's end after every operand
// but the last; IIF is condition, 84h d, value if true, 3Bh d, value if
// false; a user call is 3Ch, count, u16 procedure reference; a built-in with
// attribute bit 7 carries its argument count.
#include <algorithm>

#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "vm/expr_opcodes.h"

namespace compiler {

namespace {

constexpr uint8_t kOpFuneval = 0x16;
constexpr uint8_t kOpToArray = 0x09;
constexpr uint8_t kOpAndJump = 0x20;
constexpr uint8_t kOpOrJump = 0x21;
constexpr uint8_t kOpJump = 0x3B;
constexpr uint8_t kOpCall = 0x3C;
constexpr uint8_t kOpEnd = 0x3D;
constexpr uint8_t kOpSummary = 0x3E;
constexpr uint8_t kOpReportField = 0x3F;
constexpr uint8_t kOpCondJump = 0x84;
constexpr uint8_t kOpType = 0xE3;

const ExprNode& node_at(const CompileState& cs, int32_t n) { return cs.emit.nodes[size_t(n)]; }
bool is_array(uint16_t kind) { return kind == kNodeArray || kind == kNodeArrayTarget; }
bool is_field_value(uint16_t kind) { return kind >= 10 && kind <= 21; }

// An array element whose index needs computing: the index, the name, 09h.
bool gen_computed_element(CompileState& cs, int32_t n) {
  const ExprNode& node = node_at(cs, n);
  if (!is_array(node.kind) || node_is_literal(node_at(cs, node.child).kind)) return false;
  const int32_t index = node.child;
  const int32_t name = node_at(cs, index).next;
  gen_expression(cs, index);
  ir_emit_string(cs, 0x08, node_text(cs, node_at(cs, name)));
  ir_emit_byte(cs, kOpToArray);
  return true;
}

// TYPE of a field reference: field name, image number and table name, an
// empty text or -1 standing for the absent ones, then E3h with the form.
void expr_type_of_field(CompileState& cs, const ExprNode& field_form) {
  const int shape = field_form.kind - 10;
  const bool has_field = shape == 2 || shape == 4 || shape == 7 || shape == 10;
  const bool has_image = shape >= 6 && shape <= 8;
  const bool has_table = shape >= 3;
  int32_t c = field_form.child;
  auto take = [&](bool present, auto emit_absent) {
    if (!present) return emit_absent();
    ir_emit_constant(cs, node_at(cs, c));
    c = node_at(cs, c).next;
  };
  take(has_field, [&] { ir_emit_string(cs, 0x01, ""); });
  take(has_image, [&] { ir_emit_op_word(cs, 0x03, 0xFFFF); });
  take(has_table, [&] { ir_emit_string(cs, 0x01, ""); });
  ir_emit_op_byte(cs, kOpType, uint8_t(field_form.kind));
}

}  // namespace

uint16_t procedure_reference(CompileState& cs, std::string_view name) {
  EmitState& e = cs.emit;
  if (cs.lex.kind == SourceKind::Memory) {
    const int number = e.procedure_number ? e.procedure_number(name) : -1;
    if (number < 0) {
      compiler_show(kMsgProcedureMissing, name);
      expr_raise(cs, kErrNoSuchProcedure, name);
    }
    return uint16_t(number);
  }
  const auto it = std::find(e.called.begin(), e.called.end(), name);
  if (it != e.called.end()) return uint16_t(it - e.called.begin());
  e.called.emplace_back(name);
  e.called_line.push_back(cs.lex.line_number - 1);
  return uint16_t(e.called.size() - 1);
}

void gen_node(CompileState& cs, int32_t n) {
  const ExprNode node = node_at(cs, n);
  const uint16_t k = node.kind;
  if (k == kTokAnd || k == kTokOr) {
    const size_t base = cs.emit.pending.size();
    for (int32_t c = node.child; c >= 0; c = node_at(cs, c).next) {
      gen_node(cs, c);
      if (node_at(cs, c).next < 0) break;
      ir_emit_op_word(cs, k == kTokAnd ? kOpAndJump : kOpOrJump, 0);
      ir_push_pending(cs);
    }
    return ir_patch_pending_down_to(cs, base);
  }
  if (k == kNodeIif) {
    const int32_t if_false = node.child;
    const int32_t if_true = node_at(cs, if_false).next;
    const int32_t condition = node_at(cs, if_true).next;
    const size_t base = cs.emit.pending.size();
    gen_node(cs, condition);
    ir_emit_op_word(cs, kOpCondJump, 0);
    ir_push_pending(cs);
    gen_node(cs, if_true);
    ir_emit_op_word(cs, kOpJump, 0);
    ir_push_pending(cs);
    ir_patch_distance(cs, cs.emit.pending[base]);
    cs.emit.pending.erase(cs.emit.pending.begin() + long(base));
    gen_node(cs, if_false);
    return ir_patch_pending_down_to(cs, base);
  }
  if (k == kNodeSummary || k == kNodeReportField) {
    return ir_emit_op_byte(cs, k == kNodeSummary ? kOpSummary : kOpReportField, uint8_t(node.short_value));
  }
  if (node_is_literal(k)) return ir_emit_constant(cs, node);
  if (k == kNodeType && is_field_value(node_at(cs, node.child).kind) && node_at(cs, node.child).kind != 11)
    return expr_type_of_field(cs, node_at(cs, node.child));
  int count = 0;
  int32_t name = -1;
  for (int32_t c = node.child; c >= 0; c = node_at(cs, c).next) {
    if (k == kNodeCall && node_at(cs, c).next < 0) {
      name = c;
      break;
    }
    gen_node(cs, c);
    ++count;
  }
  if (k == kNodeCall) {
    const uint16_t ref = procedure_reference(cs, node_text(cs, node_at(cs, name)));
    ir_emit_op_byte(cs, kOpCall, uint8_t(count));
    return ir_emit_word(cs, ref);
  }
  if (k == kNodeType) return ir_emit_op_byte(cs, kOpType, 0);
  if (k >= kTokFirstBuiltin && k <= 242) {
    if (vm::expr_opcode_attrs(uint8_t(k)) & vm::kAttrVariable) return ir_emit_op_byte(cs, uint8_t(k), uint8_t(count));
    return ir_emit_byte(cs, uint8_t(k));
  }
  if (k == kNodeArrayTarget) return ir_emit_byte(cs, kOpToArray);
  if (k == kNodeOperands) return;
  ir_emit_byte(cs, uint8_t(k));
}

void gen_expression(CompileState& cs, int32_t n) {
  if (cs.emit.setting != ExprSetting::Script) {
    gen_node(cs, n);
    ir_emit_byte(cs, kOpEnd);
  } else if (!gen_computed_element(cs, n)) {
    const ExprNode& node = node_at(cs, n);
    if (node_is_literal(node.kind)) {
      ir_emit_constant(cs, node);
    } else if (is_field_value(node.kind) || node.kind == kNodeArrayTarget) {
      gen_node(cs, n);  // the children's value forms, then the form's opcode (09h for a target)
    } else {
      ir_emit_op_word(cs, kOpFuneval, 0);
      const size_t length_at = cs.emit.write - 2;
      gen_node(cs, n);
      ir_emit_byte(cs, kOpEnd);
      const size_t length = cs.emit.write - length_at;
      cs.emit.code[length_at] = uint8_t(length);
      cs.emit.code[length_at + 1] = uint8_t(length >> 8);
    }
  }
  if (!cs.emit.pending.empty()) compile_error(cs, kErrInternalPendingJumps);
  cs.lex.operator_seen = false;
}

void gen_target(CompileState& cs, int32_t n) {
  if (!gen_computed_element(cs, n)) gen_node(cs, n);
}

void compile_expression(CompileState& cs, int read_first) {
  const int32_t n = parse_expression_fresh(cs, read_first);
  gen_expression(cs, n);
}

}  // namespace compiler
