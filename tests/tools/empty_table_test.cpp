// tests/tools/empty_table_test.cpp: Empty on tables of every shape: the
// header areas kept but for their counts, the index and memo files made
// new, the secondary index definitions kept, a failure at any step leaving
// the old table or the empty one, and the command through the Tools menu.
#include "tools/empty_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/table_memo.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_header.h"
#include "storage/table_index_create.h"
#include "storage/table_open.h"
#include "tests/modes/main_mode_support.h"
#include "tests/storage/failing_ops.h"
#include "tests/tools/record_texts.h"
#include "tests/tools/tools_desk.h"
#include "tools/table_creation.h"

namespace {

namespace fs = std::filesystem;
constexpr uint8_t kA = 1, kN = 6, kM = 12;

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class EmptyTable : public tools_test::ToolsDesk {
 protected:
  // A keyed table of n records with a memo value kept in the .MB each and a
  // secondary index on Qty, closed.
  void keyed_with_memos(const std::string& name, int n) {
    int16_t t = -1;
    ASSERT_EQ(tools::create_table_file(db(name), {{kA, 5, "Id"}, {kM, 15, "Note"}, {kN, 8, "Qty"}}, 1, &t),
              tools::kCreateDone);
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> r = tools_test::record_from_texts(t, {"K" + std::to_string(i), "", std::to_string(i)});
      const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[1];
      const std::string text(300, char('a' + i % 26));
      storage::BlobRef ref;
      ASSERT_TRUE(storage::memo_store(storage::table_memo_file_or_open(t), reinterpret_cast<const uint8_t*>(text.data()),
                                      uint32_t(text.size()), &ref).ok());
      storage::blob_ref_encode(ref, r.data() + d.offset + d.width - storage::kBlobRefBytes);
      ASSERT_EQ(storage::keyed_write_record(t, r.data()), 0);
    }
    storage::NewIndex ix;
    ix.fields = {3};
    int16_t x = -1, y = -1;
    ASSERT_EQ(storage::build_secondary_index(t, ix, false, &x, &y), 0);
    ASSERT_EQ(storage::flush_open_table(t), 0);
    ASSERT_EQ(storage::close_all_open_tables(), 0);
  }
  // The table opened, checked whole, and its record count.
  int32_t checked_count(const std::string& name, bool index_kept = true) {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db(name), &t), storage::kOpenOk);
    if (t < 0) return -1;
    storage::TableCheckReport report;
    platform::Status s = storage::table_check(t, &report);
    EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
    s = storage::table_check_secondary_indexes(t, &report);
    EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
    if (index_kept) {
      EXPECT_EQ(storage::index_descriptor_count(t), 1) << "the index definition stays";
    }
    const int32_t n = int32_t(storage::table_record_count(t));
    EXPECT_EQ(storage::close_all_open_tables(), 0);
    return n;
  }
};

// A header area of 4,096 bytes stays byte for byte but for the counts and
// block numbers that an empty table starts from.
TEST_F(EmptyTable, AHeaderAreaOverTwoKilobytesIsKeptButForTheResetValues) {
  std::vector<storage::NewField> fields;
  for (int i = 0; i < 80; ++i) fields.push_back({kA, 1, "Field number " + std::to_string(1000 + i) + " of many"});
  int16_t t = -1;
  ASSERT_EQ(tools::create_table_file(db("WIDE.DB"), fields, 0, &t), tools::kCreateDone);
  for (int i = 0; i < 30; ++i) {
    const std::vector<uint8_t> r(storage::table_record_size(t), uint8_t('a' + i % 26));
    ASSERT_EQ(storage::append_record(t, r.data()), 0);
  }
  ASSERT_EQ(storage::flush_open_table(t), 0);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const std::vector<uint8_t> before = bytes_of(dir_.path() / "WIDE.DB");
  ASSERT_EQ(storage::hdr_u16(before.data(), storage::kHdrHeaderSize), 4096);
  ASSERT_GT(before.size(), 4096u);

  EXPECT_EQ(tools::empty_table(db("WIDE.DB")), 0);
  const std::vector<uint8_t> after = bytes_of(dir_.path() / "WIDE.DB");
  ASSERT_EQ(after.size(), 4096u) << "the header area alone";
  const std::set<size_t> reset = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 30, 31, 32, 58, 59, 77, 78};
  for (size_t i = 0; i < after.size(); ++i) {
    if (reset.count(i)) {
      EXPECT_EQ(after[i], 0) << "offset " << i;
    } else {
      EXPECT_EQ(after[i], before[i]) << "offset " << i;
    }
  }
  ASSERT_EQ(storage::open_table_default(db("WIDE.DB"), &t), storage::kOpenOk);
  EXPECT_EQ(storage::table_record_count(t), 0u);
  const std::vector<uint8_t> r(storage::table_record_size(t), 'z');
  EXPECT_EQ(storage::append_record(t, r.data()), 0) << "the emptied table takes records again";
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
}

// A keyed table with memo values: the .DB and .PX hold their header areas
// alone, the .MB is a fresh one, the index definition and the stamps stay.
TEST_F(EmptyTable, AKeyedTableWithMemosKeepsItsHeadersIndexesAndStamps) {
  keyed_with_memos("NOTES.DB", 12);
  const std::vector<uint8_t> db_before = bytes_of(dir_.path() / "NOTES.DB");
  EXPECT_EQ(tools::empty_table(db("NOTES.DB")), 0);
  EXPECT_EQ(storage::close_all_open_tables(), 0);
  const std::vector<uint8_t> db_after = bytes_of(dir_.path() / "NOTES.DB");
  const std::vector<uint8_t> px_after = bytes_of(dir_.path() / "NOTES.PX");
  EXPECT_EQ(db_after.size(), size_t(storage::hdr_u16(db_after.data(), storage::kHdrHeaderSize)));
  EXPECT_EQ(px_after.size(), size_t(storage::hdr_u16(px_after.data(), storage::kHdrHeaderSize)));
  EXPECT_EQ(storage::hdr_u16(px_after.data(), storage::kHdrRootBlock), 1);
  EXPECT_EQ(bytes_of(dir_.path() / "NOTES.MB"), storage::memo_fresh_header());
  for (int at : {storage::kHdrStamp1, storage::kHdrStamp2, storage::kHdrChangeCounter})
    EXPECT_EQ(db_after[size_t(at)], db_before[size_t(at)]) << "offset " << at << ": forms and checks key on it";
  EXPECT_EQ(checked_count("NOTES.DB"), 0);
  for (const auto& f : fs::directory_iterator(dir_.path())) EXPECT_NE(f.path().extension(), ".TMP") << f.path();
}

// Whatever read, write or seek fails, the table is the old one or the empty
// one, whole, and no claimed file stays behind.
TEST_F(EmptyTable, AFailureAtAnyStepLeavesTheOldTableOrTheEmptyOne) {
  for (storage_test::Fault kind : {storage_test::Fault::Read, storage_test::Fault::Write, storage_test::Fault::Seek}) {
    bool fired = true;
    int emptied = 0, kept = 0;
    for (int at = 1; fired && at < 400; ++at) {
      SCOPED_TRACE("fault " + std::to_string(int(kind)) + " at " + std::to_string(at));
      keyed_with_memos("F.DB", 3);
      storage_test::plan() = {kind, at};
      storage::storage_state().os = &storage_test::failing_file_ops();
      const int r = tools::empty_table(db("F.DB"));
      storage::storage_state().os = &platform::posix_file_ops();
      fired = storage_test::plan().fired;
      (void)storage::close_all_open_tables();
      for (const auto& f : fs::directory_iterator(dir_.path())) EXPECT_NE(f.path().extension(), ".TMP") << f.path();
      // A failure in the index rebuild may leave the emptied table without
      // that index; the table itself is whole either way.
      const int32_t n = checked_count("F.DB", r == 0);
      EXPECT_TRUE(n == 0 || n == 3) << n;
      (n == 0 ? emptied : kept) += 1;
    }
    EXPECT_FALSE(fired) << "every step was reached";
    EXPECT_GT(kept, 0);
    EXPECT_GT(emptied, 0);
  }
}

class EmptyCommand : public modes_test::MainModeDesk {};

// Cancel at the confirmation comes back to the table prompt with the name
// typed before; OK then empties the table.
TEST_F(EmptyCommand, CancelResumesThePromptWithTheOldNameAndOkEmpties) {
  using namespace modes::main_keys;
  keys({kKeyF10});
  type("TM");   // Tools, More
  type("E");    // Empty
  type("CUSTOMER");
  keys({kKeyEnter});
  type("C");    // Cancel: the prompt again, the name in it
  keys({kKeyEnter});
  type("O");    // OK
  desk_turns();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(h_.messages().empty()) << "no name was refused";
  int16_t t = -1;
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  ASSERT_EQ(storage::open_table_default((dir_.path() / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
  EXPECT_EQ(storage::table_record_count(t), 0u);
}

}  // namespace
