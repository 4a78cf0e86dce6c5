// system/settings_tokens.cpp: the tokenisers of the text settings file. The
// grammar they serve is written atop system/settings_file.cpp.
#include "system/settings_tokens.h"

#include <cctype>

#include "system/cnf.h"
#include "system/messages.h"
#include "system/settings.h"
#include "system/system_state.h"

namespace sys {
namespace {

struct KeywordRow {
  const char* name;
  int kind;  // 2 a number or a name, 1 a text
};
// A row's index is its SettingsKeyword value, so the rows must keep the order of that enum. The
// assertion below checks the number of rows, not their order.
constexpr KeywordRow kKeywords[] = {
    {"COUNTRY", 2}, {"SORT", 2}, {"NETTYPE", 2}, {"SYSTEM", 1}, {"PRIVATE", 1}, {"USERNAME", 1},
};
static_assert(std::size(kKeywords) == size_t(kKeywordCount), "one row per keyword");

struct NameCode {
  const char* name;
  int code;
};
// Names may share a code: SWEDEN and FINLAND both give 3.
constexpr NameCode kSortNames[] = {
    {"US", 0}, {"ENGLAND", 1}, {"EUROPE", 2}, {"SWEDEN", 3}, {"FINLAND", 3}, {"DENMARK", 4}, {"NORWAY", 4},
};
// Indexed by the network type stored at parameter offset 204: never reorder.
constexpr const char* kNetTypeNames[] = {
    "SINGLE", "NOVELL", "3COM", "IBM", "STARLAN", "BANYAN", "LANMAN", "DEC", "OTHER",
};

constexpr uint64_t kSaturated = 0xFFFFFFFFull;

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// The line handed out is a view into r.text, so that text must outlive it. Skipped comments and
// empty lines still count in line_number, which keeps the numbers in messages true to the file.
bool settings_read_line(SettingsLineReader& r, std::string_view* line) {
  while (r.pos < r.text.size()) {
    size_t end = r.text.find('\n', r.pos);
    if (end == std::string_view::npos) end = r.text.size();
    std::string_view raw = r.text.substr(r.pos, end - r.pos);
    // Moves past the whole raw line before any cut, so the tail of an over-long line is not read
    // as a line. A last line without a newline leaves pos at the end of the text, which ends the
    // loop on the next call.
    r.pos = end < r.text.size() ? end + 1 : end;
    ++r.line_number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Measured before leading blanks are removed, so indentation uses up part of the 200
    // characters.
    r.last_cut = raw.size() > kSettingsLineLimit;
    if (r.last_cut) raw = raw.substr(0, kSettingsLineLimit);
    size_t lead = 0;
    while (lead < raw.size() && is_blank(raw[lead])) ++lead;
    raw.remove_prefix(lead);
    if (raw.empty() || raw.front() == ';') continue;
    *line = raw;
    return true;
  }
  return false;
}

void settings_skip_blanks(SettingsCursor& c) {
  while (c.pos < c.line.size() && is_blank(c.line[c.pos])) ++c.pos;
}

std::string settings_name_token(SettingsCursor& c) {
  std::string name;
  while (c.pos < c.line.size() && name.size() < kSettingsNameLimit &&
         std::isalpha(static_cast<unsigned char>(c.line[c.pos]))) {
    name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c.line[c.pos]))));
    ++c.pos;
  }
  return name;
}

// The cursor moves past the name even when no keyword matches. A caller that still needs the name,
// as settings_pass does for ordinary items, must keep a copy of the cursor from before the call.
int settings_keyword_index(SettingsCursor& c, int first, int end) {
  std::string name = settings_name_token(c);
  for (int k = first; k < end && k < kKeywordCount; ++k)
    if (k >= 0 && name == kKeywords[k].name) return k;
  return -1;
}

const char* settings_keyword_name(int keyword) {
  return keyword >= 0 && keyword < kKeywordCount ? kKeywords[keyword].name : "";
}

int settings_keyword_kind(int keyword) {
  return keyword >= 0 && keyword < kKeywordCount ? kKeywords[keyword].kind : 0;
}

uint64_t settings_read_digits(std::string_view text, size_t* pos, size_t max_digits, size_t* count) {
  uint64_t value = 0;
  *count = 0;
  while (*pos < text.size() && *count < max_digits && std::isdigit(static_cast<unsigned char>(text[*pos]))) {
    value = value * 10 + uint64_t(text[*pos] - '0');
    // Clamping at each digit also keeps the next step within 64 bits, since 0xFFFFFFFF * 10 + 9
    // fits easily.
    if (value > kSaturated) value = kSaturated;  // stays saturated: digits only grow it
    ++*pos;
    ++*count;
  }
  return value;
}

// Stops at the first character that is not part of the number and leaves the caller to judge it.
// For "3COM" it answers 3 with the cursor on C, by which apply_numeric_keyword knows the value is
// a name.
int64_t settings_number_token(SettingsCursor& c) {
  size_t digits = 0;
  uint64_t value = settings_read_digits(c.line, &c.pos, kSettingsDigitLimit, &digits);
  if (digits == 0) return -1;
  if (c.pos < c.line.size() && (c.line[c.pos] == 'K' || c.line[c.pos] == 'M')) {
    value *= c.line[c.pos] == 'K' ? 1024u : 1048576u;
    ++c.pos;
  }
  // The suffix can push a value past 32 bits again: 4096M is 4294967296 and becomes 0xFFFFFFFF.
  return int64_t(value > kSaturated ? kSaturated : value);
}

bool settings_text_token(SettingsCursor& c, std::string* out) {
  out->clear();
  bool quoted = c.pos < c.line.size() && c.line[c.pos] == '"';
  if (quoted) ++c.pos;
  while (c.pos < c.line.size()) {
    char ch = c.line[c.pos];
    if (quoted ? ch == '"' : is_blank(ch)) break;
    // Steps over the first backslash of a pair; ch already holds a backslash, and the increment
    // below passes the second. A single backslash is kept as it is.
    if (ch == '\\' && c.pos + 1 < c.line.size() && c.line[c.pos + 1] == '\\') ++c.pos;
    // Tested before the append, so a token of exactly 100 characters is accepted and the 101st
    // refuses it. A doubled backslash counts as one.
    if (out->size() == kSettingsTokenLimit) {
      out->clear();
      return false;
    }
    out->push_back(ch);
    ++c.pos;
  }
  // Passes the closing quote. A quoted token that lacks one runs to the end of the line and is
  // still accepted.
  if (quoted && c.pos < c.line.size()) ++c.pos;
  return true;
}

int settings_sort_code(std::string_view name) {
  for (const NameCode& row : kSortNames)
    if (same_ignoring_case(name, row.name)) return row.code;
  show_msg1(664, system_state().settings.program_file_name);
  return -1;
}

int settings_net_type(std::string_view name) {
  // The index itself is the answer, so "3com" gives 2.
  for (size_t i = 0; i < std::size(kNetTypeNames); ++i)
    if (same_ignoring_case(name, kNetTypeNames[i])) return int(i);
  show_msg(665);
  return -1;
}

const char* settings_net_type_name(int type) {
  return type >= 0 && size_t(type) < std::size(kNetTypeNames) ? kNetTypeNames[type] : "";
}

void store_keyword_number(int keyword, int64_t value) {
  // -1 (an unknown name) is stored as all ones, as the code word holds it.
  uint32_t word = uint32_t(value);
  // An unknown name's -1 arrives here as 0xFFFFFFFF and is stored without a clamp to the item's
  // range.
  if (keyword == kKeywordSort) set_param_word(kParamSortCode, word);
  if (keyword == kKeywordNetType) set_param_word(kParamNetType, word);
}

}  // namespace sys
