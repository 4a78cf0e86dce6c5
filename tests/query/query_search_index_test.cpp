// tests/query/query_search_index_test.cpp: the index that serves a list of
// field values, on tables on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "query/query_search_index.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "tests/views/check_tables.h"

namespace {

using check_tables::kA;

// The tables are real files, and the value list is reordered in place; order() shows the result as
// digits.
class SearchIndex : public check_tables::TablesOnDisk {
 protected:
  // Names run F1, F2 and so on; the first `keys` fields form the key, and 0 gives an unkeyed
  // table.
  int16_t table(const char* name, int fields, int keys) {
    storage::NewTable t;
    for (int i = 0; i < fields; ++i) t.fields.push_back({kA, 6, "F" + std::to_string(i + 1)});
    t.key_fields = keys;
    create(name, t);
    return open(name);
  }
  void index(int16_t t, std::vector<uint8_t> fields, const char* label) {
    storage::NewIndex ix;
    ix.fields = std::move(fields);
    ix.label = label;
    int16_t x = -1, y = -1;
    ASSERT_EQ(storage::build_secondary_index(t, ix, false, &x, &y), storage::kBuildDone) << label;
  }
  // The values are all alike, so only the field numbers can decide the choice.
  static std::vector<query::FieldValue> values(std::initializer_list<uint8_t> fields) {
    std::vector<query::FieldValue> v;
    for (uint8_t f : fields) v.push_back({f, {'x'}});
    return v;
  }
  static std::string order(const std::vector<query::FieldValue>& v) {
    std::string s;
    for (const query::FieldValue& x : v) s += std::to_string(x.field);
    return s;
  }
};

TEST_F(SearchIndex, TheKeyedPrefixOrTheLongestSecondaryIndexServes) {
  const int16_t keyed = table("K.DB", 4, 2);
  std::vector<query::FieldValue> v = values({1, 3, 2});
  // Both key fields have a value, so two values are served and put in key order: 1, 3, 2 becomes
  // 1, 2, 3.
  EXPECT_EQ(query::choose_value_index(keyed, &v), 2);
  EXPECT_EQ(order(v), "123");
  v = values({1, 3});
  // Field 2 has no value, so the key prefix stops after field 1.
  EXPECT_EQ(query::choose_value_index(keyed, &v), 1);

  const int16_t plain = table("P.DB", 4, 0);
  index(plain, {3}, "Third");
  index(plain, {2, 3}, "Pair");
  v = values({3, 2});
  // Third would serve one value and Pair serves two, with field 2 moved to the front.
  EXPECT_EQ(query::choose_value_index(plain, &v), 2);
  EXPECT_EQ(order(v), "23");
  // A tie goes to the first index of the chain.
  v = values({3, 4});
  index(plain, {4}, "Fourth");
  // Third and Fourth serve one value each; the order 34 shows that Third was taken.
  EXPECT_EQ(query::choose_value_index(plain, &v), 1);
  EXPECT_EQ(order(v), "34");
  v = values({1});
  EXPECT_EQ(query::choose_value_index(plain, &v), 0);
}

}  // namespace
