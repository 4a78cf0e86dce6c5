// tests/query/query_tables_test.cpp: the compiler on tables on disk, opened
// as the product opens them, on the headless desktop with the built
// DUVUVAV.CNF: field types, names and indexes come from the open-table
// array, messages go through the system layer, and a compiled row feeds the
// query speed-up.
#include <gtest/gtest.h>

#include <vector>

#include "query/qbe_token.h"
#include "query/query_compiler.h"
#include "query/query_services.h"
#include "storage/secondary_index_registry.h"
#include "tests/views/check_tables.h"
#include "views/query_speedup.h"

namespace {

using check_tables::kA;
using check_tables::kD;
using check_tables::kS;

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
  ASSERT_EQ(run.rows[0].fields.size(), 4u);
  const query::ExampleElement& x = run.elements[0];
  EXPECT_EQ(x.type, kA);
  EXPECT_EQ(x.width, 8);
  // The key field serves searches: its occurrence says so.
  const query::QueryLink l = query::link_read(run.element_pool.data(), x.first_link);
  EXPECT_TRUE(l.flags & query::kLinkIndexed);
  const query::QueryNode& born = run.nodes[size_t(run.rows[0].fields[3].condition_node)];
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
  bool named = false;
  for (const test_support::CapturedMessage& m : h.messages())
    if (m.number == 52) named = m.inserts == std::vector<std::string>{"Count", "ORDERS"};
  EXPECT_TRUE(named);
  // A stream cut short is refused with message 5.
  std::vector<uint8_t> cut = request(people, {{1, "smith"}});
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
  EXPECT_EQ(step.rows[0][1].field_number, 1);
  EXPECT_EQ(views::query_speedup(step), 0);
  ASSERT_EQ(storage::index_descriptor_count(people), 1);
  EXPECT_EQ(storage::index_descriptor_at(people, 0)->fields[0], 2);
}

}  // namespace
