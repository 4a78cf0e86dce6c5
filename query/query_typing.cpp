// query/query_typing.cpp: the type pass after the rows are parsed: each
// condition's value must agree with its field, each CALC gets its result
// type, width and (without AS) a default name, CHANGETO nodes become their
// value side, and a query must have something to show.
//
// Type codes: the FieldTypeCodes (1 A, 2 D, 3 S, 5 $, 6 N, 12 M), 9 a long
// integer, 8 a pattern.
#include <cstdio>
#include <cstring>
#include <string>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_compiler_internal.h"
#include "query/query_services.h"
#include "vm/convert.h"

namespace query {
namespace {

// Works out the type of each value in the parsed query from the leaves up and refuses combinations
// that have no meaning. qbe_type_pass goes through the request rows field by field and first puts
// the field's place, type and width into the compile state, which the other functions read.
// Conditions go through qbe_condition_type, which compares the value's type with the field's, and
// CALC records go through type_calc, which fills in type, width and name. Both rely on
// qbe_calc_type for the values. cs.reading_calc is the shared switch: while it is set, summaries
// have their result type and the comparison with the field is skipped.
constexpr uint8_t kLongValue = 9, kPatternValue = 8;

bool is_text(uint8_t t) { return t == kTypeA || t == kTypeMemo; }
// A long integer appears under two codes, kTypeL from a field and kLongValue from a value, so both
// are accepted.
bool is_long(uint8_t t) { return t == kLongValue || t == kTypeL; }
bool is_plain_number(uint8_t t) { return t == kTypeS || t == kTypeCur || t == kTypeN; }
// This and the following range tests depend on the order of the token codes.
bool is_blank_kind(uint8_t k) { return k == kTokBlank || (k >= kTokBlankAlpha && k <= kTokBlankNumber); }
bool is_comparison(uint8_t k) { return k >= kTokGreater && k <= kTokNotEqual; }
bool is_arithmetic(uint8_t k) { return k >= kTokPlus && k <= kTokDivide; }
bool is_set_kind(uint8_t k) { return (k >= kTokNo && k <= kTokExactly) || (k >= kTokNotNo && k <= kTokNotExactly); }
bool is_summary(uint8_t k) { return k >= kTokAverage && k <= kTokGroupCount; }

// Node number 0 means "no node", so it is refused like any number out of range. The reference
// points into the compile state, and writes through it last.
QueryNode& at(CompileState& cs, int16_t n) {
  if (n <= 0 || n >= cs.node_count) query_internal_error(cs, 106);
  return cs.nodes[n];
}

// The type a field's value and a condition's value must share.
bool types_agree(uint8_t field, uint8_t value) {
  // Longs are settled first because they also agree with dates. A long field takes a date value,
  // but an N field and a long value do not agree.
  if (is_long(field) || is_long(value))
    return (is_long(field) || field == kTypeD) && (is_long(value) || value == kTypeD);
  // Alphanumeric and memo agree with each other in both directions, and with nothing else.
  if (is_text(field) || is_text(value)) return is_text(field) && is_text(value);
  if (field == kTypeD || value == kTypeD) return field == value;
  return is_plain_number(field) && is_plain_number(value);
}

// The largest and smallest values keep the field's type. A sum of S is N and a sum of $ stays $;
// an average also keeps D, so the average of dates is a date. Counts are N.
uint8_t summary_result(uint8_t kind, uint8_t field) {
  switch (kind) {
    case kTokMax: case kTokMaxAll: case kTokMin: case kTokMinAll: return field;
    case kTokSum: case kTokSumUnique: return field == kTypeCur ? kTypeCur : kTypeN;
    case kTokAverage: case kTokAverageUnique: return field == kTypeD || field == kTypeCur ? field : kTypeN;
    default: return kTypeN;
  }
}

const ExampleElement& bound_element(CompileState& cs, int e) {
  if (e < 0 || e >= cs.element_count) query_internal_error(cs, 106);
  const ExampleElement& el = cs.elements[e];
  // An element can have a type only after a field has been bound to it; using it before that is
  // the user's error, reported with the element's name.
  if (el.bound_field < 0 || el.type == 0) query_error_text(cs, 35, element_name(cs, e), false);
  return el;
}
// Gives longs the one code kLongValue, the only long code that type_calc turns into N.
uint8_t element_type(CompileState& cs, int e) {
  const uint8_t t = bound_element(cs, e).type;
  return t == kTypeL ? kLongValue : t;
}

// The left operand picks the branch and the right one the result. A pair without a rule falls
// through to error 37 at the end, so a new combination needs its own return.
uint8_t binary_type(CompileState& cs, uint8_t op, uint8_t l, uint8_t r) {
  const bool add_or_sub = op == kTokPlus || op == kTokMinus;
  if (is_text(l)) {
    if (op == kTokPlus) return r == kTypeA ? kTypeA : kTypeMemo;
  } else if (l == kTypeD) {
    // Two dates subtract to a number, while a date plus or minus a number stays a date. A date
    // with a $ amount has no rule and ends in error 37.
    if (op == kTokMinus && r == kTypeD) return kTypeN;
    if (add_or_sub && (r == kTypeS || r == kTypeN || is_long(r))) return kTypeD;
    // A date plus a date has no meaning a later step could use.
  } else if (is_plain_number(l)) {
    if (is_plain_number(r) || is_long(r)) {
      // The wider type wins: $ over N, N over S. So S * $ is $, S + N is N, and S + S stays S.
      if (l == kTypeCur || r == kTypeCur) return kTypeCur;
      if (l == kTypeN || r == kTypeN) return kTypeN;
      return is_long(r) ? kLongValue : kTypeS;
    }
  } else if (is_long(l)) {
    if ((op == kTokTimes || op == kTokDivide) && (r == kTypeS || r == kTypeN)) return kLongValue;
    if (add_or_sub && (is_long(r) || r == kTypeD)) return r == kTypeD ? kTypeD : kLongValue;
  } else if (l != kPatternValue) {
    query_internal_error(cs, 106);
  }
  query_error(cs, 37, true);
}

}  // namespace

// Besides returning the type, this stores the result in x.type for arithmetic and comparison
// nodes. Leaves are answered from their kind, their element or the type the node already has.
uint8_t qbe_calc_type(CompileState& cs, int16_t n) {
  QueryNode& x = at(cs, n);
  switch (x.kind) {
    case kTokText: return kTypeA;
    case kTokDate: case kTokToday: case kTokBlankDate: return kTypeD;
    case kTokShort: return kTypeS;
    case kTokCurrency: return kTypeCur;
    case kTokNumber: case kTokBlankNumber: return kTypeN;
    case kTokLong: return kLongValue;
    case kTokBlankAlpha: return kTypeA;
    case kTokMatch: return kPatternValue;
    case kTokElement: return element_type(cs, x.first);
    case kTokPattern: case kTokField: case kTokBlank: return x.type;
    case kTokElementSummary: {
      // The summary's operand is an element node, and whole holds which summary it is. Outside a
      // CALC the summary counts as the element's own type.
      const uint8_t t = element_type(cs, at(cs, x.first).first);
      return cs.reading_calc ? summary_result(uint8_t(x.whole), t) : t;
    }
    case kTokNot: case kTokNegate: return qbe_calc_type(cs, x.first);
    default: break;
  }
  if (is_summary(x.kind)) return cs.reading_calc ? summary_result(x.kind, x.type) : x.type;
  if (!is_arithmetic(x.kind) && !is_comparison(x.kind)) query_internal_error(cs, 106);
  const uint8_t l = qbe_calc_type(cs, x.first), r = qbe_calc_type(cs, x.second);
  // A blank has a type but cannot be calculated with: BLANKDATE + 1 would pass binary_type as a
  // date, so the kinds of both operands are checked here.
  if (is_blank_kind(at(cs, x.first).kind) || is_blank_kind(at(cs, x.second).kind)) query_error(cs, 37, true);
  x.type = binary_type(cs, x.kind, l, r);
  return x.type;
}

uint8_t qbe_condition_type(CompileState& cs, int16_t n) {
  QueryNode& x = at(cs, n);
  if (is_summary(x.kind)) return x.type;
  if (x.kind == kTokAnd || x.kind == kTokOr) {
    // The left side's type stands for the whole AND or OR. The right side is still walked, because
    // the walk is what reports its errors.
    const uint8_t l = qbe_condition_type(cs, x.first);
    (void)qbe_condition_type(cs, x.second);
    return l;
  }
  if (is_comparison(x.kind) || x.kind == kTokLike || x.kind == kTokNotLike || is_set_kind(x.kind)) {
    const QueryNode& value = at(cs, x.second);
    const uint8_t t = qbe_calc_type(cs, x.second);
    if (cs.reading_calc || t == kPatternValue) return t;
    const QueryNode& left = at(cs, x.first);
    // A blank may be compared with a field of any type. Agreement is checked only when the left
    // side is the field itself.
    if (!is_blank_kind(value.kind) && left.kind == kTokField && !types_agree(left.type, t)) query_error(cs, 37, true);
    return t;
  }
  if (x.kind == kTokNot || x.kind == kTokNegate) return qbe_condition_type(cs, x.first);
  if (x.kind == kTokMatch) return kPatternValue;
  query_internal_error(cs, 106);
}

namespace {

std::string number_name(double v) {
  // The largest double has 309 digits before the point; with sign, point and 15 decimals it fits
  // in 400 bytes.
  char b[400];
  std::snprintf(b, sizeof b, "%18.15f", v);
  std::string s(b);
  size_t from = s.find_first_not_of(' ');
  s = from == std::string::npos ? std::string() : s.substr(from);
  // Zeros are cut only behind a decimal point: 2.500000000000000 becomes "2.5", and
  // 100.000000000000000 becomes "100." and then "100".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string bound_field_name(CompileState& cs, int e) {
  const ExampleElement& el = bound_element(cs, e);
  QueryFieldInfo info;
  if (!query_field_info(el.bound_table, el.bound_field, &info)) query_internal_error(cs, 106);
  return info.name;
}

}  // namespace

// Builds the default name from the expression, using field names in place of elements: _x * 2 with
// _x bound to Price gives "Price * 2". The root is passed down unchanged so that a summary can
// tell whether it is the whole expression.
std::string qbe_calc_field_name(CompileState& cs, int16_t n, int16_t root) {
  const QueryNode& x = at(cs, n);
  switch (x.kind) {
    case kTokPlus: case kTokMinus: case kTokTimes: case kTokDivide: {
      // Indexed by distance from kTokPlus, so the order must match the four operator tokens.
      static constexpr const char* kOps[] = {" + ", " - ", " * ", " / "};
      return qbe_calc_field_name(cs, x.first, root) + kOps[x.kind - kTokPlus] + qbe_calc_field_name(cs, x.second, root);
    }
    case kTokElementSummary: {
      // Indexed by distance from kTokAverage: ten summary kinds in token order, where the two
      // forms of each share a name. The range check below guards the index.
      static constexpr const char* kNames[] = {"Average", "Average", "Count", "Count", "Max",
                                               "Max",     "Min",     "Min",   "Sum",   "Sum"};
      if (x.whole < kTokAverage || x.whole > kTokSumUnique) query_internal_error(cs, 100);
      std::string s = std::string(kNames[x.whole - kTokAverage]) + " of " + bound_field_name(cs, at(cs, x.first).first);
      // "Sum of Price" stands bare as the whole name but gets parentheses inside a larger one, as
      // in "(Sum of Price) * 2".
      return n == root ? s : "(" + s + ")";
    }
    case kTokText: {
      std::string t(text_at(cs, x.first));
      const size_t from = t.find_first_not_of(' ');
      // Text made only of spaces, or empty, would leave no visible name.
      return from == std::string::npos ? std::string("Blank") : t.substr(from);
    }
    case kTokDate: {
      const std::string t = vm::field_value_text(kTypeD, &x.whole);
      if (t.empty()) query_internal_error(cs, 106);
      return t;
    }
    case kTokShort: return std::to_string(x.first);
    case kTokLong: return std::to_string(x.whole);
    case kTokCurrency: case kTokNumber: return number_name(x.real);
    case kTokElement: return bound_field_name(cs, x.first);
    // Leaves without a rule of their own are named by what the user wrote.
    case kTokToday: return "Today";
    case kTokBlank: case kTokBlankAlpha: case kTokBlankDate: case kTokBlankNumber: return "Blank";
    case kTokPattern: return std::string(text_at(cs, x.first));
    case kTokNegate: return "-" + qbe_calc_field_name(cs, x.first, root);
    default: query_internal_error(cs, 100);
  }
}

namespace {

// The width of an alphanumeric or memo CALC result: what its leaves hold.
int text_width(CompileState& cs, int16_t n) {
  const QueryNode& x = at(cs, n);
  // Joined text needs room for both sides: a field of width 20 plus a two-character text gives 22.
  if (is_arithmetic(x.kind) || is_comparison(x.kind)) return text_width(cs, x.first) + text_width(cs, x.second);
  if (x.kind == kTokNegate || x.kind == kTokNot) return text_width(cs, x.first);
  const uint8_t summary = x.kind == kTokElementSummary ? uint8_t(x.whole) : x.kind;
  if (summary == kTokAverage || summary == kTokAverageUnique || summary == kTokCount || summary == kTokCountAll ||
      summary == kTokSum || summary == kTokSumUnique)
    return 8;
  if (x.kind == kTokText) return int(text_at(cs, x.first).size());
  if (x.kind == kTokElement) return bound_element(cs, x.first).width;
  return cs.field_width;
}

void type_calc(CompileState& cs, int32_t at_offset) {
  std::vector<uint8_t>& arena = query_state().run.arena;
  CalcExpression c;
  // The record lies in a byte arena and is worked on as a copy. It is written back by offset at
  // the end, so no pointer into the arena is held while other functions run.
  std::memcpy(&c, arena.data() + at_offset, sizeof c);
  cs.reading_calc = true;
  uint8_t t = qbe_calc_type(cs, c.node);
  // A long result is delivered as an N, which also gives it the width of 8 below.
  if (t == kLongValue) t = kTypeN;
  c.type = t;
  switch (t) {
    case kTypeD: c.width = 4; break;
    case kTypeS: c.width = 2; break;
    case kTypeCur: case kTypeN: c.width = 8; break;
    // The width is kept in one byte, so joined texts of 200 and 100 characters are limited to 255.
    default: c.width = uint8_t(std::min(text_width(cs, c.node), 255));
  }
  // A name of 0 means that no AS was given. The default is cut to kMaxAsName characters before it
  // goes into the text pool.
  if (c.name == 0) {
    const std::string name = qbe_calc_field_name(cs, c.node, c.node);
    c.name = text_pool_add(cs, name.substr(0, size_t(kMaxAsName)));
  }
  cs.reading_calc = false;
  std::memcpy(arena.data() + at_offset, &c, sizeof c);
}

}  // namespace

// Returns whether the query has something to do: a marked field, a CALC, or a row with an
// operation other than plain. The caller learns of type errors through the error functions, not
// through this result.
bool qbe_type_pass(CompileState& cs) {
  QueryContext& run = query_state().run;
  int outputs = 0;
  bool special = false;
  for (int r = 0; r < run.request_rows; ++r) {
    QueryRow& row = run.rows[size_t(r)];
    if (cs.fast_seen) row.flags |= kRowFast;
    if (row.operation != kTokPlainRow) special = true;
    cs.row = r;
    cs.row_in_image = row.row_in_image;
    cs.table = row.table;
    for (QueryField& f : row.fields) {
      QueryFieldInfo info;
      cs.field_number = f.field + 1;
      cs.column = f.column + 1;
      // If the field cannot be looked up it is treated as alphanumeric, and info.width keeps its
      // default of 0.
      cs.field_type = query_field_info(row.table, f.field, &info) ? info.type : kTypeA;
      cs.field_width = info.width;
      if (f.condition_node) (void)qbe_condition_type(cs, f.condition_node);
      if (field_mark(f) >= kMarkCheck && field_mark(f) <= kMarkCheckDescending) ++outputs;
      for (int32_t c = f.calcs; c >= 0;) {
        type_calc(cs, c);
        ++outputs;
        // The record is read again for its next offset; a negative offset ends the chain.
        CalcExpression e;
        std::memcpy(&e, run.arena.data() + c, sizeof e);
        c = e.next;
      }
      if (f.changeto_node) {
        (void)qbe_condition_type(cs, f.changeto_node);
        // The whole "field = value" must be typed before this cut, since the comparison needs the
        // field on the left. Afterwards the node is the bare value, so the pass must run only once
        // over a query.
        f.changeto_node = at(cs, f.changeto_node).second;
      }
      if (f.group_condition) (void)qbe_condition_type(cs, f.group_condition);
    }
  }
  return special || outputs > 0;
}

}  // namespace query
