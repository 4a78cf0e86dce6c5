// views/typed_value_field.h: the typed-value field of a dialog box (control
// type 9): its edit block, built by the dialog statement, set up by the
// dialog's code pieces (type, PICTURE, MIN, MAX, lookup table), loaded from
// and stored into its bound variable, painted in the dialog window, edited
// and checked when left. The dialog manager names a block by the 32-bit
// handle its control keeps (typed_field_new).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "views/typed_value.h"

namespace views {

// TypedFieldBlock::flags.
constexpr uint8_t kFieldRequired = 1 << 0;
constexpr uint8_t kFieldHidden = 1 << 1;
constexpr uint8_t kFieldCheckWhenLeft = 1 << 2;  // bits 2 and 3 hold 1: checked when the field is left
constexpr uint8_t kFieldCheckModeMask = 3 << 2;
constexpr uint8_t kFieldStore = 1 << 4;          // the value is to be stored into the variable

constexpr int kTypedFieldHeadSize = 392;     // the block's fixed head in the original layout
constexpr int kTypedFieldPromptLength = 175; // a field of the system prompts
constexpr int kTypedFieldWorkArea = 1416;    // the dialog statement's work area for one block
constexpr int kTypedLimitTextBytes = 256;    // a text MIN or MAX
constexpr int kMinFieldWidth = 3;

// Code pieces of a field, in the order the dialog runs them.
enum TypedFieldPiece : int { kPieceType = 0, kPiecePicture = 1, kPieceMin = 2, kPieceMax = 3, kPieceLookup = 4 };
constexpr int kTypedFieldPieces = 5;

// Colour entries of the dialog window a field paints with.
constexpr int kFieldColourNormal = 25, kFieldColourAtEnd = 26, kFieldColourMark = 27;
constexpr uint8_t kLeftMark = 17, kRightMark = 16, kHiddenChar = 15;

struct TypedFieldBlock {
  uint8_t flags = 0;
  EditTextBuffer buffer;         // the field's own edit buffer
  int16_t type = vm::kTypeText;  // value type
  int16_t row = 0, col = 0;      // in the dialog window's interior
  int16_t width = kMinFieldWidth;
  int16_t length = kTypedFieldPromptLength;  // longest text
  int16_t lookup = -1;           // open-table slot of the lookup table; -1 none
  TypedValue result;             // the field's current value
  TypedValue min, max;
  uint8_t bound_kind = 0;        // the kind of variable bound (as a dialog control's binding)
  int16_t binding[2] = {};       // the binding words
  int16_t extra_binding = 0;
  std::string variable;          // the bound variable's name
  std::string tag;
  std::vector<uint8_t> picture;  // compiled PICTURE; empty: none
  std::string prefix;            // the PICTURE's literal prefix
  TypedValue variable_value;     // a copy of the variable's value at building
  std::vector<uint8_t> pieces[kTypedFieldPieces];  // compiled code; empty: absent
  std::string table_name;        // of the lookup table
};

// Blocks by handle (0 none); part of the typed values' state.
uint32_t typed_field_new();
TypedFieldBlock* typed_field_block(uint32_t handle);
void typed_field_free(uint32_t handle);

void init_typed_field_block(TypedFieldBlock* b, int col, int row, int width, bool hidden);
int typed_field_block_size();

// The setup sequence's codes: each pops its argument from the value stack;
// 0, or 1 after a message (the field keeps what it had).
int typed_field_set_type(TypedFieldBlock* b);
int typed_field_set_picture(TypedFieldBlock* b);
int typed_field_set_min(TypedFieldBlock* b);
int typed_field_set_max(TypedFieldBlock* b);
int typed_field_set_lookup(TypedFieldBlock* b);
// Runs a code piece as a snippet: 0 when it ran, 1 when absent or failed.
int typed_field_run_piece(TypedFieldBlock* b, int piece);

// The text a field of the type shows for a value: texts copied (matched
// against the picture when one is given, which may complete them), others
// by their type; no value at all gives "0" for numbers and currency's zero;
// how 1 with no value, or 2 with a text source, gives an empty text.
std::string typed_field_text_from_value(int type, const TypedValue& v, int how, const uint8_t* picture);

// The value from the bound variable (stored back when the variable has none).
void typed_field_load(TypedFieldBlock* b);
// The value into the bound variable: 0, or 1 after a message.
int typed_field_store(TypedFieldBlock* b);

void typed_field_paint_text(const TypedFieldBlock& b, int first, int how);
void typed_field_paint(TypedFieldBlock* b, int how, bool place_cursor);

// Edits with key first: state 0 plain, 2 the value was just shown (the first
// character typed replaces it); flag false handles the one key and answers
// -1, true edits until a key ends the edit. The ending key.
int typed_field_edit(TypedFieldBlock* b, int key, int state, bool flag);
// The field is left: 0 accepted (the value in result), 1 the user stays.
int typed_field_check(TypedFieldBlock* b);
// 0 for the keys the dialog handles instead of the field.
int typed_field_keeps_key(int key);

std::string field_edit_text(const TypedFieldBlock& b);
void typed_field_set_text(TypedFieldBlock* b, std::string_view text);
inline int typed_field_row(const TypedFieldBlock& b) { return b.row; }
inline int typed_field_col(const TypedFieldBlock& b) { return b.col; }
inline int typed_field_width(const TypedFieldBlock& b) { return b.width; }
inline const std::string& typed_field_name(const TypedFieldBlock& b) { return b.variable; }
inline const std::string& typed_field_tag(const TypedFieldBlock& b) { return b.tag; }

}  // namespace views
