// app/main_mode_wiring.cpp: Main mode's hooks (app/main_mode_wiring.h).
#include "app/main_mode_wiring.h"

#include <cstring>
#include <string>

#include "app/main_menu_wiring.h"
#include "modes/image_refresh.h"
#include "modes/image_removal.h"
#include "modes/locate_view_order.h"
#include "modes/main_mode.h"
#include "modes/sort_mode.h"
#include "modes/record_commands.h"
#include "modes/script_requests.h"
#include "modes/zoom.h"
#include "storage/share/coedit.h"
#include "tools/data_entry.h"
#include "views/field_edit_start.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/image_mouse.h"
#include "views/image_windows.h"
#include "views/views_state.h"
#include "views/image_desktop.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "platform/paths.h"
#include "vm/convert.h"
#include "vm/desktop_seam.h"
#include "vm/value_cell.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"
#include "system/keyboard.h"

namespace app {

const char* const kMainModeSeams[] = {
    "editor_menu",               // the text editor's menu
    "qbe_do_it",                 // query by example: the queries run
    "qbe_mark",                  // ... the check marks of query forms
    "qbe_commit_field",          // ... the pending query field checked
    "graph_show_current",        // reports and graphs
    "image_field_mode_active",   // field display modes of the views
    "memo_editor_open",          // the text editor on memo fields
    "close_memo_sessions",       // ... and closing them
    "request_pop_field_value",   // the script's field-assigning statements (built-in commands)
    "assign_value_list",         // ... the record-wide value lists
    "request_array_field_value", // ... the arrays of appended records
    "locate_statement_args",     // ... the LOCATE statement's arguments
    "replay_change_log",         // multi-table form posting: the change log's replay
    "index_statement",           // requests 3, 8 and 10: the INDEX, LOCK and UNLOCK statements
    "leave_memo_editor_mode",    // requests 25, 32 and 42: the text editor's
    "cancel_table_creation",     // request 43 in Create (the table tools): nothing cancelled
    "cancel_restructure",        // ... in Restructure
    "editor_close_command",      // ... in the text editor's modes
};
const int kMainModeSeamCount = int(sizeof kMainModeSeams / sizeof kMainModeSeams[0]);

namespace {

int none() { return 0; }
int none_key(int) { return 0; }

int current_image() { return views::views_state().current_image_index; }

// The script's record lock is the workspace action of the sharing engine:
// its refusal (another user holds the record) is the refused status.
int lock_current_record() {
  return storage::share::lock_record_action(current_image()) == 0 ? 0 : modes::kStatusRefused;
}
int unlock_current_record() { return storage::share::unlock_record_action(current_image()) == 0 ? 1 : 0; }

// The value a field store left on the script's value stack, as text.
int pop_script_value(modes::RequestValue* out) {
  if (vm::value_depth() == 0) return -1;
  vm::ValueCell c{};
  vm::TextBuf buf;
  if (vm::value_pop_into(&c, &buf) != 0) return -1;
  out->blank = vm::cell_is_blank(c);
  out->text.clear();
  return out->blank || vm::cell_to_text(c, buf.s, false, &out->text) == 0 ? 0 : -1;
}

// The seams: no value list, no items, no LOCATE arguments, no log to replay.
int no_field_value(std::string*, modes::RequestValue*) { return 1; }
int no_value(int, modes::RequestValue*) { return -1; }
int no_item() { return 1; }
int no_locate_args(views::LocateArgs*) { return 1; }
int no_replay(int16_t, int16_t) { return 0; }

// ---- the images as the interpreter's field references see them

views::ViewsState& vs() { return views::views_state(); }
bool valid(int image) { return image >= 0 && image < vs().image_count; }

int image_field(int image) {
  const views::ImageRecord& im = vs().images[size_t(image)];
  if (im.current_column < 0 || size_t(im.current_column) >= im.columns.size()) return 0;
  const int field = im.columns[size_t(im.current_column)].field;
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  return e && field >= 1 && size_t(field) <= e->fields.size() ? field : 0;
}

int vm_current_image(bool* query) {
  const int i = vs().current_image_index;
  if (!valid(i)) return -1;
  *query = modes::image_is_query(i);
  return i;
}

bool vm_current_field_name(std::string* out) {
  const int i = vs().current_image_index;
  if (!valid(i)) return false;
  const int field = image_field(i);
  const storage::OpenTableEntry* e = storage::open_table_entry(vs().images[size_t(i)].table_slot);
  if (!e || field == 0) return false;
  *out = e->fields[size_t(field - 1)].name;
  return true;
}

bool vm_table_exists(std::string* name) {
  for (const std::string& candidate : {*name, *name + ".db"}) {
    const std::string found = platform::resolve_path(candidate);
    if (!found.empty() && platform::path_exists(found)) {
      *name = found;
      return true;
    }
  }
  return false;
}

int vm_resolve_image(int form, const std::string& table, int n, vm::FieldTarget* out) {
  int image = vs().current_image_index;
  if (form >= 13) image = modes::find_image_by_table_name(table, form >= 16 && form <= 18 ? n : 1, form >= 19, false);
  if (!valid(image)) return form >= 13 ? 159 : 18;
  const views::ImageRecord& im = vs().images[size_t(image)];
  out->image = int16_t(image);
  out->table = im.table_slot;
  out->record = im.current_record;
  out->field = int16_t(image_field(image));
  out->query_image = modes::image_is_query(image);
  return 0;
}

int vm_field_number(const vm::FieldTarget& at, std::string_view name) {
  const storage::OpenTableEntry* e = storage::open_table_entry(at.table);
  if (!e) return -1;
  if (name == "#") return 0;
  for (size_t i = 0; i < e->fields.size(); ++i)
    if (platform::upper_case(e->fields[i].name) == platform::upper_case(name)) return int(i + 1);
  return -1;
}

// The field's stored bytes in the image's record (CoEdit's record in hand
// first), made native for the value stack.
bool vm_read_field(const vm::FieldTarget& at, uint16_t* type, void* raw) {
  if (!valid(at.image)) return false;
  views::ImageRecord& im = vs().images[size_t(at.image)];
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e || at.field < 1 || size_t(at.field) > e->fields.size()) return false;
  const storage::FieldDescriptor f = e->fields[size_t(at.field - 1)];
  char* buf = static_cast<char*>(raw);
  std::memset(buf, 0, vm::kTextBufSize);
  if (im.record_held && im.edit_buffer.size() >= size_t(f.offset) + f.width) {
    std::memcpy(buf, im.edit_buffer.data() + f.offset, f.width);
  } else {
    if (at.record < 1 || storage::goto_record_number(im.table_slot, at.record) != 0) return false;
    const uint8_t* rec = storage::refresh_record_pointer(im.table_slot);
    if (!rec) return false;
    std::memcpy(buf, rec + f.offset, f.width);
  }
  switch (storage::FieldTypeCode(f.type)) {
    case storage::FieldTypeCode::Alpha:
      *type = vm::kTypeText;
      return true;
    case storage::FieldTypeCode::Date:
    case storage::FieldTypeCode::Short:
    case storage::FieldTypeCode::Currency:
    case storage::FieldTypeCode::Number:
      *type = f.type;
      return vm::value_to_text(buf, vm::kTextBufSize, f.type, 0) == 0;
    default:
      return false;
  }
}

bool vm_image_shows_record(const vm::FieldTarget& at) {
  return valid(at.image) && (views::image_record_count(at.image) > 0 || vs().images[size_t(at.image)].record_held);
}

void vm_image_position(int image, int32_t* record, int32_t* count) {
  if (!valid(image)) return;
  *record = vs().images[size_t(image)].current_record;
  *count = views::image_record_count(image);
}

}  // namespace

void fill_vm_image_ops(vm::VmDesktopOps* o) {
  o->image_count = modes::image_count;
  o->current_image = vm_current_image;
  o->field_view_active = [] { return modes::main_mode().field_view_active != 0; };
  o->current_field_name = vm_current_field_name;
  o->table_exists = vm_table_exists;
  o->resolve_image = vm_resolve_image;
  o->field_number = vm_field_number;
  o->read_field = vm_read_field;
  o->image_shows_record = vm_image_shows_record;
  o->image_position = vm_image_position;
  o->mode_under_editor = [] { return uint8_t(0); };
  o->editor_memo_target = [](vm::FieldTarget*) { return false; };
}

namespace {

// The kinds of the request record that hand the desktop work.
bool holds_request(uint8_t kind) {
  return kind == sys::kEventKey || kind == sys::kEventAction || kind == sys::kEventInternal ||
         kind == sys::kEventModeChange;
}

// The request becomes the current event once: its kind is cleared then (its
// arguments stay for the handler), so that a later answer of the
// statement half that hands over nothing new delivers nothing stale.
int event_from_request(int answer) {
  vm::ScriptRequest& q = vm::vm_state().request;
  if (!holds_request(q.kind)) return answer;
  const uint8_t kind = q.kind;
  q.kind = 0;
  sys::EventRecord& e = sys::keyboard_state().current;
  if (kind == sys::kEventKey) {
    e = sys::event_key(0, q.code, 0);
    return -1;
  }
  e = sys::EventRecord{};
  e.kind = kind;
  e.word[0] = uint16_t(q.code);
  e.word[1] = uint16_t(q.record);
  return -1;
}

}  // namespace

bool hand_request_to_desktop() {
  bool& waiting = modes::script_request_state().handed_over;
  waiting = holds_request(vm::vm_state().request.kind);
  return waiting;
}

int script_input_event() {
  bool& waiting = modes::script_request_state().handed_over;
  if (waiting) {
    waiting = false;
    return event_from_request(vm::kAnswerRequest);
  }
  // In the modes that read the user (or the mouse ring) -1 is the event
  // made current already; a request comes only from the modes that run code.
  const uint8_t m = vm::vm_state().interp.run_mode;
  const bool code_runs = m == vm::kRunStatementsMode || m == vm::kRunExpressionMode || m == vm::kRunPlayback;
  const int r = vm::input_by_run_mode();
  if (r != vm::kAnswerRequest || !code_runs) return r;
  return event_from_request(r);
}

namespace {

void wire_script_requests() {
  modes::ScriptRequestHooks& r = modes::script_request_state().hooks;
  r.pop_assign_value = pop_script_value;
  r.pop_field_value = no_field_value;
  r.value_list_start = none;
  r.value_list_next = no_value;
  r.next_item = no_item;
  r.item_field_value = [](int, modes::RequestValue*) { return 1; };
  r.locate_statement_args = no_locate_args;
  r.replay_change_log = no_replay;
  r.cancel_data_entry = tools::cancel_data_entry;
  r.cancel_table_creation = none;
  r.cancel_restructure = none;
  r.editor_close_command = none;
}

}  // namespace

void wire_main_mode() {
  modes::MainModeHooks& h = modes::main_mode().hooks;
  for (int (*modes::MainModeHooks::*f)() :
       {&modes::MainModeHooks::editor_menu,
        &modes::MainModeHooks::qbe_do_it,
        &modes::MainModeHooks::qbe_commit_field,
        &modes::MainModeHooks::graph_show_current,
        &modes::MainModeHooks::image_field_mode_active})
    h.*f = none;
  h.qbe_mark = none_key;
  h.clear_all_images = modes::clear_all_images;
  h.view_by_index_of_field = modes::view_by_index_of_field;
  h.delete_record_command = modes::delete_record_command;
  h.refresh_current_highlight = [] {
    views::refresh_current_highlight(views::kCurrentImage);
    return 0;
  };
  h.memo_editor_open = none_key;
  h.script_action = modes::script_action;
  wire_script_requests();
  h.close_memo_sessions = [](int, int) {};
  h.script_record_lock = lock_current_record;
  h.script_record_unlock = unlock_current_record;
  wire_main_menu();
  // The views ask the modes to put an image's table on its record.
  views::form_view_hooks().position_table_on_image = modes::position_table_on_image;
}

}  // namespace app
