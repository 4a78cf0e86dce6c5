// ui/engine_links.cpp: the engine's view of the frame stack, the class
// dispatch and the event fetch (ui/engine_links.h).
#include "ui/engine_links.h"

#include <time.h>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "system/keyboard.h"
#include "system/window_order.h"
#include "ui/command_queue.h"
#include "ui/menu_bar.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"

namespace ui {

int link_frame_depth() { return 1; }

bool link_frame(int n, FrameView* out) {
  if (n != 1) return false;
  *out = FrameView{1, true, '+', 3};
  return true;
}

void link_close_frames_above(int, bool) {}

int link_dispatch_head_command() {
  (void)take_ui_command();
  if (ui_state().hooks.internal_error) ui_state().hooks.internal_error(kMsgBadCommandClass);
  return -1;
}

int link_fetch_event(bool) {
  sys::EventRecord& e = sys::keyboard_state().current;
  for (;;) {
    if (sys::read_key_event() != 0) {
      link_set_event_taken(true);
      return e.kind == sys::kEventKey ? int16_t(e.word[1]) : -1;
    }
    if (platform::keyboard_input_ended()) {
      e.kind = sys::kEventNone;
      return -1;
    }
    platform::screen_present();
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool link_engine_hold() { return false; }
bool link_event_taken() { return ui_engine().event_taken; }
void link_set_event_taken(bool taken) { ui_engine().event_taken = taken; }
void link_init_menu_bar(int menu, bool active) {
  draw_mode_menu_bar(menu);
  link_draw_bar(active);
}
void link_bar_default_item() {}
void link_draw_bar(bool active) {
  if (active) restore_menu_bar_line();
  else dim_menu_bar_line();
}
int16_t link_menu_item_code(int) { return 0; }

}  // namespace ui
