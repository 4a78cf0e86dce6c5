// system/sign_on.cpp: the sign-on box of start-up: 50 by 12 cells centred on
// the screen, its lines the numbered texts 162 to 173 of the resource file,
// with a shadow to the right and below (system/menu_line.h).
#include <string>

#include "platform/screen.h"
#include "system/cnf.h"
#include "system/menu_line.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"

namespace sys {

namespace {

constexpr int kBoxWidth = 50, kBoxHeight = 12;
constexpr int kFirstText = 162;
constexpr uint8_t kShadowAttr = 0x08;
constexpr int kCfgBoxColour = 10;   // the working colour of the windows' interiors
constexpr uint8_t kFallbackBoxColour = 0x1F;

// A cell keeps its character and takes the shadow's attribute.
void shadow_cells(int col, int row, int count) {
  const platform::CellScreen& s = platform::screen();
  for (int c = col; c < col + count; ++c)
    if (c >= 0 && c < platform::kScreenCols && row >= 0 && row < s.rows)
      set_cell_safe(c, row, platform::screen_char_at(s, c, row), kShadowAttr);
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
    screen_write_row(left, top + i, colour, line.data(), kBoxWidth);
    shadow_cells(left + kBoxWidth, top + i + 1, 2);
  }
  shadow_cells(left + 2, top + kBoxHeight, kBoxWidth);
  m.signon_box_shown = 1;
}

void remove_signon_box() {
  MenuLineState& m = menu_line_state();
  if (!m.signon_box_shown) return;
  repaint_screen_rect(m.signon_left, m.signon_top, m.signon_right + 2, m.signon_bottom + 1, true);
  m.signon_box_shown = 0;
}

}  // namespace sys
