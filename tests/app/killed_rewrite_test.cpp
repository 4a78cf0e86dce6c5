// tests/app/killed_rewrite_test.cpp: a Protect or unprotect (and so the
// enciphered copy of a Sort or a copy, which rewrite the same way) killed
// with kill -9 part way: its staged copies are their owner's only while they
// exist, the private directory's note names them, and the next start of the
// program there removes them; the table is as it was. A rewrite that goes
// through gives the table's own permissions to the files it puts in place.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/password_check.h"
#include "storage/primary_index.h"
#include "storage/secondary_index.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "tests/app/run_support.h"
#include "tests/storage/killing_ops.h"
#include "tests/storage/record_support.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/storage/table_fixture.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;

using storage_test::kill_plan;
using storage_test::killing_ops;

std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = storage_test::slurp(e.path().string());
  return out;
}

std::vector<fs::path> staged_copies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("$$$KEY", 0) == 0) out.push_back(e.path());
  return out;
}

class KilledRewrite : public storage_test::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    fs::create_directory(priv());
    fs::copy_file(DUV_CNF_PATH, dir_.path() / "DUVUVAV.CNF");
    storage::storage_state().dirs.private_dir = priv().string() + "/";
    // P.DB: 300 keyed records and a maintained index, enough for many writes.
    ASSERT_TRUE(storage::table_create(db(), storage_test::people_table()).ok());
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(db(), &t), storage::kOpenOk);
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(storage::keyed_write_record(t, storage_test::bytes(storage_test::person("N" + std::to_string(1000 + i), int16_t(i % 9), "c", i))), 0);
    int16_t x = -1, y = -1;
    ASSERT_EQ(storage::build_secondary_index(t, storage_test::index_on({2}, true, false), false, &x, &y), storage::kBuildDone);
    ASSERT_EQ(storage::release_table(t), 0);
    fs::permissions(db(), fs::perms(0640), fs::perm_options::replace);
  }
  fs::path priv() const { return dir_.path() / "private"; }
  std::string db() const { return path("P.DB"); }
  static std::vector<uint8_t> key() {
    std::vector<uint8_t> k(4);
    storage::password_key("killed", k.data());
    return k;
  }
  // A child process runs the rewrite and is killed at its kill_at-th write;
  // true when it was (false: it ran to its end, having made `writes` writes).
  bool run_killed(bool protect, int kill_at, int* writes = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      kill_plan() = {kill_at, 0};
      storage::storage_state().os = &killing_ops();
      const std::vector<uint8_t> k = key();
      const bool ok = protect ? storage::rewrite_table_cipher(db(), k.data(), {}).ok() : storage::remove_table_cipher(db()).ok();
      storage::storage_state().os = &platform::posix_file_ops();
      storage::close_all_files();
      // The writes made, as the exit code (capped): the parent learns how many a run needs.
      ::_exit(ok ? std::min(kill_plan().writes, 250) : 255);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255);
    if (writes) *writes = WEXITSTATUS(status);
    return false;
  }
  void next_start() {
    app_test::expect_clean_end(app_test::run_headless(dir_, {}, ""), std::string(ui::kInputEndedText) + "\n");
  }
};

TEST_F(KilledRewrite, AKilledProtectOrUnprotectLeavesNoCopyOnceTheNextRunStarts) {
  for (const bool protect : {true, false}) {
    SCOPED_TRACE(protect ? "protect" : "unprotect");
    if (!protect) {
      ASSERT_TRUE(storage::rewrite_table_cipher(db(), key().data(), {}).ok());
    }
    const auto before = files_of(dir_.path());
    int writes = 0;
    ASSERT_FALSE(run_killed(protect, 0, &writes));  // a whole run's writes, in a process of its own
    ASSERT_GT(writes, 8);
    // The whole run changed the table: it goes back to where the killed ones start from.
    if (protect) {
      ASSERT_TRUE(storage::remove_table_cipher(db()).ok());
    } else {
      ASSERT_TRUE(storage::rewrite_table_cipher(db(), key().data(), {}).ok());
    }
    ASSERT_EQ(files_of(dir_.path()), before);
    for (const int at : {1, writes / 3, writes - 2}) {
      SCOPED_TRACE(at);
      ASSERT_TRUE(run_killed(protect, at));
      // The kill left staged copies: readable by their owner alone, named in the note.
      const std::vector<fs::path> left = staged_copies(dir_.path());
      ASSERT_FALSE(left.empty());
      std::ifstream note(priv() / "keytemp.nam");
      std::stringstream noted;
      noted << note.rdbuf();
      for (const fs::path& p : left) {
        EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write) << p;
        EXPECT_NE(noted.str().find(p.string()), std::string::npos) << p << " is not in the note";
      }
      next_start();
      EXPECT_TRUE(staged_copies(dir_.path()).empty());
      EXPECT_FALSE(fs::exists(priv() / "keytemp.nam"));
      EXPECT_EQ(files_of(dir_.path()), before) << "the table changed";
    }
  }
}

TEST_F(KilledRewrite, TheFilesPutInPlaceKeepTheTablesPermissionsAndTheNoteGoes) {
  fs::permissions(path("P.PX"), fs::perms(0604), fs::perm_options::replace);
  ASSERT_TRUE(storage::rewrite_table_cipher(db(), key().data(), {}).ok());
  EXPECT_EQ(fs::status(db()).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(path("P.PX")).permissions(), fs::perms(0604));
  EXPECT_TRUE(staged_copies(dir_.path()).empty());
  EXPECT_FALSE(fs::exists(priv() / "keytemp.nam"));
  ASSERT_TRUE(storage::remove_table_cipher(db()).ok());
  EXPECT_EQ(fs::status(db()).permissions(), fs::perms(0640));
}

// The note's word deletes only names a rewrite claims.
TEST_F(KilledRewrite, TheNextStartDeletesOnlyTheStagedCopiesTheNoteNames) {
  for (const char* f : {"$$$KEY0003.TMP", "$$$KEY0004.TMP", "ORDERS.DB"}) std::ofstream(dir_.path() / f) << "x";
  std::ofstream(priv() / "keytemp.nam") << path("$$$KEY0003.TMP") << "\n" << path("ORDERS.DB") << "\n";
  next_start();
  EXPECT_FALSE(fs::exists(dir_.path() / "$$$KEY0003.TMP"));
  EXPECT_TRUE(fs::exists(dir_.path() / "$$$KEY0004.TMP")) << "another run's, or the user's";
  EXPECT_TRUE(fs::exists(dir_.path() / "ORDERS.DB"));
  EXPECT_FALSE(fs::exists(priv() / "keytemp.nam"));
}

}  // namespace
