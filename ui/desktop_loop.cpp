// ui/desktop_loop.cpp: the least desktop main loop (ui/desktop_loop.h).
// The last key read is shown on the menu line after its separator, so a
// user sees every key arrive; Esc, or a click on the line's "Esc" area,
// ends the run.
#include "ui/desktop_loop.h"

#include <cstdio>
#include <string>

#include <time.h>

#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "system/dos_shell.h"
#include "system/event_record.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "system/window.h"

namespace ui {

namespace {

constexpr int kEscCode = 27;
constexpr int kMenuLineWindow = 4;
constexpr long kIdleNanoseconds = 10 * 1000 * 1000;

std::string describe_key(const sys::EventRecord& e) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Key %04Xh, code %d, shift %02Xh", unsigned(e.word[0]), int(int16_t(e.word[1])),
                unsigned(e.word[2]));
  return buf;
}

std::string describe_click(const sys::EventRecord& e) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Mouse %s at %d,%d", e.word[0] == sys::kMousePress ? "press" : "release",
                int(e.word[1]), int(e.word[2]));
  return buf;
}

// The key code the event stands for, or 0: a key's code, or the key of the
// menu-line area a press landed on.
int event_key_code(const sys::EventRecord& e) {
  if (e.kind == sys::kEventKey) return int16_t(e.word[1]);
  if (e.kind != sys::kEventMouse || e.word[0] != sys::kMousePress) return 0;
  const sys::WindowDescriptor* d = sys::window_descriptor(kMenuLineWindow);
  if (!d || e.word[2] != d->a.originrow) return 0;
  int k = sys::menu_line_key_at(kMenuLineWindow, e.word[1]);
  return k > 0 ? k : 0;
}

void show_on_line(const std::string& text) {
  sys::paint_menu_line(text, 0, 0, 0, false);
  platform::screen_present();
}

}  // namespace

void desktop_input_startup() {
  sys::keyboard_init();
  sys::recorder_reset();
  sys::read_recording_switch();
  sys::dos_shell_reset();
  platform::keyboard_terminal_open();
  // The driver stand-in is always there; without a terminal only a script moves it.
  platform::platform_state().mouse.present = true;
  sys::mouse_startup();
  if (platform::platform_state().keyboard.terminal) return;
  const char* script = platform::env_value("DUVKEYS");
  if (!script) return;
  std::string bad;
  if (platform::Status s = platform::keyboard_script_parse(script, &bad); !s.ok())
    platform::console_line(std::string("DUVKEYS: ") + s.what + ": \"" + bad + "\"");
}

void desktop_main_loop() {
  sys::window_startup_windows();
  sys::set_menu_line_buffer(sys::kLineFirst, {{int16_t(kEscCode), "~Esc~ Quit"}});
  show_on_line("");
  sys::signon_box();
  platform::screen_present();
  for (;;) {
    int r = sys::read_key_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (r != 0) {
      if (event_key_code(e) == kEscCode) break;
      sys::remove_signon_box();
      if (e.kind == sys::kEventKey) show_on_line(describe_key(e));
      else if (e.kind == sys::kEventMouse) show_on_line(describe_click(e));
      continue;
    }
    if (platform::keyboard_input_ended()) {
      platform::console_line(kInputEndedText);
      break;
    }
    platform::screen_present();
    timespec pause{0, kIdleNanoseconds};
    nanosleep(&pause, nullptr);
  }
  platform::keyboard_terminal_close();
}

}  // namespace ui
