// ui/choice_controls.h: the three control kinds of script dialogs that hold
// a choice rather than a text: a group of radio buttons (one item chosen), a
// group of check boxes (each box on or off, each with its own variable) and
// a slider (a number between a minimum and a maximum). Their builders,
// painters, control commands, mouse parts, and what they read from and store
// into their bound variables. The dispatchers of ui/control_values.h reach
// these bodies through DialogState's ControlBodyOps records, which
// install_choice_control_bodies fills.
//
// Pool entries of a group (entry numbers in the control's words, see
// ui/frames.h): the item texts and the masks are NUL-terminated texts one
// after the other; the column table is (columns + 1) little-endian i16
// offsets from the group's column; hot-key indexes and box states are one
// byte per item. A slider keeps six 8-byte doubles (minimum, maximum, value,
// applied value, small and large step), each in its own entry, and its four
// setting expressions as compiled code in entries of their own lengths.
//
// A check-box group a program's dialog binds box by box also has (entry
// numbers in the words kCwCheckValues, kCwCheckEnabled, kCwCheckUnchecked;
// -1 none): the values and the unchecked values, each a u16 box count
// followed by one little-endian i16 per box, the number the box stores
// when checked and when not (without values a box stores a logical); and
// one enabled byte per box, 0 when the user cannot toggle it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/hooks.h"

namespace ui {

constexpr int kInternalNotRadio = 831;
constexpr int kInternalNotSlider = 832;
constexpr int kInternalNotCheckBoxes = 835;

constexpr size_t kCheckTableHead = 2;  // the u16 box count before the values

// Bound targets (the low byte of the binding's kind word).
constexpr int kBindVariable = 27, kBindArrayElement = 29, kBindDynarrayElement = 30;

// Value types the groups store (the interpreter's type codes).
constexpr uint16_t kChoiceText = 1, kChoiceNumber = 6, kChoiceLogical = 24;

// What a group reads from or stores into one bound target.
struct ChoiceBinding {
  int kind = kBindVariable;  // 27, 29 or 30
  std::string name;          // the variable, the array or the dynarray
  int index = 0;             // element index (29)
  std::string key;           // the element's key (30)
};
struct ChoiceValue {
  bool present = false;      // the target holds a value
  uint16_t type = kChoiceNumber;
  double number = 0;         // number, short or logical
  std::string text;          // a text value
};

// The script run time's part (app/ fills it): the value of a bound target,
// storing one, and a slider's setting expression evaluated (the compiled
// code of its entry): false when the code fails or is empty.
struct ChoiceVariableOps {
  ChoiceValue (*read)(const ChoiceBinding& b);
  void (*store)(const ChoiceBinding& b, const ChoiceValue& v);
  bool (*eval_setting)(const std::vector<uint8_t>& code, double* out);
};

// Part of UiState.
struct ChoiceState {
  ChoiceVariableOps vars{};       // filled by app/
  int16_t repaint_shows_chosen = 0;  // 1 during the repaint after a dialog's code: radio groups show the chosen item
};
ChoiceState& choice_state();

// The binding of a control of a program's dialog (ui/script_dialogs.h).
ChoiceBinding control_binding(int control);

// Radio value kinds: what the bound variable holds.
constexpr int kRadioStoresNumber = 0;  // the chosen item's number, from 1
constexpr int kRadioStoresText = 1;    // the chosen item's text

// Builders for the top frame: 0, or -1 after message 644 (a text does not
// fit the pool) or 645 (300 controls). hot_keys: one index into each text,
// -1 none. Missing hot keys and masks count as none.
int add_radio_group(int col, int row, int rows_per_column, int group_width, const std::vector<std::string>& texts,
                    const std::vector<int>& hot_keys, const std::vector<std::string>& masks, int value_kind,
                    int initial_item, std::string_view tag, std::string_view variable);
int add_check_group(int col, int row, int group_width, int rows_per_column, const std::vector<std::string>& texts,
                    const std::vector<std::string>& box_tags, const std::vector<int>& hot_keys,
                    const std::vector<std::string>& masks, const std::vector<uint8_t>& initial_states,
                    const std::vector<uint8_t>& current_states, std::string_view tag,
                    const std::vector<std::string>& variables);
// exprs: the compiled setting expressions for minimum, maximum, small step
// and large step; orientation 0 horizontal, else vertical.
int add_slider(int col, int row, int orientation, int length, const std::vector<std::vector<uint8_t>>& exprs,
               std::string_view tag, std::string_view variable);

void paint_radio_group(int control);
void paint_check_group(int control);
void paint_slider(int control);

// The control commands (the code taken, its words not): 7, or 6 for 86.
int radio_command(int control, int code);
int check_command(int control, int code);
int slider_command(int control, int code);

int radio_refresh(int control);
int check_refresh(int control, bool keep);
int slider_refresh(int control);
void radio_store(int control);
void check_store(int control);
void slider_store(int control);
void slider_apply(int control);

// Layout and state the mouse and tests read.
int group_item_at(int control, int col, int row);  // item under a cell inside the window, -1 none
int group_column_offset(int control, int column);  // from the column table; -1 past its end
int group_columns(int control);
int group_current(int control);                    // the current item or box
int radio_chosen(int control);
bool check_state(int control, int box);
std::string group_item_text(int control, int item);
double slider_number(int control, int which);      // 0 min, 1 max, 2 value, 3 applied, 4 small, 5 large
void slider_set_number(int control, int which, double v);
int slider_thumb_cell(int control);                // the arithmetic of the thumb cell
// The slider's part at a cell inside the window: 38 to 42, or -1 off it.
int slider_hit_code(int control, int col, int row);
// A held thumb at a pointer offset along the slider: the new thumb cell and
// value; 211 queued when the cell changed. A slider of 3 cells or fewer
// has no track to drag along: nothing changes.
void slider_drag_thumb(int control, int offset);
// The key codes of a press on a slider part (38 to 41), queued at the front.
void slider_press_part(int control, int hit);

// Fills DialogState's radio, check-box and slider body records.
void install_choice_control_bodies();
// The variable access app/ fills, for the wiring test.
sys::HookList choice_hook_list();

}  // namespace ui
