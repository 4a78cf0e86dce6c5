// tests/system/window_built_cnf_test.cpp: the window kernel started on the
// resource file the build made, as the program starts it: frames, scroll
// bars and boxes drawn with the record's characters, and the desktop fill and
// the colours of the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/config_layout.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_draw_state.h"
#include "system/window_frame.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "tests/support/cnf_fixture.h"

namespace {

sys::WindowState& ws() { return sys::system_state().windows; }
platform::CellScreen& scr() { return platform::screen(); }
const uint8_t* cfg() { return sys::system_state().cnf.config_record; }

// The screen as a person sees it: rows of UTF-8 text.
std::vector<std::string> shown_rows(int col, int row, int w, int h) {
  std::vector<std::string> out;
  for (int r = row; r < row + h; ++r) {
    std::string line;
    for (int c = col; c < col + w; ++c) line += platform::screen_cp437_utf8(platform::screen_char_at(scr(), c, r));
    out.push_back(line);
  }
  return out;
}

class BuiltCnfKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
    platform::platform_state().console_quiet = true;
    ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
    ASSERT_EQ(sys::display_driver_load(), 0);
    ASSERT_TRUE(sys::window_tables_init(int(sys::param_word(28))).ok());
    sys::window_draw_init();
    sys::window_startup_windows();
  }
  void TearDown() override { sys::cnf_close(); }
};

TEST_F(BuiltCnfKernel, FramedTitledWindowWithScrollBarsDrawsTheRecordsCharacters) {
  int16_t w = sys::create_window_in_slot(-1, 2, 2, 40, 8, 0, 0, 'Q', 0, "Orders", "", true, false, true, true, true);
  ASSERT_GE(w, 0);
  sys::window_descriptor(w)->vscroll_range = 10;
  sys::window_descriptor(w)->hscroll_range = 5;
  sys::set_window_bottom_text(w, "Record 3 of 12");
  sys::draw_window_frame(w);
  sys::refresh_window_rect(w, 0, 0, 39, 7);
  const std::vector<std::string> want = {
      "╔═[■]═══════════ Orders ═══════════[↑]═╗",
      "║                                      ↑",
      "║                                      ■",
      "║                                      █",
      "║                                      █",
      "║                                      █",
      "║                                      ↓",
      "╚ Record 3 of 12 ════════════←■▒▒▒▒▒▒→─┘",
  };
  EXPECT_EQ(shown_rows(2, 2, 40, 8), want);

  // Another window on top: the first one's frame goes single-line, its
  // boxes and bars away.
  int16_t other = sys::create_window_in_slot(-1, 50, 2, 20, 5, 0, 0, 'Q', 0, "Two", "", true, false, true, true, true);
  ASSERT_GE(other, 0);
  sys::refresh_window_rect(w, 0, 0, 39, 7);
  EXPECT_EQ(shown_rows(2, 2, 40, 1)[0], "┌─────────────── Orders ───────────────┐");
  EXPECT_EQ(shown_rows(2, 9, 40, 1)[0], "└──────────────────────────────────────┘");
  EXPECT_EQ(shown_rows(41, 3, 1, 1)[0], "│");
}

TEST_F(BuiltCnfKernel, DesktopAndColoursComeFromTheRecord) {
  // The fill of the desktop between the two lines.
  EXPECT_EQ(platform::screen_char_at(scr(), 10, 10), cfg()[sys::kCfgDesktopFillChar]);
  EXPECT_EQ(platform::screen_attr_at(scr(), 10, 10), cfg()[sys::kCfgDesktopFillAttr]);
  EXPECT_EQ(std::string(platform::screen_cp437_utf8(platform::screen_char_at(scr(), 10, 10))), "░");
  struct Colour {
    const char* what;
    uint8_t live;
    int offset;
  };
  const Colour colours[] = {
      {"default attribute", ws().default_attr, sys::kCfgDefaultAttribute},
      {"message colour", ws().message_colour, sys::kCfgMessageColour},
      {"menu-bar colour", ws().menu_bar_colour, sys::kCfgMenuBarColour},
      {"desktop attribute", ws().desktop_attr, sys::kCfgDesktopFillAttr},
  };
  for (const Colour& c : colours) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.live, cfg()[c.offset]);
    EXPECT_NE(c.live, 0);
  }
  // A message box is drawn in the message colour of the record.
  int16_t box = sys::create_window_in_slot(-1, 10, 10, 20, 1, 0, 0, '&', 0, "hi", "hello", false, false, false,
                                           false, false);
  ASSERT_GE(box, 0);
  EXPECT_EQ(ws().slots[size_t(box)].attrs[0], cfg()[sys::kCfgMessageColour]);
}

}  // namespace
