// modes/script_requests_assign.cpp: the script's requests that write into
// records (assign a field, assign named fields, copy a value list, append
// records), locate, the form pick and the change-log replay
// (modes/script_requests.h). Every write passes the gates of the user's
// keys: the image's change check, the field's rights byte, the link fields
// of a linked detail, the validity checks and CoEdit's record lock. A
// refusal leaves the record as it was.
#include <cstring>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/edit_mode.h"
#include "modes/field_entry.h"
#include "modes/field_entry_internal.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/script_requests.h"
#include "modes/script_requests_internal.h"
#include "modes/undo_log.h"
#include "platform/paths.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "ui/ui_services.h"
#include "views/field_editor.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/locate.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "vm/convert.h"
#include "vm/value_fetch.h"
#include "vm/variables.h"
#include "vm/value_cell.h"

namespace modes {

using namespace script_req;

namespace {

constexpr uint8_t kFullRights = 3;
constexpr int kRecordChanged = -2, kRecordGone = -3;
constexpr uint8_t kTypeMemoField = 12, kTypeBlobFirst = 13, kTypeBlobLast = 16;

bool memo_like(uint8_t type) { return type == kTypeMemoField || (type >= kTypeBlobFirst && type <= kTypeBlobLast); }

const storage::FieldDescriptor* field_of(int16_t t, int field) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || field < 1 || size_t(field) > e->fields.size()) return nullptr;
  return &e->fields[size_t(field - 1)];
}

// The 1-based number of a field named without regard to case; "#" is 0,
// -1 when the table has none.
int field_number_by_name(int16_t t, std::string_view name) {
  if (name == "#") return 0;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return -1;
  for (size_t i = 0; i < e->fields.size(); ++i)
    if (platform::upper_case(e->fields[i].name) == platform::upper_case(name)) return int(i + 1);
  return -1;
}

// The linked detail the image is shown as in the current form: its link
// fields are the first link_count fields of its table.
const views::FormInstance* linked_detail_of(int image) {
  if (!in_form_view()) return nullptr;
  const views::FormInstance* f = views::form_view_state().active_form;
  return f->image == image && f->link_count > 0 ? f : nullptr;
}

// The value as the field's stored bytes: 0, or kFieldRefused when it does
// not convert to the field's type.
int stored_form(const storage::FieldDescriptor& f, const RequestValue& v, std::vector<uint8_t>* out) {
  out->assign(std::max<size_t>(f.width, vm::kFieldBufferMin), 0);
  if (v.blank || v.text.empty()) return 0;
  if (f.type == uint8_t(storage::FieldTypeCode::Alpha)) {
    std::memcpy(out->data(), v.text.data(), std::min(v.text.size(), size_t(f.width)));
    return 0;
  }
  std::vector<char> buf(std::max<size_t>(v.text.size() + 1, vm::kFieldBufferMin), 0);
  std::memcpy(buf.data(), v.text.data(), v.text.size());
  if (vm::value_from_text(buf.data(), buf.size(), field_entry_vm_type(f.type), true) < 0) return kFieldRefused;
  std::memcpy(out->data(), buf.data(), std::min(size_t(f.width), buf.size()));
  return 0;
}

// The record the image edits: CoEdit's edit buffer (the record taken in
// hand first), else the table's record at the image's place.
int take_record_in_hand(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  if (!in_coedit()) return 0;
  if (!im.record_held) {
    namespace share = storage::share;
    coedit_sync_to_share(image);
    share::CoeditImage* ci = share::coedit_image(im.lock_entry);
    if (!ci) return kStatusRefused;
    // The engine tests the record against other users' locks and names the
    // holder when one has it.
    if (ci->lock_state == share::kLockNone && share::coedit_show_record(im.lock_entry, im.current_record) != 0)
      return kStatusRefused;
    if (const int s = share::coedit_lock_record(im.lock_entry); s != 0) return s;
    im.record_lock_state = share::kLockRecord;
    if (in_form_view() && !linked_detail_of(image) && share::lock_linked_detail_records(im.lock_entry) != 0)
      return kStatusRefused;
    im.record_held = 0;
    ci->record_held = false;
    (void)coedit_begin_record_edit(image);
  }
  im.record_changed = 1;
  return 0;
}

// A field's value made ready to write: converted to the field's stored
// form and, unless a query form takes it, passed by the validity checks.
struct ReadyField {
  int field = 0;
  bool memo = false;
  std::string memo_text;
  std::vector<uint8_t> value;
};

// 0 ready, kFieldRefused refused by the conversion or the checks (shown).
int ready_field(int image, int field, const RequestValue& v, bool checks, ReadyField* out) {
  const int16_t t = vs().images[size_t(image)].table_slot;
  const storage::FieldDescriptor* fd = field_of(t, field);
  if (!fd) return kFieldRefused;
  const storage::FieldDescriptor f = *fd;
  out->field = field;
  out->memo = memo_like(f.type);
  if (out->memo) {
    out->memo_text = v.blank ? "" : v.text;
    return 0;
  }
  if (stored_form(f, v, &out->value) != 0) return kFieldRefused;
  if (!checks) return 0;
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  const uint8_t kept_field = e->current_field;
  e->current_field = uint8_t(field);
  const int r = check_field_validity_of(t, field, out->value.data());
  e->current_field = kept_field;
  return r == kFieldAccepted ? 0 : kFieldRefused;
}

// The ready value written: a memo through the memo store, a field whose
// lookup fills every corresponding field through the lookup, else the bytes
// at the field's place (CoEdit: its edit buffer, the field marked changed;
// Edit: the table's record, logged for undo). 0, or kFieldRefused.
int put_field(int image, const ReadyField& r) {
  views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  const storage::FieldDescriptor f = *field_of(t, r.field);
  if (r.memo) {
    position_table_on_image(image);
    return views::store_memo_field_text(t, im.current_record, r.field, r.memo_text) == 0 ? 0 : kFieldRefused;
  }
  if (in_coedit()) {
    if (im.edit_buffer.size() < size_t(f.offset) + f.width) return kFieldRefused;
    std::memcpy(im.edit_buffer.data() + f.offset, r.value.data(), f.width);
    if (storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry))
      ci->changed_fields[size_t(r.field - 1) / 8] |= uint8_t(0x80 >> ((r.field - 1) % 8));
  } else {
    position_table_on_image(image);
    uint8_t* rec = storage::refresh_record_pointer(t);
    if (!rec || size_t(f.offset) + f.width > storage::table_record_size(t)) return kFieldRefused;
    const bool logged = in_edit();
    if (logged) log_record_change(t, 'c');
    position_table_on_image(image);
    rec = storage::refresh_record_pointer(t);
    if (!rec) return kFieldRefused;
    std::memcpy(rec + f.offset, r.value.data(), f.width);
    (void)storage::note_record_update(t);
    if (logged) log_record_change(t, 'C');
  }
  const std::vector<views::FieldCheck>* checks = views::field_checks(t);
  if (checks && size_t(r.field) <= checks->size()) {
    const views::FieldCheck& c = (*checks)[size_t(r.field - 1)];
    if (views::field_has_lookup(c) && views::lookup_kind_fill_all(c))
      main_mode().table_status = int16_t(views::lookup_fill_fields(image));
  }
  return 0;
}

int write_field(int image, int field, const RequestValue& v, bool checks) {
  ReadyField r;
  if (const int s = ready_field(image, field, v, checks, &r); s != 0) return s;
  return put_field(image, r);
}

// The stored bytes of the field in the image's record now (CoEdit: its
// edit buffer).
std::vector<uint8_t> current_bytes(int image, const storage::FieldDescriptor& f) {
  views::ImageRecord& im = vs().images[size_t(image)];
  if (in_coedit() && im.record_held && im.edit_buffer.size() >= size_t(f.offset) + f.width)
    return {im.edit_buffer.begin() + f.offset, im.edit_buffer.begin() + f.offset + f.width};
  position_table_on_image(image);
  const uint8_t* rec = storage::refresh_record_pointer(im.table_slot);
  if (!rec) return {};
  return {rec + f.offset, rec + f.offset + f.width};
}

// A link field of a linked detail keeps its value: the same value changes
// nothing (1), another is refused with 264 (-1); 0 for any other field.
int link_field_rule(int image, int field, const RequestValue& v) {
  const views::FormInstance* d = linked_detail_of(image);
  if (!d || field > d->link_count) return 0;
  const storage::FieldDescriptor* f = field_of(vs().images[size_t(image)].table_slot, field);
  std::vector<uint8_t> value;
  if (!f || stored_form(*f, v, &value) != 0) return -1;
  value.resize(f->width);
  if (current_bytes(image, *f) == value) return 1;
  (void)views::view_msg(kMsgLinkFieldKept);
  return -1;
}

void redraw_after_assign(int image) {
  if (in_form_view()) {
    views::FormInstance* f = views::form_view_state().active_form;
    views::redraw_form(*f, 1);
    return;
  }
  views::redraw_image(image);
  views::update_image_view(image);
}

// The image's rights for a change of the record as a whole (the quiet
// check: the field's own rights are tested field by field): 0, or 283.
int change_allowed(int image, int kind) {
  position_table_on_image(image);
  if (views::check_image_change(image & 0xFF, kind + views::kChangeQuiet) == 0) return 0;
  (void)views::view_msg(kMsgRecordRightsRefused);
  return kMsgRecordRightsRefused;
}

}  // namespace

int assign_field_action() {
  const RequestPlace p = request_place();
  RequestValue v;
  if (ui::call_service(hooks().pop_assign_value, &v) != 0) return -1;
  if (!valid_image(p.image)) return -1;
  views::ImageRecord& im = vs().images[size_t(p.image)];
  const bool query = image_is_query(p.image);
  if (!query && !in_edit() && !in_coedit()) return views::view_msg(kMsgNoEditModeForAssign), kMsgNoEditModeForAssign;
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e) return -1;
  int field = p.field < 0 ? e->current_field : p.field;
  // Field 0 of a query form is its check-mark column, kept after the fields.
  if (query && field == 0) field = int(e->fields.size()) + 1;
  if (p.record >= 0 && p.record != im.current_record) im.current_record = p.record;
  if (!query) {
    const storage::FieldDescriptor* f = field_of(im.table_slot, field);
    if (!f) return -1;
    if (f->rights < kFullRights) return views::view_msg(kMsgFieldRightsRefused), kMsgFieldRightsRefused;
    if (const int s = change_allowed(p.image, views::kChangeModify); s != 0) return s;
    const int link = link_field_rule(p.image, field, v);
    if (link < 0) return kMsgLinkFieldKept;
    if (link > 0) return 0;
    if (const int s = take_record_in_hand(p.image); s != 0) return s;
  }
  MainModeState& m = main_mode();
  m.editor_holds_field = 1;
  const int16_t kept_column = im.current_column;
  if (!in_form_view()) im.current_column = int16_t(std::max(0, views::column_of_field(p.image, field)));
  const int r = write_field(p.image, field, v, !query);
  im.current_column = kept_column;
  m.editor_holds_field = 0;
  if (r != 0) return kFieldRefused;
  redraw_after_assign(p.image);
  return 0;
}

int assign_fields_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return -1;
  if (const int s = change_allowed(image, views::kChangeModify); s != 0) return s;
  if (const int s = take_record_in_hand(image); s != 0) return s;
  const int16_t t = vs().images[size_t(image)].table_slot;
  // Every named field passes its gates before any is written: a refusal
  // leaves the record as it was.
  std::vector<ReadyField> ready;
  std::string name;
  RequestValue v;
  while (ui::call_service(hooks().pop_field_value, &name, &v) == 0) {
    const int field = field_number_by_name(t, name);
    const storage::FieldDescriptor* f = field_of(t, field);
    if (!f) return -1;
    if (linked_detail_of(image) && field <= linked_detail_of(image)->link_count)
      return views::view_msg(kMsgLinkFieldKept), kMsgLinkFieldKept;
    if (f->rights != kFullRights) return views::view_msg(kMsgRecordRightsRefused), kMsgRecordRightsRefused;
    ready.emplace_back();
    if (ready_field(image, field, v, true, &ready.back()) != 0) return kFieldRefused;
  }
  for (const ReadyField& r : ready)
    if (put_field(image, r) != 0) return kFieldRefused;
  if (in_coedit() && coedit_post_current(-1, 1) != 0) {
    (void)vm::set_retval_logical(false);
    return 0;
  }
  redraw_after_assign(image);
  (void)vm::set_retval_logical(true);
  return 0;
}

namespace {

// CoEdit on a shared keyed table, the record not in hand: the record the
// image shows is found again by its key. 0 as shown, -2 another user changed
// it, -3 it is gone.
int shown_record_still_there(int image) {
  namespace share = storage::share;
  const views::ImageRecord& im = vs().images[size_t(image)];
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!in_coedit() || im.record_held || !e || e->primary_index < 0 || share::shared_table_slot(im.table_slot) < 0)
    return 0;
  const share::CoeditImage* ci = share::coedit_image(im.lock_entry);
  if (!ci || ci->record.size() < storage::table_record_size(im.table_slot)) return 0;
  int32_t at = 0;
  if (share::coedit_find_key(im.table_slot, ci->record.data(), &at) != 1) return kRecordGone;
  const uint8_t* rec = storage::refresh_record_pointer(im.table_slot);
  return rec && std::memcmp(rec, ci->record.data(), storage::table_record_size(im.table_slot)) == 0 ? 0
                                                                                                   : kRecordChanged;
}

}  // namespace

int copy_values_to_record_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return -1;
  if (const int s = shown_record_still_there(image); s != 0) return s;
  if (const int s = change_allowed(image, views::kChangeModify); s != 0) return s;
  const int16_t t = vs().images[size_t(image)].table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return -1;
  (void)ui::call_service(hooks().value_list_start);
  if (const int s = take_record_in_hand(image); s != 0) return s;
  // Every field passes its gates before any is written: a refusal leaves
  // the record as it was.
  std::vector<ReadyField> ready;
  RequestValue v;
  for (int field = 1; field <= int(e->fields.size()); ++field) {
    if (ui::call_service(hooks().value_list_next, field, &v) < 0) break;
    if (e->fields[size_t(field - 1)].rights != kFullRights)
      return views::view_msg(kMsgRecordRightsRefused), kMsgRecordRightsRefused;
    const int link = link_field_rule(image, field, v);
    if (link < 0) return kMsgLinkFieldKept;
    if (link > 0) continue;
    ready.emplace_back();
    if (ready_field(image, field, v, true, &ready.back()) != 0) return kFieldRefused;
  }
  int status = 0;
  for (const ReadyField& r : ready)
    if (put_field(image, r) != 0) status = kFieldRefused;
  redraw_after_assign(image);
  return status;
}

int append_records_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return -1;
  if (const int s = change_allowed(image, views::kChangeInsert); s != 0) return s;
  const auto consume_all = [] {
    while (ui::call_service(hooks().next_item) != 1) {
    }
  };
  if (in_coedit() && coedit_post_current(image, 0) == kStatusRefused) {
    consume_all();
    return 0;
  }
  views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return -1;
  const int32_t kept_record = im.current_record;
  int16_t appended = 0;
  bool stopped = false;
  while (!stopped && ui::call_service(hooks().next_item) != 1) {
    const size_t size = storage::table_record_size(t);
    std::vector<uint8_t> record(size, 0);
    for (int field = 1; field <= int(e->fields.size()); ++field) {
      RequestValue v;
      if (ui::call_service(hooks().item_field_value, field, &v) != 0) break;
      const storage::FieldDescriptor& f = e->fields[size_t(field - 1)];
      ReadyField r;
      if (f.rights != kFullRights || memo_like(f.type) || ready_field(image, field, v, true, &r) != 0) {
        stopped = true;
        break;
      }
      std::memcpy(record.data() + f.offset, r.value.data(), f.width);
    }
    if (stopped) break;
    int status = 0;
    if (in_coedit()) {
      // A new record in hand after the last, holding the item's values.
      (void)coedit_next_record_at_end(image);
      im.edit_buffer = record;
      im.record_changed = 1;
      coedit_sync_to_share(image);
      status = coedit_post_record(image, kPostForceNew);
    } else {
      status = append_record_logged(t, record.data()) == 0 ? 0 : -1;
    }
    if (status == kStatusRefused) {
      im.record_held = 0;
      break;
    }
    if (status < 0) {
      views::view_internal_error(kInternalAppendWrite);
      break;
    }
    ++appended;
  }
  if (stopped) consume_all();
  if (linked_detail_of(image)) {
    (void)views::view_msg(kMsgDetailItemsEnded);
    return kMsgDetailItemsEnded;
  }
  im.current_record = kept_record;
  im.record_state = 0;
  redraw_after_assign(image);
  (void)vm::retval_set(vm::kTypeShort, &appended, false);
  return appended;
}

int locate_request_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return -1;
  if (in_coedit() && coedit_post_current(image, 0) != 0) {
    (void)views::view_msg(kMsgLocatePostRefused);
    return kMsgLocatePostRefused;
  }
  reopen_blank_record(image);
  views::LocateArgs args;
  if (ui::call_service(hooks().locate_statement_args, &args) != 0) return views::kLocateFailed;
  // The search starts from the image's place: its record and field.
  position_table_on_image(image);
  const int r = views::locate_search(args);
  if (r < 0 || r == views::kLocateNotFound) return r;
  const storage::OpenTableEntry* e = storage::open_table_entry(vs().images[size_t(image)].table_slot);
  if (!e) return -1;
  (void)move_image_to_record(image, e->record_number);
  return 0;
}

int pick_form_action() {
  const int image = vs().current_image_index;
  if (!valid_image(image)) return -1;
  views::ImageRecord& im = vs().images[size_t(image)];
  const int wanted = vm::vm_state().request.record;
  if (im.form && im.form_number != wanted) {
    // The embedded tables keep their highlights across the new form.
    struct Kept {
      int16_t table;
      uint8_t record, field;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < vs().image_count; ++i) {
      const views::ImageRecord& d = vs().images[size_t(i)];
      if (i != image) kept.push_back({d.table_slot, d.record_highlight, d.field_highlight});
    }
    views::free_image_form(image);
    im.form_number = uint8_t(wanted);
    const int r = views::enter_form_view(image);
    for (int i = 0; i < vs().image_count; ++i)
      for (const Kept& k : kept)
        if (vs().images[size_t(i)].table_slot == k.table && i != image)
          views::set_image_highlights(i, k.record, k.field);
    return r;
  }
  im.form_number = uint8_t(wanted);
  return views::enter_form_view(image);
}

int form_change_log_action() {
  uint8_t selector = 0, unused = 0;
  request_two_bytes(&selector, &unused);
  const int image = vs().current_image_index;
  if (selector <= 1) return 0;
  if (selector > 3) {
    views::view_internal_error(kInternalLogSelector);
    return 0;
  }
  if (!valid_image(image)) return 0;
  storage::OpenTableEntry* e = storage::open_table_entry(vs().images[size_t(image)].table_slot);
  if (!e) return 0;
  if (selector == 3) {
    e->linked_table = -1;
    return 0;
  }
  const int r = ui::call_service(hooks().replay_change_log, e->linked_table, vs().images[size_t(image)].table_slot);
  if (in_form_view()) views::form_view_state().active_form->current_record = vs().images[size_t(image)].current_record;
  return r;
}

}  // namespace modes
