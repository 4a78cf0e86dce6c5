// tests/vm/operators_test.cpp: arithmetic by type pair with the operand
// checks, comparisons with blanks and the tolerance, patterns, AND, OR, NOT.
#include "vm/operators.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/convert.h"
#include "vm/swap_file.h"
#include "vm/dates.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"
#include "vm/whole_text.h"

namespace {

using namespace vm;

// An operand to push: a type, a value and whether it is blank; texts in t.
struct Op {
  uint16_t type;
  // Numeric kinds all travel as a double. push_op narrows it to int16_t for shorts and logicals
  // and to int32_t for dates, so a row must keep such values within those ranges.
  double v;
  bool blank = false;
  // A null pointer is pushed as the empty string.
  const char* t = nullptr;
};

Op S(double v) { return {kTypeShort, v}; }
Op N(double v) { return {kTypeNumber, v}; }
Op C(double v) { return {kTypeCurrency, v}; }
Op D(double v) { return {kTypeDate, v}; }
Op L(double v) { return {kTypeLogical, v}; }
Op T(const char* t) { return {kTypeText, 0, false, t}; }
// The characters go in as an ordinary string and the cell is then retagged kTypeVarName. The
// comparison rows use such cells as patterns.
Op P(const char* t) { return {kTypeVarName, 0, false, t}; }
Op B(uint16_t type) { return {type, 0, true}; }

// A failed ASSERT ends only push_op, not the test that called it. The test runs on, so one bad
// push can be followed by wrong depths or results further down.
void push_op(const Op& o) {
  // Blank text skips this branch, because an empty string already counts as a blank text.
  if (o.blank && o.type != kTypeText) {
    // A blank number is made as a blank currency and then retagged, which works because cells of
    // both types are read as a double.
    ASSERT_GE(push_blank_of_type(o.type == kTypeNumber ? uint16_t{kTypeCurrency} : o.type), 0);
    value_top()->type = o.type;
    return;
  }
  switch (o.type) {
    case kTypeShort: ASSERT_GE(push_short(static_cast<int16_t>(o.v)), 0); break;
    case kTypeNumber: ASSERT_GE(push_number(o.v), 0); break;
    case kTypeCurrency: ASSERT_GE(push_currency(o.v), 0); break;
    case kTypeDate: ASSERT_GE(push_date(static_cast<int32_t>(o.v)), 0); break;
    case kTypeLogical: ASSERT_GE(push_logical(static_cast<int16_t>(o.v)), 0); break;
    default:
      ASSERT_GE(push_string(o.t ? o.t : ""), 0);
      value_top()->type = o.type;
      break;
  }
}

// Both dates are worked out before a fixture has run, so date_from_ymd cannot lean on state made
// by SetUp. They lie four days apart: "date minus date" wants the short 4, and kMar1 plus 4 must
// give kMar5.
const int32_t kMar5 = date_from_ymd(1993, 3, 5);
const int32_t kMar1 = date_from_ymd(1993, 3, 1);

struct ArithCase {
  const char* name;
  char op;
  Op left, right;
  // While this is off, a blank number operand is refused with message 12. While it is on, the
  // blank counts as 0, so 5 plus a blank number is 5.
  bool blankzero;
  int msg;         // 0: a result is pushed
  uint16_t type;   // of the result
  // Not looked at when msg is nonzero or blank_result is true; such rows carry a filler 0.
  double want;
  bool blank_result = false;
};

const ArithCase kArith[] = {
    {"10/4 is a number", '/', S(10), S(4), false, 0, kTypeNumber, 2.5},
    {"10/5 is a short", '/', S(10), S(5), false, 0, kTypeShort, 2},
    {"1/3 of shorts is a number", '/', S(1), S(3), false, 0, kTypeNumber, 1.0 / 3},
    {"32767+1 is a number", '+', S(32767), S(1), false, 0, kTypeNumber, 32768},
    {"-32767-1 is a number", '-', S(-32767), S(1), false, 0, kTypeNumber, -32768},
    {"short plus short", '+', S(2), S(3), false, 0, kTypeShort, 5},
    {"short times short overflow", '*', S(300), S(300), false, 0, kTypeNumber, 90000},
    {"short times short fits", '*', S(100), S(-100), false, 0, kTypeShort, -10000},
    {"currency plus short", '+', C(1.5), S(2), false, 0, kTypeCurrency, 3.5},
    {"short plus currency", '+', S(2), C(1.5), false, 0, kTypeCurrency, 3.5},
    {"number plus short", '+', N(0.25), S(2), false, 0, kTypeNumber, 2.25},
    {"short minus currency", '-', S(2), C(0.5), false, 0, kTypeCurrency, 1.5},
    {"short minus number", '-', S(2), N(0.5), false, 0, kTypeNumber, 1.5},
    {"currency minus number", '-', C(2), N(0.5), false, 0, kTypeCurrency, 1.5},
    {"number minus currency", '-', N(2), C(0.5), false, 0, kTypeCurrency, 1.5},
    {"number times currency", '*', N(2), C(0.5), false, 0, kTypeCurrency, 1},
    {"number divided", '/', N(1), N(4), false, 0, kTypeNumber, 0.25},
    {"currency divided by short", '/', C(5), S(2), false, 0, kTypeCurrency, 2.5},
    {"date minus date", '-', D(kMar5), D(kMar1), false, 0, kTypeShort, 4},
    {"date plus 1.9", '+', D(kMar1), N(1.9), false, 0, kTypeDate, double(kMar1 + 1)},
    {"date minus 1.9", '-', D(kMar5), N(1.9), false, 0, kTypeDate, double(kMar5 - 1)},
    {"date plus short", '+', D(kMar1), S(4), false, 0, kTypeDate, double(kMar5)},
    {"date minus currency", '-', D(kMar5), C(4), false, 0, kTypeDate, double(kMar1)},
    {"date plus a number past 32 bits is blank", '+', D(kMar1), N(1e300), false, 0, kTypeDate, 0, true},
    {"divide by short zero", '/', S(5), S(0), false, 0, kTypeShort, 0},
    {"divide by number zero", '/', N(5), N(0), false, 0, kTypeShort, 0},
    {"divide by number near zero", '/', N(5), N(1e-13), false, 0, kTypeShort, 0},
    {"currency divided by zero", '/', C(5), S(0), false, 0, kTypeCurrency, 0},
    {"divided by currency zero", '/', S(5), C(0), false, 0, kTypeCurrency, 0},
    {"short zero dividend", '/', S(0), C(3), false, 0, kTypeShort, 0},
    {"currency zero dividend", '/', C(0), S(3), false, 0, kTypeCurrency, 0},
    {"number zero dividend", '/', N(0), C(3), false, 0, kTypeShort, 0},
    {"text plus number", '+', T("a"), S(1), false, 8, 0, 0},
    {"text plus date", '+', T("a"), D(kMar1), false, 8, 0, 0},
    {"logical plus", '+', L(1), S(1), false, 7, 0, 0},
    {"number plus logical", '+', S(1), L(1), false, 12, 0, 0},
    {"number plus text", '+', S(1), T("a"), false, 6, 0, 0},
    {"number plus date", '+', S(1), D(kMar1), false, 6, 0, 0},
    {"number plus blank date", '+', S(1), B(kTypeDate), false, 12, 0, 0},
    {"date plus date", '+', D(kMar1), D(kMar1), false, 6, 0, 0},
    {"date plus text", '+', D(kMar1), T("a"), false, 6, 0, 0},
    {"date plus logical", '+', D(kMar1), L(1), false, 12, 0, 0},
    {"date plus blank date", '+', D(kMar1), B(kTypeDate), false, 12, 0, 0},
    {"blank date plus", '+', B(kTypeDate), S(1), false, 12, 0, 0},
    {"text minus", '-', T("a"), S(1), false, 9, 0, 0},
    {"logical minus", '-', L(1), S(1), false, 9, 0, 0},
    {"blank date minus", '-', B(kTypeDate), S(1), false, 12, 0, 0},
    {"date minus text", '-', D(kMar1), T("a"), false, 6, 0, 0},
    {"date minus logical", '-', D(kMar1), L(0), false, 6, 0, 0},
    {"date minus blank date", '-', D(kMar1), B(kTypeDate), false, 12, 0, 0},
    {"number minus date", '-', N(1), D(kMar1), false, 6, 0, 0},
    {"number minus blank date", '-', N(1), B(kTypeDate), false, 12, 0, 0},
    {"number minus text", '-', N(1), T("a"), false, 6, 0, 0},
    {"text times", '*', T("a"), S(2), false, 6, 0, 0},
    {"text times blank number", '*', T("a"), B(kTypeShort), false, 12, 0, 0},
    {"date divided", '/', D(kMar1), S(2), false, 6, 0, 0},
    {"date times blank date", '*', D(kMar1), B(kTypeDate), false, 12, 0, 0},
    {"logical times", '*', L(1), S(2), false, 12, 0, 0},
    {"blank date times", '*', B(kTypeDate), S(2), false, 12, 0, 0},
    {"number times date", '*', S(2), D(kMar1), false, 6, 0, 0},
    {"number times text", '*', S(2), T("a"), false, 6, 0, 0},
    {"number times logical", '/', S(2), L(1), false, 6, 0, 0},
    {"blank number plus, blankzero off", '+', S(5), B(kTypeNumber), false, 12, 0, 0},
    {"blank left number, blankzero off", '+', B(kTypeShort), S(5), false, 12, 0, 0},
    {"date plus blank number, blankzero off", '+', D(kMar1), B(kTypeShort), false, 12, 0, 0},
    {"blank number times, blankzero off", '*', B(kTypeCurrency), S(5), false, 12, 0, 0},
    {"blank number plus, blankzero on", '+', S(5), B(kTypeNumber), true, 0, kTypeNumber, 5},
    {"blank short plus, blankzero on", '+', S(5), B(kTypeShort), true, 0, kTypeShort, 5},
    {"date plus blank number, blankzero on", '+', D(kMar1), B(kTypeShort), true, 0, kTypeDate, double(kMar1)},
    {"blank times, blankzero on", '*', N(5), B(kTypeNumber), true, 0, kTypeShort, 0},
    {"blank currency times, blankzero on", '*', B(kTypeCurrency), S(5), true, 0, kTypeCurrency, 0},
    {"blank divided, blankzero on", '/', C(5), B(kTypeShort), true, 0, kTypeShort, 0},
};

class Operators : public vm_test::VmTest {
 protected:
  // This override replaces the base SetUp, which therefore has to be called by hand. The swap file
  // gives long strings their room; without it the join tests could not pass the work size.
  void SetUp() override {
    vm_test::VmTest::SetUp();
    ASSERT_EQ(create_swap_file("/priv/", "DUV"), 0);
  }
};

TEST_F(Operators, ArithmeticByTypePair) {
  for (const auto& c : kArith) {
    SCOPED_TRACE(c.name);
    // The log and blankzero would otherwise carry over between rows: a message left by a refused
    // row would break the empty-log check of the next good one.
    vm_test::log().clear();
    vm_state().stack.blankzero = c.blankzero;
    // Depth is taken afresh for each row instead of being assumed to be 0, so a stray cell from
    // one row does not spoil the depth checks of the next.
    uint16_t depth = value_depth();
    push_op(c.left);
    push_op(c.right);
    // A sign other than +, - and * falls through to expr_divide.
    int r = c.op == '+' ? expr_add() : c.op == '-' ? expr_subtract() : c.op == '*' ? expr_multiply() : expr_divide();
    // A refused operation returns 1, logs its message and still consumes both operands, which
    // brings the stack back to the depth it had before the pushes.
    if (c.msg != 0) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(vm_test::log().last(), c.msg);
      EXPECT_EQ(value_depth(), depth);
      continue;
    }
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(vm_test::log().numbers.empty());
    // This check has to be fatal, since the lines below read the top cell and would otherwise
    // judge a wrong or absent one.
    ASSERT_EQ(value_depth(), depth + 1);
    ValueCell* top = value_top();
    EXPECT_EQ(top->type, c.type);
    EXPECT_EQ(cell_is_blank(*top), c.blank_result);
    if (!c.blank_result) {
      // The type decides how the cell is read: 16 bits for a short, 32 for a date, a double for
      // number and currency. A blank cell is not read, as its content is no result.
      double got = top->type == kTypeShort ? cell_get<int16_t>(*top)
                   : top->type == kTypeDate ? cell_get<int32_t>(*top)
                                            : cell_get<double>(*top);
      EXPECT_DOUBLE_EQ(got, c.want);
    }
    value_drop();
  }
}

TEST_F(Operators, BlankDateMinusDuringAQueryIsABlankShort) {
  // Without this flag the same operands are refused with message 12, as the "blank date minus" row
  // shows. With it the subtraction succeeds, giving a blank short and an empty log.
  vm_state().format.query_evaluating = true;
  push_op(B(kTypeDate));
  push_op(S(1));
  ASSERT_EQ(expr_subtract(), 0);
  ASSERT_EQ(value_depth(), 1);
  EXPECT_EQ(value_top()->type, kTypeShort);
  EXPECT_TRUE(cell_is_blank(*value_top()));
  EXPECT_TRUE(vm_test::log().numbers.empty());
}

std::string top_text() {
  std::string s;
  // ASSERT cannot be used in a function that returns a value, so a failure here is reported and
  // the text comes back as it is. The cell stays on the stack for the caller to drop.
  EXPECT_EQ(cell_whole_text(*value_top(), nullptr, &s), 0);
  return s;
}

TEST_F(Operators, TextJoinsBecomeLongStringsAtTheWorkSize) {
  uint32_t work = vm_state().config.string_work_size;
  // The lengths add up to one less than the work size, the longest join that stays plain text.
  // With a work size of 256 that would be 128 + 127 = 255.
  std::string a(work / 2, 'a'), b(work / 2 - 1, 'b');
  push_op(T(a.c_str()));
  push_op(T(b.c_str()));
  ASSERT_EQ(expr_add(), 0);
  EXPECT_EQ(value_top()->type, kTypeText);
  EXPECT_EQ(top_text(), a + b);
  value_drop();
  // One character more reaches the work size exactly, which is enough for a long string. The
  // length check below needs an even work size, because two halves of an odd one fall one short.
  std::string b2(work / 2, 'b');
  push_op(T(a.c_str()));
  push_op(T(b2.c_str()));
  ASSERT_EQ(expr_add(), 0);
  ASSERT_EQ(value_top()->type, kTypeLongString);
  EXPECT_EQ(cell_get<uint32_t>(*value_top(), 4), work);
  EXPECT_EQ(top_text(), a + b2);
  // A long string joined with a short text stays long.
  push_op(T("xyz"));
  // The left operand is the long string that the previous join left on the stack, which is why it
  // was not dropped.
  ASSERT_EQ(expr_add(), 0);
  ASSERT_EQ(value_top()->type, kTypeLongString);
  EXPECT_EQ(top_text(), a + b2 + "xyz");
  value_drop();
  EXPECT_EQ(value_depth(), 0);
  // Empty text counts as blank in comparisons, yet a join accepts it and gives the other text
  // unchanged.
  push_op(T(""));
  push_op(T("q"));
  ASSERT_EQ(expr_add(), 0);
  EXPECT_EQ(top_text(), "q");
}

TEST_F(Operators, JoinWithoutSwapRoomIsMessage640) {
  // Both limits are set in the test body, after SetUp has created its swap file. Set any earlier,
  // they could make the fixture fail instead of the join.
  vm_test::mem_file().fail_after = 1;
  vm_state().swap.limit = 0;
  // The joined length is 301. It must not fall below string_work_size, or the join would stay
  // plain text, as the test above shows.
  std::string a(300, 'a');
  push_op(T(a.c_str()));
  push_op(T("b"));
  EXPECT_EQ(expr_add(), 1);
  EXPECT_EQ(vm_test::log().last(), 640);
  // A join that finds no room consumes both operands, just like one refused for its types.
  EXPECT_EQ(value_depth(), 0);
}

struct CompareCase {
  const char* name;
  Op left, right;
  // For 3 against 5 the string "001101" reads: > no, >= no, < yes, <= yes, = no, <> yes.
  const char* truth;  // the result of > >= < <= = <> as six 0/1 characters
};

// Only equality uses the tolerance: 1 + 1e-12 against 1 is both = and >, and <= is false. Types
// that cannot be compared give true for <> alone, with no message. A blank sorts below every value
// of its own kind, so a blank short is below -5, and two blanks are equal. With a pattern on
// either side only = and <> can be true, and a number is matched by its digits, as 123 is against
// 1@3.
const CompareCase kCompares[] = {
    {"shorts", S(3), S(5), "001101"},
    {"equal shorts", S(5), S(5), "010110"},
    {"short against number", S(5), N(4.5), "110001"},
    {"within the tolerance is equal yet greater", N(1.0 + 1e-12), N(1.0), "110010"},
    {"past the tolerance", N(1.0 + 1e-10), N(1.0), "110001"},
    {"currency against number", C(2.5), N(2.5), "010110"},
    {"dates", D(kMar1), D(kMar5), "001101"},
    {"logicals as signed values", L(1), L(-1), "110001"},
    {"false below true", L(0), L(1), "001101"},
    {"texts by sort order", T("abc"), T("abd"), "001101"},
    {"prefix is smaller", T("ab"), T("abc"), "001101"},
    {"equal texts", T("abc"), T("abc"), "010110"},
    {"text against number", T("1"), S(1), "000001"},
    {"date against number", D(5), S(5), "000001"},
    {"logical against number", L(1), S(1), "000001"},
    {"blank date below a date", B(kTypeDate), D(kMar1), "001101"},
    {"date above a blank date", D(kMar1), B(kTypeDate), "110001"},
    {"blank equals blank", B(kTypeDate), B(kTypeDate), "010110"},
    {"blank number below zero", B(kTypeShort), N(-5), "001101"},
    {"blank short and blank number", B(kTypeShort), B(kTypeNumber), "010110"},
    {"empty text is blank", T(""), T("a"), "001101"},
    {"blank text against number", T(""), S(1), "000001"},
    {"blank number against text", B(kTypeNumber), T("x"), "000001"},
    {"blank logical below true", B(kTypeLogical), L(0), "001101"},
    {"pattern on the right", T("abbc"), P("a..c"), "000010"},
    {"pattern on the left", P("a..c"), T("abbc"), "000010"},
    {"pattern not matching", T("abd"), P("a..c"), "000001"},
    {"pattern against a number", S(123), P("1@3"), "000010"},
};

TEST_F(Operators, ComparisonTable) {
  for (const auto& c : kCompares) {
    SCOPED_TRACE(c.name);
    // The operators have to be numbered 1 to 6 in the order of the truth string, because op - 1 is
    // the index into it.
    for (int op = kOpGreater; op <= kOpNotEqual; ++op) {
      SCOPED_TRACE(op);
      // Both operands are pushed again for each operator, since a comparison consumes them and
      // leaves one logical.
      push_op(c.left);
      push_op(c.right);
      ASSERT_EQ(expr_compare(op), 0);
      ASSERT_EQ(value_depth(), 1);
      EXPECT_EQ(value_top()->type, kTypeLogical);
      EXPECT_EQ(cell_get<int16_t>(*value_top()), c.truth[op - 1] - '0');
      value_drop();
    }
  }
  // Checked once after all rows: even pairs of unlike types compare without logging a message.
  EXPECT_TRUE(vm_test::log().numbers.empty());
}

TEST_F(Operators, LongStringsComparePieceByPiece) {
  // Build long strings by joining; the second is the first plus a tail, so
  // it is a prefix case across several 2,048-byte pieces.
  std::string head(2500, 'm');
  // Builds head plus tail from 200-character texts: the first is pushed and twelve more are joined
  // on, the last holding only 100. The tail then starts at offset 2500, inside the second
  // 2,048-byte piece, so the first piece is equal on both sides and cannot settle the comparison.
  auto push_long = [&](const std::string& tail) {
    push_op(T(head.substr(0, 200).c_str()));
    for (size_t at = 200; at < head.size(); at += 200) {
      push_op(T(head.substr(at, 200).c_str()));
      ASSERT_EQ(expr_add(), 0);
    }
    push_op(T(tail.c_str()));
    ASSERT_EQ(expr_add(), 0);
    // Should the joins ever stay plain text, the rows below would no longer exercise the long
    // string path; this check makes that visible.
    ASSERT_EQ(value_top()->type, kTypeLongString);
  };
  struct Row {
    const char* a;
    const char* b;
    const char* truth;
  } rows[] = {{"x", "xy", "001101"}, {"xy", "x", "110001"}, {"xa", "xb", "001101"}, {"q", "q", "010110"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " " + r.b);
    for (int op = kOpGreater; op <= kOpNotEqual; ++op) {
      push_long(r.a);
      push_long(r.b);
      ASSERT_EQ(expr_compare(op), 0);
      EXPECT_EQ(cell_get<int16_t>(*value_top()), r.truth[op - 1] - '0') << op;
      value_drop();
    }
  }
  // A long string against a short text compares its head.
  push_long("z");
  push_op(T("n"));
  // The first character settles it: "m" sorts before "n", however long the left side is.
  ASSERT_EQ(expr_compare(kOpLess), 0);
  EXPECT_EQ(cell_get<int16_t>(*value_top()), 1);
}

struct PatternCase {
  const char* value;
  const char* pattern;
  int want;
};

// Two dots match a run of characters, including none, and @ matches exactly one. A single dot
// stands for itself, and quotes make dots literal, so "a.b" passes where "axb" fails. Case
// matters. The pattern need not use up the value: "abc" matches "ab" and even the empty pattern,
// while "ab" does not match "abc".
constexpr PatternCase kPatterns[] = {
    {"abc", "a..c", 1},   {"abbc", "a..c", 1},  {"ac", "a..c", 1},    {"abd", "a..c", 0},
    {"abc", "a@c", 1},    {"ac", "a@c", 0},     {"abc", "ab", 1},     {"ab", "abc", 0},
    {"abc", "a..", 1},    {"a", "a..", 1},      {"xyz", "..", 1},     {"a.b", "..\".\"b", 1},
    {"axb", "..\".\"b", 0}, {"ABC", "abc", 0},  {"abc", "ABC", 0},    {"", "", 1},
    {"abc", "", 1},       {"", "a", 0},         {"a.c", "a.c", 1},    {"abcbd", "a..b", 1},
    {"acbd", "a..bd", 1}, {"abd", "@@@", 1},    {"ab", "@@@", 0},     {"abc", "..c..", 1},
};

TEST_F(Operators, PatternTable) {
  for (const auto& c : kPatterns) {
    SCOPED_TRACE(std::string(c.value) + " ~ " + c.pattern);
    EXPECT_EQ(pattern_match(c.value, c.pattern), c.want);
    // The 9 is neither 0 nor 1, so an answer that was not written to out would show.
    uint8_t out = 9;
    EXPECT_EQ(pattern_compare(c.value, c.pattern, kOpEqual, &out), c.want);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(pattern_compare(c.value, c.pattern, kOpNotEqual, &out), !c.want);
    // Ordering against a pattern has no meaning and answers 0, in line with the pattern rows of
    // kCompares.
    EXPECT_EQ(pattern_compare(c.value, c.pattern, kOpLess, &out), 0);
  }
}

TEST_F(Operators, NumbersFitShortAndNearlyEqual) {
  struct Row {
    double x;
    int fits;
  } rows[] = {{2, 1}, {2.5, 0}, {32767, 1}, {32768, 0}, {-32767, 1}, {-32768, 0}, {3 + 1e-12, 1}};
  // A value within the tolerance of a whole number fits, so 3 + 1e-12 does and 2.5 does not. The
  // range is symmetric: -32767 fits, -32768 is refused.
  for (const auto& r : rows) EXPECT_EQ(number_fits_short(r.x), r.fits) << r.x;
  double a = 1, b = 1 + 5e-12, c = 1 + 1e-9;
  EXPECT_EQ(numbers_nearly_equal(&a, &b), 1);
  EXPECT_EQ(numbers_nearly_equal(&a, &c), 0);
  // The tolerance is read from the configuration at the time of the call, so raising it to 1e-8
  // makes the 1e-9 gap count as equal.
  vm_state().config.compare_tolerance = 1e-8;
  EXPECT_EQ(numbers_nearly_equal(&a, &c), 1);
}

TEST_F(Operators, AndOrNot) {
  struct Row {
    int which;  // 0 AND, 1 OR
    int16_t v;
    // An answer of 1 means the left operand has settled the result and stays on the stack: false
    // for AND, true for OR. An answer of 0 means it was removed and the right operand decides.
    int answer;
    bool pushed;
  } rows[] = {{0, 0, 1, true}, {0, 1, 0, false}, {1, 1, 1, true}, {1, 0, 0, false}, {1, -1, 1, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.which * 10 + r.v);
    push_logical(r.v);
    EXPECT_EQ(r.which == 0 ? expr_and() : expr_or(), r.answer);
    ASSERT_EQ(value_depth(), r.pushed ? 1 : 0);
    if (r.pushed) {
      // The deciding value is kept as it was, so OR leaves -1 and does not turn it into 1.
      EXPECT_EQ(cell_get<int16_t>(*value_top()), r.v);
      value_drop();
    }
  }
  push_short(1);
  // A short is not accepted as a logical. The return is -1 here, distinct from the two answers 0
  // and 1.
  EXPECT_EQ(expr_and(), -1);
  EXPECT_EQ(vm_test::log().last(), 10);
  push_logical(0);
  ASSERT_EQ(expr_not(), 0);
  EXPECT_EQ(cell_get<int16_t>(*value_top()), 1);
  value_drop();
  // Nonzero counts as true, so NOT turns 5 into 0.
  push_logical(5);
  ASSERT_EQ(expr_not(), 0);
  EXPECT_EQ(cell_get<int16_t>(*value_top()), 0);
  value_drop();
  // expr_and has already logged message 10. Without clearing, the check below would pass on that
  // old entry.
  vm_test::log().clear();
  push_number(1);
  EXPECT_EQ(expr_not(), 1);
  EXPECT_EQ(vm_test::log().last(), 10);
}

// In Unix time this is 14 November 2023, 22:13 UTC.
int64_t fixed_clock() { return 1700000000; }

TEST_F(Operators, PushTodayUsesTheClock) {
  vm_state().format.clock = fixed_clock;
  ASSERT_EQ(push_today(), 0);
  EXPECT_EQ(value_top()->type, kTypeDate);
  EXPECT_EQ(cell_get<int32_t>(*value_top()), today_day_number());
  // A lower bound is enough here: in a time zone well ahead of UTC the same moment already falls
  // on the 15th.
  EXPECT_GE(cell_get<int32_t>(*value_top()), date_from_ymd(2023, 11, 14));
}

}  // namespace
