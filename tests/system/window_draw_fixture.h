// tests/system/window_draw_fixture.h: the window kernel with the frame
// painter and the line masks in place, and readable snapshots of screen
// regions and window buffers for the writer, frame, geometry and canvas tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/window_draw_state.h"
#include "system/window_frame.h"
#include "system/window_write.h"
#include "tests/system/window_fixture.h"

namespace draw_test {

using window_test::desc;
using window_test::scr;
using window_test::ws;

inline sys::WindowDrawState& ds() { return sys::system_state().draw; }

inline void start_drawing_kernel() {
  window_test::start_kernel(20);
  sys::window_draw_init();
}

// Box and bar characters as ASCII, so fixtures read like pictures.
inline char readable(uint8_t ch) {
  switch (ch) {
    case 0xCD: return '=';
    case 0xBA: return 'H';
    case 0xC9: case 0xBB: case 0xC8: case 0xBC: return '#';
    case 0xC4: return '-';
    case 0xB3: return '|';
    case 0xDA: case 0xBF: case 0xC0: case 0xD9: return '+';
    case 0xB1: return ':';
    case 0xB2: return '%';
    case 0xFE: return 'o';
    case 0x1E: return '^';
    case 0x1F: return 'v';
    case 0x11: return '<';
    case 0x10: return '>';
    case 0x18: return 'M';
    case 0x12: return 'R';
    case 0: return '.';
    default: return ch >= 32 && ch < 127 ? char(ch) : '?';
  }
}

// Rows of the screen from (col, row), w x h cells.
inline std::vector<std::string> screen_rows(int col, int row, int w, int h) {
  std::vector<std::string> out;
  for (int r = row; r < row + h; ++r) {
    std::string line;
    for (int c = col; c < col + w; ++c) line += readable(platform::screen_char_at(scr(), c, r));
    out.push_back(line);
  }
  return out;
}

// Attributes of a screen row as two hex digits a cell.
inline std::string screen_attrs(int col, int row, int w) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (int c = col; c < col + w; ++c) {
    uint8_t a = platform::screen_attr_at(scr(), c, row);
    s += hex[a >> 4];
    s += hex[a & 15];
  }
  return s;
}

// Rows of a window's buffer (outer coordinates).
inline std::vector<std::string> buffer_rows(int slot, bool canvas = false) {
  const sys::WindowSlot& s = ws().slots[size_t(slot)];
  const sys::WindowDescriptor& d = *s.descriptor;
  std::vector<std::string> out;
  for (int y = 0; y < d.a.height; ++y) {
    std::string line;
    for (int x = 0; x < d.a.width; ++x) {
      size_t i = size_t(y) * size_t(d.stride) + size_t(x);
      line += readable((canvas ? s.canvas_chars : s.chars)[i]);
    }
    out.push_back(line);
  }
  return out;
}

inline uint8_t buffer_char(int slot, int x, int y) {
  const sys::WindowSlot& s = ws().slots[size_t(slot)];
  return s.chars[size_t(y) * size_t(s.descriptor->stride) + size_t(x)];
}
inline uint8_t buffer_attr(int slot, int x, int y) {
  const sys::WindowSlot& s = ws().slots[size_t(slot)];
  return s.attrs[size_t(y) * size_t(s.descriptor->stride) + size_t(x)];
}

// A window of a kind at a place, framed or not, without a shadow unless asked.
inline int16_t make_window(uint8_t kind, int col, int row, int w, int h, bool framed = true, bool shadow = false,
                           const char* title = "T") {
  return sys::create_window_in_slot(-1, col, row, w, h, 0, 0, kind, 0, title, "", framed, shadow, true, true, true);
}

// A framed 'Q' window made the output window, its interior filled with one character.
inline int16_t painted_table(int col, int row, int w, int h, char fill = 'q') {
  int16_t slot = make_window('Q', col, row, w, h);
  sys::select_output_window(slot);
  for (int r = 0; r < h - 2; ++r) sys::output_fill(0, r, 0x1E, uint8_t(fill), w - 2);
  return slot;
}

// A framed script window over a canvas of canvas_w x canvas_h (inside the
// frame), made the focus window.
inline int16_t script_window_at(int col, int row, int w, int h, int canvas_w, int canvas_h) {
  sys::WindowAttributes a{};
  a.canclose = a.canmaximize = a.canmove = a.canresize = a.canvas = a.echo = a.hasframe = 1;
  a.canvaswidth = int16_t(canvas_w);
  a.canvasheight = int16_t(canvas_h);
  a.width = int16_t(w), a.height = int16_t(h), a.origincol = int16_t(col), a.originrow = int16_t(row);
  a.style = 0x1F;
  int16_t slot = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  sys::select_focus_context(slot);
  return slot;
}

inline void expect_geometry(int slot, int col, int row, int w, int h) {
  const sys::WindowDescriptor& d = desc(slot);
  EXPECT_EQ(d.a.origincol, col);
  EXPECT_EQ(d.a.originrow, row);
  EXPECT_EQ(d.a.width, w);
  EXPECT_EQ(d.a.height, h);
}

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override { start_drawing_kernel(); }
};

}  // namespace draw_test
