// tests/app/form_editing_road_test.cpp: Edit through a multi-table form, as
// a user drives it through the program's own wiring and the built
// DUVUVAV.CNF, headless: the demo customers with their orders below,
// linked one-to-many on Cust No. A changed customer number carries the
// customer's orders along (and takes the place of orders already under the
// new number), Undo takes each change back across both tables, Cancel puts
// the files back; a detail posted over an existing key replaces the record
// and Undo writes it back; a blank new order is not written; a customer
// with orders is not deleted; a failed post leaves logs Cancel still
// follows. The tables are checked with the storage engine's checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/form_editing.h"
#include "modes/form_posting.h"
#include "modes/main_mode.h"
#include "modes/record_commands.h"
#include "modes/undo_log.h"
#include "storage/block_cache.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/storage_state.h"
#include "storage/table_state.h"
#include "storage/undo_replay.h"
#include "system/system_state.h"
#include "storage/share/net_file.h"
#include "tests/app/shared_desk_support.h"
#include "tests/modes/main_mode_support.h"
#include "tests/support/form_writer.h"
#include "views/field_edit_start.h"
#include "views/field_editor.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/val_file.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kCtrlBackspace = 127, kCtrlU = 21;

int mode() { return sys::system_state().startup.interface_mode; }

// One order as the table holds it: customer, order number, item.
struct Order {
  std::string customer;
  int number = 0;
  std::string item;
  bool operator==(const Order&) const = default;
  bool operator<(const Order& o) const {
    return customer != o.customer ? customer < o.customer : number < o.number;
  }
};
std::ostream& operator<<(std::ostream& o, const Order& r) { return o << r.customer << "/" << r.number << "/" << r.item; }

std::string alpha(const uint8_t* record, const storage::FieldDescriptor& f) {
  const char* p = reinterpret_cast<const char*>(record + f.offset);
  return std::string(p, strnlen(p, f.width));
}

// The orders in the table's own order.
std::vector<Order> orders_of(int16_t t) {
  std::vector<Order> out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    const uint8_t* s = r + e->fields[1].offset;
    uint8_t native[2] = {s[0], s[1]};
    storage::stored_to_short(native);
    const int number = storage::stored_is_blank(s, 2) ? 0 : int16_t(native[0] | (native[1] << 8));
    out.push_back({alpha(r, e->fields[0]), number, alpha(r, e->fields[2])});
  }
  return out;
}

std::vector<Order> demo_orders() {
  return {{"C101", 1, "Rope, 20 m"},       {"C101", 2, "Deck brush"},   {"C102", 1, "Ledger paper"},
          {"C103", 1, "Flour, 25 kg"},     {"C103", 2, "Baking trays"}, {"C104", 1, "Shelf brackets"},
          {"C105", 1, "Seed trays"},       {"C106", 1, "Lens cloths"}};
}

std::vector<std::string> customer_numbers(int16_t t) {
  std::vector<std::string> out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    out.push_back(alpha(storage::refresh_record_pointer(t), e->fields[0]));
  }
  return out;
}

void expect_table_sound(int16_t t) {
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
}

// The bytes Cancel may change: the change counter and the stamps.
bool stamp_byte(size_t at) {
  static const std::set<size_t> kStamps = {storage::kHdrIndexStamp, storage::kHdrChangeCounter,
                                           storage::kHdrStampV4,    storage::kHdrStampV4 + 1,
                                           storage::kHdrStampV4 + 2, storage::kHdrStampV4 + 3,
                                           storage::kHdrStamp1,     storage::kHdrStamp1 + 1,
                                           storage::kHdrStamp1 + 2, storage::kHdrStamp1 + 3,
                                           storage::kHdrStamp2,     storage::kHdrStamp2 + 1,
                                           storage::kHdrStamp2 + 2, storage::kHdrStamp2 + 3};
  return kStamps.count(at) != 0;
}

class FormEditRoad : public MainModeDesk {
 protected:
  // CUSTOMER's form: Cust No and Name, its orders below.
  void write_customer_form() {
    const int16_t customers = table_named("CUSTOMER.DB");
    ASSERT_GE(customers, 0);
    test_support::FormSpec s = test_support::master_detail_form(
        storage::hdr_u32(storage::open_table_entry(customers)->header.data(), 96), test_support::place(2, 2, 25, 1),
        detail_, 8);
    s.pages[0].data.insert(s.pages[0].data.begin(), test_support::place(1, 2, 6, 0));
    s.pages[0].data.insert(s.pages[0].data.end(), more_places_.begin(), more_places_.end());
    s.pages[0].calc = calc_places_;
    s.details[0].form_text = detail_form_text_;
    s.display_only_mask = display_only_mask_;
    ASSERT_TRUE(test_support::write_bytes((dir_.path() / "CUSTOMER.F").string(), test_support::write_form(s).bytes));
  }
  // The customers viewed, Edit, the form: the master on C101.
  void edit_through_form() {
    view("CUSTOMER");
    run();
    write_customer_form();
    // Shown once in Main: the detail's standard form is written then.
    press({kKeyF7, kKeyF7});
    ASSERT_EQ(views::views_state().form_view_flag, 0);
    before_ = modes_test::files_of(dir_.path());
    keys({kKeyF9, kKeyF7});
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
    ASSERT_EQ(views::views_state().form_view_flag, 1);
    master_ = views::current_form();
    ASSERT_NE(master_, nullptr);
    ASSERT_EQ(master_->details.size(), 1u);
    customers_ = master_->table;
    orders_ = master_->details[0].table;
  }
  void run() { desk_turns(); }
  void press(std::initializer_list<int> codes) {
    keys(codes);
    run();
  }
  void retype(const std::string& text) {
    keys({kCtrlBackspace});
    type(text);
    keys({kKeyEnter});
  }
  views::FormInstance& detail() { return master_->details[0]; }
  bool detail_active() const { return views::form_view_state().active_form == &master_->details[0]; }
  const std::string& last_text() const {
    static const std::string none;
    return h_.shown_texts().empty() ? none : h_.shown_texts().back();
  }
  uint8_t last_letter(int16_t t) {
    int32_t record = 0;
    uint8_t letter = 0;
    const int16_t undo = modes::undo_table_of(t);
    if (undo < 0 || storage::table_record_count(undo) == 0) return 0;
    EXPECT_EQ(storage::last_record(undo), 0);
    (void)record;
    letter = modes::undo_entry_action(undo);
    return letter;
  }
  // Every file of the directory as before the edit, but for stamps.
  void expect_files_back() {
    ASSERT_EQ(storage::close_all_open_tables(), 0);
    const auto after = modes_test::files_of(dir_.path());
    for (const auto& [name, bytes] : before_) {
      SCOPED_TRACE(name);
      ASSERT_EQ(after.count(name), 1u);
      const std::string& now = after.at(name);
      ASSERT_EQ(now.size(), bytes.size());
      for (size_t i = 0; i < bytes.size(); ++i)
        if (now[i] != bytes[i] && !stamp_byte(i)) {
          ADD_FAILURE() << "byte " << i << " differs";
          break;
        }
    }
    for (const auto& [name, bytes] : after) EXPECT_EQ(before_.count(name), 1u) << name << " is new";
  }
  void cancel() { press({kKeyF10, 'C'}); }
  // CoEdit through the form, the orders active.
  void coedit_on_detail() {
    view("CUSTOMER");
    run();
    write_customer_form();
    press({kKeyAltF9, kKeyF7, kKeyF4});
    ASSERT_EQ(mode(), modes::kCoEditMode);
    master_ = views::current_form();
    ASSERT_TRUE(detail_active());
    customers_ = master_->table;
    orders_ = detail().table;
  }

  // An order under C109 added, Edit through the form, C101 retyped as C109
  // (through its lookup when given): the orders as they were.
  std::vector<Order> carry_c101_to_c109(bool with_lookup);

  std::string detail_ = "ORDERS";
  std::vector<test_support::FormPlaceSpec> more_places_, calc_places_;  // of the master's page
  std::string detail_form_text_;  // the detail's form: "" its standard one
  uint16_t display_only_mask_ = 0;   // bit 0 the master, bit n the n-th detail
  views::FormInstance* master_ = nullptr;
  int16_t customers_ = -1, orders_ = -1;
};

// An order of a customer number no customer has yet, added before the run.
void add_order(const fs::path& dir, const Order& o) {
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default((dir / "ORDERS.DB").string(), &t), storage::kOpenOk);
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  std::vector<uint8_t> r(storage::table_record_size(t), 0);
  std::memcpy(r.data() + e->fields[0].offset, o.customer.data(), o.customer.size());
  storage::store_short(int16_t(o.number), r.data() + e->fields[1].offset);
  std::memcpy(r.data() + e->fields[2].offset, o.item.data(), o.item.size());
  ASSERT_EQ(storage::keyed_insert_record_indexed(t, r.data()), 0);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
}

std::vector<Order> with(std::vector<Order> v, const std::vector<Order>& more) {
  v.insert(v.end(), more.begin(), more.end());
  std::sort(v.begin(), v.end());
  return v;
}

// The demo orders once C101's are C109's (the order under C109 gone).
std::vector<Order> orders_moved_to_c109() {
  std::vector<Order> moved = demo_orders();
  moved.erase(moved.begin(), moved.begin() + 2);
  return with(moved, {{"C109", 1, "Rope, 20 m"}, {"C109", 2, "Deck brush"}});
}

// CUSTOMER's Cust No looked up in NEWNO (Cust No, Name: C109 "Harbour &
// Co"), filling every field of the same name.
void write_customer_number_lookup(const fs::path& dir) {
  const std::string lookup = (dir / "NEWNO.DB").string();
  ASSERT_TRUE(storage::table_create(lookup, {{{1, 4, "Cust No"}, {1, 25, "Name"}}, 1}).ok());
  int16_t l = -1;
  ASSERT_EQ(storage::open_table_default(lookup, &l), storage::kOpenOk);
  std::vector<uint8_t> r(storage::table_record_size(l), 0);
  std::memcpy(r.data(), "C109", 4);
  std::memcpy(r.data() + 4, "Harbour & Co", 12);
  ASSERT_EQ(storage::keyed_insert_record_indexed(l, r.data()), 0);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default((dir / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
  storage::open_table_entry(t)->current_field = 1;
  ASSERT_EQ(views::record_field_check(t, std::string(1, '\1') + (dir / "NEWNO").string(), views::kCheckLookup), 0);
  ASSERT_EQ(views::write_val_file(t), 0);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
}

std::vector<Order> FormEditRoad::carry_c101_to_c109(bool with_lookup) {
  const Order orphan{"C109", 1, "Orphan tarp"};
  add_order(dir_.path(), orphan);
  if (with_lookup) write_customer_number_lookup(dir_.path());
  edit_through_form();
  const std::vector<Order> start = with(demo_orders(), {orphan});
  EXPECT_EQ(orders_of(orders_), start);
  retype("C109");
  run();
  return start;
}

TEST_F(FormEditRoad, AChangedCustomerNumberCarriesItsOrdersAndUndoBringsBackTheOrdersItReplaced) {
  const std::vector<Order> start = carry_c101_to_c109(false);
  // C101's orders are C109's now; the order already under C109 made way
  // for them (kept in the log as a replaced record); no other customer's
  // order moved.
  const std::vector<Order> moved = orders_moved_to_c109();
  EXPECT_EQ(orders_of(orders_), moved);
  EXPECT_EQ(last_letter(orders_), storage::kUndoReplaced);
  EXPECT_EQ(detail().group_count, 2);
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());

  press({kCtrlU});
  EXPECT_EQ(orders_of(orders_), start);
  EXPECT_EQ(customer_numbers(customers_)[0], "C101");
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  EXPECT_EQ(last_text(), "Changes for record 1 undone");
  expect_table_sound(orders_);

  // Once more, then Cancel: both tables and their indexes as they were.
  keys({kKeyCtrlHome});
  retype("C109");
  run();
  ASSERT_EQ(orders_of(orders_), moved);
  cancel();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(orders_of(orders_), start);
  expect_table_sound(orders_);
  expect_table_sound(customers_);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(modes::undo_table_of(orders_), -1) << "the detail's log goes with Cancel too";
  expect_files_back();
}

// A customer number filled in by its lookup is a key change like a typed
// one: the orders move along and the order already under the new number
// makes way; a single Undo step takes the filled fields, the moved orders
// and the replaced order back together.
TEST_F(FormEditRoad, ACustomerNumberFilledByItsLookupIsTakenBackWithItsOrdersInOneUndo) {
  const std::vector<Order> start = carry_c101_to_c109(true);
  const std::vector<Order> moved = orders_moved_to_c109();
  ASSERT_EQ(orders_of(orders_), moved);
  ASSERT_EQ(storage::goto_record_number(customers_, 1), 0);
  const storage::FieldDescriptor& name = storage::open_table_entry(customers_)->fields[1];
  EXPECT_EQ(alpha(storage::refresh_record_pointer(customers_), name), "Harbour & Co") << "the lookup filled the name";
  EXPECT_EQ(last_letter(orders_), storage::kUndoReplaced);

  press({kCtrlU});
  EXPECT_EQ(orders_of(orders_), start) << "the replaced order is back with the same step";
  EXPECT_EQ(customer_numbers(customers_)[0], "C101");
  ASSERT_EQ(storage::goto_record_number(customers_, 1), 0);
  EXPECT_EQ(alpha(storage::refresh_record_pointer(customers_), name), "Harbour Supplies");
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  EXPECT_EQ(modes::has_undo_entries(customers_), 0);
  EXPECT_EQ(last_text(), "Changes for record 1 undone");
  expect_table_sound(orders_);
  expect_table_sound(customers_);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A calculated field of the customer's page shows the record's Name (an
// evaluator standing in for the expression evaluator, whose seam shows
// blank): a move within the page draws it again once the field editor has
// marked a change, and only then; after Name is typed anew and the cursor
// moves on, it shows the new name.
TEST_F(FormEditRoad, ACalculatedFieldFollowsAnEditedFieldWhenTheCursorMovesOnWithinThePage) {
  more_places_ = {test_support::place(2, 30, 44, 2)};             // City, after Name on its line
  calc_places_ = {test_support::calc_place(3, 50, 65, "[Name]")};
  views::FormViewHooks& hooks = views::form_view_hooks();
  const views::FormViewHooks kept = hooks;
  static int evaluations = 0;
  evaluations = 0;
  hooks.eval_calc_field = [](std::string_view, int width, std::string* out) {
    const views::FormInstance* a = views::form_view_state().active_form;
    const storage::OpenTableEntry* e = storage::open_table_entry(a->table);
    const uint8_t* r = storage::refresh_record_pointer(a->table);
    *out = r ? alpha(r, e->fields[1]).substr(0, size_t(width)) : "";
    ++evaluations;
    return 0;
  };
  edit_through_form();
  // The name's place on the screen; the calculated place is a line below,
  // 48 columns on.
  const test_support::CellPos name = h_.find_text("Harbour Supplies");
  ASSERT_GE(name.row, 0);
  auto calculated = [&] { return h_.row_bytes(name.row + 1).substr(size_t(name.col + 48), 16); };
  EXPECT_EQ(calculated(), "Harbour Supplies") << "as the form opens";
  views::FormInstance* f = views::current_form();
  ASSERT_NE(f, nullptr);
  // The name changed behind the form's back: a move within the page
  // recalculates only once the field editor has marked a change.
  ASSERT_EQ(storage::goto_record_number(customers_, 1), 0);
  uint8_t* record = storage::refresh_record_pointer(customers_);
  const storage::FieldDescriptor& name_field = storage::open_table_entry(customers_)->fields[1];
  std::memset(record + name_field.offset, 0, name_field.width);
  std::memcpy(record + name_field.offset, "Marked Only", 11);
  int before = evaluations;
  press({kKeyRight});  // on to Name, no change marked
  ASSERT_EQ(f->current_field, 2);
  EXPECT_EQ(evaluations, before) << "no field was changed: nothing recalculated";
  EXPECT_EQ(calculated(), "Harbour Supplies");
  press({kKeyLeft});
  views::field_editor().changed = true;  // as the editor leaves it after a change
  press({kKeyRight});
  ASSERT_EQ(f->current_field, 2);
  EXPECT_EQ(calculated(), "Marked Only     ");
  EXPECT_FALSE(views::field_editor().changed) << "the mark is cleared";
  before = evaluations;
  press({kKeyRight, kKeyLeft});
  EXPECT_EQ(evaluations, before) << "the cleared mark recalculates nothing";
  // Typed through the editor: committed, the cursor on to City.
  retype("Quay Traders");  // Enter: on to City, the same page and record
  run();
  ASSERT_EQ(f->current_field, 3);
  EXPECT_EQ(f->current_record, 1);
  EXPECT_EQ(calculated(), "Quay Traders    ");
  EXPECT_FALSE(views::field_editor().changed) << "the mark is cleared";
  EXPECT_TRUE(h_.internal_errors().empty());
  hooks = kept;
}

// ORDERS.F1: a region of three one-line slots, Order No and Item each.
void write_order_list_form(const fs::path& dir) {
  const std::string db = (dir / "ORDERS.DB").string();
  std::ifstream in(db, std::ios::binary);
  std::vector<uint8_t> header(128);
  in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
  ASSERT_TRUE(in.good());
  test_support::FormSpec s;
  s.title = "Order list";
  s.stamp = storage::hdr_u32(header.data(), 96);
  s.area_rows = 5;
  s.area_columns = 60;
  s.region_slots = 3;
  s.region[0] = s.region[2] = 1, s.region[1] = 1, s.region[3] = 58;
  test_support::FormPageSpec p;
  p.text = {"  No  Item"};
  p.data = {test_support::place(1, 2, 5, 1), test_support::place(1, 8, 27, 2)};
  s.pages = {p};
  ASSERT_TRUE(test_support::write_bytes((dir / "ORDERS.F1").string(), test_support::write_form(s).bytes));
}

// The orders shown in a multi-record region of the detail: the slots hold
// the customer's orders only; Down past the group's last order opens a new
// one in the next slot; PgDn posts it away while blank and keeps the cursor
// among the customer's orders, and beeps with nothing further to show; a
// new order typed in is posted by Home and shown in its slot.
TEST_F(FormEditRoad, ARegionInTheDetailShowsOnlyTheCustomersOrdersAndOpensTheNextOneInItsSlot) {
  write_order_list_form(dir_.path());
  detail_form_text_ = "1";
  edit_through_form();
  ASSERT_FALSE(detail().layout.empty());
  ASSERT_EQ(views::form_slot_count(detail()), 3);
  const test_support::CellPos rope = h_.find_text("Rope, 20 m");
  ASSERT_TRUE(rope.found());
  auto slot_item = [&](int k) { return h_.row_bytes(rope.row + k).substr(size_t(rope.col), 10); };
  EXPECT_EQ(slot_item(1), "Deck brush");
  EXPECT_EQ(slot_item(2), std::string(10, ' ')) << "C102's order is not shown";
  EXPECT_FALSE(h_.find_text("Ledger paper").found());

  press({kKeyF4});
  ASSERT_TRUE(detail_active());
  press({kKeyDown});
  EXPECT_EQ(detail().current_record, 2);
  press({kKeyDown});  // past the group's end: a new order of C101
  EXPECT_EQ(detail().group_count, 3);
  EXPECT_EQ(detail().current_record, 3);
  EXPECT_EQ(detail().first_shown, 1) << "the new order has the third slot";
  ASSERT_EQ(storage::table_record_count(orders_), 9u);
  EXPECT_EQ(orders_of(orders_)[2], (Order{"C101", 0, ""}));
  // PgDn posts the orders first: the blank new one is not written, and the
  // cursor stays on the customer's last order, not on the next customer's.
  press({kKeyPgDn});
  EXPECT_EQ(detail().group_count, 2);
  EXPECT_EQ(detail().current_record, 2);
  EXPECT_EQ(detail().first_shown, 1);
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(slot_item(2), std::string(10, ' '));
  // Two orders in three slots: nothing further down to show.
  const int beeps = h_.beeps();
  press({kKeyPgDn});
  EXPECT_EQ(h_.beeps(), beeps + 1);
  EXPECT_EQ(detail().current_record, 2);
  press({kKeyDown});
  ASSERT_EQ(detail().current_record, 3);
  ASSERT_EQ(detail().group_count, 3);
  retype("3");  // Order No, Enter on to Item
  run();
  ASSERT_EQ(detail().current_field, 2);
  keys({kCtrlBackspace});
  type("Tarp");
  press({kKeyHome});
  EXPECT_EQ(detail().current_record, 1);
  EXPECT_EQ(orders_of(orders_), with(demo_orders(), {{"C101", 3, "Tarp"}}));
  EXPECT_EQ(slot_item(2), "Tarp      ");
  EXPECT_EQ(slot_item(1), "Deck brush");
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Right from the last field of the group's last order opens a new order of
// the customer; left blank beyond its customer number it is not written
// when the form posts its orders, and Undo says so.
TEST_F(FormEditRoad, RightAtTheGroupsEndAppendsAnOrderOfTheCustomerAndABlankOneIsNotPosted) {
  edit_through_form();
  press({kKeyF4});
  ASSERT_TRUE(detail_active());
  press({kKeyEnd, kKeyCtrlEnd});
  ASSERT_EQ(detail().current_record, 2);
  press({kKeyRight});
  EXPECT_EQ(detail().group_count, 3);
  EXPECT_EQ(detail().current_record, 3);
  EXPECT_EQ(detail().current_field, 1);
  ASSERT_EQ(storage::table_record_count(orders_), 9u);
  std::vector<Order> now = orders_of(orders_);
  EXPECT_EQ(now[2], (Order{"C101", 0, ""})) << "the new order carries its customer's number";
  EXPECT_EQ(last_letter(orders_), storage::kUndoInsert);
  EXPECT_EQ(h_.beeps(), 0);

  // Home posts the form's orders: the blank one is logged, not written.
  press({kKeyHome});
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(last_letter(orders_), storage::kUndoBlankInsert);
  EXPECT_EQ(detail().group_count, 2);
  EXPECT_EQ(detail().current_record, 1);
  press({kCtrlU});
  EXPECT_EQ(last_text(), modes::kTextUndoBlankIgnored);
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  EXPECT_EQ(orders_of(orders_), demo_orders());
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// An order renumbered onto its customer's other order replaces that one
// when the form posts; Undo writes the replaced order back.
TEST_F(FormEditRoad, AnOrderPostedOverAnExistingKeyReplacesItAndUndoWritesItBack) {
  edit_through_form();
  press({kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight});
  ASSERT_EQ(detail().current_record, 2);
  retype("1");
  run();
  // Still pending: the table holds both records until the form posts.
  EXPECT_EQ(storage::table_record_count(orders_), 8u);
  press({kKeyHome});
  std::vector<Order> replaced = demo_orders();
  replaced.erase(replaced.begin());
  replaced[0].number = 1;
  EXPECT_EQ(orders_of(orders_), replaced);
  EXPECT_EQ(detail().group_count, 1);
  expect_table_sound(orders_);
  press({kCtrlU});
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(last_text(), "Changes for record 2 undone");
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  EXPECT_EQ(detail().group_count, 2);
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Del keeps a customer whose orders hold data; a new customer whose only
// order was left blank goes.
TEST_F(FormEditRoad, DelRefusesACustomerWithOrdersAndDeletesOneWithOnlyABlankOrder) {
  edit_through_form();
  press({kKeyDel});
  EXPECT_EQ(last_text(), modes::kTextMasterHasDetails);
  EXPECT_EQ(storage::table_record_count(customers_), 6u);
  EXPECT_EQ(customer_numbers(customers_)[0], "C101");

  press({kKeyIns});
  ASSERT_EQ(storage::table_record_count(customers_), 7u);
  EXPECT_EQ(master_->current_record, 1);
  EXPECT_EQ(customer_numbers(customers_)[0], "");
  retype("C110");
  press({kKeyF4});
  ASSERT_TRUE(detail_active());
  // The empty group got a blank order of C110.
  EXPECT_EQ(detail().group_count, 1);
  EXPECT_EQ(storage::table_record_count(orders_), 9u);
  press({kKeyF3});
  ASSERT_FALSE(detail_active());
  const size_t texts = h_.shown_texts().size();
  press({kKeyDel});
  EXPECT_EQ(std::count(h_.shown_texts().begin() + long(texts), h_.shown_texts().end(),
                       std::string(modes::kTextMasterHasDetails)), 0);
  EXPECT_EQ(storage::table_record_count(customers_), 6u);
  EXPECT_EQ(customer_numbers(customers_)[0], "C101");
  EXPECT_EQ(orders_of(orders_), demo_orders());
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());
  cancel();
  EXPECT_TRUE(h_.internal_errors().empty());
  expect_files_back();
}

// A new customer without a number: its order cannot be deleted, in the
// system's own words.
TEST_F(FormEditRoad, DelInADetailOfACustomerWithoutNumberIsRefusedWithItsMessage) {
  edit_through_form();
  press({kKeyIns, kKeyF4});
  ASSERT_TRUE(detail_active());
  ASSERT_EQ(detail().group_count, 1);
  const uint32_t orders = storage::table_record_count(orders_);
  press({kKeyDel});
  EXPECT_EQ(last_text(), "Detail table can't be edited when corrresponding master record is blank");
  EXPECT_EQ(storage::table_record_count(orders_), orders);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A keyed write that fails while the form posts its orders: the internal
// error is shown, and the logs still describe both tables, so that Cancel
// puts every file back.
TEST_F(FormEditRoad, AFailedPostLeavesLogsThatCancelFollowsBackToTheStart) {
  edit_through_form();
  press({kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight, kKeyRight});
  retype("Deck mop");
  run();
  keys({kKeyF3, kKeyCtrlEnd});
  retype("Harbour Stores");
  run();
  ASSERT_GE(modes::undo_table_of(orders_), 0);
  ASSERT_EQ(modes::first_pending_entry(modes::undo_table_of(orders_)), 1);
  ASSERT_EQ(modes::rollback_pending_entries(orders_), 0);
  const int16_t index = storage::open_table_entry(orders_)->primary_index;
  ASSERT_TRUE(storage::cache_drop_table(orders_));
  ASSERT_TRUE(storage::cache_drop_table(index));
  storage::storage_state().tables.cache.reads_until_failure = 0;
  EXPECT_EQ(modes::post_detail_entries(orders_, 1), -1);
  storage::storage_state().tables.cache.reads_until_failure = -1;
  EXPECT_FALSE(h_.internal_errors().empty());
  // Nothing the blocks no longer hold is left pending for a later replay.
  EXPECT_EQ(modes::first_pending_entry(modes::undo_table_of(orders_)), 0);
  expect_table_sound(orders_);
  cancel();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(customer_numbers(customers_)[0], "C101");
  expect_table_sound(orders_);
  expect_table_sound(customers_);
  expect_files_back();
}

// Each customer's credit line, keyed on the customer number alone: linked
// one-to-one.
void write_credit_table(const fs::path& dir) {
  const std::string name = (dir / "CREDIT.DB").string();
  ASSERT_TRUE(storage::table_create(name, {{{1, 4, "Cust No"}, {5, 8, "Limit"}}, 1}).ok());
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(name, &t), storage::kOpenOk);
  std::vector<uint8_t> r(storage::table_record_size(t));
  for (const char* c : {"C101", "C102", "C103", "C104", "C105", "C106"}) {
    std::fill(r.begin(), r.end(), 0);
    std::memcpy(r.data(), c, 4);
    storage::store_double(500, r.data() + 4);
    ASSERT_EQ(storage::keyed_insert_record_indexed(t, r.data()), 0);
  }
  ASSERT_EQ(storage::close_all_open_tables(), 0);
}

// One cursor key on the active detail, from a place the keys before set:
// it moves or beeps.
struct KeyCase {
  const char* what;
  std::vector<int> before;  // after Ctrl-Home: the keys that set the place
  int key;
  int beeps;
  int32_t record;           // the detail's record afterwards
  int field;                // its field afterwards
};

class FormKeysRoad : public FormEditRoad {
 protected:
  // Main mode, the form on customer `master_record`, its detail active.
  void show_detail(const char* table, int32_t master_record) {
    detail_ = table;
    view("CUSTOMER");
    run();
    write_customer_form();
    for (int32_t n = 1; n < master_record; ++n) keys({kKeyDown});
    press({kKeyF7, kKeyF4});
    master_ = views::current_form();
    ASSERT_NE(master_, nullptr);
    ASSERT_TRUE(detail_active());
  }
  void run_cases(const std::vector<KeyCase>& cases, int32_t master_record) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.what);
      keys({kKeyCtrlHome});
      for (int k : c.before) keys({k});
      run();
      const int beeps = h_.beeps();
      press({c.key});
      EXPECT_EQ(h_.beeps() - beeps, c.beeps);
      EXPECT_EQ(detail().current_record, c.record);
      EXPECT_EQ(detail().current_field, c.field);
      EXPECT_EQ(master_->current_record, master_record) << "the master keeps its record";
    }
    EXPECT_TRUE(h_.internal_errors().empty());
  }
};

TEST_F(FormKeysRoad, AOneToManyDetailMovesOnlyWithinItsCustomersOrders) {
  show_detail("ORDERS", 1);
  EXPECT_EQ(detail().link_kind, views::kLinkOneToMany);
  run_cases({
                {"End: the group's last order", {kKeyHome}, kKeyEnd, 0, 2, 1},
                {"Home: the group's first", {kKeyEnd}, kKeyHome, 0, 1, 1},
                {"Home on the first: nothing", {kKeyHome}, kKeyHome, 0, 1, 1},
                {"End on the last: nothing", {kKeyEnd}, kKeyEnd, 0, 2, 1},
                {"PgDn within the group", {kKeyHome}, kKeyPgDn, 0, 2, 1},
                {"PgDn at the group's end", {kKeyEnd}, kKeyPgDn, 1, 2, 1},
                {"Ctrl-PgDn at the group's end", {kKeyEnd}, kKeyCtrlPgDn, 1, 2, 1},
                {"Down from the last line of the last order", {kKeyEnd, kKeyCtrlEnd}, kKeyDown, 1, 2, 5},
                {"Right from the last field of the last order", {kKeyEnd, kKeyCtrlEnd}, kKeyRight, 1, 2, 5},
                {"PgUp at the group's first", {kKeyHome}, kKeyPgUp, 1, 1, 1},
                {"Ctrl-PgUp at the group's first", {kKeyHome}, kKeyCtrlPgUp, 1, 1, 1},
                {"Left from the first field of the first order", {kKeyHome}, kKeyLeft, 1, 1, 1},
                {"Ctrl-PgUp from the second order", {kKeyEnd}, kKeyCtrlPgUp, 0, 1, 1},
                {"Down from the last line of the first order", {kKeyHome, kKeyCtrlEnd}, kKeyDown, 0, 2, 1},
            },
            1);
}

TEST_F(FormKeysRoad, AOneToOneDetailNeverChangesRecord) {
  write_credit_table(dir_.path());
  show_detail("CREDIT", 2);
  EXPECT_EQ(detail().link_kind, views::kLinkOneToOne);
  run_cases({
                {"PgDn", {}, kKeyPgDn, 1, 2, 1},
                {"Ctrl-PgDn", {}, kKeyCtrlPgDn, 1, 2, 1},
                {"Down from the last line", {kKeyCtrlEnd}, kKeyDown, 1, 2, 2},
                {"PgUp", {}, kKeyPgUp, 1, 2, 1},
                {"Ctrl-PgUp", {}, kKeyCtrlPgUp, 1, 2, 1},
                {"Home: nothing", {}, kKeyHome, 0, 2, 1},
                {"End: nothing", {}, kKeyEnd, 0, 2, 1},
                {"Down within the record", {}, kKeyDown, 0, 2, 2},
                {"Left from the first field", {}, kKeyLeft, 1, 2, 1},
            },
            2);
}

// CoEdit: a customer renumbered onto another's number cannot be left; every
// key that would show another record leaves record, page and field as they
// were, the record still in hand.
TEST_F(FormEditRoad, InCoEditLeavingARecordWhoseKeyIsTakenKeepsRecordPageAndField) {
  view("CUSTOMER");
  run();
  write_customer_form();
  press({kKeyDown, kKeyAltF9, kKeyF7});
  ASSERT_EQ(mode(), modes::kCoEditMode);
  master_ = views::current_form();
  ASSERT_NE(master_, nullptr);
  ASSERT_EQ(master_->current_record, 2);
  retype("C101");  // C102 becomes C101: the first customer's
  run();
  ASSERT_EQ(master_->current_field, 2);
  for (int key : {kKeyPgDn, kKeyPgUp, kKeyCtrlPgDn, kKeyCtrlPgUp, kKeyHome, kKeyEnd, kKeyDown, kKeyRight}) {
    SCOPED_TRACE(key);
    press({key});
    EXPECT_EQ(master_->current_record, 2);
    EXPECT_EQ(master_->current_page, 1);
    EXPECT_EQ(master_->current_field, 2);
    EXPECT_TRUE(views::views_state().images[0].record_held);
  }
  EXPECT_EQ(customer_numbers(customers_ = master_->table)[1], "C102") << "nothing was posted";
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Undo through the form takes back the last change of whichever table it
// was, one at a time: an order's pending change first, then the
// customer's.
TEST_F(FormEditRoad, UndoFollowsTheChainOfChangesAcrossTheFormsTables) {
  edit_through_form();
  keys({kKeyCtrlEnd, kCtrlBackspace});
  type("Harbour Stores");
  press({kKeyLeft, kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight, kKeyRight});
  ASSERT_EQ(master_->current_record, 1);
  retype("Deck mop");
  run();
  ASSERT_EQ(orders_of(orders_)[1].item, "Deck mop");
  ASSERT_EQ(modes::first_pending_entry(modes::undo_table_of(orders_)), 1);

  press({kCtrlU});
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(last_text(), "Changes for record 2 undone") << "the order's place in its customer's group";
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  EXPECT_EQ(modes::has_undo_entries(customers_), 1) << "the customer's change is next";

  press({kCtrlU});
  EXPECT_EQ(modes::has_undo_entries(customers_), 0);
  EXPECT_EQ(last_text(), "Changes for record 1 undone");
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found()) << h_.snapshot();
  const int beeps = h_.beeps();
  press({kCtrlU});
  EXPECT_EQ(h_.beeps(), beeps + 1) << "nothing is left to undo";
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The Edit menu's Undo on the form goes by the same chain: the order's
// change after the customer's is taken back first.
TEST_F(FormEditRoad, TheMenusUndoTakesBackTheFormsLastChangeWhicheverTableItWasIn) {
  edit_through_form();
  keys({kKeyCtrlEnd, kCtrlBackspace});
  type("Harbour Stores");
  press({kKeyLeft, kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight, kKeyRight});
  retype("Deck mop");
  press({kKeyF3, kKeyF10, 'U'});
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(modes::has_undo_entries(customers_), 1);
  press({kKeyF10, 'U'});
  EXPECT_EQ(modes::has_undo_entries(customers_), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  cancel();
  expect_files_back();
}

// Ins in a one-to-many detail opens an order of the customer before the
// current one; Ditto copies a field from the order before it, refused on a
// field that holds a value and on the group's first order.
TEST_F(FormEditRoad, InsAndDittoInADetailKeepToTheCustomersOrders) {
  edit_through_form();
  press({kKeyF4, kKeyEnd});
  ASSERT_EQ(detail().current_record, 2);
  press({kKeyIns});
  EXPECT_EQ(detail().group_count, 3);
  EXPECT_EQ(detail().current_record, 2);
  std::vector<Order> now = orders_of(orders_);
  ASSERT_EQ(now.size(), 9u);
  EXPECT_EQ(now[1], (Order{"C101", 0, ""}));
  EXPECT_EQ(last_letter(orders_), storage::kUndoInsert);

  // Ditto on the item: the first order's.
  press({kKeyCtrlHome, kKeyRight, kKeyRight});
  const int ctrl_d = 4;
  press({ctrl_d});
  EXPECT_EQ(orders_of(orders_)[1].item, "Rope, 20 m");
  press({ctrl_d});
  EXPECT_EQ(last_text(), modes::kTextDittoClearFirst);
  // On the group's first order Ditto beeps: the order before is another
  // customer's (or none).
  press({kKeyHome});
  ASSERT_EQ(detail().current_record, 1);
  keys({kKeyCtrlHome, kKeyRight, kKeyRight, kCtrlBackspace, kKeyEnter});
  run();
  const int beeps = h_.beeps();
  press({kKeyLeft, ctrl_d});
  EXPECT_GE(h_.beeps(), beeps + 1);
  EXPECT_TRUE(h_.internal_errors().empty());
  cancel();
  EXPECT_EQ(orders_of(orders_), demo_orders());
  expect_files_back();
}

// Del of a customer's only order leaves the group a blank order of the
// customer; Undo takes the blank order back and, the group then empty,
// goes on to bring the deleted order back.
TEST_F(FormEditRoad, DelOfADetailsLastOrderOffersABlankOneAndUndoBringsTheOrderBack) {
  edit_through_form();
  press({kKeyPgDn, kKeyF4});  // C102 and its one order
  ASSERT_EQ(master_->current_record, 2);
  ASSERT_TRUE(detail_active());
  ASSERT_EQ(detail().group_count, 1);
  press({kKeyDel});
  EXPECT_EQ(detail().group_count, 1);
  std::vector<Order> now = orders_of(orders_);
  ASSERT_EQ(now.size(), 8u);
  EXPECT_EQ(now[2], (Order{"C102", 0, ""}));
  EXPECT_EQ(last_letter(orders_), storage::kUndoInsert);
  press({kCtrlU});
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(last_text(), "Record 1 inserted");
  EXPECT_EQ(detail().group_count, 1);
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A form without details undoes as its table would; with nothing logged
// Undo says that all changes have been undone.
TEST_F(FormEditRoad, UndoInAFormWithoutDetailsWithAnEmptyLogSaysAllIsUndone) {
  view("CUSTOMER");
  press({kKeyF9, kKeyF7});
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  ASSERT_TRUE(views::current_form()->details.empty());
  const int beeps = h_.beeps();
  press({kCtrlU});
  EXPECT_EQ(last_text(), modes::kTextAllUndone);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  keys({kCtrlBackspace});
  type("C100");
  press({kKeyEnter, kCtrlU});
  EXPECT_EQ(last_text(), "Changes for record 1 undone");
  EXPECT_EQ(customer_numbers(views::current_form()->table)[0], "C101");
  EXPECT_TRUE(h_.internal_errors().empty());
}

// An order changed, then its customer renumbered: the pending order is
// posted before the orders move; Undo takes back the renumbering (the
// orders return) and then the order's change, through the index.
TEST_F(FormEditRoad, APendingOrderChangeIsPostedBeforeTheOrdersMoveAndUndoneAfterThem) {
  edit_through_form();
  press({kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight, kKeyRight});
  retype("Deck mop");
  press({kKeyF3, kKeyCtrlHome});
  retype("C109");
  run();
  std::vector<Order> moved = demo_orders();
  moved.erase(moved.begin(), moved.begin() + 2);
  moved = with(moved, {{"C109", 1, "Rope, 20 m"}, {"C109", 2, "Deck mop"}});
  EXPECT_EQ(orders_of(orders_), moved);
  EXPECT_EQ(modes::first_pending_entry(modes::undo_table_of(orders_)), 0);
  press({kCtrlU});
  std::vector<Order> back = demo_orders();
  back[1].item = "Deck mop";
  EXPECT_EQ(orders_of(orders_), back);
  EXPECT_EQ(customer_numbers(customers_)[0], "C101");
  press({kCtrlU});
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());
  cancel();
  expect_files_back();
}

// The form left for the table view after its orders were posted: Cancel
// still follows the form's chain, and every file comes back.
TEST_F(FormEditRoad, CancelAfterTheFormWasLeftForTheTableStillPutsEveryFileBack) {
  edit_through_form();
  retype("C109");
  press({kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight});
  retype("1");  // onto the customer's other order: a replaced record when posted
  press({kKeyF3, kKeyF7});
  ASSERT_EQ(views::views_state().form_view_flag, 0);
  EXPECT_EQ(modes::first_pending_entry(modes::undo_table_of(orders_)), 0) << "leaving the form posted the orders";
  std::vector<Order> posted = demo_orders();
  posted.erase(posted.begin(), posted.begin() + 2);
  posted = with(posted, {{"C109", 1, "Deck brush"}});
  EXPECT_EQ(orders_of(orders_), posted);
  cancel();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(orders_of(orders_), demo_orders());
  expect_table_sound(orders_);
  EXPECT_TRUE(h_.internal_errors().empty());
  expect_files_back();
}

// DO-IT! keeps what the form changed: the renumbered customer in its key
// place, its orders carried along, a pending order change posted; no log
// is left and both tables pass the check.
TEST_F(FormEditRoad, DoItKeepsTheCarriedOrdersAndThePendingOrderChange) {
  edit_through_form();
  retype("C109");
  press({kKeyF4, kKeyEnd, kKeyCtrlHome, kKeyRight, kKeyRight});
  retype("Deck mop");
  run();
  ASSERT_EQ(modes::first_pending_entry(modes::undo_table_of(orders_)), 1);
  press({kKeyF2});
  EXPECT_EQ(mode(), modes::kMainMode);
  std::vector<Order> kept = demo_orders();
  kept.erase(kept.begin(), kept.begin() + 2);
  kept = with(kept, {{"C109", 1, "Rope, 20 m"}, {"C109", 2, "Deck mop"}});
  EXPECT_EQ(orders_of(orders_), kept);
  EXPECT_EQ(customer_numbers(customers_),
            (std::vector<std::string>{"C102", "C103", "C104", "C105", "C106", "C109"}));
  EXPECT_EQ(modes::undo_table_of(orders_), -1);
  EXPECT_EQ(modes::undo_table_of(customers_), -1);
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "private"))
    EXPECT_NE(e.path().extension(), ".ED") << e.path() << " is left";
  expect_table_sound(orders_);
  expect_table_sound(customers_);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// CoEdit holds the desktop image's record only: Del and Ins on a detail
// shown through its own slot are refused, and neither the customer nor its
// orders change.
TEST_F(FormEditRoad, InCoEditDelAndInsOnADetailSlotAreRefusedAndChangeNothing) {
  coedit_on_detail();
  for (int key : {kKeyDel, kKeyIns}) {
    SCOPED_TRACE(key);
    const int beeps = h_.beeps();
    press({key});
    EXPECT_EQ(h_.beeps(), beeps + 1);
    EXPECT_EQ(storage::table_record_count(customers_), 6u);
    EXPECT_EQ(customer_numbers(customers_)[0], "C101");
    EXPECT_EQ(orders_of(orders_), demo_orders());
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Another user's process on the same directory holds the first customer:
// Del on its order is refused naming that user, and nothing changes.
class SharedFormRoad : public FormEditRoad {
 protected:
  void SetUp() override {
    FormEditRoad::SetUp();
    app_test::join_shared_desk(dir_.path(), "alice", &other_);
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    FormEditRoad::TearDown();
  }
  share_test::Member other_;
};

TEST_F(SharedFormRoad, DelOnADetailWhoseMasterAnotherUserHoldsIsRefusedNamingHim) {
  const int t = other_.send("open " + (dir_.path() / "CUSTOMER.DB").string());
  ASSERT_GE(t, 0);
  const int i = other_.send("image " + std::to_string(t));
  ASSERT_GE(i, 0);
  ASSERT_EQ(other_.send("show " + std::to_string(i) + " 1"), 0);
  ASSERT_EQ(other_.send("colock " + std::to_string(i)), 0);  // the other user holds C101
  coedit_on_detail();
  auto named = [&] {
    int n = 0;
    for (const auto& m : h_.messages())
      if (m.number == modes::kMsgMasterLockedByOther && !m.inserts.empty() && m.inserts[0] == "other") ++n;
    return n;
  };
  const int before = named();
  press({kKeyDel});
  EXPECT_EQ(named(), before + 1) << "Del names the holder";
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_EQ(storage::table_record_count(customers_), 6u);
}

// A form marked display-only takes no Ins or Del, master or detail, and
// says so.
TEST_F(FormEditRoad, InsAndDelOnADisplayOnlyFormAreRefusedWithTheirTexts) {
  display_only_mask_ = 3;
  edit_through_form();
  ASSERT_EQ(master_->display_only, 1);
  ASSERT_EQ(detail().display_only, 1);
  for (bool on_detail : {false, true}) {
    SCOPED_TRACE(on_detail ? "detail" : "master");
    if (on_detail) press({kKeyF4});
    ASSERT_EQ(detail_active(), on_detail);
    press({kKeyIns});
    EXPECT_EQ(last_text(), modes::kTextInsertDisplayOnly);
    press({kKeyDel});
    EXPECT_EQ(last_text(), modes::kTextDeleteDisplayOnly);
    EXPECT_EQ(storage::table_record_count(customers_), 6u);
    EXPECT_EQ(orders_of(orders_), demo_orders());
  }
  EXPECT_EQ(modes::has_undo_entries(customers_), 0);
  EXPECT_EQ(modes::has_undo_entries(orders_), 0);
}

TEST_F(FormEditRoad, TheDetailShowsTheMastersGroupAndEditLogsNothingUntilAChange) {
  edit_through_form();
  EXPECT_EQ(master_->current_record, 1);
  EXPECT_EQ(detail().group_first, 1);
  EXPECT_EQ(detail().group_count, 2);
  EXPECT_EQ(orders_of(orders_), demo_orders());
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
