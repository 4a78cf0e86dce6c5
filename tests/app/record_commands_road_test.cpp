// tests/app/record_commands_road_test.cpp: the record commands as a user
// drives them in the built program, headless, on the demo tables: Desktop,
// View CUSTOMER, F9, then Del, Ins and Ctrl-U in Edit, and DO-IT! (F2). The
// table left behind holds what the keys made of it, passes the storage
// engine's consistency check, and no undo table stays behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/modes/main_mode_support.h"

namespace {

namespace fs = std::filesystem;

// BIOS key words: the IDE's Desktop, View of the first table of the list
// (CUSTOMER), F9; at the end DO-IT! (F2), Alt-F10 to the IDE and its Exit.
constexpr const char* kToEdit = "4400 2064 4400 1C0D 0F09 1C0D 4300 ";
constexpr const char* kDoItAndExit = "3C00 7100 4400 2078";
constexpr const char* kDel = "5300 ", *kIns = "5200 ", *kCtrlU = "1615 ", *kDown = "5000 ";

std::vector<std::string> numbers_of(const fs::path& db) {
  int16_t t = -1;
  EXPECT_EQ(storage::open_table_default(db.string(), &t), storage::kOpenOk);
  std::vector<std::string> out;
  if (t < 0) return out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    const char* p = reinterpret_cast<const char*>(storage::refresh_record_pointer(t) + e->fields[0].offset);
    out.emplace_back(p, strnlen(p, e->fields[0].width));
  }
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << " " << report.detail;
  EXPECT_EQ(report.records, storage::table_record_count(t));
  EXPECT_EQ(storage::release_table(t), 0);
  return out;
}

// The storage engine started in process (the working directory kept) to
// read the tables the program left.
class RecordCommandsRoad : public modes_test::MainModeDesk {};

TEST_F(RecordCommandsRoad, DelInsAndUndoInEditThenDoItLeaveTheTableTheKeysMade) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {"Del on the first record", kDel, {"C102", "C103", "C104", "C105", "C106"}},
      {"Del, then Ctrl-U gives it back", std::string(kDel) + kCtrlU, {"C101", "C102", "C103", "C104", "C105", "C106"}},
      {"Del on the third record", std::string(kDown) + kDown + kDel, {"C101", "C102", "C104", "C105", "C106"}},
      {"Ins, then Ctrl-U takes the blank record away", std::string(kDown) + kIns + kCtrlU,
       {"C101", "C102", "C103", "C104", "C105", "C106"}},
      // Right to the key field, Ctrl-Z, "C104", Enter: the key searched down its index; Del then
      // removes what Zoom found.
      {"Zoom to a key, then Del", "4D00 2C1A 2E43 0231 0B30 0534 1C0D 5300 ", {"C101", "C102", "C103", "C105", "C106"}},
      // Right to the name, Ctrl-Z, "quay..", Enter: a pattern, record by record.
      {"Zoom to a pattern in another field, then Del", "4D00 4D00 2C1A 1071 1675 1E61 1579 342E 342E 1C0D 5300 ",
       {"C101", "C102", "C103", "C105", "C106"}},
      // A value no record holds leaves the current record where it was.
      {"Zoom to nothing, then Del", "4D00 2C1A 2E43 0239 0A39 0A39 1C0D 5300 ", {"C102", "C103", "C104", "C105", "C106"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    ASSERT_EQ(app::write_demo_tables(dir.str()), "");
    const test_support::RunResult r =
        test_support::run_duvuvav(dir.path(), {}, std::string(kToEdit) + c.keys + kDoItAndExit);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(numbers_of(dir.path() / "CUSTOMER.DB"), c.numbers);
    EXPECT_FALSE(fs::exists(dir.path() / "private" / "CUSTOMER.ED"));
    // Only the search for nothing says so.
    EXPECT_EQ(r.out.find("Match not found") != std::string::npos, std::string(c.what) == "Zoom to nothing, then Del");
  }
}

}  // namespace
