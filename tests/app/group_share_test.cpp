// tests/app/group_share_test.cpp: two Unix accounts of one group sharing
// tables through the built program, under the common umask 022: the SYSTEM
// and the data directory belong to the group and are group writable and
// setgid, as the README's sharing section asks. Needs root to make the
// accounts and run as them; skipped elsewhere.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGroup = "duvshare";
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// F10, d to the desktop, F10, View, the list, CUSTOMER.
constexpr const char* kViewCustomer = "4400 2064 4400 1C0D 0F09 1C0D";

bool quiet_command(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The group and an account of it, made when missing; false when they cannot be.
bool ensure_account(const std::string& user) {
  if (!::getgrnam(kGroup) && !quiet_command(std::string("groupadd -f ") + kGroup)) return false;
  if (!::getpwnam(user.c_str()) &&
      !quiet_command("useradd -M -N -g " + std::string(kGroup) + " -s /usr/sbin/nologin " + user))
    return false;
  return ::getpwnam(user.c_str()) != nullptr;
}

class GroupShare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !fs::exists(kSetpriv)) GTEST_SKIP() << "needs root and setpriv to run as two accounts";
    for (const char* u : {"duvshare1", "duvshare2"})
      if (!ensure_account(u)) GTEST_SKIP() << "cannot make the account " << u;
    gid_ = ::getgrnam(kGroup)->gr_gid;
    fs::permissions(dir_.path(), fs::perms(0755));
    for (const fs::path& d : {system_dir(), data_dir()}) {
      fs::create_directories(d);
      ASSERT_EQ(::chown(d.c_str(), 0, gid_), 0);
      ASSERT_EQ(::chmod(d.c_str(), 02775), 0);
    }
    // The group's tables, as one of its members left them.
    for (const fs::directory_entry& e : fs::directory_iterator(DUV_DEMO_DIR)) {
      const fs::path to = data_dir() / e.path().filename();
      fs::copy_file(e.path(), to);
      ASSERT_EQ(::chown(to.c_str(), 0, gid_), 0);
      ASSERT_EQ(::chmod(to.c_str(), 0664), 0);
    }
    fs::copy_file(DUV_CNF_PATH, data_dir() / "DUVUVAV.CNF");
  }
  fs::path system_dir() const { return dir_.path() / "system"; }
  fs::path data_dir() const { return dir_.path() / "data"; }

  // The program as the account, in the data directory, with these keys.
  test_support::RunResult run_as(const std::string& user, const std::string& keys) {
    const fs::path priv = dir_.path() / ("private-" + user);
    fs::create_directories(priv);
    const passwd* pw = ::getpwnam(user.c_str());
    EXPECT_EQ(::chown(priv.c_str(), pw->pw_uid, gid_), 0);
    test_support::RunRequest r;
    r.program = kSetpriv;
    r.argv = {kSetpriv, "--reuid=" + user, "--regid=" + std::string(kGroup), "--init-groups", DUV_PROGRAM_PATH};
    r.env = {"DUVUVAVSYSTEM=" + system_dir().string(), "DUVUVAVPRIVATE=" + priv.string(), "DUVUVAVNETCODE=1",
             "DUVSCREEN=headless", "DUVKEYS=" + keys, "HOME=" + dir_.str(), "PATH=/usr/bin:/bin"};
    r.cwd = data_dir().string();
    r.timeout_ms = 60000;
    const mode_t old = ::umask(022);
    test_support::RunResult result = test_support::run_program(r);
    ::umask(old);
    return result;
  }

  test_support::TempDir dir_;
  gid_t gid_ = 0;
};

TEST_F(GroupShare, TwoAccountsOfOneGroupShareTheTablesUnderTheCommonUmask) {
  for (const char* user : {"duvshare1", "duvshare2", "duvshare1"}) {
    SCOPED_TRACE(user);
    const test_support::RunResult r = run_as(user, kViewCustomer);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No more input"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
  }
  struct stat st;
  ASSERT_EQ(::stat((system_dir() / "ZOVODODE.NET").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getpwnam("duvshare1")->pw_uid);
  EXPECT_EQ(st.st_gid, gid_);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

}  // namespace
