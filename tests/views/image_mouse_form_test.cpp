// tests/views/image_mouse_form_test.cpp: the pointer and the highlights in a
// form with a multi-record region, on the headless desktop with the form
// view and the product's wiring: the current record's slot and the current
// field highlighted, a click on another slot's field moving both, the
// highlight's old place given back the page's attributes, and the WAIT
// scopes over forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/mouse.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/window_readers.h"
#include "tests/support/form_writer.h"
#include "tests/views/table_view_support.h"
#include "ui/events.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_mouse.h"
#include "views/image_windows.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

constexpr uint8_t kTextAttr = 0x1F, kPlaceAttr = 0x30, kRecordAttr = 0x4E, kFieldAttr = 0x2F;
// The region: three slots of one row each from page row 5; the fields of a
// slot at columns 2-11 (Name) and 15-20 (N).
constexpr int kRegionRow = 5, kRegionFirstCol = 0, kRegionLastCol = 40;
constexpr int kNameFirst = 2, kNameLast = 11, kNFirst = 15, kNLast = 20;

class FormMouse : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    const int16_t t = views_test::make_table(db("SLOTS.DB"), {{{1, 10, "Name"}, {6, 8, "N"}}, 0}, 5,
                                             [](int i, uint8_t* r) {
                                               std::memcpy(r, "name", 4);
                                               r[4] = char('1' + i);
                                               storage::store_double(i == 1 ? -7 : i + 1, r + 10);
                                             });
    test_support::FormSpec s;
    s.stamp = storage::hdr_u32(storage::open_table_entry(t)->header.data(), 96);
    s.region_slots = 3;
    s.region[0] = kRegionRow, s.region[1] = kRegionFirstCol, s.region[2] = kRegionRow, s.region[3] = kRegionLastCol;
    test_support::FormPageSpec p;
    p.data = {test_support::place(kRegionRow, kNameFirst, kNameLast, 0), test_support::place(kRegionRow, kNFirst, kNLast, 1)};
    for (test_support::FormPlaceSpec& d : p.data) d.colour = kPlaceAttr;
    p.text = {"", " Slots of a region"};
    s.pages = {p};
    ASSERT_TRUE(test_support::write_bytes(db("SLOTS.F"), test_support::write_form(s).bytes));
    (void)storage::release_table(t);
    ASSERT_EQ(views::add_table_image(db("SLOTS.DB")), views::kAddDone);
    im_ = &views::views_state().images[0];
    views::set_image_highlights(0, kRecordAttr, kFieldAttr);
    ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
    ASSERT_EQ(views::views_state().form_view_flag, 1);
    f_ = static_cast<views::FormInstance*>(im_->form);
    ASSERT_NE(f_, nullptr);
    ASSERT_EQ(f_->first_shown, 1);
  }
  // Screen cells of a page cell.
  int x(int page_col) const { return sys::window_inner_col(f_->window) + page_col - f_->horizontal_scroll; }
  int y(int page_row) const {
    return sys::window_inner_row(f_->window) + page_row - f_->vertical_scroll + f_->top_margin;
  }
  int slot_y(int k) const { return y(kRegionRow + k); }
  void click(int col, int row) {
    h_.mouse(platform::kMouseLeftPress, col, row);
    (void)ui::next_event();
    ASSERT_EQ(sys::keyboard_state().current.kind, sys::kEventMouse);
    h_.mouse(platform::kMouseLeftRelease, col, row);
  }

  views::ImageRecord* im_ = nullptr;
  views::FormInstance* f_ = nullptr;
};

TEST_F(FormMouse, TheCurrentSlotAndFieldAreHighlightedAndGiveBackThePageWhenLeft) {
  views::refresh_current_highlight(views::kForgetHighlight);
  ASSERT_EQ(f_->current_record, 1);
  // Slot 0: its row over the region's columns, the field over its place.
  EXPECT_EQ(h_.attr_at(x(kRegionFirstCol), slot_y(0)), kRecordAttr);
  EXPECT_EQ(h_.attr_at(x(kRegionLastCol), slot_y(0)), kRecordAttr);
  EXPECT_EQ(h_.attr_at(x(kRegionLastCol + 1), slot_y(0)), kTextAttr);
  for (int c = kNameFirst; c <= kNameLast; ++c) EXPECT_EQ(h_.attr_at(x(c), slot_y(0)), kFieldAttr) << c;
  EXPECT_EQ(h_.attr_at(x(kNFirst), slot_y(0)), kRecordAttr);
  EXPECT_EQ(h_.attr_at(x(kNameFirst), slot_y(1)), kPlaceAttr);
  // A click on slot 2's N field moves record and field, and the slot 0
  // cells get the page's own attributes again: the text's, the places'.
  click(x(kNFirst + 1), slot_y(2));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  EXPECT_EQ(f_->current_record, 3);
  EXPECT_EQ(f_->current_field, 2);
  EXPECT_EQ(h_.attr_at(x(kRegionFirstCol), slot_y(0)), kTextAttr);
  EXPECT_EQ(h_.attr_at(x(kNameFirst), slot_y(0)), kPlaceAttr);
  EXPECT_EQ(h_.attr_at(x(kNFirst), slot_y(0)), kPlaceAttr);
  EXPECT_EQ(h_.attr_at(x(kRegionFirstCol), slot_y(2)), kRecordAttr);
  for (int c = kNFirst; c <= kNLast; ++c) EXPECT_EQ(h_.attr_at(x(c), slot_y(2)), kFieldAttr) << c;
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormMouse, ANegativeNumberKeepsItsAttributeUnderTheHighlights) {
  const uint8_t negative = uint8_t((kPlaceAttr & 0xF0) | 0x04);
  ASSERT_EQ(h_.attr_at(x(kNLast - 1), slot_y(1)), negative);  // record 2's N is -7
  click(x(kNFirst), slot_y(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  ASSERT_EQ(f_->current_record, 2);
  ASSERT_EQ(f_->current_field, 2);
  EXPECT_EQ(h_.attr_at(x(kNLast - 1), slot_y(1)), negative);
  EXPECT_EQ(h_.attr_at(x(kNameFirst), slot_y(1)), kRecordAttr);
  (void)ui::next_event();
  click(x(kNameFirst), slot_y(0));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  EXPECT_EQ(h_.attr_at(x(kNLast - 1), slot_y(1)), negative);
  EXPECT_EQ(h_.attr_at(x(kNameFirst), slot_y(1)), kPlaceAttr);
  EXPECT_EQ(h_.attr_at(x(kRegionFirstCol), slot_y(1)), kTextAttr);
  // The table's cursor is on the current record after the values were read.
  EXPECT_EQ(storage::open_table_entry(f_->table)->record_number, 1);
}

TEST_F(FormMouse, APointerOffTheFieldsLeavesTheRecordAndSaysTheFormWasActive) {
  const int before = f_->current_record;
  click(x(30), y(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseBeyond);
  EXPECT_EQ(f_->current_record, before);
}

TEST_F(FormMouse, ABlankMasterRecordInsertedByAClickIsCountedInItsGroup) {
  // A master standing on no record, as an emptied table leaves it.
  auto no_record = [&] {
    f_->current_record = 0;
    f_->group_first = 0;
    f_->group_count = 0;
  };
  no_record();
  views::views_state().edit_session = true;
  click(x(30), y(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseBeyond);
  EXPECT_EQ(f_->group_count, 1);
  EXPECT_EQ(f_->group_first, 1);
  // A refused insertion counts nothing and moves nothing.
  views::ImageWindowHooks& hooks = views::image_window_hooks();
  int (*const product)(int) = hooks.coedit_insert_blank_record;
  hooks.coedit_insert_blank_record = [](int) { return int('d'); };
  no_record();
  (void)ui::next_event();
  click(x(30), y(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseRefused);
  hooks.coedit_insert_blank_record = product;
  EXPECT_EQ(f_->group_count, 0);
  EXPECT_EQ(f_->group_first, 0);
  // Outside an edit session no record is inserted.
  views::views_state().edit_session = false;
  (void)ui::next_event();
  click(x(30), y(1));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseBeyond);
  EXPECT_EQ(f_->group_count, 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormMouse, ARecordScopeWaitRefusesAnotherSlotButNotAnotherField) {
  ASSERT_EQ(views::push_wait_level(), 0);
  views::wait_state().level_scope = views::kScopeRecord;
  const int beeps = h_.beeps();
  click(x(kNameFirst), slot_y(1));
  (void)views::image_mouse_event();
  EXPECT_EQ(h_.beeps(), beeps + 1);
  EXPECT_EQ(f_->current_record, 1);
  (void)ui::next_event();
  click(x(kNFirst), slot_y(0));
  EXPECT_EQ(views::image_mouse_event(), views::kMouseLeftOfEdge);
  EXPECT_EQ(f_->current_record, 1);
  EXPECT_EQ(f_->current_field, 2);
  EXPECT_EQ(h_.beeps(), beeps + 1);
}

TEST_F(FormMouse, AClickUnderAWaitOnAnotherSlotCarriesTheRowTriggers) {
  ASSERT_EQ(views::push_wait_level(), 0);
  views::wait_state().level_scope = views::kScopeWorkspace;
  click(x(kNameFirst), slot_y(1));
  views::image_click_actions();
  std::vector<int> got;
  while (views::actions_pending()) got.push_back(views::image_pop_action());
  EXPECT_EQ(got, (std::vector<int>{views::kTrigDepartField, views::kTrigDepartRow, views::kActPostIfChanged,
                                   views::kActMouse, views::kTrigArriveRow, views::kTrigArriveField}));
  EXPECT_EQ(f_->current_record, 1);
}

TEST_F(FormMouse, TheScrollBarsMoveThePageAndTheHighlightWithIt) {
  views::refresh_current_highlight(views::kForgetHighlight);
  const int row_before = slot_y(0);
  const int16_t cursor_before = im_->cursor_row;
  views::scroll_image_rows(f_->window, 2);
  EXPECT_EQ(f_->vertical_scroll, 2);
  EXPECT_EQ(im_->cursor_row, cursor_before - 2);
  EXPECT_EQ(slot_y(0), row_before - 2);
  EXPECT_EQ(h_.attr_at(x(kRegionFirstCol), slot_y(0)), kRecordAttr);
  EXPECT_EQ(h_.attr_at(x(kNameFirst), slot_y(0)), kFieldAttr);
  EXPECT_EQ(h_.attr_at(x(kRegionFirstCol), row_before), kTextAttr);
  views::scroll_image_columns(f_->window, 1);
  EXPECT_EQ(f_->horizontal_scroll, 1);
  EXPECT_EQ(h_.attr_at(x(kNameFirst), slot_y(0)), kFieldAttr);
}

}  // namespace
