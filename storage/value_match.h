// storage/value_match.h: wildcard patterns of locates, zooms, queries and
// MATCH.
//
// ".." matches any run of characters (consecutive pairs are one run), "@"
// exactly one character, every other character itself in either case (A-Z
// against a-z). An "@" in the text matches any single unquoted pattern
// character. Text between a pair of double quotes is literal: its "@" and
// ".." match only themselves; an odd last quote stays a literal character.
// Runs are tried shortest first, the most recent one extended first, and
// the matcher works in time proportional to pattern length times text length
// whatever the number of runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace storage {

constexpr size_t kMatchSlotSize = 256;  // one MATCH result, NUL-terminated
constexpr int kCapturesMax = 256;

// One captured part of the text: a "@" has length 1, a run its length.
struct Capture {
  uint16_t start = 0;
  uint16_t length = 0;
};

struct CaptureList {
  Capture part[kCapturesMax];
  int count = 0;
};

// Whether the text holds ".." or "@" anywhere.
bool is_pattern(std::string_view text);

// Removes the quoting: `out` receives the pattern without its quote pairs
// and `literal` marks each of its characters that was quoted. Both need room
// for pattern.size() entries; the length goes to *length.
void strip_pattern_quotes(std::string_view pattern, char* out, bool* literal, size_t* length);

// The pattern against the whole text, without quoting.
bool match_pattern(std::string_view pattern, std::string_view text);
// The same after removing the quoting.
bool match_text(std::string_view pattern, std::string_view text);
// match_text that also hands out the parts of the text matched by each "@"
// and ".." run, in pattern order (captures may be null).
bool match_text_captures(std::string_view pattern, std::string_view text, CaptureList* captures);

// MATCH: pattern and text are upper-cased through the sort order and matched;
// on a match slot i gets the part of the original text named by capture i
// (empty past the last capture). With n = 0 it is a plain match.
bool match_pattern_with_captures(std::string_view pattern, std::string_view text, char (*slots)[kMatchSlotSize],
                                 int n);

}  // namespace storage
