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
  // Raw bytes into the pane's terminal, as hex pairs separated by blanks.
  void send_bytes(const char* hex) const { (void)std::system((tmux() + " send-keys -t keys -H " + hex).c_str()); }
  // Whether the bottom line still reads the same after a while (half a second).
  bool line_stays(const std::string& line) const {
    for (int i = 0; i < 10; ++i) {
      if (bottom_line() != line) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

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

// Bytes of a UTF-8 terminal: characters arrive as their code page 437
// character; sequences the terminal library does not know are swallowed
// whole, and pasted text between the paste markers is typed.
TEST_F(TerminalKeys, TypedBytesArriveAsCharacters) {
  struct Typed {
    const char* what;
    const char* hex;
    const char* shown;
  };
  const Typed typed[] = {
      {"e acute", "c3 a9", "Key 0082h, code 130, shift 00h"},
      {"sharp s", "c3 9f", "Key 00E1h, code 225, shift 00h"},
      {"a double corner", "e2 95 94", "Key 00C9h, code 201, shift 00h"},
      {"a bracketed paste", "1b 5b 32 30 30 7e 78 c3 bc 1b 5b 32 30 31 7e", "Key 0081h, code 129, shift 00h"},
      {"an unknown sequence, then a key", "1b 5b 39 39 3b 35 7e 71", "Key 1071h, code 113, shift 00h"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.what);
    send_bytes(t.hex);
    EXPECT_TRUE(wait_for(t.shown)) << bottom_line();
  }
  // Nothing at all comes of these: the line keeps the last key.
  const char* swallowed[] = {"1b 5b 39 39 7e", "1b 4f 7a", "1b 5b 31 3b 32 20 71", "e2 82 ac"};
  for (const char* hex : swallowed) {
    SCOPED_TRACE(hex);
    const std::string before = bottom_line();
    send_bytes(hex);
    EXPECT_TRUE(line_stays(before)) << bottom_line();
  }
  send("a");
  EXPECT_TRUE(wait_for("Key 1E61h, code 97, shift 00h")) << bottom_line();
}

}  // namespace
