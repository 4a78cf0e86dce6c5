// tests/modes/coedit_states_process_test.cpp: CoEdit's Undo and Del on the
// headless desktop while another user's process works on the same shared
// table: Undo never overwrites or deletes what the other user wrote since
// (messages 145, 146, 147), another user's record lock refuses Del and
// Undo, and the table's slot lock is given back after every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_state.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/coedit_form_support.h"
#include "tests/modes/working_dir_guard.h"
#include "tests/storage/share_member.h"
#include "tests/views/shared_desk_support.h"
#include "views/image_desktop.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace {

using share_test::Member;

class CoeditStatesShared : public views_test::SharedDesk {
 protected:
  modes_test::WorkingDirGuard cwd_;  // joining works in the shared directory, which goes with the test
  void SetUp() override {
    SharedDesk::SetUp();
    sys::system_state().startup.interface_mode = 130;
  }
  // The other user: the table (keyed on Id, or not) made with these rows
  // and an image on it; then this user's image on it too.
  std::unique_ptr<Member> other_with(const std::vector<std::pair<std::string, int>>& rows, bool keyed) {
    auto m = join();
    EXPECT_EQ(m->send("create " + table("T") + (keyed ? " 1" : " 0")), 0);
    other_table_ = m->send("open " + table("T"));
    EXPECT_GE(other_table_, 0);
    EXPECT_EQ(m->send("image " + std::to_string(other_table_)), 0);
    (void)m->send("fastclock");
    for (const auto& [key, qty] : rows) {
      (void)m->send("show 0 1");
      EXPECT_EQ(m->send("new 0 " + key + " " + std::to_string(qty)), 0);
      EXPECT_EQ(m->send("post 0 0 0 1"), 0) << key;
    }
    EXPECT_EQ(views::add_table_image(table("T")), views::kAddDone);
    EXPECT_EQ(modes::coedit_prepare_images(), 0);
    return m;
  }
  static views::ImageRecord& im() { return views::views_state().images[0]; }
  int16_t t() const { return im().table_slot; }
  // The table as it is on disk now: "Id:Qty" in record order.
  std::vector<std::string> rows() {
    const int slot = storage::share::shared_table_slot(t());
    EXPECT_EQ(storage::share::table_lock_nested(slot), 0);
    EXPECT_GE(storage::share::table_resync(t()), 0);
    std::vector<std::string> out;
    for (int32_t n = 1; n <= int32_t(storage::table_record_count(t())); ++n) {
      EXPECT_EQ(storage::goto_record_number(t(), n), 0);
      const uint8_t* r = storage::refresh_record_pointer(t());
      out.push_back(std::string(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 10)) +
                    ":" + std::to_string(storage::stored_long_value(r + 10)));
    }
    (void)storage::share::table_unlock_nested(slot);
    return out;
  }
  // The table's slot lock is not held by this user.
  void expect_slot_free() {
    const int slot = storage::share::shared_table_slot(t());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(storage::share::share_state().slots[size_t(slot)].nest_depth, 0);
  }
  // This user takes record n, sets its Id and Qty, and posts it.
  void post_change(int32_t n, const std::string& id, int qty) {
    im().current_record = n;
    ASSERT_EQ(modes::coedit_touch_record('x'), 1);
    std::vector<uint8_t>& e = im().edit_buffer;
    std::fill(e.begin(), e.begin() + 10, 0);
    std::memcpy(e.data(), id.data(), id.size());
    storage::store_long(qty, e.data() + 10);
    ASSERT_EQ(modes::coedit_post_current(-1, 0), 0);
    ASSERT_EQ(im().record_held, 0);
  }
  int last_message() const { return h_.messages().empty() ? 0 : h_.messages().back().number; }
  // The other user's master table M (K1) and detail table D (with K1's
  // order when detail_row), an image on each (B's images 0 and 1); this
  // user's images on M and D.
  std::unique_ptr<Member> master_and_detail(bool detail_row) {
    auto m = join();
    EXPECT_EQ(m->send("create " + table("M") + " 1"), 0);
    EXPECT_EQ(m->send("create " + table("D") + " 1"), 0);
    EXPECT_EQ(m->send("image " + std::to_string(m->send("open " + table("M")))), 0);
    EXPECT_EQ(m->send("image " + std::to_string(m->send("open " + table("D")))), 1);
    (void)m->send("fastclock");
    EXPECT_EQ(m->send("new 0 K1 10"), 0);
    EXPECT_EQ(m->send("post 0 0 0 1"), 0);
    if (detail_row) {
      EXPECT_EQ(m->send("new 1 K1 5"), 0);
      EXPECT_EQ(m->send("post 1 0 0 1"), 0);
    }
    EXPECT_EQ(views::add_table_image(table("M")), views::kAddDone);
    EXPECT_EQ(views::add_table_image(table("D")), views::kAddDone);
    EXPECT_EQ(modes::coedit_prepare_images(), 0);
    return m;
  }
  // This user shows M through a form with D linked, in the detail.
  static views::FormInstance& in_detail(views::FormInstance& form) {
    views::ViewsState& vs = views::views_state();
    views::FormInstance& d = modes_test::link_one_to_many(form);
    vs.images[0].current_record = 1;
    views::form_view_state().active_form = &d;
    vs.current_image_index = 1;
    return d;
  }
  static void leave_form() {
    views::views_state().images[0].form = nullptr;
    views::form_view_state().active_form = nullptr;
    views::views_state().form_view_flag = 0;
  }
  // The other user's table is sound and holds what this user sees.
  void expect_checked(Member* m) { EXPECT_EQ(m->send("check " + std::to_string(other_table_)), int(rows().size())); }

  int other_table_ = -1;
  test_support::DesktopHarness h_{100000};
};

// The other user's Undo of his posted key change (K04 became K05: a delete
// and an insert), run as the desktop runs Ctrl-U; killed (kill -9) after
// `writes` of its write-back's writes, or left to finish (writes -1). The
// next reader puts back what the dead writer's journal holds: the table is
// as his post left it, whole, or as his Undo left it.
class CoeditUndoKilled : public CoeditStatesShared {
 protected:
  void undo_killed_after(int writes, const std::vector<std::string>& rows_after) {
    auto b = other_with({{"K02", 20}, {"K04", 40}}, true);
    ASSERT_EQ(b->send("show 0 2"), 0);
    ASSERT_EQ(b->send("colock 0"), 0);
    ASSERT_EQ(b->send("set 0 K05 555"), 0);
    ASSERT_EQ(b->send("post 0 0 0 1"), 0);
    ASSERT_EQ(rows(), (std::vector<std::string>{"K02:20", "K05:555"}));
    if (writes >= 0) {
      ASSERT_EQ(b->send("pausewrite " + std::to_string(writes)), 0);
      ASSERT_EQ(b->send("vundo 0"), 777) << "the write-back had fewer writes";
      b->kill_hard();
    } else {
      ASSERT_EQ(b->send("vundo 0"), 0);
    }
    EXPECT_EQ(rows(), rows_after);
    expect_slot_free();
    auto c = join();
    const int ct = c->send("open " + table("T"));
    ASSERT_GE(ct, 0);
    EXPECT_EQ(c->send("check " + std::to_string(ct)), int(rows_after.size())) << "table and index agree";
  }
};

TEST_F(CoeditUndoKilled, AfterItsFirstWriteTheTableIsAsThePostLeftIt) {
  undo_killed_after(1, {"K02:20", "K05:555"});
}
TEST_F(CoeditUndoKilled, AfterItsSecondWriteTheTableIsAsThePostLeftIt) {
  undo_killed_after(2, {"K02:20", "K05:555"});
}
TEST_F(CoeditUndoKilled, NotKilledItTakesTheChangeBack) { undo_killed_after(-1, {"K02:20", "K04:40"}); }

TEST_F(CoeditStatesShared, UndoOfAKeyChangeWhoseOldKeyWasTakenIsRefused) {
  auto b = other_with({{"K3", 30}, {"K1", 10}}, true);
  post_change(1, "K2", 10);  // K1 -> K2
  ASSERT_EQ(rows(), (std::vector<std::string>{"K2:10", "K3:30"}));
  ASSERT_EQ(b->send("add " + std::to_string(other_table_) + " K1 99"), 0);
  const uint8_t state = im().record_state;
  EXPECT_EQ(modes::coedit_undo(), modes::kStateRefused);
  EXPECT_EQ(last_message(), modes::kMsgKeyTaken);
  EXPECT_EQ(rows(), (std::vector<std::string>{"K1:99", "K2:10", "K3:30"}));
  EXPECT_EQ(im().record_state, state);
  expect_slot_free();
  expect_checked(b.get());
}

class CoeditStatesLostUpdate : public CoeditStatesShared, public ::testing::WithParamInterface<bool> {};

TEST_P(CoeditStatesLostUpdate, UndoNeverOverwritesAnotherUsersLaterChange) {
  const bool keyed = GetParam();
  auto b = other_with({{"K2", 20}, {"K1", 10}}, keyed);
  const std::string first = rows()[0];
  post_change(1, first.substr(0, 2), 11);
  // The other user sees that post, then changes the same record.
  (void)b->send("refresh 0");
  ASSERT_EQ(b->send("show 0 1"), 0);
  ASSERT_EQ(b->send("colock 0"), 0);
  ASSERT_EQ(b->send("set 0 " + first.substr(0, 2) + " 55"), 0);
  ASSERT_EQ(b->send("post 0 0 0 0"), 0);
  const std::vector<std::string> before = rows();
  ASSERT_EQ(before[0], first.substr(0, 2) + ":55");
  EXPECT_NE(modes::coedit_undo(), modes::kStateDone);
  EXPECT_EQ(last_message(), modes::kMsgChangedByOther);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(im().record_state, modes::kRecExisting);
  expect_slot_free();
  expect_checked(b.get());
}

INSTANTIATE_TEST_SUITE_P(Tables, CoeditStatesLostUpdate, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "keyed" : "unkeyed"; });

TEST_F(CoeditStatesShared, UndoOfAChangeToARecordAnotherUserDeletedIsRefused) {
  auto b = other_with({{"K2", 20}, {"K1", 10}}, false);
  post_change(1, "K1", 11);
  (void)b->send("refresh 0");
  ASSERT_EQ(b->send("delrec 0 1"), 0);
  const std::vector<std::string> before = rows();
  ASSERT_EQ(before, (std::vector<std::string>{"K2:20"}));
  EXPECT_EQ(modes::coedit_undo(), modes::kStateRefusedShown);
  EXPECT_EQ(last_message(), modes::kMsgDeletedByOther);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(im().record_state, modes::kRecExisting);
  expect_slot_free();
  expect_checked(b.get());
}

TEST_F(CoeditStatesShared, AnotherUsersRecordLockRefusesDelAndUndo) {
  auto b = other_with({{"K2", 20}, {"K1", 10}}, true);
  post_change(1, "K1", 11);
  // The other user now holds record 1.
  ASSERT_EQ(b->send("show 0 1"), 0);
  ASSERT_EQ(b->send("colock 0"), 0);
  const std::vector<std::string> before = rows();
  im().current_record = 1;
  // Undo of this user's earlier posted change to it: refused.
  EXPECT_EQ(modes::coedit_undo(), modes::kStateRefused);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(im().record_state, modes::kRecExisting);
  expect_slot_free();
  // Del on it changes nothing.
  EXPECT_EQ(modes::coedit_delete_current(), 0);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(im().record_state, modes::kRecExisting);
  expect_slot_free();
  // Once the other user lets go, Del deletes and Undo writes it back.
  ASSERT_EQ(b->send("unlockrec 0"), 0);
  EXPECT_EQ(modes::coedit_delete_current(), 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"K2:20"}));
  EXPECT_EQ(modes::coedit_undo(), modes::kStateDone);
  EXPECT_EQ(rows(), before);
  expect_slot_free();
  expect_checked(b.get());
}

TEST_F(CoeditStatesShared, UndoOfADeletionWhoseKeyWasTakenMeanwhileIsRefused) {
  auto b = other_with({{"K2", 20}, {"K1", 10}}, true);
  im().current_record = 1;
  ASSERT_EQ(modes::coedit_delete_current(), 0);
  ASSERT_EQ(im().record_state, modes::kRecDeleted);
  ASSERT_EQ(b->send("add " + std::to_string(other_table_) + " K1 77"), 0);
  EXPECT_EQ(modes::coedit_undo(), modes::kStateRefused);
  EXPECT_EQ(last_message(), modes::kMsgKeyTaken);
  EXPECT_EQ(rows(), (std::vector<std::string>{"K1:77", "K2:20"}));
  // The deleted record stays in hand: once the key is free again Undo can still write it back.
  EXPECT_EQ(im().record_state, modes::kRecDeleted);
  expect_slot_free();
}

TEST_F(CoeditStatesShared, DelOfARecordAnotherUserDeletedShowsItHasGone) {
  auto b = other_with({{"K2", 20}, {"K1", 10}}, true);
  im().current_record = 1;
  // The other user deletes K1: gone for this user.
  ASSERT_EQ(b->send("delete " + std::to_string(other_table_) + " K1"), 0);
  EXPECT_EQ(modes::coedit_delete_current(), 0);
  EXPECT_EQ(last_message(), modes::kMsgRecordGone);
  EXPECT_EQ(rows(), (std::vector<std::string>{"K2:20"}));
  EXPECT_EQ(im().record_state, modes::kRecNone);
  expect_slot_free();
}

TEST_F(CoeditStatesShared, UndoOfAKeyViolationGivesBackTheLockOnTheOtherRecord) {
  auto b = other_with({{"K2", 20}, {"K1", 10}}, true);
  im().current_record = 1;  // K1 takes K2's key
  ASSERT_EQ(modes::coedit_touch_record('x'), 1);
  std::memcpy(im().edit_buffer.data(), "K2", 2);
  im().record_changed = 1;
  ASSERT_EQ(modes::coedit_post_current(-1, 0), modes::kCoeditRefused);
  ASSERT_EQ(im().key_violation_shown, 1);
  // This user now holds K2 (record 2) as well as its own K1.
  (void)b->send("refresh 0");
  ASSERT_EQ(b->send("show 0 2"), 0);
  EXPECT_EQ(b->send("ilock 0"), 1);
  EXPECT_EQ(modes::coedit_undo(), modes::kStateDone);
  EXPECT_EQ(last_message(), modes::kMsgUndoDone);
  EXPECT_EQ(im().record_held, 0);
  EXPECT_EQ(im().record_lock_state, 0);
  expect_slot_free();
  // Both locks are given back: the other user can take either record.
  EXPECT_EQ(b->send("ilock 0"), 0);
  ASSERT_EQ(b->send("unlockrec 0"), 0);
  ASSERT_EQ(b->send("show 0 1"), 0);
  EXPECT_EQ(b->send("ilock 0"), 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"K1:10", "K2:20"}));
}

TEST_F(CoeditStatesShared, ADetailsNewRecordWaitsForItsMasterRecordAnotherUserHolds) {
  auto b = master_and_detail(false);
  views::ViewsState& vs = views::views_state();
  views::FormInstance form;
  in_detail(form);
  const int master_slot = storage::share::shared_table_slot(vs.images[0].table_slot);
  // The other user holds K1: Ins in the detail is refused, nothing opened.
  ASSERT_EQ(b->send("show 0 1"), 0);
  ASSERT_EQ(b->send("colock 0"), 0);
  const uint8_t held = vs.images[1].record_held, state = vs.images[1].record_state;  // D's blank record of the start
  EXPECT_EQ(modes::coedit_open_insert(), modes::kStateRefused);
  EXPECT_EQ(last_message(), modes::kMsgMasterLocked);
  EXPECT_EQ(h_.messages().back().inserts, std::vector<std::string>{"user1"});
  EXPECT_EQ(vs.images[1].record_held, held);
  EXPECT_EQ(vs.images[1].record_state, state);
  EXPECT_EQ(vs.images[0].record_lock_state, 0);
  EXPECT_EQ(storage::share::share_state().slots[size_t(master_slot)].nest_depth, 0);
  // Once the other user lets it go, Ins locks the master record for this
  // user and the new record carries its link value.
  ASSERT_EQ(b->send("unlockrec 0"), 0);
  EXPECT_EQ(modes::coedit_open_insert(), modes::kStateDone);
  EXPECT_EQ(vs.images[1].record_state, modes::kRecInserted);
  EXPECT_EQ(vs.images[0].record_lock_state, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vs.images[1].edit_buffer.data()), 2), "K1");
  EXPECT_EQ(b->send("show 0 1"), 0);
  EXPECT_EQ(b->send("ilock 0"), 1);  // now this user holds K1
  EXPECT_EQ(storage::share::share_state().slots[size_t(master_slot)].nest_depth, 0);
  leave_form();
}

TEST_F(CoeditStatesShared, AltLOnADetailRecordLocksItsMasterRecordToo) {
  auto b = master_and_detail(true);
  views::ViewsState& vs = views::views_state();
  views::FormInstance form;
  in_detail(form);
  vs.images[1].current_record = 1;
  ASSERT_EQ(vs.images[1].record_held, 0);
  // The other user holds K1 of M: Alt-L in the detail locks nothing.
  ASSERT_EQ(b->send("show 0 1"), 0);
  ASSERT_EQ(b->send("colock 0"), 0);
  EXPECT_EQ(modes::coedit_record_lock_toggle(), modes::kStateRefused);
  EXPECT_EQ(last_message(), modes::kMsgMasterLocked);
  EXPECT_EQ(vs.images[1].record_lock_state, 0);
  EXPECT_EQ(vs.images[0].record_lock_state, 0);
  ASSERT_EQ(b->send("show 1 1"), 0);
  EXPECT_EQ(b->send("ilock 1"), 0);  // D's record is free
  ASSERT_EQ(b->send("unlockrec 1"), 0);
  // Once K1 is free, Alt-L locks the detail record and its master's.
  ASSERT_EQ(b->send("unlockrec 0"), 0);
  EXPECT_EQ(modes::coedit_record_lock_toggle(), modes::kStateDone);
  EXPECT_EQ(vs.images[1].record_lock_state, 1);
  EXPECT_EQ(vs.images[0].record_lock_state, 1);
  EXPECT_EQ(b->send("ilock 0"), 1);
  EXPECT_EQ(b->send("ilock 1"), 1);
  expect_slot_free();
  leave_form();
}

}  // namespace
