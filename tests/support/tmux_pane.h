// tests/support/tmux_pane.h: a program run in a real terminal, a tmux pane
// of 80 x 25 on a server of the test's own, read back as the terminal shows
// it. Every wait is bounded. Tests skip where tmux or its terminal type is
// missing (tmux_missing).
#pragma once
#include <string>

namespace test_support {

// Empty when tmux and the tmux-256color terminal type are there, else why not.
std::string tmux_missing();

// The SGR state ("fg/bg", the codes a terminal row set last, "39/49" by
// default) the first cell of text stands in on a row of styled_text; "" when
// the text is not on the row.
std::string sgr_state_at(const std::string& row, const std::string& text);
// Whether text in that state can be read: its foreground is not the colour
// of its background.
bool sgr_state_visible(const std::string& state);

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs command (a shell command line) in dir with TERM set to the pane's
  // own type; after it ends the pane shows "EXIT=<code>" for five seconds.
  bool start(const std::string& dir, const std::string& command);
  std::string text() const;  // the pane as plain text, one line a row
  // The pane with its colours and styles as the terminal's escape sequences.
  std::string styled_text() const;
  // Polls the pane for a text for at most timeout_ms.
  bool wait_for(const std::string& text, int timeout_ms = 10000) const;
  // tmux send-keys words ("Enter", "C-h", "a").
  void send(const std::string& keys) const;
  // Bytes written to the program as the terminal would send them, given as
  // hex pairs ("1b 5b 3c ..."): a mouse report, which tmux itself makes
  // only from a real pointer.
  void send_bytes(const std::string& hex) const;
  // A mouse report of the SGR form for a cell (column and row from 0):
  // button 0 the left one; press or release.
  void send_sgr_mouse(int button, int col, int row, bool press) const;
  // A pane format of tmux ("#{mouse_any_flag}"): what the program asked of
  // the terminal, as tmux keeps it.
  std::string pane_format(const std::string& format) const;

 private:
  std::string tmux() const;
  std::string socket_;
  bool started_ = false;
};

}  // namespace test_support
