// modes/field_entry.h: a field of an editing mode (Edit, CoEdit, DataEntry,
// Create, Restructure) from the key that opens it to the stored value: the
// decision whether a key must first pass through the field, the start of the
// in-place editor (views/field_editor.h) on it, the commit the editor calls
// when the field is left (type checks, stored form, validity checks, the
// logged store) and the validity checks themselves (views/validity.h holds
// the checks' definitions).
#pragma once
#include <cstdint>
#include <string_view>

namespace modes {

// Results of edit_commit_field and check_field_validity (callers test them:
// never renumber).
constexpr int kFieldAccepted = 0;
constexpr int kFieldRefused = 100;  // the editor keeps the field

// Messages.
constexpr int kMsgValueRequired = 103;
constexpr int kMsgNotValidLookup = 217;
constexpr int kMsgBelowLow = 229;
constexpr int kMsgAboveHigh = 230;
constexpr int kMsgOutsideRange = 286;
constexpr int kMsgNotValidLookupInScript = 678;
constexpr const char* kTextNumberOutOfRange = "Number is out of range";
// Internal errors.
constexpr int kInternalCommitResult = 5503;
constexpr int kInternalNoCommitField = 5504;

// Action codes of a WAIT's action stack that field entry pushes or answers.
constexpr int kActFieldCheckStart = 378;   // a field check requested: start the field without a key
constexpr int kActBackIntoField = 394;     // go back into the field
constexpr int kActRequiredMessage = 351;   // "A value must be provided in this field; press F1 for help"
constexpr int kActTouchRecord = 510;       // the TOUCHRECORD event
constexpr int kActRequiredValue = 516;     // the REQUIREDVALUE event
constexpr int kActValCheck = 517;          // the VALCHECK event

// 1 when code must first pass through the current field of image (a blank
// field with a default or a required check is dealt with before the cursor
// leaves it), else 0.
int edit_key_starts_field(int code, int image);
// Runs the field editor on the current field of image, opened by code: the
// key the editor ended with (0 for the codes 378 and 394, which start it
// without a key).
int edit_start_field(int code, int image);
// The commit routine the editor calls when the field is left (key: the key
// that leaves it): 0 left, 1 the editor keeps the field.
int edit_commit_callback(int key);
// The editor's text checked, converted and stored in the current field:
// kFieldAccepted or kFieldRefused.
int edit_commit_field();

// The validity checks of the current field of table for value (the field's
// stored form, its width; a blank value is all zero): kFieldAccepted (a
// default may have been copied into value) or kFieldRefused (shown).
int check_field_validity(int16_t table, uint8_t* value);
// The same for field (1-based) of table.
int check_field_validity_of(int16_t table, int field, uint8_t* value);
// Under a procedure WAIT: the actions that carry the current field's checks
// to the script pushed on the action stack.
void push_field_check_actions();

// 1 when field (1-based) of table is required and the current image does
// not waive checks.
int memo_field_required(int16_t table, int field);
// The current field of table: 1 it has a default, 2 it is required (and
// not waived), 0 neither.
int field_default_or_required(int16_t table);
// 1 when text is empty or matches the standard picture 6 (respectively 3)
// whole.
int matches_standard_picture(std::string_view text);
int matches_short_number_picture(std::string_view text);

}  // namespace modes
