// modes/edit_mode_predicates.cpp: the small questions on modes, fields and
// records that the views and the other modes ask (modes/edit_mode.h), and
// the removal of every image of one table.
#include <algorithm>
#include <cctype>

#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace modes {

namespace {

// Form numbers above 100 mark a query image; 100 itself does not.
constexpr int kQueryFormNumber = 100;
constexpr int kFirstEditorMode = 143, kLastEditorMode = 145;
// The stored field types that hold a BLOB reference: memo, BLOB, formatted memo.
constexpr uint8_t kFormattedMemoType = 16;

views::ViewsState& vs() { return views::views_state(); }

// In form view the form in use names the table; else the current image.
int16_t current_table() {
  // Form view with no active form falls through to the current image, so the answer is -1 only
  // when there is no current image or that image has no table.
  if (vs().form_view_flag)
    if (const views::FormInstance* f = views::form_view_state().active_form) return f->table;
  const int i = vs().current_image_index;
  return i >= 0 && i < vs().image_count ? vs().images[size_t(i)].table_slot : int16_t(-1);
}

// current_field counts from 1, so 0 or a number past the last field answers null, as does a slot
// without an open table. *table_out is written on success only; callers must test the result
// before they use the entry.
const storage::FieldDescriptor* current_field(const storage::OpenTableEntry** table_out) {
  const storage::OpenTableEntry* e = storage::open_table_entry(current_table());
  if (!e || e->current_field < 1 || e->current_field > e->fields.size()) return nullptr;
  if (table_out) *table_out = e;
  return &e->fields[e->current_field - 1];
}

int mode_is_editing(int m) {
  return (m >= kEditMode && m <= kSortMode) || m == kPasswordMode || m == kIndexMode ? 1 : 0;
}

// The length test comes first because substr with a start beyond the end throws. The bare name
// ".db" passes. The uint8_t casts keep tolower defined for characters above 127.
bool ends_with_db(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && std::tolower(uint8_t(tail[1])) == 'd' && std::tolower(uint8_t(tail[2])) == 'b';
}

// Sizes are compared first because std::equal reads b for as many characters as a has.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

bool is_query_image(const views::ImageRecord& im) { return im.form_number > kQueryFormNumber; }

// The table a query image's temporary table was made for; -1 none.
int16_t query_linked_table(const views::ImageRecord& im) {
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  return e ? e->linked_table : int16_t(-1);
}

// Removes, from the last image down, every image the test picks.
template <typename Pick>
void remove_images_where(Pick pick) {
  // Counting down keeps the indices still to be tested below the one just removed, so a gap that
  // closes cannot make the loop skip an image.
  for (int i = vs().image_count - 1; i >= 0; --i)
    if (pick(vs().images[size_t(i)])) (void)remove_image(i);
}

}  // namespace

int in_edit_session() {
  int m = sys::system_state().startup.interface_mode;
  // An editor opened over a table mode counts as that mode: in 144 with last_table_mode 129 the
  // answer is 1, with a last mode outside the set it is 0.
  if (m >= kFirstEditorMode && m <= kLastEditorMode) m = sys::system_state().window_switch.last_table_mode;
  return mode_is_editing(m);
}

// Unlike in_edit_session this takes the mode as it stands, so the key loop stops once an editor
// mode 143-145 is set, although the session still counts as editing.
int edit_loop_continues() { return mode_is_editing(sys::system_state().startup.interface_mode); }

int in_data_entry_mode() { return sys::system_state().startup.interface_mode == kDataEntryMode ? 1 : 0; }

int current_field_is_blob() {
  const storage::FieldDescriptor* f = current_field(nullptr);
  if (!f) return 0;
  return f->type == uint8_t(storage::FieldTypeCode::Memo) || f->type == uint8_t(storage::FieldTypeCode::Blob) ||
                 f->type == kFormattedMemoType
             ? 1
             : 0;
}

// The newest copy of the field decides: the text in the editor, then the image's held record
// buffer, then the table's record. Without a current field the answer is 0, not blank.
int current_field_is_blank() {
  const storage::OpenTableEntry* e = nullptr;
  const storage::FieldDescriptor* f = current_field(&e);
  if (!f) return 0;
  const views::FieldEditorState& ed = views::field_editor();
  if (ed.editor_holds_field) {
    // The editor's text ends at its first zero byte: blank is empty.
    return ed.text[0] == 0 ? 1 : 0;
  }
  const int i = vs().current_image_index;
  if (i >= 0 && i < vs().image_count) {
    const views::ImageRecord& im = vs().images[size_t(i)];
    // The buffer counts only if it reaches the field's end: offset 20 and width 8 need 28 bytes. A
    // shorter one is passed over and the table's record is read instead.
    if (im.record_held && im.edit_buffer.size() >= size_t(f->offset) + f->width)
      return is_zero_filled(im.edit_buffer.data() + f->offset, f->width);
  }
  const uint8_t* record = storage::refresh_record_pointer(current_table());
  return record ? is_zero_filled(record + f->offset, f->width) : 0;
}

// Key fields are the leading ones, so comparing with the header's count is enough: with a count of
// 2, fields 1 and 2 are keys and 3 is not; with 0 none is.
int current_field_is_key() {
  const storage::OpenTableEntry* e = nullptr;
  if (!current_field(&e)) return 0;
  return e->current_field <= storage::hdr_u16(e->header.data(), storage::kHdrKeyFields) ? 1 : 0;
}

// The test moves the table to record n and does not move it back, so a caller that needs its old
// position must restore it. Records count from 1.
int table_record_is_blank(int table, int32_t n) {
  if (table < 0) {
    views::view_internal_error(kInternalBlankTable);
    return 0;
  }
  if (n < 1 || uint32_t(n) > storage::table_record_count(int16_t(table))) {
    views::view_internal_error(kInternalBlankRecord);
    return 0;
  }
  // A record that cannot be reached answers 0, the same as one that holds data; a 1 therefore
  // means the bytes were really read.
  if (storage::goto_record_number(int16_t(table), n) != 0) return 0;
  const uint8_t* record = storage::refresh_record_pointer(int16_t(table));
  return record ? is_zero_filled(record, storage::table_record_size(int16_t(table))) : 0;
}

// An n of 0 or less gives an empty range and so the answer 1; the max keeps a negative n from
// putting the end before the start.
int is_zero_filled(const uint8_t* buffer, int n) {
  return std::all_of(buffer, buffer + std::max(n, 0), [](uint8_t b) { return b == 0; }) ? 1 : 0;
}

// The search starts from the master of the active form, so it works from the master and from its
// details alike. A detail with link_count 0 is not counted.
int is_form_detail_table(int table) {
  if (!vs().form_view_flag) return 0;
  views::FormInstance* master = views::master_form_of(views::form_view_state().active_form);
  if (!master) return 0;
  for (const views::FormInstance& d : master->details)
    if (d.table == table && d.link_count > 0) return 1;
  return 0;
}

int first_image_of_table(int table) {
  for (int i = 0; i < vs().image_count; ++i)
    if (vs().images[size_t(i)].table_slot == table) return i;
  return -1;
}

int has_db_extension(std::string_view name) { return ends_with_db(name) ? 1 : 0; }

int table_has_db_extension(int table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(int16_t(table));
  return e && ends_with_db(e->name) ? 1 : 0;
}

int name_is_query_image(std::string_view name) { return storage::is_query_image_name(name); }

// The slot test comes first, so an image without a table is not picked even when table is -1.
void clear_images_of_table(int table) {
  remove_images_where([table](const views::ImageRecord& im) {
    return im.table_slot >= 0 && (im.table_slot == table || (is_query_image(im) && query_linked_table(im) == table));
  });
}

// name is a view that is compared again for each image between removals, so its characters must
// stay valid until the last image has been tested. A query image goes when either its own table or
// its linked table has the name.
void clear_images_of_table_name(std::string_view name) {
  remove_images_where([name](const views::ImageRecord& im) {
    if (im.table_slot < 0) return false;
    const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
    if (e && same_name(e->name, name)) return true;
    if (!is_query_image(im)) return false;
    const storage::OpenTableEntry* linked = storage::open_table_entry(query_linked_table(im));
    return linked && same_name(linked->name, name);
  });
}

}  // namespace modes
