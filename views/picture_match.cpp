// views/picture_match.cpp: the one PICTURE matcher that follows the user's
// typing (layout and syntax atop views/picture.h).
//
// Every key matches the whole text again from the picture's root: texts are
// at most 255 characters, and a depth-first search with backtracking over
// alternatives, optional parts and repetitions is bounded in steps, so a
// user's picture that would backtrack for ever is refused instead of hanging.
// The search keeps the text it writes (literals take the picture's case, '&'
// and '!' upper-case, a typed blank fills an expected literal), so a
// character's effect never depends on how it was matched before.
#include <algorithm>
#include <string>

#include "platform/speaker.h"
#include "storage/collation.h"
#include "system/message_box.h"
#include "views/picture.h"
#include "views/picture_internal.h"
#include "views/std_pictures.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace views {

namespace {

constexpr long kMatchStepBudget = 200000;
constexpr int kMatchDepthLimit = 4000;

// What follows the element being matched.
struct Cont {
  enum Kind : uint8_t { Done, Seq, Round } kind = Done;
  int node = kPictureNone;  // Seq: the next sibling; Round: the repetition
  int rounds = 0;           // Round: rounds finished before this one
  size_t start_in = 0;      // Round: the text and output lengths when it began
  size_t start_out = 0;
  const Cont* up = nullptr;
};

enum class Phase : uint8_t {
  Prefix,  // the text is a beginning: its end may fall anywhere in the picture
  Whole,   // the text is all there is: the rest must be able to end, filling pure literals
};

struct Search {
  const PictureTree& t;
  std::string_view in;
  size_t total = 0;        // in's length, plus one with a probe
  bool probe = false;      // a character matching any picture character follows in
  Phase phase = Phase::Prefix;
  bool fill = true;        // auto-fill at the end of a prefix
  uint32_t root_skip = 0;  // bit i: the root's alternative i is not tried
  std::string out;
  size_t matched = 0;      // out's length before the auto-fill
  long steps = kMatchStepBudget;
  int depth = 0;

  Search(const PictureTree& tree, std::string_view text) : t(tree), in(text), total(text.size()) {}
};

struct DepthGuard {
  Search& s;
  bool ok;
  explicit DepthGuard(Search& search) : s(search), ok(--search.steps > 0 && ++search.depth < kMatchDepthLimit) {}
  ~DepthGuard() { --s.depth; }
};

bool is_letter(int c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c < 0x80) return false;
  const storage::CollateOps& ops = storage::collate_ops();
  return ops.to_upper(c) != c || ops.to_lower(c) != c;
}

char upper(char c) { return static_cast<char>(storage::collate_ops().to_upper(static_cast<uint8_t>(c))); }

bool same_letter(char a, char b) { return is_letter(static_cast<uint8_t>(a)) && upper(a) == upper(b); }

// The character a class accepts c as, or -1.
int class_match(char cls, char c) {
  const int u = static_cast<uint8_t>(c);
  switch (cls) {
    case '#': return (c >= '0' && c <= '9') ? u : -1;
    case '?': return is_letter(u) ? u : -1;
    case '&': return is_letter(u) ? static_cast<uint8_t>(upper(c)) : -1;
    case '@': return u;
    case '!': return static_cast<uint8_t>(upper(c));
    default: return -1;
  }
}

// Appends the pure literal characters of text from q up to the next class
// character or the end; the new q.
size_t fill_literal(std::string_view lit, size_t q, std::string* out) {
  while (q < lit.size()) {
    if (lit[q] == ';' && q + 1 < lit.size()) {
      out->push_back(lit[q + 1]);
      q += 2;
    } else if (picture_is_class_char(lit[q])) {
      break;
    } else {
      out->push_back(lit[q++]);
    }
  }
  return q;
}

bool has_class_char(std::string_view lit, size_t q) {
  for (; q < lit.size(); ++q) {
    if (lit[q] == ';') {
      ++q;
    } else if (picture_is_class_char(lit[q])) {
      return true;
    }
  }
  return false;
}

bool m_node(Search& s, int n, size_t i, const Cont* k);
bool go(Search& s, const Cont* k, size_t i);

bool m_seq(Search& s, int n, size_t i, const Cont* k) {
  if (n == kPictureNone) return go(s, k, i);
  const int next = s.t.nodes[n].next;
  if (next == kPictureNone) return m_node(s, n, i, k);
  Cont c{Cont::Seq, next, 0, 0, 0, k};
  return m_node(s, n, i, &c);
}

bool m_alternatives(Search& s, int group, size_t i, const Cont* k) {
  int index = 0;
  for (int a = s.t.nodes[group].value; a != kPictureNone; a = s.t.nodes[a].next, ++index) {
    if (group == s.t.root && index < 32 && (s.root_skip & (1u << index))) continue;
    const size_t saved = s.out.size();
    if (m_seq(s, s.t.nodes[a].value, i, k)) return true;
    s.out.resize(saved);
  }
  return false;
}

bool m_literal(Search& s, int n, size_t i, const Cont* k) {
  const std::string_view lit = picture_literal(s.t, s.t.nodes[n]);
  size_t q = 0;
  while (q < lit.size()) {
    if (s.out.size() > kPictureTextLimit) return false;
    if (i == s.total) {
      if (s.phase == Phase::Prefix) {  // the typed text ends inside this literal
        s.matched = s.out.size();
        if (s.fill) fill_literal(lit, q, &s.out);
        return true;
      }
      if (has_class_char(lit, q)) return false;
      q = fill_literal(lit, q, &s.out);
      continue;
    }
    if (s.probe && i + 1 == s.total) return true;
    const bool escaped = lit[q] == ';' && q + 1 < lit.size();
    const char pc = escaped ? lit[q + 1] : lit[q];
    const size_t width = escaped ? 2 : 1;
    const char c = s.in[i];
    if (!escaped && picture_is_class_char(pc)) {
      const int got = class_match(pc, c);
      if (got < 0) return false;
      s.out.push_back(static_cast<char>(got));
      q += width;
    } else if (c == pc || same_letter(c, pc)) {
      s.out.push_back(pc);
      q += width;
    } else if (c == ' ') {
      q = fill_literal(lit, q, &s.out);  // a blank where a literal is expected types it
    } else {
      return false;
    }
    ++i;
  }
  return go(s, k, i);
}

// The repetition's round `rounds` (0-based) at i.
bool m_round(Search& s, int rep, int rounds, size_t i, const Cont* k) {
  const PictureNode& count = s.t.nodes[s.t.nodes[rep].value];
  const int item = count.next;
  if (item == kPictureNone) return go(s, k, i);
  const bool optional_item = s.t.nodes[item].kind == kPicOptional;
  const int n = count.value;
  // No text can hold more rounds than characters, so a count past the
  // text's limit can never be met.
  const bool past_limit = rounds > static_cast<int>(kPictureTextLimit);
  const bool required = n >= 0 && !optional_item && rounds < n;
  const bool allowed = !past_limit && (n < 0 || rounds < n);
  Cont c{Cont::Round, rep, rounds, i, s.out.size(), k};
  if (required) return !past_limit && m_node(s, item, i, &c);
  if (allowed && !(s.phase == Phase::Whole && i == s.total)) {
    const size_t saved = s.out.size();
    if (m_node(s, item, i, &c)) return true;
    s.out.resize(saved);
  }
  return go(s, k, i);
}

// A round that took no text and wrote nothing ends the repetition: an item
// that can match empty never loops.
bool after_round(Search& s, const Cont* k, size_t i) {
  if (i == k->start_in && s.out.size() == k->start_out) return go(s, k->up, i);
  return m_round(s, k->node, k->rounds + 1, i, k->up);
}

// Auto-fill of a repetition of one literal character that still needs
// rounds, once the user has typed into it.
void fill_repetition(Search& s, int n, const Cont* k) {
  if (!s.fill || !k || k->kind != Cont::Round || k->rounds < 1) return;
  const PictureNode& count = s.t.nodes[s.t.nodes[k->node].value];
  if (count.next != n || s.t.nodes[n].kind != kPicLiteral || count.value < 0) return;
  const std::string_view lit = picture_literal(s.t, s.t.nodes[n]);
  const bool one_char = lit.size() == 1 || (lit.size() == 2 && lit[0] == ';');
  if (!one_char || (lit.size() == 1 && picture_is_class_char(lit[0]))) return;
  for (int r = k->rounds; r < count.value && s.out.size() < kPictureTextLimit; ++r) s.out.push_back(lit.back());
}

bool m_node(Search& s, int n, size_t i, const Cont* k) {
  DepthGuard guard(s);
  if (!guard.ok) return false;
  if (s.phase == Phase::Prefix && i == s.total) {
    s.matched = s.out.size();
    fill_repetition(s, n, k);
    return true;
  }
  const size_t saved = s.out.size();
  bool ok = false;
  switch (s.t.nodes[n].kind) {
    case kPicLiteral:
      ok = m_literal(s, n, i, k);
      break;
    case kPicGroup:
      ok = m_alternatives(s, n, i, k);
      break;
    case kPicOptional:
      if (s.phase == Phase::Whole && i == s.total) {  // at the end, prefer writing nothing
        ok = go(s, k, i) || m_alternatives(s, n, i, k);
      } else {
        ok = m_alternatives(s, n, i, k) || go(s, k, i);
      }
      break;
    case kPicRepeat:
      ok = m_round(s, n, 0, i, k);
      break;
    case kPicAlternative:
      ok = m_seq(s, s.t.nodes[n].value, i, k);
      break;
    default:
      ok = go(s, k, i);
      break;
  }
  if (!ok) s.out.resize(saved);
  return ok;
}

bool go(Search& s, const Cont* k, size_t i) {
  DepthGuard guard(s);
  if (!guard.ok) return false;
  if (!k || k->kind == Cont::Done) {
    if (i != s.total) return false;
    if (s.phase == Phase::Prefix) s.matched = s.out.size();
    return true;
  }
  if (k->kind == Cont::Seq) return m_seq(s, k->node, i, k->up);
  return after_round(s, k, i);
}

// One search of text against the tree from its root.
bool run_search(Search& s) {
  if (s.t.count == 0) {  // "{}": only the empty text
    s.out.clear();
    s.matched = 0;
    return s.total == 0;
  }
  s.out.clear();
  s.out.reserve(kPictureTextLimit + 8);
  Cont done;
  bool ok = false;
  // The root and whatever the compiler chained after it.
  ok = m_seq(s, s.t.root, 0, &done);
  if (s.out.size() > kPictureTextLimit) return false;
  return ok;
}

PictureMatcher& matcher() { return views_state().picture; }

// Date styles 0 to 3 from the date-format setting (1, 5, 9, 12).
int default_date_style() {
  switch (vm::vm_state().format.date_format_setting) {
    case 5: return 1;
    case 9: return 2;
    case 12: return 3;
    default: return 0;
  }
}

uint32_t date_skip_mask(const PictureMatcher& m) {
  if (m.mode != PictureMode::Date) return 0;
  const int def = default_date_style();
  uint32_t skip = 0;
  if (m.date_style == 2 || def == 2) skip |= 1u << 3;
  if (m.date_style == 3 || def == 3) skip |= 1u << 2;
  return skip;
}

struct Outcome {
  bool ok = false;
  std::string text;
  size_t matched = 0;
};

Outcome search_text(const PictureMatcher& m, std::string_view text, Phase phase, bool probe, uint32_t skip) {
  Outcome o;
  PictureTree t;
  if (!m.compiled || !picture_tree_read(m.compiled, &t)) return o;
  Search s(t, text);
  s.phase = phase;
  s.probe = probe;
  s.total = text.size() + (probe ? 1 : 0);
  s.root_skip = skip;
  o.ok = run_search(s);
  if (o.ok) {
    o.text = std::move(s.out);
    o.matched = phase == Phase::Prefix ? s.matched : o.text.size();
  }
  return o;
}

bool is_date_separator(char c) { return c == '/' || c == '-' || c == '.'; }

// A blank on an empty date, or after a separator: today's next part.
bool date_blank_fill(PictureMatcher& m) {
  const StdPictures& sp = views_state().std_pictures;
  const int style = m.date_style;
  std::string text = m.text;
  if (text.empty()) {
    static const char kSeparators[] = "/-..";
    const std::string& first = style == 0 ? sp.month_text : style == 3 ? sp.year_text : sp.day_text;
    text = first + kSeparators[style & 3];
  } else {
    const char sep = text.back();
    const auto seen = std::count(text.begin(), text.end(), sep);
    if (seen == 1) {
      text += (sep == '/' ? sp.day_text : sep == '-' ? sp.month_abbr : sp.month_text) + sep;
    } else if (seen == 2) {
      const bool day_last = sep == '.' && (style == 3 || default_date_style() == 3);
      text += day_last ? sp.day_text : sp.year_text;
    } else {
      return false;
    }
  }
  Outcome o = search_text(m, text, Phase::Prefix, false, date_skip_mask(m));
  if (!o.ok) return false;
  m.text = o.text.substr(0, o.matched);
  m.matched = m.text.size();
  return true;
}

// After Enter: a date with one separator gets the second one and the parts
// it lacks, as blanks would type them.
void finish_date(PictureMatcher& m) {
  const auto sep_at = std::find_if(m.text.begin(), m.text.end(), is_date_separator);
  if (sep_at == m.text.end()) return;
  const char sep = *sep_at;
  if (std::count(m.text.begin(), m.text.end(), sep) == 1) m.text.push_back(sep);
  if (m.text.back() == sep) {
    const std::string before = m.text;
    if (!date_blank_fill(m)) m.text = before;
  }
  m.matched = m.text.size();
}

void refuse_beep() { platform::beep_short(); }

}  // namespace

void picture_match_reset() {
  PictureMatcher& m = matcher();
  m.text.clear();
  m.matched = 0;
}

void picture_set_text(std::string_view text) {
  PictureMatcher& m = matcher();
  m.text.assign(text.substr(0, kPictureTextLimit));
  m.matched = 0;
}

void picture_clear_text() { picture_set_text({}); }

void picture_set_date_style_once(int style) { matcher().date_style_once = (style >= 0 && style <= 3) ? style : -1; }

void picture_begin_match(const uint8_t* compiled, int kind, bool auto_complete) {
  PictureMatcher& m = matcher();
  m.compiled = nullptr;
  m.kind = kind;
  m.auto_complete = auto_complete;
  m.mode = PictureMode::Plain;
  m.date_style = m.date_style_once >= 0 ? m.date_style_once : 0;
  m.date_style_once = -1;
  picture_match_reset();
  if (!compiled) return;
  PictureTree t;
  if (!picture_tree_read(compiled, &t)) {
    (void)sys::show_message("Not enough space");
    return;
  }
  m.compiled = compiled;
  if (kind == 2 && compiled == std_picture_slot(kStdDate)) {
    m.mode = PictureMode::Date;
  } else if ((kind == 5 || kind == 6) && compiled == std_picture_slot(kStdCurrency)) {
    m.mode = PictureMode::Number;
  } else if (kind == 3 && compiled == std_picture_slot(kStdShort)) {
    m.mode = PictureMode::Integer;
  }
}

int picture_match_char(int c) {
  PictureMatcher& m = matcher();
  if (!m.compiled) {
    if (c == 13 && m.text.empty()) return kPicAccepted;
    refuse_beep();
    return kPicRefused;
  }
  const uint32_t skip = date_skip_mask(m);
  if (c == 13) {
    if (m.text.empty()) return kPicAccepted;
    Outcome o = search_text(m, m.text, Phase::Whole, false, skip);
    if (!o.ok) return kPicWholeFailed;
    m.text = o.text;
    m.matched = m.text.size();
    if (m.mode == PictureMode::Date) finish_date(m);
    return kPicAccepted;
  }
  if (c == 8) {
    if (!m.text.empty()) m.text.pop_back();
    m.matched = std::min(m.matched, m.text.size());
    return kPicAccepted;
  }
  // Nothing can follow a text that is matched to the picture's very end.
  if (!m.text.empty() && search_text(m, m.text, Phase::Prefix, false, skip).ok &&
      !search_text(m, m.text, Phase::Prefix, true, skip).ok) {
    refuse_beep();
    return kPicAlreadyComplete;
  }
  char ch = static_cast<char>(c);
  uint32_t this_skip = skip;
  if (ch == ' ') {
    if (m.mode == PictureMode::Date) {
      if (m.text.empty() || is_date_separator(m.text.back())) {
        if (date_blank_fill(m)) return kPicAccepted;
        refuse_beep();
        return kPicRefused;
      }
      this_skip = ~(1u << (m.date_style & 3));  // the blank types the style's own separator
    } else if (m.mode == PictureMode::Number) {
      ch = '.';
    } else if (m.mode == PictureMode::Integer) {
      refuse_beep();
      return kPicRefused;
    }
  }
  if (m.text.size() >= kPictureTextLimit) {
    refuse_beep();
    return kPicRefused;
  }
  Outcome o = search_text(m, m.text + ch, Phase::Prefix, false, this_skip);
  if (!o.ok || o.text.size() > kPictureTextLimit) {
    refuse_beep();
    return kPicRefused;
  }
  m.text = o.text;
  m.matched = o.matched;
  if (m.auto_complete && search_text(m, m.text, Phase::Whole, false, skip).ok) return kPicComplete;
  return kPicAccepted;
}

int picture_edit_key(std::string* text, int c) {
  PictureMatcher& m = matcher();
  if (c == 127) {
    picture_match_reset();
    text->clear();
    return kPicAccepted;
  }
  if (m.text != *text) picture_set_text(*text);
  const int r = picture_match_char(c);
  if (c == 8) {
    *text = m.text;
    picture_match_reset();
    return r;
  }
  if (r == kPicAccepted || r == kPicComplete) *text = m.text;
  return r;
}

int picture_check_text(std::string* text) {
  PictureMatcher& m = matcher();
  // An empty text is a blank value, which every picture lets through, as
  // Enter on an empty text does: a field left empty is never "no match".
  if (text->empty()) return 1;
  if (!m.compiled) return 0;
  Outcome o = search_text(m, *text, Phase::Whole, false, date_skip_mask(m));
  if (!o.ok) return 0;
  *text = o.text;
  return 1;
}

void picture_save_state(PictureMatchState* state) {
  const PictureMatcher& m = matcher();
  if (!m.matching_on || !m.compiled) return;
  state->compiled = m.compiled;
  state->kind = m.kind;
  state->text = m.text;
  state->auto_complete = m.auto_complete;
}

void picture_restore_state(const PictureMatchState& state) {
  PictureMatcher& m = matcher();
  if (!m.matching_on || !m.compiled) return;
  if (!state.compiled) {
    m.compiled = nullptr;
    picture_match_reset();
    return;
  }
  picture_begin_match(state.compiled, state.kind, state.auto_complete);
  picture_set_text(state.text);
}

}  // namespace views
