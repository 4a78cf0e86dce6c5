// tests/storage/storage_fixture.h: a fresh storage engine over a directory of
// its own for each test, with helpers to read and write files beside it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/platform_state.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "system/system_state.h"
#include "tests/support/temp_dir.h"

namespace storage_test {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Bytes that differ at every offset, so a misplaced copy shows.
inline std::string pattern_bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) { x = x * 1103515245u + 12345u; s[i] = static_cast<char>(x >> 24); }
  return s;
}

// The budget that gives a cache of n pages (0: the cache is off).
inline uint32_t budget_for_pages(int n) { return n <= 0 ? 4096 : static_cast<uint32_t>(n + 1) * 4096u; }

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::storage_reset_for_tests();
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
    platform::platform_state().console_quiet = true;
    storage::logical_files_init(20);
  }
  void TearDown() override {
    storage::storage_reset_for_tests();
    platform::platform_reset_for_tests();
  }
  std::string path(const char* name) const { return dir_.str() + "/" + name; }
  int16_t open(const std::string& name, int flags = 0x0202, int share = 0x40) {
    storage::FileOpenRequest rq;
    if (!storage::file_request(name, flags, 0x0180, share, &rq)) return -1;
    return storage::file_open(rq);
  }
  test_support::TempDir dir_;
};

}  // namespace storage_test
