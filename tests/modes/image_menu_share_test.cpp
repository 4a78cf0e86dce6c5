// tests/modes/image_menu_share_test.cpp: the Image menu on a shared table
// with another user's process on the same directory. KeepSet writes the
// settings file under a full table lock that is given back afterwards (the
// other user can lock the table for writing again), and a table the other
// user keeps from full locks is not written; PickForm does not show a form
// another user holds locked (message 671).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "modes/image_menu.h"
#include "modes/main_mode.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/modes/working_dir_guard.h"
#include "tests/storage/share_member.h"
#include "tests/views/shared_desk_support.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using share_test::Member;

constexpr int kKeepSet = 438, kPickForm = 437;
constexpr int kObjectStandardForm = 2;

class ImageMenuShared : public views_test::SharedDesk {
 protected:
  modes_test::WorkingDirGuard cwd_;
  void SetUp() override {
    SharedDesk::SetUp();
    sys::system_state().startup.interface_mode = uint8_t(modes::kMainMode);
  }
  // The other user, with table T made.
  std::unique_ptr<Member> other() {
    auto m = join();
    EXPECT_EQ(m->send("create " + table("T") + " 0"), 0);
    return m;
  }
  bool shown(const std::string& text) const {
    for (const std::string& s : h_.shown_texts())
      if (s == text) return true;
    return false;
  }
  fs::path set_file() const { return fs::path(data()) / "T.set"; }
  test_support::DesktopHarness h_{100000};
};

TEST_F(ImageMenuShared, TheFullLockIsGivenBackOnceTheSettingsAreWritten) {
  auto m = other();
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  EXPECT_EQ(modes_test::dispatch_choice(kKeepSet), 0);
  EXPECT_TRUE(shown(modes::kTextSettingsRecorded));
  EXPECT_TRUE(fs::exists(set_file()));
  // A write lock goes with this user's view, not with a full lock still held.
  EXPECT_EQ(m->send("lock " + table("T") + " g"), 0);
  EXPECT_EQ(m->send("unlock " + table("T") + " g"), 0);
}

TEST_F(ImageMenuShared, ATableAnotherUserKeepsFromFullLocksIsNotWritten) {
  auto m = other();
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  // The lock a view of the table takes: no full lock while it stands.
  ASSERT_EQ(m->send("lock " + table("T") + " w"), 0);
  EXPECT_EQ(modes_test::dispatch_choice(kKeepSet), 0);
  EXPECT_FALSE(shown(modes::kTextSettingsRecorded));
  EXPECT_FALSE(fs::exists(set_file()));
  // Nothing of the attempt is left: the other user may still write.
  EXPECT_EQ(m->send("lock " + table("T") + " g"), 0);
  ASSERT_EQ(m->send("unlock " + table("T") + " g"), 0);
  ASSERT_EQ(m->send("unlock " + table("T") + " w"), 0);
  // Once the other user's lock is gone the settings are kept.
  EXPECT_EQ(modes_test::dispatch_choice(kKeepSet), 0);
  EXPECT_TRUE(fs::exists(set_file()));
}

TEST_F(ImageMenuShared, PickFormRefusesAFormAnotherUserHoldsLocked) {
  auto m = other();
  // A record, so that the form may be shown at all.
  const int t = m->send("open " + table("T"));
  ASSERT_GE(t, 0);
  ASSERT_EQ(m->send("image " + std::to_string(t)), 0);
  (void)m->send("show 0 1");
  ASSERT_EQ(m->send("new 0 first 1"), 0);
  ASSERT_EQ(m->send("post 0 0 0 1"), 0);
  const int slot = m->send("attach " + table("T"));
  ASSERT_GE(slot, 0);
  ASSERT_EQ(m->send("place " + std::to_string(slot) + " " + std::to_string(kObjectStandardForm) + " 0"), 0);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  h_.key_code(13);  // "F - Standard form"
  EXPECT_EQ(modes_test::dispatch_choice(kPickForm), 0);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, modes::kMsgFormLocked);
  EXPECT_EQ(views::views_state().form_view_flag, 0);
  // Once the other user's lock is gone the form is shown.
  ASSERT_EQ(m->send("remove " + std::to_string(slot) + " " + std::to_string(kObjectStandardForm)), 0);
  h_.key_code(13);
  EXPECT_EQ(modes_test::dispatch_choice(kPickForm), 0);
  EXPECT_EQ(views::views_state().form_view_flag, 1);
}

}  // namespace
