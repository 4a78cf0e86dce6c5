// tests/storage/memo_share_test.cpp: two processes allocating in one shared
// .MB file under its file lock, each reloading the free-space index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/locks.h"
#include "storage/memo_file.h"
#include "tests/storage/memo_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using storage::BlobRef;
using storage::MemoFile;

// The descriptor rides in the context pointer.
int fd_of(void* c) { return static_cast<int>(reinterpret_cast<intptr_t>(c)); }
// A short read counts as a failure, so a block that lies partly or wholly past the end of the file
// is refused.
bool fd_read(void* c, uint32_t pos, uint8_t* b) {
  return pread(fd_of(c), b, storage::kMemoBlock, pos) == static_cast<ssize_t>(storage::kMemoBlock);
}
bool fd_write(void* c, uint32_t pos, const uint8_t* b) {
  return pwrite(fd_of(c), b, storage::kMemoBlock, pos) == static_cast<ssize_t>(storage::kMemoBlock);
}
bool fd_size(void* c, uint32_t* out) {
  // This moves the descriptor's offset, which does not disturb the block calls: pread and pwrite
  // are given their own positions.
  off_t n = lseek(fd_of(c), 0, SEEK_END);
  *out = static_cast<uint32_t>(n);
  return n >= 0;
}
// Locks the single byte at `off`, retrying while it is held elsewhere; an answer of 0 is taken as
// the lock being held.
bool fd_lock(void* c, uint32_t off) {
  return platform::lock_range_retry(fd_of(c), off, 1, 3001, platform::kLockRetrySleepMs) == 0;
}
void fd_unlock(void* c, uint32_t off) { (void)platform::unlock_range(fd_of(c), off, 1); }

// The caller still owns the descriptor and closes it. The MemoFile is returned by value, so the
// parent and each child work from their own in-memory state.
MemoFile open_shared(int fd) {
  MemoFile f;
  f.dev = storage::MemoDevice{reinterpret_cast<void*>(static_cast<intptr_t>(fd)), fd_read, fd_write, fd_size, fd_lock,
                              fd_unlock};
  // Must be set before memo_file_create or memo_file_open runs on the file, as it is in both
  // callers.
  f.shared = true;
  return f;
}

constexpr uint32_t kValues = 60;
// Mixes long and short values: 5000 bytes for i = 0, 3, 6 and so on, otherwise from 137 (i = 1) up
// to 2283 (i = 59).
uint32_t length_of(uint32_t i) { return i % 3 == 0 ? 5000 : 100 + 37 * i; }

// A child stores its values, freeing every fourth, and writes the live
// references to `out`; exit 0 when every step succeeded. With `copy` each
// value is then copied within the file (the file carrying a block-cache key,
// which a shared file must not use) and the copy kept instead.
int child_run(const std::string& mb, const std::string& out, uint32_t who, bool copy) {
  // The child opens the file itself instead of using the descriptor inherited through fork, so the
  // processes do not share one open file description.
  int fd = open(mb.c_str(), O_RDWR);
  // Each failing step has its own exit code, because a gtest failure recorded in the child would
  // not reach the parent.
  if (fd < 0) return 2;
  MemoFile f = open_shared(fd);
  if (copy) f.cache_file = 1;
  if (!storage::memo_file_open(&f).ok()) return 3;
  FILE* o = std::fopen(out.c_str(), "w");
  if (!o) return 4;
  for (uint32_t i = 0; i < kValues; ++i) {
    // The tag names both child and value: value 5 is 1005 in the first child and 2005 in the
    // second. The parent rebuilds the same tag to check the bytes.
    std::vector<uint8_t> v = memo_test::memo_pattern(length_of(i), who * 1000 + i);
    BlobRef r;
    if (!storage::memo_store(&f, v.data(), length_of(i), &r).ok()) return 5;
    if (copy) {
      BlobRef c;
      std::vector<uint8_t> back;
      // The copy is made while the original still holds its space, and read back after the
      // original is freed, which shows that it does not lean on the original's blocks.
      if (!storage::memo_copy_value(&f, r, &f, &c).ok()) return 7;
      if (!storage::memo_free(&f, &r).ok()) return 8;
      if (!storage::memo_read(&f, c, &back).ok() || back != v) return 9;
      // From here the copy is the value that gets freed or written to the list.
      r = c;
    }
    // Frees i = 3, 7, up to 59, which is 15 of the 60 values; these get no line in the output.
    if (i % 4 == 3) {
      if (!storage::memo_free(&f, &r).ok()) return 6;
      continue;
    }
    std::fprintf(o, "%u %u %u %u\n", i, r.location, r.length, static_cast<unsigned>(r.modification));
  }
  // The stream must be closed here: the child ends in _exit, which does not flush stdio buffers,
  // and the parent would find lines missing.
  std::fclose(o);
  close(fd);
  return 0;
}

void two_process_run(bool copy) {
  test_support::TempDir dir;
  const std::string mb = dir.str() + "/T.MB";
  int fd = open(mb.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  MemoFile f = open_shared(fd);
  // Created before the fork, so both children find a complete file to open.
  ASSERT_TRUE(storage::memo_file_create(&f).ok());
  pid_t kids[2];
  for (uint32_t who = 0; who < 2; ++who) {
    kids[who] = fork();
    ASSERT_GE(kids[who], 0);
    // _exit keeps the child from running the remaining tests or the destructors of objects it
    // shares by inheritance, such as the temporary directory.
    if (kids[who] == 0) _exit(child_run(mb, dir.str() + "/out" + std::to_string(who), who + 1, copy));
  }
  for (pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(k, &status, 0), k);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Reopened because this MemoFile's state dates from before the children changed the file.
  ASSERT_TRUE(storage::memo_file_open(&f).ok());
  std::vector<std::pair<uint32_t, uint32_t>> spans;   // [start, end) of each value's bytes
  std::vector<BlobRef> all;
  std::vector<uint16_t> mods;
  for (uint32_t who = 0; who < 2; ++who) {
    FILE* in = std::fopen((dir.str() + "/out" + std::to_string(who)).c_str(), "r");
    ASSERT_NE(in, nullptr);
    unsigned i, loc, len, mod;
    while (std::fscanf(in, "%u %u %u %u", &i, &loc, &len, &mod) == 4) {
      BlobRef r{loc, len, static_cast<uint16_t>(mod)};
      std::vector<uint8_t> got;
      ASSERT_TRUE(storage::memo_read(&f, r, &got).ok());
      EXPECT_EQ(got, memo_test::memo_pattern(len, (who + 1) * 1000 + i));
      all.push_back(r);
      mods.push_back(r.modification);
    }
    std::fclose(in);
  }
  // Each child keeps 60 - 15 = 45 values, so 90 lines are expected.
  EXPECT_EQ(all.size(), 2u * (kValues - kValues / 4));
  std::sort(mods.begin(), mods.end());
  EXPECT_EQ(std::adjacent_find(mods.begin(), mods.end()), mods.end());   // the shared counter hands out each once
  for (BlobRef& r : all) ASSERT_TRUE(storage::memo_free(&f, &r).ok());
  storage::MemoSpace sp;
  ASSERT_TRUE(storage::memo_space(&f, &sp).ok());
  EXPECT_EQ(sp.shared_entries, 0u);
  // With every listed value freed, the blocks after block 0 must be free runs or index blocks. A
  // block lost by either child would leave the sum short.
  EXPECT_EQ(sp.free_run_blocks + sp.index_blocks, f.last_block);
  close(fd);
}

TEST(MemoShare, TwoProcessesLeaveDisjointValuesAndAConsistentFreeList) { two_process_run(false); }
TEST(MemoShare, TwoProcessesCopyingValuesWithinTheFileStayConsistent) { two_process_run(true); }

}  // namespace
