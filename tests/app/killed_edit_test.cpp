// tests/app/killed_edit_test.cpp: a run killed with kill -9 in the middle
// of Edit. A child process drives the desktop through the program's wiring
// and the built DUVUVAV.CNF, headless, with small caches so that the changes
// reach the table's files while the user is still editing; it kills itself
// at its Nth write (or once the changes are typed, between two writes). The
// built program's next start on the same private directory leaves the
// table, its primary index and its maintained index byte for byte as before
// the Edit, or, once DO-IT! or Cancel ended the Edit, as that left them.
// Another user's run, with a private directory of its own, puts nothing back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/edit_journal.h"
#include "storage/page_cache.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"
#include "tests/app/run_support.h"
#include "tests/modes/main_mode_support.h"
#include "tests/storage/killing_ops.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/storage/storage_fixture.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kCtrlBackspace = 127;
constexpr int kRecords = 3000;

using storage_test::kill_plan;
using storage_test::killing_ops;

// How the Edit ends in the child; Kill: killed once the changes are typed.
enum class End { DoIt, Cancel, Kill };

// What a whole run tells its parent.
struct RunCount { int before_end = 0; int total = 0; };

class KilledEdit : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    fs::copy_file(DUV_CNF_PATH, dir_.path() / "DUVUVAV.CNF");
    // PARTS: keyed, 900 records over many blocks, a maintained index on City.
    ASSERT_TRUE(storage::table_create(dir_.str() + "/PARTS.DB", storage_test::people_table()).ok());
    int16_t t = -1, x = -1, y = -1;
    ASSERT_EQ(storage::open_table_default(dir_.str() + "/PARTS.DB", &t), storage::kOpenOk);
    for (int i = 0; i < kRecords; ++i)
      ASSERT_EQ(storage::keyed_write_record(
                    t, storage_test::bytes(storage_test::person("P" + std::to_string(10000 + i), int16_t(i % 50),
                                                                "C" + std::to_string(i % 7), i))),
                0);
    ASSERT_EQ(storage::build_secondary_index(t, storage_test::index_on({3}, true, false), false, &x, &y),
              storage::kBuildDone);
    ASSERT_EQ(storage::close_all_open_tables(), 0);
    before_ = table_files();
    ASSERT_GE(before_.size(), 4u);  // .DB, .PX and the index's two files
  }

  std::map<std::string, std::string> table_files() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : modes_test::files_of(dir_.path()))
      if (name.rfind("PARTS.", 0) == 0) out[name] = bytes;
    return out;
  }
  void put_back(const std::map<std::string, std::string>& files) const {
    for (const auto& [name, bytes] : table_files())
      if (!files.count(name)) fs::remove(dir_.path() / name);
    for (const auto& [name, bytes] : files) storage_test::spit(dir_.path() / name, bytes);
  }
  std::vector<std::string> journals(const fs::path& priv) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(priv))
      if (storage::is_claimed_name(e.path().string(), storage::kEditJournalPrefix, storage::kEditJournalExt))
        out.push_back(e.path().filename().string());
    return out;
  }

  static void small_caches() {
    storage::block_cache_setup(6000);
    storage::page_cache_setup(storage_test::budget_for_pages(3));
  }

  // The child's Edit: record 1's city, a record a few screens down, one
  // deleted and one inserted further on, each far from the last, so that the
  // small caches write the earlier ones out while the later are typed.
  void edit_keys() {
    view("PARTS");
    keys({kKeyF9, kKeyRight, kKeyRight, kKeyRight, kCtrlBackspace});
    type("Zurich");
    for (int screen = 0; screen < 3; ++screen) {
      for (int i = 0; i < 30; ++i) keys({kKeyPgDn});
      keys({kCtrlBackspace});
      type("Leeds" + std::to_string(screen));
    }
    for (int i = 0; i < 30; ++i) keys({kKeyPgDn});
    keys({kKeyDel});
    for (int i = 0; i < 30; ++i) keys({kKeyPgDn});
    keys({kKeyLeft, kKeyLeft, kKeyIns});
    type("P99999");
    keys({kKeyUp});
  }

  // A child drives the Edit and is killed at its kill_at-th write (0:
  // never). True when it was killed; else *count holds its writes.
  bool run_child(End end, int kill_at, RunCount* count = nullptr) {
    const fs::path counted = dir_.path() / "writes.txt";
    fs::remove(counted);
    // What an earlier child left goes: each run starts from the same files.
    for (const auto& e : fs::directory_iterator(dir_.path() / "private")) fs::remove(e.path());
    const pid_t pid = ::fork();
    if (pid == 0) {
      desk_turns();  // the desktop's start, which sizes the caches
      small_caches();
      kill_plan() = {kill_at, 0};
      storage::storage_state().os = &killing_ops();
      edit_keys();
      desk_turns();
      const int before_end = kill_plan().writes;
      if (end == End::Kill) ::raise(SIGKILL);
      keys({kKeyF10});
      type(end == End::DoIt ? "D" : "C");
      desk_turns();
      const bool ended = sys::system_state().startup.interface_mode == modes::kMainMode && h_.internal_errors().empty() &&
                         storage::close_all_open_tables() == 0;  // as the program's exit does
      std::ofstream(counted) << before_end << " " << kill_plan().writes;
      ::_exit(ended ? 0 : 3);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the Edit did not end cleanly";
    if (count) std::ifstream(counted) >> count->before_end >> count->total;
    return false;
  }

  void next_start(const std::string& private_dir = "private") {
    test_support::RunRequest spec;
    spec.program = DUV_PROGRAM_PATH;
    spec.argv = {DUV_PROGRAM_PATH};
    spec.env = {"DUVUVAVPRIVATE=" + private_dir, "DUVSCREEN=headless", "DUVKEYS=", "HOME=" + dir_.str()};
    spec.cwd = dir_.str();
    app_test::expect_clean_end(test_support::run_program(spec), std::string(ui::kInputEndedText) + "\n");
  }

  void expect_table_sound() {
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(dir_.str() + "/PARTS.DB", &t), storage::kOpenOk);
    storage::TableCheckReport report;
    const platform::Status s = storage::table_check(t, &report);
    EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
    EXPECT_EQ(report.stale, 0u);
    EXPECT_EQ(storage::close_all_open_tables(), 0);
  }

  std::map<std::string, std::string> before_;
};

// Kills spread over the whole run: the first writes (the journal's own
// among them), between the writes of the changes as the caches let them
// out, once the changes are typed, and through DO-IT! or Cancel to its last
// write. Before the Edit's end the next start puts the table back as it
// was; after it, the table stays as the end left it.
TEST_F(KilledEdit, TheNextStartPutsBackWhatAKilledEditWroteIntoTheTable) {
  for (const End end : {End::DoIt, End::Cancel}) {
    SCOPED_TRACE(end == End::DoIt ? "DO-IT!" : "Cancel");
    RunCount count;
    ASSERT_FALSE(run_child(end, 0, &count));
    const std::map<std::string, std::string> ended = table_files();
    EXPECT_TRUE(journals(dir_.path() / "private").empty()) << "the end deletes the journal";
    put_back(before_);
    ASSERT_GT(count.before_end, 8) << "the changes reach the files while the user edits";
    ASSERT_GT(count.total, count.before_end);
    std::vector<int> kills = {1, 2, 3, count.before_end / 3, count.before_end / 2, count.before_end - 1,
                              count.before_end + 1, (count.before_end + count.total) / 2, count.total - 1,
                              count.total};
    kills.erase(std::unique(kills.begin(), kills.end()), kills.end());
    bool half_edit_seen = false;
    for (const int at : kills) {
      SCOPED_TRACE("killed at write " + std::to_string(at) + " of " + std::to_string(count.total));
      ASSERT_TRUE(run_child(end, at));
      half_edit_seen = half_edit_seen || (table_files() != before_ && table_files() != ended);
      next_start();
      EXPECT_TRUE(journals(dir_.path() / "private").empty());
      const std::map<std::string, std::string> now = table_files();
      if (at <= count.before_end) {
        EXPECT_TRUE(now == before_) << "the table is not as before the Edit";
      } else {
        EXPECT_TRUE(now == before_ || now == ended) << "the table is neither as before nor as the end left it";
      }
      expect_table_sound();
      put_back(before_);
    }
    EXPECT_TRUE(half_edit_seen) << "no kill left half an Edit in the files: the road shows nothing";
  }
}

// Killed once every change is typed, between two writes: the changes that
// reached the files go again; another user's run, whose private directory
// is its own, never reads this run's journal and leaves the files alone.
TEST_F(KilledEdit, OnlyTheNextStartOnTheKilledRunsPrivateDirectoryPutsTheTableBack) {
  ASSERT_TRUE(run_child(End::Kill, 0));
  const std::map<std::string, std::string> half = table_files();
  ASSERT_FALSE(half == before_) << "the changes reached the table's files";
  ASSERT_EQ(journals(dir_.path() / "private").size(), 1u);
  fs::create_directory(dir_.path() / "other");
  next_start("other");
  EXPECT_TRUE(table_files() == half) << "another run's start changed the table";
  EXPECT_EQ(journals(dir_.path() / "private").size(), 1u);
  next_start();
  EXPECT_TRUE(table_files() == before_);
  EXPECT_TRUE(journals(dir_.path() / "private").empty());
  expect_table_sound();
}

}  // namespace
