// tests/storage/undo_replay_test.cpp: logged inserts, deletes and changes
// undone from an undo table: the table's blocks, chain, free list and
// counts come back as they were (compared from the file's bytes), groups
// are undone in one call, and an undo that is not for good keeps its log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "tests/storage/table_fixture.h"

namespace {

using storage::UndoTrailer;

constexpr int kRecord = 100;  // Id A10 + Note A90
constexpr int kPerBlock = 20;  // appends fill a 2 KB block while the last offset + 2 records + 6 fit

storage::NewTable data_spec(int keys) { return {{{1, 10, "Id"}, {1, 90, "Note"}}, keys}; }
storage::NewTable undo_spec() { return {{{1, 10, "Id"}, {1, 90, "Note"}, {1, 24, "Trailer"}}, 0}; }

std::vector<uint8_t> rec(int n) {
  std::vector<uint8_t> r(kRecord, 0);
  std::string id = "R" + std::to_string(1000 + n);
  std::memcpy(r.data(), id.data(), id.size());
  std::string note = "note of " + std::to_string(n * 7919);
  std::memcpy(r.data() + 10, note.data(), note.size());
  return r;
}

uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// What a table is, read from its file: the header's counts and links, then
// each block's head and its live records (the bytes past the last record
// are dead space and not part of it).
std::string table_image(const std::string& file) {
  std::string b = storage_test::slurp(file);
  std::string out;
  for (int at : {storage::kHdrRecords, storage::kHdrRecords + 2, storage::kHdrBlocksUsed, storage::kHdrBlocksInFile,
                 storage::kHdrFirstBlock, storage::kHdrLastBlock, storage::kHdrFreeList})
    out += std::to_string(u16(b, static_cast<size_t>(at))) + ",";
  size_t header = u16(b, storage::kHdrHeaderSize), bytes = static_cast<size_t>(b[storage::kHdrBlockKb]) * 1024;
  int size = u16(b, storage::kHdrRecordSize);
  for (size_t n = 1; header + n * bytes <= b.size(); ++n) {
    size_t at = header + (n - 1) * bytes;
    int16_t last = static_cast<int16_t>(u16(b, at + 4));
    out += "|" + std::to_string(n) + ":" + std::to_string(u16(b, at)) + "," + std::to_string(u16(b, at + 2)) + "," +
           std::to_string(last) + ":";
    if (last >= 0) out += b.substr(at + 6, static_cast<size_t>(last + size));
  }
  return out;
}

class UndoReplay : public storage_test::TableTest {
 public:  // the case tables' lambdas drive the fixture
  void SetUp() override {
    TableTest::SetUp();
    storage::block_cache_setup(64 * 1024);
  }
  void open_pair(int keys = 0) {
    db_ = path("D.DB");
    ASSERT_TRUE(storage::table_create(db_, data_spec(keys)).ok());
    ASSERT_TRUE(storage::table_create(path("U.DB"), undo_spec()).ok());
    ASSERT_EQ(storage::open_table(db_, &d_, 0), 0);
    ASSERT_EQ(storage::open_table(path("U.DB"), &u_, 0), 0);
  }
  void append(int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_EQ(storage::append_record(d_, rec(i).data()), 0);
  }
  void expect_blocks(int used, int in_file) {
    const uint8_t* h = storage::open_table_entry(d_)->header.data();
    EXPECT_EQ(storage::hdr_u16(h, storage::kHdrBlocksUsed), used);
    EXPECT_EQ(storage::hdr_u16(h, storage::kHdrBlocksInFile), in_file);
  }
  void delete_records(int32_t at, int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(storage::goto_record_number(d_, at), 0);
      ASSERT_EQ(storage::delete_record(d_), 0);
    }
  }
  // The logger's part: one undo record for the cursor's record of d.
  void log(uint8_t op, const std::vector<uint8_t>& image) {
    storage::BlockInfo bi;
    ASSERT_EQ(storage::cursor_block_info(d_, &bi), 0);
    // An insert is logged where the inserted record ends.
    const bool ends = op == storage::kUndoInsert || op == storage::kUndoInsertGroup || op == storage::kUndoInsertSplit ||
                      op == storage::kUndoNewImage;
    UndoTrailer tr{bi.block, static_cast<uint16_t>(bi.offset + (ends ? kRecord : 0)), op,
                   storage::open_table_entry(d_)->record_number, bi.prev, bi.next, 0x5A};
    std::vector<uint8_t> u(image);
    u.resize(kRecord + storage::kUndoTrailerSize);
    storage::undo_trailer_encode(tr, u.data() + kRecord);
    ASSERT_EQ(storage::append_record(u_, u.data()), 0);
  }
  void log_insert_at(int32_t n, int i, uint8_t op = storage::kUndoInsert) {
    ASSERT_EQ(storage::insert_record_at(d_, rec(i).data(), n), 0);
    ASSERT_EQ(storage::goto_record_number(d_, n), 0);
    log(op, rec(i));
  }
  void log_delete(int32_t n) {
    ASSERT_EQ(storage::goto_record_number(d_, n), 0);
    std::vector<uint8_t> image(storage::refresh_record_pointer(d_), storage::refresh_record_pointer(d_) + kRecord);
    log(storage::kUndoDelete, image);
    ASSERT_EQ(storage::goto_record_number(d_, n), 0);
    ASSERT_EQ(storage::delete_record(d_), 0);
  }
  void log_change(int32_t n, int i) {
    ASSERT_EQ(storage::goto_record_number(d_, n), 0);
    uint8_t* p = storage::refresh_record_pointer(d_);
    std::vector<uint8_t> image(p, p + kRecord);
    log(storage::kUndoOldImage, image);
    std::memcpy(p, rec(i).data(), kRecord);
    ASSERT_EQ(storage::note_record_update(d_), 0);
    log(storage::kUndoNewImage, rec(i));
  }
  std::string image_now() {
    EXPECT_EQ(storage::flush_open_table(d_), 0);
    return table_image(db_);
  }
  int32_t undo_count() { return static_cast<int32_t>(storage::table_record_count(u_)); }
  // The undo table's last entry is the one replayed first.
  int replay(bool for_good) {
    EXPECT_EQ(storage::goto_record_number(u_, undo_count()), 0);
    return storage::undo_replay(d_, u_, for_good);
  }
  std::string db_;
  int16_t d_ = -1, u_ = -1;
};

TEST_F(UndoReplay, EachLoggedChangeUndoneLeavesTheTableAsItWas) {
  struct Case {
    const char* name;
    void (*setup)(UndoReplay&);   // the table before the logged change
    void (*change)(UndoReplay&);  // the change, logged
  };
  const Case cases[] = {
      {"insert into a block taken from the free list",
       [](UndoReplay& f) {
         f.append(0, kPerBlock * 3);
         f.delete_records(kPerBlock * 2 + 1, kPerBlock);  // empties block 3: it is freed
         f.expect_blocks(2, 3);
       },
       [](UndoReplay& f) { f.log_insert_at(kPerBlock * 2 + 1, 500); }},
      {"delete of the only record of the last block",
       [](UndoReplay& f) {
         f.append(0, kPerBlock + 1);
         f.expect_blocks(2, 2);
       },
       [](UndoReplay& f) { f.log_delete(kPerBlock + 1); }},
      {"delete of the only record of a middle block",
       [](UndoReplay& f) {
         f.append(0, kPerBlock * 3);
         f.delete_records(kPerBlock + 2, kPerBlock - 1);  // block 2 keeps one record
         f.expect_blocks(3, 3);
       },
       [](UndoReplay& f) { f.log_delete(kPerBlock + 1); }},
      {"delete inside a block", [](UndoReplay& f) { f.append(0, 10); }, [](UndoReplay& f) { f.log_delete(4); }},
      {"insert inside a block", [](UndoReplay& f) { f.append(0, 10); }, [](UndoReplay& f) { f.log_insert_at(3, 77); }},
      {"change in place", [](UndoReplay& f) { f.append(0, 10); }, [](UndoReplay& f) { f.log_change(5, 88); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (d_ >= 0) {
      ASSERT_EQ(storage::release_table(d_), 0);
      ASSERT_EQ(storage::release_table(u_), 0);
    }
    open_pair();
    c.setup(*this);
    std::string before = image_now();
    c.change(*this);
    std::string changed = image_now();
    ASSERT_NE(changed, before);
    ASSERT_EQ(replay(true), 0);
    EXPECT_EQ(image_now(), before);
    EXPECT_EQ(undo_count(), 0) << "undone for good, the log is used up";
    storage::TableCheckReport r;
    EXPECT_TRUE(storage::table_check(d_, &r).ok()) << r.detail;
  }
}

TEST_F(UndoReplay, GroupOfInsertsIsUndoneInOneCall) {
  open_pair();
  append(0, 10);
  std::string before = image_now();
  log_insert_at(2, 100, storage::kUndoInsert);
  log_insert_at(3, 101, storage::kUndoInsertGroup);
  log_insert_at(4, 102, storage::kUndoInsertGroup);
  log_insert_at(9, 103, storage::kUndoInsert);  // a later, separate insert
  ASSERT_EQ(replay(true), 0);
  EXPECT_EQ(undo_count(), 3) << "only the last insert";
  ASSERT_EQ(storage::undo_replay(d_, u_, true), 0);
  EXPECT_EQ(undo_count(), 0) << "the group of three in one call";
  EXPECT_EQ(image_now(), before);
}

TEST_F(UndoReplay, NewImageAndItsOldImageAreOneStep) {
  open_pair();
  append(0, 5);
  std::string before = image_now();
  log_change(2, 40);
  log_change(4, 41);
  ASSERT_EQ(replay(true), 0);
  EXPECT_EQ(undo_count(), 2);
  ASSERT_EQ(replay(true), 0);
  EXPECT_EQ(undo_count(), 0);
  EXPECT_EQ(image_now(), before);
}

TEST_F(UndoReplay, NotForGoodKeepsTheLogAndMovesBackThroughIt) {
  open_pair();
  append(0, 6);
  log_delete(2);
  log_delete(2);
  std::vector<uint8_t> last(storage::refresh_record_pointer(u_), storage::refresh_record_pointer(u_) + kRecord + 24);
  ASSERT_EQ(replay(false), 0);
  EXPECT_EQ(undo_count(), 2);
  EXPECT_EQ(storage::open_table_entry(u_)->record_number, 1) << "moved to the entry before";
  EXPECT_EQ(storage::undo_replay(d_, u_, false), 'G') << "the move before the first entry ends it";
  EXPECT_EQ(undo_count(), 2);
  EXPECT_EQ(storage::table_record_count(d_), 6u);
  ASSERT_EQ(storage::goto_record_number(d_, 3), 0);
  EXPECT_EQ(std::memcmp(storage::refresh_record_pointer(d_), rec(2).data(), kRecord), 0);
}

TEST_F(UndoReplay, UnknownOperationAndMissingEntryChangeNothing) {
  open_pair();
  append(0, 4);
  std::string before = image_now();
  EXPECT_EQ(storage::undo_replay(d_, u_, true), storage::kUndoNoEntry);
  EXPECT_EQ(storage::undo_status(), storage::kUndoNoEntry);
  ASSERT_EQ(storage::goto_record_number(d_, 2), 0);
  log('X', rec(1));
  EXPECT_EQ(replay(true), 'X');
  EXPECT_EQ(storage::undo_status(), 'X');
  EXPECT_EQ(undo_count(), 1);
  EXPECT_EQ(image_now(), before);
}

TEST_F(UndoReplay, MarkerEndsTheStepWithoutTouchingTheTable) {
  open_pair();
  append(0, 4);
  std::string before = image_now();
  ASSERT_EQ(storage::goto_record_number(d_, 1), 0);
  log(storage::kUndoMarker, rec(0));
  ASSERT_EQ(replay(true), 0);
  EXPECT_EQ(undo_count(), 0);
  EXPECT_EQ(image_now(), before);
}

// A detail's log holds the letters of multi-table forms between its other
// entries; a rollback walking back through it steps over each without
// touching the blocks and goes on to the entries before, and Undo for good
// consumes it as one step of its own.
class UndoReplayFormLetter : public UndoReplay, public ::testing::WithParamInterface<uint8_t> {
 public:
  // Six records, a change of record 2, then the letter (its image no record
  // of the blocks): the table as it was before and with the change.
  void change_then_letter() {
    open_pair();
    append(0, 6);
    before_ = image_now();
    log_change(2, 40);
    with_change_ = image_now();
    ASSERT_EQ(storage::goto_record_number(d_, 5), 0);
    log(GetParam(), rec(50));
  }
  std::string before_, with_change_;
};

TEST_P(UndoReplayFormLetter, IsSteppedOverWithoutTouchingTheTable) {
  change_then_letter();
  const std::string &before = before_, &with_change = with_change_;
  log_delete(4);
  // Kept: three steps back to the table as it was, the last passing the
  // first entry.
  ASSERT_EQ(replay(false), 0);
  ASSERT_EQ(storage::undo_replay(d_, u_, false), 0) << "the letter is one step, not the end";
  EXPECT_EQ(storage::undo_status(), 0);
  EXPECT_EQ(storage::open_table_entry(u_)->record_number, 2) << "on to the change before it";
  EXPECT_EQ(image_now(), with_change) << "the letter changed no block";
  EXPECT_EQ(storage::undo_replay(d_, u_, false), 'G') << "the change, then past the first entry";
  EXPECT_EQ(image_now(), before);
  EXPECT_EQ(undo_count(), 4);
}

TEST_P(UndoReplayFormLetter, ForGoodIsConsumedAsOneStepOfItsOwn) {
  change_then_letter();
  const std::string &before = before_, &with_change = with_change_;
  ASSERT_EQ(replay(true), 0);
  EXPECT_EQ(undo_count(), 2) << "the letter alone is consumed";
  EXPECT_EQ(image_now(), with_change);
  ASSERT_EQ(replay(true), 0);
  EXPECT_EQ(undo_count(), 0);
  EXPECT_EQ(image_now(), before);
}

INSTANTIATE_TEST_SUITE_P(Letters, UndoReplayFormLetter,
                         ::testing::Values(storage::kUndoReplaced, storage::kUndoBlankInsert,
                                           storage::kUndoBlankDelete, storage::kUndoMark));

TEST_F(UndoReplay, KeyedTableIsUndoneThroughItsIndex) {
  open_pair(1);
  for (int i = 0; i < 40; i += 2) ASSERT_EQ(storage::keyed_write_record(d_, rec(i).data()), 0);
  auto contents = [&] {
    std::string s;
    for (int r = storage::first_record(d_); r == 0; r = storage::next_record(d_))
      s.append(reinterpret_cast<const char*>(storage::refresh_record_pointer(d_)), kRecord);
    return s;
  };
  std::string before = contents();
  // An insert, a delete and a change, each logged where the record stands.
  ASSERT_EQ(storage::keyed_write_record(d_, rec(7).data()), 0);
  int32_t at = 0;
  ASSERT_EQ(storage::px_descend_to_key(storage::open_table_entry(d_)->primary_index, d_, rec(7).data(), 0), storage::kPxFound);
  log(storage::kUndoInsert, rec(7));
  ASSERT_EQ(storage::px_descend_to_key(storage::open_table_entry(d_)->primary_index, d_, rec(10).data(), 0), storage::kPxFound);
  log(storage::kUndoDelete, rec(10));
  ASSERT_EQ(storage::delete_matching_record(d_, rec(10).data()), 0);
  ASSERT_EQ(storage::px_descend_to_key(storage::open_table_entry(d_)->primary_index, d_, rec(20).data(), 0), storage::kPxFound);
  log(storage::kUndoOldImage, rec(20));
  std::vector<uint8_t> changed = rec(20);
  changed[50] = 'Z';
  ASSERT_EQ(storage::keyed_write_record(d_, changed.data()), storage::kPxFound);
  (void)at;
  ASSERT_NE(contents(), before);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(replay(true), 0) << i;
  EXPECT_EQ(contents(), before);
  storage::TableCheckReport r;
  EXPECT_TRUE(storage::table_check(d_, &r).ok()) << r.detail;
}

TEST(UndoTrailer, FieldsRoundTripInStoredForm) {
  const UndoTrailer cases[] = {{1, 0, 'I', 1, 0, 0, 0}, {65535, 2040, 'd', 2147483647, 65534, 3, 255}, {300, 100, 'c', -5, 7, 9, 1}};
  for (const UndoTrailer& t : cases) {
    uint8_t b[storage::kUndoTrailerSize];
    storage::undo_trailer_encode(t, b);
    UndoTrailer back = storage::undo_trailer_decode(b);
    EXPECT_EQ(back.block, t.block);
    EXPECT_EQ(back.offset, t.offset);
    EXPECT_EQ(back.operation, t.operation);
    EXPECT_EQ(back.record, t.record);
    EXPECT_EQ(back.prev, t.prev);
    EXPECT_EQ(back.next, t.next);
    EXPECT_EQ(back.state, t.state);
  }
  // Block 1 in stored form is 80 01: big-endian with the top bit inverted.
  uint8_t b[storage::kUndoTrailerSize];
  storage::undo_trailer_encode(cases[0], b);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(b[4], 'I');
}

// The bytes of a multi-table form's entries: 13 the posted mark, 14 the
// table logged before, 23 the chain mark.
TEST(UndoTrailer, PostedMarkPreviousTableAndChainMarkHaveTheirBytes) {
  UndoTrailer t;
  t.operation = storage::kUndoReplaced;
  t.state = 7;
  t.carried = 1;
  t.posted = 1;
  uint8_t b[storage::kUndoTrailerSize];
  storage::undo_trailer_encode(t, b);
  EXPECT_EQ(b[4], 'K');
  EXPECT_EQ(b[13], 1);
  EXPECT_EQ(b[14], 7);
  EXPECT_EQ(b[23], 1);
  const UndoTrailer back = storage::undo_trailer_decode(b);
  EXPECT_EQ(back.posted, 1);
  EXPECT_EQ(back.state, 7);
  EXPECT_EQ(back.carried, 1);
  t.posted = 0;
  storage::undo_trailer_encode(t, b);
  EXPECT_EQ(b[13], 0);
  EXPECT_EQ(storage::undo_trailer_decode(b).posted, 0);
}

}  // namespace
