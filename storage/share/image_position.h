// storage/share/image_position.h: putting the table of an image of a shared
// table on a record: the move under the table's nested slot lock, the first
// shown record kept so that the rows below the record stay inside the
// image's 48-record lock window, and the record window read again around the
// record after another user's change. Image fields: storage/share/coedit.h;
// window entries: storage/share/change_notice.cpp.
#pragma once
#include <cstdint>

namespace storage::share {

// Records a lock window (a window entry) covers from the first shown record.
constexpr int32_t kLockWindowRecords = 48;

// image_goto_record results (callers test them: never renumber).
constexpr int kImageFromCache = 0;      // no other user's change was seen
constexpr int kImageWindowRead = 1;     // the table had changed: the record window was read again
constexpr int kImagePositionFailed = -1;  // the lock was refused (internal error 101), the image is
                                          //   none (115) or the table could not be moved: nothing moved

// The records read around record n of a table of count records when an image
// shows rows of them: 24 on either side while rows is at most 45, else
// rows / 2 + 1, fitted into [1, count]. first > last when count is 0.
struct RecordWindow {
  int32_t first = 1;
  int32_t last = 0;
};
RecordWindow record_window_around(int32_t n, int rows, int32_t count);

// The first shown record f after a move to record n of an image showing rows:
// moved down so that n + rows is no more than 48 past f, and up to n when n
// is above f.
int32_t first_shown_after_move(int32_t f, int32_t n, int rows);

// Moves the image's table to record n (in the active index's order when the
// table has one; n is kept inside [1, count]) and sets its record number to
// n. Without another user's change the rows below n are read into the cache
// and, when the first shown record moved, the image's lock window follows it
// (internal error 910 when it cannot). After a change the record window is
// read again around n (internal error 911 when the lock window of a table
// without key cannot follow). The lock is released on every path.
int image_goto_record(int image, int32_t n);

// After another user's change: the table's cursor back on the image's
// record. Without a key the record number is mapped through the image's
// lock window (the table's last record when it now lies past it) and becomes
// the image's current record; with a key the table's blocks are dropped and
// the saved key looked up (record 1 when it is gone). The record window is
// then read around the record; result 1. An image number that is no image
// is internal error 116 (result -1). REQUIRES: the caller holds the table's
// nested slot lock and has brought its headers up to date (table_resync).
int reposition_image_record(int image);

}  // namespace storage::share
