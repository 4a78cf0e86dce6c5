// tests/tools/directory_change_test.cpp: directory changes hand the
// directory locks over, and change nothing when they fail.
#include "tools/directory_change.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "system/system_state.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"
#include "tools/tools_state.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChangeDir;
using test_support::TempDir;
using tools::DirectoryRole;

// Both hooks append to this one string, so a comparison checks the order of the calls as well as
// their arguments.
std::string g_locks;
bool g_refuse = false;
const char* role_name(DirectoryRole r) { return r == DirectoryRole::Working ? "w" : "p"; }
// The call is logged before the answer is chosen, so a refused claim shows in the log too.
int claim(std::string_view dir, DirectoryRole r) {
  g_locks += std::string("claim-") + role_name(r) + ":" + std::string(dir) + ";";
  return g_refuse ? -1 : 0;
}
int release(std::string_view dir, DirectoryRole r) {
  g_locks += std::string("release-") + role_name(r) + ":" + std::string(dir) + ";";
  return 0;
}

class DirectoryChange : public test_support::FreshState {
 protected:
  void SetUp() override {
    FreshState::SetUp();
    g_locks.clear();
    g_refuse = false;
    tools::tools_state().lock_ops.release_directory = release;
    tools::tools_state().lock_ops.claim_directory = claim;
    // The names differ in case on purpose: a test asks for "new" and must end up with "New" as it
    // is on disk.
    fs::create_directory(tmp.path() / "old");
    fs::create_directory(tmp.path() / "New");
    // The directory records end in a slash, so the expected names do too.
    old_dir = (tmp.path() / "old").string() + "/";
    new_dir = (tmp.path() / "New").string() + "/";
  }
  static sys::DirectoryRecords& d() { return sys::system_state().startup.dirs; }
  TempDir tmp;
  std::string old_dir, new_dir;
};

TEST_F(DirectoryChange, WorkingDirectoryClaimsTheNewOneThenReleasesTheOld) {
  ChangeDir cd(tmp.path() / "old");
  d().working_dir = old_dir;
  EXPECT_EQ(tools::change_working_directory(tmp.str() + "/new"), 0);  // any case finds it
  // The claim comes first, so the old directory's lock is still held if the new one is refused.
  EXPECT_EQ(g_locks, "claim-w:" + new_dir + ";release-w:" + old_dir + ";");
  EXPECT_EQ(d().working_dir, new_dir);
  EXPECT_EQ(platform::current_directory() + "/", new_dir);
}

TEST_F(DirectoryChange, RefusedClaimChangesNothing) {
  ChangeDir cd(tmp.path() / "old");
  d().working_dir = old_dir;
  g_refuse = true;
  EXPECT_EQ(tools::change_working_directory(new_dir), -1);
  // There is no release in the log: the old lock stays, along with the record and the current
  // directory.
  EXPECT_EQ(g_locks, "claim-w:" + new_dir + ";");
  EXPECT_EQ(d().working_dir, old_dir);
  EXPECT_EQ(platform::current_directory() + "/", old_dir);
}

TEST_F(DirectoryChange, BadTargetsAreRefusedBeforeAnyLock) {
  std::string deep = tmp.str();
  while (deep.size() < 150) deep += "/abcdefghij";
  // The long directory really is made, so its refusal is due to its length of at least 150
  // characters and not to its absence.
  fs::create_directories(deep);
  d().working_dir = old_dir;
  d().private_dir = "/P/";
  for (const std::string& target : {tmp.str() + "/missing", std::string(), deep}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(tools::change_working_directory(target), -1);
    EXPECT_EQ(tools::change_private_directory(target), -1);
  }
  // An empty log shows that all three targets were turned down before either hook was called.
  EXPECT_EQ(g_locks, "");
  EXPECT_EQ(d().working_dir, old_dir);
  EXPECT_EQ(d().private_dir, "/P/");
}

TEST_F(DirectoryChange, PrivateDirectoryHandsOverAndStaysNotCurrent) {
  ChangeDir cd(tmp.path() / "old");
  // The private directory is recorded and locked in upper case, unlike the working directory,
  // which keeps the case found on disk.
  d().private_dir = platform::upper_case(old_dir);
  EXPECT_EQ(tools::change_private_directory(new_dir), 0);
  const std::string want = platform::upper_case(new_dir);
  EXPECT_EQ(g_locks, "claim-p:" + want + ";release-p:" + platform::upper_case(old_dir) + ";");
  EXPECT_EQ(d().private_dir, want);
  EXPECT_EQ(d().private_dir_full, want);
  EXPECT_EQ(platform::current_directory() + "/", old_dir);
}

// The last field is the drive that is current after the call, whether it succeeded or not.
struct DriveCase { const char* name; int drive; int want; int want_current; };
// The order matters, as each row starts from the drive the row before left: the three refused ones
// expect 26 because Z was selected just before them.
constexpr DriveCase kDrives[] = {
  {"A",            1,  0,  1},
  {"Z",            26, 0,  26},
  {"below A",      0,  -1, 26},
  {"past Z",       27, -1, 26},
  {"not ready",    17, -1, 26},  // Q's root is set to a missing directory below
  {"C",            3,  0,  3},
};

TEST_F(DirectoryChange, DosDrivesAreNumberedFromA) {
  platform::set_drive_root('Q', "/no/such/root");
  EXPECT_EQ(tools::current_dos_drive(), 3);
  for (const auto& c : kDrives) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tools::select_dos_drive(c.drive), c.want);
    EXPECT_EQ(tools::current_dos_drive(), c.want_current);
  }
}

}  // namespace
