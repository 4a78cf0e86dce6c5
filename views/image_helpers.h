// views/image_helpers.h: the services the views share about images and
// their tables: the one rights check that every change through an image
// passes, the tables a view uses beside its own (lookup and detail tables,
// held with 'w' locks), the window and table lookups, and the view index.
// Family file names: views/image_desktop.h and views/family_names.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "system/hooks.h"

namespace views {

// check_image_change kinds; + kChangeQuiet asks without messages (and,
// under a WAIT, without trigger codes: the caller reports the refusal).
constexpr int kChangeModify = 1, kChangeInsert = 2, kChangeDelete = 3, kChangeFormModify = 4;
constexpr int kChangeQuiet = 10;

// Messages of the rights check (their texts are in the resource file).
constexpr int kMsgRecordNumberColumn = 418, kMsgReadOnlyTable = 593, kMsgNoRightsToChange = 283,
              kMsgNoRightsToModify = 284, kMsgKeyFieldWhileRunning = 595, kMsgKeyField = 677,
              kMsgCannotOpen = 611;
constexpr const char* kTextDisplayOnlyModify = "Can't modify a field while in a displayonly form";
constexpr const char* kTextDisplayOnlyInsert = "Can't insert a record while in a displayonly form";
constexpr const char* kTextDisplayOnlyDelete = "Can't delete a record while in a displayonly form";
constexpr const char* kTextImageRightsInsert = "Insufficient imagerights to insert a record";
constexpr const char* kTextImageRightsDelete = "Insufficient imagerights to delete a record";
constexpr const char* kTextImageRightsModify = "Insufficient imagerights to modify field";
constexpr const char* kTextNoSecondaryOrder = "Invalid context for viewing in secondary index order";
constexpr int kInternalViewIndexInMultiForm = 5566;

// 0 allowed; otherwise refused: 1, 2 or the message number shown. image -1
// is the current image with its table's current field; otherwise the low
// byte is the image and a high byte, when not 0, the field.
int check_image_change(int image, int kind);
// The same tests for one field, for lookup help: 0 or the refusal (shown).
int field_change_allowed(int16_t table, int image);
// The same tests for a field an editor request names (its table, image and
// field from 1), without the record-number column's: 0, or the refusal
// (shown, or under a WAIT its trigger codes pushed; 2 for a key field of an
// image with rights 1).
int request_field_change_allowed(int16_t table, int image, int field);
int image_changes_allowed();  // 1 unless the current image's rights are 2
// Under a WAIT: IMAGERIGHTS, then 388 for kind 4, else 390 (flag set) or 368.
void push_image_rights_actions(int kind, int flag);

// The current image's window (its form's in form view); -1 none.
int current_image_window();
// 100 when no image has the window, 1 when its form has detail forms, else 0.
int image_has_details(int window);
// 1 when a desktop image shows the table.
int table_in_use_by_image(int16_t table);
int is_editor_mode();

// The form instance of the current image whose table is table: its master
// first, then its details; null when none shows it.
struct FormInstance;
FormInstance* form_for_table(int16_t table);
// The field name a memo editor window's title names after "->"; "" when
// the window is no such window.
std::string memo_session_field_name(int window);
// 1 when the memo window's field is one of the fields of the image's form
// (the image's own form, or the current image's form of its table).
int form_has_field(int window, int image);
// The same over a master form and its detail forms; form null takes the
// form of the image showing table_window.
int form_family_has_field(int window, int table_window, const FormInstance* form);
// The kernel's question about memo windows: whether the memo window's
// field belongs to the image of table_window (its form and the form's
// details when it shows one, else its table). 1 or 0.
int memo_field_in_image(int memo_window, int table_window, int form_window);
// Removes every desktop image of the table: 1 when one was removed.
int remove_images_of_table(int16_t table);
// The file name of the current editor session; "" when there is none.
std::string editor_session_file_name();

// Leaving the current field.
constexpr int kMsgRequiredField = 103;
// length bytes of the current record from offset: 1 when taken from the
// image's copy of the record under edit, 0 from the table's current record
// (zeros for a range outside the record).
int field_bytes(int image, int offset, int length, uint8_t* buffer);
// The field editor's text checked against its picture (the end of input,
// then the whole text, completed): 0 with the text in *text, else 1 after
// the matcher's message or 220.
int edit_text_checked(std::string* text);
// Before the current field is left: 1 refused (shown), else 0. With
// apply_field_default an empty field whose check has a default takes it.
int validate_current_field_entry();
int apply_field_default();
// Edit's DO-IT! runs: record updates keep the primary index in step again.
void set_edit_commit_flag(bool on);

// What the helpers ask of the subsystems above the views; filled by app/
// (the routines still to come are seams there, app::kImageServiceSeams).
struct ImageServiceHooks {
  // Removes desktop image i (the later ones move down): 0 removed.
  int (*remove_image)(int image) = nullptr;
  // The current editor session's file name; "" none.
  std::string (*editor_session_file_name)() = nullptr;
  // A query form's check mark kind of a field (from 1) of the record the
  // table's cursor is on: 0-4, or 10-14 the same marks.
  int (*query_check_kind)(int image, int field) = nullptr;
  // The lighter refresh of a shared image (the modes' image refresh):
  // headers read again, the record lowered to the count, the stamps kept;
  // 1 refreshed, else 0.
  int (*resync_image_with_table)(int image) = nullptr;
};
ImageServiceHooks& image_service_hooks();
sys::HookList image_service_hook_list();
// A shared image brought up to date with its table through the hook above:
// 1 refreshed, else 0.
int resync_shared_image(int image);

// The view-lock state of a table whose desktop image took the table's lock
// when it was added. That lock lasts as long as the image (removing the
// image gives it up): letting the view locks go, as DO-IT! and Cancel do,
// leaves it, so another user cannot take the table away while it is shown.
constexpr uint8_t kViewLockOfImage = 3;

// The internal errors of one caller of `follow_shared_table`: the slot lock
// refused on a keyed table, the same on a table without key, and the move of
// the image's lock window failing.
struct SharedFollowErrors {
  int keyed_lock = 0;
  int lock = 0;
  int lock_window = 0;
};
// The table of shared image i put on the image's current record, so another
// user's changes are seen: a keyed table under its slot lock, brought in line
// first (`resync_shared_image`, the record lowered to the count); a table
// without key through the image, its lock window following when the record
// moved out of it. 0, or -1 after the caller's internal error.
int follow_shared_table(int image, const SharedFollowErrors& errors);

// A table used beside an image, held with a 'w' lock: 0 with *table, or -1
// after message 611 with its name. A table its image holds already keeps
// that lock alone.
int open_view_table(std::string_view name, int16_t* table);
void release_view_table(int image, std::string_view name);
void release_view_locks();

// -1 for a negative index, else 0.
int set_view_index(int index);
// 1 when the current image may be viewed in an index order (else the message and 0).
int view_order_allowed();

}  // namespace views
