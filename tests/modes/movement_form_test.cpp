// tests/modes/movement_form_test.cpp: the cursor keys while a table is shown
// through its form on the headless desktop (the program's wiring, forms
// written to disk and read by the form reader): fields in screen order,
// lines and pages, records, a multi-record region, Scroll Lock and the WAIT
// scopes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modes/form_editing.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "system/system_state.h"
#include "tests/support/form_writer.h"
#include "tests/modes/movement_keys.h"
#include "tests/views/table_view_support.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using test_support::FormPageSpec;
using test_support::FormSpec;
using test_support::place;
using views_test::inner_row;
using views_test::make_table;

using namespace movement_test;

// Where the form stands: record, field (in screen order) and page.
struct At {
  int32_t record;
  int field, page;
  bool operator==(const At&) const = default;
};
std::ostream& operator<<(std::ostream& os, const At& a) {
  return os << "{record " << a.record << ", field " << a.field << ", page " << a.page << "}";
}

struct MoveCase {
  KeyCase key;
  At from, to;
  bool beeps;
};

class FormMoves : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = 128;
  }
  void TearDown() override {
    // Removing an image frees its form; the tests end with their images standing.
    views::ViewsState& v = views::views_state();
    for (int i = 0; i < v.image_count; ++i)
      if (v.images[size_t(i)].form) views::free_image_form(i);
    views::WaitState& w = views::wait_state();
    w.scroll_lock_state = 0;
    w.level_scope = w.statement_scope = views::kScopeNone;
  }
  // CUST: Id, Name, City with `records` records ("C101", "Customer A", "Town 1", ...).
  void make_customers(int records) {
    const int16_t t = make_table(db("CUST.DB"), {{{1, 6, "Id"}, {1, 20, "Name"}, {1, 12, "City"}}, 0}, records,
                                 [](int i, uint8_t* r) {
                                   const std::string id = "C" + std::to_string(101 + i);
                                   const std::string name = "Customer " + std::string(1, char('A' + i));
                                   const std::string city = "Town " + std::to_string(i + 1);
                                   std::memcpy(r, id.data(), id.size());
                                   std::memcpy(r + 6, name.data(), name.size());
                                   std::memcpy(r + 26, city.data(), city.size());
                                 });
    stamp_ = storage::hdr_u32(storage::open_table_entry(t)->header.data(), 96);
    (void)storage::release_table(t);
  }
  // A form of 12 by 60 over CUST; with slots, a region of one row at region_row.
  FormSpec form(const char* title, std::vector<FormPageSpec> pages, uint8_t slots = 0, uint8_t region_row = 0) const {
    FormSpec s;
    s.title = title;
    s.stamp = stamp_;
    s.area_rows = 12;
    s.area_columns = 60;
    s.region_slots = slots;
    if (slots != 0) s.region[0] = s.region[2] = region_row, s.region[1] = 1, s.region[3] = 58;
    s.pages = std::move(pages);
    return s;
  }
  // Page 1: Id and Name on one line, City on the line below; page 2: the
  // record number.
  FormSpec card_form() const {
    return form("Customer card",
                {{{place(3, 5, 10, 0), place(3, 19, 38, 1), place(4, 7, 18, 2)}, {},
                  {"", " Customer card            page 1", "", " Id:         Name:", " City:"}},
                 {{place(3, 5, 8, 3)}, {}, {"", " Customer card            page 2", "", " No:"}}});
  }
  // One page, a three-slot region on row 4: Id and Name.
  FormSpec region_form() const {
    return form("Customer list", {{{place(4, 2, 7, 0), place(4, 10, 29, 1)}, {}, {"", " Customers", "", "  Id      Name"}}},
                3, 4);
  }
  void show(const FormSpec& spec, int records) {
    make_customers(records);
    ASSERT_TRUE(test_support::write_bytes(db("CUST.F"), test_support::write_form(spec).bytes));
    ASSERT_EQ(views::add_table_image(db("CUST.DB")), views::kAddDone);
    ASSERT_EQ(views::enter_form_view(0), views::kFormEntered) << (h_.messages().empty() ? 0 : h_.messages()[0].number);
    f_ = static_cast<views::FormInstance*>(views::views_state().images[0].form);
    ASSERT_NE(f_, nullptr);
  }
  void stand(const At& a) {
    f_->current_record = a.record;
    f_->current_field = uint8_t(a.field);
    views::redraw_form(*f_, 1);
  }
  At at() const { return {f_->current_record, f_->current_field, f_->current_page}; }
  std::string cells(int row, int col, int n) const { return inner_row(f_->window, row).substr(size_t(col), size_t(n)); }
  void press(const MoveCase& c) {
    SCOPED_TRACE(std::string(c.key.name) + " from record " + std::to_string(c.from.record) + " field " +
                 std::to_string(c.from.field));
    stand(c.from);
    const int beeps = h_.beeps();
    EXPECT_EQ(c.key.routine(c.key.key), 0);
    EXPECT_EQ(at(), c.to);
    EXPECT_EQ(h_.beeps() - beeps, c.beeps ? 1 : 0);
    EXPECT_EQ(views::views_state().images[0].current_record, c.to.record);
    // The page shown is the current field's, with the current record's values.
    const std::string id = "C" + std::to_string(100 + c.to.record);
    if (c.to.page == 1) {
      EXPECT_EQ(cells(1, 26, 6), "page 1");
      EXPECT_EQ(cells(3, 5, 4), id);
      EXPECT_EQ(cells(4, 7, 12), ("Town " + std::to_string(c.to.record) + "      ").substr(0, 12));
    } else {
      EXPECT_EQ(cells(1, 26, 6), "page 2");
      EXPECT_NE(cells(3, 5, 4).find(std::to_string(c.to.record)), std::string::npos) << cells(3, 5, 4);
    }
  }

  views::FormInstance* f_ = nullptr;
  uint32_t stamp_ = 0;
};

TEST_F(FormMoves, KeysMoveThroughFieldsLinesPagesAndRecords) {
  show(card_form(), 5);
  ASSERT_EQ(at(), (At{1, 1, 1}));
  const MoveCase cases[] = {
      {kRightKey, {1, 1, 1}, {1, 2, 1}, false},
      {kRightKey, {1, 3, 1}, {1, 4, 2}, false},     // the next field is on page 2
      {kRightKey, {2, 4, 2}, {3, 1, 1}, false},     // the last field: the next record's first
      {kRightKey, {5, 4, 2}, {5, 4, 2}, true},      // the last record, outside the edit modes
      {kTabKey, {1, 1, 1}, {1, 2, 1}, false},
      {kLeftKey, {1, 4, 2}, {1, 3, 1}, false},
      {kLeftKey, {3, 1, 1}, {2, 4, 2}, false},      // the first field: the previous record's last
      {kLeftKey, {1, 1, 1}, {1, 1, 1}, true},
      {kShiftTabKey, {1, 2, 1}, {1, 1, 1}, false},
      {kUpKey, {2, 3, 1}, {2, 1, 1}, false},        // the same ordinal on the line above
      {kUpKey, {2, 4, 2}, {2, 3, 1}, false},        // the first line of page 2: page 1's last field
      {kUpKey, {2, 2, 1}, {1, 4, 2}, false},        // the first line of page 1: the previous record
      {kUpKey, {1, 1, 1}, {1, 1, 1}, true},
      {kDownKey, {2, 2, 1}, {2, 3, 1}, false},      // a line with fewer fields: its last
      {kDownKey, {2, 3, 1}, {2, 4, 2}, false},      // the last line: the next page's first field
      {kDownKey, {2, 4, 2}, {3, 1, 1}, false},      // the last page: the next record on field 1
      {kDownKey, {5, 4, 2}, {5, 4, 2}, true},
      {kPgDnKey, {2, 2, 1}, {2, 4, 2}, false},
      {kPgDnKey, {2, 4, 2}, {3, 1, 1}, false},
      {kPgUpKey, {2, 4, 2}, {2, 1, 1}, false},
      {kPgUpKey, {3, 2, 1}, {2, 4, 2}, false},      // page 1: the previous record's last page and field
      {kPgUpKey, {1, 2, 1}, {1, 2, 1}, true},
      {kHomeKey, {4, 2, 1}, {1, 2, 1}, false},
      {kHomeKey, {1, 2, 1}, {1, 2, 1}, false},      // already there: nothing
      {kEndKey, {2, 4, 2}, {5, 4, 2}, false},
      {kCtrlHomeKey, {3, 4, 2}, {3, 1, 1}, false},
      {kCtrlEndKey, {3, 1, 1}, {3, 4, 2}, false},
      {kCtrlPgDnKey, {3, 2, 1}, {4, 2, 1}, false},  // the same field in the next record
      {kCtrlPgUpKey, {3, 2, 1}, {2, 2, 1}, false},
      {kCtrlPgDnKey, {5, 2, 1}, {5, 2, 1}, true},
      {kCtrlLeftKey, {3, 2, 1}, {3, 2, 1}, true},   // without Scroll Lock
  };
  for (const MoveCase& c : cases) press(c);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormMoves, TheWaitScopesAndScrollLockHoldTheForm) {
  show(card_form(), 5);
  struct ScopeCase {
    int scope;
    MoveCase move;
  };
  const ScopeCase cases[] = {
      {2, {kRightKey, {2, 1, 1}, {2, 2, 1}, false}},   // inside the record
      {2, {kRightKey, {2, 4, 2}, {2, 4, 2}, true}},    // the record is a wall
      {2, {kCtrlPgDnKey, {2, 2, 1}, {2, 2, 1}, true}},
      {1, {kRightKey, {2, 1, 1}, {2, 1, 1}, true}},    // a field WAIT: no field moves
      {1, {kDownKey, {2, 1, 1}, {2, 1, 1}, true}},
      {3, {kCtrlPgDnKey, {2, 2, 1}, {3, 2, 1}, false}},
  };
  for (const ScopeCase& c : cases) {
    views::wait_state().level_scope = views::wait_state().statement_scope = views::kScopeNone;
    stand(c.move.from);
    views::wait_state().level_scope = views::wait_state().statement_scope = int16_t(c.scope);
    press(c.move);
  }
  views::wait_state().level_scope = views::wait_state().statement_scope = views::kScopeNone;
  // Scroll Lock scrolls the window over the page; the field stays.
  stand({2, 1, 1});
  views::wait_state().scroll_lock_state = 1;
  const int h0 = f_->horizontal_scroll;
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  EXPECT_EQ(at(), (At{2, 1, 1}));
  if (f_->shown_width < 80) {
    EXPECT_EQ(f_->horizontal_scroll, h0 + 1);
    EXPECT_EQ(modes::image_cmd_home(kHome), 0);  // back to column 0
  }
  EXPECT_EQ(f_->horizontal_scroll, 0);
  EXPECT_EQ(modes::image_cmd_left(kLeft), 0);  // past the edge: nothing
  EXPECT_EQ(f_->horizontal_scroll, 0);
  // Tab moves the field whatever Scroll Lock says.
  EXPECT_EQ(modes::image_cmd_right_no_scroll_lock(9), 0);
  EXPECT_EQ(at(), (At{2, 2, 1}));
}

TEST_F(FormMoves, PageKeysScrollARegionBySlots) {
  show(region_form(), 7);
  ASSERT_EQ(views::form_slot_count(*f_), 3);
  auto ids = [&] { return cells(4, 2, 4) + " " + cells(5, 2, 4) + " " + cells(6, 2, 4); };
  EXPECT_EQ(ids(), "C101 C102 C103");
  // PgDn: the last shown record becomes the first shown and current.
  EXPECT_EQ(modes::image_cmd_page_down(kPgDn), 0);
  EXPECT_EQ(f_->first_shown, 3);
  EXPECT_EQ(f_->current_record, 3);
  EXPECT_EQ(ids(), "C103 C104 C105");
  EXPECT_EQ(modes::image_cmd_page_down(kPgDn), 0);
  EXPECT_EQ(ids(), "C105 C106 C107");
  // The last record reaches the top; then there is no room for another step.
  EXPECT_EQ(modes::image_cmd_page_down(kPgDn), 0);
  EXPECT_EQ(f_->first_shown, 7);
  EXPECT_EQ(cells(4, 2, 4), "C107");
  int beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_page_down(kPgDn), 0);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  EXPECT_EQ(f_->first_shown, 7);
  // PgUp: the first shown becomes the last shown, down to record 1; then a beep.
  EXPECT_EQ(modes::image_cmd_page_up(kPgUp), 0);
  EXPECT_EQ(ids(), "C105 C106 C107");
  EXPECT_EQ(f_->current_record, 5);
  EXPECT_EQ(modes::image_cmd_page_up(kPgUp), 0);
  EXPECT_EQ(modes::image_cmd_page_up(kPgUp), 0);
  EXPECT_EQ(ids(), "C101 C102 C103");
  beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_page_up(kPgUp), 0);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  // Down past the last slot scrolls the region by one and keeps the field.
  f_->current_field = 2;
  f_->current_record = 3;
  views::redraw_form(*f_, 1);
  EXPECT_EQ(modes::image_cmd_down(kDown), 0);
  EXPECT_EQ(f_->current_record, 4);
  EXPECT_EQ(f_->current_field, 2);
  EXPECT_EQ(ids(), "C102 C103 C104");
  beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_ctrl_page_down(kCtrlPgDn), 0);
  EXPECT_EQ(f_->current_record, 5);
  EXPECT_EQ(h_.beeps(), beeps);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(FormMoves, F3FromAFormWithoutEmbeddedFormsLeavesItForThePreviousImage) {
  const int16_t other = make_table(db("OTHER.DB"), {{{1, 8, "Code"}}, 0}, 3,
                                   [](int i, uint8_t* r) { r[0] = uint8_t('a' + i); });
  (void)storage::release_table(other);
  ASSERT_EQ(views::add_table_image(db("OTHER.DB")), views::kAddDone);
  make_customers(4);
  ASSERT_TRUE(test_support::write_bytes(db("CUST.F"), test_support::write_form(card_form()).bytes));
  ASSERT_EQ(views::add_table_image(db("CUST.DB")), views::kAddDone);
  ASSERT_EQ(views::enter_form_view(1), views::kFormEntered);
  views::ViewsState& v = views::views_state();
  ASSERT_EQ(v.form_view_flag, 1);
  // Under a WAIT of the workspace the desktop is not free: a beep, the form stays.
  v.waits.level_scope = v.waits.statement_scope = 4;
  int beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_up_image(-61), 0);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  EXPECT_EQ(v.form_view_flag, 1);
  EXPECT_EQ(v.current_image_index, 1);
  v.waits.level_scope = v.waits.statement_scope = views::kScopeNone;
  beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_up_image(-61), 0);
  EXPECT_EQ(h_.beeps(), beeps);
  EXPECT_EQ(v.form_view_flag, 0);
  EXPECT_EQ(v.current_image_index, 0);
  EXPECT_TRUE(h_.find_text("1 of 3").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(FormMoves, F3AndF4CycleThroughTheMasterAndTheEmbeddedFormsOfThePage) {
  const int16_t items = make_table(db("ITEM.DB"), {{{1, 8, "Code"}}, 0}, 2,
                                   [](int i, uint8_t* r) { r[0] = uint8_t('p' + i); });
  (void)storage::release_table(items);
  FormSpec spec = card_form();
  for (const int row : {6, 9}) {
    test_support::FormDetailSpec d;
    d.table = "ITEM";
    d.row = uint16_t(row);
    spec.details.push_back(d);
  }
  show(spec, 3);
  ASSERT_EQ(f_->details.size(), 2u);
  views::FormViewState& fv = views::form_view_state();
  ASSERT_EQ(fv.active_form, f_);
  ASSERT_TRUE(h_.internal_errors().empty()) << h_.internal_errors()[0];
  struct Step {
    KeyCase key;
    int active;  // 0 the master, n the n-th embedded form
  };
  const KeyCase f3{"F3", modes::image_cmd_up_image, kF3}, f4{"F4", modes::image_cmd_down_image, kF4};
  const Step steps[] = {{f4, 1}, {f4, 2}, {f4, 0}, {f3, 2}, {f3, 1}, {f3, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.key.name) + " to " + std::to_string(s.active));
    const int beeps = h_.beeps();
    EXPECT_EQ(s.key.routine(s.key.key), 0);
    EXPECT_EQ(h_.beeps(), beeps);
    EXPECT_EQ(f_->active_detail, s.active);
    EXPECT_EQ(fv.active_form, s.active == 0 ? f_ : &f_->details[size_t(s.active - 1)]);
    EXPECT_EQ(views::views_state().form_view_flag, 1);  // the form stays
    EXPECT_TRUE(h_.internal_errors().empty()) << h_.internal_errors()[0];
  }
  // Under a WAIT narrower than the workspace the forms stay as they are.
  views::wait_state().level_scope = views::wait_state().statement_scope = 3;
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_down_image(kF4), 0);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  EXPECT_EQ(f_->active_detail, 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

int refuse_post(int, int, int) { return 100; }

TEST_F(FormMoves, ARefusedPostKeepsTheFormAsItWas) {
  show(region_form(), 7);
  modes::MovementHooks& m = modes::modes_state().movement;
  const modes::MovementHooks wired = m;
  m.post_current = refuse_post;
  const KeyCase keys[] = {kPgDnKey, kDownKey, kRightKey, kEndKey, kCtrlPgDnKey};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.name);
    f_->current_record = 3;
    f_->current_field = 2;
    views::redraw_form(*f_, 1);
    const int32_t first = f_->first_shown, target = views::views_state().images[0].move_target;
    EXPECT_EQ(k.routine(k.key), 0);
    EXPECT_EQ(f_->current_record, 3);
    EXPECT_EQ(f_->first_shown, first);
    EXPECT_EQ(views::views_state().images[0].move_target, target);
    EXPECT_EQ(cells(4, 2, 4), "C101");
  }
  m = wired;
}

}  // namespace

namespace {

// A form of one line: Up and Down keep the field's place in the other record.
TEST_F(FormMoves, OnAOneLineFormUpAndDownKeepTheField) {
  show(region_form(), 7);
  struct RegionCase {
    KeyCase key;
    At from, to;
    int32_t first_shown;
  };
  const RegionCase cases[] = {
      {kDownKey, {2, 2, 1}, {3, 2, 1}, 1},
      {kDownKey, {3, 2, 1}, {4, 2, 1}, 2},   // past the last slot: the region follows
      {kUpKey, {3, 2, 1}, {2, 2, 1}, 1},
      {kRightKey, {2, 2, 1}, {3, 1, 1}, 1},  // the last field: the next record's first
      {kLeftKey, {3, 1, 1}, {2, 2, 1}, 1},
      {kEndKey, {2, 1, 1}, {7, 1, 1}, 5},
      {kHomeKey, {7, 1, 1}, {1, 1, 1}, 1},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(std::string(c.key.name) + " from record " + std::to_string(c.from.record));
    f_->first_shown = 1;
    stand(c.from);
    EXPECT_EQ(c.key.routine(c.key.key), 0);
    EXPECT_EQ(at(), c.to);
    EXPECT_EQ(f_->first_shown, c.first_shown);
    // The current record's slot shows it.
    EXPECT_EQ(cells(4 + int(c.to.record - c.first_shown), 2, 4), "C" + std::to_string(100 + c.to.record));
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The neighbouring lines' fields of the current field on its page, and
// whether a form spreads over lines or pages.
TEST_F(FormMoves, TheFieldsOfTheLinesAroundTheCurrentFieldAndTheMultilineTest) {
  show(card_form(), 3);
  struct LineCase {
    int field;
    int before, after;  // form_page_first_field, form_page_last_field
  };
  for (const LineCase& c : {LineCase{1, 0, 3}, LineCase{2, 0, 3}, LineCase{3, 2, 4}, LineCase{4, 3, 5}}) {
    SCOPED_TRACE(c.field);
    stand({1, c.field, c.field == 4 ? 2 : 1});
    EXPECT_EQ(modes::form_page_first_field(), c.before);
    EXPECT_EQ(modes::form_page_last_field(), c.after);
  }
  EXPECT_EQ(modes::form_is_multiline(), 1);
}

TEST_F(FormMoves, AOnePageFormOnOneLineIsNotMultiline) {
  show(region_form(), 3);
  EXPECT_EQ(modes::form_is_multiline(), 0);
  stand({1, 2, 1});
  EXPECT_EQ(modes::form_page_first_field(), 0);
  EXPECT_EQ(modes::form_page_last_field(), 3);
}

}  // namespace
