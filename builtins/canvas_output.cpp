// builtins/canvas_output.cpp: the printing statements over the kernel's focus
// writers. Positions are the output record's, in the focus window's view;
// the kernel clips every write to that view.
#include "builtins/canvas_output.h"

#include <algorithm>
#include <string>

#include "builtins/builtins_state.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/window_frame.h"
#include "system/window_attributes.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_order.h"
#include "system/window_readers.h"
#include "system/window_write.h"
#include "system/desktop_services.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/vm_state.h"

namespace builtins {

namespace {

constexpr int kDesktopWindow = 1;
constexpr uint8_t kClearToEnd = 0, kClearRow = 1, kClearView = 255;
constexpr uint8_t kCursorHidden = 2, kCursorUnderline = 3;  // 0 and 1: block
constexpr int kMsgAreaOutOfRange = 522;
constexpr int kBlankIsZero = 3;  // the fetchers' blank mode 3
// The text area's flags byte.
constexpr uint8_t kAreaOutline = 0x01, kAreaText = 0x02, kAreaStyleBits = 0x1C, kAreaAttribute = 0x20,
                  kAreaKeepAttributes = 0x40, kAreaWholeView = 0x80;
// The window style's flags byte.
constexpr uint8_t kStyleNumberBits = 0x07, kStyleAttribute = 0x08;

// A reference into the single BuiltinsState, not a copy: what one statement leaves here, such as
// the row and column, is where the next one goes on.
CanvasOutput& out() { return builtins_state().canvas_output; }

// A statement that comes without its byte acts as if the byte were 0, so a zero count prints
// nothing and a zero flag takes the else branch.
uint8_t operand_byte(const uint8_t* operands, size_t n) { return n > 0 ? operands[0] : 0; }

// The palette's default text attribute (its entry 8): the configured one.
uint8_t default_text_attribute() { return sys::system_state().windows.default_attr; }

// 1 after message 165 when there is no output window.
int need_output_window() {
  // Slot 0 and above count as a window. The statements return the 1 straight away, mostly before
  // popping their values.
  if (out().out_window >= 0) return 0;
  vm::vm_message(kMsgNoOutputWindow);
  return 1;
}

// A value of range low..high, popped as a whole number: 1 after a message.
int pop_in_range(int low, int high, int16_t* v) {
  if (vm::pop_short_arg(v, false) != 0) return 1;
  if (*v < low || *v > high) {
    vm::vm_message(kMsgOutOfRange, {std::to_string(*v), std::to_string(low), std::to_string(high)});
    return 1;
  }
  return 0;
}

// Output never scrolls: in a view of 25 rows, row 24 is followed by row 0, and the old text there
// is overwritten.
void next_row() {
  CanvasOutput& o = out();
  o.out_row = int16_t(o.out_row + 1 >= o.out_height ? 0 : o.out_row + 1);
}

void cursor_to_output() { sys::set_focus_cursor(out().out_col, out().out_row); }

// The n values on top of the stack written in turn, first named first;
// blank ones write nothing.
int print_popped_values(int count) {
  // Values come off the top of the stack one by one, so a failure halfway leaves the earlier ones
  // printed and the later ones still stacked. The screen cursor moves only once, after the last
  // value; until then only the record advances.
  for (int i = 0; i < count; ++i) {
    vm::ValueCell c{};
    vm::TextBuf buf;
    if (vm::pop_value_resolved(&c, &buf) != 0) return 1;
    if (vm::cell_is_blank(c)) continue;
    std::string text;
    if (vm::cell_to_text(c, buf.s, true, &text) != 0) return 1;
    canvas_write(text, false);
  }
  cursor_to_output();
  return 0;
}

}  // namespace

void set_last_out_window(int16_t slot) { out().last_out_window = slot; }

// Refreshes the record from the kernel. The cursor is read from the focus window, not from slot,
// so the focus has to be on slot before this runs. A negative slot only marks that there is no
// output window: last_out_window and the old sizes stay.
void select_current_window(int16_t slot) {
  CanvasOutput& o = out();
  o.out_window = slot;
  if (slot < 0) return;
  o.last_out_window = slot;
  if (sys::window_not_real(slot)) return;
  o.out_margin = int16_t(sys::window_margin(slot));
  int rows = 0, cols = 0;
  sys::window_view_size(slot, &rows, &cols);
  o.out_height = int16_t(rows), o.out_width = int16_t(cols);
  // The position packs the row in the high byte and the column in the low one: 0x0A05 is row 10,
  // column 5.
  const int at = sys::focus_cursor_position();
  o.out_row = int16_t(at >> 8), o.out_col = int16_t(at & 0xFF);
  o.out_attr = uint8_t(sys::window_style(slot));
}

// Each pass writes what fits in the current row. With a width of 80 and the cursor at column 75,
// ten characters go out as five at column 75, then five at column 0 of the next row, leaving the
// column at 5. Wrapped text starts at column 0, not at the margin.
void canvas_write(std::string_view text, bool line) {
  CanvasOutput& o = out();
  // Without a positive width the loop below would never use up the text, as no pass would have
  // room for a character.
  if (o.out_width <= 0 || o.out_height <= 0) return;
  if (o.out_row >= o.out_height) o.out_row = 0;
  text = text.substr(0, std::min(text.size(), kLongestPrint));
  for (;;) {
    const int room = o.out_width - o.out_col;
    const int rest = int(text.size());
    // A column at or past the right edge gives no room: nothing is written in that pass and the
    // text starts on the next row.
    const int n = std::clamp(rest, 0, std::max(room, 0));
    if (n > 0) sys::focus_write_text(o.out_col, o.out_row, o.out_attr, text.data(), n);
    if (rest < room) {
      o.out_col = int16_t(o.out_col + rest);
      return;
    }
    o.out_col = 0;
    // print_lines_statement steps the row itself after each value, so stepping here as well would
    // leave an empty row after a line of exactly the view's width.
    if (rest == room && line) return;
    next_row();
    text.remove_prefix(size_t(n));
    if (text.empty()) return;
  }
}

int print_values_statement(uint8_t, const uint8_t* operands, size_t n) {
  const int count = operand_byte(operands, n);
  if (count == 0) return 0;
  if (need_output_window() != 0) return 1;
  return print_popped_values(count);
}

int print_newline_values_statement(uint8_t, const uint8_t* operands, size_t n) {
  if (need_output_window() != 0) return 1;
  CanvasOutput& o = out();
  // The row may now equal the height; canvas_write takes it back to 0 before it writes.
  o.out_row = int16_t(o.out_row + 1);
  o.out_col = o.out_margin;
  return print_popped_values(operand_byte(operands, n));
}

int print_lines_statement(uint8_t, const uint8_t* operands, size_t n) {
  const int count = operand_byte(operands, n);
  if (count == 0) return 0;
  if (need_output_window() != 0) return 1;
  CanvasOutput& o = out();
  // The deepest of the values is the first line: they are read in place and
  // popped afterwards.
  vm::ValueStackState& s = vm::vm_state().stack;
  // Checked before anything is printed, since the index below is unsigned and would wrap around if
  // the stack held fewer than count values.
  if (s.depth < size_t(count)) {
    vm::vm_message(vm::kMsgValueStackEmpty);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    // With a depth of 5 and a count of 3 this reads cells 2, 3 and 4 in that order. The cell is
    // copied, so resolving it works on the copy and the stack keeps its own until the drops below.
    vm::ValueCell c = s.cells[s.depth - size_t(count) + size_t(i)];
    vm::TextBuf buf;
    o.out_col = o.out_margin;
    if (o.out_row >= o.out_height) o.out_row = 0;
    // A value that is blank, not text or fails to resolve still takes up a row: the step below
    // runs either way.
    if (vm::cell_resolve_into(&c, &buf) == 0 && (c.type == vm::kTypeText || c.type == vm::kTypeLongString) &&
        !vm::cell_is_blank(c)) {
      std::string text;
      if (vm::cell_to_text(c, buf.s, true, &text) == 0) canvas_write(text, true);
    }
    o.out_row = int16_t(o.out_row + 1);
  }
  for (int i = 0; i < count; ++i) vm::value_drop();
  sys::set_focus_cursor(o.out_margin, o.out_row);
  return 0;
}

int at_cursor_statement(uint8_t, const uint8_t*, size_t) {
  if (need_output_window() != 0) return 1;
  CanvasOutput& o = out();
  int16_t row = 0, col = 0;
  // The row lies above the column on the stack. The record changes only after both have passed, so
  // a bad column does not leave a half-moved cursor.
  if (pop_in_range(0, o.out_height - 1, &row) != 0) return 1;
  if (pop_in_range(0, o.out_width - 1, &col) != 0) return 1;
  o.out_row = row, o.out_col = col;
  cursor_to_output();
  return 0;
}

int clear_window_area_statement(uint8_t, const uint8_t* operands, size_t n) {
  if (need_output_window() != 0) return 1;
  const CanvasOutput& o = out();
  // Clearing uses the kernel's current text attribute, not the out_attr that printed text gets.
  const uint8_t attr = sys::current_text_attribute();
  switch (operand_byte(operands, n)) {
    case kClearToEnd:
      // The rows below are cleared from the cursor's column too, not from column 0: at row 10,
      // column 20 of a 25 by 80 view, 60 cells go in each of rows 10 to 24.
      for (int row = o.out_row; row < o.out_height; ++row)
        sys::focus_fill(o.out_col, row, attr, ' ', o.out_width - o.out_col);
      break;
    case kClearRow: sys::focus_fill(o.out_col, o.out_row, attr, ' ', o.out_width - o.out_col); break;
    case kClearView:
      for (int row = 0; row < o.out_height; ++row) sys::focus_fill(0, row, attr, ' ', o.out_width);
      break;
    default: break;
  }
  // A cursor hidden by cursor_shape_statement has to stay hidden, so clearing brings it back only
  // while that flag is off.
  if (!builtins_state().cursor_hidden) {
    sys::mark_focus_cursor_shown();
    cursor_to_output();
  }
  return 0;
}

int show_or_hide_current_window(uint8_t, const uint8_t* operands, size_t n) {
  if (need_output_window() != 0) return 1;
  if (operand_byte(operands, n)) (void)sys::show_window(out().out_window, true);
  else (void)sys::hide_window(out().out_window);
  return 0;
}

int cursor_shape_statement(uint8_t, const uint8_t* operands, size_t n) {
  const uint8_t code = operand_byte(operands, n);
  if (code > kCursorUnderline) return 0;
  // Codes 0, 1 and 3 also end an earlier hiding; codes above 3 have already returned and leave the
  // flag as it was.
  builtins_state().cursor_hidden = code == kCursorHidden;
  if (code == kCursorHidden) sys::hide_focus_cursor();
  else sys::set_window_cursor_shape(code);
  return 0;
}

int set_margin_statement(uint8_t, const uint8_t* operands, size_t n) {
  if (need_output_window() != 0) return 1;
  int16_t margin = 0;
  // A zero byte means no value was pushed: nothing is popped and the margin goes back to 0.
  if (operand_byte(operands, n) && pop_in_range(0, out().out_width - 1, &margin) != 0) return 1;
  (void)sys::set_window_margin(out().out_window, margin);
  // The record keeps its own copy because the print statements take the margin from here and
  // select_current_window reads the kernel's only when a window is selected.
  out().out_margin = margin;
  return 0;
}

int canvas_statement(uint8_t, const uint8_t* operands, size_t n) {
  const uint8_t code = operand_byte(operands, n);
  if (code) {
    sys::set_canvas_state(code);
    sys::clear_message();
  } else {
    sys::set_canvas_state(0);
    sys::sync_canvas_display();
  }
  return 0;
}

int set_focus_window_statement(uint8_t, const uint8_t* operands, size_t n) {
  int16_t slot = kDesktopWindow;
  if (operand_byte(operands, n)) {
    if (vm::pop_short_arg(&slot, false) != 0) return 1;
    if (slot != kDesktopWindow && !sys::is_selectable_window(slot)) {
      vm::vm_message(kMsgNoOutputWindow);
      return 1;
    }
  }
  // The focus moves first, because select_current_window takes the cursor position from the focus
  // window.
  if (slot == kDesktopWindow) sys::set_focus_desktop();
  else sys::set_focus(slot);
  select_current_window(slot);
  return vm::set_retval_logical(true);
}

int write_text_area_statement(uint8_t, const uint8_t* operands, size_t n) {
  const uint8_t flags = operand_byte(operands, n);
  if (need_output_window() != 0) return 1;
  const CanvasOutput& o = out();
  std::string text;
  const bool has_text = flags & kAreaText;
  if (has_text) {
    vm::TextBuf buf;
    if (vm::pop_as_text(&buf) != 0) return 1;
    text = buf.s;
  }
  // -1 stands for no attribute chosen. An attribute given as a value wins over the style bits, and
  // the default is filled in further down.
  int attr = -1;
  if (flags & kAreaAttribute) {
    int16_t a = 0;
    if (pop_in_range(0, 255, &a) != 0) return 1;
    attr = a;
  } else if (flags & kAreaStyleBits) {
    // Bits 2 and 3 give the upper part of the style number and bit 4 its lowest bit: flags 0x18
    // give 2 * 2 + 1 = 5.
    attr = sys::style_attribute(2 * ((flags >> 2) & 3) + ((flags >> 4) & 1));
  }
  // The -1s are passed on unchanged when the whole view is meant. Otherwise the values are popped
  // in this order, after the text and the attribute, with even places checked against the height
  // and odd ones against the width.
  int area[4] = {-1, -1, -1, -1};  // first row, first column, last row, last column
  if (!(flags & kAreaWholeView)) {
    for (int i = 0; i < 4; ++i) {
      int16_t v = 0;
      if (vm::pop_short_arg(&v, false) != 0) return 1;
      const int limit = i % 2 == 0 ? o.out_height : o.out_width;
      if (v < 0 || v >= limit) {
        vm::vm_message(kMsgAreaOutOfRange, {std::to_string(v), "0", std::to_string(limit)});
        return 1;
      }
      area[i] = v;
    }
  }
  const bool keep_attrs = flags & kAreaKeepAttributes;
  if (!keep_attrs && attr < 0) attr = default_text_attribute();
  // Tested only after the pops, so the attribute and area values leave the stack even when there
  // is nothing to write.
  if (!has_text) return 0;
  return sys::write_text_in_area(flags & kAreaOutline, keep_attrs, text.c_str(), uint8_t(attr < 0 ? 0 : attr), area[0],
                                 area[1], area[2], area[3]) == 0
             ? 0
             : 1;
}

namespace {

// One cell of a line: 1 its first, 3 its last, 2 the others.
int line_code(int at, int first, int last) { return at == first ? 1 : at == last ? 3 : 2; }

void line_cell(int col, int row, uint8_t ch, int code) {
  const char c = char(ch);
  sys::focus_write_chars(col, row, &c, 1, code);
}

}  // namespace

int draw_box_statement(uint8_t, const uint8_t* operands, size_t n) {
  if (need_output_window() != 0) return 1;
  const CanvasOutput& o = out();
  int v[4] = {};  // first row, first column, second row, second column
  for (int i = 0; i < 4; ++i) {
    vm::ValueCell c{};
    if (vm::pop_whole_arg(&c, kBlankIsZero) != 0) return 1;
    v[i] = vm::cell_get<int16_t>(c);
    const int limit = i % 2 == 0 ? o.out_height : o.out_width;
    if (v[i] < 0 || v[i] > limit) {
      vm::vm_message(kMsgOutOfRange, {std::to_string(v[i]), "0", std::to_string(limit)});
      return 1;
    }
  }
  const int top = std::min(v[0], v[2]), bottom = std::max(v[0], v[2]);
  const int left = std::min(v[1], v[3]), right = std::max(v[1], v[3]);
  // The offset between the two top-left entries moves each lookup from the first set of frame
  // characters to the second, which relies on both sets listing their pieces in the same order.
  const int set = operand_byte(operands, n) <= 1 ? 0 : sys::kFcTopLeft2 - sys::kFcTopLeft;
  const uint8_t horiz = sys::frame_char(sys::kFcHoriz + set), vert = sys::frame_char(sys::kFcVert + set);
  // Two equal corners also end up here and draw one vertical cell with code 1.
  if (left == right) {
    for (int r = top; r <= bottom; ++r) line_cell(left, r, vert, line_code(r, top, bottom));
    return 0;
  }
  if (top == bottom) {
    for (int c = left; c <= right; ++c) line_cell(c, top, horiz, line_code(c, left, right));
    return 0;
  }
  // The edges stop short of the corners, which are written on their own below; a box two rows high
  // has no side cells at all.
  for (int c = left + 1; c < right; ++c) line_cell(c, top, horiz, 2), line_cell(c, bottom, horiz, 2);
  for (int r = top + 1; r < bottom; ++r) line_cell(left, r, vert, 2), line_cell(right, r, vert, 2);
  line_cell(right, top, sys::frame_char(sys::kFcTopRight + set), 3);
  line_cell(right, bottom, sys::frame_char(sys::kFcBottomRight + set), 3);
  line_cell(left, bottom, sys::frame_char(sys::kFcBottomLeft + set), 1);
  line_cell(left, top, sys::frame_char(sys::kFcTopLeft + set), 1);
  return 0;
}

int window_style_statement(uint8_t, const uint8_t* operands, size_t n) {
  const uint8_t flags = operand_byte(operands, n);
  const int slot = sys::focus_window_if_any();
  int16_t attr = 0;
  // Popped before the window is looked at, so the stack comes out the same whether or not there is
  // a focus window.
  if ((flags & kStyleAttribute) && pop_in_range(0, 255, &attr) != 0) return 1;
  if (slot < 0) return 0;
  // The same numbering as the text area's style bits, two places lower: flags 6 give 2 * 2 + 1 =
  // 5. An explicit attribute comes first, and no bits at all means the default.
  if (flags & kStyleAttribute) (void)sys::set_window_style(slot, uint8_t(attr));
  else if (flags & kStyleNumberBits) (void)sys::set_window_style_number(slot, 2 * (flags & 3) + ((flags >> 2) & 1));
  else (void)sys::set_window_style(slot, default_text_attribute());
  // The styled window is the focus window, which need not be the output window. When it is, the
  // record's copy must follow, or printing would go on in the old attribute.
  if (slot == out().out_window) out().out_attr = uint8_t(sys::window_style(slot));
  return 0;
}

}  // namespace builtins
