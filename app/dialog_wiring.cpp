// app/dialog_wiring.cpp: the dialog manager's hooks (app/dialog_wiring.h):
// the dialog and control command classes, the key of a dialog frame, the
// repaint of dialog windows, the private-directory paths of answers, the
// pick lists, and the edit blocks of typed-value fields (the views' typed
// fields, edited by the in-place field editor). The script run time's part
// of dialogs and the control groups are on the pending hook list.
#include "app/dialog_wiring.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/directories.h"
#include "storage/storage_state.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "ui/command_dispatch.h"
#include "ui/control_values.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/pick_lists.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_commands.h"
#include "views/typed_value_field.h"

namespace app {

namespace {

views::TypedFieldBlock* block(int control) {
  const ui::DialogControl& c = ui::dialog_control(control);
  if (c.type() != ui::kControlTypedField) return nullptr;
  return views::typed_field_block(ui::control_handle(c, ui::kCwFieldBlock));
}

int field_create(int, int col, int row, int width, std::string_view text, int option) {
  const uint32_t handle = views::typed_field_new();
  views::TypedFieldBlock* b = views::typed_field_block(handle);
  if (!b) return -1;
  views::init_typed_field_block(b, col, row, width, (option & 1) != 0);
  views::typed_field_set_text(b, text);
  return int(handle);
}

void field_release(int control) {
  views::typed_field_free(ui::control_handle(ui::dialog_control(control), ui::kCwFieldBlock));
}

int field_keeps_key(int, int key) { return views::typed_field_keeps_key(key); }

// One key at a time: the dialog's codes bring the next one.
int field_edit_key(int control, int key, int state, int) {
  if (views::TypedFieldBlock* b = block(control)) (void)views::typed_field_edit(b, key, state, false);
  return 0;
}

void field_paint(int control, int state, int cursor) {
  if (views::TypedFieldBlock* b = block(control)) views::typed_field_paint(b, state, cursor != 0);
}

void field_set_position(int control, int position) {
  if (views::TypedFieldBlock* b = block(control)) b->buffer.cursor = int16_t(std::clamp<int>(position, 0, b->buffer.length));
}

void field_set_text(int control, std::string_view text) {
  if (views::TypedFieldBlock* b = block(control)) views::typed_field_set_text(b, text);
}

int field_copy_block(int, uint32_t from, int* col, int* row, int* width) {
  const views::TypedFieldBlock* src = views::typed_field_block(from);
  if (!src) return -1;
  const uint32_t handle = views::typed_field_new();
  views::TypedFieldBlock* b = views::typed_field_block(handle);
  if (!b) return -1;
  *b = *src;
  *col = b->col, *row = b->row, *width = b->width;
  return int(handle);
}

std::string field_text(int control) {
  const views::TypedFieldBlock* b = block(control);
  return b ? views::field_edit_text(*b) : std::string();
}

int field_may_leave(int control) {
  views::TypedFieldBlock* b = block(control);
  return !b || views::typed_field_check(b) == 0 ? 1 : 0;
}

void field_hide_cursor(int) { sys::hide_output_cursor(); }

void field_refresh_from_variable(int control) {
  views::TypedFieldBlock* b = block(control);
  if (b && !b->variable.empty()) views::typed_field_load(b);
}

std::string private_full_path(std::string_view name) { return storage::private_path(name); }

// A key for the top frame: the menu engine's routine, which gives a dialog
// frame's key to the dialog manager.
int key_for_top_frame() { return ui::menu_frame_key(ui::dialog_frame_key); }

}  // namespace

void wire_dialogs() {
  ui::UiClassHandlers& h = ui::ui_class_handlers();
  h.dialog_command = ui::dialog_command;
  h.control_command = ui::control_command;
  ui::DialogState& d = ui::dialog_state();
  d.field = ui::TypedFieldOps{field_create,      field_release, field_keeps_key, field_edit_key,
                              field_paint,       field_set_position, field_text, field_may_leave,
                              field_hide_cursor, field_refresh_from_variable, field_set_text,
                              field_copy_block};
  d.paths.full_path = private_full_path;
  d.paths.working_directory = [] { return storage::storage_state().dirs.working_dir; };
  d.paths.private_directory = [] { return storage::storage_state().dirs.private_dir; };
  d.paths.is_temp_table = [](std::string_view name) { return storage::is_fixed_temp_table(name); };
  ui::install_pick_list_bodies();
  ui::ui_services().free_pick_list_items = ui::picklist_free_items;
  ui::ui_state().draw.repaint_dialog_window = ui::repaint_dialog_window_now;
  sys::system_state().draw.hooks.repaint_dialog_window = [](int16_t slot, int full) {
    ui::repaint_dialog_window_now(slot, full);
  };
  ui::ui_engine().ops.frame_key = key_for_top_frame;
  // A script's end clears away the dialogs it left set aside.
  sys::system_state().desktop.ops.discard_suspended_dialogs = ui::discard_suspended_dialogs;
  ui::menu_key_services().cancel_top_dialog = ui::cancel_top_dialog;
  // An embedded control command runs the control's refresh, then its setup.
  ui::window_command_services().queue_control_sequences = [](int control) {
    ui::queue_control_setup(control);
    ui::queue_control_refresh(control);
  };
}

}  // namespace app
