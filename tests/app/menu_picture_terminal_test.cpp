// tests/app/menu_picture_terminal_test.cpp: menus that close leave nothing of
// their picture on a real terminal (a tmux pane): a pull-down whose choice
// opened nothing, whatever key follows, and a pull-down closed over the
// development environment's sign-on box, which is drawn whole again.
// Skipped where tmux is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/app/demo_terminal.h"

namespace {

class MenuPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(app_test::start_on_demo_tables(dir_, pane_));
    ASSERT_TRUE(pane_.wait_for("Desktop")) << pane_.text();
  }
  void send(std::initializer_list<const char*> keys) const {
    for (const char* k : keys) pane_.send(k);
  }
  bool shows(const std::string& text) const { return pane_.text().find(text) != std::string::npos; }
  // Polls for at most two seconds until the pane no longer shows text.
  bool gone(const std::string& text) const {
    for (int i = 0; i < 40; ++i) {
      if (!shows(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The desktop of Main mode with CUSTOMER viewed.
  void view_customers() {
    send({"F10", "d"});
    ASSERT_TRUE(pane_.wait_for("View Ask Report")) << pane_.text();
    send({"F10", "Enter"});
    ASSERT_TRUE(pane_.wait_for("Table:")) << pane_.text();
    send({"Tab", "Enter"});
    ASSERT_TRUE(pane_.wait_for("Harbour Supplies")) << pane_.text();
  }

  test_support::TempDir dir_;
  test_support::TmuxPane pane_;
};

// The rows of CUSTOMER's view under the pull-downs, as the view draws them.
constexpr const char* kCustomerRows[] = {
    "C101 \xE2\x94\x82  Harbour Supplies          \xE2\x94\x82  Portsmouth",
    "C104 \xE2\x94\x82  Quayside Books            \xE2\x94\x82  Bristol",
    "C106 \xE2\x94\x82  Brightwater Optics        \xE2\x94\x82  Cardiff",
};

struct LeftOpenCase {
  const char* name;
  const char* menu;        // the bar item's letter
  const char* item;        // the item's letter
  const char* item_shown;  // a text of the pull-down that must go
  const char* then_key;    // the key after the choice
  const char* then_shown;  // what that key brings up
};

// Every case but the last goes back to Main mode's bar.
constexpr LeftOpenCase kLeftOpen[] = {
    {"Modify Edit, Esc", "m", "e", "Restructure", "Escape", "View Ask Report"},
    {"Modify Edit, F9", "m", "e", "Restructure", "F9", "\xE2\x94\x82   Edit    \xE2\x94\x82"},
    {"Scripts Play, Alt-F10", "s", "p", "Repeat play", "M-F10", "File Edit Search Build"},
};

TEST_F(MenuPicture, APullDownWhoseChoiceOpensNothingLeavesNoPictureWhateverKeyFollows) {
  ASSERT_NO_FATAL_FAILURE(view_customers());
  for (const LeftOpenCase& c : kLeftOpen) {
    SCOPED_TRACE(c.name);
    send({"F10", c.menu});
    ASSERT_TRUE(pane_.wait_for(c.item_shown)) << pane_.text();
    send({c.item, c.then_key});
    ASSERT_TRUE(pane_.wait_for(c.then_shown)) << pane_.text();
    EXPECT_TRUE(gone(c.item_shown)) << pane_.text();
    for (const char* row : kCustomerRows) EXPECT_TRUE(shows(row)) << pane_.text();
    if (std::string(c.then_key) == "F9") {
      send({"F2"});  // Edit's DO-IT!, back to Main
      ASSERT_TRUE(pane_.wait_for("\xE2\x94\x82   Main    \xE2\x94\x82")) << pane_.text();
    }
  }
}

TEST_F(MenuPicture, APullDownClosedOverTheSignOnBoxLeavesTheBoxWhole) {
  // The File pull-down reaches over the box's left part, Edit's beside it.
  send({"F10", "Enter"});
  ASSERT_TRUE(pane_.wait_for("Change directory")) << pane_.text();
  send({"Right"});
  ASSERT_TRUE(pane_.wait_for("Delete block")) << pane_.text();
  send({"Escape", "Escape"});
  ASSERT_TRUE(gone("Delete block")) << pane_.text();
  EXPECT_TRUE(shows("        A database application environment        ")) << pane_.text();
  EXPECT_TRUE(shows("         Tables, queries, forms, reports          ")) << pane_.text();
}

// Image Format's instruction on the bar's row goes once the column is
// picked: the bar comes back whole, through the style menu and after.
TEST_F(MenuPicture, FormatsInstructionLeavesNothingOnTheBarsRow) {
  send({"F10", "d"});
  ASSERT_TRUE(pane_.wait_for("View Ask Report")) << pane_.text();
  send({"F10", "Enter"});
  ASSERT_TRUE(pane_.wait_for("Table:")) << pane_.text();
  send({"Tab", "Down", "Down", "Enter"});  // ORDERS
  ASSERT_TRUE(pane_.wait_for("Rope, 20 m")) << pane_.text();
  send({"F10", "i", "f"});
  ASSERT_TRUE(pane_.wait_for("Move to the column you want to reformat")) << pane_.text();
  send({"Right", "Right", "Right", "Right", "Right", "Enter"});  // Price
  ASSERT_TRUE(pane_.wait_for("Scientific")) << pane_.text();
  const auto bar_row = [&] { return pane_.text().substr(0, pane_.text().find('\n')); };
  EXPECT_EQ(bar_row().find("column"), std::string::npos) << pane_.text();
  EXPECT_NE(bar_row().find("View Ask Report"), std::string::npos) << pane_.text();
  send({"Enter"});
  ASSERT_TRUE(pane_.wait_for("decimal")) << pane_.text();
  send({"Enter"});
  ASSERT_TRUE(gone("decimal")) << pane_.text();
  EXPECT_EQ(bar_row().find("column"), std::string::npos) << pane_.text();
  EXPECT_NE(bar_row().find("View Ask Report"), std::string::npos) << pane_.text();
}

}  // namespace
