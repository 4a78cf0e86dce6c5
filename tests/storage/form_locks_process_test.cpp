// tests/storage/form_locks_process_test.cpp: form and detail object locks of
// images on shared tables between real processes, and the routines that
// leave a record, begin a memo edit and clear the desktop.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/storage/share_member.h"

namespace {

using share_test::Member;

// Steers real member processes on one shared directory by text commands and checks their integer
// replies. user() gives a member with a table open and an image on it, while join() gives a bare
// one that attaches to a table to test what others hold. Each reply is awaited before the next
// command goes out, so the order of the lines is the order in which the processes take and give
// back locks.
constexpr int kObjectForm1 = 3;  // "F1": form n is object n + 2
constexpr int kObjectStandardForm = 2;
constexpr int kPostRefused = 100;

// Tables are told apart by name: the first user() of a name creates and fills the table, and later
// ones only open it. The numbers in the commands are a member's own, so image 0 of one process is
// not image 0 of another.
class FormLocks : public share_test::SharedDirTest {
 protected:
  // A member with the table open (table index in *t) and an image on it;
  // the table is made with three records on its first use.
  std::unique_ptr<Member> user(const std::string& name, int* session = nullptr, int* t = nullptr) {
    auto m = join(session);
    const bool made = made_.count(name) > 0;
    if (!made) {
      EXPECT_EQ(m->send("create " + table(name)), 0);
    }
    const int opened = m->send("open " + table(name));
    EXPECT_GE(opened, 0);
    if (t) *t = opened;
    const int image = m->send("image " + std::to_string(opened));
    EXPECT_GE(image, 0);
    if (!made) {
      for (const char* k : {"K01", "K02", "K03"}) {
        EXPECT_EQ(m->send("new " + std::to_string(image) + " " + k + " 1"), 0);
        // Each record is posted before the next is begun, which makes K01, K02 and K03 records 1,
        // 2 and 3, the numbers the tests expect back from find.
        EXPECT_EQ(m->send("post " + std::to_string(image) + " 0 0 1"), 0);
      }
      made_[name] = true;
    }
    return m;
  }
  // Another user's full lock on an object of the table: 0 granted (and
  // given back at once), else the holder's session.
  int full_lock_of(Member& m, const std::string& name, int object) {
    // A failed attach returns -1, so it cannot pass for a granted lock. A granted one is removed
    // at once, or the probe itself would block the next request for the object.
    const int slot = m.send("attach " + table(name));
    if (slot < 0) return -1;
    const int r = m.send("place " + std::to_string(slot) + " " + std::to_string(object) + " 0");
    if (r == 0) (void)m.send("remove " + std::to_string(slot) + " " + std::to_string(object));
    return r;
  }
  std::map<std::string, bool> made_;
};

// The count of a's entries shows the sharing: 1 after both images lock the form, and 0 only after
// both have released it. In between, b's probe shows whether the entry still stands.
TEST_F(FormLocks, FormLockHeldByTwoImagesGoesWithTheLastOne) {
  int sa;
  auto a = user("T", &sa);
  ASSERT_EQ(a->send("image 0"), 1) << "a second image of the table";
  auto b = join();
  ASSERT_EQ(a->send("formlock 0 " + std::to_string(kObjectForm1) + " w"), 0);
  EXPECT_EQ(full_lock_of(*b, "T", kObjectForm1), sa) << "the form is in use";
  EXPECT_EQ(full_lock_of(*b, "T", kObjectStandardForm), 0) << "another form is free";
  ASSERT_EQ(a->send("formlock 1 " + std::to_string(kObjectForm1) + " w"), 0);
  EXPECT_EQ(a->send("tlcount 0"), 1) << "the second image shares the first one's entry";
  ASSERT_EQ(a->send("formrelease 0"), 0);
  EXPECT_EQ(full_lock_of(*b, "T", kObjectForm1), sa) << "image 1 still shows the form";
  ASSERT_EQ(a->send("formrelease 1"), 0);
  EXPECT_EQ(full_lock_of(*b, "T", kObjectForm1), 0) << "the last image gave it back";
  EXPECT_EQ(a->send("tlcount 0"), 0);
  // An object lock taken for the table as a whole stays out of the images' way.
  ASSERT_EQ(a->send("formlock 0 " + std::to_string(kObjectForm1) + " w"), 0);
  EXPECT_EQ(a->send("objlock 0 " + std::to_string(kObjectForm1)), 0);
  EXPECT_EQ(a->send("tlcount 0"), 1) << "an image holds it: no second entry";
  EXPECT_EQ(a->send("objunlock 0 " + std::to_string(kObjectForm1)), 0);
  EXPECT_EQ(full_lock_of(*b, "T", kObjectForm1), sa) << "kept while the image holds it";
  ASSERT_EQ(a->send("formrelease 0"), 0);
  // No image shows this form, so the object lock makes an entry of its own. The first unlock
  // removes it, and the second finds none and replies -1.
  EXPECT_EQ(a->send("objlock 0 " + std::to_string(kObjectStandardForm)), 0);
  EXPECT_EQ(full_lock_of(*b, "T", kObjectStandardForm), sa);
  EXPECT_EQ(a->send("objunlock 0 " + std::to_string(kObjectStandardForm)), 0);
  EXPECT_EQ(full_lock_of(*b, "T", kObjectStandardForm), 0);
  EXPECT_EQ(a->send("objunlock 0 " + std::to_string(kObjectStandardForm)), -1) << "nothing left to remove";
}

// Here b locks through a bare slot without an image. The refused request must leave a with nothing
// to release and b's own count at 1.
TEST_F(FormLocks, FormLockOfAnotherUsersFullLockIsRefusedWithHisSession) {
  int sb;
  auto a = user("T");
  auto b = join(&sb);
  const int slot = b->send("attach " + table("T"));
  ASSERT_GE(slot, 0);
  ASSERT_EQ(b->send("place " + std::to_string(slot) + " " + std::to_string(kObjectForm1) + " 0"), 0);
  EXPECT_EQ(a->send("formlock 0 " + std::to_string(kObjectForm1) + " w"), sb);
  EXPECT_EQ(a->send("msg"), 575);
  ASSERT_EQ(a->send("formrelease 0"), 0) << "nothing held: nothing to give back";
  EXPECT_EQ(b->send("tlcount " + std::to_string(slot)), 1) << "b's lock untouched";
}

// A multi-table form on a shared master: its detail tables are locked with
// it, fully in Edit mode, against a full lock otherwise.
TEST_F(FormLocks, DetailTablesOfAShownFormAreLockedWithIt) {
  // The edit value goes to both detlock and detrelease. The two flags say whether b's full lock
  // and its weaker "g" lock on the detail table are then refused: both with edit 1, only the full
  // one with edit 0.
  struct Case { const char* mode; int edit; bool full_refused; bool write_refused; };
  const Case cases[] = {{"Edit", 1, true, true}, {"another mode", 0, true, false}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The first name is built before round++ runs in the second, so the pair shares a number: M0
    // and D0, then M1 and D1. Fresh tables keep one case's locks out of the next.
    const std::string m = "M" + std::to_string(round), d = "D" + std::to_string(round++);
    int sa, td;
    auto a = user(m, &sa);
    (void)user(d);  // makes the detail table
    td = a->send("open " + table(d));
    ASSERT_GE(td, 0);
    const int detail = a->send("image " + std::to_string(td));
    ASSERT_GE(detail, 1);
    // detlock names only image 0, so the detail's link to its master and the form it shows must be
    // set before it.
    ASSERT_EQ(a->send("comaster " + std::to_string(detail) + " 0"), 0);
    ASSERT_EQ(a->send("formof " + std::to_string(detail) + " " + std::to_string(kObjectForm1)), 0);
    auto b = join();
    ASSERT_EQ(a->send("detlock 0 " + std::to_string(c.edit)), 0);
    EXPECT_EQ(full_lock_of(*b, d, kObjectForm1), sa) << "the detail's form is in use";
    const int slot = b->send("attach " + table(d));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(b->send("place " + std::to_string(slot) + " 1 0") != 0, c.full_refused);
    const int write = b->send("place " + std::to_string(slot) + " 1 g");
    EXPECT_EQ(write != 0, c.write_refused);
    // A granted lock is given back here, or b's own entry would still stand when it asks for the
    // full lock below.
    if (write == 0) {
      ASSERT_EQ(b->send("remove " + std::to_string(slot) + " 1"), 0);
    }
    ASSERT_EQ(a->send("detrelease 0 " + std::to_string(c.edit)), 0);
    EXPECT_EQ(a->send("ierr"), 0);
    EXPECT_EQ(b->send("place " + std::to_string(slot) + " 1 0"), 0) << "the detail table is free again";
    ASSERT_EQ(b->send("remove " + std::to_string(slot) + " 1"), 0);
    EXPECT_EQ(full_lock_of(*b, d, kObjectForm1), 0);
  }
}

TEST_F(FormLocks, LeavingARecordPostsItAndGivesItsLockBack) {
  auto a = user("T");
  auto b = user("T");
  ASSERT_EQ(a->send("find 0 K02"), 2);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("set 0 K02 42"), 0);
  EXPECT_EQ(a->send("leaverec 0 0 0"), 0) << "the record does not change: nothing happens";
  EXPECT_EQ(a->send("state 0 1"), 1);
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(b->send("colock 0"), 1);
  EXPECT_EQ(a->send("leaverec 0 0 1"), 0);
  EXPECT_EQ(a->send("state 0 1"), 0);
  EXPECT_EQ(a->send("inuse 0"), 0);
  // The record is looked up again because b's earlier find came before a's post.
  ASSERT_EQ(b->send("find 0 K02"), 2);
  EXPECT_EQ(b->send("qty 0"), 42) << "the record was posted on leaving it";
  EXPECT_EQ(b->send("colock 0"), 0) << "and its lock given back";
  // A post refused on leaving: the key is another user's locked record.
  ASSERT_EQ(a->send("new 0 K02 5"), 0);
  // b still holds K02 from its colock above, which is what stands in the way of this post.
  EXPECT_EQ(a->send("leaverec 0 0 1"), kPostRefused);
}

TEST_F(FormLocks, MemoEditLocksTheRecordOrIsRefused) {
  int sa;
  auto a = user("T", &sa);
  auto b = user("T");
  ASSERT_EQ(a->send("find 0 K01"), 1);
  EXPECT_EQ(a->send("memoedit 0"), 0);
  EXPECT_EQ(a->send("state 0 1"), 1) << "locked";
  EXPECT_EQ(a->send("inuse 0"), 1) << "and held in edit";
  ASSERT_EQ(b->send("find 0 K01"), 1);
  EXPECT_EQ(b->send("memoedit 0"), 1) << "a holds it";
  EXPECT_EQ(b->send("owner"), sa);
  // A refused memo edit must not leave b's image marked as editing.
  EXPECT_EQ(b->send("inuse 0"), 0);
  ASSERT_EQ(a->send("set 0 K01 9"), 0);
  ASSERT_EQ(a->send("post 0 0 0 1"), 0);
  ASSERT_EQ(b->send("find 0 K01"), 1);
  EXPECT_EQ(b->send("memoedit 0"), 0);
  EXPECT_EQ(b->send("qty 0"), 9);
}

// One member holds two records through two images, each locked by a different command, and a
// single clear must release both.
TEST_F(FormLocks, ClearingTheDesktopGivesEveryImagesRecordBack) {
  auto a = user("T");
  ASSERT_EQ(a->send("image 0"), 1);
  auto b = user("T");
  ASSERT_EQ(a->send("find 0 K01"), 1);
  ASSERT_EQ(a->send("colock 0"), 0);
  ASSERT_EQ(a->send("find 1 K03"), 3);
  ASSERT_EQ(a->send("ilock 1"), 0);
  ASSERT_EQ(a->send("clear"), 0);
  EXPECT_EQ(a->send("ierr"), 0);
  EXPECT_EQ(a->send("inuse 0"), 0);
  EXPECT_EQ(a->send("inuse 1"), 0);
  for (const char* k : {"K01", "K03"}) {
    SCOPED_TRACE(k);
    ASSERT_GT(b->send(std::string("find 0 ") + k), 0);
    EXPECT_EQ(b->send("colock 0"), 0) << "a's image let it go";
    // b drops this record before it moves its only image on to the next key.
    ASSERT_EQ(b->send("abandon 0"), 0);
  }
  EXPECT_EQ(b->send("check 0"), 3);
}

}  // namespace
