// tests/storage/share_process_test.cpp: sharing between real processes:
// several share_driver members on one shared directory, one SYSTEM
// directory and a private directory each, stepped command by command.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "storage/share/lock_file.h"
#include "tests/storage/share_member.h"
#include "tests/storage/share_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using share_test::area_of;
using share_test::file_bytes;

// Checks the bytes of a whole lock file as read from disk; the tests take 0 as a well-formed file.
int validate(const std::string& bytes) {
  return storage::share::lock_file_validate(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            static_cast<uint32_t>(bytes.size()));
}

using ShareProcesses = share_test::SharedDirTest;
using share_test::Member;

// Under the common umask 022, in a SYSTEM and a data directory that are
// group writable and setgid (how the members of one group share them),
// every file the members make there gets the group's read and write bits,
// and nothing else past what the umask leaves: the control file, the lock
// files, a table with its primary and secondary indexes.
TEST_F(ShareProcesses, FilesMadeInGroupSharedDirectoriesAreGroupWritable) {
  // chmod is used because, unlike the mode given when a directory is made, it is not cut down by
  // the umask.
  for (const std::string& d : {sys(), data()}) ASSERT_EQ(::chmod(d.c_str(), 02775), 0);
  // A forked member inherits the umask, so it must be set before the joins. Restoring it
  // afterwards changes only the test process; the members keep 022 for the files they create
  // later.
  const mode_t old = ::umask(022);
  auto a = join();
  auto b = join();
  ::umask(old);
  ASSERT_EQ(a->send("create " + table("G")), 0);
  const int t = a->send("open " + table("G"));
  ASSERT_GE(t, 0);
  ASSERT_EQ(a->send("index " + std::to_string(t)), 0);
  EXPECT_GE(b->send("open " + table("G")), 0);
  std::vector<std::string> seen;
  for (const std::string& d : {sys(), data()})
    for (const fs::directory_entry& e : fs::directory_iterator(d)) {
      const std::string name = e.path().filename().string();
      seen.push_back(name);
      struct stat st;
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      // An ordinary create under umask 022 gives at most 0644, so 0664 shows that the group's
      // write bit was added. The mask 07777 also catches stray setuid, setgid or sticky bits.
      EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
    }
  // Directory iteration has no fixed order, so the names are sorted before the exact comparison,
  // which also fails on an unexpected extra file.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"DUVUVAV.LCK", "G.DB", "G.PX", "G.X02", "G.XG0", "G.Y02", "G.YG0",
                                            "ZOVODODE.LCK", "ZOVODODE.NET"}));
}

TEST_F(ShareProcesses, JoinGivesUniqueSessionsAndLeaveFreesTheSlot) {
  int s1, s2, s3;
  // Declarators are initialised from left to right, so a, b and c join in that order and the
  // session numbers are predictable.
  auto a = join(&s1), b = join(&s2), c = join(&s3);
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(s2, 2);
  EXPECT_EQ(s3, 3);
  // The file has its full size after only three joins: 14 bytes, then 300 slots of 34 bytes up to
  // 10,214, then 2,816 bytes more.
  EXPECT_EQ(fs::file_size(dir.path() / "sys" / "ZOVODODE.NET"), 13030u);
  for (Member* m : {a.get(), b.get(), c.get()}) EXPECT_EQ(m->send("count"), 3);
  // Slots count from 0, so the second member has slot 1.
  EXPECT_EQ(b->send("slotno"), 1);
  EXPECT_EQ(b->send("leave"), 0);
  EXPECT_EQ(a->send("count"), 2);
  int s4;
  auto d = join(&s4);
  // The session number moves on to 4 although the slot is reused; b's number 2 is not handed out
  // again here.
  EXPECT_EQ(s4, 4);
  EXPECT_EQ(d->send("slotno"), 1) << "the slot left free is taken again";
  EXPECT_EQ(c->send("count"), 3);
}

TEST_F(ShareProcesses, KilledMemberIsNotCountedAndItsSlotIsNotReused) {
  auto a = join();
  auto b = join();
  // SIGKILL gives the member no chance to leave, so its slot stays written. kill_hard waits for
  // the process to end, so the count below cannot still meet it alive.
  b->kill_hard();
  EXPECT_EQ(a->send("count"), 1);
  int s3;
  auto c = join(&s3);
  EXPECT_EQ(s3, 3);
  // While unused slots remain, the dead member's slot 1 is passed over. The next test shows when
  // it is taken after all.
  EXPECT_EQ(c->send("slotno"), 2);
}

// 300 members that died over a directory's life: their slots would stay
// taken for good. The control file's slots are written here as the dead
// members left them (layout atop storage/share/net_file.cpp), after one
// member killed for real.
TEST_F(ShareProcesses, ControlFileFullOfDeadMembersStillLetsANewMemberJoin) {
  int sa;
  auto a = join(&sa);
  auto b = join();
  b->kill_hard();
  const fs::path net = dir.path() / "sys" / "ZOVODODE.NET";
  {
    std::fstream f(net, std::ios::in | std::ios::out | std::ios::binary);
    // Slot 0 belongs to a and slot 1 to the killed b, so slots 2 to 299 fill the file.
    for (int n = 2; n < 300; ++n) {
      char slot[34] = {};
      // The size of 15 keeps the name and its terminator within bytes 0 to 14, ahead of the fields
      // that follow.
      std::snprintf(slot, 15, "dead%d", n);
      slot[15] = 6;
      // The session number lies in bytes 16 and 17, low byte first: n = 299 gives 1299, or 0x0513,
      // stored as 0x13 0x05. Starting at 1000 keeps these numbers away from those the living
      // members get in this test.
      slot[16] = static_cast<char>((1000 + n) & 0xFF);
      slot[17] = static_cast<char>((1000 + n) >> 8);
      slot[18] = 4;
      // Slot n starts at 14 + 34 * n: slot 2 at 82, and slot 299 ends at 10,214.
      f.seekp(14 + 34 * n);
      f.write(slot, sizeof slot);
    }
    // The slot count, also low byte first: 300 is 0x012C, stored as 0x2C 0x01. With it at 300 a
    // join finds no unused slot and has to look for a dead member's.
    const char count[2] = {static_cast<char>(300 & 0xFF), static_cast<char>(300 >> 8)};
    f.seekp(4);
    f.write(count, 2);
  }
  // The stream was closed at the end of its block, so the forged slots are in the file before it
  // is read here and before c joins.
  const std::string before = file_bytes(net);
  auto c = join();
  EXPECT_EQ(c->send("slotno"), 1) << "the killed member's slot, the first whose member is gone";
  auto d = join();
  EXPECT_EQ(d->send("slotno"), 2) << "then a slot left by a dead member";
  EXPECT_EQ(a->send("slotno"), 0);
  // Only a, c and d are running; the 297 forged slots left do not count as users.
  EXPECT_EQ(a->send("count"), 3);
  const std::string after = file_bytes(net);
  EXPECT_EQ(share_test::u16(after, 4), 300u) << "no slot past offset 10,214";
  EXPECT_EQ(after.substr(14, 34), before.substr(14, 34)) << "the live member's slot is untouched";
  // Slot 1 starts at 48, so its session number is at 64; it must now be c's instead of the killed
  // member's.
  EXPECT_EQ(share_test::u16(after, 14 + 34 * 1 + 16), static_cast<uint16_t>(c->send("session")));
  // Slots 3 to 299 run from offset 116 for 10,098 bytes. Two joins may reclaim only slots 1 and 2
  // and must leave the other dead slots as they were.
  EXPECT_EQ(after.substr(14 + 34 * 3, 34 * 297), before.substr(14 + 34 * 3, 34 * 297));
  // Every slot with a present member: the join is refused, and nothing breaks.
  std::vector<std::unique_ptr<Member>> more;
  // With a, c and d holding slots 0 to 2, these 297 members bring the living to 300. Each is
  // answered before the next one starts, so the joins do not overlap.
  for (int n = 3; n < 300; ++n) {
    // The vector keeps the members running to the end of the test; destroying a Member tells its
    // process to quit.
    more.push_back(std::make_unique<Member>());
    const std::string priv = (dir.path() / ("q" + std::to_string(n))).string() + "/";
    fs::create_directories(priv);
    ASSERT_GT(more.back()->send("setup " + sys() + " " + priv + " many"), 0) << n;
  }
  Member late;
  fs::create_directories(dir.path() / "late");
  EXPECT_LT(late.send("setup " + sys() + " " + (dir.path() / "late").string() + "/ late"), 0) << "all 300 are present";
  // The refused join must not have disturbed anyone's presence.
  EXPECT_EQ(a->send("count"), 300);
}

TEST_F(ShareProcesses, Regress_CountingUsersKeepsOurOwnPresence) {
  auto a = join();
  auto b = join();
  EXPECT_EQ(a->send("count"), 2);
  // The second count runs after the first could have harmed a's own presence, and b's count then
  // checks the same from another process.
  EXPECT_EQ(a->send("count"), 2);
  EXPECT_EQ(b->send("count"), 2) << "a's presence byte must survive its own count";
}

TEST_F(ShareProcesses, PrivateDirectoryOfAnotherMemberIsRefused) {
  int s1;
  auto a = join(&s1);
  auto b = std::make_unique<Member>();
  // join() numbers the private directories from 1, so "p1" is the one a holds.
  std::string taken = (dir.path() / "p1").string() + "/";
  // The driver answers -100000 less the holder's session, here -100001: the join itself worked and
  // only the directory was refused.
  EXPECT_EQ(b->send("setup " + sys() + " " + taken + " intruder"), -100000 - s1);
}

TEST_F(ShareProcesses, TablesInAnotherMembersPrivateDirectoryAreRefused) {
  int s1;
  auto a = join(&s1);
  auto b = join();
  std::string theirs = (dir.path() / "p1").string() + "/";
  EXPECT_EQ(b->send("attach " + theirs + "T.DB"), -1);
  // "owner" reads the holder recorded by the refused attach, so it is asked before any other lock
  // command.
  EXPECT_EQ(b->send("owner"), s1);
  // Answering slot 0 shows that the refused attach did not keep one.
  EXPECT_EQ(b->send("attach " + table("T")), 0) << "the slot was given back";
  EXPECT_EQ(b->send("lockedby " + theirs + "T.DB"), 1);
  EXPECT_EQ(b->send("lockedby " + table("T")), 0) << "the shared directory has no full lock";
  a->kill_hard();
  EXPECT_EQ(b->send("lockedby " + theirs + "T.DB"), 0) << "a departed holder holds nothing";
}

TEST_F(ShareProcesses, PrivateDirectoryOfAKilledMemberCanBeClaimed) {
  auto a = join();
  a->kill_hard();
  auto b = std::make_unique<Member>();
  std::string left = (dir.path() / "p1").string() + "/";
  // Setup answers the session number only when the private directory was locked too, so 2 proves
  // both the join and the claim.
  EXPECT_EQ(b->send("setup " + sys() + " " + left + " heir"), 2);
}

TEST_F(ShareProcesses, WrappedSessionNumberSkipsALiveMember) {
  int s1;
  auto a = join(&s1);
  ASSERT_EQ(s1, 1);
  // Make the next number wrap to 1, which a still holds.
  fs::path net = dir.path() / "sys" / "ZOVODODE.NET";
  std::string b = file_bytes(net);
  // Bytes 2 and 3 hold the last session number, low byte first: FF 7F is 0x7FFF, or 32767. The
  // next number wraps to 1, is found in use by a, and becomes 2.
  b[2] = '\xFF';
  b[3] = '\x7F';
  // "r+b" overwrites in place without emptying the file first, so a's slot and the file's length
  // stay as they are. The close then puts the bytes in the file before c joins.
  FILE* f = std::fopen(net.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  int s2;
  auto c = join(&s2);
  EXPECT_EQ(s2, 2);
  EXPECT_EQ(a->send("count"), 2);
}

// Expected answers of a request by another user, from the letter table:
// true where the held letter refuses the request.
struct MatrixCase {
  char held;
  char requested;
  bool same_object;  // false: held on form "F", requested on "DB"
  bool conflict;
};
// '0' conflicts with everything on the same object, in either role. 'g' refuses 'S' but not
// another 'g', 'S' refuses 'g' but not another 'S', and 'C' refuses both. On the same object 'v',
// 'f', 'R' and 'B' answer like 'w', 'g', 'S' and 'C'; what sets them apart is that they also
// refuse on another object.
constexpr MatrixCase kMatrix[] = {
    {'0', '0', true, true},  {'0', 'w', true, true},  {'0', 'g', true, true},  {'0', 'S', true, true},
    {'w', '0', true, true},  {'w', 'w', true, false}, {'w', 'g', true, false}, {'w', 'S', true, false},
    {'g', '0', true, true},  {'g', 'w', true, false}, {'g', 'g', true, false}, {'g', 'S', true, true},
    {'S', '0', true, true},  {'S', 'w', true, false}, {'S', 'g', true, true},  {'S', 'S', true, false},
    {'C', '0', true, true},  {'C', 'w', true, false}, {'C', 'g', true, true},  {'C', 'S', true, true},
    {'v', '0', true, true},  {'v', 'w', true, false}, {'v', 'g', true, false}, {'v', 'S', true, false},
    {'f', '0', true, true},  {'f', 'w', true, false}, {'f', 'g', true, false}, {'f', 'S', true, true},
    {'R', '0', true, true},  {'R', 'w', true, false}, {'R', 'g', true, true},  {'R', 'S', true, false},
    {'B', '0', true, true},  {'B', 'w', true, false}, {'B', 'g', true, true},  {'B', 'S', true, true},
    // On another object only the all-object letters count.
    {'0', '0', false, false}, {'C', 'g', false, false}, {'S', 'g', false, false},
    {'v', '0', false, true},  {'f', 'S', false, true},  {'R', 'g', false, true},  {'B', 'w', false, false},
    {'B', 'S', false, true},  {'f', 'g', false, false},
};

TEST_F(ShareProcesses, TableLocksFollowTheCompatibilityMatrix) {
  int s1;
  auto a = join(&s1);
  auto b = join();
  int sa = a->send("attach " + table("T"));
  int sb = b->send("attach " + table("T"));
  ASSERT_GE(sa, 0);
  ASSERT_GE(sb, 0);
  for (const MatrixCase& c : kMatrix) {
    SCOPED_TRACE(std::string("held ") + c.held + " requested " + c.requested + (c.same_object ? "" : " other object"));
    // b's request is always on object 1, so holding on object 2 makes the "other object" rows.
    int held_object = c.same_object ? 1 : 2;
    // "R" and "B" are what an all-object "v" becomes when "S" or "C" joins it.
    std::string place_a = "place " + std::to_string(sa) + " " + std::to_string(held_object) + " ";
    // 'R' and 'B' cannot be asked for directly. They arise from two places on one object: "v" then
    // "S" gives 'R', "v" then "C" gives 'B'.
    if (c.held == 'R' || c.held == 'B') {
      ASSERT_EQ(a->send(place_a + "v"), 0);
    }
    ASSERT_EQ(a->send(place_a + (c.held == 'R' ? 'S' : c.held == 'B' ? 'C' : c.held)), 0);
    // A refusal answers the holder's session, which is a's, and a grant answers 0.
    int r = b->send("place " + std::to_string(sb) + " 1 " + c.requested);
    EXPECT_EQ(r, c.conflict ? s1 : 0);
    // Only a granted lock is given back; one left behind would spoil the rows that follow.
    if (r == 0) {
      EXPECT_EQ(b->send("remove " + std::to_string(sb) + " 1"), 0);
    }
    // One remove has to clear a combined 'R' or 'B' as well, though it took two places to build.
    EXPECT_EQ(a->send("remove " + std::to_string(sa) + " " + std::to_string(held_object)), 0);
  }
}

TEST_F(ShareProcesses, WriteLockIsRefusedByAnotherUsersRecordLock) {
  int s1;
  auto a = join(&s1);
  auto b = join();
  // The first attach of each member answers slot 0, which the commands below rely on when they
  // name the slot as a plain 0.
  ASSERT_EQ(a->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  ASSERT_EQ(a->send("reclock 0 9"), 0);
  EXPECT_EQ(b->send("place 0 1 g"), s1);
  // Only the write lock minds a's record lock; 'w' is granted beside it.
  EXPECT_EQ(b->send("place 0 1 w"), 0);
  ASSERT_EQ(a->send("recunlock 0 9"), 0);
  EXPECT_EQ(b->send("place 0 1 g"), 0);
}

TEST_F(ShareProcesses, RecordLocksAreRefusedToOthersAndReleasedOnUnlockAndExit) {
  int s1;
  auto a = join(&s1);
  auto b = join();
  ASSERT_EQ(a->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  ASSERT_EQ(a->send("nest 0"), 0);
  ASSERT_EQ(a->send("reclock 0 5"), 0);
  ASSERT_EQ(a->send("reclock 0 7"), 0);
  ASSERT_EQ(a->send("unnest 0"), 0);
  // 1 means that a record or key lock is in the way; a table lock answers 2, as a later test
  // shows.
  EXPECT_EQ(b->send("conflict 0 5"), 1);
  EXPECT_EQ(b->send("owner"), s1);
  EXPECT_EQ(b->send("conflict 0 6"), 0);
  EXPECT_EQ(a->send("conflict 0 5"), 0) << "our own lock never conflicts";
  ASSERT_EQ(a->send("recunlock 0 5"), 0);
  EXPECT_EQ(b->send("conflict 0 5"), 0);
  EXPECT_EQ(b->send("conflict 0 7"), 1);
  a->kill_hard();
  EXPECT_EQ(b->send("conflict 0 7"), 0) << "a departed holder's lock is removed when met";
  // Taking the lock itself proves that the dead holder's entry no longer stands in the way.
  EXPECT_EQ(b->send("reclock 0 7"), 0);
}

TEST_F(ShareProcesses, RangeTestsAndMasterUpgradeSeeOtherUsersLocks) {
  int s1, s2;
  auto a = join(&s1);
  auto b = join(&s2);
  ASSERT_EQ(a->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  ASSERT_EQ(a->send("reclock 0 10"), 0);
  // With record 10 locked, both ends of a range count: 1..10 and 10..20 meet it, while 1..9 and
  // 11..20 just miss it.
  struct { int first, last, want; } ranges[] = {{1, 9, 0}, {1, 10, 1}, {10, 10, 1}, {10, 20, 1}, {11, 20, 0}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
    EXPECT_EQ(b->send("range 0 " + std::to_string(r.first) + " " + std::to_string(r.last)), r.want);
  }
  EXPECT_EQ(b->send("owner"), s1);
  EXPECT_EQ(b->send("upgrade 0"), -1) << "b holds no master record";
  ASSERT_EQ(b->send("master 0 4"), 0);
  // a holds no master record either, yet it gets b's session and not -1: another user's master
  // record decides the answer first.
  EXPECT_EQ(a->send("upgrade 0"), s2) << "another user holds a master record";
  EXPECT_EQ(b->send("upgrade 0"), 0);
  EXPECT_EQ(a->send("conflict 0 4"), 1) << "the master record became a record lock";
  EXPECT_EQ(b->send("upgrade 0"), 0) << "already a record lock";
}

TEST_F(ShareProcesses, KeyLockMatchesOnlyOverItsOwnLength) {
  auto a = join();
  auto b = join();
  ASSERT_EQ(a->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  ASSERT_EQ(a->send("keylock 0 AB"), 0);
  // The comparison covers the two bytes of the held key "AB". "ABC" begins with them and is
  // refused, "A" is too short to match, and "AX" and "BA" differ in one of the two places or both.
  struct { const char* key; int want; } cases[] = {{"AB", 1}, {"ABC", 1}, {"A", 0}, {"AX", 0}, {"BA", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Nobody has locked record 99, so the key alone decides the answer.
    EXPECT_EQ(b->send(std::string("conflict 0 99 ") + c.key), c.want);
  }
}

TEST_F(ShareProcesses, DepartedFullLockHolderIsPurgedAndTheLockGranted) {
  auto a = join();
  auto b = join();
  ASSERT_EQ(a->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  // "0" is the full lock, which would refuse b's request if its holder were still alive.
  ASSERT_EQ(a->send("place 0 1 0"), 0);
  a->kill_hard();
  EXPECT_EQ(b->send("place 0 1 0"), 0);
  EXPECT_EQ(b->send("tlcount 0"), 1) << "only the new holder's entry is left";
}

TEST_F(ShareProcesses, RetryPeriodWaitsBeforeNamingTheHolder) {
  int s1;
  auto a = join(&s1);
  auto b = join();
  ASSERT_EQ(a->send("lock " + table("T") + " 0"), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("period 1"), 1);
  // Read before the command is sent, so the time to pass it through the pipe can only lengthen the
  // measured wait.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(b->send("lock " + table("T") + " w"), s1);
  // A period of 1 stands for about a second of retrying; 900 ms leaves some slack for timing while
  // still ruling out an immediate refusal.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  ASSERT_EQ(a->send("unlock " + table("T") + " 0"), 0);
  // The same request now succeeds, so it was a's lock alone that held it up.
  EXPECT_EQ(b->send("lock " + table("T") + " w"), 0);
}

// The conflict messages' one insert is the user who holds the lock.
TEST_F(ShareProcesses, TableLockConflictMessagesNameTheHolder) {
  struct Case { const char* held; const char* request; int message; };
  const Case cases[] = {
      {"0", "lock", 575},      // a full lock refuses a table lock
      {"g", "conflict", 572},  // a write lock refuses a record's change
  };
  // Each case gets a table of its own, N0 and then N1, so no lock entry of one round can affect
  // the next.
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string t = table("N" + std::to_string(round++));
    auto a = join();
    auto b = join();
    // The message texts must be loaded before the refusal, or there would be no wording for
    // "msgtext" to compare.
    ASSERT_EQ(b->send("messages"), 0);
    ASSERT_EQ(a->send("lock " + t + " " + c.held), 0);
    const int slot = b->send("attach " + t);
    ASSERT_GE(slot, 0);
    if (std::string(c.request) == "lock") {
      EXPECT_GT(b->send("lock " + t + " w"), 0);
    } else {
      // 2 says that a table lock is in the way, as against 1 for a record lock.
      EXPECT_EQ(b->send("conflict " + std::to_string(slot) + " 1"), 2);
    }
    EXPECT_EQ(b->send("msg"), c.message);
    // join() has already counted b, so the member before it is a: user1 in the first round and
    // user3 in the second.
    const std::string holder = "user" + std::to_string(members - 1);
    EXPECT_EQ(b->send("msgtext The table is locked by " + holder), 1);
    // The path ends in a name like "N0.DB", so two characters taken five from the end give "N0".
    EXPECT_EQ(b->send("msgtext The table is locked by " + t.substr(t.size() - 5, 2)), 0) << "not the table's name";
  }
}

TEST_F(ShareProcesses, LastLeaverDeletesTheLockFilesButNotBefore) {
  auto a = join();
  auto b = join();
  // Both files lie in the shared data directory and exist because join() makes it each member's
  // working directory.
  fs::path lck = dir.path() / "data" / "ZOVODODE.LCK", copy = dir.path() / "data" / "DUVUVAV.LCK";
  ASSERT_TRUE(fs::exists(lck));
  ASSERT_EQ(fs::file_size(copy), 110u);
  EXPECT_EQ(a->send("leave"), 0);
  // b still uses the directory, so a's leaving may not take the files away; only b's own leave
  // does.
  EXPECT_TRUE(fs::exists(lck));
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(b->send("leave"), 0);
  EXPECT_FALSE(fs::exists(lck));
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(ShareProcesses, SimultaneousFirstClaimsShareOneFile) {
  std::vector<std::unique_ptr<Member>> ms;
  // The members join without claiming the directory, so that no lock file exists yet when the
  // claims below race to make it.
  for (int i = 0; i < 4; ++i) ms.push_back(join(nullptr, false));
  // The commands go out to all four before any answer is read; waiting for each in turn would make
  // the claims run one after another.
  for (auto& m : ms) ASSERT_TRUE(m->send_only("work " + data()));
  for (auto& m : ms) EXPECT_EQ(m->answer(), 0);
  std::string bytes = file_bytes(dir.path() / "data" / "ZOVODODE.LCK");
  ASSERT_EQ(validate(bytes), 0);
  std::string area = area_of(bytes, 0);
  // Byte 16 of the directory's area gives the bytes its entries take: 12 for each member, so 48
  // for four. A claim lost in the race would leave it smaller.
  EXPECT_EQ(static_cast<uint8_t>(area[16]), 4 * 12) << "one DIR entry per member";
}

TEST_F(ShareProcesses, MovedListAndAreaAreFollowedByOtherMembers) {
  auto a = join();
  auto b = join();
  // b attaches before the list outgrows its block, so it has to find the list again after the
  // move.
  ASSERT_EQ(b->send("attach " + table("T0")), 0);
  // Fill the one-block table list (49 entries fit beside DUVUVAV) and more.
  for (int i = 1; i < 60; ++i) ASSERT_EQ(a->send("attach " + table("T" + std::to_string(i))), i - 1) << i;
  EXPECT_EQ(b->send("attach " + table("T55")), 1);
  // This entry lies in T55's area before a moves it and serves as the trace to look for
  // afterwards.
  EXPECT_EQ(b->send("place 1 1 w"), 0);
  // a grows T55's area; b's slot still knows the old block.
  ASSERT_EQ(a->send("nest 54"), 0);
  ASSERT_EQ(a->send("grow 54 3000"), 0);
  ASSERT_EQ(a->send("unnest 54"), 0);
  EXPECT_EQ(a->send("blocks 54"), 4);
  // b's own 'w' entry has survived the move and is found although b last knew the old block.
  EXPECT_EQ(b->send("tlcount 1"), 1);
  // "blocks" shows only what b's slot remembers, so it must follow "tlcount", which made b look at
  // the file and learn the new size.
  EXPECT_EQ(b->send("blocks 1"), 4);
  EXPECT_EQ(b->send("place 1 1 g"), 0);
  std::string bytes = file_bytes(dir.path() / "data" / "ZOVODODE.LCK");
  EXPECT_EQ(validate(bytes), 0);
}

// The list's first entry begins where an area head has its forward field:
// a move must keep it, or the list reads as empty to the next member.
TEST_F(ShareProcesses, TableListMovedPastItsFirstBlockKeepsEveryEntry) {
  auto a = join();
  auto b = join();
  // With the directory's own entry this makes 56 entries, more than the 50 that fit in the first
  // block.
  for (int i = 1; i <= 55; ++i) ASSERT_EQ(a->send("attach " + table("T" + std::to_string(i))), i - 1) << i;
  std::string bytes = file_bytes(dir.path() / "data" / "ZOVODODE.LCK");
  ASSERT_EQ(validate(bytes), 0);
  size_t list = share_test::current_block(bytes, share_test::u16(bytes, 242));
  EXPECT_NE(list, 1u) << "the list has moved";
  // Block 1 starts at byte 1024, and the mark 0xFFFD two bytes into it sends members who still
  // know the old place onward.
  EXPECT_EQ(share_test::u16(bytes, 1024 + 2), 0xFFFDu) << "its first block forwards";
  // Entries begin 6 bytes into the block, and the name lies 6 bytes into its entry. The explicit
  // length of 8 keeps the closing zero byte in the comparison.
  EXPECT_EQ(bytes.substr(list * 1024 + 6 + 6, 8), std::string("DUVUVAV\0", 8)) << "entry 0 kept its name";
  // The entry's first two bytes lead to its area, and a zero there would make the entry look
  // empty.
  EXPECT_NE(share_test::u16(bytes, list * 1024 + 6), 0u) << "and its area";
  struct Case { int table; int slot; };
  // T1 and T30 were listed before the move, T50 is the first that no longer fitted, and T55 is the
  // last. Slots count from 0 and entries from the directory's 0, so T30 is slot 29 but entry 30.
  const Case cases[] = {{1, 0}, {30, 29}, {50, 49}, {55, 54}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const int entry = a->send("entry " + std::to_string(c.slot));
    EXPECT_EQ(entry, c.table) << "entry 0 is the directory's";
    const int bs = b->send("attach " + table("T" + std::to_string(c.table)));
    ASSERT_GE(bs, 0);
    // If b failed to find the table in the moved list it would make a second entry, and the two
    // members would then lock in different areas without seeing each other.
    EXPECT_EQ(b->send("entry " + std::to_string(bs)), entry) << "one table, one entry";
    ASSERT_EQ(a->send("nest " + std::to_string(c.slot)), 0);
    ASSERT_EQ(a->send("reclock " + std::to_string(c.slot) + " 9"), 0);
    ASSERT_EQ(a->send("unnest " + std::to_string(c.slot)), 0);
    EXPECT_EQ(b->send("conflict " + std::to_string(bs) + " 9"), 1) << "the record is a's";
  }
  EXPECT_EQ(validate(file_bytes(dir.path() / "data" / "ZOVODODE.LCK")), 0);
}

TEST_F(ShareProcesses, AreaGrownDuringAHoldMovesAtItsEnd) {
  auto a = join();
  auto b = join();
  ASSERT_EQ(a->send("attach " + table("T")), 0);
  ASSERT_EQ(b->send("attach " + table("T")), 0);
  // During the hold a grows the area and then adds a record lock, so the lock has to be carried
  // along when the area moves at "endhold".
  ASSERT_EQ(a->send("hold 0"), 0);
  ASSERT_EQ(a->send("grow 0 2000"), 0);
  ASSERT_EQ(a->send("reclock 0 3"), 0);
  ASSERT_EQ(a->send("endhold"), 0);
  // b attached before the move, so it must follow the area to its new place to see the lock; the
  // block count below relies on this look.
  EXPECT_EQ(b->send("conflict 0 3"), 1);
  EXPECT_EQ(b->send("blocks 0"), 3);
}

TEST_F(ShareProcesses, EightMembersNeverHoldAnExclusiveLockTogether) {
  std::vector<std::unique_ptr<Member>> ms;
  for (int i = 0; i < 8; ++i) ms.push_back(join());
  // Made before the run, because the driver counts a marker it cannot create as a violation.
  fs::create_directories(dir.path() / "markers");
  std::string markers = (dir.path() / "markers").string() + "/";
  unsigned seed = static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed());
  // Printed so that a failing run's draws can be repeated.
  std::printf("stress seed %u\n", seed);
  // Each member gets a seed of its own, seed + i, or the eight would draw the same sequence. The
  // runs of 1500 ms overlap because no answer is awaited until all have started.
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(ms[static_cast<size_t>(i)]->send_only("stress " + table("T") + " " + markers + " 1500 " +
                                                      std::to_string(seed + static_cast<unsigned>(i))));
  // A 0 also rules out the -1000 of a failed attach.
  for (auto& m : ms) EXPECT_EQ(m->answer(), 0) << "two holders of one exclusive lock";
  std::string bytes = file_bytes(dir.path() / "data" / "ZOVODODE.LCK");
  // After the heavy concurrent use the lock file itself must still be well formed.
  EXPECT_EQ(validate(bytes), 0);
}

}  // namespace
