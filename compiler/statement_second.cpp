// compiler/statement_second.cpp: the statement table's second module:
// releasing and saving variables, returns, the small setting statements,
// the menu-like statements with their target tail, SORT, the text block,
// WAIT, the window family and the field-replacement list. Notation and the
// order of operands as in compiler/statement_table.cpp.
#include <cstring>
#include <string>

#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/statement.h"
#include "compiler/statement_internal.h"

namespace compiler {

namespace {

constexpr int kErrReleaseWord = 63;
constexpr int kErrNoVariables = 65;
constexpr int kErrNoProcedures = 66;
constexpr int kErrOpenParen = 68;
constexpr int kErrWindowWord = 156;
constexpr int kErrHandleWord = 157;
constexpr int kErrTextUnclosed = 171;
constexpr int kErrFieldItem = 218;
constexpr int kMaxNames = 500;
constexpr uint8_t kOpText = 0x01;
// Shared by the whole window family: a sub-command byte from 0 to 16 follows it, and sub-commands
// 2 and 6 add one byte of options or mode.
constexpr uint8_t kOpWindow = 0xFA;
constexpr uint8_t kOpCurrentFieldName = 0x66;

uint16_t token(const CompileState& cs) { return cs.lex.token; }

// Generates the operands last first, then writes the fixed bytes in the order given. The size
// check precedes all output, and since each count the callers put in bytes covers part of ops, it
// also keeps those counts from wrapping at 256.
void finish(CompileState& cs, const OperandList& ops, std::initializer_list<uint8_t> bytes) {
  if (ops.size() > size_t(kMaxByteCount)) compile_error(cs, kErrTooManyOperands);
  gen_operands_reversed(cs, ops);
  for (uint8_t b : bytes) ir_emit_byte(cs, b);
}

// Returns the number of names, which the callers write as one byte. The ceiling of 500 given to
// the list parser is wider than that byte, hence the second check.
int parse_names(CompileState& cs, OperandList* ops, int kind, int empty_error) {
  const int n = parse_expression_list(cs, 1, 3, kind, ops, empty_error, kMaxNames);
  if (n > kMaxByteCount) compile_error(cs, kErrTooManyOperands);
  return n;
}

// "OFF", or a value: the opcode then 0, or the value, the opcode then 1.
void compile_off_or_value(CompileState& cs, int off_word, uint8_t op) {
  lex_next_token(cs);
  if (take_word(cs, off_word)) return ir_emit_op_byte(cs, op, 0);
  gen_expression(cs, parse_expression(cs, 0));
  ir_emit_op_byte(cs, op, 1);
}

// The text of the current line from a column on, as the lexer holds it.
std::string_view line_from(const CompileState& cs, size_t column) {
  const LexState& L = cs.lex;
  if (L.kind == SourceKind::Memory) {
    const std::string_view m(L.memory.c_str());
    const size_t end = L.linefeeds_are_blanks ? m.size() : std::min(m.find('\n'), m.size());
    // substr throws when the start lies beyond the end, so a column at or past the end gives an
    // empty view instead.
    return column < end ? m.substr(column, end - column) : std::string_view();
  }
  const std::string_view line(L.line);
  return column < line.size() ? line.substr(column) : std::string_view();
}

// Leaves the rest of the current line unread: the next token comes from
// the next line.
void skip_rest_of_line(CompileState& cs) {
  LexState& L = cs.lex;
  L.pos = L.kind == SourceKind::Memory ? L.memory.size() : std::strlen(L.line);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The line holds the block's end word and nothing else but blanks or a
// comment; on success the scan position is after the word.
bool line_ends_text(CompileState& cs) {
  const std::string_view word = reserved_word(cs, w::kEndText);
  const std::string_view line(cs.lex.line);
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  // An empty word would match any line, so it is ruled out; refusing a remainder shorter than the
  // word keeps line[i + k] inside the line.
  if (word.empty() || line.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    const char c = line[i + k];
    // Letters of the line are raised to upper case but the word is compared as stored, so case is
    // ignored only while the vocabulary holds this word in upper case.
    if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != word[k]) return false;
  }
  size_t j = i + word.size();
  while (j < line.size() && blank(line[j])) ++j;
  // After optional blanks only the line's end or a semicolon may follow. A longer word that merely
  // begins with the end word fails here and its line stays text.
  if (j < line.size() && line[j] != ';') return false;
  cs.lex.pos = i + word.size();
  return true;
}

// The flags arrive with the statement's own bits, and parse_target_tail adds 1, 2 or 4 to them
// before the bytes are written. The last byte counts the UNTIL expressions alone, not the whole of
// ops.
void compile_tail_statement(CompileState& cs, OperandList& ops, uint8_t op, bool allow_default, uint8_t flags) {
  const int result = parse_target_tail(cs, allow_default, &ops, &flags);
  finish(cs, ops, {op, flags, uint8_t(result)});
}

// Window sub-command 2: a new window with its options in any order.
void window_create(CompileState& cs) {
  uint8_t bits = 0;
  int32_t at[2] = {-1, -1}, height = -1, width = -1, attributes = -1;
  for (;;) {
    // Each option is tried only while its bit is clear, so a repeated word matches no branch, ends
    // the loop and is left for the check for TO.
    if (!(bits & 1) && take_word(cs, w::kFloating)) {
      bits |= 1;
    } else if (!(bits & 2) && take_word(cs, w::kAt)) {
      bits |= 2;
      OperandList corner;
      parse_expression_list(cs, 1, 4, 1, &corner, 0, 10);
      for (size_t i = 0; i < corner.size(); ++i) at[i] = corner[i];
    } else if (!(bits & 4) && take_word(cs, w::kHeight)) {
      bits |= 4;
      height = parse_expression(cs, 0);
    } else if (!(bits & 8) && take_word(cs, w::kWidth)) {
      bits |= 8;
      width = parse_expression(cs, 0);
    } else if (!(bits & 16) && take_word(cs, w::kAttributes)) {
      bits |= 16;
      attributes = parse_variable_operand(cs, 0, 0);
    } else if (!(bits & 32) && take_word(cs, w::kImage)) {
      bits |= 32;
    } else {
      break;
    }
    // Tested after every option taken, so FLOATING and IMAGE exclude each other in whichever order
    // they are written.
    if ((bits & 1) && (bits & 32)) error_naming_word(cs, kErrWordMissing, w::kTo);
  }
  expect_word(cs, w::kTo);
  // The expression after TO is generated first and lies deepest; the options follow with at[0]
  // last, on top. Options not given are still -1 and are skipped, and bits tells which are
  // present: AT with WIDTH gives 2 + 8 = 10.
  gen_expression(cs, parse_expression(cs, 0));
  for (int32_t part : {attributes, width, height, at[1], at[0]})
    if (part >= 0) gen_expression(cs, part);
  ir_emit_op_2bytes(cs, kOpWindow, 2, bits);
}

// Window sub-command 6: the handle of a window of some kind.
void window_handle(CompileState& cs) {
  uint8_t mode = 0;
  int32_t image = -1;
  if (take_word(cs, w::kImage)) {
    mode = 1;
    image = parse_expression(cs, 0);
  } else if (take_word(cs, w::kForm)) {
    // DETAIL raises the mode by one: FORM alone is 2 and FORM DETAIL 3, as with 4 and 5 for
    // REPORT.
    mode = take_word(cs, w::kDetail) ? 3 : 2;
  } else if (take_word(cs, w::kReport)) {
    mode = take_word(cs, w::kDetail) ? 5 : 4;
  } else if (take_word(cs, w::kCurrent)) {
    mode = 6;
  } else if (take_word(cs, w::kDialog)) {
    mode = 7;
  } else if (take_word(cs, w::kCanvas)) {
    mode = 8;
  } else {
    compile_error(cs, kErrHandleWord);
  }
  expect_word(cs, w::kTo);
  gen_expression(cs, parse_expression(cs, 0));
  if (image >= 0) gen_expression(cs, image);
  ir_emit_op_2bytes(cs, kOpWindow, 6, mode);
}

// Sub-commands whose operands are E then a word and V: V, E.
void window_value_and_target(CompileState& cs, int word, uint8_t sub) {
  const int32_t e = parse_expression(cs, 0);
  expect_word(cs, word);
  gen_target(cs, parse_variable_operand(cs, 0, 0));
  gen_expression(cs, e);
  ir_emit_op_byte(cs, kOpWindow, sub);
}

void window_value(CompileState& cs, uint8_t sub) {
  gen_expression(cs, parse_expression(cs, 0));
  ir_emit_op_byte(cs, kOpWindow, sub);
}

void window_value_to_list(CompileState& cs, uint8_t sub) {
  OperandList ops{parse_expression(cs, 0)};
  expect_word(cs, w::kTo);
  parse_expression_list(cs, 1, 4, 1, &ops, 0, 10);
  finish(cs, ops, {kOpWindow, sub});
}

}  // namespace

// With ALL the list stays empty, so a count of 0 stands for everything of the kind: PROCS ALL
// gives FDh, 1, 0, while VARS with three names gives FDh, 0, 3.
void stmt_release(CompileState& cs) {
  lex_next_token(cs);
  uint8_t kind = 0;
  if (take_word(cs, w::kProcs))
    kind = 1;
  else if (!take_word(cs, w::kVars))
    compile_error(cs, kErrReleaseWord);
  OperandList ops;
  int n = 0;
  if (!take_word(cs, w::kAll)) n = parse_names(cs, &ops, 2, kind == 0 ? kErrNoVariables : kErrNoProcedures);
  finish(cs, ops, {0xFD, kind, uint8_t(n)});
}

void stmt_return(CompileState& cs) {
  lex_next_token(cs);
  // A value has to start on the statement's own line. A token on a later line belongs to the next
  // statement, and the return is then written without a value.
  if (token(cs) == kTokEnd || cs.lex.token_line != cs.stmt.statement_line) return ir_emit_op_byte(cs, 0xBD, 0);
  if (statement_keyword_lookup(cs) != kNoKeyword) compile_error(cs, kErrUnexpectedWord, lex_token_text(cs));
  gen_expression(cs, parse_expression(cs, 0));
  ir_emit_op_byte(cs, 0xBD, 1);
}

void stmt_savevars(CompileState& cs) {
  lex_next_token(cs);
  if (token(cs) == kTokEnd) compile_error(cs, kErrNoProcedures);
  if (take_word(cs, w::kAll)) return ir_emit_op_byte(cs, 0xC0, 0);
  OperandList ops;
  const int n = parse_names(cs, &ops, 2 | 0x8000, kErrNoProcedures);
  finish(cs, ops, {0xC0, uint8_t(n)});
}

void stmt_setfocus(CompileState& cs) { compile_off_or_value(cs, w::kDefault, 0xC8); }
void stmt_setmargin(CompileState& cs) { compile_off_or_value(cs, w::kOff, 0xCD); }
void stmt_setrestart(CompileState& cs) { compile_off_or_value(cs, w::kOff, 0xD4); }

// The token after the keyword is passed over unless it introduces the
// variable form (FROM or TO), as the statement's layout gives it: the key's
// code is the expression after it.
void stmt_setkey(CompileState& cs) {
  lex_next_token(cs);
  uint8_t mode = 0;
  int32_t value = -1;
  std::string text;
  if (token_is_reserved_word(cs, w::kFrom) || token_is_reserved_word(cs, w::kTo)) {
    mode = 2;
    value = parse_variable_operand(cs, 1, 2);
  } else {
    // The line of the token passed over is noted before the value is parsed; what follows the
    // value is the key's text only if it stands on this same line.
    const int line = cs.lex.token_line;
    value = parse_expression(cs, 1);
    if (token(cs) != kTokEnd && cs.lex.token_line == line) {
      mode = 1;
      // The text is taken raw from the column of the token after the value, so its inner spacing
      // survives. It has to be a copy, because the view points into the lexer's buffer and another
      // token is read below.
      text = std::string(line_from(cs, cs.lex.column));
      while (!text.empty() && blank(text.back())) text.pop_back();
      skip_rest_of_line(cs);
      lex_next_token(cs);
    }
  }
  // The text is generated before the value and so lies under it. Mode 0 is a value alone, 1 a
  // value with text, 2 the variable form.
  if (mode == 1) ir_emit_string(cs, kOpText, text);
  gen_expression(cs, value);
  ir_emit_byte(cs, 0x22);
  ir_emit_byte(cs, 6);
  ir_emit_byte(cs, mode);
}

void stmt_setoption(CompileState& cs) {
  lex_next_token(cs);
  // take_one_of counts from 1 and gives 0 for no match, so the shift is made only for a nonzero j.
  // LOCAL, NETWORK and BOTH become 1, 2 and 4; ON adds 8 and OFF 16, so BOTH ON is 12.
  const int j = take_one_of(cs, {w::kLocal, w::kNetwork, w::kBoth});
  uint8_t bits = j ? uint8_t(1 << (j - 1)) : 0;
  if (!j)
    raise_error_two_words(cs, w::kLocal, w::kNetwork);
  bits = uint8_t(bits | (parse_on_off(cs) ? 8 : 16));
  ir_emit_op_byte(cs, 0xCF, bits);
}

void stmt_showarray(CompileState& cs) {
  OperandList ops;
  ops.push_back(parse_variable_name(cs, 1));
  ops.push_back(parse_variable_name(cs, 0));
  compile_tail_statement(cs, ops, 0xD9, true, 0);
}

void stmt_showfiles(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  if (take_word(cs, w::kNoKeys)) flags |= 8;
  // Bit 4 is also the tail's DEFAULT bit. The two cannot meet because the tail is called with
  // allow_default false; allowing a default here would need another bit.
  if (take_word(cs, w::kNoExt)) flags |= 4;
  OperandList ops{parse_expression(cs, 0)};
  ops.push_back(parse_expression(cs, 0));
  compile_tail_statement(cs, ops, 0xE6, false, flags);
}

void stmt_showtables(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  if (take_word(cs, w::kNoKeys)) flags |= 8;
  OperandList ops{parse_expression(cs, 0)};
  ops.push_back(parse_expression(cs, 0));
  compile_tail_statement(cs, ops, 0xEA, false, flags);
}

void stmt_sort(CompileState& cs) {
  struct Item {
    int32_t field;
    bool descending;
  };
  const int32_t table = parse_expression(cs, 1);
  uint8_t flags = 0;
  std::vector<Item> items;
  if (take_word(cs, w::kOn)) {
    flags |= 1;
    for (;;) {
      if (items.size() >= size_t(kMaxByteCount)) compile_error(cs, kErrTooManyOperands);
      const int32_t field = parse_expression(cs, 0);
      items.push_back({field, take_word(cs, w::kDescending)});
      if (token(cs) != kTokComma) break;
      lex_next_token(cs);
    }
  }
  if (take_word(cs, w::kTo)) {
    flags |= 2;
    // Generated at once, ahead of the fields and the table, so the target lies deepest.
    gen_expression(cs, parse_expression(cs, 0));
  }
  // Items go out last first, each field followed at once by its direction byte, which is why
  // finish is not used here. The table comes after them and ends on top.
  for (size_t i = items.size(); i-- > 0;) {
    gen_expression(cs, items[i].field);
    ir_emit_byte(cs, items[i].descending ? 0x06 : 0x07);
  }
  gen_expression(cs, table);
  ir_emit_byte(cs, 0xED);
  ir_emit_byte(cs, flags);
  ir_emit_byte(cs, uint8_t(items.size()));
}

void stmt_style(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  // A word count of 4 leaves INTENSE out, and shift 0 gives BLINK, REVERSE, ATTRIBUTE and NORMAL
  // the bits 1, 2, 4 and 8. A result of -1 means there is no value to generate.
  const int32_t attribute = parse_word_choice(cs, &flags, 0, 4);
  if (attribute >= 0) gen_expression(cs, attribute);
  ir_emit_op_byte(cs, 0xEF, flags);
}

void stmt_text(CompileState& cs) {
  int lines = 0;
  for (;;) {
    if (lex_read_line(cs, 1) != 0) compile_error(cs, kErrTextUnclosed);
    if (lex_line_is_empty(cs)) {
      // An empty line has an opcode of its own but counts in lines like the others; 255 lines fit
      // and the next is refused.
      ir_emit_byte(cs, 0xE3);
    } else if (line_ends_text(cs)) {
      break;
    } else {
      std::string_view text(cs.lex.line);
      while (!text.empty() && blank(text.back())) text.remove_suffix(1);
      ir_emit_string(cs, kOpText, text);
    }
    if (++lines > kMaxByteCount) compile_error(cs, kErrTooManyOperands);
  }
  ir_emit_op_byte(cs, 0xE4, uint8_t(lines));
  lex_next_token(cs);
}

void stmt_unlock(CompileState& cs) {
  lex_next_token(cs);
  // The 0 for ALL cannot be mistaken for an item count, since compile_lock_items takes at least
  // one item or raises an error.
  if (take_word(cs, w::kAll)) return ir_emit_op_byte(cs, 0xF4, 0);
  compile_lock_items(cs, 0xF4);
}

void stmt_wait(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  if (token_is_reserved_word(cs, w::kField) || token(cs) == kBuiltinFieldToken)
    flags = 1;
  else if (token_is_reserved_word(cs, w::kRecord))
    flags = 2;
  else if (token_is_reserved_word(cs, w::kTable))
    flags = 4;
  else if (token_is_reserved_word(cs, w::kWorkspace))
    flags = 8;
  else
    raise_error_four_words(cs, w::kField, w::kRecord, w::kTable, w::kWorkspace);
  lex_next_token(cs);
  OperandList ops;
  if (token_is_reserved_word(cs, w::kProc) || token_is_reserved_word(cs, w::kTriggers)) {
    // Bit 16 depends on the opcode: with E1h it says a PROC operand is present, with F7h a prompt
    // list.
    if (take_word_operand(cs, w::kProc, &ops)) flags |= 16;
    take_word(cs, w::kTriggers);
    uint8_t counters[6];
    parse_event_kinds(cs, &ops, counters, kMaxByteCount);
    expect_word(cs, w::kEndWait);
    finish(cs, ops, {0xE1, flags});
    for (uint8_t c : counters) ir_emit_byte(cs, c);
    return;
  }
  int prompts = 0;
  if (token_is_reserved_word(cs, w::kPrompt)) {
    flags |= 16;
    prompts = parse_expression_list(cs, 0, 3, 1, &ops, 0, kMaxByteCount + 1);
  }
  if (take_word_operand(cs, w::kMessage, &ops)) flags |= 32;
  if (!token_is_reserved_word(cs, w::kUntil)) error_naming_word(cs, kErrWordMissing, w::kUntil);
  // Prompts and message are already in ops, so the UNTIL count is the growth from here. FIELD with
  // two prompts, a message and three UNTIL expressions writes F7h, 49, 3, 2, where 49 is 1 + 16 +
  // 32.
  const size_t before = ops.size();
  parse_expression_list(cs, 0, 3, 1, &ops, 0, kMaxByteCount + 1);
  finish(cs, ops, {0xF7, flags, uint8_t(ops.size() - before), uint8_t(prompts)});
}

void stmt_window(CompileState& cs) {
  lex_next_token(cs);
  if (token(cs) == kTokOpen) {
    lex_next_token(cs);
    if (token(cs) != kTokClose) compile_error(cs, kErrOpenParen);
    ir_emit_op_byte(cs, kOpWindow, 0);
    return lex_next_token(cs);
  }
  struct Plain {
    int word;
    uint8_t sub;
  };
  for (const Plain p : {Plain{w::kClose, 1}, Plain{w::kRestore, 16}})
    if (take_word(cs, p.word)) return ir_emit_op_byte(cs, kOpWindow, p.sub);
  if (take_word(cs, w::kCreate)) return window_create(cs);
  if (take_word(cs, w::kHandle)) return window_handle(cs);
  if (take_word(cs, w::kEcho)) {
    const int32_t e1 = parse_expression(cs, 0);
    gen_expression(cs, parse_expression(cs, 0));
    gen_expression(cs, e1);
    return ir_emit_op_byte(cs, kOpWindow, 3);
  }
  if (take_word(cs, w::kGetAttributes)) return window_value_and_target(cs, w::kTo, 4);
  if (take_word(cs, w::kGetColors)) return window_value_and_target(cs, w::kTo, 5);
  if (take_word(cs, w::kList)) {
    expect_word(cs, w::kTo);
    gen_target(cs, parse_variable_operand(cs, 0, 0));
    return ir_emit_op_byte(cs, kOpWindow, 7);
  }
  if (take_word(cs, w::kMaximize)) return window_value(cs, 8);
  if (take_word(cs, w::kMove)) return window_value_to_list(cs, 9);
  if (take_word(cs, w::kResize)) return window_value_to_list(cs, 10);
  if (take_word(cs, w::kScroll)) return window_value_to_list(cs, 11);
  if (take_word(cs, w::kSelect)) return window_value(cs, 12);
  if (take_word(cs, w::kSetAttributes)) return window_value_and_target(cs, w::kFrom, 13);
  if (take_word(cs, w::kSetColors)) {
    const int32_t e = parse_expression(cs, 0);
    // DEFAULT selects sub-command 14 with the value alone; FROM selects 15 and puts the variable
    // beneath the value.
    if (take_word(cs, w::kDefault)) {
      gen_expression(cs, e);
      return ir_emit_op_byte(cs, kOpWindow, 14);
    }
    expect_word(cs, w::kFrom);
    gen_target(cs, parse_variable_operand(cs, 0, 0));
    gen_expression(cs, e);
    return ir_emit_op_byte(cs, kOpWindow, 15);
  }
  compile_error(cs, kErrWindowWord);
}

void stmt_setfields(CompileState& cs) {
  struct Item {
    int32_t name;  // -1 for the current field
    int32_t value;
  };
  std::vector<Item> items;
  lex_next_token(cs);
  for (;;) {
    if (token(cs) != kTokBracketOpen) compile_error(cs, kErrFieldItem);
    if (items.size() >= size_t(kMaxByteCount)) compile_error(cs, kErrTooManyOperands);
    lex_bracket_name(cs, 2);
    ++cs.lex.pos;  // the "]"
    // Empty brackets keep -1, the current field. Otherwise the offset and length of the name go
    // into a node now, because the lexer's own fields pass to the next token once it is read.
    int32_t name = -1;
    if (cs.lex.text_length > 0) {
      name = node_new(cs, kTokString);
      cs.emit.nodes[size_t(name)].text_offset = cs.lex.text_offset;
      cs.emit.nodes[size_t(name)].text_length = cs.lex.text_length;
    }
    lex_next_token(cs);
    take_word(cs, w::kWith);
    items.push_back({name, parse_expression(cs, 0)});
    if (token(cs) != kTokComma) break;
    lex_next_token(cs);
  }
  if (token(cs) > kTokComma && token(cs) <= kTokBrace) compile_error(cs, kErrTooManyOperands);
  // Within an item the value precedes the name, and the last item goes first. Two items give value
  // 2, name 2, value 1, name 1, then FFh, 2, 2.
  for (size_t i = items.size(); i-- > 0;) {
    gen_expression(cs, items[i].value);
    if (items[i].name < 0)
      ir_emit_byte(cs, kOpCurrentFieldName);
    else
      ir_emit_string(cs, kOpText, node_text(cs, cs.emit.nodes[size_t(items[i].name)]));
  }
  emit_extension(cs, 0x02);
  ir_emit_byte(cs, uint8_t(items.size()));
}

}  // namespace compiler
