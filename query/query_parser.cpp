// query/query_parser.cpp: the grammar of a query field's text: conditions
// joined by commas (AND) and OR, NOT, comparisons, patterns, LIKE, the set
// operators, summaries with ALL and UNIQUE, CALC with its AS name, CHANGETO
// values and arithmetic. Each rule raises its own query error at the field.
// Node kinds and token codes: query/qbe_token.h.
#include <algorithm>
#include <cstring>
#include <string>

#include "query/qbe_token.h"
#include "query/query_compiler_internal.h"
#include "query/query_services.h"

namespace query {
namespace {

bool is_summary(uint8_t t) {
  return t == kTokAverage || t == kTokCount || t == kTokMax || t == kTokMin || t == kTokSum;
}
// The range test relies on the comparison token codes lying in one unbroken run from kTokGreater
// to kTokEqual; a code placed between them would be taken for a comparison.
bool is_comparison(uint8_t t) { return t >= kTokGreater && t <= kTokEqual; }
// As above, a range test: the set operators must stay in one run from kTokNo to kTokExactly. The
// negated forms such as kTokNotNo are made by invert() and do not come from the keyword table.
bool is_set_operator(uint8_t t) { return t >= kTokNo && t <= kTokExactly; }
bool is_text_type(uint8_t t) { return t == kTypeA || t == kTypeMemo; }
bool is_memo_like(uint8_t t) { return t == kTypeMemo || t == kTypeBlob || t == kType16; }
bool in_row(const CompileState& cs, uint8_t op) { return cs.operation == op; }

// Turns a condition kind into its opposite by looking it up on either side of the pair table, so
// NOT < 5 becomes >= 5 and NOT >= 5 becomes < 5. A kind in no pair is an internal error, so a new
// operator that can be negated needs a pair here.
uint8_t invert(CompileState& cs, uint8_t kind) {
  static constexpr uint8_t kPairs[][2] = {
      {kTokEqual, kTokNotEqual}, {kTokLess, kTokGreaterEqual}, {kTokGreater, kTokLessEqual},
      {kTokLike, kTokNotLike},   {kTokNo, kTokNotNo},          {kTokOnly, kTokNotOnly},
      {kTokEvery, kTokNotEvery}, {kTokExactly, kTokNotExactly},
  };
  for (const auto& p : kPairs) {
    if (p[0] == kind) return p[1];
    if (p[1] == kind) return p[0];
  }
  query_internal_error(cs, 110);
}

// The flag bit that tells which result an accumulator must deliver. MAX ALL and MIN ALL share the
// bits of MAX and MIN because repeated values cannot change an extreme, whereas COUNT, SUM and
// AVERAGE need one bit for each form.
uint16_t summary_bit(uint8_t kind) {
  switch (kind) {
    case kTokAverage: return kSumAverage;
    case kTokAverageUnique: return kSumAverageUnique;
    case kTokCount: return kSumCount;
    case kTokCountAll: return kSumCountAll;
    case kTokMax: case kTokMaxAll: return kSumMax;
    case kTokMin: case kTokMinAll: return kSumMin;
    case kTokSum: return kSumSum;
    case kTokSumUnique: return kSumSumUnique;
    default: return 0;
  }
}

// A term's condition class, by the order-dependent rules: equality always
// wins, a lower bound beats an upper bound, a pattern only fills an empty
// class.
void apply_class(CompileState& cs, uint8_t kind, bool key_prefix) {
  // A key-prefix match counts as an equality. With "> 5, < 9" the field ends in the lower-bound
  // class, and so it does with "< 9, > 5".
  QueryField& f = current_field(cs);
  const int c = field_class(f);
  const int k = kind == kTokMatch && key_prefix ? kClassEqual : condition_class_of(kind);
  if (k == kClassEqual || k == kClassOr || (k == kClassLower && c < kClassLower) ||
      (k == kClassUpper && c < kClassUpper) || (k == kClassPattern && c == kClassNone))
    set_field_class(f, k);
}

// The left side of a field's conditions. It carries the field's width, taken from the compile
// state, so cs must already stand at the right field.
int16_t field_node(CompileState& cs) {
  int16_t n = node_new(cs, kTokField);
  cs.nodes[n].first = cs.field_width;
  return n;
}

// BLANK has one node kind for each family of field types: text and memo, date, and everything else
// as a number.
int16_t blank_node(CompileState& cs) {
  uint8_t kind = is_text_type(cs.field_type) ? kTokBlankAlpha : cs.field_type == kTypeD ? kTokBlankDate : kTokBlankNumber;
  return node_new(cs, kind);
}

// Group conditions are collected in cs.group_root, apart from the tree that parse_term() returns.
// Node index 0 stands for "no node" throughout the parser, so the first condition becomes the root
// and later ones are joined to it by AND.
void add_group_condition(CompileState& cs, int16_t n) {
  cs.group_root = cs.group_root ? node_pair(cs, kTokAnd, cs.group_root, n) : n;
}

// A summary keyword at the cursor with its ALL or UNIQUE: the summary's kind.
uint8_t read_summary_keyword(CompileState& cs) {
  uint8_t kind = cs.token;
  // Must be set before the next token is read: it makes the lexer read digits as numbers even in a
  // text field, so that the 3 in "COUNT > 3" does not arrive as text.
  cs.number_switch = true;
  qbe_next_token(cs);
  if (cs.token == kTokAll) {
    // The variant's code must directly follow the plain one. COUNT, MAX and MIN change only with
    // ALL, while AVERAGE and SUM change only with UNIQUE; the other word is accepted and leaves
    // the kind as it is, so SUM ALL is plain SUM.
    if (kind == kTokCount || kind == kTokMax || kind == kTokMin) ++kind;
    qbe_next_token(cs);
  } else if (cs.token == kTokUnique) {
    if (kind == kTokAverage || kind == kTokSum) ++kind;
    qbe_next_token(cs);
  }
  return kind;
}

// A summary of the current field must suit its type.
void check_summary_type(CompileState& cs, uint8_t kind) {
  const uint8_t t = cs.field_type;
  if ((kind == kTokSum || kind == kTokSumUnique) && (t == kTypeD || t == kTypeA || is_memo_like(t)))
    query_error(cs, 46, true);
  if ((kind == kTokAverage || kind == kTokAverageUnique) && (t == kTypeA || is_memo_like(t)))
    query_error(cs, 45, true);
  if (is_memo_like(t)) query_error(cs, 537, true);
}

[[noreturn]] void summary_without_element(CompileState& cs, uint8_t kind) {
  // Indexed by distance from kTokAverage, two entries for each summary, plain form first. COUNT
  // ALL is at distance 3 and raises 48. The ten codes must keep this order.
  static constexpr int kMessages[] = {47, 47, 48, 48, 49, 49, 50, 50, 51, 51};
  query_error(cs, kMessages[kind - kTokAverage], true);
}

int16_t element_operand(CompileState& cs, uint8_t link_flags) {
  // Elements are refused inside parse_plain_value() and anywhere in a memo field.
  if (cs.elements_forbidden || cs.field_type == kTypeMemo) query_error(cs, 28, true);
  int16_t n = node_new(cs, kTokElement);
  // The occurrence is registered before the next token is read, since the lexer would overwrite
  // cs.text_value. The number stored here indexes cs.elements, as summary_over_element() relies
  // on.
  cs.nodes[n].first = int16_t(register_occurrence(cs, cs.text_value, link_flags));
  // element_in_condition is cleared for each comma-separated part and is what makes an OR beside
  // an element an error.
  cs.element_in_condition = cs.element_in_field = true;
  if (cs.reading_calc) cs.calc_uses_element = true;
  qbe_next_token(cs);
  return n;
}

int16_t summary_over_element(CompileState& cs, uint8_t kind) {
  if (cs.token != kTokElement) summary_without_element(cs, kind);
  int16_t element = element_operand(cs, kLinkSetOrSummary);
  int16_t n = node_new(cs, kTokElementSummary);
  cs.nodes[n].first = element;
  cs.nodes[n].whole = kind;
  if (!cs.quiet) {
    ExampleElement& e = cs.elements[cs.nodes[element].first];
    e.summary_flags |= uint16_t(kSumAccumulate | summary_bit(kind));
    // A negative offset means the element has no accumulator yet. Later summaries of the same
    // element share the first one and just add their bits, so MAX _x and MIN _x use one
    // accumulator with two flags.
    if (e.accumulator < 0) {
      e.accumulator = arena_alloc(cs, kAccumulatorBytes);
      // The arena is addressed by offset, and its data pointer is fetched after the allocation,
      // because growing a vector can move its storage.
      std::memset(query_state().run.arena.data() + e.accumulator, 0, kAccumulatorBytes);
    }
    QueryField& f = current_field(cs);
    f.element_flags |= 1;
    f.element_accumulator = e.accumulator;
  }
  return n;
}

int16_t parse_expression(CompileState& cs);

// Reads the smallest unit of an expression. On entry the operand's first token is in cs.token; on
// return cs.token holds the first token behind it. The other rules keep this one-token look-ahead
// too.
int16_t parse_operand(CompileState& cs) {
  const uint8_t t = cs.token;
  if (t == kTokEnd) query_error(cs, 26, true);
  // parse_changeto() sets the row's operation before it reads its value, so a CHANGETO in a blob
  // field is caught here as well. A lone BLANK in an INSERT row goes through blank_node() and does
  // not reach this test.
  if (cs.field_type == kTypeMemo || cs.field_type == kTypeBlob) {
    if (in_row(cs, kTokInsert)) query_error_text(cs, 650, "INSERT", true);
    if (in_row(cs, kTokChangeto)) query_error_text(cs, 650, "CHANGETO", true);
  }
  switch (t) {
    case kTokText: case kTokPattern: case kTokDate: case kTokShort: case kTokCurrency: case kTokNumber:
    case kTokLong: case kTokToday: case kTokBlank: {
      // A word in a number or date field has no meaning as a value; inside CALC, text is allowed
      // whatever the field's type.
      if (t == kTokText && !cs.reading_calc && !is_text_type(cs.field_type)) query_error(cs, 37, true);
      int16_t n = node_new(cs, t);
      QueryNode& node = cs.nodes[n];
      if (t == kTokText || t == kTokPattern) node.first = cs.text_value;
      else if (t == kTokDate || t == kTokLong) node.whole = cs.whole_value;
      else if (t == kTokShort) node.first = cs.short_value;
      else if (t == kTokCurrency || t == kTokNumber) node.real = cs.real_value;
      qbe_next_token(cs);
      return n;
    }
    case kTokElement:
      return element_operand(cs, 0);
    // Within an expression a summary must be followed by an element. The bare form, CALC SUM, is
    // handled by parse_calc() before it comes here.
    case kTokAverage: case kTokCount: case kTokMax: case kTokMin: case kTokSum:
      return summary_over_element(cs, read_summary_keyword(cs));
    // A sign binds tighter than * and /, and signs may be stacked: "- - 5" negates twice and gives
    // 5.
    case kTokPlus: case kTokMinus: {
      qbe_next_token(cs);
      int16_t n = parse_operand(cs);
      QueryNode& node = cs.nodes[n];
      if (t == kTokPlus) {
        if (node.kind == kTokText || node.kind == kTokDate) query_error(cs, 37, true);
        return n;
      }
      // Constants are negated in place, so no operator node is needed. An element's value is not
      // known yet and gets a kTokNegate node; a parenthesised sum, TODAY or BLANK behind a minus
      // raises 37.
      if (node.kind == kTokShort) node.first = int16_t(-node.first);
      else if (node.kind == kTokNumber || node.kind == kTokCurrency) node.real = -node.real;
      else if (node.kind == kTokLong) node.whole = -node.whole;
      else if (node.kind == kTokElement) return node_pair(cs, kTokNegate, n, 0);
      else query_error(cs, 37, true);
      return n;
    }
    case kTokOpen: {
      qbe_next_token(cs);
      int16_t n = parse_expression(cs);
      if (cs.token != kTokClose) query_error(cs, 36, true);
      qbe_next_token(cs);
      return n;
    }
    default:
      query_error(cs, 26, true);
  }
}

int16_t parse_product(CompileState& cs) {
  int16_t n = parse_operand(cs);
  // Operators of equal rank group to the left: "8 / 4 / 2" becomes (8 / 4) / 2.
  while (cs.token == kTokTimes || cs.token == kTokDivide) {
    if (!cs.reading_calc && is_text_type(cs.field_type)) query_error(cs, 37, true);
    // The operator is copied because reading the right operand replaces cs.token.
    uint8_t op = cs.token;
    qbe_next_token(cs);
    n = node_pair(cs, op, n, parse_operand(cs));
  }
  return n;
}

int16_t parse_expression(CompileState& cs) {
  int16_t n = parse_product(cs);
  while (cs.token == kTokPlus || cs.token == kTokMinus) {
    // In a text field plus stays allowed outside CALC, while minus, times and divide are refused.
    if (cs.token == kTokMinus && !cs.reading_calc && is_text_type(cs.field_type)) query_error(cs, 37, true);
    uint8_t op = cs.token;
    qbe_next_token(cs);
    n = node_pair(cs, op, n, parse_product(cs));
  }
  return n;
}

// An expression in which no example element may stand.
int16_t parse_plain_value(CompileState& cs) {
  // The former setting is put back rather than cleared, so a caller that already forbids elements
  // keeps its ban.
  const bool before = cs.elements_forbidden;
  cs.elements_forbidden = true;
  int16_t n = parse_expression(cs);
  cs.elements_forbidden = before;
  if (cs.nodes[n].kind == kTokPattern) query_error(cs, 39, true);
  return n;
}

// "AS" and a name: the field's AS name (text-pool offset).
int16_t read_as_name(CompileState& cs) {
  QueryField& f = current_field(cs);
  // Offset 0 means the field has no AS name yet; a second AS raises 225.
  if (f.as_name != 0) query_error(cs, 225, true);
  while (cs.pos < cs.text.size() && (cs.text[cs.pos] == ' ' || cs.text[cs.pos] == '\t')) ++cs.pos;
  if (cs.pos >= cs.text.size()) query_error(cs, 30, true);
  // The name is read directly, not through qbe_next_token(), so digits are not tried as a number
  // and the name may run across blanks. A first word that is a keyword still comes back as that
  // keyword, so AS Sum raises 30 while AS "Sum" is accepted.
  qbe_read_text(cs, 1);
  if (cs.token != kTokText) query_error(cs, 30, true);
  const int16_t name = cs.text_value;
  // A name that is too long is cut in place by a zero byte in the text pool.
  if (text_at(cs, name).size() > size_t(kMaxAsName)) cs.text_pool[name + kMaxAsName] = 0;
  f.as_name = name;
  qbe_next_token(cs);
  if (cs.token != kTokEnd && cs.token != kTokAnd) query_error(cs, 240, true);
  return name;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

// No kTokLong is needed here: while a CALC is read, the lexer turns every number into kTokNumber.
bool is_run_constant(uint8_t t) {
  return t == kTokText || t == kTokDate || t == kTokShort || t == kTokCurrency || t == kTokNumber;
}

// Tries two short forms first, a bare summary of the field and a run of constants before AS. When
// neither fits, it rewinds and reads the whole as an ordinary expression. The result is appended
// to the field's list of CALCs and adds nothing to the record conditions.
void parse_calc(CompileState& cs) {
  if (in_row(cs, kTokFind)) query_error(cs, 57, true);
  if (!in_row(cs, kTokPlainRow)) query_error(cs, 44, true);
  QueryField& f = current_field(cs);
  // Set before the next token is read, since it changes how the lexer splits texts and reads
  // digits.
  cs.reading_calc = true;
  cs.calc_uses_element = false;
  ++cs.calc_number;
  ++f.calc_count;
  cs.mark_or_calc_seen = true;
  const size_t raw_start = cs.pos;
  // Saved so that a failed attempt can drop the texts it added to the pool.
  const int saved_text = cs.text_length;
  auto restart = [&] {
    cs.pos = raw_start;
    cs.text_length = saved_text;
    cs.number_switch = false;
    qbe_next_token(cs);
  };
  qbe_next_token(cs);
  int16_t node = 0;
  uint8_t flags = 0;
  int16_t name = 0;
  if (is_summary(cs.token)) {
    const uint8_t kind = read_summary_keyword(cs);
    // "CALC MAX" or "CALC MAX ALL AS top" summarises the field itself. Any other token here, such
    // as the element in "CALC MAX _x", means the summary is part of an expression.
    if (cs.token == kTokEnd || cs.token == kTokAs || cs.token == kTokAnd) {
      check_summary_type(cs, kind);
      node = node_pair(cs, kind, field_node(cs), 0);
      flags |= kCalcBareSummary;
      f.summary_flags |= uint16_t(kSumAccumulate | summary_bit(kind));
      if (cs.token != kTokAs) {
        // Same order as the summary codes from kTokAverage on, two entries each.
        static constexpr const char* kNames[] = {"Average", "Average", "Count", "Count", "Max",
                                                 "Max",     "Min",     "Min",   "Sum",   "Sum"};
        std::string n = std::string(kNames[kind - kTokAverage]) + " of " + cs.field_name;
        // Cut first and trimmed afterwards, so that a cut behind a blank leaves no trailing blank.
        name = text_pool_add(cs, trimmed(n.substr(0, size_t(kMaxAsName))));
      }
    } else {
      restart();
    }
  } else {
    // Two or more constants straight before AS are one text: CALC "a" "b" AS x.
    int count = 0;
    size_t last_end = raw_start;
    while (is_run_constant(cs.token)) {
      ++count;
      last_end = cs.pos;
      qbe_next_token(cs);
    }
    if (count >= 2 && cs.token == kTokAs) {
      cs.text_length = saved_text;
      node = node_new(cs, kTokText);
      // The text is taken from the field as typed, not rebuilt from the tokens: CALC red apples AS
      // x gives "red apples", with the blank between the words kept.
      cs.nodes[node].first = text_pool_add(cs, trimmed(cs.text.substr(raw_start, last_end - raw_start)));
    } else {
      restart();
    }
  }
  // Still 0 when neither short form applied.
  if (node == 0) node = parse_expression(cs);
  if (cs.token == kTokAs) name = read_as_name(cs);
  if (cs.calc_uses_element) flags |= kCalcUsesElement;
  cs.reading_calc = false;
  cs.number_switch = false;
  // A quiet pass has now checked the syntax and updated the counts; it emits no code and allocates
  // nothing in the arena.
  if (cs.quiet) return;
  CalcExpression c;
  c.node = node;
  c.name = name;
  c.flags = flags;
  c.code = qbe_emit_code(cs, node);
  const int32_t at = arena_alloc(cs, int32_t(sizeof(CalcExpression)));
  std::vector<uint8_t>& arena = query_state().run.arena;
  std::memcpy(arena.data() + at, &c, sizeof c);
  // Appended behind the field's last CALC.
  int32_t* head = &current_field(cs).calcs;
  // The list is linked by arena offsets, a negative offset marking its end. Appending at the tail
  // keeps the CALCs in the order they were typed.
  if (*head < 0) {
    *head = at;
    return;
  }
  for (int32_t cur = *head;;) {
    CalcExpression prev;
    std::memcpy(&prev, arena.data() + cur, sizeof prev);
    if (prev.next < 0) {
      prev.next = at;
      std::memcpy(arena.data() + cur, &prev, sizeof prev);
      return;
    }
    cur = prev.next;
  }
}

void parse_changeto(CompileState& cs) {
  if (++cs.changeto_count > 1) query_error(cs, 32, true);
  // A row that is already a CHANGETO row is accepted, so several fields of one row can each have
  // their CHANGETO.
  if (!in_row(cs, kTokPlainRow) && !in_row(cs, kTokChangeto)) query_error(cs, 524, true);
  cs.operation = kTokChangeto;
  if (!cs.quiet) {
    // -1 means no CHANGETO so far. The first one fixes the table, and one in another table raises
    // 685.
    if (cs.changeto_table == -1) cs.changeto_table = cs.table;
    else if (cs.changeto_table != cs.table) query_error(cs, 685, false);
  }
  cs.reading_changeto = true;
  qbe_next_token(cs);
  int16_t value = parse_expression(cs);
  cs.reading_changeto = false;
  QueryField& f = current_field(cs);
  // The node keeps the full assignment, field = value, while the code is emitted for the value
  // alone.
  f.changeto_node = node_pair(cs, kTokEqual, field_node(cs), value);
  f.changeto_code = qbe_emit_code(cs, value);
}

// A term led by a summary keyword: a group condition, or the field's
// equality with the summary of an element.
int16_t parse_summary_term(CompileState& cs, bool negate) {
  const uint8_t kind = read_summary_keyword(cs);
  const bool special = in_row(cs, kTokInsert) || in_row(cs, kTokDelete) || in_row(cs, kTokFind);
  if (is_comparison(cs.token)) {
    check_summary_type(cs, kind);
    if (special) query_error_texts(cs, 167, true, qbe_token_name(kind), qbe_token_name(cs.operation));
    uint8_t cmp = cs.token;
    qbe_next_token(cs);
    int16_t value = parse_plain_value(cs);
    int16_t summary = node_pair(cs, kind, field_node(cs), 0);
    // The comparison goes to the group conditions, and the 0 returned below tells join() that the
    // record conditions gain nothing. NOT COUNT > 3 is stored as COUNT <= 3.
    add_group_condition(cs, node_pair(cs, negate ? invert(cs, cmp) : cmp, summary, value));
    current_field(cs).summary_flags |= uint16_t(kSumAccumulate | summary_bit(kind));
    return 0;
  }
  if (cs.token != kTokElement) summary_without_element(cs, kind);
  if (special) query_error_texts(cs, 167, true, qbe_token_name(kind), qbe_token_name(cs.operation));
  int16_t summary = summary_over_element(cs, kind);
  // "MAX _x" standing alone means that the field equals the largest _x.
  return node_pair(cs, negate ? kTokNotEqual : kTokEqual, field_node(cs), summary);
}

int16_t parse_term(CompileState& cs, bool negate) {
  const uint8_t t = cs.token;
  cs.number_switch = false;
  if (is_summary(t)) {
    int16_t n = parse_summary_term(cs, negate);
    // Cleared here as well, because the first token behind a following comma is read before the
    // next parse_term() starts. Otherwise digits there would be read as a number in a text field.
    cs.number_switch = false;
    return n;
  }
  if (is_comparison(t)) {
    if (in_row(cs, kTokInsert)) query_error(cs, 38, true);
    qbe_next_token(cs);
    int16_t value = 0;
    if (cs.token == kTokBlank) {
      value = blank_node(cs);
      qbe_next_token(cs);
    } else {
      value = parse_expression(cs);
    }
    // "= Sm.." is a pattern match, not an equality; patterns have no order, so the other
    // comparisons raise 39.
    if (cs.nodes[value].kind == kTokPattern) {
      if (t != kTokEqual) query_error(cs, 39, true);
      int16_t match = node_pair(cs, kTokMatch, value, 0);
      if (!cs.element_in_condition) apply_class(cs, kTokMatch, false);
      return negate ? node_pair(cs, kTokNot, match, 0) : match;
    }
    uint8_t kind = negate ? invert(cs, t) : t;
    // A condition that holds an element leaves the field's class untouched.
    if (!cs.element_in_condition) apply_class(cs, kind, false);
    return node_pair(cs, kind, field_node(cs), value);
  }
  if (t == kTokCalc) {
    parse_calc(cs);
    return 0;
  }
  if (t == kTokChangeto) {
    parse_changeto(cs);
    return 0;
  }
  if (t == kTokPattern) {
    const std::string_view text = text_at(cs, cs.text_value);
    int16_t pattern = node_new(cs, kTokPattern);
    cs.nodes[pattern].first = cs.text_value;
    cs.pattern_seen = true;
    qbe_next_token(cs);
    int16_t match = node_pair(cs, kTokMatch, pattern, 0);
    // "Sm.." in an alphanumeric field fixes the start of the value and is classed like an
    // equality; "..son" and "@mith" do not, and a memo pattern never is.
    const bool prefix = cs.field_type == kTypeA && !text.starts_with("..") && !text.starts_with("@");
    if (prefix) cs.nodes[match].flags |= kNodeKeyPrefix;
    apply_class(cs, kTokMatch, prefix);
    return negate ? node_pair(cs, kTokNot, match, 0) : match;
  }
  if (t == kTokNot) query_error(cs, 26, true);
  // LIKE, a set operator, or a value standing alone (an implicit =).
  uint8_t op = kTokEqual;
  if (t == kTokLike || is_set_operator(t)) {
    op = t;
    if (in_row(cs, kTokInsert)) query_error(cs, 38, true);
    // LIKE may stand in DELETE and FIND rows; the set operators may not.
    if (is_set_operator(op) && (in_row(cs, kTokDelete) || in_row(cs, kTokFind)))
      query_error_texts(cs, 167, true, qbe_token_name(op), qbe_token_name(cs.operation));
    qbe_next_token(cs);
  }
  int16_t value = 0;
  if (is_set_operator(op)) {
    if (cs.token == kTokElement) {
      if (cs.field_type == kTypeMemo) query_error(cs, 236, true);
      QueryField& f = current_field(cs);
      // A field marked with any check from kMarkCheck to kMarkCheckDescending cannot also hold a
      // set comparison.
      if (field_mark(f) >= kMarkCheck && field_mark(f) <= kMarkCheckDescending) query_error(cs, 56, true);
      f.flags |= kFieldSetComparison;
      ++cs.set_comparisons;
      cs.set_with_element_in_row = true;
      value = element_operand(cs, kLinkSetOrSummary);
    } else if (op == kTokOnly) {
      // ONLY is the one set operator that also takes a plain value. It then becomes a group
      // condition on a kTokGroupCount node and returns 0.
      int16_t count = node_new(cs, kTokGroupCount);
      add_group_condition(cs, node_pair(cs, negate ? kTokNotEqual : kTokEqual, count, parse_plain_value(cs)));
      current_field(cs).summary_flags |= uint16_t(kSumAccumulate | kSumOnly);
      apply_class(cs, kTokOnly, false);
      return 0;
    } else {
      query_error(cs, op == kTokNo ? 53 : op == kTokEvery ? 54 : 55, true);
    }
    // Unlike the comparisons, a set operator sets the class although an element is present, which
    // is why the test near the end leaves set operators out.
    apply_class(cs, op, false);
  } else if (cs.token == kTokBlank) {
    value = blank_node(cs);
    qbe_next_token(cs);
  } else {
    value = parse_expression(cs);
    if (op == kTokLike && cs.nodes[value].kind == kTokPattern) query_error(cs, 39, true);
    // Just a bare element binds: the value of "_x + 5" is a plus node, and "> _x" or "= _x" was
    // handled by the comparison branch above.
    if (op == kTokEqual && cs.nodes[value].kind == kTokElement && !in_row(cs, kTokInsert) && !cs.reading_calc &&
        !cs.reading_changeto)
      bind_occurrence(cs, cs.nodes[value].first);
  }
  const uint8_t kind = negate ? invert(cs, op) : op;
  if (!is_set_operator(op) && !cs.element_in_condition) apply_class(cs, kind, false);
  return node_pair(cs, kind, field_node(cs), value);
}

int16_t parse_negated_term(CompileState& cs) {
  bool negate = false;
  while (cs.token == kTokNot) {
    if (in_row(cs, kTokInsert)) query_error(cs, 38, true);
    // Each NOT flips the sense, so NOT NOT > 5 is read as > 5.
    negate = !negate;
    qbe_next_token(cs);
  }
  return parse_term(cs, negate);
}

int16_t join(CompileState& cs, uint8_t kind, int16_t a, int16_t b) {
  // Drops a side that produced no record condition: "CALC SUM, > 5" leaves the > 5 node alone,
  // without an AND above it.
  if (a == 0) return b;
  if (b == 0) return a;
  return node_pair(cs, kind, a, b);
}

// Reads one comma-separated part. OR binds tighter than the comma, so "1 OR 2, > 0" means (1 OR 2)
// AND > 0.
int16_t parse_or_condition(CompileState& cs) {
  cs.element_in_condition = false;
  if (cs.token == kTokAs) {
    read_as_name(cs);
    return 0;
  }
  int16_t n = parse_negated_term(cs);
  bool with_or = false;
  while (cs.token == kTokOr) {
    if (in_row(cs, kTokInsert)) query_error(cs, 40, true);
    if (cs.element_in_condition) query_error(cs, 31, true);
    qbe_next_token(cs);
    if (cs.token == kTokEnd || cs.token == kTokAnd) query_error(cs, 29, true);
    n = join(cs, kTokOr, n, parse_negated_term(cs));
    // Tested again because the check above covered only the terms to the left of this OR.
    if (cs.element_in_condition) query_error(cs, 31, true);
    with_or = true;
  }
  // Set last, since each term has already written its own class to the field.
  if (with_or) set_field_class(current_field(cs), kClassOr);
  return n;
}

}  // namespace

int condition_class_of(uint8_t kind) {
  switch (kind) {
    case kTokEqual: case kTokNo: case kTokOnly: case kTokEvery: case kTokExactly:
    case kTokNotNo: case kTokNotOnly: case kTokNotEvery: case kTokNotExactly:
      return kClassEqual;
    case kTokGreater: case kTokGreaterEqual: return kClassLower;
    case kTokLess: case kTokLessEqual: return kClassUpper;
    // <> sits with the patterns, the class that gives way to any bound or equality in
    // apply_class().
    case kTokMatch: case kTokLike: case kTokNotLike: case kTokNotEqual: return kClassPattern;
    case kTokOr: return kClassOr;
    default: return kClassNone;
  }
}

// Reads an optional FAST followed by an optional row operation. It must run before the row's
// fields, whose rules test cs.operation through in_row(). Empty text leaves the operation
// unchanged.
void parse_record_number_text(CompileState& cs) {
  qbe_next_token(cs);
  // The lexer gives FAST and CALC the same code; at this place it marks the row as fast.
  if (cs.token == kTokCalc) {
    if (!cs.quiet) query_state().run.rows[size_t(cs.row)].flags |= kRowFast;
    cs.fast_seen = true;
    qbe_next_token(cs);
  }
  if (cs.token == kTokEnd) return;
  const uint8_t t = cs.token;
  if (t != kTokInsert && t != kTokDelete && t != kTokFind && t != kTokSet) query_error(cs, 174, true);
  cs.operation = t;
  if (t == kTokFind) cs.find_seen = true;
  qbe_next_token(cs);
}

// The entry point for one field, after qbe_lex_start() has loaded its text. Returns the root of
// the record conditions, or 0 when all parts went elsewhere, as CALC, CHANGETO and group
// conditions do. Empty text or a trailing comma raises 26, so a field without text must not be
// passed in.
int16_t parse_field_conditions(CompileState& cs) {
  qbe_next_token(cs);
  if (cs.field_type == kTypeMemo && (cs.token == kTokLike || cs.token == kTokChangeto)) query_error(cs, 37, true);
  int16_t root = parse_or_condition(cs);
  while (cs.token == kTokAnd) {
    // An INSERT row gives each field one value, so neither a comma nor OR may join several.
    if (in_row(cs, kTokInsert)) query_error(cs, 40, true);
    qbe_next_token(cs);
    root = join(cs, kTokAnd, root, parse_or_condition(cs));
  }
  return root;
}

}  // namespace query
