// tests/app/file_prompt_road_test.cpp: the table prompt's pick list after a
// typed directory, on the headless desktop over the program's wiring and the
// built resource file: "Sub Dir/" and Enter list that directory's tables,
// and the list takes Down, End, PgDn, typed letters and Backspace at once
// (the cursor stands on the item each key made current), Enter viewing the
// table of that directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/table_open.h"
#include "tests/modes/main_mode_support.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;

class FilePromptRoad : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    const fs::path sub = dir_.path() / "Sub Dir";
    fs::create_directory(sub);
    for (const char* f : {"NOTES.DB", "NOTES.MB", "ORDERS.DB", "ORDERS.PX"}) fs::copy_file(dir_.path() / f, sub / f);
    // Tables enough for more than one page of the list (20 items).
    for (int i = 10; i < 40; ++i) fs::copy_file(dir_.path() / "NOTES.DB", sub / ("T" + std::to_string(i) + ".DB"));
  }
  // The keys given to the engine as the prompt's own loop gives them.
  void turn(std::initializer_list<int> codes) {
    keys(codes);
    for (int i = 0; i < 8; ++i) (void)ui::next_ui_event();
  }
  // The list's cell the cursor stands on: its column of items and row.
  std::pair<int, int> at() const { return {h_.cursor().col, h_.cursor().row}; }
};

TEST_F(FilePromptRoad, TheListOfATypedDirectoryTakesItsKeysAtOnce) {
  h_.run_desktop();  // Main mode, its menus closed
  ASSERT_GE(ui::prompt_table_name("", "Table:", "Enter the name of the table."), 0);
  type("Sub Dir/");
  turn({kKeyEnter});
  // The directory's tables, in name order, a page of them, the first current.
  ASSERT_TRUE(h_.find_text("NOTES").found()) << h_.snapshot();
  ASSERT_TRUE(h_.find_text("T27").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("T39").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("CUSTOMER").found()) << h_.snapshot();
  const auto first = at();
  EXPECT_EQ(first, std::make_pair(h_.find_text("NOTES").col, h_.find_text("NOTES").row));
  turn({kKeyDown});
  EXPECT_EQ(at(), std::make_pair(h_.find_text("ORDERS").col, h_.find_text("ORDERS").row)) << h_.snapshot();
  turn({kKeyEnd});
  const auto end = at();
  EXPECT_GT(end.first, first.first);  // the last item shown, in the last column
  turn({kKeyPgDn});
  EXPECT_TRUE(h_.find_text("T39").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("NOTES").found()) << h_.snapshot();  // the next page
  // A typed letter finds the first item it begins (the cursor after it),
  // Backspace takes it back to the first item.
  turn({'o'});
  EXPECT_TRUE(h_.find_text("ORDERS").found()) << h_.snapshot();
  EXPECT_EQ(at(), std::make_pair(h_.find_text("ORDERS").col + 1, h_.find_text("ORDERS").row)) << h_.snapshot();
  turn({kKeyBackspace});
  EXPECT_EQ(at(), first) << h_.snapshot();
  turn({kKeyDown, kKeyEnter});
  // The answer is the directory's ORDERS.
  const ui::UiLevel& l = ui::top_ui_level();
  EXPECT_NE(std::string(l.answer).find("Sub Dir/ORDERS"), std::string::npos) << l.answer;
}

}  // namespace
