// tests/storage/share_test.cpp: the sharing engine inside one process: the
// control file's fields, the lock-file layout, the letter table on areas
// made by hand, re-grading, record-lock bookkeeping, the unshared mark, the
// memo locks and check words, and the readers' refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/platform_state.h"
#include "storage/share/directory_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/lock_file.h"
#include "storage/share/net_file.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"
#include "tests/storage/share_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace share = storage::share;
using share_test::file_bytes;
using share_test::u16;

// Opening with "wb" truncates, so the file ends up holding exactly these bytes, and an empty
// string gives an empty file. A failed ASSERT here returns from this helper only, and the calling
// test carries on.
void write_file(const fs::path& p, const std::string& bytes) {
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Declared early because the damaged-file test uses it well before the definition near the
// readers' tests.
std::string good_lock_file();

// The sharing engine keeps its state in process-wide objects, so the fixture resets them on both
// sides of a test. googletest builds a new fixture per test, which also gives each one its own
// temporary directory.
class Share : public ::testing::Test {
 protected:
  // The reset comes first, since the configuration that follows would otherwise be laid over what
  // an earlier test left. No session is joined here; a test that needs one calls netfile_join or
  // join_with_work itself.
  void SetUp() override {
    share::share_reset_for_tests();
    platform::platform_state().console_quiet = true;
    for (const char* d : {"sys", "data", "priv"}) fs::create_directories(dir.path() / d);
    share::share_configure(1, sub("sys"), "TESTER", share::kDefaultLockSlots);
    storage::storage_state().dirs.private_dir = sub("priv");
  }
  void TearDown() override { share::share_reset_for_tests(); }
  // The trailing slash matters: tests append a file name straight to the result, as in sub("data")
  // + "T.DB".
  std::string sub(const char* d) const { return (dir.path() / d).string() + "/"; }
  std::string net_path() const { return (dir.path() / "sys" / "ZOVODODE.NET").string(); }
  // The join comes before the claim. A failed claim is recorded as a test failure but does not
  // change the result, which is the session number from the join, 1 with a new control file.
  int join_with_work() {
    int s = share::netfile_join();
    EXPECT_EQ(share::claim_working_directory(sub("data")), 0);
    return s;
  }
  // Members are destroyed after TearDown, so the share state is reset while this object is still
  // alive.
  test_support::TempDir dir;
};

// Session numbers stay within 1 to 32767. Zero, negative values and 32767 all lead to 1; other
// values go up by one, so 41 gives 42.
TEST(ShareSession, NextSessionWrapsToOne) {
  struct { int16_t last; int16_t want; } cases[] = {
      {0, 1}, {-1, 1}, {-32768, 1}, {1, 2}, {41, 42}, {32766, 32767}, {32767, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    EXPECT_EQ(share::net_next_session(c.last), c.want);
  }
}

// Pins the control file's layout. Words are stored low byte first, and slot 0 starts at byte 14
// with its name; byte 15 of the slot is a version code, the word at 16 the session, and the word
// at 18 the slot's bit.
TEST_F(Share, FirstJoinMakesTheFileWithSessionOneSlotZeroBitOne) {
  ASSERT_EQ(share::netfile_join(), 1);
  std::string b = file_bytes(net_path());
  ASSERT_EQ(b.size(), 13030u);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(u16(b, 2), 1);   // last session
  EXPECT_EQ(u16(b, 4), 1);   // slots in use
  EXPECT_EQ(u16(b, 6), 1);   // joins
  // Reading from c_str() stops at the first zero byte, so this also checks that the name is
  // terminated inside its slot.
  EXPECT_EQ(std::string(b.c_str() + 14), "TESTER");
  EXPECT_EQ(b[14 + 15], 6);
  EXPECT_EQ(u16(b, 14 + 16), 1);
  EXPECT_EQ(u16(b, 14 + 18), 1);
  EXPECT_EQ(share::share_state().user_slot, 0);
  EXPECT_EQ(share::netfile_count_users(), 1);
}

// The word at offset 2 is read as signed: 0xFFFE is -2 and so leads to session 1, while 99 leads
// to 100.
TEST_F(Share, StoredLastSessionDecidesTheNext) {
  struct { uint16_t stored; int want; } cases[] = {{32767, 1}, {0, 1}, {0xFFFE, 1}, {99, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each round needs a fresh state because the previous join left a session and an open control
    // file behind. The file is then replaced before the next join reads it.
    share::share_reset_for_tests();
    share::share_configure(1, sub("sys"), "TESTER", 4);
    std::string b(13030, '\0');
    b[0] = 4;
    // The value is split low byte first: 32767 is 0x7FFF, so byte 2 gets 0xFF and byte 3 gets
    // 0x7F.
    b[2] = static_cast<char>(c.stored & 0xFF);
    b[3] = static_cast<char>(c.stored >> 8);
    write_file(net_path(), b);
    EXPECT_EQ(share::netfile_join(), c.want);
  }
}

// A refused join returns -1 and leaves net_session at -1, the same value that a leave puts there.
TEST_F(Share, JoinRefusesOtherVersionsAndMissingSettings) {
  std::string b(13030, '\0');
  b[0] = 5;
  write_file(net_path(), b);
  EXPECT_EQ(share::netfile_join(), -1);
  EXPECT_EQ(share::share_state().net_session, -1);
  share::share_configure(0, sub("sys"), "TESTER", 4);
  EXPECT_EQ(share::netfile_join(), -1) << "no network type";
  share::share_configure(1, "", "TESTER", 4);
  EXPECT_EQ(share::netfile_join(), -1) << "no SYSTEM directory";
}

// The list is a run of zero-terminated strings, name then program version. For one user that is 6
// + 1 + 11 + 1 = 19 bytes: a 19-byte buffer is just enough and 19 is returned, while 18 or 3 gives
// -2.
TEST_F(Share, UserListFitsOrSaysSo) {
  ASSERT_EQ(share::netfile_join(), 1);
  // The zeros are added as characters because a literal with a zero inside would be cut there when
  // turned into a std::string.
  const std::string want = std::string("TESTER") + '\0' + "DUVUVAV 4.5" + '\0';
  // The filler is not zero, so the comparison fails if a terminator is left unwritten.
  std::vector<char> buf(64, 'x');
  EXPECT_EQ(share::netfile_list_users(buf.data(), static_cast<uint32_t>(want.size())), static_cast<int>(want.size()));
  EXPECT_EQ(std::string(buf.data(), want.size()), want);
  EXPECT_EQ(share::netfile_list_users(buf.data(), static_cast<uint32_t>(want.size() - 1)), -2);
  EXPECT_EQ(share::netfile_list_users(buf.data(), 3), -2);
}

// lock_owner_name takes the session number in lock_owner, looks for the slot holding that session
// and returns its name. With no match it returns 1 and empties the string, so the name from the
// earlier lookup does not linger.
TEST_F(Share, RenamedUserIsWhatOthersRead) {
  ASSERT_EQ(share::netfile_join(), 1);
  ASSERT_EQ(share::netfile_write_user_slot("A_VERY_LONG_USER_NAME"), 0);
  std::string name;
  ASSERT_EQ(share::netfile_read_user_slot(0, &name), 0);
  EXPECT_EQ(name, "A_VERY_LONG_US") << "the slot holds 14 characters";
  // Set by hand in place of a refused lock request, which is what normally records the owner.
  // Session 1 is the one this test joined as.
  share::share_state().lock_owner = 1;
  EXPECT_EQ(share::lock_owner_name(&name), 0);
  EXPECT_EQ(name, "A_VERY_LONG_US");
  share::share_state().lock_owner = 7;
  EXPECT_EQ(share::lock_owner_name(&name), 1) << "no slot has session 7";
  EXPECT_EQ(name, "");
}

TEST_F(Share, LeaveClearsTheSlotAndLetsThePresenceGo) {
  ASSERT_EQ(share::netfile_join(), 1);
  // The handle is read before the leave, while the join's state still holds it.
  int fd = share::share_state().netfile_handle;
  ASSERT_EQ(platform::lock_count(fd), 1) << "the presence byte is held";
  // Leaving zeroes the slot's session word but does not lower the count of slots in use, so that
  // count is not the number of present users.
  ASSERT_EQ(share::netfile_leave(), 0);
  std::string b = file_bytes(net_path());
  EXPECT_EQ(u16(b, 14 + 16), 0);
  EXPECT_EQ(u16(b, 4), 1) << "the header keeps its slot count";
  EXPECT_EQ(share::share_state().net_session, -1);
}

// A hand-made area with entries of other sessions for the letter table.
struct Held { int16_t session; char letter; const char* object; };
// Builds a 1,024-byte lock area holding table locks alone. The start word at 12 is counted from
// byte 6 of the area, so 18 means the entries begin at byte 24. Sessions, counts and sizes are
// written as single low bytes, so sessions must be under 256 and there can be at most 21 entries
// (21 * 12 = 252).
std::vector<uint8_t> area_with(std::initializer_list<Held> entries) {
  std::vector<uint8_t> a(1024, 0);
  a[2] = 1;
  a[12] = 18;
  int n = 0;
  for (const Held& h : entries) {
    // Entries are 12 bytes apart: the first at byte 24, the second at 36.
    uint8_t* e = &a[24 + 12 * n++];
    e[0] = 12;
    e[2] = 5;
    e[3] = static_cast<uint8_t>(h.session);
    // The character '0' in a test table stands for the letter byte zero, a full lock, which could
    // not be shown readably otherwise.
    e[7] = h.letter == '0' ? 0 : static_cast<uint8_t>(h.letter);
    // The object name has four bytes at the end of the entry and is copied without its terminator.
    // The zero-filled area pads it, so "DB" is followed by two zeros; a longer name would run into
    // the next entry.
    std::memcpy(e + 8, h.object, std::strlen(h.object));
  }
  // The head must agree with the entries: the count at 10 and the byte length of the table locks
  // at 16, so two entries give 2 and 24.
  a[10] = static_cast<uint8_t>(n);
  a[16] = static_cast<uint8_t>(12 * n);
  return a;
}

// Results above zero are the session that blocks the request. -3 means nothing conflicts and the
// caller has no entry to reuse, -2 that the caller's own entry already covers the request, -4 that
// the own entry was changed in place, and -1 that a letter or object is invalid.
TEST_F(Share, CompatibilityOfRequestsWithEntriesInAnArea) {
  // Setting the session by hand is enough to make entries of session 1 count as the caller's own;
  // no control file is joined or lock file opened.
  share::share_state().net_session = 1;
  struct Case { const char* name; Held held; int object; char request; int want; char own_after; };
  const Case cases[] = {
      {"other's full lock refuses prevent-full", {2, '0', "DB"}, 1, 'w', 2, 0},
      {"other's write lock lets write through", {2, 'g', "DB"}, 1, 'g', -3, 0},
      {"other's write lock refuses prevent-write", {2, 'g', "DB"}, 1, 'S', 2, 0},
      {"other's form lock does not touch the table", {2, '0', "F"}, 1, '0', -3, 0},
      {"all-object prevent-write reaches the table", {2, 'R', "F3"}, 1, 'g', 2, 0},
      {"all-object write request meets every object", {2, 'S', "R1"}, 1, 'f', 2, 0},
      {"all-object prevent-full request meets only full locks", {2, 'C', "R1"}, 1, 'v', -3, 0},
      {"own prevent-write and write give both", {1, 'S', "DB"}, 1, 'g', -4, 'C'},
      {"own write covers prevent-full", {1, 'g', "DB"}, 1, 'w', -2, 0},
      {"own prevent-full becomes the request", {1, 'w', "DB"}, 1, 'S', -4, 'S'},
      {"own full lock satisfies anything", {1, '0', "DB"}, 1, 'g', -2, 0},
      {"own full request replaces prevent-write", {1, 'S', "DB"}, 1, '0', -4, '0'},
      {"bad letter in an entry", {2, 'x', "DB"}, 1, 'w', -1, 0},
      {"bad request letter", {2, 'w', "DB"}, 1, 'q', -1, 0},
      {"bad object", {2, 'w', "DB"}, 40, 'w', -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> a = area_with({c.held});
    uint8_t request = c.request == '0' ? 0 : static_cast<uint8_t>(c.request);
    EXPECT_EQ(share::lock_compatible(a, c.object, request), c.want);
    if (c.want == -4) {
      // Byte 7 of the sole entry holds its letter. For example, an own 'S' asked for 'g' becomes
      // 'C', which stands for both locks in one entry.
      EXPECT_EQ(a[24 + 7], c.own_after == '0' ? 0 : c.own_after);
    }
    if (c.want > 0) {
      // A refusal also leaves the blocking session in lock_owner, from which lock_owner_name can
      // find the user.
      EXPECT_EQ(share::share_state().lock_owner, c.want);
    }
  }
}

// Another session's record lock blocks a write request, on the table or over all objects, and
// returns that session. Prevent-write and prevent-full requests pass with -3.
TEST_F(Share, CompatibilityCountsOtherUsersRecordLocksForWriteOnly) {
  share::share_state().net_session = 1;
  std::vector<uint8_t> a(1024, 0);
  a[2] = 1;
  a[10] = 1;
  // Record locks lie ahead of the table locks and take 11 bytes each, so one of them moves the
  // table-lock start from 18 to 29. The table-lock length stays zero here.
  a[12] = 18 + 11;
  a[14] = 11;
  uint8_t* e = &a[24];
  e[0] = 11;
  e[2] = 0x83;
  e[3] = 3;  // session 3
  e[7] = 8;  // record 8
  EXPECT_EQ(share::lock_compatible(a, 1, 'g'), 3);
  EXPECT_EQ(share::lock_compatible(a, 1, 'f'), 3);
  EXPECT_EQ(share::lock_compatible(a, 1, 'S'), -3);
  EXPECT_EQ(share::lock_compatible(a, 1, 'w'), -3);
}

// The own "DB" letter after each step of a sequence of locks and releases.
struct GradeStep { const char* op; char letter; char want_db; int want_count; };
// The operations "lock" and "unlock" go by table name as session locks; "table" and "release" go
// by slot as an open table's locks. The expected letter is that of the single area entry, and the
// count is the number of locks it stands for.
struct GradeCase { const char* name; std::vector<GradeStep> steps; };

// Several locks by one session share a single entry whose letter sums them up. Taking 'S' then 'g'
// gives 'C' with count 2; releasing 'S' leaves 'g' with count 1, and releasing 'g' leaves nothing.
// The slot therefore has to remember the separate locks, as the combined letter alone would not
// tell what to fall back to.
TEST_F(Share, ReleasesRegradeTheTableEntry) {
  ASSERT_EQ(join_with_work(), 1);
  const std::string t = sub("data") + "T.DB";
  const GradeCase cases[] = {
      {"prevent-write then write is both; releasing prevent-write leaves write",
       {{"lock", 'S', 'S', 1}, {"lock", 'g', 'C', 2}, {"unlock", 'S', 'g', 1}, {"unlock", 'g', '-', 0}}},
      {"write then prevent-write; releasing write leaves prevent-write",
       {{"lock", 'g', 'g', 1}, {"lock", 'S', 'C', 2}, {"unlock", 'g', 'S', 1}, {"unlock", 'S', '-', 0}}},
      {"full lock over write: releasing it goes back to write",
       {{"lock", 'g', 'g', 1}, {"lock", '0', '0', 2}, {"unlock", '0', 'g', 1}, {"unlock", 'g', '-', 0}}},
      {"full lock alone over prevent-full", {{"lock", 'w', 'w', 1}, {"lock", '0', '0', 2}, {"unlock", '0', 'w', 1}}},
      {"an open table's write lock under a session prevent-write",
       {{"lock", 'S', 'S', 1}, {"table", 'g', 'C', 2}, {"release", 'g', 'S', 1}, {"unlock", 'S', '-', 0}}},
  };
  for (const GradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const GradeStep& s : c.steps) {
      SCOPED_TRACE(std::string(s.op) + " " + s.letter);
      uint8_t letter = s.letter == '0' ? 0 : static_cast<uint8_t>(s.letter);
      // Looked up before the step because the by-slot operations need it. Before the first lock of
      // a sequence there may be no slot at all.
      int slot = share::find_table_lock_slot(t);
      if (std::string(s.op) == "lock") {
        ASSERT_EQ(share::lock_place(t, letter), 0);
      }
      if (std::string(s.op) == "unlock") {
        ASSERT_EQ(share::lock_remove(t, letter), 0);
      }
      if (std::string(s.op) == "table") {
        ASSERT_EQ(share::place_table_lock(slot, letter), 0);
      }
      if (std::string(s.op) == "release") {
        ASSERT_EQ(share::release_table_lock(slot, letter), 0);
      }
      // Looked up again because the step itself may have made the slot or freed it.
      slot = share::find_table_lock_slot(t);
      // With the last lock gone, either the slot has been freed or it has no entries. There is
      // then no letter to read, so the remaining checks are skipped.
      if (s.want_db == '-') {
        EXPECT_TRUE(slot < 0 || share::table_lock_count(slot) == 0);
        continue;
      }
      ASSERT_GE(slot, 0);
      // Starts at 0xFF because zero is a real letter, the full lock, and must not pass by
      // accident.
      uint8_t own = 0xFF;
      ASSERT_EQ(share::own_db_lock_letter(slot, &own), 0);
      EXPECT_EQ(own, s.want_db == '0' ? 0 : static_cast<uint8_t>(s.want_db));
      EXPECT_EQ(share::share_state().slots[static_cast<size_t>(slot)].lock_count, s.want_count);
      EXPECT_EQ(share::table_lock_count(slot), 1) << "one entry per object";
    }
    // A sequence may end with locks still held, as the one that leaves 'w' does. This releases
    // until none is reported, so the next case starts without them; releases of letters not held
    // fail and are ignored on purpose.
    while (share::find_table_lock_slot(t) >= 0 && share::lock_status_by_name(t, "ANY") > 0)
      for (char l : {'0', 'g', 'S', 'w'}) (void)share::lock_remove(t, l == '0' ? 0 : static_cast<uint8_t>(l));
  }
}

// Session locks by name do not stack: a second 'g' gives -2. Releasing a letter not held gives -5,
// even while another letter is held on the table, and an unknown letter or status name gives -1.
TEST_F(Share, SessionLockByNameRefusesARepeatAndAnUnheldRelease) {
  ASSERT_EQ(join_with_work(), 1);
  const std::string t = sub("data") + "T.DB";
  EXPECT_EQ(share::lock_remove(t, 'g'), -5);
  ASSERT_EQ(share::lock_place(t, 'g'), 0);
  EXPECT_EQ(share::lock_place(t, 'g'), -2);
  EXPECT_EQ(share::lock_place(t, 'C'), -1) << "not a letter taken by name";
  EXPECT_EQ(share::lock_status_by_name(t, "WL"), 1);
  EXPECT_EQ(share::lock_status_by_name(t, "PWL"), 0);
  EXPECT_EQ(share::lock_status_by_name(t, "ANY"), 1);
  EXPECT_EQ(share::lock_status_by_name(t, "XX"), -1);
  EXPECT_EQ(share::lock_remove(t, 'S'), -5);
}

// An all-object letter on the table's own entry is replaced by a plain one, and the session's lock
// flags decide which. 'f' becomes 'w' with no flag set but 'g' when the session holds a write
// lock. An entry that is already plain gives -1 and stays as it was.
TEST_F(Share, AllObjectLettersBecomeFirm) {
  ASSERT_EQ(join_with_work(), 1);
  const std::string t = sub("data") + "T.DB";
  struct Case { const char* name; std::vector<char> letters; char session; char want; int result; };
  const Case cases[] = {
      {"prevent-full over all objects", {'v'}, 0, 'w', 0},
      {"write over all objects without a session write lock", {'f'}, 0, 'w', 0},
      {"write over all objects under a session write lock", {'f'}, 'g', 'g', 0},
      {"both over all objects", {'v', 'C'}, 0, 'C', 0},
      {"both over all objects under a session prevent-write", {'v', 'C'}, 'S', 'S', 0},
      {"prevent-write over all objects", {'v', 'S'}, 0, 'S', 0},
      {"a firm letter is refused", {'w'}, 0, 'w', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int slot = share::lockdir_attach(t);
    ASSERT_GE(slot, 0);
    if (c.session) {
      // The flags are set directly because lock_place would also put a letter in the area and so
      // change the entry under test.
      share::share_state().slots[static_cast<size_t>(slot)].held_wl = c.session == 'g';
      share::share_state().slots[static_cast<size_t>(slot)].held_pwl = c.session == 'S';
    }
    // The order of letters counts: 'v' goes first, so that a later 'C' or 'S' is merged into an
    // all-object entry. A plain letter placed alone is the refused case.
    for (char l : c.letters) ASSERT_EQ(share::place_lock_entry(slot, share::kObjectTable, static_cast<uint8_t>(l)), 0);
    EXPECT_EQ(share::firm_up_own_db_letter(slot), c.result);
    uint8_t own = 0;
    ASSERT_EQ(share::own_db_lock_letter(slot, &own), 0);
    EXPECT_EQ(own, static_cast<uint8_t>(c.want));
    // The entry and both flags are cleared by hand, since the next case attaches the same table
    // and would otherwise merge its letters with these.
    ASSERT_EQ(share::remove_own_lock_entry(slot, share::kObjectTable), 0);
    share::share_state().slots[static_cast<size_t>(slot)].held_wl = 0;
    share::share_state().slots[static_cast<size_t>(slot)].held_pwl = 0;
  }
}

// One call gives up both session locks and frees the slot. On a newly attached slot without
// session locks the same call returns -5.
TEST_F(Share, ReleasingSessionLocksGivesUpEachOne) {
  ASSERT_EQ(join_with_work(), 1);
  const std::string t = sub("data") + "T.DB";
  ASSERT_EQ(share::lock_place(t, 'g'), 0);
  ASSERT_EQ(share::lock_place(t, 'S'), 0);
  int slot = share::find_table_lock_slot(t);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(share::release_session_locks(slot), 0);
  EXPECT_EQ(share::lock_status_by_name(t, "ANY"), 0);
  EXPECT_EQ(share::find_table_lock_slot(t), -1) << "an idle slot is freed";
  ASSERT_GE(slot = share::lockdir_attach(t), 0);
  EXPECT_EQ(share::release_session_locks(slot), -5);
  EXPECT_EQ(share::table_lock_count(slot), 0);
}

// A record holds two bytes that are zero here, the letter, then the object name padded to four
// bytes. Two records need 14 bytes, so a 13-byte buffer gives -8 rather than a shortened list.
TEST_F(Share, LockListGivesSevenByteRecords) {
  ASSERT_EQ(join_with_work(), 1);
  int slot = share::lockdir_attach(sub("data") + "T.DB");
  ASSERT_GE(slot, 0);
  ASSERT_EQ(share::table_lock_by_index(slot, share::kObjectTable, 'w'), 0);
  // Form numbers are shifted by two in the object index, so form 12 is index 14 and is listed as
  // "F12".
  ASSERT_EQ(share::table_lock_by_index(slot, 14, 'g'), 0);  // form 12
  EXPECT_EQ(share::table_lock_count(slot), 2);
  uint8_t buf[14] = {};
  ASSERT_EQ(share::list_table_locks(slot, buf, sizeof buf), 2);
  const uint8_t want[14] = {0, 0, 'w', 'D', 'B', 0, 0, 0, 0, 'g', 'F', '1', '2', 0};
  EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);
  EXPECT_EQ(share::list_table_locks(slot, buf, 13), -8);
  ASSERT_EQ(share::remove_table_lock_entry(slot, 14), 0);
  EXPECT_EQ(share::remove_table_lock_entry(slot, 14), -1) << "no entry left on the form";
  EXPECT_GT(share::lock_memory_in_use(), 0u);
}

// Releasing the slot drops the open table's 'g' but not the session's 'S': the entry falls back
// from 'C' to 'S' and the count from 2 to 1. The slot is freed once the session lock goes too.
TEST_F(Share, ReleasingAnOpenTablesSlotKeepsTheSessionLocks) {
  ASSERT_EQ(join_with_work(), 1);
  const std::string t = sub("data") + "T.DB";
  ASSERT_EQ(share::lock_place(t, 'S'), 0);
  int slot = share::find_table_lock_slot(t);
  ASSERT_EQ(share::place_table_lock(slot, 'g'), 0);
  ASSERT_EQ(share::release_table_lock_slot(slot), 0);
  uint8_t own = 0;
  ASSERT_EQ(share::own_db_lock_letter(slot, &own), 0);
  EXPECT_EQ(own, 'S');
  EXPECT_EQ(share::share_state().slots[static_cast<size_t>(slot)].lock_count, 1);
  ASSERT_EQ(share::lock_remove(t, 'S'), 0);
  EXPECT_EQ(share::find_table_lock_slot(t), -1);
}

// Record locks are kept ahead of table locks, so adding an 11-byte one pushes the 'w' entry from
// byte 24 to byte 35. The area is read back from disk after the nested lock is released.
TEST_F(Share, RecordLockMovesTheTableLocksUp) {
  ASSERT_EQ(join_with_work(), 1);
  int slot = share::lockdir_attach(sub("data") + "T.DB");
  ASSERT_GE(slot, 0);
  ASSERT_EQ(share::place_lock_entry(slot, share::kObjectTable, 'w'), 0);
  ASSERT_EQ(share::table_lock_nested(slot), 0);
  ASSERT_EQ(share::add_record_lock(slot, share::kKindRecord, 12), 0);
  ASSERT_EQ(share::table_unlock_nested(slot), 0);
  std::string b = file_bytes(dir.path() / "data" / "ZOVODODE.LCK");
  std::string area = share_test::area_of(b, 1);
  ASSERT_FALSE(area.empty());
  EXPECT_EQ(u16(area, 10), 2);        // entries
  EXPECT_EQ(u16(area, 12), 18 + 11);  // table locks start 11 bytes later
  EXPECT_EQ(u16(area, 14), 11);
  EXPECT_EQ(u16(area, 16), 12);
  EXPECT_EQ(static_cast<uint8_t>(area[24 + 2]), 0x83);
  EXPECT_EQ(static_cast<uint8_t>(area[24 + 7]), 12);
  // Byte 35 is 24 + 11, the entry's new place; its letter and name must have survived the move.
  EXPECT_EQ(area[35 + 7], 'w');
  EXPECT_EQ(area.substr(35 + 8, 3), std::string("DB\0", 3));
}

// Records 3, 5 and 9 shifted by 1 from record 5 become 3, 6 and 10, while the master-record entry
// on 5 does not move. The second shift, by -1 from record 2, turns 4 into 3.
TEST_F(Share, ShiftMovesRecordLocksAtOrAfterTheRecord) {
  ASSERT_EQ(join_with_work(), 1);
  int slot = share::lockdir_attach(sub("data") + "T.DB");
  ASSERT_GE(slot, 0);
  ASSERT_EQ(share::table_lock_nested(slot), 0);
  for (uint32_t r : {3u, 5u, 9u}) ASSERT_EQ(share::add_record_lock(slot, share::kKindRecord, r), 0);
  ASSERT_EQ(share::add_record_lock(slot, share::kKindMaster, 5), 0);
  ASSERT_EQ(share::shift_record_locks(slot, 5, 1), 0);
  EXPECT_EQ(share::remove_record_lock(slot, share::kKindRecord, 5), -1) << "5 moved to 6";
  for (uint32_t r : {3u, 6u, 10u}) EXPECT_EQ(share::remove_record_lock(slot, share::kKindRecord, r), 0) << r;
  EXPECT_EQ(share::remove_record_lock(slot, share::kKindMaster, 5), 0) << "master-record entries stay";
  ASSERT_EQ(share::add_record_lock(slot, share::kKindRecord, 4), 0);
  ASSERT_EQ(share::shift_record_locks(slot, 2, -1), 0);
  EXPECT_EQ(share::remove_record_lock(slot, share::kKindRecord, 3), 0);
  // The key lock is added before the master-record lock, so the next call shows that removing the
  // first record lock passes over key locks instead of taking whatever comes first.
  ASSERT_EQ(share::add_key_lock(slot, "K"), 0);
  ASSERT_EQ(share::add_record_lock(slot, share::kKindMaster, 8), 0);
  EXPECT_EQ(share::remove_first_record_lock(slot), 0);
  EXPECT_EQ(share::remove_first_record_lock(slot), -1) << "only the key lock is left";
  EXPECT_EQ(share::release_own_record_lock(slot), 0);
  EXPECT_EQ(share::remove_key_lock(slot), -1) << "the key lock went with the release";
  ASSERT_EQ(share::table_unlock_nested(slot), 0);
}

// A table in a marked directory still gets a slot, but with lock_file at -1, so no entries are
// written for it. A private claim is refused with -3, and marking fails with -2 once a session has
// claimed the directory.
TEST_F(Share, UnsharedDirectoryGetsNoEntriesAndCannotBePrivate) {
  ASSERT_EQ(join_with_work(), 1);
  fs::create_directories(dir.path() / "loose");
  std::string loose = sub("loose");
  ASSERT_EQ(share::mark_directory_unshared(loose), 0);
  std::string b = file_bytes(dir.path() / "loose" / "ZOVODODE.LCK");
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(b[0], '#');
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(b[268], 1);
  // The second lock file repeats the first 110 bytes of the main one, so the two must be written,
  // and removed, together.
  EXPECT_EQ(file_bytes(dir.path() / "loose" / "DUVUVAV.LCK"), b.substr(0, 110));
  EXPECT_EQ(share::directory_unshared_mark(loose), 1);
  EXPECT_EQ(share::mark_directory_unshared(loose), 0) << "already marked";
  int slot = share::lockdir_attach(loose + "T.DB");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(share::share_state().slots[static_cast<size_t>(slot)].lock_file, -1);
  EXPECT_EQ(share::lock_private_directory(loose), -3);
  EXPECT_EQ(file_bytes(dir.path() / "loose" / "ZOVODODE.LCK"), b) << "nothing was written";
  EXPECT_EQ(share::unmark_directory(loose), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "loose" / "ZOVODODE.LCK"));
  EXPECT_FALSE(fs::exists(dir.path() / "loose" / "DUVUVAV.LCK"));
  EXPECT_EQ(share::mark_directory_unshared(sub("data")), -2) << "a directory in use";
}

// The new lock file has three 1,024-byte blocks: the header, the list of users at the block named
// by the word at 242, and this user's area. The word at 264 is the block count, 3.
TEST_F(Share, PrivateClaimWritesTheFullDirectoryLock) {
  ASSERT_EQ(share::netfile_join(), 1);
  ASSERT_EQ(share::lock_private_directory(sub("priv")), 0);
  std::string b = file_bytes(dir.path() / "priv" / "ZOVODODE.LCK");
  ASSERT_EQ(b.size(), 3072u);
  EXPECT_EQ(u16(b, 242), 1);
  EXPECT_EQ(u16(b, 264), 3);
  EXPECT_EQ(b.substr(1024 + 6 + 6, 8), std::string("DUVUVAV\0", 8));
  std::string area = b.substr(2048, 1024);
  // The nine words read: size 1 at byte 2, one entry at 10, table locks starting at 18 and so at
  // byte 24, no record locks, and 12 bytes of table locks, which is one entry.
  const uint16_t head[] = {0, 1, 0, 0, 512, 1, 18, 0, 12};
  for (size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(u16(area, 2 * i), head[i]) << "head word " << i;
  EXPECT_EQ(area[24 + 7], 0) << "full lock";
  EXPECT_EQ(area.substr(24 + 8, 4), std::string("DIR\0", 4));
  EXPECT_EQ(share::directory_locked_by_other(sub("priv") + "X.DB"), 0) << "our own lock";
  EXPECT_EQ(share::release_private_dir_lock(), 0);
  // The release does not remove the entry: it downgrades the full directory lock to prevent-full.
  EXPECT_EQ(file_bytes(dir.path() / "priv" / "ZOVODODE.LCK")[2048 + 24 + 7], 'w');
}

// Three situations in which no lock is written: no network session, a table in the private
// directory, and a directory marked as unshared. Locking calls still succeed in the single-user
// run, while counting gives -7 for the private table and -6 for the unshared one, so a caller can
// tell them apart.
TEST_F(Share, PrivateDirectoryTablesAndSingleUserRunsLockNothing) {
  int slot = share::lockdir_attach(sub("data") + "T.DB");
  ASSERT_GE(slot, 0) << "single-user run";
  EXPECT_EQ(share::share_state().slots[static_cast<size_t>(slot)].lock_file, -1);
  EXPECT_EQ(share::lock_place(sub("data") + "T.DB", 0), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "ZOVODODE.LCK"));
  // The reset drops the single-user slots, and the configuration has to be given again before the
  // join.
  share::share_reset_for_tests();
  share::share_configure(1, sub("sys"), "TESTER", 4);
  ASSERT_EQ(share::netfile_join(), 1);
  ASSERT_EQ(share::lock_private_directory(sub("priv")), 0);
  EXPECT_EQ(share::dir_needs_locking(sub("priv") + "T.DB"), 0);
  EXPECT_EQ(share::dir_needs_locking(sub("data") + "T.DB"), 1);
  EXPECT_EQ(share::dir_needs_locking("T.DB"), -1) << "no directory part";
  int mine = share::lockdir_attach(sub("priv") + "T.DB");
  ASSERT_GE(mine, 0);
  EXPECT_EQ(share::table_lock_count(mine), -7);
  fs::create_directories(dir.path() / "loose");
  ASSERT_EQ(share::mark_directory_unshared(sub("loose")), 0);
  int loose = share::lockdir_attach(sub("loose") + "T.DB");
  ASSERT_GE(loose, 0);
  EXPECT_EQ(share::table_lock_count(loose), -6);
}

// The claim keeps the directory's lock file open, so deletion is refused with the negated DOS
// error and both files remain. Once the handle is closed, the same call removes both.
TEST_F(Share, LockFilesOpenElsewhereAreNotDeleted) {
  ASSERT_EQ(join_with_work(), 1);
  EXPECT_EQ(share::delete_directory_lock_files(sub("data")), -platform::kDosAccessDenied);
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "ZOVODODE.LCK"));
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "DUVUVAV.LCK"));
  share::share_reset_for_tests();  // closes our handle
  EXPECT_EQ(share::delete_directory_lock_files(sub("data")), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "ZOVODODE.LCK"));
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "DUVUVAV.LCK"));
}

TEST_F(Share, DamagedLockFilesFailTheClaimWithoutHanging) {
  std::string good = good_lock_file();
  std::string cycle = good;
  // The word at byte 2 of the list becomes 0xFFFD, or -3, which marks a list that has moved, and
  // byte 6 names block 1, the list itself. Following such a chain without a limit would not end.
  cycle[1024 + 2] = '\xFD';
  cycle[1024 + 3] = '\xFF';
  cycle[1024 + 6] = 1;  // the list forwards to itself
  std::string bad_area = good;
  bad_area[2048 + 16] = 7;  // table-lock bytes not a multiple of 12
  struct Case { const char* name; std::string bytes; int claim; };
  const Case cases[] = {
      {"bad signature", std::string(1024, 'x'), -17},
      {"empty file", std::string(), -1},
      {"list forwarding to itself", cycle, -1},
      {"damaged area", bad_area, -1},
  };
  // One join serves the whole loop. A refused claim must leave the damaged file byte for byte as
  // found, so reading and checking have to come before any write.
  ASSERT_EQ(share::netfile_join(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.path() / "data" / "ZOVODODE.LCK", c.bytes);
    // Removes any second lock file left by the previous round, so each case starts from the
    // damaged main file alone.
    fs::remove(dir.path() / "data" / "DUVUVAV.LCK");
    EXPECT_EQ(share::claim_working_directory(sub("data")), c.claim);
    EXPECT_EQ(file_bytes(dir.path() / "data" / "ZOVODODE.LCK"), c.bytes) << "nothing was written";
  }
}

// Every slot taken by a member that has departed: the first is taken back.
TEST_F(Share, FullControlFileOfDepartedMembersGivesASlotBack) {
  // 300 is 0x012C, so the count is stored as 0x2C then 1. The slots carry session numbers 1 to 100
  // in turn, but nobody holds their presence bytes, which is how a departed member is recognised.
  std::string b(13030, '\0');
  b[0] = 4;
  b[4] = static_cast<char>(300 & 0xFF);
  b[5] = static_cast<char>(300 >> 8);
  for (int n = 0; n < 300; ++n) b[14 + 34 * n + 16] = static_cast<char>(n % 100 + 1);  // departed members
  write_file(net_path(), b);
  EXPECT_EQ(share::netfile_join(), 1);
  EXPECT_EQ(share::share_state().user_slot, 0);
  const std::string after = file_bytes(net_path());
  EXPECT_EQ(static_cast<uint8_t>(after[4]) | (static_cast<uint8_t>(after[5]) << 8), 300) << "the count stays";
  // Slots are 34 bytes long, so the other 299 begin at byte 48 and must come through unchanged.
  EXPECT_EQ(after.substr(14 + 34, 34 * 299), b.substr(14 + 34, 34 * 299)) << "only slot 0 is taken back";
}

// The join accepts this path of at least 140 characters, but the claim fails and leaves no lock
// file behind, so a shortened path is never recorded for others to follow.
TEST_F(Share, LongSystemDirectoryIsRefusedNotCut) {
  std::string deep = sub("sys");
  while (deep.size() < 140) deep += "deeper/";
  fs::create_directories(deep);
  share::share_configure(1, deep, "TESTER", 4);
  ASSERT_EQ(share::netfile_join(), 1);
  EXPECT_NE(share::claim_working_directory(sub("data")), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "ZOVODODE.LCK"));
}

// The limit is 13 characters before the extension: THIRTEENCHARS has 13 and is accepted,
// FOURTEENCHARSX has 14 and gives -1.
TEST_F(Share, LongTableNameIsRefused) {
  ASSERT_EQ(join_with_work(), 1);
  EXPECT_GE(share::lockdir_attach(sub("data") + "THIRTEENCHARS.DB"), 0);
  EXPECT_EQ(share::lockdir_attach(sub("data") + "FOURTEENCHARSX.DB"), -1);
}

// Locks are probed through a second handle on the same file, because a handle's own locks would
// not refuse it. A block whose first byte is 0xFF is treated as a run: the call succeeds but takes
// no lock.
TEST_F(Share, MemoBlockLocksSkipRuns) {
  ASSERT_EQ(join_with_work(), 1);
  std::string mb = sub("data") + "T.MB";
  int h = platform::dos_create(mb, 0);
  ASSERT_GE(h, 0);
  int other = platform::dos_open(mb, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
  ASSERT_GE(other, 0);
  const uint8_t run[4] = {0xFF, 0x10, 0, 0};
  const uint8_t value[4] = {0x00, 0x10, 0, 0};  // location 4,096: byte 0xFFFFFFFD - 4
  EXPECT_EQ(share::lock_blob_block(static_cast<int16_t>(h), run), 0);
  EXPECT_EQ(platform::lock_count(h), 0);
  EXPECT_EQ(share::lock_blob_block(static_cast<int16_t>(h), value), 0);
  // 0xFFFFFFFD - 4 is 0xFFFFFFF9. The second handle is refused this byte until the block is
  // unlocked. The whole-file lock further down uses a different byte, 0xFFFFFFFE, so the probe's
  // own lock does not get in its way.
  EXPECT_EQ(platform::lock_range(other, 0xFFFFFFF9u, 1), -platform::kDosLockViolation);
  EXPECT_EQ(share::unlock_blob_block(static_cast<int16_t>(h), value), 0);
  EXPECT_EQ(platform::lock_range(other, 0xFFFFFFF9u, 1), 0);
  EXPECT_EQ(share::lock_blob_file(static_cast<int16_t>(h)), 0);
  EXPECT_EQ(platform::lock_range(other, 0xFFFFFFFEu, 1), -platform::kDosLockViolation);
  (void)platform::dos_close(other);
  (void)platform::dos_close(h);
}

// The block is taken as pairs of 32-bit words: the first words are combined by xor into the check
// word at byte 3, the second words into the one at byte 7. Offset 16 is the first half of an
// 8-byte pair and 4092 the second half of the last pair.
TEST(ShareChecksum, CheckWordsXorThePairsWithTheirOwnPlacesZeroed) {
  struct Case { const char* name; uint32_t at; uint32_t word; uint32_t want_first; uint32_t want_second; };
  const Case cases[] = {
      {"first word of a pair", 16, 0x11223344u, 0x11223344u, 0},
      {"second word of a pair", 4092, 0xA5A5A5A5u, 0, 0xA5A5A5A5u},
      {"the check places themselves are ignored", 3, 0xFFFFFFFFu, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block(4096, 0);
    // Writes the word low byte first, so 0x11223344 at offset 16 becomes 44 33 22 11. The largest
    // offset, 4092, ends exactly at the block's last byte.
    for (int i = 0; i < 4; ++i) block[c.at + i] = static_cast<uint8_t>(c.word >> (8 * i));
    share::block_xor_checksum(block.data());
    uint32_t first = 0, second = 0;
    // Copied out with memcpy because offsets 3 and 7 are not aligned for a 32-bit read.
    std::memcpy(&first, &block[3], 4);
    std::memcpy(&second, &block[7], 4);
    EXPECT_EQ(first, c.want_first);
    EXPECT_EQ(second, c.want_second);
  }
}

// Shared by both validation tests; want is the exact refusal code, so a file turned down for the
// wrong reason also fails.
struct BadFile { const char* name; std::string bytes; int want; };

// A lock file with one user and an empty area, which the validator accepts. Its block numbers must
// agree: 242 points to the list in block 1, 264 counts 3 blocks, and the list entry's word at 1030
// points to the area in block 2. The damage cases start from this and break one of those links or
// sizes.
std::string good_lock_file() {
  std::string b(3072, '\0');
  b[0] = '#';
  b[242] = 1;
  b[264] = 3;
  b[1024] = b[1025] = '\xFF';
  b[1026] = 1;
  b[1030] = 2;
  std::memcpy(&b[1036], "DUVUVAV", 7);
  b[2048 + 2] = 1;
  b[2048 + 12] = 18;
  return b;
}

TEST(ShareReaders, LockFileValidationRefusesDamage) {
  // The temporary string lives until the whole statement ends, so its data pointer stays valid
  // during the call.
  EXPECT_EQ(share::lock_file_validate(reinterpret_cast<const uint8_t*>(good_lock_file().data()), 3072), 0);
  // Works on a new copy at each call, so a case carries a single changed byte and its result can
  // be put down to that byte.
  auto with = [](size_t at, char v) {
    std::string b = good_lock_file();
    b[at] = v;
    return b;
  };
  // The same self-reference as in a moved list, but in the area: 0xFFFD at byte 2 and block 2, its
  // own number, at byte 6.
  std::string cycle = good_lock_file();
  cycle[2048 + 2] = '\xFD';
  cycle[2048 + 3] = '\xFF';
  cycle[2048 + 6] = 2;  // forwards to itself
  // The head is consistent: one entry, 8 bytes of record locks, table locks starting at 26. Only
  // the entry's own size is zero, and a walk that steps by that size would stay on the same entry
  // for good.
  std::string zero_entry = good_lock_file();
  zero_entry[2048 + 10] = 1;
  zero_entry[2048 + 12] = 18 + 8;
  zero_entry[2048 + 14] = 8;  // one record entry of size 0
  // The codes separate the kinds of damage: -17 for the signature, -1 for a short file or a bad
  // list position, -3 for the area. Setting byte 17 to 8 gives a table-lock length of 0x0800, or
  // 2,048 bytes, twice the whole area.
  const BadFile cases[] = {
      {"short", good_lock_file().substr(0, 100), -1},
      {"signature", with(0, '$'), -17},
      {"list past the end", with(242, 9), -1},
      {"area past the end", with(1030, 7), -3},
      {"area size zero", with(2048 + 2, 0), -3},
      {"table locks past the area", with(2048 + 17, 8), -3},
      {"count disagrees", with(2048 + 10, 5), -3},
      {"forwarding cycle", cycle, -3},
      {"record entry of size zero", zero_entry, -3},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(share::lock_file_validate(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                        static_cast<uint32_t>(c.bytes.size())), c.want);
  }
}

// The accepted file has version 4 and one slot in use, with slot version code 6 and session 1. An
// unknown version gives -2 in the header and in a slot alike.
TEST(ShareReaders, ControlFileValidationRefusesDamage) {
  std::string good(13030, '\0');
  good[0] = 4;
  good[4] = 1;
  good[14 + 15] = 6;
  good[14 + 16] = 1;
  EXPECT_EQ(share::net_file_validate(reinterpret_cast<const uint8_t*>(good.data()), 13030), 0);
  auto with = [&](size_t at, char v) {
    std::string b = good;
    b[at] = v;
    return b;
  };
  // Byte 5 is the high half of the slot count, so setting it to 2 makes the count 0x0201, or 513,
  // more slots than the file can hold.
  const BadFile cases[] = {
      {"short", good.substr(0, 10), -1},
      {"version", with(0, 5), -2},
      {"slot count past the slots", with(5, 2), -3},
      {"slot version code unknown", with(14 + 15, 42), -2},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(share::net_file_validate(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                       static_cast<uint32_t>(c.bytes.size())), c.want);
  }
}

}  // namespace
