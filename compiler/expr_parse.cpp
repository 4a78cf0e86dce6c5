// compiler/expr_parse.cpp: the recursive-descent expression parser. Code
// generation: compiler/expr_gen.cpp.
//
// Precedence, loosest first; binary levels are left-associative:
//   OR  (one node collects every operand of a chain)
//   AND (the same)
//   NOT (an odd count of NOT words wraps the comparison once)
//   > >= < <= = <>
//   + -
//   * /
//   primaries: literals and names, unary minus (folded into number
//   literals), ( ), [field references], built-in calls, calls after a name,
//   array elements
//
// Node kinds: 1-8 literals and names (the token codes), 9 array element,
// 10-21 field values and 38-45, 106-108, 118 field stores (their opcodes),
// 22-34 operators (the token codes), 35 negation, 60 user procedure call, 62
// report summary, 63 report field, 64-242 built-ins (their opcodes; 132 IIF,
// 227 TYPE), 256 operands only, 265 array element as a target. Children run
// first to last; calls keep their arguments last first.
#include <cstring>

#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "vm/expr_opcodes.h"

namespace compiler {

namespace {

// The reference points into the node vector and holds only until the next node_new, which may move
// the vector's storage. Keep the index across calls that parse or add nodes.
ExprNode& at(CompileState& cs, int32_t n) { return cs.emit.nodes[size_t(n)]; }
uint16_t token(const CompileState& cs) { return cs.lex.token; }

// Only tests the current token and does not read past it, so a caller that wants the next token
// must call lex_next_token itself.
void expect(CompileState& cs, uint16_t want, int error) {
  if (token(cs) != want) expr_raise(cs, error);
}

// Copies the lexer's current text place and values, so it has to run before the next
// lex_next_token replaces them.
int32_t node_from_token(CompileState& cs) {
  const LexState& L = cs.lex;
  const int32_t n = node_new(cs, L.token);
  ExprNode& node = at(cs, n);
  node.text_offset = L.text_offset;
  node.text_length = L.text_length;
  node.short_value = L.short_value;
  node.number = L.number;
  node.day = L.day;
  return n;
}

// A text node for the text the lexer last saved (a bracketed name).
int32_t node_from_saved_text(CompileState& cs) {
  const int32_t n = node_new(cs, kTokString);
  at(cs, n).text_offset = cs.lex.text_offset;
  at(cs, n).text_length = cs.lex.text_length;
  return n;
}

int32_t binary(CompileState& cs, uint16_t kind, int32_t left, int32_t right) {
  const int32_t n = node_new(cs, kind);
  node_append_child(cs, n, left);
  node_append_child(cs, n, right);
  return n;
}

int32_t parse_primary(CompileState& cs);

// A left-associative level of two operators; the token after the operator
// is read as inside an expression (a number there is never a word).
int32_t parse_binary(CompileState& cs, uint16_t op1, uint16_t op2, int32_t (*operand)(CompileState&)) {
  int32_t left = operand(cs);
  while (token(cs) == op1 || token(cs) == op2) {
    const uint16_t op = token(cs);
    cs.lex.inside_expression = true;
    lex_next_token(cs);
    cs.lex.inside_expression = false;
    // The tree so far becomes the left child of the new operator: 8 - 3 - 2 is built as (8 - 3) -
    // 2, giving 3.
    left = binary(cs, op, left, operand(cs));
  }
  return left;
}

int32_t parse_product(CompileState& cs) { return parse_binary(cs, kTokTimes, kTokDivide, parse_primary); }
int32_t parse_sum(CompileState& cs) { return parse_binary(cs, kTokPlus, kTokMinus, parse_product); }

int32_t parse_comparison(CompileState& cs) {
  int32_t left = parse_sum(cs);
  // Relies on the six comparison token codes being consecutive. A chain such as a < b < c is
  // accepted and groups as (a < b) < c.
  while (token(cs) >= kTokGreater && token(cs) <= kTokNotEqual) {
    const uint16_t op = token(cs);
    cs.lex.operator_seen = true;
    lex_next_token(cs);
    left = binary(cs, op, left, parse_sum(cs));
  }
  return left;
}

int32_t parse_not(CompileState& cs) {
  int count = 0;
  while (token(cs) == kTokNot) {
    ++count;
    cs.lex.operator_seen = true;
    lex_next_token(cs);
  }
  const int32_t operand = parse_comparison(cs);
  // An even count adds no node at all, so NOT NOT x yields the tree of x itself. The operand is a
  // whole comparison: NOT a = b negates a = b.
  if (count % 2 == 0) return operand;
  const int32_t n = node_new(cs, kTokNot);
  node_append_child(cs, n, operand);
  return n;
}

// One node collects a whole chain of AND (or OR) operands.
int32_t parse_chain(CompileState& cs, uint16_t op, int32_t (*operand)(CompileState&)) {
  const int32_t first = operand(cs);
  // A lone operand passes through without a chain node. For a AND b AND c one node gets three
  // children, from which gen_node writes two jumps that share one target.
  if (token(cs) != op) return first;
  const int32_t n = node_new(cs, op);
  node_append_child(cs, n, first);
  while (token(cs) == op) {
    cs.lex.operator_seen = true;
    lex_next_token(cs);
    node_append_child(cs, n, operand(cs));
  }
  return n;
}

int32_t parse_and(CompileState& cs) { return parse_chain(cs, kTokAnd, parse_not); }

// Arguments after "(" up to ")", each made the first child.
void parse_call_arguments(CompileState& cs, int maximum, int minimum, int32_t node) {
  // On entry the current token is "(". The count raised here is lowered only on the normal way
  // out; on an error expr_raise sets it to zero.
  ++cs.emit.in_formula;
  lex_next_token(cs);
  int count = 0;
  if (token(cs) != kTokClose) {
    for (;;) {
      // Prepending leaves the last argument first. For IIF, gen_node depends on this: it takes the
      // first child as the false value, the next as the true value and the third as the condition.
      node_prepend_child(cs, node, parse_expression(cs, 0));
      ++count;
      // At the maximum the loop stops on the comma without reading it, so one argument too many is
      // reported by the check for ")" as error 78.
      if (token(cs) != kTokComma || count >= maximum) break;
      lex_next_token(cs);
    }
  }
  if (count < minimum) expr_raise(cs, kErrTooFewArguments, std::to_string(minimum));
  expect(cs, kTokClose, kErrCloseMissing);
  lex_next_token(cs);
  --cs.emit.in_formula;
}

int32_t parse_builtin_call(CompileState& cs, uint16_t opcode) {
  const uint8_t attrs = vm::expr_opcode_attrs(uint8_t(opcode));
  int minimum = attrs, maximum = attrs;
  // With bit 7 set, the low three bits are the minimum and the next four the maximum, 0 there
  // meaning 99. For example 91h allows 1 to 2 arguments. With bit 7 clear the byte itself is the
  // exact count.
  if (attrs & 0x80) {
    minimum = attrs & 0x07;
    maximum = (attrs >> 3) & 0x0F;
    if (maximum == 0) maximum = 99;
  }
  const int32_t n = node_new(cs, opcode);
  lex_next_token(cs);
  expect(cs, kTokOpen, kErrOpenMissing);
  parse_call_arguments(cs, maximum, minimum, n);
  return n;
}

int32_t parse_summary_operator(CompileState& cs, int32_t name) {
  static constexpr const char* kSummaries[] = {"AVERAGE", "SUM", "COUNT", "HIGH", "LOW"};
  const std::string_view word = node_text(cs, at(cs, name));
  bool known = false;
  for (const char* s : kSummaries) known = known || word == s;
  if (!known) expr_raise(cs, kErrCallNotAllowed);
  const int32_t n = node_new(cs, kNodeSummary);
  // The operator is known to the generated code by this number alone; gen_node writes it as the
  // byte after 3Eh.
  at(cs, n).short_value = int16_t(cs.emit.summary_sequence++);
  ++cs.emit.in_formula;
  lex_next_token(cs);
  if (token(cs) == kTokClose) expr_raise(cs, 1051);
  // The argument is parsed to check its syntax and move past it, but its tree is not attached to
  // the summary node, so no code comes from it here.
  parse_expression(cs, 0);
  if (token(cs) == kTokComma) {
    // The first read steps onto the token after the comma, the second past it. What follows the
    // comma is therefore a single token, and ")" must come next.
    lex_next_token(cs);
    lex_next_token(cs);
  }
  if (token(cs) != kTokClose) expr_raise(cs, 1052);
  --cs.emit.in_formula;
  lex_next_token(cs);
  return n;
}

int32_t parse_call_after_name(CompileState& cs, int32_t name) {
  if (cs.emit.setting == ExprSetting::ReportFormula) return parse_summary_operator(cs, name);
  if (cs.emit.setting == ExprSetting::CalcField) expr_raise(cs, kErrCallNotAllowed);
  const int32_t n = node_new(cs, kNodeCall);
  // The name goes in first and the arguments are prepended before it, so it stays the last child.
  // gen_node recognises the procedure name by that place.
  node_append_child(cs, n, name);
  parse_call_arguments(cs, 99, 0, n);
  return n;
}

int32_t parse_report_field(CompileState& cs) {
  if (lex_bracket_name(cs, 2) != 2) expr_raise(cs, 1050);
  const std::string name(lex_token_text(cs));
  int number = 0;
  // "#" takes number 0 without a lookup. A name that is not found, or a missing lookup function,
  // gives -1: the message is shown and parsing goes on with that number.
  if (name != "#") {
    number = cs.emit.field_number_by_name ? cs.emit.field_number_by_name(name) : -1;
    if (number < 0) compiler_show(kMsgNoSuchReportField, name);
  }
  const int32_t n = node_new(cs, kNodeReportField);
  at(cs, n).short_value = int16_t(number);
  ++cs.lex.pos;
  lex_next_token(cs);
  return n;
}

int32_t parse_primary(CompileState& cs) {
  const uint16_t t = token(cs);
  if (t >= kTokString && t <= kTokWord) {
    const int32_t n = node_from_token(cs);
    // The line is kept before reading on, because "(" or "[" belongs to the name only when it
    // stands on the same line. On a later line it is left as the current token for the caller.
    const int line = cs.lex.token_line;
    lex_next_token(cs);
    if (t == kTokWord && cs.lex.token_line == line) {
      if (token(cs) == kTokOpen) return parse_call_after_name(cs, n);
      if (token(cs) == kTokBracketOpen) return parse_array_element(cs, n, false);
    }
    return n;
  }
  if (t == kTokMinus) {
    cs.lex.inside_expression = true;
    lex_next_token(cs);
    cs.lex.inside_expression = false;
    // The operand is a primary, so minus binds tighter than * and /: -a * b is (-a) * b.
    // Parentheses leave no node, so -(5) folds to the literal -5 just as -5 does.
    const int32_t operand = parse_primary(cs);
    ExprNode& o = at(cs, operand);
    if (o.kind == kTokNumber) {
      o.number = -o.number;
      return operand;
    }
    if (o.kind == kTokShort) {
      o.short_value = int16_t(-o.short_value);
      return operand;
    }
    const int32_t n = node_new(cs, kNodeNegate);
    node_append_child(cs, n, operand);
    return n;
  }
  if (t == kTokOpen) {
    const int32_t n = parse_expression(cs, 1);
    expect(cs, kTokClose, kErrCloseMissing);
    lex_next_token(cs);
    return n;
  }
  if (t == kTokBracketOpen)
    return cs.emit.setting == ExprSetting::ReportFormula ? parse_report_field(cs) : parse_field_reference(cs, 1);
  if (t >= kTokFirstBuiltin && t <= 242) {
    // Attribute byte 0 means no arguments, yet the empty pair of parentheses is still required.
    if (vm::expr_opcode_attrs(uint8_t(t)) != 0) return parse_builtin_call(cs, t);
    const int32_t n = node_new(cs, t);
    lex_next_token(cs);
    expect(cs, kTokOpen, kErrOpenMissing);
    lex_next_token(cs);
    expect(cs, kTokClose, kErrCloseMissing);
    lex_next_token(cs);
    return n;
  }
  expr_raise(cs, kErrOperandExpected);
}

// The twelve shapes in order: [], [#], [field], [table->], [table->field],
// [table->#], [table(n)->], [table(n)->field], [table(n)->#], [table(Q)->],
// [table(Q)->field], [table(Q)->#]. The value kind is 10 + shape.
constexpr uint16_t kStoreKinds[12] = {38, 106, 39, 40, 41, 107, 42, 43, 108, 44, 45, 118};
// The order matches kStoreKinds and the value kinds from 10 up, because the shape is used both as
// index and as offset.
enum Shape { kEmpty, kHash, kField, kTable, kTableField, kTableHash };
constexpr int kWithImage = 6 - kTable;  // shapes 6-8 are 3-5 with an image number
constexpr int kWithQ = 9 - kTable;      // shapes 9-11 with Q

char scan_char(CompileState& cs) {
  lex_skip_blanks(cs);
  // The source is read by character here, not by token. In a memory text the position may stand at
  // the end, where c_str() gives a zero character that matches none of the tested ones.
  return cs.lex.kind == SourceKind::Memory ? cs.lex.memory.c_str()[cs.lex.pos] : cs.lex.line[cs.lex.pos];
}

// "#" then "]", after blanks: the "#" is consumed.
bool take_hash(CompileState& cs) {
  if (scan_char(cs) != '#') return false;
  const size_t save = cs.lex.pos;
  ++cs.lex.pos;
  if (scan_char(cs) == ']') return true;
  // A "#" not directly closed by "]" may begin a name, so the position goes back and the caller
  // reads it as one.
  cs.lex.pos = save;
  return false;
}

}  // namespace

int32_t parse_field_reference(CompileState& cs, int value_form) {
  int shape = -1;
  int32_t field = -1, image = -1, table = -1;
  // Entered with "[" as the current token and the position just behind it. No further token may
  // have been read, since the brackets' contents are scanned from that position.
  if (scan_char(cs) == ']') {
    shape = kEmpty;
  } else if (take_hash(cs)) {
    shape = kHash;
  } else if (lex_bracket_name(cs, 1) == 2) {
    shape = kField;
    field = node_from_saved_text(cs);
  } else {
    // The node is made at once because the next name or token read replaces the saved text place.
    table = node_from_saved_text(cs);
    int offset = 0;
    if (scan_char(cs) == '(') {
      ++cs.lex.pos;
      cs.lex.inside_expression = true;
      lex_next_token(cs);
      cs.lex.inside_expression = false;
      if (token(cs) == kTokShort && cs.lex.short_value >= 1) {
        image = node_from_token(cs);
        offset = kWithImage;
      } else if (token(cs) == kTokWord && lex_token_text(cs) == "Q") {
        // Q adds no child node; only the shape, and through it the opcode, records it.
        offset = kWithQ;
      } else {
        expr_raise(cs, kErrImageNumber);
      }
      lex_next_token(cs);
      expect(cs, kTokClose, kErrCloseMissing);
      lex_next_token(cs);
      // The arrow is checked but no token is read after it, so the scan below starts right behind
      // it at the field name, "#" or "]".
      expect(cs, kTokArrow, kErrArrowMissing);
    } else {
      cs.lex.pos += 2;  // "->"
    }
    if (scan_char(cs) == ']') {
      shape = kTable + offset;
    } else if (take_hash(cs)) {
      shape = kTableHash + offset;
    } else {
      if (lex_bracket_name(cs, 2) != 2) expr_raise(cs, kErrFieldReference);
      field = node_from_saved_text(cs);
      shape = kTableField + offset;
    }
  }
  if (scan_char(cs) != ']') expr_raise(cs, kErrFieldReference);
  ++cs.lex.pos;
  // Example: [table(3)->field] has shape 4 + 3 = 7, which is value kind 17 or store kind 43.
  const int32_t n = node_new(cs, value_form ? uint16_t(10 + shape) : kStoreKinds[shape]);
  // This child order is fixed: expr_type_of_field walks the list expecting field, image number,
  // table, with absent ones left out.
  for (int32_t c : {field, image, table})
    if (c >= 0) node_append_child(cs, n, c);
  lex_next_token(cs);
  return n;
}

int32_t parse_array_element(CompileState& cs, int32_t name, bool as_target) {
  cs.lex.operator_seen = true;
  const int32_t n = node_new(cs, as_target ? kNodeArrayTarget : kNodeArray);
  node_append_child(cs, n, name);
  // The index ends up before the name, the order in which gen_computed_element looks for them.
  node_prepend_child(cs, n, parse_expression(cs, 1));
  expect(cs, kTokBracketClose, kErrBracketMissing);
  lex_next_token(cs);
  return n;
}

// Pass read_first as 0 when the current token already begins the expression, 1 when it is still
// the token before. On return the current token is the first one that does not belong to the
// expression, and the caller checks it.
int32_t parse_expression(CompileState& cs, int read_first) {
  if (read_first) lex_next_token(cs);
  cs.lex.argument_kind = 1;
  return parse_chain(cs, kTokOr, parse_and);
}

int32_t parse_expression_fresh(CompileState& cs, int read_first) {
  // Only a top-level expression clears these flags. Nested ones go through parse_expression, so an
  // operator_seen set by an outer level survives them.
  cs.lex.operator_seen = false;
  cs.lex.inside_expression = false;
  return parse_expression(cs, read_first);
}

int32_t node_new(CompileState& cs, uint16_t kind) {
  if (cs.emit.nodes.size() >= kMaxNodes) expr_raise(cs, kErrTokenPoolFull);
  ExprNode node;
  node.kind = kind;
  cs.emit.nodes.push_back(node);
  return int32_t(cs.emit.nodes.size() - 1);
}

void node_append_child(CompileState& cs, int32_t parent, int32_t child) {
  // The link points into the node vector, which is sound because no node is added during the walk.
  // The child must not already be in another list.
  int32_t* link = &at(cs, parent).child;
  while (*link >= 0) link = &at(cs, *link).next;
  *link = child;
}

void node_prepend_child(CompileState& cs, int32_t parent, int32_t child) {
  // The child's own next is overwritten, so it must be a single node and not the head of a list.
  at(cs, child).next = at(cs, parent).child;
  at(cs, parent).child = child;
}

void expr_statement_reset(CompileState& cs) {
  // Nodes hold offsets into the text pool, so both are emptied together. Node indexes from the
  // previous statement are invalid afterwards.
  cs.emit.nodes.clear();
  lex_pool_reset(cs);
}

void expr_raise(CompileState& cs, int n, std::string_view text) {
  // The error unwinds past the matching decrements, so the count of open argument lists is cleared
  // here.
  cs.emit.in_formula = 0;
  compile_error(cs, n, text);
}

}  // namespace compiler
