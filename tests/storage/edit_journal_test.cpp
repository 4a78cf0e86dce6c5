// tests/storage/edit_journal_test.cpp: the before-image journal of a table
// under an undo log: it keeps each piece once and no more, its end leaves
// nothing behind, a killed writer's journal puts every file back byte for
// byte, and a damaged or stale one is refused whole without a byte written.
#include "storage/edit_journal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/block_cache.h"
#include "storage/file_rollback.h"
#include "storage/page_cache.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"
#include "tests/storage/failing_ops.h"
#include "tests/storage/killing_ops.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/storage/share_member.h"
#include "tests/storage/table_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace storage;

class EditJournalTest : public storage_test::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    fs::create_directory(priv());
    storage_state().dirs.private_dir = priv().string() + "/";
    ASSERT_TRUE(table_create(db(), storage_test::people_table()).ok());
    int16_t t = -1, x = -1, y = -1;
    ASSERT_EQ(open_table_default(db(), &t), kOpenOk);
    for (int i = 0; i < 400; ++i)
      ASSERT_EQ(keyed_write_record(t, storage_test::bytes(storage_test::person("N" + std::to_string(1000 + i),
                                                                               int16_t(i % 9), "c" + std::to_string(i % 5), i))),
                0);
    ASSERT_EQ(build_secondary_index(t, storage_test::index_on({3}, true, false), false, &x, &y), kBuildDone);
    ASSERT_EQ(close_all_open_tables(), 0);
    before_ = family();
  }
  fs::path priv() const { return dir_.path() / "private"; }
  std::string db() const { return path("P.DB"); }
  std::map<std::string, std::string> family() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.is_regular_file()) out[e.path().filename().string()] = storage_test::slurp(e.path());
    return out;
  }
  std::vector<fs::path> journals() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(priv()))
      if (is_claimed_name(e.path().string(), kEditJournalPrefix, kEditJournalExt)) out.push_back(e.path());
    return out;
  }
  int16_t open_p() {
    int16_t t = -1;
    EXPECT_EQ(open_table_default(db(), &t), kOpenOk);
    return t;
  }
  // A record's city changed through the key.
  static int move_city(int16_t t, int32_t n, const std::string& city) {
    if (goto_record_number(t, n) != 0) return -1;
    storage_test::Record r(reinterpret_cast<const char*>(refresh_record_pointer(t)), storage_test::kPeopleSize);
    storage_test::put_alpha(&r, storage_test::kCityAt, 8, city);
    return keyed_write_record(t, storage_test::bytes(r));
  }
  // Changes spread over the table: records changed, deleted and added.
  static void change(int16_t t, int from, int count) {
    for (int i = from; i < from + count; ++i) {
      const int32_t n = 1 + (i * 37) % 380;
      if (i % 4 == 0 && goto_record_number(t, n) == 0) {
        const storage_test::Record r(reinterpret_cast<const char*>(refresh_record_pointer(t)), storage_test::kPeopleSize);
        (void)delete_matching_record(t, storage_test::bytes(r));
      } else if (i % 4 == 1) {
        (void)keyed_write_record(t, storage_test::bytes(storage_test::person("Z" + std::to_string(i), 1, "zz", i)));
      } else {
        (void)move_city(t, n, "x" + std::to_string(i));
      }
    }
  }
  // A child journals the table, makes the changes and is killed at its
  // kill_at-th write through the file layer (0: once all are made, with
  // everything written out but the journal not ended).
  void killed_child(int kill_at) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      storage_test::kill_plan() = {kill_at, 0};
      storage_state().os = &storage_test::killing_ops();
      page_cache_setup(storage_test::budget_for_pages(3));
      const int16_t t = open_p();
      if (edit_journal_begin(t) != 0) ::_exit(2);
      change(t, 0, 60);
      (void)flush_open_table(t);
      ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  }
  std::map<std::string, std::string> before_;
};

TEST_F(EditJournalTest, AKilledWritersChangesArePutBackByteForByteWhereverTheKillCame) {
  for (const int at : {0, 1, 2, 5, 9, 17, 30, 60}) {
    SCOPED_TRACE("killed at write " + std::to_string(at));
    killed_child(at);
    ASSERT_EQ(journals().size(), 1u);
    if (at == 0) {
      EXPECT_FALSE(family() == before_) << "the changes reached the files";
    }
    // Killed at its first write, the journal's header: nothing to put back.
    EXPECT_EQ(edit_journal_recover_all(), at == 1 ? 0 : 1);
    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(family() == before_);
    const int16_t t = open_p();
    TableCheckReport report;
    EXPECT_TRUE(table_check(t, &report).ok()) << report.detail;
    ASSERT_EQ(close_all_open_tables(), 0);
  }
}

TEST_F(EditJournalTest, OnlyThePiecesWrittenOverAreKeptAndTheEndLeavesNothing) {
  const int16_t t = open_p();
  ASSERT_EQ(edit_journal_begin(t), 0);
  ASSERT_TRUE(edit_journal_active(t));
  ASSERT_EQ(journals().size(), 1u);
  EXPECT_EQ(fs::status(journals()[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(move_city(t, 200, "moved"), 0);
  ASSERT_EQ(flush_open_table(t), 0);
  const uintmax_t kept = fs::file_size(journals()[0]);
  ASSERT_EQ(move_city(t, 200, "moved"), 0);  // the same pieces written again: nothing more is kept
  ASSERT_EQ(flush_open_table(t), 0);
  EXPECT_EQ(fs::file_size(journals()[0]), kept);
  // Each file of the family keeps at most its header's piece and the pieces
  // the record (or its index entry) left and went to.
  const std::string text = storage_test::slurp(journals()[0]);
  EditJournalImage image;
  ASSERT_EQ(edit_journal_parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image), "");
  ASSERT_EQ(image.files.size(), 4u);  // .DB, .PX and the index's two files
  std::map<uint16_t, int> per_file;
  for (const EditJournalPiece& p : image.pieces) ++per_file[p.file];
  for (const auto& [file, pieces] : per_file) EXPECT_LE(pieces, 3) << image.files[file].path;
  EXPECT_GE(image.pieces.size(), 2u);
  ASSERT_EQ(edit_journal_end(t), 0);
  EXPECT_FALSE(edit_journal_active(t));
  EXPECT_TRUE(journals().empty());
  EXPECT_EQ(edit_journal_recover_all(), 0);
  ASSERT_EQ(close_all_open_tables(), 0);
  EXPECT_FALSE(family() == before_) << "the change is kept";
}

TEST_F(EditJournalTest, AJournalThatCannotBeMadeOrWrittenRefusesTheChange) {
  const int16_t t = open_p();
  storage_state().os = &storage_test::failing_file_ops();
  // Every write fails from the first on: the journal's header cannot be written.
  storage_test::plan() = {storage_test::Fault::Write, 1, 0, false, true};
  EXPECT_EQ(edit_journal_begin(t), -1);
  EXPECT_FALSE(edit_journal_active(t));
  EXPECT_TRUE(journals().empty());
  storage_state().os = &platform::posix_file_ops();
  ASSERT_EQ(edit_journal_begin(t), 0);
  // The disk fills: an entry that cannot be appended refuses the write it guards.
  storage_state().os = &storage_test::failing_file_ops();
  storage_test::plan() = {storage_test::Fault::Write, 1, 0, false, true};
  (void)move_city(t, 300, "full");
  EXPECT_NE(flush_open_table(t), 0);
  storage_state().os = &platform::posix_file_ops();
  EXPECT_TRUE(family() == before_) << "the refused write reached the table";
  ASSERT_EQ(journals().size(), 1u);
  const std::string text = storage_test::slurp(journals()[0]);
  EditJournalImage image;
  EXPECT_EQ(edit_journal_parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image), "")
      << "the refused entry was taken back";
  EXPECT_TRUE(image.pieces.empty());
  cache_discard_table(t);
  ASSERT_EQ(edit_journal_end(t), 0);
  EXPECT_TRUE(journals().empty());
}

// A journal made by a killed child, then damaged one way each: refused
// whole, the table untouched, the journal kept, the notice saying so.
TEST_F(EditJournalTest, ADamagedOrStaleJournalIsRefusedWholeAndKept) {
  killed_child(0);
  ASSERT_EQ(journals().size(), 1u);
  const fs::path j = journals()[0];
  const std::string good = storage_test::slurp(j);
  const std::map<std::string, std::string> half = family();
  EditJournalImage image;
  ASSERT_EQ(edit_journal_parse(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &image), "");
  ASSERT_GE(image.pieces.size(), 3u);
  const size_t header_end = image.pieces[0].from - kEditJournalEntryHead;
  const size_t second = image.pieces[1].from - kEditJournalEntryHead;
  auto u16_at = [](std::string* s, size_t at, uint16_t v) {
    (*s)[at] = char(v & 0xFF);
    (*s)[at + 1] = char(v >> 8);
  };
  struct Damage {
    const char* what;
    std::function<void(std::string*)> apply;
  };
  const std::vector<Damage> damages = {
      {"magic", [](std::string* s) { (*s)[3] = 'X'; }},
      {"a byte of a path", [](std::string* s) { (*s)[14] ^= 1; }},
      {"the header's check", [&](std::string* s) { (*s)[header_end - 1] ^= 0x40; }},
      {"no file", [&](std::string* s) { u16_at(s, 8, 0); }},
      {"an old byte kept", [&](std::string* s) { (*s)[second + kEditJournalEntryHead + 5] ^= 0x10; }},
      {"an entry's magic", [&](std::string* s) { (*s)[second] ^= 0x01; }},
      {"an entry's file number", [&](std::string* s) { u16_at(s, second + 4, 60); }},
      {"an entry's length", [&](std::string* s) { u16_at(s, second + 10, 100); }},
      {"a piece past the old size", [&](std::string* s) { (*s)[second + 9] = char(0x7F); }},
      {"a piece kept twice", [&](std::string* s) { s->replace(second, s->size() - second, s->substr(header_end, second - header_end) + s->substr(header_end, second - header_end)); }},
      {"its header cut short", [&](std::string* s) { s->resize(header_end - 6); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    d.apply(&bad);
    storage_test::spit(j, bad);
    storage_state().last_notice.clear();
    EXPECT_EQ(edit_journal_recover(j.string()), -1);
    EXPECT_NE(storage_state().last_notice.find("is damaged"), std::string::npos) << storage_state().last_notice;
    EXPECT_NE(storage_state().last_notice.find("nothing was put back"), std::string::npos);
    EXPECT_TRUE(fs::exists(j)) << "the journal is kept";
    EXPECT_TRUE(family() == half) << "a byte was written";
  }
  // The table replaced by another file of its name since: stale, refused.
  storage_test::spit(j, good);
  const std::string table = storage_test::slurp(db());
  storage_test::spit(db() + ".new", table);
  fs::rename(db() + ".new", db());
  storage_state().last_notice.clear();
  EXPECT_EQ(edit_journal_recover(j.string()), -1);
  EXPECT_NE(storage_state().last_notice.find("another file now"), std::string::npos) << storage_state().last_notice;
  EXPECT_TRUE(family() == half);
  EXPECT_TRUE(fs::exists(j));
}

// The last entry cut short anywhere is a write the killed run never made:
// the entries before it are put back. An empty journal (claimed, never
// begun) goes without a word.
TEST_F(EditJournalTest, ALastEntryCutShortIsLeftOutAndAnEmptyJournalGoes) {
  killed_child(0);
  const fs::path j = journals()[0];
  const std::string good = storage_test::slurp(j);
  EditJournalImage whole;
  ASSERT_EQ(edit_journal_parse(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &whole), "");
  const size_t last = whole.pieces.back().from - kEditJournalEntryHead;
  for (size_t cut = last + 1; cut < good.size(); cut += 97) {
    SCOPED_TRACE(cut);
    EditJournalImage image;
    ASSERT_EQ(edit_journal_parse(reinterpret_cast<const uint8_t*>(good.data()), cut, &image), "");
    EXPECT_EQ(image.pieces.size(), whole.pieces.size() - 1);
  }
  std::ofstream(priv() / "$$$EDT0042.JNL").close();
  storage_state().last_notice.clear();
  EXPECT_EQ(edit_journal_recover((priv() / "$$$EDT0042.JNL").string()), 0);
  EXPECT_FALSE(fs::exists(priv() / "$$$EDT0042.JNL"));
  EXPECT_EQ(storage_state().last_notice, "");
}

// On a shared directory: while another user holds the table, the killed
// run's next start puts nothing back and keeps the journal; once the table
// is free, the next start puts it back.
class SharedEditJournal : public share_test::SharedDirTest {
 protected:
  void SetUp() override {
    SharedDirTest::SetUp();
    storage_reset_for_tests();
    logical_files_init(20);
    open_tables_init(8);
    block_cache_setup(4096);
    fs::create_directories(dir.path() / "mine");
    storage_state().dirs.private_dir = (dir.path() / "mine").string() + "/";
    share::share_configure(1, sys(), "editor", open_table_capacity());
    ASSERT_GE(share::netfile_join(), 0);
    share::install_open_table_locks();
    ASSERT_EQ(share::claim_working_directory(data()), 0);
    share::share_state().clock.sleep_ms = [](int) {};  // a refused lock's retries run out at once
  }
  void TearDown() override {
    (void)share::net_release_all();
    storage_reset_for_tests();
  }
};

TEST_F(SharedEditJournal, AJournalWhoseTableAnotherUserHoldsIsKeptForTheNextStart) {
  const std::string db = table("P");
  ASSERT_TRUE(table_create(db, storage_test::people_table()).ok());
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(keyed_write_record(t, storage_test::bytes(storage_test::person("N" + std::to_string(1000 + i), 1, "c", i))), 0);
  ASSERT_EQ(close_all_open_tables(), 0);
  const std::string before = storage_test::slurp(db);
  // The editing run, killed once its changes are in the file.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int16_t e = -1;
    if (open_table_default(db, &e) != kOpenOk || edit_journal_begin(e) != 0) ::_exit(2);
    for (int i = 0; i < 200; i += 7)
      (void)keyed_write_record(e, storage_test::bytes(storage_test::person("N" + std::to_string(1000 + i), 2, "moved", i)));
    (void)flush_open_table(e);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string half = storage_test::slurp(db);
  ASSERT_NE(half, before);
  auto other = join();
  ASSERT_EQ(other->send("lock " + db + " 0"), 0) << "the other user takes the table";
  storage_state().last_notice.clear();
  EXPECT_EQ(edit_journal_recover_all(), 0);
  EXPECT_NE(storage_state().last_notice.find("in use by another user"), std::string::npos) << storage_state().last_notice;
  EXPECT_EQ(storage_test::slurp(db), half) << "written while another user holds the table";
  std::vector<platform::DosFound> found;
  ASSERT_EQ(platform::dos_find(storage_state().dirs.private_dir + "*.JNL", 0, &found), 0);
  ASSERT_EQ(found.size(), 1u) << "the journal is kept";
  ASSERT_EQ(other->send("unlock " + db + " 0"), 0);
  EXPECT_EQ(edit_journal_recover_all(), 1);
  EXPECT_EQ(storage_test::slurp(db), before);
  found.clear();
  EXPECT_NE(platform::dos_find(storage_state().dirs.private_dir + "*.JNL", 0, &found), 0);
}

}  // namespace
