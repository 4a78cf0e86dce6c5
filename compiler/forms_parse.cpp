// compiler/forms_parse.cpp: the shared parsers of the block statements.
// Reserved words are named by their numbers in the vocabulary (resource
// entry 3, compiler/keywords.h); the words meant are listed with each use.
#include "compiler/forms_parse.h"

#include "compiler/expr.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"

namespace compiler {

namespace {

constexpr int kWordAll = 0;       // the event-kind group "every kind"
constexpr int kWordOfKind = 59;   // the target tail's second variable
constexpr int kWordDefault = 22;  // the target tail's default value
constexpr int kWordList = 121;    // the target tail's list
constexpr int kWordTo = 119;      // the target variable
constexpr int kWordIdle = 49;     // the event kind without operands
// The event-kind words with operands, counters 0 to 3 in this order.
constexpr int kKindWords[4] = {75, 58, 71, 120};

bool token_is_keyword(const CompileState& cs) { return forms_keyword_record(cs) != kNoKeyword; }

}  // namespace

bool forms_word_is(const CompileState& cs, int n) {
  if (cs.lex.token != kTokWord || cs.keywords == nullptr) return false;
  const std::string_view word = reserved_word_name(*cs.keywords, n);
  // The lexer has upper-cased the word; the vocabulary's words are upper case.
  return !word.empty() && lex_token_text(cs) == word;
}

int forms_keyword_record(const CompileState& cs) {
  if (cs.lex.token != kTokWord || cs.keywords == nullptr) return kNoKeyword;
  return keyword_lookup(*cs.keywords, lex_token_text(cs));
}

void forms_require_word(CompileState& cs, int n) {
  if (!forms_word_is(cs, n)) forms_word_missing(cs, n);
  lex_next_token(cs);
}

int32_t forms_parse_variable_name(CompileState& cs, int read_first) {
  if (read_first) lex_next_token(cs);
  if (cs.lex.token != kTokWord) compile_error(cs, kErrNameExpected);
  const int32_t n = node_new(cs, kTokWord);
  // The node refers to the name by its place in the text pool, taken before the next token
  // replaces it in cs.lex.
  cs.emit.nodes[size_t(n)].text_offset = cs.lex.text_offset;
  cs.emit.nodes[size_t(n)].text_length = cs.lex.text_length;
  lex_next_token(cs);
  return n;
}

int32_t forms_parse_variable_operand(CompileState& cs, int read_first, int mode) {
  if (read_first) lex_next_token(cs);
  if (cs.lex.token != kTokWord) compile_error(cs, (mode == 0 || mode == 2) ? kErrNotAVariable : kErrNameExpected);
  // The name's line is kept before the lexer moves on: a bracket on a later line is not taken as
  // its subscript.
  const int line = cs.lex.token_line;
  const int32_t name = forms_parse_variable_name(cs, 0);
  if (mode != 2 && cs.lex.token == kTokBracketOpen && cs.lex.token_line == line)
    return parse_array_element(cs, name, true);
  return name;
}

void forms_room_for_one(CompileState& cs, const OperandList& list, size_t limit) {
  // With a limit of 256, a list of 254 may grow to 255, but one of 255 is refused.
  if (list.size() + 1 >= limit) compile_error(cs, kErrTooManyOperands);
}

void forms_at_most(CompileState& cs, const OperandList& list, size_t max) {
  if (list.size() > max) compile_error(cs, kErrTooManyOperands);
}

void forms_word_missing(CompileState& cs, int n) {
  compile_error(cs, kErrWordMissing, cs.keywords ? reserved_word_name(*cs.keywords, n) : std::string_view{});
}

// Types 3 and 4 insist on at least one operand, types 4 and 5 stop after two, and types 2 and 5
// end at a keyword. The token that ended the list is left current for the caller.
int forms_parse_list(CompileState& cs, int read_first, int type, OperandList& list, size_t limit,
                     int statement_line) {
  int added = 0;
  for (;;) {
    cs.lex.argument_kind = 1;
    if (read_first || added > 0) lex_next_token(cs);
    if (cs.lex.token == kTokEnd) break;
    if (token_is_keyword(cs)) {
      if (added == 0 && cs.lex.token_line == statement_line)
        compile_error(cs, kErrUnexpectedWord, lex_token_text(cs));
      if (type == 2 || type == 5) break;
    }
    forms_room_for_one(cs, list, limit);
    list.push_back(parse_expression(cs, 0));
    ++added;
    if ((type == 4 || type == 5) && added == 2) break;
    // A number right after a complete operand, as in 5 7, is reported as a missing comma; any
    // other token but a comma simply ends the list.
    if (cs.lex.token == kTokNumber) compile_error(cs, kErrCommaMissing);
    if (cs.lex.token != kTokComma) break;
  }
  if ((type == 3 || type == 4) && added == 0) compile_error(cs, kErrListEmpty);
  return added;
}

void forms_gen_reversed(CompileState& cs, const OperandList& list, size_t from) {
  // The index runs one above the element used, so the unsigned counter never goes below zero:
  // three operands with from 1 generate list[2], then list[1].
  for (size_t i = list.size(); i > from; --i) gen_expression(cs, list[i - 1]);
}

int32_t forms_short_node(CompileState& cs, int16_t value) {
  const int32_t n = node_new(cs, kTokShort);
  cs.emit.nodes[size_t(n)].short_value = value;
  return n;
}

int32_t forms_text_node(CompileState& cs, std::string_view text) {
  // The text goes to the pool without disturbing the current token's text.
  const uint16_t offset = cs.lex.text_offset, length = cs.lex.text_length;
  // This call moves cs.lex's text offset and length to the saved text, so the node copies them
  // from there before the current token's own are put back.
  lex_save_token_text(cs, text);
  const int32_t n = node_new(cs, kTokString);
  cs.emit.nodes[size_t(n)].text_offset = cs.lex.text_offset;
  cs.emit.nodes[size_t(n)].text_length = cs.lex.text_length;
  cs.lex.text_offset = offset;
  cs.lex.text_length = length;
  return n;
}

void forms_parse_event_kinds(CompileState& cs, OperandList& list, EventKinds* kinds, size_t limit,
                             int statement_line) {
  *kinds = EventKinds{};
  if (forms_word_is(cs, kWordAll)) {
    kinds->counter[4] = kinds->counter[5] = 1;
    lex_next_token(cs);
    return;
  }
  // Each kind's operands wait in their own group, so the final list follows counter order however
  // the source orders the words: with word 58 written before 75, the operands of 75 still come
  // first.
  OperandList scratch[4];
  bool given[5] = {};
  bool any = false;
  for (;;) {
    int j = -1;
    for (int w = 0; w < 4; ++w)
      if (forms_word_is(cs, kKindWords[w])) j = w;
    if (forms_word_is(cs, kWordIdle)) j = 4;
    // A kind given twice ends the group, and its word stays current for the caller.
    if (j < 0 || given[j]) break;
    given[j] = any = true;
    if (j == 4) {
      kinds->counter[4] = 1;
      lex_next_token(cs);
      continue;
    }
    // The limit counts the handler's operands and every group's together.
    OperandList all = list;
    for (const OperandList& s : scratch) all.insert(all.end(), s.begin(), s.end());
    // Operands from this mark on are new: two in list and three in earlier groups make before 5,
    // and a parse that adds two brings all to 7, of which the last two go to scratch[j].
    const size_t before = all.size();
    forms_parse_list(cs, 1, 3, all, limit, statement_line);
    scratch[j].assign(all.begin() + long(before), all.end());
    kinds->counter[j] = uint8_t(scratch[j].size());
  }
  // Counter 5 alone marks a group with no kind word, while the word for every kind sets counters 4
  // and 5 together.
  if (!any) kinds->counter[5] = 1;
  for (const OperandList& s : scratch) list.insert(list.end(), s.begin(), s.end());
}

int forms_parse_target_tail(CompileState& cs, bool allow_r22, OperandList& list, uint8_t* flags, size_t limit,
                            int statement_line) {
  // Operands are appended in a fixed order: the list, its second variable, the default, the
  // target. A list of three with both options adds six operands, sets bits worth 7 and answers 3.
  // The flag bits are only ORed in, so the caller must clear the byte first.
  int count = 0;
  if (forms_word_is(cs, kWordList)) {
    *flags |= 1;
    count = forms_parse_list(cs, 1, 3, list, limit, statement_line);
    if (forms_word_is(cs, kWordOfKind)) {
      *flags |= 2;
      forms_room_for_one(cs, list, limit);
      list.push_back(forms_parse_variable_operand(cs, 1, 0));
    }
  }
  if (allow_r22 && forms_word_is(cs, kWordDefault)) {
    *flags |= 4;
    forms_room_for_one(cs, list, limit);
    list.push_back(parse_expression(cs, 1));
  }
  // The word is tested without forms_require_word because the variable parse below reads past it
  // itself.
  if (!forms_word_is(cs, kWordTo)) forms_word_missing(cs, kWordTo);
  forms_room_for_one(cs, list, limit);
  list.push_back(forms_parse_variable_operand(cs, 1, 0));
  return count;
}

}  // namespace compiler
