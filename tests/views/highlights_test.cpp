// tests/views/highlights_test.cpp: the current record's and current field's
// highlights of a table view on the headless screen: where they are drawn,
// how wide, what erasing gives back (the row attribute, the grid, a negative
// number's attribute), Edit's wider field, and the rules that draw nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/demo_tables.h"
#include "storage/stored_value.h"
#include "system/system_state.h"
#include "system/window_readers.h"
#include "tests/views/table_view_support.h"
#include "views/highlights.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

constexpr uint8_t kRecordAttr = 0x4E, kFieldAttr = 0x2F;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

class Highlights : public views_test::TableViewDesk {
 protected:
  // A table with a negative number in record 2's third field.
  void SetUp() override {
    TableViewDesk::SetUp();
    (void)views_test::make_table(db("SIGNS.DB"), {{{1, 6, "Name"}, {3, 2, "Count"}, {6, 8, "Amount"}}, 0}, 4,
                                 [](int i, uint8_t* r) {
                                   std::memcpy(r, "row", 3);
                                   r[3] = char('1' + i);
                                   storage::store_short(int16_t(10 + i), r + 6);
                                   storage::store_double(i == 1 ? -25.5 : 3.0 * i, r + 8);
                                 });
    ASSERT_EQ(views::add_table_image(db("SIGNS.DB")), views::kAddDone);
    im_ = &image(0);
    views::set_image_highlights(0, kRecordAttr, kFieldAttr);
    ASSERT_EQ(im_->record_highlight, kRecordAttr);
    look_ = views::table_view_look(0);
  }
  int x0() const { return sys::window_inner_col(im_->window); }
  int y_of(int32_t record) const {
    return sys::window_inner_row(im_->window) + im_->top_origin + int(record - im_->first_shown) + 1;
  }
  int field_x(int column) const { return x0() + views::column_place(0, column); }
  int span(int column) const { return im_->columns[size_t(column)].last - im_->columns[size_t(column)].first + 1; }
  void move_to(int32_t record, int column) {
    im_->current_record = record;
    im_->current_column = int16_t(column);
    views::update_image_view(0);
  }

  views::ImageRecord* im_ = nullptr;
  views::TableViewLook look_;
};

TEST_F(Highlights, TheRecordRowAndTheFieldsCellsTakeTheHighlightAttributes) {
  move_to(3, 2);
  views::show_current_highlight(views::kCurrentImage);
  const int y = y_of(3);
  // The row from the image's origin over the visible columns; the field
  // over its column's cells, not beyond.
  EXPECT_EQ(h_.attr_at(x0() + im_->left_origin, y), kRecordAttr);
  EXPECT_EQ(h_.attr_at(field_x(1), y), kRecordAttr);
  EXPECT_EQ(h_.attr_at(field_x(2) - 1, y), kRecordAttr);
  for (int i = 0; i < span(2); ++i) EXPECT_EQ(h_.attr_at(field_x(2) + i, y), kFieldAttr) << i;
  EXPECT_EQ(h_.attr_at(field_x(2) + span(2), y), kRecordAttr);
  // The rows above and below keep the table view's attribute.
  EXPECT_EQ(h_.attr_at(field_x(2), y - 1), look_.rows);
  EXPECT_EQ(h_.attr_at(field_x(2), y + 1), look_.rows);
  EXPECT_EQ(im_->highlight_record, 3);
  EXPECT_EQ(im_->highlight_column, 2);
}

TEST_F(Highlights, TheRecordHighlightIsAsWideAsTheVisibleColumns) {
  move_to(1, 1);
  views::show_current_highlight(views::kCurrentImage);
  const int last = int(im_->columns.size()) - 1;
  const int end = views::column_place(0, last) + span(last) + 2;  // past the closing separator
  const int y = y_of(1);
  EXPECT_EQ(h_.attr_at(x0() + end - 1, y), kRecordAttr);
  ASSERT_LT(end, im_->width);
  EXPECT_NE(h_.attr_at(x0() + end, y), kRecordAttr);
}

TEST_F(Highlights, MovingErasesTheOldPlaceWithTheViewsOwnAttributes) {
  move_to(2, 3);  // the negative amount
  views::show_current_highlight(views::kCurrentImage);
  ASSERT_EQ(h_.attr_at(field_x(3), y_of(2)), kFieldAttr);
  move_to(4, 1);
  views::refresh_current_highlight(views::kCurrentImage);
  const int y = y_of(2);
  EXPECT_EQ(h_.attr_at(field_x(1), y), look_.rows);
  EXPECT_EQ(h_.attr_at(field_x(2) - 3, y), look_.grid);
  // The negative number gets its own attribute back, not the row's.
  EXPECT_EQ(h_.attr_at(field_x(3), y), look_.negative);
  EXPECT_EQ(h_.attr_at(field_x(1), y_of(4)), kFieldAttr);
  EXPECT_EQ(h_.attr_at(field_x(2), y_of(4)), kRecordAttr);
  // The table's cursor stays on the current record after the erase read record 2.
  EXPECT_EQ(storage::open_table_entry(im_->table_slot)->record_number, 4);
}

TEST_F(Highlights, NothingIsDrawnAgainWhenThePlaceDidNotChange) {
  move_to(2, 1);
  views::show_current_highlight(views::kCurrentImage);
  // Drawn over by the view: a second show at the same place leaves it.
  views::redraw_image(0);
  views::show_current_highlight(views::kCurrentImage);
  EXPECT_EQ(h_.attr_at(field_x(1), y_of(2)), look_.rows);
  // Forgetting the place draws it again.
  views::refresh_current_highlight(views::kForgetHighlight);
  EXPECT_EQ(h_.attr_at(field_x(1), y_of(2)), kFieldAttr);
}

TEST_F(Highlights, InEditTheFieldIsOneCellWiderExceptOnTheRecordNumber) {
  struct Case {
    const char* name;
    int mode;
    int column;
    uint8_t record_state;
    int extra;
  };
  const Case cases[] = {
      {"Main", views::kMainModeNumber, 2, 0, 0},
      {"Edit", views::kEditModeNumber, 2, 0, 1},
      {"CoEdit, record state 1", views::kCoEditModeNumber, 2, 1, 0},
      {"CoEdit, another state", views::kCoEditModeNumber, 2, 3, 1},
      {"Edit on the record number", views::kEditModeNumber, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views::refresh_current_highlight(views::kCurrentImage);  // erased at the last place
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    im_->record_state = c.record_state;
    im_->highlight_record = 0;
    move_to(3, c.column);
    views::draw_record_highlight(0);
    const int w = span(c.column) + c.extra;
    EXPECT_EQ(h_.attr_at(field_x(c.column) + w - 1, y_of(3)), kFieldAttr);
    EXPECT_NE(h_.attr_at(field_x(c.column) + w, y_of(3)), kFieldAttr);
    views::erase_record_highlight(0);
  }
}

TEST_F(Highlights, WithoutAttributesOrACurrentImageNothingIsDrawn) {
  views::set_image_highlights(0, 0, 0);
  move_to(2, 1);
  views::show_current_highlight(views::kCurrentImage);
  EXPECT_EQ(h_.attr_at(field_x(1), y_of(2)), look_.rows);
  // Only the field highlight.
  views::set_image_highlights(0, 0, kFieldAttr);
  views::show_current_highlight(views::kCurrentImage);
  EXPECT_EQ(h_.attr_at(field_x(1), y_of(2)), kFieldAttr);
  EXPECT_EQ(h_.attr_at(field_x(2), y_of(2)), look_.rows);
  views::hide_current_highlight(views::kCurrentImage);
  EXPECT_EQ(h_.attr_at(field_x(1), y_of(2)), look_.rows);
  // No current image: nothing, and no fault.
  views::views_state().current_image_index = -1;
  views::show_current_highlight(views::kCurrentImage);
  views::hide_current_highlight(0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
