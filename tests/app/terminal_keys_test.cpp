// tests/app/terminal_keys_test.cpp: the program in a real terminal (a tmux
// pane): the desktop comes up with its sign-on box and the mode's status name
// and takes the keys a terminal sends without ending. Skipped where tmux is
// missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string run_capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TerminalKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    // The pane's own terminal type, so the key sequences tmux sends are the ones the library expects.
    if (std::system("infocmp tmux-256color >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux-256color terminfo";
    socket_ = "duvkeys" + std::to_string(getpid());
    fs::create_directory(tmp_.path() / "private");
    fs::copy_file(DUV_CNF_PATH, tmp_.path() / "DUVUVAV.CNF");
    std::string cmd = tmux() + " new-session -d -s keys -x 80 -y 25 \"cd '" + tmp_.path().string() +
                      "' && TERM=tmux-256color DUVUVAVPRIVATE=private '" + DUV_PROGRAM_PATH + "'; sleep 5\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    started_ = true;
    ASSERT_TRUE(wait_for("IDE")) << pane();
  }
  void TearDown() override {
    if (started_) (void)std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
  }
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string pane() const { return run_capture(tmux() + " capture-pane -p -t keys"); }
  std::string bottom_line() const {
    std::string p = pane();
    size_t end = p.find_last_not_of('\n');
    size_t start = p.rfind('\n', end);
    return p.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  }
  // Polls the pane for a text, for at most three seconds.
  bool wait_for(const std::string& text) const {
    for (int i = 0; i < 60; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void send(const char* key) const { (void)std::system((tmux() + " send-keys -t keys " + key).c_str()); }

  test_support::TempDir tmp_;
  std::string socket_;
  bool started_ = false;
};

TEST_F(TerminalKeys, DesktopTakesTheTerminalsKeys) {
  EXPECT_TRUE(wait_for("Duvuvav")) << pane();  // the sign-on box
  for (const char* k : {"C-Up", "Up", "F1", "F10", "M-x", "a", "Enter", "Escape", "S-F1", "C-F5", "BTab"}) send(k);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Still the desktop: the program neither ended (the pane would show the
  // shell's sleep, then close) nor lost its status line.
  EXPECT_NE(pane().find("IDE"), std::string::npos) << pane();
  EXPECT_NE(pane().find("\xE2\x94\x82"), std::string::npos) << pane();  // the status name's bars
}

}  // namespace
