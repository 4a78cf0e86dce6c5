// tests/views/table_view_share_test.cpp: a table view of a shared table on
// the headless desktop while another user's process works on the same
// directory: the view shows what the other user posted once it moves
// through the image, and a table another user holds locked is not added.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "storage/record.h"
#include "storage/share/directory_locks.h"
#include "storage/share/keyed_add_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/table_open.h"
#include "tests/storage/share_member.h"
#include "tests/views/shared_desk_support.h"
#include "tests/views/table_view_support.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using share_test::Member;
using views_test::inner_row;

class SharedViewDesk : public views_test::SharedDesk {
 protected:

  // A member with table name created (without key) and an image on it.
  std::unique_ptr<Member> writer(const std::string& name) {
    auto m = join();
    EXPECT_EQ(m->send("create " + table(name) + " 0"), 0);
    const int t = m->send("open " + table(name));
    EXPECT_GE(t, 0);
    EXPECT_EQ(m->send("image " + std::to_string(t)), 0);
    return m;
  }
  void post_new(Member* m, const std::string& key, int qty) {
    (void)m->send("show 0 1");
    ASSERT_EQ(m->send("new 0 " + key + " " + std::to_string(qty)), 0);
    ASSERT_EQ(m->send("post 0 0 0 1"), 0) << key;
  }

  test_support::DesktopHarness h_{100000};
};

TEST_F(SharedViewDesk, AnotherUsersPostIsShownOnceTheViewMovesThroughTheImage) {
  auto other = writer("T");
  post_new(other.get(), "first", 1);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  views::ImageRecord& im = views::views_state().images[0];
  EXPECT_NE(inner_row(im.window, 1).find("first"), std::string::npos);
  EXPECT_EQ(views::image_record_count(0), 1);
  // The other user puts a record before it.
  post_new(other.get(), "second", 2);
  im.current_record = 1;
  views::update_image_view(0);  // the table is moved through the image: the change is seen
  views::redraw_image(0);
  EXPECT_EQ(views::image_record_count(0), 2);
  EXPECT_NE(inner_row(im.window, 1).find("second"), std::string::npos);
  EXPECT_NE(inner_row(im.window, 2).find("first"), std::string::npos);
  EXPECT_EQ(storage::open_table_entry(im.table_slot)->record_number, 1);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(SharedViewDesk, ATableAnotherUserHoldsLockedIsNotAdded) {
  auto other = writer("L");
  post_new(other.get(), "held", 1);
  ASSERT_EQ(other->send("lock " + table("L") + " 0"), 0);  // a full lock
  const int r = views::add_table_image(table("L"));
  EXPECT_EQ(r, views::kAddTableLocked);
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0], (test_support::CapturedMessage{348, {"L"}}));
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(views::views_state().current_image_index, -1);
  EXPECT_EQ(storage::find_open_table(table("L")), -1);
  // Once it is free the image is added.
  ASSERT_EQ(other->send("unlock " + table("L") + " 0"), 0);
  EXPECT_EQ(views::add_table_image(table("L")), views::kAddDone);
  EXPECT_EQ(views::views_state().image_count, 1);
}

}  // namespace
