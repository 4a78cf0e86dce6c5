// views/validity.h: the validity checks of the fields of an open table
// (lowest, highest and default value, picture, required, lookup table with
// its auto options): kept with the open table while it is edited, defined
// and removed by the ValCheck commands, and the lookup-table services the
// field entry uses. Stored in the table's .VAL file: views/val_file.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/table_header.h"
#include "system/hooks.h"

namespace views {

// Check kinds of the dialogs (never renumber: the define dialog and
// field_check_value_text pass them).
enum CheckKind : int {
  kCheckDefault = 0, kCheckLow = 1, kCheckHigh = 2, kCheckLookup = 3, kCheckPicture = 4,
  kCheckRequired = 5, kCheckNotRequired = 6, kCheckAutoFill = 7, kCheckAutoPicture = 8, kCheckAutoLookup = 9,
};
// Auto flags (stored in the .VAL: never renumber).
constexpr uint8_t kAutoPicture = 1;
constexpr uint8_t kAutoFill = 2;
constexpr uint8_t kAutoLookup = 4;
constexpr size_t kLookupNameLimit = 79;     // the 80-byte name with its NUL
constexpr size_t kPictureWorkArea = 2000;

// Messages and internal errors.
constexpr int kMsgNoCurrentField = 110;
constexpr int kMsgCheckValueRequired = 123;
constexpr int kMsgLookupFirstFieldType = 213;
constexpr int kMsgLookupItself = 214;
constexpr int kMsgLookupOneKey = 215;
constexpr int kMsgLookupFieldsDiffer = 216;
constexpr int kMsgCannotOpenLookup = 611;
constexpr int kMsgCannotBeDoneHere = 458;
constexpr int kMsgEnterPicture = 597;
constexpr int kInternalBadCheckKind = 5432;
constexpr int kInternalBadTextKind = 5433;

// The checks of one field.
struct FieldCheck {
  std::string lookup_name;        // the lookup table; empty none
  int16_t lookup_table = -1;      // its open-table index while the checks exist; -1 not open
  std::vector<uint8_t> low, high, default_value;  // stored values of the field's width; empty none.
                                  // A zero date means "today".
  std::vector<uint8_t> picture;   // compiled (views/picture.h); empty none
  uint8_t required = 0;           // 1 required
  uint8_t lookup_kind = 0;        // bit 0 fill all corresponding fields, bit 1 lookup help
  uint8_t auto_flags = 0;         // kAutoPicture, kAutoFill, kAutoLookup
};

// The checks of one open table. The table's slot may be reused by another
// table once this one is closed: the name tells them apart.
struct TableChecks {
  bool allocated = false;
  std::string table_name;         // the open table's full name when allocated
  std::vector<FieldCheck> fields; // one per field
  bool file_not_taken = false;    // the .VAL could not be read or was obsolete: a session
                                  // that ends without checks leaves it where it is
};

// What the checks ask of the desktop and the modes. Filled by app/.
struct ValidityHooks {
  // Lets the user pick a field of an image: 1 picked (table and 1-based field
  // out), 0 Esc, -1 the menu key. attempt counts the asks of one command
  // from 0 (a field refused is asked for again).
  int (*pick_field)(int attempt, int16_t* table, int* field);
  // A menu: the choice code, 0 for Esc, -1 for the menu key.
  int (*ask_menu)(int menu, int default_choice);
  // A value prompt with its current answer: 1 with the answer, 0 for Esc.
  int (*ask_text)(const char* label, const char* hint, std::string* answer);
  // The lookup table's prompt with its pick list of tables, started on the
  // current answer: 1 with the name typed or picked, 0 for Esc.
  int (*ask_table)(std::string* answer);
  // Redraws the current view after a check was recorded.
  void (*redraw_current_view)();
  // The image's CoEdit record buffer (null when the image edits in place).
  uint8_t* (*coedit_record)(int image);
  // An undo entry of the table's current record ('c' before, 'C' after a change).
  void (*log_undo)(int16_t table, char action, const uint8_t* record);
  // A changed master key carried into the linked detail tables.
  void (*cascade_master_key)(int image, const uint8_t* old_record, const uint8_t* new_record);
  // The lookup help's nested session on an image of the lookup table: 1 when
  // the user took a record (F2; the lookup table is on it), 0 for Esc.
  int (*run_lookup_session)(int16_t lookup);
  // The image's current field may be changed (the field-rights check); 1 yes.
  int (*field_modifiable)(int image);
  // Field entry's check of a value for field (1-based) of t: 0 accepted.
  int (*check_field_validity)(int16_t t, int field, const uint8_t* value);
};

struct ValidityState {
  std::vector<TableChecks> tables;  // by open-table index; grown as tables get checks
  ValidityHooks hooks{};
};
ValidityState& validity_state();
ValidityHooks& validity_hooks();
// The hooks, for the wiring test.
sys::HookList validity_hook_list();

// The table's checks; null when it has none allocated.
std::vector<FieldCheck>* field_checks(int16_t t);
// Allocates the zeroed array (kept when it exists); null for a table not open.
std::vector<FieldCheck>* alloc_field_checks(int16_t t);
// Frees one field's checks (field 1-based): 1 when anything was set.
int free_field_check(int16_t t, int field);
// Frees every check and the array; the lookup tables opened for them are closed.
void free_field_checks(int16_t t);
bool field_check_is_empty(const FieldCheck& c);

inline bool field_has_lookup(const FieldCheck& c) { return !c.lookup_name.empty(); }
inline bool lookup_kind_current_only(const FieldCheck& c) { return c.lookup_kind == 0; }
inline bool lookup_kind_fill_all(const FieldCheck& c) { return c.lookup_kind == 1; }
inline bool lookup_kind_current_help(const FieldCheck& c) { return c.lookup_kind == 2; }
inline bool lookup_kind_fill_all_help(const FieldCheck& c) { return c.lookup_kind == 3; }
inline bool field_check_auto_fill(const FieldCheck& c) { return (c.auto_flags & kAutoFill) != 0; }
inline bool field_check_odd_flag(const FieldCheck& c) { return (c.auto_flags & kAutoPicture) != 0; }
inline bool field_check_auto_lookup(const FieldCheck& c) { return (c.auto_flags & kAutoLookup) != 0; }

// The text in the stored form of the field (its width): false when it does
// not convert. "today" in a date field is the zero value.
bool validity_stored_from_text(const storage::FieldDescriptor& f, std::string_view text, std::vector<uint8_t>* out);

// Whether a value prompt (kinds 0-2) accepts the answer for field (1-based)
// of t: 0, or refused after message 123 (empty) or the text "Please provide
// a value of the correct type" or "Number is out of range" was shown.
int value_check_answer(int16_t t, int field, std::string_view text);
// Stores an answer of a kind for the current field of t: 0, or a picture's
// compile error (nothing recorded), or -1 (internal error 5432).
int record_field_check(int16_t t, std::string_view text, int kind);
// The current setting of a kind as the dialog shows it: 1 with out filled,
// 0 when the field has no such setting (internal error 5433 for a bad kind).
int field_check_value_text(int16_t t, int field, std::string* out, int kind);

// The lookup table's name checked for field of t (both 1-based field): 0,
// or the message shown (87, 402, 296, 377, 297, 214, 213).
int valcheck_lookup_table(int16_t t, int field, std::string_view name, std::string* full_name);
// Whether all corresponding fields may be filled from the lookup table: 0,
// or message 215 (more than one key field) or 216 (a field of the same name
// of an incompatible type), shown.
int lookup_fill_all_allowed(int16_t t, int16_t lookup);
int lookup_types_compatible(uint8_t a, uint8_t b);
int lookup_structure_compatible(int16_t t, int16_t lookup);

// Every choice code the ValCheck dialogs act on, with the menu that carries it.
struct ValCheckChoice {
  int code;
  int menu;
};
const std::vector<ValCheckChoice>& valcheck_menu_choices();

// The Define dialog: field pick, the ValCheck menu, prompts and recording.
void valcheck_define();
// One choice of the ValCheck menu for field of t: 0 recorded, 1 back to the
// menu (Esc or refused), -1 leave.
int valcheck_run_choice(int16_t t, int field, int choice);
void valcheck_clear_field();
// Removes one field's checks: 1 removed, 0 none there (the notice shown).
int valcheck_clear_field_of(int16_t t, int field);
void valcheck_clear_all(int16_t t);

// 1 when the current field of t has no lookup table or the value (the
// field's stored form) is in the lookup table's first field; 0 when it is
// not there, and 0 after message 611 when the lookup table cannot be found.
int check_lookup_value(int16_t t, const uint8_t* value);
// Fills the image's record from the lookup table's current record: 0, or
// -1 ("... lookup table not found").
int lookup_fill_fields(int image);
// The lookup help for the current field of t on the current image: 1 when
// a value was taken from the lookup table, 0 otherwise.
int lookup_help(int16_t t);
// The fields of the same name copied from the lookup record into record
// (memo and BLOB values of the same type and width get their own copy in t's
// .MB); the lookup table's first field goes to field (1-based). The last field
// filled (1-based) is answered; 0 when none.
int lookup_fill_record(int16_t t, int field, int16_t lookup, const uint8_t* lookup_record, uint8_t* record);
// Positions the lookup table on the first record whose first field equals
// value: 0 found, 1 not.
int find_record_by_first_field(int16_t lookup, const uint8_t* value, uint8_t type, uint8_t width);


}  // namespace views
