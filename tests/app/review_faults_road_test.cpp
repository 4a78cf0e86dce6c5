// tests/app/review_faults_road_test.cpp: what a new user met on the demo
// tables, driven through the program's own wiring and the built resource
// file, headless, the screen's cells read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_geometry.h"
#include "system/window_state.h"
#include "tests/app/demo_terminal.h"
#include "tests/modes/main_mode_support.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

int mode() { return sys::system_state().startup.interface_mode; }

class ReviewRoad : public MainModeDesk {};

// F7 in Edit on ORDERS viewed after CUSTOMER (its window cascaded one
// column to the right): the form's window, as wide as the screen, stands
// wholly on it, its frame closed on the right and its title the table's.
struct Tables {
  const char* what;
  std::vector<std::string> names;
};
class FormPlaces : public ReviewRoad, public ::testing::WithParamInterface<Tables> {};
INSTANTIATE_TEST_SUITE_P(Desktops, FormPlaces,
                         ::testing::Values(Tables{"Alone", {"ORDERS"}}, Tables{"AfterCustomer", {"CUSTOMER", "ORDERS"}}),
                         [](const ::testing::TestParamInfo<Tables>& i) { return std::string(i.param.what); });

TEST_P(FormPlaces, TheFormOfOrdersInEditFitsTheScreenWithItsTitle) {
  for (const std::string& t : GetParam().names) view(t);
  keys({kKeyF9, kKeyF7});
  desk_turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  const views::FormInstance* f = views::current_form();
  ASSERT_NE(f, nullptr);
  const sys::WindowDescriptor* d = sys::window_descriptor(f->window);
  ASSERT_NE(d, nullptr);
  const int cols = sys::system_state().windows.screen_cols;
  EXPECT_GE(d->a.origincol, 0);
  EXPECT_LE(d->a.origincol + d->a.width, cols) << h_.snapshot();
  const int top = d->a.originrow, bottom = d->a.originrow + d->a.height - 1;
  const int right = d->a.origincol + d->a.width - 1;
  EXPECT_EQ(h_.owner_at(right, top + 2), uint16_t(f->window)) << h_.snapshot();
  EXPECT_EQ(h_.char_at(right, top), 0xBB) << "the frame's top right corner";
  EXPECT_EQ(h_.char_at(right, bottom), 0xD9) << "the frame's bottom right corner";
  const std::string frame = h_.row_text(top);
  EXPECT_NE(frame.find(" Orders "), std::string::npos) << frame;
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found());
}

// Cancel from the Edit menu: once the changes are taken back and Main mode
// shows the table again, the "Cancelling edit..." notice is gone from the
// screen (it stood there until the next key); a notice shown after it, by
// what runs next, is left alone.
TEST_F(ReviewRoad, TheCancellingNoticeGoesOnceTheCancelIsDone) {
  view("ORDERS");
  keys({kKeyF9, kKeyRight, kKeyRight, kKeyRight});
  type("xy");
  keys({kKeyF10});
  type("C");
  desk_turns();
  ASSERT_EQ(mode(), modes::kMainMode);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_NE(std::find(h_.shown_texts().begin(), h_.shown_texts().end(), "Cancelling edit..."), h_.shown_texts().end());
  EXPECT_FALSE(h_.find_text("Cancelling edit").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("Rope, 20 m ").found()) << "the typing was taken back";
  EXPECT_FALSE(h_.find_text("Rope, 20 mxy").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Down at the end of a table in Edit appends a blank record; in a window
// with room below the last record (maximised here) each new record's row
// shows its number, as the rows above do, and Up and Down again leave the
// rows as drawn.
TEST_F(ReviewRoad, BlankRecordsDownAppendsAtTheEndShowTheirNumbers) {
  struct Case {
    const char* table;
    int records;
  };
  for (const Case& c : {Case{"CUSTOMER", 6}, Case{"ORDERS", 8}}) {
    SCOPED_TRACE(c.table);
    view(c.table);
    desk_turns();
    const views::ViewsState& vs = views::views_state();
    const views::ImageRecord& im = vs.images[size_t(vs.current_image_index)];
    sys::maximize_window(im.window);
    keys({kKeyF9, kKeyEnd, kKeyDown, kKeyDown});
    desk_turns();
    ASSERT_EQ(mode(), modes::kEditMode);
    ASSERT_EQ(im.current_record, c.records + 2);
    const sys::WindowDescriptor* d = sys::window_descriptor(im.window);
    ASSERT_NE(d, nullptr);
    for (int n = c.records; n <= c.records + 2; ++n) {
      SCOPED_TRACE(n);
      const int row = d->a.originrow + 1 + 1 + (n - im.first_shown);  // frame, heading
      const std::string text = h_.row_text(row);
      EXPECT_NE(text.find(" " + std::to_string(n) + " "), std::string::npos) << h_.snapshot();
    }
    keys({kKeyF10});
    type("C");
    desk_turns();
    ASSERT_EQ(mode(), modes::kMainMode);
  }
}

// In Edit on ORDERS in a window narrower than the table, so that Price,
// the last column, is cut at the window's edge: on to Price and back to
// Qty, with or without a refused value first, every value of the row reads
// as stored (the marker's leaving the cut Price once blanked a digit of the
// value drawn again: "18. 0"), and no overflow mark is left behind.
struct QtyKeys {
  const char* what;
  std::vector<int> keys;  // on Qty of record 1
  const char* qty;
};
class QtyEntry : public ReviewRoad, public ::testing::WithParamInterface<QtyKeys> {};
INSTANTIATE_TEST_SUITE_P(
    Keys, QtyEntry,
    ::testing::Values(
        QtyKeys{"RefusedLetterThen3", {kKeyBackspace, 'a', kKeyEnter, kKeyBackspace, kKeyBackspace, '3', kKeyEnter, kKeyLeft}, "3"},
        QtyKeys{"Plain5", {kKeyBackspace, '5', kKeyEnter, kKeyLeft}, "5"},
        QtyKeys{"RefusedLettersThen9RightLeftLeft",
                {'x', 'y', kKeyEnter, kKeyBackspace, kKeyBackspace, kKeyBackspace, '9', kKeyEnter, kKeyRight, kKeyLeft, kKeyLeft},
                "9"}),
    [](const ::testing::TestParamInfo<QtyKeys>& i) { return std::string(i.param.what); });

TEST_P(QtyEntry, LeavingACutFieldLeavesTheRowsValuesAsStored) {
  view("ORDERS");
  desk_turns();
  // A window narrower than the table: Price, the last column, is cut at
  // its edge and scrolled to.
  const views::ViewsState& vs = views::views_state();
  const int slot = vs.images[size_t(vs.current_image_index)].window;
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  ASSERT_NE(d, nullptr);
  (void)sys::resize_window(slot, d->a.width - 12, d->a.height, true, false);
  keys({kKeyF9, kKeyRight, kKeyRight, kKeyRight, kKeyRight});
  for (int k : GetParam().keys) keys({k});
  desk_turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  const test_support::CellPos rope = h_.find_text("Rope, 20 m");
  ASSERT_TRUE(rope.found()) << h_.snapshot();
  const std::string row = h_.row_text(rope.row);
  EXPECT_NE(row.find(" 18.5"), std::string::npos) << row;
  EXPECT_EQ(row.find("18. "), std::string::npos) << row;
  EXPECT_NE(row.find(std::string(" ") + GetParam().qty + " "), std::string::npos) << row;
  EXPECT_EQ(std::count(row.begin(), row.end(), '*'), 0) << row;
}

}  // namespace

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The same road in a real terminal (a tmux pane), as the new user took it:
// Desktop leaves the IDE's sign-on box behind it no more; CUSTOMER, then
// ORDERS, F9 and F7: the form's frame is closed on the right with the
// table's name in its top; Cancel leaves no notice standing over Main.
TEST(ReviewTerminal, TheFormFitsThePaneAndTheSignOnAndCancelNoticesGo) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(app_test::start_on_the_desktop(dir, pane));
  EXPECT_EQ(pane.text().find("A database application environment"), std::string::npos) << pane.text();
  for (const char* table : {"CUSTOMER", "ORDERS"}) {
    for (const char* k : {"F10", "Enter"}) pane.send(k);
    ASSERT_TRUE(pane.wait_for("Table:")) << pane.text();
    pane.send(table);
    pane.send("Enter");
  }
  ASSERT_TRUE(pane.wait_for("Rope, 20 m")) << pane.text();
  for (const char* k : {"F9", "F7"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Order No:")) << pane.text();
  const std::vector<std::string> rows = lines_of(pane.text());
  size_t top = 0;
  while (top < rows.size() && rows[top].find("\xE2\x95\x94") == std::string::npos) ++top;  // the form's corner
  ASSERT_LT(top, rows.size()) << pane.text();
  EXPECT_NE(rows[top].find(" Orders "), std::string::npos) << rows[top];
  EXPECT_NE(rows[top].find("\xE2\x95\x97"), std::string::npos) << "its top right corner: " << rows[top];
  for (const char* k : {"F10", "C"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Main")) << pane.text();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.text().find("Cancelling edit"), std::string::npos) << pane.text();
  pane.send("M-F10");
  ASSERT_TRUE(pane.wait_for("File Edit Search Build")) << pane.text();
  for (const char* k : {"F10", "x"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

}  // namespace
