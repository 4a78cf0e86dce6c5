// ui/script_dialogs.h: the services a program's dialog statements call to
// build a dialog box: opening the frame, adding controls bound to script
// variables, checking that labels name controls, marking controls whose
// rectangles overlap and the control-area map the mouse reads; and, while a
// dialog's trigger procedure or code block runs, setting the UI command
// queue aside and giving it back.
// (The list-choice requests are ui/ui_levels.h's.)
//
// The binding of a script control (control words, ui/frames.h): word 6 the
// kind of target (27 variable, 29 array element, 30 dynarray element),
// words 7 to 9 the three binding words (element index, key length, value
// type), word 5 the pool entry of the binding data (the variable's name;
// for a dynarray element the dynarray's name with the key after it, the
// key length saying where it starts), -1 none. Check boxes keep one such
// binding per box in tables: word 5 the binding data (NUL-terminated, one
// after the other), word 6 one kind byte per box, word 7 one little-endian
// i16 per box: the element index, or for a dynarray element the key length.
// Their values, enabled bytes and unchecked values: ui/choice_controls.h.
//
// A program's pick list keeps its title text in the entry of word 28 (-1
// none), the array or dynarray that fills it (types 1 to 3) in that of word
// 32, and its compiled action code in that of word 34 (its length in
// code_length).
//
// The control-area map of a frame: one byte per cell of the window
// interior, row-major, width x height of the frame: 0 where no control lies,
// else the control's number counted from the frame's first control plus
// one; a pick list's scroll column holds 255.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/frames.h"

namespace ui {

constexpr int kQueueStashEntries = 20;
constexpr int kQueueStashCodes = 12;
constexpr uint8_t kQueueStashFree = 20;
constexpr int kInternalStashFull = 817;
constexpr int kMsgLabelNamesNoControl = 380;
constexpr uint8_t kAreaScrollColumn = 255;

struct QueueStashEntry {
  uint8_t index = kQueueStashFree;  // its own number while in use
  uint8_t count = 0;
  int16_t codes[kQueueStashCodes] = {};
};

// Part of UiState.
struct ScriptDialogState {
  QueueStashEntry stash[kQueueStashEntries];  // queue_stash; queue_stash_push and _pop
  int16_t stash_top = 0;                      // entries in use
  int16_t running_codes = 0;                  // dialog codes running; dialog_code_begin and _end
  // The drag of the last press in a dialog (ui/hit_test.cpp).
  int16_t drag_active = 0, drag_control = -1, drag_code = 0;
  std::vector<uint8_t> areas[kFrameStackSize];  // control-area maps by frame; paint_control_areas
};
ScriptDialogState& script_dialog_state();

// A control rectangle in window-interior cells, both edges included.
struct ControlRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
ControlRect control_rect(int control);

// Building, for the top frame. Each answers 0, or -1 after its message.
// A code block (compiled statements) that is not empty becomes the frame's
// code_entry.
int open_script_dialog(int col, int row, int width, int height, std::string_view title,
                       const std::vector<uint8_t>& code);
int frame_store_code_block(const std::vector<uint8_t>& code);
// The binding of one target; data (the name) into a new pool entry.
int bind_control_variable(int control, int kind, int w1, int w2, int w3, std::string_view data);
struct ScriptTarget {
  int kind = 27;         // 27, 29, 30
  int index = 0;         // element index (29)
  std::string name;      // the variable, the array or the dynarray
  std::string key;       // the element's key (30)
};
// The binding of a target: the name, and for a dynarray element the key
// after it with its length in the key-length word.
int bind_target(int control, const ScriptTarget& t, int value_type);
// What each box of a check-box group is bound to and stores. values: the
// number a checked box stores (empty: every box stores a logical);
// unchecked: the number it stores when not checked (missing ones 0);
// checked: the state each box starts in; enabled: 0 for a box the user
// cannot toggle (missing ones can be).
struct CheckBoxBinding {
  std::vector<ScriptTarget> targets;
  std::vector<int16_t> values;
  std::vector<uint8_t> checked;
  std::vector<uint8_t> enabled;
  std::vector<int16_t> unchecked;
};
int bind_check_boxes(int control, const CheckBoxBinding& boxes);

// A control without a binding: a push button (type 6) or a label (11);
// another type is internal error 848.
struct ScriptControl {
  int type = 6;
  int col = 0, row = 0, width = 0;
  std::string text;          // the button's or the label's text
  int hot_key = -1;          // index into the text, -1 none
  std::string mask;
  int role = 2;              // a button's role (ui/prompt_dialogs.h)
  bool is_default = false;
  std::string action;        // a button's answer
  std::string tag;
  std::string value;         // a button's value
  std::string names;         // the tag of the control a label selects
};
int add_dialog_control(const ScriptControl& spec);

// A program's pick list. Types 1 to 3 show the texts given (their array or
// dynarray named by source fills them again on a refresh); type 5 lists
// the files of directory, or with tables the tables ("db").
struct ScriptPickList {
  int type = 1;
  int col = 0, row = 0, width = 4, height = 3, columns = 1;
  std::vector<std::string> texts, tags;
  int current = 0;
  std::string title;
  std::vector<uint8_t> action_code;
  std::string source;        // types 1 to 3: the array or dynarray
  std::string directory;     // type 5
  bool tables = false;       // type 5: a table list
  bool subdirectories = false;
  std::string tag;
  ScriptTarget target;
};
// A list bound to its variable; its height at least 3.
int add_dialog_control_bound(const ScriptPickList& spec);
// Types 1, 2, 3 and 5: a failed list is internal error 805; a title or
// action code that does not fit is message 644.
int add_picklist_control(const ScriptPickList& spec);
int add_typein_control(uint32_t block, int size, std::string_view tag);
int add_radio_buttons_control(int col, int row, int rows_per_column, int width, const std::vector<std::string>& texts,
                              const std::vector<int>& hot_keys, int value_kind, int initial_item,
                              std::string_view tag, const ScriptTarget& target);
int add_check_boxes_control(int col, int row, int width, int rows_per_column, const std::vector<std::string>& texts,
                            const std::vector<int>& hot_keys, const std::vector<uint8_t>& initial_states,
                            std::string_view tag, const std::vector<ScriptTarget>& targets);
// The states start from boxes.checked.
int add_check_boxes_control(int col, int row, int width, int rows_per_column, const std::vector<std::string>& texts,
                            const std::vector<int>& hot_keys, std::string_view tag, const CheckBoxBinding& boxes);
int add_slider_control(int col, int row, int orientation, int length, const std::vector<std::vector<uint8_t>>& exprs,
                       std::string_view tag, const ScriptTarget& target);
// The end of the building: labels checked (message 380 and the dialog
// freed when one names no control), overlaps marked, the area map made.
int finish_script_dialog();
void free_script_dialog();
void mark_control_overlaps(int frame);
void paint_control_areas(int frame);
// The control at a cell of the frame's window interior, from the area map:
// the control's index, -1 none; *scroll set for a list's scroll column.
int control_area_at(int frame, int col, int row, bool* scroll);

// While a dialog's trigger procedure or code block runs.
void dialog_code_begin(int command_word, int nested);
void dialog_code_end(int result, int restore, const struct DialogEventWords* event);
struct DialogEventWords {
  uint8_t kind = 0;
  uint16_t word[5] = {};
};
void save_dialog_mouse_state(int frame);
void restore_dialog_mouse_state(int frame);

// The set-aside stack of a script's WAIT procedure. A push past 20 entries,
// or of more than 12 codes, is internal error 817; the codes beyond the
// room stay in the queue rather than being lost.
int queue_stash_push();
void queue_stash_pop(int discard);
void queue_stash_reset();

}  // namespace ui
