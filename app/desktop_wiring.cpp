// app/desktop_wiring.cpp: the desktop's hooks (app/desktop_wiring.h).
#include "app/desktop_wiring.h"

#include <string>
#include <vector>

#include "app/build_setup.h"
#include "app/coedit_wiring.h"
#include "app/edit_mode_wiring.h"
#include "app/field_editor_wiring.h"
#include "app/fill_in_wiring.h"
#include "app/form_link_wiring.h"
#include "app/form_view_wiring.h"
#include "app/ide_wiring.h"
#include "app/image_action_wiring.h"
#include "app/kernel_wiring.h"
#include "app/locate_wiring.h"
#include "app/image_window_wiring.h"
#include "app/main_mode_wiring.h"
#include "app/map_entry_wiring.h"
#include "app/movement_wiring.h"
#include "app/script_services.h"
#include "app/undo_log_wiring.h"
#include "app/validity_wiring.h"
#include "compiler/build_report.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "system/cnf.h"
#include "system/desktop_services.h"
#include "system/dos_shell.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "system/view_hooks.h"
#include "system/window_cursor.h"
#include "system/window_order.h"
#include "storage/logical_file.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/window_arrange.h"
#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/restructure_mode.h"
#include "views/form_file_standard.h"
#include "views/image_desktop.h"
#include "views/form_instances.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/image_windows.h"
#include "vm/desktop_seam.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace app {

namespace {

constexpr uint32_t kIdeModeWord = 1;

int build_from_command_line(int* exit_code) {
  std::vector<std::string> args;
  for (int i = 1; i < platform::saved_argc(); ++i) args.emplace_back(platform::saved_arg(i));
  return desktop_command_line_build(args, exit_code);
}

bool picklist_has_focus() { return ui::prompt_picklist_has_focus() != 0; }
int picklist_find_item(const std::string& text) { return ui::find_text_in_pick_list_default(text.c_str()); }

const vm::VmDesktopOps& desktop_ops_for_vm() {
  static vm::VmDesktopOps ops = [] {
    vm::VmDesktopOps o{};
    o.picklist_has_focus = picklist_has_focus;
    o.picklist_find_item = picklist_find_item;
    o.focus_window = [] { return int(sys::focus_window_if_any()); };
    fill_vm_image_ops(&o);
    return o;
  }();
  return ops;
}

// The cursor of the top data window: the current view's when it shows the
// current image, else where the window keeps it (no image draws there).
void current_view_cursor() {
  const int16_t top = sys::top_window();
  if (views::is_current_image_window(top)) views::update_current_view();
  else sys::refresh_window_cursor(top);
}

}  // namespace

bool desktop_input_ended() {
  // While a program's statements run, the desktop's input comes from them.
  const uint8_t m = vm::vm_state().interp.run_mode;
  const bool code_runs = m == vm::kRunStatementsMode || m == vm::kRunExpressionMode || m == vm::kRunPlayback;
  return platform::keyboard_input_ended() && !code_runs;
}

void wire_desktop() {
  ui::DesktopHooks& h = ui::desktop_loop().hooks;
  for (ui::ModeHandler ui::DesktopHooks::*m :
       {&ui::DesktopHooks::main_mode_loop, &ui::DesktopHooks::edit_mode_enter, &ui::DesktopHooks::coedit_mode_loop,
        &ui::DesktopHooks::data_entry_mode, &ui::DesktopHooks::create_mode, &ui::DesktopHooks::restructure_mode,
        &ui::DesktopHooks::sort_mode, &ui::DesktopHooks::reprotect_table, &ui::DesktopHooks::ide_mode_loop,
        &ui::DesktopHooks::editor_mode_loop, &ui::DesktopHooks::index_mode})
    h.*m = ui::mode_handler_seam;
  h.main_mode_loop = modes::main_mode_loop;
  h.edit_mode_enter = modes::edit_mode_enter;
  h.restructure_mode = modes::restructure_mode;
  wire_ide();
  h.command_line_build = build_from_command_line;
  h.desktop_is_empty = views::desktop_is_empty;
  // The development environment's desktop is the IDE's until its Desktop
  // command hands it to Main mode.
  h.ide_desktop_in_use = [] {
    return sys::param_word(0) == kIdeModeWord && sys::system_state().startup.ide_desktop_in_use ? 1 : 0;
  };
  h.canvas_off = [] { sys::switch_canvas_display(1); };
  h.end_program = [](int exit_code) {
    platform::keyboard_terminal_close();
    sys::shutdown(false, false, exit_code);
  };
  h.input_ended = desktop_input_ended;

  sys::system_state().window_switch.ops.mode_name = ui::mode_status_name;
  sys::DesktopServicesOps& d = sys::system_state().desktop.ops;
  d.show_mode_menu = ui::show_mode_menu;
  d.sync_mode_to_top_window = [] { (void)ui::sync_mode_to_top_window(); };
  d.apply_window_attributes_core = ui::apply_window_attributes_core;
  // Before a shell or another program runs, what the tables hold is on the
  // disk and the compiler's open file is closed.
  sys::ShellOps& shell = sys::dos_shell_state().ops;
  shell.flush_files = storage::flush_all_logical_files;
  shell.close_compiler_work_file = compiler::error_file_close;
  // A table or form window chosen from the window list, by Next or by a
  // click brings its image with it.
  d.activate_data_window = [](int slot) {
    if (!views::is_current_image_window(slot)) (void)views::activate_image_window(slot, 1);
  };
  vm::vm_set_desktop_ops(&desktop_ops_for_vm());
  wire_script_services();
  wire_field_editor();
  // The plain-pages standard form stands in for the table tools' writer.
  views::form_hooks().write_special_form = views::write_plain_pages_form;
  wire_form_view();
  wire_form_links();
  wire_image_actions();
  wire_image_windows();
  wire_movement();
  wire_validity();
  wire_undo_log();
  wire_locate();
  wire_main_mode();
  wire_edit_mode();
  wire_coedit();
  wire_fill_in();
  wire_map_entry();
  wire_kernel_hooks();
  // After a window change the kernel leaves the cursor of a data window to
  // the current view: its current field, scrolled into sight.
  sys::view_hooks().update_current_view = current_view_cursor;
  sys::system_state().draw.hooks.update_current_view = current_view_cursor;
  // A data window that the window commands resize, or whose echo comes on,
  // lays its views out again; the focus cursor of the current view's window
  // lands on the current field.
  sys::LayoutHooks& layout = sys::system_state().draw.hooks;
  layout.relayout_window_images = views::relayout_window_views;
  layout.grow_image_window = views::grow_window_views;
  layout.current_field_cursor = views::window_field_cursor;
}

}  // namespace app
