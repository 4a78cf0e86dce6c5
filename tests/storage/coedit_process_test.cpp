// tests/storage/coedit_process_test.cpp: CoEdit between real processes on
// one shared table: record locks refused with the holder's name, records
// changed or deleted since they were shown, key clashes on posting, master
// and detail locks, refreshes, the stress runs that must lose no update,
// and a member killed half way through a post.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/storage/share_member.h"
#include "tests/storage/share_test_support.h"
#include "tests/support/random_seed.h"

namespace {

namespace fs = std::filesystem;
using share_test::Member;

constexpr int kPostRefused = 100;

// One logged post: "stamp kind old-key new-key qty".
struct Logged {
  unsigned long stamp;
  char kind;
  std::string old_key, new_key;
  int qty;
};

std::vector<Logged> read_log(const fs::path& p) {
  std::vector<Logged> out;
  std::ifstream in(p);
  Logged l;
  while (in >> l.stamp >> l.kind >> l.old_key >> l.new_key >> l.qty) out.push_back(l);
  return out;
}

using share_test::read_dump;

class CoeditProcesses : public share_test::SharedDirTest {
 protected:
  // A member with the table open and an image on it: table index in *t
  // (the first member also creates the table).
  std::unique_ptr<Member> editor(const std::string& name, int* session = nullptr, int keys = 1) {
    auto m = join(session);
    if (!created_.count(name)) {
      EXPECT_EQ(m->send("create " + table(name) + " " + std::to_string(keys)), 0);
      created_[name] = true;
    }
    int t = m->send("open " + table(name));
    EXPECT_GE(t, 0);
    EXPECT_EQ(m->send("image " + std::to_string(t)), 0);
    return m;
  }
  void run_stress(int members, int millis);
  // Posts new records with these keys through image 0 of m, each on the
  // image's first record (a table without key keeps them in this order).
  void fill(Member* m, const std::vector<std::string>& keys) {
    int qty = 100;
    for (const std::string& k : keys) {
      (void)m->send("show 0 1");
      ASSERT_EQ(m->send("new 0 " + k + " " + std::to_string(qty++)), 0);
      ASSERT_EQ(m->send("post 0 0 0 1"), 0) << k;
    }
  }
  std::map<std::string, bool> created_;
};

TEST_F(CoeditProcesses, LockOfAnotherUsersRecordIsRefusedWithHisName) {
  int sa;
  auto a = editor("T", &sa);
  fill(a.get(), {"K01", "K02", "K03"});
  auto b = editor("T");
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  struct { const char* command; int message; } cases[] = {{"colock 0", 668}, {"colockq 0", 567}, {"ilock 0", 567}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(b->send(c.command), 1);
    EXPECT_EQ(b->send("msg"), c.message);
    EXPECT_EQ(b->send("owner"), sa);
    EXPECT_EQ(b->send("state 0 1"), 0) << "no lock state after a refusal";
  }
  ASSERT_EQ(b->send("find 0 K03"), 3);
  EXPECT_EQ(b->send("colock 0"), 0) << "another record is free";
  ASSERT_EQ(a->send("abandon 0"), 0);
  ASSERT_EQ(b->send("abandon 0"), 0);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(b->send("colock 0"), 0) << "the record is free once its holder let it go";
}

// Add on a shared table beside another user's record lock: a new key moves
// the lock with its record, and a stored record the other user holds is kept.
TEST_F(CoeditProcesses, AddMovesAndRespectsAnotherUsersRecordLock) {
  auto a = editor("A");
  fill(a.get(), {"b", "d", "f"});
  ASSERT_EQ(a->send("show 0 2"), 0);
  ASSERT_EQ(a->send("colock 0"), 0) << "a holds d, record 2";
  auto b = editor("A");
  const int t = b->send("open " + table("A"));
  ASSERT_GE(t, 0);
  ASSERT_EQ(b->send("add " + std::to_string(t) + " c 5"), 0);
  ASSERT_EQ(b->send("show 0 3"), 0);
  EXPECT_NE(b->send("colock 0"), 0) << "a's lock moved with d to record 3";
  ASSERT_EQ(b->send("show 0 2"), 0);
  EXPECT_EQ(b->send("colock 0"), 0) << "the new record c is free";
  ASSERT_EQ(b->send("unlockrec 0"), 0);
  ASSERT_EQ(b->send("add " + std::to_string(t) + " d 99"), 0);
  ASSERT_EQ(b->send("show 0 3"), 0);
  EXPECT_EQ(b->send("qty 0"), 101) << "the record a holds is kept";
  ASSERT_EQ(b->send("add " + std::to_string(t) + " f 77"), 0);
  ASSERT_EQ(b->send("show 0 4"), 0);
  EXPECT_EQ(b->send("qty 0"), 77) << "a record no one holds is replaced";
  // a lets d go where the Add moved it: b may then take it.
  ASSERT_EQ(a->send("unlockrec 0"), 0);
  EXPECT_EQ(a->send("ierr"), 0) << "a found its moved lock";
  ASSERT_EQ(b->send("show 0 3"), 0);
  EXPECT_EQ(b->send("colock 0"), 0) << "d is free once a let it go";
}

// Add of a key that lands after the last record of a data block, on a table
// of several blocks, with a record lock on either side held by two other
// users (new ones for each block): the descent for the new key stops on the block's last record, yet
// the locks stay on their records and none moves onto the new one.
TEST_F(CoeditProcesses, AddAfterABlocksLastRecordLeavesEveryLockOnItsRecord) {
  auto adder = editor("A");
  const int t = adder->send("open " + table("A"));
  ASSERT_GE(t, 0);
  const auto key = [](int n) {
    const std::string digits = std::to_string(n);
    return "k" + std::string(5 - std::min<size_t>(5, digits.size()), '0') + digits;
  };
  const std::string add = "add " + std::to_string(t) + " ";
  // Record n holds key k(10 n): 600 records fill several blocks.
  constexpr int kRecords = 600;
  for (int n = 1; n <= kRecords; ++n) ASSERT_EQ(adder->send(add + key(10 * n) + " 1"), 0);
  std::vector<int> ends;  // the keys (as numbers) of the blocks' last records
  for (int n = 1; n <= kRecords; ++n) {
    const int end = adder->send("blockend " + std::to_string(t) + " " + std::to_string(n));
    ASSERT_GE(end, 0);
    if (end == 1) ends.push_back(10 * n);
  }
  ASSERT_GE(ends.size(), 3u) << "the table should span several blocks";
  for (int last : ends) {
    SCOPED_TRACE("after " + key(last));
    const bool has_next = last < 10 * kRecords;
    // The holders and the user who then tries the records open the table
    // as it stands.
    auto a = editor("A");
    auto c = editor("A");
    auto tries = editor("A");
    ASSERT_GT(a->send("find 0 " + key(last)), 0);
    ASSERT_EQ(a->send("colock 0"), 0) << "a holds the block's last record";
    if (has_next) {
      ASSERT_GT(c->send("find 0 " + key(last + 10)), 0);
      ASSERT_EQ(c->send("colock 0"), 0) << "c holds the record after it";
    }
    ASSERT_EQ(adder->send(add + key(last + 5) + " 2"), 0);
    const int added = tries->send("find 0 " + key(last + 5));
    ASSERT_GT(added, 0);
    EXPECT_EQ(tries->send("find 0 " + key(last)), added - 1);
    EXPECT_NE(tries->send("colock 0"), 0) << "a's lock stayed on the block's last record";
    if (has_next) {
      EXPECT_EQ(tries->send("find 0 " + key(last + 10)), added + 1);
      EXPECT_NE(tries->send("colock 0"), 0) << "c's lock moved with the record after it";
    }
    ASSERT_EQ(tries->send("find 0 " + key(last + 5)), added);
    EXPECT_EQ(tries->send("colock 0"), 0) << "no lock moved onto the new record";
    // Each holder gives back its lock where it stands.
    ASSERT_EQ(a->send("unlockrec 0"), 0);
    EXPECT_EQ(a->send("ierr"), 0);
    if (has_next) {
      ASSERT_EQ(c->send("unlockrec 0"), 0);
      EXPECT_EQ(c->send("ierr"), 0);
    }
  }
  EXPECT_EQ(adder->send("check " + std::to_string(t)), kRecords + int(ends.size()));
}

// Two images of one user on one table, each holding a record: what one
// image gives up never frees the other's record for another user.
TEST_F(CoeditProcesses, EachImageKeepsItsOwnRecordLock) {
  struct Case { const char* name; int keys; const char* release; };
  const Case cases[] = {
      {"keyed, posted", 1, "post 0 0 0 1"},
      {"keyed, unlocked", 1, "unlockrec 0"},
      {"keyed, released on leaving", 1, "release 0 0"},
      {"without key, posted", 0, "post 0 0 0 1"},
      {"without key, unlocked", 0, "unlockrec 0"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "I" + std::to_string(round++);
    int sa;
    auto a = editor(name, &sa, c.keys);
    fill(a.get(), {"K03", "K02", "K01"});  // K01 at 1, K02 at 2, K03 at 3 either way
    ASSERT_EQ(a->send("image 0"), 1) << "a second image of the same table";
    auto b = editor(name, nullptr, c.keys);
    // Image 1 takes its lock first: a first-found lock would be its.
    ASSERT_EQ(a->send("show 1 2"), 0);
    ASSERT_EQ(a->send("colock 1"), 0);
    ASSERT_EQ(a->send("show 0 1"), 0);
    ASSERT_EQ(a->send("colock 0"), 0);
    ASSERT_EQ(a->send("set 0 K01 5"), 0);
    ASSERT_EQ(a->send(c.release), 0);
    EXPECT_EQ(a->send("ierr"), 0) << "image 0 found its own lock";
    ASSERT_EQ(b->send("show 0 2"), 0);
    EXPECT_EQ(b->send("colock 0"), 1) << "image 1 still holds record 2";
    EXPECT_EQ(b->send("msg"), 668);
    EXPECT_EQ(b->send("owner"), sa);
    (void)b->send("refresh 0");  // a's change, told to b's window, is seen
    ASSERT_EQ(b->send("show 0 1"), 0);
    EXPECT_EQ(b->send("colock 0"), 0) << "image 0's record is free";
    ASSERT_EQ(b->send("set 0 K01 6"), 0);
    ASSERT_EQ(b->send("post 0 0 0 1"), 0);
    // Image 1's edit goes in over what it read, and nobody else's.
    ASSERT_EQ(a->send("set 1 K02 7"), 0);
    ASSERT_EQ(a->send("post 1 0 0 1"), 0);
    (void)b->send("refresh 0");
    ASSERT_EQ(b->send("show 0 2"), 0);
    EXPECT_EQ(b->send("qty 0"), 7);
    EXPECT_EQ(b->send("colock 0"), 0) << "image 1's post gave its record back";
    ASSERT_EQ(b->send("show 0 1"), 0);
    EXPECT_EQ(b->send("qty 0"), 6) << "b's update stands";
    EXPECT_EQ(b->send("check 0"), 3);
  }
}

TEST_F(CoeditProcesses, RecordDeletedSinceShownIsRefusedAndTheImageShowsTheTable) {
  auto a = editor("T");
  fill(a.get(), {"K01", "K02", "K03"});
  auto b = editor("T");
  ASSERT_EQ(b->send("find 0 K02"), 2);
  // a moves K02 away under another key: for b the record shown is gone.
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 K09 555"), 0);
  ASSERT_EQ(a->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("colock 0"), 1);
  EXPECT_EQ(b->send("msg"), 562);
  EXPECT_EQ(b->send("state 0 1"), 0);
  EXPECT_EQ(b->send("qty 0"), 102) << "the image was re-read: K03 now stands at 2";
  EXPECT_EQ(b->send("cur 0"), 2);
  EXPECT_EQ(b->send("colock 0"), 0) << "the refreshed record can be locked";
}

TEST_F(CoeditProcesses, RecordChangedSinceShownIsRefusedOnce) {
  auto a = editor("T");
  fill(a.get(), {"K01", "K02"});
  auto b = editor("T");
  ASSERT_EQ(b->send("find 0 K01"), 1);
  ASSERT_EQ(a->send("find 0 K01"), 1);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 K01 777"), 0);
  ASSERT_EQ(a->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("ilock 0"), 1);
  EXPECT_EQ(b->send("msg"), 573);
  EXPECT_EQ(b->send("qty 0"), 777);
  EXPECT_EQ(b->send("ilock 0"), 0);
  EXPECT_EQ(b->send("msg"), 561);
}

TEST_F(CoeditProcesses, NewRecordOnAKeyAnotherUserHoldsIsNotPosted) {
  int sa;
  auto a = editor("T", &sa);
  fill(a.get(), {"K01", "K02"});
  auto b = editor("T");
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(b->send("new 0 K02 5"), 0);
    EXPECT_EQ(b->send("post 0 " + std::to_string(mode) + " 0 1"), kPostRefused);
    EXPECT_EQ(b->send("state 0 0"), 1) << "the new record stays in edit";
    ASSERT_EQ(b->send("abandon 0"), 0);
  }
  EXPECT_EQ(b->send("owner"), sa);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(b->send("qty 0"), 101) << "the held record is untouched";
}

TEST_F(CoeditProcesses, ModeTwoOntoAnExistingKeyLocksTheClashForThisUser) {
  auto a = editor("T");
  fill(a.get(), {"K01", "K02"});
  int sb;
  auto b = editor("T", &sb);
  ASSERT_EQ(b->send("new 0 K01 9"), 0);
  EXPECT_EQ(b->send("post 0 2 0 1"), kPostRefused);
  EXPECT_EQ(b->send("msg"), 143);
  EXPECT_EQ(b->send("state 0 3"), 1) << "the key-clash flag";
  ASSERT_EQ(a->send("find 0 K01"), 1);
  EXPECT_EQ(a->send("colock 0"), 1) << "b now holds the clashing record";
  EXPECT_EQ(a->send("owner"), sb);
  // Mode 1 then replaces the clashing record, which b holds.
  EXPECT_EQ(b->send("post 0 1 0 1"), 0);
  ASSERT_EQ(a->send("find 0 K01"), 1);
  EXPECT_EQ(a->send("qty 0"), 9);
  EXPECT_EQ(a->send("colock 0"), 0) << "the post gave the clashing record's lock back";
  EXPECT_EQ(a->send("check 0"), 2);
}

TEST_F(CoeditProcesses, DetailCannotBeLockedWhileAnotherUserHoldsItsMaster) {
  int sa;
  auto a = editor("M", &sa);
  fill(a.get(), {"M01", "M02"});
  auto b = editor("M");
  ASSERT_EQ(b->send("create " + table("D")), 0);
  int d = b->send("open " + table("D"));
  ASSERT_GE(d, 0);
  ASSERT_EQ(b->send("image " + std::to_string(d)), 1);
  ASSERT_EQ(b->send("comaster 1 0"), 0);
  ASSERT_EQ(b->send("new 1 D01 1"), 0);
  ASSERT_EQ(b->send("post 1 0 0 1"), 0);
  ASSERT_EQ(a->send("find 0 M01"), 1);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(b->send("find 0 M01"), 1);
  ASSERT_EQ(b->send("find 1 D01"), 1);
  EXPECT_EQ(b->send("colock 1"), 1);
  EXPECT_EQ(b->send("msg"), 652);
  EXPECT_EQ(b->send("owner"), sa);
  EXPECT_EQ(b->send("state 1 1"), 0);
  EXPECT_EQ(b->send("state 0 1"), 0) << "the master record was not taken";
  // With the master free the detail is locked and the master held with it.
  ASSERT_EQ(a->send("abandon 0"), 0);
  EXPECT_EQ(b->send("colock 1"), 0);
  EXPECT_EQ(b->send("state 0 1"), 1);
  EXPECT_EQ(a->send("colock 0"), 1) << "b holds the master for its detail";
}

TEST_F(CoeditProcesses, MasterWithLinkedDetailsLocksTheirKeyRanges) {
  int sa;
  auto a = editor("M", &sa);
  fill(a.get(), {"M01", "M02"});
  ASSERT_EQ(a->send("create " + table("D")), 0);
  int d = a->send("open " + table("D"));
  ASSERT_EQ(a->send("image " + std::to_string(d)), 1);
  for (const char* k : {"M01", "M02"}) {
    ASSERT_EQ(a->send(std::string("new 1 ") + k + " 1"), 0);
    ASSERT_EQ(a->send("post 1 0 0 1"), 0);
  }
  auto b = editor("M");
  ASSERT_EQ(b->send("image " + std::to_string(b->send("open " + table("D")))), 1);
  ASSERT_EQ(a->send("link 1 0 10 1 1"), 0);  // D's record 1 is M01's group
  ASSERT_EQ(a->send("find 0 M01"), 1);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("lockdet 0"), 0);
  EXPECT_EQ(a->send("state 0 1"), 2);
  ASSERT_EQ(b->send("find 1 M01"), 1);
  EXPECT_EQ(b->send("colockq 1"), 1);
  EXPECT_EQ(b->send("msg"), 574) << "the key lock of the master's details";
  EXPECT_EQ(b->send("owner"), sa);
  ASSERT_EQ(b->send("find 1 M02"), 2);
  EXPECT_EQ(b->send("colock 1"), 0) << "another master's details are free";
  ASSERT_EQ(a->send("release 0 0"), 0);
  EXPECT_EQ(a->send("state 0 1"), 0);
  EXPECT_EQ(a->send("inuse 0"), 0);
  ASSERT_EQ(b->send("abandon 1"), 0);
  ASSERT_EQ(b->send("find 1 M01"), 1);
  ASSERT_EQ(b->send("colock 1"), 0) << "the key lock went with the release";
  // b now holds a record of M01's group: the master cannot take its details.
  ASSERT_EQ(a->send("find 0 M01"), 1);
  ASSERT_EQ(a->send("colock 0"), 0);
  EXPECT_EQ(a->send("lockdet 0"), 1);
  EXPECT_EQ(a->send("notice"), 1);
  EXPECT_EQ(a->send("state 0 1"), 1);
  ASSERT_EQ(b->send("abandon 1"), 0);
  EXPECT_EQ(b->send("colockq 1"), 0) << "the refused attempt left no key lock";
}

TEST_F(CoeditProcesses, ScriptLockActionsReportOtherUsersLocksAsScriptErrors) {
  auto a = editor("M");
  fill(a.get(), {"M01", "M02"});
  auto b = editor("M");
  ASSERT_EQ(b->send("create " + table("D")), 0);
  ASSERT_EQ(b->send("image " + std::to_string(b->send("open " + table("D")))), 1);
  ASSERT_EQ(b->send("new 1 D01 1"), 0);
  ASSERT_EQ(b->send("post 1 0 0 1"), 0);
  ASSERT_EQ(a->send("find 0 M01"), 1);
  EXPECT_EQ(a->send("lockact 0"), 0);
  EXPECT_EQ(a->send("state 0 1"), 1);
  EXPECT_EQ(a->send("lockact 0"), 1) << "already locked";
  EXPECT_EQ(a->send("msg"), 614);
  ASSERT_EQ(b->send("find 0 M01"), 1);
  EXPECT_EQ(b->send("lockact 0"), 1);
  EXPECT_EQ(b->send("scripterr"), 9001);
  ASSERT_EQ(b->send("comaster 1 0"), 0);
  ASSERT_EQ(b->send("find 1 D01"), 1);
  EXPECT_EQ(b->send("lockact 1"), 1);
  EXPECT_EQ(b->send("scripterr"), 9002);
  EXPECT_EQ(a->send("unlockact 0"), 0);
  EXPECT_EQ(a->send("state 0 1"), 0);
  EXPECT_EQ(a->send("unlockact 0"), 1) << "nothing to unlock";
  EXPECT_EQ(b->send("lockact 1"), 0);
  EXPECT_EQ(b->send("state 0 1"), 3) << "the master is held for the detail";
  EXPECT_EQ(b->send("scripterr"), 0);
}

TEST_F(CoeditProcesses, OtherUsersPostIsSeenByRefreshButOwnPostIsNot) {
  auto a = editor("T");
  fill(a.get(), {"K01", "K02"});
  auto b = editor("T");
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(a->send("refresh 0"), 0) << "a's own posts do not refresh a";
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 K02 4242"), 0);
  ASSERT_EQ(a->send("post 0 0 0 1"), 0);
  EXPECT_EQ(a->send("refresh 0"), 0);
  EXPECT_EQ(b->send("refresh 0"), 8 + 1 + 2) << "refreshed, b's record changed";
  EXPECT_EQ(b->send("qty 0"), 4242);
  EXPECT_EQ(b->send("refresh 0"), 0) << "nothing changed since";
}

TEST_F(CoeditProcesses, WindowTellsOfChangesAndInsertsOnATableWithoutKey) {
  auto a = editor("U", nullptr, 0);
  fill(a.get(), {"R3", "R2", "R1"});  // each goes in at record 1: R1 102, R2 101, R3 100
  auto b = editor("U", nullptr, 0);
  ASSERT_EQ(b->send("show 0 2"), 0);
  EXPECT_EQ(b->send("qty 0"), 101);
  ASSERT_EQ(a->send("show 0 2"), 0);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 R2 999"), 0);
  ASSERT_EQ(a->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("colock 0"), 1) << "position 2 of b's window was changed";
  EXPECT_EQ(b->send("qty 0"), 999);
  EXPECT_EQ(b->send("refresh 0") & 1, 1);
  ASSERT_EQ(b->send("show 0 3"), 0);
  // a inserts before b's record: b's record 3 is 4 now.
  ASSERT_EQ(a->send("show 0 1"), 0);
  ASSERT_EQ(a->send("new 0 R0 50"), 0);
  ASSERT_EQ(a->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("colock 0"), 0);
  EXPECT_EQ(b->send("cur 0"), 4);
  EXPECT_EQ(b->send("qty 0"), 100);
  ASSERT_EQ(b->send("set 0 R3 1"), 0);
  ASSERT_EQ(b->send("post 0 0 0 1"), 0);
  ASSERT_EQ(a->send("show 0 4"), 0);
  EXPECT_EQ(a->send("qty 0"), 1);
  EXPECT_EQ(a->send("check 0"), 4);
}

TEST_F(CoeditProcesses, AreaLockHeldPastTheRetriesIsReportedAndTheUserGoesOn) {
  auto a = editor("T");
  fill(a.get(), {"K01"});
  auto b = editor("T");
  ASSERT_EQ(b->send("find 0 K01"), 1);
  ASSERT_EQ(b->send("fastclock"), 0);
  ASSERT_EQ(a->send("nest 0"), 0);
  EXPECT_EQ(b->send("colock 0"), 1);
  EXPECT_EQ(b->send("ierr"), 7047);
  EXPECT_GT(b->send("session"), 0) << "b still runs";
  ASSERT_EQ(a->send("unnest 0"), 0);
  EXPECT_EQ(b->send("colock 0"), 0);
}

TEST_F(CoeditProcesses, MemberKilledHalfWayThroughAPostLeavesASoundTable) {
  auto a = editor("T");
  fill(a.get(), {"K01", "K02", "K03"});
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 K07 1"), 0);  // a change of key: a delete and an insert
  ASSERT_EQ(a->send("pausepost"), 0);
  EXPECT_EQ(a->send("post 0 0 0 1"), 777) << "stopped with the change made in memory only";
  a->kill_hard();
  auto b = editor("T");
  EXPECT_EQ(b->send("check 0"), 3);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(b->send("qty 0"), 101);
  EXPECT_EQ(b->send("colock 0"), 0) << "the dead member's record lock is cleared";
  ASSERT_EQ(b->send("set 0 K02 5"), 0);
  EXPECT_EQ(b->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("check 0"), 3);
}

// Where a writer dies in the write-back of a post that changes a key (a
// delete and an insert in the table, its primary index and two secondary
// indexes): before its first table write, part way through them, or half
// way through an entry of its undo journal.
TEST_F(CoeditProcesses, WriterKilledDuringTheWriteBackLeavesTheTableAsBeforeThePost) {
  struct KillPoint {
    const char* pause;
    const char* where;
  };
  const KillPoint points[] = {
      {"pausewrite 0", "before the first table write"},
      {"pausewrite 1", "after one table write"},
      {"pausewrite 3", "after three table writes"},
      {"pausewrite 5", "after five table writes"},
      {"pausejournal", "half way through a journal entry"},
  };
  int round = 0;
  for (const KillPoint& k : points) {
    SCOPED_TRACE(k.where);
    const std::string name = "J" + std::to_string(round++);
    auto a = editor(name);
    fill(a.get(), {"K01", "K02", "K03", "K04"});
    ASSERT_EQ(a->send("index 0"), 0);
    ASSERT_EQ(a->send("find 0 K02"), 2);
    ASSERT_EQ(a->send("colock 0"), 0);
    ASSERT_EQ(a->send("set 0 K07 1"), 0);
    ASSERT_EQ(a->send(k.pause), 0);
    ASSERT_EQ(a->send("post 0 0 0 1"), 777) << "stopped inside the write-back";
    a->kill_hard();
    const fs::path journal = fs::path(data()) / (name + ".JNL");
    EXPECT_TRUE(fs::exists(journal)) << "the dead writer's journal is left";
    auto b = editor(name);
    EXPECT_FALSE(fs::exists(journal)) << "the next user put it back and removed it";
    EXPECT_EQ(b->send("check 0"), 4);
    EXPECT_EQ(b->send("indexes 0"), 2) << "every index held to the records";
    EXPECT_EQ(b->send("find 0 K07"), 0) << "none of the post is there";
    ASSERT_GT(b->send("find 0 K02"), 0);
    EXPECT_EQ(b->send("qty 0"), 101);
    ASSERT_EQ(b->send("colock 0"), 0);
    ASSERT_EQ(b->send("set 0 K08 5"), 0);
    EXPECT_EQ(b->send("post 0 0 0 1"), 0);
    EXPECT_EQ(b->send("check 0"), 4);
    EXPECT_EQ(b->send("indexes 0"), 2);
    EXPECT_FALSE(fs::exists(journal)) << "a finished write-back leaves no journal";
  }
}

// A post whose undo journal cannot be begun (the disk is full as the
// journal's first bytes go out) is refused before it writes anything: the
// table and its indexes are as they were for every user, no journal is
// left, and the record stays in hand to be posted once the disk has room.
TEST_F(CoeditProcesses, APostWhoseJournalCannotBeBegunIsRefusedBeforeItWritesAnything) {
  auto a = editor("F");
  fill(a.get(), {"K01", "K02", "K03", "K04"});
  ASSERT_EQ(a->send("index 0"), 0);
  auto b = editor("F");
  const fs::path journal = fs::path(data()) / "F.JNL";
  const auto bytes_of = [&] {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(data()))
      if (e.path().extension() != ".LCK" && e.path().extension() != ".lck") {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    return out;
  };
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 K07 1"), 0);
  const auto before = bytes_of();
  ASSERT_EQ(a->send("failwrite 1"), 0);
  EXPECT_EQ(a->send("post 0 0 0 1"), kPostRefused);
  EXPECT_EQ(a->send("fired"), 1) << "the journal's first write met the full disk";
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(bytes_of() == before) << "nothing of the post reached a file";
  EXPECT_EQ(b->send("check 0"), 4);
  EXPECT_EQ(b->send("indexes 0"), 2);
  EXPECT_EQ(b->send("find 0 K07"), 0);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(b->send("qty 0"), 101);
  // With room on the disk the same record posts.
  EXPECT_EQ(a->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("check 0"), 4);
  EXPECT_EQ(b->send("indexes 0"), 2);
  EXPECT_GT(b->send("find 0 K07"), 0);
  EXPECT_EQ(b->send("find 0 K02"), 0);
  EXPECT_FALSE(fs::exists(journal));
}

// A user who had the table open before a writer died in its write-back:
// whatever he does first under the table's area lock puts the old bytes
// back before he reads a record.
TEST_F(CoeditProcesses, WriterKilledInAPostIsPutBackForAUserWhoHadTheTableOpen) {
  struct Step { const char* what; std::vector<std::pair<const char*, int>> commands; int records; };
  const Step steps[] = {
      {"locks the record", {{"colock 0", 0}}, 4},
      {"locks it explicitly", {{"ilock 0", 0}}, 4},
      {"refreshes", {{"refresh 0", -1}}, 4},
      {"posts a new record", {{"new 0 K09 9", 0}, {"post 0 0 0 1", 0}}, 5},
  };
  int round = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string name = "W" + std::to_string(round++);
    auto a = editor(name);
    fill(a.get(), {"K01", "K02", "K03", "K04"});
    ASSERT_EQ(a->send("index 0"), 0);
    auto b = editor(name);
    ASSERT_EQ(b->send("find 0 K02"), 2) << "b shows the record before the crash";
    ASSERT_EQ(a->send("find 0 K02"), 2);
    ASSERT_EQ(a->send("colock 0"), 0);
    ASSERT_EQ(a->send("set 0 K07 1"), 0);
    ASSERT_EQ(a->send("pausewrite 3"), 0);
    ASSERT_EQ(a->send("post 0 0 0 1"), 777);
    a->kill_hard();
    const fs::path journal = fs::path(data()) / (name + ".JNL");
    ASSERT_TRUE(fs::exists(journal));
    for (const auto& [command, want] : step.commands) {
      const int got = b->send(command);
      if (want >= 0) {
        EXPECT_EQ(got, want) << command;
      }
    }
    EXPECT_FALSE(fs::exists(journal)) << "b's first step under the lock put the old bytes back";
    EXPECT_EQ(b->send("qty 0"), 101) << "b's image never showed the half post";
    EXPECT_EQ(b->send("check 0"), step.records);
    EXPECT_EQ(b->send("indexes 0"), 2);
    EXPECT_EQ(b->send("find 0 K07"), 0) << "none of the dead writer's post";
    ASSERT_EQ(b->send("find 0 K02"), 2);
    EXPECT_EQ(b->send("qty 0"), 101);
  }
}

// A post whose index upkeep fails after its record was changed in memory:
// the post is refused and none of it reaches the file; the user still
// holds his record and can post again.
TEST_F(CoeditProcesses, PostFailingPartWayIsRolledBackAndKeepsItsLock) {
  struct Case { const char* what; const char* set; const char* posted; int error; };
  const Case cases[] = {
      {"the key kept", "set 0 K02 555", "K02", 7022},
      {"the key changed", "set 0 K07 555", "K07", 7032},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "F" + std::to_string(round++);
    int sa;
    auto a = editor(name, &sa);
    fill(a.get(), {"K01", "K02", "K03", "K04"});
    ASSERT_EQ(a->send("index 0"), 0);
    auto b = editor(name);
    ASSERT_EQ(a->send("find 0 K02"), 2);
    ASSERT_EQ(a->send("colock 0"), 0);
    ASSERT_EQ(a->send(c.set), 0);
    ASSERT_EQ(a->send("failindex"), 0);
    EXPECT_EQ(a->send("post 0 0 0 1"), kPostRefused) << "reported not posted";
    EXPECT_EQ(a->send("ierr"), c.error);
    EXPECT_EQ(a->send("state 0 1"), 1) << "a still holds the record";
    EXPECT_FALSE(fs::exists(fs::path(data()) / (name + ".JNL")));
    ASSERT_EQ(b->send("find 0 K02"), 2);
    EXPECT_EQ(b->send("qty 0"), 101) << "the refused post is not in the file";
    EXPECT_EQ(b->send("check 0"), 4);
    EXPECT_EQ(b->send("indexes 0"), 2);
    EXPECT_EQ(b->send("colock 0"), 1) << "and the record is still a's";
    EXPECT_EQ(b->send("owner"), sa);
    EXPECT_EQ(a->send("check 0"), 4) << "a's own copy was put back too";
    EXPECT_EQ(a->send("post 0 0 0 1"), 0) << "the same edit posts once the upkeep works";
    ASSERT_GT(b->send(std::string("find 0 ") + c.posted), 0);
    EXPECT_EQ(b->send("qty 0"), 555);
    EXPECT_EQ(b->send("check 0"), 4);
    EXPECT_EQ(b->send("indexes 0"), 2);
  }
}

// Opening a shared table while another user posts: the index headers are
// read at the same moment as the table's, so both maintained indexes are
// always current for the opener.
TEST_F(CoeditProcesses, TableOpenedWhileAnotherUserPostsKeepsItsIndexes) {
  auto a = editor("O");
  fill(a.get(), {"K01", "K02", "K03", "K04", "K05"});
  ASSERT_EQ(a->send("index 0"), 0);
  auto b = join();
  ASSERT_EQ(b->send("slowindex 20"), 0);
  const fs::path log = dir.path() / "olog";
  ASSERT_TRUE(a->send_only("coedit_stress 0 " + log.string() + " 1500 7"));
  const int opens = b->send("openloop " + table("O") + " 1500");
  EXPECT_GT(opens, 0) << "an open registered a maintained index as stale, or missed one";
  EXPECT_GT(a->answer(), 0);
  std::printf("%d opens during the posts\n", opens);
  EXPECT_EQ(a->send("indexes 0"), 2);
}

// An index built by another user after this user opened the table: his
// post takes it in instead of leaving it behind, stale for everyone.
TEST_F(CoeditProcesses, PostTakesInAnIndexBuiltSinceTheTableWasOpened) {
  auto a = editor("B");
  fill(a.get(), {"K01", "K02", "K03"});
  auto b = editor("B");
  EXPECT_EQ(b->send("idxcount 0"), 0);
  ASSERT_EQ(a->send("index 0"), 0);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  ASSERT_EQ(b->send("colock 0"), 0);
  ASSERT_EQ(b->send("set 0 K09 77"), 0);
  ASSERT_EQ(b->send("post 0 0 0 1"), 0);
  EXPECT_EQ(b->send("idxcount 0"), 2) << "b took in both indexes";
  EXPECT_EQ(a->send("indexes 0"), 2) << "both stayed in step with b's post";
  EXPECT_EQ(b->send("indexes 0"), 2);
  EXPECT_EQ(a->send("check 0"), 3);
}

TEST_F(CoeditProcesses, JournalWithGarbageIsRemovedAndTheTableKept) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", std::string()},
      {"magic only", std::string("DUVJNL01")},
      {"magic and a bad check", std::string("DUVJNL01\x01\x00\x05\x00J9.DB\x00\x10\x00\x00\xde\xad\xbe\xef", 23)},
      {"noise", std::string(300, '\x5a')},
  };
  int round = 0;
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::string name = "G" + std::to_string(round++);
    auto a = editor(name);
    fill(a.get(), {"K01", "K02", "K03"});
    ASSERT_EQ(a->send("index 0"), 0);
    const fs::path journal = fs::path(data()) / (name + ".JNL");
    {
      std::ofstream out(journal, std::ios::binary);
      out << bytes;
    }
    auto b = editor(name);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(b->send("check 0"), 3);
    EXPECT_EQ(b->send("indexes 0"), 2);
    ASSERT_GT(b->send("find 0 K03"), 0);
    EXPECT_EQ(b->send("qty 0"), 102) << "the records are as posted";
  }
}

// A journal as a writer lays one out (layout atop
// storage/share/share_journal.cpp), made by the test: its files with the
// sizes it says they had, then entries of old bytes to put back.
struct CraftedFile {
  std::string name;
  uint32_t size;
};
struct CraftedEntry {
  uint16_t file;
  uint32_t at;
  std::string old;
};

void put_le(std::string* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_check(std::string* b, size_t from) {
  uint32_t h = 2166136261u;
  for (size_t i = from; i < b->size(); ++i) h = (h ^ static_cast<uint8_t>((*b)[i])) * 16777619u;
  put_le(b, h, 4);
}

std::string crafted_journal(const std::vector<CraftedFile>& files, const std::vector<CraftedEntry>& entries) {
  std::string b = "DUVJNL01";
  put_le(&b, static_cast<uint32_t>(files.size()), 2);
  for (const CraftedFile& f : files) {
    put_le(&b, static_cast<uint32_t>(f.name.size()), 2);
    b += f.name;
    put_le(&b, f.size, 4);
  }
  put_check(&b, 0);
  for (const CraftedEntry& e : entries) {
    const size_t from = b.size();
    put_le(&b, 0x544E454Au, 4);
    put_le(&b, e.file, 2);
    put_le(&b, e.at, 4);
    put_le(&b, static_cast<uint32_t>(e.old.size()), 4);
    b += e.old;
    put_check(&b, from);
  }
  return b;
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Every file of a directory with its bytes (links as the text of their target).
std::map<std::string, std::string> directory_bytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "DUVUVAV.LCK" || name == "ZOVODODE.LCK") continue;  // the members' locks come and go
    out[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : share_test::file_bytes(e.path());
  }
  return out;
}

// A journal that names anything but the table's own files, or old bytes
// past the sizes it recorded, is no dead writer's: the next user to open the
// table removes it, says so, and writes nothing anywhere: not through a
// planted link, not into another table, not into the table itself.
TEST_F(CoeditProcesses, ACraftedJournalIsRemovedAndNothingIsWritten) {
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  const fs::path victim = home / "precious.txt";
  const std::string words = "the victim's own words, which no journal may touch";
  write_bytes(victim, words);
  const uint32_t victim_size = static_cast<uint32_t>(words.size());
  auto a = editor("OTHER");
  fill(a.get(), {"K01", "K02"});
  const uint32_t other_size = static_cast<uint32_t>(fs::file_size(table("OTHER")));
  struct Case {
    const char* what;
    const char* link;  // planted in the data directory, to the victim; "" none
    std::function<std::vector<CraftedFile>(const std::string& table, uint32_t size)> files;
    std::vector<CraftedEntry> entries;
  };
  const std::string bytes(16, 'Z');
  const Case cases[] = {
      {"a planted link under the memo's name", "H0.MB",
       [&](const std::string&, uint32_t) { return std::vector<CraftedFile>{{"H0.MB", victim_size}}; },
       {{0, 0, bytes}}},
      {"a planted link under a name of no family", "EVIL",
       [&](const std::string&, uint32_t) { return std::vector<CraftedFile>{{"EVIL", 0}}; },
       {{0, 0, bytes}}},
      {"another table of the directory, cut to nothing", "",
       [&](const std::string&, uint32_t) { return std::vector<CraftedFile>{{"OTHER.DB", 0}}; }, {}},
      {"another table of the directory, overwritten", "",
       [&](const std::string&, uint32_t) { return std::vector<CraftedFile>{{"OTHER.DB", other_size}}; },
       {{0, 0, bytes}}},
      {"old bytes past the size recorded for the table", "",
       [&](const std::string& t, uint32_t size) { return std::vector<CraftedFile>{{t + ".DB", size}}; },
       {{0, 0, ""}, {0, 0, std::string(4, 'Z')}, {0, 0xFFFFFFF8u, bytes}}},
      {"old bytes just past a small recorded size", "",
       [&](const std::string& t, uint32_t) { return std::vector<CraftedFile>{{t + ".DB", 8}}; }, {{0, 1, bytes.substr(0, 8)}}},
      {"the table's file named twice", "",
       [&](const std::string& t, uint32_t size) {
         return std::vector<CraftedFile>{{t + ".DB", size}, {t + ".db", size}};
       },
       {{1, 0, bytes}}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "H" + std::to_string(round++);
    auto owner = editor(name);
    fill(owner.get(), {"K01", "K02", "K03"});
    ASSERT_EQ(owner->send("index 0"), 0);
    if (*c.link) fs::create_symlink(victim, fs::path(data()) / c.link);
    const uint32_t size = static_cast<uint32_t>(fs::file_size(table(name)));
    const fs::path journal = fs::path(data()) / (name + ".JNL");
    write_bytes(journal, crafted_journal(c.files(name, size), c.entries));
    std::map<std::string, std::string> before = directory_bytes(data());
    before.erase(name + ".JNL");
    auto b = editor(name);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(b->send("enginetext " + name + ".JNL is damaged: it was removed and nothing was put back"), 1);
    EXPECT_EQ(share_test::file_bytes(victim), words);
    EXPECT_EQ(directory_bytes(data()), before) << "no file of the directory was written";
    EXPECT_EQ(b->send("check 0"), 3);
    EXPECT_EQ(b->send("indexes 0"), 2);
    if (*c.link) fs::remove(fs::path(data()) / c.link);
  }
  auto b = editor("OTHER");
  EXPECT_EQ(b->send("check 0"), 2);
}

// A user who has the table open puts back a journal only into the very
// files he holds: a family file put in place of his since (same name,
// another file) makes the journal damaged.
TEST_F(CoeditProcesses, AJournalIsPutBackOnlyIntoTheFilesTheTableHasOpen) {
  auto a = editor("R");
  fill(a.get(), {"K01", "K02", "K03"});
  auto b = editor("R");
  const fs::path px = fs::path(data()) / "R.PX";
  const std::string px_bytes = share_test::file_bytes(px);
  write_bytes(fs::path(data()) / "R.PX.new", px_bytes);
  fs::rename(fs::path(data()) / "R.PX.new", px);
  const fs::path journal = fs::path(data()) / "R.JNL";
  write_bytes(journal, crafted_journal({{"R.PX", static_cast<uint32_t>(px_bytes.size())}},
                                       {{0, 0, std::string(32, 'Z')}}));
  (void)b->send("refresh 0");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(b->send("enginetext R.JNL is damaged: it was removed and nothing was put back"), 1);
  EXPECT_EQ(share_test::file_bytes(px), px_bytes) << "the file in his file's place was not written";
}

// NAME.JNL planted as a link to a file the user does not have yet: the
// next post makes no file through it; the link goes and the post is
// journaled and kept as ever.
TEST_F(CoeditProcesses, AJournalPlantedAsALinkMakesNoFileThroughIt) {
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  const fs::path target = home / "not-yet.txt";
  struct Road {
    const char* what;
    bool opened_first;  // the table opened before the link was planted
  };
  int round = 0;
  for (const Road r : {Road{"planted while the table is open", true}, Road{"planted before the open", false}}) {
    SCOPED_TRACE(r.what);
    const std::string name = "L" + std::to_string(round++);
    const fs::path journal = fs::path(data()) / (name + ".JNL");
    std::unique_ptr<Member> a;
    if (r.opened_first) a = editor(name);
    fs::create_symlink(target, journal);
    if (!r.opened_first) a = editor(name);
    fill(a.get(), {"K01", "K02"});
    EXPECT_FALSE(fs::exists(target)) << "no file was made through the link";
    EXPECT_FALSE(fs::is_symlink(journal)) << "the planted link was removed";
    EXPECT_FALSE(fs::exists(journal)) << "the posts' journals were removed";
    EXPECT_EQ(a->send("enginetext " + name + ".JNL is damaged: it was removed and nothing was put back"), 1)
        << "the user was told";
    EXPECT_EQ(a->send("check 0"), 2);
  }
}

void CoeditProcesses::run_stress(int members, int millis) {
  unsigned seed = test_support::test_seed("CoEdit stress");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::unique_ptr<Member>> ms;
  for (int i = 0; i < members; ++i) {
    ms.push_back(join());
    if (i == 0) {
      ASSERT_EQ(ms[0]->send("create " + table("S")), 0);
    }
    ASSERT_EQ(ms.back()->send("open " + table("S")), 0);
    if (i == 0) {
      ASSERT_EQ(ms[0]->send("index 0"), 0);  // two maintained indexes, there before the others open
    }
  }
  std::vector<fs::path> logs;
  for (int i = 0; i < members; ++i) {
    logs.push_back(dir.path() / ("log" + std::to_string(i)));
    // Each member posts at least twice, however slow the disk is today.
    ASSERT_TRUE(ms[static_cast<size_t>(i)]->send_only("coedit_stress 0 " + logs.back().string() + " " +
                                                      std::to_string(millis) + " " +
                                                      std::to_string(seed + static_cast<unsigned>(i)) + " 2"));
  }
  int total = 0;
  for (auto& m : ms) {
    int posts = m->answer();
    EXPECT_GE(posts, 0) << "a member saw a held record changed or a wrong index call";
    total += posts;
  }
  std::vector<Logged> all;
  for (const fs::path& p : logs) {
    std::vector<Logged> one = read_log(p);
    all.insert(all.end(), one.begin(), one.end());
  }
  EXPECT_EQ(static_cast<int>(all.size()), total);
  EXPECT_GT(total, members) << "the run posted too little to test anything";
  std::printf("%d members posted %d changes\n", members, total);
  std::sort(all.begin(), all.end(), [](const Logged& x, const Logged& y) { return x.stamp < y.stamp; });
  for (size_t i = 1; i < all.size(); ++i) EXPECT_NE(all[i - 1].stamp, all[i].stamp) << "two posts at once";
  std::map<std::string, int> model;
  for (const Logged& l : all) {
    if (l.kind == 'N') {
      EXPECT_FALSE(model.count(l.new_key)) << "a new record on an existing key";
    } else {
      EXPECT_TRUE(model.count(l.old_key)) << "a change of a record that was not there";
      model.erase(l.old_key);
    }
    model[l.new_key] = l.qty;
  }
  Member& reader = *ms[0];
  EXPECT_EQ(reader.send("check 0"), static_cast<int>(model.size()));
  EXPECT_EQ(reader.send("indexes 0"), 2) << "every index held to the records, none stale";
  fs::path dump = dir.path() / "dump";
  EXPECT_EQ(reader.send("dump 0 " + dump.string()), static_cast<int>(model.size()));
  EXPECT_EQ(read_dump(dump), model);
}

TEST_F(CoeditProcesses, TwoMembersPostingAtRandomLoseNoUpdate) { run_stress(2, 1500); }
TEST_F(CoeditProcesses, EightMembersPostingAtRandomLoseNoUpdate) { run_stress(8, 3000); }

}  // namespace

// Record positioning of images (image_goto_record, reposition_image_record).
// tabqty answers the table's record number * 1,000,000 + the Qty under its cursor.
class ImagePositionProcesses : public CoeditProcesses {
 protected:
  // 30 records; a table without key keeps them in the reverse order of the
  // keys, as fill puts each at record 1: record r holds Qty 130 - r there
  // and 99 + r in the keyed table (K01 .. K30).
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (int i = 1; i <= 30; ++i) k.push_back((i < 10 ? "K0" : "K") + std::to_string(i));
    return k;
  }
  static int at(int record, int qty) { return record * 1000000 + qty; }
};

TEST_F(ImagePositionProcesses, AnotherUsersInsertReadsTheRecordWindowAgainOnce) {
  struct Case { const char* name; int keys; int before, after; int first_after; };
  const Case cases[] = {
      // b on record 5 in both; a then inserts "K00" at record 1 (first in key order too).
      {"keyed: K05 was record 5, record 5 is K04 now", 1, at(5, 104), at(5, 103), 1},
      {"without key: record 5 is the old record 4", 0, at(5, 125), at(5, 126), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.keys ? "PK" : "PU";
    auto a = editor(name, nullptr, c.keys);
    fill(a.get(), keys());
    auto b = editor(name, nullptr, c.keys);
    ASSERT_EQ(b->send("rows 0 10"), 0);
    EXPECT_EQ(b->send("igoto 0 5"), 0) << "nothing changed since b read the table";
    EXPECT_EQ(b->send("tabqty 0"), c.before);
    ASSERT_EQ(a->send("show 0 1"), 0);
    ASSERT_EQ(a->send("new 0 K00 7"), 0);
    ASSERT_EQ(a->send("post 0 0 0 1"), 0);
    EXPECT_EQ(b->send("igoto 0 5"), 1) << "a's insert was seen";
    EXPECT_EQ(b->send("tabqty 0"), c.after);
    EXPECT_EQ(b->send("first 0"), c.first_after);
    EXPECT_EQ(b->send("igoto 0 31"), 0) << "read once: nothing changed since";
    EXPECT_EQ(b->send("tabqty 0"), c.keys ? at(31, 129) : at(31, 100));
    EXPECT_EQ(b->send("first 0"), 1) << "31 + 10 rows still fit in 48 from record 1";
    EXPECT_EQ(b->send("igoto 0 40"), 0) << "past the count: the last record";
    EXPECT_EQ(b->send("tabqty 0"), c.keys ? at(31, 129) : at(31, 100));
  }
}

TEST_F(ImagePositionProcesses, SlotLockHeldByAnotherUserIsInternalError101AndNothingMoves) {
  auto a = editor("T");
  fill(a.get(), keys());
  auto b = editor("T");
  ASSERT_EQ(b->send("igoto 0 3"), 0);
  ASSERT_EQ(b->send("fastclock"), 0);
  ASSERT_EQ(a->send("nest 0"), 0);
  EXPECT_EQ(b->send("igoto 0 9"), -1);
  EXPECT_EQ(b->send("ierr"), 101);
  EXPECT_EQ(b->send("tabqty 0"), at(3, 102)) << "the table stayed on record 3";
  ASSERT_EQ(a->send("unnest 0"), 0);
  EXPECT_EQ(b->send("igoto 0 9"), 0);
  EXPECT_EQ(b->send("tabqty 0"), at(9, 108));
}

TEST_F(ImagePositionProcesses, RepositionFindsTheImagesRecordAfterAnotherUsersChange) {
  struct Case { const char* name; int keys; int shown; const char* change; int want; };
  const Case cases[] = {
      // The image shows record 5; a changes the table; reposition puts the table where the record is now.
      {"keyed, saved key found after an insert before it", 1, 5, "insert", at(6, 104)},
      {"keyed, saved key gone: record 1", 1, 5, "rename", at(1, 100)},
      {"without key, through the lock window after an insert before it", 0, 5, "insert", at(6, 125)},
      {"without key, a change elsewhere leaves the number", 0, 5, "change", at(5, 125)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.keys ? "RK" : "RU") + c.change;
    auto a = editor(name, nullptr, c.keys);
    fill(a.get(), keys());
    auto b = editor(name, nullptr, c.keys);
    ASSERT_EQ(b->send("show 0 " + std::to_string(c.shown)), 0);
    if (std::string(c.change) == "insert") {
      ASSERT_EQ(a->send("show 0 1"), 0);
      ASSERT_EQ(a->send("new 0 K00 7"), 0);
    } else {  // rename: record 5's key becomes K99 (keyed); change: record 9's Qty
      ASSERT_EQ(a->send(std::string("show 0 ") + (c.keys ? "5" : "9")), 0);
      ASSERT_EQ(a->send("colock 0"), 0);
      ASSERT_EQ(a->send(c.keys ? "set 0 K99 1" : "set 0 K21 1"), 0);
    }
    ASSERT_EQ(a->send("post 0 0 0 1"), 0);
    EXPECT_EQ(b->send("repos 0"), 1);
    EXPECT_EQ(b->send("tabqty 0"), c.want);
    if (!c.keys) {
      EXPECT_EQ(b->send("cur 0"), c.want / 1000000) << "the mapped number is the image's record";
    }
  }
}
