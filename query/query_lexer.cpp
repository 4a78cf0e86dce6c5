// query/query_lexer.cpp: the query field lexer. A field's text is read by the
// type of the field it stands in: in an alphanumeric field a plain text runs
// across blanks (so "smith jones" is one text) and ends only at the end, a
// comma or before " or "; in the other fields, and while a CALC is read, a
// text ends at its first word end, and digits are tried as a date first.
//
// Token values: texts, patterns and elements go into the text pool (an
// element's entry is one flag byte, 1 for "!", followed by the name); dates
// and longs are whole numbers; shorts 16 bits; currency and numbers reals.
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_services.h"
#include "vm/dates.h"
#include "vm/value_cell.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace query {
namespace {

struct Keyword {
  const char* word;
  uint8_t code;
};
constexpr Keyword kKeywords[] = {
    {"ALL", kTokAll},         {"AS", kTokAs},           {"AVERAGE", kTokAverage}, {"BLANK", kTokBlank},
    {"CALC", kTokCalc},       {"CHANGE", kTokChangeto}, {"CHANGETO", kTokChangeto}, {"COUNT", kTokCount},
    {"DELETE", kTokDelete},   {"EVERY", kTokEvery},     {"EXACTLY", kTokExactly}, {"FAST", kTokCalc},
    {"FIND", kTokFind},       {"INSERT", kTokInsert},   {"LIKE", kTokLike},       {"MAX", kTokMax},
    {"MIN", kTokMin},         {"NO", kTokNo},           {"NOT", kTokNot},         {"ONLY", kTokOnly},
    {"OR", kTokOr},           {"SET", kTokSet},         {"SUM", kTokSum},         {"TODAY", kTokToday},
    {"UNIQUE", kTokUnique},
};
static_assert(std::size(kKeywords) == 25);

consteval bool keywords_sorted() {
  for (size_t i = 1; i < std::size(kKeywords); ++i) {
    const char* a = kKeywords[i - 1].word;
    const char* b = kKeywords[i].word;
    while (*a && *a == *b) ++a, ++b;
    if (uint8_t(*a) >= uint8_t(*b)) return false;
  }
  return true;
}
static_assert(keywords_sorted(), "the keyword search stops early: the table must stay sorted");

// For each letter A to Z, the first entry of its run and the end of the run.
struct LetterRun {
  uint8_t first, end;
};
consteval std::array<LetterRun, 26> letter_runs() {
  std::array<LetterRun, 26> runs{};
  for (int l = 0; l < 26; ++l) {
    uint8_t first = uint8_t(std::size(kKeywords)), end = first;
    for (size_t i = 0; i < std::size(kKeywords); ++i)
      if (kKeywords[i].word[0] == 'A' + l) {
        if (first == std::size(kKeywords)) first = uint8_t(i);
        end = uint8_t(i + 1);
      }
    runs[size_t(l)] = {first, end};
  }
  return runs;
}
constexpr std::array<LetterRun, 26> kLetterRuns = letter_runs();

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Memo fields hold text as alphanumeric fields do, and read it by the same
// rules: a memo condition "hello world" is one text.
bool text_field(uint8_t type) { return type == kTypeA || type == kTypeMemo; }
bool number_like_field(uint8_t type) {
  return type == kTypeD || type == kTypeS || type == kTypeL || type == kTypeCur || type == kTypeN;
}

char at(const CompileState& cs, size_t i) { return i < cs.text.size() ? cs.text[i] : '\0'; }

// Blanks at i followed by the word "or" (any case) and a blank or tab.
bool blanks_then_or(const CompileState& cs, size_t i) {
  if (!is_blank(at(cs, i))) return false;
  while (is_blank(at(cs, i))) ++i;
  return upper(at(cs, i)) == 'O' && upper(at(cs, i + 1)) == 'R' && is_blank(at(cs, i + 2));
}

// Case-blind comparison of a word with an upper-case keyword.
int compare_word(std::string_view word, const char* entry) {
  size_t i = 0;
  for (; i < word.size() && entry[i]; ++i) {
    uint8_t a = uint8_t(upper(word[i])), b = uint8_t(entry[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (i == word.size()) return entry[i] ? -1 : 0;
  return 1;
}

constexpr const char kNameSeparators[] = " @\r\n\t+-*/()[]><=,:;{}\"";

// The name of a variable reference at the cursor (behind its tilde).
std::string read_variable_name(CompileState& cs) {
  std::string name;
  while (cs.pos < cs.text.size()) {
    char c = cs.text[cs.pos];
    if (std::strchr(kNameSeparators, c)) break;
    if (c == '.' && at(cs, cs.pos + 1) == '.') break;
    name += c;
    ++cs.pos;
  }
  if (at(cs, cs.pos) == '[') query_error_text(cs, 294, name, true);
  return name;
}

// The variable's value; a failed look-up has shown its message already.
uint16_t variable_value(CompileState& cs, const std::string& name, vm::TextBuf* buf, bool* blank, bool as_text) {
  uint16_t type = 0;
  if (vm::variable_value_for_query(name, buf->s, blank, &type, as_text) != 0)
    query_error_shown(cs, 17, vm::vm_state().interp.run_mode != 1);
  buf->s[vm::kTextBufSize - 1] = '\0';
  return type;
}

void read_variable(CompileState& cs) {
  ++cs.pos;  // the tilde
  std::string name = read_variable_name(cs);
  vm::TextBuf buf;
  bool blank = false;
  uint16_t type = variable_value(cs, name, &buf, &blank, false);
  if (blank) {
    cs.token = kTokBlank;
    return;
  }
  switch (type) {
    case vm::kTypeText:
      cs.token = kTokText;
      cs.text_value = text_pool_add(cs, buf.s);
      return;
    case vm::kTypeDate:
      cs.token = kTokDate;
      std::memcpy(&cs.whole_value, buf.s, 4);
      return;
    case vm::kTypeShort:
    case vm::kTypeLogical:
      cs.token = kTokShort;
      std::memcpy(&cs.short_value, buf.s, 2);
      return;
    case vm::kTypeCurrency:
    case vm::kTypeNumber:
      cs.token = type == vm::kTypeCurrency ? kTokCurrency : kTokNumber;
      std::memcpy(&cs.real_value, buf.s, 8);
      return;
    default:
      query_internal_error(cs, 32440);
  }
}

// Reads a pattern text when the text at the cursor is one; false (cursor
// unmoved) when it is not.
bool read_pattern(CompileState& cs) {
  const size_t start = cs.pos;
  const bool quoted_start = at(cs, start) == '"';
  size_t i = start;
  bool in_quote = false, pattern = false, first_word_done = false;
  while (i < cs.text.size() && i - start < 256) {
    char c = cs.text[i];
    if (in_quote) {
      if (c == '\\') ++i;
      else if (c == '"') in_quote = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_quote = true;
      ++i;
      continue;
    }
    if (c == '.' && at(cs, i + 1) == '.') {
      pattern = true;
      i += 2;
      continue;
    }
    if (c == '@') {
      pattern = true;
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r' || c == ',') break;
    if (!quoted_start && is_blank(c)) {
      if (!pattern && !first_word_done) {
        first_word_done = true;
        if (qbe_keyword_lookup(std::string_view(cs.text).substr(start, i - start)) != kTokText) break;
      }
      if (blanks_then_or(cs, i)) break;
    }
    ++i;
  }
  if (in_quote) query_error(cs, 34, true);
  if (!pattern) {
    if (at(cs, start) == '\\') query_error(cs, 33, true);
    return false;
  }
  // The pattern's text: quotes removed, escapes taken as they stand, and
  // every variable reference outside quotes replaced by its value as text,
  // whose own ".." and "@" then work as wildcards.
  std::string out;
  const size_t end = i;
  in_quote = false;
  for (size_t j = start; j < end;) {
    char c = cs.text[j];
    if (c == '"') {
      in_quote = !in_quote;
      ++j;
    } else if (in_quote && c == '\\' && j + 1 < end) {
      out += cs.text[j + 1];
      j += 2;
    } else if (!in_quote && c == '~') {
      cs.pos = j + 1;
      std::string name = read_variable_name(cs);
      vm::TextBuf buf;
      bool blank = false;
      (void)variable_value(cs, name, &buf, &blank, true);
      if (!blank) out += buf.s;
      j = cs.pos > end ? end : cs.pos;
    } else {
      out += c;
      ++j;
    }
  }
  cs.pos = end;
  cs.token = kTokPattern;
  cs.text_value = text_pool_add(cs, out);
  return true;
}

void read_element(CompileState& cs) {
  ++cs.pos;  // the underscore
  std::string entry(1, '\0');
  while (cs.pos < cs.text.size()) {
    char c = cs.text[cs.pos];
    if (!is_digit(c) && !is_letter(c) && c != '_') break;
    entry += c;
    ++cs.pos;
  }
  if (entry.size() == 1) query_error(cs, 35, true);
  if (at(cs, cs.pos) == '!') {
    entry[0] = 1;
    ++cs.pos;
  }
  cs.token = kTokElement;
  cs.text_value = text_pool_add(cs, entry);
}

int32_t saturate_long(double v) {
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return int32_t(v);
}

void read_number(CompileState& cs) {
  const size_t start = cs.pos;
  size_t i = start;
  int digits = 0;
  while (is_digit(at(cs, i)) && digits < 307) ++i, ++digits;
  const char after = at(cs, i);
  if (after == '"' || (after == '.' && at(cs, i + 1) == '.')) {
    qbe_read_text(cs, 0);
    return;
  }
  bool real = false;
  if (after == '.' && is_digit(at(cs, i + 1))) {
    ++i;
    while (is_digit(at(cs, i))) ++i;
    real = true;
  }
  if (digits == 0 && !real) {  // a lone point
    qbe_read_text(cs, 0);
    return;
  }
  if (at(cs, i) == 'e' || at(cs, i) == 'E') {
    size_t j = i + 1;
    if (at(cs, j) == '+' || at(cs, j) == '-') ++j;
    if (is_digit(at(cs, j))) {
      while (is_digit(at(cs, j))) ++j;
      i = j;
      real = true;
    }
  }
  const std::string number = cs.text.substr(start, i - start);
  cs.pos = i;
  const double value = std::strtod(number.c_str(), nullptr);
  if (cs.reading_calc) {
    cs.token = kTokNumber;
    cs.real_value = value;
  } else if (cs.field_type == kTypeD) {
    cs.token = kTokLong;
    cs.whole_value = saturate_long(value);
  } else if (cs.field_type == kTypeS && !real && value <= 32767.0) {
    cs.token = kTokShort;
    cs.short_value = int16_t(value);
  } else if (cs.field_type == kTypeS && !real) {
    // Above the largest short it stays the number it is, so that "= 40000"
    // finds no record rather than the records holding 32,767.
    cs.token = kTokNumber;
    cs.real_value = value;
  } else {
    cs.token = cs.field_type == kTypeCur ? kTokCurrency : kTokNumber;
    cs.real_value = value;
  }
}

void read_date_or_number(CompileState& cs) {
  int32_t day = 0;
  int r = vm::date_from_text(cs.text.c_str() + cs.pos, &day);
  if (r > 0) {
    cs.pos += size_t(r);
    cs.token = kTokDate;
    cs.whole_value = day;
  } else if (r < 0) {
    read_number(cs);
  } else {
    qbe_read_text(cs, 0);
  }
}

}  // namespace

int qbe_keyword_lookup(std::string_view word) {
  if (word.empty() || !is_letter(word[0])) return kTokText;
  const int letter = upper(word[0]) - 'A';
  if (letter < 0 || letter >= 26) return kTokText;
  for (int i = kLetterRuns[size_t(letter)].first; i < kLetterRuns[size_t(letter)].end; ++i) {
    int c = compare_word(word, kKeywords[i].word);
    if (c == 0) return kKeywords[i].code;
    if (c < 0) break;
  }
  return kTokText;
}

int qbe_keyword_code(CompileState& cs, std::string_view word) {
  const int code = qbe_keyword_lookup(word);
  if (code != kTokChangeto || word.size() != 6) return code;
  size_t i = cs.pos;
  while (is_blank(at(cs, i))) ++i;
  if (i > cs.pos && upper(at(cs, i)) == 'T' && upper(at(cs, i + 1)) == 'O' && is_blank(at(cs, i + 2))) {
    cs.pos = i + 2;
    return kTokChangeto;
  }
  query_message(655);
  return kTokChangeto;
}

void qbe_read_text(CompileState& cs, int as_name) {
  cs.token = kTokText;
  std::string out;
  if (at(cs, cs.pos) == '"') {
    ++cs.pos;
    while (cs.pos < cs.text.size() && cs.text[cs.pos] != '"') {
      if (cs.text[cs.pos] == '\\' && cs.pos + 1 < cs.text.size()) ++cs.pos;
      if (out.size() < 256) out += cs.text[cs.pos];
      ++cs.pos;
    }
    if (cs.pos >= cs.text.size()) query_error(cs, 34, true);
    ++cs.pos;
    cs.text_value = text_pool_add(cs, out);
    return;
  }
  const bool runs_on = as_name != 0 || (text_field(cs.field_type) && !cs.reading_calc);
  while (out.size() < 256) {
    const bool end = cs.pos >= cs.text.size();
    const char c = at(cs, cs.pos);
    const bool delimiter = end || std::strchr("\t\n\r \"*+,-/<=>_~", c) ||
                           (number_like_field(cs.field_type) && !is_letter(c));
    if (delimiter && !out.empty()) {
      int code = qbe_keyword_code(cs, out);
      if (code != kTokText) {
        cs.token = uint8_t(code);
        return;
      }
      if (end || !runs_on || c == ',' || blanks_then_or(cs, cs.pos)) break;
    } else if (end) {
      break;
    }
    out += c;
    ++cs.pos;
  }
  // Blanks before a comma or the end belong to no text.
  while (!out.empty() && is_blank(out.back())) out.pop_back();
  cs.text_value = text_pool_add(cs, out);
}

void qbe_lex_start(CompileState& cs, std::string_view text, uint8_t field_type) {
  cs.text.assign(text);
  cs.pos = 0;
  cs.token = kTokEnd;
  cs.field_type = field_type;
}

void qbe_next_token(CompileState& cs) {
  while (is_blank(at(cs, cs.pos))) ++cs.pos;
  if (cs.pos >= cs.text.size()) {
    cs.token = kTokEnd;
    return;
  }
  const char c = cs.text[cs.pos];
  const char d = at(cs, cs.pos + 1);
  if (c == '<' || c == '>') {
    const bool with_equal = d == '=';
    cs.token = c == '<' ? (with_equal ? kTokLessEqual : kTokLess) : (with_equal ? kTokGreaterEqual : kTokGreater);
    cs.pos += with_equal ? 2 : 1;
    return;
  }
  if (c == '=') {
    cs.token = kTokEqual;
    ++cs.pos;
    return;
  }
  if (c == '_') {
    read_element(cs);
    return;
  }
  if (read_pattern(cs)) return;
  static constexpr struct {
    char ch;
    QbeToken token;
  } kSingles[] = {{'(', kTokOpen}, {')', kTokClose}, {'*', kTokTimes}, {'+', kTokPlus},
                  {',', kTokAnd},  {'-', kTokMinus}, {'/', kTokDivide}};
  for (const auto& s : kSingles)
    if (c == s.ch) {
      cs.token = s.token;
      ++cs.pos;
      return;
    }
  if (c == '~') {
    read_variable(cs);
    return;
  }
  if ((is_digit(c) || c == '.') && (cs.reading_calc || cs.number_switch || !text_field(cs.field_type))) {
    read_date_or_number(cs);
    return;
  }
  qbe_read_text(cs, 0);
}

}  // namespace query
