// views/typed_value.h: typed values typed by the user: the ACCEPT prompt of
// a script (one value at the cursor of the current window) and the typed
// fields of dialog boxes. Both share the type letters, the edit buffer, the
// checks and their messages; the prompt's edit loop is in
// views/typed_value_accept.cpp, the checks in views/typed_value_checks.cpp,
// the fields in views/typed_value_field.cpp.
//
// Type letters (ACCEPT's type text and a field's TYPE):
//   "A"n  text of at most n characters, 0 < n < 256 (n typed as a number, a
//         fraction cut off); "D" date (10); "S" short (6); "$" currency (23);
//         "N" number (23). Letters of either case; anything else is 161.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "views/picture.h"
#include "views/typed_value_state.h"
#include "vm/value_cell.h"

namespace views {

// Messages of typed values.
constexpr int kMsgBadTypeText = 161;
constexpr int kMsgNotInLookup = 217;
constexpr int kMsgBelowMin = 229;
constexpr int kMsgAboveMax = 230;
constexpr int kMsgDateLimit = 231;
constexpr int kMsgOutOfRange = 286;
constexpr int kMsgValueRequired = 288;
constexpr int kMsgNotShort = 479;
constexpr int kMsgNotDate = 657;
constexpr int kErrNotString = 8;
constexpr int kErrNotNumber = 6;
constexpr int kErrNoTable = 13;
constexpr int kErrNoWindow = 165;
constexpr int kInternalBadType = 1028;
constexpr int kInternalPictureOverflow = 1029;
constexpr int kInternalAcceptEndKey = 1030;
constexpr int kInternalLimitTooLong = 1092;

// ACCEPT's option bits (the byte after the statement, fixed by the compiler).
constexpr int kAcceptPicture = 1 << 0, kAcceptMin = 1 << 1, kAcceptMax = 1 << 2, kAcceptLookup = 1 << 3,
              kAcceptDefault = 1 << 4, kAcceptRequired = 1 << 5;

constexpr int kTypedTextLimit = 255;
constexpr int kTypedPictureBytes = 1000;  // a typed value's compiled PICTURE

// The typed values' messages go the UI layer's way (tests record them).
int typed_message(int n);
int typed_message1(int n, std::string_view a);
void typed_internal_error(int n);

// 0 with the value type and its default length; 1 after message 161.
int parse_type_letter(std::string_view text, int* type, int* length);

// A typed field's own edit buffer, copied into the field editor's
// (views/field_editor.h) and back around each edit. 287 bytes in the
// original layout.
struct EditTextBuffer {
  char text[kTypedTextLimit + 1] = {};  // NUL-ended
  int16_t width = 0;                     // visible width
  int16_t rows = 1;                      // rows the field wraps over
  int16_t length = 0;                    // text length
  int16_t cursor = 0;                    // cursor position, 0..length
  int16_t first_shown = 0;               // first character shown
};
void edit_buffer_set_text(EditTextBuffer* b, std::string_view text);
std::string edit_buffer_text(const EditTextBuffer& b);

// A typed value held by a prompt or a field: a MIN or MAX limit, a default,
// the result. A text points at `text` (the cell's conversion buffer).
struct TypedValue {
  bool present = false;
  vm::ValueCell cell{};
  std::string text;
};

// One ACCEPT: the statement's request while its prompt is open.
struct AcceptSpec {
  uint8_t flags = 0;         // bit 0 REQUIRED
  int16_t type = 1;          // value type
  int16_t length = 0;        // longest text
  int16_t lookup = -1;       // open-table slot of the lookup table; -1 none
  int16_t col = 0, row = 0;  // the window's cursor when the prompt started
  const uint8_t* picture = nullptr;  // compiled PICTURE or none
  TypedValue result;         // what Enter accepted (blank for an empty text)
  TypedValue min, max;
  std::string variable;      // the target's name (an array's for an element)
  bool element = false;      // the target is an array or dynarray element
  TypedValue index;          // and its index
};


// The statement (extension 13h): arguments on the value stack as the option
// bits say. 0, or 1 after a message.
int accept_statement(int options);
int accept_in_progress();
// The date style of a date field from the configured date format.
int date_format_style();

// Checks shared by the prompt and the fields.
int lookup_value_ok(int16_t slot, int type, std::string_view text);
int short_value_ok(int type, std::string_view text);
// 0 with the value in *out (blank for an empty text); 1 after a message.
int text_to_value(int type, std::string_view text, TypedValue* out);
void range_message(const TypedValue& min, const TypedValue& max);
// 0 when the value fits the type; 1 after its message.
int clause_value_ok(int type, const TypedValue& v);
int picture_text_matches(std::string_view text, const uint8_t* picture, int kind);
// The same, with the text completed by auto-fill when it matches.
int picture_complete_text(std::string* text, const uint8_t* picture, int kind);
bool value_types_compatible(int a, int b);
int picture_literal_prefix(std::string_view picture_text, std::string* out);
// The text a value shows in a typed value of the type (how 0 as the field
// shows it).
std::string typed_text_from_value(int type, const TypedValue& v);
// The check of a typed text when Enter leaves it: 0 accepted (the value in
// *result), 1 refused after its message.
int typed_value_check(int type, bool required, int16_t lookup, const TypedValue& min, const TypedValue& max,
                      std::string_view text, TypedValue* result);
// A value popped from the value stack as a TypedValue: 0, or 1 after a message.
int pop_typed_value(TypedValue* out);
// A text popped from the value stack: 0, or 1 after error 8.
int pop_typed_string(std::string* out);
// The lookup table by the name a script gives (".DB" when it has no
// extension), found open or opened: 0, or 1 after error 13 with the name.
int open_lookup_table(const std::string& name, int16_t* slot);
// A PICTURE compiled into at most 1,000 bytes: 0, or 1 after its compile
// error's message (or internal error 1029 when it does not fit).
int compile_typed_picture(std::string_view text, std::vector<uint8_t>* out);

}  // namespace views
