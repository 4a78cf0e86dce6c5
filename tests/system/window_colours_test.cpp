// tests/system/window_colours_test.cpp: colours by kind from the colour
// table, reading a window's colours, and a new palette brought to every
// window after a script changed the table.
#include <gtest/gtest.h>

#include "system/window_colours.h"
#include "system/window_order.h"
#include "system/window_kinds.h"
#include "tests/support/command_line.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Colours = draw_test::Drawing;

uint8_t* cfg() { return sys::system_state().cnf.config_record; }

TEST(WindowColourBlocks, KindsTakeTheirBlockOrKeepTheirOwn) {
  struct Case {
    uint8_t kind;
    bool has;
    int offset, count;
  };
  const Case cases[] = {{'Z', true, 71, 32}, {'!', true, 71, 32},  {'%', true, 71, 32}, {',', true, 41, 8},
                        {'/', true, 41, 8},  {'Q', true, 47, 8},   {'P', true, 47, 8},  {'+', false, 0, 0},
                        {'&', false, 0, 0},  {'(', false, 0, 0},   {0, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    int offset = -1, count = -1;
    ASSERT_EQ(sys::kind_colour_block(c.kind, &offset, &count), c.has);
    if (!c.has) continue;
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(Colours, GetColoursAnswersForUsedSlotsOnly) {
  int16_t w = make_window('Q', 2, 2, 20, 6);
  uint8_t buf[32] = {};
  ASSERT_EQ(sys::get_window_colors(w, buf), 0);
  EXPECT_EQ(buf[0], cfg()[18 + 47]);  // the desktop block
  EXPECT_EQ(buf[7], cfg()[18 + 47 + 7]);
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  EXPECT_EQ(sys::get_window_colors(999, buf), -1);
  EXPECT_EQ(sys::get_window_colors(w + 1, buf), -1);  // free
}

TEST_F(Colours, PaletteReachesWorkingColoursKindsAndWindowFrames) {
  int16_t w = make_window('Q', 2, 2, 20, 6);
  sys::raise_window(w, false);
  cfg()[18 + 47 + 1] = 0x80;  // the active frame colour: unset in the table
  cfg()[18 + 47 + 0] = 0x2A;
  cfg()[59] = 0x31;
  cfg()[21] = 0x32;
  cfg()[26] = 0x4C;
  sys::apply_colour_palette();
  EXPECT_EQ(cfg()[18 + 47 + 1], 0);
  struct Working {
    int to, value;
  };
  for (Working k : {Working{2, 0x31}, Working{12, 0x32}, Working{10, 0x4C}}) {
    SCOPED_TRACE(k.to);
    EXPECT_EQ(cfg()[k.to], k.value);
  }
  EXPECT_EQ(ws().kinds['Q' & 15].b[sys::kKbStyle], 0x4C);
  EXPECT_NE(ws().kinds[sys::kKindScriptSlot & 15].b[sys::kKbStyle], 0x4C);
  EXPECT_EQ(desc(w).colours[0], 0x2A);
  EXPECT_EQ(desc(w).colours[1], 0);
  // The frame on the screen shows the new colour of its state.
  const uint8_t frame = platform::screen_attr_at(scr(), 2, 2);
  EXPECT_EQ(frame, ws().slots[size_t(w)].frame_active ? 0 : 0x2A);
}

}  // namespace
