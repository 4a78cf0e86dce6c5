// tests/views/table_view_test.cpp: tables shown on the headless desktop as
// table views: the layout, the heading and rows as drawn, scrolling through
// large tables, several images, the table's cursor after drawing, and the
// window fit.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/share/share_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "system/view_hooks.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/views/table_view_support.h"
#include "ui/desktop_loop.h"
#include "views/field_editor.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/view_startup.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace {

using views_test::TableViewDesk;
using views_test::inner_row;
using views_test::make_table;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

TEST_F(TableViewDesk, DemoOrdersTableIsDrawnWithHeadingRowsAndPosition) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  const views::ImageRecord& im = image(0);
  EXPECT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(views::views_state().current_image_index, 0);
  EXPECT_EQ(im.first_shown, 1);
  EXPECT_EQ(im.current_record, 1);
  ASSERT_EQ(im.columns.size(), 6u);
  const std::string head = inner_row(im.window, 0);
  EXPECT_EQ(head.substr(0, 7), "ORDERS ");  // the name in last - first + 2 cells
  EXPECT_EQ(uint8_t(head[7]), 0xB3);
  EXPECT_NE(head.find("Cust No"), std::string::npos);
  EXPECT_NE(head.find("Price"), std::string::npos);
  const std::string row1 = inner_row(im.window, 1);
  EXPECT_EQ(row1.substr(0, 7), "     1 ");
  EXPECT_NE(row1.find("C101"), std::string::npos);
  EXPECT_NE(row1.find("Rope, 20 m"), std::string::npos);
  EXPECT_NE(row1.find("18.50"), std::string::npos);
  EXPECT_EQ(uint8_t(row1[7]), 0xB3);  // the separator before the first field
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/orders_table_view.txt");
  // The record position in the window's status area.
  EXPECT_NE(h_.find_text("1 of 8").row, -1);
  // The table's cursor is back on the current record after the rows were drawn.
  EXPECT_EQ(storage::open_table_entry(im.table_slot)->record_number, 1);
}

TEST_F(TableViewDesk, EveryFieldTypeIsFormattedInItsColumn) {
  const int16_t t = make_table(db("KINDS.DB"),
                               {{{1, 12, "Name"}, {2, 4, "Born"}, {3, 2, "Count"}, {5, 8, "Balance"},
                                 {6, 8, "Ratio"}, {12, 14, "Note"}},
                                0},
                               3, [](int i, uint8_t* r) {
                                 std::memcpy(r, i == 0 ? "Alpha" : "A name too long", i == 0 ? 5 : 12);
                                 storage::store_long(730000 + i, r + 12);
                                 storage::store_short(int16_t(i == 1 ? -42 : 7 * i), r + 16);
                                 storage::store_double(i == 2 ? -1234.5 : 1234.5, r + 18);
                                 storage::store_double(0.25 * i, r + 26);
                                 std::memcpy(r + 34, "memo", 4);
                               });
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("KINDS.DB")), views::kAddDone);
  const views::ImageRecord& im = image(0);
  struct Want { int column; int32_t record; const char* text; views::FieldDisplayState state; };
  const Want wants[] = {
      {1, 1, "Alpha", views::kShowFits},
      {1, 2, "A name t", views::kShowCut},
      {3, 2, "   -42", views::kShowMinus},
      {3, 3, "    14", views::kShowFits},
      {4, 1, "     1,234.50  ", views::kShowFits},  // room kept for the closing parenthesis
      {4, 3, "    (1,234.50) ", views::kShowSigned},
      {6, 1, "memo", views::kShowFits},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(std::to_string(w.column) + "/" + std::to_string(w.record));
    ASSERT_EQ(storage::goto_record_number(im.table_slot, w.record), 0);
    std::string text;
    uint8_t attr = 0;
    const int width = w.column == 1 ? 8 : im.columns[size_t(w.column)].value_width;
    EXPECT_EQ(views::format_image_field(0, w.column, width, &text, &attr), w.state);
    EXPECT_EQ(text, w.text);
  }
  // The record-number column shows the cursor's record number.
  ASSERT_EQ(storage::goto_record_number(im.table_slot, 2), 0);
  std::string text;
  uint8_t attr = 0;
  EXPECT_EQ(views::format_image_field(0, 0, 6, &text, &attr), views::kShowFits);
  EXPECT_EQ(text, "2");
  // A column past the last is a consistency failure, not a read past the array.
  EXPECT_EQ(views::format_image_field(0, 7, 6, &text, &attr), views::kShowFits);
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{5106});
}

// The international number format setting turns the punctuation of the
// currency and number columns round, as the table view draws them.
TEST_F(TableViewDesk, InternationalPunctuationReachesTheNumberColumns) {
  (void)storage::release_table(make_table(db("INTL.DB"), {{{5, 8, "Balance"}, {6, 8, "Ratio"}}, 0}, 1,
                                          [](int, uint8_t* r) {
                                            storage::store_double(-1234567.5, r);
                                            storage::store_double(2.25, r + 8);
                                          }));
  vm::vm_state().format.number_format_setting = 1;
  ASSERT_EQ(views::add_table_image(db("INTL.DB")), views::kAddDone);
  const std::string row = inner_row(image(0).window, 1);
  vm::vm_state().format.number_format_setting = 0;
  EXPECT_NE(row.find("(1.234.567,50)"), std::string::npos) << row;
  EXPECT_NE(row.find("2,25"), std::string::npos) << row;
}

TEST_F(TableViewDesk, DefaultLayoutFollowsTheFieldTypes) {
  const int16_t t = make_table(db("KINDS.DB"),
                               {{{1, 30, "Name"}, {2, 4, "Born"}, {3, 2, "A very long short name"}, {5, 8, "Balance"},
                                 {6, 8, "Ratio"}, {12, 40, "Note"}},
                                0},
                               0, nullptr);
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("KINDS.DB")), views::kAddDone);
  const views::ImageRecord& im = image(0);
  struct Col { int16_t first, last; uint16_t field; uint8_t align, width, value, format, decimals; };
  const Col want[] = {
      {0, 5, 7, 1, 11, 6, 0, 0},       // "KINDS": 5 characters
      {10, 39, 1, 0, 30, 30, 0, 0},    // A30
      {44, 54, 2, 0, 11, 11, 0, 0},    // date, the default date style
      {59, 77, 3, 1, 19, 6, 0, 0},     // short: the name (22 - 3) is wider
      {82, 96, 4, 1, 23, 15, 2, 2},    // currency
      {101, 112, 5, 1, 23, 12, 0, 2},  // number
      {117, 146, 6, 0, 30, 30, 0, 0},  // memo: 40 - 10
  };
  ASSERT_EQ(im.columns.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const views::ImageColumn& c = im.columns[i];
    EXPECT_EQ(c.first, want[i].first);
    EXPECT_EQ(c.last, want[i].last);
    EXPECT_EQ(c.field, want[i].field);
    EXPECT_EQ(c.alignment, want[i].align);
    EXPECT_EQ(c.column_width, want[i].width);
    EXPECT_EQ(c.value_width, want[i].value);
    EXPECT_EQ(c.format_code, want[i].format);
    EXPECT_EQ(c.decimals, want[i].decimals);
  }
}

// The DD-Mon-YY style takes its month names from the built resource file's
// short names: 5 March 1993 is " 5-Mar-93", never " 5-March-93".
TEST_F(TableViewDesk, ADateColumnInTheShortMonthStyleShowsTheShortName) {
  constexpr int32_t kMarch5th1993 = 727627, kSeptember12th2005 = 732201;
  const int16_t t = make_table(db("DAYS.DB"), {{{2, 4, "Day"}}, 0}, 2, [](int i, uint8_t* r) {
    storage::store_long(i == 0 ? kMarch5th1993 : kSeptember12th2005, r);
  });
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("DAYS.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  im.columns[1].format_code = 1;  // the second of the date styles: DD-Mon-YY
  const char* const want[] = {" 5-Mar-93", "12-Sep-2005"};
  for (int32_t record = 1; record <= 2; ++record) {
    SCOPED_TRACE(record);
    ASSERT_EQ(storage::goto_record_number(im.table_slot, record), 0);
    std::string text;
    uint8_t attr = 0;
    EXPECT_EQ(views::format_image_field(0, 1, im.columns[1].value_width, &text, &attr), views::kShowFits);
    EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), want[record - 1]);
  }
  views::update_image_view(0);
  views::redraw_image_if_open(0);
  EXPECT_TRUE(h_.find_text(" 5-Mar-93").found()) << h_.snapshot();
}

TEST(RecordNumberColumn, LastOffsetByTheShownNamesLength) {
  const int want[][2] = {{0, 5}, {2, 5}, {3, 5}, {7, 5}, {8, 6}, {9, 5}, {11, 5}, {12, 6}, {20, 14}};
  for (const auto& w : want) EXPECT_EQ(views::record_number_last(w[0]), w[1]) << w[0];
}

TEST_F(TableViewDesk, MovingToTheEndAndBackOfALargeTableShowsAPageAtATime) {
  const int16_t t = make_table(db("BIG.DB"), {{{1, 8, "Code"}, {3, 2, "Seq"}}, 0}, 10000, [](int i, uint8_t* r) {
    const std::string code = "R" + std::to_string(i + 1);
    std::memcpy(r, code.data(), code.size());
    storage::store_short(int16_t(i % 30000), r + 8);
  });
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("BIG.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  const int rows = im.rows_shown;
  ASSERT_GT(rows, 3);
  // End: the last record on the bottom row.
  im.current_record = 10000;
  views::update_image_view(0);
  EXPECT_EQ(im.first_shown, 10000 - rows + 2);
  const std::string bottom = inner_row(im.window, rows - 1);
  EXPECT_EQ(bottom.substr(0, 6), " 10000");
  EXPECT_NE(bottom.find("R10000"), std::string::npos);
  EXPECT_NE(inner_row(im.window, 1).find("R" + std::to_string(10000 - rows + 2)), std::string::npos);
  EXPECT_EQ(storage::open_table_entry(im.table_slot)->record_number, 10000);
  EXPECT_NE(h_.find_text("10000 of 10000").row, -1);
  // Home: back to the top.
  im.current_record = 1;
  views::update_image_view(0);
  EXPECT_EQ(im.first_shown, 1);
  EXPECT_NE(inner_row(im.window, 1).find("R1 "), std::string::npos);
  EXPECT_EQ(storage::open_table_entry(im.table_slot)->record_number, 1);
  // One record past the bottom row scrolls by one.
  im.current_record = rows - 1;
  views::update_image_view(0);
  EXPECT_EQ(im.first_shown, 1);
  im.current_record = rows;
  views::update_image_view(0);
  EXPECT_EQ(im.first_shown, 2);
  EXPECT_NE(inner_row(im.window, rows - 1).find("R" + std::to_string(rows) + " "), std::string::npos);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(TableViewDesk, DrawingLeavesTheTablesCursorOnTheCurrentRecord) {
  const int16_t t = make_table(db("SMALL.DB"), {{{1, 8, "Code"}}, 0}, 40, [](int i, uint8_t* r) {
    const std::string code = "C" + std::to_string(i + 1);
    std::memcpy(r, code.data(), code.size());
  });
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("SMALL.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  im.current_record = 5;
  views::update_image_view(0);
  views::redraw_image_if_open(0);
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  EXPECT_EQ(e->record_number, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage::refresh_record_pointer(im.table_slot)), 2), "C5");
  // The image's record buffer holds the current record too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.record_buffer.data()), 2), "C5");
}

TEST_F(TableViewDesk, TwoImagesStandOnTheDesktopAndTheLaterIsCurrent) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("CUSTOMER.DB")), views::kAddDone);
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  EXPECT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(views::views_state().current_image_index, 1);
  EXPECT_NE(image(0).window, image(1).window);
  EXPECT_NE(image(0).table_slot, image(1).table_slot);
  EXPECT_EQ(inner_row(image(0).window, 0).substr(0, 8), "CUSTOMER");
  EXPECT_EQ(inner_row(image(1).window, 0).substr(0, 6), "ORDERS");
  // Both are on the screen: the later one on top.
  EXPECT_TRUE(h_.find_text("ORDERS").found());
  EXPECT_TRUE(h_.find_text("Orders").found());  // its window title
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/two_images.txt");
}

TEST_F(TableViewDesk, AFullImageArrayRefusesAndChangesNothing) {
  sys::set_param_word(views::kParamImageCount, 1);
  views::init_view_arrays();
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("CUSTOMER.DB")), views::kAddDone);
  const int16_t window = image(0).window;
  EXPECT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddNoSlot);
  EXPECT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(views::views_state().current_image_index, 0);
  EXPECT_EQ(image(0).window, window);
  EXPECT_EQ(storage::find_open_table(db("ORDERS.DB")), -1);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), "Insufficient resources to add image to the desktop");
}

TEST_F(TableViewDesk, AMissingTableIsPassedOnAndAddsNothing) {
  EXPECT_EQ(views::add_table_image(db("NOSUCH.DB")), storage::kOpenMissingOrInvalid);
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(views::views_state().current_image_index, -1);
}

TEST_F(TableViewDesk, AnEmptyTableShowsNoRecordAndSaysSo) {
  const int16_t t = make_table(db("EMPTY.DB"), {{{1, 8, "Code"}}, 0}, 0, nullptr);
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("EMPTY.DB")), views::kAddDone);
  EXPECT_EQ(image(0).first_shown, 0);
  EXPECT_EQ(image(0).current_record, 0);
  EXPECT_TRUE(h_.find_text("Table is empty").found());
}

TEST_F(TableViewDesk, InCompatibleModeTheWindowFitsTheRecordCount) {
  ASSERT_EQ(ui::desktop_loop().ui_mode, ui::kUiCompatible);
  struct Case { int records; int height; };
  const Case cases[] = {{0, 5}, {1, 5}, {2, 5}, {10, 13}, {17, 20}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    const std::string name = db("FIT" + std::to_string(k++) + ".DB");
    (void)storage::release_table(make_table(name, {{{1, 4, "Code"}}, 0}, c.records, [](int, uint8_t* r) { r[0] = 'x'; }));
    ASSERT_EQ(views::add_table_image(name), views::kAddDone);
    const views::ImageRecord& im = image(views::views_state().current_image_index);
    const sys::WindowDescriptor* d = sys::window_descriptor(im.window);
    EXPECT_EQ(d->a.width, 80);
    EXPECT_EQ(d->a.height, c.height);
    EXPECT_EQ(im.rows_shown, d->inner_height);
    EXPECT_EQ(im.width, d->inner_width);
  }
  // 19 records and more ask for the whole screen; the window takes what the
  // desktop gives it.
  (void)storage::release_table(make_table(db("TALL.DB"), {{{1, 4, "Code"}}, 0}, 19, [](int, uint8_t* r) { r[0] = 'x'; }));
  ASSERT_EQ(views::add_table_image(db("TALL.DB")), views::kAddDone);
  const sys::WindowDescriptor* d = sys::window_descriptor(image(views::views_state().current_image_index).window);
  EXPECT_GT(d->a.height, 20);
}

TEST_F(TableViewDesk, AWideCurrentValueIsNarrowedAndLaterColumnsFollow) {
  (void)storage::release_table(make_table(db("WIDE.DB"), {{{1, 8, "Code"}, {1, 90, "Text"}, {1, 4, "Tail"}}, 0}, 2,
                                          [](int, uint8_t* r) { std::memset(r + 8, 'w', 90); }));
  ASSERT_EQ(views::add_table_image(db("WIDE.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  // A kept layout may give a column more than the window holds.
  views::ImageColumn& text = im.columns[2];
  const int grow = 90 - (text.last - text.first + 1);
  text.last = int16_t(text.last + grow);
  text.value_width = text.column_width = 90;
  im.columns[3].first = int16_t(im.columns[3].first + grow);
  im.columns[3].last = int16_t(im.columns[3].last + grow);
  const views::ImageColumn before = im.columns[2], tail = im.columns[3];
  im.current_column = 2;
  views::update_image_view(0);
  EXPECT_EQ(im.first_column, 2);
  const int jut = before.last - im.columns[2].last;
  EXPECT_GT(jut, 0);
  EXPECT_EQ(im.columns[3].first, tail.first - jut);
  EXPECT_EQ(im.columns[3].last, tail.last - jut);
  // The value now ends inside the window.
  EXPECT_LE(views::column_place(0, 2) + im.columns[2].value_width, im.width - 1);
}

}  // namespace

namespace {

TEST_F(TableViewDesk, InAnEditSessionANegativeValueThatOverflowsIsMarkedAndHidingTheMarkerRestoresIt) {
  (void)storage::release_table(make_table(db("NEG.DB"), {{{1, 4, "Code"}, {5, 8, "Amount"}}, 0}, 2, [](int i, uint8_t* r) {
    r[0] = 'c';
    storage::store_double(i == 0 ? -1234567.25 : 5.0, r + 4);
  }));
  ASSERT_EQ(views::add_table_image(db("NEG.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  im.columns[2].value_width = 8;  // too narrow for the value in parentheses
  im.current_column = 2;
  views::views_state().edit_session = true;
  views::update_image_view(0);
  const views::RecordMarker& m = views::views_state().record_marker;
  ASSERT_EQ(m.hidden, 0);
  EXPECT_EQ(m.state, views::kShowSignedOver);
  const int end = views::column_place(0, 2) + 8;
  EXPECT_EQ(m.col, end);
  EXPECT_EQ(m.row, 1);
  const std::string row = inner_row(im.window, 1);
  EXPECT_EQ(uint8_t(row[size_t(end)]), views::kMarkerChar);
  EXPECT_EQ(row[size_t(end - 2)], '*');
  EXPECT_EQ(row[size_t(end - 1)], ')');
  const views::TableViewLook look = views::table_view_look(0);
  const sys::WindowSlot* s = sys::window_slot(im.window);
  const int stride = s->descriptor->stride;
  EXPECT_EQ(s->attrs[size_t(2 * stride + end - 1 + 1)], look.negative);
  views::hide_record_marker();
  const std::string after = inner_row(im.window, 1);
  EXPECT_EQ(after[size_t(end)], ' ');
  EXPECT_EQ(after[size_t(end - 2)], ')');
  EXPECT_EQ(after[size_t(end - 1)], ' ');
  EXPECT_EQ(m.hidden, 1);
  // Outside an edit session no marker is drawn.
  views::views_state().edit_session = false;
  views::update_image_view(0);
  EXPECT_EQ(m.hidden, 1);
}

}  // namespace

namespace {

TEST_F(TableViewDesk, AHiddenImageHasNoRealWindowAndDrawsNothing) {
  (void)storage::release_table(make_table(db("DETAIL.DB"), {{{1, 4, "Code"}}, 0}, 3, [](int, uint8_t* r) { r[0] = 'd'; }));
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db("DETAIL.DB"), &t), storage::kOpenOk);
  const std::string before = h_.snapshot();
  ASSERT_EQ(views::add_image(t | views::kHiddenImage), views::kAddDone);
  const views::ImageRecord& im = image(0);
  EXPECT_EQ(im.kind, views::kImageHiddenDetail);
  const sys::WindowSlot* s = sys::window_slot(im.window);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pseudo, 1);
  EXPECT_EQ(im.rows_shown, 0);  // its window's size: none
  EXPECT_EQ(im.columns.size(), 2u);
  EXPECT_EQ(im.current_record, 1);
  EXPECT_EQ(h_.snapshot(), before);
}

TEST_F(TableViewDesk, TheCurrentColumnIsFoundByItsField) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  EXPECT_EQ(views::current_field_number(), 6);  // the record-number column: n + 1
  ASSERT_EQ(views::set_current_column(0, 5), 0);
  EXPECT_EQ(views::current_field_number(), 5);
  EXPECT_EQ(views::current_field_format(), 2);  // currency
  EXPECT_EQ(views::set_current_column(0, 9), -1);
  EXPECT_EQ(views::current_field_number(), 5);
  views::update_current_view();
  EXPECT_EQ(storage::open_table_entry(image(0).table_slot)->current_field, 5);
  // The cursor stands at the end of the right-aligned value.
  int col = 0, row = 0;
  ASSERT_TRUE(sys::view_current_field_cursor(&col, &row));
  EXPECT_EQ(col, views::column_place(0, 5) + image(0).columns[5].value_width);
  EXPECT_EQ(row, 1);
}

// After a window change the kernel asks the current view for the cursor
// (the desktop's wiring): the view follows the current column, and the
// screen cursor stands at its value's end.
TEST_F(TableViewDesk, AWindowChangePlacesTheCursorOnTheCurrentField) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  ASSERT_EQ(views::set_current_column(0, 3), 0);
  image(0).current_record = 4;
  sys::refresh_after_window_change();
  const sys::WindowDescriptor* d = sys::window_descriptor(image(0).window);
  ASSERT_NE(d, nullptr);
  const test_support::CursorState c = h_.cursor();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.row, d->a.originrow + 1 + 4);  // the frame, then the heading and records 1 to 4
  const size_t end = inner_row(image(0).window, 4).find_last_not_of(' ', size_t(views::column_place(0, 3) +
                                                                              image(0).columns[3].value_width - 1));
  EXPECT_EQ(c.col, d->a.origincol + 1 + int(end) + 1);  // after the text of the left-aligned value
  EXPECT_EQ(storage::open_table_entry(image(0).table_slot)->current_field, 3);
}

}  // namespace

namespace {

TEST_F(TableViewDesk, ScrollingToTheCurrentRecordKeepsItInSight) {
  (void)storage::release_table(make_table(db("S.DB"), {{{1, 4, "Code"}}, 0}, 100, [](int, uint8_t* r) { r[0] = 's'; }));
  ASSERT_EQ(views::add_table_image(db("S.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  const int rows = im.rows_shown;
  struct Case { int32_t first, current; int32_t want_first, want_current; int changed; };
  const Case cases[] = {
      {1, 0, 1, 1, 0},                        // no current record with records: the first
      {0, 5, 1, 5, 1},                        // no first shown record with a current one
      {10, 4, 4, 4, 1},                       // above the top: it becomes the top
      {1, rows - 1, 1, rows - 1, 0},          // on the bottom row
      {1, rows, 2, rows, 1},                  // one below: scrolled by one
      {1, 100, 100 - rows + 2, 100, 1},       // far below: on the bottom row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.current));
    im.first_shown = c.first, im.current_record = c.current;
    EXPECT_EQ(views::scroll_to_current_record(0), c.changed);
    EXPECT_EQ(im.first_shown, c.want_first);
    EXPECT_EQ(im.current_record, c.want_current);
  }
  // While the user picks a field for a menu command nothing moves.
  views::views_state().record_marker.pick_field = 1;
  im.first_shown = 1, im.current_record = 100;
  EXPECT_EQ(views::scroll_to_current_record(0), 0);
  EXPECT_EQ(im.first_shown, 1);
}

TEST_F(TableViewDesk, AColumnLeftOfTheFirstShownBecomesTheFirstShown) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  im.first_column = 4;
  im.current_column = 2;
  views::update_image_view(0);
  EXPECT_EQ(im.first_column, 2);
  // The heading now starts with the separator before Order No.
  const std::string head = inner_row(im.window, 0);
  EXPECT_EQ(uint8_t(head[0]), 0xB3);
  EXPECT_NE(head.substr(0, 12).find("Order No"), std::string::npos);
  EXPECT_EQ(head.find("ORDERS"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(TableViewDesk, TheCurrentFieldsTextIsGivenAsShownAndWholeWithItsPlace) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  views::CurrentFieldText f;
  EXPECT_FALSE(views::current_field_display_text(&f));  // the record-number column
  views::goto_image_field(im.table_slot, 3, 0);          // Item
  EXPECT_EQ(im.current_column, 3);
  EXPECT_EQ(storage::open_table_entry(im.table_slot)->current_field, 3);
  im.current_record = 2;
  views::update_image_view(0);
  ASSERT_TRUE(views::current_field_display_text(&f));
  EXPECT_EQ(f.text, "Deck brush");
  EXPECT_EQ(f.col, views::column_place(0, 3));
  EXPECT_EQ(f.row, 2);
  EXPECT_EQ(f.width, 20);
  EXPECT_EQ(f.state, views::kShowFits);
  // Whole, a currency value keeps its column's decimals (format code 2).
  views::goto_image_field(im.table_slot, 5, 0);
  ASSERT_TRUE(views::current_field_full_text(&f));
  const size_t a = f.text.find_first_not_of(' '), b = f.text.find_last_not_of(' ');
  EXPECT_EQ(f.text.substr(a, b - a + 1), "7.25");
  // The field drawn again over whatever covered it.
  sys::select_output_window(im.window);
  const int col = views::column_place(0, 5);
  sys::output_write_text(col, 2, 0x17, "xxxxxxxxxxxxxxx", 15);
  views::redraw_current_field();
  EXPECT_NE(inner_row(im.window, 2).find("7.25"), std::string::npos);
  EXPECT_EQ(inner_row(im.window, 2).find("xxx"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(TableViewDesk, TheStructureImageOfCreateKeepsTheHelpRightOfColumn52) {
  (void)storage::release_table(make_table(db("ST.DB"), {{{1, 10, "Field Name"}, {1, 4, "Type"}}, 0}, 3, [](int, uint8_t* r) { r[0] = 'f'; }));
  ASSERT_EQ(views::add_table_image(db("ST.DB")), views::kAddDone);
  const views::ImageRecord& im = image(0);
  const sys::WindowDescriptor* d = sys::window_descriptor(im.window);
  const int origin = d->a.origincol + 1;
  auto cover = [&] {
    sys::select_output_window(im.window);
    for (int c = 30; c < im.width; ++c) sys::output_put_char(c, 1, 0x17, 'Q');
  };
  struct Case { int mode; bool kept; };
  for (const Case& c : {Case{132, true}, Case{133, true}, Case{142, false}}) {
    SCOPED_TRACE(c.mode);
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    cover();
    views::draw_image_header(0);
    const std::string row = inner_row(im.window, 1);
    EXPECT_EQ(row[size_t(51 - origin)], ' ');
    EXPECT_EQ(row[size_t(60 - origin)], c.kept ? 'Q' : ' ');
  }
}

}  // namespace

namespace {

TEST_F(TableViewDesk, TableFileNamesByKindAndWhereTheTableLies) {
  std::filesystem::create_directories(dir_.path() / "sub");
  std::filesystem::create_directories(dir_.path() / "old.db");
  test_support::TempDir elsewhere;
  const std::string outside = elsewhere.str() + "/FAR.DB";
  struct Place { std::string path; std::string shown; bool in_working; };
  const Place places[] = {
      {db("HERE.DB"), "HERE", true},
      {db("sub/DOWN.DB"), "SUB/DOWN", false},
      {db("old.db/IN.DB"), "OLD.DB/IN", false},  // a directory's name with the extension in it
      {outside, platform::upper_case(elsewhere.str()) + "/FAR", false},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.path);
    const int16_t t = make_table(p.path, {{{1, 4, "Code"}}, 0}, 0, nullptr);
    ASSERT_GE(t, 0);
    std::string base = p.shown.substr(p.shown.rfind('/') + 1);
    std::string shown = platform::upper_case(views::table_file_name(t, "", 2));
    EXPECT_EQ(shown, platform::upper_case(p.shown));
    EXPECT_EQ(platform::upper_case(views::table_file_name(t, ".set", 1)), base + ".SET");
    EXPECT_EQ(platform::upper_case(views::table_file_name(t, ".set", 2)), platform::upper_case(p.shown) + ".SET");
    EXPECT_EQ(platform::upper_case(views::table_file_name(t, ".x", 3)),
              platform::upper_case(p.shown) + (p.in_working ? "" : ".X"));
    EXPECT_EQ(platform::upper_case(views::table_file_name(t, "", 4)), platform::upper_case(p.shown) + (p.in_working ? "" : ".DB"));
    // The whole path with the table's own extension put aside. (The random
    // name of a temporary directory may hold ".DB" itself: the check is of
    // the whole path, not of a search for the extension in it.)
    const std::string full = platform::upper_case(views::table_file_name(t, ".SET", 0));
    EXPECT_EQ(full, platform::upper_case(p.path.substr(0, p.path.size() - 3)) + ".SET");
    // The window title: first letter upper-cased, the rest lower-cased.
    const std::string title = views::table_display_name(t);
    EXPECT_EQ(title[0], shown[0]);
    std::string rest = shown.substr(1);
    for (char& c : rest) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(title.substr(1), rest);
    (void)storage::release_table(t);
  }
}

}  // namespace

namespace {

TEST_F(TableViewDesk, TheFieldEditorIsToldTheCurrentViewsRecordAndField) {
  ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  views::FieldEditPlace place;
  views::field_editor_hooks().current_field_place(&place);  // as the product's wiring answers
  EXPECT_EQ(place, (views::FieldEditPlace{-1, -1, -1}));
  ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone);
  views::ImageRecord& im = image(0);
  im.current_record = 3;
  ASSERT_EQ(views::set_current_column(0, 3), 0);
  views::update_image_view(0);
  views::field_editor_hooks().current_field_place(&place);
  EXPECT_EQ(place, (views::FieldEditPlace{0, 3, 3}));
}

}  // namespace
