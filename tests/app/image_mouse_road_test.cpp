// tests/app/image_mouse_road_test.cpp: the mouse in a table view, through the
// program's own wiring, headless, on the demo directory's stock table (300
// records, longer than any window): a click on a record makes it current,
// the scroll arrows and the track move as their keys do, the thumb dragged
// scrolls to its place, the close box closes the image.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "modes/main_mode.h"
#include "platform/mouse.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

const views::ImageRecord& stock() { return views::views_state().images[0]; }

// A place on the stock window, from its descriptor: 'd' and 'u' the
// down and up arrows, 'p' the track above the down arrow, 't' the thumb,
// 'R' the right arrow, 'c' the close box.
struct Cell {
  int col = 0, row = 0;
};
Cell cell_of(char part, int n = 0) {
  const sys::WindowDescriptor* d = sys::window_descriptor(stock().window);
  const int left = d->a.origincol, top = d->a.originrow;
  const int right = left + d->a.width - 1, bottom = top + d->a.height - 1;
  switch (part) {
    case 'd': return {right, bottom - 1};
    case 'u': return {right, top + 1};
    case 'p': return {right, bottom - 2 - n};
    case 'R': return {right - 2, bottom};
    case 'c': return {left + 3, top};
    default: break;
  }
  for (int row = top + 1; row < bottom; ++row)
    if (sys::window_frame_part_at(stock().window, right, row) == sys::kPartVThumb) return {right, row};
  ADD_FAILURE() << "no thumb on the bar";
  return {right, top + 2};
}

// One gesture: a press at the first place, the button held over the
// places after it, the release at the last.
struct Gesture {
  const char* what;
  std::vector<std::pair<char, int>> places;
  int record, first_shown, column;  // the image after it
};
void PrintTo(const Gesture& g, std::ostream* os) { *os << g.what; }

class ImageMouse : public modes_test::MainModeDesk, public ::testing::WithParamInterface<Gesture> {
 protected:
  void view_stock() {
    ASSERT_EQ(app::write_demo_directory(dir_.str()), "");
    view("STOCK");
    h_.run_desktop();
    ASSERT_EQ(views::views_state().image_count, 1);
    ASSERT_TRUE(h_.find_text("1 of 300").found()) << h_.snapshot();
  }
  void gesture(const std::vector<std::pair<char, int>>& places) {
    for (size_t i = 0; i < places.size(); ++i) {
      const Cell at = cell_of(places[i].first, places[i].second);
      const int mask = i == 0 ? platform::kMouseMoved | platform::kMouseLeftPress : platform::kMouseMoved;
      h_.mouse(mask, at.col, at.row);
    }
    const Cell last = cell_of(places.back().first, places.back().second);
    h_.mouse(platform::kMouseLeftRelease, last.col, last.row);
    modes::main_mode_loop();
  }
};

TEST_P(ImageMouse, AGestureMovesTheImageAsItsKeyWould) {
  ASSERT_NO_FATAL_FAILURE(view_stock());
  const Gesture& g = GetParam();
  gesture(g.places);
  EXPECT_EQ(stock().current_record, g.record);
  EXPECT_EQ(stock().first_shown, g.first_shown);
  EXPECT_EQ(stock().current_column, g.column);
  EXPECT_TRUE(h_.find_text(std::to_string(g.record) + " of 300").found()) << h_.snapshot();
  EXPECT_TRUE(h_.internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, ImageMouse,
    ::testing::Values(Gesture{"the down arrow", {{'d', 0}}, 2, 1, 0},
                      Gesture{"the track below the thumb", {{'p', 0}}, 21, 21, 0},
                      Gesture{"the track held while the pointer moves on it", {{'p', 0}, {'p', 1}}, 41, 41, 0},
                      Gesture{"the thumb dragged to the bar's end", {{'t', 0}, {'p', 3}, {'p', 0}}, 300, 300, 0},
                      Gesture{"the right arrow", {{'R', 0}}, 1, 1, 1}),
    [](const auto& info) { return "Gesture" + std::to_string(info.index); });

TEST_F(ImageMouse, TheUpArrowComesBackAfterTheDownArrow) {
  ASSERT_NO_FATAL_FAILURE(view_stock());
  gesture({{'d', 0}});
  gesture({{'d', 0}});
  gesture({{'u', 0}});
  EXPECT_EQ(stock().current_record, 2);
  EXPECT_TRUE(h_.find_text("2 of 300").found());
}

// A key typed while the button is still held on an arrow is acted on once
// the arrow lets go: it is not lost to the scroll command that waited.
TEST_F(ImageMouse, AKeyTypedWhileAnArrowIsHeldIsActedOn) {
  ASSERT_NO_FATAL_FAILURE(view_stock());
  const Cell down = cell_of('d');
  h_.mouse(platform::kMouseMoved | platform::kMouseLeftPress, down.col, down.row);
  keys({kKeyRight});
  h_.mouse(platform::kMouseLeftRelease, down.col, down.row);
  modes::main_mode_loop();
  EXPECT_EQ(stock().current_record, 2);
  EXPECT_EQ(stock().current_column, 1);
}

// The close box closes the image as F8 does: nothing of it is left.
TEST_F(ImageMouse, TheCloseBoxClosesTheImage) {
  ASSERT_NO_FATAL_FAILURE(view_stock());
  gesture({{'c', 0}});
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_FALSE(h_.find_text("of 300").found());
  EXPECT_EQ(table_named("STOCK.DB"), -1);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
