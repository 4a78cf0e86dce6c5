// ui/control_values.h: the controls of a dialog by type: painting, the
// control commands (UI codes 78 to 106), refresh from variables, storing,
// the values that trigger procedures read, hot keys and the lookup of
// controls by tag. Push buttons, labels and typed-value fields are served
// here; the pick lists and the radio, check-box and slider groups reach
// their own bodies through DialogState's ControlBodyOps records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sys {
struct EventRecord;
}

namespace ui {

// Control command codes (the letters that also denote them in brackets).
enum ControlCode : int16_t {
  kCcUp = 78, kCcDown = 79, kCcGoTo = 80, kCcRight = 81, kCcLeft = 82, kCcPageDown = 83, kCcPageUp = 84,
  kCcMovePrefix = 85, kCcAccept = 86, kCcTypedKey = 87, kCcBackspace = 88, kCcHome = 89, kCcEnd = 90,
  kCcCancelPress = 91, kCcCtrlLeft = 92, kCcCtrlRight = 93, kCcCtrlPgUp = 94, kCcCtrlPgDn = 95, kCcChoose = 96,
  kCcSpace = 102, kCcGoToQuiet = 103, kCcProcKey = 104,
};

// The handler of the control-command class: the head code to the top
// frame's current control by type; the engine result (7 go on, 6 the
// dialog's choice is made).
int control_command();

// Dispatchers by type (internal error 848 for an unknown type).
void paint_control(int control);
int refresh_control(int control);
void apply_control(int control);
void store_control(int control);
std::string control_value(int control);

int button_command(int control);
int typed_field_command(int control);
int typed_field_key(int control, int key);
void store_typed_field(int control);
int refresh_typed_field(int control);
void store_button_value(int control);

// Hot keys: 1 when the control takes the letter (with test set nothing is
// queued), else 0.
int offer_hot_key(int control, int letter, bool test);

// The top frame's current control's tag ("" for a label or none).
std::string current_control_tag();
// The control of the top script dialog whose tag is the text (labels
// skipped, case-blind): its index, -1 none, -2 when there is no dialog.
int find_control_by_tag(std::string_view tag);
int control_number_by_name(std::string_view tag);
// For a trigger: the tag of the control a pending focus move leads to.
std::string trigger_target_control();
// The value of the control behind a queued UPDATE (the queue is only looked
// at); false, with nothing changed, when the next code is no UPDATE: the
// caller reports kWrongEventValueText as the script's error.
bool trigger_event_control_value(std::string* value);
std::string dialog_control_value_text(int n);
// The text of the current box when the current control is a check-box
// group; empty otherwise.
std::string current_checkbox_item();

// Refresh: one control (n 1-based; 0 nothing), all controls of the top
// script dialog (mode 0 every control but labels; mode 1 only bound
// controls, buttons and labels skipped).
void refresh_dialog_control(int n);
void refresh_whole_dialog();
void refresh_dialog_controls(bool resume, int mode);

// Script dialogs while their procedure runs: the window of the top frame
// when it is a script dialog (0 otherwise), the event record of its
// procedure data, and control n (1-based) given the focus: the pending
// focus moves in its set-aside codes become codes of no words (112 and 113
// 216; 114 and its word 72 and 216), or, with a DEPART pending, the codes
// up to -1 are dropped.
int top_script_dialog_window();
bool script_dialog_proc_data(sys::EventRecord* out);
void focus_script_control(int n);

// Script dialogs set aside while script code runs: the top run of script
// dialog frames leaves the frame stack for a save stack of at most 40,
// whose top is the current set-aside dialog, and comes back in the same
// order. Past 40, internal error 839 and nothing moves.
constexpr int kSuspendedDialogLimit = 40;
void suspend_dialog_frames();              // the output window given back
void suspend_dialog_frames_keep_output();  // the output window kept
void resume_dialog_frames();
// When a script ends: out of the program's UI mode, every set-aside frame
// back with its saved output window; the frame depth.
int drop_all_suspended_dialogs();
// Every set-aside dialog's window destroyed (with a repaint) and what it
// owns freed; the save stack ends empty.
void discard_suspended_dialogs();
// The window of the current set-aside dialog, -1 when none.
int suspended_dialog_window();
// A selection from a script window on top (kind 'U', no window mark) goes
// to the window below it, which must be the current image's window (internal
// error 845 otherwise; 822 when nothing is shown below it); a form window with
// a memo editor opened from it is not chosen. The window now in
// window_to_select, or -1 when none was chosen.
constexpr int kInternalNoWindowShown = 822;
constexpr int kInternalBelowNotImage = 845;
int select_window_below_script();
// The set-aside dialogs brought back while it lives, and set aside again
// after (without changing the output window); nothing when none was.
struct DialogsBroughtBack {
  DialogsBroughtBack();
  ~DialogsBroughtBack();
  DialogsBroughtBack(const DialogsBroughtBack&) = delete;
  DialogsBroughtBack& operator=(const DialogsBroughtBack&) = delete;

 private:
  int brought_;  // frames brought back
};

// The control's tag text ("" none).
std::string control_tag(int control);
// A control's type, or 0 when the index is out of the table.
int control_type(int control);

}  // namespace ui
