// tests/query/query_compiler_test.cpp: the query compiler on request streams:
// every query error at its place, OR-chains, condition classes, binding
// types, table against image order, the limits of the run's areas, the
// request's bounds and the quiet check of one field.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "query/qbe_token.h"
#include "query/query_eval.h"
#include "query/query_compiler_internal.h"
#include "tests/query/query_test_support.h"

namespace {

using namespace query_test;

// Cust (table 1): 1 Name A, 2 City A, 3 Born D, 4 Age S, 5 Salary $,
// 6 Score N, 7 Notes M, 8 Photo B, 9 Stamp L. Orders (2): 1 Cust A,
// 2 Amount $, 3 Qty S, 4 Placed D.
constexpr int16_t kCust = 1, kOrders = 2, kStock = 3;

// One request that must fail. The place is read only when located is set, so the other cases fill
// it with zeros. The row counts from 0 within its image and the field from 1, with field 0
// standing for the entry under the table name, as in the case for 174. The map member is handed to
// compile as its second argument.
struct ErrorCase {
  const char* name;
  std::vector<Row> rows;
  int message;
  bool located;
  int16_t table, row, field;  // where, when located
  bool map = false;
};

TEST_F(QueryTest, EachQueryErrorIsReportedAtItsPlace) {
  // Several cases differ from a valid query by one detail, so adding a case means keeping the rest
  // of its rows free of other errors: the first error found ends the compile. The row is that of
  // the image, not of the request: the Orders row of the second case for 35 comes second in the
  // request yet is reported as row 0, while the second Cust row of the second case for 27 is row
  // 1.
  const ErrorCase cases[] = {
      {"17 unknown variable", {{kCust, {at(1, "~nosuch")}}}, 17, true, kCust, 0, 1},
      {"26 comparison without a value", {{kCust, {at(4, ">")}}}, 26, true, kCust, 0, 4},
      {"26 NOT without a term", {{kCust, {at(4, "not")}}}, 26, true, kCust, 0, 4},
      {"26 CALC run without text before AS", {{kCust, {at(4, "calc as x")}}}, 26, true, kCust, 0, 4},
      {"27 text left over", {{kCust, {at(4, "5 6")}}}, 27, true, kCust, 0, 4},
      {"27 in the second row of an image", {{kCust, {at(1, "a")}}, {kCust, {at(6, "5 6")}}}, 27, true, kCust, 1, 6},
      {"28 element in a group condition", {{kCust, {at(4, "count > _x")}}}, 28, true, kCust, 0, 4},
      {"28 element in a memo field", {{kCust, {at(7, "_x")}}}, 28, true, kCust, 0, 7},
      {"29 OR without a right side", {{kCust, {at(6, "5 or")}}}, 29, true, kCust, 0, 6},
      {"29 OR before a comma", {{kCust, {at(1, "a or , b")}}}, 29, true, kCust, 0, 1},
      {"30 AS without a name", {{kCust, {at(1, "as")}}}, 30, true, kCust, 0, 1},
      {"30 AS and a keyword", {{kCust, {at(1, "as count")}}}, 30, true, kCust, 0, 1},
      {"31 element before OR", {{kCust, {at(1, "_x or a")}}}, 31, true, kCust, 0, 1},
      {"31 element after OR", {{kCust, {at(1, "a or _x")}}}, 31, true, kCust, 0, 1},
      {"32 second CHANGETO", {{kCust, {at(1, "changeto a, changeto b")}}}, 32, true, kCust, 0, 1},
      {"33 leading backslash", {{kCust, {at(2, "\\x")}}}, 33, true, kCust, 0, 2},
      {"34 unclosed quote", {{kCust, {at(2, "\"x")}}}, 34, true, kCust, 0, 2},
      {"35 empty element name", {{kCust, {at(2, "_")}}}, 35, true, kCust, 0, 2},
      {"35 element only inside CALC", {{kCust, {at(1, "a")}}, {kOrders, {at(3, "calc _q * 2")}}}, 35, true,
       kOrders, 0, 3},
      {"36 missing parenthesis", {{kCust, {at(4, "(5")}}}, 36, true, kCust, 0, 4},
      {"37 text in a short field", {{kCust, {at(4, "abc")}}}, 37, true, kCust, 0, 4},
      {"37 LIKE in a memo field", {{kCust, {at(7, "like x")}}}, 37, true, kCust, 0, 7},
      {"37 times on an A field", {{kCust, {at(1, "today * 2")}}}, 37, true, kCust, 0, 1},
      {"37 minus on a text", {{kCust, {at(1, "= -a")}}}, 37, true, kCust, 0, 1},
      {"38 comparison in INSERT", {{kCust, {rn("insert"), at(4, "> 5")}}}, 38, true, kCust, 0, 4},
      {"38 = in INSERT", {{kCust, {rn("insert"), at(4, "= 5")}}}, 38, true, kCust, 0, 4},
      {"38 NOT in INSERT", {{kCust, {rn("insert"), at(4, "not 5")}}}, 38, true, kCust, 0, 4},
      {"38 LIKE in INSERT", {{kCust, {rn("insert"), at(1, "like a")}}}, 38, true, kCust, 0, 1},
      {"39 pattern after >", {{kCust, {at(1, "> a..")}}}, 39, true, kCust, 0, 1},
      {"39 LIKE with a pattern", {{kCust, {at(1, "like a..")}}}, 39, true, kCust, 0, 1},
      {"40 comma in INSERT", {{kCust, {rn("insert"), at(1, "a, b")}}}, 40, true, kCust, 0, 1},
      {"40 OR in INSERT", {{kCust, {rn("insert"), at(1, "a or b")}}}, 40, true, kCust, 0, 1},
      {"43 mark in INSERT", {{kCust, {rn("insert"), at(1, "a", 1)}}}, 43, false, 0, 0, 0},
      {"43 mark in DELETE", {{kCust, {rn("delete"), at(1, "a", 1)}}}, 43, false, 0, 0, 0},
      {"43 check in SET", {{kCust, {rn("set"), at(1, "a", 1)}}}, 43, false, 0, 0, 0},
      {"43 mark in CHANGETO", {{kCust, {at(1, "a", 1), at(2, "changeto b")}}}, 43, false, 0, 0, 0},
      {"44 CALC in DELETE", {{kCust, {rn("delete"), at(4, "calc 5")}}}, 44, true, kCust, 0, 4},
      {"45 AVERAGE of an A field", {{kCust, {at(1, "calc average")}}}, 45, true, kCust, 0, 1},
      {"46 SUM of a date", {{kCust, {at(3, "calc sum")}}}, 46, true, kCust, 0, 3},
      {"47 AVERAGE without element", {{kCust, {at(4, "average 5")}}}, 47, true, kCust, 0, 4},
      {"48 COUNT without element", {{kCust, {at(4, "count 5")}}}, 48, true, kCust, 0, 4},
      {"49 MAX without element", {{kCust, {at(4, "max all 5")}}}, 49, true, kCust, 0, 4},
      {"50 MIN without element", {{kCust, {at(4, "min 5")}}}, 50, true, kCust, 0, 4},
      {"51 SUM without element", {{kCust, {at(4, "sum unique 5")}}}, 51, true, kCust, 0, 4},
      {"52 map needs an element", {{kCust, {at(1, "smith")}}}, 52, false, 0, 0, 0, true},
      {"53 NO without element", {{kCust, {at(1, "no a")}}}, 53, true, kCust, 0, 1},
      {"54 EVERY without element", {{kCust, {at(1, "every a")}}}, 54, true, kCust, 0, 1},
      {"55 EXACTLY without element", {{kCust, {at(1, "exactly a")}}}, 55, true, kCust, 0, 1},
      {"56 set comparison in a checked field", {{kCust, {at(1, "every _x", 1)}}}, 56, true, kCust, 0, 1},
      {"57 CALC in FIND", {{kCust, {rn("find"), at(4, "calc 5")}}}, 57, true, kCust, 0, 4},
      {"57 mark in FIND", {{kCust, {rn("find"), at(1, "a", 1)}}}, 57, false, 0, 0, 0},
      {"57 FIND and a mark elsewhere", {{kCust, {rn("find"), at(1, "a")}}, {kOrders, {at(1, "b", 1)}}}, 57, false, 0,
       0, 0},
      {"167 summary in DELETE", {{kCust, {rn("delete"), at(4, "count > 5")}}}, 167, true, kCust, 0, 4},
      {"167 set operator in FIND", {{kCust, {rn("find"), at(1, "no _x")}}}, 167, true, kCust, 0, 1},
      {"174 unknown word under the table", {{kCust, {rn("hello")}}}, 174, true, kCust, 0, 0},
      {"225 second AS", {{kCust, {at(1, "as a, as b")}}}, 225, true, kCust, 0, 1},
      {"227 element in fields of two types", {{kCust, {at(1, "_x"), at(4, "_x")}}}, 227, true, kCust, 0, 4},
      {"228 two ! in one row", {{kCust, {at(1, "_x!"), at(2, "_x!")}}}, 228, true, kCust, 0, 2},
      {"234 set comparison in a row without marks", {{kCust, {at(1, "no _x")}}, {kOrders, {at(1, "_x")}}}, 234,
       false, 0, 0, 0},
      {"236 set comparison on a memo field", {{kCust, {at(7, "no _x")}}}, 236, true, kCust, 0, 7},
      {"240 text after the AS name", {{kCust, {at(1, "as x or y")}}}, 240, true, kCust, 0, 1},
      {"245 INSERT on two tables", {{kCust, {rn("insert"), at(1, "a")}}, {kOrders, {rn("insert"), at(1, "b")}}},
       245, true, kOrders, 0, 0},
      {"291 ! links that disagree",
       {{kCust, {at(1, "_x!"), at(2, "_y!")}}, {kCust, {at(1, "_x"), at(2, "_y!")}}}, 291, true, kCust, 0, 1},
      {"292 ! inside CALC", {{kCust, {at(4, "calc _x! + 1")}}}, 292, true, kCust, 0, 4},
      {"292 ! inside CHANGETO", {{kCust, {at(1, "changeto _x!")}}}, 292, true, kCust, 0, 1},
      {"294 array variable", {{kCust, {at(1, "~list[2]")}}}, 294, true, kCust, 0, 1},
      {"524 CHANGETO in INSERT", {{kCust, {rn("insert"), at(1, "changeto a")}}}, 524, true, kCust, 0, 1},
      {"537 COUNT of a memo", {{kCust, {at(7, "calc count")}}}, 537, true, kCust, 0, 7},
      {"547 element in a BLOB field", {{kCust, {at(8, "_x")}}}, 547, true, kCust, 0, 8},
      {"650 value in a memo of INSERT", {{kCust, {rn("insert"), at(7, "abc")}}}, 650, true, kCust, 0, 7},
      {"650 value in a memo of CHANGETO", {{kCust, {at(1, "changeto a"), at(7, "abc")}}}, 650, true, kCust, 0, 7},
      {"685 CHANGETO on two tables", {{kCust, {at(1, "changeto a")}}, {kOrders, {at(1, "changeto b")}}}, 685, false,
       0, 0, 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case because the check below compares the whole list of
    // messages, so a message left from the case before would fail it.
    qlog() = QueryLog{};
    Outcome o = compile(c.rows, c.map);
    EXPECT_EQ(o.result, -1);
    EXPECT_FALSE(o.compiled);
    EXPECT_EQ(o.error.message, c.message);
    EXPECT_EQ(o.error.located, c.located);
    if (c.located) {
      EXPECT_EQ(o.error.table, c.table);
      EXPECT_EQ(o.error.row, c.row);
      EXPECT_EQ(o.error.field, c.field);
    }
    // Shown once, unless the variable routine showed its own.
    if (c.message != 17) {
      EXPECT_EQ(qlog().messages, std::vector<int>{c.message});
    }
    // The run is freed; only the error record stays.
    EXPECT_TRUE(run().rows.empty());
  }
}

// Checks the words handed over with a message. Element names arrive in upper case, so "_abc" and
// "_Abc" are one element reported as ABC. A table is named in upper case as well, while a field
// keeps the spelling it has in the table.
TEST_F(QueryTest, ErrorsNameWhatTheyAreAbout) {
  struct NamedCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> texts;
  } const cases[] = {
      {"167: the summary and the operation", {{kCust, {rn("delete"), at(4, "count > 5")}}}, {"COUNT", "DELETE"}},
      {"227: the element", {{kCust, {at(1, "_abc"), at(4, "_Abc")}}}, {"ABC"}},
      {"245: the operation", {{kCust, {rn("delete"), at(1, "a")}}, {kOrders, {rn("delete"), at(1, "b")}}},
       {"DELETE"}},
      {"52: the field and the table", {{kOrders, {at(2, "5")}}}, {"Amount", "ORDERS"}},
      {"35: the element never bound", {{kCust, {at(4, "calc _zz")}}}, {"ZZ"}},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    qlog() = QueryLog{};
    // Only the case for 52 needs the map switch, and it is picked by the start of its name, so
    // renaming that case would turn the switch off.
    compile(c.rows, std::string(c.name).starts_with("52"));
    // This stops the test before texts[0] is read from an empty list.
    ASSERT_EQ(qlog().texts.size(), 1u);
    EXPECT_EQ(qlog().texts[0], c.texts);
  }
}

TEST_F(QueryTest, AQueryWithNothingToShowIsError42) {
  // No row, and rows with conditions only, show nothing.
  for (const std::vector<Row>& rows : {std::vector<Row>{}, std::vector<Row>{{kCust, {at(4, "5")}}},
                                       std::vector<Row>{{kCust, {at(1, "a", query::kMarkGroupBy)}}}}) {
    Outcome o = compile(rows);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error.message, 42);
    EXPECT_FALSE(o.error.located);
    // A failed compile must not leave the query marked as running.
    EXPECT_FALSE(query::query_running());
  }
  // An operation, a mark or a CALC each give the query something to do.
  EXPECT_TRUE(compile({{kCust, {rn("delete"), at(4, "5")}}}).compiled);
  // The same condition as in the failing rows above now compiles, since the mark puts the field
  // into the answer. The group-by mark in the loop above does not do that by itself.
  EXPECT_TRUE(compile({{kCust, {at(4, "5", query::kMarkCheckPlus)}}}).compiled);
  EXPECT_TRUE(compile({{kCust, {at(4, "calc 1")}}}).compiled);
}

TEST_F(QueryTest, RowsOfAnImageAreGroupedIntoOrChains) {
  // Cust rows 0 and 2 check the same fields and hold no element: one chain;
  // row 1 checks another field; the Orders rows hold an element or a group
  // condition and stand alone.
  Outcome o = compile({
      {kCust, {at(1, "a", 1)}},
      {kCust, {at(2, "c")}},
      {kCust, {at(1, "b", 1)}},
      {kOrders, {at(1, "_x", 1)}},
      {kOrders, {at(1, "y", 1)}},
      {kStock, {at(2, "count > 2")}},
      {kStock, {at(2, "5")}},
  });
  ASSERT_EQ(o.result, 0) << o.error.message;
  // Each pair is a row of the run and the row expected after it in its chain. Zero means that no
  // row follows; row 0 is not needed as a target here because the links lead to later rows. Rows 0
  // and 2 are joined over row 1, which lies between them but checks another field. Row 6 does not
  // join row 5, whose group condition keeps it alone.
  const std::vector<std::pair<int, int>> next = {{0, 2}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
  for (auto [row, want] : next) {
    SCOPED_TRACE(row);
    EXPECT_EQ(run().rows[size_t(row)].next, want);
  }
  // Rows are numbered through the whole run and also within their image. The third Cust row is 2
  // in both, but run row 4 is the second row of Orders and so 1 there, and run row 5 opens Stock
  // at 0.
  EXPECT_EQ(run().rows[2].row_in_image, 2);
  EXPECT_EQ(run().rows[4].row_in_image, 1);
  EXPECT_EQ(run().rows[5].row_in_image, 0);
}

// With nothing to separate them, all three rows form one chain, 0 to 1 to 2. Each row links to the
// next one rather than back to the head, and the last holds 0.
TEST_F(QueryTest, RowsWithTheSameMarksAndNoElementsChainInRowOrder) {
  Outcome o = compile({{kCust, {at(1, "a", 1)}}, {kCust, {at(1, "b", 1)}}, {kCust, {at(1, "c", 1)}}});
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(run().rows[0].next, 1);
  EXPECT_EQ(run().rows[1].next, 2);
  EXPECT_EQ(run().rows[2].next, 0);
}

// A condition text for one field of Cust and the class that field_class must report for the field
// once the row is compiled.
struct ClassCase {
  const char* name;
  uint8_t field;
  const char* text;
  int klass;
};

// When a field holds several conditions, one class must stand for all of them. A lower bound wins
// over an upper bound in either order, so "> 5, < 10" and "< 10, >= 5" are both kClassLower. An
// equality wins over an upper bound, an OR over a lower bound, and a pattern gives way to a bound
// whether it comes first or last. The field type matters too: "sm.." in an A field is a key prefix
// and counts as an equality, while "5.." in a number field is only a pattern.
TEST_F(QueryTest, ConditionClassesFollowTheOrderOfTheConditions) {
  const ClassCase cases[] = {
      {"equality", 6, "5", query::kClassEqual},
      {"lower bound", 6, "> 5", query::kClassLower},
      {"upper bound", 6, "<= 5", query::kClassUpper},
      {"lower then upper", 6, "> 5, < 10", query::kClassLower},
      {"upper then lower", 6, "< 10, >= 5", query::kClassLower},
      {"pattern then upper", 6, "5.., < 10", query::kClassUpper},
      {"upper then pattern", 6, "< 10, 5..", query::kClassUpper},
      {"upper then equality", 6, "< 10, 5", query::kClassEqual},
      {"not equal", 6, "not 5", query::kClassPattern},
      {"OR", 6, "5 or 6", query::kClassOr},
      {"OR after a bound", 6, "> 1, 5 or 6", query::kClassOr},
      {"pattern in a number field", 6, "5..", query::kClassPattern},
      {"key prefix in an A field", 1, "sm..", query::kClassEqual},
      {"leading wildcard", 1, "..sm", query::kClassPattern},
      {"LIKE", 1, "like smith", query::kClassPattern},
      {"blank", 6, "blank", query::kClassEqual},
      {"comparison with an element", 6, "> _x", query::kClassNone},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Age carries a marked element in every case. The mark gives the query something to show,
    // without which it would end with 42, and the element is what "> _x" in the last case compares
    // with. The cases themselves use fields 1 and 6, so they do not collide with field 4.
    Outcome o = compile({{kCust, {at(4, "_x", 1), at(c.field, c.text)}}});
    ASSERT_EQ(o.result, 0) << o.error.message;
    // Requests number fields from 1 and the compiled row from 0, hence the subtraction.
    EXPECT_EQ(query::field_class(field(0, c.field - 1)), c.klass);
  }
}

TEST_F(QueryTest, TwoBoundsMakeOneAndNode) {
  ASSERT_EQ(compile({{kCust, {at(6, "> 5, < 10", 1)}}}).result, 0);
  const query::QueryField& f = field(0, 5);
  // The condition tree is AND(Score > 5, Score < 10). A compare has the field as its first child
  // and the constant as its second, and the constant of a number field is kept in the node's real
  // member.
  const query::QueryNode& root = node(f.condition_node);
  EXPECT_EQ(root.kind, query::kTokAnd);
  EXPECT_EQ(node(root.first).kind, query::kTokGreater);
  EXPECT_EQ(node(root.second).kind, query::kTokLess);
  EXPECT_EQ(node(node(root.first).first).kind, query::kTokField);
  EXPECT_EQ(node(node(root.first).second).real, 5.0);
  // A bounded field is searchable, and one such field is enough here to make its row searchable.
  EXPECT_TRUE(f.flags & query::kFieldSearchable);
  EXPECT_TRUE(run().rows[0].flags & query::kRowSearchable);
  // The condition's code is in the arena, led by the folded compare.
  ASSERT_GE(f.condition_code, 0);
  EXPECT_EQ(run().arena[size_t(f.condition_code)], query::kTokGreater + query::kFastStored);
}

// NOT does not always leave a node of its own. Before a comparison it is folded into the opposite
// one, so "not > 5" becomes <= 5 and "not 5" becomes <>. LIKE has a negated kind, kTokNotLike.
// Only a pattern match keeps a real NOT above it, and two NOTs cancel, so "not not a.." has the
// match at its root again. An "=" before a pattern changes nothing.
TEST_F(QueryTest, NotInvertsAndPatternsMatch) {
  struct TreeCase {
    const char* text;
    uint8_t root, child;
  } const cases[] = {
      {"not a..", query::kTokNot, query::kTokMatch},
      {"not not a..", query::kTokMatch, query::kTokPattern},
      {"not > 5", query::kTokLessEqual, query::kTokField},
      {"not < 5", query::kTokGreaterEqual, query::kTokField},
      {"not 5", query::kTokNotEqual, query::kTokField},
      {"= a..", query::kTokMatch, query::kTokPattern},
      {"not like a", query::kTokNotLike, query::kTokField},
      {"not _x", query::kTokNotEqual, query::kTokField},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The mark sits on field 2 with no text, so the query has something to show while field 1
    // holds nothing but the condition under test.
    Outcome o = compile({{kCust, {at(1, c.text), at(2, "", 1)}}});
    ASSERT_EQ(o.result, 0) << o.error.message;
    const query::QueryNode& root = node(field(0, 0).condition_node);
    EXPECT_EQ(root.kind, c.root);
    // The first child tells the shapes apart: a comparison starts with its field, a match with its
    // pattern, and a kept NOT with the match it negates.
    EXPECT_EQ(node(root.first).kind, c.child);
  }
}

TEST_F(QueryTest, SummariesAndCalcs) {
  // Neither field has a mark typed in. Salary has one bare summary, and Score has two CALC
  // expressions, of which the second brings its own name.
  ASSERT_EQ(compile({{kCust, {at(5, "calc sum"), at(6, "calc count all, calc max as Top")}}}).result, 0);
  const query::QueryField& salary = field(0, 4);
  EXPECT_EQ(salary.calc_count, 1);
  EXPECT_TRUE(salary.summary_flags & query::kSumSum);
  // A CALC without a typed mark still gives the field one, kMarkImplicit, which keeps it apart
  // from a field the user checked.
  EXPECT_EQ(query::field_mark(salary), query::kMarkImplicit);
  query::CalcExpression c;
  // The calcs member is an offset into the arena, not a pointer. Copying the record out with
  // memcpy needs no particular alignment at that offset.
  std::memcpy(&c, run().arena.data() + salary.calcs, sizeof c);
  // Without AS the answer field is named after the summary and its field.
  EXPECT_EQ(pool_text(c.name), "Sum of Salary");
  EXPECT_EQ(c.flags, query::kCalcBareSummary);
  EXPECT_EQ(node(c.node).kind, query::kTokSum);

  const query::QueryField& score = field(0, 5);
  EXPECT_EQ(score.calc_count, 2);
  std::memcpy(&c, run().arena.data() + score.calcs, sizeof c);
  // The records of a field form a list in the order typed: COUNT ALL first, then MAX. The default
  // name leaves out ALL, giving "Count of Score", and the AS name replaces the default, giving
  // "Top". The next member is again an arena offset, and -1 ends the list, so 0 would be a valid
  // offset here, unlike the row links, where 0 means none.
  EXPECT_EQ(node(c.node).kind, query::kTokCountAll);
  EXPECT_EQ(pool_text(c.name), "Count of Score");
  ASSERT_GE(c.next, 0);
  std::memcpy(&c, run().arena.data() + c.next, sizeof c);
  EXPECT_EQ(node(c.node).kind, query::kTokMax);
  EXPECT_EQ(pool_text(c.name), "Top");
  EXPECT_EQ(c.next, -1);
  EXPECT_TRUE(score.summary_flags & query::kSumCountAll);
  EXPECT_TRUE(score.summary_flags & query::kSumMax);
  // Fields with summaries get their accumulators from one block.
  EXPECT_EQ(salary.accumulator, 0);
  // The number goes to the field, not to the single summary: Score has COUNT ALL and MAX but takes
  // one accumulator, so two fields make a block of 2 * kAccumulatorBytes.
  EXPECT_EQ(score.accumulator, 1);
  EXPECT_EQ(run().accumulators.size(), size_t(2 * query::kAccumulatorBytes));
}

// The constants are not evaluated or joined at compile time. One text node refers to the typed
// text in the pool, with both pairs of quotes and the blank between them still in it.
TEST_F(QueryTest, CalcConstantsBeforeAsAreOneText) {
  ASSERT_EQ(compile({{kCust, {at(1, "calc \"Mr\" \"Smith\" as Who")}}}).result, 0);
  query::CalcExpression c;
  std::memcpy(&c, run().arena.data() + field(0, 0).calcs, sizeof c);
  EXPECT_EQ(node(c.node).kind, query::kTokText);
  EXPECT_EQ(pool_text(node(c.node).first), "\"Mr\" \"Smith\"");
  EXPECT_EQ(pool_text(c.name), "Who");
}

// The two uses of a summary word part here. In Cust the summaries stand before a comparison and
// have no element, so they become a condition on the group. In Orders, AVERAGE comes before an
// element, so the field is compared with the average of that element's values, which Amount in the
// same row supplies.
TEST_F(QueryTest, GroupConditionsAndSummariesOfElements) {
  Outcome go = compile({{kCust, {at(1, "_n", 4), at(4, "count > 2, not sum <= 10")}},
                        {kOrders, {at(1, "_n", 1), at(3, "average _q"), at(2, "_q")}}});
  ASSERT_EQ(go.result, 0) << go.error.message;
  const query::QueryField& age = field(0, 3);
  // Group conditions hang from a root of their own. Node 0 means no condition, which is why
  // condition_node must still be 0 further down: the text of Age holds no condition on single
  // records.
  ASSERT_NE(age.group_condition, 0);
  const query::QueryNode& g = node(age.group_condition);
  EXPECT_EQ(g.kind, query::kTokAnd);
  EXPECT_EQ(node(g.first).kind, query::kTokGreater);
  EXPECT_EQ(node(node(g.first).first).kind, query::kTokCount);
  EXPECT_EQ(node(g.second).kind, query::kTokGreater);  // NOT inverts <=
  EXPECT_EQ(age.condition_node, 0);
  EXPECT_EQ(query::field_mark(age), query::kMarkImplicit);
  const query::QueryField& qty = field(1, 2);
  const query::QueryNode& eq = node(qty.condition_node);
  // A bare summary of an element is read as an equality with the field. The summary node keeps the
  // kind of summary in its whole member.
  EXPECT_EQ(eq.kind, query::kTokEqual);
  EXPECT_EQ(node(eq.second).kind, query::kTokElementSummary);
  EXPECT_EQ(node(eq.second).whole, query::kTokAverage);
  EXPECT_EQ(qty.element_flags, 1);
  // Two steps lead from the summary to the element: the summary's first child is the element node,
  // and that node's first member is an index into the run's elements, not another node.
  const int q = node(node(eq.second).first).first;
  EXPECT_TRUE(run().elements[size_t(q)].summary_flags & query::kSumAverage);
  // The field takes the number of the element's accumulator, so both refer to the same running
  // values.
  EXPECT_EQ(qty.element_accumulator, run().elements[size_t(q)].accumulator);
}

// The field where the element is met first, the field where it is used again, and whether the two
// types may share one element.
struct AgreeCase {
  uint8_t bound, used;  // field numbers in Cust
  bool agree;
};

// The types fall into groups. Text goes with text, D with L in either order, and S, $ and N with
// each other, but nothing crosses from one group to another: Age (S) and Stamp (L) fail with 227.
TEST_F(QueryTest, AnElementsFieldsMustAgreeInType) {
  // 1 Name A, 2 City A, 3 Born D, 4 Age S, 5 Salary $, 6 Score N, 9 Stamp L.
  const AgreeCase cases[] = {
      {1, 2, true},  {3, 9, true},  {9, 3, true},  {4, 5, true},  {5, 6, true}, {6, 4, true},
      {1, 6, false}, {3, 4, false}, {9, 6, false}, {1, 3, false}, {4, 9, false},
  };
  for (const AgreeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bound) + " with " + std::to_string(c.used));
    // The Orders row in the middle splits the two Cust rows into separate images. The second use
    // is therefore row 2 of the run, as the lookup below shows, but row 0 of its own image, as the
    // error record must report.
    Outcome o = compile({{kCust, {at(c.bound, "_x", 1)}}, {kOrders, {at(1, "a")}}, {kCust, {at(c.used, "_x")}}});
    if (c.agree) {
      EXPECT_EQ(o.result, 0) << o.error.message;
      // The second use binds as well, since it is a plain equality with the element.
      EXPECT_TRUE(field(2, c.used - 1).flags & query::kFieldBinding);
    } else {
      EXPECT_EQ(o.error.message, 227);
      EXPECT_EQ(o.error.row, 0);
      EXPECT_EQ(o.error.field, c.used);
    }
  }
  // These pairs are asked directly because an element typed into a memo or BLOB field ends the
  // compile earlier, with 28 or 547.
  EXPECT_TRUE(query::binding_types_agree(query::kTypeA, query::kTypeMemo));
  EXPECT_FALSE(query::binding_types_agree(query::kTypeMemo, query::kTypeBlob));
}

TEST_F(QueryTest, ElementsRecordEveryOccurrence) {
  // The first element is typed in two spellings and the second is used in a comparison before it
  // is bound, so the test covers both the joining of occurrences and the choice of the binding
  // one.
  ASSERT_EQ(compile({{kCust, {at(1, "_who!", 1), at(4, "> _age")}}, {kOrders, {at(1, "_WHO"), at(3, "_age")}}})
                .result,
            0);
  // Upper and lower case do not matter in element names, so "_who!" and "_WHO" are one element
  // with two links.
  ASSERT_EQ(run().element_count, 2);
  const query::ExampleElement& who = run().elements[0];
  EXPECT_EQ(who.type, query::kTypeA);
  // The table keeps the number it has in the request, while the field is counted from 0, so 0 is
  // Name.
  EXPECT_EQ(who.bound_table, kCust);
  EXPECT_EQ(who.bound_field, 0);
  EXPECT_EQ(who.link_class, 1);
  // Links live in the element pool and are chained by offset in the order of the occurrences.
  // Offset 0 ends the chain, as the second link shows.
  const query::QueryLink first = query::link_read(run().element_pool.data(), who.first_link);
  // The flags are compared whole, so an extra flag would fail the test too. The mark "!" belongs
  // to the occurrence that carries it, so only the link in Cust has kLinkBang.
  EXPECT_EQ(first.flags, query::kLinkBang | query::kLinkBinding | query::kLinkIndexed);
  const query::QueryLink second = query::link_read(run().element_pool.data(), first.next);
  EXPECT_EQ(second.table, kOrders);
  EXPECT_EQ(second.flags, query::kLinkBinding);
  EXPECT_EQ(second.next, 0);
  EXPECT_TRUE(field(0, 0).flags & query::kFieldBangElement);
  // The comparison does not bind: the element binds in Orders.
  const query::ExampleElement& age = run().elements[1];
  EXPECT_EQ(age.bound_table, kOrders);
  // The type comes from the binding field, Qty, and not from the field where the element was typed
  // first.
  EXPECT_EQ(age.type, query::kTypeS);
  EXPECT_EQ(age.link_class, 0);
  // A comparison with an element gives no fixed bound to search by, which agrees with the
  // kClassNone case above.
  EXPECT_FALSE(field(0, 3).flags & query::kFieldSearchable);
}

// The fields that hold conditions, by field number: root kind and class.
std::map<int, std::pair<int, int>> conditions_by_field(const query::QueryRow& row, const query::QueryContext& run) {
  // Keying the map by field number rather than by position lets two rows be compared even though
  // their columns stand in a different order.
  std::map<int, std::pair<int, int>> m;
  for (const query::QueryField& f : row.fields) {
    // Node 0 means that there is none, so a field without a condition falls back to its CHANGETO
    // value, and a field with neither is left out. Where both exist, the condition is the one
    // recorded.
    const int16_t n = f.condition_node ? f.condition_node : f.changeto_node;
    if (n) m[f.field] = {run.nodes[size_t(n)].kind, query::field_class(f)};
  }
  return m;
}

TEST_F(QueryTest, TableOrderAndImageOrderGiveTheSameConditions) {
  // Image order: Age in column 1, Score in column 2, Name in column 3.
  const std::vector<Row> table_order = {{kCust, {{1, 1, 1, "smith"}, {4, 4, 0, "> 5"}, {6, 6, 0, "< 10"}}}};
  // An entry gives the field number, the column, the mark and the text. Only the columns and the
  // order of entries differ from the request above.
  const std::vector<Row> image_order = {{kCust, {{4, 1, 0, "> 5"}, {6, 2, 0, "< 10"}, {1, 3, 1, "smith"}}}};
  ASSERT_EQ(compile(table_order).result, 0);
  // The result has to be taken before the second compile, because that compile replaces the run.
  const auto by_table = conditions_by_field(run().rows[0], run());
  ASSERT_EQ(compile(image_order).result, 0);
  const auto by_image = conditions_by_field(run().rows[0], run());
  EXPECT_EQ(by_table, by_image);
  // Without the size check, two empty maps would pass as equal.
  EXPECT_EQ(by_image.size(), 3u);
  // Plain rows keep their fields in column order.
  EXPECT_EQ(field(0, 0).field, 3);
  // Name was typed in column 3, so it is found at position 2, although its field number is 0.
  EXPECT_EQ(field(0, 2).field, 0);
  EXPECT_EQ(query::field_mark(field(0, 2)), query::kMarkCheck);
}

TEST_F(QueryTest, InsertRowsMapEntriesByFieldAndChangetoRowsMoveUnderImageOrder) {
  // The value 1 selects image order. Only the CHANGETO row reacts to it: the same text is compiled
  // again below with 0, and its fields then stay where they were typed.
  query::query_state().query_order = 1;
  // INSERT: the QueryField is the one at the field number.
  ASSERT_EQ(compile({{kCust, {{0, 0, 0, "insert"}, {4, 1, 0, "5"}, {1, 2, 0, "smith"}}}}).result, 0);
  EXPECT_EQ(run().rows[0].operation, query::kTokInsert);
  // Age was typed in column 1 and Name in column 2, yet they are found at positions 3 and 0, their
  // field numbers. City was not typed and has no value.
  EXPECT_EQ(field(0, 3).field, 3);
  EXPECT_NE(field(0, 3).condition_node, 0);
  EXPECT_NE(field(0, 0).condition_node, 0);
  EXPECT_EQ(field(0, 1).condition_node, 0);
  // CHANGETO: entered by column, then moved into table order.
  Outcome o = compile({{kCust, {{4, 1, 0, "5"}, {1, 2, 0, "changeto smith"}}}});
  // A query with CHANGETO compiles with result 1, not 0, under either order, so a check for 0
  // would take it for a failure.
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(run().rows[0].operation, query::kTokChangeto);
  // Name, typed second, has moved to position 0. Its new value is kept apart from conditions, in
  // changeto_node and changeto_code, while the plain 5 in Age stays an equality that selects
  // records.
  EXPECT_EQ(field(0, 0).field, 0);
  EXPECT_NE(field(0, 0).changeto_node, 0);
  EXPECT_GE(field(0, 0).changeto_code, 0);
  EXPECT_EQ(field(0, 3).field, 3);
  EXPECT_EQ(node(field(0, 3).condition_node).kind, query::kTokEqual);
  // Under table order the same row keeps its column order.
  query::query_state().query_order = 0;
  ASSERT_EQ(compile({{kCust, {{4, 1, 0, "5"}, {1, 2, 0, "changeto smith"}}}}).result, 1);
  // Now position 0 is column 1, which holds Age, and Name follows it.
  EXPECT_EQ(field(0, 0).field, 3);
  EXPECT_EQ(field(0, 1).field, 0);
}

// A DELETE without any condition is flagged as an operation alone; a FIND with a condition in Name
// is not. FAST sets a flag next to the operation and does not change which operation it is.
TEST_F(QueryTest, SpecialRowsAreNoted) {
  ASSERT_EQ(compile({{kCust, {rn("fast delete")}}, {kOrders, {rn("find"), at(1, "a")}}}).result, 0);
  EXPECT_EQ(run().rows[0].operation, query::kTokDelete);
  EXPECT_TRUE(run().rows[0].flags & query::kRowOperationAlone);
  EXPECT_TRUE(run().rows[0].flags & query::kRowFast);
  EXPECT_EQ(run().rows[1].operation, query::kTokFind);
  EXPECT_FALSE(run().rows[1].flags & query::kRowOperationAlone);
}

TEST_F(QueryTest, TheMapSwitchAcceptsEqualitiesWithElements) {
  // With the switch on, each condition here is an equality with an element. A plain value in such
  // a query ends with 52, as in the error cases.
  Outcome o = compile({{kCust, {at(1, "_a", 1), at(4, "_b")}}, {kOrders, {at(1, "_a"), at(3, "_b")}}}, true);
  EXPECT_EQ(o.result, 0) << o.error.message;
}

// The limits of the run's areas: at the limit a query compiles (or fails
// for another reason), one past it ends with the limit's error, without a
// place, and the next query compiles.
class Limits : public QueryTest {
 protected:
  // The fits_message is the error still expected at the limit. It lets a query reach the limit and
  // then fail for another reason, such as 35 for elements that are never bound, which proves that
  // the limit itself was not what ended it. Past the limit, the internal list is checked only when
  // the caller says that the error is reported there.
  void expect_limit(const std::vector<Row>& fits, const std::vector<Row>& past, int message, bool internal,
                    int fits_message = 0) {
    qlog() = QueryLog{};
    Outcome ok = compile(fits);
    EXPECT_EQ(ok.error.message, fits_message);
    Outcome bad = compile(past);
    EXPECT_EQ(bad.result, -1);
    EXPECT_EQ(bad.error.message, message);
    EXPECT_FALSE(bad.error.located);
    if (internal) {
      EXPECT_EQ(qlog().internal, std::vector<int>{message});
    }
    // An ordinary query must compile right after the failure, so nothing of the full areas may be
    // left over.
    EXPECT_EQ(compile({{kCust, {at(1, "a", 1)}}}).result, 0);
  }
  static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  // Gives a different two-character name for each number: 0 is "aa", 37 is "bb" and 151 is "eh",
  // from 151 / 36 = 4 and 151 % 36 = 7. The first character is a letter as long as the number
  // stays below 26 x 36 = 936.
  static std::string name(int i) {
    const char* d = "abcdefghijklmnopqrstuvwxyz0123456789";
    return std::string(1, d[i / 36]) + d[i % 36];
  }
};

// An equality takes three nodes, the compare, the field and the value, and each comma one AND: 124
// x 3 + 123 = 495. Age adds 3 for 498 and the pattern 2 for exactly 500; the NOT makes it 501.
// Changing how a condition is built into nodes shifts these sums, and the texts must then be
// counted again.
TEST_F(Limits, FiveHundredNodes) {
  // 124 equalities joined by commas: 4 x 124 - 1 nodes; one more
  // equality: 3; a pattern match: 2, under NOT: 3.
  const std::string many = repeat("5, ", 123) + "5";
  expect_limit({{kCust, {at(6, many), at(4, "5", 1), at(1, "a..")}}},
               {{kCust, {at(6, many), at(4, "5", 1), at(1, "not a..")}}}, 101, true);
}

TEST_F(Limits, TheElementPool) {
  // Each element inside CALC costs its name and one 10-byte link: 152
  // two-letter names and one of 13 letters fill the 2,000 bytes exactly.
  std::string calcs;
  // A name takes one byte more than its letters, so a two-letter element costs 3 + 10 = 13 bytes
  // and 152 of them 1,976. Thirteen letters cost 14 + 10 = 24 and reach 2,000; the fourteenth
  // letter goes one byte over.
  for (int i = 0; i < 152; ++i) calcs += "calc _" + name(i) + ",";
  const std::string fits = calcs + "calc _abcdefghijklm";
  const std::string past = calcs + "calc _abcdefghijklmn";
  // At the limit the elements are all registered; none is bound.
  expect_limit({{kCust, {at(6, fits)}}}, {{kCust, {at(6, past)}}}, 100, true, 35);
}

TEST_F(Limits, TheElementArray) {
  // The pool fills long before 256 elements can be typed, so the array's
  // limit is met on a work area that already holds 256.
  auto cs = std::make_unique<query::CompileState>();
  query::compile_state_reset(*cs);
  // The count is set by hand and no elements are filled in behind it, which is enough to reach the
  // limit check.
  cs->element_count = query::kMaxElements;
  cs->table = kCust;
  cs->field_number = cs->column = 1;
  // The length is given because the literal begins with a zero byte, where a plain conversion
  // would stop and leave an empty string.
  const int16_t entry = query::text_pool_add(*cs, std::string("\0new", 4));
  qlog() = QueryLog{};
  bool unwound = false;
  try {
    // Called outside a compile, the routine has nobody above it to catch the abort, so the test
    // catches it.
    query::register_occurrence(*cs, entry, 0);
  } catch (const query::QueryAbort&) {
    unwound = true;
  }
  EXPECT_TRUE(unwound);
  EXPECT_EQ(qlog().internal, std::vector<int>{109});
  EXPECT_EQ(run().error.message, 109);
  // The refused element must leave no trace: neither the count nor the pool length has moved.
  EXPECT_EQ(cs->element_count, query::kMaxElements);
  EXPECT_EQ(cs->pool_length, 0);
}

TEST_F(Limits, TheTextPool) {
  // Each bare SUM names its answer field "Sum of QuantityOnHandInTh" (26
  // bytes): 76 of them and a 22-letter text fill the pool's 1,999 bytes.
  const std::string sums = repeat("calc sum, ", 75) + "calc sum";
  // The sum is 76 x 26 = 1,976 bytes for the names, plus 22 letters and their end byte, 1,999 in
  // all. One more letter overflows the pool. The equal names are not shared, each takes its own 26
  // bytes.
  expect_limit({{kStock, {at(1, repeat("x", 22)), at(3, sums)}}}, {{kStock, {at(1, repeat("x", 23)), at(3, sums)}}},
               32104, true);
}

TEST_F(Limits, TheArena) {
  // Each summary of a new element takes an accumulator from the arena.
  std::string twelve, thirteen;
  for (int i = 0; i < 12; ++i) twelve += (i ? ", count _" : "count _") + name(i);
  // The elements must all be new, since a repeated one already has its accumulator. None of them
  // is bound, so the query of twelve ends with 35 instead of compiling, and only the thirteenth
  // runs into the arena's limit.
  thirteen = twelve + ", count _" + name(12);
  expect_limit({{kCust, {at(6, twelve)}}}, {{kCust, {at(6, thirteen)}}}, 5, false, 35);
}

// The limit counts fields over all rows of the run, so eighty rows with one summary each reach it
// and the next row passes it.
TEST_F(Limits, EightyFieldsWithSummaries) {
  std::vector<Row> eighty(80, Row{kStock, {at(2, "calc sum")}});
  std::vector<Row> more = eighty;
  more.push_back(Row{kStock, {at(2, "calc sum")}});
  expect_limit(eighty, more, 632, false);
}

// A raw request, given as bytes so that it can be malformed in ways that the row helpers cannot
// write.
struct StreamCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

TEST_F(QueryTest, RequestsThatDoNotHoldAreRefusedBeforeCompiling) {
  // The broken streams are made from this valid one. Its first two bytes are the row count, low
  // byte first, so 2 in byte 0 promises a second row and 0x80 in byte 1 makes the count negative.
  // The entry count of the first row starts at byte 4.
  const std::vector<uint8_t> good = request({{kCust, {at(1, "smith", 1)}}});
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  std::vector<uint8_t> two_rows = good;
  two_rows[0] = 2;
  std::vector<uint8_t> two_entries = good;
  two_entries[4] = 2;
  std::vector<uint8_t> negative = good;
  negative[1] = 0x80;
  // The letter and 1,990 blanks make 1,991 characters, and nine more bytes of counts and framing
  // bring the request to 2,000. The next one has one blank more.
  std::vector<uint8_t> long_text = request({{kCust, {at(1, "a" + std::string(1990, ' '), 1)}}});
  std::vector<uint8_t> too_long = request({{kCust, {at(1, "a" + std::string(1991, ' '), 1)}}});
  const StreamCase refused[] = {
      {"one byte", cut(1)},
      {"row header cut", cut(4)},
      {"entry header cut", cut(6)},
      {"text without its end", cut(good.size() - 1)},
      {"more rows than written", two_rows},
      {"more entries than written", two_entries},
      {"a negative row count", negative},
      {"2,001 bytes", too_long},
      {"a field past the table", request({{kCust, {at(10, "a")}}})},
      {"a column past the table", request({{kCust, {{1, 12, 0, "a"}}}})},
      {"a table that is not open", request({{7, {at(1, "a")}}})},
      {"more rows than can be numbered", request(std::vector<Row>(128, Row{kCust, {}}))},
  };
  // These two sizes are asserted first, so that a change in the request's layout shows up here and
  // not as a puzzling result at the limit.
  ASSERT_EQ(long_text.size(), 2000u);
  ASSERT_EQ(too_long.size(), 2001u);
  for (const StreamCase& c : refused) {
    SCOPED_TRACE(c.name);
    qlog() = QueryLog{};
    Outcome o = compile(c.bytes);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error.message, 5);
    EXPECT_FALSE(o.error.located);
    EXPECT_EQ(qlog().messages, std::vector<int>{5});
    // The refusal comes before any row is set up, so the run stays empty.
    EXPECT_TRUE(run().rows.empty());
  }
  EXPECT_EQ(compile(long_text).result, 0);
  // This is the accepted side of the 128-row case above: 127 rows can still be numbered.
  EXPECT_EQ(compile(request(std::vector<Row>(127, Row{kCust, {at(1, "", 1)}}))).result, 0);
  EXPECT_EQ(compile(good).result, 0);
}

// A constant for an S field is stored as a short only if it fits. 40000 is above 32767, so it is
// kept as a number in the real member instead of wrapping round to a negative short; -32767 fits
// and is held in the first member.
TEST_F(QueryTest, ShortsAboveTheLargestCompareAsTheNumberTheyAre) {
  ASSERT_EQ(compile({{kCust, {at(4, "40000", 1)}}}).result, 0);
  const query::QueryNode& eq = node(field(0, 3).condition_node);
  EXPECT_EQ(node(eq.second).kind, query::kTokNumber);
  EXPECT_EQ(node(eq.second).real, 40000.0);
  ASSERT_EQ(compile({{kCust, {at(4, "< -32767", 1)}}}).result, 0);
  EXPECT_EQ(node(node(field(0, 3).condition_node).second).kind, query::kTokShort);
  EXPECT_EQ(node(node(field(0, 3).condition_node).second).first, -32767);
}

TEST_F(QueryTest, TheQuietCheckLeavesTheCompiledQueryAlone) {
  ASSERT_EQ(compile({{kCust, {at(1, "_x", 1), at(4, "> 5")}}}).result, 0);
  const int elements = run().element_count;
  const int nodes = run().node_count;
  // The 99 is planted in the error record so that any write to it by the check would show at the
  // end of the test.
  query::query_state().run.error.message = 99;
  // The check looks at one field by itself, so what depends on the rest of the query passes: "calc
  // _y * 2" is accepted although nothing binds _y, which ends a full compile with 35. Errors
  // visible within the text, such as 27, 32, 37 or 292, are still found, and blank text is
  // correct.
  struct CheckCase {
    const char* text;
    int field;
    int wrong;
    int message;
  } const cases[] = {
      {"5 6", 4, 1, 27},          {"> 5, < 9", 4, 0, 0},    {"_y", 1, 0, 0},     {"calc _y * 2", 4, 0, 0},
      {"calc _y! + 1", 4, 1, 292}, {"insert", 0, 0, 0},     {"hello", 0, 1, 174}, {"", 4, 0, 0},
      {"  ", 1, 0, 0},            {"abc", 4, 1, 37},        {"_x!, _x!", 1, 0, 0}, {"changeto 5, changeto 6", 4, 1, 32},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.text);
    qlog() = QueryLog{};
    // The result is 1 for a wrong text and 0 for a correct one. Field 0 checks the text as an
    // entry under the table name, where "insert" is known and "hello" gives 174.
    EXPECT_EQ(query::qbe_check_field_syntax(c.text, kCust, c.field), c.wrong);
    if (c.wrong) {
      EXPECT_EQ(qlog().messages, std::vector<int>{c.message});
    } else {
      EXPECT_TRUE(qlog().messages.empty());
    }
  }
  EXPECT_EQ(run().element_count, elements);
  EXPECT_EQ(run().node_count, nodes);
  EXPECT_EQ(run().error.message, 99);
  // The quiet mode must be switched off again even after checks that ended in an error, or it
  // would still be on for the next compile.
  EXPECT_FALSE(query::query_state().check.quiet);
}

}  // namespace
