// ui/dialog_manager.h: the dialog manager. It runs every dialog box on the
// frame stack through the dialog command procedure (UI codes 108 to 216),
// turns the keys that reach a dialog into such codes (dialog_key) and
// paints dialog frames. A dialog never calls its parts directly: a focus
// move, a button press or a close is a short sequence of codes put at the
// front of the queue and run one by one, so the interpreter can run between
// two of them (a script's dialog procedure and its triggers see each step).
//
// What the dialog manager asks of higher layers (the typed-value edit
// blocks of views/, the script run time, the private-directory paths) goes
// through the hook records below, filled by app/ (dialog_hook_list names
// them for the wiring test).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/hooks.h"
#include "ui/frames.h"

namespace ui {

// Dialog event codes, seen by scripts as events 500 to 507.
constexpr int16_t kDialogUpdate = 124, kDialogDepart = 125, kDialogSelect = 126, kDialogAccept = 127, kDialogCancel = 128,
                  kDialogArrive = 129, kDialogOpen = 130, kDialogClose = 131;

// Results dialog_command hands the engine besides EngineResult's.
constexpr int kDialogResultAccepted = 6, kDialogResultCancelled = 17;

// Internal errors and fatal texts.
constexpr int kInternalNoDialogHandler = 850;
constexpr int kInternalNotAButton = 820;
constexpr int kInternalNoEditBlock = 836;
constexpr int kInternalTooManyLabels = 841;
constexpr char kFatalWrongDepth[] = "Wrong depth of dialog procedure, pelik";
constexpr char kFatalWrongTrigger[] = "Wrong trigger, pelik";
constexpr char kWrongEventValueText[] = "Wrong trigger to use get event value, pelik";
constexpr int kWrongTriggerWords = 20;  // a kept command with this many words or more
constexpr int kMaxLabelsPerControl = 19;

// The edit block of a typed-value field (its TypedFieldBlock and the
// in-place field editor, views/): one handle per control, kept in the
// control's kCwFieldBlock pair.
struct TypedFieldOps {
  // A new edit block at the field's place with its initial text and option
  // bit: its handle (above 0, kept in the kCwFieldBlock pair), or -1 when
  // none could be made.
  int (*create)(int control, int col, int row, int width, std::string_view text, int option);
  void (*release)(int control);
  // 1 when the block takes the key itself (a key it leaves to the dialog,
  // Tab or Enter for instance, answers 0).
  int (*keeps_key)(int control, int key);
  // The key edited; close_pending tells the block that a close waits at the
  // head of the queue. A mouse event comes as key -1. Answers 1 when the
  // block ran its own editing loop and left the event that ended it in the
  // current event (the engine acts on that event next), 0 when it took
  // this one key.
  int (*edit_key)(int control, int key, int state, int close_pending);
  // Draws the field (state 0 when it is not current) with or without cursor.
  void (*paint)(int control, int state, int cursor);
  void (*set_position)(int control, int position);
  std::string (*text)(int control);   // the edited text, brought up to date
  int (*may_leave)(int control);      // 0 when the edit state refuses to be left
  void (*hide_cursor)(int control);
  void (*refresh_from_variable)(int control);  // its value from the bound variable
  void (*set_text)(int control, std::string_view text);  // the cursor after it
  // A new block copied from an existing one (its handle): the new handle,
  // with the block's place and width; -1 when the handle names none.
  int (*copy_block)(int control, uint32_t from, int* col, int* row, int* width);
};

// What a script's pick menu (codes 117 to 119) shows: its texts (118), or
// the directory and pattern its files or tables are listed from.
struct ScriptPickMenu {
  std::vector<std::string> texts, tags;
  std::string directory;         // "" the current directory
  std::string pattern = "*";     // file names (117)
  int16_t col = -1, row = -1, height = 1;
  int16_t option = 0;            // the list's option byte (1: extensions cut)
};

// The script run time's part of dialogs (script dialogs and their
// procedures): each answers as given.
struct DialogScriptOps {
  // The top script menu's request: false when there is none.
  bool (*pick_menu_request)(ScriptPickMenu* out);
  // Runs control code of a control (codes 134, 135, 136, 138-141, 160-163)
  // or the frame's code block (142, control -1): 1 when it started, 0 when
  // the control has no such code.
  int (*run_control_code)(int code, int control);
  // Takes the value the code left into the control (codes 144-150, 164-167).
  void (*take_control_value)(int code, int control);
  // A control's value into its bound variable, or the saved one back.
  void (*store_control_value)(int control);
  void (*restore_saved_value)(int control);
  void (*release_saved_values)(int frame);
  // A script pick menu's end: the result text, whether by Enter.
  void (*script_menu_result)(int frame, std::string_view text, int by_enter);
  // A list's bound variable as text (its refresh), and the texts and tags
  // of the array or dynarray that fills a list of type 1 to 3.
  std::string (*bound_value_text)(int control);
  int (*fill_from_array)(int control, std::vector<std::string>* texts, std::vector<std::string>* tags);
};

// Paths for the answer of a type-in (the private directory's full path).
struct DialogPathOps {
  std::string (*full_path)(std::string_view name);
  std::string (*working_directory)();   // ends with a separator
  std::string (*private_directory)();   // ends with a separator
  int (*is_temp_table)(std::string_view name);  // a fixed temporary table's name
};

// Per-type bodies of the control kinds built elsewhere (pick lists; radio
// buttons, check boxes and sliders). One record per kind.
struct ControlBodyOps {
  void (*paint)(int control);
  int (*command)(int control, int code);  // the code is taken; its words are not
  int (*refresh)(int control);
  void (*apply)(int control);
  void (*store)(int control);
  std::string (*value)(int control);
  void (*mark_chosen)(int control);        // code 211
  int (*hot_key)(int control, int letter, int test);  // offer_hot_key's answer for the kind
};

// Part of UiState.
struct DialogState {
  uint16_t dialog_result = 0;      // what code 183 hands the engine: 6 accepted, 17 cancelled
  int16_t dialog_trap_armed = 1;   // 0: the next dialog code is not offered to the traps
  int16_t refresh_in_order = 1;    // 1: refresh of all controls from the last to the first
  int16_t type_ahead = -1;         // the pick lists' type-ahead counter (-1 to 1)
  int16_t beeps = 0;               // refusals with a beep (code 850), for tests
  int16_t procedure_left_command = 0;  // the run time: its dialog procedure left a command at the head
  std::string current_choice_text; // the chosen list item's text (256 bytes in the design)
  std::string search_text;         // the pick lists' typed search (256 bytes in the design)
  std::vector<std::vector<uint8_t>> chunks;  // item chunks by handle - 1; empty: free
  std::vector<UiFrame> suspended;  // set-aside script dialogs, the current one last (at most 40)
  TypedFieldOps field{};
  DialogScriptOps script{};
  DialogPathOps paths{};
  ControlBodyOps pick_list{};      // types 1 to 5
  ControlBodyOps radio{};          // type 7
  ControlBodyOps check_boxes{};    // type 8
  ControlBodyOps slider{};         // type 10
};

DialogState& dialog_state();
sys::HookList dialog_hook_list();

// The dialog command procedure: runs the code at the head (108 to 216).
int dialog_command();
// The key of the current event for the top dialog frame: 0 used, 1 not.
int dialog_key();
// The engine's key for the top frame when it is a dialog: dialog_key's
// answer as an engine result (0 run the codes, 1 fetch).
int dialog_frame_key();

void paint_frame(int frame, bool adopt_size, bool refresh);
void redraw_frame(int frame);
void repaint_dialog_window_now(int slot, int refresh);

// The cancelling close of the top dialog when Esc leaves a program's
// dialog at once: a script dialog's variables get their saved values back,
// a script pick menu answers "Esc".
void cancel_top_dialog();

// The refresh and setup sequences of one control, put at the front.
void queue_control_refresh(int control);
void queue_control_setup(int control);

// The top frame when it is a dialog, else null.
struct UiFrame;
UiFrame* top_dialog_frame();
bool frame_is_script_dialog(const UiFrame& f);  // '$', serving no level
// The focus moves of codes 112 to 114 and the leaving of code 115.
int focus_step(UiFrame& f, int direction);
void leave_current_control(UiFrame& f);
// First control of the frame that can take the focus, -1 none.
int first_focus_control(const UiFrame& f);
// The first button of a role (0 cancel, 1 accept) or default button; -1 none.
int find_button(const UiFrame& f, int role, bool last);
int find_default_button(const UiFrame& f);

}  // namespace ui
