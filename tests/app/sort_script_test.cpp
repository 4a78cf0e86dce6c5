// tests/app/sort_script_test.cpp: the script's SORT as a developer uses it:
// a script compiled by the built rkc and run by the built program on the
// demo tables sorts the keyed orders into a new table on two fields, one
// of them descending, and the notes with their memos into a table that is
// open on the desktop from an earlier SORT. The tables are then read back
// and checked by the storage engine's checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "tests/app/run_support.h"
#include "tests/support/desktop_harness.h"
#include "tests/views/table_view_support.h"
#include "views/field_editor.h"

namespace {

namespace fs = std::filesystem;

std::string alpha(const uint8_t* r, const storage::FieldDescriptor& f) {
  const char* p = reinterpret_cast<const char*>(r + f.offset);
  return std::string(p, strnlen(p, f.width));
}

void expect_checked(int16_t t, size_t records) {
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(report.records, records);
}

TEST(SortScript, SortsOnItsFieldListAndKeepsTheMemosOfTheSortedCopy) {
  app_test::ScriptRun s;
  ASSERT_EQ(app::write_demo_tables(s.dir.str()), "");
  // The second SORT into NOTES2 replaces the table the first one left on the desktop.
  app_test::compile_and_run_script(&s, "sorts",
                                   "SORT \"ORDERS\" ON \"Cust No\" DESCENDING, \"Qty\" TO \"BYCUST\"\n"
                                   "SORT \"NOTES\" TO \"NOTES2\"\n"
                                   "SORT \"notes.db\" ON \"Subject\" DESCENDING TO \"Notes2\"\n"
                                   "RETURN \"sorted\"\n");
  ASSERT_TRUE(s.built) << s.compile.out;
  EXPECT_FALSE(s.run.timed_out);
  EXPECT_EQ(s.run.out, "sorted\n");
  EXPECT_EQ(s.run.exit_code, 0);

  test_support::DesktopHarness h(100000);
  views_test::start_storage_and_views(s.dir.str(), (s.dir.path() / "private").string());
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default((s.dir.path() / "BYCUST.DB").string(), &t), storage::kOpenOk);
  std::vector<app::DemoOrder> want = app::demo_orders();
  std::stable_sort(want.begin(), want.end(), [](const app::DemoOrder& a, const app::DemoOrder& b) {
    const int c = std::strcmp(a.customer, b.customer);
    return c != 0 ? c > 0 : a.quantity < b.quantity;
  });
  ASSERT_EQ(storage::table_record_count(t), want.size());
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(storage::goto_record_number(t, int32_t(i + 1)), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    EXPECT_EQ(alpha(r, e->fields[0]), want[i].customer);
    EXPECT_EQ(alpha(r, e->fields[2]), want[i].item);
    uint8_t qty[2] = {r[e->fields[3].offset], r[e->fields[3].offset + 1]};
    storage::stored_to_short(qty);
    int16_t q = 0;
    std::memcpy(&q, qty, 2);
    EXPECT_EQ(q, want[i].quantity);
  }
  expect_checked(t, want.size());

  int16_t n = -1;
  ASSERT_EQ(storage::open_table_default((s.dir.path() / "NOTES2.DB").string(), &n), storage::kOpenOk);
  std::vector<app::DemoNote> notes = app::demo_notes();
  std::stable_sort(notes.begin(), notes.end(),
                   [](const app::DemoNote& a, const app::DemoNote& b) { return std::strcmp(a.subject, b.subject) > 0; });
  ASSERT_EQ(storage::table_record_count(n), notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(notes[i].subject);
    ASSERT_EQ(storage::goto_record_number(n, int32_t(i + 1)), 0);
    EXPECT_EQ(alpha(storage::refresh_record_pointer(n), storage::open_table_entry(n)->fields[0]), notes[i].subject);
    std::vector<char> text(8192, 0);
    ASSERT_EQ(views::memo_field_text(n, int32_t(i + 1), 1, text.data(), text.size(), false), 0);
    EXPECT_EQ(std::string(text.data()), notes[i].text);
  }
  expect_checked(n, notes.size());
  // Nothing of the sorts stays in the private directory.
  for (const fs::directory_entry& f : fs::directory_iterator(s.dir.path() / "private"))
    EXPECT_EQ(f.path().filename().string().find("SORT"), std::string::npos) << f.path();
  ASSERT_EQ(storage::close_all_open_tables(), 0);
}

}  // namespace
