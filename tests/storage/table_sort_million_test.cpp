// tests/storage/table_sort_million_test.cpp: one million records sorted in
// memory and through the work files, each checked against std::stable_sort
// of the same records. The one large case of the sort tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/table_sort.h"
#include "tests/storage/sort_fixture.h"
#include "tests/support/random_seed.h"

namespace {

using namespace storage;
using storage_test::SortTest;

constexpr size_t kRecords = 1000000;
constexpr size_t kSize = 10;  // Name A4, Qty S2, Tag A4: small enough for the whole million to fit in sort memory

TEST_F(SortTest, MillionRecordsInMemoryAndThroughWorkFilesMatchStableSort) {
  const unsigned seed = test_support::test_seed("MillionRecords");
  std::mt19937 rng(seed);
  std::vector<uint8_t> recs(kRecords * kSize);
  for (size_t i = 0; i < kRecords; ++i) {
    uint8_t* r = &recs[i * kSize];
    for (int j = 0; j < 4; ++j) r[j] = static_cast<uint8_t>('a' + rng() % 26);  // many names repeat their first letters
    r[3] = 0;                                                                  // three letters: 17,576 names
    r[4] = static_cast<uint8_t>(0x80 | rng() % 4);
    r[5] = static_cast<uint8_t>(rng());
    for (int j = 0; j < 4; ++j) r[6 + j] = static_cast<uint8_t>(i >> (8 * (3 - j)));  // the place, to see stability
  }
  const NewTable spec{{{1, 4, "Name"}, {3, 2, "Qty"}, {1, 4, "Tag"}}, 0};
  SortRequest rq;
  rq.source = empty_table("BIG.DB", spec);
  for (size_t i = 0; i < kRecords; ++i) ASSERT_EQ(append_record(rq.source, &recs[i * kSize]), 0);
  rq.keys = {{1, 4, 0, 1, 0, 0}, {3, 2, 4, 1, 1, 0}};
  std::vector<size_t> order(kRecords);
  for (size_t i = 0; i < kRecords; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return sort_compare(rq, &recs[a * kSize], &recs[b * kSize]) < 0;
  });
  struct Plan { const char* name; uint32_t memory; bool external; };
  const Plan plans[] = {{"in memory", kSortMemoryDefault, false}, {"through work files", 2000000, true}};
  for (const Plan& p : plans) {
    SCOPED_TRACE(p.name);
    rq.target = empty_table(p.external ? "OUT2.DB" : "OUT1.DB", spec);
    rq.memory_bytes = p.memory;
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    EXPECT_EQ(res.external, p.external);
    ASSERT_EQ(res.written, kRecords);
    size_t i = 0, wrong = 0;
    for (int m = first_record(rq.target); m == 0; m = next_record(rq.target), ++i) {
      const uint8_t* got = refresh_record_pointer(rq.target);
      if (i < kRecords && (!got || !std::equal(got, got + kSize, &recs[order[i] * kSize]))) ++wrong;
    }
    EXPECT_EQ(i, kRecords);
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(private_files().empty());
    release_table(rq.target);
  }
}

}  // namespace
