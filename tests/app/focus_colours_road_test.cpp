// tests/app/focus_colours_road_test.cpp: focus can be seen. The built
// resource file's colour table gives every highlighted role (the current
// item of a menu and of a list, the focused control, the default button) an
// attribute of its own, and the desktop draws with them: headless through
// the program's wiring, and in a real terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/config_layout.h"
#include "system/system_state.h"
#include "system/window_colours.h"
#include "tests/app/demo_terminal.h"
#include "tests/modes/main_mode_support.h"
#include "ui/menus.h"

namespace {

using namespace modes::main_keys;

// Colour-table offsets of the roles: a window's colour n is the table's
// byte at its kind's block plus n.
constexpr int kMenu = sys::kMenuColourBlock, kDialog = sys::kDialogColourBlock;
constexpr int kDialogBox = kDialog + 5, kLabel = kDialog + 6, kLabelFocused = kDialog + 7;
constexpr int kButton = kDialog + 9, kButtonDefault = kDialog + 10, kButtonFocused = kDialog + 11;
constexpr int kChoiceItem = kDialog + 15, kChoiceFocused = kDialog + 16;
constexpr int kListItem = kDialog + 25, kListCurrentFocused = kDialog + 26, kListCurrent = kDialog + 27;

struct Role {
  const char* what;
  int highlighted, plain;
};
constexpr Role kRoles[] = {
    {"the current menu item", kMenu + ui::kMenuColourCurrent, kMenu + ui::kMenuColourItem},
    {"its hot letter", kMenu + ui::kMenuColourCurrentHot, kMenu + ui::kMenuColourHot},
    {"the current unavailable item", kMenu + ui::kMenuColourCurrentUnavailable, kMenu + ui::kMenuColourUnavailable},
    {"a list's current item with the focus", kListCurrentFocused, kListItem},
    {"a list's current item without it", kListCurrent, kListItem},
    {"the focus on a list's current item", kListCurrentFocused, kListCurrent},
    {"the focused control's label", kLabelFocused, kLabel},
    {"the focused button", kButtonFocused, kButton},
    {"the default button", kButtonDefault, kButton},
    {"the focused button against the default one", kButtonFocused, kButtonDefault},
    {"the focused radio or check item", kChoiceFocused, kChoiceItem},
};

class FocusColours : public modes_test::MainModeDesk {
 protected:
  // The colour table as the built resource file gives it (the harness
  // loaded it; a colour display keeps it as it stands).
  static uint8_t colour(int offset) { return sys::system_state().cnf.config_record[sys::kCfgColourTable + offset]; }

  // The attribute of the first cell of text as the screen stood when the
  // input ended.
  uint8_t attr_of(const std::string& text) const {
    const std::vector<std::string>& rows = h_.screen_at_input_end();
    for (size_t r = 0; r < rows.size(); ++r)
      if (const size_t c = rows[r].find(text); c != std::string::npos) return uint8_t(h_.attrs_at_input_end()[r][c]);
    ADD_FAILURE() << text << " not on the screen";
    return 0;
  }
  void run_keeping_screen() {
    h_.keep_screen_at_input_end();
    desk_turns();
    ASSERT_FALSE(h_.screen_at_input_end().empty());
  }
};

TEST_F(FocusColours, EveryHighlightedRoleDiffersFromItsPlainOneAndFromTheBox) {
  const uint8_t* record = sys::system_state().cnf.config_record;
  for (const int table : {sys::kCfgColourTable, sys::kCfgMonoTable}) {
    SCOPED_TRACE(table == sys::kCfgColourTable ? "colour" : "monochrome");
    for (const Role& r : kRoles) {
      SCOPED_TRACE(r.what);
      EXPECT_NE(record[table + r.highlighted], record[table + r.plain]);
      if (r.highlighted >= kDialog) EXPECT_NE(record[table + r.highlighted], record[table + kDialogBox]);
      // A menu window is filled with the table's first colour.
      else EXPECT_NE(record[table + r.highlighted], record[table]);
    }
  }
}

// The menu bar, the table prompt's list and its buttons as the desktop
// draws them, each in the colour its role has in the built resource file.
TEST_F(FocusColours, TheDesktopDrawsEachHighlightInItsRolesColour) {
  keys({kKeyF10});  // the bar, View current
  ASSERT_NO_FATAL_FAILURE(run_keeping_screen());
  // Past the hot letters: "View" current, "Ask" plain.
  EXPECT_EQ(attr_of("iew"), colour(kMenu + ui::kMenuColourCurrent));
  EXPECT_EQ(attr_of("View"), colour(kMenu + ui::kMenuColourCurrentHot));
  EXPECT_EQ(attr_of("sk "), colour(kMenu + ui::kMenuColourItem));
  EXPECT_NE(attr_of("iew"), attr_of("sk "));

  keys({kKeyF10, kKeyEnter});  // View: the prompt's field has the focus
  ASSERT_NO_FATAL_FAILURE(run_keeping_screen());
  EXPECT_EQ(attr_of("Table:"), colour(kLabelFocused));
  EXPECT_EQ(attr_of("CUSTOMER"), colour(kListCurrent));
  EXPECT_EQ(attr_of("NOTES"), colour(kListItem));
  EXPECT_EQ(attr_of("OK"), colour(kButtonDefault));
  EXPECT_EQ(attr_of("Cancel"), colour(kButton));
  EXPECT_NE(attr_of("CUSTOMER"), attr_of("NOTES"));
  EXPECT_NE(attr_of("OK"), attr_of("Cancel"));

  keys({kKeyF10, kKeyEnter, kKeyTab});  // the list takes the focus
  ASSERT_NO_FATAL_FAILURE(run_keeping_screen());
  EXPECT_EQ(attr_of("CUSTOMER"), colour(kListCurrentFocused));
  EXPECT_EQ(attr_of("NOTES"), colour(kListItem));
  EXPECT_EQ(attr_of("Table:"), colour(kLabel));
  EXPECT_NE(attr_of("CUSTOMER"), attr_of("NOTES"));

  keys({kKeyF10, kKeyEnter, kKeyTab, kKeyTab});  // then the OK button
  ASSERT_NO_FATAL_FAILURE(run_keeping_screen());
  EXPECT_EQ(attr_of("OK"), colour(kButtonFocused));
  EXPECT_EQ(attr_of("Cancel"), colour(kButton));
  EXPECT_NE(attr_of("OK"), attr_of("Cancel"));
  EXPECT_TRUE(h_.internal_errors().empty());
}

// In a real terminal the table prompt's current item stands out from the
// other items and from the box, with the focus in the list and without.
TEST(FocusColoursTerminal, TheCurrentListItemHasAColourOfItsOwn) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(app_test::start_on_the_desktop(dir, pane));
  for (const char* k : {"F10", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("NOTES")) << pane.text();
  struct Shown {
    std::string current, other, box;
  };
  auto shown = [&] {
    Shown s;
    std::istringstream rows(pane.styled_text());
    for (std::string row; std::getline(rows, row);) {
      if (s.current.empty()) s.current = test_support::sgr_state_at(row, "CUSTOMER");
      if (s.other.empty()) s.other = test_support::sgr_state_at(row, "NOTES");
      if (s.box.empty()) s.box = test_support::sgr_state_at(row, "Table:");
    }
    return s;
  };
  const Shown unfocused = shown();
  pane.send("Tab");
  Shown focused = shown();
  for (int tries = 0; tries < 50 && focused.current == unfocused.current; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    focused = shown();
  }
  for (const Shown& s : {unfocused, focused}) {
    ASSERT_FALSE(s.current.empty()) << pane.styled_text();
    EXPECT_NE(s.current, s.other) << pane.styled_text();
    EXPECT_NE(s.current, s.box) << pane.styled_text();
  }
  EXPECT_NE(focused.current, unfocused.current) << "the focus shows on the current item";
  EXPECT_EQ(focused.other, unfocused.other);
}

}  // namespace
