// system/sign_on.cpp: the sign-on box of start-up: 50 by 12 cells centred on
// the screen, its lines the numbered texts 162 to 173 of the resource file,
// with a shadow to the right and below (system/menu_line.h). The box lives
// in the screen background's own cells (window slot 0), so every repaint of
// the screen (a pull-down or a message closing over it) draws it again.
#include <string>

#include "system/cnf.h"
#include "system/menu_line.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"

namespace sys {

namespace {

constexpr int kBoxWidth = 50, kBoxHeight = 12;
constexpr int kFirstText = 162;
constexpr uint8_t kShadowAttr = 0x08;
constexpr int kCfgBoxColour = 10;   // the working colour of the windows' interiors
constexpr uint8_t kFallbackBoxColour = 0x1F;

constexpr int kBackground = 0;  // the window slot under every other window

// One cell of the background: its character (or, with keep_char, the one it
// holds) in attr. Cells outside the background are left alone.
void background_cell(int col, int row, uint8_t attr, uint8_t ch, bool keep_char) {
  WindowSlot* w = window_slot(kBackground);
  if (!w || !w->descriptor) return;
  const WindowDescriptor& d = *w->descriptor;
  if (col < 0 || row < 0 || col >= d.stride || row >= d.buffer_rows) return;
  const size_t i = size_t(row) * size_t(d.stride) + size_t(col);
  if (!keep_char) w->chars[i] = ch;
  w->attrs[i] = attr;
}

// A cell keeps its character and takes the shadow's attribute.
void shadow_cells(int col, int row, int count) {
  for (int c = col; c < col + count; ++c) background_cell(c, row, kShadowAttr, 0, true);
}

}  // namespace

void signon_box() {
  MenuLineState& m = menu_line_state();
  int cols = system_state().windows.screen_cols, rows = system_state().windows.screen_rows;
  int left = (cols - kBoxWidth) / 2, top = (rows - kBoxHeight) / 2;
  m.signon_left = left;
  m.signon_top = top;
  m.signon_right = left + kBoxWidth - 1;
  m.signon_bottom = top + kBoxHeight - 1;
  uint8_t colour = system_state().cnf.config_record[kCfgBoxColour];
  if (colour == 0) colour = kFallbackBoxColour;
  for (int i = 0; i < kBoxHeight; ++i) {
    std::string t = numbered_text(kFirstText + i);
    if (!t.empty() && t[0] == '*') t.clear();
    if (t.size() > size_t(kBoxWidth)) t.resize(size_t(kBoxWidth));
    size_t pad = (size_t(kBoxWidth) - t.size()) / 2;
    std::string line = std::string(pad, ' ') + t;
    line.resize(size_t(kBoxWidth), ' ');
    for (int c = 0; c < kBoxWidth; ++c) background_cell(left + c, top + i, colour, uint8_t(line[size_t(c)]), false);
    shadow_cells(left + kBoxWidth, top + i + 1, 2);
  }
  shadow_cells(left + 2, top + kBoxHeight, kBoxWidth);
  repaint_screen_rect(m.signon_left, m.signon_top, m.signon_right + 2, m.signon_bottom + 1, true);
  m.signon_box_shown = 1;
}

void remove_signon_box() {
  MenuLineState& m = menu_line_state();
  if (!m.signon_box_shown) return;
  const WindowState& ws = system_state().windows;
  fill_window_rect(kBackground, m.signon_left, m.signon_top, m.signon_right + 2, m.signon_bottom + 1, ws.desktop_attr,
                   ws.desktop_char);
  repaint_screen_rect(m.signon_left, m.signon_top, m.signon_right + 2, m.signon_bottom + 1, true);
  m.signon_box_shown = 0;
}

}  // namespace sys
