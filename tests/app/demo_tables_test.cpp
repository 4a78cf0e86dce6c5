// tests/app/demo_tables_test.cpp: the demo directory the build makes for
// `make run`: its tables pass the storage engine's consistency check and
// hold the rows the writer was given, the orders name customers that exist,
// and writing the directory again replaces the tables instead of adding to
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "platform/little_endian.h"
#include "platform/platform_state.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/memo_file.h"
#include "storage/memo_fields.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/temp_dir.h"
#include "views/form_file.h"
#include "views/val_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a storage engine with room set up for its tables, its cache and its memo hooks.
// SetUp is also called by hand in the middle of a test, after a storage reset, so what it does has
// to work a second time in one test.
class DemoTables : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    storage::open_tables_init(8);
    storage::block_cache_setup(4096 * 8);
    storage::table_memo_install_hooks();
  }
};

// The table stays open after the records are read, so whoever receives this releases t. The
// records are copies of the bytes and stay usable whatever the engine's record pointer does next;
// t is still -1 when the open failed.
struct Opened {
  int16_t t = -1;
  std::vector<std::vector<uint8_t>> records;  // in the table's order
};

// Opens a table, checks it, and reads every record.
Opened open_checked(const fs::path& db) {
  Opened o;
  EXPECT_EQ(storage::open_table_default(db.string(), &o.t), storage::kOpenOk) << db;
  // A failed open is recorded by the EXPECT above but does not stop the test; the empty record
  // list then fails the caller's size comparison.
  if (o.t < 0) return o;
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(o.t, &report);
  EXPECT_TRUE(s.ok()) << db << ": " << s.what << " " << report.detail;
  const uint16_t size = storage::table_record_size(o.t);
  // The walk ends on any status other than kMoveDone, so an error looks the same as the end of the
  // table. The two counts compared after the loop show up a walk that stopped short.
  for (int r = storage::first_record(o.t); r == storage::kMoveDone; r = storage::next_record(o.t)) {
    // The pointer is asked for again after each move, and the record is copied out before the next
    // one.
    const uint8_t* p = storage::refresh_record_pointer(o.t);
    if (!p) break;
    o.records.emplace_back(p, p + size);
  }
  EXPECT_EQ(report.records, o.records.size());
  EXPECT_EQ(storage::table_record_count(o.t), o.records.size());
  return o;
}

// A value shorter than its field is cut at its first zero byte. One that fills the field has none:
// "C101" in a width of 4 makes find return npos, and substr then keeps all four bytes.
std::string alpha(const std::vector<uint8_t>& r, size_t offset, size_t width) {
  std::string s(reinterpret_cast<const char*>(r.data()) + offset, width);
  return s.substr(0, s.find('\0'));
}

// Reads a memo whichever place holds it. The field is laid out as leading text bytes followed by a
// ten-byte reference, so its width must be at least 10; field counts from 0.
std::string memo_text(int16_t t, const std::vector<uint8_t>& r, int field) {
  const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field)];
  const size_t inline_bytes = f.width - 10u;
  storage::BlobRef ref;
  storage::blob_ref_decode(r.data() + f.offset + inline_bytes, &ref);
  // Zero here means the whole text sits in the record: the reference gives its length, capped at
  // the leading bytes so that the reference itself is never read as text. Otherwise the text comes
  // from the table's memo file.
  if (storage::blob_field_length(t, r.data(), field) == 0)
    return std::string(reinterpret_cast<const char*>(r.data()) + f.offset, std::min<size_t>(ref.length, inline_bytes));
  std::vector<uint8_t> v;
  const platform::Status s = storage::memo_read(storage::table_memo_file_or_open(t), ref, &v);
  EXPECT_TRUE(s.ok()) << s.what;
  return std::string(v.begin(), v.end());
}

// 0 for a table without a key, as NOTES is expected to be.
int key_fields(int16_t t) { return storage::hdr_u16(storage::open_table_entry(t)->header.data(), storage::kHdrKeyFields); }

// The three tables of a directory against the writer's rows.
void expect_demo_directory(const fs::path& dir) {
  Opened customers = open_checked(dir / "CUSTOMER.DB");
  // Must be an ASSERT: the loop below indexes the writer's rows by the table's record number. It
  // leaves this helper only, not the calling test.
  ASSERT_EQ(customers.records.size(), app::demo_customers().size());
  // Filled from the customer table, then used to prove that each order's customer exists.
  std::set<std::string> keys;
  for (size_t i = 0; i < customers.records.size(); ++i) {
    // A keyed table keeps its key order; the writer's rows are in it already.
    SCOPED_TRACE(i);
    // Offsets are the running sum of the field widths: the number takes 4 bytes, the name starts
    // at 4 and takes 25, so the city starts at 29.
    EXPECT_EQ(alpha(customers.records[i], 0, 4), app::demo_customers()[i].number);
    EXPECT_EQ(alpha(customers.records[i], 4, 25), app::demo_customers()[i].name);
    EXPECT_EQ(alpha(customers.records[i], 29, 15), app::demo_customers()[i].city);
    keys.insert(alpha(customers.records[i], 0, 4));
  }
  EXPECT_EQ(key_fields(customers.t), 1);

  Opened orders = open_checked(dir / "ORDERS.DB");
  ASSERT_EQ(orders.records.size(), app::demo_orders().size());
  EXPECT_EQ(key_fields(orders.t), 2);
  for (size_t i = 0; i < orders.records.size(); ++i) {
    SCOPED_TRACE(i);
    const app::DemoOrder& want = app::demo_orders()[i];
    const std::vector<uint8_t>& r = orders.records[i];
    EXPECT_EQ(alpha(r, 0, 4), want.customer);
    EXPECT_EQ(keys.count(alpha(r, 0, 4)), 1u) << "an order of a customer the customer table lacks";
    // Shorts are put together low byte first and then decoded from their stored form. The layout
    // is 4 + 2 + 20 = 26 for the quantity, and 26 + 2 = 28 for the price.
    EXPECT_EQ(storage::stored_short_value(uint16_t(r[4] | (r[5] << 8))), want.order);
    EXPECT_EQ(alpha(r, 6, 20), want.item);
    EXPECT_EQ(storage::stored_short_value(uint16_t(r[26] | (r[27] << 8))), want.quantity);
    EXPECT_DOUBLE_EQ(storage::stored_double_value(r.data() + 28), want.price);
  }

  Opened notes = open_checked(dir / "NOTES.DB");
  ASSERT_EQ(notes.records.size(), app::demo_notes().size());
  EXPECT_EQ(key_fields(notes.t), 0);
  // Without a note long enough to leave its record, memo_text would never take its memo file
  // branch and that file would go untested.
  bool one_in_memo_file = false;
  for (size_t i = 0; i < notes.records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alpha(notes.records[i], 0, 30), app::demo_notes()[i].subject);
    EXPECT_EQ(memo_text(notes.t, notes.records[i], 1), app::demo_notes()[i].text);
    one_in_memo_file |= storage::blob_field_length(notes.t, notes.records[i].data(), 1) != 0;
  }
  EXPECT_TRUE(one_in_memo_file) << "no note reaches the memo file";
  for (int16_t t : {customers.t, orders.t, notes.t}) EXPECT_EQ(storage::release_table(t), 0);
}

TEST_F(DemoTables, TheBuiltDemoDirectoryPassesTheConsistencyCheck) {
  expect_demo_directory(DUV_DEMO_DIR);
}

// A file that cannot be opened gives an empty vector, not a failure here.
std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Besides the tables: the stock table longer than any window, CUSTOMER's
// maintained index by City, its form with ORDERS as the linked detail, and
// the check of ORDERS' Cust No; all of it small.
TEST_F(DemoTables, TheBuiltDemoDirectoryHoldsTheStockTheIndexTheFormsAndTheCheck) {
  const fs::path dir = DUV_DEMO_DIR;
  Opened stock = open_checked(dir / app::kDemoStockTable);
  const std::vector<app::DemoStock> want = app::demo_stock();
  ASSERT_EQ(stock.records.size(), size_t(app::kDemoStockCount));
  ASSERT_EQ(want.size(), stock.records.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alpha(stock.records[i], 0, 5), want[i].item);
    EXPECT_EQ(alpha(stock.records[i], 5, 24), want[i].description);
    // The description ends at 5 + 24 = 29; the price begins six bytes further on.
    EXPECT_DOUBLE_EQ(storage::stored_double_value(stock.records[i].data() + 35), want[i].price);
  }
  EXPECT_EQ(key_fields(stock.t), 1);
  EXPECT_EQ(storage::release_table(stock.t), 0);

  Opened customers = open_checked(dir / "CUSTOMER.DB");
  ASSERT_EQ(storage::index_descriptor_count(customers.t), 1);
  const storage::IndexDescriptor* ix = storage::index_descriptor_at(customers.t, 0);
  EXPECT_STRCASEEQ(ix->label, app::kDemoIndexLabel);
  EXPECT_EQ(ix->maintained, 1);
  EXPECT_EQ(ix->current, 1);
  ASSERT_EQ(ix->field_count, 1);
  // Index fields count from 1, so 3 is City, after number and name. The field of a validity check
  // further down counts from 0.
  EXPECT_EQ(ix->fields[0], 3);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check_secondary_indexes(customers.t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;

  // CUSTOMER's form: its table's stamp, ORDERS below it linked on Cust No.
  const std::vector<uint8_t> form = file_bytes(dir / "CUSTOMER.F");
  views::FormFileContents c;
  // Points into the open table's entry, so the table is released only after the stamp has been
  // compared.
  const uint8_t* header = storage::open_table_entry(customers.t)->header.data();
  ASSERT_STREQ(views::form_file_parse(form, 3, &c), "");
  EXPECT_EQ(platform::le_get_u32(form.data() + views::kFormStamp), storage::hdr_u32(header, 96));
  ASSERT_EQ(c.details.size(), 1u);
  EXPECT_EQ(c.details[0].table_name, "ORDERS");
  EXPECT_EQ(c.details[0].link_count, 1);
  // Of the three entries only the first is set, in agreement with the link_count of 1.
  EXPECT_EQ(c.details[0].link_map, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(storage::release_table(customers.t), 0);

  // ORDERS' Cust No: its PICTURE and CUSTOMER as its lookup table.
  Opened orders = open_checked(dir / "ORDERS.DB");
  const storage::OpenTableEntry& oe = *storage::open_table_entry(orders.t);
  // The parser is given the table's own field widths and header mark to read the checks against.
  std::vector<uint8_t> widths;
  for (const storage::FieldDescriptor& f : oe.fields) widths.push_back(f.width);
  std::vector<views::ValRecord> checks;
  ASSERT_EQ(views::val_parse(file_bytes(dir / "ORDERS.VAL"), oe.header[storage::kHdrNewTableMark], widths, &checks),
            views::ValParse::Read);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].field, 0);
  EXPECT_EQ(checks[0].picture, app::kDemoCheckPicture);
  EXPECT_TRUE(checks[0].has_lookup);
  EXPECT_EQ(checks[0].lookup_name, "CUSTOMER");
  views::FormFileContents detail;
  EXPECT_STREQ(views::form_file_parse(file_bytes(dir / "ORDERS.F"), int(oe.fields.size()), &detail), "");
  EXPECT_TRUE(detail.details.empty());
  EXPECT_EQ(storage::release_table(orders.t), 0);

  uintmax_t bytes = 0;
  // Only files directly in the directory are counted, and the resource file is left out of the
  // sum.
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "DUVUVAV.CNF") bytes += e.file_size();
  EXPECT_LT(bytes, 256u * 1024) << "the demo directory stays small";
}

TEST_F(DemoTables, WritingAgainReplacesTheTablesAndLeavesNoWorkDirectory) {
  test_support::TempDir tmp;
  ASSERT_EQ(app::write_demo_tables(tmp.str()), "");
  ASSERT_EQ(app::write_demo_tables(tmp.str()), "");
  // Directories are collected along with files, so a work directory left behind would appear as an
  // extra name and break the exact match.
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(tmp.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"CUSTOMER.DB", "CUSTOMER.PX", "NOTES.DB", "NOTES.MB", "ORDERS.DB",
                                          "ORDERS.PX"}));
  // The reset comes before SetUp, which then prepares the engine anew, so the check opens the
  // rewritten tables from a fresh start.
  storage::storage_reset_for_tests();
  SetUp();
  expect_demo_directory(tmp.path());
}

TEST_F(DemoTables, ADirectoryThatCannotBeWrittenIsReported) {
  // The writer returns an empty string on success and a message otherwise.
  EXPECT_NE(app::write_demo_tables("/nonexistent-dir/for/demo"), "");
}

}  // namespace
