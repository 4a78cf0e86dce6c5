// compiler/lexer.cpp: the ZIR lexer. Token codes and the lexer's record:
// compiler/lexer_state.h.
//
// Source text is free-form: a statement may run over several lines and the
// end of a line is not a token. A script file is read one line at a time:
//   - a line ends at its line feed; its counted length (which the statement
//     markers' source positions add up) is the number of bytes read, except
//     that a trailing CR LF counts 1, a lone LF counts 1 and a trailing lone
//     CR (only possible on the last line) counts 0;
//   - a line longer than kLineMax characters is compile error 88 rather than
//     being split, since a split would cut tokens and shift line numbers; a
//     comment that makes it so long is dropped first;
//   - a line beginning with Ctrl-Z ends the source; a Ctrl-Z inside a line
//     cuts it there and ends the source after it;
//   - blank and comment lines are skipped but counted; ";" starts a comment
//     except ";KVC" (any case) followed by a blank or tab, whose rest of line
//     is read as source.
// A text in memory is one buffer: a NUL, a ";" or (unless line feeds count as
// blanks) a line feed ends it.
#include "compiler/lexer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/builtin_names.h"
#include "vm/dates.h"
#include "vm/numbers.h"

namespace compiler {

namespace {

constexpr char kCtrlZ = 26;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The line being scanned; a copy of the record keeps no pointer into another.
const char* base(const LexState& L) { return L.kind == SourceKind::Memory ? L.memory.c_str() : L.line; }
char cur(const LexState& L) { return base(L)[L.pos]; }
char at(const LexState& L, size_t ahead) {
  // Reads never pass the terminating NUL.
  for (size_t i = 0; i < ahead; ++i)
    if (base(L)[L.pos + i] == 0) return 0;
  return base(L)[L.pos + ahead];
}
bool line_end(const LexState& L, char c) { return c == 0 || (c == '\n' && !L.linefeeds_are_blanks); }

// Everything a look-ahead may change that the number's own token must not
// see: restoring it leaves the lexer just after the number, even when the
// look-ahead read further lines.
struct LexMark {
  char line[kLineMax + 2];
  size_t pos, stream_pos;
  bool stream_ended, line_read;
  int line_number;
  uint32_t line_offset, request_offset;
  uint16_t counted_length, column;
  int token_line;
  size_t pool_used;
};

void mark_save(const LexState& L, LexMark* m) {
  std::memcpy(m->line, L.line, sizeof m->line);
  m->pos = L.pos;
  m->stream_pos = L.stream_pos;
  m->stream_ended = L.stream_ended;
  m->line_read = L.line_read;
  m->line_number = L.line_number;
  m->line_offset = L.line_offset;
  m->request_offset = L.request_offset;
  m->counted_length = L.counted_length;
  m->column = L.column;
  m->token_line = L.token_line;
  m->pool_used = L.pool_used;
}

void mark_restore(LexState& L, const LexMark& m) {
  std::memcpy(L.line, m.line, sizeof m.line);
  L.pos = m.pos;
  L.stream_pos = m.stream_pos;
  L.stream_ended = m.stream_ended;
  L.line_read = m.line_read;
  L.line_number = m.line_number;
  L.line_offset = m.line_offset;
  L.request_offset = m.request_offset;
  L.counted_length = m.counted_length;
  L.column = m.column;
  L.token_line = m.token_line;
  L.pool_used = m.pool_used;
}

void lex_begin_common(CompileState& cs, const BuiltinNames* builtins, size_t pool_size) {
  LexState& L = cs.lex;
  L.builtins = builtins;
  L.pool.assign(pool_size, '\0');
  L.pool_used = 0;
  L.argument_kind = 1;
  L.pos = 0;
}

// "?", "??" and "@" are words of their own.
void lex_output_token(CompileState& cs, char c) {
  LexState& L = cs.lex;
  ++L.pos;
  if (c == '?' && cur(L) == '?') {
    ++L.pos;
    lex_save_token_text(cs, "??");
  } else {
    lex_save_token_text(cs, c == '?' ? "?" : "@");
  }
  L.token = kTokWord;
}

// The character after a backslash inside a quoted string.
char lex_escape_char(LexState& L) {
  const char c = cur(L);
  if (line_end(L, c)) return 0;  // the caller sees the unclosed string
  ++L.pos;
  if (is_digit(c)) {
    int code = c - '0';
    for (int i = 1; i < 3 && is_digit(cur(L)); ++i) code = code * 10 + (base(L)[L.pos++] - '0');
    return char(code & 0xFF);
  }
  switch (upper(c)) {
    case 'T': return '\t';
    case 'N': return '\n';
    case 'F': return '\f';
    case 'R': return '\r';
    default: return c;
  }
}

bool ends_word(char c) { return c == ' ' || c == '\t' || c == '\n' || std::strchr("@+-*/()[]><=,:;?{}\"", c); }

bool equals_upper(std::string_view word, std::string_view upper_word) {
  if (word.size() != upper_word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper(word[i]) != upper_word[i]) return false;
  return true;
}

// A word is a built-in only when "(" follows it, possibly on a later line.
void lookup_builtin_name(CompileState& cs, std::string& word) {
  LexState& L = cs.lex;
  for (char& c : word) c = upper(c);
  const int found = L.builtins ? builtin_names_find(*L.builtins, word) : -1;
  if (found >= 0 && lex_peek_char(cs) == '(') {
    L.operator_seen = true;
    L.token = builtin_opcode(L.builtins->records[size_t(found)].number);
    return;
  }
  lex_save_token_text(cs, word);
  L.token = kTokWord;
}

void lex_word_or_string(CompileState& cs) {
  LexState& L = cs.lex;
  L.token = kTokString;
  const bool quoted = cur(L) == '"';
  if (quoted) ++L.pos;
  std::string text;
  for (;;) {
    const char c = cur(L);
    char ch = c;
    if (quoted) {
      if (line_end(L, c)) compile_error(cs, kErrTextTooLong);
      ++L.pos;
      if (c == '"') break;
      if (c == '\\') {
        if (line_end(L, cur(L))) compile_error(cs, kErrTextTooLong);
        ch = lex_escape_char(L);
      }
    } else {
      if (line_end(L, c) || ends_word(c)) break;
      ++L.pos;
    }
    if (text.size() == kWordMax) compile_error(cs, kErrTextTooLong);
    text += ch;
  }
  if (quoted) {
    lex_save_token_text(cs, text);
    return;
  }
  static constexpr struct {
    std::string_view word;
    uint16_t token;
  } kWords[] = {{"AND", kTokAnd}, {"OR", kTokOr}, {"NOT", kTokNot}, {"TRUE", kTokTrue}, {"FALSE", kTokFalse}};
  for (const auto& w : kWords)
    if (equals_upper(text, w.word)) {
      L.token = w.token;
      return;
    }
  lookup_builtin_name(cs, text);
}

// In argument kind 3 a lone number is a word (a year, a page number) unless
// an operator or a comparison follows it.
bool number_is_word(CompileState& cs) {
  LexState& L = cs.lex;
  if (L.argument_kind != 3 || L.operator_seen || L.inside_expression) return false;
  // Nesting is bounded: each look-ahead may meet another lone number.
  if (L.lookahead_depth >= kLookaheadDepthMax) return false;
  LexMark mark;
  mark_save(L, &mark);
  ++L.lookahead_depth;
  lex_next_token(cs);
  --L.lookahead_depth;
  const uint16_t next = L.token;
  mark_restore(L, mark);
  if (!L.operator_seen && !(next >= kTokGreater && next <= 35)) return true;
  L.argument_kind = 1;
  return false;
}

void lex_number(CompileState& cs) {
  LexState& L = cs.lex;
  const size_t start = L.pos;
  size_t digits = 0;
  while (is_digit(cur(L))) {
    if (++digits > kDigitsMax) compile_error(cs, kErrNumberTooLong);
    ++L.pos;
  }
  bool floating = false;
  if (cur(L) == '.') {
    floating = true;
    ++L.pos;
    while (is_digit(cur(L))) ++L.pos;
  }
  if (upper(cur(L)) == 'E') {
    const size_t sign = (at(L, 1) == '+' || at(L, 1) == '-') ? 1 : 0;
    if (is_digit(at(L, 1 + sign))) {
      floating = true;
      L.pos += 1 + sign;
      while (is_digit(cur(L))) ++L.pos;
    }
  }
  const std::string text(base(L) + start, L.pos - start);
  if (text.size() > kWordMax) compile_error(cs, kErrNumberTooLong);
  if (number_is_word(cs)) {
    L.inside_expression = false;
    lex_save_token_text(cs, text);
    L.token = kTokString;
    return;
  }
  const double value = vm::number_from_text(text);
  if (!floating && digits <= 5 && value <= 32767) {
    L.token = kTokShort;
    L.short_value = int16_t(value);
  } else {
    L.token = kTokNumber;
    L.number = value;
  }
  L.inside_expression = false;
}

struct OneChar {
  char c;
  uint16_t token;
  bool is_operator;
};
constexpr OneChar kOneChar[] = {
    {'{', kTokBrace, false},        {'+', kTokPlus, true},           {'-', kTokMinus, true},
    {'*', kTokTimes, true},         {'/', kTokDivide, true},         {'(', kTokOpen, false},
    {')', kTokClose, false},        {'[', kTokBracketOpen, false},   {']', kTokBracketClose, false},
    {'#', kTokHash, false},         {',', kTokComma, false},         {':', kTokColon, false},
};

// ">", ">=", "<", "<=", "<>", "=" and "->": true when one was taken.
bool lex_comparison(LexState& L, char c) {
  const char next = at(L, 1);
  if (c == '>') {
    L.token = next == '=' ? kTokGreaterEqual : kTokGreater;
  } else if (c == '<') {
    L.token = next == '=' ? kTokLessEqual : next == '>' ? kTokNotEqual : kTokLess;
  } else if (c == '=') {
    L.token = kTokEqual;
    ++L.pos;
    return true;
  } else if (c == '-' && next == '>') {
    L.token = kTokArrow;
  } else {
    return false;
  }
  L.pos += (L.token == kTokGreater || L.token == kTokLess) ? 1 : 2;
  return true;
}

}  // namespace

void lex_begin_stream(CompileState& cs, std::string_view text, SourceKind kind, const BuiltinNames* builtins) {
  LexState& L = cs.lex;
  L = LexState{};
  L.kind = kind;
  L.stream = text;
  lex_begin_common(cs, builtins, kFilePoolSize);
}

void lex_begin_memory(CompileState& cs, std::string_view text, bool linefeeds_are_blanks,
                      const BuiltinNames* builtins) {
  LexState& L = cs.lex;
  L = LexState{};
  L.kind = SourceKind::Memory;
  L.linefeeds_are_blanks = linefeeds_are_blanks;
  L.memory = std::string(text);
  L.line_number = 1;
  lex_begin_common(cs, builtins, kMemoryPoolSize);
}

namespace {

// Where a line's comment begins (its length when it has none): the first ";"
// outside a quoted text, a leading ";KVC" directive being source.
size_t comment_start(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos) return line.size();
  if (line.size() >= i + 5 && line[i] == ';' && upper(line[i + 1]) == 'K' && upper(line[i + 2]) == 'V' &&
      upper(line[i + 3]) == 'C' && (line[i + 4] == ' ' || line[i + 4] == '\t'))
    i += 5;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\') ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) return i;
  }
  return line.size();
}

}  // namespace

int lex_read_line(CompileState& cs, int one_line) {
  LexState& L = cs.lex;
  if (L.kind == SourceKind::Memory) return -1;
  for (;;) {
    L.line_read = true;
    if (L.stream_ended || L.stream_pos >= L.stream.size()) {
      L.line[0] = 0;
      L.pos = 0;
      return -1;
    }
    const size_t lf = L.stream.find('\n', L.stream_pos);
    const bool has_lf = lf != std::string_view::npos;
    const size_t end = has_lf ? lf + 1 : L.stream.size();
    std::string_view content = L.stream.substr(L.stream_pos, end - L.stream_pos);
    size_t counted = content.size();
    if (has_lf) content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
      --counted;
    }
    L.stream_pos = end;
    ++L.line_number;
    if (content.size() > kLineMax) content = content.substr(0, comment_start(content));
    if (content.size() > kLineMax) {
      L.column = 0;
      compile_error(cs, kErrTextTooLong);
    }
    if (!content.empty() && content[0] == kCtrlZ) {
      L.stream_ended = true;
      L.line[0] = 0;
      L.pos = 0;
      return -1;
    }
    L.line_offset += L.counted_length;
    L.counted_length = uint16_t(counted);
    const size_t ctrl_z = content.find(kCtrlZ);
    if (ctrl_z != std::string_view::npos) {
      content = content.substr(0, ctrl_z);
      L.stream_ended = true;
    }
    std::memcpy(L.line, content.data(), content.size());
    L.line[content.size()] = 0;
    L.pos = 0;
    lex_skip_blanks(cs);
    if (one_line || !lex_line_is_empty(cs)) return 0;
  }
}

void lex_skip_blanks(CompileState& cs) {
  LexState& L = cs.lex;
  for (char c = cur(L); c == ' ' || c == '\t' || (c == '\n' && L.linefeeds_are_blanks); c = cur(L)) ++L.pos;
}

void lex_check_kvc_directive(CompileState& cs) {
  LexState& L = cs.lex;
  if (cur(L) != ';' || upper(at(L, 1)) != 'K' || upper(at(L, 2)) != 'V' || upper(at(L, 3)) != 'C') return;
  const char after = at(L, 4);
  if (after != ' ' && after != '\t') return;
  L.pos += 5;
  lex_skip_blanks(cs);
}

int lex_line_is_empty(CompileState& cs) {
  lex_check_kvc_directive(cs);
  const char c = cur(cs.lex);
  return (c == ';' || c == '\n' || c == 0) ? 1 : 0;
}

char lex_peek_char(CompileState& cs) {
  LexState& L = cs.lex;
  lex_skip_blanks(cs);
  lex_check_kvc_directive(cs);
  const char c = cur(L);
  if (line_end(L, c) || c == ';') {
    if (lex_read_line(cs, 0) != 0) return 0;
  }
  return cur(L);
}

void lex_next_token(CompileState& cs) {
  LexState& L = cs.lex;
  L.line_read = false;
  const bool stream_done = L.kind != SourceKind::Memory && (L.stream_ended || L.stream_pos >= L.stream.size());
  L.request_offset = L.line_offset + uint32_t(L.pos);
  lex_skip_blanks(cs);
  lex_check_kvc_directive(cs);
  char c = cur(L);
  if (c == kCtrlZ) {
    L.token = kTokEnd;
    return;
  }
  if (line_end(L, c) || c == ';') {
    if (stream_done || lex_read_line(cs, 0) != 0) {
      L.token = kTokEnd;
      return;
    }
    c = cur(L);
  }
  L.column = uint16_t(L.pos);
  L.token_line = L.line_number;
  if (c == '?' || c == '@') return lex_output_token(cs, c);
  if (lex_comparison(L, c)) return;
  for (const OneChar& one : kOneChar)
    if (one.c == c) {
      ++L.pos;
      L.token = one.token;
      if (one.is_operator) L.operator_seen = true;
      return;
    }
  if (is_digit(c)) {
    int32_t day = 0;
    const int used = vm::date_from_text(base(L) + L.pos, &day);
    if (used > 0) {
      L.pos += size_t(used);
      L.token = kTokDate;
      L.day = day;
      return;
    }
  }
  if (is_digit(c) || c == '.') return lex_number(cs);
  lex_word_or_string(cs);
}

int lex_bracket_name(CompileState& cs, int mode) {
  LexState& L = cs.lex;
  std::string text;
  int result = 2;
  for (;;) {
    const char c = cur(L);
    if (c == ']') break;
    if (line_end(L, c)) compile_error(cs, kErrBracketNotClosed, "]");
    if (c == '(' || (c == '-' && at(L, 1) == '>')) {
      if (mode > 1) compile_error(cs, kErrBracketCharacter);
      result = 1;
      break;
    }
    if (std::strchr("[{})", c)) compile_error(cs, kErrBracketCharacter);
    text += c;
    ++L.pos;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Names longer than a field name can be are refused, not cut.
  if (text.size() > kBracketNameMax) compile_error(cs, kErrBracketCharacter);
  lex_save_token_text(cs, text);
  return result;
}

void lex_save_token_text(CompileState& cs, std::string_view text) {
  LexState& L = cs.lex;
  const size_t need = text.size() + 1;
  if (need > L.pool.size() - L.pool_used) compile_error(cs, kErrTokenPoolFull);
  std::memcpy(L.pool.data() + L.pool_used, text.data(), text.size());
  L.pool[L.pool_used + text.size()] = 0;
  L.text_offset = uint16_t(L.pool_used);
  L.text_length = uint16_t(text.size());
  L.pool_used += need;
}

std::string_view lex_token_text(const CompileState& cs) {
  const LexState& L = cs.lex;
  return std::string_view(L.pool.data() + L.text_offset, L.text_length);
}

void lex_pool_reset(CompileState& cs) { cs.lex.pool_used = 0; }

bool lex_menu_choice(CompileState& cs, std::string* name) {
  LexState& L = cs.lex;
  name->clear();
  for (;;) {
    const char c = cur(L);
    if (line_end(L, c)) return false;
    ++L.pos;
    if (c == '}') return true;
    name->push_back(c == '\\' ? lex_escape_char(L) : c);
  }
}

}  // namespace compiler
