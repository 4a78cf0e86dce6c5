// tests/views/locate_share_test.cpp: LOCATE on a shared table while another
// user's process works on it: records the other user posted are found, the
// image takes the record found, and the table's area lock is given back
// after every search, found or not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/share/change_notice.h"
#include "storage/table_open.h"
#include "tests/storage/share_member.h"
#include "tests/views/shared_desk_support.h"
#include "views/image_desktop.h"
#include "views/locate.h"
#include "views/views_state.h"

namespace {

using share_test::Member;

class LocateShared : public views_test::SharedDesk {
 protected:
  test_support::DesktopHarness h_{100000};
};

std::vector<uint8_t> id(const std::string& s) {
  std::vector<uint8_t> v(10, 0);
  std::copy(s.begin(), s.end(), v.begin());
  return v;
}

TEST_F(LocateShared, RecordsOfAnotherUserAreFoundAndTheAreaLockIsGivenBack) {
  auto m = join();
  ASSERT_EQ(m->send("create " + table("T") + " 0"), 0);
  const int other = m->send("open " + table("T"));
  ASSERT_GE(other, 0);
  ASSERT_EQ(m->send("image " + std::to_string(other)), 0);
  for (const char* key : {"alpha", "beta"}) {
    (void)m->send("show 0 1");
    ASSERT_EQ(m->send(std::string("new 0 ") + key + " 1"), 0);
    ASSERT_EQ(m->send("post 0 0 0 1"), 0) << key;
  }
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  views::ImageRecord& im = views::views_state().images[0];
  storage::open_table_entry(im.table_slot)->current_field = 1;
  // Posted after this user's image was added.
  (void)m->send("show 0 1");
  ASSERT_EQ(m->send("new 0 gamma 1"), 0);
  ASSERT_EQ(m->send("post 0 0 0 1"), 0);
  const int slot = storage::share::shared_table_slot(im.table_slot);
  ASSERT_GE(slot, 0);
  struct Case {
    const char* key;
    int result;
  };
  for (const Case& c : {Case{"gamma", views::kLocateFound}, Case{"delta", views::kLocateNotFound}}) {
    SCOPED_TRACE(c.key);
    views::LocateArgs a;
    a.values = id(c.key);
    im.current_record = 1;
    EXPECT_EQ(views::locate_search(a), c.result);
    if (c.result == views::kLocateFound) {
      const int32_t at = storage::open_table_entry(im.table_slot)->record_number;
      EXPECT_EQ(im.current_record, at);
      EXPECT_EQ(views::image_record_count(0), 3);
    } else {
      EXPECT_EQ(im.current_record, 1);
    }
    // The other user can take the table's area lock at once.
    EXPECT_EQ(m->send("nest " + std::to_string(m->send("attach " + table("T")))), 0);
    EXPECT_EQ(m->send("unnest " + std::to_string(m->send("attach " + table("T")))), 0);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
