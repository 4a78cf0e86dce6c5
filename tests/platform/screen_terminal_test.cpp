// tests/platform/screen_terminal_test.cpp: the terminal back end shows the
// device's cells in a real terminal: a tmux pane runs this test binary's
// child case, and the pane's text is compared with what was drawn; bytes typed
// into a pane arrive as the keys the terminal decoder makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool wait_for(const fs::path& p, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

// The screen both sides draw: the child in the pane, the parent in memory.
void draw_sample(platform::CellScreen& s) {
  platform::screen_set_mode(s, 0);
  platform::screen_write_text(s, 0, 0, 0x1F, "\xC9\xCD\xCD\xBB");
  platform::screen_write_text(s, 0, 1, 0x4E, "Duvuvav screen");
  platform::screen_fill(s, 0, 2, 0x17, 0xB1, 10);
  for (int ch = 0x20; ch < 0x100; ++ch)  // every printable code, the box and shade set among them
    platform::screen_put_cell(s, (ch - 0x20) % 80, 5 + (ch - 0x20) / 80, uint8_t(ch), 0x07);
  platform::screen_write_text(s, 0, 3, 0x77, "grey");   // foreground = background
  platform::screen_write_text(s, 10, 3, 0x1E, "x");     // so that row 4 starts its colours afresh
  platform::screen_write_text(s, 0, 4, 0x7F, "WHITE");
  platform::screen_write_text(s, 70, 24, 0x70, "last row");
}

void change_sample(platform::CellScreen& s) { platform::screen_put_cell(s, 1, 1, 'U', 0x4E); }

// Runs only inside the pane that ShowsTheScreen opens.
TEST(ScreenTerminalChild, DrawsAndWaits) {
  const char* dir = std::getenv("DUV_TMUX_CHILD");
  if (!dir) GTEST_SKIP() << "run from the tmux cases below";
  platform::platform_reset_for_tests();
  ASSERT_TRUE(platform::screen_open(platform::screen_terminal_backend()).ok());
  platform::CellScreen& s = platform::screen();
  draw_sample(s);
  platform::screen_present();
  // A second present sends only the changed cell.
  change_sample(s);
  platform::screen_place_cursor(s, 5, 3);
  platform::screen_present();
  std::ofstream(fs::path(dir) / "ready") << "1";
  wait_for(fs::path(dir) / "done", 20);
  platform::screen_close();
}

struct PaneCase {
  const char* name;
  const char* term;
  int width, height;
  std::vector<std::pair<int, std::string>> want;  // row, the row's text up to its last non-blank
  std::vector<std::pair<int, std::string>> sgr;   // row, how its first cell's colours are sent
};

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ScreenTerminal, ShowsTheScreenInTmux) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const PaneCase cases[] = {
      {"large pane", "xterm-256color", 100, 30,
       {{0, "╔══╗"}, {1, "DUvuvav screen"}, {2, "▒▒▒▒▒▒▒▒▒▒"}, {24, std::string(70, ' ') + "last row"}},
       // 0x1F bright white on blue, 0x4E bright yellow on red, 0x17 white on blue, 0x77 white on white
       // (the pane sends only what changed: row 3 keeps row 2's foreground), 0x7F bright white on white
       {{0, "\x1b[97m\x1b[44m"}, {1, "\x1b[93m\x1b[41m"}, {2, "\x1b[37m\x1b[44m"}, {3, "\x1b[47mgrey"},
        {4, "\x1b[97m\x1b[47m"}}},
      // Eight colours and 64 pairs: white on white needs the 64th pair.
      {"8-colour terminal", "screen", 100, 30,
       {{0, "╔══╗"}, {1, "DUvuvav screen"}},
       {{0, "\x1b[1m\x1b[37m\x1b[44m"}, {2, "\x1b[37m\x1b[44m"}, {3, "\x1b[37m\x1b[47m"},
        {4, "\x1b[1m\x1b[37m\x1b[47m"}}},
      {"pane too small", "xterm-256color", 60, 20,
       {{0, "╔══╗"}, {1, "DUvuvav screen"}, {19, "terminal is 60 x 20, the screen needs 80 x 25"}},
       {}},
  };
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    std::string sock = "duvscreen" + std::to_string(getpid());
    std::string child = std::string(test_support::kChildTestEnv) + "DUV_TMUX_CHILD=" + dir.str() + " TERM=" + c.term + " LC_ALL=C.UTF-8 " + self +
                        " --gtest_filter=ScreenTerminalChild.DrawsAndWaits";
    std::string start = "LC_ALL=C.UTF-8 tmux -u -L " + sock + " -f /dev/null new-session -d -s t -x " +
                        std::to_string(c.width) + " -y " + std::to_string(c.height) + " '" + child + "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
    bool ready = wait_for(dir.path() / "ready", 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pane catches up with the output
    fs::path pane = dir.path() / "pane.txt";
    std::string capture = "LC_ALL=C.UTF-8 tmux -u -L " + sock + " capture-pane -p -t t > " + pane.string();
    int captured = std::system(capture.c_str());
    fs::path coloured = dir.path() / "pane_sgr.txt";
    std::string capture_sgr = "LC_ALL=C.UTF-8 tmux -u -L " + sock + " capture-pane -e -p -t t > " + coloured.string();
    captured |= std::system(capture_sgr.c_str());
    std::ofstream(dir.path() / "done") << "1";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::system(("tmux -L " + sock + " kill-server >/dev/null 2>&1").c_str());
    ASSERT_TRUE(ready) << "the child never drew";
    ASSERT_EQ(captured, 0);
    std::vector<std::string> rows = lines_of(read_file(pane));
    for (const auto& [row, text] : c.want) {
      ASSERT_LT(size_t(row), rows.size());
      EXPECT_EQ(rtrim(rows[size_t(row)]), text) << "row " << row;
    }
    if (c.width >= 80 && c.height >= 25) {  // the whole screen, cell by cell
      platform::CellScreen same;
      draw_sample(same);
      change_sample(same);
      std::vector<std::string> want = lines_of(platform::screen_dump_text(same));
      for (size_t row = 0; row < want.size(); ++row) {
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(rtrim(rows[row]), rtrim(want[row])) << "row " << row;
      }
    }
    std::vector<std::string> sgr_rows = lines_of(read_file(coloured));
    for (const auto& [row, prefix] : c.sgr) {
      ASSERT_LT(size_t(row), sgr_rows.size());
      EXPECT_EQ(sgr_rows[size_t(row)].rfind(prefix, 0), 0u) << "row " << row << " colours: " << sgr_rows[size_t(row)].substr(0, 40);
    }
  }
}

struct PlanCase {
  const char* name;
  int colours, pairs;
  bool pair0_settable;
  int fgs, base;
};
constexpr PlanCase kPlans[] = {
    {"256 colours", 256, 65536, true, 16, 1},     {"16 colours, 256 pairs", 16, 256, true, 16, 1},
    {"16 colours, 128 pairs", 16, 128, true, 16, 0}, {"16 colours, 128 fixed", 16, 128, false, 8, 1},
    {"8 colours, 64 pairs", 8, 64, true, 8, 0},   {"8 colours, 64 fixed", 8, 64, false, 8, 1},
    {"8 colours, 65 pairs", 8, 65, true, 8, 1},   {"no colours", 0, 0, true, 0, 1},
};

// Every attribute gets a pair of its own colours (only a terminal whose pair 0
// cannot be set loses white on white), and no two colour pairs share one.
TEST(TerminalColourPlan, EveryAttributeHasItsOwnPair) {
  for (const PlanCase& c : kPlans) {
    SCOPED_TRACE(c.name);
    platform::TerminalColourPlan plan = platform::terminal_colour_plan(c.colours, c.pairs, c.pair0_settable);
    EXPECT_EQ(plan.fgs, c.fgs);
    EXPECT_EQ(plan.pair_base, c.base);
    if (plan.fgs == 0) {
      EXPECT_EQ(platform::terminal_colour_pair(plan, c.pairs, 0x17), -1);
      continue;
    }
    std::vector<int> colours_of(size_t(c.pairs), -1);
    for (int a = 0; a < 256; ++a) {
      SCOPED_TRACE(a);
      int pair = platform::terminal_colour_pair(plan, c.pairs, uint8_t(a));
      int colours = (a & 0x70) | (a & (plan.fgs == 16 ? 0x0F : 0x07));
      if (pair < 0) {
        EXPECT_FALSE(c.pair0_settable);
        EXPECT_EQ(colours & 0x77, 0x77);
        continue;
      }
      ASSERT_LT(pair, c.pairs);
      if (colours_of[size_t(pair)] == -1) colours_of[size_t(pair)] = colours;
      EXPECT_EQ(colours_of[size_t(pair)], colours) << "pair " << pair;
      EXPECT_TRUE(pair != 0 || (colours & 0x77) == 0) << "pair 0 is black on black";
    }
  }
}

// Runs only inside the pane that FaultGivesTheTerminalBack opens: the screen
// is up on the terminal when a fault arrives.
TEST(ScreenTerminalChild, FaultsWhileTheScreenIsUp) {
  const char* dir = std::getenv("DUV_TMUX_FAULT_CHILD");
  if (!dir) GTEST_SKIP() << "run from the tmux case below";
  platform::platform_reset_for_tests();
  ASSERT_TRUE(platform::screen_open(platform::screen_terminal_backend()).ok());
  draw_sample(platform::screen());
  platform::screen_present();
  ASSERT_TRUE(platform::signals_install_faults());
  std::raise(SIGSEGV);
}

// After the fault the pane shows the normal screen with the fault text, not
// the program's screen: the alternate screen was left.
TEST(ScreenTerminal, FaultGivesTheTerminalBack) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  test_support::TempDir dir;
  std::ofstream(dir.path() / "tmux.conf") << "set -g remain-on-exit on\nset -g alternate-screen on\n";
  std::string sock = "duvfault" + std::to_string(getpid());
  std::string child = std::string(test_support::kChildTestEnv) + "DUV_TMUX_FAULT_CHILD=" + dir.str() + " TERM=xterm-256color LC_ALL=C.UTF-8 " + self +
                      " --gtest_filter=ScreenTerminalChild.FaultsWhileTheScreenIsUp";
  std::string start = "LC_ALL=C.UTF-8 tmux -u -L " + sock + " -f " + (dir.path() / "tmux.conf").string() +
                      " new-session -d -s t -x 100 -y 30 '" + child + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  fs::path pane = dir.path() / "pane.txt";
  std::string capture = "LC_ALL=C.UTF-8 tmux -u -L " + sock + " capture-pane -p -J -t t > " + pane.string();
  std::string text;
  for (int i = 0; i < 100 && text.find(platform::kFaultText) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::system(capture.c_str()) == 0) text = read_file(pane);
  }
  std::system(("tmux -L " + sock + " kill-server >/dev/null 2>&1").c_str());
  EXPECT_NE(text.find(platform::kFaultText), std::string::npos) << text;
  EXPECT_EQ(text.find("screen"), std::string::npos) << "the program's screen is still shown:\n" << text;
}

}  // namespace

namespace {

// Runs only inside the pane that TerminalTyping opens: the terminal is open
// as the program opens it, and every key word read is written to a file, a
// beep as "beep".
TEST(TerminalTypingChild, WritesTheKeysItReads) {
  const char* dir = std::getenv("DUV_TMUX_KEYS_CHILD");
  if (!dir) GTEST_SKIP() << "run from TerminalTyping below";
  platform::platform_reset_for_tests();
  ASSERT_TRUE(platform::screen_open(platform::screen_terminal_backend()).ok());
  platform::keyboard_terminal_open();
  platform::screen_present();
  std::ofstream keys(fs::path(dir) / "keys");
  std::ofstream(fs::path(dir) / "ready") << "1";
  int tones = platform::platform_state().speaker.tones;
  for (int i = 0; i < 600 && !fs::exists(fs::path(dir) / "done"); ++i) {
    platform::keyboard_terminal_poll();
    // A case's beep comes before its closing "z", which the same read may hold.
    for (; tones < platform::platform_state().speaker.tones; ++tones) keys << "beep\n";
    for (uint16_t k; (k = platform::keyboard_read_key()) != 0;) {
      char word[8];
      std::snprintf(word, sizeof word, "%04X", k);
      keys << word << "\n";
    }
    keys.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  platform::keyboard_terminal_close();
  platform::screen_close();
}

// Raw bytes typed into a real terminal (a tmux pane): UTF-8 characters
// arrive as their code page 437 character, one without a form beeps, and
// sequences the terminal library does not know are swallowed whole, so the
// paste markers vanish and pasted text arrives as typed. Each case ends with
// a "z" typed, so the keys it made are the lines before that one.
TEST(TerminalTyping, BytesArriveAsCharactersAndUnknownSequencesVanish) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  struct Typed {
    const char* what;
    const char* hex;
    std::vector<std::string> keys;
  };
  const Typed typed[] = {
      {"e acute", "c3 a9", {"0082"}},
      {"sharp s and a double corner", "c3 9f e2 95 94", {"00E1", "00C9"}},
      {"a bracketed paste", "1b 5b 32 30 30 7e 78 c3 bc 1b 5b 32 30 31 7e", {"2D78", "0081"}},
      {"an unknown CSI", "1b 5b 39 39 3b 35 7e", {}},
      {"an unknown SS3", "1b 4f 7a", {}},
      {"a CSI with an intermediate byte", "1b 5b 31 3b 32 20 71", {}},
      {"a character without a form", "e2 82 ac", {"beep"}},
      {"a plain key", "61", {"1E61"}},
  };
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  test_support::TempDir dir;
  const std::string tmux = "LC_ALL=C.UTF-8 tmux -u -L duvtype" + std::to_string(getpid()) + " -f /dev/null";
  const std::string child = std::string(test_support::kChildTestEnv) + "DUV_TMUX_KEYS_CHILD=" + dir.str() + " TERM=tmux-256color LC_ALL=C.UTF-8 " + self +
                            " --gtest_filter=TerminalTypingChild.WritesTheKeysItReads";
  if (std::system("infocmp tmux-256color >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux-256color terminfo";
  ASSERT_EQ(std::system((tmux + " new-session -d -s t -x 80 -y 25 '" + child + "'").c_str()), 0);
  const bool ready = wait_for(dir.path() / "ready", 20);
  size_t seen = 0;  // lines of the keys file already accounted for
  for (const Typed& t : typed) {
    if (!ready) break;
    SCOPED_TRACE(t.what);
    (void)std::system((tmux + " send-keys -t t -H " + t.hex).c_str());
    (void)std::system((tmux + " send-keys -t t -H 7a").c_str());
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {  // at most five seconds for the "z"
      lines = lines_of(read_file(dir.path() / "keys"));
      if (lines.size() > seen && std::find(lines.begin() + long(seen), lines.end(), "2C7A") != lines.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto z = std::find(lines.begin() + long(std::min(seen, lines.size())), lines.end(), "2C7A");
    ASSERT_NE(z, lines.end()) << "the z never arrived";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(seen), z), t.keys);
    seen = size_t(z - lines.begin()) + 1;
  }
  std::ofstream(dir.path() / "done") << "1";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  (void)std::system((tmux + " kill-server >/dev/null 2>&1").c_str());
  ASSERT_TRUE(ready) << "the child never started";
}

}  // namespace
