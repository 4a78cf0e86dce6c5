// compiler/statement_ext.cpp: the handlers of statement table entries 61
// to 100, reached through the sub-dispatch entries 59 and 60 (the keyword
// record's opcode picks the entry). Most write the extension prefix FFh, an
// extension number and its flag or count bytes (the interpreter's extension
// rows: vm/stmt_half.cpp).
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/statement.h"
#include "compiler/statement_internal.h"

namespace compiler {

namespace {

// Compiles one statement per handler: the handler reads words and expressions from the lexer,
// generates the operand code and then writes the instruction bytes, so operands come before the
// instruction that uses them. A handler is entered with its keyword as the current token and
// leaves the token after the statement current for the statement loop. Operands gathered in an
// OperandList stand in source order and are generated last first. Flag, form and count bytes tell
// the interpreter which optional words were present, so their values must stay in step with its
// extension rows.
constexpr int kErrMenuKeyColon = 633;
constexpr int kErrMenuKeysMany = 634;
constexpr int kErrHighlightNeedsWord = 641;
constexpr int kErrTableInfoOperands = 1053;
// The pair count shares its byte with the 80h reset bit of stmt_menu_keys, which leaves it seven
// bits: 127 is 7Fh.
constexpr int kMaxMenuKeyPairs = 127;
// 1000 is 03E8h, clear of the 4000h and 8000h bits that stmt_trap_keys adds to the count in the
// same word.
constexpr int kMaxTrapKeys = 1000;

uint16_t token(const CompileState& cs) { return cs.lex.token; }

void ext_bytes(CompileState& cs, uint8_t ext, std::initializer_list<uint8_t> bytes) {
  emit_extension(cs, ext);
  for (uint8_t b : bytes) ir_emit_byte(cs, b);
}

void finish(CompileState& cs, const OperandList& ops, uint8_t ext, std::initializer_list<uint8_t> bytes) {
  gen_operands_reversed(cs, ops);
  ext_bytes(cs, ext, bytes);
}

// A list of names of one-byte count.
int parse_count_list(CompileState& cs, int read_first, OperandList* ops, int kind) {
  // A list of type 3 refuses to be empty (error 64). The limit passed is 257, so a count of 256
  // can come back and be refused with 630 instead of wrapping to 0 in the byte.
  const int n = parse_expression_list(cs, read_first, 3, kind, ops, 0, kMaxByteCount + 2);
  if (n > kMaxByteCount) compile_error(cs, kErrTooManyOperands);
  return n;
}

// Tests without consuming, unlike take_word, so a caller that gets true must read the next token
// itself.
bool field_word(CompileState& cs, int word) {
  return token_is_reserved_word(cs, word) || token(cs) == kBuiltinFieldToken;
}

}  // namespace

// The source order is DEFAULT, KEYTO, TO; the code comes out reversed: target, key variable,
// default. -1 marks an absent part, and both options together give flags 3. KEYTO before DEFAULT
// ends in error 58, because DEFAULT then stands where TO must be.
void stmt_menu_choice(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  int32_t def = -1, key = -1;
  if (take_word(cs, w::kDefault)) {
    flags |= 2;
    def = parse_expression(cs, 0);
  }
  if (take_word(cs, w::kKeyTo)) {
    flags |= 1;
    key = parse_variable_operand(cs, 0, 0);
  }
  expect_word(cs, w::kTo);
  gen_target(cs, parse_variable_operand(cs, 0, 0));
  if (key >= 0) gen_target(cs, key);
  if (def >= 0) gen_expression(cs, def);
  ext_bytes(cs, 0x00, {flags});
}

void stmt_ext3_to_variable(CompileState& cs) {
  lex_next_token(cs);
  expect_word(cs, w::kTo);
  gen_target(cs, parse_variable_operand(cs, 0, 0));
  ext_bytes(cs, 0x03, {0});
}

// The variable goes through gen_target here as well, so the byte 1 instead of 0 is what tells this
// form from the TO form.
void stmt_ext3_from_variable(CompileState& cs) {
  lex_next_token(cs);
  expect_word(cs, w::kFrom);
  gen_target(cs, parse_variable_operand(cs, 0, 0));
  ext_bytes(cs, 0x03, {1});
}

void stmt_ext3_to_value(CompileState& cs) {
  lex_next_token(cs);
  expect_word(cs, w::kTo);
  gen_expression(cs, parse_expression(cs, 0));
  ext_bytes(cs, 0x03, {2});
}

// With no operands to parse, the bytes are written at once; the read afterwards steps off the
// keyword.
void stmt_ext3_plain3(CompileState& cs) {
  ext_bytes(cs, 0x03, {3});
  lex_next_token(cs);
}

void stmt_ext3_plain4(CompileState& cs) {
  ext_bytes(cs, 0x03, {4});
  lex_next_token(cs);
}

void stmt_prompt(CompileState& cs) {
  lex_next_token(cs);
  OperandList ops;
  // The line test keeps a bare keyword from swallowing the next line: in PROMPT followed by a line
  // starting with a variable name, that name is no keyword, but its line differs, so the count is
  // 0.
  if (cs.lex.token_line == cs.stmt.statement_line && !token_is_end_or_keyword(cs)) {
    ops.push_back(parse_expression(cs, 0));
    if (token(cs) == kTokComma) ops.push_back(parse_expression(cs, 1));
  }
  finish(cs, ops, 0x08, {uint8_t(ops.size())});
}

void stmt_readlib(CompileState& cs) {
  OperandList ops{parse_expression(cs, 1)};
  // The word is accepted and leaves no trace in the code.
  take_word(cs, w::kImmediate);
  // The flag 1 means that the first token has already been read, the reverse of parse_expression's
  // 1. The count n leaves out the leading expression, although both are generated from ops.
  const int n = parse_expression_list(cs, 1, 0, 1, &ops, 0, 500);
  if (n > kMaxByteCount) compile_error(cs, kErrTooManyOperands);
  gen_operands_reversed(cs, ops);
  ir_emit_op_2bytes(cs, 0x22, 5, uint8_t(n));
}

void stmt_calc_error(CompileState& cs) {
  lex_next_token(cs);
  const int on = parse_on_off(cs);
  gen_expression(cs, parse_expression(cs, 0));
  ext_bytes(cs, 0x0A, {uint8_t(on)});
}

void stmt_palette(CompileState& cs) {
  lex_next_token(cs);
  if (take_word(cs, w::kFrom)) {
    gen_node(cs, parse_variable_operand(cs, 0, 0));
    return ext_bytes(cs, 0x0B, {1});
  }
  expect_word(cs, w::kDefault);
  ext_bytes(cs, 0x0B, {0});
}

void stmt_trap_keys(CompileState& cs) {
  lex_next_token(cs);
  uint16_t bits = 0;
  if (take_word(cs, w::kTrap)) bits |= 0x4000;
  if (take_word(cs, w::kClear)) bits |= 0x8000;
  OperandList ops;
  const int n = parse_expression_list(cs, 1, 0, 1, &ops, 0, kMaxTrapKeys);
  gen_operands_reversed(cs, ops);
  emit_extension(cs, 0x0C);
  // A word holds count and bits together: three keys with TRAP and CLEAR give C003h.
  ir_emit_word(cs, uint16_t(n + bits));
}

// The form byte also fixes the number of operands, since no count is written: three for forms 3,
// 5, 9 and 10, two for the others. A new variant with other operands therefore needs a form of its
// own.
void stmt_table_info(CompileState& cs) {
  OperandList ops{parse_expression(cs, 1)};
  int form = -1;
  if (take_word(cs, w::kTo)) {
    form = 0;
  } else if (field_word(cs, w::kFields)) {
    lex_next_token(cs);
    expect_word(cs, w::kTo);
    form = take_word(cs, w::kDynarray) ? 1 : 2;
  } else if (take_word(cs, w::kStructure)) {
    form = 4;
  } else if (take_word(cs, w::kUsing)) {
    form = 5;
    ops.push_back(parse_expression(cs, 0));
  } else if (take_word(cs, w::kIndexes)) {
    form = 6;
  } else if (take_word(cs, w::kFamily)) {
    form = 7;
  } else if (take_word(cs, w::kKeys)) {
    form = 8;
    if (!token_is_reserved_word(cs, w::kTo)) {
      form = 9;
      ops.push_back(parse_expression(cs, 0));
    }
  } else if (take_word(cs, w::kForms)) {
    form = 10;
    ops.push_back(parse_expression(cs, 0));
  } else {
    error_naming_word(cs, kErrWordMissing, w::kTo);
  }
  // Forms 0 to 2 have taken TO in their branches, because what follows it decides the form; the
  // others still have it ahead.
  if (form >= 4) expect_word(cs, w::kTo);
  ops.push_back(parse_variable_operand(cs, 0, 0));
  // FIELDS TO a, b starts as form 2 and becomes form 3 here; after DYNARRAY a comma is left
  // unread.
  if (form == 2 && token(cs) == kTokComma) {
    form = 3;
    ops.push_back(parse_variable_operand(cs, 1, 0));
  }
  if (ops.size() > 4) compile_error(cs, kErrTableInfoOperands);
  finish(cs, ops, 0x0D, {uint8_t(form)});
}

void stmt_assign(CompileState& cs) {
  lex_next_token(cs);
  OperandList ops;
  uint8_t mode = 0;
  if (take_word(cs, w::kNamed)) {
    ops.push_back(parse_expression(cs, 0));
    expect_word(cs, w::kAs);
    ops.push_back(parse_expression(cs, 0));
    mode = 2;
  } else if (take_word(cs, w::kDynarray)) {
    ops.push_back(parse_expression(cs, 0));
    mode = 3;
  } else {
    ops.push_back(parse_expression(cs, 0));
    if (take_word_operand(cs, w::kUsing, &ops)) mode = 1;
    // FROM is optional: its absence changes neither the mode nor the operands.
    take_word(cs, w::kFrom);
    ops.push_back(parse_expression(cs, 0));
  }
  finish(cs, ops, 0x0E, {mode});
}

void stmt_menu_keys(CompileState& cs) {
  lex_next_token(cs);
  const uint8_t reset = take_word(cs, w::kReset) ? 0x80 : 0;
  OperandList ops;
  const int pairs = parse_pairs(cs, &ops, 0, kMaxMenuKeyPairs, kErrMenuKeyColon, kErrMenuKeysMany);
  finish(cs, ops, 0x0F, {uint8_t(pairs | reset)});
}

void stmt_menu_keys_reset(CompileState& cs) {
  lex_next_token(cs);
  const uint8_t reset = take_word(cs, w::kReset) ? 0x80 : 0;
  ext_bytes(cs, 0x0F, {reset});
}

void stmt_table_action(CompileState& cs) {
  lex_next_token(cs);
  const uint8_t nowait = take_word(cs, w::kNoWait) ? 1 : 0;
  // Each item of the comma list gets its own instruction, with the NOWAIT flag read once before
  // the list. The first item's token is already current; later ones are read past the comma.
  for (bool first = true;; first = false) {
    gen_expression(cs, parse_expression(cs, first ? 0 : 1));
    ext_bytes(cs, 0x11, {nowait});
    if (token(cs) != kTokComma) break;
  }
}

// The key word follows the last item once, not each item; -112 is written as FF90h.
void stmt_table_action_keyed(CompileState& cs) {
  stmt_table_action(cs);
  // Then the desktop gets the key that finishes the action.
  ir_emit_op_word(cs, 0x1A, uint16_t(-112));
}

void stmt_file_read(CompileState& cs) {
  lex_next_token(cs);
  uint8_t bits = 0;
  while (take_word(cs, w::kBinary)) bits |= 1;
  const int32_t file = parse_expression(cs, 0);
  expect_word(cs, w::kTo);
  gen_target(cs, parse_variable_operand(cs, 0, 0));
  // The file was parsed first but is generated after the target, the same last-first order that
  // finish gives.
  gen_expression(cs, file);
  ext_bytes(cs, 0x14, {bits});
}

void stmt_file_write(CompileState& cs) {
  lex_next_token(cs);
  uint8_t bits = 0;
  // BINARY and APPEND may come in either order or be repeated, since each just sets its bit; both
  // give 3.
  for (;;) {
    if (take_word(cs, w::kBinary))
      bits |= 1;
    else if (take_word(cs, w::kAppend))
      bits |= 2;
    else
      break;
  }
  const int32_t file = parse_expression(cs, 0);
  expect_word(cs, w::kFrom);
  gen_expression(cs, parse_expression(cs, 0));
  gen_expression(cs, file);
  ext_bytes(cs, 0x15, {bits});
}

void stmt_copy_to_array(CompileState& cs) {
  OperandList ops{parse_expression(cs, 1)};
  const int n = parse_expression_list(cs, 1, 3, 1, &ops, 0, kMaxByteCount + 1);
  // Here 254 is the highest count accepted; the limit of 256 lets 255 come back to be refused.
  if (n > kMaxByteCount - 1) compile_error(cs, kErrTooManyOperands);
  expect_word(cs, w::kTo);
  const uint8_t dyn = take_word(cs, w::kDynarray) ? 1 : 0;
  ops.push_back(parse_variable_name(cs, 0));
  finish(cs, ops, 0x16, {dyn, uint8_t(n)});
}

void stmt_keys_disable(CompileState& cs) {
  lex_next_token(cs);
  OperandList ops;
  uint8_t kind = 0;
  int n = 0;
  if (take_word(cs, w::kFrom)) {
    kind = 1;
    ops.push_back(parse_variable_name(cs, 0));
  } else if (take_word(cs, w::kTo)) {
    kind = 2;
    ops.push_back(parse_variable_name(cs, 0));
  } else {
    n = parse_count_list(cs, 1, &ops, 1);
  }
  finish(cs, ops, 0x17, {kind, uint8_t(n)});
}

void stmt_keys_enable(CompileState& cs) {
  lex_next_token(cs);
  OperandList ops;
  uint8_t kind = 0;
  int n = 0;
  if (take_word(cs, w::kSystem)) kind = 1;
  // ALL is tried only without SYSTEM. The kinds are 0 for a list, 1 for a SYSTEM list, 2 for ALL,
  // 4 for FROM and 5 for SYSTEM FROM.
  if (kind == 0 && take_word(cs, w::kAll)) {
    kind = 2;
  } else if (take_word(cs, w::kFrom)) {
    kind = uint8_t(kind + 4);
    ops.push_back(parse_variable_name(cs, 0));
  } else {
    n = parse_count_list(cs, 1, &ops, 1);
  }
  finish(cs, ops, 0x18, {kind, uint8_t(n)});
}

// Bits 2 and 8 say that a RECORD or FIELD part is there, bits 4 and 16 that it carries an
// expression instead of OFF. CURRENT RECORD OFF FIELD e gives 2 + 8 + 16 = 26 and one operand.
void stmt_highlight(CompileState& cs) {
  lex_next_token(cs);
  OperandList ops;
  uint8_t flags = 0;
  if (!take_word(cs, w::kCurrent)) {
    flags |= 1;
    ops.push_back(parse_expression(cs, 0));
  }
  bool any = false;
  if (take_word(cs, w::kRecord)) {
    any = true;
    flags |= 2;
    if (!take_word(cs, w::kOff)) {
      flags |= 4;
      ops.push_back(parse_expression(cs, 0));
    }
  }
  if (field_word(cs, w::kField)) {
    lex_next_token(cs);
    any = true;
    flags |= 8;
    if (!take_word(cs, w::kOff)) {
      flags |= 16;
      ops.push_back(parse_expression(cs, 0));
    }
  }
  if (!any) compile_error(cs, kErrHighlightNeedsWord);
  finish(cs, ops, 0x19, {flags});
}

void stmt_sysinfo(CompileState& cs) {
  lex_next_token(cs);
  // The kind is the position in this list plus 1, and 0 when none of the words is there, so
  // reordering the list changes the compiled code. SETTINGS FROM becomes 1 + 8 = 9.
  uint8_t kind = uint8_t(take_one_of(cs, {w::kSettings, w::kFiles, w::kTables, w::kMemory}));
  if (kind == 1 && take_word(cs, w::kFrom))
    kind = uint8_t(kind + 8);
  else
    expect_word(cs, w::kTo);
  gen_expression(cs, parse_variable_name(cs, 0));
  ext_bytes(cs, 0x1A, {kind});
}

// Entries 88 to 100 are one extension each, in order from 1Bh.
void stmt_setting_value(CompileState& cs) {
  // Set before parse_expression, which reads the first token of the argument itself.
  cs.lex.argument_kind = 1;
  gen_expression(cs, parse_expression(cs, 1));
  // Relies on cs.stmt.entry holding the table entry being compiled: entry 92 gives 1Fh.
  emit_extension(cs, uint8_t(0x1B + cs.stmt.entry - 88));
}

void stmt_setting_on_off(CompileState& cs) {
  lex_next_token(cs);
  const int on = parse_on_off(cs);
  ext_bytes(cs, uint8_t(0x1B + cs.stmt.entry - 88), {uint8_t(on)});
}

}  // namespace compiler
