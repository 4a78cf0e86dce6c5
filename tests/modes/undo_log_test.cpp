// tests/modes/undo_log_test.cpp: the undo log of tables changed in Edit:
// the entries' trailer bytes, the skip and merge rules and what one Undo
// gives back, Cancel of a random edit bringing the files back byte for byte,
// the keyed replay at DO-IT!, the names of two same-named tables' logs, and
// a protected table's log kept enciphered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "modes/undo_log.h"
#include "platform/paths.h"
#include "storage/blob_temp.h"
#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "tests/modes/undo_log_support.h"
#include "tests/support/random_seed.h"
#include "views/views_state.h"

namespace {

using modes_test::UndoLogDesk;
using modes_test::without_stamps;
namespace fs = std::filesystem;

constexpr int kRecord = 100;  // Id A10 + Note A90: twenty to a 2 KB block
storage::NewTable notes_spec(int keys = 0) { return {{{1, 10, "Id"}, {1, 90, "Note"}}, keys}; }

std::vector<uint8_t> rec(int n, const std::string& note = "") {
  std::vector<uint8_t> r(kRecord, 0);
  const std::string id = "R" + std::to_string(1000 + n);
  std::memcpy(r.data(), id.data(), id.size());
  const std::string text = note.empty() ? "note of " + std::to_string(n * 7919) : note;
  std::memcpy(r.data() + 10, text.data(), std::min<size_t>(text.size(), 90));
  return r;
}

std::string hex(const std::vector<uint8_t>& b, size_t from, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = from; i < from + n; ++i) {
    if (i > from) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

constexpr int kMemoRecord = 10 + 30;  // Id A10, Memo M30 (20 leading bytes + reference)
storage::NewTable memo_spec(int keys = 0) { return {{{1, 10, "Id"}, {12, 30, "Memo"}}, keys}; }

// A memo value stored into the current record's field 2 (a logged change,
// as the memo editor stores one).
void store_memo(int16_t t, const std::string& value, bool logged) {
  uint8_t* p = storage::refresh_record_pointer(t);
  ASSERT_NE(p, nullptr);
  if (logged) {
    ASSERT_EQ(modes::log_undo_entry(t, 'c'), 0);
  }
  storage::BlobRef ref;
  ASSERT_TRUE(storage::memo_store(storage::table_memo_file_or_open(t), reinterpret_cast<const uint8_t*>(value.data()),
                                  uint32_t(value.size()), &ref)
                  .ok());
  p = storage::refresh_record_pointer(t);
  std::memset(p + 10, 0, 30);
  std::memcpy(p + 10, value.data(), std::min<size_t>(20, value.size()));
  storage::blob_ref_encode(ref, p + 30);
  ASSERT_EQ(storage::note_record_update(t), 0);
  if (logged) {
    ASSERT_EQ(modes::log_undo_entry(t, 'C'), 0);
  }
}

std::string memo_of(int16_t t) {
  const uint8_t* p = storage::refresh_record_pointer(t);
  storage::BlobRef ref;
  storage::blob_ref_decode(p + 30, &ref);
  std::vector<uint8_t> v;
  if (!storage::memo_read(storage::table_memo_file_or_open(t), ref, &v).ok()) return "<unreadable>";
  return std::string(v.begin(), v.end());
}

class UndoLog : public UndoLogDesk {
 protected:
  // Twenty-five records: block 1 full (20), block 2 with five; the logging
  // starts after them, with no other log or table left from before.
  int16_t notes_table(int keys = 0) {
    modes::undo_log_reset_for_tests();
    (void)storage::close_all_open_tables();
    sys::system_state().startup.interface_mode = 128;
    const int16_t t = create_open(db("NOTESTAB.DB"), notes_spec(keys));
    for (int i = 1; i <= 25; ++i) EXPECT_EQ(storage::append_record(t, rec(i).data()), 0);
    sys::system_state().startup.interface_mode = 129;
    return t;
  }
  // MEMOS.DB afresh: record "M1" with a 300-byte memo of `fill`, then
  // `blank_after` blank records; in `mode` then.
  int16_t memo_table(char fill, int blank_after, int mode) {
    modes::undo_log_reset_for_tests();
    (void)storage::close_all_open_tables();
    sys::system_state().startup.interface_mode = 128;
    const int16_t t = create_open(db("MEMOS.DB"), memo_spec());
    std::vector<uint8_t> r(kMemoRecord, 0);
    std::memcpy(r.data(), "M1", 2);
    EXPECT_EQ(storage::append_record(t, r.data()), 0);
    store_memo(t, std::string(300, fill), false);
    std::fill(r.begin(), r.end(), 0);
    for (int i = 0; i < blank_after; ++i) EXPECT_EQ(storage::append_record(t, r.data()), 0);
    sys::system_state().startup.interface_mode = uint8_t(mode);
    return t;
  }
};

// Each trailer as computed by hand: stored shorts and longs are big-endian
// with the top bit flipped (block 1 = 80 01, offset 200 = 80 C8, record 3 =
// 80 00 00 03); an offset is where the record starts for c and D and where
// it ends for C, I and S; byte 14 holds the image's last logged table (FF:
// no image); bytes 15 to 23 are zero outside a linked detail.
TEST_F(UndoLog, TrailersOfOneChangeInsertDeleteAndSplitAreTheHandComputedBytes) {
  struct Case {
    const char* what;
    void (*act)(int16_t t);
    std::vector<std::string> trailers;  // bytes 0 to 23 of each entry, oldest first
    std::vector<int> images;            // the record each entry's image is (rec(n)); 0: the new record
  };
  const Case cases[] = {
      {"change of record 3 (block 1, offset 200)",
       [](int16_t t) {
         go(t, 3);
         change(t, 10, "changed");
       },
       {"80 01 80 C8 63 80 00 00 03 80 00 80 02 00 FF 00 00 00 00 00 00 00 00 00",
        "80 01 81 2C 43 80 00 00 03 80 00 80 02 00 FF 00 00 00 00 00 00 00 00 00"},
       {3, -1}},
      {"insert before record 22 (block 2, offset 100)",
       [](int16_t t) {
         go(t, 22);
         ASSERT_EQ(modes::insert_record_logged(t, rec(500).data()), 0);
       },
       {"80 02 80 C8 49 80 00 00 16 80 01 80 00 00 FF 00 00 00 00 00 00 00 00 00"},
       {500}},
      {"delete of record 22",
       [](int16_t t) {
         go(t, 22);
         remove(t);
       },
       {"80 02 80 64 44 80 00 00 16 80 01 80 00 00 FF 00 00 00 00 00 00 00 00 00"},
       {22}},
      {"insert before record 5 splitting the full block 1",
       [](int16_t t) {
         go(t, 5);
         ASSERT_EQ(modes::insert_record_logged(t, rec(500).data()), 0);
       },
       {// d: block 1 at its last record's offset 1900 (87 6C), record 4, block 1's links
        "80 01 87 6C 64 80 00 00 04 80 00 80 02 00 FF 00 00 00 00 00 00 00 00 00",
        // i: the following block 2, offset 100 (80 64), record 5, block 2's links
        "80 02 80 64 69 80 00 00 05 80 01 80 00 00 FF 00 00 00 00 00 00 00 00 00",
        // S: block 1, offset 400 + 100 (81 F4), record 5
        "80 01 81 F4 53 80 00 00 05 80 00 80 02 00 FF 00 00 00 00 00 00 00 00 00"},
       {20, 20, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t t = notes_table();
    c.act(t);
    const auto got = entries(t);
    ASSERT_EQ(got.size(), c.trailers.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(hex(got[i], kRecord, 24), c.trailers[i]);
      if (c.images[i] > 0) {
        EXPECT_TRUE(std::vector<uint8_t>(got[i].begin(), got[i].begin() + kRecord) == rec(c.images[i]));
      }
    }
    // The undo table: the table's fields, then "extra" A24, unkeyed, in the
    // private directory under the table's base name.
    const storage::OpenTableEntry* u = storage::open_table_entry(modes::undo_table_of(t));
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->fields.size(), 3u);
    EXPECT_STREQ(u->fields[2].name, "extra");
    EXPECT_EQ(u->fields[2].type, 1);
    EXPECT_EQ(u->fields[2].width, 24);
    EXPECT_EQ(u->fields[2].offset, kRecord);
    EXPECT_LT(u->primary_index, 0);
    EXPECT_TRUE(fs::exists(private_dir() / "NOTESTAB.ED"));
  }
}

// The skip and merge rules decide what one Undo takes back.
TEST_F(UndoLog, MergedEntriesAreTakenBackByOneUndo) {
  struct Case {
    const char* what;
    void (*act)(int16_t t);
    const char* letters;
    int32_t count_after_undo;     // records once the last step is undone
    int32_t check_record;         // which record to look at then
    int expected;                 // rec(expected) stands there
  };
  const Case cases[] = {
      {"c, C", [](int16_t t) { go(t, 4); change(t, 10, "one"); }, "cC", 25, 4, 4},
      {"c, C, c, C on the same record: the first before-image stays",
       [](int16_t t) {
         go(t, 4);
         change(t, 10, "one");
         change(t, 10, "two");
       },
       "cC", 25, 4, 4},
      {"I then C: one I with the latest content",
       [](int16_t t) {
         go(t, 22);
         ASSERT_EQ(modes::insert_record_logged(t, rec(600).data()), 0);
         change(t, 10, "typed into");
       },
       "I", 25, 22, 22},
      {"D then c of the record that took its number",
       [](int16_t t) {
         go(t, 7);
         remove(t);
         go(t, 7);
         change(t, 10, "next one");
       },
       "DcC", 24, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t t = notes_table();
    c.act(t);
    EXPECT_EQ(letters(t), c.letters);
    if (std::string(c.letters) == "I") {
      const auto e = entries(t);
      EXPECT_EQ(std::memcmp(e[0].data() + 10, "typed into", 10), 0) << "the I entry holds what was typed";
    }
    EXPECT_EQ(modes::undo_table_change(t, 1), 0);
    EXPECT_EQ(int32_t(storage::table_record_count(t)), c.count_after_undo);
    go(t, c.check_record);
    EXPECT_TRUE(current(t) == rec(c.expected));
  }
}

TEST_F(UndoLog, UndoWithAnEmptyLogBeepsAndSaysSo) {
  const int16_t t = notes_table();
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::undo_table_change(t, 1), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, 700);
  EXPECT_EQ(storage::table_record_count(t), 25u);
}

TEST_F(UndoLog, OutsideTheLoggingModesNothingIsLogged) {
  const int16_t t = notes_table();
  for (int mode : {128, 130, 134}) {
    sys::system_state().startup.interface_mode = uint8_t(mode);
    go(t, 2);
    EXPECT_EQ(modes::log_undo_entry(t, 'c'), 0);
    EXPECT_EQ(modes::append_record_logged(t, rec(99).data()), 0);
    EXPECT_EQ(modes::undo_table_of(t), -1) << mode;
  }
  for (int mode : {129, 131, 138}) {
    modes::undo_log_reset_for_tests();
    sys::system_state().startup.interface_mode = uint8_t(mode);
    go(t, 2);
    EXPECT_EQ(modes::log_undo_entry(t, 'c'), 0);
    EXPECT_EQ(letters(t), "c") << mode;
    EXPECT_EQ(modes::undo_log_discard(t), 0);
  }
}

// An emptied table gets its blank record back after an Undo (not in
// CoEdit, Cancel or DO-IT!), and that record is logged too; the blank record
// that followed a deletion of the last record goes with it in one Undo.
TEST_F(UndoLog, UndoThatEmptiesTheTableAppendsABlankRecord) {
  const int16_t t = create_open(db("ONE.DB"), notes_spec());
  ASSERT_EQ(modes::append_record_logged(t, rec(1).data()), 0);
  ASSERT_EQ(modes::undo_table_change(t, 1), 0);
  ASSERT_EQ(storage::table_record_count(t), 1u);
  go(t, 1);
  EXPECT_TRUE(current(t) == std::vector<uint8_t>(kRecord, 0));
  EXPECT_EQ(letters(t), "I");
  // Typed into and deleted: the refill after the deletion is one step with it.
  change(t, 0, "typed");
  remove(t);
  ASSERT_EQ(modes::refill_empty_table(t), 0);
  EXPECT_EQ(letters(t), "IDI");
  ASSERT_EQ(modes::undo_table_change(t, 1), 0);
  EXPECT_EQ(letters(t), "I");
  ASSERT_EQ(storage::table_record_count(t), 1u);
  go(t, 1);
  EXPECT_EQ(std::memcmp(current(t).data(), "typed", 5), 0);
  // Neither Cancel nor DO-IT! refill a table.
  modes::undo_log_state().cancel_in_progress = true;
  ASSERT_EQ(modes::undo_table_change(t, 1), 0);
  modes::undo_log_state().cancel_in_progress = false;
  EXPECT_EQ(storage::table_record_count(t), 0u);
  EXPECT_EQ(modes::has_undo_entries(t), 0);
}

TEST_F(UndoLog, LastEntryQueriesNameTheRecordAndLetter) {
  const int16_t t = notes_table();
  int32_t n = -1;
  uint8_t letter = 0;
  EXPECT_EQ(modes::last_undo_entry_info(t, &n, &letter), 0);
  EXPECT_EQ(modes::last_undo_record_number(t), 0);
  go(t, 9);
  change(t, 10, "x");
  EXPECT_EQ(modes::last_undo_entry_info(t, &n, &letter), 1);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(letter, 'C');
  EXPECT_EQ(modes::undo_entry_action(modes::undo_table_of(t)), 'C');
  EXPECT_EQ(modes::last_undo_record_number(t), 9);
  EXPECT_EQ(modes::last_undo_record_number(-1), 0);
}

// --- Memo values --------------------------------------------------------

TEST_F(UndoLog, AMemoReplacedTwiceIsSavedOnceAndComesBack) {
  const int16_t t = memo_table('a', 0, 129);
  const std::string first(300, 'a');
  // Replaced twice: the field emptied with its save, then a new value.
  for (const std::string& v : {std::string(500, 'b'), std::string(700, 'c')}) {
    ASSERT_EQ(modes::store_field_with_undo(t, 1, 2), 0);
    store_memo(t, v, true);
  }
  EXPECT_EQ(memo_of(t), std::string(700, 'c'));
  EXPECT_EQ(letters(t), "cC");
  // The before-image's reference is marked saved (byte 7 of the reference).
  const auto e = entries(t);
  EXPECT_EQ(e[0][30 + 7], storage::kBlobTempSavedMark);
  EXPECT_EQ(modes::undo_entry_field_state(t, 1, 2), 0) << "saved already";
  EXPECT_EQ(modes::undo_entry_field_state(t, 2, 2), 2) << "another record";
  EXPECT_TRUE(fs::exists(dir_.path() / "MEMOS.XX"));
  ASSERT_EQ(modes::undo_table_change(t, 1), 0);
  go(t, 1);
  EXPECT_EQ(memo_of(t), first);
  EXPECT_EQ(modes::undo_log_discard(t), 0);
  EXPECT_TRUE(log_files_left().empty());
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
}

// The three ways a memo's old value reaches its entry (a new 'c' marked
// saved, the 'c' already there for the record, one already saved), with
// older before-images of the record around them: every Undo brings back the
// value the record had before that step.
TEST_F(UndoLog, EachStepOfMemoReplacementsIsUndoneToItsValue) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;   // "m<n>": memo replaced by n bytes; "c": its record's Id changed; "o": the other record's
    const char* letters;
    std::vector<std::string> undone;  // record 1's memo after each Undo, as fill letter and length
  };
  const Case cases[] = {
      {"replaced, then replaced again at once: one step", {"m500", "m700"}, "cC", {"a300"}},
      {"a field changed, then the memo replaced: one step", {"c", "m500"}, "cC", {"a300"}},
      {"replaced, another record changed, replaced again", {"m500", "o", "m900"}, "cCcCcC", {"b500", "b500", "a300"}},
      {"a field changed, another record, the memo replaced by a shorter one, another record", {"c", "o", "m200", "o"},
       "cCcCcCcC", {"b200", "a300", "a300", "a300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t t = memo_table('a', 1, 129);
    char fill = 'b';
    for (const std::string& step : c.steps) {
      if (step[0] == 'm') {
        go(t, 1);
        ASSERT_EQ(modes::store_field_with_undo(t, 1, 2), 0);
        go(t, 1);
        store_memo(t, std::string(size_t(std::stoi(step.substr(1))), fill++), true);
      } else {
        go(t, step == "c" ? 1 : 2);
        change(t, 2, step);
      }
    }
    EXPECT_EQ(letters(t), c.letters);
    // One Undo at a time, back to the start.
    for (const std::string& want : c.undone) {
      SCOPED_TRACE(want);
      ASSERT_EQ(modes::undo_table_change(t, 1), 0);
      go(t, 1);
      EXPECT_EQ(memo_of(t), std::string(size_t(std::stoi(want.substr(1))), want[0]));
    }
    EXPECT_EQ(modes::has_undo_entries(t), 0);
    EXPECT_EQ(std::memcmp(current(t).data(), "M1", 2), 0);
    storage::TableCheckReport report;
    EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
    EXPECT_EQ(modes::undo_log_discard(t), 0);
  }
}

TEST_F(UndoLog, StoringIntoAMarkedFieldOrAnotherRecordsEntryIsAnInternalError) {
  const int16_t t = create_open(db("MEMOS.DB"), memo_spec());
  std::vector<uint8_t> r(kMemoRecord, 0);
  ASSERT_EQ(modes::append_record_logged(t, r.data()), 0);
  const uint8_t ref[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const size_t errors = h_.internal_errors().size();
  EXPECT_EQ(modes::undo_entry_store_field(t, 2, 2, ref), -1) << "no entry for record 2";
  go(t, 1);
  change(t, 0, "X");  // I merged with C: the I entry is the one
  ASSERT_EQ(modes::undo_entry_store_field(t, 1, 2, ref), 0);
  EXPECT_EQ(modes::undo_entry_store_field(t, 1, 2, ref), -1) << "marked already";
  EXPECT_EQ(modes::undo_entry_store_field(t, 1, 1, ref), -1) << "no memo field";
  ASSERT_EQ(h_.internal_errors().size(), errors + 3);
  for (size_t i = errors; i < errors + 3; ++i) EXPECT_EQ(h_.internal_errors()[i], 5110);
}

// In CoEdit the image that holds the record edits its own copy: the table
// and its .MB are not touched and nothing is logged.
TEST_F(UndoLog, InCoEditOnlyTheImagesCopyOfTheMemoIsEmptied) {
  const int16_t t = memo_table('v', 0, 130);
  const std::vector<uint8_t> stored = current(t);
  views::ViewsState& vs = views::views_state();
  ASSERT_FALSE(vs.images.empty());
  views::ImageRecord& im = vs.images[0];
  im.table_slot = t;
  im.record_held = 1;
  im.edit_buffer = stored;
  vs.current_image_index = 0;
  ASSERT_EQ(modes::store_field_with_undo(t, 1, 2), 0);
  EXPECT_TRUE(std::all_of(im.edit_buffer.begin() + 10, im.edit_buffer.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::memcmp(im.edit_buffer.data(), "M1", 2), 0);
  go(t, 1);
  EXPECT_TRUE(current(t) == stored);
  EXPECT_EQ(memo_of(t), std::string(300, 'v'));
  EXPECT_EQ(modes::undo_table_of(t), -1);
  vs.current_image_index = -1;
  im = views::ImageRecord{};
}

// --- Cancel of a random edit ------------------------------------------------

constexpr int kBigRecord = 10 + 60 + 30;  // Id A10, Note A60, Memo M30: twenty to a 2 KB block
storage::NewTable big_spec(int keys) { return {{{1, 10, "Id"}, {1, 60, "Note"}, {12, 30, "Memo"}}, keys}; }

std::vector<uint8_t> big_rec(int n, uint32_t salt) {
  std::vector<uint8_t> r(kBigRecord, 0);
  const std::string id = "K" + std::to_string(100000 + n);
  std::memcpy(r.data(), id.data(), id.size());
  const std::string note = "n" + std::to_string(salt);
  std::memcpy(r.data() + 10, note.data(), note.size());
  return r;
}

void store_big_memo(int16_t t, const std::string& value) {
  storage::BlobRef ref;
  ASSERT_TRUE(storage::memo_store(storage::table_memo_file_or_open(t), reinterpret_cast<const uint8_t*>(value.data()),
                                  uint32_t(value.size()), &ref)
                  .ok());
  uint8_t* p = storage::refresh_record_pointer(t);
  std::memset(p + 70, 0, 30);
  std::memcpy(p + 70, value.data(), std::min<size_t>(20, value.size()));
  storage::blob_ref_encode(ref, p + 90);
  ASSERT_EQ(storage::note_record_update(t), 0);
}

// A record as stored, with its memo value.
struct Stored {
  std::vector<uint8_t> record;
  std::string memo;
};
std::vector<Stored> stored_records(int16_t t) {
  std::vector<Stored> out;
  for (int r = storage::first_record(t); r == 0; r = storage::next_record(t)) {
    Stored s{UndoLogDesk::current(t), ""};
    storage::BlobRef ref;
    storage::blob_ref_decode(s.record.data() + 90, &ref);
    std::vector<uint8_t> v;
    if (storage::blob_ref_length(ref) > 0) {
      EXPECT_TRUE(storage::memo_read(storage::table_memo_file_or_open(t), ref, &v).ok());
      s.memo.assign(v.begin(), v.end());
    }
    out.push_back(std::move(s));
  }
  return out;
}

class UndoLogCancel : public UndoLogDesk, public ::testing::WithParamInterface<int> {};

TEST_P(UndoLogCancel, RandomEditsUndoneLeaveTheFilesAsTheyWere) {
  const int keys = GetParam();
  const uint32_t seed = test_support::test_seed("undo log cancel");
  SCOPED_TRACE("seed " + std::to_string(seed) + (keys ? ", keyed" : ", unkeyed"));
  std::mt19937 rng(seed);
  const std::string path = db("RANDOM.DB");
  sys::system_state().startup.interface_mode = 128;
  int16_t t = create_open(path, big_spec(keys));
  for (int i = 1; i <= 70; ++i) {
    const std::vector<uint8_t> r = big_rec(i * 2, 0);
    ASSERT_EQ(keys ? storage::keyed_write_record(t, r.data()) : storage::append_record(t, r.data()), 0);
    if (i % 3 == 0) {
      if (keys) {
        ASSERT_EQ(storage::px_descend_to_key(storage::open_table_entry(t)->primary_index, t, r.data(), 0), storage::kPxFound);
      } else {
        go(t, i);
      }
      store_big_memo(t, std::string(100 + i * 11, char('a' + i % 26)));
    }
  }
  // Some blocks on the free list before the edit begins.
  for (int i = 0; i < 20; ++i) {
    go(t, 41);
    if (keys) {
      ASSERT_EQ(storage::delete_matching_record(t, current(t).data()), 0);
    } else {
      ASSERT_EQ(storage::delete_record(t), 0);
    }
  }
  const std::vector<Stored> stored_before = stored_records(t);
  ASSERT_EQ(storage::release_table(t), 0);
  const std::string mb_path = db("RANDOM.MB"), px_path = db("RANDOM.PX");
  const std::string db0 = modes_test::live_table_image(modes_test::slurp_file(path));
  const std::string px0 = keys ? without_stamps(modes_test::slurp_file(px_path)) : "";
  ASSERT_EQ(storage::open_table(path, &t, 0), storage::kOpenOk);
  sys::system_state().startup.interface_mode = 129;

  int splits = 0, memos = 0;
  // A block filled up at its start until an insert splits it.
  for (int k = 0; k < 25 && splits == 0; ++k) {
    go(t, 1);
    ASSERT_EQ(modes::insert_record_logged(t, big_rec(3000 + k, rng()).data()), 0);
    if (letters(t).back() == 'S') ++splits;
  }
  // And the last block emptied by deletions, which frees it.
  auto blocks_used = [&] { return storage::hdr_u16(storage::open_table_entry(t)->header.data(), storage::kHdrBlocksUsed); };
  const uint16_t used = blocks_used();
  while (blocks_used() == used && storage::table_record_count(t) > 1) {
    go(t, int32_t(storage::table_record_count(t)));
    remove(t);
  }
  ASSERT_LT(blocks_used(), used) << "a block was freed";
  const int steps = 120;
  for (int step = 0; step < steps; ++step) {
    const int32_t count = int32_t(storage::table_record_count(t));
    std::uniform_int_distribution<int32_t> any(1, std::max(count, 1));
    const int op = int(rng() % 6);
    if (count == 0 || op == 0) {
      ASSERT_EQ(modes::append_record_logged(t, big_rec(1000 + step, rng()).data()), 0);
    } else if (op == 1 || op == 2) {
      go(t, any(rng));
      const int r = modes::insert_record_logged(t, big_rec(2000 + step, rng()).data());
      ASSERT_EQ(r, 0);
      if (letters(t).back() == 'S') ++splits;
    } else if (op == 3) {
      // A run of deletions, which empties blocks now and then.
      const int32_t at = any(rng);
      for (int k = 0; k < 1 + int(rng() % 25) && int32_t(storage::table_record_count(t)) >= at; ++k) {
        go(t, at);
        remove(t);
      }
    } else if (op == 4) {
      go(t, any(rng));
      change(t, 10, "chg" + std::to_string(rng()));
    } else {
      const int32_t n = any(rng);
      go(t, n);
      ASSERT_EQ(modes::store_field_with_undo(t, n, 3), 0);
      go(t, n);
      ASSERT_EQ(modes::log_undo_entry(t, 'c'), 0);
      store_big_memo(t, std::string(200 + rng() % 900, char('A' + step % 26)));
      ASSERT_EQ(modes::log_undo_entry(t, 'C'), 0);
      ++memos;
    }
  }
  EXPECT_GT(splits, 0);
  EXPECT_GT(memos, 0);

  undo_everything(t);
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
  // Every record and memo value as it was, in the same places. A memo value
  // that was replaced came back from the .XX copy into new .MB space, so its
  // 10-byte reference is the one thing a record may differ in: put back, the
  // .DB must be the same file.
  const std::vector<Stored> stored_after = stored_records(t);
  ASSERT_EQ(stored_after.size(), stored_before.size());
  sys::system_state().startup.interface_mode = 128;
  for (size_t i = 0; i < stored_after.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(stored_after[i].memo == stored_before[i].memo);
    std::vector<uint8_t> a = stored_after[i].record, b = stored_before[i].record;
    std::fill(a.begin() + 90, a.end(), 0);
    std::fill(b.begin() + 90, b.end(), 0);
    EXPECT_TRUE(a == b);
    go(t, int32_t(i + 1));
    std::memcpy(storage::refresh_record_pointer(t) + 90, stored_before[i].record.data() + 90, 10);
    ASSERT_EQ(storage::note_record_update(t), 0);
  }
  ASSERT_EQ(storage::release_table(t), 0);
  EXPECT_TRUE(modes_test::live_table_image(modes_test::slurp_file(path)) == db0) << ".DB";
  if (keys) {
    EXPECT_TRUE(without_stamps(modes_test::slurp_file(px_path)) == px0) << ".PX";
  }
  EXPECT_TRUE(log_files_left().empty());
}

INSTANTIATE_TEST_SUITE_P(UnkeyedAndKeyed, UndoLogCancel, ::testing::Values(0, 1));

// --- DO-IT! of a keyed table --------------------------------------------------

std::vector<std::vector<uint8_t>> in_key_order(int16_t t) {
  std::vector<std::vector<uint8_t>> out;
  for (int r = storage::first_record(t); r == 0; r = storage::next_record(t)) out.push_back(UndoLogDesk::current(t));
  return out;
}

// DO-IT! of the keyed table: the log used up, the records `want` in key
// order, every key found through the index, once, and the checker passes.
void expect_applied(int16_t t, const std::vector<std::vector<uint8_t>>& want) {
  ASSERT_EQ(modes::apply_keyed_changes(t), 0);
  EXPECT_EQ(modes::has_undo_entries(t), 0);
  sys::system_state().startup.interface_mode = 128;
  EXPECT_TRUE(in_key_order(t) == want);
  for (const auto& r : want) {
    ASSERT_EQ(storage::px_descend_to_key(storage::open_table_entry(t)->primary_index, t, r.data(), 0), storage::kPxFound);
    EXPECT_TRUE(UndoLogDesk::current(t) == r);
  }
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
  EXPECT_EQ(report.records, want.size());
  EXPECT_EQ(modes::undo_log_discard(t), 0);
}

TEST_F(UndoLog, DoItOnAKeyedTableWritesTheChangesThroughItsIndex) {
  std::vector<uint8_t> moved = rec(3);
  std::memcpy(moved.data(), "R1001", 5);
  struct Case {
    const char* what;
    void (*act)(int16_t t);
    std::vector<std::vector<uint8_t>> expected;  // the records in key order after DO-IT!
  };
  const Case cases[] = {
      {"a key changed to another record's: that record is replaced",
       [](int16_t t) {
         go(t, 3);
         change(t, 0, "R1001");  // record 3 (R1003) takes R1001's key
       },
       {moved, rec(2), rec(4)}},
      {"an insert, a delete and a change of a non-key field",
       [](int16_t t) {
         go(t, 2);
         ASSERT_EQ(modes::insert_record_logged(t, rec(9).data()), 0);  // out of key order in the block
         go(t, 4);
         remove(t);  // R1003
         go(t, 1);
         change(t, 10, "note of 0000");
       },
       {rec(1, "note of 0000"), rec(2), rec(4), rec(9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modes::undo_log_reset_for_tests();
    (void)storage::close_all_open_tables();
    sys::system_state().startup.interface_mode = 128;
    const int16_t t = create_open(db("KEYED.DB"), notes_spec(1));
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(storage::keyed_write_record(t, rec(i).data()), 0);
    sys::system_state().startup.interface_mode = 129;
    c.act(t);
    expect_applied(t, c.expected);
  }
}

// DO-IT! after a random edit of a keyed table: the table holds exactly the
// records the edit left (blank ones aside), in key order, every key found
// through the index, and the checker passes.
TEST_F(UndoLog, DoItAfterRandomEditsHoldsWhatTheEditLeftInKeyOrder) {
  const uint32_t seed = test_support::test_seed("undo log keyed DO-IT!");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  sys::system_state().startup.interface_mode = 128;
  const int16_t t = create_open(db("KEYED.DB"), notes_spec(1));
  for (int i = 0; i < 60; ++i) ASSERT_EQ(storage::keyed_write_record(t, rec(i * 10).data()), 0);
  sys::system_state().startup.interface_mode = 129;
  int fresh = 1;  // keys never used yet: rec(n) with n not a multiple of 10
  auto new_key = [&] { return (fresh++) * 10 + 1 + int(rng() % 9); };
  for (int step = 0; step < 150; ++step) {
    const int32_t count = int32_t(storage::table_record_count(t));
    std::uniform_int_distribution<int32_t> any(1, std::max(count, 1));
    const int op = count == 0 ? 0 : int(rng() % 5);
    if (op == 0) {
      ASSERT_EQ(modes::append_record_logged(t, rec(new_key()).data()), 0);
    } else if (op == 1) {
      go(t, any(rng));
      ASSERT_EQ(modes::insert_record_logged(t, rec(new_key()).data()), 0);
    } else if (op == 2) {
      go(t, any(rng));
      remove(t);
    } else if (op == 3) {
      go(t, any(rng));
      change(t, 10, "note " + std::to_string(rng() % 100000));
    } else {
      go(t, any(rng));
      const std::vector<uint8_t> moved = rec(new_key());
      change(t, 0, std::string(moved.begin(), moved.begin() + 10));
    }
  }
  // What the edit left, by key.
  std::map<std::string, std::vector<uint8_t>> model;
  for (int r = storage::first_record(t); r == 0; r = storage::next_record(t)) {
    const std::vector<uint8_t> now = current(t);
    model[std::string(now.begin(), now.begin() + 10)] = now;
  }
  std::vector<std::vector<uint8_t>> want;
  for (const auto& [key, r] : model) want.push_back(r);
  expect_applied(t, want);
}

// --- Names and protection ---------------------------------------------------------

TEST_F(UndoLog, TwoTablesOfOneNameInDifferentDirectoriesKeepLogsOfTheirOwn) {
  fs::create_directories(dir_.path() / "A");
  fs::create_directories(dir_.path() / "B");
  // A table of that base name in the private directory keeps its files too.
  ASSERT_TRUE(storage::table_create((private_dir() / "ORDERS.DB").string(), notes_spec()).ok());
  const std::string private_orders = modes_test::slurp_file(private_dir() / "ORDERS.DB");
  sys::system_state().startup.interface_mode = 128;
  const int16_t a = create_open(db("A/ORDERS.DB"), notes_spec());
  const int16_t b = create_open(db("B/ORDERS.DB"), notes_spec());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(storage::append_record(a, rec(i).data()), 0);
    ASSERT_EQ(storage::append_record(b, rec(10 + i).data()), 0);
  }
  sys::system_state().startup.interface_mode = 129;
  go(a, 2);
  change(a, 10, "a changed");
  go(b, 2);
  change(b, 10, "b changed");
  go(b, 3);
  remove(b);
  std::string na, nb;
  ASSERT_EQ(modes::undo_table_name(a, &na), 0);
  ASSERT_EQ(modes::undo_table_name(b, &nb), 0);
  EXPECT_NE(na, nb);
  EXPECT_NE(modes::undo_table_of(a), modes::undo_table_of(b));
  for (const std::string& n : {na, nb}) {
    const std::string file(platform::path_file_part(n));
    EXPECT_LE(file.size(), 12u) << file;
    EXPECT_EQ(file.substr(file.size() - 3), ".ED");
    EXPECT_TRUE(fs::exists(private_dir() / file)) << file;
  }
  EXPECT_EQ(letters(a), "cC");
  EXPECT_EQ(letters(b), "cCD");
  undo_everything(b);
  undo_everything(a);
  go(a, 2);
  EXPECT_TRUE(current(a) == rec(2));
  go(b, 2);
  EXPECT_TRUE(current(b) == rec(12));
  EXPECT_EQ(storage::table_record_count(b), 3u);
  EXPECT_TRUE(modes_test::slurp_file(private_dir() / "ORDERS.DB") == private_orders);
  EXPECT_TRUE(log_files_left().empty());
}

TEST_F(UndoLog, AProtectedTablesLogAndSavedMemosHoldNoPlainText) {
  const std::string path = db("SECRET.DB");
  sys::system_state().startup.interface_mode = 128;
  int16_t t = create_open(path, memo_spec());
  std::vector<uint8_t> r(kMemoRecord, 0);
  std::memcpy(r.data(), "PLAINID", 7);
  ASSERT_EQ(storage::append_record(t, r.data()), 0);
  const std::string memo = "MEMOPLAINTEXT " + std::string(400, 'q');
  store_memo(t, memo, false);
  ASSERT_EQ(storage::release_table(t), 0);
  uint8_t key[4];
  storage::password_key("hush", key);
  ASSERT_TRUE(storage::rewrite_table_cipher(path, key, {}).ok());
  storage::add_known_password(key);
  ASSERT_EQ(storage::open_table(path, &t, 0), storage::kOpenOk);
  ASSERT_EQ(storage::table_is_enciphered(t), 1);
  sys::system_state().startup.interface_mode = 129;
  go(t, 1);
  change(t, 0, "PLAINXX");
  ASSERT_EQ(modes::store_field_with_undo(t, 1, 2), 0);
  const int16_t u = modes::undo_table_of(t);
  ASSERT_GE(u, 0);
  EXPECT_EQ(storage::table_is_enciphered(u), 1);
  ASSERT_EQ(storage::flush_open_table(u), 0);
  ASSERT_EQ(storage::flush_open_table(t), 0);
  const std::string ed = modes_test::slurp_file(private_dir() / "SECRET.ED");
  const std::string xx = modes_test::slurp_file(dir_.path() / "SECRET.XX");
  ASSERT_FALSE(ed.empty());
  ASSERT_FALSE(xx.empty());
  EXPECT_EQ(ed.find("PLAINID"), std::string::npos);
  EXPECT_EQ(ed.find("PLAINXX"), std::string::npos);
  EXPECT_EQ(xx.find("MEMOPLAINTEXT"), std::string::npos);
  EXPECT_EQ(xx.find(std::string(40, 'q')), std::string::npos);
  // And the enciphered log still gives everything back.
  undo_everything(t);
  go(t, 1);
  EXPECT_EQ(std::memcmp(current(t).data(), "PLAINID", 7), 0);
  EXPECT_EQ(memo_of(t), memo);
  EXPECT_TRUE(log_files_left().empty());
}

// A table closed without DO-IT! or Cancel leaves its slot to another table,
// which never inherits the log: its first change starts a log of its own.
TEST_F(UndoLog, ALogStaysWithItsTableNotWithItsSlot) {
  int16_t t = notes_table();
  go(t, 3);
  change(t, 10, "first table");
  const std::string first_log = modes::undo_log_state().tables[size_t(t)].name;
  ASSERT_EQ(storage::release_table(t), 0);
  sys::system_state().startup.interface_mode = 128;
  const int16_t other = create_open(db("OTHER.DB"), notes_spec());
  ASSERT_EQ(storage::append_record(other, rec(1).data()), 0);
  sys::system_state().startup.interface_mode = 129;
  ASSERT_EQ(other, t) << "the slot is the first table's";
  EXPECT_EQ(modes::undo_table_of(other), -1);
  EXPECT_EQ(modes::has_undo_entries(other), 0);
  go(other, 1);
  change(other, 10, "second table");
  EXPECT_EQ(letters(other), "cC");
  EXPECT_FALSE(fs::exists(first_log)) << "the stale log went";
  undo_everything(other);
  go(other, 1);
  EXPECT_TRUE(current(other) == rec(1));
  EXPECT_TRUE(log_files_left().empty());
}

}  // namespace
