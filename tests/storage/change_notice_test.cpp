// tests/storage/change_notice_test.cpp: the change stamps of a table header
// and the notices other users leave in an image's window entry, worked on an
// area built here byte by byte from the entry layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/share/change_notice.h"
#include "storage/share/lock_area.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace {

namespace share = storage::share;
using Area = std::vector<uint8_t>;

// Reads low byte first. The top byte is cast before the shift because a promoted int could not
// hold a value of 0x80 or more shifted by 24.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Keeps the low 16 bits of v and drops the rest.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// An empty two-block area: the head as a new area has it.
Area empty_area() {
  // The size is fixed here and append() does not grow it, so the entries together must fit in the
  // 2024 bytes after offset 24.
  Area a(2048, 0);
  put16(&a[2], 2);
  put16(&a[8], 512);
  put16(&a[12], 18);
  return a;
}

// Appends an entry at the end of the record-lock entries (no table locks here).
void append(Area& a, const std::vector<uint8_t>& e) {
  // The old length at 14 gives the place of the new entry, so it is read before being updated. The
  // entry count at 10 and the value at 12, which stays 18 above the length, must move with it: the
  // three entries of make() end with length 475, count 3 and 493 at offset 12.
  uint32_t used = a[14] | (a[15] << 8);
  std::copy(e.begin(), e.end(), a.begin() + 24 + used);
  put16(&a[14], used + static_cast<uint32_t>(e.size()));
  put16(&a[10], (a[10] | (a[11] << 8)) + 1u);
  put16(&a[12], 18 + used + static_cast<uint32_t>(e.size()));
}

// Builds a 232-byte window entry with no notices in it. Its 48 positions take three runs:
// four-byte shifts at 22 to 213, changed bits at 214 to 219 and deleted bits at 220 to 225. The
// held record follows at 226, with 0 meaning none.
std::vector<uint8_t> window(int16_t session, uint16_t image, uint32_t first, uint32_t held) {
  std::vector<uint8_t> e(232, 0);
  put16(&e[0], 232);
  e[2] = 1;
  put16(&e[3], static_cast<uint16_t>(session));
  put16(&e[7], image);
  put32(&e[9], first);
  put32(&e[14], 1);
  put16(&e[18], 1);
  put32(&e[226], held);
  return e;
}

// A lock entry is 11 bytes with its record number at 7, which is the field the notices have to
// renumber.
std::vector<uint8_t> record_lock(int16_t session, uint32_t record) {
  std::vector<uint8_t> e(11, 0);
  put16(&e[0], 11);
  e[2] = 0x83;
  put16(&e[3], static_cast<uint16_t>(session));
  put32(&e[7], record);
  return e;
}

// Offsets in the area built by make(): the other user's window, ours, a record lock.
constexpr size_t kTheirs = 24;
// These offsets hold as long as make() appends their window, our window and the lock in that
// order, and a window entry stays 232 bytes long.
constexpr size_t kOurs = 24 + 232;
constexpr size_t kLock = 24 + 464;
constexpr int16_t kWe = 1;
constexpr int16_t kThey = 2;

// Our own window starts at record 1 and holds nothing, so a value found later in its held field
// came from a notice.
Area make(uint32_t their_first, uint32_t their_held, uint32_t lock_record) {
  Area a = empty_area();
  append(a, window(kThey, 1, their_first, their_held));
  append(a, window(kWe, 1, 1, 0));
  append(a, record_lock(kThey, lock_record));
  return a;
}

// Signed, since a deletion moves later records down and gives a negative shift.
int32_t shift(const Area& a, size_t entry, int k) { return static_cast<int32_t>(u32(&a[entry + 22 + 4 * k])); }
// Bits run from the low end of each byte: position 10 is bit 2 of byte 1.
bool bit(const Area& a, size_t entry, uint32_t mask_at, int k) { return (a[entry + mask_at + k / 8] >> (k % 8)) & 1; }

enum class Op { Insert, Delete, Change };
struct Step { Op op; uint32_t record; };
// old_number is the record's number before the steps ran; today is its number after them.
struct Probe { uint32_t old_number; uint32_t today; };
struct NoticeCase {
  const char* name;
  std::vector<Step> steps;          // notices by us, in order, on their window at F = 10, R = 15
  std::vector<Probe> maps;          // their old numbers and today's
  std::vector<int> deleted_bits;    // positions marked deleted
  std::vector<int> changed_bits;
  uint32_t held;                    // R afterwards
  int held_state;                   // window_held_state with fallback 0
  uint32_t lock_record;             // their record lock (first at 20)
};

// With F = 10 the 48 positions cover records 10 to 57, and position k stands for old number 10 +
// k. Old numbers past 57 follow the last position, so an insert at 13 takes 60 to 61, while an
// insert at 58 moves nothing. Numbers below F come back as they are. Steps use the numbers of
// their moment: deleting 13 twice removes old 13 and old 14, so bits 3 and 4 are set and old 15
// becomes 13. Likewise, after deleting 12, a change to 13 hits old 14, bit 4.
const NoticeCase kNoticeCases[] = {
    {"insert before the window", {{Op::Insert, 5}}, {{9, 9}, {10, 11}, {30, 31}, {57, 58}, {100, 101}}, {}, {}, 16, 16, 21},
    {"insert inside the window", {{Op::Insert, 13}}, {{10, 10}, {12, 12}, {13, 14}, {57, 58}, {60, 61}}, {}, {}, 16, 16, 21},
    {"insert after the window", {{Op::Insert, 80}}, {{13, 13}, {57, 57}, {90, 90}}, {}, {}, 15, 15, 20},
    {"insert just past the last position", {{Op::Insert, 58}}, {{57, 57}, {58, 58}}, {}, {}, 15, 15, 20},
    {"delete inside the window", {{Op::Delete, 13}}, {{12, 12}, {14, 13}, {57, 56}, {70, 69}}, {3}, {}, 14, 14, 19},
    {"delete before the window", {{Op::Delete, 5}}, {{9, 9}, {10, 9}, {57, 56}}, {}, {}, 14, 14, 19},
    {"delete after the window", {{Op::Delete, 70}}, {{10, 10}, {57, 57}}, {}, {}, 15, 15, 20},
    {"delete the held record", {{Op::Delete, 15}}, {{16, 15}}, {5}, {}, 15, -3, 19},
    {"delete the locked record keeps its number", {{Op::Delete, 20}}, {{21, 20}}, {10}, {}, 15, 15, 20},
    {"delete twice at one place", {{Op::Delete, 13}, {Op::Delete, 13}}, {{12, 12}, {15, 13}}, {3, 4}, {}, 13, 13, 18},
    {"insert then delete the same record", {{Op::Insert, 13}, {Op::Delete, 13}}, {{12, 12}, {13, 13}, {14, 14}}, {}, {}, 15, 15, 20},
    {"change the held record", {{Op::Change, 15}}, {{15, 15}}, {}, {5}, 15, -2, 20},
    {"change inside, not held", {{Op::Change, 11}}, {{11, 11}}, {}, {1}, 15, 15, 20},
    {"change before the window", {{Op::Change, 9}}, {{9, 9}}, {}, {}, 15, 15, 20},
    {"change after a delete finds the moved record", {{Op::Delete, 12}, {Op::Change, 13}}, {{14, 13}}, {2}, {4}, 14, 14, 19},
};

TEST(ChangeNotice, OtherUsersWindowFollowsOurChanges) {
  for (const NoticeCase& c : kNoticeCases) {
    SCOPED_TRACE(c.name);
    Area a = make(10, 15, 20);
    // The 0x1234 differs from the 1 that window() stores at offset 18, so finding it there proves
    // the copy. The final true lets the notice write to our own entry too.
    share::NoticeFrom from{kWe, 1, 0x1234, true};
    for (const Step& s : c.steps) {
      if (s.op == Op::Insert) share::area_notice_inserted(a, from, s.record);
      if (s.op == Op::Delete) share::area_notice_deleted(a, from, s.record);
      if (s.op == Op::Change) share::area_notice_changed(a, from, s.record);
    }
    for (const Probe& p : c.maps) EXPECT_EQ(share::window_map_record(&a[kTheirs], p.old_number), p.today) << p.old_number;
    // Checks the positions without a mark as well, so a notice that marks a neighbour by mistake
    // fails here.
    for (int k = 0; k < 48; ++k) {
      bool want_d = std::find(c.deleted_bits.begin(), c.deleted_bits.end(), k) != c.deleted_bits.end();
      bool want_c = std::find(c.changed_bits.begin(), c.changed_bits.end(), k) != c.changed_bits.end();
      EXPECT_EQ(bit(a, kTheirs, 220, k), want_d) << "deleted bit " << k;
      EXPECT_EQ(bit(a, kTheirs, 214, k), want_c) << "changed bit " << k;
      int want_state = want_d ? -3 : want_c ? -2 : 0;
      // The state is asked by old number, the numbering the window was filled with, and not by
      // today's number.
      EXPECT_EQ(share::window_record_state(&a[kTheirs], 10 + static_cast<uint32_t>(k)), want_state) << k;
    }
    EXPECT_EQ(u32(&a[kTheirs + 226]), c.held);
    EXPECT_EQ(share::window_held_state(&a[kTheirs], 0), c.held_state);
    EXPECT_EQ(u32(&a[kLock + 7]), c.lock_record);
    EXPECT_EQ(u32(&a[kTheirs + 14]), 1u) << "their change mark";
    EXPECT_EQ(a[kTheirs + 18] | (a[kTheirs + 19] << 8), 0x1234) << "the header value is copied";
    // Our own entry holds the record of our last change.
    EXPECT_EQ(u32(&a[kOurs + 226]), c.steps.back().record);
  }
}

TEST(ChangeNotice, OthersFormLeavesOurOwnEntryAlone) {
  using Apply = void (*)(Area&, const share::NoticeFrom&, uint32_t);
  // The three notices share one signature, so one loop can hold them to the same rule.
  const Apply kinds[] = {share::area_notice_inserted, share::area_notice_deleted, share::area_notice_changed};
  for (Apply apply : kinds) {
    Area a = make(10, 15, 20);
    Area before = a;
    // With false in the last field our entry must stay byte for byte the same, while theirs still
    // changes.
    apply(a, share::NoticeFrom{kWe, 1, 7, false}, 12);
    EXPECT_TRUE(std::equal(a.begin() + kOurs, a.begin() + kOurs + 232, before.begin() + kOurs));
    EXPECT_FALSE(std::equal(a.begin() + kTheirs, a.begin() + kTheirs + 232, before.begin() + kTheirs));
  }
}

// A window is identified by session and image together, so a notice skips the sender's own pair
// and not the whole session. Both windows start at record 1, which puts record 3 inside each.
TEST(ChangeNotice, SameSessionOtherImageIsAnotherWindow) {
  Area a = empty_area();
  append(a, window(kWe, 1, 1, 0));
  append(a, window(kWe, 2, 1, 0));
  share::area_notice_deleted(a, share::NoticeFrom{kWe, 1, 0, true}, 3);
  EXPECT_EQ(share::window_record_state(&a[24 + 232], 3), -3) << "image 2 of the same user is told";
  EXPECT_EQ(share::window_record_state(&a[24], 3), 0);
  EXPECT_EQ(share::area_window_entry(a, kWe, 2), 24u + 232u);
  // 0 can mean "not found" because entries start at offset 24.
  EXPECT_EQ(share::area_window_entry(a, kWe, 3), 0u);
}

TEST(ChangeNotice, RecordStateIsOutsideBeyondTheWindowsPositions) {
  Area a = make(10, 0, 20);
  // Tests both edges: 10 + 48 - 1 = 57 is the last record inside.
  struct { uint32_t record; int want; } cases[] = {{9, -1}, {10, 0}, {57, 0}, {58, -1}, {1000, -1}};
  for (const auto& c : cases) EXPECT_EQ(share::window_record_state(&a[kTheirs], c.record), c.want) << c.record;
  EXPECT_EQ(share::window_held_state(&a[kTheirs], 42), 42) << "no held record gives the fallback";
}

TEST(ChangeNotice, RestartClearsTheWindowAtItsNewFirstRecord) {
  Area a = make(10, 15, 20);
  share::NoticeFrom from{kWe, 1, 0, true};
  // Gives the restart something to clear. Deleting 12 lowers the held record from 15 to 14, and
  // the change to 15 then lands on old 16, so marks of both kinds are present.
  share::area_notice_deleted(a, from, 12);
  share::area_notice_changed(a, from, 15);
  share::window_restart(&a[kTheirs], 30, 99);
  EXPECT_EQ(u32(&a[kTheirs + 9]), 30u);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(shift(a, kTheirs, k), 0) << k;
  for (size_t i = 214; i < 232; ++i) {
    if (i >= 226 && i < 230) continue;  // the held record stays
    EXPECT_EQ(a[kTheirs + i], 0) << i;
  }
  // 14 rather than 15: the restart keeps the number the deletion had already adjusted.
  EXPECT_EQ(u32(&a[kTheirs + 226]), 14u);
}

class ChangeStamps : public storage_test::TableTest {};

TEST_F(ChangeStamps, PostBumpsRaiseByTwoAndTwoOrByThreeOnAnOlderTable) {
  std::string p = make("T.DB");
  int16_t t;
  ASSERT_EQ(storage::open_table(p, &t, 0), 0);
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  // At version 9 the two stamps are separate, so a bump of each takes both from 100 to 102. At
  // version 4 both bumps return 102, yet both stamps read 103 afterwards. The wrap case relies on
  // unsigned arithmetic: 0xFFFFFFFF + 2 gives 1.
  struct { uint8_t version; uint32_t start; uint32_t first, second_result, a_after, b_after; } cases[] = {
      {9, 100, 102, 102, 102, 102},
      {9, 0xFFFFFFFFu, 1, 1, 1, 1},  // the stamps wrap
      {4, 100, 102, 102, 103, 103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    e->header[storage::kHdrVersion] = c.version;
    // The three stamp fields get the same start, so a case does not depend on which of them its
    // version uses or on what the case before left.
    storage::hdr_put_u32(e->header.data(), storage::kHdrStamp1, c.start);
    storage::hdr_put_u32(e->header.data(), storage::kHdrStamp2, c.start);
    storage::hdr_put_u32(e->header.data(), storage::kHdrStampV4, c.start);
    EXPECT_EQ(share::bump_change_stamp(t), c.first);
    EXPECT_EQ(share::bump_second_stamp(t), c.second_result);
    EXPECT_EQ(share::table_change_stamp(t), c.a_after);
    EXPECT_EQ(share::table_change_stamp2(t), c.b_after);
    // The readers that take raw header bytes must agree with those that take the table handle.
    EXPECT_EQ(share::header_change_stamp_a(e->header.data()), c.a_after);
    EXPECT_EQ(share::header_change_stamp_b(e->header.data()), c.b_after);
  }
  // The last case leaves version 4 in the open table's header, so 9 is put back before
  // release_table() works on that entry.
  e->header[storage::kHdrVersion] = 9;
  EXPECT_EQ(storage::release_table(t), 0);
}

}  // namespace
