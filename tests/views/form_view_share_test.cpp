// tests/views/form_view_share_test.cpp: a shared table shown through its
// form while another user's process posts to it on the same directory: the
// form follows the table through its image, so the other user's record is
// shown once the form moves, and no slot lock is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "storage/share/directory_locks.h"
#include "storage/share/keyed_add_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/storage/share_member.h"
#include "tests/views/shared_desk_support.h"
#include "tests/views/table_view_support.h"
#include "views/form_view.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "system/window.h"
#include "views/form_instances.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using share_test::Member;
using views_test::inner_row;

class SharedFormDesk : public views_test::SharedDesk {
 protected:
  void SetUp() override {
    SharedDesk::SetUp();
    sys::system_state().startup.interface_mode = 128;
  }

  void post_new(Member* m, const std::string& key, int qty) {
    (void)m->send("show 0 1");
    ASSERT_EQ(m->send("new 0 " + key + " " + std::to_string(qty)), 0);
    ASSERT_EQ(m->send("post 0 0 0 1"), 0) << key;
  }
  // The window row that shows text, -1 none.
  static int row_with(int window, const std::string& text) {
    for (int r = 0; r < 23; ++r)
      if (inner_row(window, r).find(text) != std::string::npos) return r;
    return -1;
  }

  test_support::DesktopHarness h_{100000};
};

TEST_F(SharedFormDesk, AnotherUsersPostIsShownOnceTheFormMovesThroughItsImage) {
  auto other = join();
  ASSERT_EQ(other->send("create " + table("T") + " 0"), 0);
  const int t = other->send("open " + table("T"));
  ASSERT_GE(t, 0);
  ASSERT_EQ(other->send("image " + std::to_string(t)), 0);
  post_new(other.get(), "first", 1);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = static_cast<views::FormInstance*>(views::views_state().images[0].form);
  ASSERT_NE(f, nullptr);
  EXPECT_GE(row_with(f->window, "first"), 0);
  // The other user puts a record before it; the form goes to record 1 again.
  post_new(other.get(), "second", 2);
  f->current_record = 1;
  (void)views::update_form_view(*f, 0);
  views::redraw_form(*f, 0);
  EXPECT_EQ(views::image_record_count(0), 2);
  EXPECT_GE(row_with(f->window, "second"), 0);
  EXPECT_EQ(row_with(f->window, "first"), -1);
  EXPECT_EQ(storage::open_table_entry(f->table)->record_number, 1);
  EXPECT_TRUE(h_.internal_errors().empty());
  // The table's slot lock was given back: the other user can still post.
  post_new(other.get(), "third", 3);
}

TEST_F(SharedFormDesk, TheLastSlotsFormWindowTakesItsDetailsViewLocksOnceAndLeavingGivesThemBack) {
  auto other = join();
  ASSERT_EQ(other->send("create " + table("T") + " 0"), 0);
  ASSERT_EQ(other->send("create " + table("D") + " 0"), 0);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  ASSERT_EQ(views::add_table_image(table("D")), views::kAddDone);
  views::ViewsState& vs = views::views_state();
  const int master_entry = vs.images[0].lock_entry, detail_entry = vs.images[1].lock_entry;
  ASSERT_GE(master_entry, 0);
  storage::share::CoeditImage* detail = storage::share::coedit_image(detail_entry);
  ASSERT_NE(detail, nullptr);
  detail->master = int16_t(master_entry);  // the form's link, as the detail images are set up
  // The last slot shows the master table through a form with one detail.
  views::FormInstance form;
  form.table = vs.images[0].table_slot;
  form.details.emplace_back();
  form.details[0].table = vs.images[1].table_slot;
  form.detail_count = 1;
  views::ImageRecord& last = vs.images.back();
  ASSERT_GE(int(vs.images.size()) - 1, vs.image_count);
  last.table_slot = form.table;
  last.lock_entry = int16_t(master_entry);
  last.form = &form;
  last.form_window = int16_t(sys::open_image_window("LAST", false));
  ASSERT_GE(last.form_window, 0);
  ASSERT_EQ(detail->form_lock, 0);
  const int detail_slot = storage::share::shared_table_slot(form.details[0].table);
  const int locks_before = storage::share::table_lock_count(detail_slot);
  ASSERT_GE(locks_before, 0);
  EXPECT_EQ(views::activate_image_window(last.form_window, 0), views::kActivatedLastForm);
  EXPECT_EQ(vs.form_view_flag, 1);
  EXPECT_EQ(detail->form_lock, detail->form_object);  // the detail's form lock, with its table's view lock
  EXPECT_EQ(storage::share::table_lock_count(detail_slot), locks_before + 1);
  // Activated again while shown: the same locks, none added.
  EXPECT_EQ(views::activate_image_window(last.form_window, 0), views::kActivatedLastForm);
  EXPECT_EQ(detail->form_lock, detail->form_object);
  EXPECT_EQ(storage::share::table_lock_count(detail_slot), locks_before + 1);
  views::leave_form_view();
  EXPECT_EQ(vs.form_view_flag, 0);
  EXPECT_EQ(detail->form_lock, 0);
  EXPECT_EQ(storage::share::table_lock_count(detail_slot), locks_before);
  EXPECT_TRUE(h_.internal_errors().empty());
  last = views::ImageRecord{};  // the form is the test's own
}

}  // namespace
