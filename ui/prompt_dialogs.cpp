// ui/prompt_dialogs.cpp: the type-in prompt of the UI levels, the builders
// and painters of push buttons, labels and typed-value fields, and label
// linking (ui/prompt_dialogs.h). Control words: ui/frames.h.
#include "ui/prompt_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "system/system_state.h"
#include "system/window.h"
#include "system/window_write.h"
#include "ui/dialog_manager.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/pick_lists.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr uint8_t kShadowBelow = 0xDF, kShadowCorner = 0xDC;
constexpr uint8_t kFocusMarkLeft = 0x10, kFocusMarkRight = 0x11;
constexpr char kDefaultMarkLeft = '<', kDefaultMarkRight = '>';
// Twenty zeros light no letter of the prompt's label. A label longer than the mask is still drawn
// in full, since write_masked treats a position past the mask's end as unlit.
constexpr char kLabelMask20[] = "00000000000000000000";

// Colour entry n of the frame's window (the window kernel's role colours).
uint8_t window_colour(int control, int n) {
  // The mask with 31 keeps the index within 0 to 31, so n = 33 would read entry 1. A frame whose
  // window has no descriptor gets attribute 7 instead of a null access.
  const UiFrame& f = ui_frame(dialog_control(control)[kCwFrame]);
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  return d ? d->colours[n & 31] : 7;
}

bool frame_closing(const UiFrame& f) { return (f.flags & kFrameClosing) != 0; }

// A text into the control's pool: its entry, or -1 (message 644 shown).
int add_text(int control, std::string_view text) { return control_pool_add_text(control, text); }

// Counts the control begun at `index` and notes it in its frame.
int finish_control(int index, int offset = 0) {
  // Counting comes first: when it fails the frame is never told of the control. The result is 0,
  // not the index, so the add_ functions that end here report success only.
  if (add_control_count() < 0) return -1;
  frame_note_control(dialog_control(index)[kCwFrame], offset);
  return 0;
}

// Writes text with its highlight mask: a "1" in the mask takes the hot-key
// colour; a mask that ends early ends the highlighting.
void write_masked(int col, int row, std::string_view text, const char* mask, uint8_t attr, uint8_t hot) {
  // A null mask counts as length 0 and lights nothing. With text " Name" and mask "01000" only the
  // N takes the hot colour.
  const size_t mask_len = mask ? std::strlen(mask) : 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool lit = i < mask_len && mask[i] == '1';
    sys::output_put_char(col + int(i), row, lit ? hot : attr, uint8_t(text[i]));
  }
}

// A control begun at its place with its width (word 16 for both kinds).
int begin_placed(ControlType type, int col, int row, int width) {
  const int i = control_begin(type);
  if (i < 0) return -1;
  DialogControl& c = dialog_control(i);
  c[kCwRow] = int16_t(row);
  c[kCwCol] = int16_t(col);
  c[kCwButtonWidth] = int16_t(width);  // kCwFieldWidth is the same word
  return i;
}

// Unequal lengths never match, so a tag is not matched by its prefix. The casts to uint8_t matter
// because std::toupper is undefined for negative char values.
bool equal_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

}  // namespace

// Turns a control index into its place within its own frame: with first_control 5, control 7 gives
// 2. A frame that has no controls yet gives 0.
int control_offset(int control) {
  const UiFrame& f = ui_frame(dialog_control(control)[kCwFrame]);
  return f.first_control < 0 ? 0 : control - f.first_control;
}

void set_drawing_control(int control) {
  // The stored number is one-based so that 0 can mean no control: control 7 in a frame starting at
  // 5 is stored as 3.
  sys::system_state().draw.drawing_control = int16_t(control < 0 ? 0 : control_offset(control) + 1);
}

// Text and mask both gain one leading byte and so stay aligned: "Name" with mask "1000" is stored
// as " Name" and "01000". The visible text therefore starts one column right of col. Returns 0 or
// -1, not the label's index.
int add_label(int col, int row, std::string_view text, int hot_key, std::string_view mask, std::string_view names) {
  const int i = control_begin(kControlLabel);
  if (i < 0) return -1;
  DialogControl& c = dialog_control(i);
  c[kCwLabelRow] = c[kCwRow] = int16_t(row);
  c[kCwLabelCol] = c[kCwCol] = int16_t(col);
  // The first byte is the mark shown while the named control has the focus.
  const int text_entry = add_text(i, " " + std::string(text));
  // Each entry is tried only if the one before it succeeded, so a full pool stops at the first
  // failure and the single test of tag_entry covers the three.
  const int mask_entry = text_entry < 0 ? -1 : add_text(i, "0" + std::string(mask));
  const int tag_entry = mask_entry < 0 ? -1 : add_text(i, names);
  if (tag_entry < 0) return -1;
  c[kCwLabelText] = int16_t(text_entry);
  c[kCwLabelHotKey] = int16_t(hot_key);
  c[kCwLabelMask] = int16_t(mask_entry);
  c[kCwLabelTag] = int16_t(tag_entry);
  // No target until link_labels finds a control whose tag equals names; paint_label draws an
  // unlinked label unlit.
  c[kCwLabelTarget] = -1;
  return finish_control(i);
}

int add_button(int col, int row, int width, std::string_view label, int hot_key, std::string_view mask, int role,
               bool is_default, std::string_view action, std::string_view tag, std::string_view value) {
  const int i = begin_placed(kControlButton, col, row, width);
  if (i < 0) return -1;
  DialogControl& c = dialog_control(i);
  // An empty mask becomes one zero per label character, "OK" giving "00", so no letter is lit.
  const std::string own_mask = mask.empty() ? std::string(label.size(), '0') : std::string(mask);
  int e[5];
  // A failed entry passes -1 down the chain, so testing the last one is enough and no control word
  // is set from a failed entry.
  e[0] = add_text(i, value);
  e[1] = e[0] < 0 ? -1 : add_text(i, label);
  e[2] = e[1] < 0 ? -1 : add_text(i, own_mask);
  e[3] = e[2] < 0 ? -1 : add_text(i, action);
  e[4] = e[3] < 0 ? -1 : add_text(i, tag);
  if (e[4] < 0) return -1;
  // The value entry starts empty; code 145 fills it from the button's action.
  if (control_pool_room(i) < kAnswerEntrySize) {
    (void)ui_state().hooks.show_msg(kMsgNoMemoryForText);
    return -1;
  }
  // The room was tested first so that a shortage shows its message here; the entry has a fixed
  // size because the value is written into it later.
  const int value_entry = control_pool_alloc(i, kAnswerEntrySize);
  if (value_entry < 0) return -1;
  c[kCwSavedValue] = int16_t(e[0]);
  c[kCwButtonLabel] = int16_t(e[1]);
  c[kCwButtonMask] = int16_t(e[2]);
  c[kCwButtonResult] = int16_t(e[3]);
  c[kCwButtonResultLength] = int16_t(action.size());
  c[kCwTag] = int16_t(e[4]);
  c[kCwButtonHotKey] = int16_t(hot_key);
  c[kCwButtonRole] = int16_t(role);
  c[kCwButtonDefault] = is_default ? 1 : 0;
  c[kCwButtonValue] = int16_t(value_entry);
  c[kCwButtonPressed] = 0;
  c[kCwButtonStores] = 1;
  c[kCwBoundName] = -1;  // a script binds its own buttons
  return finish_control(i);
}

int add_typed_field(int col, int row, int width, std::string_view text, std::string_view tag, int option) {
  const int i = begin_placed(kControlTypedField, col, row, width);
  if (i < 0) return -1;
  DialogControl& c = dialog_control(i);
  // The tag goes into the pool before the edit block is created, so a full pool fails while there
  // is no block yet to account for.
  const int tag_entry = add_text(i, tag);
  if (tag_entry < 0) return -1;
  c[kCwTag] = int16_t(tag_entry);
  const TypedFieldOps& ops = dialog_state().field;
  // Only bit 0 of option reaches the field. A missing create hook yields -1 and takes the same
  // error path as a failed creation; a handle of 0 is a failure too.
  const int handle = ops.create ? ops.create(i, col, row, width, text, option & 1) : -1;
  if (handle <= 0) {
    (void)ui_internal_error(kInternalNoEditBlock);
    return -1;
  }
  set_control_handle(c, kCwFieldBlock, uint32_t(handle));
  c[kCwFieldState] = 1;
  c[kCwFieldKey] = c[kCwFieldBusy] = c[kCwFieldRefresh] = 0;
  c[kCwBoundName] = -1;
  return finish_control(i);
}

// Builds a field from an existing block. Position and width come out of copy_block rather than
// from the caller, which is why begin_placed is not used. The arguments and the hook are checked
// before a control is begun.
int add_typed_field_from_spec(uint32_t block, int size, std::string_view tag) {
  const TypedFieldOps& ops = dialog_state().field;
  if (block == 0 || size <= 0 || !ops.copy_block) {
    (void)ui_internal_error(kInternalNoEditBlock);
    return -1;
  }
  const int i = control_begin(kControlTypedField);
  if (i < 0) return -1;
  DialogControl& c = dialog_control(i);
  const int tag_entry = add_text(i, tag);
  if (tag_entry < 0) return -1;
  int col = 0, row = 0, width = 0;
  const int handle = ops.copy_block(i, block, &col, &row, &width);
  if (handle <= 0) {
    (void)ui_internal_error(kInternalNoEditBlock);
    return -1;
  }
  c[kCwTag] = int16_t(tag_entry);
  c[kCwCol] = int16_t(col);
  c[kCwRow] = int16_t(row);
  c[kCwFieldWidth] = int16_t(width);
  c[kCwFieldBlockSize] = int16_t(size);
  set_control_handle(c, kCwFieldBlock, uint32_t(handle));
  c[kCwFieldState] = 1;
  c[kCwBoundName] = -1;
  return finish_control(i);
}

// Links in both directions: a label gets the offset of its target, and the target gets a pool
// entry listing its labels. Matching ignores case and considers only controls that take the focus.
// If two of these share a tag, both list the label, but the label's target is the later one. Tags
// and controls must be in place before this runs.
void link_labels(int frame) {
  UiFrame& f = ui_frame(frame);
  if (f.first_control < 0) return;
  for (int t = f.first_control; t <= f.last_control; ++t) {
    DialogControl& target = dialog_control(t);
    if (!control_takes_focus(target.type())) continue;
    const char* tag = control_pool_string(t, target[kCwTag]);
    if (!tag) continue;
    std::vector<int16_t> linked;
    for (int l = f.first_control; l <= f.last_control; ++l) {
      DialogControl& label = dialog_control(l);
      if (label.type() != kControlLabel) continue;
      const char* names = control_pool_string(l, label[kCwLabelTag]);
      if (!names || !equal_blind(names, tag)) continue;
      // Labels past the limit are not linked to this control, while those already collected still
      // are.
      if (int(linked.size()) >= kMaxLabelsPerControl) {
        (void)ui_internal_error(kInternalTooManyLabels);
        break;
      }
      // Offsets from first_control are stored, not indexes, so readers must add first_control
      // back.
      label[kCwLabelTarget] = int16_t(t - f.first_control);
      linked.push_back(int16_t(l - f.first_control));
    }
    if (linked.empty()) continue;
    // The list: u16 count, then the labels' offsets.
    const int entry = control_pool_alloc(t, 2 + 2 * linked.size());
    // Without room the labels keep their target, but this control gets no list, so
    // paint_control_labels cannot reach them through it.
    if (entry < 0) {
      (void)ui_state().hooks.show_msg(kMsgNoMemoryForText);
      continue;
    }
    uint8_t* p = frame_pool_entry(frame, entry);
    // Only the low byte of the count is written, so kMaxLabelsPerControl must stay at 255 or
    // below. Offsets are stored low byte first: labels at 2 and 5 give the six bytes 2 0 2 0 5 0.
    p[0] = uint8_t(linked.size());
    p[1] = 0;
    for (size_t k = 0; k < linked.size(); ++k) {
      p[2 + 2 * k] = uint8_t(linked[k] & 0xFF);
      p[3 + 2 * k] = uint8_t((uint16_t(linked[k]) >> 8) & 0xFF);
    }
    target[kCwLabels] = int16_t(entry);
  }
}

// Makes the same tag comparison as link_labels but changes nothing and does not depend on its
// having run. A label with no readable names makes the result false; a frame without controls
// gives true.
bool labels_all_named(int frame) {
  const UiFrame& f = ui_frame(frame);
  if (f.first_control < 0) return true;
  for (int l = f.first_control; l <= f.last_control; ++l) {
    const DialogControl& label = dialog_control(l);
    if (label.type() != kControlLabel) continue;
    const char* names = control_pool_string(l, label[kCwLabelTag]);
    bool found = false;
    for (int t = f.first_control; t <= f.last_control && !found; ++t) {
      const DialogControl& c = dialog_control(t);
      const char* tag = control_takes_focus(c.type()) ? control_pool_string(t, c[kCwTag]) : nullptr;
      found = names && tag && equal_blind(names, tag);
    }
    if (!found) return false;
  }
  return true;
}

// Builds the prompt from the top UI level's request as frame n: a frame, then the field, OK,
// Cancel and the label. The frame record and control range are reset before frame_construct, and
// the field is added first because the first control becomes the current one. Returns -1 as soon
// as a control cannot be added.
int prompt_dialog(int frame) {
  FrameStack& fs = frame_stack();
  const UiLevel& req = top_ui_level();
  set_ui_focus(kFocusDialogOwned);
  fs.depth = int16_t(frame);
  fs.frames[frame] = UiFrame{};
  frame_clear_controls();
  const bool full_line = menu_style() == 2;
  const int cols = sys::system_state().windows.screen_cols;
  const int label_len = int(std::strlen(req.label));
  // The 7 extra columns are the 4 before and 3 after the field beyond the label. A request of 30
  // with a 10-character label gives 47, the field starts at 14 and is 47 - 14 - 3 = 30 wide.
  // Clamping changes the field's width instead. std::clamp needs a screen of at least 24 columns.
  int width = req.width_or_col + label_len + 7;
  width = std::clamp(width, 24, cols);
  int col = -1, row = -1, height = kPromptHeight;
  if (req.extra) {  // the centring word
    col = (cols - width) / 2;
    row = (sys::system_state().windows.screen_rows - kPromptHeight) / 2;
  }
  // This comes after the centring so that the full-line style overrides it and takes row 0 across
  // the screen.
  if (full_line) col = row = 0, width = cols, height = 1;
  frame_construct(col, row, width, height, '$', req.title, 1, req.options);
  UiFrame& f = fs.frames[frame];
  if (req.hint[0]) {
    const int e = frame_pool_alloc(frame, std::strlen(req.hint) + 1);
    // A failed allocation does not stop the prompt; the hint entry is then -1.
    if (e >= 0) std::memcpy(frame_pool_entry(frame, e), req.hint, std::strlen(req.hint));
    f.hint_entry = int16_t(e);
  }
  // On a full line of 80 columns, a 10-character label puts the field at column 11 with width 80 -
  // 11 - 2 = 67.
  const int d = full_line ? label_len + 1 : label_len + 4;
  const int field_width = full_line ? cols - d - 2 : width - d - 3;
  // The line starts with the answer the caller gave the request.
  if (add_typed_field(d, full_line ? 0 : 1, field_width, req.answer, "typein", req.prompt_option) < 0) return -1;
  const int button_row = full_line ? -3 : 3;
  // For a width of 47 this gives 25 / 2 - 1 = 11, and Cancel starts 12 columns further, at 23.
  const int ok_col = (width - 22) / 2 - 1;
  if (add_button(ok_col, button_row, kPromptButtonWidth, "OK", -1, "", kRoleAccept, true, "OK", "YES", "") < 0 ||
      add_button(ok_col + 12, button_row, kPromptButtonWidth, "Cancel", -1, "", kRoleCancel, false, "Cancel", "NO",
                 "") < 0)
    return -1;
  // The name "typein" must equal the field's tag, or link_labels cannot join them. Column -1 in
  // the full-line style puts the mark byte left of the line, so the label's own text starts at
  // column 0.
  if (add_label(full_line ? -1 : 1, full_line ? 0 : 1, req.label, -1, kLabelMask20, "typein") < 0) return -1;
  f.current_control = f.first_control;
  return 0;
}

void paint_label(int control) {
  DialogControl& c = dialog_control(control);
  const UiFrame& f = ui_frame(c[kCwFrame]);
  set_drawing_control(control);
  char* text = control_pool_string(control, c[kCwLabelText]);
  const char* mask = control_pool_string(control, c[kCwLabelMask]);
  if (!text) return;
  // The target is stored as an offset within the frame, so it is turned back into an index before
  // it is compared with current_control.
  const int target = c[kCwLabelTarget] < 0 ? -1 : f.first_control + c[kCwLabelTarget];
  const bool lit = target >= 0 && target == f.current_control && !frame_closing(f);
  uint8_t attr = window_colour(control, 6);
  // The mark is written into the pooled text itself, so it is cleared on each paint; otherwise a
  // mark from an earlier focus would remain.
  text[0] = ' ';
  if (lit) {
    attr = window_colour(control, 7);
    // With shadows on, the focus shows by colour alone; with them off, the arrow mark is added.
    if (!sys::system_state().windows.shadows_on) text[0] = char(kFocusMarkLeft);
  }
  const uint8_t hot = window_colour(control, 8);
  // The mask's first byte stands for the mark, as the text's does.
  write_masked(c[kCwLabelCol], c[kCwLabelRow], text, mask, attr, hot);
}

void paint_button(int control) {
  DialogControl& c = dialog_control(control);
  if (c.type() != kControlButton) {
    (void)ui_internal_error(kInternalNotAButton);
    return;
  }
  const UiFrame& f = ui_frame(c[kCwFrame]);
  set_drawing_control(control);
  const bool current = f.current_control == control && !frame_closing(f);
  // The default button has its own colour only while the focus is on something other than a
  // button; once a button is current, the default one is drawn like the rest.
  const bool current_is_button =
      f.current_control >= 0 && dialog_control(f.current_control).type() == kControlButton;
  uint8_t attr;
  if (current) attr = window_colour(control, 11);
  else if (current_is_button || !c[kCwButtonDefault]) attr = window_colour(control, 9);
  else attr = window_colour(control, 10);
  const std::string label = control_pool_string(control, c[kCwButtonLabel]) ? control_pool_string(control, c[kCwButtonLabel]) : "";
  const char* mask = control_pool_string(control, c[kCwButtonMask]);
  const int w = c[kCwButtonWidth], b = int(label.size());
  // With at least 3 spare columns, left pad, label and right pad fill w - 1 columns, leaving the
  // last one for the shadow corner. Width 10 with "OK" gives 4 + 2 + 3; with "Cancel" it gives 2 +
  // 6 + 1.
  const int left = w - b < 5 ? 2 : (w - b) / 2;
  const int right = w - b >= 3 ? w - left - b - 1 : 0;
  const bool pressed = c[kCwButtonPressed] != 0;
  // A pressed button moves one column right, so the column it leaves must be blanked separately.
  // The shifted face then covers the cell where the shadow corner was.
  const int col = c[kCwCol] + (pressed ? 1 : 0), row = c[kCwRow];
  if (pressed) sys::output_put_char(c[kCwCol], row, window_colour(control, 5), ' ');
  sys::output_fill(col, row, attr, ' ', left);
  write_masked(col + left, row, label, mask, attr, window_colour(control, 13));
  if (right > 0) sys::output_fill(col + left + b, row, attr, ' ', right);
  const int end = col + left + b + std::max(right, 0);  // the column after the label's pads
  if (sys::system_state().windows.shadows_on) {
    // The shadow is placed from the unshifted column. The pressed branch overwrites the row below
    // with blanks, and painting again after a release draws the shadow back.
    if (!pressed) {
      sys::output_fill(c[kCwCol], row + 1, window_colour(control, 5), ' ', 2);
      sys::output_fill(c[kCwCol] + 2, row + 1, window_colour(control, 14), kShadowBelow, std::max(w - 2, 0));
      sys::output_put_char(end, row, window_colour(control, 14), kShadowCorner);
    } else {
      sys::output_fill(c[kCwCol] + 2, row + 1, window_colour(control, 14), ' ', std::max(w - 1, 0));
      sys::output_put_char(c[kCwCol], row + 1, window_colour(control, 14), ' ');
    }
  } else {
    // Without shadows the marks and brackets are written over the pads, so this must follow the
    // fills. The focus mark wins over the default mark, and the brackets sit one column inside the
    // marks.
    const bool dflt = c[kCwButtonDefault] != 0;
    const uint8_t lm = current ? kFocusMarkLeft : dflt ? uint8_t(kDefaultMarkLeft) : uint8_t(' ');
    const uint8_t rm = current ? kFocusMarkRight : dflt ? uint8_t(kDefaultMarkRight) : uint8_t(' ');
    sys::output_put_char(col, row, attr, lm);
    sys::output_put_char(col + 1, row, attr, '[');
    sys::output_put_char(col + w - 2, row, attr, ']');
    sys::output_put_char(col + w - 1, row, attr, rm);
  }
}

namespace {

// A label over a pick list (frame flag 0x4000) may have been drawn over its
// scroll column: the other lists draw theirs again after a press or release.
void redraw_list_marks(int control) {
  const UiFrame& f = ui_frame(dialog_control(control)[kCwFrame]);
  if (!(f.flags & kFrameLabelOverList) || f.first_control < 0) return;
  // The current control is passed over; only the other lists of the frame have their scroll column
  // repainted.
  for (int i = f.first_control; i <= f.last_control; ++i)
    if (control_is_pick_list(dialog_control(i).type()) && i != f.current_control) paint_picklist_scroll_column(i);
}

}  // namespace

void press_button(int control) {
  // The state word is set before painting because paint_button reads it to choose the shift and
  // the shadow.
  dialog_control(control)[kCwButtonPressed] = 1;
  paint_button(control);
  redraw_list_marks(control);
}

void release_button(int control) {
  // Clearing the word first makes paint_button draw the unshifted face again.
  dialog_control(control)[kCwButtonPressed] = 0;
  paint_button(control);
  redraw_list_marks(control);
}

void paint_typed_field(int control) {
  DialogControl& c = dialog_control(control);
  const UiFrame& f = ui_frame(c[kCwFrame]);
  set_drawing_control(control);
  const TypedFieldOps& ops = dialog_state().field;
  if (!ops.paint) return;
  const bool current = f.current_control == control;
  // A field without the focus is painted with state 0 whatever its own word holds. In a closing
  // frame the current field keeps its state but is passed 0 as the focus argument.
  ops.paint(control, current ? c[kCwFieldState] : 0, current && !frame_closing(f) ? 1 : 0);
}

// Repaints the labels that link_labels listed for this control; a control without a list does
// nothing. Each label compares its target with current_control, so that must already hold the new
// focus when this is called.
void paint_control_labels(int control) {
  const DialogControl& c = dialog_control(control);
  const uint8_t* list = frame_pool_entry(c[kCwFrame], c[kCwLabels]);
  if (!list) return;
  const UiFrame& f = ui_frame(c[kCwFrame]);
  const int n = list[0] | (list[1] << 8);
  for (int k = 0; k < n; ++k) {
    // Reads the offset low byte first, as link_labels wrote it: bytes 3 0 in a frame starting at 5
    // name control 8.
    const int offset = int16_t(uint16_t(list[2 + 2 * k] | (list[3 + 2 * k] << 8)));
    paint_label(f.first_control + offset);
  }
}

}  // namespace ui
