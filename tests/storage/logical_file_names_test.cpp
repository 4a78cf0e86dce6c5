// tests/storage/logical_file_names_test.cpp: one logical-file entry per file,
// however its name is spelled: relative or absolute, "\" or "/", a drive
// letter, "." and "..", any case of the directories and the file, dots in
// directory names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;
using storage_test::StorageTest;

TEST_F(StorageTest, EverySpellingOfOneFileSharesOneEntryAndItsPages) {
  page_cache_setup(storage_test::budget_for_pages(2));
  std::filesystem::create_directories(dir_.path() / "Data.v1" / "sub.d");
  const std::string file = dir_.str() + "/Data.v1/sub.d/orders.db";
  storage_test::spit(file, "0123456789");
  platform::set_drive_root('E', dir_.str());
  test_support::ChangeDir in(dir_.path() / "Data.v1");
  int16_t first = open(file);
  ASSERT_GT(first, 0);
  ASSERT_EQ(file_write(first, "ab", 2), 2);  // cached, not yet on disk
  const char* spellings[] = {
    "sub.d/orders.db",
    "SUB.D\\ORDERS.DB",
    "./sub.d/../sub.d/Orders.Db",
    "E:\\DATA.V1\\SUB.D\\ORDERS.DB",
    "e:/data.v1/sub.d/orders.db",
  };
  for (const char* s : spellings) {
    SCOPED_TRACE(s);
    EXPECT_EQ(open(s), first);
    EXPECT_EQ(file_find_open(s), first);
    char got[2] = {};
    ASSERT_EQ(file_seek(first, 0, 0), 0);
    ASSERT_EQ(file_read(open(s), got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "ab");  // the one entry's cached bytes
  }
  // A name that differs only past the file-name part's last dot is another file.
  storage_test::spit(dir_.str() + "/Data.v1/sub.d/orders.px", "px");
  int16_t other = open("sub.d/ORDERS.PX");
  ASSERT_GT(other, 0);
  EXPECT_NE(other, first);
  ASSERT_EQ(file_close(first), 0);
  EXPECT_EQ(file_find_open("SUB.D\\ORDERS.DB"), -1);
  EXPECT_EQ(storage_test::slurp(file), "ab23456789");
  ASSERT_EQ(file_close(other), 0);
}

}  // namespace
