// tests/storage/share_open_test.cpp: opening tables on a network session:
// the open-table array's lock hooks place and give back the 'w' lock and
// keep the lock slot with the opened table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace share = storage::share;

// Prepares a network session inside the test's own process but does not join it. The lock hooks
// are absent until a test calls netfile_join, which is the whole difference between the two tests
// below.
class ShareOpen : public storage_test::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Both directories are made before the configuration names them.
    fs::create_directories(sys_dir());
    fs::create_directories(priv_dir());
    share::share_configure(1, sys_dir(), "TESTER", 8);
    storage::storage_state().dirs.private_dir = priv_dir();
  }
  std::string sys_dir() const { return path("sys") + "/"; }
  std::string priv_dir() const { return path("priv") + "/"; }
};

TEST_F(ShareOpen, OpeningInASharedDirectoryKeepsItsSlotAndLeavesNoLock) {
  std::string db = make("T.DB");
  ASSERT_EQ(share::netfile_join(), 1);
  ASSERT_NE(storage::storage_state().tables.hooks.open_lock, nullptr);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
  int slot = share::find_table_lock_slot(db);
  ASSERT_GE(slot, 0);
  // The slot keeps its lock file open even though no lock is left in it.
  EXPECT_GE(share::share_state().slots[static_cast<size_t>(slot)].lock_file, 0);
  EXPECT_EQ(storage::open_table_entry(t)->lock_slot, slot);
  EXPECT_EQ(share::table_lock_count(slot), 0) << "the 'w' lock lasts only for the open";
  // The lock file appears in the table's own directory and outlives the 'w' lock.
  EXPECT_TRUE(fs::exists(path("ZOVODODE.LCK")));
  storage::release_table(t);
  EXPECT_EQ(share::find_table_lock_slot(db), -1) << "the last release frees the slot";
}

TEST_F(ShareOpen, SingleUserRunsOpenWithoutHooks) {
  std::string db = make("T.DB");
  // SetUp has configured a network, yet without a join the hook stays null, so the open below
  // takes no slot and makes no lock file.
  EXPECT_EQ(storage::storage_state().tables.hooks.open_lock, nullptr);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
  EXPECT_EQ(share::find_table_lock_slot(db), -1);
  EXPECT_FALSE(fs::exists(path("ZOVODODE.LCK")));
  storage::release_table(t);
}

}  // namespace
