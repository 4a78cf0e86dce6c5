// compiler/dialog_def.h: the dialog definition statement (its header, the
// statements it holds and one instruction per control) and the parsers of
// positions, control targets and list options that other statements share.
// The code written: atop compiler/dialog_def.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "compiler/compile.h"
#include "compiler/forms_parse.h"

namespace compiler {

constexpr int kErrPositionMissing = 155;        // "@" expected
constexpr int kErrButtonKinds = 260;            // both button kinds given
constexpr int kErrInternalListHeight = 1095;    // a list height that is no short literal
constexpr int kMaxDialogControls = 255;         // the control number is one byte

// The two areas a definition gathers its controls in before they follow the
// main code: per-control instructions, and the tags.
constexpr size_t kDialogControlRoom = 20000;
constexpr size_t kDialogTagRoom = 10000;
constexpr size_t kDialogMemoryRoom = 500;       // either area, in an in-memory compile

// Dialog control kinds (the run time's control type minus one), in the
// order of their words r146..r155, r136.
enum DialogKind : int {
  kDialogPickList = 0,      // 0 to 2: pick lists bound to a variable name
  kDialogPickListFrom = 3,  // 3, 4: pick lists built from an expression
  kDialogButton = 5,
  kDialogRadio = 6,         // radio buttons: a list of item texts
  kDialogCheckBoxes = 7,    // label, r119 variable pairs
  kDialogTypedField = 8,    // a typed-value field with list options
  kDialogSlider = 9,
  kDialogLabel = 10,
};

// The operands of a position at the "@" (compile error 155 without it): row
// and column; with_height r48 E (kinds 6 and 7: the short 0 when absent,
// else compile error 58); with_width r126 E (required). Returns the list
// index of the height operand, -1 when there is none.
int parse_position(CompileState& cs, OperandList& list, bool with_height, bool with_width, int kind);
// [r157 E] r119 V: the tag (an empty text when absent) comes back in *tag,
// the target is appended to the list.
void parse_control_target(CompileState& cs, OperandList& list, int32_t* tag);

// The options of a list control: kind 8 in a dialog (with a position, four
// option slots, the operands wrapped as code), kind 0 for the list statement
// (no position, five slots). The next token is read first.
struct ListOptions {
  uint16_t bits = 0;         // bit j for the j-th option word given
  size_t wrap_first = 0;     // with a position: the operands kept as code
  size_t wrap_count = 0;
};
void parse_list_options(CompileState& cs, OperandList& list, int kind, ListOptions* out);

// The dialog definition: the current token is its keyword; the token after
// the closing word r29 is left current.
void compile_dialog_block(CompileState& cs);

}  // namespace compiler
