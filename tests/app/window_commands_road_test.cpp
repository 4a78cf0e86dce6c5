// tests/app/window_commands_road_test.cpp: the window commands on table
// views, through the program's own wiring, headless: the window list's
// choice, Next and Close (from the window menu and by their keys) act on the
// demo tables' images as a user meets them: the window that comes to the top
// is the current image's, and the keys then move through its records.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "modes/main_mode.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kKeyCtrlF4 = -97, kKeyCtrlF8 = -101;

const views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
int current() { return views::views_state().current_image_index; }
int mode() { return sys::system_state().startup.interface_mode; }

class WindowRoad : public MainModeDesk {
 protected:
  // The window menu opened from Main mode's bar, its item chosen by letter.
  void window_menu(int letter) { keys({kKeyF10, kKeyLeft, kKeyEnter, letter}); }

  // Image i is current, its window on top, its title drawn in it (no
  // window covers it).
  void expect_on_top(int i, const char* title) {
    SCOPED_TRACE(title);
    EXPECT_EQ(current(), i);
    EXPECT_EQ(sys::top_window(), image(i).window);
    const test_support::CellPos at = h_.find_text(title);
    ASSERT_TRUE(at.found()) << h_.snapshot();
    EXPECT_EQ(h_.owner_at(at.col, at.row), image(i).window);
  }
  void expect_down_moves(int i) {
    const int before = image(i).current_record;
    keys({kKeyDown});
    modes::main_mode_loop();
    EXPECT_EQ(image(i).current_record, before + 1);
  }
};

TEST_F(WindowRoad, TheWindowListsChoiceBringsThatTableAndItsImageForward) {
  view_table(0);  // CUSTOMER
  view_table(2);  // ORDERS, on top
  // The list shows Orders, then Customer: the second entry.
  window_menu('w');
  keys({kKeyDown, kKeyEnter});
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 2);
  expect_on_top(0, "Customer");
  EXPECT_TRUE(h_.find_text("1 of 6").found());
  expect_down_moves(0);
  EXPECT_TRUE(h_.find_text("2 of 6").found());
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Next, by Ctrl-F4 and from the window menu, brings the bottom window up:
// the windows go round in the desktop's order.
TEST_F(WindowRoad, NextBringsTheWindowsForwardInTheDesktopsOrder) {
  view_table(0);  // CUSTOMER
  view_table(1);  // NOTES
  view_table(2);  // ORDERS, on top
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 3);
  struct Step {
    const char* how;
    std::vector<int> keys;
    int image;
    const char* title;
  };
  const Step steps[] = {
      {"Ctrl-F4", {kKeyCtrlF4}, 0, "Customer"},
      {"Ctrl-F4 again", {kKeyCtrlF4}, 1, "Notes"},
      {"the window menu's Next", {kKeyF10, kKeyLeft, kKeyEnter, 'n'}, 2, "Orders"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    for (int k : s.keys) h_.key_code(k);
    modes::main_mode_loop();
    expect_on_top(s.image, s.title);
  }
  expect_down_moves(2);
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

struct CloseCase {
  const char* how;
  std::vector<int> keys;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.how; }

class WindowClose : public WindowRoad, public ::testing::WithParamInterface<CloseCase> {};

// Close takes the top window away through its image's own close, as F8
// does: the table below is current and on top, and takes the keys.
TEST_P(WindowClose, ClosesTheTopTableWindowAndItsImage) {
  view_table(0);  // CUSTOMER
  view_table(2);  // ORDERS, on top
  for (int k : GetParam().keys) h_.key_code(k);
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_FALSE(h_.find_text("Rope, 20 m").found());
  EXPECT_FALSE(h_.find_text("Orders").found());
  EXPECT_EQ(table_named("ORDERS.DB"), -1);
  expect_on_top(0, "Customer");
  EXPECT_EQ(mode(), modes::kMainMode);
  expect_down_moves(0);
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  modes_test::expect_files_as_before(dir_.path(), before_);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowClose,
                         ::testing::Values(CloseCase{"Ctrl-F8", {kKeyCtrlF8}},
                                           CloseCase{"the window menu's Close", {kKeyF10, kKeyLeft, kKeyEnter, 'o'}}),
                         [](const auto& info) { return info.index == 0 ? std::string("CtrlF8") : "WindowMenu"; });

// The last window closed leaves an empty desktop.
TEST_F(WindowRoad, ClosingTheLastWindowEmptiesTheDesktop) {
  view_table(0);
  keys({kKeyCtrlF8});
  h_.run_desktop();
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(current(), -1);
  EXPECT_FALSE(h_.find_text("Customer").found());
  EXPECT_EQ(table_named("CUSTOMER.DB"), -1);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// In Edit the image stays, as F8 leaves it there: a beep and no change.
TEST_F(WindowRoad, CloseInEditBeepsAndKeepsTheImage) {
  view_table(0);
  keys({kKeyF9, kKeyCtrlF8});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_EQ(h_.beeps(), 1);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
