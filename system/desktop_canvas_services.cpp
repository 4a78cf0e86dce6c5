// system/desktop_canvas_services.cpp: the desktop services on the script
// canvas: its state with or without the pending message, putting the
// desktop windows or the canvas on the screen, and the clean-up of the
// desktop when a script ends (system/desktop_services.h).
#include <vector>

#include "system/desktop_services.h"
#include "system/event_record.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/message_box.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_order.h"
#include "system/window_write.h"

namespace sys {

namespace {

DesktopServicesOps& ops() { return system_state().desktop.ops; }

// Every window of the desktop kinds, in slot order.
std::vector<int> desktop_kind_windows() {
  std::vector<int> out;
  const WindowState& st = system_state().windows;
  for (size_t i = 0; i < st.slots.size(); ++i) {
    const WindowDescriptor* d = st.slots[i].pseudo ? nullptr : st.slots[i].descriptor.get();
    if (d && kind_is_desktop(d->kind)) out.push_back(int(i));
  }
  return out;
}

}  // namespace

void set_canvas_clear_message(int state) {
  set_canvas_state(state);
  clear_message();
}

void set_canvas_keep_message(int state) {
  set_canvas_state(state);
  bring_window_forward(top_desktop_window());
}

void switch_canvas_display(int state) {
  WindowDrawState& ds = system_state().draw;
  // States 1 and 2 both show the desktop: between them nothing moves on the screen.
  if ((ds.canvas_displayed != 0) == (state != 0)) {
    set_canvas_state(state);
    ds.canvas_displayed = uint8_t(state);
    return;
  }
  const int output = ds.output.slot, focus = ds.focus.slot;
  set_canvas_state(state);
  apply_canvas_state();
  reselect_contexts(output, focus);
  repaint_screen();
  refresh_top_cursor();
}

void restore_desktop_after_script() {
  MenuLineState& ml = menu_line_state();
  clear_prompt_line();
  close_floating_script_windows();
  reset_desktop_cursor();
  ops().discard_suspended_dialogs();
  ops().free_picklist_buffers();
  ml.buffers[kLineFirst].kind = kLineUnused;
  ml.buffers[kLineSecond].kind = kLineUnused;

  if (system_state().draw.canvas_state == 0) {
    for (int w : desktop_kind_windows()) {
      WindowDescriptor* d = window_descriptor(w);
      if (d->kind == kKindScript && d->hidden) (void)unhide_window(w);
      (void)set_window_echo(w, 1);
    }
  }

  ops().focus_workspace();
  set_canvas_clear_message(2);
  ops().focus_menu_on_top_window();
  hide_text_cursor();

  ops().free_saved_work_area();
  key_list_clear_enabled();
  clear_event_queue();
  finish_recording();
  ops().read_next_event();
}

}  // namespace sys
