// tests/system/window_built_cnf_test.cpp: the window kernel started on the
// resource file the build made, as the program starts it: frames, scroll
// bars and boxes drawn with the record's characters, and the desktop fill and
// the colours of the record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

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

// A framed table window at (2, 2), 40 x 8, titled, with a record position
// and both scroll bars.
int16_t orders_window() {
  int16_t w = sys::create_window_in_slot(-1, 2, 2, 40, 8, 0, 0, 'Q', 0, "Orders", "", true, false, true, true, true);
  if (w < 0) return w;
  sys::window_descriptor(w)->vscroll_range = 10;
  sys::window_descriptor(w)->hscroll_range = 5;
  sys::set_window_bottom_text(w, "Record 3 of 12");
  sys::draw_window_frame(w);
  sys::refresh_window_rect(w, 0, 0, 39, 7);
  return w;
}

// Double line, the close box with the mark, the maximise glyph, the bars of
// the kind (the track of the vertical bar is bar character 1, of the
// horizontal bar 2) with arrows and marks, and the resize corner.
const std::vector<std::string> kOrdersShown = {
    "╔═[■]═══════════ Orders ═══════════[↑]═╗",
    "║                                      ↑",
    "║                                      ■",
    "║                                      █",
    "║                                      █",
    "║                                      █",
    "║                                      ↓",
    "╚ Record 3 of 12 ════════════←■▒▒▒▒▒▒→─┘",
};

TEST_F(BuiltCnfKernel, FramedTitledWindowWithScrollBarsDrawsTheRecordsCharacters) {
  int16_t w = orders_window();
  ASSERT_GE(w, 0);
  EXPECT_EQ(shown_rows(2, 2, 40, 8), kOrdersShown);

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

// The same window on a real terminal (a tmux pane): the child case below
// starts the kernel on the built resource file with the terminal back end,
// as the program does, and the pane shows the frame and its colours.
TEST_F(BuiltCnfKernel, TerminalChildDrawsTheFramedWindow) {
  const char* dir = std::getenv("DUV_TMUX_CHILD");
  if (!dir) GTEST_SKIP() << "run from BuiltCnfTerminal below";
  ASSERT_EQ(sys::video_open_backend(), 0);
  sys::repaint_screen();
  ASSERT_GE(orders_window(), 0);
  platform::screen_present();
  std::ofstream(std::filesystem::path(dir) / "ready") << "1";
  for (int i = 0; i < 400 && !std::filesystem::exists(std::filesystem::path(dir) / "done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sys::video_restore_screen(false);
}

std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(BuiltCnfTerminal, FramedWindowShowsInTmux) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  namespace fs = std::filesystem;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  struct TermCase {
    const char* term;
    // How the corner's colours are sent after the desktop fill (white on
    // blue): the active frame's colour [1] of the shipped file, 0Fh, bright
    // white on black; the pane sends only what changes.
    const char* frame_sgr;
  };
  for (const TermCase& c : {TermCase{"xterm-256color", "\x1b[97m\x1b[40m"}, TermCase{"screen", "\x1b[1m\x1b[40m"}}) {
    SCOPED_TRACE(c.term);
    test_support::TempDir dir;
    const std::string tmux = "LC_ALL=C.UTF-8 tmux -u -L duvframe" + std::to_string(getpid()) + " -f /dev/null";
    const std::string child = std::string(test_support::kChildTestEnv) + "DUV_TMUX_CHILD=" + dir.str() + " DUVSCREEN=terminal TERM=" + c.term +
                              " LC_ALL=C.UTF-8 " + self + " --gtest_filter=BuiltCnfKernel.TerminalChildDrawsTheFramedWindow";
    ASSERT_EQ(std::system((tmux + " new-session -d -s t -x 80 -y 25 '" + child + "'").c_str()), 0);
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
      ready = fs::exists(dir.path() / "ready");
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pane catches up with the output
    const std::string text = command_output(tmux + " capture-pane -p -t t");
    const std::string sgr = command_output(tmux + " capture-pane -p -e -t t");
    std::ofstream(dir.path() / "done") << "1";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)std::system((tmux + " kill-server >/dev/null 2>&1").c_str());
    ASSERT_TRUE(ready) << "the child never drew";
    std::vector<std::string> rows;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), 10u);
    const std::string fill = "░░";  // the desktop fill left of the window
    for (size_t r = 0; r < kOrdersShown.size(); ++r) {
      EXPECT_EQ(rows[2 + r].substr(0, fill.size()), fill) << "row " << 2 + r;
      EXPECT_EQ(rows[2 + r].substr(fill.size(), kOrdersShown[r].size()), kOrdersShown[r]) << "row " << 2 + r;
    }
    std::vector<std::string> sgr_rows;
    std::stringstream sgr_lines(sgr);
    for (std::string line; std::getline(sgr_lines, line);) sgr_rows.push_back(line);
    ASSERT_GE(sgr_rows.size(), 3u);
    EXPECT_NE(sgr_rows[2].find(c.frame_sgr + std::string("╔")), std::string::npos) << sgr_rows[2];
  }
}

}  // namespace
