// tests/views/form_view_test.cpp: tables shown through their forms on the
// headless desktop, as the program wires it: pages, record slots of a
// multi-record region, the window's size by UI mode and its top margin,
// negative numbers and their overflow marks, the standard form of a table
// that has none, and the table view after the form view is left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "tests/support/form_writer.h"
#include "tests/views/table_view_support.h"
#include "ui/desktop_loop.h"
#include "views/field_editor.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using test_support::FormPageSpec;
using test_support::FormSpec;
using test_support::place;
using test_support::write_bytes;
using test_support::write_form;
using views_test::inner_row;
using views_test::make_table;

constexpr int kModeMain = 128;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
views::FormInstance* form_of(int i) { return static_cast<views::FormInstance*>(image(i).form); }

class FormView : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = kModeMain;
    ui_mode_ = ui::desktop_loop().ui_mode;
  }
  void TearDown() override {
    ui::desktop_loop().ui_mode = ui_mode_;
    sys::system_state().windows.colour_display = 1;
    views::views_state().edit_session = false;
  }
  uint8_t ui_mode_ = 0;

  // CUST: Id, Name, Balance ($) with `records` records; Balance of record i
  // is balances[i].
  void make_customers(int records, std::vector<double> balances = {}) {
    balances.resize(size_t(records), 0.0);
    const int16_t t = make_table(db("CUST.DB"), {{{1, 6, "Id"}, {1, 20, "Name"}, {5, 8, "Balance"}}, 0}, records,
                                 [&](int i, uint8_t* r) {
                                   const std::string id = "C" + std::to_string(101 + i);
                                   const std::string name = "Customer " + std::string(1, char('A' + i));
                                   std::memcpy(r, id.data(), id.size());
                                   std::memcpy(r + 6, name.data(), name.size());
                                   storage::store_double(balances[size_t(i)], r + 26);
                                 });
    stamp_ = storage::hdr_u32(storage::open_table_entry(t)->header.data(), 96);
    (void)storage::release_table(t);
  }

  // Page 1: Id and Name under their labels; page 2: Balance.
  FormSpec two_page_form() const {
    FormSpec s;
    s.title = "Customer card";
    s.stamp = stamp_;
    s.area_rows = 12;
    s.area_columns = 50;
    FormPageSpec p1, p2;
    p1.text = {"", " Customer card            page 1", "", " Id:", " Name:"};
    p1.data = {place(3, 8, 13, 0), place(4, 8, 27, 1)};
    p2.text = {"", " Customer card            page 2", "", " Balance:"};
    p2.data = {place(3, 11, 25, 2)};
    s.pages = {p1, p2};
    return s;
  }

  // One page with a three-slot region of one row: Id, Name and the record
  // number, rows 4 to 6.
  FormSpec region_form() const {
    FormSpec s;
    s.title = "Customer list";
    s.stamp = stamp_;
    s.area_rows = 10;
    s.area_columns = 60;
    s.region_slots = 3;
    s.region[0] = 4, s.region[1] = 1, s.region[2] = 4, s.region[3] = 58;
    FormPageSpec p;
    p.text = {"", " Customers", "", "  #   Id      Name", " [    ]                                 ]"};
    p.data = {place(4, 2, 5, 3), place(4, 8, 13, 0), place(4, 16, 35, 1)};
    s.pages = {p};
    return s;
  }

  void write(const std::string& file, const FormSpec& spec) { ASSERT_TRUE(write_bytes(db(file), write_form(spec).bytes)); }

  // Opens CUST as the current image, with form n when given.
  void show_customers(int form_number = 0) {
    ASSERT_EQ(views::add_table_image(db("CUST.DB")), views::kAddDone);
    image(0).form_number = uint8_t(form_number);
  }

  // The text of a window's interior row from column col, n cells.
  static std::string cells(int window, int row, int col, int n) { return inner_row(window, row).substr(size_t(col), size_t(n)); }

  uint32_t stamp_ = 0;
};

TEST_F(FormView, TwoPagesAreShownOneAtATimeAndTheFieldPicksItsPage) {
  make_customers(2);
  write("CUST.F", two_page_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_EQ(views::views_state().form_view_flag, 1);
  views::FormInstance* f = form_of(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(views::current_form(), f);
  EXPECT_EQ(views::form_view_state().active_form, f);
  EXPECT_EQ(f->current_page, 1);
  EXPECT_EQ(views::first_field_of_page(*f), 1);
  EXPECT_EQ(views::last_field_of_page(*f), 2);
  const int w = f->window;
  EXPECT_EQ(image(0).form_window, w);
  EXPECT_EQ(cells(w, 3, 1, 12), "Id:    C101 ");
  EXPECT_EQ(cells(w, 4, 1, 28), "Name:  Customer A           ");
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/form_two_pages_1.txt");

  // PgDn: the first field of the next page, the page drawn in its place.
  f->current_field = uint8_t(views::last_field_of_page(*f) + 1);
  views::redraw_form(*f, 1);
  EXPECT_EQ(f->current_page, 2);
  EXPECT_EQ(cells(w, 1, 26, 6), "page 2");
  EXPECT_EQ(inner_row(w, 4).find("Name:"), std::string::npos);
  EXPECT_EQ(cells(w, 3, 1, 26), "Balance:           0.00   ");
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/form_two_pages_2.txt");
  // PgUp: back on page 1, as it was.
  f->current_field = 1;
  views::redraw_form(*f, 1);
  EXPECT_EQ(f->current_page, 1);
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/form_two_pages_1.txt");
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormView, AThreeSlotRegionOverTwoRecordsLeavesTheThirdSlotBlank) {
  make_customers(2);
  write("CUST.F", region_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(views::form_slot_count(*f), 3);
  EXPECT_EQ(views::form_region_height(*f), 1);
  EXPECT_EQ(f->first_shown, 1);
  const int w = f->window;
  EXPECT_EQ(cells(w, 4, 1, 36), "[   1] C101    Customer A           ");
  EXPECT_EQ(cells(w, 5, 1, 36), "[   2] C102    Customer B           ");
  // The region's text is repeated for the third slot; its fields are blank.
  EXPECT_EQ(cells(w, 6, 1, 36), "[    ]                              ");
  EXPECT_EQ(inner_row(w, 7).find('['), std::string::npos);
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/form_region_two_records.txt");
}

TEST_F(FormView, TheCurrentRecordIsKeptInsideTheSlots) {
  make_customers(6);
  write("CUST.F", region_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  ASSERT_NE(f, nullptr);
  const int w = f->window;
  struct Step { int32_t current; int32_t first; const char* top_id; };
  const Step steps[] = {
      {3, 1, "C101"},  // inside: nothing moves
      {5, 3, "C103"},  // past the last slot: it becomes the last
      {6, 4, "C104"},
      {2, 2, "C102"},  // before the first: it becomes the first
      {1, 1, "C101"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.current);
    f->current_record = s.current;
    views::draw_form_values(*f, true);
    (void)views::update_form_view(*f, 0);
    EXPECT_EQ(f->first_shown, s.first);
    EXPECT_EQ(cells(w, 4, 8, 4), s.top_id);
    EXPECT_EQ(image(0).current_record, s.current);
    // The cursor is in the current record's slot, after its Id... on the
    // row of the slot that shows it.
    EXPECT_EQ(image(0).cursor_row, 4 + (s.current - s.first));
  }
}

TEST_F(FormView, WindowSizeFollowsTheUiMode) {
  make_customers(2);
  write("CUST.F", two_page_form());
  struct Case { uint8_t mode; int width, height; };
  // STANDARD keeps the size the form needs (area 50 x 12, plus the frame and
  // one column); COMPATIBLE and FULLSCREEN fill the screen.
  const Case cases[] = {{ui::kUiStandard, 53, 14}, {ui::kUiCompatible, 80, 23}, {ui::kUiFullScreen, 80, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    ui::desktop_loop().ui_mode = c.mode;
    show_customers();
    const int i = views::views_state().current_image_index;
    ASSERT_EQ(views::enter_form_view(i), views::kFormEntered);
    const sys::WindowDescriptor* d = sys::window_descriptor(form_of(i)->window);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->a.width, c.width);
    EXPECT_GE(d->a.height, c.height);
    if (c.mode == ui::kUiStandard) {
      EXPECT_EQ(d->a.height, c.height);
    }
    views::leave_form_view();
  }
}

TEST_F(FormView, ATallWindowCentresThePageWithBlankMargins) {
  make_customers(2);
  write("CUST.F", two_page_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->top_margin, 0);
  struct Case { int height; int margin; };
  const Case cases[] = {{23, 0}, {24, 0}, {25, 1}, {29, 3}, {48, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    views::resize_form_view(*f, f->shown_width, c.height);
    EXPECT_EQ(f->top_margin, c.margin);
  }
}

TEST_F(FormView, OnAFiftyLineScreenThePageStandsBelowItsMargin) {
  ASSERT_EQ(sys::toggle_screen_lines(), 0);
  if (sys::system_state().windows.screen_rows <= 25) GTEST_SKIP() << "no taller text mode";
  make_customers(2);
  write("CUST.F", two_page_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  const sys::WindowDescriptor* d = sys::window_descriptor(f->window);
  ASSERT_NE(d, nullptr);
  ASSERT_GE(d->inner_height, 24);
  const int margin = (d->inner_height - 23) / 2;
  EXPECT_EQ(f->top_margin, margin);
  EXPECT_EQ(cells(f->window, margin + 3, 1, 12), "Id:    C101 ");
  for (int r = 0; r < margin; ++r) EXPECT_EQ(inner_row(f->window, r), std::string(size_t(d->inner_width), ' '));
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormView, ANegativeCurrencyUsesTheNegativeAttributeAndOverflowMarksWhileEditing) {
  make_customers(2, {-1234.5, -98765432.25});
  write("CUST.F", two_page_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  f->current_field = 3;
  views::redraw_form(*f, 1);
  const int w = f->window;
  const std::string shown = cells(w, 3, 11, 15);
  EXPECT_EQ(shown, "    (1,234.50) ") << shown;
  const sys::WindowSlot* s = sys::window_slot(w);
  const sys::WindowDescriptor& d = *s->descriptor;
  auto attr = [&](int col, int row) { return s->attrs[size_t((row + 1) * d.stride + col + 1)]; };
  EXPECT_EQ(attr(11, 3), (0x1F & 0xF0) | 0x04);   // the place's background, red
  EXPECT_EQ(attr(4, 3), 0x1F);                    // the label keeps the page's attribute

  // A value too wide for its place shows stars, and in an edit session a
  // "*" after them and the record marker after the field.
  std::string text;
  EXPECT_EQ(views::format_record_field(f->table, 2, 3, 15, &text, 0), views::kShowCut);
  EXPECT_EQ(text, std::string(15, '*'));
  views::views_state().edit_session = true;
  f->current_record = 2;
  views::draw_form_values(*f, true);
  (void)views::update_form_view(*f, 0);
  EXPECT_EQ(cells(w, 3, 11, 15), std::string(15, '*'));
  EXPECT_EQ(attr(25, 3), 0x1F);  // the mark in the place's own attribute
  EXPECT_EQ(uint8_t(cells(w, 3, 26, 1)[0]), views::kMarkerChar);
  EXPECT_EQ(views::views_state().record_marker.hidden, 0);
  views::views_state().edit_session = false;
}

TEST_F(FormView, FieldsAreFormattedByTypeAndColumn) {
  const int16_t t = make_table(db("KINDS.DB"),
                               {{{1, 12, "Name"}, {2, 4, "Born"}, {3, 2, "Count"}, {5, 8, "Balance"}, {6, 8, "Ratio"}}, 0},
                               2, [](int i, uint8_t* r) {
                                 std::memcpy(r, i == 0 ? "Short" : "A longer name", i == 0 ? 5 : 12);
                                 storage::store_long(730000, r + 12);
                                 storage::store_short(int16_t(i == 0 ? 42 : -7), r + 16);
                                 storage::store_double(i == 0 ? 1234.5 : -1234.5, r + 18);
                                 storage::store_double(i == 0 ? 0.25 : -3.0, r + 26);
                               });
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("KINDS.DB")), views::kAddDone);
  const int16_t table = image(0).table_slot;
  struct Want { int32_t record; int field; int width; const char* text; int state; };
  const Want wants[] = {
      {1, 1, 12, "Short", views::kShowFits},
      {2, 1, 6, "A long", views::kShowCut},
      {1, 3, 6, "    42", views::kShowFits},
      {2, 3, 6, "    -7", views::kShowFits},
      {1, 4, 15, "     1,234.50  ", views::kShowFits},
      {2, 4, 15, "    (1,234.50) ", views::kShowSigned},
      {2, 4, 5, "*****", views::kShowCut},  // stars: the sign is lost with the digits
      {2, 5, 10, "        -3", views::kShowMinus},  // trailing zeros stripped
      {0, 1, 12, "", views::kShowFits},  // no record: nothing
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(std::to_string(w.record) + "/" + std::to_string(w.field) + "/" + std::to_string(w.width));
    std::string text;
    EXPECT_EQ(views::format_record_field(table, w.record, w.field, w.width, &text, 0), w.state);
    EXPECT_EQ(text, w.text);
  }
  // A record past the count is a consistency failure, not a read past the table.
  std::string text;
  EXPECT_EQ(views::format_record_field(table, 3, 1, 12, &text, 0), views::kShowFits);
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{views::kInternalRecordPastCount});
  // The field being edited shows the editor's text.
  views::FieldEditorState& ed = views::field_editor();
  views::field_editor_set_text("Typed");
  ed.editor_holds_field = true;
  ed.place = views::FieldEditPlace{0, 1, 1};
  EXPECT_EQ(views::format_record_field(table, 1, 1, 12, &text, 0), views::kShowFits);
  EXPECT_EQ(text, "Typed");
  ed.editor_holds_field = false;
}

TEST_F(FormView, ATableWithoutAFormIsShownThroughItsStandardForm) {
  make_customers(3);
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  EXPECT_TRUE(h_.messages().empty());
  views::FormInstance* f = form_of(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->page_count, 1);
  const int w = f->window;
  EXPECT_EQ(cells(w, 2, 2, 14), "Id:      C101 ");
  EXPECT_EQ(cells(w, 3, 2, 19), "Name:    Customer A");
  EXPECT_EQ(cells(w, 1, 70, 7), "#     1");  // the record number's place beside the "#"
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/form_standard.txt");
  // The form was written beside the table, and is read again next time.
  EXPECT_TRUE(std::filesystem::exists(db("CUST.f")));
}

TEST_F(FormView, AnEmptyTableIsRefusedAndAMissingFormGives100) {
  (void)storage::release_table(make_table(db("EMPTY.DB"), {{{1, 8, "Code"}}, 0}, 0, nullptr));
  ASSERT_EQ(views::add_table_image(db("EMPTY.DB")), views::kAddDone);
  EXPECT_EQ(views::enter_form_view(0), views::kFormEntered);
  EXPECT_EQ(views::views_state().form_view_flag, 0);
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0].number, views::kMsgTableEmpty);
  EXPECT_EQ(image(0).form, nullptr);

  make_customers(1);
  show_customers(3);
  const int i = views::views_state().current_image_index;
  image(i).form_number = 3;
  EXPECT_EQ(views::enter_form_view(i), views::kFormNotOpened);
  EXPECT_EQ(image(i).form, nullptr);
  EXPECT_EQ(image(i).form_window, -1);
  EXPECT_EQ(views::views_state().form_view_flag, 0);
  EXPECT_EQ(h_.messages().back().number, views::kMsgFormNotFound);
}

TEST_F(FormView, LeavingGoesBackToTheTableViewOnTheFormsRecordAndEnteringReusesTheWindow) {
  make_customers(4);
  write("CUST.F", region_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  const int w = f->window;
  f->current_record = 3;
  (void)views::update_form_view(*f, 0);
  views::leave_form_view();
  EXPECT_EQ(views::views_state().form_view_flag, 0);
  EXPECT_EQ(image(0).current_record, 3);
  EXPECT_EQ(form_of(0), f);  // kept for the next time
  EXPECT_EQ(sys::window_descriptor(w)->hidden, 1);
  EXPECT_NE(inner_row(image(0).window, 3).find("C103"), std::string::npos);
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  EXPECT_EQ(form_of(0)->window, w);
  EXPECT_EQ(sys::window_descriptor(w)->hidden, 0);
  EXPECT_EQ(f->current_record, 3);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormView, TheCurrentFieldsPlaceAndTextAreTheFormsInTheTableViewsServices) {
  make_customers(2);
  write("CUST.F", two_page_form());
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  f->current_field = 2;
  (void)views::update_form_view(*f, 0);
  views::CurrentFieldText shown, whole;
  ASSERT_TRUE(views::current_field_display_text(&shown));
  EXPECT_EQ(shown.text, "Customer A");
  EXPECT_EQ(shown.col, 8);
  EXPECT_EQ(shown.row, 4);
  EXPECT_EQ(shown.width, 20);
  ASSERT_TRUE(views::current_field_full_text(&whole));
  EXPECT_EQ(whole.text, "Customer A");
  // The WAIT levels see the form's pages and lines through the wiring.
  const views::FormPlace p = views::current_form_place();
  EXPECT_EQ(p.page, 1);
  EXPECT_EQ(p.pages, 2);
  EXPECT_EQ(p.last_field_of_page, 1);
  EXPECT_EQ(p.first_field_of_page, 0);
  EXPECT_EQ(p.line_above, 1);
  EXPECT_EQ(p.line_below, 0);
  EXPECT_EQ(views::same_line_field_count(*f), 1);
  // The cursor stands after the text of the current field.
  EXPECT_EQ(image(0).cursor_col, 8 + 10);
  EXPECT_EQ(image(0).cursor_row, 4);
  // A current field that is not on the current page is told, not drawn.
  f->current_page = 2;
  EXPECT_FALSE(views::current_field_display_text(&shown));
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), views::kTextFieldNotOnPage);
}

TEST_F(FormView, SlotsBelowTheScreenAreClippedNotWrittenPastThePage) {
  make_customers(12);
  FormSpec s = region_form();
  s.region_slots = 40;  // rows 4 to 43: far past a 25-line page
  write("CUST.F", s);
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(cells(f->window, 4, 8, 4), "C101");
  EXPECT_EQ(cells(f->window, 15, 8, 4), "C112");
  f->current_record = 12;
  views::draw_form_values(*f, true);
  (void)views::update_form_view(*f, 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

// Customers and their orders, keyed: record numbers are positions in key
// order, so a customer's orders are one range of the detail table.
int16_t make_keyed(const std::string& name, const storage::NewTable& spec,
                   const std::vector<std::pair<std::string, int>>& records) {
  EXPECT_TRUE(storage::table_create(name, spec).ok()) << name;
  int16_t t = -1;
  EXPECT_EQ(storage::open_table_default(name, &t), storage::kOpenOk) << name;
  if (t < 0) return t;
  std::vector<uint8_t> r(storage::table_record_size(t));
  for (const auto& [text, number] : records) {
    std::fill(r.begin(), r.end(), 0);
    std::memcpy(r.data(), text.data(), text.size());
    storage::store_short(int16_t(number), r.data() + 6);
    EXPECT_EQ(storage::keyed_insert_record_indexed(t, r.data()), 0);
  }
  return t;
}

TEST_F(FormView, ALinkedDetailShowsTheGroupOfTheMastersRecordInItsAreaAndFollowsIt) {
  // CUST: Id (key), Count; ORDERS: Cust, No (key of two), linked by Id.
  const int16_t cust = make_keyed(db("CUST.DB"), {{{1, 6, "Id"}, {3, 2, "Count"}}, 1}, {{"C1", 2}, {"C2", 1}, {"C3", 0}});
  const int16_t orders = make_keyed(db("ORDERS.DB"), {{{1, 6, "Cust"}, {3, 2, "No"}}, 2},
                                    {{"C1", 1}, {"C1", 2}, {"C2", 7}});
  FormSpec master;
  master.title = "Orders by customer";
  master.stamp = storage::hdr_u32(storage::open_table_entry(cust)->header.data(), 96);
  master.area_rows = 12;
  master.area_columns = 40;
  FormPageSpec mp;
  mp.text = {" Customer", "", " Id:", "", " Orders:"};
  mp.data = {place(2, 6, 11, 0)};
  master.pages = {mp};
  test_support::FormDetailSpec d;
  d.table = "ORDERS";
  d.form_text = "1";
  d.row = 6;
  d.column = 4;
  d.links = {{0, 0}};
  master.details = {d};
  FormSpec detail;
  detail.stamp = storage::hdr_u32(storage::open_table_entry(orders)->header.data(), 96);
  detail.area_rows = 3;
  detail.area_columns = 20;
  detail.region_slots = 3;
  detail.region[0] = 0, detail.region[1] = 0, detail.region[2] = 0, detail.region[3] = 19;
  FormPageSpec dp;
  dp.text = {"<    >  No"};
  dp.data = {place(0, 1, 4, 2), place(0, 11, 16, 1)};
  detail.pages = {dp};
  write("CUST.F", master);
  write("ORDERS.F1", detail);
  ASSERT_EQ(views::add_table_image(db("CUST.DB")), views::kAddDone);
  const int ci = views::views_state().current_image_index;
  ASSERT_EQ(views::enter_form_view(ci), views::kFormEntered);
  EXPECT_TRUE(h_.messages().empty()) << h_.messages()[0].number;
  views::FormInstance* f = form_of(ci);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->details.size(), 1u);
  const views::FormInstance& od = f->details[0];
  EXPECT_EQ(od.link_kind, views::kLinkOneToMany);
  const int w = f->window;
  EXPECT_EQ(cells(w, 2, 1, 8), "Id:  C1 ");
  // The detail's area at row 6, column 4: its slots show the group, the
  // record numbers within it, the third slot blank.
  EXPECT_EQ(cells(w, 6, 4, 17), "<   1>  No      1");
  EXPECT_EQ(cells(w, 7, 4, 17), "<   2>  No      2");
  EXPECT_EQ(cells(w, 8, 4, 17), "<    >  No       ");
  // The master moves on: the detail shows the next customer's one order.
  f->current_record = 2;
  views::redraw_form(*f, 1);
  EXPECT_EQ(cells(w, 2, 1, 8), "Id:  C2 ");
  EXPECT_EQ(cells(w, 6, 4, 17), "<   1>  No      7");
  EXPECT_EQ(cells(w, 7, 4, 17), "<    >  No       ");
  // A customer without orders: every slot blank.
  f->current_record = 3;
  views::redraw_form(*f, 1);
  EXPECT_EQ(cells(w, 6, 4, 17), "<    >  No       ");
  test_support::expect_snapshot(h_.snapshot(), "views/fixtures/form_detail_empty_group.txt");
  // Leaving frees the detail's hidden slot; entering again gives it back.
  f->current_record = 1;
  (void)views::update_form_view(*f, 0);
  views::leave_form_view();
  EXPECT_EQ(f->details[0].image, -1);
  ASSERT_EQ(views::enter_form_view(ci), views::kFormEntered);
  EXPECT_GE(f->details[0].image, 0);
  EXPECT_EQ(cells(w, 7, 4, 17), "<   2>  No      2");
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(FormView, CalculatedPlacesAreBlankUntilAnEvaluatorIsWiredAndThenShowEachSlotsRecord) {
  make_customers(3);
  FormSpec s = region_form();
  s.pages[0].calc = {test_support::calc_place(4, 40, 47, "[Balance] * 2")};
  write("CUST.F", s);
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  const int w = f->window;
  // The product's evaluator is still the blank one.
  EXPECT_EQ(cells(w, 4, 40, 8), std::string(8, ' '));
  // An evaluator sees the slot's record as the table's current one and the
  // form active on it; afterwards the form is back on its own record.
  views::FormViewHooks& hooks = views::form_view_hooks();
  const views::FormViewHooks kept = hooks;
  static views::FormInstance* seen_active = nullptr;
  hooks.eval_calc_field = [](std::string_view expression, int, std::string* out) {
    const views::FormInstance* a = views::form_view_state().active_form;
    seen_active = views::form_view_state().active_form;
    *out = std::string(expression.substr(0, 1)) + std::to_string(storage::open_table_entry(a->table)->record_number) +
           "/" + std::to_string(a->current_record);
    return 0;
  };
  views::draw_form_values(*f, true);
  EXPECT_EQ(seen_active, f);
  EXPECT_EQ(cells(w, 4, 40, 8), "[1/1    ");
  EXPECT_EQ(cells(w, 5, 40, 8), "[2/2    ");
  EXPECT_EQ(cells(w, 6, 40, 8), "[3/3    ");
  EXPECT_EQ(f->current_record, 1);
  EXPECT_EQ(storage::open_table_entry(f->table)->record_number, 1);
  hooks = kept;
}

TEST_F(FormView, AFieldPastTheWindowsEdgeScrollsThePageToShowIt) {
  make_customers(2);
  FormSpec s = two_page_form();
  s.area_columns = 30;  // a window of about 31 columns inside
  s.pages[0].data = {place(3, 8, 13, 0), place(4, 60, 75, 1)};
  write("CUST.F", s);
  ui::desktop_loop().ui_mode = ui::kUiStandard;
  show_customers();
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  views::FormInstance* f = form_of(0);
  const int w = f->window;
  const int iw = sys::window_descriptor(w)->inner_width;
  ASSERT_LT(iw, 40);  // the window is narrower than the page
  EXPECT_EQ(f->horizontal_scroll, 0);
  EXPECT_EQ(cells(w, 3, 8, 4), "C101");
  f->current_field = 2;
  EXPECT_EQ(views::update_form_view(*f, 0), 1);
  const int hs = 75 - iw + 1;  // the field's last column is the window's last
  EXPECT_EQ(f->horizontal_scroll, hs);
  EXPECT_EQ(cells(w, 4, 60 - hs, 10), "Customer A");
  EXPECT_EQ(image(0).cursor_col, 60 - hs + 10);
  // Back to the first field: the page scrolls back to its start.
  f->current_field = 1;
  EXPECT_EQ(views::update_form_view(*f, 0), 1);
  EXPECT_EQ(f->horizontal_scroll, 8);
  EXPECT_EQ(cells(w, 3, 0, 4), "C101");
}

TEST_F(FormView, ASpecialTableIsShownThroughItsStandardFormInAWindowOfItsOwn) {
  make_customers(2);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db("CUST.DB"), &t), storage::kOpenOk);
  ASSERT_EQ(views::open_special_form_view(t), views::kFormEntered);
  const int i = views::views_state().current_image_index;
  ASSERT_GE(i, 0);
  views::FormInstance* f = form_of(i);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(views::views_state().form_view_flag, 1);
  EXPECT_EQ(views::form_view_state().active_form, f);
  EXPECT_EQ(f->current_record, 1);
  EXPECT_EQ(f->link_kind, views::kLinkNone);
  EXPECT_EQ(sys::window_descriptor(f->window)->a.width, 80);
  EXPECT_EQ(cells(f->window, 2, 2, 14), "Id:      C101 ");
  // Outside PassWord mode the form is the table's only window.
  const sys::WindowSlot* table_window = sys::window_slot(image(i).window);
  ASSERT_NE(table_window, nullptr);
  EXPECT_EQ(table_window->pseudo, 1);
  EXPECT_EQ(image(i).kind, views::kImageDesktop);
  // In PassWord mode the table view stands behind it.
  sys::system_state().startup.interface_mode = 138;
  ASSERT_EQ(views::open_special_form_view(t), views::kFormEntered);
  const int j = views::views_state().current_image_index;
  EXPECT_NE(j, i);
  EXPECT_EQ(sys::window_slot(image(j).window)->pseudo, 0);
  EXPECT_NE(sys::window_descriptor(image(j).window), nullptr);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormView, InPasswordModeAnEmptySpecialTableGetsOneBlankRecordBeforeItIsShown) {
  make_customers(0);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db("CUST.DB"), &t), storage::kOpenOk);
  ASSERT_EQ(storage::table_record_count(t), 0u);
  sys::system_state().startup.interface_mode = 138;
  ASSERT_EQ(views::open_special_form_view(t), views::kFormEntered);
  ASSERT_EQ(storage::table_record_count(t), 1u);
  ASSERT_EQ(storage::goto_record_number(t, 1), storage::kMoveDone);
  const uint8_t* r = storage::refresh_record_pointer(t);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(views::record_is_blank(r, t), 1);
  const int i = views::views_state().current_image_index;
  EXPECT_EQ(form_of(i)->current_record, 1);
  // A table that already holds records is shown as it is.
  ASSERT_EQ(views::open_special_form_view(t), views::kFormEntered);
  EXPECT_EQ(storage::table_record_count(t), 1u);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(FormView, AMonochromeDisplayDrawsThePagesMonochromeTextAndAttributes) {
  make_customers(1);
  FormSpec s = two_page_form();
  s.pages[0].data[0].mono = 0x70;
  write("CUST.F", s);
  struct Case { uint8_t colour_display; uint8_t text_attr; uint8_t field_attr; };
  for (const Case& c : {Case{1, 0x1F, 0x1F}, Case{0, 0x07, 0x70}}) {
    SCOPED_TRACE(int(c.colour_display));
    sys::system_state().windows.colour_display = c.colour_display;
    show_customers();
    const int i = views::views_state().current_image_index;
    ASSERT_EQ(views::enter_form_view(i), views::kFormEntered);
    const int w = form_of(i)->window;
    const sys::WindowSlot* slot = sys::window_slot(w);
    auto attr = [&](int col, int row) { return slot->attrs[size_t((row + 1) * slot->descriptor->stride + col + 1)]; };
    EXPECT_EQ(cells(w, 3, 1, 12), "Id:    C101 ");
    EXPECT_EQ(attr(1, 3), c.text_attr);
    EXPECT_EQ(attr(8, 3), c.field_attr);
    views::leave_form_view();
  }
  sys::system_state().windows.colour_display = 1;
}

}  // namespace
