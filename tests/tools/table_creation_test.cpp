// tests/tools/table_creation_test.cpp: tables made by the table tools: from
// a field list, and empty temporary copies of an open table's structure.
#include "tools/table_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "tests/tools/record_texts.h"
#include "tests/views/table_view_support.h"

namespace {

namespace fs = std::filesystem;
using storage::NewField;

// Works on real table files through int16_t handles, with -1 standing for no table. A table is
// made from a field list, filled, released and made again over itself, then an open table's
// structure is copied into temporary tables. The older table or the source is given a record
// first, so a zero count in the new one means something. kA and kN are the type codes for the
// letters A and N.
constexpr uint8_t kA = 1, kN = 6;

class TableCreation : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    // Has to exist before the start call below, which is handed its path.
    fs::create_directories(dir_.path() / "private");
    views_test::start_storage_and_views(dir_.str(), (dir_.path() / "private").string());
  }
  std::vector<std::string> names_of(int16_t t) {
    std::vector<std::string> out;
    // The names come in field order, so comparing two of these lists checks the order as well.
    for (const storage::FieldDescriptor& f : storage::open_table_entry(t)->fields) out.push_back(f.name);
    return out;
  }
};

TEST_F(TableCreation, ATableIsMadeFromItsFieldsAndLeftOpenReplacingAnOlderOne) {
  int16_t t = -1;
  const std::vector<NewField> fields = {{kA, 5, "Id"}, {kN, 8, "Amount"}};
  // The 1 is the number of leading fields in the key, so Id alone is the key and an index is made
  // with the table.
  ASSERT_EQ(tools::create_table_file(db("NEW.DB"), fields, 1, &t), tools::kCreateDone);
  ASSERT_GE(t, 0);
  EXPECT_EQ(names_of(t), (std::vector<std::string>{"Id", "Amount"}));
  EXPECT_EQ(tools::key_field_count(t), 1);
  EXPECT_GE(storage::open_table_entry(t)->primary_index, 0);
  const std::vector<uint8_t> r = tools_test::record_from_texts(t, {"A1", "3"});
  ASSERT_EQ(storage::keyed_write_record(t, r.data()), 0);
  // Flushed and released so that the second creation meets an older table with a record and an
  // index on disk.
  ASSERT_EQ(storage::flush_open_table(t), 0);
  ASSERT_EQ(storage::release_table(t), 0);
  // Made again unkeyed: the old records and the old index are gone.
  ASSERT_EQ(tools::create_table_file(db("NEW.DB"), fields, 0, &t), tools::kCreateDone);
  EXPECT_EQ(storage::table_record_count(t), 0u);
  EXPECT_EQ(tools::key_field_count(t), 0);
  EXPECT_FALSE(fs::exists(db("NEW.PX")));
  // A directory that is not there: nothing is made.
  int16_t none = -1;
  EXPECT_EQ(tools::create_table_file(db("nodir/NEW.DB"), fields, 0, &none), tools::kCreateFileFailed);
  // A failed creation leaves the caller's handle as it was.
  EXPECT_EQ(none, -1);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, tools::kMsgCannotCreate);
}

TEST_F(TableCreation, ATemporaryCopyHasTheFieldsAndTheKeyAskedForAndLinksToItsTable) {
  int16_t source = -1;
  ASSERT_EQ(tools::create_table_file(db("SRC.DB"), {{kA, 5, "Id"}, {kA, 9, "Name"}, {kN, 8, "Total"}}, 2, &source),
            0);
  const std::vector<uint8_t> r = tools_test::record_from_texts(source, {"A1", "x", "1"});
  ASSERT_EQ(storage::keyed_write_record(source, r.data()), 0);
  struct Case {
    int number;
    std::string name;
    int keys;
  };
  // Number 0 gives the answer table without a key, while 3 gives a numbered table with both of the
  // source's key fields. The third case finds the first one's file holding a record and must still
  // come up empty.
  const Case cases[] = {{0, storage::answer_table_path(0), 0},
                        {3, storage::numbered_temp_table_path(0, 3), 2},
                        {0, storage::answer_table_path(0), 0}};  // made again over the first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t t = tools::create_temp_like_table(source, c.number);
    ASSERT_GE(t, 0);
    EXPECT_EQ(storage::open_table_entry(t)->name, c.name);
    EXPECT_EQ(names_of(t), names_of(source));
    EXPECT_EQ(tools::key_field_count(t), c.keys);
    // The link is the source's handle, so the source stays open throughout the loop.
    EXPECT_EQ(storage::open_table_entry(t)->linked_table, source);
    EXPECT_EQ(storage::table_record_count(t), 0u);
    const std::vector<uint8_t> in = tools_test::record_from_texts(t, {"B2", "y", "2"});
    ASSERT_EQ(storage::keyed_write_record(t, in.data()), 0);
    ASSERT_EQ(storage::flush_open_table(t), 0);
    ASSERT_EQ(storage::release_table(t), 0);
  }
  // Still the one record written at the start: nothing put into the copies reached the source.
  EXPECT_EQ(storage::table_record_count(source), 1u);
}

}  // namespace
