// app/ui_wiring.cpp: the UI engine's services (app/ui_wiring.h). Each seam
// below stands for a routine of a subsystem not built yet and is named in
// kUiServiceSeams; a seam answers as that routine would with nothing to do.
#include "app/ui_wiring.h"

#include "app/main_mode_wiring.h"

#include "app/choice_wiring.h"
#include "app/dialog_wiring.h"
#include "app/menu_key_wiring.h"
#include "app/menu_wiring.h"
#include "modes/image_refresh.h"
#include "storage/share/change_notice.h"
#include "storage/share/share_state.h"
#include "system/keyboard.h"
#include "system/mouse.h"
#include "system/screen_compose.h"
#include "ui/command_queue.h"
#include "ui/event_fetch.h"
#include "ui/frames.h"
#include "ui/mouse_click.h"
#include "ui/mouse_commands.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/typed_value_field.h"
#include "views/views_state.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/script_events.h"
#include "vm/vm_state.h"

namespace app {

const char* const kUiServiceSeams[] = {
    "ui_wait_flag",             // the script's WAIT and its menu keys
    "wait_push_pending_code",   // the wait level's pending-code stack
    "dispatch_event_to_wait",   // events offered to the running script's WAIT
    "program_menu_key",         // the program's menu bar and F10
    "dialog_translate_queue",   // the dialog's queued-code translation
    "default_mouse_command",    // the default mouse command (256)
    "layout_canvas_controls",   // script dialogs laid out on a canvas
};
const int kUiServiceSeamCount = int(sizeof kUiServiceSeams / sizeof kUiServiceSeams[0]);

namespace {

constexpr int kResultFetch = 1;

// The keyboard reader takes mouse-ring entries without marking double
// clicks; the marker needs the entry as the ring gave it, so it looks at the
// record right after the reader took it. Pushed events (-2) and played-back
// ones carry their click counts already.
int read_key_event_marked() {
  const sys::KeyboardOps& ops = sys::keyboard_ops();
  const bool playing = ops.playback_armed && ops.playback_armed();
  const int r = sys::read_key_event();
  if (r == -1 && !playing && sys::keyboard_state().current.kind == sys::kEventMouse) ui::mark_current_mouse_event();
  return r;
}

bool next_mouse_event_marked() { return ui::mark_mouse_double_click() == -1; }

const vm::InputOps kInputOps = {read_key_event_marked, next_mouse_event_marked};

int current_image_refresh(int* refreshed, int* changed, int* deleted) {
  storage::share::RefreshFlags f;
  // The sharing engine numbers its images apart from the desktop's.
  const views::ViewsState& v = views::views_state();
  const int16_t image = v.current_image_index;
  if (image < 0 || image >= v.image_count) return 0;
  const int16_t entry = v.images[size_t(image)].lock_entry;
  if (entry < 0 || storage::share::refresh_current_shared_image(entry, &f) != 1) return 0;
  *refreshed = f.refreshed, *changed = f.changed, *deleted = f.deleted;
  return 1;
}

// The seams.
int no_wait_flag() { return 0; }
void no_pending_stack(int) {}
int not_for_a_wait(int) { return -1; }
void no_program_menu() {}
void no_translation() {}
int no_default_command(int) { return kResultFetch; }
void no_canvas_layout(int) {}

// A typed-value field's edit block goes with its control.
void free_typed_field(int control) {
  views::typed_field_free(ui::control_handle(ui::dialog_control(control), ui::kCwFieldBlock));
}

// The frame-click command: a press on the frame of the window under it.
int frame_click(int) {
  const sys::EventRecord& e = sys::keyboard_state().current;
  const int col = int16_t(e.word[1]), row = int16_t(e.word[2]);
  return ui::window_frame_click(sys::compose_owner(col, row), col, row, int16_t(e.word[4]));
}

}  // namespace

void wire_ui_services() {
  vm::input_set_ops(&kInputOps);
  ui::UiServices& s = ui::ui_services();
  s.input_by_run_mode = script_input_event;
  s.run_mode = [] { return int(vm::vm_state().interp.run_mode); };
  ui::ui_state().hooks.take_mouse_entry = ui::take_mouse_ring_entry;
  s.set_run_mode = [](int m) { vm::set_run_mode(uint8_t(m)); };
  s.run_mode_is_interactive = [] { return vm::run_mode_is_interactive(vm::vm_state().interp.run_mode); };
  s.net_session = [] { return int(storage::share::share_state().net_session); };
  s.field_view_editing = [] { return vm::vm_state().format.field_view_active ? 1 : 0; };
  s.refresh_current_shared_image = current_image_refresh;
  s.action_trapped_by_wait = vm::action_is_trapped;
  s.idle_trapped_by_wait = [] {
    sys::EventRecord idle;
    idle.kind = sys::kEventIdle;
    return vm::event_is_trapped(idle);
  };
  s.mouse_frame_command = frame_click;
  s.refresh_changed_images = [] { (void)modes::refresh_changed_images(); };
  s.ui_wait_flag = no_wait_flag;
  s.wait_push_pending_code = no_pending_stack;
  s.dispatch_event_to_wait = not_for_a_wait;
  s.program_menu_key = no_program_menu;
  s.dialog_translate_queue = no_translation;
  s.default_mouse_command = no_default_command;
  s.free_typed_field = free_typed_field;
  s.layout_canvas_controls = no_canvas_layout;
  ui::command_queue_serve_desktop();
  wire_menu_keys();
  wire_menus();  // after the menu keys: it fills their menu-engine services
  wire_dialogs();  // after the menus: a dialog frame's key goes through the menu engine's
  wire_choice_controls();  // after the menu keys: the mouse view's press routing
  ui::event_fetch_start();
}

}  // namespace app
