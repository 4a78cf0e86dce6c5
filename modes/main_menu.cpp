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
// in table_status. A row whose routine belongs to another subsystem runs
// that subsystem's MainMenuHooks entry with its code.
#include "modes/main_menu.h"

#include <cstring>
#include <iterator>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/edit_do_it.h"
#include "modes/main_mode.h"
#include "modes/index_mode.h"
#include "modes/sort_mode.h"
#include "modes/coedit_states.h"
#include "modes/undo_log.h"
#include "modes/view_table.h"
#include "storage/password_protect.h"
#include "storage/share/table_locks.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/engine_links.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "vm/script_end.h"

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
MainMenuHooks& mh() { return main_menu_hooks(); }
int tools(int code) { return ui::call_service(mh().tools_menu, code); }
int output(int code) { return ui::call_service(mh().output_command, code); }
int query(int code) { return ui::call_service(mh().query_command, code); }
int editor(int code) { return ui::call_service(mh().editor_command, code); }
int script(int code) { return ui::call_service(mh().script_command, code); }
int image_menu(int code) { return ui::call_service(mh().image_menu, code); }
int view_order(int code) { return ui::call_service(mh().view_order_command, code); }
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
    result = query(code);
  }
  m.chosen_table = -1;
  return result;
}

int graph_then_repaint(int code) {
  const int key = output(code);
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
  const int r = tools(code);
  main_mode().table_status = int16_t(r);
  return r;
}

// Restructure's DO-IT!: cancelled (27) and refused (100) are ordinary
// outcomes that leave the view as it is; any other failure is internal.
int restructure_do_it(int code) {
  const int r = tools(code);
  main_mode().table_status = int16_t(r);
  if (r == kStatusCancelled || r == kStatusRefused) views::update_current_view();
  else if (r != 0) (void)ui::ui_internal_error(kInternalRestructure);
  return 0;
}

// Undo of the Edit and DataEntry bars: the last change of the current table.
int undo_last_change(int) {
  const views::ViewsState& v = views::views_state();
  const int image = v.current_image_index;
  const int16_t t = image >= 0 && image < v.image_count ? v.images[size_t(image)].table_slot : int16_t(-1);
  if (t < 0 || !has_undo_entries(t)) {
    ui::ui_beep();
    (void)views::view_text("All changes have been undone");
    return 0;
  }
  const int32_t record = last_undo_record_number(t);
  const int status = undo_table_change(t, 1);
  main_mode().table_status = int16_t(status);
  if (status < 0) return ui::ui_internal_error(kInternalUndoMenu), 0;
  views::redraw_image(image);
  views::update_image_view(image);
  (void)views::view_text("Changes for record " + std::to_string(record) + " undone");
  return 0;
}

// The validity checks of the current field (Define, Clear) or table (Clear all).
int validity_command(int code) {
  const views::ViewsState& v = views::views_state();
  const int image = v.current_image_index;
  // Edit's rows are 811-813, DataEntry's 3210-3212: the same three in order.
  switch (code < 3210 ? code - 811 : code - 3210) {
    case 0: views::valcheck_define(); return 0;
    case 1: views::valcheck_clear_field(); return 0;
    default:
      if (image >= 0 && image < v.image_count) views::valcheck_clear_all(v.images[size_t(image)].table_slot);
      return 0;
  }
}

// The Edit bar's Cancel and DO-IT!.
int cancel_edit(int) {
  cancel_edit_session();
  return 0;
}
int edit_do_it_command(int) {
  (void)edit_do_it();
  return 0;
}

int coedit_undo_command(int) {
  (void)coedit_undo();
  return 0;
}

// Title: the desktop's title text made again from the program's name.
int desktop_title(int) {
  vm::program_end_message(false);
  return 0;
}

int forget_passwords(int) {
  views::remove_all_images();
  storage::clear_passwords_command();
  return 0;
}

int protect_password(int code);
int write_protect(int code);

struct Row {
  MenuRow row;
  int (*run)(int code);
};

constexpr Row kRows[] = {
    // The Main bar (menu 1).
    {{400, kReset, "printer_port_code"}, output},
    {{401, kReset, "printer_port_code"}, output},
    {{402, 0, "choose_printer_port"}, output},
    {{403, 0, "printer_setup_string"}, output},
    {{404, 0, "printer_reset_string"}, output},
    {{405, 0, "printer_settings_reset"}, output},
    {{406, 0, "print_report"}, output},
    {{409, 0, "print_report"}, output},
    {{410, 0, "multi_table_entry"}, multi_entry_command},
    {{411, 0, "map_table_from_query"}, map_table_from_query_command},
    {{412, 0, "sort_command"}, sort_command},
    {{413, 0, "modify_table_prompt"}, tools},
    {{414, kRefresh, "modify_table_prompt"}, tools},
    {{415, kRefresh, "modify_table_prompt"}, tools},
    {{416, 0, "modify_table_prompt"}, tools},
    {{417, 0, "modify_index_command"}, modify_index_command},
    {{418, 0, "zoom_field"}, image_menu},
    {{419, 0, "zoom_record"}, image_menu},
    {{420, 0, "zoom_value"}, image_menu},
    {{421, 0, "nothing"}, nothing},
    {{422, 0, "graph_command"}, output},
    {{423, 0, "crosstab_command"}, crosstab_command},
    {{424, 0, "crosstab_command"}, crosstab_command},
    {{425, 0, "crosstab_command"}, crosstab_command},
    {{426, 0, "crosstab_command"}, crosstab_command},
    {{427, 0, "graph_show_current"}, graph_then_repaint},
    {{431, 0, "graph_command"}, output},
    {{432, 0, "graph_command"}, output},
    {{433, kRefresh, "image_table_size"}, image_menu},
    {{434, 0, "image_column_size"}, image_menu},
    {{435, 0, "image_format_field"}, image_menu},
    {{436, 0, "image_move_column"}, image_menu},
    {{437, kRefresh, "image_pick_form"}, image_menu},
    {{438, 0, "keep_settings"}, image_menu},
    {{439, 0, "view_order_command"}, view_order},
    {{512, 0, "protect_table_command"}, protect_password},
    {{513, 0, "nothing"}, nothing},
    {{514, kReset, "clear_passwords_command"}, forget_passwords},
    {{515, 0, "write_protect_command"}, write_protect},
    {{523, 0, "query_do_it"}, query},
    {{524, 0, "editor_new_or_open"}, editor},
    {{525, 0, "editor_new_or_open"}, editor},
    {{526, kResume, "play_script"}, script},
    {{527, 0, "not_available_here"}, not_available_here},
    {{528, kResume, "query_save"}, tools},
    {{529, 0, "not_available_here"}, not_available_here},
    {{530, 0, "not_available_here"}, not_available_here},
    {{531, kReset, "nothing"}, nothing},
    {{532, kReset, "program_end_message"}, desktop_title},
    {{534, 0, "view"}, view},
    {{535, 0, "ask_query_for_table"}, ask},
    {{536, 0, "create_table_command"}, tools},
    // The Image items of the Edit (800), CoEdit (2800) and DataEntry (3200) bars.
#define DUV_IMAGE_ITEMS(base)                                                                                   \
  {{base + 0, 0, "zoom_field"}, image_menu}, {{base + 1, 0, "zoom_record"}, image_menu},                        \
      {{base + 2, 0, "zoom_value"}, image_menu}, {{base + 3, kRefresh, "image_table_size"}, image_menu},        \
      {{base + 4, 0, "image_column_size"}, image_menu}, {{base + 5, 0, "image_format_field"}, image_menu},      \
      {{base + 6, 0, "image_move_column"}, image_menu}, {{base + 7, kRefresh, "image_pick_form"}, image_menu}
    DUV_IMAGE_ITEMS(800),
    {{808, 0, "keep_settings"}, image_menu},
    DUV_IMAGE_ITEMS(2800),
    {{2808, 0, "keep_settings"}, image_menu},
    DUV_IMAGE_ITEMS(3200),
#undef DUV_IMAGE_ITEMS
    // The Edit bar (menu 2).
    {{809, kReset | kClose, "nothing"}, nothing},
    {{810, kReset | kClose, "undo_last_change"}, undo_last_change},
    {{811, kStatus, "valcheck_define"}, validity_command},
    {{812, kStatus, "valcheck_clear_field"}, validity_command},
    {{813, 0, "valcheck_clear_all"}, validity_command},
    {{814, kReset, "nothing"}, nothing},
    {{815, kReset | kMain, "cancel_edit_session"}, cancel_edit},
    // Main only once DO-IT! kept every table (it sets the mode itself): a
    // DO-IT! that could not be completed leaves the user in Edit.
    {{817, kReset, "edit_do_it"}, edit_do_it_command},
    // The CoEdit bar (menu 7).
    {{2809, 0, "view_order_command"}, view_order},
    {{2810, kReset | kClose, "nothing"}, nothing},
    {{2811, kReset | kClose, "coedit_undo"}, coedit_undo_command},
    {{2813, 0, "tools_object_command"}, tools},
    {{2814, 0, "tools_info_command"}, tools},
    {{2815, kReset, "coedit_leave"}, coedit_do_it},
    // The DataEntry bar (menu 8). Its item 8 closes the frames: the
    // Image items stop at KeepSet's place there.
    {{3208, kReset | kClose, "nothing"}, nothing},
    {{3209, kReset | kClose, "undo_last_change"}, undo_last_change},
    {{3210, kStatus, "valcheck_define"}, validity_command},
    {{3211, kStatus, "valcheck_clear_field"}, validity_command},
    {{3212, 0, "valcheck_clear_all"}, validity_command},
    {{3213, kReset, "nothing"}, nothing},
    {{3214, kReset, "cancel_data_entry"}, tools},
    {{3216, kReset, "data_entry_keep"}, tools},
    {{3217, kReset, "data_entry_do_it"}, tools},
    // The Create (menu 5) and Restructure (menu 9) bars.
    {{2003, 0, "borrow_structure"}, tools},
    {{2004, 0, "create_table_do_it"}, create_do_it},
    {{2005, kStatus, "cancel_table_creation"}, tools},
    {{3605, 0, "borrow_structure"}, tools},
    {{3606, kReset, "restructure_run"}, restructure_do_it},
    {{3607, 0, "cancel_restructure"}, tools},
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

constexpr int kMenuProtect = 58, kMenuWriteProtect = 34;
constexpr int kChoiceAuxiliary = 23201, kChoiceWriteProtectSet = 13600, kChoiceWriteProtectClear = 13601;
constexpr int kMenuLeft = 0, kMenuKeyLeft = -1;

// A menu of the resource file put up and answered: its choice, 0 when Esc
// left it, -1 for the menu key.
int menu_answer(int menu) {
  if (ui::show_menu(menu) < 0) return kMenuLeft;
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  int choice = kMenuLeft;
  for (;;) {
    const int key = ui::next_ui_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (key == -1 && e.kind == sys::kEventMessage && e.word[0] == kMessageMenuSelect) {
      choice = ui::current_choice();
      break;
    }
    if (e.kind == ui::kEventUiResult) {
      choice = e.word[0] == kResultF10 ? kMenuKeyLeft : kMenuLeft;
      break;
    }
    if (key != -1 || (d.input_ended && d.input_ended())) break;
  }
  ui::close_ui_frames_to_ex(1, 1);
  ui::ui_levels_to_base();
  return choice;
}

// The Protect commands on a table the user names, held under a full lock
// while they run: run(t, choice) with the menu's choice; Esc at the menu
// asks for the table again. The passwords are typed on the prompt line
// without echo by the password checks and are never shown or kept here.
int on_named_table(int menu, int (*run)(int16_t t, int choice)) {
  for (;;) {
    std::string name;
    if (prompt_answer(&name) != 0) return 0;
    int16_t t = -1;
    const int password = menu == kMenuWriteProtect ? kPasswordAsk : kPasswordLeft;
    if (open_table_locked(name, storage::share::kLetterFull, password, &t) != 0) continue;
    const int choice = menu_answer(menu);
    if (choice == kMenuLeft) {
      release_table_locked(t, storage::share::kLetterFull);
      continue;
    }
    const int r = choice == kMenuKeyLeft ? 0 : run(t, choice);
    // A table whose files were rewritten has been closed already.
    if (storage::open_table_entry(t)) release_table_locked(t, storage::share::kLetterFull);
    return r < 0 ? 0 : r;
  }
}

int protect_password(int) {
  return on_named_table(kMenuProtect, [](int16_t t, int choice) {
    return storage::protect_table_command(
        t, choice == kChoiceAuxiliary ? storage::ProtectChoice::AuxiliaryPasswords : storage::ProtectChoice::OwnerPassword);
  });
}

int write_protect(int) {
  return on_named_table(kMenuWriteProtect, [](int16_t t, int choice) {
    if (choice != kChoiceWriteProtectSet && choice != kChoiceWriteProtectClear) return 0;
    return storage::write_protect_command(t, choice == kChoiceWriteProtectSet);
  });
}

}  // namespace

MainMenuHooks& main_menu_hooks() {
  static MainMenuHooks h;
  return h;
}

sys::HookList main_menu_hook_list() {
  const MainMenuHooks& h = main_menu_hooks();
  const char* p = "main_menu";
  return {DUV_HOOK(p, h, tools_menu),         DUV_HOOK(p, h, output_command),
          DUV_HOOK(p, h, query_command),      DUV_HOOK(p, h, editor_command),
          DUV_HOOK(p, h, script_command),     DUV_HOOK(p, h, image_menu),
          DUV_HOOK(p, h, view_order_command), DUV_HOOK(p, h, table_step_prompt)};
}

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

namespace {

int run_choice(int code) {
  // Add (516), Subtract (519) and Empty (520) are the tools' own commands:
  // the tools' dispatcher runs them like the rest of their range.
  if (code >= kFirstToolsChoice && code <= kLastToolsChoice && !(code >= 512 && code <= 515) && code != 523)
    return tools(code);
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

// The pull-down a choice was made in: its frame and window, or depth 0 when
// only the bar was open.
struct ChosenMenu {
  int depth = 0;
  int16_t window = -1;
};

ChosenMenu chosen_menu() {
  ChosenMenu c;
  ui::FrameView top;
  const int depth = ui::link_frame_depth();
  if (depth > 1 && ui::link_frame(depth, &top) && top.kind != 2) c = {depth, top.window};
  return c;
}

// A command that opened nothing of its own (no prompt, no menu, no dialog
// asked for) and closed nothing leaves the pull-down it was chosen from on
// top; the choice has given the keys to the workspace, so no later key
// would ever close it and its picture would stay over the images.
void close_menu_left_open(const ChosenMenu& c) {
  if (c.depth == 0 || ui::ui_level_pending()) return;
  ui::FrameView top;
  if (ui::link_frame_depth() != c.depth || !ui::link_frame(c.depth, &top) || top.window != c.window) return;
  ui::close_ui_frames_to(0);
}

}  // namespace

int dispatch_main_menu() {
  const sys::EventRecord& e = sys::keyboard_state().current;
  if (e.kind != sys::kEventMessage || e.word[0] != kMessageMenuSelect) return 0;
  const ChosenMenu chosen = chosen_menu();
  const int result = run_choice(ui::current_choice());
  close_menu_left_open(chosen);
  return result;
}

}  // namespace modes
