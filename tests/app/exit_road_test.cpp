// tests/app/exit_road_test.cpp: the end of a run as the built program meets
// it on a shared directory, with four tables opened on the desktop one after
// another: one in View, one changed in Edit and kept with DO-IT!, one with
// records posted in CoEdit, and one whose image F8 closed, so that the open
// tables stand with a free place between them. However the run ends (the
// development environment's Exit, SIGTERM or SIGHUP, or kill -9 in the middle
// of CoEdit) the tables reopen with what the keys made of them and pass the
// storage engine's consistency check, and another user can lock each one.
// An orderly end also leaves nothing in the private directory and no member
// in the network.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "tests/app/pane_run_support.h"
#include "tests/modes/main_mode_support.h"
#include "tests/storage/share_member.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// The tables in the order the View prompt lists them; CLIENTS is a copy of
// CUSTOMER under a name of its own, so that four tables are open at once.
const char* const kTables[] = {"CLIENTS", "CUSTOMER", "NOTES", "ORDERS"};
constexpr int kNotes = 2, kOrders = 3;
constexpr int kWaitMs = 15000;

// BIOS key words of DUVKEYS. The program starts in the development
// environment: F10, d to the desktop.
constexpr const char* kToDesktop = "4400 2064";
std::string view_nth(int n) {
  std::string k = " 4400 1C0D 0F09";  // F10, View, the list
  for (int i = 0; i < n; ++i) k += " 5000";
  return k + " 1C0D";
}
// NOTES in Edit: Right to Subject, "Z" after its text, DO-IT!.
constexpr const char* kEditNotes = " 4300 4D00 005A 3C00";
// ORDERS in CoEdit: to Item, "Q" after record 1's, Down posts it; "R" after
// record 2's, Down posts it.
constexpr const char* kCoeditOrders = " 7000 4D00 4D00 4D00 0051 5000 0052 5000";
// F2 ends CoEdit; F3 twice to CUSTOMER's image, F8 closes it; Alt-F10 to the
// development environment, F10, Exit.
constexpr const char* kCloseCustomerAndExit = " 3C00 3D00 3D00 4200 7100 4400 2078";

std::string alpha_at(const uint8_t* p, size_t width) {
  const char* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, width));
}

// Every record's fields as stored (alpha fields up to their end), and the
// consistency check of the table and its index.
Rows rows_of(const fs::path& db) {
  int16_t t = -1;
  EXPECT_EQ(storage::open_table_default(db.string(), &t), storage::kOpenOk) << db;
  Rows out;
  if (t < 0) return out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    std::vector<std::string> fields;
    for (const storage::FieldDescriptor& f : e->fields) {
      const bool alpha = f.type == uint8_t(storage::FieldTypeCode::Alpha);
      fields.push_back(alpha ? alpha_at(r + f.offset, f.width)
                             : std::string(reinterpret_cast<const char*>(r + f.offset), f.width));
    }
    out.push_back(fields);
  }
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << db << ": " << s.what << " " << report.detail;
  EXPECT_EQ(report.records, storage::table_record_count(t)) << db;
  EXPECT_EQ(storage::release_table(t), 0);
  return out;
}

class ExitRoad : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    if (HasFatalFailure()) return;
    fs::copy_file(dir_.path() / "CUSTOMER.DB", dir_.path() / "CLIENTS.DB");
    fs::copy_file(dir_.path() / "CUSTOMER.PX", dir_.path() / "CLIENTS.PX");
    fs::copy_file(DUV_CNF_PATH, dir_.path() / "DUVUVAV.CNF");
    fs::create_directories(system_dir());
    for (const char* t : kTables) before_rows_.push_back(rows_of(table(t)));
  }
  fs::path system_dir() const { return dir_.path() / "sys"; }
  fs::path table(const char* name) const { return dir_.path() / (std::string(name) + ".DB"); }
  std::vector<std::string> shared_env() const { return app_test::shared_run_env(dir_.path()); }
  // What the keys make of the tables: NOTES record 1's Subject and ORDERS
  // records 1 and 2's Item get a letter.
  Rows expected(int i) const {
    Rows r = before_rows_[size_t(i)];
    if (i == kNotes) r[0][0] += "Z";
    if (i == kOrders) {
      r[0][2] += "Q";
      r[1][2] += "R";
    }
    return r;
  }
  // Each table reopened holds what the keys made of it and checks clean.
  void expect_tables_as_keyed() {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(kTables[i]);
      EXPECT_TRUE(rows_of(table(kTables[i])) == expected(i));
    }
  }
  // Another user of the directory takes each table's full lock (and gives
  // it back), and is the only member of the network.
  void join_as_other(share_test::Member* other) {
    fs::create_directories(dir_.path() / "other");
    ASSERT_GT(other->send("setup " + system_dir().string() + "/ " + (dir_.path() / "other").string() + "/ other"), 0);
    ASSERT_EQ(other->send("work " + dir_.str() + "/"), 0);
  }
  void expect_another_user_locks_every_table() {
    share_test::Member other;
    join_as_other(&other);
    if (HasFatalFailure()) return;
    EXPECT_EQ(other.send("count"), 1);
    for (const char* t : kTables) {
      SCOPED_TRACE(t);
      EXPECT_EQ(other.send("lock " + table(t).string() + " 0"), 0);
      EXPECT_EQ(other.send("unlock " + table(t).string() + " 0"), 0);
    }
    EXPECT_EQ(other.send("leave"), 0);
  }
  // Nothing of the run is left in the private directory: no undo table or
  // log, no work table, no lock file.
  void expect_private_directory_empty() {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_.path() / "private")) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
  std::vector<Rows> before_rows_;
};

// The run on the shared directory (true) and on its own (false).
class ExitRoadMenu : public ExitRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(ExitRoadMenu, ExitWithFourTablesOpenedLeavesEachFlushedCleanAndFree) {
  std::string keys = kToDesktop;
  for (int i = 0; i < 4; ++i) {
    keys += view_nth(i);
    if (i == kNotes) keys += kEditNotes;
    if (i == kOrders) keys += kCoeditOrders;
  }
  keys += kCloseCustomerAndExit;
  const std::vector<std::string> env =
      GetParam() ? shared_env() : std::vector<std::string>{"PATH=/usr/bin:/bin"};
  const test_support::RunResult r = test_support::run_duvuvav(dir_.path(), {}, keys, env);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Record 2 posted"), std::string::npos) << r.out;
  // The Exit ended the run, not the end of the keys.
  EXPECT_EQ(r.out.find("No more input"), std::string::npos) << r.out;
  expect_private_directory_empty();
  expect_tables_as_keyed();
  expect_another_user_locks_every_table();
}

INSTANTIATE_TEST_SUITE_P(Directories, ExitRoadMenu, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "Shared" : "SingleUser");
                         });

// The same desktop on a terminal (a tmux pane), ended by a signal while
// ORDERS is in CoEdit with two records posted.
class ExitRoadSignal : public ExitRoad, public ::testing::WithParamInterface<int> {
 protected:
  // Starts the program in the pane with its process id written to dir/pid;
  // false when there is no tmux.
  bool start(test_support::TmuxPane* pane) { return app_test::start_in_pane(pane, dir_.path(), kWaitMs); }
  void send_all(const test_support::TmuxPane& pane, std::initializer_list<const char*> keys) {
    for (const char* k : keys) pane.send(k);
  }
  // The desktop, then View of the tables (by their places in kTables).
  void view_tables(const test_support::TmuxPane& pane, std::initializer_list<int> tables) {
    send_all(pane, {"F10", "d"});
    ASSERT_TRUE(pane.wait_for("View Ask Report", kWaitMs)) << pane.text();
    for (int i : tables) {
      send_all(pane, {"F10", "Enter"});
      ASSERT_TRUE(pane.wait_for("Table:", kWaitMs)) << pane.text();
      pane.send("Tab");
      for (int d = 0; d < i; ++d) pane.send("Down");
      pane.send("Enter");
      ASSERT_TRUE(pane.wait_for(kTables[i], kWaitMs)) << pane.text();
    }
  }
  // The keys of the four tables, up to the second CoEdit post.
  void drive_to_coedit_posts(const test_support::TmuxPane& pane) {
    view_tables(pane, {0, 1, kNotes, kOrders});
    if (HasFatalFailure()) return;
    // ORDERS stands last; F3 to NOTES for its Edit, then F4 back.
    send_all(pane, {"F3", "F9", "Right", "Z", "F2"});
    ASSERT_TRUE(pane.wait_for(expected(kNotes)[0][0], kWaitMs)) << pane.text();
    send_all(pane, {"F4", "M-F9", "Right", "Right", "Right", "Q", "Down", "R", "Down"});
    ASSERT_TRUE(pane.wait_for("Record 2 posted", kWaitMs)) << pane.text();
  }
  pid_t program_pid() const { return app_test::pane_program_pid(dir_.path()); }
};

// SIGTERM and SIGHUP end the run through the orderly shutdown; kill -9
// ends it at once, and the tables are whole all the same (every post was
// written through), the sharing layer gives the dead user's locks up to the
// next one.
TEST_P(ExitRoadSignal, ASignalInCoEditLeavesTheTablesWholeAndFree) {
  const int signo = GetParam();
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TmuxPane pane;
  ASSERT_TRUE(start(&pane)) << pane.text();
  drive_to_coedit_posts(pane);
  if (HasFatalFailure()) return;
  const pid_t pid = program_pid();
  ASSERT_GT(pid, 0);
  {
    // While the run goes on every table is its user's: an image shows each
    // one (NOTES after its DO-IT!), and another user's full lock is refused.
    share_test::Member other;
    join_as_other(&other);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* t : kTables) EXPECT_NE(other.send("lock " + table(t).string() + " 0"), 0) << t;
    EXPECT_EQ(other.send("leave"), 0);
  }
  ASSERT_EQ(::kill(pid, signo), 0);
  ASSERT_TRUE(pane.wait_for(signo == SIGKILL ? "EXIT=137" : "EXIT=0", kWaitMs)) << pane.text();
  if (signo != SIGKILL) expect_private_directory_empty();
  expect_tables_as_keyed();
  expect_another_user_locks_every_table();
  if (signo != SIGKILL) return;
  // The killed run's private directory is the next run's again: it starts,
  // and its orderly end leaves the directory empty.
  const test_support::RunResult again = test_support::run_duvuvav(dir_.path(), {}, "", shared_env());
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("No more input"), std::string::npos) << again.out;
  expect_private_directory_empty();
}

// An end signal in Edit, before DO-IT!: the run ends in order as if the
// edit had been cancelled. NOTES is as it was, its undo table is gone, and
// the other tables on the desktop are whole.
class ExitRoadEndSignal : public ExitRoadSignal {};

TEST_P(ExitRoadEndSignal, AnEndSignalInEditCancelsTheEdit) {
  const int signo = GetParam();
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TmuxPane pane;
  ASSERT_TRUE(start(&pane)) << pane.text();
  view_tables(pane, {kNotes, kOrders});
  if (HasFatalFailure()) return;
  // Back to NOTES, Edit, a change not kept yet.
  send_all(pane, {"F3", "F9", "Right", "Z", "Down"});
  ASSERT_TRUE(pane.wait_for(expected(kNotes)[0][0], kWaitMs)) << pane.text();
  EXPECT_TRUE(fs::exists(dir_.path() / "private" / "NOTES.ED"));
  ASSERT_EQ(::kill(program_pid(), signo), 0);
  ASSERT_TRUE(pane.wait_for("EXIT=0", kWaitMs)) << pane.text();
  expect_private_directory_empty();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kTables[i]);
    EXPECT_TRUE(rows_of(table(kTables[i])) == before_rows_[size_t(i)]);
  }
  expect_another_user_locks_every_table();
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitRoadSignal, ::testing::Values(SIGTERM, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == SIGTERM ? "Term" : p.param == SIGHUP ? "HangUp" : "Kill");
                         });

INSTANTIATE_TEST_SUITE_P(Signals, ExitRoadEndSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == SIGTERM ? "Term" : "HangUp");
                         });

}  // namespace
