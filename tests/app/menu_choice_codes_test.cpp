// tests/app/menu_choice_codes_test.cpp: the built resource file against the
// program's dispatchers: every choice code a dispatcher acts on is carried
// by an item of the menu it belongs to (app/menu_choice_codes.h lists them).
#include <gtest/gtest.h>

#include <string>

#include "app/menu_choice_codes.h"
#include "system/cnf.h"
#include "system/menu_resource.h"
#include "system/system_state.h"
#include "tests/support/fresh_state.h"

namespace {

// Whether any item of any table of the menu carries the code.
bool menu_carries(int menu, uint16_t code) {
  const std::vector<uint8_t>& res = sys::system_state().cnf.menu_resources[menu];
  sys::MenuTree tree;
  if (res.empty() || !sys::menu_resource_decode(res.data(), res.size(), &tree).ok()) return false;
  for (const sys::MenuTable& t : tree.tables)
    for (const sys::MenuItem& it : t.items)
      if (!it.separator && it.has_tag && it.code == code) return true;
  return false;
}

class MenuChoiceCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_all_states();
    ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
    ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  }
  void TearDown() override { sys::cnf_close(); }
};

TEST_F(MenuChoiceCodes, EveryDispatchedCodeIsAnItemOfItsMenu) {
  const auto& rows = app::dispatched_choice_codes();
  ASSERT_FALSE(rows.empty());
  std::string missing;
  for (const app::DispatchedChoice& r : rows)
    if (!menu_carries(r.menu, r.code))
      missing += "\n  " + std::to_string(r.code) + " in menu " + std::to_string(r.menu) + " (" + r.dispatcher + ")";
  EXPECT_EQ(missing, "");
}

TEST_F(MenuChoiceCodes, TheCheckTellsAMenuWithoutTheCode) {
  EXPECT_TRUE(menu_carries(0, 15));
  EXPECT_FALSE(menu_carries(88, 15));   // another menu's code
  EXPECT_FALSE(menu_carries(99, 15));   // no such menu
  EXPECT_TRUE(menu_carries(1, 410));    // found in a submenu's table
}

}  // namespace
