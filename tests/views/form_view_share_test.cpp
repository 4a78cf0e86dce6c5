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
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/storage/share_member.h"
#include "tests/views/shared_desk_support.h"
#include "tests/views/table_view_support.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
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

}  // namespace
