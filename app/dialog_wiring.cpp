// app/dialog_wiring.cpp: the dialog manager's hooks (app/dialog_wiring.h):
// the dialog and control command classes, the key of a dialog frame, the
// repaint of dialog windows, the private-directory paths of answers, and
// the edit blocks of typed-value fields.
//
// The edit block is a seam (kDialogSeams): a one-line editor over the
// field's text (printable keys, Backspace, Del, Left, Right, Home, End), kept
// here until the in-place field editor of the views takes its place. The
// script run time's part of dialogs, the pick lists and the control groups
// are on the pending hook list.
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
#include "ui/pick_lists.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace app {

const char* const kDialogSeams[] = {
    "dialogs.field",  // typed-value fields: a one-line editor until the in-place field editor
};
const int kDialogSeamCount = int(sizeof kDialogSeams / sizeof kDialogSeams[0]);

namespace {

constexpr int kMaxText = 255;
constexpr int kKeyLeft = -75, kKeyRight = -77, kKeyHome = -71, kKeyEnd = -79, kKeyDel = -83, kKeyBackspace = 8;
constexpr int kFieldColour = 12;  // the window's colour entry of an edited field

// The seam's edit block is an entry of the field's frame pool (freed with
// the frame): u16 cursor, then the text with its NUL.
constexpr size_t kBlockSize = 2 + kMaxText + 1;

struct LineBlock {
  uint8_t* bytes = nullptr;
  int cursor() const { return bytes[0] | (bytes[1] << 8); }
  void set_cursor(int c) {
    bytes[0] = uint8_t(c & 0xFF);
    bytes[1] = uint8_t((c >> 8) & 0xFF);
  }
  std::string text() const { return reinterpret_cast<const char*>(bytes + 2); }
  void set_text(const std::string& t) {
    const size_t n = std::min<size_t>(t.size(), kMaxText);
    std::memcpy(bytes + 2, t.data(), n);
    bytes[2 + n] = 0;
  }
};

bool block(int control, LineBlock* out) {
  const ui::DialogControl& c = ui::dialog_control(control);
  if (c.type() != ui::kControlTypedField) return false;
  const int entry = int(ui::control_handle(c, ui::kCwFieldBlock)) - 1;
  out->bytes = ui::frame_pool_entry(c[ui::kCwFrame], entry);
  return out->bytes != nullptr && ui::frame_pool_entry_size(c[ui::kCwFrame], entry) >= kBlockSize;
}

int field_create(int control, int, int, int, std::string_view text, int) {
  const int entry = ui::control_pool_alloc(control, kBlockSize);
  if (entry < 0) return -1;
  LineBlock b{ui::frame_pool_entry(ui::dialog_control(control)[ui::kCwFrame], entry)};
  b.set_text(std::string(text));
  b.set_cursor(int(std::min<size_t>(text.size(), kMaxText)));
  return entry + 1;  // 0 would read as "no block"
}

void field_release(int) {}  // the pool goes with the frame

int field_keeps_key(int, int key) {
  return (key >= 32 && key <= 255) || key == kKeyBackspace || key == kKeyDel || key == kKeyLeft || key == kKeyRight ||
                 key == kKeyHome || key == kKeyEnd
             ? 1
             : 0;
}

int field_edit_key(int control, int key, int, int) {
  LineBlock b;
  if (!block(control, &b)) return 0;
  std::string t = b.text();
  int cursor = std::clamp(b.cursor(), 0, int(t.size()));
  const int n = int(t.size());
  switch (key) {
    case kKeyBackspace:
      if (cursor > 0) t.erase(size_t(--cursor), 1);
      break;
    case kKeyDel:
      if (cursor < n) t.erase(size_t(cursor), 1);
      break;
    case kKeyLeft: cursor = std::max(cursor - 1, 0); break;
    case kKeyRight: cursor = std::min(cursor + 1, n); break;
    case kKeyHome: cursor = 0; break;
    case kKeyEnd: cursor = n; break;
    default:
      if (key >= 32 && key <= 255 && n < kMaxText) t.insert(size_t(cursor++), 1, char(key));
      break;
  }
  b.set_text(t);
  b.set_cursor(cursor);
  ui::paint_control(control);
  return 0;
}

void field_paint(int control, int, int cursor) {
  LineBlock b;
  if (!block(control, &b)) return;
  const ui::DialogControl& c = ui::dialog_control(control);
  const ui::UiFrame& f = ui::ui_frame(c[ui::kCwFrame]);
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  const uint8_t attr = d ? d->colours[kFieldColour] : 7;
  const int width = std::max<int>(c[ui::kCwFieldWidth], 1);
  const std::string t = b.text();
  // The text scrolls so that the cursor stays inside the field.
  const int first = std::max(0, b.cursor() - width + 1);
  const std::string shown = t.substr(std::min<size_t>(size_t(first), t.size()));
  sys::output_write_run(c[ui::kCwCol], c[ui::kCwRow], attr, shown.c_str(), width, 256);
  if (cursor) sys::set_output_cursor(c[ui::kCwCol] + b.cursor() - first, c[ui::kCwRow]);
}

void field_set_position(int control, int position) {
  LineBlock b;
  if (block(control, &b)) b.set_cursor(std::clamp(position, 0, int(b.text().size())));
}

void field_set_text(int control, std::string_view text) {
  LineBlock b;
  if (!block(control, &b)) return;
  b.set_text(std::string(text));
  b.set_cursor(int(std::min<size_t>(text.size(), kMaxText)));
}

std::string field_text(int control) {
  LineBlock b;
  return block(control, &b) ? b.text() : std::string();
}

int field_may_leave(int) { return 1; }
void field_hide_cursor(int) { sys::hide_output_cursor(); }
// Level prompts have no bound variable; script dialogs come with the run time.
void field_refresh_from_variable(int) {}

std::string private_full_path(std::string_view name) { return storage::private_path(name); }

// A key for the top frame: a dialog's goes to the dialog manager; a menu
// frame's keys belong to the menu engine, which joins here when it lands.
int key_for_top_frame() { return ui::top_dialog_frame() ? ui::dialog_frame_key() : ui::kEngineFetch; }

}  // namespace

void wire_dialogs() {
  ui::UiClassHandlers& h = ui::ui_class_handlers();
  h.dialog_command = ui::dialog_command;
  h.control_command = ui::control_command;
  ui::DialogState& d = ui::dialog_state();
  d.field = ui::TypedFieldOps{field_create,      field_release, field_keeps_key, field_edit_key,
                              field_paint,       field_set_position, field_text, field_may_leave,
                              field_hide_cursor, field_refresh_from_variable, field_set_text};
  d.paths.full_path = private_full_path;
  d.paths.working_directory = [] { return storage::storage_state().dirs.working_dir; };
  d.paths.private_directory = [] { return storage::storage_state().dirs.private_dir; };
  d.paths.is_temp_table = [](std::string_view name) { return storage::is_fixed_temp_table(name); };
  ui::install_pick_list_bodies();
  ui::ui_services().free_pick_list_items = ui::picklist_free_items;
  ui::ui_services().free_typed_field = field_release;
  ui::ui_state().draw.repaint_dialog_window = ui::repaint_dialog_window_now;
  sys::system_state().draw.hooks.repaint_dialog_window = [](int16_t slot, int full) {
    ui::repaint_dialog_window_now(slot, full);
  };
  ui::ui_engine().ops.frame_key = key_for_top_frame;
}

}  // namespace app
