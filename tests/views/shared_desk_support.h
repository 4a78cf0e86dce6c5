// tests/views/shared_desk_support.h: a desk of table images on a shared
// directory, joined to the network as the program's start-up joins it, for
// the tests where another user's process changes the tables shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/share/directory_locks.h"
#include "storage/share/keyed_add_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/table_open.h"
#include "tests/storage/share_member.h"
#include "tests/views/table_view_support.h"

namespace views_test {

class SharedDesk : public share_test::SharedDirTest {
 protected:
  void SetUp() override {
    SharedDirTest::SetUp();
    const std::string priv = (dir.path() / "mine").string() + "/";
    std::filesystem::create_directories(priv);
    start_storage_and_views(data(), priv);
    namespace share = storage::share;
    share::share_configure(1, sys(), "viewer", storage::open_table_capacity());
    ASSERT_GE(share::netfile_join(), 0);
    share::install_open_table_locks();
    ASSERT_EQ(share::lock_private_directory(priv), 0);
    ASSERT_EQ(share::claim_working_directory(data()), 0);
    share::install_keyed_add_locks();
    share::share_state().clock.sleep_ms = [](int) {};  // a refused lock's retries run out at once
  }
  void TearDown() override { (void)storage::share::net_release_all(); }
};

}  // namespace views_test
