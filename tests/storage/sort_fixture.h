// tests/storage/sort_fixture.h: tables for the sort tests in a working
// directory with a private directory beside it, records made from a name,
// a quantity and the record's place, and the order std::stable_sort gives.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "storage/table_sort.h"
#include "tests/storage/record_support.h"
#include "tests/storage/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace storage_test {

// Name A8 at 0, Qty S2 at 8, Seq L4 at 10: 14-byte records, unkeyed.
inline storage::NewTable sort_table_spec() { return {{{1, 8, "Name"}, {3, 2, "Qty"}, {2, 4, "Seq"}}, 0}; }

inline Record sort_record(const std::string& name, int16_t qty, int32_t seq) {
  Record r(14, '\0');
  put_alpha(&r, 0, 8, name);
  put_short(&r, 8, qty);
  put_long(&r, 10, seq);
  return r;
}

inline storage::SortKey key_name(bool desc = false) { return {1, 8, 0, 1, static_cast<uint8_t>(desc), 0}; }
inline storage::SortKey key_qty(bool desc = false) { return {3, 2, 8, 1, static_cast<uint8_t>(desc), 0}; }

class SortTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    work_ = dir_.str() + "/work/";
    priv_ = dir_.str() + "/priv/";
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(priv_);
    ASSERT_EQ(storage::set_up_directories(work_, priv_), 0);
  }
  // A table in the working directory filled with the records, left open.
  int16_t table_with(const char* name, const std::vector<Record>& recs,
                     const storage::NewTable& spec = sort_table_spec()) {
    std::string p = work_ + name;
    EXPECT_TRUE(storage::table_create(p, spec).ok());
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(p, &t), storage::kOpenOk);
    for (const Record& r : recs) EXPECT_EQ(storage::append_record(t, bytes(r)), 0);
    return t;
  }
  int16_t empty_table(const char* name, const storage::NewTable& spec = sort_table_spec()) {
    return table_with(name, {}, spec);
  }
  std::set<std::string> private_files() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(priv_)) out.insert(e.path().filename().string());
    return out;
  }
  // Random records over a few names and quantities, so that keys repeat.
  static std::vector<Record> random_records(size_t n, unsigned seed, int names = 5) {
    std::mt19937 rng(seed);
    std::vector<Record> out;
    for (size_t i = 0; i < n; ++i) {
      std::string name(1, static_cast<char>('a' + rng() % static_cast<unsigned>(names)));
      out.push_back(sort_record(name, static_cast<int16_t>(rng() % 7) - 3, static_cast<int32_t>(i)));
    }
    return out;
  }
  static std::vector<Record> stable_sorted(const storage::SortRequest& rq, std::vector<Record> recs) {
    std::stable_sort(recs.begin(), recs.end(),
                     [&](const Record& a, const Record& b) { return storage::sort_compare(rq, bytes(a), bytes(b)) < 0; });
    return recs;
  }
  test_support::ChangeDir keep_cwd_{std::filesystem::current_path()};
  std::string work_, priv_;
};

}  // namespace storage_test
