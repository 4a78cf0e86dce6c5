// views/image_helpers_fields.cpp: leaving the current field (its picture,
// its required and default checks, its value checked through field entry),
// the forms of a table and their memo fields, the removal of a table's
// images and the services the helpers ask of the layers above
// (views/image_helpers.h).
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/image_position.h"
#include "storage/share/lock_area.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "storage/storage_state.h"
#include "system/window.h"
#include "system/window_state.h"
#include "views/field_editor.h"
#include "views/form_instances.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/picture.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/validity_internal.h"
#include "views/views_state.h"
#include "vm/convert.h"

namespace views {

namespace {

constexpr uint8_t kTypeBlobLike = 16;  // a type shown as text of 4 bytes

ViewsState& st() { return views_state(); }

// A slot with a negative table_slot counts as free. The bound is the vector's size, not
// image_count, so slots above the desktop images pass here; leaving_field adds the image_count
// test itself.
bool valid_image(int i) { return i >= 0 && size_t(i) < st().images.size() && st().images[size_t(i)].table_slot >= 0; }

// The lengths are compared first because strncasecmp looks at a.size() characters only: without
// that test "Note" would match "Notes".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// 1 when a placed field of the form (its table's field named name).
bool form_shows_field(const FormInstance& f, std::string_view name) {
  // Entry field numbers count from 1, so numbers outside 1..fields.size() are skipped before the
  // name is looked up. An empty name, as memo_session_field_name gives for a title without an
  // arrow, matches nothing.
  const storage::OpenTableEntry* e = storage::open_table_entry(f.table);
  if (!e || name.empty()) return false;
  for (const FormFieldEntry& x : f.entries)
    if (x.field >= 1 && x.field <= e->fields.size() && same_name(e->fields[x.field - 1].name, name)) return true;
  return false;
}

// Null both for an image that is not valid and for one without a form; the callers use that to
// fall back to another form or to the table's own fields.
FormInstance* form_of_image(int image) {
  return valid_image(image) ? static_cast<FormInstance*>(st().images[size_t(image)].form) : nullptr;
}

// The current field of the current image, when it is a field of its table.
struct Leaving {
  // The pointers borrow from the views' images, the open table and its checks. Nothing is owned,
  // so a Leaving is good for one call only and must not be kept while images or tables change.
  int image = -1;
  ImageRecord* im = nullptr;
  storage::OpenTableEntry* e = nullptr;
  int field = 0;  // from 1
  const storage::FieldDescriptor* f = nullptr;
  const FieldCheck* check = nullptr;  // null: the field has no checks
};

// False means that there is no field to leave, which leave_field answers with 0 and so lets the
// move go on. The struct may be partly filled then.
bool leaving_field(Leaving* l) {
  l->image = st().current_image_index;
  if (!valid_image(l->image) || l->image >= st().image_count) return false;
  l->im = &st().images[size_t(l->image)];
  l->e = storage::open_table_entry(l->im->table_slot);
  if (!l->e) return false;
  l->field = l->e->current_field;
  // A table view has a column 0 that is no field of the table, so standing there leaves nothing
  // even if the table's current_field names one. In form view the column is not asked.
  if (!st().form_view_flag && l->im->current_column == 0) return false;
  if (l->field < 1 || l->field > int(l->e->fields.size())) return false;
  l->f = &l->e->fields[size_t(l->field - 1)];
  // The list of checks may be missing or shorter than the fields; check then stays null and the
  // field has neither a default nor a required mark.
  if (const std::vector<FieldCheck>* checks = field_checks(l->im->table_slot))
    if (size_t(l->field) <= checks->size()) l->check = &(*checks)[size_t(l->field - 1)];
  return true;
}

// Types whose value is their text (memo and BLOB fields: the text part of the record).
bool text_like(uint8_t type) {
  using storage::FieldTypeCode;
  return type == uint8_t(FieldTypeCode::Alpha) || type == uint8_t(FieldTypeCode::Memo) ||
         type == uint8_t(FieldTypeCode::Blob) || type == uint8_t(FieldTypeCode::Unsupported) || type == kTypeBlobLike;
}

bool required(const Leaving& l) { return l.check && l.check->required && !l.im->checks_waived; }

// Field entry's checks of a value in stored form: 0 accepted.
int entry_refusal(const Leaving& l, const std::vector<uint8_t>& value) {
  // Whatever nonzero answer the hook gives becomes 1. Without a hook the result of hook_unfilled
  // decides: true accepts the value, false refuses it.
  ValidityHooks& h = validity_hooks();
  if (!h.check_field_validity) return sys::hook_unfilled("validity.check_field_validity") ? 0 : 1;
  return h.check_field_validity(l.im->table_slot, l.field, value.data()) != 0 ? 1 : 0;
}

// The value the field is left with, in stored form: the editor's text
// converted, or the record's bytes. from_record tells which.
enum class Taken { Refused, Done, Value };
// Refused means a message was due and the field must be kept; Done means no edit session is on, so
// nothing more is checked; only Value leaves bytes that leave_field goes on to examine.
Taken take_value(const Leaving& l, std::vector<uint8_t>* value, bool* from_record) {
  FieldEditorState& ed = st().editor;
  *from_record = !ed.editor_holds_field;
  if (ed.editor_holds_field) {
    std::string text;
    // The picture is checked before the edit session is asked for, so a text that does not fit it
    // holds the cursor even outside a session.
    if (edit_text_checked(&text) != 0) return Taken::Refused;
    if (!st().edit_session) return Taken::Done;
    // Empty text or spaces only become zero bytes of the field's full width without a conversion,
    // so blank() sees the value as blank and the default and required rules apply.
    if (text.find_first_not_of(' ') == std::string::npos) {
      value->assign(l.f->width, 0);
      return Taken::Value;
    }
    if (text_like(l.f->type)) {  // the text is the value: nothing to convert
      value->assign(l.f->width, 0);
      // The copy is cut at the field's width and the rest stays zero: with a width of 10, a text
      // of 12 characters keeps 10, and one of 3 is followed by 7 zeros.
      std::memcpy(value->data(), text.data(), std::min(text.size(), size_t(l.f->width)));
      return Taken::Value;
    }
    if (!validity_stored_from_text(*l.f, text, value)) {
      (void)view_text(kTextWrongType);
      return Taken::Refused;
    }
    return Taken::Value;
  }
  if (!st().edit_session) return Taken::Done;
  // Should the record not be reachable, field_bytes leaves zeros, and the field is then treated as
  // blank.
  value->assign(l.f->width, 0);
  (void)field_bytes(l.image, l.f->offset, l.f->width, value->data());
  return Taken::Value;
}

// Spaces count as blank only where the bytes are text; in other types a byte with the value of a
// space can be part of a number, so storage decides there.
bool blank(const Leaving& l, const std::vector<uint8_t>& value) {
  if (text_like(l.f->type))
    return std::all_of(value.begin(), value.end(), [](uint8_t c) { return c == 0 || c == ' '; });
  return storage::stored_is_blank(value.data(), value.size());
}

// The field's default in stored form: a blank date stands for today.
std::vector<uint8_t> default_value(const Leaving& l) {
  // Works on a copy, cut or padded with zeros to the field's width, so the date test and the later
  // copy into the record see a value of the right size.
  std::vector<uint8_t> v = l.check->default_value;
  v.resize(l.f->width, 0);
  if (l.f->type == uint8_t(storage::FieldTypeCode::Date) && storage::stored_is_blank(v.data(), v.size()))
    storage::store_long(vm::today_day_number(), v.data());
  return v;
}

// The default into the record the image edits (its copy, or the table's
// current record logged as a change), shown at once; the editor that holds
// the field takes its text.
void store_default(const Leaving& l, const std::vector<uint8_t>& v) {
  ImageRecord& im = *l.im;
  // A held record is edited in its copy, so the default must go there: written to the table's
  // record it would not be in the copy that field_bytes reads. No change is logged for the copy.
  if (im.record_held && !im.edit_buffer.empty()) {
    if (size_t(l.f->offset) + v.size() <= im.edit_buffer.size())
      std::memcpy(im.edit_buffer.data() + l.f->offset, v.data(), v.size());
  } else if (uint8_t* rec = storage::refresh_record_pointer(im.table_slot)) {
    ValidityHooks& h = validity_hooks();
    // The 'c' entry has to be logged before the bytes are overwritten, as it carries the old
    // record; the 'C' entry after the copy carries the new one.
    if (h.log_undo) h.log_undo(im.table_slot, 'c', rec);
    std::memcpy(rec + l.f->offset, v.data(), v.size());
    (void)storage::note_record_update(im.table_slot);
    // The record pointer is asked for again instead of using rec, which was fetched before the
    // update was noted.
    if (h.log_undo) h.log_undo(im.table_slot, 'C', storage::refresh_record_pointer(im.table_slot));
  }
  // This comes after the bytes are stored, so that the editor's text and the stored value agree;
  // otherwise the old blank text would still stand in the editor.
  if (st().editor.editor_holds_field) {
    std::string text;
    if (current_field_edit_text(&text)) field_editor_set_text(text);
    st().editor.changed = true;
  }
  redraw_current_field();
}

// Returns 0 when the field may be left and 1 when the cursor must stay. A blank value that is
// neither filled by a default nor required still goes through the entry checks like a typed one.
int leave_field(bool take_default) {
  Leaving l;
  if (!leaving_field(&l)) return 0;
  std::vector<uint8_t> value;
  bool from_record = false;
  switch (take_value(l, &value, &from_record)) {
    case Taken::Refused: return 1;
    case Taken::Done: return 0;
    case Taken::Value: break;
  }
  if (blank(l, value)) {
    // The default is tried before the required check, so a required field that has one is filled
    // and left rather than refused. The default itself does not pass through entry_refusal.
    if (take_default && l.check && !l.check->default_value.empty()) {
      store_default(l, default_value(l));
      return 0;
    }
    if (required(l)) {
      (void)view_msg(kMsgRequiredField);
      return 1;
    }
  }
  return entry_refusal(l, value);
}

}  // namespace

// Hands out the hooks themselves and not a copy, so that the layers above can fill them in place.
ImageServiceHooks& image_service_hooks() { return st().image_services; }

// Without the hook the lack is reported through hook_unfilled and the image counts as followed,
// with 0 returned.
int resync_shared_image(int image) {
  const ImageServiceHooks& h = st().image_services;
  if (!h.resync_image_with_table) return sys::hook_unfilled("image_services.resync_image_with_table"), 0;
  return h.resync_image_with_table(image);
}

// Returns 0, or -1 after reporting the error number the caller chose in errors. The image index is
// used unchecked, so it must name an existing image. Tables with a primary index and those without
// take separate paths.
int follow_shared_table(int image, const SharedFollowErrors& errors) {
  namespace share = storage::share;
  ImageRecord& im = st().images[size_t(image)];
  const int slot = share::shared_table_slot(im.table_slot);
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (e && e->primary_index >= 0) {
    // Headers, count and record read under one lock: a post of another
    // user in between would leave the image holding a key of his half-done
    // change.
    if (share::table_lock_nested(slot) != 0) return view_internal_error(errors.keyed_lock), -1;
    (void)resync_shared_image(image);
    // An image without a current record has nowhere to go and counts as success. The result is
    // kept and looked at only after the unlock, so that a failure does not leave the table locked.
    const int r = im.current_record >= 1 ? share::image_goto_record(im.lock_entry, im.current_record) : 0;
    (void)share::table_unlock_nested(slot);
    if (r == share::kImagePositionFailed) return view_internal_error(errors.keyed_lock), -1;
    return 0;
  }
  // Without a primary index the image is positioned by record number alone, with no table lock
  // taken here for the first try.
  if (share::image_goto_record(im.lock_entry, im.current_record) == share::kImagePositionFailed)
    return view_internal_error(errors.lock), -1;
  share::CoeditImage* ci = share::coedit_image(im.lock_entry);
  if (!ci || !ci->top_moved) return 0;
  // The engine could not move the window with the record: once more under
  // the slot lock, the mark kept while it still covers the old records.
  if (share::table_lock_nested(slot) != 0) return view_internal_error(errors.lock), -1;
  // The result waits in moved until the slot is unlocked again, so the error return holds no lock.
  const int moved = share::image_move_lock_window(im.lock_entry);
  (void)share::table_unlock_nested(slot);
  if (moved != 0) return view_internal_error(errors.lock_window), -1;
  // Cleared only after the window was really moved; on the error returns above the mark stays set,
  // and a later call tries again.
  ci->top_moved = 0;
  return 0;
}

// A service added to ImageServiceHooks has to be added here as well, or this list will not include
// it.
sys::HookList image_service_hook_list() {
  const ImageServiceHooks& h = st().image_services;
  return {DUV_HOOK("image_services", h, remove_image), DUV_HOOK("image_services", h, editor_session_file_name),
          DUV_HOOK("image_services", h, query_check_kind),
          DUV_HOOK("image_services", h, resync_image_with_table)};
}

// The buffer must have room for length bytes and is zeroed first, so each early return leaves it
// defined. The result is no success code: 1 says that the image's edit copy was the source, 0
// everything else.
int field_bytes(int image, int offset, int length, uint8_t* buffer) {
  std::fill(buffer, buffer + std::max(length, 0), uint8_t(0));
  if (!valid_image(image) || offset < 0 || length < 0) return 0;
  const ImageRecord& im = st().images[size_t(image)];
  const size_t end = size_t(offset) + size_t(length);
  if (im.record_held && !im.edit_buffer.empty()) {
    // A range past the end of the copy is not read in part: offset 10 with length 4 needs 14
    // bytes, and a copy of 12 leaves four zeros, still with 1 returned.
    if (end <= im.edit_buffer.size()) std::memcpy(buffer, im.edit_buffer.data() + offset, size_t(length));
    return 1;
  }
  const uint8_t* rec = storage::refresh_record_pointer(im.table_slot);
  if (rec && end <= storage::table_record_size(im.table_slot)) std::memcpy(buffer, rec + offset, size_t(length));
  return 0;
}

// The text is taken by the editor's length and not up to a terminator; a negative length gives an
// empty text. On 1 the message has been shown already, so callers only pass the refusal on.
int edit_text_checked(std::string* text) {
  const FieldEditorState& ed = st().editor;
  *text = std::string(ed.text, size_t(std::max<int16_t>(ed.length, 0)));
  if (!ed.has_picture) return 0;
  // The picture is given the whole text and then the Enter character, which asks whether the entry
  // may end here: a text that fits but is unfinished must not pass.
  picture_set_text(*text);
  const int r = picture_match_char('\r');
  // Any result other than accepted, complete or refused is itself used as the message number.
  if (r != kPicAccepted && r != kPicComplete) {
    (void)view_msg(r == kPicRefused ? kMsgNoPictureMatch : r);
    return 1;
  }
  // Even when Enter is accepted, the text as a whole has to pass this second check.
  if (!picture_check_text(text)) {
    (void)view_msg(kMsgNoPictureMatch);
    return 1;
  }
  return 0;
}

// The two entries differ only for a blank field that has a default: here it stays blank and the
// required check decides, while apply_field_default stores the default and lets the cursor go.
int validate_current_field_entry() { return leave_field(false); }
int apply_field_default() { return leave_field(true); }

void set_edit_commit_flag(bool on) { storage::storage_state().tables.edit_commit_flag = on ? 1 : 0; }

// The active form is used only when there is no valid current image; a valid image without a form
// gives null. The master is tried before its details, and the first detail on the table wins.
FormInstance* form_for_table(int16_t table) {
  FormInstance* master = valid_image(st().current_image_index) ? form_of_image(st().current_image_index)
                                                                : st().form_view.active_form;
  if (!master || table < 0) return nullptr;
  if (master->table == table) return master;
  for (FormInstance& d : master->details)
    if (d.table == table) return &d;
  return nullptr;
}

// The field name is what follows the first "->" in the window title: "Orders->Notes  " gives
// "Notes". A missing window or arrow gives an empty name, which the callers treat as no field.
std::string memo_session_field_name(int window) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return "";
  // strnlen bounds the read, since a title that fills its array has no terminator.
  const std::string title(d->a.title, strnlen(d->a.title, sizeof d->a.title));
  const size_t arrow = title.find("->");
  if (arrow == std::string::npos) return "";
  std::string name = title.substr(arrow + 2);
  const size_t end = name.find_last_not_of(' ');
  name.resize(end == std::string::npos ? 0 : end + 1);
  return name;
}

// Only one form is searched, the image's own or else the one open on its table; details are left
// to form_family_has_field.
int form_has_field(int window, int image) {
  if (!valid_image(image)) return 0;
  const FormInstance* f = form_of_image(image);
  if (!f) f = form_for_table(st().images[size_t(image)].table_slot);
  return f && form_shows_field(*f, memo_session_field_name(window)) ? 1 : 0;
}

// A null form means the form of the image in table_window. The master and its details are all
// searched, whichever page they are on.
int form_family_has_field(int window, int table_window, const FormInstance* form) {
  if (!form) form = form_of_image(image_of_window(table_window));
  if (!form) return 0;
  const std::string name = memo_session_field_name(window);
  if (form_shows_field(*form, name)) return 1;
  for (const FormInstance& d : form->details)
    if (form_shows_field(d, name)) return 1;
  return 0;
}

// The form in form_window has the first say, then the form of the table's image. Only without
// either do all fields of the table count, since a form may place just some of them.
int memo_field_in_image(int memo_window, int table_window, int form_window) {
  const int image = image_of_window(table_window);
  if (!valid_image(image)) return 0;
  if (const FormInstance* f = form_of_image(image_of_window(form_window)))
    return form_family_has_field(memo_window, table_window, f);
  if (form_of_image(image)) return form_family_has_field(memo_window, table_window, nullptr);
  const storage::OpenTableEntry* e = storage::open_table_entry(st().images[size_t(image)].table_slot);
  const std::string name = memo_session_field_name(memo_window);
  if (!e || name.empty()) return 0;
  for (const storage::FieldDescriptor& f : e->fields)
    if (same_name(f.name, name)) return 1;
  return 0;
}

// Returns 1 when at least one image was removed, not how many. A removal that fails is passed over
// and the loop goes on to the next image.
int remove_images_of_table(int16_t table) {
  ImageServiceHooks& h = image_service_hooks();
  int removed = 0;
  // From the last: a removal moves the later images down.
  for (int i = st().image_count - 1; i >= 0; --i) {
    // The size is tested on each turn because remove_image may have shortened the list since the
    // loop began.
    if (size_t(i) >= st().images.size() || st().images[size_t(i)].table_slot != table) continue;
    if (!h.remove_image) {
      (void)sys::hook_unfilled("image_services.remove_image");
      return removed;
    }
    if (h.remove_image(i) == 0) removed = 1;
  }
  return removed;
}

std::string editor_session_file_name() {
  ImageServiceHooks& h = image_service_hooks();
  if (!h.editor_session_file_name) return sys::hook_unfilled("image_services.editor_session_file_name"), "";
  return h.editor_session_file_name();
}

}  // namespace views
