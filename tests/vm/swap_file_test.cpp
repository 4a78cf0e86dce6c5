// tests/vm/swap_file_test.cpp: the long-string swap file, on an in-memory
// file, with a walker that checks the whole layout after each step.
#include "vm/swap_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>

#include "tests/support/temp_dir.h"
#include "tests/vm/vm_test_support.h"

namespace {

using vm_test::log;
using vm_test::mem_file;

// Checks the allocator inside the swap file by reading the file's bytes back. Byte 0 is 254, a
// block has a marker byte on either side, 4 for used and 255 for free, and 253 closes the file. A
// position names the first byte after the leading marker; a free block keeps its own position, its
// size and the next and previous free positions there. The tests allocate and free, then let
// expect_layout walk the file against the blocks they hold. The fixture works in memory, the last
// two tests on the real file system.
int32_t i32_at(uint32_t at) {
  int32_t v;
  std::memcpy(&v, mem_file().bytes.data() + at, 4);
  return v;
}
uint8_t byte_at(uint32_t at) { return mem_file().bytes.at(at); }

struct Block { int32_t pos; uint32_t size; };

// Walks the file with the used blocks the test knows of: every block's
// markers match, no two free blocks touch, the sizes add up to the end, and
// the free list holds exactly the free blocks, linked both ways.
void expect_layout(const std::map<int32_t, uint32_t>& used, uint32_t* free_blocks = nullptr) {
  const auto& f = mem_file().bytes;
  ASSERT_EQ(f.at(0), 254);
  // p is the position of a block's content, so its marker is at p - 1. Byte 0 and the first marker
  // put the first block at 2.
  uint32_t p = 2;
  bool prev_free = false;
  std::vector<int32_t> frees;
  while (byte_at(p - 1) != 253) {
    uint32_t size;
    if (byte_at(p - 1) == 255) {
      ASSERT_FALSE(prev_free) << "two free blocks side by side at " << p;
      ASSERT_EQ(i32_at(p), static_cast<int32_t>(p));
      size = static_cast<uint32_t>(i32_at(p + 4));
      // A free block has to hold its four 4-byte fields.
      ASSERT_GE(size, 16u);
      frees.push_back(static_cast<int32_t>(p));
      prev_free = true;
    } else {
      ASSERT_EQ(byte_at(p - 1), 4) << "marker at " << p - 1;
      auto it = used.find(static_cast<int32_t>(p));
      ASSERT_NE(it, used.end()) << "unknown used block at " << p;
      size = it->second;
      prev_free = false;
    }
    ASSERT_EQ(byte_at(p + size), byte_at(p - 1)) << "trailing marker of " << p;
    // Steps over the trailing marker and the next leading one: a block at 2 with 16 bytes is
    // followed by one at 20.
    p += size + 2;
    ASSERT_LT(p - 1, f.size());
  }
  // The walk stops with the 253 at p - 1, so p is the file length: 2 + 63996 + 2 = 64000 when
  // freshly formatted.
  EXPECT_EQ(p, vm::vm_state().swap.end) << "sizes add up to the end position";
  EXPECT_EQ(f.size(), vm::vm_state().swap.end);
  std::vector<int32_t> listed;
  int32_t prev = -1;
  for (int32_t at = vm::vm_state().swap.first_free; at >= 0; at = i32_at(static_cast<uint32_t>(at) + 8)) {
    ASSERT_EQ(i32_at(static_cast<uint32_t>(at) + 12), prev);
    listed.push_back(at);
    prev = at;
    // Keeps a list that runs in a circle from looping for ever.
    ASSERT_LE(listed.size(), frees.size());
  }
  // The list need not be in file order, while the walk found the free blocks in rising order, so
  // it is sorted before the comparison.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, frees);
  if (free_blocks) *free_blocks = static_cast<uint32_t>(frees.size());
}

class SwapFile : public vm_test::VmTest {
 protected:
  void SetUp() override {
    vm_test::VmTest::SetUp();
    ASSERT_EQ(vm::create_swap_file("/priv/", "DUV"), 0);
  }
};

TEST_F(SwapFile, FormattingGivesOneFreeBlockOver64000Bytes) {
  EXPECT_EQ(mem_file().bytes.size(), 64000u);
  EXPECT_EQ(vm::vm_state().swap.first_free, 2);
  EXPECT_EQ(i32_at(2), 2);
  // 64000 less the first byte, the two markers and the closing byte.
  EXPECT_EQ(i32_at(6), 63996);
  EXPECT_EQ(i32_at(10), -1);
  EXPECT_EQ(i32_at(14), -1);
  EXPECT_EQ(byte_at(63999), 253);
  EXPECT_EQ(byte_at(63998), 255);
  expect_layout({});
}

struct NameCase { const char* dir; const char* want; };
// A separator is added only where the directory ends in neither a slash nor a backslash.
constexpr NameCase kNames[] = {
  {"/home/u/priv/", "/home/u/priv/DUV.$$$"},
  {"/home/u/priv", "/home/u/priv/DUV.$$$"},
  {"C:\\PRIV\\", "C:\\PRIV\\DUV.$$$"},
};

TEST(SwapFileName, PrivateDirectoryThenProgramName) {
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(vm::swap_file_name(c.dir, "DUV"), c.want);
  }
}

// block is what the file really sets aside, and slack is what that exceeds the request by. The
// minimum of 16 leaves room for the free-list fields once the block is freed.
struct AllocCase { const char* name; uint32_t length; uint32_t block; uint32_t slack; };
constexpr AllocCase kAllocs[] = {
  {"small request takes 16", 10, 16, 6},
  {"zero length",             0, 16, 16},
  {"exactly 16",             16, 16, 0},
  {"300 bytes",             300, 300, 0},
};

TEST_F(SwapFile, AllocationSizesAndSlack) {
  for (const auto& c : kAllocs) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(vm::swapfile_format(), 0);
    int32_t pos = 0;
    uint32_t slack = 99;
    ASSERT_EQ(vm::swapfile_alloc(&pos, c.length, &slack), 0);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(slack, c.slack);
    expect_layout({{2, c.block}});
    // The rest of the file starts behind the block and two markers: for 16 bytes at 2 + 16 + 2 =
    // 20.
    EXPECT_EQ(vm::vm_state().swap.first_free, static_cast<int32_t>(2 + c.block + 2));
  }
}

// A free block of size + 17 is used whole; size + 18 is split and leaves a
// 16-byte free block behind.
TEST_F(SwapFile, WholeBlockUpToSeventeenSpareBytes) {
  // Splitting costs two markers and a free block of at least 16 bytes, 18 in all. With 17 to spare
  // there is no room for that, so the caller gets them as slack.
  for (uint32_t spare : {17u, 18u}) {
    SCOPED_TRACE(spare);
    ASSERT_EQ(vm::swapfile_format(), 0);
    int32_t a, b, c;
    uint32_t sa, sb, sc;
    ASSERT_EQ(vm::swapfile_alloc(&a, 40 + spare, &sa), 0);
    // Stays in use, so that the freed block cannot merge with the rest of the file.
    ASSERT_EQ(vm::swapfile_alloc(&b, 100, &sb), 0);
    ASSERT_EQ(vm::swapfile_free(a, 40 + spare), 0);
    ASSERT_EQ(vm::swapfile_alloc(&c, 40, &sc), 0);
    EXPECT_EQ(c, a);
    if (spare == 17) {
      EXPECT_EQ(sc, 17u);
      expect_layout({{c, 57}, {b, 100}});
    } else {
      EXPECT_EQ(sc, 0u);
      // After c's 40 bytes come its trailing marker and then the leading marker of the remainder,
      // whose content starts at c + 42, with its size 4 bytes further on.
      EXPECT_EQ(byte_at(static_cast<uint32_t>(c) + 40 + 1), 255);
      EXPECT_EQ(i32_at(static_cast<uint32_t>(c) + 42 + 4), 16);
      expect_layout({{c, 40}, {b, 100}});
    }
  }
}

// Three adjacent blocks (with a used block after them so that the file end
// does not take part), freed in every order that the merges distinguish.
TEST_F(SwapFile, FreeOrdersMergeIntoOneBlock) {
  const int orders[][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}, {0, 1, 2}, {2, 0, 1}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    ASSERT_EQ(vm::swapfile_format(), 0);
    int32_t pos[3], guard;
    uint32_t slack;
    // The sizes are 20, 30 and 40, so a merge with the wrong neighbour shows in the total.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(vm::swapfile_alloc(&pos[i], 20 + 10 * i, &slack), 0);
    ASSERT_EQ(vm::swapfile_alloc(&guard, 20, &slack), 0);
    std::map<int32_t, uint32_t> used = {{pos[0], 20}, {pos[1], 30}, {pos[2], 40}, {guard, 20}};
    for (int k : order) {
      ASSERT_EQ(vm::swapfile_free(pos[k], 20 + 10 * static_cast<uint32_t>(k)), 0);
      used.erase(pos[k]);
      expect_layout(used);
    }
    uint32_t frees = 0;
    expect_layout(used, &frees);
    EXPECT_EQ(frees, 2u) << "the three merged, plus the rest of the file";
    // Merging takes in the two markers at each of the two joints: 90 + 4 = 94.
    EXPECT_EQ(i32_at(2 + 4), 20 + 30 + 40 + 4);
  }
}

TEST_F(SwapFile, FreeingABlockNotInUseIsRefused) {
  int32_t a;
  uint32_t slack;
  ASSERT_EQ(vm::swapfile_alloc(&a, 20, &slack), 0);
  ASSERT_EQ(vm::swapfile_free(a, 20), 0);
  std::vector<uint8_t> before = mem_file().bytes;
  // The block is found free before anything is written, so the file stays byte for byte the same.
  EXPECT_LT(vm::swapfile_free(a, 20), 0);
  EXPECT_EQ(log().internal, std::vector<int>{4926});
  EXPECT_EQ(mem_file().bytes, before);
}

TEST_F(SwapFile, GrowsPastTheFormattedSizeAndReusesAFreeLastBlock) {
  int32_t a, b;
  uint32_t slack;
  // Takes the one free block whole, which leaves the free list empty.
  ASSERT_EQ(vm::swapfile_alloc(&a, 63996, &slack), 0);
  EXPECT_EQ(vm::vm_state().swap.first_free, -1);
  ASSERT_EQ(vm::swapfile_alloc(&b, 1000, &slack), 0);
  // The closing byte at 63999 becomes the new block's leading marker, so its content starts at
  // 64000.
  EXPECT_EQ(b, 64000) << "the new block starts at the old end";
  expect_layout({{a, 63996}, {b, 1000}});
  ASSERT_EQ(vm::swapfile_free(b, 1000), 0);
  int32_t c;
  // 3000 bytes do not fit in the free 1000, but the block is the last one, so the file is extended
  // from its position instead of from the end.
  ASSERT_EQ(vm::swapfile_alloc(&c, 3000, &slack), 0);
  EXPECT_EQ(c, b) << "the free last block is reused from its own position";
  expect_layout({{a, 63996}, {c, 3000}});
}

TEST_F(SwapFile, LimitRefusesGrowthEvenWithAFreeLastBlock) {
  // After the first allocation the last block is at 30004. Extended in place to 39994 bytes it
  // would end at exactly 70000, but the check adds the whole size to the present end, 64000 +
  // 39994 + 2 = 103996, and refuses with -14.
  vm::vm_state().swap.limit = 70000;
  int32_t a, b;
  uint32_t slack;
  ASSERT_EQ(vm::swapfile_alloc(&a, 30000, &slack), 0);
  std::vector<uint8_t> before = mem_file().bytes;
  // The last block (33,994 free bytes) would be reused, yet end + size + 2
  // passes the limit.
  EXPECT_EQ(vm::swapfile_alloc(&b, 6000 + 33994, &slack), -14);
  EXPECT_EQ(log().internal, std::vector<int>{494});
  EXPECT_EQ(mem_file().bytes, before);
  ASSERT_EQ(vm::swapfile_alloc(&b, 33994, &slack), 0) << "what fits in the file is still given";
}

TEST_F(SwapFile, ReadWriteCopyAndDuplicateRoundTrip) {
  std::string text(5000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  int32_t a, b;
  uint32_t slack;
  ASSERT_EQ(vm::swapfile_alloc(&a, 5000, &slack), 0);
  ASSERT_EQ(vm::swapfile_write(a, text.data(), 5000), 0);
  // With 700, 5000 bytes make seven full pieces and one of 100. The 26-letter pattern does not
  // repeat at 700, so a piece in the wrong place would show.
  vm::vm_state().config.copy_piece = 700;
  ASSERT_EQ(vm::swapfile_duplicate(a, 5000, &b, &slack), 0);
  EXPECT_NE(a, b);
  std::string back(5000, '\0');
  ASSERT_EQ(vm::swapfile_read(b, back.data(), 5000), 0);
  EXPECT_EQ(back, text);
  // The source may start inside a block: 100 bytes in, 4900 remain up to its end.
  ASSERT_EQ(vm::swapfile_copy(a + 100, b, 4900), 0);
  ASSERT_EQ(vm::swapfile_read(b, back.data(), 4900), 0);
  EXPECT_EQ(back.substr(0, 4900), text.substr(100));
}

TEST_F(SwapFile, FailedTransfersReport523) {
  char buf[8] = {};
  // fail_after counts down the transfers, so 1 makes the next one fail; the write below fails on
  // its second. Both answer 1, where the allocator's failures are negative.
  mem_file().fail_after = 1;
  EXPECT_EQ(vm::swapfile_read(2, buf, 8), 1);
  EXPECT_EQ(log().last(), 523);
  log().clear();
  mem_file().fail_after = 2;
  EXPECT_EQ(vm::swapfile_write(2, buf, 8), 1);
  EXPECT_EQ(log().last(), 523);
  log().clear();
  EXPECT_EQ(vm::swapfile_write(2, buf, 0), 0) << "a write of nothing does nothing";
  EXPECT_TRUE(log().numbers.empty());
}

// Each failing transfer of an allocation or a free answers a negative code
// with an internal error, never success.
TEST_F(SwapFile, EveryFailingTransferOfTheAllocatorIsReported) {
  // Lets transfer n fail for n = 1, 2 and so on. Once n is larger than the number of transfers
  // made, nothing fails, the result has to be 0 and the loop ends.
  for (int n = 1; n < 40; ++n) {
    SCOPED_TRACE(n);
    // A failed round can leave the file half changed, so each round formats it anew.
    ASSERT_EQ(vm::swapfile_format(), 0);
    int32_t a, b;
    uint32_t slack;
    ASSERT_EQ(vm::swapfile_alloc(&a, 20, &slack), 0);
    ASSERT_EQ(vm::swapfile_alloc(&b, 20, &slack), 0);
    log().clear();
    mem_file().fail_after = n;
    int r = vm::swapfile_free(a, 20);
    if (r == 0) r = vm::swapfile_alloc(&a, 30, &slack);
    // The count has reached 0 if the failure came. It is then set to -1, so that the next round's
    // formatting is not hit.
    bool fired = mem_file().fail_after == 0;
    mem_file().fail_after = -1;
    if (!fired) {
      EXPECT_EQ(r, 0);
      break;
    }
    EXPECT_LT(r, 0);
    EXPECT_EQ(log().internal.size(), 1u);
  }
}

// Random allocations and frees against a model of the used blocks; the
// walker checks the whole file after every step.
TEST_F(SwapFile, RandomAllocateAndFreeKeepsTheLayout) {
  uint32_t seed = vm_test::test_seed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::map<int32_t, uint32_t> used;
  for (int step = 0; step < 400; ++step) {
    if (used.empty() || rng() % 3 != 0) {
      uint32_t len = 1 + rng() % 3000;
      int32_t pos;
      uint32_t slack;
      ASSERT_EQ(vm::swapfile_alloc(&pos, len, &slack), 0);
      // The walker and swapfile_free need the real block size, so the slack is added to the
      // requested length.
      used[pos] = len + slack;
    } else {
      auto it = used.begin();
      std::advance(it, rng() % used.size());
      ASSERT_EQ(vm::swapfile_free(it->first, it->second), 0);
      used.erase(it);
    }
    expect_layout(used);
    // An ASSERT inside expect_layout leaves only that function; without this check the loop would
    // carry on with a broken file.
    if (HasFatalFailure()) return;
  }
}

TEST(SwapFilePosix, LivesOwnerOnlyAndLeavesNoNameBehind) {
  vm_test::fresh_machine();
  // Without the in-memory operations the swap file is a real one on disk.
  vm::vm_state().swap.ops = nullptr;
  test_support::TempDir dir;
  ASSERT_EQ(vm::create_swap_file(dir.str(), "DUV"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "DUV.$$$")) << "unlinked once open";
  struct stat st;
  // The name is already gone, so the mode is read through the open handle, which also keeps the
  // contents reachable until it is closed.
  ASSERT_EQ(::fstat(vm::vm_state().swap.handle, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int32_t a;
  uint32_t slack;
  ASSERT_EQ(vm::swapfile_alloc(&a, 400, &slack), 0);
  std::string text(400, 'q');
  ASSERT_EQ(vm::swapfile_write(a, text.data(), 400), 0);
  std::string back(400, '\0');
  ASSERT_EQ(vm::swapfile_read(a, back.data(), 400), 0);
  EXPECT_EQ(back, text);
  vm::delete_swap_file();
  EXPECT_EQ(vm::vm_state().swap.handle, -1);
  vm::vm_reset_for_tests();
}

TEST(SwapFilePosix, UnopenableDirectoryFails) {
  vm_test::fresh_machine();
  vm::vm_state().swap.ops = nullptr;
  EXPECT_EQ(vm::create_swap_file("/nonexistent/dir/for/duv/", "DUV"), -1);
  EXPECT_EQ(vm::vm_state().swap.name, "/nonexistent/dir/for/duv/DUV.$$$") << "kept for the start-up message";
  vm::vm_reset_for_tests();
}

}  // namespace
