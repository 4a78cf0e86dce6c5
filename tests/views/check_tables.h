// tests/views/check_tables.h: tables on disk for the validity checks and
// the query speed-up, on the headless desktop (the built DUVUVAV.CNF and
// the app/ wiring), with the storage engine set up as start-up sets it up.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/memory.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "views/views_state.h"

namespace check_tables {

constexpr uint8_t kA = 1, kD = 2, kS = 3, kL = 4, kN = 6, kM = 12;

class TablesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.path() / "private");
    ASSERT_EQ(storage::set_up_directories(dir.str(), (dir.path() / "private").string()), 0);
    storage::logical_files_init(0);
    storage::storage_setup(storage::StorageSetup{});
    storage::open_tables_init(0);
    sys::block_cache_setup();
    storage::block_cache_setup(0);
  }
  std::string path(const char* name) const { return (dir.path() / name).string(); }
  void create(const char* name, const storage::NewTable& spec) {
    ASSERT_TRUE(storage::table_create(path(name), spec).ok()) << name;
  }
  int16_t open(const char* name) {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(path(name), &t), storage::kOpenOk) << name;
    return t;
  }
  // A record of t from the values of its fields (texts for A, stored bytes
  // for the others, empty: blank).
  static std::vector<uint8_t> record(int16_t t, const std::vector<std::vector<uint8_t>>& values) {
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    std::vector<uint8_t> r(storage::table_record_size(t), 0);
    for (size_t i = 0; i < values.size() && i < e->fields.size(); ++i)
      if (!values[i].empty())
        std::memcpy(r.data() + e->fields[i].offset, values[i].data(), std::min(values[i].size(), size_t(e->fields[i].width)));
    return r;
  }
  static std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }
  static std::vector<uint8_t> short_value(int16_t v) {
    uint8_t b[2];
    storage::store_short(v, b);
    return {b[0], b[1]};
  }
  bool has_message(int n) const {
    for (const test_support::CapturedMessage& m : h.messages())
      if (m.number == n) return true;
    return false;
  }
  bool has_text(const std::string& s) const {
    for (const std::string& t : h.shown_texts())
      if (t == s) return true;
    return false;
  }
  int count_text(const std::string& s) const {
    int n = 0;
    for (const std::string& t : h.shown_texts()) n += t == s ? 1 : 0;
    return n;
  }

  // Tests before may have left the process in a directory since removed;
  // the change back at the end needs one that exists.
  static bool leave_removed_directory() {
    std::error_code ec;
    (void)std::filesystem::current_path(ec);
    if (ec) std::filesystem::current_path(std::filesystem::temp_directory_path());
    return true;
  }

  // The harness leaves the views' state as the test before left it; its
  // wiring then fills the hooks again.
  bool views_fresh = (views::views_reset_for_tests(), true);
  test_support::DesktopHarness h;
  test_support::TempDir dir;
  bool cwd_exists = leave_removed_directory();
  test_support::ChangeDir cd{dir.path()};
};

}  // namespace check_tables
