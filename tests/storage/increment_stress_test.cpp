// tests/storage/increment_stress_test.cpp: eight members adding one to the
// records of one keyed table with two maintained secondary indexes, each
// change locked, read and posted, with tables released and opened again
// while others post, and members killed with SIGKILL at random moments and
// replaced. Afterwards no acknowledged increment is lost, no refused one is
// there, the table and its indexes pass the check, and the dead members are
// gone from the lock and control files. DUV_STRESS_MS sets the length of the
// run (CI runs it for a few seconds).
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/share_member.h"
#include "tests/storage/share_test_support.h"
#include "tests/support/random_seed.h"

namespace {

namespace fs = std::filesystem;
using share_test::Member;

constexpr int kMembers = 8;
constexpr int kCounters = 8;
constexpr int kStoppedInWriteBack = 777;  // the share driver's answer from a paused write-back

int run_millis() {
  const char* v = std::getenv("DUV_STRESS_MS");
  return v ? std::max(500, std::atoi(v)) : 4000;
}

// What one member's log says: increments acknowledged, and the one it had
// under way when it was killed ("I" without an answer), per key.
struct Tally {
  std::map<std::string, int> acked;
  std::map<std::string, int> open;
};

void read_log(const fs::path& p, Tally* t) {
  std::ifstream in(p);
  std::string kind, key, pending;
  while (in >> kind >> key) {
    if (kind == "I") pending = key;
    else if (kind == "A" && key == pending) ++t->acked[key], pending.clear();
    else if (kind == "X" && key == pending) pending.clear();
    else ADD_FAILURE() << "log out of order: " << kind << " " << key << " after " << pending;
  }
  if (!pending.empty()) ++t->open[pending];
}

using share_test::read_dump;

// The sessions named by the entries of a lock area (layout atop
// storage/share/lock_file.cpp and storage/share/lock_area.cpp).
std::vector<int> area_sessions(const std::string& area) {
  std::vector<int> out;
  if (area.size() < 24) return out;
  const size_t records = share_test::u16(area, 14);
  for (size_t at = 24; at + 7 <= 24 + records;) {
    const size_t len = share_test::u16(area, at);
    if (len < 7) break;
    out.push_back(share_test::u16(area, at + 3));
    at += len;
  }
  const size_t tables = share_test::u16(area, 12) + 6u;
  for (size_t i = 0; i < share_test::u16(area, 16) / 12u; ++i) out.push_back(share_test::u16(area, tables + 12 * i + 3));
  return out;
}

class IncrementStress : public share_test::SharedDirTest {
 protected:
  // A member started on the run: joined and posting until the end. An
  // armed one stops inside the write-back of its first post that makes
  // more than pause_after table writes, holding the table's area lock,
  // until it is killed.
  std::unique_ptr<Member> start(int millis, unsigned seed, int pause_after = -1) {
    auto m = join();
    if (pause_after >= 0) {
      EXPECT_EQ(m->send("pausewrite " + std::to_string(pause_after)), 0);
    }
    logs.push_back(dir.path() / ("inc" + std::to_string(logs.size())));
    EXPECT_TRUE(m->send_only("increment " + table("S") + " " + logs.back().string() + " " + std::to_string(millis) +
                             " " + std::to_string(seed)));
    return m;
  }
  std::vector<fs::path> logs;
};

TEST_F(IncrementStress, EightMembersKilledAtRandomLoseNoAcknowledgedIncrement) {
  const unsigned seed = test_support::test_seed("increment stress");
  std::mt19937 rng(seed);
  const int millis = run_millis();
  {
    auto maker = join();
    ASSERT_EQ(maker->send("create " + table("S")), 0);
    ASSERT_EQ(maker->send("open " + table("S")), 0);
    ASSERT_EQ(maker->send("image 0"), 0);
    for (int k = 0; k < kCounters; ++k) {
      ASSERT_EQ(maker->send("new 0 C0" + std::to_string(k) + " 0"), 0);
      ASSERT_EQ(maker->send("post 0 0 0 1"), 0);
    }
    ASSERT_EQ(maker->send("index 0"), 0);  // two maintained indexes
    ASSERT_EQ(maker->send("leave"), 0);
  }
  const auto begin = std::chrono::steady_clock::now();
  auto left = [&] {
    return millis - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - begin).count());
  };
  std::vector<std::unique_ptr<Member>> ms;
  // Member 0 is armed from the start, so that a kill inside a write-back
  // happens however slowly the machine runs.
  std::vector<bool> armed(kMembers, false);
  armed[0] = true;
  for (int i = 0; i < kMembers; ++i)
    ms.push_back(start(millis, seed + static_cast<unsigned>(i), i == 0 ? 0 : -1));
  int kills = 0, armed_kills = 0;
  // Kills until shortly before the end, an armed member first: the kills
  // fall at random moments and, for the armed ones, inside a write-back.
  // Each dead member's place is taken by a new one, armed every other time.
  while (left() > 400) {
    ::usleep(static_cast<useconds_t>(50000 + rng() % 250000));
    if (left() <= 400) break;
    size_t victim = rng() % ms.size();
    for (size_t i = 0; i < ms.size(); ++i)
      if (armed[i]) victim = i;
    // An armed member is killed once it stopped inside its write-back.
    if (armed[victim] && ms[victim]->answer_within(3000, false) == kStoppedInWriteBack) ++armed_kills;
    ms[victim]->kill_hard();
    ++kills;
    armed[victim] = rng() % 2 == 0;
    ms[victim] = start(left(), seed + 1000u + static_cast<unsigned>(kills), armed[victim] ? static_cast<int>(rng() % 6) : -1);
  }
  for (size_t i = 0; i < ms.size(); ++i)
    if (armed[i]) {
      if (armed_kills == 0 && ms[i]->answer_within(10000, false) == kStoppedInWriteBack) ++armed_kills;
      ms[i]->kill_hard();
      ms[i].reset();
      ++kills;
    }
  int acked_answers = 0;
  for (size_t i = 0; i < ms.size(); ++i) {
    if (!ms[i]) continue;
    const int acks = ms[i]->answer();
    EXPECT_GE(acks, 0) << "a member met a fault while posting";
    acked_answers += acks;
  }

  Tally all;
  for (const fs::path& p : logs) read_log(p, &all);
  int acked = 0, open = 0;
  for (const auto& [k, n] : all.acked) acked += n;
  for (const auto& [k, n] : all.open) open += n;
  EXPECT_LE(open, kills) << "only a killed member leaves a post unanswered";
  EXPECT_GE(open, armed_kills) << "each kill inside a write-back left its post unanswered";
  EXPECT_GT(armed_kills, 0) << "no kill fell inside a write-back";
  EXPECT_GE(acked, acked_answers);
  EXPECT_GT(acked, kMembers) << "the run posted too little to test anything";
  std::printf("%d members, %d kills (%d inside a write-back), %d acknowledged "
              "increments, %d under way at a kill, %d ms\n",
              kMembers, kills, armed_kills, acked, open, millis);

  for (auto& m : ms) {
    if (m) {
      EXPECT_EQ(m->send("leave"), 0);
    }
  }
  int checker_session = 0;
  auto checker = join(&checker_session);
  ASSERT_EQ(checker->send("open " + table("S")), 0);
  EXPECT_EQ(checker->send("check 0"), kCounters) << "data and primary index agree";
  EXPECT_EQ(checker->send("indexes 0"), 2) << "both secondary indexes held to the records, none stale";
  const fs::path dump = dir.path() / "dump";
  ASSERT_EQ(checker->send("dump 0 " + dump.string()), kCounters);
  for (const auto& [key, qty] : read_dump(dump)) {
    SCOPED_TRACE(key);
    const int ok = all.acked.count(key) ? all.acked.at(key) : 0;
    const int maybe = all.open.count(key) ? all.open.at(key) : 0;
    EXPECT_GE(qty, ok) << "an acknowledged increment was lost";
    EXPECT_LE(qty, ok + maybe) << "a refused increment is there";
  }
  // The dead members: not counted, nothing of theirs blocks a full lock,
  // and their record locks go as they are met.
  EXPECT_EQ(checker->send("count"), 1);
  ASSERT_EQ(checker->send("lock " + table("S") + " 0"), 0);
  const int slot = checker->send("attach " + table("S"));
  ASSERT_GE(slot, 0);
  for (int r = 1; r <= kCounters; ++r) EXPECT_EQ(checker->send("conflict " + std::to_string(slot) + " " + std::to_string(r)), 0);
  const std::string bytes = share_test::file_bytes(dir.path() / "data" / "ZOVODODE.LCK");
  for (int s : area_sessions(share_test::area_of(bytes, static_cast<size_t>(checker->send("entry " + std::to_string(slot))))))
    EXPECT_EQ(s, checker_session) << "an entry of a member that is gone";
  ASSERT_EQ(checker->send("unlock " + table("S") + " 0"), 0);
  ASSERT_EQ(checker->send("leave"), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "ZOVODODE.LCK")) << "the last to leave found only dead members' entries";
}

}  // namespace
