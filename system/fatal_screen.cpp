// system/fatal_screen.cpp: the fatal screen. Three bars of 45 blanks in
// attribute 9Eh centred on the middle rows, the prompt centred on the middle
// row in CEh, then a wait for X. The nesting counter only grows, so once a
// fatal screen was shown later ones, fatal errors and developer-mode internal
// errors do nothing visible.
#include "system/fatal_screen.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/speaker.h"
#include "system/handlers.h"
#include "system/message_box.h"
#include "system/messages.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {
namespace {

constexpr int kHeadlessKeyWaitMs = 30000;  // a run without a terminal gives up after this

void default_write_run(int, int, std::string_view, uint8_t) { ++system_state().fatal.runs_written; }

// One byte from standard input; a pipe or file that stays silent or ends
// answers -1 instead of holding the run.
int default_read_key() {
  pollfd p{0, POLLIN, 0};
  int wait = ::isatty(0) ? -1 : kHeadlessKeyWaitMs;
  if (::poll(&p, 1, wait) <= 0) return -1;
  unsigned char ch;
  return ::read(0, &ch, 1) == 1 ? ch : -1;
}

void default_beep() { platform::beep_short(); }

FatalScreenOps live_ops() {
  const FatalScreenOps& o = system_state().fatal.ops;
  return FatalScreenOps{o.write_run ? o.write_run : default_write_run, o.read_key ? o.read_key : default_read_key,
                        o.beep ? o.beep : default_beep};
}

bool fatal_screen_up() { return system_state().fatal.nesting > 0; }

void wait_any_key() { (void)live_ops().read_key(); }

}  // namespace

int fatal_screen(std::string_view text) {
  SystemState& st = system_state();
  if (st.fatal.nesting > 0) return 0;
  ++st.fatal.nesting;
  int slot = show_alert(text);
  const char* debugging = platform::env_value("RKDEBUGING");
  if (debugging && std::string_view(debugging) != "0") return slot;

  FatalScreenOps ops = live_ops();
  const int rows = st.box.screen_rows, cols = st.box.screen_cols;
  const std::string bar(kFatalBarWidth, ' ');
  for (int r = rows / 2 - 1; r <= rows / 2 + 1; ++r) ops.write_run(r, (cols - kFatalBarWidth) / 2, bar, kFatalBarAttribute);
  const std::string_view prompt = kFatalPrompt;
  ops.write_run(rows / 2, (cols - int(prompt.size())) / 2, prompt, kFatalPromptAttribute);
  for (;;) {
    int key = ops.read_key();
    if (key == 'x' || key == 'X') break;
    if (key < 0) {
      platform::console_line("no key arrived at the fatal screen; ending the program");
      break;
    }
  }
  MessageHooks& h = st.messages.hooks;
  if (h.end_program)
    h.end_program(false, kExitFailure);
  else
    shutdown(false, true, kExitFailure);
  return slot;
}

int internal_error(int n) {
  if (!system_state().handlers.developer_mode) {
    report_internal_error(n);
    return -1;
  }
  if (fatal_screen_up()) return -1;
  live_ops().beep();
  char text[96];
  std::snprintf(text, sizeof text, "%s %d, %s", "internal error", n, "see mqerr.txt, pelik");
  fatal_screen(text);
  wait_any_key();
  return -1;
}

int fatal_error(std::string_view text) {
  if (fatal_screen_up()) return -1;
  live_ops().beep();
  fatal_screen(text);
  wait_any_key();
  return -1;
}

void internal_message_screen(std::string_view text) {
  if (fatal_screen_up()) return;
  live_ops().beep();
  fatal_screen(text);
}

}  // namespace sys
