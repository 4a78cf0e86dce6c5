// ui/choice_controls.cpp: radio-button groups, check-box groups and sliders
// (ui/choice_controls.h). Control words: ui/frames.h; pool entries of the
// groups: ui/choice_controls.h.
#include "ui/choice_controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Builds, paints and drives radio groups, check-box groups and sliders. A control's
// variable-length parts (texts, column table, states, the slider's doubles) lie in its frame's
// pool, and its control words hold their entry numbers. A key or mouse action changes the pending
// state and in many cases queues code 211, whose apply step then makes the change effective.
// Refresh reads the bound variable into the control and store writes it back, or hands a group's
// result to the UI level when the frame belongs to one. The dialog code reaches all this through
// the body records installed at the end, so they must be installed before such controls are used.
constexpr int kGo = kEngineContinueToo;
constexpr int16_t kCodeChosen = 211, kCodeCheckLeave = 158, kCodeFocusTo = 114;
// Five characters stand before the text and one blank after it, so a column is its longest text
// plus 6.
constexpr int kMarkWidth = 6;          // " ( ) " and the blank after the text
constexpr int kMarkAt = 2;             // the mark inside the brackets
constexpr int kTextAt = 5;             // the highlight mask starts here
constexpr uint8_t kChosenMark = 7;
constexpr uint8_t kFocusMarkLeft = 0x10, kFocusMarkRight = 0x11;
constexpr uint8_t kArrowUp = 0x1E, kArrowDown = 0x1F, kArrowLeft = 0x11, kArrowRight = 0x10;
constexpr uint8_t kTrack = 0xB1, kThumb = 0xFE;
constexpr int kColourTrack = 3, kColourSliderMark = 4;
constexpr int kColourItem = 15, kColourCurrent = 16, kColourHot = 17;
// A range narrower than this counts as empty: no thumb is drawn and nothing is divided by it.
constexpr double kTinyRange = 1e-12;
// These numbers index kSliderNumberWord, so both lists must keep the same order.
enum SliderNumber : int { kMin = 0, kMax, kValue, kApplied, kSmall, kLarge };
constexpr ControlWord kSliderNumberWord[] = {kCwSliderMin,     kCwSliderMax,       kCwSliderValue,
                                             kCwSliderApplied, kCwSliderSmallStep, kCwSliderLargeStep};

DialogControl& ctl(int control) { return dialog_control(control); }
int frame_index(int control) { return ctl(control)[kCwFrame]; }
UiFrame& frame_of(int control) { return ui_frame(frame_index(control)); }

uint8_t* entry(int control, int e) { return frame_pool_entry(frame_index(control), e); }
size_t entry_size(int control, int e) { return frame_pool_entry_size(frame_index(control), e); }

// The mask keeps the index within 0 to 31; without a window descriptor the answer is colour 7.
uint8_t colour(int control, int n) {
  const sys::WindowDescriptor* d = sys::window_descriptor(frame_of(control).window);
  return d ? d->colours[n & 31] : 7;
}

// A block of bytes into a new entry: its number, or -1 after message 644.
int add_bytes(int control, const void* data, size_t n) {
  // Room is checked first, but the allocation may still fail; both ways show the message once and
  // give -1, which the builders pass on.
  if (control_pool_room(control) < n) {
    (void)ui_state().hooks.show_msg(kMsgTextDoesNotFit);
    return -1;
  }
  const int e = control_pool_alloc(control, n);
  if (e < 0) {
    (void)ui_state().hooks.show_msg(kMsgTextDoesNotFit);
    return -1;
  }
  // An empty block still gets an entry. The copy is left out because an empty vector's data
  // pointer may be null, which memcpy does not accept.
  if (n) std::memcpy(entry(control, e), data, n);
  return e;
}

// Texts one after the other, each with its NUL.
std::string packed(const std::vector<std::string>& texts, size_t count) {
  // Writes exactly count strings, empty ones where the list is short, so every index has a place:
  // {"A"} with count 3 becomes A and three NULs. A text must hold no NUL itself, or the texts
  // after it would shift.
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i < texts.size()) out += texts[i];
    out += '\0';
  }
  return out;
}

int add_packed(int control, const std::vector<std::string>& texts, size_t count) {
  const std::string p = packed(texts, count);
  return add_bytes(control, p.data(), p.size());
}

// Finds a string by walking over the ones before it. In the 7 bytes of "Yes", "No" with their
// NULs, index 1 starts at byte 4 and gives "No"; index 2 reaches the end and gives an empty
// string.
std::string packed_at(int control, int e, int index) {
  const uint8_t* p = entry(control, e);
  if (!p || index < 0) return "";
  const size_t size = entry_size(control, e);
  size_t at = 0;
  for (int i = 0; i < index && at < size; ++i) at += std::strlen(reinterpret_cast<const char*>(p + at)) + 1;
  if (at >= size) return "";
  return std::string(reinterpret_cast<const char*>(p + at), strnlen(reinterpret_cast<const char*>(p + at), size - at));
}

// The byte is read as signed, so a stored 0xFF comes back as -1, the mark for no hot key. A
// missing entry or an index outside it gives the caller's default instead.
int byte_at(int control, int e, int index, int none) {
  const uint8_t* p = entry(control, e);
  if (!p || index < 0 || size_t(index) >= entry_size(control, e)) return none;
  return int8_t(p[index]);
}

// A write outside the entry, or to a missing one, is dropped without a message.
void set_byte(int control, int e, int index, uint8_t v) {
  uint8_t* p = entry(control, e);
  if (p && index >= 0 && size_t(index) < entry_size(control, e)) p[index] = v;
}

int count_of(int control) { return std::max<int>(ctl(control)[kCwGroupItems], 0); }
// At least 1, because the layout divides by the row count.
int rows_of(int control) { return std::max<int>(ctl(control)[kCwGroupRows], 1); }
bool is_radio(int control) { return ctl(control).type() == kControlRadio; }
ControlWord current_word(int control) { return is_radio(control) ? kCwRadioCurrent : kCwCheckCurrent; }

// The casts matter: toupper is undefined for negative values other than EOF, and a char above 127
// may be negative.
bool same_letter(int a, int b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); }

// A closing frame has no focused control, so its groups are painted without the current-item
// highlight.
bool has_focus(int control) {
  const UiFrame& f = frame_of(control);
  return f.current_control == control && (f.flags & kFrameClosing) == 0;
}

// The item whose hot-key letter is the key, -1 none.
int item_of_letter(int control, int letter) {
  // The table holds the position of the hot letter, not the letter, so the comparison uses the
  // text as stored. A position of -1, or one beyond a text that was cut short, never matches. With
  // the same letter on two items the first one wins.
  const DialogControl& c = ctl(control);
  for (int k = 0; k < count_of(control); ++k) {
    const int at = byte_at(control, c[kCwGroupHotKeys], k, -1);
    const std::string text = group_item_text(control, k);
    if (at >= 0 && at < int(text.size()) && same_letter(text[size_t(at)], letter)) return k;
  }
  return -1;
}

// The wrapping moves shared by both kinds.
int step_back(int cur, int n) { return n <= 0 ? 0 : (cur - 1 + n) % n; }
// The test on n avoids a division by zero in an empty group. With four items, 3 steps on to 0, and
// step_back takes 0 to 3.
int step_on(int cur, int n) { return n <= 0 ? 0 : (cur + 1) % n; }

// One column on (Right): past the count the next row of the first column,
// 0 after the last row; radio and check boxes differ in that row.
int column_on(int cur, int n, int rows, bool next_row) {
  // Five items in two rows stand as 0 1, 2 3, 4. Right from 4 gives 6, past the end: a radio group
  // goes on to row 1, item 1, while check boxes stay in row 0 and return to item 0. Right from 3
  // in a radio group would need row 2, so it wraps to 0.
  if (n <= rows) return step_on(cur, n);
  int c = cur + rows;
  if (c < n) return c;
  c = cur % rows + (next_row ? 1 : 0);
  return c >= rows || c >= n ? 0 : c;
}

// One column back (Left): the exact inverse of column_on for radio groups:
// the row above (the last row from the first) in the last column that has
// it. Left from item 0 of five in two rows is item 3.
int column_back(int cur, int n, int rows) {
  // With the same five items, Left from 1 finds no column before it, takes row 0 and runs along it
  // over 2 to 4. Right from 4 leads back to 1 in a radio group.
  if (n <= rows) return step_back(cur, n);
  const int c = cur - rows;
  if (c >= 0) return c;
  const int row = cur % rows == 0 ? rows - 1 : cur % rows - 1;
  int last = row;
  while (last + rows < n) last += rows;
  return std::min(last, n - 1);
}

// ---- bindings ----

// A dynarray element's binding data is the dynarray's name with the key
// after it; key_length says where the key starts.
ChoiceBinding split_binding(int kind, std::string data, int index, int key_length) {
  ChoiceBinding b;
  b.kind = kind;
  b.index = index;
  if (kind == kBindDynarrayElement) {
    // The clamp turns the -1 of an unset length into an empty key and keeps a length beyond the
    // data from cutting before its start. "PRICESbolt" with length 4 gives the name "PRICES" and
    // the key "bolt".
    const size_t k = size_t(std::clamp(key_length, 0, int(data.size())));
    b.key = data.substr(data.size() - k);
    data.resize(data.size() - k);
    b.index = 0;
  }
  b.name = std::move(data);
  return b;
}

ChoiceBinding binding_of(int control) { return control_binding(control); }

// One i16 of a table entry at its box, none when the entry is missing or
// short. skip: the bytes of the table's head.
bool table_word(int control, int e, int box, size_t skip, int* out) {
  // Entries are little-endian, low byte first; with skip 0, box 3 is bytes 6 and 7. On false *out
  // is left alone, so callers set their default before the call.
  const uint8_t* p = entry(control, e);
  const size_t at = skip + 2 * size_t(box);
  if (!p || box < 0 || at + 1 >= entry_size(control, e)) return false;
  *out = int16_t(uint16_t(p[at] | (p[at + 1] << 8)));
  return true;
}

ChoiceBinding box_binding(int control, int box) {
  // The same index word goes in twice, as element index and as key length; split_binding uses the
  // one that fits the kind. A box without a kind byte is taken as bound to a variable.
  const DialogControl& c = ctl(control);
  int index = 0;
  (void)table_word(control, c[kCwElementIndex], box, 0, &index);
  // For a dynarray element the box's index word holds the key length.
  return split_binding(byte_at(control, c[kCwBoundKind], box, kBindVariable) & 0xFF,
                       packed_at(control, c[kCwBoundName], box), index, index);
}

// The number a box stores when checked (or unchecked): false when the
// group has no values, and the box stores a logical.
bool box_value(int control, int box, bool checked, double* out) {
  // The checked table decides whether the group has values at all. A missing unchecked number
  // counts as 0. On false *out keeps its old value, which check_store relies on for the logical 1
  // or 0.
  const DialogControl& c = ctl(control);
  int v = 0;
  if (!table_word(control, c[kCwCheckValues], box, kCheckTableHead, &v)) return false;
  if (!checked) {
    v = 0;
    (void)table_word(control, c[kCwCheckUnchecked], box, kCheckTableHead, &v);
  }
  *out = v;
  return true;
}

// Without a table of enabled bytes each box counts as enabled.
bool box_enabled(int control, int box) { return byte_at(control, ctl(control)[kCwCheckEnabled], box, 1) != 0; }

ChoiceValue read_bound(const ChoiceBinding& b) {
  // An unbound control has an empty name: it reads as not present, and the service is not called.
  if (b.name.empty()) return {};
  const ChoiceVariableOps& v = choice_state().vars;
  return call_service(v.read, b);
}

void store_bound(const ChoiceBinding& b, const ChoiceValue& value) {
  if (b.name.empty()) return;
  call_service(choice_state().vars.store, b, value);
}

// Decides for boxes without a number of their own: a text counts as checked when it is not empty,
// a number when it is not 0.
bool truthy(const ChoiceValue& v) {
  if (!v.present) return false;
  if (v.type == kChoiceText) return !v.text.empty();
  return v.number != 0;
}

// ---- painting groups ----

void write_item(int control, int k, bool focus) {
  const DialogControl& c = ctl(control);
  const bool radio = is_radio(control);
  // A radio item is on when it is the chosen one; a check box keeps its own state byte. The
  // current item is a separate matter and affects only the highlight.
  const bool on = radio ? k == c[kCwRadioChosen] : byte_at(control, c[kCwCheckStates], k, 0) != 0;
  std::string text = (radio ? " ( ) " : on ? " [X] " : " [ ] ") + group_item_text(control, k) + " ";
  if (radio && on) text[kMarkAt] = char(kChosenMark);
  const bool current = focus && k == c[current_word(control)];
  // With shadows off, the outer blanks of the current item become markers in addition to its
  // colour. They replace characters, so the width stays the same.
  if (current && !sys::system_state().windows.shadows_on) {
    text.front() = char(kFocusMarkLeft);
    text.back() = char(kFocusMarkRight);
  }
  const int rows = rows_of(control);
  const int x0 = c[kCwCol] + group_column_offset(control, k / rows);
  const int y = c[kCwRow] + k % rows;
  const int left = c[kCwCol], right = c[kCwCol] + c[kCwGroupWidth];  // right edge excluded
  const std::string mask = packed_at(control, c[kCwGroupMasks], k);
  const int hot = byte_at(control, c[kCwGroupHotKeys], k, -1);
  const uint8_t attr = colour(control, current ? kColourCurrent : kColourItem);
  for (int i = 0; i < int(text.size()); ++i) {
    const int x = x0 + i;
    // Clips to the group's width: cells left of it are skipped, and the first cell at the right
    // edge ends the item.
    if (x < left) continue;
    if (x >= right) break;
    const int t = i - kTextAt;
    // The mask and the hot key count from the first letter of the text, not from the bracket. Mask
    // "0110" lights the second and third letters; a hot key of -1 lights nothing, since t is not
    // negative here.
    const bool lit = t >= 0 && ((t < int(mask.size()) && mask[size_t(t)] == '1') || t == hot);
    sys::output_put_char(x, y, lit ? colour(control, kColourHot) : attr, uint8_t(text[size_t(i)]));
  }
}

void paint_group(int control) {
  DialogControl& c = ctl(control);
  // Output must be directed to this control before anything is written.
  set_drawing_control(control);
  if (is_radio(control) && choice_state().repaint_shows_chosen) c[kCwRadioLastTaken] = c[kCwRadioChosen];
  // The background is filled on the first paint only. Later paints write over the items, whose
  // texts keep their width, so nothing old is left behind.
  if (!c[kCwPlaced]) {
    for (int r = 0; r < rows_of(control); ++r)
      sys::output_fill(c[kCwCol], c[kCwRow] + r, colour(control, kColourItem), ' ', std::max<int>(c[kCwGroupWidth], 0));
    c[kCwPlaced] = 1;
  }
  const bool focus = has_focus(control);
  for (int k = 0; k < count_of(control); ++k) write_item(control, k, focus);
  // Done after the items, so the cursor ends up on the mark between the brackets of the current
  // item.
  if (focus) {
    const int cur = c[current_word(control)];
    sys::set_output_cursor(c[kCwCol] + group_column_offset(control, cur / rows_of(control)) + kMarkAt,
                           c[kCwRow] + cur % rows_of(control));
  }
}

void repaint_frame_of(int control) { redraw_frame(frame_index(control)); }

void give_output_back(int control) {
  const UiFrame& f = frame_of(control);
  if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
}

int accept_key() {
  ui_engine().menu_last_key = int16_t(sys::keyboard_state().current.word[1]);
  return kEngineChoiceDone;
}

// The words of codes 80, 87 and 103.
int16_t take_word(int code) {
  // Takes every argument word of the code off the queue and keeps the first, or 0 if there is
  // none. A word left behind would be read as the next command.
  int16_t w = 0;
  for (int i = 0; i < ui_command_arg_words(code); ++i) {
    const int16_t v = take_ui_command();
    if (i == 0) w = v;
  }
  return w;
}

void hot_key_focus(int control) {
  // The current control is asked to be left first, and only then does the focus move here. Nothing
  // is queued when the focus is here already.
  const UiFrame& f = frame_of(control);
  if (f.current_control != control) push_ui_commands({kCodeCheckLeave, f.current_control, kCodeFocusTo, int16_t(control)});
}

// ---- check boxes' tables ----

void set_check(int control, int box, bool on) {
  // Sets the state without looking at the enabled byte, as a refresh needs; a user's change goes
  // through toggle_check.
  set_byte(control, ctl(control)[kCwCheckStates], box, on ? 1 : 0);
}

// A user's toggle: a box that is not enabled keeps its state.
void toggle_check(int control, int box) {
  if (box_enabled(control, box)) set_check(control, box, !check_state(control, box));
}

int first_checked(int control) {
  for (int k = 0; k < count_of(control); ++k)
    if (check_state(control, k)) return k;
  return 0;
}

// ---- sliders ----

// The pool keeps no alignment: the doubles are copied in and out.
uint8_t* number_at(int control, int which) { return entry(control, ctl(control)[kSliderNumberWord[which]]); }

bool vertical(int control) { return ctl(control)[kCwSliderVertical] != 0; }
int length_of(int control) { return ctl(control)[kCwSliderLength]; }

// The bounds in order: a minimum above the maximum is read as the range
// between them, so the clamps of the keys and of the variable agree.
void bounds(int control, double* lo, double* hi) {
  // Bounds of 100 and 0 are read as the range 0 to 100.
  const double a = slider_number(control, kMin), b = slider_number(control, kMax);
  *lo = std::min(a, b), *hi = std::max(a, b);
}

double clamp_value(int control, double v) {
  double lo = 0, hi = 0;
  bounds(control, &lo, &hi);
  // NaN is tested apart because clamp's comparisons with it are all false and would let it
  // through.
  return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

void slider_cell(int control, int cell, uint8_t ch, int colour_entry) {
  const DialogControl& c = ctl(control);
  const int x = c[kCwCol] + (vertical(control) ? 0 : cell), y = c[kCwRow] + (vertical(control) ? cell : 0);
  sys::output_put_char(x, y, colour(control, colour_entry), ch);
}

bool has_thumb(int control) {
  // Unlike slider_thumb_cell, which needs more than three cells to place a thumb by value, this
  // accepts length 3: its one track cell then holds the thumb at 0.
  return length_of(control) > 2 &&
         std::fabs(slider_number(control, kMax) - slider_number(control, kMin)) >= kTinyRange;
}

// A new value from a key: from the applied value, clamped; 211 when it
// differs from the applied one.
void slider_to(int control, double v) {
  // Only the pending value changes here; slider_apply makes it the applied one. A key at the end
  // of the range clamps to the applied value and queues nothing.
  v = clamp_value(control, v);
  slider_set_number(control, kValue, v);
  if (v != slider_number(control, kApplied)) push_ui_commands({kCodeChosen, int16_t(control)});
}

std::string number_text(double v) {
  char buf[64];
  // Fifteen significant digits keep decimal input readable: 0.1 is written as 0.1, not with the
  // tail of its binary form.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// ---- the body records ----

void body_paint(int control) {
  switch (ctl(control).type()) {
    case kControlRadio: paint_radio_group(control); return;
    case kControlCheckBoxes: paint_check_group(control); return;
    default: paint_slider(control); return;
  }
}

int radio_hot_key(int control, int letter, int test) {
  const int k = item_of_letter(control, letter);
  if (k < 0) return 0;
  // A test call only answers whether the letter belongs to the group and changes nothing.
  if (test) return 1;
  DialogControl& c = ctl(control);
  // Both words are set, so the later 211, which copies current to chosen, keeps this item.
  c[kCwRadioChosen] = c[kCwRadioCurrent] = int16_t(k);
  paint_radio_group(control);
  push_ui_commands({kCodeChosen, int16_t(control)});
  hot_key_focus(control);
  return 1;
}

// From outside the group a box's letter moves to it, never toggles it.
int check_hot_key(int control, int letter, int test) {
  const int k = item_of_letter(control, letter);
  if (k < 0) return 0;
  if (test) return 1;
  ctl(control)[kCwCheckCurrent] = int16_t(k);
  paint_check_group(control);
  hot_key_focus(control);
  return 1;
}

std::string radio_value(int control) { return group_item_text(control, radio_chosen(control)); }

std::string check_value(int control) {
  std::string s;
  // Boxes on, off, on give "101", the first box at the left.
  for (int k = 0; k < count_of(control); ++k) s += check_state(control, k) ? '1' : '0';
  return s;
}

std::string slider_value(int control) { return number_text(slider_number(control, kValue)); }

// Code 211 on a group: check boxes toggle the current box.
void check_apply(int control) {
  // Works on the box that is current when the code is performed, not on one named by the command,
  // so the current box must be settled before 211 is queued.
  const int cur = ctl(control)[kCwCheckCurrent];
  toggle_check(control, cur);
  paint_check_group(control);
}

void radio_apply(int control) {
  DialogControl& c = ctl(control);
  // Moves set the current item; here it becomes the chosen one, whose mark is painted.
  c[kCwRadioChosen] = c[kCwRadioCurrent];
  paint_radio_group(control);
}

}  // namespace

ChoiceState& choice_state() { return ui_state().choices; }

// ---- layout ----

int group_columns(int control) {
  const int rows = rows_of(control);
  // Rounds up, so a partly filled last column counts: five items in two rows make (5 + 1) / 2 = 3
  // columns.
  return (count_of(control) + rows - 1) / rows;
}

int group_column_offset(int control, int column) {
  const int e = ctl(control)[kCwGroupColumns];
  const uint8_t* p = entry(control, e);
  // The column equal to the column count is valid too: its entry is the right end of the last
  // column. Without an entry the answer is -1.
  if (!p || column < 0 || size_t(2 * column + 1) >= entry_size(control, e)) return -1;
  return int16_t(uint16_t(p[2 * column] | (p[2 * column + 1] << 8)));
}

std::string group_item_text(int control, int item) {
  if (item < 0 || item >= count_of(control)) return "";
  return packed_at(control, ctl(control)[kCwGroupTexts], item);
}

int group_current(int control) { return ctl(control)[current_word(control)]; }
int radio_chosen(int control) { return ctl(control)[kCwRadioChosen]; }
ChoiceBinding control_binding(int control) {
  const DialogControl& c = ctl(control);
  // For a radio group or slider the name word is a single string. In a check group it is a packed
  // list with one name a box, which box_binding reads.
  const char* name = control_pool_string(control, c[kCwBoundName]);
  return split_binding(c[kCwBoundKind] & 0xFF, name ? name : "", c[kCwElementIndex], c[kCwKeyLength]);
}

bool check_state(int control, int box) { return byte_at(control, ctl(control)[kCwCheckStates], box, 0) != 0; }

int group_item_at(int control, int col, int row) {
  const DialogControl& c = ctl(control);
  const int x = col - c[kCwCol], y = row - c[kCwRow];
  if (x < 0 || y < 0 || x >= c[kCwGroupWidth] || y >= rows_of(control)) return -1;
  int column = -1;
  // A column reaches from its own offset to the next one's. With offsets 0, 9 and 20, x = 10 falls
  // in column 1, and with two rows y = 0 there is item 2. The empty places below a short last
  // column fail the count test and give -1.
  for (int k = 0; k < group_columns(control); ++k)
    if (x >= group_column_offset(control, k) && x < group_column_offset(control, k + 1)) column = k;
  if (column < 0) return -1;
  const int item = column * rows_of(control) + y;
  return item < count_of(control) ? item : -1;
}

// ---- builders ----

namespace {

// The tables both group kinds share: texts cut to the width, the column
// table, hot keys and masks. 0, or -1 after message 644.
int add_group_tables(int i, int rows, int width, const std::vector<std::string>& texts, const std::vector<int>& hot_keys,
                     const std::vector<std::string>& masks) {
  DialogControl& c = ctl(i);
  const int n = int(texts.size());
  rows = std::max(rows, 1);
  std::vector<std::string> cut;
  // Cut before the columns are measured, so offsets, hot keys and painting all work with the same
  // shortened texts.
  for (const std::string& t : texts) cut.push_back(t.substr(0, size_t(std::max(width, 0))));
  const int columns = (n + rows - 1) / rows;
  // One word more than there are columns; the extra one marks where the last column ends.
  std::vector<uint8_t> table(size_t(2 * (columns + 1)), 0);
  int offset = 0;
  for (int k = 0; k <= columns; ++k) {
    table[size_t(2 * k)] = uint8_t(offset & 0xFF);
    table[size_t(2 * k + 1)] = uint8_t((offset >> 8) & 0xFF);
    if (k == columns) break;
    size_t longest = 0;
    for (int j = k * rows; j < std::min(n, (k + 1) * rows); ++j) longest = std::max(longest, cut[size_t(j)].size());
    // With two rows, "Yes" and "No" make column 0 three letters wide, so column 1 starts at 3 + 6
    // = 9; "Maybe" in it puts the end at 9 + 11 = 20.
    offset += int(longest) + kMarkWidth;
  }
  // Items beyond the end of the hot-key list keep 0xFF, which byte_at reads as -1, no hot key.
  std::vector<uint8_t> keys(size_t(n), uint8_t(0xFF));
  for (int k = 0; k < n && k < int(hot_keys.size()); ++k) keys[size_t(k)] = uint8_t(int8_t(hot_keys[size_t(k)]));
  // Each step runs only if the one before succeeded, so one failure shows one message, and the
  // group's words are not set until all four entries exist.
  const int e_texts = add_packed(i, cut, size_t(n));
  const int e_columns = e_texts < 0 ? -1 : add_bytes(i, table.data(), table.size());
  const int e_keys = e_columns < 0 ? -1 : add_bytes(i, keys.data(), keys.size());
  const int e_masks = e_keys < 0 ? -1 : add_packed(i, masks, size_t(n));
  if (e_masks < 0) return -1;
  c[kCwGroupRows] = int16_t(rows);
  c[kCwGroupWidth] = int16_t(width);
  c[kCwGroupItems] = int16_t(n);
  c[kCwGroupTexts] = int16_t(e_texts);
  c[kCwGroupColumns] = int16_t(e_columns);
  c[kCwGroupHotKeys] = int16_t(e_keys);
  c[kCwGroupMasks] = int16_t(e_masks);
  c[kCwGroupAsked] = 0;
  return 0;
}

int begin_at(ControlType type, int col, int row) {
  const int i = control_begin(type);
  if (i < 0) return -1;
  DialogControl& c = ctl(i);
  c[kCwRow] = int16_t(row);
  c[kCwCol] = int16_t(col);
  // -1 marks a word without an entry or value; a control given no variable keeps these.
  for (ControlWord w : {kCwBoundName, kCwBoundKind, kCwElementIndex, kCwKeyLength, kCwValueType, kCwSavedLength,
                        kCwSavedValue, kCwTag})
    c[w] = -1;
  return i;
}

int add_tag(int i, std::string_view tag) {
  const int e = control_pool_add_text(i, tag);
  if (e >= 0) ctl(i)[kCwTag] = int16_t(e);
  return e;
}

int finish(int i) {
  // The count comes first: if it fails, the frame is not told of the control.
  if (add_control_count() < 0) return -1;
  frame_note_control(ctl(i)[kCwFrame], 0);
  return 0;
}

// The tag, the variable the control is bound to (none when empty), then the
// control counted into its frame.
int finish_bound(int i, std::string_view tag, std::string_view variable) {
  if (add_tag(i, tag) < 0) return -1;
  if (!variable.empty()) {
    const int e = control_pool_add_text(i, variable);
    if (e < 0) return -1;
    ctl(i)[kCwBoundName] = int16_t(e);
    ctl(i)[kCwBoundKind] = kBindVariable;
  }
  return finish(i);
}

}  // namespace

int add_radio_group(int col, int row, int rows_per_column, int group_width, const std::vector<std::string>& texts,
                    const std::vector<int>& hot_keys, const std::vector<std::string>& masks, int value_kind,
                    int initial_item, std::string_view tag, std::string_view variable) {
  const int i = begin_at(kControlRadio, col, row);
  if (i < 0) return -1;
  if (add_group_tables(i, rows_per_column, group_width, texts, hot_keys, masks) < 0) return -1;
  DialogControl& c = ctl(i);
  const int n = int(texts.size());
  // An initial item outside the list goes to the nearest end; an empty group uses 0.
  const int first = n > 0 ? std::clamp(initial_item, 0, n - 1) : 0;
  c[kCwValueType] = int16_t(value_kind);
  c[kCwRadioChosen] = c[kCwRadioCurrent] = c[kCwRadioLastTaken] = int16_t(first);
  return finish_bound(i, tag, variable);
}

int add_check_group(int col, int row, int group_width, int rows_per_column, const std::vector<std::string>& texts,
                    const std::vector<std::string>& box_tags, const std::vector<int>& hot_keys,
                    const std::vector<std::string>& masks, const std::vector<uint8_t>& initial_states,
                    const std::vector<uint8_t>& current_states, std::string_view tag,
                    const std::vector<std::string>& variables) {
  const int i = begin_at(kControlCheckBoxes, col, row);
  if (i < 0) return -1;
  if (add_group_tables(i, rows_per_column, group_width, texts, hot_keys, masks) < 0) return -1;
  const size_t n = texts.size();
  std::vector<uint8_t> last(n, 0), now(n, 0);
  for (size_t k = 0; k < n; ++k) {
    last[k] = k < initial_states.size() && initial_states[k] ? 1 : 0;
    // A box missing from the current states takes its initial one. Initial 1, 1 with a current
    // list of just 0 gives last 1, 1 and now 0, 1.
    now[k] = k < current_states.size() ? (current_states[k] ? 1 : 0) : last[k];
  }
  const int e_last = add_bytes(i, last.data(), n);
  const int e_now = e_last < 0 ? -1 : add_bytes(i, now.data(), n);
  const int e_tags = e_now < 0 ? -1 : add_packed(i, box_tags, n);
  const int e_names = e_tags < 0 ? -1 : add_packed(i, variables, n);
  if (e_names < 0 || add_tag(i, tag) < 0) return -1;
  DialogControl& c = ctl(i);
  c[kCwCheckLastRead] = int16_t(e_last);
  c[kCwCheckStates] = int16_t(e_now);
  c[kCwCheckTags] = int16_t(e_tags);
  c[kCwBoundName] = int16_t(e_names);
  // These tables are optional. Without them the boxes store logicals and are all enabled.
  c[kCwCheckValues] = c[kCwCheckEnabled] = c[kCwCheckUnchecked] = -1;
  int cur = 0;
  for (size_t k = 0; k < n; ++k)
    if (last[k]) {
      // The current box is the first one set in the initial states, even if the current states
      // differ; with none set it is box 0.
      cur = int(k);
      break;
    }
  c[kCwCheckCurrent] = int16_t(cur);
  return finish(i);
}

int add_slider(int col, int row, int orientation, int length, const std::vector<std::vector<uint8_t>>& exprs,
               std::string_view tag, std::string_view variable) {
  const int i = begin_at(kControlSlider, col, row);
  if (i < 0) return -1;
  DialogControl& c = ctl(i);
  c[kCwSliderVertical] = int16_t(orientation != 0);
  c[kCwSliderLength] = int16_t(length);
  const double zero = 0;
  // The six entries must exist before slider_set_number is used, because it ignores a number
  // without an entry. They start at 0, so the range is empty until bounds are set.
  for (ControlWord w : kSliderNumberWord) {
    const int e = add_bytes(i, &zero, sizeof zero);
    if (e < 0) return -1;
    ctl(i)[w] = int16_t(e);
  }
  slider_set_number(i, kSmall, 1);
  slider_set_number(i, kLarge, 10);
  constexpr ControlWord kExpr[] = {kCwSliderExpr1, kCwSliderExpr2, kCwSliderExpr3, kCwSliderExpr4};
  int16_t lengths[4] = {};
  for (int k = 0; k < 4; ++k) {
    ctl(i)[kExpr[k]] = -1;
    // A missing or empty expression keeps its place with -1 and length 0, so the ones after it
    // still belong to their own numbers.
    if (size_t(k) >= exprs.size() || exprs[size_t(k)].empty()) continue;
    const int e = add_bytes(i, exprs[size_t(k)].data(), exprs[size_t(k)].size());
    if (e < 0) return -1;
    ctl(i)[kExpr[k]] = int16_t(e);
    lengths[k] = int16_t(exprs[size_t(k)].size());
  }
  ctl(i)[kCwSliderExpr1Length] = lengths[0];
  ctl(i)[kCwSliderExpr23Lengths] = lengths[1];
  // The third length has no name of its own and lies in the word after the second.
  ctl(i).word[kCwSliderExpr23Lengths + 1] = lengths[2];
  ctl(i)[kCwSliderExpr4Length] = lengths[3];
  return finish_bound(i, tag, variable);
}

// ---- painters ----

void paint_radio_group(int control) {
  // Control words mean different things for each type, so a control of another type is reported
  // and not painted.
  if (control_type(control) != kControlRadio) {
    (void)ui_internal_error(kInternalNotRadio);
    return;
  }
  paint_group(control);
}

void paint_check_group(int control) {
  if (control_type(control) != kControlCheckBoxes) {
    (void)ui_internal_error(kInternalNotCheckBoxes);
    return;
  }
  paint_group(control);
}

int slider_thumb_cell(int control) {
  const int length = length_of(control);
  const double lo = slider_number(control, kMin), hi = slider_number(control, kMax);
  if (length <= 3 || std::fabs(hi - lo) < kTinyRange) return 0;
  const double v = slider_number(control, kApplied);
  // Maps the applied value to the length - 3 steps between the arrows, with 0.5 to round. Length
  // 13, range 0 to 100 and value 46 give 10 * 0.46 + 0.5 = 5.1, cell 5. Reversed bounds work too,
  // since both differences change sign.
  const int cell = int((length - 3) * (v - lo) / (hi - lo) + 0.5);
  return std::clamp(cell, 0, length - 3);
}

void paint_slider(int control) {
  if (control_type(control) != kControlSlider) {
    (void)ui_internal_error(kInternalNotSlider);
    return;
  }
  DialogControl& c = ctl(control);
  set_drawing_control(control);
  // Kept in the control, since the mouse code and the next slider_apply need to know where the
  // thumb was drawn.
  c[kCwSliderThumb] = int16_t(slider_thumb_cell(control));
  const int length = length_of(control);
  const bool down = vertical(control);
  if (length <= 1) {
    slider_cell(control, 0, down ? kArrowUp : kArrowLeft, kColourSliderMark);
  } else {
    slider_cell(control, 0, down ? kArrowUp : kArrowLeft, kColourSliderMark);
    for (int k = 1; k < length - 1; ++k) slider_cell(control, k, kTrack, kColourTrack);
    slider_cell(control, length - 1, down ? kArrowDown : kArrowRight, kColourSliderMark);
    // Thumb cells count from the first track cell, so 1 is added for the arrow before it.
    if (has_thumb(control)) slider_cell(control, c[kCwSliderThumb] + 1, kThumb, kColourSliderMark);
  }
  c[kCwPlaced] = 1;
}

// ---- commands ----

namespace {

// The moves both group kinds share (78, 79, 81, 82 and 80 with its word):
// true with the new current item in *to.
bool group_move(int control, int code, bool radio, int* to) {
  // *to holds the old item on entry and the new one on a true answer. On false it is unchanged and
  // nothing has been taken from the queue, so the caller can still handle the code.
  const int n = count_of(control), rows = rows_of(control), cur = *to;
  switch (code) {
    case kCcUp: *to = step_back(cur, n); return true;
    case kCcDown: *to = step_on(cur, n); return true;
    case kCcRight: *to = column_on(cur, n, rows, radio); return true;
    case kCcLeft: *to = column_back(cur, n, rows); return true;
    case kCcGoTo: *to = std::clamp<int>(take_word(code), 0, std::max(n - 1, 0)); return true;
    default: return false;
  }
}

}  // namespace

int radio_command(int control, int code) {
  DialogControl& c = ctl(control);
  const int n = count_of(control);
  int to = c[kCwRadioCurrent];
  // After a move the code is replaced, so kCcUp below stands for a move already made. This matters
  // for kCcGoTo, whose word is off the queue by now and must not be skipped again.
  if (group_move(control, code, true, &to)) code = kCcUp;  // a move: handled below
  switch (code) {
    case kCcUp: break;
    case kCcGoToQuiet:
      // Moves the current item without queuing 211, so the chosen item stays as it is.
      c[kCwRadioCurrent] = int16_t(std::clamp<int>(take_word(code), 0, std::max(n - 1, 0)));
      paint_radio_group(control);
      return kGo;
    case kCcTypedKey: {
      const int k = item_of_letter(control, take_word(code));
      // No match, or the item already chosen, ends here without another 211.
      if (k < 0 || k == c[kCwRadioChosen]) return kGo;
      c[kCwRadioChosen] = int16_t(k);
      to = k;
      break;
    }
    case kCcBackspace:
      if (c[kCwRadioChosen] == 0) return kGo;
      c[kCwRadioChosen] = c[kCwRadioCurrent] = 0;
      repaint_frame_of(control);
      to = 0;
      break;
    case kCcMovePrefix:
    case kCcChoose: return kGo;
    case kCcAccept: give_output_back(control); return accept_key();
    // An unknown code's arguments must leave the queue with it.
    default: skip_ui_command(int16_t(code)); return kGo;
  }
  c[kCwRadioCurrent] = int16_t(to);
  paint_radio_group(control);
  // The moved-to item is only current so far; 211 brings radio_apply, which makes it the chosen
  // one.
  push_ui_commands({kCodeChosen, int16_t(control)});
  return kGo;
}

int check_command(int control, int code) {
  DialogControl& c = ctl(control);
  int to = c[kCwCheckCurrent];
  // Unlike in a radio group, a move here queues no 211, because that code would toggle the box
  // moved to.
  if (group_move(control, code, false, &to)) code = kCcUp;  // a move: handled below
  switch (code) {
    case kCcUp: break;
    case kCcMovePrefix: paint_check_group(control); return kGo;
    case kCcTypedKey: {
      const int k = item_of_letter(control, take_word(code));
      if (k < 0) return kGo;
      // A typed letter toggles its box at once, if enabled, while the space bar leaves the toggle
      // to check_apply through 211.
      toggle_check(control, k);
      to = k;
      break;
    }
    case kCcBackspace: to = 0; break;
    case kCcSpace: push_ui_commands({kCodeChosen, int16_t(control)}); return kGo;
    case kCcAccept: give_output_back(control); return accept_key();
    default: skip_ui_command(int16_t(code)); return kGo;
  }
  c[kCwCheckCurrent] = int16_t(to);
  repaint_frame_of(control);
  return kGo;
}

int slider_command(int control, int code) {
  const bool down = vertical(control);
  const double applied = slider_number(control, kApplied);
  const double small = slider_number(control, kSmall), large = slider_number(control, kLarge);
  double lo = 0, hi = 0;
  bounds(control, &lo, &hi);
  struct Step {
    int16_t code;
    int orientation;  // 1 vertical only, 0 horizontal only
    int kind;         // 0 small, 1 large, 2 a bound
    int sign;         // -1 down or the minimum, +1 up or the maximum
  };
  // Down and Right raise the value, Up and Left lower it, so the minimum lies at the top or the
  // left end.
  static constexpr Step kSteps[] = {
      {kCcUp, 1, 0, -1},       {kCcDown, 1, 0, 1},       {kCcLeft, 0, 0, -1},      {kCcRight, 0, 0, 1},
      {kCcPageUp, 1, 1, -1},   {kCcPageDown, 1, 1, 1},   {kCcCtrlLeft, 0, 1, -1},  {kCcCtrlRight, 0, 1, 1},
      {kCcCtrlPgUp, 1, 2, -1}, {kCcCtrlPgDn, 1, 2, 1},   {kCcHome, 0, 2, -1},      {kCcEnd, 0, 2, 1},
  };
  for (const Step& s : kSteps) {
    if (s.code != code) continue;
    // A key of the other axis is used up without effect: Left does nothing on a vertical slider.
    if ((s.orientation == 1) != down) return kGo;
    if (s.kind == 2) slider_to(control, s.sign < 0 ? lo : hi);
    else slider_to(control, applied + s.sign * (s.kind == 0 ? small : large));
    return kGo;
  }
  switch (code) {
    case kCcBackspace: slider_to(control, lo); return kGo;
    case kCcAccept: give_output_back(control); return kEngineChoiceDone;
    case kCcGoTo:
    case kCcTypedKey: (void)take_word(code); return kGo;
    case kCcMovePrefix:
    case kCcChoose:
    case kCcSpace: return kGo;
    default: skip_ui_command(int16_t(code)); return kGo;
  }
}

// ---- refresh, apply, store ----

int radio_refresh(int control) {
  DialogControl& c = ctl(control);
  const ChoiceValue v = read_bound(binding_of(control));
  // The chosen item remains when the variable has no value or its text matches no item.
  int item = c[kCwRadioChosen];
  if (v.present) {
    if (v.type == kChoiceText) {
      for (int k = 0; k < count_of(control); ++k)
        if (group_item_text(control, k) == v.text) item = k;
    } else {
      // Numbers in the variable count from 1: 2 means item 1. The clamp below takes 0 to the first
      // item and 9 in a group of three to the last.
      item = int(v.number) - 1;
    }
  }
  item = std::clamp(item, 0, std::max(count_of(control) - 1, 0));
  c[kCwRadioLastTaken] = c[kCwRadioChosen] = c[kCwRadioCurrent] = int16_t(item);
  paint_radio_group(control);
  return 0;
}

int check_refresh(int control, bool keep) {
  DialogControl& c = ctl(control);
  for (int k = 0; k < count_of(control); ++k) {
    const ChoiceValue v = read_bound(box_binding(control, k));
    // Without the keep flag a target with no value leaves the box as built.
    // A box with its own value is checked when the target holds it.
    double value = 0;
    // A box built to store 5 is checked only when the variable holds the number 5; a box without a
    // value goes by truthy.
    const bool own = box_value(control, k, true, &value);
    const bool held = own ? v.present && v.type != kChoiceText && v.number == value : truthy(v);
    const bool on = v.present ? held : keep ? false : check_state(control, k);
    set_byte(control, c[kCwCheckLastRead], k, on ? 1 : 0);
    set_check(control, k, on);
  }
  c[kCwCheckCurrent] = int16_t(first_checked(control));
  paint_check_group(control);
  return 0;
}

int slider_refresh(int control) {
  DialogControl& c = ctl(control);
  constexpr ControlWord kExpr[] = {kCwSliderExpr1, kCwSliderExpr2, kCwSliderExpr3, kCwSliderExpr4};
  constexpr int kTarget[] = {kMin, kMax, kSmall, kLarge};
  // The settings are worked out before the variable is read, because the clamp needs the new
  // bounds. An expression that cannot be evaluated leaves its number as it was.
  for (int k = 0; k < 4; ++k) {
    const uint8_t* p = entry(control, c[kExpr[k]]);
    if (!p) continue;
    const std::vector<uint8_t> code(p, p + entry_size(control, c[kExpr[k]]));
    double v = 0;
    if (call_service(choice_state().vars.eval_setting, code, &v)) slider_set_number(control, kTarget[k], v);
  }
  const ChoiceBinding b = binding_of(control);
  const ChoiceValue read = read_bound(b);
  double v = read.present ? read.number : slider_number(control, kMin);
  const double kept = clamp_value(control, v);
  // A value outside the range is corrected in the variable as well: with 0 to 100, a variable of
  // 130 is set back to 100. A variable without a value is not written.
  if (read.present && kept != v) {
    ChoiceValue back;
    back.present = true;
    back.type = kChoiceNumber;
    back.number = kept;
    store_bound(b, back);
  }
  // Pending and applied value start out equal, so the next key steps from what the variable holds.
  slider_set_number(control, kValue, kept);
  slider_set_number(control, kApplied, kept);
  paint_slider(control);
  return 0;
}

void slider_apply(int control) {
  DialogControl& c = ctl(control);
  slider_set_number(control, kApplied, slider_number(control, kValue));
  // The old thumb is overwritten with track while its cell is still known; the next line replaces
  // that cell. In the other order the old mark would stay on the screen.
  if (has_thumb(control)) slider_cell(control, c[kCwSliderThumb] + 1, kTrack, kColourTrack);
  c[kCwSliderThumb] = int16_t(slider_thumb_cell(control));
  if (has_thumb(control)) slider_cell(control, c[kCwSliderThumb] + 1, kThumb, kColourSliderMark);
}

void radio_store(int control) {
  // Storing applies the group: the item the moves reached is the choice.
  if (ctl(control)[kCwRadioChosen] != ctl(control)[kCwRadioCurrent]) radio_apply(control);
  const DialogControl& c = ctl(control);
  const UiFrame& f = frame_of(control);
  // For the level the item counts from 0, for the variable from 1: the third item is 2 there and 3
  // here.
  if (f.level_owned) {
    top_ui_level().chosen_index = c[kCwRadioChosen];
    return;
  }
  ChoiceValue v;
  v.present = true;
  if (c[kCwValueType] == kRadioStoresText) {
    v.type = kChoiceText;
    v.text = group_item_text(control, c[kCwRadioChosen]);
  } else {
    v.type = kChoiceNumber;
    v.number = c[kCwRadioChosen] + 1;
  }
  store_bound(binding_of(control), v);
}

void check_store(int control) {
  const UiFrame& f = frame_of(control);
  const int n = count_of(control);
  if (f.level_owned) {
    UiLevel& req = top_ui_level();
    // Boxes beyond the size of the level's array are not handed over.
    for (int k = 0; k < n && k < int(sizeof req.checks); ++k) req.checks[k] = check_state(control, k) ? 1 : 0;
    // For check boxes this is the number of boxes, not a chosen item.
    req.chosen_index = int16_t(n);
    return;
  }
  for (int k = 0; k < n; ++k) {
    ChoiceValue v;
    v.present = true;
    v.type = kChoiceLogical;
    v.number = check_state(control, k) ? 1 : 0;
    // The logical 1 or 0 stands unless the group has values; then the box's checked or unchecked
    // number replaces it and the type changes with it.
    if (box_value(control, k, check_state(control, k), &v.number)) v.type = kChoiceNumber;
    store_bound(box_binding(control, k), v);
  }
}

void slider_store(int control) {
  // A slider has no place in the level's result, so nothing is stored there.
  if (frame_of(control).level_owned) return;
  ChoiceValue v;
  v.present = true;
  v.type = kChoiceNumber;
  v.number = slider_number(control, kValue);
  store_bound(binding_of(control), v);
}

double slider_number(int control, int which) {
  double v = 0;
  // A number without an entry reads as 0.
  if (const uint8_t* p = number_at(control, which)) std::memcpy(&v, p, sizeof v);
  return v;
}

void slider_set_number(int control, int which, double v) {
  if (uint8_t* p = number_at(control, which)) std::memcpy(p, &v, sizeof v);
}

// ---- mouse ----

int slider_hit_code(int control, int col, int row) {
  const DialogControl& c = ctl(control);
  const int along = vertical(control) ? row - c[kCwRow] : col - c[kCwCol];
  const int across = vertical(control) ? col - c[kCwCol] : row - c[kCwRow];
  const int length = length_of(control);
  // Even a slider of length 0 answers for one cell, because the painter draws its first arrow
  // anyway.
  if (across != 0 || along < 0 || along >= std::max(length, 1)) return -1;
  if (along == 0) return 40;
  if (along == length - 1) return 41;
  const int thumb = c[kCwSliderThumb];
  // With length 13 and the thumb at 5, cell 6 is the thumb (42), cell 3 lies before it (38) and
  // cell 9 after it (39). Cells 0 and 12 are the arrows, 40 and 41.
  if (along - 1 == thumb) return 42;
  return along - 1 > thumb ? 39 : 38;
}

void slider_press_part(int control, int hit) {
  const bool down = vertical(control);
  int16_t code = 0;
  // The press is turned into the matching key command, so steps and clamping are those of
  // slider_command. The thumb itself and a miss queue nothing.
  switch (hit) {
    case 38: code = down ? kCcPageUp : kCcCtrlLeft; break;
    case 39: code = down ? kCcPageDown : kCcCtrlRight; break;
    case 40: code = down ? kCcUp : kCcLeft; break;
    case 41: code = down ? kCcDown : kCcRight; break;
    default: return;
  }
  push_ui_commands({code});
}

void slider_drag_thumb(int control, int offset) {
  const int length = length_of(control);
  // With three cells or fewer there is no track between the arrows: the
  // value would be divided by length - 3.
  if (length <= 3) return;
  DialogControl& c = ctl(control);
  // The offset counts from the first arrow, so 1 is the first track cell; positions beyond the
  // track stay at its ends.
  const int cell = std::clamp(offset - 1, 0, length - 3);
  if (cell == c[kCwSliderThumb]) return;
  const double lo = slider_number(control, kMin), hi = slider_number(control, kMax);
  // The reverse of slider_thumb_cell: with length 13 and 0 to 100, offset 6 is cell 5 and gives
  // 50, which maps back to cell 5.
  slider_set_number(control, kValue, clamp_value(control, lo + cell * (hi - lo) / (length - 3)));
  push_ui_commands({kCodeChosen, int16_t(control)});
}

// ---- wiring ----

sys::HookList choice_hook_list() {
  const ChoiceVariableOps& v = choice_state().vars;
  return {DUV_HOOK("choices.vars", v, read), DUV_HOOK("choices.vars", v, store),
          DUV_HOOK("choices.vars", v, eval_setting)};
}

void install_choice_control_bodies() {
  DialogState& d = dialog_state();
  d.radio = ControlBodyOps{body_paint, radio_command, radio_refresh, radio_apply, radio_store, radio_value,
                           nullptr, radio_hot_key};
  // The record's refresh takes no keep flag, so it is fixed to false here: a box whose variable
  // has no value keeps its state.
  d.check_boxes = ControlBodyOps{body_paint,  check_command, [](int c) { return check_refresh(c, false); },
                                 check_apply, check_store,   check_value,
                                 nullptr,     check_hot_key};
  d.slider = ControlBodyOps{body_paint, slider_command, slider_refresh, slider_apply, slider_store, slider_value,
                            nullptr, nullptr};
}

}  // namespace ui
