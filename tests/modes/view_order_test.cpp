// tests/modes/view_order_test.cpp: a table view shown in the order of a
// secondary index on the headless desktop (the program's wiring, the built
// resource file): by the key on the current field and from the Image menu,
// with an index that exists and with one built after the confirmation; the
// rows drawn are read back.
#include "modes/locate_view_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/main_mode.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/views/table_view_support.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

// Items: Code (A6, the key, "K001".."K040"), Name (A10, "Name<n>"), Grp (a
// short number, n % 4), Notes (a memo).
const storage::NewTable kItems{{{1, 6, "Code"}, {1, 10, "Name"}, {3, 2, "Grp"}, {12, 20, "Notes"}}, 1};
constexpr int kRecords = 40;
constexpr int kViewOrderMenuChoice = 439;

class ViewOrder : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = uint8_t(modes::kMainMode);
    const int16_t t = views_test::make_keyed_table(db("ITEMS.DB"), kItems, kRecords, [](int at, uint8_t* r) {
      const int i = at + 1;
      char code[8];
      std::snprintf(code, sizeof code, "K%03d", i % 1000);
      std::memcpy(r, code, 4);
      const std::string name = "Name" + std::to_string(i);
      std::memcpy(r + 6, name.data(), name.size());
      storage::store_short(int16_t(i % 4), r + 16);
    });
    (void)storage::release_table(t);
    ASSERT_EQ(views::add_table_image(db("ITEMS.DB")), views::kAddDone);
  }
  static views::ImageRecord& im() { return views::views_state().images[0]; }
  static storage::OpenTableEntry& table() { return *storage::open_table_entry(im().table_slot); }
  static void on(int column, int32_t record) {
    im().current_column = int16_t(column);
    im().current_record = record;
    views::update_image_view(0);
  }
  void keys(std::initializer_list<int> codes) {
    for (int k : codes) h_.key_code(k);
  }
  static std::string row(int n) { return views_test::inner_row(im().window, n); }
  size_t messages_of(int n) const {
    size_t count = 0;
    for (const auto& m : h_.messages()) count += m.number == n ? 1 : 0;
    return count;
  }
};

TEST_F(ViewOrder, AFieldWithoutAnIndexGetsOneAfterTheConfirmationAndTheViewFollowsIt) {
  on(2, 5);  // Name, on Name5
  ASSERT_EQ(storage::index_descriptor_count(im().table_slot), 0);
  // The list offers the field's name alone; OK in the confirmation menu.
  keys({kKeyEnter});
  h_.key_code('O');
  EXPECT_EQ(modes::view_by_index_of_field(), 0);
  ASSERT_EQ(storage::index_descriptor_count(im().table_slot), 1);
  const storage::IndexDescriptor* d = storage::index_descriptor_at(im().table_slot, 0);
  EXPECT_EQ(d->fields[0], 2);
  EXPECT_EQ(im().view_index, d->x_table);
  EXPECT_EQ(table().active_index, d->x_table);
  // Names in text order: Name1, Name10 .. Name19, Name2, ...; Name5 is the 36th.
  EXPECT_EQ(im().current_record, 36);
  EXPECT_EQ(im().first_shown, 36);
  EXPECT_NE(row(1).find("Name5 "), std::string::npos);
  EXPECT_NE(row(2).find("Name6 "), std::string::npos);
  // The top of the order, drawn from the first record.
  im().first_shown = 1;
  views::redraw_image_if_open(0);
  EXPECT_NE(row(1).find("Name1 "), std::string::npos);
  EXPECT_NE(row(2).find("Name10 "), std::string::npos);
  EXPECT_NE(row(12).find("Name2 "), std::string::npos);
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check_secondary_indexes(im().table_slot, &report).ok());
  // From Name's order to Grp's (a new index too): the view stays on Name5,
  // K005 of Grp 1, the twelfth after the ten of Grp 0 and K001.
  on(3, 36);
  keys({kKeyEnter});
  h_.key_code('O');
  EXPECT_EQ(modes::view_by_index_of_field(), 0);
  EXPECT_EQ(im().current_record, 12);
  EXPECT_EQ(im().first_shown, 1);
  EXPECT_NE(row(1).find("K004"), std::string::npos);
  EXPECT_NE(row(12).find("Name5 "), std::string::npos);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ViewOrder, CancelInTheConfirmationAsksForTheIndexAgainAndEscLeavesNothingBuilt) {
  on(2, 5);
  keys({kKeyEnter});
  h_.key_code('C');
  keys({kKeyEsc});
  EXPECT_EQ(modes::view_by_index_of_field(), 0);
  EXPECT_EQ(storage::index_descriptor_count(im().table_slot), 0);
  EXPECT_EQ(im().view_index, -1);
  EXPECT_EQ(im().current_record, 5);
}

TEST_F(ViewOrder, TheMenuCommandPicksTheFieldAndTakesAnExistingIndex) {
  storage::NewIndex ix;
  ix.fields = {3};
  ix.maintained = true;
  int16_t x = -1, y = -1;
  ASSERT_EQ(storage::build_secondary_index(im().table_slot, ix, false, &x, &y), storage::kBuildDone);
  on(1, 8);  // Code, on K008 (Grp 0)
  // F6 is told it has no place here; Right onto Name, Right onto Grp,
  // Enter; the index's entry, Enter.
  keys({kKeyF6, kKeyRight, kKeyRight, kKeyEnter, kKeyEnter});
  EXPECT_EQ(modes_test::dispatch_choice(kViewOrderMenuChoice), 0);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().front(), "F6 check not relevant in current context");
  EXPECT_EQ(im().view_index, x);
  EXPECT_EQ(storage::index_descriptor_count(im().table_slot), 1);
  // Grp 0 first, in key order: K004, K008, ...; K008 is the second.
  EXPECT_EQ(im().current_record, 2);
  im().first_shown = 1;
  views::redraw_image_if_open(0);
  EXPECT_NE(row(1).find("K004"), std::string::npos);
  EXPECT_NE(row(2).find("K008"), std::string::npos);
  EXPECT_NE(row(11).find("K001"), std::string::npos);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ViewOrder, FieldsAndTablesThatCannotBeOrderedAreRefused) {
  struct Case {
    const char* what;
    int column;
    int message;
  };
  const Case cases[] = {
      {"the record-number column", 0, modes::kMsgOrderRecordColumn},
      {"a memo field", 4, modes::kMsgOrderMemo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on(c.column, 3);
    const size_t before = messages_of(c.message);
    EXPECT_EQ(modes::view_by_index_of_field(), 0);
    EXPECT_EQ(messages_of(c.message), before + 1);
    EXPECT_EQ(storage::index_descriptor_count(im().table_slot), 0);
  }
  // An unkeyed table.
  const storage::NewTable plain{{{1, 6, "Code"}}, 0};
  const int16_t t = views_test::make_table(db("PLAIN.DB"), plain, 3, [](int, uint8_t* r) { r[0] = 'A'; });
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("PLAIN.DB")), views::kAddDone);
  views::views_state().images[1].current_column = 1;
  EXPECT_EQ(modes::view_by_index_of_field(), 0);
  EXPECT_EQ(messages_of(modes::kMsgNoPrimaryKey), 1u);
  // F9 at the field pick leaves the command and is handed back.
  views::views_state().current_image_index = 0;
  keys({kKeyF9});
  EXPECT_EQ(modes_test::dispatch_choice(kViewOrderMenuChoice), kKeyF9);
  // No image: the menu command says so.
  views::views_state().current_image_index = -1;
  EXPECT_EQ(modes_test::dispatch_choice(kViewOrderMenuChoice), 0);
  EXPECT_EQ(messages_of(modes::kMsgNoImageForOrder), 1u);
}

}  // namespace
