// system/menu_line_internal.h: what the two menu-line painters share: the
// colours by layout, the buffer each menu-line window shows, and a writer of
// one line's cells with their click keys (kept two bytes a column, LE, in the
// window's canvas character buffer).
#pragma once
#include <cstdint>

#include "platform/little_endian.h"
#include "system/config_layout.h"
#include "system/menu_line.h"
#include "system/window_types.h"

namespace sys {

constexpr int kCfgLineColour = 121, kCfgSeparatorColour = 127, kCfgTextColour = 129, kCfgLayout2Colour = 22;
constexpr int kStatusCol = 66, kStatusWidth = 13;

// Line, separator (also the mode name) and text colours; layout 2 paints
// all three in its one line colour.
struct MenuLineColours {
  uint8_t line, separator, text;
};
MenuLineColours menu_line_colours();

// The menu-line window in use now (4 unless the engine says otherwise).
int menu_line_current_window();
// The buffer a menu-line window shows, or null after the fatal message.
const MenuLineBuffer* menu_line_window_buffer(int slot);
// The mode's status name, blank-padded or cut to 13 characters.
std::string menu_line_status_name();

struct LineCells {
  WindowSlot* s;
  int width;
  void put(int col, uint8_t ch, uint8_t attr) {
    if (col < 0 || col >= width) return;
    s->chars[size_t(col)] = ch;
    s->attrs[size_t(col)] = attr;
  }
  void key(int col, int16_t k) {
    if (col >= 0 && col < width && s->canvas_chars.size() >= size_t(2 * (col + 1)))
      platform::le_put_u16(s->canvas_chars.data() + 2 * col, uint16_t(k));
  }
  void flag(int col, char f) {
    if (col >= 0 && col < width && size_t(col) < s->canvas_attrs.size()) s->canvas_attrs[size_t(col)] = uint8_t(f);
  }
  // Blanks in attr and no keys over the whole line.
  void clear(uint8_t attr) {
    for (int c = 0; c < width; ++c) {
      put(c, ' ', attr);
      key(c, -1);
    }
  }
};

}  // namespace sys
