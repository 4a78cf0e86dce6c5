// views/fill_in_table.h: the key loop of the small special tables a mode
// asks the user to fill in through their fill-in form (the Sort questions,
// the Index questions, the password form), with the field edit and picture
// of each mode, the menu-choice answers and a few one-line readers of the
// desktop's state. What the loop asks of the modes above it (the image
// movement commands, Zoom, the action dispatcher, the undo log) goes through
// FillInHooks, filled by app/.
#pragma once
#include <cstdint>

#include "system/hooks.h"
#include "views/field_editor.h"

namespace views {

// The modes that run the loop.
constexpr int kFillInSortMode = 134, kFillInPasswordMode = 138, kFillInIndexMode = 147;

// Answers of fill_in_table_loop.
constexpr int kFillInDoIt = -60;     // F2 or the menu's DO-IT!, accepted by the validator
constexpr int kFillInCancel = -3;    // Cancel
constexpr int kFillInModeGone = -1;  // the mode byte is no longer one of the three

// Answers of fill_in_menu_choice.
constexpr int kFillInChoiceDoIt = 1, kFillInChoiceCancel = -3, kFillInChoiceUndo = -2, kFillInChoiceMain = 0,
              kFillInChoiceOther = 2;

// Messages of the loop (texts in the resource file).
constexpr int kMsgFillInNoF9 = 99, kMsgFillInNoUndo = 100, kMsgFillInNoInsert = 219, kMsgFillInNoF7 = 261,
              kMsgFillInNoF6 = 420, kMsgFillInNoDitto = 423, kMsgFillInNoCtrlL = 425, kMsgFillInUndone = 465,
              kMsgFillInUndoFailed = 466;
// The developer's own words for a prompt result that no command asked for.
constexpr const char* kTextFillInDialogEvent = "Is it possible in kaedit 297?";

// The table may be carried out: 0; anything else keeps the loop going.
using FillInValidator = int (*)();

// What the loop asks of the modes; null members are faults (hook list).
struct FillInHooks {
  int (*image_command)(int key) = nullptr;   // a movement key on the current image: the key to handle next
  void (*position_table)() = nullptr;        // the current image's table put on its current record and field
  int (*zoom)() = nullptr;                   // Ctrl-Z
  int (*action_request)() = nullptr;         // an action event other than Cancel: the dispatcher
  int (*image_mouse_event)() = nullptr;      // a mouse event on the images: the key to handle next
  int (*editor_menu)() = nullptr;            // Alt-E
  int (*main_menu)() = nullptr;              // F10: back to the main menu
  int (*form_toggle)() = nullptr;            // F7 in Password mode
  int (*log_undo)(int16_t table, uint8_t letter) = nullptr;  // an undo entry of the table's undo log
  int (*has_undo_entries)(int16_t table) = nullptr;
  int32_t (*last_undo_record)(int16_t table) = nullptr;
  int (*undo_change)(int16_t table) = nullptr;  // one change taken back: 0, or -1
};

struct FillInState {
  int16_t table = -1;                        // the special table while the loop runs
  const FieldCommitRoutine* field_validators = nullptr;
  FillInHooks hooks;
};
FillInState& fill_in_state();
sys::HookList fill_in_hook_list();

// Runs the loop on the table (shown through its fill-in form). validator is
// asked at DO-IT!; field_validators (one per field, may be null) are the
// field editor's commit routines.
int fill_in_table_loop(int16_t table, FillInValidator validator, const FieldCommitRoutine* field_validators);
// The answer to the current menu choice of the mode's menu.
int fill_in_menu_choice();
// Edits the current field starting with key: the key that ended the edit.
int fill_in_field_edit(int key, const FieldCommitRoutine* field_validators);
// Starts the standard picture of the mode for field (from 0): 1 when one was selected.
int fill_in_field_picture(int field);
// The standard picture of a special-table field kind: 1 and 2 the yes/no
// picture, above 2 the digits picture, else none (-1).
int standard_picture_for_type(int type);
// 1 when the table holds exactly one record whose first byte is 0.
int password_table_blank(int16_t table);

// One-line readers of the desktop's state, for the script built-ins and the
// window code.
int screen_column_count();            // the screen's width in columns
int mode_under_editor();              // the table mode an editor mode was entered from
int current_canvas_state();           // 0 while a script's canvas covers the desktop
int is_desktop_window(int window);    // 1 for the desktop window
int window_not_real(int window);      // the slot's placeholder byte
constexpr int low_bit(int value) { return value & 1; }

}  // namespace views
