// compiler/statement.cpp: the top of the statement compiler: what kind of
// statement begins at the current token, keyword statements by their
// record's class, the table-driven argument parser and the operand lists.
// The keyword records and their argument pool: atop compiler/keywords.cpp.
//
// Keyword classes (high four bits the kind, low four bits a count):
//   0-15     a hand-written handler of the statement table (statement_table.cpp)
//   16-31    a key: marker, opcode, the value's low byte
//   32-47    a key: marker, opcode, the value's two bytes low first
//   80-95    one required reserved word of the list at the value's offset
//   96-111   one optional reserved word of that list (none: 255)
//   others   a command whose low four bits count the 16-bit argument
//            descriptors at the value's offset; kind 3 emits the opcode
//            alone, the others the opcode and a flag byte
// Argument descriptor: bits 0-3 the operand kind (0 none, 2 a variable
// name, others an expression; also the lexer's argument kind), bits 4-7 the
// form (0 required, 1 optional with a flag bit, 2-15 an operand list of that
// type), bits 8-15 the introducing word (a reserved word 0-240, 251 none,
// 252 "[", 253 "]").
#include "compiler/statement.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/builtin_names.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"

namespace compiler {

namespace {

constexpr uint8_t kOpMenuByNumber = 0x17;
constexpr uint8_t kOpMenuByName = 0x18;
constexpr uint8_t kOpKeyString = 0x1B;
constexpr uint8_t kOpKeyWord = 0x1A;
constexpr uint8_t kOpCall = 0x1F;
constexpr uint8_t kOpLibrary = 0x22;
constexpr uint8_t kOpChoiceWithEndif = 214;
constexpr uint8_t kChoiceEndifByte = 186;
constexpr uint8_t kOpStatementMarker = 0x1D;
constexpr uint8_t kOpModeClause = 0x9B;
constexpr int kWordNone = 251;
constexpr int kWordBracketOpen = 252;
constexpr int kWordBracketClose = 253;
constexpr uint8_t kListEnd = 254;
constexpr size_t kCodeReserve = 100;
constexpr int kMaxCallArguments = 256;
constexpr int kErrCodeFull = 581;
constexpr int kErrExecuteFull = 582;

uint16_t token(const CompileState& cs) { return cs.lex.token; }

const KeywordRecord& record_at(const CompileState& cs, int record) {
  return cs.stmt.keywords->records[size_t(record)];
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool less_no_case(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = ascii_upper(a[i]), y = ascii_upper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

// A node naming the variable the current word token spells.
int32_t name_node(CompileState& cs) {
  const int32_t n = node_new(cs, kTokWord);
  cs.emit.nodes[size_t(n)].text_offset = cs.lex.text_offset;
  cs.emit.nodes[size_t(n)].text_length = cs.lex.text_length;
  return n;
}

void compile_menu_selection(CompileState& cs) {
  emit_statement_marker(cs, kOpStatementMarker);
  std::string name;
  if (!lex_menu_choice(cs, &name)) compile_error(cs, kErrBraceMissing);
  const int index = cs.stmt.menu_choices ? menu_choice_lookup(*cs.stmt.menu_choices, name) : -1;
  if (index >= 0)
    ir_emit_op_word(cs, kOpMenuByNumber, uint16_t(index));
  else
    ir_emit_string(cs, kOpMenuByName, name);
  lex_next_token(cs);
}

void compile_call_statement(CompileState& cs, int32_t name) {
  OperandList args;
  lex_next_token(cs);
  if (token(cs) != kTokClose) {
    parse_expression_list(cs, 1, 0, 1, &args, 0, kMaxCallArguments);
    if (token(cs) != kTokClose) compile_error(cs, kErrCloseMissing);
  }
  gen_operands_reversed(cs, args);
  const uint16_t ref = procedure_reference(cs, node_text(cs, cs.emit.nodes[size_t(name)]));
  ir_emit_op_byte(cs, kOpCall, uint8_t(args.size()));
  ir_emit_word(cs, ref);
  lex_next_token(cs);
}

void compile_assignment_rest(CompileState& cs, int32_t target) {
  if (token(cs) != kTokEqual) compile_error(cs, kErrNotAStatement);
  const int32_t value = parse_expression(cs, 1);
  compile_assignment(cs, target, value);
}

// A word that is no keyword, or any word followed by "=": a call or an
// assignment.
void compile_word_statement(CompileState& cs) {
  emit_statement_marker(cs, kOpStatementMarker);
  int32_t target = name_node(cs);
  const int line = cs.lex.token_line;
  lex_next_token(cs);
  if (token(cs) == kTokOpen) return compile_call_statement(cs, target);
  if (token(cs) == kTokBracketOpen && cs.lex.token_line == line) target = parse_array_element(cs, target, true);
  compile_assignment_rest(cs, target);
}

// n descriptors of a record; the pool is the vocabulary's and was checked
// when it was built, but a damaged one must not be read past its end.
uint16_t descriptor_at(CompileState& cs, const KeywordRecord& rec, int i) {
  const std::vector<uint8_t>& pool = cs.stmt.keywords->arguments;
  const size_t at = size_t(rec.value) + 2 * size_t(i);
  if (at + 2 > pool.size()) compile_error(cs, kErrInternalLibrary);
  return uint16_t(pool[at] | pool[at + 1] << 8);
}

// The next non-blank character on the current line, 0 at its end. The
// lexer's own peek would read the next line, moving the line and offset
// the statement marker is about to record.
char next_char_on_line(CompileState& cs) {
  lex_skip_blanks(cs);
  const LexState& L = cs.lex;
  const char c = L.kind == SourceKind::Memory ? L.memory.c_str()[L.pos] : L.line[L.pos];
  return (c == '\n' && !L.linefeeds_are_blanks) ? 0 : c;
}

// The keyword record of the built-in's name when the current token is a
// built-in and a keyword is spelled so; the token becomes that word.
int builtin_token_keyword(CompileState& cs) {
  const uint16_t t = token(cs);
  if (t < kTokFirstBuiltin || t > kTokLastBuiltin || !cs.lex.builtins || !cs.stmt.keywords) return kNoKeyword;
  for (const BuiltinNames::Record& b : cs.lex.builtins->records) {
    if (builtin_opcode(b.number) != t) continue;
    const int record = keyword_lookup(*cs.stmt.keywords, b.name);
    if (record == kNoKeyword) continue;
    lex_save_token_text(cs, b.name);
    cs.lex.token = kTokWord;
    return record;
  }
  return kNoKeyword;
}

std::string_view token_text(const CompileState& cs) {
  return (token(cs) == kTokWord || token(cs) == kTokString) ? lex_token_text(cs) : std::string_view();
}

}  // namespace

std::string_view reserved_word(const CompileState& cs, int n) {
  return cs.stmt.keywords ? reserved_word_name(*cs.stmt.keywords, n) : std::string_view();
}

void error_naming_word(CompileState& cs, int n, int w) {
  if (w == kWordBracketOpen) compile_error(cs, n, "[");
  if (w == kWordBracketClose) compile_error(cs, n, "]");
  compile_error(cs, n, reserved_word(cs, w));
}

void raise_error_two_words(CompileState& cs, int w1, int w2) {
  compile_error_inserts(cs, kErrOneOfTwo, {std::string(reserved_word(cs, w1)), std::string(reserved_word(cs, w2))});
}

void raise_error_three_words(CompileState& cs, int w1, int w2, int w3) {
  compile_error_inserts(cs, kErrOneOfThree,
                        {std::string(reserved_word(cs, w1)), std::string(reserved_word(cs, w2)),
                         std::string(reserved_word(cs, w3))});
}

void raise_error_four_words(CompileState& cs, int w1, int w2, int w3, int w4) {
  compile_error_inserts(cs, kErrOneOfFour,
                        {std::string(reserved_word(cs, w1)), std::string(reserved_word(cs, w2)),
                         std::string(reserved_word(cs, w3)), std::string(reserved_word(cs, w4))});
}

bool token_is_reserved_word(CompileState& cs, int n) {
  if (n < 0 || n >= kReservedWords || token(cs) != kTokWord) return false;
  const std::string_view w = reserved_word(cs, n);
  if (w.empty()) return false;
  const std::string_view t = lex_token_text(cs);
  if (t.size() != w.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (ascii_upper(t[i]) != w[i]) return false;
  return true;
}

bool take_word(CompileState& cs, int w) {
  if (!token_is_reserved_word(cs, w)) return false;
  lex_next_token(cs);
  return true;
}

bool take_word_operand(CompileState& cs, int w, OperandList* ops) {
  if (!take_word(cs, w)) return false;
  ops->push_back(parse_expression(cs, 0));
  return true;
}

int take_one_of(CompileState& cs, std::initializer_list<int> words) {
  int position = 1;
  for (int w : words) {
    if (take_word(cs, w)) return position;
    ++position;
  }
  return 0;
}

void expect_word(CompileState& cs, int w) {
  if (!take_word(cs, w)) error_naming_word(cs, kErrWordMissing, w);
}

int statement_keyword_lookup(const CompileState& cs) {
  if (token(cs) != kTokWord || !cs.stmt.keywords) return kNoKeyword;
  std::string word(lex_token_text(cs));
  for (char& c : word) c = ascii_upper(c);
  return keyword_lookup(*cs.stmt.keywords, word);
}

bool token_is_end_or_keyword(CompileState& cs) {
  return token(cs) == kTokEnd || statement_keyword_lookup(cs) != kNoKeyword;
}

int menu_choice_lookup(const std::vector<std::string>& names, std::string_view name) {
  size_t lo = 0, hi = names.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (less_no_case(names[mid], name))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < names.size() && !less_no_case(name, names[lo])) return int(lo);
  return -1;
}

int event_kind_from_name(const KeywordTable& table, std::string_view text) {
  static constexpr int kWords[] = {75, 58, 71, 49};
  for (int i = 0; i < 4; ++i) {
    const std::string_view w = reserved_word_name(table, kWords[i]);
    if (w.empty() || w.size() != text.size()) continue;
    bool same = true;
    for (size_t j = 0; j < w.size() && same; ++j) same = ascii_upper(text[j]) == w[j];
    if (same) return i;
  }
  return -1;
}

void build_opcode_keyword_index(CompileState& cs) {
  std::memset(cs.stmt.opcode_keyword, 255, sizeof cs.stmt.opcode_keyword);
  if (!cs.stmt.keywords) return;
  const auto& records = cs.stmt.keywords->records;
  for (size_t i = 0; i < records.size() && i < 255; ++i) cs.stmt.opcode_keyword[records[i].opcode] = uint8_t(i);
}

std::string_view keyword_of_opcode(const CompileState& cs, uint8_t opcode) {
  const uint8_t r = cs.stmt.opcode_keyword[opcode];
  if (r == 255 || !cs.stmt.keywords || r >= cs.stmt.keywords->records.size()) return "";
  return cs.stmt.keywords->records[r].name;
}

void gen_operands_reversed(CompileState& cs, const OperandList& list) {
  for (size_t i = list.size(); i-- > 0;) gen_expression(cs, list[i]);
}

int32_t parse_variable_name(CompileState& cs, int read_first) {
  if (read_first) lex_next_token(cs);
  if (token(cs) != kTokWord) compile_error(cs, kErrNameExpected);
  const int32_t n = name_node(cs);
  lex_next_token(cs);
  return n;
}

int32_t parse_variable_operand(CompileState& cs, int read_first, int mode) {
  if (read_first) lex_next_token(cs);
  if (token(cs) != kTokWord) compile_error(cs, (mode == 0 || mode == 2) ? kErrNotAVariable : kErrNameExpected);
  const int32_t n = name_node(cs);
  const int line = cs.lex.token_line;
  lex_next_token(cs);
  if (mode != 2 && token(cs) == kTokBracketOpen && cs.lex.token_line == line) return parse_array_element(cs, n, true);
  return n;
}

int parse_expression_list(CompileState& cs, int first_read, int list_type, int operand_kind, OperandList* list,
                          int error, int maximum) {
  int count = 0;
  const int kind = operand_kind & 0x7FFF;
  for (;;) {
    cs.lex.argument_kind = uint8_t(kind);
    if (!(count == 0 && first_read)) lex_next_token(cs);
    if (token(cs) == kTokEnd) break;
    if (statement_keyword_lookup(cs) != kNoKeyword) {
      if (count == 0 && cs.lex.token_line == cs.stmt.statement_line)
        compile_error(cs, kErrUnexpectedWord, lex_token_text(cs));
      if (list_type == 2 || list_type == 5) break;
    }
    if (int(list->size()) + 1 >= maximum) compile_error(cs, kErrTooManyOperands);
    list->push_back(kind == 2 ? parse_variable_operand(cs, 0, (operand_kind & 0x8000) ? 2 : 0)
                              : parse_expression(cs, 0));
    ++count;
    if ((list_type == 4 || list_type == 5) && count == 2) break;
    if (token(cs) == kTokNumber || token(cs) == kTokShort) compile_error(cs, kErrCommaMissing);
    if (token(cs) != kTokComma) break;
  }
  cs.lex.argument_kind = 1;
  if ((list_type == 3 || list_type == 4) && count == 0) compile_error(cs, error ? error : kErrListEmpty);
  if (list_type == 4 || list_type == 5) return count > 0 ? 1 : 0;
  return count;
}

void map_library_command(CompileState& cs, int record, uint8_t flags) {
  static constexpr const char* kLibrary[] = {"WRITELIB", "CREATELIB", "INFOLIB", "CONVERTLIB",
                                             "SETSWAP",  "READLIB",   "SETKEY"};
  const std::string_view name = record_at(cs, record).name;
  for (int i = 0; i < 7; ++i)
    if (name == kLibrary[i]) {
      ir_emit_op_2bytes(cs, kOpLibrary, uint8_t(i), flags);
      return;
    }
  compile_error(cs, kErrInternalLibrary);
}

void parse_command_args(CompileState& cs, int record) {
  const KeywordRecord rec = record_at(cs, record);
  int n = rec.klass & 0x0F;
  uint8_t flags = 0, mask = 1;
  OperandList ops;
  if (n == 0) lex_next_token(cs);
  if (rec.opcode == 72) {
    // The command first hands the desktop its menu key.
    ir_emit_op_word(cs, kOpKeyWord, uint16_t(-68));
  }
  if ((rec.opcode == 60 || rec.opcode == 61) && n > 0) {
    // These take arguments only on their own line.
    lex_skip_blanks(cs);
    if (lex_line_is_empty(cs)) {
      lex_next_token(cs);
      n = 0;
    }
  }
  for (int i = 0; i < n; ++i) {
    const uint16_t d = descriptor_at(cs, rec, i);
    const int kind = d & 0x0F, form = (d >> 4) & 0x0F, word = d >> 8;
    cs.stmt.operand_kind = uint8_t(kind);
    cs.lex.argument_kind = uint8_t(kind);
    if (i == 0) lex_next_token(cs);
    bool introduced = false;
    if ((word == kWordBracketOpen && token(cs) == kTokBracketOpen) ||
        (word == kWordBracketClose && token(cs) == kTokBracketClose)) {
      lex_next_token(cs);
      introduced = true;
    }
    if (form >= 2) {
      flags = uint8_t(parse_expression_list(cs, 1, form, kind, &ops, 0, kMaxCallArguments));
      continue;
    }
    if (word < kWordNone && take_word(cs, word)) introduced = true;
    bool parsed = false;
    if (token_is_end_or_keyword(cs)) {
      if (introduced ? kind != 0 : form == 0) compile_error(cs, kErrUnexpectedWord, token_text(cs));
    } else {
      if (form == 0 && word != kWordNone && !introduced) error_naming_word(cs, kErrWordMissing, word);
      const bool take = kind != 0 && (form == 0 || (word < kWordNone && introduced) ||
                                      (word >= kWordNone && !introduced && !cs.lex.line_read));
      if (take) {
        if (int(ops.size()) + 1 >= kMaxCallArguments) compile_error(cs, kErrTooManyOperands);
        ops.push_back(kind == 2 ? parse_variable_name(cs, 0) : parse_expression(cs, 0));
        parsed = true;
      }
    }
    if (form == 0 && kind != 0 && !parsed) compile_error(cs, kErrOperandExpected);
    if (form == 1) {
      if (introduced || parsed) flags |= mask;
      mask = uint8_t(mask << 1);
    }
  }
  gen_operands_reversed(cs, ops);
  if (rec.opcode == kOpLibrary)
    map_library_command(cs, record, flags);
  else if ((rec.klass >> 4) == 3)
    ir_emit_byte(cs, rec.opcode);
  else
    ir_emit_op_byte(cs, rec.opcode, flags);
  cs.stmt.operand_kind = 1;
  cs.lex.argument_kind = 1;
}

void compile_reserved_word_choice(CompileState& cs, int record) {
  const KeywordRecord rec = record_at(cs, record);
  const std::vector<uint8_t>& pool = cs.stmt.keywords->arguments;
  const size_t entries = 2 * size_t(rec.klass & 0x0F);
  std::vector<int> words;
  for (size_t i = 0; i < entries && size_t(rec.value) + i < pool.size(); ++i) {
    const uint8_t w = pool[size_t(rec.value) + i];
    if (w == kListEnd) break;
    words.push_back(w);
  }
  lex_next_token(cs);
  int chosen = 255;
  for (size_t i = 0; i < words.size() && chosen == 255; ++i)
    if (token_is_reserved_word(cs, words[i])) chosen = int(i);
  if (chosen == 255 && rec.klass < 96) {
    // A place no word takes keeps the later words' positions; the error
    // names only the words a user can write.
    std::vector<int> named;
    for (int w : words)
      if (!reserved_word(cs, w).empty()) named.push_back(w);
    if (named.size() == 2) raise_error_two_words(cs, named[0], named[1]);
    if (named.size() == 3) raise_error_three_words(cs, named[0], named[1], named[2]);
    if (named.size() == 4) raise_error_four_words(cs, named[0], named[1], named[2], named[3]);
    compile_error(cs, kErrNotAStatement);
  }
  ir_emit_op_byte(cs, rec.opcode, uint8_t(chosen));
  if (rec.opcode == kOpChoiceWithEndif) ir_emit_byte(cs, kChoiceEndifByte);
  if (chosen != 255) lex_next_token(cs);
}

void compile_keyword_statement(CompileState& cs, int record) {
  const KeywordRecord& rec = record_at(cs, record);
  const uint8_t klass = rec.klass;
  if (klass <= 15) return compile_statement(cs, record);
  emit_statement_marker(cs, kOpStatementMarker);
  if (klass <= 31) {
    ir_emit_op_byte(cs, rec.opcode, uint8_t(rec.value));
    return lex_next_token(cs);
  }
  if (klass <= 47) {
    ir_emit_op_word(cs, rec.opcode, rec.value);
    return lex_next_token(cs);
  }
  if (klass >= 80 && klass <= 111) return compile_reserved_word_choice(cs, record);
  parse_command_args(cs, record);
}

void compile_next_statement(CompileState& cs) {
  cs.lex.argument_kind = 1;
  cs.stmt.operand_kind = 1;
  cs.stmt.statement_line = cs.lex.token_line;
  switch (token(cs)) {
    case kTokBrace: return compile_menu_selection(cs);
    case kTokString:
      emit_statement_marker(cs, kOpStatementMarker);
      ir_emit_string(cs, kOpKeyString, lex_token_text(cs));
      return lex_next_token(cs);
    case kTokWord: {
      if (next_char_on_line(cs) != '=') {
        const int record = statement_keyword_lookup(cs);
        if (record != kNoKeyword) {
          cs.stmt.record = record;
          return compile_keyword_statement(cs, record);
        }
        // F1 to F40 have no records: each is the key statement of its key,
        // as the records of the named function keys (HELP is F1) are.
        if (const int key = key_code_from_name(*cs.stmt.keywords, lex_token_text(cs)); key < 0) {
          emit_statement_marker(cs, kOpStatementMarker);
          ir_emit_op_word(cs, kOpKeyWord, uint16_t(int16_t(key)));
          return lex_next_token(cs);
        }
      }
      return compile_word_statement(cs);
    }
    case kTokBracketOpen: {
      const int32_t target = parse_field_reference(cs, 0);
      emit_statement_marker(cs, kOpStatementMarker);
      return compile_assignment_rest(cs, target);
    }
    default: {
      // A keyword spelled as a built-in became the built-in's token when
      // "(" follows it (WINDOW ()): at the start of a statement it is the
      // keyword.
      const int record = builtin_token_keyword(cs);
      if (record == kNoKeyword) compile_error(cs, kErrNotAStatement);
      cs.stmt.record = record;
      return compile_keyword_statement(cs, record);
    }
  }
}

void compile_mode_clause(CompileState& cs) {
  if (lex_read_line(cs, 1) != 0) return;
  const std::string_view line(cs.lex.line + cs.lex.pos);
  if (line.size() < 5 || line[0] != ';') return;
  for (size_t i = 0; i < 4; ++i)
    if (ascii_upper(line[1 + i]) != "MODE"[i]) return;
  size_t at = 5;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  long n = 0;
  size_t digits = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && n <= 32767; ++at, ++digits) n = n * 10 + (line[at] - '0');
  if (digits == 0 || n > 32767) return;
  ir_emit_op_byte(cs, kOpModeClause, uint8_t(n));
  cs.lex.pos += line.size();  // the rest of the line is read no further
}

void compile_statements(CompileState& cs) {
  lex_next_token(cs);
  for (;;) {
    // The statement's first token was read by the statement before; its
    // text moves to the start of the emptied pool.
    const bool has_text = token(cs) == kTokWord || token(cs) == kTokString;
    const std::string first = has_text ? std::string(lex_token_text(cs)) : std::string();
    expr_statement_reset(cs);
    if (has_text) lex_save_token_text(cs, first);
    if (token(cs) == kTokEnd) return block_check_closed(cs);
    compile_next_statement(cs);
    if (cs.emit.write + kCodeReserve >= cs.emit.code.size()) {
      if (cs.stmt.in_memory) compile_error(cs, kErrExecuteFull);
      compile_error(cs, kErrCodeFull, cs.source_name);
    }
  }
}

}  // namespace compiler
