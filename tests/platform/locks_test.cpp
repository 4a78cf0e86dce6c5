// tests/platform/locks_test.cpp: DOS byte-range locks on open-file-description
// locks, within one process and across two.
#include "platform/locks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/platform_state.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_reset_for_tests();
    name_ = dir_.str() + "/ZOVODODE.LCK";
    int h = dos_create(name_, 0x0180);
    ASSERT_GE(h, 0);
    ASSERT_EQ(dos_close(h), 0);
  }
  int open_rw() { return dos_open(name_, kOpenReadWrite, kShareDenyNone, 0x0180); }
  test_support::TempDir dir_;
  std::string name_;
};

// Runs fn in a child process and answers its exit code; the child reports
// through the code so the parent's gtest state stays its own.
template <class Fn>
int in_child(Fn fn) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

struct RangeCase { const char* name; uint32_t offset; uint32_t length; int want; };
constexpr RangeCase kSecondLocks[] = {
  {"same range",            100, 10, -kDosLockViolation},
  {"overlaps the start",     95, 10, -kDosLockViolation},
  {"overlaps the end",      109,  5, -kDosLockViolation},
  {"inside",                102,  2, -kDosLockViolation},
  {"touches below",          90, 10, 0},
  {"touches above",         110,  4, 0},
  {"far away",             4000,  1, 0},
};

// With 100..110 held through `first`, each row tried through `second`; what
// is granted is given back at once.
void check_second_locks(int first, int second) {
  ASSERT_EQ(lock_range(first, 100, 10), 0);
  for (const auto& c : kSecondLocks) {
    SCOPED_TRACE(c.name);
    int r = lock_range(second, c.offset, c.length);
    EXPECT_EQ(r, c.want);
    if (r == 0) { EXPECT_EQ(unlock_range(second, c.offset, c.length), 0); }
  }
}

TEST_F(LockTest, AnotherOpenInTheSameProcessIsRefused) {
  int a = open_rw(), b = open_rw();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  check_second_locks(a, b);
  EXPECT_EQ(dos_close(a), 0);
  EXPECT_EQ(dos_close(b), 0);
}

TEST_F(LockTest, TheSameHandleCannotLockAnOverlapTwice) {
  int a = open_rw();
  check_second_locks(a, a);
  EXPECT_EQ(lock_count(a), 1);
  EXPECT_EQ(dos_close(a), 0);
  EXPECT_EQ(lock_count(-1), 0);
}

TEST_F(LockTest, UnlockNeedsExactlyALockedRange) {
  int a = open_rw();
  ASSERT_EQ(lock_range(a, 100, 10), 0);
  EXPECT_EQ(unlock_range(a, 100, 9), -kDosLockViolation);
  EXPECT_EQ(unlock_range(a, 101, 9), -kDosLockViolation);
  EXPECT_EQ(unlock_range(a, 0, 4), -kDosLockViolation);
  EXPECT_EQ(unlock_range(a, 100, 10), 0);
  EXPECT_EQ(unlock_range(a, 100, 10), -kDosLockViolation);
  EXPECT_EQ(dos_close(a), 0);
}

TEST_F(LockTest, RefusesBadRequests) {
  int ro = dos_open(name_, 0, kShareDenyNone, 0);
  ASSERT_GE(ro, 0);
  EXPECT_EQ(lock_range(ro, 0, 1), -kDosAccessDenied);
  EXPECT_EQ(lock_range(ro, 0, 0), -kDosInvalidFunction);
  EXPECT_EQ(dos_close(ro), 0);
  EXPECT_EQ(lock_range(ro, 0, 1), -kDosInvalidHandle);
  EXPECT_EQ(lock_range(-1, 0, 1), -kDosInvalidHandle);
}

TEST_F(LockTest, AConflictAcrossProcessesIsError33AndEndsWithTheHolder) {
  int a = open_rw();
  ASSERT_EQ(lock_range(a, 1000, 50), 0);
  // Closing some other descriptor of the file keeps our lock (a classic
  // per-process lock would be gone now).
  int other = open_rw();
  ASSERT_EQ(dos_close(other), 0);
  const std::string name = name_;
  auto try_lock = [name](uint32_t off, uint32_t len) {
    return [name, off, len]() {
      int h = dos_open(name, kOpenReadWrite, kShareDenyNone, 0x0180);
      if (h < 0) return 100;
      int r = lock_range(h, off, len);
      return r == 0 ? 0 : (r == -kDosLockViolation ? 33 : 101);
    };
  };
  EXPECT_EQ(in_child(try_lock(1000, 50)), 33);
  EXPECT_EQ(in_child(try_lock(1049, 1)), 33);
  EXPECT_EQ(in_child(try_lock(1050, 1)), 0);
  ASSERT_EQ(unlock_range(a, 1000, 50), 0);
  EXPECT_EQ(in_child(try_lock(1000, 50)), 0);
  EXPECT_EQ(dos_close(a), 0);
}

TEST_F(LockTest, CountedRetriesWaitForAHolderThatLetsGo) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const std::string name = name_;
  pid_t pid = ::fork();
  if (pid == 0) {
    int h = dos_open(name, kOpenReadWrite, kShareDenyNone, 0x0180);
    int ok = h >= 0 && lock_range(h, 0, 8) == 0;
    char c = ok ? 'L' : 'E';
    (void)!::write(to_parent[1], &c, 1);
    (void)!::read(to_child[0], &c, 1);   // hold until told
    ::usleep(30000);                     // keep holding while the parent retries
    ::_exit(unlock_range(h, 0, 8) == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  int a = open_rw();
  EXPECT_EQ(lock_range_retry(a, 4, 1, 2, kLockRetrySleepMs), -kDosLockViolation);
  ASSERT_EQ(::write(to_child[1], "go", 1), 1);
  // The holder lets go after about 30 ms; 200 tries 5 ms apart outlast it.
  EXPECT_EQ(lock_range_retry(a, 4, 1, 200, kLockRetrySleepMs), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dos_close(a), 0);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

}  // namespace
