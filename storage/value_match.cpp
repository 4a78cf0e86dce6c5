// storage/value_match.cpp: the wildcard matcher; its syntax is written atop
// storage/value_match.h.
#include "storage/value_match.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/collation.h"

namespace storage {
namespace {

// Matches a wildcard pattern against a whole text and can report the part each wildcard took. The
// match functions meet in match_quoted, which cuts the pattern into tokens for match_tokens; those
// that honour quoting first call strip_pattern_quotes, whose literal array runs parallel to the
// stripped pattern. match_pattern_with_captures also upper-cases both sides, then copies its
// results out of the original text.
enum class TokenKind : uint8_t { Run, AnyOne, Literal };

struct Token {
  TokenKind kind;
  char ch;  // Literal: the character
};

char fold_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<Token> tokenize(const char* p, const bool* literal, size_t n) {
  std::vector<Token> out;
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    const bool free = literal == nullptr || !literal[i];
    const bool free_next = i + 1 < n && (literal == nullptr || !literal[i + 1]);
    // Pairs are taken from the left, so "a...b" becomes a, a run, a literal "." and b. "...."
    // leaves one run and so one capture.
    if (free && free_next && p[i] == '.' && p[i + 1] == '.') {
      if (out.empty() || out.back().kind != TokenKind::Run) out.push_back({TokenKind::Run, 0});
      i += 2;
    } else if (free && p[i] == '@') {
      out.push_back({TokenKind::AnyOne, 0});
      ++i;
    } else {
      out.push_back({TokenKind::Literal, p[i]});
      ++i;
    }
  }
  return out;
}

bool token_matches(const Token& tok, char c, bool quoted_literal) {
  if (tok.kind == TokenKind::AnyOne) return true;
  if (c == '@' && !quoted_literal) return true;
  return fold_ascii(tok.ch) == fold_ascii(c);
}

// Whether the token list matches the whole text. Each run keeps its text
// start and end; only the most recent run is ever extended, which finds the
// same (shortest-first) split as trying every run in turn, because a run
// can absorb whatever an earlier split would have left over.
bool match_tokens(const std::vector<Token>& toks, const std::vector<bool>& quoted, std::string_view text,
                  CaptureList* captures) {
  const size_t P = toks.size(), T = text.size();
  std::vector<size_t> run_start(P, 0), run_end(P, 0);
  size_t p = 0, t = 0;
  bool have_run = false;
  size_t run_p = 0;  // the run token being extended
  for (;;) {
    if (p < P && toks[p].kind == TokenKind::Run) {
      run_start[p] = run_end[p] = t;
      run_p = p;
      have_run = true;
      if (++p == P) {
        run_end[run_p] = T;
        break;
      }
      continue;
    }
    if (p == P && t == T) break;
    // toks[p] is not a run here, so it needs a character and none is left. Lengthening the run
    // would leave even less text, so the match fails at once.
    if (p < P && t == T) return false;
    if (p < P && token_matches(toks[p], text[t], quoted[p])) {
      ++p;
      ++t;
      continue;
    }
    // Reached on a mismatch and also when the tokens end before the text. For "..b" on "abb" the
    // run grows to 1 and b takes position 1, but a character remains; the run grows to 2, b takes
    // position 2, and the capture is start 0, length 2.
    if (!have_run || run_end[run_p] >= T) return false;
    t = ++run_end[run_p];
    p = run_p + 1;
  }
  if (captures == nullptr) return true;
  captures->count = 0;
  t = 0;
  for (size_t i = 0; i < P; ++i) {
    Capture c;
    if (toks[i].kind == TokenKind::Run) {
      c = {static_cast<uint16_t>(run_start[i]), static_cast<uint16_t>(run_end[i] - run_start[i])};
      // A run can have any length, so the position jumps to its end. Other tokens advance it by
      // one, literals included, or later captures would start too early.
      t = run_end[i];
    } else if (toks[i].kind == TokenKind::AnyOne) {
      c = {static_cast<uint16_t>(t), 1};
      ++t;
    } else {
      ++t;
      continue;
    }
    if (captures->count < kCapturesMax) captures->part[captures->count++] = c;
  }
  return true;
}

bool match_quoted(const char* p, const bool* literal, size_t n, std::string_view text, CaptureList* captures) {
  const std::vector<Token> toks = tokenize(p, literal, n);
  // Which literal tokens came from quoted text, for the "@"-in-text rule.
  std::vector<bool> quoted(toks.size(), false);
  // Walks the pattern in step with tokenize. Its rule for runs must change together with the one
  // there, or the flags land on the wrong tokens.
  if (literal != nullptr) {
    size_t i = 0, k = 0;
    while (i < n && k < toks.size()) {
      if (toks[k].kind == TokenKind::Run) {
        while (i + 1 < n && !literal[i] && !literal[i + 1] && p[i] == '.' && p[i + 1] == '.') i += 2;
      } else {
        quoted[k] = literal[i];
        ++i;
      }
      ++k;
    }
  }
  return match_tokens(toks, quoted, text, captures);
}

}  // namespace

bool is_pattern(std::string_view text) {
  return text.find("..") != std::string_view::npos || text.find('@') != std::string_view::npos;
}

// Of the three quotes in "a"b" two are removed: out gets a, b and the last quote, with only the a
// marked as quoted.
void strip_pattern_quotes(std::string_view pattern, char* out, bool* literal, size_t* length) {
  size_t quotes = 0;
  for (char c : pattern) quotes += c == '"';
  const size_t counted = quotes - quotes % 2;  // an odd last quote is an ordinary character
  size_t seen = 0, n = 0;
  bool inside = false;
  for (char c : pattern) {
    if (c == '"' && seen < counted) {
      ++seen;
      inside = !inside;
      continue;
    }
    out[n] = c;
    literal[n] = inside;
    ++n;
  }
  *length = n;
}

bool match_pattern(std::string_view pattern, std::string_view text) {
  return match_quoted(pattern.data(), nullptr, pattern.size(), text, nullptr);
}

bool match_text_captures(std::string_view pattern, std::string_view text, CaptureList* captures) {
  std::string stripped(pattern.size(), '\0');
  std::unique_ptr<bool[]> literal(new bool[pattern.size() + 1]());
  size_t n = 0;
  strip_pattern_quotes(pattern, stripped.data(), literal.get(), &n);
  return match_quoted(stripped.data(), literal.get(), n, text, captures);
}

bool match_text(std::string_view pattern, std::string_view text) { return match_text_captures(pattern, text, nullptr); }

bool match_pattern_with_captures(std::string_view pattern, std::string_view text, char (*slots)[kMatchSlotSize],
                                 int n) {
  const CollateOps& ops = collate_ops();
  auto upper = [&ops](std::string_view s) {
    // Text past the first NUL takes no part in the match. Upper-casing replaces byte for byte, so
    // offsets found in the copy hold for the original.
    std::string u(s.substr(0, s.find('\0')));
    for (char& c : u) c = static_cast<char>(ops.to_upper(static_cast<unsigned char>(c)));
    return u;
  };
  const std::string up_pattern = upper(pattern);
  const std::string up_text = upper(text);
  CaptureList captures;
  const bool matched = match_text_captures(up_pattern, up_text, n > 0 ? &captures : nullptr);
  if (!matched) return false;
  // For "a..c" on "Abbc" capture 0 is start 1, length 2, so slot 0 gets "bb". Longer parts are cut
  // to 255 bytes to leave room for the NUL; without a match the slots stay untouched.
  for (int i = 0; i < n; ++i) {
    slots[i][0] = '\0';
    if (i >= captures.count || captures.part[i].start > text.size()) continue;
    size_t len = captures.part[i].length;
    if (len > text.size() - captures.part[i].start) len = text.size() - captures.part[i].start;
    if (len > kMatchSlotSize - 1) len = kMatchSlotSize - 1;
    std::memcpy(slots[i], text.data() + captures.part[i].start, len);
    slots[i][len] = '\0';
  }
  return true;
}

}  // namespace storage
