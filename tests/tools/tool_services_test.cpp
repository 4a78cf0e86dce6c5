// tests/tools/tool_services_test.cpp: the small services the lower
// subsystems ask of the table tools.
#include "tools/tool_services.h"

#include "storage/directories.h"
#include "storage/storage_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_delete.h"
#include "platform/paths.h"
#include "system/cnf.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"
#include "tools/tools_state.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

using ToolServices = test_support::FreshState;

// Tests the services by what they leave behind. For messages and file deletion, plain functions
// are hung into the tools state in place of the real line and the real remove, and they note each
// call in globals that a test clears before it starts. For the flush, the bytes of the table's
// directory are compared before and after, and the temporary-name list is compared with a copy.
// The last two tests read numbered texts from the resource file and let the internal error end a
// child process.
struct PartsCase {
  const char* name;
  std::initializer_list<std::string_view> parts;
  size_t want_size;
};

TEST_F(ToolServices, MessagePartsAreCappedPieceByPieceAndAsAWhole) {
  // Lengths on both sides of the 80-character cap, each with its own letter so that a misplaced
  // piece shows. The cases hold views into these strings, which must outlive them.
  const std::string p79(79, 'a'), p80(80, 'b'), p81(81, 'c'), p200(200, 'd');
  // Three full pieces make 240, so of a fourth only 16 characters fit before the whole is cut at
  // 256.
  const PartsCase cases[] = {
    {"none",                 {},                              0},
    {"short pieces joined",  {"Table ", "x", " deleted"},     15},
    {"79 kept",              {p79},                           79},
    {"80 kept",              {p80},                           80},
    {"81 cut to 80",         {p81},                           80},
    {"200 cut to 80",        {p200},                          80},
    {"three of 80: 240",     {p80, p80, p80},                 240},
    {"four of 80: cut to 256", {p80, p80, p80, p81},          256},
    {"many: 256",            {p80, p80, p80, p80, p80, p80},  256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    // substr() stops at the end of a shorter piece, so the one expression covers both kept and cut
    // pieces.
    for (std::string_view p : c.parts) expected += std::string(p.substr(0, 80));
    expected = expected.substr(0, 256);
    const std::string shown = tools::show_message_parts(c.parts);
    EXPECT_EQ(shown.size(), c.want_size);
    EXPECT_EQ(shown, expected);
    // The joined text is also kept in the state, cut in the same way as the returned one.
    EXPECT_EQ(tools::tools_state().last_message_line, expected);
  }
}

TEST_F(ToolServices, MessagePartsReachTheMessageLine) {
  // Static, so the lambda can write to it without a capture; cleared next because a static
  // outlives a single run of the test.
  static std::string seen;
  seen.clear();
  tools::tools_state().message_line = [](std::string_view t) { seen = std::string(t); };
  (void)tools::show_message_parts({"Drive ", "not ready"});
  EXPECT_EQ(seen, "Drive not ready");
}

// A remove that always fails, counting its tries and the drive each saw.
int g_tries = 0;
// Gets one letter for each try, so its length counts the tries and its letters tell the drive.
std::string g_drives;
// Never touches the disk, so the tests may pass paths that do not exist.
platform::Status remove_fails(std::string_view) {
  ++g_tries;
  g_drives += platform::current_drive();
  return platform::fail(platform::Code::Busy, "in use");
}
platform::Status remove_fails_twice(std::string_view name) {
  // Counts first, then compares: tries 1 and 2 report busy, and the third really removes the file.
  if (++g_tries <= 2) return platform::fail(platform::Code::Busy, "in use");
  return platform::remove_file(name);
}

TEST_F(ToolServices, DeleteFileRetryGivesUpAfterFiveTries) {
  g_tries = 0;
  tools::tools_state().remove_file = remove_fails;
  EXPECT_EQ(tools::delete_file_retry("/x/y.db"), -1);
  EXPECT_EQ(g_tries, 5);
}

TEST_F(ToolServices, DeleteFileRetryStopsWhenTheFileIsGone) {
  TempDir tmp;
  const fs::path f = tmp.path() / "T.DB";
  std::ofstream(f) << "x";
  g_tries = 0;
  tools::tools_state().remove_file = remove_fails_twice;
  EXPECT_EQ(tools::delete_file_retry(f.string()), 0);
  // Two busy answers and one success; the remaining two of the five tries are not used.
  EXPECT_EQ(g_tries, 3);
  EXPECT_FALSE(fs::exists(f));
}

TEST_F(ToolServices, DeleteFileRetryFindsAnyCaseAndTakesAMissingFileAsGone) {
  TempDir tmp;
  std::ofstream(tmp.path() / "answer.db") << "x";
  EXPECT_EQ(tools::delete_file_retry(tmp.str() + "/ANSWER.DB"), 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "answer.db"));
  // The file went with the call before, and a missing file counts as deleted.
  EXPECT_EQ(tools::delete_file_retry(tmp.str() + "/ANSWER.DB"), 0);
}

TEST_F(ToolServices, DeleteFileRetryOnAnotherDriveSelectsItAndBack) {
  g_tries = 0;
  g_drives.clear();
  tools::tools_state().remove_file = remove_fails;
  (void)tools::delete_file_retry("d:\\x.db");
  // Five tries, each with D as the current drive, even though the path gave a small letter.
  EXPECT_EQ(g_drives, "DDDDD");
  EXPECT_EQ(platform::current_drive(), 'C');
  // Giving up after the tries puts up no message here, unlike a drive that is not ready.
  EXPECT_EQ(tools::tools_state().last_message_line, "");
}

TEST_F(ToolServices, DeleteFileRetryOnADriveNotReady) {
  g_tries = 0;
  // A root that does not exist makes the drive count as not ready.
  platform::set_drive_root('Q', "/no/such/root");
  tools::tools_state().remove_file = remove_fails;
  EXPECT_EQ(tools::delete_file_retry("Q:\\x.db"), -1);
  // The drive is checked before the first try, so the remove function is never called.
  EXPECT_EQ(g_tries, 0);
  EXPECT_EQ(tools::tools_state().last_message_line, "Drive not ready");
  EXPECT_EQ(platform::current_drive(), 'C');
}

// Code 46 of the desktop flushes through here: what is only in the block
// cache reaches the table's files, its key's index blocks too.
using FlushAllTables = storage_test::TableTest;
TEST_F(FlushAllTables, PutsEveryOpenTablesBlocksOnDisk) {
  const std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
  // Joins the name and contents of each file in the table's directory, so a change in the .DB or
  // in an index file alters the string.
  auto family = [&] {
    std::string all;
    for (const auto& e : fs::directory_iterator(fs::path(db).parent_path()))
      all += e.path().filename().string() + ":" + storage_test::slurp(e.path().string()) + ";";
    return all;
  };
  const std::string before = family();
  // Forty records with keys KEY100 to KEY139, all of one length and rising. The key fills the
  // first 6 of 12 bytes and the rest stay zero.
  for (int k = 0; k < 40; ++k) {
    std::vector<uint8_t> rec(12, 0);
    const std::string key = "KEY" + std::to_string(100 + k);
    std::copy(key.begin(), key.end(), rec.begin());
    ASSERT_EQ(storage::append_record(t, rec.data()), 0);
  }
  // If the appends had already reached the disk, the difference found after the flush would prove
  // nothing.
  ASSERT_EQ(family(), before) << "the blocks are still only in the cache";
  tools::flush_all_tables();
  const std::string after = family();
  EXPECT_NE(after, before);
  // The last key appended, so the flush took in the end of the run as well.
  EXPECT_NE(after.find("KEY139"), std::string::npos);
  storage::release_table(t);
}

// Names added to the temporary-name list at run time last until the next
// flush of every table; the resource file's names stay.
TEST_F(FlushAllTables, CutsTheTemporaryNamesBackToTheResourceFilesOnes) {
  storage::DirectoryState& d = storage::storage_state().dirs;
  // A copy and not a reference, as the list itself grows and shrinks below.
  const std::vector<std::string> base = d.temp_names;
  ASSERT_EQ(storage::temp_name_add("scratch1"), 0);
  ASSERT_EQ(storage::temp_name_add("scratch2"), 0);
  ASSERT_EQ(d.temp_names.size(), base.size() + 2);
  tools::flush_all_tables();
  EXPECT_EQ(d.temp_names, base);
  ASSERT_EQ(storage::temp_name_add("scratch3"), 0) << "a later addition starts a new run";
  tools::flush_all_tables();
  EXPECT_EQ(d.temp_names, base);
}

TEST_F(ToolServices, NumberedTextsComeFromTheResourceFile) {
  // The file has to be open before its tables can be loaded, and the numbered texts depend on both
  // steps.
  ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  struct Case { int n; const char* want; };
  constexpr Case kCases[] = {
    {96, "Sunday"}, {102, "Saturday"},  // the day names, Sunday first
    {-1, ""}, {1000000, ""},            // outside the table: nothing
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(tools::load_text_by_number(c.n), c.want);
  }
}

// The call is run in a child process, so its exit with code 1 is observed without ending the test
// program.
TEST_F(ToolServices, InternalErrorDoesNotReturn) {
  // Whatever class the resource file gives the internal-error message, the
  // caller never goes on.
  EXPECT_EXIT(tools::report_internal_error_u16(44444), ::testing::ExitedWithCode(1), "");
}

}  // namespace
