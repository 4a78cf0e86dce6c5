// tools/tools_menu.cpp: the Tools menu's table of codes (tools/tools_menu.h).
#include "tools/tools_menu.h"

#include <iterator>

#include "storage/storage_state.h"
#include "system/not_available.h"
#include "tools/data_entry.h"
#include "tools/directory_change.h"
#include "tools/empty_table.h"
#include "tools/operation.h"
#include "ui/ui_levels.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace tools {

namespace {

// Performs a choice from the Tools menu by its code. The code is looked up in one constant table,
// the row's function runs, and its result is returned or the screen goes back to the current view.
// A row without a function also goes back to the view, so a code can be listed before its command
// exists. The operation's failure flags are cleared before each command, and the current image is
// noted before the run so that it can be put back afterwards.
constexpr ToolsAction kRun = ToolsAction::Command;

// The query's change check of shared tables, on (507) or off (508).
int set_restart_on_change(int code) {
  // The row for this function serves 507 and 508 alone, so 508 is the code that switches the check
  // off.
  storage::storage_state().tables.query_change_check = code == 507;
  return 0;
}
int run_empty(int) { return empty_command(); }
int run_cancel_data_entry(int) { return cancel_data_entry(); }
int run_data_entry_do_it(int) { return data_entry_do_it(); }
int run_dos_shell(int) { return tools_dos_shell(); }

// The ranges include both ends and do not overlap; the search takes the first row that fits, so a
// new row must not cover a code served above it.
const ToolsMenuRow kRows[] = {
    {442, 442, "tools_rename_table", nullptr, kRun},
    {443, 444, "tools_rename_member", nullptr, kRun},
    {445, 445, "tools_rename_script", nullptr, kRun},
    {446, 446, "tools_rename_graph", nullptr, kRun},
    {459, 459, "tools_export_delimited", nullptr, kRun},
    {460, 460, "tools_export_text", nullptr, kRun},
    {472, 472, "tools_import_delimited", nullptr, kRun},
    {473, 473, "tools_import_into_table", nullptr, kRun},
    {474, 474, "tools_import_text", nullptr, kRun},
    {478, 478, "tools_copy_member", nullptr, kRun},
    {479, 479, "tools_copy_member_to_table", nullptr, kRun},
    {480, 480, "tools_copy_member", nullptr, kRun},
    {481, 481, "tools_copy_member_to_table", nullptr, kRun},
    {482, 482, "tools_copy_table", nullptr, kRun},
    {483, 483, "tools_copy_script", nullptr, kRun},
    {484, 484, "tools_copy_family", nullptr, kRun},
    {485, 485, "tools_copy_graph", nullptr, kRun},
    {486, 486, "tools_delete_table", nullptr, kRun},
    {487, 487, "tools_delete_form", nullptr, kRun},
    {488, 488, "tools_delete_report", nullptr, kRun},
    {489, 489, "tools_delete_script", nullptr, kRun},
    {490, 490, "tools_delete_index", nullptr, kRun},
    {491, 491, "tools_delete_settings", nullptr, kRun},
    {492, 492, "tools_delete_valchecks", nullptr, kRun},
    {493, 493, "tools_delete_graph", nullptr, kRun},
    {494, 494, "tools_info_tables", nullptr, kRun},
    {495, 495, "tools_info_scripts", nullptr, kRun},
    {496, 496, "tools_info_files", nullptr, kRun},
    {497, 497, "tools_info_structure", nullptr, kRun},
    {498, 498, "tools_info_family", nullptr, kRun},
    {499, 499, "tools_info_who", nullptr, kRun},
    {500, 500, "tools_info_lock", nullptr, kRun},
    {501, 501, "tools_info_index", nullptr, kRun},
    {502, 506, "tools_lock_command", nullptr, kRun},
    {507, 508, "set_restart_on_change", set_restart_on_change, ToolsAction::BackToView},
    {509, 511, "tools_network_setting", nullptr, kRun},
    {512, 515, "nothing", nullptr, ToolsAction::Nothing},
    {516, 516, "tools_add_operation", nullptr, kRun},
    {517, 517, "tools_multi_add_operation", nullptr, kRun},
    {518, 518, "tools_form_add_operation", nullptr, kRun},
    {519, 519, "tools_subtract_operation", nullptr, kRun},
    {520, 520, "empty_command", run_empty, kRun},
    {521, 521, "tools_directory", nullptr, kRun},
    {522, 522, "tools_dos_shell", run_dos_shell, kRun},
    {kChoiceCancelDataEntry, kChoiceCancelDataEntry, "cancel_data_entry", run_cancel_data_entry, kRun},
    {kChoiceDataEntryDoIt, kChoiceDataEntryDoIt, "data_entry_do_it", run_data_entry_do_it, kRun},
};

// Back to the current image's view, or to the main menu without one.
int back_to_view() {
  ui::reset_ui_levels();
  views::ViewsState& vs = views::views_state();
  // Both tests are needed: images may exist while none is current (index below 0).
  if (vs.image_count > 0 && vs.current_image_index >= 0) {
    views::update_current_view();
  } else {
    (void)ui::return_to_main_menu();
  }
  return 0;
}

}  // namespace

const ToolsMenuRow* tools_menu_row(int code) {
  // Code 504 finds the row 502 to 506. The pointer leads into the constant table, so it stays
  // valid for the whole run.
  for (const ToolsMenuRow& r : kRows)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

int dispatch_tools_menu(int code) {
  const ToolsMenuRow* row = tools_menu_row(code);
  // A code without a row splits by range: 450 lies within 442 to 522 and goes back to the view,
  // 3300 is answered as not available. 3214 and 3217 lie outside the range too, but they have rows
  // and never reach this test.
  if (!row) return code >= kToolsFirstCode && code <= kToolsLastCode ? back_to_view() : sys::command_not_available();
  if (row->action == ToolsAction::Nothing) return 0;
  OperationState& s = op();
  // Cleared before the run, so a failure left by an earlier command is not taken for this one's.
  s.op_failed = 0;
  s.op_abandon = 0;
  const int16_t image = views::views_state().current_image_index;
  if (!row->run) return back_to_view();
  const int r = row->run(code);
  // The function's own result is dropped here; the choice answers 0.
  if (row->action == ToolsAction::BackToView) return back_to_view();
  // The command ran over the image the menu was chosen on: it stays current
  // unless the command left it.
  views::ViewsState& vs = views::views_state();
  // The old index is restored while it still names an image. With image 2 current and one image
  // left after the command, 2 < 1 fails and the index stays negative.
  if (vs.current_image_index < 0 && image >= 0 && image < vs.image_count) vs.current_image_index = image;
  return r;
}

}  // namespace tools
