// tests/app/shared_road_support.h: a Main mode desktop, wired as the program
// wires it, showing table T of a shared directory that another user's
// process (share_driver) creates and changes: the other user's steps and
// this user's keys.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modes/main_mode.h"
#include "system/window_groups.h"
#include "tests/storage/share_member.h"
#include "tests/support/desktop_harness.h"
#include "tests/views/shared_desk_support.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace app_test {

class SharedRoad : public views_test::SharedDesk {
 protected:
  using Member = share_test::Member;
  void SetUp() override {
    cwd_ = std::filesystem::current_path();  // the start-up makes the shared directory the working one
    SharedDesk::SetUp();
    sys::set_interface_mode(modes::kMainMode);
  }
  void TearDown() override {
    SharedDesk::TearDown();
    std::filesystem::current_path(cwd_);
  }

  // The other user: table T created (keyed on Id when keyed), open, and an
  // image on it; the records given posted, each on the image's first record
  // (without a key the last posted comes first).
  using Records = std::vector<std::pair<std::string, int>>;
  std::unique_ptr<Member> other_user(bool keyed, const Records& records) {
    auto m = join();
    EXPECT_EQ(m->send("create " + table("T") + (keyed ? " 1" : " 0")), 0);
    EXPECT_EQ(m->send("open " + table("T")), 0);
    EXPECT_EQ(m->send("image 0"), 0);
    for (const auto& [key, qty] : records) post_new(m.get(), key, qty);
    return m;
  }
  static void post_new(Member* m, const std::string& key, int qty) {
    (void)m->send("show 0 1");
    ASSERT_EQ(m->send("new 0 " + key + " " + std::to_string(qty)), 0);
    ASSERT_EQ(m->send("post 0 0 0 1"), 0) << key;
  }
  // The other user changes the Qty of record n (its key kept) and posts.
  static void change(Member* m, int n, const std::string& key, int qty) {
    ASSERT_EQ(m->send("show 0 " + std::to_string(n)), 0);
    ASSERT_EQ(m->send("colock 0"), 0);
    ASSERT_EQ(m->send("set 0 " + key + " " + std::to_string(qty)), 0);
    ASSERT_EQ(m->send("post 0 0 0 1"), 0);
  }
  // The other user's table T with records K01..K0n, Qty 10 each, and his
  // change of record n's Qty.
  std::unique_ptr<Member> other_user(bool keyed, int n) {
    Records records;
    // Without a key each new record comes first: post them last to first.
    for (int i = 0; i < n; ++i) records.emplace_back("K0" + std::to_string(keyed ? i + 1 : n - i), 10);
    return other_user(keyed, records);
  }
  static void change(Member* m, int record, int qty) { change(m, record, "K0" + std::to_string(record), qty); }
  static void remove(Member* m, int n) {
    ASSERT_EQ(m->send("show 0 " + std::to_string(n)), 0);
    ASSERT_EQ(m->send("del 0"), 0);
  }

  // This user views T in Main mode and goes down to record n with the keys.
  void view_and_go_to(int n) {
    ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
    for (int i = 1; i < n; ++i) h_.key_code(modes::main_keys::kKeyDown);
    modes::main_mode_loop();
    ASSERT_EQ(image().current_record, n);
  }
  void press(int key) {
    h_.key_code(key);
    modes::main_mode_loop();
  }
  // The current image.
  static views::ImageRecord& image() {
    views::ViewsState& v = views::views_state();
    return v.images[size_t(std::max<int16_t>(v.current_image_index, 0))];
  }
  // The screen row that shows record n of the current image.
  static std::string row_of(int n) {
    const views::ImageRecord& im = image();
    return views_test::inner_row(im.window, n - im.first_shown + 1);
  }

  std::filesystem::path cwd_;
  test_support::DesktopHarness h_{100000};
};

}  // namespace app_test
