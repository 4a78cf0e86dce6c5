// system/menu_line_paint.cpp: the window kernel's painters of the menu-line
// window from a line record (system/menu_line.h); the line buffers and the
// kept-call painter are in system/menu_line.cpp.
#include <algorithm>
#include <string>

#include "system/menu_line.h"
#include "system/menu_line_internal.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"

namespace sys {

namespace {

// Paints the current menu-line window from a record, either the buffer its slot calls for or,
// during a prompt, the first line's. paint_menu_window_line clears the line, then writes the
// status name, the record and the extra text, and where they overlap the later one wins.
// paint_menu_record is the step shared with paint_menu_line; it does no refresh, which stays with
// the caller. line_cells reads the descriptor, so callers check the slot and descriptor for null
// first.
LineCells line_cells(WindowSlot* s) { return LineCells{s, std::min<int>(s->descriptor->a.width, kMenuLineCols)}; }

}  // namespace

void paint_menu_record(int slot, const MenuLineBuffer& record) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->descriptor || record.kind == kLineUnused) return;
  MenuLineColours colour = menu_line_colours();
  LineCells cells = line_cells(s);
  int n = std::clamp(record.used, 0, cells.width);
  for (int c = 0; c < n; ++c) {
    bool lit = record.highlight[c] == '1';
    cells.put(c, uint8_t(record.text[c]), lit ? colour.text : colour.line);
    // In layout 2 the lit and normal colours are equal, so this flag is what still tells
    // highlighted cells apart.
    cells.flag(c, lit ? '1' : '0');
    cells.key(c, record.keys[c]);
  }
}

void paint_menu_window_line(bool refresh, std::string_view extra) {
  MenuLineState& m = menu_line_state();
  int slot = menu_line_current_window();
  WindowSlot* s = window_slot(slot);
  // During a prompt the slot is not looked up, so an unexpected window number raises no fatal
  // message here.
  const MenuLineBuffer* record =
      m.prompt_line_active ? &m.buffers[kLineFirst] : menu_line_window_buffer(slot);
  if (!record || !s || !s->descriptor) return;
  if (m.prompt_line_active) extra = m.prompt_text;
  MenuLineColours colour = menu_line_colours();
  LineCells cells = line_cells(s);
  cells.clear(colour.line);
  bool second_chosen = record == &m.buffers[kLineSpare];
  int text_end = 0;
  // In layout 2 the spare buffer is not painted, nor is the status name; the extra text then
  // starts at column 0.
  if (!(system_state().windows.menu_line_layout == 2 && second_chosen)) {
    if (cells.width >= kMenuLineCols) {
      std::string name = menu_line_status_name();
      for (int c = kStatusCol; c < kMenuLineCols; ++c) {
        int i = c - kStatusCol;
        cells.put(c, i < kStatusWidth ? uint8_t(name[size_t(i)]) : ' ', colour.separator);
      }
    }
    paint_menu_record(slot, *record);
    if (record->kind != kLineUnused) text_end = std::clamp(record->used, 0, cells.width);
  }
  if (!extra.empty()) {
    int col = text_end;
    if (text_end > 0) {
      cells.put(col++, system_state().cnf.config_record[kCfgSideSeparator], colour.separator);
      cells.put(col++, ' ', colour.text);
    }
    // Bounded by the screen as well as the window; a negative result is raised to 0 below, so
    // nothing is written.
    int room = std::min(cells.width, system_state().windows.screen_cols) - col;
    int n = std::clamp(int(extra.size()), 0, std::max(room, 0));
    for (int i = 0; i < n; ++i) cells.put(col + i, uint8_t(extra[size_t(i)]), colour.text);
  }
  if (refresh) refresh_window_rect(slot, 0, 0, cells.width - 1, 0);
}

void repaint_menu_bar(bool refresh) { paint_menu_window_line(refresh, {}); }

}  // namespace sys
