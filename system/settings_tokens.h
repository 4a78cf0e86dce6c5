// system/settings_tokens.h: the tokenisers of the text settings file: lines,
// keyword names, numbers with a K or M suffix and text tokens. The file's
// grammar is written atop system/settings_file.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

// The keywords of the settings file, in their fixed order. The first three
// take a number or a name (kind 2), the last three a text (kind 1).
enum SettingsKeyword : int {
  kKeywordCountry = 0,
  kKeywordSort = 1,
  kKeywordNetType = 2,
  kKeywordSystem = 3,
  kKeywordPrivate = 4,
  kKeywordUserName = 5,
  kKeywordCount = 6,
};

constexpr size_t kSettingsLineLimit = 200;   // characters of a line that count
constexpr size_t kSettingsNameLimit = 20;    // letters of a name
constexpr size_t kSettingsDigitLimit = 20;   // digits of a number token
constexpr size_t kSettingsTokenLimit = 100;  // characters of a text token

// The whole settings file and where the line reader stands in it.
struct SettingsLineReader {
  std::string_view text;  // the file's bytes
  size_t pos = 0;         // start of the next line
  int line_number = 0;    // lines read so far, for messages about the file
  bool last_cut = false;  // the line last returned was longer than the limit
};

// A position inside one line.
struct SettingsCursor {
  std::string_view line;
  size_t pos = 0;
};

// The next line that is neither empty nor a ";" comment, past its leading
// blanks and tabs, without its newline (and a trailing carriage return).
// Answers false at the end of the text. A line longer than the limit is cut
// to it and last_cut is set; what follows on that line is never taken for a
// line of its own.
bool settings_read_line(SettingsLineReader& r, std::string_view* line);

// Skips blanks and tabs.
void settings_skip_blanks(SettingsCursor& c);

// The run of letters at the cursor (at most kSettingsNameLimit), upper-cased;
// the cursor is left after it.
std::string settings_name_token(SettingsCursor& c);

// The keyword among first..end-1 that the name at the cursor is, or -1; the
// cursor is left after the name.
int settings_keyword_index(SettingsCursor& c, int first, int end);
const char* settings_keyword_name(int keyword);
// 2 for a keyword that takes a number or a name, 1 for one that takes a text.
int settings_keyword_kind(int keyword);

// The decimal digits at text[*pos] (at most max_digits), advancing *pos;
// *count gets how many were read. The value saturates at 0xFFFFFFFF.
uint64_t settings_read_digits(std::string_view text, size_t* pos, size_t max_digits, size_t* count);

// Up to kSettingsDigitLimit digits, optionally followed by K (times 1,024) or
// M (times 1,048,576). -1 when there is no digit. The value saturates at
// 0xFFFFFFFF instead of wrapping.
int64_t settings_number_token(SettingsCursor& c);

// A text token: an optional opening double quote, then characters up to a
// blank, the end of the line or (when quoted) the closing quote; a doubled
// backslash stands for one. Answers false, with out cleared, when the token
// runs past kSettingsTokenLimit characters: such a value is refused, never cut.
bool settings_text_token(SettingsCursor& c, std::string* out);

// The sort order code of a SORT name, ignoring case; an unknown name shows
// message 664 with the compiled program's file name and gives -1.
int settings_sort_code(std::string_view name);
// The network type of a NETTYPE name, ignoring case; an unknown name shows
// message 665 and gives -1.
int settings_net_type(std::string_view name);
// The name of a network type, or "" outside 0..8.
const char* settings_net_type_name(int type);

// SORT stores its value at parameter offset 188, NETTYPE at 204; the other
// keywords store nothing numeric.
void store_keyword_number(int keyword, int64_t value);

}  // namespace sys
