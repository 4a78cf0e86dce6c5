// tests/app/shared_desk_support.h: the headless desk joined to a shared
// directory as the program's start-up joins it (the SYSTEM directory
// dir/sys, this user's name, the private and working directories claimed),
// and another user's process set up on the same directory with a private
// directory of its own, dir/other.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/table_open.h"
#include "tests/storage/share_member.h"

namespace app_test {

inline void join_shared_desk(const std::filesystem::path& dir, const std::string& user, share_test::Member* other) {
  namespace share = storage::share;
  const std::string sys_dir = (dir / "sys").string() + "/";
  std::filesystem::create_directories(sys_dir);
  share::share_configure(1, sys_dir, user, storage::open_table_capacity());
  ASSERT_GE(share::netfile_join(), 0);
  share::install_open_table_locks();
  ASSERT_EQ(share::lock_private_directory((dir / "private").string() + "/"), 0);
  ASSERT_EQ(share::claim_working_directory(dir.string() + "/"), 0);
  share::share_state().clock.sleep_ms = [](int) {};  // a refused lock's retries run out at once
  const std::string other_private = (dir / "other").string() + "/";
  std::filesystem::create_directories(other_private);
  ASSERT_GT(other->send("setup " + sys_dir + " " + other_private + " other"), 0);
  ASSERT_EQ(other->send("work " + dir.string() + "/"), 0);
}

}  // namespace app_test
