// views/field_edit_start.h: the start of every field edit from a key in a
// table view or a form: the refusals (rights, a blank master, memo and BLOB
// fields, a table edited through a linked form), the deferral of the first
// typed key behind the record's triggers, and the editor's set-up. The
// editor itself: views/field_editor.h.
#pragma once
#include <cstdint>

namespace views {

constexpr const char* kTextCantEditField = "Can't edit this field";
constexpr const char* kTextBlankMaster = "Detail table can't be edited when corrresponding master record is blank";
constexpr const char* kTextValueBeyondDisplay = "Field value extends beyond display; press Alt-F5 or Ctrl-F to view it";
constexpr const char* kTextMemoNeedsFieldView = "Press Alt-F5 or Ctrl-F if you want to edit a memo or blob field";
constexpr const char* kTextEditedThroughLink = "Table being edited using a linked form; make changes using that form";
constexpr int kInternalEditActionCode = 11555;

// Starts or refuses editing the current field with key: the key that ended
// the edit (the mode loop handles it next), 0 when none is left over.
int edit_field_key(int key);
// The editor set up on the current field of image (its text, width and
// place, the picture that governs typing, context 12 in form view and 11 in
// a table view, the image fields' commit routine): false when the field
// has no place to be edited in.
bool set_up_field_editor(int image);
// Width of the entry area for a field type: D 11, S 6, $ and N 23, else
// the current field's width; 255 for a query image.
int field_entry_width(int type);
// The editor's attribute: the image's field highlight, else its record
// highlight (not for a form without a multi-record region), else attribute.
void set_field_editor_attribute(int image, uint8_t attribute);
// 1 when the current field's value is shown cut (its column or place has
// no room for it): it is not edited in place, only in a field view.
int image_field_mode_active();
// Whether a field view may start: 1, or 0 after message 602.
int field_view_allowed(int forced);

}  // namespace views
