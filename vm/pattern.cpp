// vm/pattern.cpp: query patterns. ".." swallows value characters up to and
// including the first one equal to the literal after it (no backtracking);
// "@" is any one character; the three characters "." (a dot between double
// quotes) stand for a literal "." after "..". A pattern that is used up
// matches whatever is left of the value; so does a pattern whose rest is
// exactly "..". Case matters.
#include "vm/operators.h"

namespace vm {

namespace {

constexpr char kQuotedDot[] = "\".\"";

bool starts_with(const std::string& s, size_t at, const char* what) {
  return s.compare(at, std::char_traits<char>::length(what), what) == 0;
}

}  // namespace

int pattern_match(const std::string& value, const std::string& pattern) {
  size_t i = 0, j = 0;
  while (i < value.size() && j < pattern.size()) {
    if (starts_with(pattern, j, "..")) {
      size_t at = j + 2;
      if (at < pattern.size()) {
        bool quoted = starts_with(pattern, at, kQuotedDot);
        char literal = quoted ? '.' : pattern[at];
        if (literal == value[i]) j = at + (quoted ? 3 : 1);
      }
      ++i;
    } else if (pattern[j] == '@') {
      ++i;
      ++j;
    } else {
      if (pattern[j] != value[i]) return 0;
      ++i;
      ++j;
    }
  }
  if (j == pattern.size()) return 1;
  return pattern.compare(j, std::string::npos, "..") == 0 ? 1 : 0;
}

int pattern_compare(const std::string& value, const std::string& pattern, int op, uint8_t* out) {
  int r = 0;
  if (op == kOpEqual) r = pattern_match(value, pattern);
  else if (op == kOpNotEqual) r = !pattern_match(value, pattern);
  *out = static_cast<uint8_t>(r);
  return r;
}

}  // namespace vm
