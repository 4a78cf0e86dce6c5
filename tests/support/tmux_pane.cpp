// tests/support/tmux_pane.cpp: a program in a tmux pane (tests/support/tmux_pane.h).
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

std::string tmux_missing() {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) return "tmux is not installed";
  // The pane's own terminal type, so the key sequences tmux sends are the ones the library expects.
  if (std::system("infocmp tmux-256color >/dev/null 2>&1") != 0) return "no tmux-256color terminfo";
  return {};
}

TmuxPane::TmuxPane() {
  static int count = 0;
  socket_ = "duvpane" + std::to_string(getpid()) + "_" + std::to_string(++count);
}

TmuxPane::~TmuxPane() {
  if (started_) (void)std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
}

std::string TmuxPane::tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

bool TmuxPane::start(const std::string& dir, const std::string& command) {
  const std::string cmd = tmux() + " new-session -d -s pane -x 80 -y 25 \"cd '" + dir + "' && TERM=tmux-256color " +
                          command + "; echo EXIT=\\$?; sleep 5\"";
  started_ = std::system(cmd.c_str()) == 0;
  return started_;
}

std::string TmuxPane::text() const { return run_capture(tmux() + " capture-pane -p -t pane"); }

std::string TmuxPane::styled_text() const { return run_capture(tmux() + " capture-pane -p -e -t pane"); }

bool TmuxPane::wait_for(const std::string& wanted, int timeout_ms) const {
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
  std::string out = run_capture(tmux() + " display-message -p -t pane '" + format + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace test_support
