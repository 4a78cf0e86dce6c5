// tests/app/valcheck_terminal_test.cpp: the ValCheck Define dialog in a real
// terminal (a tmux pane): from CUSTOMER's table view, F9, the Edit menu's
// ValCheck and Define, the instruction on the menu line while the field is
// picked (Right to the second field, Enter), the ValCheck menu drawn with its
// choices, Required answered Yes, and DO-IT! leaving the table's .VAL file
// with the second field's check.
// Skipped where tmux is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/app/demo_terminal.h"

namespace {

namespace fs = std::filesystem;

TEST(ValCheckTerminal, TheDefineDialogRecordsARequiredFieldAndDoItKeepsIt) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(app_test::start_on_demo_tables(dir, pane));
  ASSERT_TRUE(pane.wait_for("Desktop")) << pane.text();
  // From the development environment to the desktop, and CUSTOMER viewed.
  for (const char* k : {"F10", "d"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("View Ask Report")) << pane.text();
  for (const char* k : {"F10", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Table:")) << pane.text();
  for (const char* k : {"Tab", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Harbour Supplies")) << pane.text();

  // Edit, the cursor on the first field, ValCheck Define.
  for (const char* k : {"F9", "Right", "F10", "V"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Clear all")) << pane.text();
  pane.send("D");
  ASSERT_TRUE(pane.wait_for("Move to the field for the validity check")) << pane.text();
  for (const char* k : {"Right", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("TableLookup")) << pane.text();
  EXPECT_NE(pane.text().find("LowValue"), std::string::npos) << pane.text();
  EXPECT_NE(pane.text().find("AutoLookup"), std::string::npos) << pane.text();
  pane.send("R");
  ASSERT_TRUE(pane.wait_for("The field may be left blank")) << pane.text();  // menu 38, its first item's help
  pane.send("Y");
  ASSERT_TRUE(pane.wait_for("Required status recorded")) << pane.text();

  // DO-IT! writes the checks beside the table.
  pane.send("F2");
  ASSERT_TRUE(pane.wait_for("Main")) << pane.text();
  for (int i = 0; i < 50 && !fs::exists(dir.path() / "CUSTOMER.VAL"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(dir.path() / "CUSTOMER.VAL"));
  // The first check record (at byte 53) names its field from 0: the second field.
  std::ifstream val(dir.path() / "CUSTOMER.VAL", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(val)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 53u);
  EXPECT_EQ(int(uint8_t(bytes[53])), 1);
  pane.send("M-F10");
  ASSERT_TRUE(pane.wait_for("File Edit Search Build")) << pane.text();
  for (const char* k : {"F10", "x"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

}  // namespace
