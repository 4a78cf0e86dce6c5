// tests/app/detail_view_order_road_test.cpp: a linked detail under a saved
// view order, through the program's wiring and the built DUVUVAV.CNF,
// headless. ORDERS is shown in the order of an index on Qty and KeepSet
// records that order in ORDERS.set; the CUSTOMER form with ORDERS as its
// detail still shows each customer's own orders, whether the detail takes
// a hidden image of its own or the ORDERS view left on the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modes/locate_view_order.h"
#include "modes/main_mode.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/app/coedit_support.h"
#include "tests/modes/main_mode_support.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kKeepSetChoice = 438;
constexpr int kQtyColumn = 4;  // Cust No, Order No, Item, Qty

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

// CUSTOMER viewed, then ORDERS viewed in Qty's order (the index built after
// the confirmation) and the order kept in its settings file; the parameter
// says whether the ORDERS view stays on the desktop (or is cleared) before
// CUSTOMER is shown through its form with the orders below.
class DetailViewOrderRoad : public MainModeDesk, public ::testing::WithParamInterface<bool> {};

TEST_P(DetailViewOrderRoad, ALinkedDetailShowsItsMastersRecordsWhateverItsSettingsOrder) {
  view("CUSTOMER");
  view("ORDERS");
  desk_turns();
  ASSERT_EQ(views::views_state().image_count, 2);
  ASSERT_EQ(views::views_state().current_image_index, 1);
  image(1).current_column = kQtyColumn;
  views::update_image_view(1);
  keys({kKeyEnter});
  h_.key_code('O');
  ASSERT_EQ(modes::view_by_index_of_field(), 0);
  ASSERT_GE(image(1).view_index, 0);
  ASSERT_EQ(modes_test::dispatch_choice(kKeepSetChoice), 0);
  ASSERT_TRUE(fs::exists(dir_.path() / "ORDERS.set"));
  keys({GetParam() ? kKeyF3 : kKeyF8});
  desk_turns();
  ASSERT_EQ(views::views_state().image_count, GetParam() ? 2 : 1);
  ASSERT_EQ(views::views_state().current_image_index, 0);
  const int16_t customers = table_named("CUSTOMER.DB");
  ASSERT_GE(customers, 0);
  coedit_test::write_customer_form(dir_.path(), customers);
  keys({kKeyF7});
  desk_turns();
  views::FormInstance* master = views::current_form();
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(master->details.size(), 1u);
  views::FormInstance* detail = &master->details[0];
  // C101's two orders, the first of them current, read in key order.
  EXPECT_EQ(detail->group_count, 2);
  EXPECT_EQ(detail->group_first, 1);
  EXPECT_EQ(detail->current_record, 1);
  EXPECT_EQ(image(detail->image).view_index, -1);
  EXPECT_EQ(storage::open_table_entry(detail->table)->active_index, -1);
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("Ledger paper").found()) << h_.snapshot();
  // The next customer's orders follow the master.
  keys({kKeyPgDn});
  desk_turns();
  EXPECT_EQ(detail->group_count, 1);
  EXPECT_TRUE(h_.find_text("Ledger paper").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("Rope, 20 m").found()) << h_.snapshot();
  EXPECT_TRUE(h_.internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(OrdersView, DetailViewOrderRoad, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "LeftOnTheDesktop" : "Cleared"; });

}  // namespace
