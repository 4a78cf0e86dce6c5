// tests/storage/image_position_test.cpp: images of a shared table in one
// process: the record window's bounds, the first shown record and the lock
// window following a move, the top-moved mark kept when the window cannot
// follow, and image numbers that are no image. Two processes:
// coedit_process_test.cpp (ImagePositionProcesses).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/image_position.h"
#include "storage/share/lock_area.h"
#include "storage/share/net_file.h"
#include "storage/share/share_internal.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "tests/storage/shared_table_fixture.h"

namespace {

namespace share = storage::share;
using share::RecordWindow;

// The half-width read around n is the larger of 24 and rows / 2 + 1. 45 rows give 45 / 2 + 1 = 23,
// so 24 holds; 60 rows give 31, so n = 100 reads 69 to 131. A window in the middle spans 49
// records (76 to 124), but one shifted off an end of the table spans 48 (1 to 48, or 153 to 200).
TEST(RecordWindow, FitsTheRecordsAroundNIntoTheTable) {
  // An empty window is written as last below first, {1, 0}, so a caller looping from first to last
  // does nothing.
  struct Case { const char* name; int32_t n; int rows; int32_t count; RecordWindow want; };
  const Case cases[] = {
      {"24 either side in the middle", 100, 20, 200, {76, 124}},
      {"45 rows still read 24", 100, 45, 200, {76, 124}},
      {"46 rows read 46 / 2 + 1", 100, 46, 200, {76, 124}},
      {"60 rows read 31", 100, 60, 200, {69, 131}},
      {"near the start: moved up to record 1, its width kept", 10, 20, 200, {1, 48}},
      {"near the end: ends on the last record", 190, 20, 200, {153, 200}},
      {"the end exactly: stays", 176, 20, 200, {152, 200}},
      {"a short table: all of it", 10, 20, 30, {1, 30}},
      {"one record", 1, 0, 1, {1, 1}},
      {"no records: empty", 0, 20, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordWindow w = share::record_window_around(c.n, c.rows, c.count);
    EXPECT_EQ(w.first, c.want.first);
    EXPECT_EQ(w.last, c.want.last);
  }
}

// Records R001 .. R200 in a shared table, keyed on Id or without key; the
// session is joined after they were written.
class ImagePosition : public storage_test::SharedTableTest {
 protected:
  // Must stay above the 49 records of a window, and the move cases below name 200 as the last
  // record.
  static constexpr int kRecords = 200;
  // Twelve bytes: ten for Id and two for Qty, which stays zero. The ids ascend with r, so record
  // number r holds R followed by r in three digits with a key or without one, and the tests can
  // check a position by its id.
  static std::vector<uint8_t> record(int r) {
    std::vector<uint8_t> rec(12, 0);
    std::snprintf(reinterpret_cast<char*>(rec.data()), 11, "R%03d", r);
    return rec;
  }
  // The shared table's index, its image in *image.
  int16_t open_shared(bool keyed, int* image) {
    std::string db = make(keyed ? "K.DB" : "U.DB", {{{1, 10, "Id"}, {3, 2, "Qty"}}, keyed ? 1 : 0});
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
    for (int r = 1; r <= kRecords; ++r) (void)storage::keyed_write_record(t, record(r).data());
    // The table is released before the session joins and opened again afterwards; that second open
    // must give it a slot among the shared tables, which the lock helpers below index by.
    EXPECT_EQ(storage::release_table(t), 0);
    EXPECT_EQ(share::netfile_join(), 1);
    EXPECT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
    EXPECT_GE(share::shared_table_slot(t), 0);
    *image = share::coedit_add_image(t);
    EXPECT_GE(*image, 0);
    return t;
  }
  static std::string id_under_cursor(int16_t t) {
    // The Id is read up to its first NUL. A null pointer gives "none", which equals no id, so a
    // lost cursor shows up as a failed comparison and not as a crash.
    const uint8_t* rec = storage::refresh_record_pointer(t);
    return rec ? std::string(reinterpret_cast<const char*>(rec)) : "none";
  }
  // The first record of the image's window entry in the lock area, -1 none.
  static int64_t lock_window_first(int16_t t, int image) {
    int slot = share::shared_table_slot(t);
    // The lock pages are read again first, so the entry looked up in lock_buffer is what the lock
    // file holds now. A failed read gives -1, the same answer as a missing entry.
    if (share::read_lock_control_pages(slot) != 0) return -1;
    const auto& a = share::share_state().lock_buffer;
    // Entries are found by session and the image's own image_number, not by the index that
    // coedit_add_image returned.
    uint32_t at = share::area_window_entry(a, share::share_state().net_session, share::coedit_image(image)->image_number);
    return at ? share::get32(&a[at + 9]) : -1;
  }
  // Both counters must be back at zero after a call: a slot lock or a no-refresh level left behind
  // would affect whatever runs next.
  static bool slot_lock_free(int16_t t) {
    return share::share_state().slots[static_cast<size_t>(share::shared_table_slot(t))].nest_depth == 0 &&
           storage::storage_state().tables.no_refresh_depth == 0;
  }
};

class ImagePositionMoves : public ImagePosition, public ::testing::WithParamInterface<bool> {};

// With n + rows past f + 48, f becomes n + rows - 48: for n = 150 and 20 rows that is 122. With n
// below f, f becomes n. A target past the count is cut to it first, so 250 behaves as 200 and
// gives 200 + 20 - 48 = 172.
TEST_P(ImagePositionMoves, FirstShownRecordAndLockWindowFollowTheMove) {
  struct Case { const char* name; int32_t f; int rows; int32_t n; int32_t want_f; int32_t want_record; };
  const Case cases[] = {
      {"inside the window", 1, 20, 10, 1, 10},
      {"rows below end on f + 48: still inside", 1, 20, 29, 1, 29},
      {"one more: f moves down by one", 1, 20, 30, 2, 30},
      {"far below", 1, 20, 150, 122, 150},
      {"no rows: n itself on f + 48 stays", 1, 0, 49, 1, 49},
      {"no rows: one past moves", 1, 0, 50, 2, 50},
      {"above f: f becomes n", 100, 20, 60, 60, 60},
      {"on f: stays", 100, 20, 100, 100, 100},
      {"the last record: f by n + rows, past the count", 1, 20, 200, 172, 200},
      {"past the count: the last record", 1, 20, 250, 172, 200},
  };
  {
    const bool keyed = GetParam();
    int image = -1;
    int16_t t = open_shared(keyed, &image);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      share::CoeditImage* im = share::coedit_image(image);
      im->rows_shown = static_cast<uint8_t>(c.rows);
      im->first_shown = c.f;
      // For the table without key, the lock window is brought to the case's f beforehand, so the
      // check after the move starts from a matching state and not from the previous case's window.
      if (!keyed) {
        ASSERT_EQ(share::image_move_lock_window(image), 0);
      }
      EXPECT_EQ(share::image_goto_record(image, c.n), share::kImageFromCache);
      // The image is looked up anew after the move, so the checks read its present state.
      im = share::coedit_image(image);
      EXPECT_EQ(im->first_shown, c.want_f);
      // The mark is clear again because the lock window could follow; the next test covers the
      // case where it stays set.
      EXPECT_EQ(im->top_moved, 0);
      EXPECT_EQ(storage::open_table_entry(t)->record_number, c.want_record);
      char want_id[8];
      std::snprintf(want_id, sizeof want_id, "R%03d", c.want_record);
      EXPECT_EQ(id_under_cursor(t), want_id) << "back on n after reading the rows below";
      if (!keyed) {
        EXPECT_EQ(lock_window_first(t, image), c.want_f);
      }
      EXPECT_TRUE(slot_lock_free(t));
    }
    share::coedit_remove_image(image);
    EXPECT_EQ(storage::release_table(t), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyedOrNot, ImagePositionMoves, ::testing::Bool());

// The move itself still succeeds when the lock window can't follow: the cursor lands on the record
// and the answer is unchanged. What tells of the failure is the internal error and top_moved
// staying 1.
TEST_F(ImagePosition, LockWindowThatCannotFollowIsInternalError910AndKeepsTheMark) {
  int image = -1;
  int16_t t = open_shared(false, &image);
  share::CoeditImage* im = share::coedit_image(image);
  im->rows_shown = 10;
  // Taking the window entry away by hand leaves the move of the lock window nothing to find.
  ASSERT_EQ(share::remove_window_entry(share::shared_table_slot(t), im->image_number), 0);
  EXPECT_EQ(share::image_goto_record(image, 5), share::kImageFromCache);
  EXPECT_EQ(share::coedit_image(image)->top_moved, 0) << "f did not move: nothing to follow";
  EXPECT_EQ(storage::storage_state().last_internal_error, 0);
  EXPECT_EQ(share::image_goto_record(image, 100), share::kImageFromCache);
  im = share::coedit_image(image);
  // 100 + 10 rows - 48 = 62.
  EXPECT_EQ(im->first_shown, 62);
  EXPECT_EQ(im->top_moved, 1);
  EXPECT_EQ(storage::storage_state().last_internal_error, 910);
  EXPECT_EQ(id_under_cursor(t), "R100");
  EXPECT_TRUE(slot_lock_free(t));
  im->image_number = 0;  // its entry is gone already
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

TEST_F(ImagePosition, ImageNumberThatIsNoImageIsAnInternalError) {
  int image = -1;
  int16_t t = open_shared(true, &image);
  // A second image is added and removed to get a number that was valid once, beside the negative
  // one and the one out of range.
  int gone = share::coedit_add_image(t);
  share::coedit_remove_image(gone);
  for (int bad : {-1, gone, 99}) {
    SCOPED_TRACE(bad);
    // Cleared before each call, so the number read afterwards comes from that call: 116 from the
    // reposition, 115 from the move.
    storage::storage_state().last_internal_error = 0;
    EXPECT_EQ(share::reposition_image_record(bad), -1);
    EXPECT_EQ(storage::storage_state().last_internal_error, 116);
    storage::storage_state().last_internal_error = 0;
    EXPECT_EQ(share::image_goto_record(bad, 3), share::kImagePositionFailed);
    EXPECT_EQ(storage::storage_state().last_internal_error, 115);
  }
  EXPECT_TRUE(slot_lock_free(t));
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

TEST_F(ImagePosition, RepositionOnAKeyedTableFollowsTheSavedKey) {
  int image = -1;
  int16_t t = open_shared(true, &image);
  ASSERT_EQ(share::coedit_show_record(image, 57), 0);
  share::CoeditImage* im = share::coedit_image(image);
  // Going through c_str() cuts the saved key at its first NUL, so padding after the id doesn't
  // count.
  ASSERT_EQ(std::string(im->saved_key.begin(), im->saved_key.end()).c_str(), std::string("R057"));
  // Moves the table's cursor away behind the image's back; the reposition must bring it back by
  // the saved key, not by the cursor's record number.
  ASSERT_EQ(storage::goto_record_number(t, 3), 0);
  EXPECT_EQ(share::reposition_image_record(image), 1);
  EXPECT_EQ(id_under_cursor(t), "R057");
  EXPECT_EQ(storage::open_table_entry(t)->record_number, 57);
  im = share::coedit_image(image);
  im->saved_key.assign({'R', '9', '9', '9'});
  EXPECT_EQ(share::reposition_image_record(image), 1);
  EXPECT_EQ(id_under_cursor(t), "R001") << "a key that is gone: record 1";
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

}  // namespace
