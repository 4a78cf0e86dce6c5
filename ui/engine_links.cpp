// ui/engine_links.cpp: the engine's view of the frame stack, the class
// dispatch and the event fetch (ui/engine_links.h).
#include "ui/engine_links.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "system/menu_line.h"
#include "system/window.h"
#include "ui/command_dispatch.h"
#include "ui/event_fetch.h"
#include "ui/events.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"

namespace ui {

int link_frame_depth() { return ui_frame_depth(); }

bool link_frame(int n, FrameView* out) {
  if (n < 1 || n > ui_frame_depth()) return false;
  const UiFrame& f = ui_frame(n);
  *out = FrameView{f.kind, f.level_owned != 0, f.window_kind, f.window, f.saved_output};
  return true;
}

namespace {

// Whether the menu line still shows the hint of a prompt's frame.
bool menu_line_shows_hint(int frame) {
  const UiFrame& f = ui_frame(frame);
  if (f.kind != kFrameDialog || f.hint_entry < 0) return false;
  const char* hint = reinterpret_cast<const char*>(frame_pool_entry(frame, f.hint_entry));
  // The line keeps the start of a long text only.
  const std::string& kept = sys::menu_line_state().kept.text;
  return hint && !kept.empty() && std::string_view(hint).substr(0, kept.size()) == kept;
}

}  // namespace

void link_close_frames_above(int n, bool repaint) {
  FrameStack& s = frame_stack();
  const int keep = std::max(n, 1);  // never the menu bar
  bool hint_shown = false;
  while (s.depth > keep) {
    UiFrame& f = ui_frame(s.depth);
    const int16_t window = f.window;  // freeing a dialog clears its record
    hint_shown = hint_shown || menu_line_shows_hint(s.depth);
    if (f.kind == kFrameDialog) frame_free(s.depth);
    // The slot goes whatever the window's kind; what it covered is repainted when asked.
    if (window >= 0 && sys::window_descriptor(window)) sys::destroy_window_slot(window, repaint);
    f = UiFrame{};
    --s.depth;
  }
  s.mark = int16_t(keep);
  // A prompt's hint is its own: the menu line goes back to what the mode
  // shows there (its status name) once the prompt is gone.
  if (hint_shown) {
    sys::menu_line_state().kept = sys::KeptLineCall{};
    sys::repaint_menu_bar(true);
  }
}

int link_dispatch_head_command() { return run_ui_command(); }

int link_fetch_event(bool interactive) { return interactive ? next_interactive_event() : next_event(); }

bool link_engine_hold() { return fetch_state().engine_hold != 0; }
bool link_event_taken() { return ui_engine().event_taken; }
void link_set_event_taken(bool taken) { ui_engine().event_taken = taken; }

void link_init_menu_bar(int menu, bool active) {
  link_close_frames_above(1, false);
  draw_mode_menu_bar(menu);
  link_draw_bar(active);
}

void link_bar_default_item() {
  ui_frame(1).target_control = menu_frame(1).default_item;
  menu_frame(1).remembered = menu_frame(1).default_item;
  redraw_bar_items();
}

void link_draw_bar(bool active) {
  if (active) restore_menu_bar_line();
  else dim_menu_bar_line();
}

}  // namespace ui
