// modes/main_menu.cpp: the mode bars' menu commands by choice code
// (modes/main_menu.h). The Tools commands 442 to 523 (but for the password
// codes 512 to 515 and DO-IT! 523) go to the table tools' own dispatcher.
// Every other code is looked up in the table below, searched from the front;
// a code that is absent closes the menus, offers the main menu again, beeps
// and shows message 674.
//
// Row flags: Reset closes the menus before the command (reset_ui_levels);
// Close also closes every frame above the bar; Refresh redraws the current
// highlight afterwards; Resume shows the interrupted menu again when the
// result is not 0; Main sets Main mode afterwards; Status leaves the result
// in table_status. A row whose routine is not this file's runs
// MainModeHooks::menu_command with its code.
#include "modes/main_menu.h"

#include <cstring>
#include <iterator>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/main_mode.h"
#include "modes/view_table.h"
#include "system/keyboard.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/image_desktop.h"
#include "views/table_view.h"

namespace modes {

namespace {

using namespace main_keys;

constexpr uint8_t kReset = 1, kClose = 2, kRefresh = 4, kResume = 8, kMain = 16, kStatus = 32;
constexpr uint16_t kMessageMenuSelect = 3;  // a message event's first word: a menu item was chosen
constexpr int kCreateMode = 132;
constexpr int kResultEsc = 9, kResultF10 = 10;  // UI results of a prompt left with Esc or F10
constexpr int kKeyEscape = 27, kKeyMenu = -68;
constexpr const char* kTableHint = "Enter the name of the table, or choose it from the list.";

MainModeHooks& hk() { return main_mode().hooks; }
int later(int code) { return ui::call_service(hk().menu_command, code); }
int nothing(int) { return 0; }
int coedit_do_it(int) {
  (void)coedit_leave();
  return 0;
}

int view(int) {
  MainModeState& m = main_mode();
  if (ask_table_for_modify(-1) == 0 && m.chosen_table >= 0) {
    ui::reset_ui_levels();
    if (views::add_image(m.chosen_table) != views::kAddDone) release_table_for_view(m.chosen_table);
  }
  m.chosen_table = -1;
  return 0;
}

int ask(int code) {
  MainModeState& m = main_mode();
  int result = 0;
  if (ask_table_for_modify(-2) == 0 && m.chosen_table >= 0) {
    ui::reset_ui_levels();
    result = later(code);
  }
  m.chosen_table = -1;
  return result;
}

int graph_then_repaint(int code) {
  const int key = later(code);
  sys::repaint_screen();
  views::update_current_view();
  return key;
}

int not_available_here(int) {
  (void)views::view_msg(kMsgNotAvailable);
  (void)ui::resume_ui_with_message("");
  return 0;
}

int create_do_it(int code) {
  if (sys::system_state().startup.interface_mode != kCreateMode) return 0;
  const int r = later(code);
  main_mode().table_status = int16_t(r);
  return r;
}

struct Row {
  MenuRow row;
  int (*run)(int code);
};

constexpr Row kRows[] = {
    // The Main bar (menu 1).
    {{400, kReset, "printer_port_code"}, later},
    {{401, kReset, "printer_port_code"}, later},
    {{402, 0, "choose_printer_port"}, later},
    {{403, 0, "printer_setup_string"}, later},
    {{404, 0, "printer_reset_string"}, later},
    {{405, 0, "printer_settings_reset"}, later},
    {{406, 0, "print_report"}, later},
    {{409, 0, "print_report"}, later},
    {{410, 0, "multi_table_entry"}, later},
    {{411, 0, "map_table_from_query"}, later},
    {{412, 0, "sort_command"}, later},
    {{413, 0, "modify_table_prompt"}, later},
    {{414, kRefresh, "modify_table_prompt"}, later},
    {{415, kRefresh, "modify_table_prompt"}, later},
    {{416, 0, "modify_table_prompt"}, later},
    {{417, 0, "modify_index_command"}, later},
    {{418, 0, "zoom_field"}, later},
    {{419, 0, "zoom_record"}, later},
    {{420, 0, "zoom_value"}, later},
    {{421, 0, "nothing"}, nothing},
    {{422, 0, "graph_command"}, later},
    {{423, 0, "crosstab_command"}, later},
    {{424, 0, "crosstab_command"}, later},
    {{425, 0, "crosstab_command"}, later},
    {{426, 0, "crosstab_command"}, later},
    {{427, 0, "graph_show_current"}, graph_then_repaint},
    {{431, 0, "graph_command"}, later},
    {{432, 0, "graph_command"}, later},
    {{433, kRefresh, "image_table_size"}, later},
    {{434, 0, "image_column_size"}, later},
    {{435, 0, "image_format_field"}, later},
    {{436, 0, "image_move_column"}, later},
    {{437, kRefresh, "image_pick_form"}, later},
    {{438, 0, "keep_settings"}, later},
    {{439, 0, "view_order_command"}, later},
    {{512, 0, "table_password_change"}, later},
    {{513, 0, "nothing"}, nothing},
    {{514, 0, "forget_passwords"}, later},
    {{515, 0, "table_password_command"}, later},
    {{523, 0, "query_do_it"}, later},
    {{524, 0, "editor_new_or_open"}, later},
    {{525, 0, "editor_new_or_open"}, later},
    {{526, kResume, "play_script"}, later},
    {{527, 0, "not_available_here"}, not_available_here},
    {{528, kResume, "query_save"}, later},
    {{529, 0, "not_available_here"}, not_available_here},
    {{530, 0, "not_available_here"}, not_available_here},
    {{531, kReset, "nothing"}, nothing},
    {{532, kReset, "desktop_title_text"}, later},
    {{534, 0, "view"}, view},
    {{535, 0, "ask_query_for_table"}, ask},
    {{536, 0, "create_table_command"}, later},
    // The Image items of the Edit (800), CoEdit (2800) and DataEntry (3200) bars.
#define DUV_IMAGE_ITEMS(base)                                                                             \
  {{base + 0, 0, "zoom_field"}, later}, {{base + 1, 0, "zoom_record"}, later},                            \
      {{base + 2, 0, "zoom_value"}, later}, {{base + 3, kRefresh, "image_table_size"}, later},            \
      {{base + 4, 0, "image_column_size"}, later}, {{base + 5, 0, "image_format_field"}, later},          \
      {{base + 6, 0, "image_move_column"}, later}, {{base + 7, kRefresh, "image_pick_form"}, later}
    DUV_IMAGE_ITEMS(800),
    {{808, 0, "keep_settings"}, later},
    DUV_IMAGE_ITEMS(2800),
    {{2808, 0, "keep_settings"}, later},
    DUV_IMAGE_ITEMS(3200),
#undef DUV_IMAGE_ITEMS
    // The Edit bar (menu 2).
    {{809, kReset | kClose, "nothing"}, nothing},
    {{810, kReset | kClose, "undo_command"}, later},
    {{811, kStatus, "validity_command"}, later},
    {{812, kStatus, "validity_command"}, later},
    {{813, 0, "validity_command"}, later},
    {{814, kReset, "nothing"}, nothing},
    {{815, kReset | kMain, "cancel_edit_session"}, later},
    {{817, kReset | kMain, "edit_do_it"}, later},
    // The CoEdit bar (menu 7).
    {{2809, 0, "view_order_command"}, later},
    {{2810, kReset | kClose, "nothing"}, nothing},
    {{2811, kReset | kClose, "coedit_undo"}, later},
    {{2813, 0, "tools_object_command"}, later},
    {{2814, 0, "tools_info_command"}, later},
    {{2815, kReset, "coedit_leave"}, coedit_do_it},
    // The DataEntry bar (menu 8). Its item 8 closes the frames: the
    // Image items stop at KeepSet's place there.
    {{3208, kReset | kClose, "nothing"}, nothing},
    {{3209, kReset | kClose, "undo_command"}, later},
    {{3210, kStatus, "validity_command"}, later},
    {{3211, kStatus, "validity_command"}, later},
    {{3212, 0, "validity_command"}, later},
    {{3213, kReset, "nothing"}, nothing},
    {{3214, kReset, "cancel_data_entry"}, later},
    {{3216, kReset, "data_entry_keep"}, later},
    {{3217, kReset, "data_entry_do_it"}, later},
    // The Create (menu 5) and Restructure (menu 9) bars.
    {{2003, 0, "borrow_structure"}, later},
    {{2004, 0, "create_table_do_it"}, create_do_it},
    {{2005, kStatus, "cancel_table_creation"}, later},
    {{3605, 0, "borrow_structure"}, later},
    {{3606, kReset, "restructure_run"}, later},
    {{3607, 0, "cancel_restructure"}, later},
};

const MenuRow* row_table() {
  static MenuRow rows[std::size(kRows)];
  for (size_t i = 0; i < std::size(kRows); ++i) rows[i] = kRows[i].row;
  return rows;
}

int unknown_command() {
  ui::reset_ui_levels();
  (void)ui::return_to_main_menu();
  ui::ui_beep();
  (void)views::view_msg(kMsgUnknownCommand);
  return 0;
}

// One answer of the table prompt: 0 with the name, or the key that left it.
int prompt_answer(std::string* name) {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  for (;;) {
    if (ui::prompt_table_name("", "Table:", kTableHint) < 0) return -1;
    for (;;) {
      (void)ui::next_ui_event();
      const sys::EventRecord& e = sys::keyboard_state().current;
      if (e.kind == ui::kEventDialogResult) break;
      if (e.kind == ui::kEventUiResult && (e.word[0] == kResultEsc || e.word[0] == kResultF10)) {
        const int key = e.word[0] == kResultEsc ? kKeyEscape : kKeyMenu;
        ui::close_ui_frames_to_ex(1, 1);
        ui::ui_levels_to_base();
        return key;
      }
      // A headless run whose input ended leaves the prompt as Esc does.
      if (d.input_ended && d.input_ended()) {
        ui::close_ui_frames_to_ex(1, 1);
        ui::ui_levels_to_base();
        return kKeyEscape;
      }
    }
    char buffer[256];
    const int too_long = ui::take_prompt_file_name(buffer, sizeof buffer);
    ui::close_ui_frames_to_ex(1, 1);
    ui::ui_levels_to_base();
    if (too_long) continue;
    if (buffer[0] == '\0') {
      (void)views::view_msg(kMsgEnterTableName);
      continue;
    }
    *name = buffer;
    return 0;
  }
}

}  // namespace

const MenuRow* main_menu_rows(int* count) {
  static const MenuRow* rows = row_table();
  *count = int(std::size(kRows));
  return rows;
}

int ask_table_for_modify(int how) {
  (void)how;  // View and Ask ask alike; the caller does what follows
  MainModeState& m = main_mode();
  m.chosen_table = -1;
  // A table that cannot be had (missing, locked, its password not given)
  // has been told about: the prompt comes again.
  for (;;) {
    std::string name;
    if (const int r = prompt_answer(&name); r != 0) return r;
    int16_t t = -1;
    if (open_table_for_view(name, true, &t) != 0) continue;
    m.chosen_table = t;
    return 0;
  }
}

int dispatch_main_menu() {
  const sys::EventRecord& e = sys::keyboard_state().current;
  if (e.kind != sys::kEventMessage || e.word[0] != kMessageMenuSelect) return 0;
  const int code = ui::current_choice();
  if (code >= kFirstToolsChoice && code <= kLastToolsChoice && !(code >= 512 && code <= 515) && code != 523)
    return later(code);
  for (const Row& r : kRows) {
    if (r.row.code != code) continue;
    const uint8_t f = r.row.flags;
    if (f & kReset) ui::reset_ui_levels();
    if (f & kClose) ui::close_ui_frames_to(0);
    const int result = r.run(code);
    if (f & kStatus) main_mode().table_status = int16_t(result);
    if (f & kRefresh) (void)ui::call_service(hk().refresh_current_highlight);
    if ((f & kResume) && result != 0) (void)ui::resume_ui_with_message("");
    if (f & kMain) sys::set_interface_mode(kMainMode);
    return result;
  }
  return unknown_command();
}

}  // namespace modes
