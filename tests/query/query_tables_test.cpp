// tests/query/query_tables_test.cpp: the compiler on tables on disk, opened
// as the product opens them, on the headless desktop with the built
// DUVUVAV.CNF: field types, names and indexes come from the open-table
// array, messages go through the system layer, and a compiled row feeds the
// query speed-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_compiler.h"
#include "query/query_eval.h"
#include "query/query_services.h"
#include "storage/memo_file.h"
#include "storage/table_memo.h"
#include "tests/vm/var_test_support.h"
#include "vm/record_field_value.h"
#include "vm/swap_file.h"
#include "vm/value_stack.h"
#include "storage/secondary_index_registry.h"
#include "tests/views/check_tables.h"
#include "views/query_speedup.h"

namespace {

using check_tables::kA;
using check_tables::kD;
using check_tables::kS;

// PEOPLE is keyed on Name and ORDERS has no key. The compiled query lives in global query state,
// so that state is reset before the tables are created and again after the test; otherwise one
// test's query would carry over into the next.
class QueryOnDisk : public check_tables::TablesOnDisk {
 protected:
  void SetUp() override {
    TablesOnDisk::SetUp();
    query::query_reset_for_tests();
    create("PEOPLE.DB", {{{kA, 8, "Name"}, {kA, 10, "City"}, {kS, 2, "Qty"}, {kD, 4, "Born"}}, 1});
    people = open("PEOPLE.DB");
    create("ORDERS.DB", {{{kA, 8, "Who"}, {kS, 2, "Count"}}, 0});
    orders = open("ORDERS.DB");
  }
  void TearDown() override { query::query_reset_for_tests(); }
  // Builds the stream for a query of one row: row count and table number as 16-bit words, low byte
  // first, the entry count, then for each entry its field, column, mark and zero-terminated text.
  // {1, "smith"} takes 5 + 3 + 5 + 1 = 14 bytes. The column repeats the field number, and one mark
  // serves all entries.
  std::vector<uint8_t> request(int16_t table, const std::vector<std::pair<int, std::string>>& entries,
                               uint8_t mark = 0) {
    std::vector<uint8_t> b = {1, 0, uint8_t(table), uint8_t(table >> 8), uint8_t(entries.size())};
    for (const auto& [field, text] : entries) {
      b.insert(b.end(), {uint8_t(field), uint8_t(field), mark});
      b.insert(b.end(), text.begin(), text.end());
      b.push_back(0);
    }
    return b;
  }
  // Leaves the error in the fixture, where the tests read its message number after a result of -1.
  int compile(const std::vector<uint8_t>& r, bool map = false) {
    bool compiled = false;
    return query::qbe_compile_query(r.data(), r.size(), map, &compiled, &error);
  }
  int16_t people = -1, orders = -1;
  query::QueryErrorState error;
};

TEST_F(QueryOnDisk, FieldsComeFromTheOpenTable) {
  ASSERT_EQ(compile(request(people, {{1, "_x!"}, {3, "> 5"}, {4, "1/2/90"}}, 1)), 0) << error.message;
  const query::QueryContext& run = query::query_state().run;
  // The row has a slot for each field of the table, not for each entry: three entries, four slots.
  // Field n is at index n - 1.
  ASSERT_EQ(run.rows[0].fields.size(), 4u);
  const query::ExampleElement& x = run.elements[0];
  EXPECT_EQ(x.type, kA);
  EXPECT_EQ(x.width, 8);
  // The key field serves searches: its occurrence says so.
  const query::QueryLink l = query::link_read(run.element_pool.data(), x.first_link);
  EXPECT_TRUE(l.flags & query::kLinkIndexed);
  const query::QueryNode& born = run.nodes[size_t(run.rows[0].fields[3].condition_node)];
  // The constant takes its kind from the field's type: 1/2/90 in Born is a date, 5 in Qty a short
  // number.
  EXPECT_EQ(run.nodes[size_t(born.second)].kind, query::kTokDate);
  const query::QueryNode& qty = run.nodes[size_t(run.rows[0].fields[2].condition_node)];
  EXPECT_EQ(run.nodes[size_t(qty.second)].kind, query::kTokShort);
}

TEST_F(QueryOnDisk, ErrorsAreShownThroughTheMessageLayer) {
  EXPECT_EQ(compile(request(people, {{3, "abc"}})), -1);
  EXPECT_EQ(error.message, 37);
  EXPECT_TRUE(has_message(37));
  EXPECT_EQ(compile(request(orders, {{2, "5"}}), true), -1);
  EXPECT_EQ(error.message, 52);
  // Message 52 carries the field's name, then the table's name without its extension.
  bool named = false;
  for (const test_support::CapturedMessage& m : h.messages())
    if (m.number == 52) named = m.inserts == std::vector<std::string>{"Count", "ORDERS"};
  EXPECT_TRUE(named);
  // A stream cut short is refused with message 5.
  std::vector<uint8_t> cut = request(people, {{1, "smith"}});
  // Dropping the last byte removes the zero that ends "smith", so the text runs to the end of the
  // stream unterminated.
  cut.pop_back();
  EXPECT_EQ(compile(cut), -1);
  EXPECT_EQ(error.message, 5);
  EXPECT_TRUE(has_message(5));
  EXPECT_EQ(query::qbe_check_field_syntax("5 6", people, 3), 1);
  EXPECT_TRUE(has_message(27));
}

TEST_F(QueryOnDisk, AnEqualityOnAFieldFeedsTheSpeedup) {
  ASSERT_EQ(compile(request(people, {{2, "Oslo"}}, 1)), 0) << error.message;
  views::QueryStep step;
  query::qbe_speedup_step(0, &step);
  ASSERT_EQ(step.rows.size(), 1u);
  EXPECT_EQ(step.source_table, people);
  EXPECT_EQ(step.rows[0][1].flags & views::kQueryFieldServeMask, views::kQueryFieldIndexable);
  // field_number counts from 0, so City is 1 here, while the index descriptor below counts from 1
  // and gives 2.
  EXPECT_EQ(step.rows[0][1].field_number, 1);
  EXPECT_EQ(views::query_speedup(step), 0);
  ASSERT_EQ(storage::index_descriptor_count(people), 1);
  EXPECT_EQ(storage::index_descriptor_at(people, 0)->fields[0], 2);
}

// The first record meets both conditions (Oslo, 9 > 5) and the second neither (Bergen, 3), so each
// condition is seen giving 1 and 0. The evaluator takes its value from eval.table, eval.field and
// the table's current record, so the field must be set before each condition is tested.
TEST_F(QueryOnDisk, ConditionsAreTestedOnTheOpenTablesCurrentRecord) {
  ASSERT_EQ(compile(request(people, {{2, "Oslo"}, {3, "> 5"}}, 1)), 0) << error.message;
  const query::QueryContext& run = query::query_state().run;
  ASSERT_EQ(storage::append_record(people, record(people, {text("ann"), text("Oslo"), short_value(9)}).data()), 0);
  ASSERT_EQ(storage::append_record(people, record(people, {text("bo"), text("Bergen"), short_value(3)}).data()), 0);
  query::QueryEvalContext& c = query::query_state().eval;
  c.table = people;
  ASSERT_EQ(storage::first_record(people), storage::kMoveDone);
  c.field = 1;
  EXPECT_EQ(query::eval_query_condition(run.rows[0].fields[1].condition_code), 1);
  c.field = 2;
  EXPECT_EQ(query::eval_query_condition(run.rows[0].fields[2].condition_code), 1);
  ASSERT_EQ(storage::next_record(people), storage::kMoveDone);
  c.field = 1;
  EXPECT_EQ(query::eval_query_condition(run.rows[0].fields[1].condition_code), 0);
  c.field = 2;
  EXPECT_EQ(query::eval_query_condition(run.rows[0].fields[2].condition_code), 0);
}

// Memo and BLOB values of a table on disk, pushed for the evaluator and the
// interpreter alike.
class MemoValuesOnDisk : public QueryOnDisk {
 protected:
  void SetUp() override {
    QueryOnDisk::SetUp();
    vm_test::fresh_scope();
    // The swap file must exist before values are pushed: a long string is kept there and not in
    // its stack cell.
    ASSERT_EQ(vm::create_swap_file("/p/", "DUV"), 0);
    storage::table_memo_install_hooks();
    create("NOTES.DB", {{{kA, 10, "Id"}, {check_tables::kM, 20, "Memo"}, {13, 12, "Pic"}}, 0});
    notes = open("NOTES.DB");
  }
  void TearDown() override {
    QueryOnDisk::TearDown();
    vm::vm_reset_for_tests();
  }
  // A record whose memo holds the value (in the .MB when past its 10
  // leading bytes).
  void append_with_memo(const std::string& v) {
    std::vector<uint8_t> r = record(notes, {text("n")});
    const storage::FieldDescriptor& d = storage::open_table_entry(notes)->fields[1];
    // The field is 20 bytes: up to 10 leading bytes of the value, then the reference. A value of
    // 10 bytes or fewer lives entirely in the record, and its reference adds just the length.
    std::memcpy(r.data() + d.offset, v.data(), std::min<size_t>(v.size(), 10));
    storage::BlobRef ref{0, uint32_t(v.size()), 0};
    if (v.size() > 10) {
      // The whole value goes to the file, leading bytes included. memo_store fills in ref, so the
      // reference can be encoded only after this.
      ASSERT_TRUE(storage::memo_store(storage::table_memo_file_or_open(notes),
                                      reinterpret_cast<const uint8_t*>(v.data()), uint32_t(v.size()), &ref)
                      .ok());
    }
    storage::blob_ref_encode(ref, r.data() + d.offset + 10);
    ASSERT_EQ(storage::append_record(notes, r.data()), 0);
  }
  // Looks up the record's address on each call, so no pointer is kept across a move to another
  // record. f counts from 0.
  const uint8_t* field_of_current(int f) {
    return storage::refresh_record_pointer(notes) + storage::open_table_entry(notes)->fields[size_t(f)].offset;
  }
  int16_t notes = -1;
};

TEST_F(MemoValuesOnDisk, AConditionSeesTheFirst256CharactersOfAMemo) {
  // The y part starts at 300, so the 256 characters expected are all x and the last 144 of the 400
  // are left out.
  const std::string v = std::string(300, 'x') + std::string(100, 'y');
  append_with_memo(v);
  ASSERT_EQ(storage::first_record(notes), storage::kMoveDone);
  query::QueryEvalContext& c = query::query_state().eval;
  c.table = notes;
  c.field = 1;
  uint8_t buf[257];
  int length = 0;
  EXPECT_EQ(query::qbe_context_field_value(buf, sizeof buf, &length), check_tables::kM);
  EXPECT_EQ(length, 256);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 256), v.substr(0, 256));
  // The field pushed by the evaluator is that start, as text.
  const uint8_t code[] = {0x15, 0xFF};
  query::QueryResult r;
  EXPECT_EQ(query::eval_query_code(code, sizeof code, query::QueryCurrentValue{}, &r), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes), size_t(r.length)), v.substr(0, 256));
}

TEST_F(MemoValuesOnDisk, MemoValuesArePushedWholeAndBlobsByName) {
  const struct {
    std::string value;
    uint16_t type;  // of the pushed cell
  } cases[] = {{"hi", vm::kTypeText}, {std::string(100, 'm'), vm::kTypeText}, {std::string(5000, 'q'), vm::kTypeLongString}};
  // NOTES has no key, so its records stay in the order of cases and the two can be walked
  // together.
  for (const auto& c : cases) append_with_memo(c.value);
  ASSERT_EQ(storage::first_record(notes), storage::kMoveDone);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.size());
    const uint16_t depth = vm::value_depth();
    ASSERT_GE(vm::push_record_field_value(notes, 1, check_tables::kM, field_of_current(1), 20, 1), 0);
    const vm::ValueCell cell = *vm::value_top();
    EXPECT_EQ(cell.type, c.type);
    std::string got;
    if (cell.type == vm::kTypeText) {
      got = vm::cell_text(cell, nullptr);
    } else {
      // A long string's cell holds its place in the swap file at offset 0 and its length at offset
      // 4.
      got.resize(vm::cell_get<uint32_t>(cell, 4));
      ASSERT_EQ(vm::swapfile_read(vm::cell_get<int32_t>(cell, 0), got.data(), uint32_t(got.size())), 0);
    }
    EXPECT_EQ(got, c.value);
    vm::value_drop();
    EXPECT_EQ(vm::value_depth(), depth);
    ASSERT_EQ(vm::push_record_field_value(notes, 2, 13, field_of_current(2), 12, 1) >= 0, true);
    EXPECT_EQ(std::string(vm::cell_text(*vm::value_top(), nullptr)), "Blob");
    vm::value_drop();
    (void)storage::next_record(notes);
  }
}

TEST_F(MemoValuesOnDisk, AMemoLockedByAnotherUserEndsTheQueryWithAMessage) {
  // The value must be longer than 10 bytes to be in the memo file, whose lock is refused below.
  append_with_memo(std::string(300, 'x'));
  ASSERT_EQ(storage::first_record(notes), storage::kMoveDone);
  // Another user holds the value's lock past the lock layer's retries.
  storage::MemoFile* f = storage::table_memo_file_or_open(notes);
  ASSERT_NE(f, nullptr);
  f->shared = true;
  f->dev.lock = [](void*, uint32_t) { return false; };
  // The same refused lock is reported in two ways: the push returns kFieldValueLocked, while the
  // query's read throws QueryAbort with message 348 already in run.error.
  EXPECT_EQ(vm::push_record_field_value(notes, 1, check_tables::kM, field_of_current(1), 20, 1), vm::kFieldValueLocked);
  query::QueryEvalContext& c = query::query_state().eval;
  c.table = notes;
  c.field = 1;
  uint8_t buf[257];
  int length = 0;
  bool ended = false;
  try {
    (void)query::qbe_context_field_value(buf, sizeof buf, &length);
  } catch (const query::QueryAbort&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(query::query_state().run.error.message, 348);
  EXPECT_FALSE(query::query_state().run.error.located);
  EXPECT_TRUE(has_message(348));
}

}  // namespace
