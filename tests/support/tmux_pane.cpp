// tests/support/tmux_pane.cpp: a program in a tmux pane (tests/support/tmux_pane.h).
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>
#include <thread>

namespace test_support {

namespace {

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

constexpr int kPollMs = 50;

}  // namespace

// Walks the row once and builds the visible bytes and, beside them, one colour state per byte, so
// a position found in visible indexes state directly. In "\x1b[31mAB\x1b[44mC" the text "AB"
// stands in "31/49" and "C" in "31/44".
std::string sgr_state_at(const std::string& row, const std::string& text) {
  std::string visible, fg = "39", bg = "49";
  std::vector<std::string> state;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      const size_t end = row.find('m', i);
      if (end == std::string::npos) break;
      std::istringstream params(row.substr(i + 2, end - i - 2));
      std::vector<int> codes;
      for (std::string p; std::getline(params, p, ';');) codes.push_back(p.empty() ? 0 : std::stoi(p));
      // "\x1b[m" has no parameters and means a reset, the same as "\x1b[0m".
      if (codes.empty()) codes.push_back(0);
      for (size_t k = 0; k < codes.size(); ++k) {
        const int c = codes[k];
        if (c == 0) fg = "39", bg = "49";
        else if (c == 38 || c == 48) {  // 38;5;n or 38;2;r;g;b
          // After 38 or 48 a 2 announces three colour components, four codes in all; otherwise two
          // codes follow. "38;5;196" is kept whole as the foreground, and k then skips its parts
          // so that 5 and 196 are not read as codes of their own.
          const size_t n = k + 1 < codes.size() && codes[k + 1] == 2 ? 4 : 2;
          std::string v = std::to_string(c);
          for (size_t j = 1; j <= n && k + j < codes.size(); ++j) v += ";" + std::to_string(codes[k + j]);
          (c == 38 ? fg : bg) = v;
          k += n;
        } else if ((c >= 30 && c <= 37) || (c >= 90 && c <= 97) || c == 39) fg = std::to_string(c);
        else if ((c >= 40 && c <= 47) || (c >= 100 && c <= 107) || c == 49) bg = std::to_string(c);
      }
      i = end + 1;
      continue;
    }
    visible += row[i];
    state.push_back(fg + "/" + bg);
    ++i;
  }
  const size_t at = visible.find(text);
  return at == std::string::npos ? "" : state[at];
}

bool sgr_state_visible(const std::string& state) {
  const size_t slash = state.find('/');
  if (state.empty() || slash == std::string::npos) return false;
  // Only the basic and bright colours (30-37, 90-97 and their backgrounds)
  // are compared; a bright foreground differs from the same dim background.
  const std::string fg = state.substr(0, slash), bg = state.substr(slash + 1);
  // Puts basic colours at 0-7 and bright ones at 8-15, on one scale for both grounds. Foreground
  // 94 gives 94 - 30 - 60 + 8 = 12 and background 44 gives 4, so they differ. Other codes, such as
  // 39 or "38;5;196" (read as 38), give -1.
  const auto index = [](const std::string& code, int base) {
    const int c = std::atoi(code.c_str());
    if (c >= base && c <= base + 7) return c - base;
    if (c >= base + 60 && c <= base + 67) return c - base - 60 + 8;
    return -1;
  };
  const int f = index(fg, 30), b = index(bg, 40);
  // A default or extended colour has no index to compare, so it counts as visible.
  return f < 0 || b < 0 || f != b;
}

std::string tmux_missing() {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) return "tmux is not installed";
  // The pane's own terminal type, so the key sequences tmux sends are the ones the library expects.
  if (std::system("infocmp tmux-256color >/dev/null 2>&1") != 0) return "no tmux-256color terminfo";
  return {};
}

TmuxPane::TmuxPane() {
  static int count = 0;
  // The process id keeps test processes running side by side apart, the counter several panes
  // within one process.
  socket_ = "duvpane" + std::to_string(getpid()) + "_" + std::to_string(++count);
}

TmuxPane::~TmuxPane() {
  if (started_) (void)std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
}

// A socket name of its own and an empty configuration keep the pane away from the user's tmux
// server and settings.
std::string TmuxPane::tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

bool TmuxPane::start(const std::string& dir, const std::string& command) {
  // Two shells read this line: the one of std::system takes the double-quoted part, where \$?
  // becomes $?, and the pane's shell expands that once command has ended. command passes through
  // both, so its quoting must allow for it. The sleep keeps the pane open long enough for wait_for
  // to see the exit code.
  const std::string cmd = tmux() + " new-session -d -s pane -x 80 -y 25 \"cd '" + dir + "' && TERM=tmux-256color " +
                          command + "; echo EXIT=\\$?; sleep 5\"";
  started_ = std::system(cmd.c_str()) == 0;
  return started_;
}

std::string TmuxPane::text() const { return run_capture(tmux() + " capture-pane -p -t pane"); }

std::string TmuxPane::styled_text() const { return run_capture(tmux() + " capture-pane -p -e -t pane"); }

bool TmuxPane::wait_for(const std::string& wanted, int timeout_ms) const {
  // With a timeout of 0 the pane is still looked at once.
  for (int waited = 0; waited <= timeout_ms; waited += kPollMs) {
    if (text().find(wanted) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return false;
}

void TmuxPane::send(const std::string& keys) const {
  (void)std::system((tmux() + " send-keys -t pane " + keys).c_str());
}

void TmuxPane::send_bytes(const std::string& hex) const {
  (void)std::system((tmux() + " send-keys -t pane -H " + hex).c_str());
}

void TmuxPane::send_sgr_mouse(int button, int col, int row, bool press) const {
  // SGR reports count cells from 1: button 0 pressed at column 4, row 2 is sent as "\x1b[<0;5;3M",
  // and its release ends in "m".
  const std::string report = "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" +
                             std::to_string(row + 1) + (press ? "M" : "m");
  std::string hex;
  char pair[4];
  for (char c : report) {
    std::snprintf(pair, sizeof pair, "%02x ", unsigned(uint8_t(c)));
    hex += pair;
  }
  send_bytes(hex);
}

std::string TmuxPane::pane_format(const std::string& format) const {
  // The single quotes keep the shell from taking a leading # of the format as the start of a
  // comment.
  std::string out = run_capture(tmux() + " display-message -p -t pane '" + format + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace test_support
