// tests/app/demo_directory_road_test.cpp: the demo directory `make run`
// starts in, as a user meets it through the program's own wiring and the
// built resource file: the stock table runs past its window, CUSTOMER's form
// brings each customer's orders along, ORDERS' Cust No takes only values its
// PICTURE and CUSTOMER allow, and CUSTOMER's index by City is kept up to date
// by an edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/demo_tables.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/form_view.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;

constexpr int kMsgNotInLookup = 217;  // a value the lookup table does not hold

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
int mode() { return sys::system_state().startup.interface_mode; }

// The built demo directory copied over the fixture's tables before any is
// opened.
class DemoDirectoryRoad : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    modes_test::copy_built_demo_directory(dir_.path());
  }
  void press(std::initializer_list<int> codes) {
    keys(codes);
    desk_turns();
  }
  // The current image's column as its field editor holds it now.
  std::string field_text(int column) {
    std::string text;
    uint8_t attr = 0;
    (void)views::format_image_field(views::views_state().current_image_index, column, 30, &text, &attr);
    return text;
  }
};

TEST_F(DemoDirectoryRoad, TheStockTableRunsPastItsWindow) {
  view(app::kDemoStockTable);
  press({});
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("1 of 300").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("S0001").found());
  EXPECT_FALSE(h_.find_text("S0300").found()) << "the whole table fits its window";
  press({kKeyEnd});
  EXPECT_EQ(image(0).current_record, app::kDemoStockCount);
  EXPECT_GT(image(0).first_shown, 1);
  EXPECT_TRUE(h_.find_text("300 of 300").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("S0300").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(DemoDirectoryRoad, CustomersFormBringsEachCustomersOrdersAlong) {
  view("CUSTOMER");
  press({kKeyF7});
  ASSERT_TRUE(views::views_state().form_view_flag) << h_.snapshot();
  const views::FormInstance* f = static_cast<const views::FormInstance*>(image(0).form);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->details.size(), 1u);
  EXPECT_EQ(f->details[0].link_kind, views::kLinkOneToMany);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found()) << h_.snapshot();
  press({kKeyPgDn});  // the next customer, C102, and its one order
  EXPECT_TRUE(h_.find_text("Miller & Daughters").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("Ledger paper").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("Rope, 20 m").found()) << h_.snapshot();
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(DemoDirectoryRoad, AnOrdersCustomerNumberIsCheckedByItsPictureAndTheCustomerTable) {
  view("ORDERS");
  press({kKeyF9, kKeyIns, kKeyRight});  // a new record, on Cust No
  ASSERT_EQ(mode(), modes::kEditMode);
  const int beeps = h_.beeps();
  press({'x'});  // the picture wants "C" and three digits
  EXPECT_GT(h_.beeps(), beeps);
  EXPECT_EQ(field_text(1).find('x'), std::string::npos);
  keys({kKeyBackspace, kKeyBackspace});
  type("C999");
  press({kKeyEnter});
  bool told = false;
  for (const test_support::CapturedMessage& m : h_.messages()) told |= m.number == kMsgNotInLookup;
  EXPECT_TRUE(told) << "C999 is no customer";
  EXPECT_EQ(image(0).columns[size_t(image(0).current_column)].field, 1);
  keys({kKeyBackspace, kKeyBackspace, kKeyBackspace, kKeyBackspace});
  type("C102");
  press({kKeyEnter});
  EXPECT_EQ(image(0).columns[size_t(image(0).current_column)].field, 2) << "a customer there is: on to Order No";
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(DemoDirectoryRoad, AnEditOfACustomersCityKeepsTheIndexByCityUpToDate) {
  view("CUSTOMER");
  press({kKeyF9, kKeyRight, kKeyRight, kKeyRight});  // record 1, City
  for (int i = 0; i < 15; ++i) keys({kKeyBackspace});  // "Portsmouth" gone
  type("Aberystwyth");
  press({kKeyF2});
  ASSERT_EQ(mode(), modes::kMainMode) << h_.snapshot();
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default((dir_.path() / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
  ASSERT_EQ(storage::index_descriptor_count(t), 1);
  EXPECT_EQ(storage::index_descriptor_at(t, 0)->current, 1) << "the index follows the table";
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check_secondary_indexes(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  ASSERT_EQ(storage::goto_record_number(t, 1), 0);
  const uint8_t* r = storage::refresh_record_pointer(t);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 29, 11), "Aberystwyth");
}

}  // namespace
