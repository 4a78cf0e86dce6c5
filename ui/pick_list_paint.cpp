// ui/pick_list_paint.cpp: painting pick lists in the boxed styles (columns
// of items with a scroll column) and in the full-line style (one line with
// "more" marks), and the mouse parts of a list (ui/pick_lists.h).
#include <algorithm>
#include <string>

#include "system/config_layout.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_services.h"

namespace ui {

namespace {

// These are offsets into the config record, not characters; cfg() reads the glyph at each paint.
constexpr int kArrowUp = sys::kCfgFrameChars + 12, kArrowDown = sys::kCfgFrameChars + 13;
constexpr int kTrack = sys::kCfgFrameChars + 16, kThumb = sys::kCfgFrameChars + 17;
constexpr uint8_t kFocusMarkLeft = 0x10, kFocusMarkRight = 0x11;
constexpr uint8_t kMoreLeft = 0x11, kMoreRight = 0x10;

uint8_t cfg(int offset) { return sys::system_state().cnf.config_record[offset]; }

// Callers use n = 25 for plain text, 26 for the current item with focus, 27 for it without focus,
// 28 for column separators, 3 for the track, and 4 for arrows and thumb. The mask keeps n within
// 0..31, and attribute 7 stands in when the window has no descriptor.
uint8_t colour(int list, int n) {
  const UiFrame& f = ui_frame(dialog_control(list)[kCwFrame]);
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  return d ? d->colours[n & 31] : 7;
}

bool has_focus(int list) {
  const UiFrame& f = ui_frame(dialog_control(list)[kCwFrame]);
  return f.current_control == list && !(f.flags & kFrameClosing);
}

// picklist_layout stores this width in the high byte. The lower bound of 1 matters because
// picklist_hit_test divides by it.
int column_width(const DialogControl& c) { return std::max(1, (c[kCwListOptionWidth] >> 8) & 0xFF); }

// Draws the separators, which paint_boxed leaves alone: with three columns of 11 they stand at
// offsets 10 and 21, and the items before them fill 10 cells each.
void clear_area(int list) {
  const DialogControl& c = dialog_control(list);
  const int rows = menu_style() == 2 ? 1 : std::max<int>(c[kCwListRows], 1);
  const int cw = column_width(c), cols = std::max<int>(c[kCwListColumns], 1);
  for (int r = 0; r < rows; ++r) {
    sys::output_fill(c[kCwCol], c[kCwRow] + r, colour(list, 25), ' ', c[kCwListWidth]);
    if (menu_style() == 2) continue;
    for (int k = 1; k < cols; ++k)
      sys::output_put_char(c[kCwCol] + k * cw - 1, c[kCwRow] + r, colour(list, 28), cfg(sys::kCfgSideSeparator));
  }
}

void paint_boxed(int list) {
  const DialogControl& c = dialog_control(list);
  const int rows = std::max<int>(c[kCwListRows], 1), cols = std::max<int>(c[kCwListColumns], 1);
  const int cw = column_width(c), vis = rows * cols, count = c[kCwListCount];
  const int first = std::max<int>(c[kCwListFirstShown], 0);
  const bool focus = has_focus(list), marks = !sys::system_state().windows.shadows_on;
  int cursor_col = -1, cursor_row = -1;
  for (int i = first; i < first + vis; ++i) {
    // Items run down a column before going on to the next: with 5 rows and first 10, item 17 is 7
    // slots on, so column 1, row 2.
    const int k = (i - first) / rows, r = (i - first) % rows;
    const int x = c[kCwCol] + k * cw;
    // The last column takes what is left of the list width; the others give up one cell to the
    // separator. Width 30 in three columns of 11 gives 10, 10 and 8.
    const int w = k == cols - 1 ? c[kCwListWidth] - k * cw : cw - 1;
    if (w <= 0) continue;
    const bool current = i == c[kCwListCurrent] && i < count;
    const uint8_t attr = current ? colour(list, focus ? 26 : 27) : colour(list, 25);
    // Slots past the end are still painted, as blanks, so text left over from a longer list
    // disappears.
    std::string text = i < count ? picklist_text(list, i) : std::string();
    // A name longer than its column is shown cut; the item keeps it whole.
    const int room = marks && current ? w - 2 : w;
    if (int(text.size()) > room) text.resize(size_t(std::max(room, 0)));
    sys::output_fill(x, c[kCwRow] + r, attr, ' ', w);
    sys::output_write_text(x + (marks && current ? 1 : 0), c[kCwRow] + r, attr, text.c_str(), int(text.size()));
    if (current && marks) {
      sys::output_put_char(x, c[kCwRow] + r, attr, kFocusMarkLeft);
      sys::output_put_char(x + w - 1, c[kCwRow] + r, attr, kFocusMarkRight);
    }
    if (current && focus) {
      cursor_col = x + (marks ? 1 : 0) + std::min<int>(c.prefix_length, int(text.size()));
      cursor_row = c[kCwRow] + r;
    }
  }
  if (cursor_col >= 0) sys::set_output_cursor(cursor_col, cursor_row);
}

void paint_line(int list) {
  const DialogControl& c = dialog_control(list);
  const int count = c[kCwListCount], width = sys::system_state().windows.screen_cols;
  const int first = std::max<int>(c[kCwListFirstShown], 0), last = std::min<int>(c[kCwListLastShown], count - 1);
  int x = c[kCwCol];
  const uint8_t plain = colour(list, 25);
  if (first > 0) {
    sys::output_put_char(x++, c[kCwRow], plain, kMoreLeft);
    sys::output_put_char(x++, c[kCwRow], plain, ' ');
  }
  for (int i = first; i <= last && x < width; ++i) {
    const std::string text = picklist_text(list, i);
    const uint8_t attr = i == c[kCwListCurrent] ? colour(list, 26) : plain;
    sys::output_write_text(x, c[kCwRow], attr, text.c_str(), int(text.size()));
    x += int(text.size());
    sys::output_fill(x, c[kCwRow], plain, ' ', 2);
    x += 2;
  }
  if (last + 1 < count) {
    sys::output_put_char(x++, c[kCwRow], plain, ' ');
    sys::output_put_char(x++, c[kCwRow], plain, kMoreRight);
  }
  if (x < width) sys::output_fill(x, c[kCwRow], plain, ' ', width - x);
}

}  // namespace

void paint_picklist(int list) {
  DialogControl& c = dialog_control(list);
  if (!control_is_pick_list(c.type())) {
    (void)ui_internal_error(kInternalNotAList);
    return;
  }
  set_drawing_control(list);
  // picklist_set_items clears this flag, so new items are laid out on their next paint. Layout has
  // to come before clear_area, which reads the rows, columns and column width it settles.
  if (!c[kCwPlaced]) {
    picklist_layout(list);
    clear_area(list);
  }
  if (menu_style() == 2) {
    paint_line(list);
    return;
  }
  paint_picklist_scroll_column(list);
  paint_boxed(list);
}

void paint_picklist_scroll_column(int list) {
  DialogControl& c = dialog_control(list);
  const UiFrame& f = ui_frame(c[kCwFrame]);
  if (menu_style() == 2 || (f.flags & kFrameClosingRepaint)) return;
  const int rows = std::max<int>(c[kCwListRows], 1), count = c[kCwListCount];
  const int x = c[kCwCol] + c[kCwListWidth];
  const bool fits = count <= rows * std::max<int>(c[kCwListColumns], 1);
  if (fits || ((f.flags & kFrameClosedBox) && f.current_control == list)) {
    // The cells are blanked only if an earlier paint drew the column (kControlScrollColumn) or the
    // frame is level-owned; otherwise whatever stands there is left alone.
    if (f.level_owned || (c.flags & kControlScrollColumn))
      for (int r = 0; r < rows; ++r) sys::output_put_char(x, c[kCwRow] + r, colour(list, 25), ' ');
    c.flags &= uint16_t(~kControlScrollColumn);
    return;
  }
  // Rounds to the nearest row between the arrows by doubling, adding 1 and halving. With 10 rows
  // and 50 items, item 0 gives row 1, item 24 gives (6 + 1) / 2 + 1 = 4 and item 49 gives row 8.
  const int thumb = count > 1 ? ((rows - 3) * c[kCwListCurrent] * 2 / (count - 1) + 1) / 2 + 1 : 1;
  for (int r = 0; r < rows; ++r) {
    uint8_t ch = cfg(kTrack), attr = colour(list, 3);
    if (r == 0) ch = cfg(kArrowUp), attr = colour(list, 4);
    else if (r == rows - 1) ch = cfg(kArrowDown), attr = colour(list, 4);
    else if (r == thumb) ch = cfg(kThumb), attr = colour(list, 4);
    sys::output_put_char(x, c[kCwRow] + r, attr, ch);
  }
  c.flags |= kControlScrollColumn;
}

// Reverses the thumb formula used in painting: with 10 rows and 50 items, row 4 gives (42 + 1) / 2
// = 21, which paints at row 4 again. Three rows would make the divisor zero, hence the test for
// fewer than 4.
int picklist_thumb_item(int list, int row) {
  const DialogControl& c = dialog_control(list);
  const int rows = c[kCwListRows], count = c[kCwListCount];
  if (row <= 1 || rows < 4 || count <= 1) return 0;
  return std::min(((count - 1) * (row - 1) * 2 / (rows - 3) + 1) / 2, count - 1);
}

// col and row count from the list's own corner. Returns 22 for an item, 25 and 26 for the two
// ends, 27 for the thumb, 23 and 24 for the track before and after it, and 0 for nothing; *item is
// written only with 22.
int picklist_hit_test(int list, int col, int row, int* item) {
  const DialogControl& c = dialog_control(list);
  const int count = c[kCwListCount];
  if (menu_style() == 2) {
    if (row != 0) return 0;
    const int first = std::max<int>(c[kCwListFirstShown], 0), last = c[kCwListLastShown];
    int x = 0;
    if (first > 0) {
      if (col == 0) return 25;
      x = 2;
    }
    for (int i = first; i <= last && i < count; ++i) {
      const int w = int(picklist_text(list, i).size()) + 2 + (i == first && first > 0 ? 1 : 0);
      if (col >= x && col < x + w) {
        *item = i;
        return 22;
      }
      x += w;
    }
    return last + 1 < count && col == x ? 26 : 0;
  }
  const int rows = std::max<int>(c[kCwListRows], 1);
  if (col < 0 || row < 0 || row >= rows || col > c[kCwListWidth]) return 0;
  const bool fits = count <= rows * std::max<int>(c[kCwListColumns], 1);
  if (col == c[kCwListWidth]) {
    if (fits) return 0;
    // Has to stay the same formula as in paint_picklist_scroll_column, or a press on the drawn
    // thumb would count as track.
    const int thumb = count > 1 ? ((rows - 3) * c[kCwListCurrent] * 2 / (count - 1) + 1) / 2 + 1 : 1;
    if (row == 0) return 25;
    if (row == rows - 1) return 26;
    if (row == thumb) return 27;
    return row < thumb ? 23 : 24;
  }
  // With 5 rows, columns of 11 and first 10, col 23 and row 2 give 10 + 2 + 2 * 5 = 22. A press on
  // a blank slot after the end takes the last item.
  const int n = std::max<int>(c[kCwListFirstShown], 0) + row + col / column_width(c) * rows;
  *item = std::min(n, std::max(count - 1, 0));
  return 22;
}

}  // namespace ui
