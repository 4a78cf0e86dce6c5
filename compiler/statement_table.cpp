// compiler/statement_table.cpp: the statement table of the keyword classes
// 0 to 15 (one row per entry, its number the keyword record's value), the
// dispatcher, the shared parsers of the handlers and the handlers of the
// first module. The second module's handlers: compiler/statement_second.cpp;
// the structured statements: compiler/control_block.cpp.
//
// Each handler starts at the statement's keyword, collects its operands in
// order and generates them last first, so that the first one is on top of
// the value stack at run time, then writes its opcode with the flag and
// count bytes the interpreter's row reads. Counts held in one byte are
// refused above 255 (630), never wrapped.
#include <string>

#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/statement.h"
#include "compiler/statement_internal.h"

namespace compiler {

namespace {

constexpr uint8_t kOpShort = 0x03;
constexpr int kErrUnknownEditorWord = 262;
constexpr int kErrColon = 70;

uint16_t token(const CompileState& cs) { return cs.lex.token; }

// The first of words the current token is, -1 when none.
int which_word(CompileState& cs, std::initializer_list<int> words) {
  int i = 0;
  for (int w : words) {
    if (token_is_reserved_word(cs, w)) return i;
    ++i;
  }
  return -1;
}

void push_operand(CompileState& cs, OperandList* list, int32_t node, size_t maximum) {
  if (list->size() + 1 > maximum) compile_error(cs, kErrTooManyOperands);
  list->push_back(node);
}

// Unlike its namesake in the second module it checks no size and writes a single byte; the
// handlers limit their operands themselves and add flags and counts after it.
void finish(CompileState& cs, const OperandList& ops, uint8_t op) {
  gen_operands_reversed(cs, ops);
  ir_emit_byte(cs, op);
}

// Entry 0: a table created from field pairs, or like another table.
void stmt_create(CompileState& cs) {
  const int32_t name = parse_expression(cs, 1);
  if (take_word(cs, w::kLike)) {
    const int32_t model = parse_expression(cs, 0);
    gen_expression(cs, model);
    gen_expression(cs, name);
    return ir_emit_byte(cs, 0x57);
  }
  // The table name leads the list and so ends on top of the stack. The byte after 56h counts
  // pairs, not nodes: two pairs make five operands and a count of 2.
  OperandList ops{name};
  const int pairs = parse_pair_list(cs, &ops, 0, kMaxByteCount);
  finish(cs, ops, 0x56);
  ir_emit_byte(cs, uint8_t(pairs));
}

// Entries 1 and 62: the editor statement's twelve words.
void stmt_editor(CompileState& cs) {
  lex_next_token(cs);
  // The position in this list is written out as the sub-command byte and also selects the case
  // below, so the order of the words is part of the code format and must not change.
  const int j = which_word(cs, {w::kExtract, w::kFind, w::kExit, w::kGoto, w::kInfo, w::kInsert, w::kNew, w::kOpen,
                                w::kRead, w::kReplace, w::kSelect, w::kWrite});
  if (j < 0) compile_error(cs, kErrUnknownEditorWord);
  lex_next_token(cs);
  OperandList ops;
  uint8_t extra = 0;
  switch (j) {
    case 0:
      expect_word(cs, w::kTo);
      ops.push_back(parse_variable_operand(cs, 0, 0));
      break;
    case 2: break;
    case 3:
      if (take_word(cs, w::kLine))
        extra = 1;
      else if (!take_word(cs, w::kPosition))
        raise_error_two_words(cs, w::kLine, w::kPosition);
      ops.push_back(parse_expression(cs, 0));
      break;
    case 4:
      if (take_word(cs, w::kFull)) extra = 1;
      expect_word(cs, w::kTo);
      ops.push_back(parse_variable_operand(cs, 0, 0));
      break;
    case 9:
    case 10:
      ops.push_back(parse_expression(cs, 0));
      ops.push_back(parse_expression(cs, 0));
      break;
    // Words 1, 5, 6, 7, 8 and 11 each take one expression and leave extra at 0.
    default: ops.push_back(parse_expression(cs, 0));
  }
  // The operands come before FFh, 1, the word's number and extra. GOTO LINE with a value thus
  // gives the value, then FFh, 1, 3, 1; with POSITION the last byte is 0.
  gen_operands_reversed(cs, ops);
  emit_extension(cs, 0x01);
  ir_emit_byte(cs, uint8_t(j));
  ir_emit_byte(cs, extra);
}

// Entry 6: a box between two corners.
void stmt_box(CompileState& cs) {
  lex_next_token(cs);
  // Without a style word the byte is 0; SINGLE gives 1 and DOUBLE 2.
  const uint8_t style = uint8_t(take_one_of(cs, {w::kSingle, w::kDouble}));
  OperandList ops;
  expect_word(cs, w::kFrom);
  parse_expression_list(cs, 1, 4, 1, &ops, 0, 10);
  expect_word(cs, w::kTo);
  // Both corners go into the same list, so after reversal the FROM corner lies above the TO
  // corner.
  parse_expression_list(cs, 1, 4, 1, &ops, 0, 10);
  finish(cs, ops, 0x7B);
  ir_emit_byte(cs, style);
}

void emit_counters(CompileState& cs, const uint8_t counters[6]) {
  for (int i = 0; i < 6; ++i) ir_emit_byte(cs, counters[i]);
}

// Entry 7: the next event of the kinds given into a dynarray.
void stmt_getevent(CompileState& cs) {
  lex_next_token(cs);
  OperandList ops;
  uint8_t counters[6];
  parse_event_kinds(cs, &ops, counters, kMaxByteCount);
  expect_word(cs, w::kTo);
  // The variable is added after the event operands and therefore lies deepest, below whatever
  // number of them the six counter bytes announce.
  push_operand(cs, &ops, parse_variable_name(cs, 0), kMaxByteCount);
  finish(cs, ops, 0xB5);
  emit_counters(cs, counters);
}

// Entry 13: a secondary index over fields.
void stmt_index(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  OperandList ops;
  if (take_word(cs, w::kMaintained)) flags |= 1;
  ops.push_back(parse_expression(cs, 0));
  if (take_word_operand(cs, w::kLabel, &ops)) flags |= 2;
  if (take_word(cs, w::kCaseInsensitive)) flags |= 4;
  // ON is checked but left as the current token, because both parsers below step past it
  // themselves: the list parser does so when its first argument is 0, parse_expression when it is
  // 1.
  if (!token_is_reserved_word(cs, w::kOn)) error_naming_word(cs, kErrWordMissing, w::kOn);
  int count = 1;
  // Only an index with a label may span several fields; without one exactly one field is read. A
  // label with three fields gives flags 2 and count 3.
  if (flags & 2) {
    count = parse_expression_list(cs, 0, 3, 1, &ops, 0, kMaxByteCount + 1);
  } else {
    ops.push_back(parse_expression(cs, 1));
  }
  finish(cs, ops, 0x8A);
  ir_emit_byte(cs, flags);
  ir_emit_byte(cs, uint8_t(count));
}

// Entry 14: locating a record by values or a pattern.
void stmt_locate(CompileState& cs) {
  // These numbers are positions in the word list below and also bit numbers in options, so the
  // enum and the list have to keep the same order: INDEX is bit 8, BY is 32.
  enum { kNext, kPattern, kValue, kIndex, kStart, kBy, kFirst, kLast };
  lex_next_token(cs);
  uint8_t options = 0;
  OperandList ops;
  bool by = false;
  for (int j; (j = which_word(cs, {w::kNext, w::kPattern, w::kValue, w::kIndex, w::kStart, w::kBy, w::kFirst,
                                    w::kLast})) >= 0;) {
    // BY is accepted only once INDEX has been read, and it ends the option words: what follows it
    // is taken as values.
    if (j == kBy && !(options & (1 << kIndex))) compile_error(cs, kErrOptionOrder);
    options |= uint8_t(1 << j);
    lex_next_token(cs);
    if (j == kStart) ops.push_back(parse_expression(cs, 0));
    if (j == kBy) {
      by = true;
      break;
    }
  }
  const bool first_or_last = options & (1 << kFirst | 1 << kLast);
  const bool operands = by || !first_or_last;
  // Stopping without operands is an error, with two exceptions: after BY, and for INDEX together
  // with FIRST or LAST, where the position alone says which record is meant.
  if (!by && token_is_end_or_keyword(cs) && !((options & (1 << kIndex)) && first_or_last))
    compile_error(cs, kErrUnexpectedWord, token(cs) == kTokWord ? lex_token_text(cs) : "");
  int count = 0;
  if (operands && !token_is_end_or_keyword(cs)) {
    // VALUE takes a single expression; without it a whole list is read, starting at the current
    // token.
    if (options & (1 << kValue)) {
      ops.push_back(parse_expression(cs, 0));
      count = 1;
    } else {
      count = parse_expression_list(cs, 1, 3, 1, &ops, 0, kMaxByteCount + 1);
    }
  }
  // The count leaves out the START expression, whose presence shows in bit 16 of options. INDEX BY
  // with two values gives 8Eh, 40, 2, where 40 is 8 + 32.
  finish(cs, ops, 0x8E);
  ir_emit_byte(cs, options);
  ir_emit_byte(cs, uint8_t(count));
}

}  // namespace

// Entry 15 and, with its opcode, entry 52: table items each with one of
// four lock words.
void compile_lock_items(CompileState& cs, uint8_t op) {
  struct Item {
    int32_t table;
    int word;
  };
  std::vector<Item> items;
  for (;;) {
    // Tested before an item is read, so 255 items fit in the count byte and the next one is
    // refused.
    if (items.size() >= size_t(kMaxByteCount)) compile_error(cs, kErrTooManyOperands);
    const int32_t table = parse_expression(cs, 0);
    const int j = which_word(cs, {w::kFullLock, w::kWriteLock, w::kPreventFull, w::kPreventWrite});
    if (j < 0) {
      raise_error_four_words(cs, w::kFullLock, w::kWriteLock, w::kPreventFull, w::kPreventWrite);
    }
    lex_next_token(cs);
    items.push_back({table, j});
    if (token(cs) != kTokComma) break;
    lex_next_token(cs);
  }
  // Items go out last first, each as its table and then the number of its lock word, 0 to 3, as a
  // short. If the first item has the third word and the second item the first, the numbers written
  // are 0 and then 2, followed by the opcode and 2.
  for (size_t i = items.size(); i-- > 0;) {
    gen_expression(cs, items[i].table);
    ir_emit_op_word(cs, kOpShort, uint16_t(items[i].word));
  }
  ir_emit_op_byte(cs, op, uint8_t(items.size()));
}

namespace {

void stmt_lock(CompileState& cs) {
  lex_next_token(cs);
  compile_lock_items(cs, 0x8F);
}

// Entry 16: the simulated mouse.
void stmt_mouse(CompileState& cs) {
  lex_next_token(cs);
  const int kind = which_word(cs, {w::kClick, w::kDoubleClick, w::kDrag, w::kHide, w::kShow});
  if (kind < 0) compile_error(cs, kErrChoiceMissing);
  lex_next_token(cs);
  uint8_t bits = 0;
  OperandList ops;
  // Only the first three kinds take a button and a position. The kind fills the low bits and the
  // button the top two, so DRAG RIGHT is 80h | 2 = 82h; without a button word the top bits stay 0.
  if (kind <= 2) {
    // Left 40h, right 80h, both C0h.
    bits = uint8_t(0x40 * take_one_of(cs, {w::kLeft, w::kRight, w::kBoth}));
    if (kind == 2) expect_word(cs, w::kFrom);
    parse_expression_list(cs, 1, 4, 1, &ops, 0, 5);
    if (kind == 2) {
      expect_word(cs, w::kTo);
      parse_expression_list(cs, 1, 4, 1, &ops, 0, 5);
    }
  }
  finish(cs, ops, 0x95);
  ir_emit_byte(cs, uint8_t(kind | bits));
}

// FIELD is tested in two ways because it can also arrive as the token of a built-in.
bool token_is_field_word(CompileState& cs) {
  return token_is_reserved_word(cs, w::kField) || token(cs) == kBuiltinFieldToken;
}

// Entry 17: moving to a record, a field or an image.
void stmt_moveto(CompileState& cs) {
  lex_next_token(cs);
  if (take_word(cs, w::kRecord)) {
    gen_expression(cs, parse_expression(cs, 0));
    return ir_emit_byte(cs, 0x96);
  }
  if (token_is_field_word(cs)) {
    lex_next_token(cs);
    gen_expression(cs, parse_expression(cs, 0));
    return ir_emit_byte(cs, 0x97);
  }
  const int32_t e = parse_expression(cs, 0);
  const ExprNode form = cs.emit.nodes[size_t(e)];
  // For node kinds 10 to 21 the node itself is not generated: its children go out in their own
  // order, not reversed, and the kind is written as the byte after A0h. Any other expression is
  // generated whole with a 0 there, which none of those kinds can equal.
  if (form.kind >= 10 && form.kind <= 21) {
    for (int32_t c = form.child; c >= 0; c = cs.emit.nodes[size_t(c)].next) gen_node(cs, c);
    return ir_emit_op_byte(cs, 0xA0, uint8_t(form.kind));
  }
  gen_expression(cs, e);
  ir_emit_op_byte(cs, 0xA0, 0);
}

// Entries 18 and 19: the traps of a dialog or of a wait level.
void compile_traps(CompileState& cs, uint8_t op) {
  lex_next_token(cs);
  OperandList ops;
  const uint8_t with_proc = take_word_operand(cs, w::kProc, &ops) ? 1 : 0;
  uint8_t counters[6];
  parse_event_kinds(cs, &ops, counters, kMaxByteCount);
  finish(cs, ops, op);
  ir_emit_byte(cs, with_proc);
  emit_counters(cs, counters);
}
void stmt_dialog_traps(CompileState& cs) { compile_traps(cs, 0xA1); }
void stmt_wait_traps(CompileState& cs) { compile_traps(cs, 0xA2); }

// Entry 20: writing an attribute or a fill into an area.
void stmt_paint(CompileState& cs) {
  lex_next_token(cs);
  uint8_t flags = 0;
  OperandList ops;
  if (take_word(cs, w::kBorder)) flags |= 1;
  if (token_is_reserved_word(cs, w::kFill) || token(cs) == kBuiltinFillToken) {
    flags |= 2;
    lex_next_token(cs);
    ops.push_back(parse_expression(cs, 0));
  }
  // Shifted by 2, the five words take the bits 4 to 40h, between BORDER and FILL (1 and 2) and ALL
  // (80h). FILL with REVERSE gives 2 + 8 = 10.
  const int32_t attribute = parse_word_choice(cs, &flags, 2, 5);
  if (attribute >= 0) ops.push_back(attribute);
  if (take_word(cs, w::kAll)) {
    flags |= 0x80;
  } else {
    parse_expression_list(cs, 1, 4, 1, &ops, 0, 20);
    // The comma has to be the current token here, since the next call steps past one token before
    // it reads the second corner.
    if (token(cs) != kTokComma) compile_error(cs, kErrCommaMissing);
    parse_expression_list(cs, 0, 4, 1, &ops, 0, 20);
  }
  finish(cs, ops, 0xA4);
  ir_emit_byte(cs, flags);
}

// Entry 21: the CoEdit flags.
void stmt_coedit(CompileState& cs) {
  lex_next_token(cs);
  const int j = take_one_of(cs, {w::kIntense, w::kAutoPost, w::kManual});
  uint8_t bits = j ? uint8_t(1 << (j - 1)) : 0;
  // NOREFRESH is looked for only after one of the three mode words; AUTOPOST NOREFRESH gives 2 + 8
  // = 10, and no word at all gives 0.
  if (bits && take_word(cs, w::kNoRefresh)) bits |= 8;
  ir_emit_op_byte(cs, 0xA8, bits);
}

// Entry 22: values to the printer, or to a file.
void stmt_print(CompileState& cs) {
  // Set before the next token is read, so that the lexer already has it for the first token of the
  // argument.
  cs.lex.argument_kind = 3;
  lex_next_token(cs);
  OperandList ops;
  const uint8_t op = take_word_operand(cs, w::kFile, &ops) ? 0xAA : 0xA9;
  // Only the printed values are counted, not the file name, whose presence shows in the opcode.
  // Lists longer than the count byte are refused before anything is generated.
  const int count = parse_expression_list(cs, 1, 3, 3, &ops, 0, 500);
  if (count > kMaxByteCount) compile_error(cs, kErrTooManyOperands);
  finish(cs, ops, op);
  ir_emit_byte(cs, uint8_t(count));
}

// Entry 51: a word that only ever stands inside another statement.
void stmt_misplaced(CompileState& cs) { compile_error(cs, kErrUnexpectedWord, lex_token_text(cs)); }

}  // namespace

// Writes only the first two bytes of an extended statement; the caller adds the rest in the order
// its interpreter row reads them.
void emit_extension(CompileState& cs, uint8_t ext) { ir_emit_op_byte(cs, 0xFF, ext); }

int parse_on_off(CompileState& cs) {
  if (take_word(cs, w::kOn)) return 1;
  if (take_word(cs, w::kOff)) return 0;
  raise_error_two_words(cs, w::kOn, w::kOff);
}

// Appends both halves of each pair to the list and returns the number of pairs, so the list grows
// by twice the result. The limit is tested before a pair is parsed: with a maximum of 255, the
// 256th raises many_error. A trailing comma demands another pair.
int parse_pairs(CompileState& cs, OperandList* list, int read_first, int maximum, int colon_error, int many_error) {
  int pairs = 0;
  if (read_first) lex_next_token(cs);
  for (;;) {
    if (pairs >= maximum) compile_error(cs, many_error);
    const int32_t a = parse_expression(cs, 0);
    if (token(cs) != kTokColon) compile_error(cs, colon_error);
    const int32_t b = parse_expression(cs, 1);
    list->push_back(a);
    list->push_back(b);
    ++pairs;
    if (token(cs) != kTokComma) break;
    lex_next_token(cs);
  }
  return pairs;
}

int parse_pair_list(CompileState& cs, OperandList* list, int read_first, int maximum) {
  return parse_pairs(cs, list, read_first, maximum, kErrColon, kErrTooManyOperands);
}

// Fills six counters: 0 to 3 hold the operand counts of MOUSE, KEY, MESSAGE and TRIGGER, 4 is 1
// for IDLE, and 5 is 1 when no kind was named. ALL sets both 4 and 5 and adds no operands.
void parse_event_kinds(CompileState& cs, OperandList* list, uint8_t counters[6], int maximum) {
  static constexpr int kWords[] = {w::kMouse, w::kKey, w::kMessage, w::kTrigger, w::kIdle};
  for (int i = 0; i < 6; ++i) counters[i] = 0;
  if (take_word(cs, w::kAll)) {
    counters[4] = counters[5] = 1;
    return;
  }
  OperandList groups[4];
  bool given[5] = {};
  bool any = false;
  // The list may already hold a procedure, which uses up part of the same maximum.
  size_t total = list->size();
  for (;;) {
    int j = -1;
    for (int i = 0; i < 5 && j < 0; ++i)
      if (token_is_reserved_word(cs, kWords[i])) j = i;
    // A kind named a second time ends the loop like any unknown word and stays the current token,
    // for the caller to accept or refuse.
    if (j < 0 || given[j]) break;
    given[j] = any = true;
    if (j == 4) {
      counters[4] = 1;
      lex_next_token(cs);
      continue;
    }
    const size_t before = groups[j].size();
    // The kinds share one allowance: each list is given only the room that the operands before it
    // have left.
    parse_expression_list(cs, 0, 3, 1, &groups[j], 0, maximum + 1 - int(total));
    total += groups[j].size() - before;
    if (groups[j].size() > size_t(kMaxByteCount)) compile_error(cs, kErrTooManyOperands);
    counters[j] = uint8_t(groups[j].size());
  }
  if (!any) counters[5] = 1;
  // The groups are joined in the fixed order of kWords, whatever the order in the source, because
  // the counters can tell them apart only that way. KEY with two operands before MOUSE with one
  // gives the mouse operand, then the two keys, and counters 1, 2, 0, 0, 0, 0.
  for (const OperandList& g : groups) list->insert(list->end(), g.begin(), g.end());
  if (list->size() > size_t(maximum)) compile_error(cs, kErrTooManyOperands);
}

// Sets bit shift + j for each word found and returns the node of the ATTRIBUTE value, or -1 when
// that word is absent. Only the first count words are accepted, so a caller with 4 does not get
// INTENSE.
int32_t parse_word_choice(CompileState& cs, uint8_t* flags, int shift, int count) {
  static constexpr int kWords[] = {w::kBlink, w::kReverse, w::kAttribute, w::kNormal, w::kIntense};
  int last = -1;
  for (;;) {
    int j = -1;
    for (int i = 0; i < count && j < 0; ++i)
      if (token_is_reserved_word(cs, kWords[i])) j = i;
    if (j < 0) break;
    // NORMAL and INTENSE are refused once one of the first three words has been given. With shift
    // 2, BLINK has set 4, and (4 >> 2) & 7 is 1, so a NORMAL after it is an error.
    if (j >= 3 && (*flags >> shift) & 7) compile_error(cs, kErrNotAStatement);
    *flags = uint8_t(*flags | 1 << (shift + j));
    last = j;
    lex_next_token(cs);
    if (j < 3 && token(cs) == kTokComma) lex_next_token(cs);
    if (j == 2) break;  // ATTRIBUTE takes its value next
  }
  return last == 2 ? parse_expression(cs, 0) : -1;
}

// Appends the UNTIL expressions, the KEYTO variable, the default and the TO variable in that
// order, and returns the number of UNTIL expressions alone. Two of them with KEYTO and DEFAULT add
// five operands, set flags 7 and return 2. KEYTO is read only after UNTIL, while TO is required.
int parse_target_tail(CompileState& cs, bool allow_default, OperandList* list, uint8_t* flags) {
  int result = 0;
  if (token_is_reserved_word(cs, w::kUntil)) {
    *flags |= 1;
    result = parse_expression_list(cs, 0, 3, 1, list, 0, kMaxByteCount + 1);
    if (take_word(cs, w::kKeyTo)) {
      *flags |= 2;
      push_operand(cs, list, parse_variable_operand(cs, 0, 0), kMaxByteCount);
    }
  }
  if (allow_default && take_word(cs, w::kDefault)) {
    push_operand(cs, list, parse_expression(cs, 0), kMaxByteCount);
    *flags |= 4;
  }
  expect_word(cs, w::kTo);
  push_operand(cs, list, parse_variable_operand(cs, 0, 0), kMaxByteCount);
  return result;
}

// The name is only for the message, so a missing vocabulary or a record number outside it yields
// an empty name instead of a bad access.
void statement_not_built(CompileState& cs) {
  const int r = cs.stmt.record;
  const std::string_view name =
      (cs.stmt.keywords && r >= 0 && size_t(r) < cs.stmt.keywords->records.size())
          ? std::string_view(cs.stmt.keywords->records[size_t(r)].name)
          : std::string_view();
  compile_error(cs, kErrNotBuiltYet, name);
}

namespace {

// Entry 59 and 60 are no handlers: the record's opcode picks entry 61 + opcode.
constexpr int kSubDispatchA = 59, kSubDispatchB = 60, kSubDispatchBase = 61;

// The bytes after the second argument are gathered into a nested brace list, which lets rows
// differ in how many they give.
#define ROW(fn, own, ...) {fn, own, {__VA_ARGS__}}
// A row's position is its entry number, so inserting or removing one would shift every later
// statement to another handler. Empty rows keep their place with a null handler, which
// compile_statement refuses.
const StatementEntry kEntries[kStatementEntries] = {
    ROW(stmt_create, false, 0x56, 0x57),         // 0
    ROW(stmt_editor, false, 0xFF),               // 1
    ROW(stmt_for, false, 0x68, 0x64, 0x34, 0x69, 0x35),  // 2
    ROW(stmt_endfor, false, 0x35),               // 3
    ROW(stmt_foreach, false, 0x78, 0x64),        // 4
    ROW(stmt_endforeach, false, 0x35, 0x79),     // 5
    ROW(stmt_box, false, 0x7B),                  // 6
    ROW(stmt_getevent, false, 0xB5),             // 7
    ROW(nullptr, false, 0),                      // 8: empty
    ROW(nullptr, false, 0),                      // 9: empty
    ROW(stmt_if, false, 0x87),                   // 10
    ROW(stmt_else, true, 0x1D, 0x88),            // 11
    ROW(stmt_endif, true, 0x1D),                 // 12
    ROW(stmt_index, false, 0x8A),                // 13
    ROW(stmt_locate, false, 0x8E),               // 14
    ROW(stmt_lock, false, 0x03, 0x8F),           // 15
    ROW(stmt_mouse, false, 0x95),                // 16
    ROW(stmt_moveto, false, 0x96, 0x97, 0xA0),   // 17
    ROW(stmt_dialog_traps, false, 0xA1),         // 18
    ROW(stmt_wait_traps, false, 0xA2),           // 19
    ROW(stmt_paint, false, 0xA4),                // 20
    ROW(stmt_coedit, false, 0xA8),               // 21
    ROW(stmt_print, false, 0xA9, 0xAA),          // 22
    ROW(stmt_proc, true, 0x64, 0x08, 0x37, 0x1D, 0xAD),  // 23
    ROW(stmt_endproc, false, 0xFB),              // 24
    ROW(stmt_query_block, false, 0x9D),          // 25: the query block
    ROW(nullptr, false, 0),                      // 26: empty
    ROW(stmt_release, false, 0xFD),              // 27
    ROW(stmt_return, false, 0xBD),               // 28
    ROW(stmt_savevars, false, 0xC0),             // 29
    ROW(stmt_scan, false, 0xC1, 0x64, 0x34, 0x67, 0x65),  // 30
    ROW(stmt_endscan, false, 0x35),              // 31
    ROW(stmt_setfocus, false, 0xC8),             // 32
    ROW(stmt_setkey, false, 0x22),               // 33
    ROW(stmt_setmargin, false, 0xCD),            // 34
    ROW(stmt_setoption, false, 0xCF),            // 35
    ROW(stmt_setrestart, false, 0xD4),           // 36
    ROW(stmt_showarray, false, 0xD9),            // 37
    ROW(stmt_dialog, false, 0xDA, 0xDB, 0xDC),   // 38: the dialog definition
    ROW(stmt_showfiles, false, 0xE6),            // 39
    ROW(stmt_menu_default, false, 0xE7),         // 40: menu definitions
    ROW(stmt_menu_at, false, 0xE8),              // 41
    ROW(stmt_program_menu, false, 0xE9),         // 42
    ROW(stmt_showtables, false, 0xEA),           // 43
    ROW(stmt_sort, false, 0xED),                 // 44
    ROW(stmt_style, false, 0xEF),                // 45
    ROW(stmt_switch, false, 0x36, 0x64, 0x34),   // 46
    ROW(stmt_case, true, 0x64, 0x35, 0x1D, 0x87),  // 47
    ROW(stmt_otherwise, true, 0x64, 0x35, 0x1D),  // 48
    ROW(stmt_endswitch, true, 0x64, 0x35),       // 49
    ROW(stmt_text, false, 0xE3, 0x01, 0xE4),     // 50
    ROW(stmt_misplaced, false, 0),               // 51
    ROW(stmt_unlock, false, 0x03, 0xF4),         // 52
    ROW(stmt_wait, false, 0xE1, 0xF7),           // 53
    ROW(stmt_while, true, 0x1D, 0xF8),           // 54
    ROW(stmt_endwhile, false, 0x35),             // 55
    ROW(stmt_window, false, 0xFA),               // 56
    ROW(stmt_loop, false, 0x35),                 // 57
    ROW(stmt_quitloop, false, 0x34),             // 58
    ROW(nullptr, false, 0),                      // 59: sub-dispatch
    ROW(nullptr, false, 0),                      // 60: sub-dispatch
    ROW(stmt_menu_choice, false, 0xFF),          // 61
    ROW(stmt_editor, false, 0xFF),               // 62
    ROW(stmt_setfields, false, 0x66, 0x01, 0xFF),  // 63
    ROW(stmt_ext3_to_variable, false, 0xFF),     // 64
    ROW(stmt_ext3_from_variable, false, 0xFF),   // 65
    ROW(stmt_ext3_to_value, false, 0xFF),        // 66
    ROW(stmt_ext3_plain3, false, 0xFF),          // 67
    ROW(stmt_ext3_plain4, false, 0xFF),          // 68
    ROW(stmt_prompt, false, 0xFF),               // 69
    ROW(stmt_readlib, false, 0x22),              // 70
    ROW(stmt_calc_error, false, 0xFF),           // 71
    ROW(stmt_palette, false, 0xFF),              // 72
    ROW(stmt_trap_keys, false, 0xFF),            // 73
    ROW(stmt_table_info, false, 0xFF),           // 74
    ROW(stmt_assign, false, 0xFF),               // 75
    ROW(stmt_menu_keys, false, 0xFF),            // 76
    ROW(stmt_menu_keys_reset, false, 0xFF),      // 77
    ROW(stmt_table_action, false, 0xFF),         // 78
    ROW(stmt_table_action_keyed, false, 0xFF, 0x1A),  // 79
    ROW(stmt_accept, false, 0xFF),               // 80: the list control's options
    ROW(stmt_file_read, false, 0xFF),            // 81
    ROW(stmt_file_write, false, 0xFF),           // 82
    ROW(stmt_copy_to_array, false, 0xFF),        // 83
    ROW(stmt_keys_disable, false, 0xFF),         // 84
    ROW(stmt_keys_enable, false, 0xFF),          // 85
    ROW(stmt_highlight, false, 0xFF),            // 86
    ROW(stmt_sysinfo, false, 0xFF),              // 87
    ROW(stmt_setting_value, false, 0xFF),        // 88
    ROW(stmt_setting_value, false, 0xFF),        // 89
    ROW(stmt_setting_on_off, false, 0xFF),       // 90
    ROW(stmt_setting_on_off, false, 0xFF),       // 91
    ROW(stmt_setting_value, false, 0xFF),        // 92
    ROW(stmt_setting_value, false, 0xFF),        // 93
    ROW(stmt_setting_value, false, 0xFF),        // 94
    ROW(stmt_setting_on_off, false, 0xFF),       // 95
    ROW(stmt_setting_on_off, false, 0xFF),       // 96
    ROW(stmt_setting_on_off, false, 0xFF),       // 97
    ROW(stmt_setting_on_off, false, 0xFF),       // 98
    ROW(stmt_setting_value, false, 0xFF),        // 99
    ROW(stmt_setting_on_off, false, 0xFF),       // 100
};
#undef ROW

}  // namespace

// The entry is used as an index without a check, so it has to lie within 0 and kStatementEntries -
// 1.
const StatementEntry& statement_entry(int entry) { return kEntries[entry]; }

// For values 59 and 60 the opcode byte is an offset: opcode 9 leads to entry 70. The sum can pass
// the end of the table, and compile_statement tests for that before it uses the result.
int statement_table_entry(int value, uint8_t opcode) {
  if (value == kSubDispatchA || value == kSubDispatchB) return kSubDispatchBase + opcode;
  return value;
}

// Needs the vocabulary set and a record number inside it. The caller leaves the lexer at the
// statement's keyword, from which the handler reads on.
void compile_statement(CompileState& cs, int record) {
  const KeywordRecord& rec = cs.stmt.keywords->records[size_t(record)];
  const int entry = statement_table_entry(rec.value, rec.opcode);
  // The vocabulary is checked when it is built; a damaged one still gets a
  // message rather than a jump through nothing.
  if (entry < 0 || entry >= kStatementEntries || !kEntries[entry].run) compile_error(cs, kErrInternalLibrary);
  cs.stmt.entry = entry;
  // The marker has to come before the handler's first byte. Rows with own_marker set skip it here,
  // which leaves the placing of the marker to their handler.
  if (!kEntries[entry].own_marker) emit_statement_marker(cs, 0x1D);
  kEntries[entry].run(cs);
}

}  // namespace compiler
