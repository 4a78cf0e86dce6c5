// tests/app/form_window_road_test.cpp: a table's form window once another
// table comes onto the desktop, in the demo directory `make run` starts in,
// through the program's wiring and the built DUVUVAV.CNF: the form goes with
// its window, so closing the other table shows the form's table window and
// nothing of the form beside or below it; F7 brings the form back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modes/main_mode.h"
#include "system/window_order.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;

constexpr int kKeyCtrlF8 = -101;

const views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

class FormWindowRoad : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    modes_test::copy_built_demo_directory(dir_.path());
  }
};

TEST_F(FormWindowRoad, AnotherTableShownOverAFormLeavesNothingOfTheFormOnceItCloses) {
  view_table(0);  // CUSTOMER
  keys({kKeyF7});
  h_.run_desktop();
  ASSERT_TRUE(views::views_state().form_view_flag);
  ASSERT_TRUE(h_.find_text("Order No:").found()) << h_.snapshot();
  view_table(2);  // ORDERS
  keys({kKeyCtrlF8});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_FALSE(views::views_state().form_view_flag);
  EXPECT_EQ(sys::top_window(), image(0).window);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found()) << h_.snapshot();
  // The form's fields, its orders and its frame are nowhere to be seen.
  for (const char* text : {"Order No:", "Item:", "Rope, 20 m", "Customer    #"})
    EXPECT_FALSE(h_.find_text(text).found()) << text << "\n" << h_.snapshot();
  const test_support::CellPos bottom = h_.find_text("1 of 6");
  ASSERT_TRUE(bottom.found()) << h_.snapshot();
  for (int row = bottom.row + 1; row < 24; ++row)
    EXPECT_EQ(h_.row_text(row).find_first_not_of("░"), std::string::npos) << "row " << row << "\n" << h_.snapshot();

  keys({kKeyF7});
  h_.run_desktop();
  EXPECT_TRUE(views::views_state().form_view_flag);
  EXPECT_TRUE(h_.find_text("Order No:").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found()) << h_.snapshot();
}

}  // namespace
