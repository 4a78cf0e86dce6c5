// app/menu_key_wiring.cpp: the menu keys' services (app/menu_key_wiring.h).
// Each seam stands for a routine of a subsystem not built yet and is named in
// kMenuKeySeams; a seam answers as that routine would with nothing to do.
#include "app/menu_key_wiring.h"

#include <algorithm>
#include <vector>

#include "modes/main_mode.h"
#include "tools/tool_services.h"
#include "ui/command_dispatch.h"
#include "ui/control_values.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/mouse_commands.h"
#include "ui/ui_state.h"
#include "ui/ui_levels.h"
#include "ui/ui_engine.h"
#include "ui/window_arrange.h"
#include "ui/window_commands.h"
#include "ui/window_select.h"
#include "ui/desktop_loop.h"
#include "ui/ui_services.h"
#include "views/field_edit_start.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "system/system_state.h"
#include "views/wait_levels.h"
#include "system/desktop_services.h"
#include "system/keyboard.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_kinds.h"
#include "system/window_order.h"
#include "vm/expr_opcodes.h"
#include "vm/value_fetch.h"

namespace app {

const char* const kMenuKeySeams[] = {
    "select_help_item",  // the menu engine: the bar's help item
    // The script run time's requests.
    "redeliver_saved_event",
};
const int kMenuKeySeamCount = int(sizeof kMenuKeySeams / sizeof kMenuKeySeams[0]);

const char* const kWindowCommandSeams[] = {
    "editor_new_or_open", "editor_resize",           // the text editor
    "memo_editor_close",                             // the memo editor's closing step
    "free_desktop_editors",                          // the desktop's editors
    "lookup_close_action",                           // the lookup help of validity checks
    "scope_allows_windows", "saved_event",
    "prepare_procedure_data",                        // the script run time's dialogs
};
const int kWindowCommandSeamCount = int(sizeof kWindowCommandSeams / sizeof kWindowCommandSeams[0]);

namespace {


void nothing() {}
void nothing_for(int) {}
// A press in another window under a WAIT: the change goes through the
// WAIT's codes (the mode loop takes them from the action event), so the
// image may not be left at once.
int image_may_be_left() {
  if (views::wait_state().level_scope == views::kScopeNone) return 1;
  const sys::EventRecord& e = sys::keyboard_state().current;
  return views::window_click_actions(sys::top_window(), ui::ui_state().window_to_select, e.word[1], e.word[2]) ? 0 : 1;
}
int image_window_command(int column, int row) {
  return views::window_click_actions(sys::top_window(), ui::ui_state().window_to_select, column, row);
}
int nothing_pending() { return 0; }
// The hot-key list of the menu a frame shows.
int menu_hot_key(int frame, int key) {
  const int menu = ui::menu_frame_menu(frame);
  if (menu < 0 || menu >= ui::kMenuSlotCount) return 0;
  const std::vector<int16_t>& keys = ui::menu_engine().infos[menu].hot_keys;
  return std::find(keys.begin(), keys.end(), int16_t(key)) != keys.end() ? 1 : 0;
}
int nothing_done(int) { return 0; }

constexpr int kInternalCloseKind = 829;  // the top window is of no kind that closes

// The CLOSE request (UI code 35) and the close that answers in RETVAL (39):
// the top window closed by its kind, a table or form window through its
// image's own close, as F8 closes it; then the mode follows the new top
// window.
int close_top_window(bool set_result) {
  ui::close_ui_frames_to(0);
  const int mode_before = sys::system_state().startup.interface_mode;
  const int top = sys::top_window();
  const sys::WindowDescriptor* d = sys::window_descriptor(top);
  bool closed = true;
  if (d && d->kind == sys::kKindScript) {
    sys::hide_window_cursor(top);
    sys::close_window(top);
  } else if (d && sys::kind_is_data(d->kind)) {
    closed = views::close_image_window(top) == 0;
  } else if (d && sys::kind_is_editor(d->kind)) {
    // The text editor's own close, which asks about unsaved changes, comes
    // with the editor: until then its window stays.
    ui::ui_beep();
    closed = false;
  } else if (d) {
    (void)ui::ui_internal_error(kInternalCloseKind);
    closed = false;
  }
  if (set_result) (void)vm::set_retval_logical(closed);
  if (!closed) return ui::kEngineContinue;
  (void)ui::sync_mode_to_top_window();
  const int mode = sys::system_state().startup.interface_mode;
  if (mode == mode_before) return ui::kEngineContinue;
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventModeChange;
  e.word[1] = uint16_t(mode);
  return ui::kEngineReturnEvent;
}
int no_lookup(int) { return -1; }
int windows_allowed() { return 1; }
int no_saved_event(sys::EventRecord*) { return 0; }

}  // namespace

void wire_menu_keys() {
  ui::ui_class_handlers().menu_key_handler = ui::menu_key_handler;
  // The menu engine's services are the menus' (app/menu_wiring.cpp); these
  // are the desktop's.
  ui::MenuKeyServices& s = ui::menu_key_services();
  s.pointer_window_select = ui::pointer_window_select;
  s.select_window = ui::select_window;
  s.go_to_window = ui::go_to_window;
  s.go_to_window_checked = ui::go_to_window_checked;
  s.interactive_move_resize = ui::interactive_move_resize;
  s.clear_desktop = ui::clear_desktop;
  s.reset_desktop_keep_windows = ui::reset_desktop_keep_windows;
  s.image_may_be_left = image_may_be_left;
  s.set_view_flag = [] { views::wait_state().menu_request_flag = 1; };
  s.image_command = image_window_command;
  s.close_request = [] { return close_top_window(false); };
  s.next_request = [] { return close_top_window(true); };
  s.redeliver_saved_event = nothing_pending;
  s.set_run_mode_resume = [](int mode) { vm::set_run_mode(uint8_t(mode)); };
  s.set_retval = [](int value) { (void)vm::set_retval_logical(value != 0); };
  s.flush_all_tables = tools::flush_all_tables;

  ui::WindowCommandServices& w = ui::window_command_services();
  w.menu_hot_key = menu_hot_key;
  w.window_tile_cascade = ui::window_tile_cascade;
  w.set_screen_lines = ui::set_screen_lines;
  w.editor_resize = [](int, int) {};
  // At the end of a move by keys the window's views take its size again and
  // are drawn, the current one with its cursor and record position.
  w.refresh_image_window = [](int window) {
    const sys::WindowDescriptor* d = sys::window_descriptor(window);
    if (d) views::relayout_window_views(int16_t(window), d->inner_width, d->inner_height);
  };
  // With no memo editor yet, only the field view can hold a data window back.
  w.memo_editor_close = [](int) { return 1; };
  w.field_view_allowed = [](int) { return views::field_view_allowed(0); };
  w.remove_all_images = views::remove_all_images;
  w.free_desktop_editors = nothing;
  w.editor_new_or_open = nothing_done;
  w.lookup_close_action = no_lookup;
  w.scope_allows_windows = windows_allowed;
  w.dialog_frames_set_aside = [] { return int(ui::dialog_state().suspended.size()); };
  w.resume_dialog_frames = ui::resume_dialog_frames;
  w.saved_event = no_saved_event;
  w.prepare_procedure_data = nothing_for;

  ui::UiEngineOps& o = ui::ui_engine().ops;
  o.finish_choice_event = ui::finish_choice_event;
  o.window_menu_command = ui::window_menu_command;
  o.message_event_to_frame = ui::message_event_to_frame;
  o.dialog_translate_event = ui::dialog_translate_event;
  o.pick_window_from_list = ui::pick_window_from_list;
  ui::MouseEngineView& v = ui::ui_state().engine;
  v.begin_move = ui::window_move_drag;
  v.begin_resize = ui::window_resize_by_corner;
  // A press on a scroll arrow or track (and each event while it is held
  // there): the current image moves as the key moves it, in any table mode.
  v.scroll_action = [](int slot, int code) {
    const sys::WindowDescriptor* d = sys::window_descriptor(slot);
    if (d && sys::kind_is_data(d->kind)) (void)modes::movement_key(ui::scroll_action_key(code));
    else ui::scroll_script_window(slot, code);
  };
  // A thumb dragged: an image's rows or columns, a script window's canvas.
  v.scroll_to = [](int slot, int line, bool vertical) {
    const sys::WindowDescriptor* d = sys::window_descriptor(slot);
    if (!d) return;
    if (sys::kind_is_data(d->kind)) {
      if (vertical) views::scroll_image_rows(slot, line);
      else views::scroll_image_columns(slot, line);
    } else if (d->kind == sys::kKindScript) {
      (void)sys::scroll_window_to(slot, vertical ? d->a.ScrollCol : line, vertical ? line : d->a.ScrollRow);
    }
  };
}

}  // namespace app
