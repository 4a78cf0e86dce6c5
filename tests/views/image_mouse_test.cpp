// tests/views/image_mouse_test.cpp: the pointer in a table view on the
// headless desktop with the product's wiring: clicks that select a record
// and a column, a double click on the heading that rotates the column, the
// WAIT scopes that refuse moves, the drag of a column's edge, and the image
// actions a click turns into under a WAIT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "platform/mouse.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_readers.h"
#include "tests/views/table_view_support.h"
#include "ui/events.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_mouse.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using views_test::inner_row;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

// The fixture shows ORDERS.DB as image 0 and drives it with queued mouse events. A press is
// fetched at once and so becomes the current event, while the release stays in the queue for the
// code under test or a later fetch().
class ImageMouse : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    // The tables must be on disk before an image can open one. A failed assertion here in SetUp
    // also keeps the test body from running.
    ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
    ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
    // Taken only after the image has been added. The tests read the live record through this
    // pointer, so they see what the mouse code changes in it.
    im_ = &image(0);
  }

  // The screen cell of a column's first character on an image row (0 the heading).
  int screen_col(int column, int offset = 0) const {
    // A negative offset reaches cells left of the column; -2 is still counted as part of it, as
    // the separator case below shows.
    return sys::window_inner_col(im_->window) + views::column_place(0, column) + offset;
  }
  // Row n shows record first_shown + n - 1, so row and record numbers agree only while the image
  // is not scrolled.
  int screen_row(int row) const { return sys::window_inner_row(im_->window) + im_->top_origin + row; }

  // The press is fetched as the mode loop fetches it: it is then the current event.
  void fetch() { (void)ui::next_event(); }
  void press(int col, int row) {
    h_.mouse(platform::kMouseLeftPress, col, row);
    fetch();
    // A failed ASSERT in a helper returns from the helper alone; the test that called it carries
    // on.
    ASSERT_EQ(sys::keyboard_state().current.kind, sys::kEventMouse);
  }
  // The release is left unfetched. Tests that click again call fetch() in between, or the next
  // press would fetch the old release in place of itself.
  void click(int col, int row) {
    press(col, row);
    h_.mouse(platform::kMouseLeftRelease, col, row);
  }
  // A double click: the second press at once on the same cell.
  void double_click(int col, int row) {
    click(col, row);
    fetch();  // the first release
    press(col, row);
    ASSERT_EQ(sys::keyboard_state().current.word[4], 2) << "the second press counts two clicks";
  }
  // The level is pushed first, because current_wait_level() has to point at it when its own scope
  // is set. The statement's scope is kept only in the wait state.
  void wait_scopes(int level, int statement) {
    ASSERT_EQ(views::push_wait_level(), 0);
    views::wait_state().level_scope = int16_t(level);
    views::wait_state().statement_scope = int16_t(statement);
    views::current_wait_level()->scope = int16_t(level);
  }
  // Popping gives the actions in the order they would run, so the front of the result is the first
  // one. It also empties the stack, which lets a loop compare each case on its own.
  std::vector<int> taken_actions() {
    std::vector<int> out;
    while (views::actions_pending()) out.push_back(views::image_pop_action());
    return out;
  }

  views::ImageRecord* im_ = nullptr;
};

TEST_F(ImageMouse, AClickOnARecordsFieldMakesItCurrent) {
  const int before = h_.beeps();
  click(screen_col(2, 1), screen_row(3));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  EXPECT_EQ(im_->current_record, 3);
  EXPECT_EQ(im_->current_column, 2);
  EXPECT_EQ(h_.beeps(), before);
  // The table follows the image: its cursor is on the record clicked.
  EXPECT_EQ(storage::open_table_entry(im_->table_slot)->record_number, 3);
}

TEST_F(ImageMouse, AClickInTheHeadingSelectsTheFirstShownRecordsFieldOfThatColumn) {
  // The start lies away from the expected record and column, so both must be moved by the click.
  im_->current_record = 5;
  im_->current_column = 1;
  views::update_image_view(0);
  click(screen_col(3), screen_row(0));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  EXPECT_EQ(im_->current_record, im_->first_shown);
  EXPECT_EQ(im_->current_column, 3);
}

TEST_F(ImageMouse, WhereThePointerFallsInAColumnDecidesTheResult) {
  const int last = int(im_->columns.size()) - 1;
  // first and last are both cells of the column, hence the + 1: a column from 10 to 17 spans 8
  // cells, and its edge is at offset 7.
  const int span = im_->columns[2].last - im_->columns[2].first + 1;
  struct Case {
    const char* name;
    int col;
    int want_column, want;
  };
  const Case cases[] = {
      {"first cell", screen_col(2), 2, views::kMouseLeftOfEdge},
      {"separator before the column belongs to it", screen_col(2, -2), 2, views::kMouseLeftOfEdge},
      {"the last cell is the edge", screen_col(2, span - 1), 2, views::kMouseOnEdge},
      {"past the last column", screen_col(last, im_->columns[size_t(last)].last - im_->columns[size_t(last)].first + 3),
       last, views::kMouseBeyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    press(c.col, screen_row(2));
    // An edge press drags until the release: give it one at the same cell.
    h_.mouse(platform::kMouseLeftRelease, c.col, screen_row(2));
    EXPECT_EQ(views::image_mouse_event(), c.want);
    // A press beyond the last column still selects that column; only the result tells the two
    // apart.
    EXPECT_EQ(im_->current_column, c.want_column);
    EXPECT_EQ(im_->current_record, 2);
    // Takes the release that a press off the edge leaves in the queue, so that the next case
    // fetches its own press.
    fetch();
  }
}

TEST_F(ImageMouse, ARowBelowTheLastRecordSelectsTheLastRecord) {
  // Scrolled down by two: the last rows show no record.
  im_->current_record = 5;
  im_->first_shown = 3;
  views::redraw_image(0);
  // Row 0 is the heading, so the last row, rows_shown - 1, would hold record first_shown +
  // rows_shown - 2. With first_shown 3 and 10 rows that is record 11. It must exceed the record
  // count, or the click would land on a real record.
  ASSERT_GT(im_->first_shown + im_->rows_shown - 2, views::image_record_count(0));
  click(screen_col(1), screen_row(im_->rows_shown - 1));
  (void)views::image_mouse_event();
  EXPECT_EQ(im_->current_record, views::image_record_count(0));
}

TEST_F(ImageMouse, ADoubleClickOnTheHeadingMovesTheColumnToTheEnd) {
  // The field number is noted before the click because it stays with the column when the column
  // changes its index. It counts from 1, hence the field - 1 when the name is looked up.
  const uint16_t field = im_->columns[2].field;
  const size_t n = im_->columns.size();
  double_click(screen_col(2, 1), screen_row(0));
  (void)views::image_mouse_event();
  EXPECT_EQ(im_->columns[n - 1].field, field);
  EXPECT_NE(im_->columns[2].field, field);
  // The heading shows the moved column's name last.
  const std::string name = storage::open_table_entry(im_->table_slot)->fields[size_t(field - 1)].name;
  const std::string head = inner_row(im_->window, im_->top_origin);
  EXPECT_GT(head.rfind(name), head.find(storage::open_table_entry(im_->table_slot)->fields[size_t(im_->columns[2].field - 1)].name));
}

TEST_F(ImageMouse, ADoubleClickOnAValueAsksForTheFieldView) {
  double_click(screen_col(2, 1), screen_row(2));
  // Without a WAIT the key comes back to the mode loop.
  EXPECT_EQ(views::image_mouse_event(), views::kFieldViewKey);
  EXPECT_EQ(im_->current_record, 2);
  // Under a WAIT it goes on the action stack.
  wait_scopes(views::kScopeWorkspace, views::kScopeNone);
  double_click(screen_col(3, 1), screen_row(2));
  (void)views::image_mouse_event();
  EXPECT_EQ(taken_actions(), std::vector<int>{views::kFieldViewKey});
}

TEST_F(ImageMouse, UnderARecordScopeWaitAnotherRecordBeepsAndAnotherFieldMoves) {
  im_->current_record = 2;
  im_->current_column = 1;
  views::update_image_view(0);
  wait_scopes(views::kScopeRecord, views::kScopeNone);
  const int before = h_.beeps();
  click(screen_col(2, 1), screen_row(4));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseRefused);
  EXPECT_EQ(h_.beeps(), before + 1);
  EXPECT_EQ(im_->current_record, 2);
  EXPECT_EQ(im_->current_column, 1);
  fetch();
  // Row 2 is the current record, so the record scope lets the click change the column without a
  // second beep.
  click(screen_col(3, 1), screen_row(2));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  EXPECT_EQ(h_.beeps(), before + 1);
  EXPECT_EQ(im_->current_record, 2);
  EXPECT_EQ(im_->current_column, 3);
}

TEST_F(ImageMouse, ScopesOfBothKindsLimitTheMoves) {
  struct Case {
    const char* name;
    int level, statement;
    int row, column;
    bool moves;
  };
  const Case cases[] = {
      {"field scope: not even another field", views::kScopeField, views::kScopeNone, 2, 3, false},
      {"a statement's field scope counts too", views::kScopeNone, views::kScopeField, 2, 3, false},
      {"field scope: the same field", views::kScopeField, views::kScopeNone, 2, 1, true},
      {"table scope: another record", views::kScopeTable, views::kScopeNone, 4, 1, true},
      {"a statement's record scope", views::kScopeNone, views::kScopeRecord, 4, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    im_->current_record = 2;
    im_->current_column = 1;
    // The scopes are set directly, without a pushed level, so each case simply replaces the scopes
    // of the one before.
    views::wait_state().level_scope = int16_t(c.level);
    views::wait_state().statement_scope = int16_t(c.statement);
    click(screen_col(c.column, 1), screen_row(c.row));
    const int r = views::image_mouse_event();
    // Here "moves" means not refused: a click on the field that is already current counts as
    // allowed though nothing changes.
    EXPECT_EQ(r == views::kMouseRefused, !c.moves);
    EXPECT_EQ(im_->current_record, c.moves ? c.row : 2);
    EXPECT_EQ(im_->current_column, c.moves ? c.column : 1);
    fetch();
  }
}

TEST_F(ImageMouse, DraggingAnEdgeToTheFirstCellLeavesAOneCellColumnAndShiftsTheLaterOnes) {
  const std::vector<views::ImageColumn> before = im_->columns;
  const int span = before[2].last - before[2].first + 1;
  // With only two cells the edge would be offset 1, the very cell the first move goes to, and that
  // move would drag nothing.
  ASSERT_GT(span, 2);
  press(screen_col(2, span - 1), screen_row(1));
  // Moves with the button held, past the first cell, then the release.
  h_.mouse(platform::kMouseMoved, screen_col(2, 1), screen_row(1));
  // Offset -1 lies left of the first cell; the column must stop at one cell and not shrink to
  // nothing.
  h_.mouse(platform::kMouseMoved, screen_col(2, -1), screen_row(1));
  h_.mouse(platform::kMouseLeftRelease, screen_col(2, -1), screen_row(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseOnEdge);
  EXPECT_EQ(im_->columns[2].first, before[2].first);
  EXPECT_EQ(im_->columns[2].last, before[2].first);
  EXPECT_EQ(im_->columns[2].value_width, 1);
  for (size_t i = 3; i < before.size(); ++i) {
    // A column cut from span cells to one gives up span - 1: from 8 cells to 1, all later columns
    // move 7 to the left.
    EXPECT_EQ(im_->columns[i].first, before[i].first - (span - 1)) << i;
    EXPECT_EQ(im_->columns[i].last, before[i].last - (span - 1)) << i;
  }
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(im_->columns[i].last, before[i].last) << i;
  // The heading is drawn again with the next column's separator moved up.
  const std::string head = inner_row(im_->window, im_->top_origin);
  // The place is asked after the drag, so it follows the moved column. 0xB3 is the vertical line
  // of code page 437; without the cast a signed char would hold it as a negative number and never
  // match.
  EXPECT_EQ(uint8_t(head[size_t(views::column_place(0, 3) - 3)]), 0xB3);
}

TEST_F(ImageMouse, AnEdgeWidensNoFurtherThanTheColumnsFullWidth) {
  views::ImageColumn& c = im_->columns[1];
  const int full = c.column_width;
  c.last = int16_t(c.first + 1);  // narrowed to two cells
  views::redraw_image_if_open(0);
  const int16_t next_first = im_->columns[2].first;
  // Offset 1 is the edge now that the column has two cells.
  press(screen_col(1, 1), screen_row(1));
  h_.mouse(platform::kMouseMoved, screen_col(1, full + 6), screen_row(1));
  h_.mouse(platform::kMouseLeftRelease, screen_col(1, full + 6), screen_row(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseOnEdge);
  EXPECT_EQ(im_->columns[1].last - im_->columns[1].first + 1, full);
  // The column grows from 2 cells to full, so the next one moves by full - 2: 8 cells for a full
  // width of 10.
  EXPECT_EQ(im_->columns[2].first, next_first + full - 2);
}

TEST_F(ImageMouse, ADragWhoseReleaseNeverComesEndsWithTheInput) {
  const int span = im_->columns[2].last - im_->columns[2].first + 1;
  press(screen_col(2, span - 1), screen_row(1));
  // No release is queued after this move. The drag must end when the events run out and keep the
  // last width: the pointer at offset span - 2 leaves span - 1 cells.
  h_.mouse(platform::kMouseMoved, screen_col(2, span - 2), screen_row(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseOnEdge);
  EXPECT_EQ(im_->columns[2].last - im_->columns[2].first + 1, span - 1);
}

TEST_F(ImageMouse, AClickUnderAWaitBecomesTheTriggersItCrosses) {
  im_->current_record = 2;
  im_->current_column = 1;
  wait_scopes(views::kScopeWorkspace, views::kScopeNone);
  struct Case {
    const char* name;
    int row, column;
    std::vector<int> want;
  };
  // Departures stand before the mouse action and arrivals after it, with the row's triggers inside
  // the field's. Going from record 2 to 4 crosses both; going to column 3 of record 2 crosses only
  // the field.
  const Case cases[] = {
      {"another record", 4, 2,
       {views::kTrigDepartField, views::kTrigDepartRow, views::kActPostIfChanged, views::kActMouse,
        views::kTrigArriveRow, views::kTrigArriveField}},
      {"another field", 2, 3, {views::kTrigDepartField, views::kActMouse, views::kTrigArriveField}},
      {"the same field", 2, 1, {views::kActMouse}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click(screen_col(c.column, 1), screen_row(c.row));
    views::image_click_actions();
    EXPECT_EQ(taken_actions(), c.want);
    // Nothing moved yet: action 354 makes the move.
    EXPECT_EQ(im_->current_record, 2);
    fetch();
  }
  // In field view the click is on another record and column, yet the only trigger is the end of
  // the field view, with no departures or arrivals.
  views::views_state().editor.field_view = 1;
  click(screen_col(3, 1), screen_row(4));
  views::image_click_actions();
  EXPECT_EQ(taken_actions(), (std::vector<int>{views::kTrigEndFieldView, views::kActMouse}));
}

TEST_F(ImageMouse, ADoubleClickUnderAWaitCarriesTheDoubleClickAction) {
  im_->current_record = 2;
  im_->current_column = 1;
  wait_scopes(views::kScopeWorkspace, views::kScopeNone);
  double_click(screen_col(3, 1), screen_row(2));
  views::image_click_actions();
  // The double click action takes the place of the plain mouse action; the triggers around it are
  // those of a single click on another field.
  EXPECT_EQ(taken_actions(), (std::vector<int>{views::kTrigDepartField, views::kActDoubleClick, views::kTrigArriveField}));
}

// Through the product's wiring: a press under a WAIT reaches the click
// translation from the key translation of the image actions.
TEST_F(ImageMouse, TheImageActionsTranslateAPressThroughTheWiring) {
  im_->current_record = 2;
  im_->current_column = 1;
  wait_scopes(views::kScopeWorkspace, views::kScopeNone);
  click(screen_col(1, 1), screen_row(3));
  views::image_key_to_actions(-1);
  const std::vector<int> got = taken_actions();
  // This has to stop the test, since front() on an empty vector is undefined.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), views::kTrigDepartField);
  EXPECT_NE(std::find(got.begin(), got.end(), views::kActMouse), got.end());
}

}  // namespace
