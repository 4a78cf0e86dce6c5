// modes/coedit_records.cpp: the record in hand of a CoEdit image: taking
// it into the image's buffers, the field editor's commit into the edit
// buffer, and the predicates the modes and views ask (modes/coedit_mode.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "modes/coedit_internal.h"
#include "modes/coedit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/share/coedit.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "vm/convert.h"

namespace modes {

namespace {

constexpr int kInternalCommitResult = 10095, kInternalNoCurrentField = 10096;
constexpr const char* kTextOutOfRange = "Number is out of range";
// The limit counts characters, so a minus sign uses one of the six: "-32768" passes, "-100000" has
// seven and is refused before any conversion.
constexpr int kShortTextLimit = 6;
constexpr int kQueryFormNumber = 100;

views::ViewsState& vs() { return views::views_state(); }
bool valid_image(int image) { return coedit_image_slot(image); }
bool in_coedit() { return sys::system_state().startup.interface_mode == kCoEditMode; }
// The held test comes before the state test because record_state outlives the record: a post
// clears record_held but leaves the state byte, so the byte alone does not prove that a record is
// in hand.
bool held_in(int image, std::initializer_list<uint8_t> states) {
  if (!valid_image(image)) return false;
  const views::ImageRecord& im = vs().images[size_t(image)];
  if (!im.record_held) return false;
  return std::find(states.begin(), states.end(), im.record_state) != states.end();
}

// The editor's text as the field's stored bytes: 0, or 100 after the
// message that refused it.
int stored_field_value(const storage::FieldDescriptor& f, std::string text, std::vector<uint8_t>* out) {
  // The zero fill does two jobs: it pads an alpha text shorter than the field, and it is itself
  // the stored blank returned when the text of another type is empty.
  out->assign(f.width, 0);
  // Trailing spaces are never stored: "ab  " in a field five wide becomes the two letters and
  // three zero bytes, and a text of spaces becomes the blank. Text longer than the field is cut at
  // its width.
  if (f.type == uint8_t(storage::FieldTypeCode::Alpha)) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::memcpy(out->data(), text.data(), std::min<size_t>(text.size(), f.width));
    return 0;
  }
  if (text.find_first_not_of(' ') == std::string::npos) return 0;  // empty: the stored blank
  if (f.type == uint8_t(storage::FieldTypeCode::Short)) {
    // The trimmed copy serves only to measure the length; the conversion below still gets the text
    // as typed.
    std::string digits = text;
    digits.erase(0, digits.find_first_not_of(' '));
    while (!digits.empty() && digits.back() == ' ') digits.pop_back();
    if (int(digits.size()) > kShortTextLimit) {
      (void)views::view_text(kTextOutOfRange);
      return kCoeditRefused;
    }
  }
  // The conversion works in place: the buffer goes in holding the zero-ended text and comes out
  // holding the stored bytes, so it is sized for the larger of the two uses.
  std::vector<char> buf(std::max<size_t>(text.size() + 1, vm::kFieldBufferMin + 8), '\0');
  std::memcpy(buf.data(), text.data(), text.size());
  // Long is the one type renamed for the converter; the others pass their table type code
  // unchanged.
  const int type = f.type == uint8_t(storage::FieldTypeCode::Long) ? vm::kFieldLong : f.type;
  if (vm::value_from_text(buf.data(), buf.size(), type, true) != 0) {
    (void)views::view_text(kTextOutOfRange);
    return kCoeditRefused;
  }
  std::memcpy(out->data(), buf.data(), f.width);
  return 0;
}

}  // namespace

// Slots at or past image_count are accepted only for a form's hidden detail. The size test must
// stay ahead of the table_slot test, which indexes the vector.
bool coedit_image_slot(int image) {
  return image >= 0 && size_t(image) < vs().images.size() && vs().images[size_t(image)].table_slot >= 0 &&
         (image < vs().image_count || views::image_base_kind(vs().images[size_t(image)]) == views::kImageHiddenDetail);
}

// In form view the active form's image wins, and it may be a hidden detail beyond image_count.
// Without a usable form the current image is taken. The -1 for no image can be passed on:
// coedit_current_field turns it into field 0.
int coedit_edited_image() {
  if (vs().form_view_flag) {
    const views::FormInstance* f = views::form_view_state().active_form;
    if (f && coedit_image_slot(f->image)) return f->image;
  }
  const int i = vs().current_image_index;
  return i >= 0 && i < vs().image_count ? i : -1;
}

// Returns the field's number counted from 1, or 0 with *out null when there is none. Form view
// takes the field from the table's entry, table view from the image's current column.
int coedit_current_field(int image, const storage::FieldDescriptor** out) {
  *out = nullptr;
  if (!coedit_image_slot(image)) return 0;
  storage::OpenTableEntry* e = storage::open_table_entry(vs().images[size_t(image)].table_slot);
  if (!e) return 0;
  int field = e->current_field;
  if (!vs().form_view_flag) {
    FieldInfo info;
    if (!image_current_field_info(image, &info)) return 0;
    field = info.field;
  }
  if (field < 1 || size_t(field) > e->fields.size()) return 0;
  *out = &e->fields[size_t(field - 1)];
  return field;
}

namespace {

// The buffers are copied here rather than by coedit_sync_to_share because that copies them only
// while a record is held, and coedit_begin_record_edit calls this when none is. They are copied
// back so that the image does not go on naming values already freed.
template <int (*Free)(int)>
void free_through_share(int image) {
  if (!valid_image(image)) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry);
  if (!ci) return;
  ci->edit = im.edit_buffer;
  ci->saved = im.prior_buffer;
  ci->key_view = im.key_view_buffer;
  ci->key_state = im.key_state;
  (void)Free(im.lock_entry);
  im.edit_buffer = ci->edit;
  im.prior_buffer = ci->saved;
  im.key_view_buffer = ci->key_view;
}

}  // namespace

void coedit_release_replaced_blobs(int image) { free_through_share<storage::share::image_release_replaced_blobs>(image); }
void coedit_free_changed_memos(int image) { free_through_share<storage::share::free_changed_memo_values>(image); }
// Works by clearing the changed-field bits that coedit_commit_field sets; the buffers themselves
// are left as they are.
void coedit_keep_prior_blobs(int image) {
  if (!valid_image(image)) return;
  if (storage::share::CoeditImage* ci = storage::share::coedit_image(vs().images[size_t(image)].lock_entry))
    std::fill(std::begin(ci->changed_fields), std::end(ci->changed_fields), uint8_t(0));
}

// Called again while a record is held, this does not read the table, so what the user typed
// survives. Only a row from 1 to the record count is loaded. The lock state is merely noted here:
// the function makes no lock request of its own.
int coedit_begin_record_edit(int image) {
  if (!in_coedit() || !valid_image(image)) return 0;
  views::ImageRecord& im = vs().images[size_t(image)];
  if (vs().form_view_flag) {
    const views::FormInstance* f = views::form_view_state().active_form;
    if (f && f->image == image) im.current_record = f->current_record;
  }
  const int16_t t = im.table_slot;
  const size_t size = storage::table_record_size(t);
  if (!im.record_held && im.current_record >= 1 && im.current_record <= int32_t(storage::table_record_count(t))) {
    if (storage::goto_record_number(t, im.current_record) == 0) {
      if (const uint8_t* rec = storage::refresh_record_pointer(t)) {
        im.edit_buffer.assign(rec, rec + size);
        // The record last in hand is let go: the values its post or
        // deletion took out of the table are freed before its prior copy goes.
        coedit_release_replaced_blobs(image);
        // Both copies start out equal. The prior one then stays as loaded, which lets
        // coedit_key_unchanged detect a new key and gives the cascade the old link value.
        im.prior_buffer.assign(rec, rec + size);
      }
    }
    im.record_state = kRecExisting;
    // The row is kept apart from current_record because the sync hands this one to the engine
    // while the record is held, wherever the image moves meanwhile.
    im.record_in_hand = im.current_record;
    im.record_changed = 0;
  }
  im.record_held = 1;
  im.record_lock_state = storage::share::kLockRecord;
  // The sync must follow the setting of record_held: it passes the two buffers on only when that
  // is set.
  coedit_sync_to_share(image);
  return 0;
}

// The value is built aside and goes into the edit buffer only after the rights, the conversion and
// the validity check have all passed, so a refusal leaves the record as it was. The table is not
// written here.
int coedit_commit_field() {
  const int image = coedit_edited_image();
  const storage::FieldDescriptor* fd = nullptr;
  const int field = coedit_current_field(image, &fd);
  if (field == 0) {
    views::view_internal_error(kInternalNoCurrentField);
    return kCoeditRefused;
  }
  views::ImageRecord& im = vs().images[size_t(image)];
  // Whatever road opened the editor, the rights decide again what reaches the record.
  if (views::field_change_allowed(im.table_slot, image) != 0) return kCoeditRefused;
  const storage::FieldDescriptor& f = *fd;
  std::vector<uint8_t> value;
  if (stored_field_value(f, views::edit_text(), &value) != 0) return kCoeditRefused;
  views::ValidityHooks& vh = views::validity_hooks();
  if (vh.check_field_validity && vh.check_field_validity(im.table_slot, field, value.data()) != 0)
    return kCoeditRefused;
  // A record must already be in hand, and its buffer must reach the end of this field, or the copy
  // would run past it.
  if (!im.record_held || im.edit_buffer.size() < size_t(f.offset) + f.width) return kCoeditRefused;
  std::memcpy(im.edit_buffer.data() + f.offset, value.data(), f.width);
  im.record_changed = 1;
  // One bit per field, highest bit first: field 1 sets 0x80 in byte 0, field 10 sets 0x40 in byte
  // 1.
  if (storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry))
    ci->changed_fields[(field - 1) / 8] |= uint8_t(0x80 >> ((field - 1) % 8));
  if (const std::vector<views::FieldCheck>* checks = views::field_checks(im.table_slot);
      checks && size_t(field) <= checks->size()) {
    const views::FieldCheck& c = (*checks)[size_t(field - 1)];
    // A fill-all lookup runs even for a blank value; the fill-all-help kind runs only when the
    // value is not blank. The fill comes after the copy above, so the edit buffer already has the
    // new value, and its outcome does not change the result.
    const bool fill = views::lookup_kind_fill_all(c) ||
                      (views::lookup_kind_fill_all_help(c) && !storage::stored_is_blank(value.data(), value.size()));
    if (views::field_has_lookup(c) && fill && views::lookup_fill_fields(image) == 0) coedit_redraw_current();
  }
  return 0;
}

// Returns 1 on a refusal and leaves the editor flags set, so the text stays with the editor. When
// no editor holds a field, nothing is committed and only the flags and the display are brought up
// to date.
int coedit_commit_callback() {
  MainModeState& m = main_mode();
  if (views::field_editor().editor_holds_field || m.editor_holds_field) {
    const int r = coedit_commit_field();
    if (r == kCoeditRefused) return 1;
    if (r != 0) views::view_internal_error(kInternalCommitResult);
  }
  m.editor_holds_field = 0;
  m.field_view_active = 0;
  views::redraw_current_field();
  return 0;
}

// Despite the name this asks whether a record is in hand; record_lock_state is not looked at.
bool image_record_locked(int image) { return valid_image(image) && vs().images[size_t(image)].record_held != 0; }
bool image_record_state1_edit(int image) { return held_in(image, {kRecExisting}); }
bool image_record_state2_edit(int image) { return held_in(image, {kRecInserted}); }
// The two emptied states count as new records, as they do in coedit_post_record, which turns both
// into kRecNew.
bool image_record_inserting(int image) { return held_in(image, {kRecNew, kRecEmptiedDeleted, kRecEmptiedNew}); }
// An existing record being changed gives false here; image_record_state1_edit is the test for
// that.
bool image_record_in_edit(int image) {
  return held_in(image, {kRecInserted, kRecNew, kRecEmptiedDeleted, kRecEmptiedNew});
}

// A new record after the last row has no row the table could stand on, so it is matched by number
// instead: with 20 records it is current at 21.
bool coedit_record_is_current(int image) {
  if (!in_coedit() || !image_record_locked(image)) return false;
  const views::ImageRecord& im = vs().images[size_t(image)];
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e) return false;
  const int32_t count = int32_t(storage::table_record_count(im.table_slot));
  return im.current_record == e->record_number || (image_record_inserting(image) && im.current_record == count + 1);
}

// Blank means every stored byte is zero, as stored_field_value leaves an empty field. With no
// record in hand the answer is false.
bool coedit_record_is_blank(int image) {
  if (!image_record_locked(image)) return false;
  const views::ImageRecord& im = vs().images[size_t(image)];
  return std::all_of(im.edit_buffer.begin(), im.edit_buffer.end(), [](uint8_t b) { return b == 0; });
}

// Answers 0 only for a held existing, inserted or new record without changes. Every other case,
// such as another mode or nothing in hand, answers 1.
int coedit_record_changed() {
  if (!in_coedit()) return 1;
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 1;
  const views::ImageRecord& im = vs().images[size_t(image)];
  if (im.record_held && (im.record_state == kRecExisting || im.record_state == kRecInserted || im.record_state == kRecNew))
    return im.record_changed ? 1 : 0;
  return 1;
}

// Compares the leading key bytes of the two copies. Where no comparison is possible (no image, an
// unkeyed table, a buffer too short) the key counts as unchanged, so posting starts no cascade.
bool coedit_key_unchanged(int image) {
  if (!valid_image(image)) return true;
  const views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->primary_index < 0) return true;
  const size_t n = size_t(std::max(storage::px_key_bytes(t), 0));
  if (im.edit_buffer.size() < n || im.prior_buffer.size() < n) return true;
  return std::memcmp(im.edit_buffer.data(), im.prior_buffer.data(), n) == 0;
}

// Group links count here too, although the checking loop of coedit_cascade_master_key passes over
// them; a true result therefore does not mean that loop has a detail to check.
bool form_has_linked_details() {
  if (!vs().form_view_flag) return false;
  const views::FormInstance* f = views::form_view_state().active_form;
  if (!f) return false;
  return std::any_of(f->details.begin(), f->details.end(), [](const views::FormInstance& d) {
    return d.link_kind == views::kLinkOneToOne || d.link_kind == views::kLinkOneToMany ||
           d.link_kind == views::kLinkGroup;
  });
}

// Returns the first match, or -1. Hidden details beyond image_count are not searched, and images
// with a form number above 100 are skipped.
int find_image_of_table(int16_t table) {
  for (int i = 0; i < vs().image_count; ++i)
    if (vs().images[size_t(i)].table_slot == table && vs().images[size_t(i)].form_number <= kQueryFormNumber) return i;
  return -1;
}

void coedit_redraw_current() {
  if (vs().form_view_flag) {
    if (views::FormInstance* f = views::form_view_state().active_form) views::draw_form_values(*f, true);
    return;
  }
  if (valid_image(vs().current_image_index)) views::redraw_image(vs().current_image_index);
}

// With 20 records the new one is number 21 in all three row words. The edit buffer is cleared
// without keeping a copy, so a record still in it must be posted or saved by the caller first.
int coedit_next_record_at_end(int image) {
  if (!valid_image(image)) return 0;
  views::ImageRecord& im = vs().images[size_t(image)];
  const int32_t last = int32_t(storage::table_record_count(im.table_slot));
  im.saved_record_state = im.record_state;
  std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), uint8_t(0));
  im.record_held = 1;
  // Left at 0, this lets coedit_post_record drop the record when the user leaves it untouched,
  // unless the post is forced or its blank key is already taken.
  im.record_changed = 0;
  im.record_state = kRecNew;
  im.record_in_hand = last + 1;
  im.current_record = last + 1;
  im.move_target = last + 1;
  coedit_sync_to_share(image);
  views::redraw_image(image);
  return 0;
}

// Only the image's words are cleared; the buffers stay and the sharing engine is not told. A lock
// to be given back must go through coedit_drop_own_lock beforehand, since that hands the engine
// the lock state cleared here.
void coedit_reset_record(int image) {
  if (!valid_image(image)) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  im.record_state = 0;
  im.record_held = 0;
  im.record_lock_state = 0;
  im.key_state = 0;
  im.key_violation_shown = 0;
  im.record_changed = 0;
  im.record_in_hand = 0;
}

void coedit_reset_detail_states() {
  if (!vs().form_view_flag) return;
  // Starting from the master makes the reset reach the same details whether the master or one of
  // its details is the active form.
  views::FormInstance* master = views::master_form_of(views::form_view_state().active_form);
  if (!master) return;
  for (views::FormInstance& d : master->details) {
    if (d.link_count == 0 || (d.link_kind != views::kLinkOneToOne && d.link_kind != views::kLinkOneToMany)) continue;
    if (!valid_image(d.image)) continue;
    views::ImageRecord& im = vs().images[size_t(d.image)];
    // Taken before the words are cleared, because record_held is gone by the time the choice
    // between dropping the lock and a plain sync is made.
    const bool held_own_lock = im.record_held && im.record_lock_state == storage::share::kLockRecord;
    im.record_state = 0;
    im.record_held = 0;
    im.key_state = 0;
    im.key_violation_shown = 0;
    im.record_in_hand = 0;
    // A detail without a sharing entry has nothing the engine could disagree
    // on; giving it one here would hold an entry CoEdit never edits.
    if (im.lock_entry < 0) continue;
    // A record let go unposted keeps no lock of its own: left, the lock would
    // outlive the state that names it and bar other users from the record.
    // A posted detail whose lock was kept holds no record, so its lock stays.
    if (held_own_lock)
      coedit_drop_own_lock(d.image);
    else
      coedit_sync_to_share(d.image);
  }
}

}  // namespace modes
