// vm/desktop_seam.h: what the value layer asks of the desktop: images,
// their fields and records, the focus window and the script request record.
// The views and modes fill VmDesktopOps in once they exist; until then every
// entry may be null, which reads as an empty desktop. The field reference
// forms 10 to 21 are listed atop vm/field_refs.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// Where a field reference landed.
struct FieldTarget {
  int16_t image = -1;
  int16_t table = -1;
  int32_t record = 0;
  int16_t field = 0;
  bool query_image = false;
};

struct VmDesktopOps {
  int (*image_count)();                      // images on the desktop
  int (*current_image)(bool* query_form);    // the current image, -1 none
  bool (*field_view_active)();
  int (*focus_window)();                     // -1 none
  bool (*current_field_name)(std::string* out);
  // Expands a table name to its full path in place; false when it does not exist.
  bool (*table_exists)(std::string* name);
  int (*desktop_items_open)();
  // Resolves the image (current, or of a table: n-th, query image) and the
  // record; 0, or a message number (159 no image of the table).
  int (*resolve_image)(int form, const std::string& table, int n, FieldTarget* out);
  // The field number of a field name in the target's table, -1 when none.
  int (*field_number)(const FieldTarget& at, std::string_view field);
  // The field's value: its type code and native bytes; false when none is shown.
  bool (*read_field)(const FieldTarget& at, uint16_t* type, void* raw);
  // Whether the target's image shows a record at all.
  bool (*image_shows_record)(const FieldTarget& at);
  // The editor's memo target in an editor mode; false when it edits no memo.
  bool (*editor_memo_target)(FieldTarget* out);
  uint8_t (*mode_under_editor)();
  // The image's current record (0 none) and its record count, for SCAN.
  void (*image_position)(int image, int32_t* record, int32_t* count);
  // The prompt's pick list: whether it has the focus, and a text's 1-based
  // item number in it (0 when absent).
  bool (*picklist_has_focus)();
  int (*picklist_find_item)(const std::string& text);
  // The current dialog control's texts for a trap procedure: its check-box
  // item, the value a change or move leads to, and its tag; empty texts
  // when no dialog is open.
  void (*trap_texts)(bool is_action, int code, std::string* item, std::string* value, std::string* tag);
  // The UI engine is told that code runs now (is_action, 0).
  void (*ui_level_hand_over)(int a, int b);
  // An UNTIL key ends a WAIT: the field being left takes its default (false
  // when it cannot be left); then the WAIT's scope, canvas and prompt lines
  // are put back.
  bool (*apply_field_default)();
  void (*until_wait_ended)();
  // Writes text at a column and row of the focus window; null: the window
  // kernel's focus write.
  void (*focus_write)(int col, int row, uint8_t attr, std::string_view text);
};
void vm_set_desktop_ops(const VmDesktopOps* ops);

// The script request record the desktop performs after a statement answers 1.
struct ScriptRequest {
  uint8_t kind = 0;   // 1 key, 4 internal action, 5 internal command, 8 mode change
  int16_t code = 0;
  int16_t image = -1;
  int32_t record = 0;
  int16_t field = 0;
};

}  // namespace vm

namespace vm {

// Checks: 0 good, 1 after the message named.
int check_table_exists(std::string* name);  // 13
int check_images_present();                 // 14
int require_image_on_desktop();             // 18
int check_current_image(int* n);            // 14, also for a query form
int check_not_field_view();                 // 535
int current_window_or_error(int* w);        // 165
int push_current_field_name();              // 15 when there is no current field
// Statement 82h: 1 when the desktop must first close its extra items.
int request_internal_command_32();
// The script request becomes kind and code, nothing else; answers 1 (the
// desktop must act first).
int desktop_request(uint8_t kind, int16_t code);

// Field references, forms 10 to 21: 0 with the target, 1 after a message.
int resolve_field_reference(int form, FieldTarget* out);
// Pushes the field's value; 0, or 1 after a message.
int push_field_value(int form);
// Fills the script request for the desktop to store into the field: 1, or 0
// after a message.
int store_field_request(int form);

}  // namespace vm
