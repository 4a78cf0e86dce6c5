// tests/query/query_eval_test.cpp: the code the generator writes, run by the
// evaluator on records filled by hand; the evaluator's opcodes on code
// written by hand; LIKE, the text compares and element compares; the type
// pass and the default answer names; and the step conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "query/qbe_token.h"
#include "query/query_conditions.h"
#include "query/query_eval.h"
#include "storage/stored_value.h"
#include "tests/query/query_test_support.h"
#include "vm/convert.h"
#include "vm/value_stack.h"
#include "tests/support/hex_text.h"

namespace query_test {
namespace {

// Records of the three test tables, by table; offsets are the sums of the
// widths before each field.
std::vector<uint8_t>& record_of(int16_t t) {
  // Slot 0 stays empty so that a table number indexes the array directly. The buffers are static
  // and outlive a test; the fixture refills them before each one.
  static std::vector<uint8_t> records[4];
  return records[t];
}
int offset_of(int16_t t, int f) {
  // A field outside the table gives -1. field_bytes adds the offset without looking at it, so its
  // callers must pass an index the table has.
  if (fake_field_count(t) <= f || f < 0) return -1;
  int at = 0;
  for (int i = 0; i < f; ++i) at += test_tables()[size_t(t)][size_t(i)].width;
  return at;
}
// A number outside 1 to 3 gives a null record instead of indexing past the four slots. The pointer
// holds only until the table's buffer is assigned again.
const uint8_t* fake_record(int16_t t) { return t >= 1 && t <= 3 ? record_of(t).data() : nullptr; }
// Filled by position, so the functions must stay in the order in which QueryTableOps declares its
// members.
const query::QueryTableOps kRecordTables = {fake_field_count, fake_field_info, fake_table_name, fake_record,
                                            offset_of};

uint8_t* field_bytes(int16_t t, int f) { return record_of(t).data() + offset_of(t, f); }
void put_text(int16_t t, int f, const std::string& s) {
  // The whole width is cleared first because the compares cover the full field: after "paris", a
  // shorter "pari" must not keep the old last letter. The text itself must fit the width, since
  // the copy below takes all of it.
  std::memset(field_bytes(t, f), 0, test_tables()[size_t(t)][size_t(f)].width);
  std::memcpy(field_bytes(t, f), s.data(), s.size());
}
// The stored form is not the host's: 5 is kept as 80 05. A stored 0 also differs from two zero
// bytes, which mean blank, so blank and 0 stay apart in the tests.
void put_short(int16_t t, int f, int16_t v) { storage::store_short(v, field_bytes(t, f)); }
void put_double(int16_t t, int f, double v) { storage::store_double(v, field_bytes(t, f)); }
void put_long(int16_t t, int f, int32_t v) { storage::store_long(v, field_bytes(t, f)); }

using test_support::hex;
// Gives the code at an arena offset as hex, up to and including its closing FF. A negative offset
// stands for no code and gives "none"; code without an end gives "unended", so a failed compare
// shows which of the two happened.
std::string code_at(int32_t code) {
  if (code < 0) return "none";
  const std::vector<uint8_t>& a = query::query_state().run.arena;
  const int n = query::qbe_code_length(a.data() + code, a.size() - size_t(code));
  return n < 0 ? "unended" : hex(a.data() + code, size_t(n));
}

// Field indexes of table 1 (Cust) and 2 (Orders).
constexpr int kName = 0, kCity = 1, kBorn = 2, kAge = 3, kSalary = 4, kScore = 5, kStamp = 8;
constexpr int kCust = 0, kAmount = 1, kQty = 2;

// Fixture that puts hand-filled records behind the evaluator's table calls. A test either compiles
// query text and runs the code found in the arena, or hands bytes straight to run_code.
class EvalTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // Set after the base fixture's own set-up, so these table calls are the ones in force when the
    // test body starts.
    query::query_state().tables = &kRecordTables;
    // The size is the last field's offset plus eight bytes for that field. Filling with zeros
    // makes each field start out blank.
    for (int16_t t = 1; t <= 3; ++t) record_of(t).assign(size_t(offset_of(t, fake_field_count(t) - 1) + 8), 0);
  }
  // Points the evaluator at one field, counted from 0. The context is replaced as a whole so that
  // a join flag or a table left by an earlier run cannot change the next result.
  static void on_field(int16_t table, int field) {
    query::QueryEvalContext& c = query::query_state().eval;
    c = query::QueryEvalContext{};
    c.table = table;
    c.field = int16_t(field);
    c.step_row = 0;
  }
  // Runs code written by hand against a current value.
  static int run_code(const std::vector<uint8_t>& code, query::QueryResult* out,
                      const query::QueryCurrentValue& cur = {}) {
    // Returns the type code of the result, or kResultFailed. Without a current value the code may
    // use only constants, elements and the stack.
    return query::eval_query_code(code.data(), code.size(), cur, out);
  }
  // Reads the first two result bytes in host order, so it serves shorts as well as truth values.
  // It says nothing useful about a text, date or number result.
  static int16_t truth(const query::QueryResult& r) {
    int16_t t;
    std::memcpy(&t, r.bytes, 2);
    return t;
  }
  // Compiles one Cust row (field 1-based, text) with a Check on Name.
  static void compile_field(int field, const std::string& text) {
    // Name always carries the check mark. A condition on Name itself goes into that same entry, so
    // the row never holds two entries for one column.
    std::vector<Entry> entries = {at(1, "", kMarkCheck)};
    if (field == 1) entries[0].text = text;
    else entries.push_back(at(uint8_t(field), text));
    const Outcome o = compile({{1, entries}});
    // A fatal assertion in a helper returns from the helper only. The calling test goes on, and
    // its later checks then look at a query that did not compile.
    ASSERT_TRUE(o.compiled) << text << ": error " << o.error.message;
  }
  // Counts fields from 0, while compile_field counts from 1; callers subtract one between the two.
  // The value is an arena offset.
  static int condition_of(int field0) { return field(0, field0).condition_code; }
  static constexpr uint8_t kMarkCheck = query::kMarkCheck;
};

// Each case is tested three ways: the exact bytes, a record that matches and one that does not. In
// 73 02 80 05 FF, 73 is the equality, 02 the width, 80 05 the stored 5 and FF the end. For "> 5, <
// 9" the 2F 04 00 between the compares skips four bytes, exactly the length of 70 02 80 09, and so
// lands on FF.
TEST_F(EvalTest, GeneratorAndEvaluatorAgreeOnFoldedCompares) {
  // The day number changes from day to day, so the expected bytes are built at run time in the
  // same stored form as the field.
  const std::string today = [] {
    uint8_t b[4];
    storage::store_long(vm::today_day_number(), b);
    return hex(b, 4);
  }();
  const struct {
    // Counted from 1, as in a query row; the loop subtracts one wherever the evaluator or the
    // record is addressed.
    int field;
    const char* text;
    std::string code;
    // Null where no record can match: "a text too long!" has 16 characters for a field of 15, and
    // its constant becomes fifteen FF bytes.
    void (*matching)();
    void (*other)();
  } cases[] = {
      {kAge + 1, "5", "73 02 80 05 FF", [] { put_short(1, kAge, 5); }, [] { put_short(1, kAge, 6); }},
      {kScore + 1, "5", "73 08 C0 14 00 00 00 00 00 00 FF", [] { put_double(1, kScore, 5); },
       [] { put_double(1, kScore, -5); }},
      {kSalary + 1, "5", "73 08 C0 14 00 00 00 00 00 00 FF", [] { put_double(1, kSalary, 5); },
       [] { put_double(1, kSalary, 5.01); }},
      {kCity + 1, "paris", "79 0F 70 61 72 69 73 00 00 00 00 00 00 00 00 00 00 FF", [] { put_text(1, kCity, "paris"); },
       [] { put_text(1, kCity, "pari"); }},
      {kCity + 1, "a text too long", "79 0F 61 20 74 65 78 74 20 74 6F 6F 20 6C 6F 6E 67 FF",
       [] { put_text(1, kCity, "a text too long"); }, [] { put_text(1, kCity, "a text"); }},
      {kCity + 1, "a text too long!", "79 0F FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", nullptr,
       [] { put_text(1, kCity, "a text too long"); }},
      {kCity + 1, "blank", "73 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF", [] { put_text(1, kCity, ""); },
       [] { put_text(1, kCity, "x"); }},
      {kBorn + 1, "blank", "73 04 00 00 00 00 FF", [] { std::memset(field_bytes(1, kBorn), 0, 4); },
       [] { put_long(1, kBorn, 700000); }},
      {kAge + 1, "blank", "73 02 00 00 FF", [] { std::memset(field_bytes(1, kAge), 0, 2); },
       [] { put_short(1, kAge, 0); }},
      {kScore + 1, "blank", "73 08 00 00 00 00 00 00 00 00 FF", [] { std::memset(field_bytes(1, kScore), 0, 8); },
       [] { put_double(1, kScore, 0); }},
      {kBorn + 1, "today", "73 04 " + today + " FF", [] { put_long(1, kBorn, vm::today_day_number()); },
       [] { put_long(1, kBorn, vm::today_day_number() - 1); }},
      {kAge + 1, "> 5, < 9", "6F 02 80 05 2F 04 00 70 02 80 09 FF", [] { put_short(1, kAge, 8); },
       [] { put_short(1, kAge, 9); }},
      {kAge + 1, "5 or 7", "73 02 80 05 30 04 00 73 02 80 07 FF", [] { put_short(1, kAge, 7); },
       [] { put_short(1, kAge, 6); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    compile_field(c.field, c.text);
    EXPECT_EQ(code_at(condition_of(c.field - 1)), c.code);
    on_field(1, c.field - 1);
    if (c.matching) {
      c.matching();
      EXPECT_EQ(query::eval_query_condition(condition_of(c.field - 1)), 1);
    }
    // Chosen close to the match where it can be: 5.01 against 5, "pari" against "paris", and for
    // blank a stored zero, which is a value and not a blank.
    c.other();
    EXPECT_EQ(query::eval_query_condition(condition_of(c.field - 1)), 0);
  }
}

// The word gives a date, which a number field cannot be compared with. The error must name the
// field by its place counted from 1, here 6 for Score.
TEST_F(EvalTest, TodayOnANumberFieldIsATypeError) {
  const Outcome o = compile({{1, {at(1, "", kMarkCheck), at(kScore + 1, "today")}}});
  EXPECT_FALSE(o.compiled);
  EXPECT_EQ(o.error.message, 37);
  EXPECT_TRUE(o.error.located);
  EXPECT_EQ(o.error.field, kScore + 1);
}

// Every code the generator writes for the query language walks in the
// evaluator's table opcode by opcode to its end; together the texts reach
// every opcode the generator can write.
TEST_F(EvalTest, GeneratorAndEvaluatorAgreeOverTheOpcodeTable) {
  // Each query is a list of rows, and each row a table number with its entries. An element needs a
  // row that gives it a value, which is why _n, _l and _q stand alone in rows of their own; the
  // "set" rows do the same for the set operators.
  const std::vector<std::vector<Row>> queries = {
      {{1, {at(1, "_a", kMarkCheck), at(kCity + 1, "> _a, < _a, >= _a, <= _a, not _a"), at(kBorn + 1, "today"),
            at(kAge + 1, "> 1, < 9, >= 2, <= 8, not 5"), at(kScore + 1, "calc -_n * 2 + 1.5 - 3 / 4")}},
       {1, {at(kScore + 1, "_n"), at(kSalary + 1, "> 1.5"), at(kStamp + 1, "calc _l * 2")}},
       {1, {at(kStamp + 1, "_l")}}},
      {{1, {at(1, "> a, < b, >= c, <= d, not e, f", kMarkCheck), at(kCity + 1, "like smith"),
            at(kBorn + 1, "1/2/90 or blank")}}},
      {{1, {at(1, "changeto blank"), at(kBorn + 1, "changeto blank"), at(kAge + 1, "changeto blank")}}},
      {{1, {at(1, "not like smith, ..x.., not a..", kMarkCheck), at(kAge + 1, "_s"),
            at(kScore + 1, "calc today - 1/2/90")}}},
      {{1, {at(1, "_x", query::kMarkGroupBy), at(kAge + 1, "count > 2, sum < 9, max > 1, min < 8, average > 2"),
            at(kScore + 1, "only 3")}},
       {2, {at(kCust + 1, "_x"), at(kQty + 1, "calc count _q + sum _q + max _q + min _q + average _q")}},
       {2, {at(kQty + 1, "_q", kMarkCheck)}}},
      {{1, {at(1, "only _e, no _e, every _e, exactly _e", query::kMarkGroupBy), at(kAge + 1, "not only _f")}},
       {3, {rn("set"), at(1, "_e")}}, {3, {rn("set"), at(2, "_f")}}},
  };
  // Shared by all the queries, since no single one reaches every opcode.
  std::vector<bool> seen(256, false);
  for (const std::vector<Row>& rows : queries) {
    SCOPED_TRACE(rows[0].entries[0].text);
    const Outcome o = compile(rows);
    EXPECT_TRUE(o.compiled) << o.error.message;
    // A failed compile leaves nothing worth walking; the other queries are still tried.
    if (!o.compiled) continue;
    const std::vector<uint8_t>& a = run().arena;
    // Steps through the code without following skips: 2F and 30 are passed like other opcodes with
    // their two operand bytes, so both sides of an AND or OR are visited.
    auto walk = [&](int32_t code) {
      if (code < 0) return;
      for (size_t at = size_t(code);;) {
        const uint8_t op = a[at++];
        EXPECT_TRUE(query::qbe_opcode_defined(op)) << int(op);
        seen[op] = true;
        if (op == query::kOpEnd) break;
        // The operand length can depend on the bytes themselves, so the position after the opcode
        // is passed in. For 01 03 a b c it must be 4, the length byte and three letters, or the
        // next step would read a letter as an opcode.
        const int n = query::qbe_operand_bytes(op, a.data(), a.size(), at);
        // Leaves the lambda on a bad length; otherwise the huge unsigned step would send the walk
        // out of the arena.
        ASSERT_GE(n, 0);
        at += size_t(n);
      }
    };
    for (const query::QueryRow& row : run().rows)
      for (const query::QueryField& f : row.fields) {
        walk(f.condition_code);
        walk(f.changeto_code);
        walk(f.group_code);
        // A field's calcs form a list inside the arena: each holds the offset of the next, and a
        // negative offset ends the list.
        for (int32_t c = f.calcs; c >= 0;) {
          query::CalcExpression e;
          // Copied out instead of cast, so the offset need not be aligned for the structure.
          std::memcpy(&e, a.data() + c, sizeof e);
          walk(e.code);
          c = e.next;
        }
      }
  }
  // The opcodes a compiled condition can hold (long and currency constants,
  // and the second forms 0B and 4F, are written only by hand).
  const int written[] = {0x01, 0x02, 0x03, 0x06, 0x07, 0x08, 0x14, 0x15, 0x19, 0x1B, 0x1D, 0x1F, 0x21, 0x23,
                         0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x39, 0x3A, 0x3C, 0x3E, 0x3F, 0x40, 0x41, 0x46,
                         0x48, 0x53, 0x56, 0x64, 0x65, 0x66, 0x67, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
                         0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0xFF};
  for (int op : written) EXPECT_TRUE(seen[size_t(op)]) << std::hex << op;
}

// The undefined opcode FE works as a tripwire: if it runs, message 482 appears. The two bytes
// after 2F or 30 are the skip, low byte first, so 01 00 jumps over the single FE and lands on FF.
TEST_F(EvalTest, ShortCircuitSkipsTheOtherSideAndLeavesTheStack) {
  query::QueryResult r;
  uint8_t three[2];
  storage::store_short(3, three);
  // The compares against constants read this stored short as the left side, so the code itself
  // holds only the right side.
  const query::QueryCurrentValue age{three, 2, -1, kS};
  // Each run must bring the value stack back to this depth, also when a side is skipped or the run
  // fails.
  const uint16_t depth = vm::value_depth();
  // 3 > 5 is false: the undefined FE on the right is never run.
  EXPECT_EQ(run_code({0x6F, 0x02, 0x80, 0x05, 0x2F, 0x01, 0x00, 0xFE, 0xFF}, &r, age), query::kResultLogical);
  EXPECT_EQ(truth(r), 0);
  EXPECT_TRUE(qlog().messages.empty());
  EXPECT_EQ(vm::value_depth(), depth);
  // 3 > 1 goes on into the right side, which shows message 482.
  run_code({0x6F, 0x02, 0x80, 0x01, 0x2F, 0x01, 0x00, 0xFE, 0xFF}, &r, age);
  EXPECT_EQ(qlog().messages, std::vector<int>{482});
  qlog().messages.clear();
  // OR with a true left side (3 = 3) skips its right side and ends true.
  EXPECT_EQ(run_code({0x73, 0x02, 0x80, 0x03, 0x30, 0x01, 0x00, 0xFE, 0xFF}, &r, age), query::kResultLogical);
  EXPECT_EQ(truth(r), 1);
  EXPECT_TRUE(qlog().messages.empty());
  // A left truth on the stack: 0 AND ... skips, 1 OR ... skips.
  EXPECT_EQ(run_code({0x03, 0x00, 0x00, 0x2F, 0x01, 0x00, 0xFE, 0xFF}, &r), query::kResultLogical);
  EXPECT_EQ(truth(r), 0);
  EXPECT_EQ(vm::value_depth(), depth);
  // A skip that would pass the code's end fails the run instead of jumping.
  EXPECT_EQ(run_code({0x6F, 0x02, 0x80, 0x05, 0x2F, 0x40, 0x00, 0xFF}, &r, age), query::kResultFailed);
  // Here the skip 40 00 is 64 bytes, far beyond the one byte left; the failed run must still clean
  // up the stack.
  EXPECT_EQ(vm::value_depth(), depth);
}

// A compare with a constant leaves its truth in the register, while 03 pushes a short. Opcode 3C
// has to negate whichever is there: 3 = 3 becomes 0, a pushed 1 becomes 0 and a pushed 0 becomes
// 1.
TEST_F(EvalTest, NotTakesTheRegisterOrTheStack) {
  query::QueryResult r;
  uint8_t three[2];
  storage::store_short(3, three);
  const query::QueryCurrentValue age{three, 2, -1, kS};
  EXPECT_EQ(run_code({0x73, 0x02, 0x80, 0x03, 0x3C, 0xFF}, &r, age), query::kResultLogical);
  EXPECT_EQ(truth(r), 0);
  EXPECT_EQ(run_code({0x03, 0x01, 0x00, 0x3C, 0xFF}, &r), query::kResultLogical);
  EXPECT_EQ(truth(r), 0);
  EXPECT_EQ(run_code({0x03, 0x00, 0x00, 0x3C, 0xFF}, &r), query::kResultLogical);
  EXPECT_EQ(truth(r), 1);
}

// The return value is the type code, and for the text, date, short and number constants it equals
// the opcode that pushed them: 1, 2, 3 and 6. The bytes come back in host form, not in the stored
// form of a record.
TEST_F(EvalTest, ResultsAreDeliveredByType) {
  query::QueryResult r;
  EXPECT_EQ(run_code({0x01, 0x03, 'a', 'b', 'c', 0xFF}, &r), 1);
  EXPECT_EQ(r.length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes), 3), "abc");
  // A text result is closed by a zero byte that its length does not count.
  EXPECT_EQ(r.bytes[3], 0);
  // Constants on the stack path are low byte first: 10 27 00 00 is 0x2710, or 10000. The compares
  // against a field hold stored bytes instead.
  EXPECT_EQ(run_code({0x02, 0x10, 0x27, 0x00, 0x00, 0xFF}, &r), 2);
  EXPECT_EQ(r.length, 4);
  int32_t d;
  std::memcpy(&d, r.bytes, 4);
  EXPECT_EQ(d, 10000);
  EXPECT_EQ(run_code({0x03, 0xFE, 0xFF, 0xFF}, &r), 3);
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(truth(r), -2);
  std::vector<uint8_t> num = {0x06};
  const double x = 2.5;
  // Takes the host's own bytes of the double, which is the form opcode 06 expects after it.
  num.insert(num.end(), reinterpret_cast<const uint8_t*>(&x), reinterpret_cast<const uint8_t*>(&x) + 8);
  num.push_back(0xFF);
  EXPECT_EQ(run_code(num, &r), 6);
  EXPECT_EQ(r.length, 8);
  double y;
  std::memcpy(&y, r.bytes, 8);
  EXPECT_EQ(y, 2.5);
  // A currency constant is pushed as a number.
  num[0] = 0x05;
  EXPECT_EQ(run_code(num, &r), 6);
  // Arithmetic and a comparison through the ZIR operators.
  EXPECT_EQ(run_code({0x03, 0x02, 0x00, 0x03, 0x03, 0x00, 0x33, 0xFF}, &r), 3);
  EXPECT_EQ(truth(r), 6);
  // Opcode 6A is token 106, less than. The value pushed first is the left side, so this asks
  // whether 2 < 3.
  EXPECT_EQ(run_code({0x03, 0x02, 0x00, 0x03, 0x03, 0x00, 0x6A, 0xFF}, &r), query::kResultLogical);
  EXPECT_EQ(truth(r), 1);
  // A blank result sets the blank flag.
  EXPECT_EQ(run_code({0x67, 0xFF}, &r), 3);
  EXPECT_TRUE(query::query_state().eval_blank);
  // An unknown opcode shows 482 and ends the run as FF does.
  EXPECT_EQ(run_code({0x03, 0x07, 0x00, 0xEE, 0x03, 0x01, 0x00, 0xFF}, &r), 3);
  // The 7 pushed before EE is still the result; the 1 behind it was never pushed.
  EXPECT_EQ(truth(r), 7);
  EXPECT_EQ(qlog().messages, std::vector<int>{482});
}

// eval_query_value takes an arena offset and the wanted type, so the code is laid at the start of
// the arena by hand. It returns 0 when it has delivered a value of that type.
TEST_F(EvalTest, ValuesAreCutTowardZeroIntoShorts) {
  query::QueryContext& run = query::query_state().run;
  run.arena.assign(64, 0);
  for (double v : {7.9, -7.9}) {
    // The opcode takes byte 0, the double bytes 1 to 8 and the end byte 9.
    run.arena[0] = 0x06;
    std::memcpy(run.arena.data() + 1, &v, 8);
    run.arena[9] = 0xFF;
    query::QueryResult r;
    EXPECT_EQ(query::eval_query_value(0, kS, &r), 0);
    // The negative value tells cutting from rounding down: -7.9 must give -7, where rounding down
    // would give -8.
    EXPECT_EQ(truth(r), v > 0 ? 7 : -7);
  }
  // A short widened for a number field.
  const uint8_t shortcode[] = {0x03, 0x05, 0x00, 0xFF};
  // Only the first four bytes are replaced. What remains of the number behind them is never
  // reached, because FF ends the run.
  std::memcpy(run.arena.data(), shortcode, sizeof shortcode);
  query::QueryResult r;
  EXPECT_EQ(query::eval_query_value(0, kN, &r), 0);
  double d;
  std::memcpy(&d, r.bytes, 8);
  EXPECT_EQ(d, 5.0);
}

// The cases pin the edges: case does not count, a different first letter fails even when the other
// four agree (smith, amith), a single s is like smith, and an empty text on either side is like
// nothing.
TEST_F(EvalTest, LikeFollowsTheSimilarityRule) {
  const struct {
    const char* value;
    const char* pattern;
    bool like;
  } cases[] = {
      {"smith", "smyth", true},  {"Smith", "SMYTH", true},   {"smith", "jones", false}, {"smith", "amith", false},
      {"s", "smith", true},      {"sam", "sxxxxxxxxx", false}, {"abcde", "aebcd", false}, {"smith", "smith", true},
      {"", "smith", false},      {"smith", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(query::qbe_like_match(c.value, c.pattern), c.like) << c.value << " " << c.pattern;
  // Through the opcodes: a blank side is false, NOT LIKE negates.
  query::QueryResult r;
  // The value is pushed first and the pattern second; 39 is LIKE and 3A its negation, run on the
  // same pair.
  EXPECT_EQ(run_code({0x01, 0x05, 's', 'm', 'i', 't', 'h', 0x01, 0x05, 's', 'm', 'y', 't', 'h', 0x39, 0xFF}, &r), 24);
  EXPECT_EQ(truth(r), 1);
  EXPECT_EQ(run_code({0x01, 0x05, 's', 'm', 'i', 't', 'h', 0x01, 0x05, 's', 'm', 'y', 't', 'h', 0x3A, 0xFF}, &r), 24);
  EXPECT_EQ(truth(r), 0);
  EXPECT_EQ(run_code({0x65, 0x01, 0x01, 's', 0x39, 0xFF}, &r), 24);
  EXPECT_EQ(truth(r), 0);
}

// An empty field is neither greater nor less than a constant, yet >= and <= both hold, even
// against "abc" where = does not. So >= cannot be computed as "greater or equal" from the other
// two results.
TEST_F(EvalTest, EmptyTextComparesByTheirRules) {
  // The second constant is four zero bytes, the form of an empty text in a field of width 4.
  const uint8_t abc[4] = {'a', 'b', 'c', 0}, none[4] = {};
  const struct {
    const char* field;
    const uint8_t* constant;
    bool greater, less, ge, le, eq, ne;
  } cases[] = {
      {"", abc, false, false, true, true, false, true},
      {"", none, false, false, true, true, true, false},
      {"abd", abc, true, false, true, false, false, true},
      {"abc", abc, false, false, true, true, true, false},
      {"ab", abc, false, true, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Padded with zeros to the full width, as a record holds it.
    uint8_t field[4] = {};
    std::memcpy(field, c.field, std::strlen(c.field));
    const query::QueryCurrentValue v{field, 4, -1, kA};
    // The order must follow the token codes, which run from 105 for > through <, >=, <= and = to
    // 110 for <>, because k is added to the first of them below.
    const bool want[] = {c.greater, c.less, c.ge, c.le, c.eq, c.ne};
    for (int k = 0; k < 6; ++k) {
      // Adding kFastText to the token gives the text compare. For k = 4 this is the equality, 109,
      // whose text form is the 79 that the generator writes for a City condition.
      std::vector<uint8_t> code = {uint8_t(query::kTokGreater + k + query::kFastText), 4};
      code.insert(code.end(), c.constant, c.constant + 4);
      code.push_back(0xFF);
      query::QueryResult r;
      ASSERT_EQ(run_code(code, &r, v), 24);
      EXPECT_EQ(truth(r), want[k] ? 1 : 0) << "kind " << k;
    }
  }
}

// The current field, Score holding 5, is the left side and the element the right. So an element of
// 4 makes > true, -7 makes < false and 5.5 makes < true, although the short, the currency and the
// number are stored differently.
TEST_F(EvalTest, ElementFieldsCompareAcrossNumericTypes) {
  query::QueryContext& run = query::query_state().run;
  run.elements.assign(2, query::ExampleElement{});
  // The count is kept apart from the vector, so both have to be set when elements are made by
  // hand.
  run.element_count = 2;
  run.elements[0].bound_table = 2;
  run.elements[0].bound_field = kQty;  // S
  run.elements[0].type = kS;
  run.elements[1].bound_table = 2;
  run.elements[1].bound_field = kAmount;  // $
  run.elements[1].type = kCur;
  uint8_t score[8];
  storage::store_double(5, score);
  const query::QueryCurrentValue v{score, 8, -1, kN};
  const struct {
    int element;
    void (*set)();
    int op;
    int16_t want;
  } cases[] = {
      {0, [] { put_short(2, kQty, 5); }, query::kTokEqual, 1},
      {0, [] { put_short(2, kQty, 6); }, query::kTokEqual, 0},
      {0, [] { put_short(2, kQty, 4); }, query::kTokGreater, 1},
      {0, [] { put_short(2, kQty, -7); }, query::kTokLess, 0},
      {1, [] { put_double(2, kAmount, 5); }, query::kTokEqual, 1},
      {1, [] { put_double(2, kAmount, 5.5); }, query::kTokLess, 1},
  };
  for (const auto& c : cases) {
    c.set();
    query::QueryResult r;
    // The operand is the element's index in two bytes, low byte first, so no constant or width
    // follows the opcode.
    ASSERT_EQ(run_code({uint8_t(c.op + query::kFastElement), uint8_t(c.element), 0x00, 0xFF}, &r, v), 24);
    EXPECT_EQ(truth(r), c.want) << c.element << " " << c.op;
  }
  // An element's value pushed from its table's current record.
  put_short(2, kQty, 12);
  query::QueryResult r;
  EXPECT_EQ(run_code({0x07, 0x00, 0x00, 0xFF}, &r), 3);
  EXPECT_EQ(truth(r), 12);
  // During a join an element bound to the other table is blank.
  query::query_state().eval.join_running = true;
  query::query_state().eval.join_left_table = 1;
  // The record of table 2 still holds 12, so a blank here shows that the join's tables decide and
  // not the record. The type stays that of the element, a short.
  EXPECT_EQ(run_code({0x07, 0x00, 0x00, 0xFF}, &r), 3);
  EXPECT_TRUE(query::query_state().eval_blank);
}

// The error belongs to the field that uses the element, not to Born, which gave it its type.
TEST_F(EvalTest, ElementBoundInADateFieldUsedInANumberFieldIsError37) {
  const Outcome o = compile({{1, {at(kBorn + 1, "_d", kMarkCheck), at(kScore + 1, "> _d")}}});
  EXPECT_FALSE(o.compiled);
  EXPECT_EQ(o.error.message, 37);
  EXPECT_EQ(o.error.field, kScore + 1);
}

// Builds by hand what a grouping run would leave: a row whose Age field points at a block of
// accumulators. The summary opcodes find the block through the context's step row and field, so
// on_field must name the same row 0 and field.
TEST_F(EvalTest, SummariesReadTheAccumulators) {
  query::QueryContext& run = query::query_state().run;
  run.rows.assign(1, query::QueryRow{});
  run.rows[0].table = 1;
  // Nine fields, so that the column number of Age can index the vector directly.
  run.rows[0].fields.assign(9, query::QueryField{});
  run.rows[0].fields[kAge].field = kAge;
  run.rows[0].fields[kAge].accumulator = 0;
  // A block of zeros means that no value has been counted yet.
  run.accumulators.assign(query::kAccumulatorBytes, 0);
  on_field(1, kAge);
  query::QueryResult r;
  // Nothing counted: COUNT is 0, SUM is blank.
  EXPECT_EQ(run_code({0x1B, 0xFF}, &r), 6);
  double d;
  std::memcpy(&d, r.bytes, 8);
  // A zero count is a real number and must not be flagged as blank, unlike the sum of nothing
  // tested next.
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(query::query_state().eval_blank);
  run_code({0x21, 0xFF}, &r);
  EXPECT_TRUE(query::query_state().eval_blank);
  // Counts 2 distinct of 3; sum of all 4; maximum 3 (a short).
  uint8_t* acc = run.accumulators.data();
  const int32_t distinct = 2, all = 3;
  const double sum = 4;
  const int16_t max = 3;
  // The offsets are the block's layout: distinct count at 0, count of all at 4, sum at 16, maximum
  // at 40, and at 552 the mark that the values differ. A change to that layout has to be made here
  // too.
  std::memcpy(acc, &distinct, 4);
  std::memcpy(acc + 4, &all, 4);
  std::memcpy(acc + 16, &sum, 8);
  std::memcpy(acc + 40, &max, 2);
  EXPECT_EQ(run_code({0x1B, 0xFF}, &r), 6);
  std::memcpy(&d, r.bytes, 8);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(run_code({0x1C, 0xFF}, &r), 6);
  std::memcpy(&d, r.bytes, 8);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(run_code({0x21, 0xFF}, &r), 6);
  std::memcpy(&d, r.bytes, 8);
  EXPECT_EQ(d, 4);
  // The maximum keeps the type of its field, so Age gives a short, while counts and sums come back
  // as numbers.
  EXPECT_EQ(run_code({0x1D, 0xFF}, &r), 3);
  EXPECT_EQ(truth(r), 3);
  // Values that differ in the group: ONLY's count pushes 0.
  acc[552] = 1;
  EXPECT_EQ(run_code({0x23, 0xFF}, &r), 3);
  EXPECT_EQ(truth(r), 0);
}

// A set opcode takes an element index pushed by 64 and leaves the answer to the grouping step's
// callback. Until that is set the run must fail with an internal error instead of giving a truth.
TEST_F(EvalTest, SetOpcodesNeedTheGroupingStep) {
  query::QueryContext& run = query::query_state().run;
  run.elements.assign(1, query::ExampleElement{});
  run.element_count = 1;
  run.elements[0].bound_table = 2;
  run.elements[0].bound_field = kQty;
  query::QueryResult r;
  EXPECT_EQ(run_code({0x64, 0x00, 0x00, 0x3E, 0xFF}, &r), query::kResultFailed);
  EXPECT_FALSE(qlog().internal.empty());
  // Static because the callback is a lambda without captures, as a plain function pointer
  // requires, and such a lambda can still reach a static variable.
  static int last_op = 0;
  static const query::QueryGroupOps group = {[](int16_t table, int column, int op) {
    last_op = op;
    // Answers 1 only for the binding of element 0, so the test also shows that the index was
    // turned into its table and column, and that opcode 52 arrives as kTokNotNo.
    return table == 2 && column == kQty && op == query::kTokNotNo ? 1 : 0;
  }};
  query::query_state().group = &group;
  EXPECT_EQ(run_code({0x64, 0x00, 0x00, 0x52, 0xFF}, &r), 24);
  EXPECT_EQ(truth(r), 1);
  EXPECT_EQ(last_op, query::kTokNotNo);
  // A set opcode whose operand is not a short is internal error 32207.
  qlog().internal.clear();
  EXPECT_EQ(run_code({0x01, 0x01, 'x', 0x3E, 0xFF}, &r), query::kResultFailed);
  EXPECT_EQ(qlog().internal, std::vector<int>{32207});
}

// The result type depends on both sides and the operator: two dates subtract to a number but do
// not add, a date plus a short is a date, and a text plus a number is a memo. Products of two
// types take the wider one, as short times currency gives currency. A blank operand is refused.
TEST_F(EvalTest, CalcTypesFollowTheTable) {
  // Elements bound in Cust: _a Name (A), _d Born, _s Age, _c Salary, _n Score, _l Stamp (long).
  const struct {
    const char* calc;
    int type;  // 0: error 37
  } cases[] = {
      {"calc _d - _d", kN}, {"calc _d + _s", kD},  {"calc _a + _n", kM}, {"calc _s * _c", kCur},
      {"calc _s + _s", kS}, {"calc _l * _s", kN},  {"calc _a + _a", kA}, {"calc _d + _d", 0},
      {"calc _n - _d", 0},  {"calc _s + blank", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calc);
    const Outcome o = compile({{1,
                                {at(kName + 1, "_a"), at(kBorn + 1, "_d"), at(kAge + 1, "_s"), at(kSalary + 1, "_c"),
                                 at(kScore + 1, "_n"), at(kStamp + 1, "_l"), at(kCity + 1, c.calc)}}});
    if (c.type == 0) {
      EXPECT_FALSE(o.compiled);
      EXPECT_EQ(o.error.message, 37);
      // A refused calc has no expression in the arena to read.
      continue;
    }
    ASSERT_TRUE(o.compiled) << o.error.message;
    query::CalcExpression e;
    std::memcpy(&e, run().arena.data() + field(0, kCity).calcs, sizeof e);
    EXPECT_EQ(e.type, c.type);
    // Two texts of 20 characters add up to 40. The width comes from the result's type and
    // operands, not from City, where the calc happens to stand.
    EXPECT_EQ(e.width, c.type == kD ? 4 : c.type == kS ? 2 : c.type == kA ? 40 : c.type == kM ? 28 : 8);
  }
}

// A name is built from the expression, with each element replaced by the name of its field. A
// summary gets parentheses only inside a larger expression, leading blanks of a text are dropped,
// and a name after "as" wins. The last case shows the limit: four times "Age + " is 24 characters,
// and one more letter makes 25.
TEST_F(EvalTest, CalcsGetDefaultNames) {
  const struct {
    const char* calc;
    const char* name;
  } cases[] = {
      {"calc _s * 2", "Age * 2"},
      {"calc _s + 10", "Age + 10"},
      {"calc 12.5", "12.5"},
      {"calc _n + 0.25", "Score + 0.25"},
      {"calc 1000000.5 * _n", "1000000.5 * Score"},
      {"calc sum _s", "Sum of Age"},
      {"calc sum _s + 1", "(Sum of Age) + 1"},
      {"calc \"  hello\"", "hello"},
      {"calc _s * 2 as Twice", "Twice"},
      {"calc _s + _s + _s + _s + _s + _s", "Age + Age + Age + Age + A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calc);
    const Outcome o =
        compile({{1, {at(kAge + 1, "_s"), at(kScore + 1, "_n"), at(kCity + 1, c.calc)}}});
    ASSERT_TRUE(o.compiled) << o.error.message;
    query::CalcExpression e;
    std::memcpy(&e, run().arena.data() + field(0, kCity).calcs, sizeof e);
    EXPECT_EQ(pool_text(e.name), c.name);
  }
}

// Thirteen texts of 20 characters would need 260, so the width is held at 255 and the type stays A
// instead of turning into a memo.
TEST_F(EvalTest, TextCalcWidthsStopAt255) {
  std::string calc = "calc _a";
  for (int i = 0; i < 12; ++i) calc += " + _a";  // 13 x 20 characters
  const Outcome o = compile({{1, {at(kName + 1, "_a"), at(kCity + 1, calc)}}});
  ASSERT_TRUE(o.compiled) << o.error.message;
  query::CalcExpression e;
  std::memcpy(&e, run().arena.data() + field(0, kCity).calcs, sizeof e);
  EXPECT_EQ(e.type, kA);
  EXPECT_EQ(e.width, 255);
}

// Once a lookup has bound _x to the field's own value, testing that equality again adds nothing.
// Only the terms of the given element go; the range test beside it must survive.
TEST_F(EvalTest, BindingDropsTheElementsEqualityAndKeepsTheRest) {
  ASSERT_TRUE(compile({{1, {at(1, "", kMarkCheck), at(kAge + 1, "_x, > 5")}}}).compiled);
  const int x = 0;
  // Row, field from 0 and element. The call writes new code, so the condition has to be read from
  // the field again afterwards.
  query::qbe_drop_binding_terms(0, kAge, x);
  EXPECT_EQ(code_at(field(0, kAge).condition_code), "6F 02 80 05 FF");
  on_field(1, kAge);
  put_short(1, kAge, 6);
  EXPECT_EQ(query::eval_query_condition(field(0, kAge).condition_code), 1);
  put_short(1, kAge, 5);
  EXPECT_EQ(query::eval_query_condition(field(0, kAge).condition_code), 0);
}

// "> _y" cannot be tested while only the Cust record is at hand. Deferring takes the code out of
// the field and marks it pending; regenerating after the join must clear the mark and bring back
// the same bytes, 7B for > against an element and 00 00 for its index.
TEST_F(EvalTest, ATermOnAnotherImagesElementWaitsForTheJoin) {
  ASSERT_TRUE(compile({{1, {at(1, "", kMarkCheck), at(kAge + 1, "> _y")}}, {2, {at(kQty + 1, "_y")}}}).compiled);
  const std::string joined = "7B 00 00 FF";
  EXPECT_EQ(code_at(field(0, kAge).condition_code), joined);
  query::qbe_defer_element_terms(0, kAge, 0);
  EXPECT_TRUE(field(0, kAge).flags & query::kFieldPending);
  EXPECT_EQ(field(0, kAge).condition_code, query::kNoCode);
  query::qbe_regenerate_after_join(0);
  EXPECT_FALSE(field(0, kAge).flags & query::kFieldPending);
  EXPECT_EQ(code_at(field(0, kAge).condition_code), joined);
  // Tested on the joined record: Age 7 against Qty 5.
  query::query_state().run.elements[0].bound_table = 2;
  put_short(2, kQty, 5);
  put_short(1, kAge, 7);
  on_field(1, kAge);
  EXPECT_EQ(query::eval_query_condition(field(0, kAge).condition_code), 1);
  // Equal values must fail, since the term is a strict >.
  put_short(1, kAge, 5);
  EXPECT_EQ(query::eval_query_condition(field(0, kAge).condition_code), 0);
}

// Before a record is changed, the element in the expression is replaced by the constant from the
// current record of table 2. Three passes show that each one starts from the element again and not
// from the constant left by the pass before.
TEST_F(EvalTest, SubstitutionPutsEachRecordsValueIntoChangeto) {
  ASSERT_TRUE(compile({{1, {at(kName + 1, "smith"), at(kAge + 1, "changeto _y + 1")}}, {2, {at(kQty + 1, "_y")}}})
                  .compiled);
  // Taken before the first pass; the check at the end allows 16 bytes over all three records
  // together, not for each.
  const int32_t arena_before = run().arena_used;
  for (int16_t qty : {1, 2, 3}) {
    put_short(2, kQty, qty);
    EXPECT_EQ(query::qbe_substitute_values(0, kAge, 2, 1), 1);
    // For qty 2 this is 03 02 00 03 01 00 31 FF: push 2, push 1, add, end.
    const std::string expect =
        "03 " + hex(reinterpret_cast<const uint8_t*>(&qty), 2) + " 03 01 00 31 FF";
    EXPECT_EQ(code_at(field(0, kAge).changeto_code), expect);
    query::QueryResult r;
    on_field(1, kAge);
    EXPECT_EQ(query::eval_query_value(field(0, kAge).changeto_code, kS, &r), 0);
    EXPECT_EQ(truth(r), qty + 1);
  }
  // The code is rewritten in its own place: the arena does not grow.
  EXPECT_LE(run().arena_used, arena_before + 16);
}

// An index search needs one value and the way to compare it, taken from the condition's node and
// not its code. "sm.." gives the fixed start "sm" with a match; for Age the range is passed over
// and the equality 2 + 5 gives 7.
TEST_F(EvalTest, SearchValuesComeFromTheFieldsCondition) {
  ASSERT_TRUE(compile({{1, {at(1, "sm..", kMarkCheck), at(kAge + 1, "> 3, 2 + 5")}}}).compiled);
  query::QueryResult r;
  EXPECT_EQ(query::eval_query_key(field(0, kName).condition_node, kA, &r), query::kTokMatch);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes), size_t(r.length)), "sm");
  EXPECT_EQ(query::eval_query_key(field(0, kAge).condition_node, kS, &r), query::kTokEqual);
  uint8_t seven[2];
  storage::store_short(7, seven);
  // The key comes back in the stored form of the field, unlike the host form that eval_query_value
  // delivers.
  EXPECT_EQ(hex(r.bytes, size_t(r.length)), hex(seven, 2));
}

// The third member marks a count. With one in the answer an empty input still gives a record, the
// other field blank and the count 0; with a sum alone there is no record.
TEST_F(EvalTest, AnEmptySummaryAnswersOneRecordOnlyForCount) {
  const query::AnswerFieldShape with_count[] = {{kA, 4, false}, {kN, 8, true}};
  // Left unfilled on purpose of the check: all 12 bytes, 4 for the text and 8 for the count, have
  // to be written by the call.
  uint8_t rec[12];
  ASSERT_EQ(query::qbe_empty_answer_record(with_count, 2, rec, sizeof rec), 1);
  uint8_t zero[8];
  storage::store_double(0, zero);
  EXPECT_EQ(hex(rec, 12), "00 00 00 00 " + hex(zero, 8));
  const query::AnswerFieldShape sum_only[] = {{kN, 8, false}};
  EXPECT_EQ(query::qbe_empty_answer_record(sum_only, 1, rec, sizeof rec), 0);
}

}  // namespace
}  // namespace query_test
