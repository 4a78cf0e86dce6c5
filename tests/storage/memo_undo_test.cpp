// tests/storage/memo_undo_test.cpp: a table's .XX copy of old memo values:
// whole records saved and restored, swapped with another record, and the
// copy deleted when closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/blob_temp.h"
#include "storage/storage_state.h"
#include "tests/storage/memo_table_support.h"

namespace {

using memo_test::memo_pattern;

// Exercises the .XX copy that holds a record's old memo values, using real tables. Saving a record
// moves its values out of the .MB into the copy and marks their references; restoring or swapping
// stores them in the .MB again. The tests check ownership by freeing what the records still hold
// and then asking whether the .MB is empty. Others cover how the copy is deleted, and how a
// reference without a copy, or a copy that is a symbolic link, is refused with the record
// unchanged.
class MemoUndo : public memo_test::MemoTableTest {
 protected:
  // Replaces the last two characters of the table's name, so U.DB gives U.XX. The table must still
  // be open, because the name comes from its entry.
  std::string xx_of(int16_t t) {
    std::string n = storage::open_table_entry(t)->name;
    return n.substr(0, n.size() - 2) + "XX";
  }
};

TEST_F(MemoUndo, SavedRecordGivesBackItsSpaceAndIsRestoredWhole) {
  // The widths leave 10 inline bytes in field 1 and 30 in field 2.
  int16_t t = open_memo_table("U.DB", {20, 40});
  // In field 1 a length of 10 still fits inline and 11 is the first to go to the .MB. Field 2 gets
  // 31 bytes more, so it is past its 30 inline bytes in each round.
  const uint32_t kLengths[] = {0, 1, 10, 11, 2032, 4087, 4088, 4096, 10000};
  for (uint32_t length : kLengths) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> rec = record_for(t);
    set_value(t, rec.data(), 1, memo_pattern(length, 1));
    set_value(t, rec.data(), 2, memo_pattern(length + 31, 2));
    const std::vector<uint8_t> before = rec;
    ASSERT_TRUE(storage::blob_temp_save_record(t, rec.data()).ok());
    // Saving also frees the values' space in the .MB, so nothing is left there until the restore.
    EXPECT_TRUE(memo_file_empty(t));
    for (int field : {1, 2}) {
      const uint8_t* ref = storage::blob_field_ref(t, rec.data(), field);
      const uint8_t* old = storage::blob_field_ref(t, before.data(), field);
      const bool moved = storage::blob_field_length(t, before.data(), field) != 0;
      // The mark is in byte 7 of the reference. A field that was inline is not saved and keeps its
      // old byte.
      EXPECT_EQ(ref[7], moved ? storage::kBlobTempSavedMark : old[7]) << field;
      // A saved field answers 0 just as an inline one does, so only the mark tells the two apart.
      EXPECT_EQ(storage::blob_field_length(t, rec.data(), field), 0u) << field;
    }
    // Releasing a saved record's values must not free the space a second time.
    std::vector<uint8_t> saved = rec;
    ASSERT_TRUE(storage::blob_free_record_values(t, saved.data()).ok());
    EXPECT_EQ(saved, rec);
    ASSERT_TRUE(storage::blob_temp_restore_record(t, rec.data()).ok());
    EXPECT_EQ(value_of(t, rec.data(), 1), memo_pattern(length, 1));
    EXPECT_EQ(value_of(t, rec.data(), 2), memo_pattern(length + 31, 2));
    // Leaves the .MB empty for the next length, whose own emptiness check depends on it.
    ASSERT_TRUE(storage::blob_free_record_values(t, rec.data()).ok());
    EXPECT_TRUE(memo_file_empty(t));
  }
  const std::string xx = xx_of(t);
  ASSERT_TRUE(std::filesystem::exists(xx));
  EXPECT_EQ(storage_test::slurp(xx)[0], 'X');
  EXPECT_EQ(storage::blob_temp_close(t), 0);
  EXPECT_FALSE(std::filesystem::exists(xx));
  // -1 means the table has no copy open.
  EXPECT_EQ(storage::open_table_entry(t)->memo_temp_copy, -1);
  EXPECT_EQ(storage::blob_temp_close(t), 0);   // nothing left to close
}

TEST_F(MemoUndo, SwapReleasesTheOtherRecordsValuesAndRestoresTheSaved) {
  int16_t t = open_memo_table("W.DB", {20, 20});
  std::vector<uint8_t> rec = record_for(t), other = record_for(t);
  set_value(t, rec.data(), 1, memo_pattern(3000, 1));
  set_value(t, rec.data(), 2, memo_pattern(5, 2));     // inline: nothing saved
  set_value(t, other.data(), 1, memo_pattern(9000, 3));
  set_value(t, other.data(), 2, memo_pattern(700, 4));
  ASSERT_TRUE(storage::blob_temp_save_record(t, rec.data()).ok());
  // Needs the save above: the swap brings back only the values marked as saved in rec, and
  // releases other's value in those same fields.
  ASSERT_TRUE(storage::blob_temp_swap_record(t, rec.data(), other.data()).ok());
  EXPECT_EQ(value_of(t, rec.data(), 1), memo_pattern(3000, 1));
  EXPECT_EQ(value_of(t, rec.data(), 2), memo_pattern(5, 2));
  // Field 1 of the other record went; field 2 was not saved in rec, so stays.
  EXPECT_EQ(storage::blob_field_ref(t, other.data(), 1)[0], 0);
  EXPECT_EQ(value_of(t, other.data(), 2), memo_pattern(700, 4));
  // After the swap, rec owns the restored field 1 and other still owns its field 2. Freeing both
  // records must empty the .MB; a value that neither record refers to would show up here.
  ASSERT_TRUE(storage::blob_free_record_values(t, rec.data()).ok());
  ASSERT_TRUE(storage::blob_free_record_values(t, other.data()).ok());
  EXPECT_TRUE(memo_file_empty(t));
  EXPECT_EQ(storage::blob_temp_close(t), 0);
}

TEST_F(MemoUndo, ClosingTheTableDeletesItsCopy) {
  int16_t t = open_memo_table("K.DB", {20});
  std::vector<uint8_t> rec = record_for(t);
  set_value(t, rec.data(), 1, memo_pattern(500, 1));
  ASSERT_TRUE(storage::blob_temp_save_record(t, rec.data()).ok());
  // Taken before the release, while the table's entry can still be looked up.
  const std::string xx = xx_of(t);
  ASSERT_TRUE(std::filesystem::exists(xx));
  // blob_temp_close is not called here: releasing the table has to delete the copy by itself.
  EXPECT_EQ(storage::release_table(t), 0);
  EXPECT_FALSE(std::filesystem::exists(xx));
}

TEST_F(MemoUndo, SavedReferenceWithoutACopyIsRefused) {
  int16_t t = open_memo_table("N.DB", {20});
  std::vector<uint8_t> rec = record_for(t);
  // Made by hand to look saved, with the top bit of the length set and position 1. No save has run
  // on this table, so there is no copy to read.
  storage::blob_ref_encode(storage::BlobRef{0x1000u | 3u, 0x80000001u, 0}, storage::blob_field_ref(t, rec.data(), 1));
  const std::vector<uint8_t> before = rec;
  EXPECT_EQ(storage::blob_temp_restore_record(t, rec.data()).code, platform::Code::Corrupt);
  EXPECT_EQ(storage::storage_state().last_internal_error, 131);
  // The refused restore leaves the record byte for byte as it was.
  EXPECT_EQ(rec, before);
}

}  // namespace

// A .XX planted as a link beside a table, to a file of the user's elsewhere:
// saving a record's old values refuses the copy, says which file it is, and
// writes nothing through the link.
TEST_F(MemoUndo, ACopyPlantedAsALinkIsRefusedAndNothingIsWrittenThroughIt) {
  int16_t t = open_memo_table("L.DB", {20});
  const std::filesystem::path victim = std::filesystem::path(xx_of(t)).parent_path() / "precious.txt";
  { std::ofstream(victim, std::ios::binary) << "the user's own words"; }
  const std::string xx = xx_of(t);
  // The link has to be in place before the first save, which is when the table's copy gets opened.
  std::filesystem::create_symlink(victim, xx);
  std::vector<uint8_t> rec = record_for(t);
  set_value(t, rec.data(), 1, memo_pattern(500, 1));
  const std::vector<uint8_t> before = rec;
  EXPECT_FALSE(storage::blob_temp_save_record(t, rec.data()).ok());
  EXPECT_EQ(storage::storage_state().last_notice, xx + " is a symbolic link, not a file: it was left alone");
  EXPECT_EQ(storage_test::slurp(victim.string()), "the user's own words");
  // The link itself must survive too: the refusal neither deletes it nor replaces it with a real
  // copy.
  EXPECT_TRUE(std::filesystem::is_symlink(xx));
  EXPECT_EQ(rec, before) << "the values stay where they were";
  // The value can still be read from the .MB, so the save did not free its space before finding
  // that it had nowhere to copy it.
  EXPECT_EQ(value_of(t, rec.data(), 1), memo_pattern(500, 1));
}
