// tests/storage/table_fixture.h: a storage engine with a small open-table
// array and block cache, and helpers that create and patch table files.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "tests/storage/storage_fixture.h"
#include "tests/storage/table_test_support.h"

namespace storage_test {

class TableTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    storage::open_tables_init(8);
    storage::block_cache_setup(4096);  // 13 slots
  }
  // Creates name with the table's files and answers the .DB path.
  std::string make(const char* name, const storage::NewTable& spec = small_keyed_table()) {
    std::string p = path(name);
    EXPECT_TRUE(storage::table_create(p, spec).ok());
    return p;
  }
  // Overwrites bytes of a file at an offset.
  void patch(const std::string& file, size_t offset, const std::vector<uint8_t>& bytes) {
    std::string s = slurp(file);
    if (s.size() < offset + bytes.size()) s.resize(offset + bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) s[offset + i] = static_cast<char>(bytes[i]);
    spit(file, s);
  }
  int open_slots_in_use() const {
    int n = 0;
    for (int i = 0; i < storage::open_table_capacity(); ++i) n += storage::open_table_entry(static_cast<int16_t>(i)) ? 1 : 0;
    return n;
  }
};

}  // namespace storage_test
