// ui/engine_links.h: what the UI engine and the desktop loop ask of the
// frame stack, the command queue's class dispatch and the event fetch, in one
// narrow place (ui/engine_links.cpp reaches them), so the engine reads the
// same frames and the same queue as every handler.
#pragma once
#include <cstdint>

namespace ui {

// What the engine reads of one frame.
struct FrameView {
  int16_t kind = 0;          // 1 menu bar, 2 dialog, 3 pull-down or pop-up
  bool level_owned = false;  // serves a request of the UI level stack
  uint8_t window_kind = 0;   // the kind letter of its window ('$', '#', ',', '+', ...)
  int16_t window = -1;       // its window slot
  int16_t saved_output = -1; // the output window before its window was made
};

int link_frame_depth();                    // ui_frame_depth (1: only the bar)
bool link_frame(int n, FrameView* out);    // false when n is not on the stack
// Closes every frame above n (never the bar): dialogs freed, windows gone,
// the covered screen repainted when asked; depth and mark become max(n, 1).
void link_close_frames_above(int n, bool repaint);
int link_dispatch_head_command();          // runs the head code by its class; the handler's result
int link_fetch_event(bool interactive);    // next_event or next_interactive_event
bool link_engine_hold();
bool link_event_taken();
void link_set_event_taken(bool taken);
// The menu bar of frame 1 as the mode's: initialised and drawn (active or not).
void link_init_menu_bar(int menu, bool active);
void link_bar_default_item();              // the bar's highlight back to its default item
void link_draw_bar(bool active);

}  // namespace ui
