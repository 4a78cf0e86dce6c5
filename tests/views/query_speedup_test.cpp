// tests/views/query_speedup_test.cpp: the query speed-up on a hand-built
// query step over tables on disk: which rows get an index, on which field,
// what the message line says, and that the indexes pass the table check.
#include "views/query_speedup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_check.h"
#include "tests/views/check_tables.h"
#include "views/views_state.h"

namespace {

using check_tables::kA;
using check_tables::kS;
using views::QueryField;
using views::QueryStep;

constexpr uint16_t kServed = views::kQueryFieldIndexable;
constexpr char kProcessing[] = " Processing Query Speed ... ";
constexpr char kNoSpeedup[] = "No Speedup Possible";

class Speedup : public check_tables::TablesOnDisk {
 protected:
  void SetUp() override {
    TablesOnDisk::SetUp();
    create("PEOPLE.DB", {{{kA, 8, "Name"}, {kA, 10, "City"}, {kS, 2, "Qty"}}, 1});
    t = open("PEOPLE.DB");
    const char* cities[] = {"Oslo", "Lima", "Paris", "Oslo", "Quito"};
    for (int i = 0; i < 5; ++i) {
      const std::string name = "N" + std::to_string(i);
      ASSERT_EQ(storage::keyed_write_record(t, record(t, {text(name.c_str()), text(cities[i]), short_value(int16_t(10 - i))}).data()), 0);
    }
  }
  // A step over PEOPLE whose rows have the served flag on the given places.
  QueryStep step(const std::vector<std::vector<int>>& rows, uint16_t flags = kServed) const {
    QueryStep s;
    s.source_table = t;
    for (const std::vector<int>& places : rows) {
      std::vector<QueryField> row(3);
      for (size_t j = 0; j < row.size(); ++j) row[j].field_number = uint8_t(j);
      for (int p : places) row[size_t(p)].flags = flags;
      s.rows.push_back(row);
    }
    return s;
  }
  std::vector<int> indexed_fields() const {
    std::vector<int> out;
    for (int n = 0; n < storage::index_descriptor_count(t); ++n) out.push_back(storage::index_descriptor_at(t, n)->fields[0]);
    return out;
  }
  void expect_table_passes_check(uint32_t indexes) const {
    storage::TableCheckReport rep;
    const platform::Status s = storage::table_check(t, &rep);
    EXPECT_TRUE(s.ok()) << s.what << " " << rep.detail;
    EXPECT_EQ(rep.indexes, indexes);
  }
  int16_t t = -1;
};

TEST_F(Speedup, RowsGetAnIndexOnTheirFirstServedField) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> rows;
    std::vector<int> want;  // fields indexed, 1-based
    int processing;
  };
  const std::vector<Case> cases = {
      {"two rows on two fields", {{1}, {2}}, {2, 3}, 2},
      {"two served fields in one row", {{1, 2}}, {2}, 1},
      {"a row with nothing served", {{}, {2}}, {3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(storage::delete_all_table_indexes(t), 0);
    const size_t texts = h.shown_texts().size();
    EXPECT_EQ(views::query_speedup(step(c.rows)), 0);
    EXPECT_EQ(indexed_fields(), c.want);
    const std::vector<std::string> shown(h.shown_texts().begin() + long(texts), h.shown_texts().end());
    EXPECT_EQ(shown, std::vector<std::string>(size_t(c.processing), kProcessing));
    expect_table_passes_check(uint32_t(c.want.size()));
  }
}

TEST_F(Speedup, AFieldAnIndexServesAlreadyEndsTheCommand) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> rows;
    uint16_t flags;
  };
  const std::vector<Case> cases = {
      {"only the key field", {{0}}, kServed},
      {"the key field first, a field to index after", {{0}, {1}}, kServed},
      {"no served field", {{}}, kServed},
      {"other serving bits set", {{1}}, kServed | 0x080},
      {"no rows", {}, kServed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t texts = h.shown_texts().size();
    EXPECT_EQ(views::query_speedup(step(c.rows, c.flags)), 0);
    EXPECT_TRUE(indexed_fields().empty());
    const std::vector<std::string> shown(h.shown_texts().begin() + long(texts), h.shown_texts().end());
    EXPECT_EQ(shown, std::vector<std::string>{kNoSpeedup});
  }
  expect_table_passes_check(0);
}

TEST_F(Speedup, FlagBitsOutsideTheServingOnesDoNotMatter) {
  EXPECT_EQ(views::query_speedup(step({{1}}, kServed | 0x1C00)), 0);
  EXPECT_EQ(indexed_fields(), std::vector<int>{2});
}

TEST_F(Speedup, MaintainedIndexesFollowTheSettingAndServeTheNextRun) {
  views::views_state().maintained_index_setting = 1;
  EXPECT_EQ(views::query_speedup(step({{1}})), 0);
  ASSERT_EQ(indexed_fields(), std::vector<int>{2});
  EXPECT_EQ(storage::index_descriptor_at(t, 0)->maintained, 1);
  EXPECT_EQ(views::field_has_index(t, 1), 1);
  // City now has its index: the whole command stops there, Qty included.
  EXPECT_EQ(views::query_speedup(step({{1}, {2}})), 0);
  EXPECT_EQ(indexed_fields(), std::vector<int>{2});
  EXPECT_EQ(h.shown_texts().back(), kNoSpeedup);
  expect_table_passes_check(1);
  // A record added later is in the maintained index.
  ASSERT_EQ(storage::keyed_write_record(t, record(t, {text("N9"), text("Bern"), short_value(1)}).data()), 0);
  expect_table_passes_check(1);
}

TEST_F(Speedup, TheIndexLandsOnTheFieldOfTheEntrysPlace) {
  QueryStep s = step({{2}});
  s.rows[0][2].field_number = 1;  // a field-number byte that disagrees with the place
  EXPECT_EQ(views::query_speedup(s), 0);
  EXPECT_EQ(indexed_fields(), std::vector<int>{3});
  EXPECT_EQ(views::field_has_index(t, 0), 1) << "the key field of a keyed table";
  EXPECT_EQ(views::field_has_index(t, 2), 0) << "an index that is not maintained serves no search";
}

}  // namespace
