// tests/storage/page_cache_fault_test.cpp: the Nth read, write or seek of the
// file layer fails, for N = 1, 2, ... until a run sees no fault; every run
// keeps the cache's links whole and loses no byte that was reported written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "tests/storage/failing_ops.h"
#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;

using storage_test::Fault;
using storage_test::plan;

struct Step { int file; bool write; uint32_t offset; uint32_t length; };
// The cache below holds two pages, so these steps keep displacing each other's pages: the second
// writes 4000..5023 across the page boundary at 4096, and the third reads two pages of the other
// file. The writes at 8192 and 9000 start past the end of the 7000 byte files and leave a gap.
constexpr Step kWorkload[] = {
  {0, true, 100, 300},  {0, true, 4000, 1024}, {1, false, 0, 5000}, {1, true, 8192, 1024},
  {0, false, 0, 6000},  {1, true, 50, 20},     {0, true, 9000, 10}, {1, false, 4000, 300},
  {0, false, 8000, 2000},
};

class FaultTest : public storage_test::StorageTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultTest, EveryFailureKeepsTheCacheWholeAndTheWrittenBytes) {
  // There is no upper bound here: the loop ends at the break below, in the first round whose fault
  // was never reached.
  for (int at = 1;; ++at) {
    SCOPED_TRACE("fault at call " + std::to_string(at));
    storage_reset_for_tests();
    logical_files_init(10);
    page_cache_setup(storage_test::budget_for_pages(2));
    plan() = storage_test::FaultPlan{GetParam(), at, 0, false};
    storage_state().os = &storage_test::failing_file_ops();
    std::string sure[2], maybe[2];  // reported written; and with the failed write too
    const char* names[] = {"A.DB", "B.DB"};
    int16_t lfs[2];
    for (int i = 0; i < 2; ++i) {
      sure[i] = maybe[i] = storage_test::pattern_bytes(7000, 40 + i);
      storage_test::spit(path(names[i]), sure[i]);
      lfs[i] = open(path(names[i]));
      ASSERT_GT(lfs[i], 0);
    }
    for (const Step& s : kWorkload) {
      std::string bytes = storage_test::pattern_bytes(s.length, s.offset);
      int32_t pos = file_seek(lfs[s.file], static_cast<int32_t>(s.offset), 0);
      int32_t r = s.write ? file_write(lfs[s.file], bytes.data(), s.length)
                          : file_read(lfs[s.file], bytes.data(), s.length);
      if (s.write) {
        // A step counts as written only when both the seek and the full length were reported;
        // otherwise its bytes go to maybe alone.
        bool ok = pos >= 0 && r == static_cast<int32_t>(s.length);
        for (std::string* m : {&maybe[s.file], ok ? &sure[s.file] : nullptr}) {
          if (!m) continue;
          if (m->size() < s.offset + s.length) m->resize(s.offset + s.length, '\0');
          m->replace(s.offset, s.length, bytes);
        }
      }
      ASSERT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
    }
    // The fault may hit the close itself, so the result is not tested; the bytes on disk decide
    // below.
    for (int i = 0; i < 2; ++i) (void)file_close(lfs[i]);
    ASSERT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
    storage_state().os = &platform::posix_file_ops();
    for (int i = 0; i < 2; ++i) {
      std::string disk = storage_test::slurp(path(names[i]));
      // maybe takes every write, so it is never shorter than sure, and the minimum is the length
      // reported written.
      ASSERT_GE(disk.size(), std::min(sure[i].size(), maybe[i].size()));
      for (size_t k = 0; k < disk.size(); ++k) {
        // Each byte is judged alone, since a failed write may have reached the disk in part.
        // Beyond a model's end the expected byte is zero.
        char a = k < sure[i].size() ? sure[i][k] : '\0', b = k < maybe[i].size() ? maybe[i][k] : '\0';
        ASSERT_TRUE(disk[k] == a || disk[k] == b) << names[i] << " byte " << k;
      }
    }
    if (!plan().fired) break;  // the workload ran clean: every call has had its turn
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultTest, ::testing::Values(Fault::Read, Fault::Write, Fault::Seek));

}  // namespace
