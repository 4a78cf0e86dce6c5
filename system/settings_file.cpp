// system/settings_file.cpp: reading the text settings file <PROGRAM>.S.
//
// Grammar (one setting a line; the file is read twice from the start):
//   line     := blanks* (";" anything | name blanks* "=" blanks* value)
//   name     := a run of letters, at most 20, compared upper-cased; a digit
//               ends it, so "ITEM2=5" has the name ITEM and is ignored
//   value    := number | token
//   number   := digits (at most 20) followed by an optional K or M
//   token    := ['"'] characters up to a blank, the end of the line or the
//               closing quote, at most 100; "\\" stands for one backslash
// A SORT or NETTYPE value that starts with a digit but is no number (3COM)
// is taken as a name. Empty lines are skipped, a trailing CR is dropped. Pass 1 knows the
// keywords COUNTRY, SORT and NETTYPE, pass 2 SYSTEM, PRIVATE and USERNAME;
// both set settings items by name. Unknown names and values that do not
// parse are ignored without a message; an unknown SORT or NETTYPE name shows
// message 664 or 665.
#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "system/settings.h"
#include "system/settings_tokens.h"
#include "system/system_state.h"

namespace sys {
namespace {

// A keyword of kind 2 given a number (SORT, NETTYPE; COUNTRY ignores it) or a name.
// A value that starts with a digit but goes on with more than a K or M
// suffix is a name: "3COM" names network type 2 and must not be read as 3.
void apply_numeric_keyword(int keyword, SettingsCursor& c) {
  if (c.pos < c.line.size() && c.line[c.pos] >= '0' && c.line[c.pos] <= '9') {
    SettingsCursor number = c;
    int64_t value = settings_number_token(number);
    if (number.pos >= number.line.size() || number.line[number.pos] == ' ' || number.line[number.pos] == '\t') {
      store_keyword_number(keyword, value);
      return;
    }
  }
  std::string token;
  if (!settings_text_token(c, &token)) return;
  if (keyword == kKeywordSort) store_keyword_number(keyword, settings_sort_code(token));
  if (keyword == kKeywordNetType) store_keyword_number(keyword, settings_net_type(token));
}

void apply_text_keyword(int keyword, const std::string& token) {
  SettingsState& s = system_state().settings;
  if (keyword == kKeywordSystem) s.system_value = token;
  if (keyword == kKeywordPrivate) s.private_value = token;
  if (keyword == kKeywordUserName) s.user_value = token;
}

void settings_pass(std::string_view text, int first_keyword, int end_keyword) {
  SettingsLineReader reader{text};
  std::string_view line;
  while (settings_read_line(reader, &line)) {
    SettingsCursor c{line};
    SettingsCursor name_start = c;
    int keyword = settings_keyword_index(c, first_keyword, end_keyword);
    std::string name = settings_name_token(name_start);
    settings_skip_blanks(c);
    if (c.pos >= c.line.size() || c.line[c.pos] != '=') continue;
    ++c.pos;
    settings_skip_blanks(c);
    if (keyword >= 0 && settings_keyword_kind(keyword) == 2) {
      apply_numeric_keyword(keyword, c);
      continue;
    }
    std::string token;
    if (!settings_text_token(c, &token)) {
      platform::console_line("settings file line " + std::to_string(reader.line_number) +
                             ": value longer than 100 characters ignored");
      continue;
    }
    if (keyword >= 0)
      apply_text_keyword(keyword, token);
    else
      (void)set_system_parameter_by_name(name, token);
  }
}

}  // namespace

void settings_text_apply(std::string_view text) {
  settings_pass(text, kKeywordCountry, kKeywordSystem);
  settings_pass(text, kKeywordSystem, kKeywordCount);
}

bool settings_file_read(const std::string& path) {
  std::FILE* f = std::fopen(platform::resolve_path(path).c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
  std::fclose(f);
  settings_text_apply(text);
  return true;
}

}  // namespace sys
