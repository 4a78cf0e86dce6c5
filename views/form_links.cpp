// views/form_links.cpp: the detail forms of a multi-table form: their
// images, their link to the master's current record, the active instance of
// a page and the multi-table edit rule (views/form_links.h).
#include "views/form_links.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "ui/ui_services.h"
#include "vm/convert.h"
#include "views/form_view.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_settings.h"
#include "views/table_view.h"
#include "views/val_file.h"
#include "views/validity_internal.h"
#include "views/views_state.h"

namespace views {

namespace {

ViewsState& st() { return views_state(); }
int interface_mode() { return sys::system_state().startup.interface_mode; }
bool in_coedit() { return interface_mode() == kCoEditModeNumber; }
// The bound is the size of the images vector, not image_count, so the hidden slots above the
// desktop's images pass as valid. The -1 that stands for no image fails.
bool valid_image(int i) { return i >= 0 && size_t(i) < st().images.size(); }
// The pointer points into the images vector itself, so writes through it change the shared state.
// It is null for -1 or an index past the end, and callers test for that.
ImageRecord* image_at(int i) { return valid_image(i) ? &st().images[size_t(i)] : nullptr; }

bool is_linked(const FormInstance& d) { return d.link_count > 0; }

// The desktop image showing the table; -1 none.
int desktop_image_of_table(int16_t t) {
  // The scan stops at image_count. A hidden slot that set_up_hidden_slot filled above that count
  // is therefore not found here, and -1 then means the detail needs a slot of its own.
  for (int i = 0; i < st().image_count && valid_image(i); ++i)
    if (st().images[size_t(i)].table_slot == t) return i;
  return -1;
}

// The field a form entry names; 0 for an entry that names none.
int entry_field(const FormInstance& f, int n) {
  // n counts from 1, so a current_field of 0 gives 0 here instead of reading before the first
  // entry.
  if (n < 1 || size_t(n) > f.entries.size()) return 0;
  return f.entries[size_t(n) - 1].field;
}

// The table's current field and the image's current column follow the
// form's current field.
void table_field_follows(const FormInstance& f) {
  // Three cursors are kept in step: the form's current_field is an entry number, the table's is a
  // field number and the image's is a column index. When the entry names no field, the other two
  // stay where they were.
  storage::OpenTableEntry* e = storage::open_table_entry(f.table);
  const int field = entry_field(f, f.current_field);
  if (!e || field < 1) return;
  e->current_field = uint8_t(field);
  if (ImageRecord* im = image_at(f.image)) {
    for (size_t c = 0; c < im->columns.size(); ++c)
      if (im->columns[c].field == field) im->current_column = int16_t(c);
  }
}

std::string table_name_of(int16_t t) { return table_display_name(t); }

// The image's record number wins over the instance's own whenever the master has an image, so the
// links follow the record that image is on.
int32_t master_record_number(const FormInstance& m) {
  if (const ImageRecord* im = image_at(m.image)) return im->current_record;
  return m.current_record;
}

// The master's current record: the image's held copy when it holds it,
// else the table's record (the table positioned on it first).
const uint8_t* master_record(const FormInstance& m) {
  const int32_t r = master_record_number(m);
  const ImageRecord* im = image_at(m.image);
  const size_t size = storage::table_record_size(m.table);
  if (r <= 0) return nullptr;
  const uint8_t* p = nullptr;
  // In CoEdit, unless record_state is 1, the table is not moved and its present record is read. In
  // the other cases the table is moved to r first, and p stays null when that move is not
  // completed.
  if (in_coedit() && im && im->record_state != 1) p = storage::refresh_record_pointer(m.table);
  else if (storage::goto_record_number(m.table, r) == storage::kMoveDone) p = storage::refresh_record_pointer(m.table);
  // The held copy replaces the table's bytes because it may carry changes not yet in the table.
  // The size test keeps a buffer shorter than a record from being read past its end.
  if (im && im->record_held && im->edit_buffer.size() >= size) return im->edit_buffer.data();
  return p;
}

// A stored value as text ("" for a blank one); false for a type without a
// text form (memo, BLOB).
bool stored_text(const storage::FieldDescriptor& f, const uint8_t* p, std::string* out) {
  using storage::FieldTypeCode;
  out->clear();
  if (f.type == uint8_t(FieldTypeCode::Alpha)) {
    // An alpha value that fills its field has no terminating zero, so the length is bounded by the
    // width: five letters in a field of width 5 give exactly five characters.
    out->assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.width));
    return true;
  }
  if (f.type != uint8_t(FieldTypeCode::Date) && f.type != uint8_t(FieldTypeCode::Short) &&
      f.type != uint8_t(FieldTypeCode::Long) && f.type != uint8_t(FieldTypeCode::Currency) &&
      f.type != uint8_t(FieldTypeCode::Number))
    return false;
  // A blank counts as a success with empty text, which lets a blank master value become a blank
  // key value instead of a refusal.
  if (storage::stored_is_blank(p, f.width)) return true;
  char buf[64] = {};
  // At most 63 bytes are copied, so a zero always ends the buffer. The conversion then overwrites
  // the stored bytes with their text in the same buffer.
  std::memcpy(buf, p, std::min<size_t>(f.width, sizeof buf - 1));
  if (vm::value_to_text(buf, sizeof buf, vm_type_of(f.type), 1) != 0) return false;
  *out = buf;
  return true;
}

// One link value into the detail field's bytes. Equal types copy; others go
// through text. A value the detail field cannot hold whole (a longer alpha
// text, a number outside a short's range, a fraction for an integer) is no
// key at all: false, and the detail shows no group rather than the group of
// a cut value.
bool link_value(const storage::FieldDescriptor& a, const uint8_t* from, const storage::FieldDescriptor& b,
                uint8_t* to) {
  if (a.type == b.type) {
    const size_t n = std::min(a.width, b.width);
    // Source bytes beyond the detail field's width must be zero. From an alpha field of 10 into
    // one of 5, "Smith" passes, while "Smithson" has an s at byte 5 and is refused.
    if (std::any_of(from + n, from + a.width, [](uint8_t c) { return c != 0; })) return false;
    // When the detail field is wider, its remaining bytes are not written here; they keep the
    // zeros that the caller filled the key with.
    std::memcpy(to, from, n);
    return true;
  }
  std::string text;
  if (!stored_text(a, from, &text)) return false;
  if (b.type == uint8_t(storage::FieldTypeCode::Alpha)) {
    if (text.size() > b.width) return false;
    std::memcpy(to, text.data(), text.size());
    return true;
  }
  if (b.type == uint8_t(storage::FieldTypeCode::Short) || b.type == uint8_t(storage::FieldTypeCode::Long)) {
    // Empty text is let through, since it is a blank and not a malformed number. A fraction is
    // refused here before the conversion to stored bytes.
    if (!text.empty() && !vm::is_integer_text(text.c_str())) return false;
  }
  std::vector<uint8_t> v;
  if (!validity_stored_from_text(b, text, &v)) return false;
  std::memcpy(to, v.data(), std::min<size_t>(v.size(), b.width));
  return true;
}

// The key of the detail's group: the link fields' values side by side in
// the detail's own field layout. Its length, or 0 when a value cannot be a
// detail key.
int link_key_from_master(const FormInstance& master, const FormInstance& detail, std::vector<uint8_t>* key) {
  const storage::OpenTableEntry* me = storage::open_table_entry(master.table);
  const storage::OpenTableEntry* de = storage::open_table_entry(detail.table);
  const int n = detail.link_count;
  // The link fields are the first n fields of the detail table, and the map needs 3 bytes for
  // each. Both sizes are checked before anything is indexed.
  if (!me || !de || n < 1 || size_t(n) > de->fields.size() || detail.link_map.size() < size_t(3 * n)) return 0;
  // The key ends where the last link field ends. With two link fields, 10 bytes at offset 0 and 2
  // bytes at offset 10, the length is 10 + 2 = 12.
  const storage::FieldDescriptor& end = de->fields[size_t(n) - 1];
  const int length = end.offset + end.width;
  key->assign(size_t(length), 0);
  const uint8_t* record = master_record(master);
  if (!record) return 0;
  for (int k = 0; k < n; ++k) {
    // The first byte of each 3-byte map entry is the master's field number, counted from 1. For k
    // = 2 it is byte 6 of the map.
    const int mf = detail.link_map[size_t(3 * k)];
    if (mf < 1 || size_t(mf) > me->fields.size()) return 0;
    const storage::FieldDescriptor& a = me->fields[size_t(mf) - 1];
    const storage::FieldDescriptor& b = de->fields[size_t(k)];
    // One refused value gives up the whole key. A partly filled key would select the group of a
    // different, blank value.
    if (!link_value(a, record + a.offset, b, key->data() + b.offset)) return 0;
  }
  return length;
}

// The detail gets slot `slot` of its own: an image of its table not on the
// desktop, on record r.
void set_up_hidden_slot(FormInstance& d, int slot, int32_t r) {
  // The caller has already checked that the detail's table is open, so its entry is used here
  // without a null test.
  ImageRecord& im = st().images[size_t(slot)];
  storage::OpenTableEntry* e = storage::open_table_entry(d.table);
  // The slot is reset as a whole before it is filled, so nothing of an earlier use of the slot
  // remains.
  im = ImageRecord{};
  im.table_slot = d.table;
  im.kind = kImageHiddenDetail;
  im.work_block.assign(257, 0);
  im.record_buffer.assign(storage::table_record_size(d.table), 0);
  im.current_record = r;
  im.highlight_record = r;
  // The image keeps a plain pointer to an element of the master's details vector. Adding or
  // removing details while the image is in use could leave it dangling.
  im.form = &d;
  im.view_index = -1;
  if (r > 0) (void)storage::goto_record_number(d.table, r);
  d.current_field = 1;
  d.image = int16_t(slot);
  e->current_field = e->fields.empty() ? 0 : 1;
  (void)load_image_settings(slot);
  // A linked detail finds its group by key: the view order its table's
  // settings name would read other records under the group's numbers.
  if (is_linked(d)) {
    // This comes after load_image_settings on purpose: clearing the view order earlier would let
    // the loaded settings put it back.
    im.view_index = -1;
    e->active_index = -1;
  }
  table_field_follows(d);
  if (st().edit_session) read_val_file(d.table);
}

// The detail takes the desktop image i of its table.
void take_desktop_image(FormInstance& d, int i) {
  drop_other_form_of_detail_table(d);
  ImageRecord& im = st().images[size_t(i)];
  // An unlinked detail continues on the record the desktop image was on. A linked one gets its
  // record from link_detail_form, which runs next.
  if (!is_linked(d)) d.current_record = im.current_record;
  d.current_field = 1;
  d.image = int16_t(i);
  table_field_follows(d);
  if (is_linked(d)) {
    d.view_index = -1;
    // The group is a range of record numbers found by key, so a secondary order left on the image
    // would not match that range.
    im.view_index = -1;
  } else {
    d.view_index = im.view_index;
  }
  if (im.window >= 0) sys::hide_image_with_memos(im.window, im.form_window);
  // The old kind is tested before it is overwritten below. An image that is already a hidden
  // detail does not ask for its lock entry to be removed again.
  if (image_base_kind(im) != kImageHiddenDetail) {
    if (FormLinkHooks& h = form_link_hooks(); h.remove_lock_entry) h.remove_lock_entry(i);
    else (void)sys::hook_unfilled("form_links.remove_lock_entry");
  }
  im.kind = kImageHiddenDetail;
}

// A hidden slot's CoEdit record state starts clear, its record copies
// sized for its table.
void clear_coedit_state(ImageRecord& im, int16_t t) {
  const size_t size = storage::table_record_size(t);
  im.record_state = 0;
  im.record_held = 0;
  im.record_in_hand = 0;
  im.key_state = 0;
  im.record_lock_state = 0;
  im.edit_buffer.assign(size, 0);
  im.prior_buffer.assign(size, 0);
  im.saved_key.assign(32, 0);
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  // The key view buffer is sized only for a table with a primary index.
  if (e && e->primary_index >= 0) im.key_view_buffer.assign(size, 0);
}

// The message for a record held elsewhere: 601 in CoEdit, 600 otherwise.
int held_record_message(int16_t t) {
  (void)view_msg1(in_coedit() ? kMsgDetailRecordHeldCo : kMsgDetailRecordHeld, table_name_of(t));
  // The answer is 1 whatever the message call returns, so multi_table_edit_check can return it
  // directly as its refusal.
  return 1;
}

int edited_as_detail_message(int16_t t) {
  (void)view_msg1(kMsgEditedAsDetail, table_name_of(t));
  return 1;
}

}  // namespace

// A master, or null, comes back unchanged. A detail is looked up through the images whose form is
// a master, and the answer is null when none of them owns it.
FormInstance* master_form_of(FormInstance* f) {
  if (!f || f->detail_number == 0) return f;
  for (const ImageRecord& im : st().images) {
    FormInstance* m = static_cast<FormInstance*>(im.form);
    // Hidden detail images also carry a form pointer, to the detail itself, so forms with a detail
    // number are passed over.
    if (!m || m->detail_number != 0) continue;
    // The match is by address, not by table, so f must be the instance stored in the master's
    // vector; a copy of it is not found.
    for (FormInstance& d : m->details)
      if (&d == f) return m;
  }
  return nullptr;
}

FormLinkHooks& form_link_hooks() { return views_state().form_link_hooks; }

sys::HookList form_link_hook_list() {
  const FormLinkHooks& h = form_link_hooks();
  return {DUV_HOOK("form_links", h, remove_lock_entry),     DUV_HOOK("form_links", h, coedit_touch_record),
          DUV_HOOK("form_links", h, store_field_with_undo), DUV_HOOK("form_links", h, refresh_memo_sessions),
          DUV_HOOK("form_links", h, ditto_command),         DUV_HOOK("form_links", h, form_field_changed)};
}

// Null answers 0, so callers can pass active_form without testing it first.
int form_is_master(const FormInstance* form) { return form && form->detail_number == 0 ? 1 : 0; }

void set_up_detail_images() {
  FormInstance* master = current_form();
  if (!master) return;
  form_view_state().active_form = master;
  if (valid_image(master->image)) st().current_image_index = master->image;
  // Hidden slots are handed out upwards from image_count, which is not raised itself. With 3
  // desktop images, the first detail needing a slot gets index 3 and the next gets 4.
  int hidden_used = 0;
  for (FormInstance& d : master->details) {
    const int16_t t = d.table;
    const int32_t r = d.current_record;
    if (!storage::open_table_entry(t)) continue;
    const int shown = desktop_image_of_table(t);
    bool hidden = false;
    if (shown < 0) {
      const int slot = st().image_count + hidden_used;
      if (!valid_image(slot)) {
        // No slot is left above the desktop's images for this detail.
        (void)view_msg(kAddNoSlot);
        return;
      }
      ++hidden_used;
      set_up_hidden_slot(d, slot, r);
      hidden = true;
    } else {
      take_desktop_image(d, shown);
    }
    ImageRecord& im = st().images[size_t(d.image)];
    // Linking may keep a record already inside the group, but setting up starts at the group's
    // first record. For an empty group this is 0, meaning no record.
    if (link_detail_form(*master, d) != 0) {
      im.current_record = d.group_first;
      d.current_record = d.group_first;
    }
    im.seen_stamps[0] = int32_t(storage::share::table_change_stamp(t));
    im.seen_stamps[1] = int32_t(storage::share::table_change_stamp2(t));
    storage::OpenTableEntry* e = storage::open_table_entry(t);
    if (interface_mode() == kEditModeNumber && e && e->header.size() > size_t(storage::kHdrCountsStale))
      e->header[storage::kHdrCountsStale] = 1;
    // A desktop image taken over as a detail keeps its CoEdit state, since it may hold a record;
    // only a newly filled hidden slot is cleared.
    if (in_coedit() && hidden) clear_coedit_state(im, t);
  }
}

// The answer 1 means the detail is linked and was handled, even if its group is empty or the key
// search failed. 0 means there was no link to follow: an unlinked detail, a table not open or an
// empty master table.
int link_detail_form(FormInstance& master, FormInstance& detail) {
  // The group is emptied first, so the early returns below leave no group from the previous master
  // record.
  detail.group_count = 0;
  detail.group_first = 0;
  const storage::OpenTableEntry* me = storage::open_table_entry(master.table);
  storage::OpenTableEntry* de = storage::open_table_entry(detail.table);
  if (!me || !de || storage::table_record_count(master.table) == 0) return 0;
  // Field 0 names no entry, and table_field_follows would then leave the table's and image's
  // cursors unmoved.
  if (detail.current_field == 0) detail.current_field = 1;
  table_field_follows(detail);
  ImageRecord* dim = image_at(detail.image);
  if (!is_linked(detail)) {
    if (detail.current_record == 0 && storage::table_record_count(detail.table) > 0) {
      detail.current_record = 1;
      if (dim) dim->current_record = 1;
      detail.first_shown = 1;
    }
    return 0;
  }

  std::vector<uint8_t> key;
  const int key_length = link_key_from_master(master, detail, &key);
  int32_t first = 0, last = 0;
  // Starting as not found makes a key of length 0 take the empty-group path below without a
  // search.
  int r = storage::kPxNotFound;
  if (key_length > 0) {
    // The pop depends on the push having succeeded, so the two stay balanced, and it runs before
    // the error test so that the failing path is balanced too.
    const bool pushed = storage::push_no_refresh();
    r = storage::key_range_records(detail.table, key.data(), key_length, &first, &last);
    if (pushed) storage::pop_no_refresh();
    if (r < 0) {
      view_internal_error(kInternalLinkPosition);
      return 1;
    }
  }
  if (r != storage::kPxFound) {
    // An empty group clears the record number in the form, the table and the image, so that none
    // of them still points at a record of another master.
    detail.current_record = 0;
    de->record_number = 0;
    if (dim) dim->current_record = 0;
    detail.first_shown = 0;
  } else {
    // Matching records are a contiguous run in key order. For first 12 and last 15 the count is 15
    // - 12 + 1 = 4.
    detail.group_first = first;
    detail.first_shown = first;
    // The count is a 16-bit field of the instance: a larger group shows its
    // first 32,767 records rather than a wrapped count.
    detail.group_count = int16_t(std::min<int32_t>(last - first + 1, INT16_MAX));
    if (dim) {
      // A held record's buffer is left alone here.
      if (!dim->record_held) {
        if (const uint8_t* p = storage::refresh_record_pointer(detail.table)) {
          dim->record_buffer.resize(storage::table_record_size(detail.table));
          std::memcpy(dim->record_buffer.data(), p, dim->record_buffer.size());
        }
      }
      // A record inside the group is kept, so linking again does not lose the user's place: in
      // group 12 to 15, record 14 stays, while record 20 becomes 12 and the field goes back to the
      // first.
      if (dim->current_record < first || dim->current_record > last) {
        dim->current_record = first;
        detail.current_field = 1;
      }
      detail.current_record = dim->current_record;
    } else if (detail.current_record < first || detail.current_record > last) {
      detail.current_record = first;
      detail.current_field = 1;
    }
  }
  table_field_follows(detail);
  if (detail.current_record > 0) (void)storage::goto_record_number(detail.table, detail.current_record);
  return 1;
}

void relink_detail_forms() {
  if (!st().form_view_flag) return;
  FormInstance* master = master_form_of(current_form());
  if (!master) return;
  for (FormInstance& d : master->details) (void)link_detail_form(*master, d);
}

void resync_linked_forms() {
  FormInstance* master = form_view_state().active_form;
  if (!st().edit_session || !st().form_view_flag || !form_is_master(master) || master->details.empty()) {
    (void)view_text(kTextResyncOnlyMaster);
    return;
  }
  // The master's record is posted first: a refused post leaves the details as they are.
  const ImageRecord* mim = image_at(master->image);
  if (in_coedit() && mim && mim->lock_entry >= 0 && storage::share::coedit_release_record(mim->lock_entry, 0) != 0)
    return;
  for (FormInstance& d : master->details) {
    if (!is_linked(d)) continue;
    const int32_t before = d.first_shown;
    (void)link_detail_form(*master, d);
    // A redraw is marked as pending when a detail's region starts at a different record than
    // before linking.
    if (d.first_shown != before) form_view_state().redraw_pending = 1;
  }
  redraw_form(*master, 0);
}

// The buffer must hold a whole detail record. It is cleared in any case, and the answer is 1 only
// when link values were written into it.
int fill_link_fields(FormInstance& master, const FormInstance& detail, uint8_t* buffer) {
  const uint16_t size = storage::table_record_size(detail.table);
  std::memset(buffer, 0, size);
  if (&master == &detail) return 0;
  const int32_t r = master_record_number(master);
  // A record number past the master's count has no stored record to take link values from, so the
  // buffer stays blank.
  if (r <= 0 || uint32_t(r) > storage::table_record_count(master.table)) return 0;
  std::vector<uint8_t> key;
  const int length = link_key_from_master(master, detail, &key);
  if (length <= 0) return 0;
  // The key has the detail's own field layout from offset 0, so it can be copied straight onto the
  // start of the record.
  std::memcpy(buffer, key.data(), std::min<size_t>(size_t(length), size));
  return 1;
}

void detail_count_record(FormInstance& detail) {
  const FormInstance* active = form_view_state().active_form;
  if (!active || !is_linked(*active)) return;
  // Outside CoEdit the record number is taken from the table's present position. In CoEdit the
  // detail's own current_record is used as it stands.
  if (!in_coedit()) {
    if (const storage::OpenTableEntry* e = storage::open_table_entry(detail.table))
      detail.current_record = e->record_number;
  }
  // The first record of an empty group also sets where the group starts. Without this, group_first
  // would stay 0 and the end test in detail_at_group_end would be wrong.
  if (detail.group_count == 0) detail.group_first = detail.current_record;
  if (detail.group_count < INT16_MAX) ++detail.group_count;
}

int detail_has_records(const FormInstance* form) {
  // link_detail_form sets group_count to 0 for an unlinked detail, so this tells of a linked group
  // and not of records in the table.
  return form && form->current_record != 0 && form->group_count != 0 ? 1 : 0;
}

int detail_at_group_end(const FormInstance* form) {
  if (!form || !(link_is_1_m(*form) || link_is_group_m(*form))) return 0;
  if (form->current_record == 0) return 1;
  // The last record is group_first + group_count - 1: a group starting at 12 with 4 records ends
  // at 15. Having no current record counts as the end.
  return form->current_record >= form->group_first + form->group_count - 1 ? 1 : 0;
}

void count_details_on_page(int* count_out, int* last_out) {
  *count_out = 0;
  *last_out = -1;
  const FormInstance* master = master_form_of(current_form());
  if (!master) return;
  for (size_t i = 0; i < master->details.size(); ++i)
    if (master->details[i].detail_page == master->current_page) {
      // The count numbers the page's details from 1, but last_out is an index from 0 into all
      // details. With details on pages 1, 2 and 2 and page 2 current, they are 2 and 2.
      ++*count_out;
      *last_out = int(i);
    }
}

// The answer is the master itself when no detail is active, and null when there is no master or
// when a detail is marked active on a page without details. Callers need to handle both.
FormInstance* current_detail_form() {
  FormInstance* master = master_form_of(current_form());
  if (!master) return nullptr;
  if (master->active_detail == 0 || master->details.empty()) return master;
  int count = 0, last = -1;
  count_details_on_page(&count, &last);
  if (count == 0) {
    master->active_detail = 0;
    ui::ui_beep();
    return nullptr;
  }
  // The marker 255 is replaced by a real position before it is compared with the count, or it
  // would be taken as out of range. With 3 details on the page it becomes 3.
  if (master->active_detail == 255) master->active_detail = uint8_t(count);
  if (master->active_detail > count) {
    master->active_detail = 0;
    return master;
  }
  // active_detail counts the details of the current page in vector order, so details on other
  // pages do not advance n.
  int n = 0;
  for (FormInstance& d : master->details)
    if (d.detail_page == master->current_page && ++n == master->active_detail) return &d;
  return master;
}

void activate_form_of_current_table() {
  const int cur = st().current_image_index;
  // The current image may be a detail's, whose image has no form of its own.
  FormInstance* master = master_form_of(form_view_state().active_form ? form_view_state().active_form : current_form());
  if (!master || !valid_image(cur)) return;
  const int16_t t = st().images[size_t(cur)].table_slot;
  FormViewState& fv = form_view_state();
  if (master->table == t) {
    master->active_detail = 0;
    fv.active_form = master;
    return;
  }
  int n = 0;
  for (FormInstance& d : master->details) {
    // The count goes up before the table is compared, so that n is already the matching detail's
    // own position on the page.
    if (d.detail_page == master->current_page) ++n;
    if (d.table != t) continue;
    // A detail on another page has no position on this one, so active_detail is 0 even though
    // active_form becomes that detail.
    master->active_detail = uint8_t(d.detail_page == master->current_page ? n : 0);
    fv.active_form = &d;
    return;
  }
}

int form_record_editable() {
  const FormInstance* f = form_view_state().active_form;
  if (!st().edit_session || !f) return 0;
  // A detail can be edited through the form only when it is linked; a master does not need a link.
  return form_is_master(f) || is_linked(*f) ? 1 : 0;
}

// 0 lets the edit go ahead and 1 refuses it after a message. Outside CoEdit, a first call that
// succeeds also records how the image's table is being edited, and later calls are decided by
// that.
int multi_table_edit_check(int image) {
  if (!st().edit_session) return 0;
  ImageRecord* im = image_at(image);
  if (!im) return 0;
  FormInstance* f = static_cast<FormInstance*>(im->form);
  if (sys::system_state().window_switch.last_table_mode == kCoEditModeNumber) {
    if (f)
      for (const FormInstance& d : f->details) {
        // Only a linked detail whose record is both held and changed blocks the edit in CoEdit; a
        // held but unchanged one does not.
        const ImageRecord* di = is_linked(d) ? image_at(d.image) : nullptr;
        if (di && di->record_held && di->record_changed) return held_record_message(d.table);
      }
    return 0;
  }
  if (im->edit_state == kEditStateMaster) return 0;
  if (im->edit_state == kEditStateDetail) return edited_as_detail_message(im->table_slot);
  // An image without a linked master form is edited on its own. It is marked as direct, so a
  // master form that later wants the same table as a detail is refused.
  if (!f || f->link_kind != kLinkMaster) {
    im->edit_state = kEditStateDirect;
    return 0;
  }
  if (im->edit_state == kEditStateDirect) return held_record_message(im->table_slot);
  // Every linked detail is checked before any state is written, so a refusal leaves the edit
  // states of the master and its details as they were.
  for (const FormInstance& d : f->details) {
    const ImageRecord* di = is_linked(d) ? image_at(d.image) : nullptr;
    if (!di || d.image == image) continue;
    if (di->edit_state == kEditStateDirect) return held_record_message(d.table);
    if (di->edit_state == kEditStateDetail) return edited_as_detail_message(d.table);
  }
  // The master and its linked details are claimed together. From then on the master passes at
  // once, and an edit started on a detail's image is told that its table is edited as a detail.
  im->edit_state = kEditStateMaster;
  for (const FormInstance& d : f->details)
    if (ImageRecord* di = is_linked(d) ? image_at(d.image) : nullptr) di->edit_state = kEditStateDetail;
  return 0;
}

// 1 also stands for no record to look at: no image, no open table, no current record or a failed
// move. A table without key fields answers 0.
int image_record_key_blank(int image) {
  const ImageRecord* im = image_at(image);
  const storage::OpenTableEntry* e = im ? storage::open_table_entry(im->table_slot) : nullptr;
  if (!e) return 1;
  const int keys = std::min<int>(storage::hdr_u16(e->header.data(), storage::kHdrKeyFields), int(e->fields.size()));
  if (keys <= 0) return 0;
  // Key fields come first in the record, so the end of the last one gives the key's length. Two
  // key fields of widths 4 and 8 at offsets 0 and 4 give 12 bytes.
  const size_t bytes = size_t(e->fields[size_t(keys) - 1].offset) + e->fields[size_t(keys) - 1].width;
  const uint8_t* record = nullptr;
  // The held copy is examined first because a key typed there may not be in the table yet.
  if (im->record_held && im->edit_buffer.size() >= bytes) {
    record = im->edit_buffer.data();
  } else {
    if (im->current_record <= 0) return 1;
    if (storage::goto_record_number(im->table_slot, im->current_record) != storage::kMoveDone) return 1;
    record = storage::refresh_record_pointer(im->table_slot);
  }
  if (!record) return 1;
  return std::all_of(record, record + bytes, [](uint8_t b) { return b == 0; }) ? 1 : 0;
}

}  // namespace views
