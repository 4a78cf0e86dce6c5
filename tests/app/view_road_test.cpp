// tests/app/view_road_test.cpp: the first whole road of the desktop, as a
// user drives it through the program's own wiring, headless: Main mode,
// F10 and View, a demo table chosen from the "Table:" prompt's pick list and
// shown, moved through, a second table viewed, the images switched with F3
// and F4, the mode keys reaching their modes; the demo tables are left
// byte for byte as they were.
#include <gtest/gtest.h>

#include <string>

#include "modes/main_mode.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

const views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
int mode() { return sys::system_state().startup.interface_mode; }

class ViewRoad : public MainModeDesk {};

TEST_F(ViewRoad, AUserViewsTwoDemoTablesMovesThroughThemAndSwitchesImages) {
  // The first table, from the menus as the desktop offers them.
  view_table(0);
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(views::views_state().current_image_index, 0);
  EXPECT_EQ(storage::open_table_entry(image(0).table_slot)->name.find("CUSTOMER.DB") != std::string::npos, true);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_TRUE(h_.find_text("1 of 6").found());
  EXPECT_EQ(mode(), modes::kMainMode);
  test_support::expect_snapshot(h_.snapshot(), "app/fixtures/view_road_customer.txt");

  // Moved through: two records down, from the record number to the first
  // field, one record up.
  keys({kKeyDown, kKeyDown, kKeyRight, kKeyUp});
  modes::main_mode_loop();
  EXPECT_EQ(image(0).current_record, 2);
  EXPECT_EQ(image(0).current_column, 1);
  EXPECT_TRUE(h_.find_text("2 of 6").found());
  // The loop's closing step put the table on the image's record and field.
  const storage::OpenTableEntry* customers = storage::open_table_entry(image(0).table_slot);
  EXPECT_EQ(customers->record_number, 2);
  EXPECT_EQ(customers->current_field, 1);

  // A second table: its image comes on top and is the current one.
  view_table(2);
  modes::main_mode_loop();
  ASSERT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(views::views_state().current_image_index, 1);
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found());
  EXPECT_TRUE(h_.find_text("1 of 8").found());
  test_support::expect_snapshot(h_.snapshot(), "app/fixtures/view_road_orders.txt");

  // F3 and F4 go up and down the images; the records stay where they were.
  keys({kKeyF3});
  modes::main_mode_loop();
  EXPECT_EQ(views::views_state().current_image_index, 0);
  EXPECT_EQ(image(0).current_record, 2);
  test_support::expect_snapshot(h_.snapshot(), "app/fixtures/view_road_back_to_customer.txt");
  keys({kKeyF4, kKeyEnd});
  modes::main_mode_loop();
  EXPECT_EQ(views::views_state().current_image_index, 1);

  // Esc on a free desktop only brings the view up to date.
  keys({kKeyEsc});
  modes::main_mode_loop();
  EXPECT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());

  // F9 leaves for Edit (its loop comes later); the Main loop returns.
  keys({kKeyF9});
  modes::main_mode_loop();
  EXPECT_EQ(mode(), modes::kEditMode);

  // Nothing was written: every file of the directory is as it was.
  modes_test::expect_files_as_before(dir_.path(), before_);
}

TEST_F(ViewRoad, LeavingThePromptWithEscAddsNoImageAndKeepsTheTableClosed) {
  keys({kKeyF10, kKeyEnter, kKeyTab, kKeyEsc});
  h_.run_desktop();
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(storage::find_open_table((dir_.path() / "CUSTOMER.DB").string()), -1);
  EXPECT_EQ(mode(), modes::kMainMode);
}

TEST_F(ViewRoad, ATypedNameThatIsNoTableIsToldAndThePromptComesAgain) {
  keys({kKeyF10, kKeyEnter});
  type("NOSUCH");
  keys({kKeyEnter});
  // The prompt again: this time a table.
  type("ORDERS");
  keys({kKeyEnter});
  h_.run_desktop();
  EXPECT_EQ(h_.messages(), (std::vector<test_support::CapturedMessage>{{13, {"NOSUCH"}}}));
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

constexpr int kCtrlF5 = -98;

TEST_F(ViewRoad, MovingATableWindowByKeysRedrawsItsImageInThePlaceItWasLeft) {
  view_table(0);
  h_.run_desktop();
  ASSERT_TRUE(h_.find_text("1 of 6").found());
  const int16_t window = int16_t(image(0).window);
  const int column = sys::window_descriptor(window)->a.origincol;
  // Ctrl-F5, three columns right and one row down, Enter.
  keys({kCtrlF5, kKeyRight, kKeyRight, kKeyRight, kKeyDown, kKeyEnter});
  modes::main_mode_loop();
  EXPECT_EQ(sys::window_descriptor(window)->a.origincol, column + 3);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_TRUE(h_.find_text("1 of 6").found());
  EXPECT_TRUE(h_.internal_errors().empty());
  modes_test::expect_files_as_before(dir_.path(), before_);
}
