// tests/storage/change_refresh_test.cpp: the refresh of an image on a shared
// table in one process: with nothing changed only the stamps are read; a
// change on disk (another user's) is re-read once; and the stamps a post
// raises on either header version.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/net_file.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/storage/shared_table_fixture.h"

namespace {

namespace share = storage::share;

// Counts the bytes read through the engine's file operations.
struct ReadCount {
  int calls = 0;
  uint32_t bytes = 0;
};
// The tally is a function-local static because counting_read has no object of its own to keep it
// in. It carries over between calls, so a test clears it before each stretch it measures.
ReadCount& reads() {
  static ReadCount r;
  return r;
}
int32_t counting_read(int handle, void* buf, uint32_t n) {
  ++reads().calls;
  // Adds the bytes asked for, not the bytes delivered: a read cut short at the end of the file
  // still counts in full.
  reads().bytes += n;
  return platform::posix_file_ops().read(handle, buf, n);
}

class ChangeRefresh : public storage_test::SharedTableTest {
 protected:
  void SetUp() override {
    SharedTableTest::SetUp();
    // Only read is replaced in this copy. It takes effect once a test points storage_state().os at
    // it.
    counting_ = platform::posix_file_ops();
    counting_.read = counting_read;
  }
  void TearDown() override {
    // os may still point at counting_, a member that dies with the fixture, also when a failed
    // ASSERT ends the test early.
    storage::storage_state().os = &platform::posix_file_ops();
    TableTest::TearDown();
  }
  // Writes a stamp straight into the file, as another user's post does.
  void poke_stamp(const std::string& file, uint32_t value) {
    // With in beside out the file keeps its contents; out alone would truncate it.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(storage::kHdrStamp1);
    // Low byte first: 99 is written as 63 00 00 00 in hex.
    char b[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                 static_cast<char>(value >> 24)};
    f.write(b, 4);
  }
  platform::FileOps counting_;
};

TEST_F(ChangeRefresh, NothingChangedReadsOnlyTheStampsAndAChangeIsReadOnce) {
  std::string db = make("T.DB");
  ASSERT_EQ(share::netfile_join(), 1);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
  ASSERT_GE(share::shared_table_slot(t), 0);
  int image = share::coedit_add_image(t);
  ASSERT_GE(image, 0);
  share::RefreshFlags f;
  // Installed after the open, so the reads of opening the table are not counted.
  storage::storage_state().os = &counting_;
  reads() = {};
  EXPECT_EQ(share::refresh_current_shared_image(image, &f), 0);
  EXPECT_FALSE(f.refreshed);
  EXPECT_EQ(reads().calls, 1);
  EXPECT_EQ(reads().bytes, 8u) << "the two stamps alone";
  poke_stamp(db, 99);
  reads() = {};
  EXPECT_EQ(share::refresh_current_shared_image(image, &f), 1);
  EXPECT_TRUE(f.refreshed);
  // A lower bound: 8 bytes of stamps, then at least 120 of header.
  EXPECT_GE(reads().bytes, 8u + 120u) << "the header was read again";
  EXPECT_EQ(share::table_change_stamp(t), 99u);
  EXPECT_EQ(share::coedit_image(image)->stamp1, 99u) << "the image remembers the new stamps";
  EXPECT_EQ(share::refresh_current_shared_image(image, &f), 0);
  storage::storage_state().os = &platform::posix_file_ops();
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

TEST_F(ChangeRefresh, PostRaisesTheStampsByTwoEachOrByThreeOnAnOlderHeader) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
  // Each stamp starts at 10: version 9 gives 10 + 2 = 12, version 4 gives 10 + 3 = 13.
  struct { uint8_t version; uint32_t first_after, second_after; } cases[] = {{9, 12, 12}, {4, 13, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    storage::OpenTableEntry* e = storage::open_table_entry(t);
    e->header[storage::kHdrVersion] = c.version;
    // All three stamp places get 10, so the start is the same whichever of them the version uses.
    for (int at : {storage::kHdrStamp1, storage::kHdrStamp2, storage::kHdrStampV4}) storage::hdr_put_u32(e->header.data(), at, 10);
    int image = share::coedit_add_image(t);
    ASSERT_GE(image, 0);
    std::vector<uint8_t> rec(12, 0);
    // Both cases post to one table, so their records must differ: 'J' for version 9, 'E' for
    // version 4.
    rec[0] = static_cast<uint8_t>('A' + c.version);
    share::coedit_begin_new_record(image, rec.data());
    ASSERT_EQ(share::post_current_record(image, 0, 0, 1), share::kPostDone);
    e = storage::open_table_entry(t);
    EXPECT_EQ(share::table_change_stamp(t), c.first_after);
    EXPECT_EQ(share::table_change_stamp2(t), c.second_after);
    EXPECT_EQ(share::coedit_image(image)->stamp1, c.first_after) << "the image adopts its own post";
    share::coedit_remove_image(image);
  }
  // The last case leaves 4 in the open header; 9 is put back before the release.
  storage::open_table_entry(t)->header[storage::kHdrVersion] = 9;
  EXPECT_EQ(storage::release_table(t), 0);
}

}  // namespace
