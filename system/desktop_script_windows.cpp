// system/desktop_script_windows.cpp: the desktop services on whole windows
// that the script commands and the interactive engine call: bringing a
// window to the top (directly or through UI commands), attribute records,
// placeholders, menu windows and the windows a script made
// (system/desktop_services.h).
#include <vector>

#include "system/desktop_services.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch.h"

namespace sys {

namespace {

// UI commands of the engine that bring a window to the top.
constexpr int16_t kUiLeaveTop = 58, kUiRaiseAfterLeave = 59, kUiRaise = 60, kUiTopChanged = 64, kUiSetMode = 68;

DesktopServicesOps& ops() { return system_state().desktop.ops; }

void queue_words(std::initializer_list<int16_t> words) {
  if (ops().queue_ui_words) ops().queue_ui_words(words.begin(), int(words.size()));
}

void set_mode_with_menu(int mode) {
  set_interface_mode(mode);
  if (ops().show_mode_menu) ops().show_mode_menu(system_state().startup.interface_mode);
}

// Runs the engine's mode sync; 1 when the interface mode changed.
int sync_mode_changed() {
  const int before = system_state().startup.interface_mode;
  if (ops().sync_mode_to_top_window) ops().sync_mode_to_top_window();
  return system_state().startup.interface_mode != before ? 1 : 0;
}

int apply_attributes(int slot, const WindowAttributes& a, uint32_t mask, int resize_flag) {
  if (!window_descriptor(slot) || !ops().apply_window_attributes_core) return 0;
  return ops().apply_window_attributes_core(slot, a, mask, resize_flag);
}

}  // namespace

void bring_window_to_top(int slot, int topmost, bool commands, int mode) {
  WindowDescriptor* d = window_descriptor(slot);
  if (!d) return;
  const int16_t top = top_window();
  if (top == slot) {
    ops().activate_data_window(slot);
    return;
  }
  hide_text_cursor();
  if (d->kind == kKindScriptSlot) {
    raise_window_in_layer(slot, false);
    refresh_window_cursor(slot);
    if (mode != -1) set_mode_with_menu(mode);
    return;
  }
  if (commands) {
    if (top >= 0)
      queue_words({kUiLeaveTop, top, kUiRaiseAfterLeave, top, int16_t(slot), int16_t(topmost), int16_t(mode)});
    else
      queue_words({kUiSetMode, int16_t(mode), kUiTopChanged, kUiRaise, int16_t(slot), int16_t(topmost)});
    return;
  }
  // A window the focus may not leave (a form with a field to finish) keeps it.
  if (top >= 0 && !can_switch_from_window(top, d->kind, slot, 0, 0)) return;
  queue_words({kUiTopChanged});
  if (mode != -1) set_mode_with_menu(mode);
  raise_window_group(slot, topmost);
}

void bring_window_forward(int slot) {
  if (window_descriptor(slot)) bring_window_to_top(slot, 0, false, -1);
}
void bring_window_to_top_direct(int slot) { bring_window_to_top(slot, 1, false, -1); }
void bring_window_to_top_cmd(int slot, int mode) { bring_window_to_top(slot, 1, true, mode); }

int apply_window_attributes(int slot, const WindowAttributes& a, uint32_t mask) {
  return apply_attributes(slot, a, mask, 0);
}
int apply_window_attributes_flagged(int slot, const WindowAttributes& a, uint32_t mask) {
  return apply_attributes(slot, a, mask, 1);
}

int close_window_keep_slot(int slot) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->descriptor || slot < kFirstUserSlot) return 0;
  const int16_t link = s->link;
  destroy_window(slot, true);
  if (s->slot_id != -1) return 0;  // a window the kernel does not destroy (a dialog) stays as it is
  // The form or memo that names this slot keeps naming it, now as a placeholder.
  s->slot_id = int16_t(slot), s->pseudo = 1, s->link = link, s->frame_active = 1, s->level = 1, s->z_pos = 0;
  return sync_mode_changed();
}

int reopen_placeholder_window(int slot, const char* title) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->pseudo) return 0;
  const int16_t link = s->link;
  if (create_window_in(slot, -1, -1, 0, 0, 0, 0, kKindTable, 0, title, "", true) < 0) return 0;
  s->link = link;
  set_focus(slot);
  (void)sync_mode_changed();
  return 1;
}

void hide_menu_window(int slot) {
  const WindowDescriptor* d = window_descriptor(slot);
  if (!d || d->hidden) return;
  fill_window_rect(slot, 0, 0, d->a.width - 1, d->a.height - 1, d->a.style, ' ');
  (void)blank_and_hide_window(slot);
}

void close_script_windows() {
  std::vector<int> doomed;
  const WindowState& st = system_state().windows;
  for (size_t i = kFirstUserSlot; i < st.slots.size(); ++i) {
    const WindowDescriptor* d = st.slots[i].descriptor.get();
    if (d && !st.slots[i].pseudo && d->created_mode == -1) doomed.push_back(int(i));
  }
  for (int w : doomed) destroy_window(w, false);
  if (!doomed.empty()) repaint_screen();
}

void repaint_after_clearing_images(bool image_current) {
  sync_canvas_display();
  repaint_screen();
  refresh_top_cursor();
  if (!image_current) close_script_windows();
}

}  // namespace sys
