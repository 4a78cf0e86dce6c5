// views/image_helpers.h: the services the views share about images and
// their tables: the one rights check that every change through an image
// passes, the tables a view uses beside its own (lookup and detail tables,
// held with 'w' locks), the window and table lookups, and the view index.
// Family file names: views/image_desktop.h and views/family_names.h.
#pragma once
#include <cstdint>
#include <string_view>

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

// A table used beside an image, held with a 'w' lock: 0 with *table, or -1
// after message 611 with its name.
int open_view_table(std::string_view name, int16_t* table);
void release_view_table(int image, std::string_view name);
void release_view_locks();

// -1 for a negative index, else 0.
int set_view_index(int index);
// 1 when the current image may be viewed in an index order (else the message and 0).
int view_order_allowed();

}  // namespace views
