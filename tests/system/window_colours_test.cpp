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

// A typed field (an ACCEPT prompt) takes entries 25 to 27. Windows that took
// only their kind's 8 colours, the desktop canvas among them, read the
// dialog block's; a dialog and a window a script coloured read their own.
TEST_F(Colours, TypedFieldColoursComeFromTheWindowOnlyWhenItHoldsThem) {
  const int16_t table = make_window('Q', 2, 2, 20, 6);
  const int16_t pull_down = make_window(',', 30, 2, 16, 6);
  const int16_t dialog = make_window('Z', 4, 10, 30, 8);
  const int16_t coloured = make_window('Q', 40, 12, 20, 6);
  for (int e = 25; e <= 27; ++e) desc(dialog).colours[e] = uint8_t(0x50 + e);
  uint8_t block[32];
  for (int i = 0; i < 32; ++i) block[i] = uint8_t(0x60 + i);
  sys::set_window_colour_block(coloured, block);
  const uint8_t* dialog_block = cfg() + sys::kCfgColourTable + sys::kDialogColourBlock;
  struct Case {
    const char* what;
    int slot;
    bool own;
  };
  const Case cases[] = {{"the desktop canvas", 1, false}, {"a table window", table, false},
                        {"a pull-down", pull_down, false}, {"a dialog", dialog, true},
                        {"a window a script coloured", coloured, true}, {"no window", 999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int e = 25; e <= 27; ++e) {
      const uint8_t want = c.own ? desc(c.slot).colours[e] : dialog_block[e];
      EXPECT_EQ(sys::window_field_colour(c.slot, e), want) << e;
    }
  }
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
