// modes/script_requests.cpp: the script's action requests that move, post
// and switch images and modes, the handler table, and the image queries of
// the built-in functions (modes/script_requests.h). The assigning requests,
// locate and the form requests are in modes/script_requests_assign.cpp and
// modes/script_requests_forms.cpp.
//
// Record numbers a script supplies are 32-bit and are added in 64 bits
// before they are clamped to the table: a skip of INT32_MAX from record 5
// lands on the last record, never on a wrapped negative number.
#include "modes/script_requests.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/image_refresh.h"
#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/script_requests_internal.h"
#include "modes/view_table.h"
#include "platform/paths.h"
#include "storage/password_check.h"
#include "storage/share/form_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/table_locks.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/wait_levels.h"
#include "vm/input_loop.h"
#include "vm/value_fetch.h"
#include "vm/vm_state.h"

namespace modes {

namespace script_req {

bool valid_image(int image) { return image >= 0 && image < vs().image_count; }
int mode() { return sys::system_state().startup.interface_mode; }
bool in_coedit() { return mode() == kCoEditMode; }
bool in_edit() { return mode() == kEditMode; }
bool in_form_view() { return vs().form_view_flag != 0 && views::form_view_state().active_form != nullptr; }

RequestPlace request_place() {
  const vm::ScriptRequest& r = vm::vm_state().request;
  RequestPlace p;
  p.image = r.image < 0 ? vs().current_image_index : r.image;
  p.record = r.record;
  p.field = r.field;
  return p;
}

void request_two_dwords(int32_t* a, int32_t* b) {
  const vm::ScriptRequest& r = vm::vm_state().request;
  *a = r.record;
  *b = r.field;
}

void request_two_bytes(uint8_t* a, uint8_t* b) {
  const vm::ScriptRequest& r = vm::vm_state().request;
  *a = uint8_t(r.record & 0xFF);
  *b = uint8_t(r.field & 0xFF);
}

void set_end_byte(int image, uint8_t b) {
  std::vector<uint8_t>& e = script_request_state().end_of_table;
  if (image < 0) return;
  if (e.size() <= size_t(image)) e.resize(size_t(image) + 1, kInsideTable);
  e[size_t(image)] = b;
}

// In form view the record in hand is the active form's: a detail's image
// is its own (a hidden slot above the desktop's images).
int form_image_of(int image) {
  const views::FormInstance* f = in_form_view() ? views::form_view_state().active_form : nullptr;
  if (!f || f->detail_number == 0 || f->image < 0 || size_t(f->image) >= vs().images.size()) return image;
  return f->image;
}

bool post_before_move(int image) {
  if (!in_coedit() && !in_edit()) return true;
  return ui::call_service(modes_state().movement.post_current, form_image_of(image), -1, 0) == 0;
}

void show_image(int image) {
  if (in_form_view()) {
    views::FormInstance* f = views::form_view_state().active_form;
    views::redraw_form_values(*f, 1);
    (void)views::update_form_view(*f, 1);
    return;
  }
  (void)views::scroll_to_current_record(image);
  views::update_image_view(image);
}

int32_t move_image_to_record(int image, int64_t n) {
  views::ImageRecord& im = vs().images[size_t(form_image_of(image))];
  views::FormInstance* f = in_form_view() ? views::form_view_state().active_form : nullptr;
  int64_t first = 1, last = views::image_record_count(form_image_of(image));
  if (f && f->link_count > 0 && f->group_count > 0) {
    first = f->group_first;
    last = f->group_first + f->group_count - 1;
  }
  if (last < first) last = first;
  uint8_t end = kInsideTable;
  if (n > last) {
    n = last;
    end = kPastLast;
  } else if (n < first) {
    n = first;
    end = kBeforeFirst;
  }
  set_end_byte(image, end);
  if (f) {
    f->current_record = int32_t(n);
    im.current_record = int32_t(n);
    (void)storage::goto_record_number(f->table, int32_t(n));
  } else {
    im.current_record = int32_t(n);
  }
  show_image(image);
  return int32_t(n);
}

void reopen_blank_record(int image) {
  if (!in_coedit() || !valid_image(image)) return;
  if (views::image_record_count(image) > 0 || vs().images[size_t(image)].record_held) return;
  (void)coedit_offer_blank_record();
}

}  // namespace script_req

using namespace script_req;

namespace {

struct ActionRow {
  int code;
  int (*run)();
};
int edit_action() { return edit_table_action(false); }
int coedit_action() { return edit_table_action(true); }
constexpr ActionRow kHandlers[] = {
    {kActAssignField, assign_field_action},
    {kActAppendRecords, append_records_action},
    {kActCopyValues, copy_values_to_record_action},
    {kActLocate, locate_request_action},
    {kActMoveTo, moveto_request_perform},
    {kActPickForm, pick_form_action},
    {kActRecordPost, record_post_action},
    {kActAssignFields, assign_fields_action},
    {kActClearAll, clear_all_action},
    {kActMoveInDetail, move_in_detail_action},
    {kActSkip, skip_records_action},
    {kActFormChangeLog, form_change_log_action},
    {kActViewTable, view_table_action},
    {kActEditTable, edit_action},
    {kActCoeditTable, coedit_action},
    {kActNextRecord, next_record_action},
    {kActFirstRecord, first_record_action},
    {kActCopyValuesAgain, copy_values_to_record_action},
    {kActCancelMode, cancel_mode_action},
};

bool statements_running() {
  const uint8_t m = vm::vm_state().interp.run_mode;
  return m == vm::kRunStatementsMode || m == vm::kRunExpressionMode;
}

// The image shown in form view is the active form's; its record count is
// the linked group's in a linked detail region.
views::FormInstance* active_form() { return in_form_view() ? views::form_view_state().active_form : nullptr; }

int32_t current_of(int image) {
  if (views::FormInstance* f = active_form()) return f->current_record;
  return vs().images[size_t(image)].current_record;
}

}  // namespace

ScriptRequestState& script_request_state() { return modes_state().script_requests; }

sys::HookList script_request_hook_list() {
  const ScriptRequestHooks& h = script_request_state().hooks;
  return {DUV_HOOK("script_requests", h, pop_assign_value), DUV_HOOK("script_requests", h, pop_field_value),
          DUV_HOOK("script_requests", h, value_list_start), DUV_HOOK("script_requests", h, value_list_next),
          DUV_HOOK("script_requests", h, next_item),        DUV_HOOK("script_requests", h, item_field_value),
          DUV_HOOK("script_requests", h, locate_statement_args),    DUV_HOOK("script_requests", h, replay_change_log),
          DUV_HOOK("script_requests", h, cancel_data_entry),      DUV_HOOK("script_requests", h, cancel_table_creation),
          DUV_HOOK("script_requests", h, cancel_restructure),     DUV_HOOK("script_requests", h, editor_close_command)};
}

int script_action(int code) {
  for (const ActionRow& r : kHandlers)
    if (r.code == code) return r.run();
  return 0;
}

uint8_t end_of_table_byte(int image) {
  const std::vector<uint8_t>& e = script_request_state().end_of_table;
  return image >= 0 && size_t(image) < e.size() ? e[size_t(image)] : kInsideTable;
}

// ---- moves

namespace {

// The value of a request number must lie between 1 and the count.
int out_of_range(int32_t value, int32_t count) {
  (void)ui::ui_state().hooks.show_msg3(kMsgImageNumberOutOfRange, std::to_string(value), "1", std::to_string(count));
  return kMsgImageNumberOutOfRange;
}

// In form view a move to another image makes one of the form's forms
// active: 279 when the image is none of them, 539 when it is a detail on
// a page of the form other than the one shown.
int form_target_check(int image) {
  views::FormInstance* master = views::master_form_of(views::form_view_state().active_form);
  if (!master) return kMsgNotOnForm;
  if (master->image == image) return 0;
  for (const views::FormInstance& d : master->details)
    if (d.image == image) return d.detail_page == master->current_page ? 0 : kMsgFormCannotBeLeft;
  return kMsgNotOnForm;
}

// CoEdit: the record of the form or image being left is given up as the
// keys that leave a form give it up (the desktop's leave step, which posts
// it): false when the post was refused and the record stays in hand.
bool leave_current_record(int current) {
  views::FormInstance* f = active_form();
  const int image = f && f->detail_number != 0 ? f->image : current;
  return ui::call_service(modes_state().movement.leave_record, image) == 0;
}

}  // namespace

int moveto_request_perform() {
  const vm::ScriptRequest& r = vm::vm_state().request;
  int image = r.image < 0 ? vs().current_image_index : r.image;
  if (r.image >= vs().image_count) return out_of_range(r.image + 1, vs().image_count);
  if (!valid_image(image)) return 0;
  // A field named without an image: the record the field lies on is the
  // shared table's as it stands now.
  if (r.image < 0 && r.field >= 0) (void)resync_image_with_table(image);
  const int current = vs().current_image_index;
  const int32_t record = current_of(image);
  const bool other_image = image != current;
  const bool other_record = r.record >= 0 && r.record != record;
  const bool other_field = r.field >= 0;
  // The WAIT scopes bound the move: nothing happens beyond them, and the
  // statement is told success as for a move that was carried out.
  const int floor = wait_scope_floor();
  if ((other_image && floor <= 3) || (other_record && floor <= 2) || (other_field && floor <= 1)) return 0;
  if (other_image) {
    if (in_form_view())
      if (const int refused = form_target_check(image); refused != 0) return views::view_msg(refused), refused;
    if (in_coedit() && valid_image(current) && !leave_current_record(current)) return 0;
    vs().current_image_index = int16_t(image);
    if (in_form_view()) views::activate_form_of_current_table();
    if (vs().images[size_t(image)].window >= 0) sys::bring_window_forward(vs().images[size_t(image)].window);
  }
  if (other_record) {
    if (!post_before_move(image)) return 0;
    (void)move_image_to_record(image, r.record);
  }
  if (other_field) {
    views::ImageRecord& im = vs().images[size_t(image)];
    const int column = views::column_of_field(image, r.field);
    if (column < 0) return views::view_msg(kMsgFormHasNoField), kMsgFormHasNoField;
    if (!in_form_view()) im.current_column = int16_t(column);
  }
  show_image(image);
  return 0;
}

int skip_records_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 0;
  int32_t n = 0, unused = 0;
  request_two_dwords(&n, &unused);
  if (!post_before_move(image)) {
    (void)vm::set_retval_logical(false);
    return 0;
  }
  (void)move_image_to_record(image, int64_t(current_of(image)) + n);
  if (in_edit() && in_form_view()) {
    views::FormInstance* f = views::form_view_state().active_form;
    if (f->window >= 0) sys::bring_window_forward(f->window);
  }
  return 0;
}

int first_record_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 0;
  if (!post_before_move(image)) {
    (void)vm::set_retval_logical(false);
    return 0;
  }
  // The details follow the master's record before the move: a detail
  // region's first record is that of its group as the master stands now.
  // The current image may be the detail's, which holds no form: the
  // master is the active form's.
  views::FormInstance* f = active_form();
  if (views::FormInstance* master = f ? views::master_form_of(f) : nullptr)
    for (views::FormInstance& d : master->details) (void)views::link_detail_form(*master, d);
  const bool grouped = f && f->link_count > 0 && f->group_count > 0;
  (void)move_image_to_record(image, grouped ? f->group_first : 1);
  return 0;
}

int next_record_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 0;
  if (!post_before_move(image)) {
    (void)vm::set_retval_logical(false);
    return 0;
  }
  int64_t last = views::image_record_count(form_image_of(image));
  if (views::FormInstance* f = active_form(); f && f->link_count > 0 && f->group_count > 0)
    last = f->group_first + f->group_count - 1;
  const int32_t at = current_of(image);
  if (at >= last) return 1;
  (void)move_image_to_record(image, int64_t(at) + 1);
  return 0;
}

int move_in_detail_action() {
  views::FormInstance* f = active_form();
  if (!f) return 0;
  int32_t n = 0, row = 0;
  request_two_dwords(&n, &row);
  const int image = f->image;
  // A detail's image may be a hidden slot above the desktop's images.
  if (image < 0 || size_t(image) >= vs().images.size()) return 0;
  const bool linked = f->link_count > 0;
  const int32_t count = linked ? f->group_count : views::image_record_count(image);
  if (n < 1 || n > count) return out_of_range(n, count);
  if (row < 1 || row > count || row > n) return views::view_msg(kMsgDetailRowOutOfRange), kMsgDetailRowOutOfRange;
  const int32_t offset = linked ? f->group_first - 1 : 0;
  if (n + offset != f->current_record && views::form_slot_count(*f) > 1 && !post_before_move(image)) {
    (void)vm::set_retval_logical(false);
    return 0;
  }
  f->first_shown = n - row + 1 + offset;
  f->current_record = n + offset;
  vs().images[size_t(image)].current_record = f->current_record;
  (void)storage::goto_record_number(f->table, f->current_record);
  views::redraw_form_values(*f, 1);
  return 0;
}

// ---- posting, clearing, modes

int record_post_action() {
  const int image = vs().current_image_index;
  uint8_t kind = 0, keep = 0;
  request_two_bytes(&kind, &keep);
  vm::error_state_clear();
  // The post takes its way with a clashing key from the record's key
  // state, as the user's post does; the request's keep byte keeps the lock.
  (void)kind;
  int status = 0;
  if (valid_image(image) && in_coedit()) status = coedit_post_record(image, keep ? kPostKeepLock : 0);
  main_mode().table_status = int16_t(status);
  if (status == kStatusRefused) {
    (void)vm::set_retval_logical(false);
    sys::system_state().messages.error_code = kScriptErrorRecordLocked;
    return status;
  }
  if (status != 0) {
    views::view_internal_error(kInternalPostStatus);
    return status;
  }
  sys::system_state().messages.error_code = 0;
  (void)vm::set_retval_logical(true);
  reopen_blank_record(image);
  return 0;
}

int clear_all_action() {
  if (in_edit() || in_coedit()) cancel_edit_session();
  if (mode() == kMainMode) (void)clear_all_images();
  return 0;
}

namespace {
// The text editor's modes (the memo, script and file editors).
constexpr int kEditorModeFirst = 143, kEditorModeLast = 145;
}  // namespace

int cancel_mode_action() {
  const ScriptRequestHooks& h = hooks();
  const int m = mode();
  switch (m) {
    case kEditMode:
      cancel_edit_session();
      break;
    case kCoEditMode:
      (void)coedit_undo();
      (void)coedit_leave();
      break;
    case kDataEntryMode:
      (void)ui::call_service(h.cancel_data_entry);
      return 0;
    case kCreateMode:
      (void)ui::call_service(h.cancel_table_creation);
      return 0;
    case kRestructureMode:
      (void)ui::call_service(h.cancel_restructure);
      return 0;
    default:
      if (m >= kEditorModeFirst && m <= kEditorModeLast) (void)ui::call_service(h.editor_close_command);
      return 0;
  }
  sys::set_interface_mode(kMainMode);
  return 0;
}

int edit_table_action(bool coedit) {
  const std::string name = vm::vm_state().events.event_text;
  int16_t t = -1;
  const uint8_t letter = coedit ? storage::share::kLetterPreventFull : storage::share::kLetterFull;
  if (open_table_locked(name, letter, kPasswordLeft, &t) != 0) return -1;
  const int p = storage::ask_table_password(t, statements_running() ? storage::kAskNever : storage::kAskPrompt);
  if (p == 27 || p == main_keys::kKeyF10 || p < 0) {
    if (statements_running()) (void)views::view_msg1(kMsgPasswordRefused, views::table_file_name(t, "", 3));
    release_table_locked(t, letter);
    return -1;
  }
  ui::reset_ui_levels();
  if (coedit && vs().form_view_flag) {
    (void)storage::share::release_form_detail_locks(vs().current_image_index, false);
    views::leave_form_view();
  }
  if (go_to_table_image(t, true) < 0) {
    release_table_locked(t, letter);
    return -1;
  }
  // The image holds the table now; the lock the open took stays with it.
  sys::set_interface_mode(coedit ? kCoEditMode : kEditMode);
  return 0;
}

// ---- image queries

int go_to_table_image(int16_t table, bool forward) {
  int found = -1;
  for (int i = 0; i < vs().image_count && found < 0; ++i)
    if (vs().images[size_t(i)].table_slot == table && !image_is_query(i)) found = i;
  if (found >= 0 && vs().form_view_flag) {
    (void)storage::share::release_form_detail_locks(vs().current_image_index, in_edit());
    views::leave_form_view();
  }
  if (found < 0 || in_coedit()) {
    if (found < 0) {
      if (views::add_image(table) != views::kAddDone) return -1;
      found = vs().image_count - 1;
    }
  }
  vs().current_image_index = int16_t(found);
  const int16_t w = vs().images[size_t(found)].window;
  if (forward && w >= 0) sys::bring_window_forward(w);
  return found;
}

int image_count() {
  int n = vs().image_count;
  // The current multi-table form's details shown through images of their
  // own beyond the desktop's count.
  const int current = vs().current_image_index;
  if (in_form_view() && valid_image(current))
    if (const auto* master = static_cast<const views::FormInstance*>(vs().images[size_t(current)].form))
      for (const views::FormInstance& d : master->details)
        if (d.image >= vs().image_count) ++n;
  return n;
}

int find_image_by_table_name(std::string_view name, int n, bool query_only, bool in_form) {
  const std::string wanted = platform::upper_case(platform::path_base_name(name));
  const auto matches = [&](int16_t table) {
    const storage::OpenTableEntry* e = storage::open_table_entry(table);
    return e && platform::upper_case(platform::path_base_name(e->name)) == wanted;
  };
  if (in_form) {
    views::FormInstance* f = active_form();
    if (!f || n != 1) return -1;
    if (matches(f->table)) return f->image;
    for (const views::FormInstance& d : f->details)
      if (matches(d.table)) return d.image;
    return -1;
  }
  int seen = 0;
  // Query images stand first on the desktop; the table images follow.
  for (int pass = 0; pass < (query_only ? 1 : 2); ++pass)
    for (int i = 0; i < vs().image_count; ++i) {
      if (image_is_query(i) != (pass == 0)) continue;
      if (matches(vs().images[size_t(i)].table_slot) && ++seen == n) return i;
    }
  return -1;
}

int current_image_has_record() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 0;
  return views::image_record_count(image) > 0 || vs().images[size_t(image)].record_held ? 1 : 0;
}

int32_t current_record_number_for_script() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 0;
  views::FormInstance* f = active_form();
  if (!f) return vs().images[size_t(image)].current_record;
  if (f->link_count > 0) return f->group_count > 0 ? f->current_record - f->group_first + 1 : 0;
  return f->current_record;
}

void set_image_checks_waived(int flag) {
  const int image = vs().current_image_index;
  if (valid_image(image)) vs().images[size_t(image)].checks_waived = flag == 0 ? 1 : 0;
}

int retval_set_logical(int value) { return vm::set_retval_logical(value != 0); }

int image_password_check(int16_t table, bool locked) {
  const bool ask = !statements_running();
  const int p = storage::ask_table_password(table, ask ? storage::kAskPrompt : storage::kAskNever);
  if (p != 27 && p != main_keys::kKeyF10 && p >= 0) return 0;
  if (!ask) (void)views::view_msg1(kMsgPasswordRefused, views::table_file_name(table, "", 3));
  if (locked) release_table_for_view(table);
  return -1;
}

namespace {

// CoEdit: a record in hand whose key another record already has cannot be
// left for a scan; the user is told and the record goes back as it was.
bool held_key_taken(int image) {
  if (!in_coedit()) return false;
  views::ImageRecord& im = vs().images[size_t(image)];
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!im.record_held || !e || e->primary_index < 0 || im.edit_buffer.empty()) return false;
  int32_t at = 0;
  if (storage::share::coedit_find_key(im.table_slot, im.edit_buffer.data(), &at) != 1 || at == im.record_in_hand)
    return false;
  (void)views::view_msg(active_form() ? kMsgKeyTakenInForm : kMsgKeyTakenOther);
  if (!im.prior_buffer.empty()) im.edit_buffer = im.prior_buffer;
  return true;
}

}  // namespace

int request_first_record() {
  const int image = vs().current_image_index;
  if (vs().image_count == 0 || !valid_image(image)) return kQueueNoImages;
  if (main_mode().field_view_active) return kQueueFieldView;
  views::FormInstance* f = active_form();
  if (views::image_record_count(form_image_of(image)) == 0 || held_key_taken(image)) return kQueueEmpty;
  if (f && f->link_count > 0 && f->group_count == 0 && mode() == kMainMode) return kQueueEmpty;
  const int32_t first = f && f->link_count > 0 ? f->group_first : 1;
  if (current_of(image) == first) return kQueueAtFirst;
  return kQueueOk;
}

int request_next_record() {
  const int image = vs().current_image_index;
  if (vs().image_count == 0 || !valid_image(image)) return kQueueNoImages;
  if (main_mode().field_view_active) return kQueueFieldView;
  views::FormInstance* f = active_form();
  // An active detail's records, not the master's.
  const int32_t count = views::image_record_count(form_image_of(image));
  if (count == 0 || held_key_taken(image)) return kQueueEmpty;
  if (f && f->link_count > 0 && f->group_count == 0 && mode() == kMainMode) return kQueueEmpty;
  const int32_t last = f && f->link_count > 0 ? f->group_first + f->group_count - 1 : count;
  if (current_of(image) >= last) return kQueueAtLast;
  return kQueueOk;
}

}  // namespace modes
