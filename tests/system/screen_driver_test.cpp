// tests/system/screen_driver_test.cpp: driver choice, loading, mode setting,
// the 25/50-line toggle and the kind table's scaling to the screen size.
#include <gtest/gtest.h>

#include "system/window_kinds.h"
#include "tests/system/window_fixture.h"

namespace {

using namespace window_test;

struct DriverCase {
  int type, variant;
  int want[5];  // by lines code 0 to 4
};
constexpr DriverCase kDrivers[] = {
    {1, 0, {64, 64, 64, 64, 64}}, {1, 2, {64, 64, 64, 64, 64}},
    {2, 0, {32, 32, 32, 32, 32}}, {2, 1, {40, 40, 40, 40, 40}}, {2, 2, {40, 40, 40, 40, 40}},
    {3, 0, {48, 48, 48, 48, 48}}, {3, 1, {56, 56, 57, 56, 56}}, {3, 2, {56, 56, 57, 56, 56}},
    {5, 0, {16, 16, 17, 16, 16}}, {5, 1, {24, 24, 25, 24, 24}}, {5, 2, {24, 24, 25, 24, 24}},
    {6, 0, {0, 1, 1, 2, 2}},      {6, 2, {0, 1, 1, 2, 2}},      {7, 1, {0, 1, 1, 2, 2}},
};

TEST(DisplayDriverNumber, ByAdapterVariantAndLines) {
  for (const auto& c : kDrivers)
    for (int lines = 0; lines < 5; ++lines) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " variant " << c.variant << " lines " << lines);
      EXPECT_EQ(sys::display_driver_number(c.type, c.variant, lines), c.want[lines]);
    }
  EXPECT_EQ(sys::display_driver_number(6, 0, 5), 0) << "a lines code above 4 takes driver 0";
  EXPECT_EQ(sys::display_driver_number(3, 3, 2), 48) << "variant 3 is not an alternative variant";
}

TEST(DisplayDriverNumber, AdaptersWithoutADriver) {
  for (int type : {0, 4, 8, 255}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(sys::display_driver_number(type, 0, 0), -1);
  }
}

struct LoadCase {
  const char* name;
  platform::VideoConfig video;
  int lines_code;
  int want_error, want_driver, want_rows;
};
constexpr LoadCase kLoads[] = {
    {"VGA, 25 lines", {6, 3}, 0, 0, 0, 25},
    {"VGA, 43 lines", {6, 3}, 2, 0, 1, 43},
    {"VGA, 50 lines", {6, 3}, 3, 0, 2, 50},
    {"SVGA, 50 lines", {7, 3}, 3, 0, 2, 50},
    {"EGA, 43 lines", {5, 3}, 2, 0, 17, 43},
    {"MCGA", {4, 3}, 0, 1, 255, 25},
    {"no adapter", {0, 3}, 0, 1, 255, 25},
    {"adapter 255", {255, 3}, 0, 1, 255, 25},
};

TEST(DisplayDriverLoad, ChoosesTheDriverAndTheRows) {
  for (const auto& c : kLoads) {
    SCOPED_TRACE(c.name);
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
    sys::system_state().cnf.config_record[1] = uint8_t(c.lines_code);
    platform::screen_set_video_config(c.video);
    EXPECT_EQ(sys::display_driver_load(), c.want_error);
    EXPECT_EQ(ws().current_driver, c.want_driver);
    if (c.want_error == 0) {
      EXPECT_EQ(ws().screen_rows, c.want_rows);
      EXPECT_EQ(scr().rows, c.want_rows);
    }
  }
}

TEST(DisplayDriverLoad, MonochromeMonitorTakesTheMonochromeTable) {
  struct MonitorCase {
    uint8_t monitor;
    uint8_t colour_display;
  };
  for (MonitorCase c : {MonitorCase{1, 0}, MonitorCase{5, 0}, MonitorCase{3, 1}, MonitorCase{2, 1}}) {
    SCOPED_TRACE(int(c.monitor));
    start_kernel(5, {6, c.monitor});
    uint8_t* cfg = sys::system_state().cnf.config_record;
    EXPECT_EQ(ws().colour_display, c.colour_display);
    EXPECT_EQ(cfg[18], c.colour_display ? 0x10 : 0x07);
    EXPECT_EQ(cfg[18 + 119], c.colour_display ? 0x10 + 119 : 0x07);
  }
}

TEST(DisplayDriverSetMode, OnlyModesZeroAndThree) {
  start_kernel(5);
  platform::screen_put_cell(scr(), 3, 3, 'k', 7);
  EXPECT_EQ(sys::display_driver_set_mode(1), -1);
  EXPECT_EQ(sys::display_driver_set_mode(2), -1);
  EXPECT_EQ(sys::display_driver_set_mode(0), 0) << "the mode in force";
  EXPECT_EQ(platform::screen_char_at(scr(), 3, 3), 'k') << "nothing was set";
  EXPECT_EQ(ws().screen_lines_code, 0);
  EXPECT_EQ(sys::display_driver_set_mode(3), 0);
  EXPECT_EQ(scr().rows, 50);
  EXPECT_EQ(ws().screen_lines_code, 3);
}

struct ToggleCase {
  const char* name;
  platform::VideoConfig video;
  int lines_code;
  int want, want_rows;
};
constexpr ToggleCase kToggles[] = {
    {"VGA 25 to 50", {6, 3}, 0, 0, 50}, {"VGA 50 to 25", {6, 3}, 3, 0, 25},
    {"SVGA 25 to 50", {7, 3}, 0, 0, 50}, {"EGA", {5, 3}, 0, 1, 25},
    {"CGA", {2, 3}, 0, 1, 25},           {"VGA 43 lines", {6, 3}, 2, 2, 43},
    {"VGA lines code 1", {6, 3}, 1, 2, 25},
};

TEST(ToggleScreenLines, Answers) {
  for (const auto& c : kToggles) {
    SCOPED_TRACE(c.name);
    start_kernel(5, c.video, c.lines_code);
    EXPECT_EQ(sys::toggle_screen_lines(), c.want);
    EXPECT_EQ(ws().screen_rows, c.want_rows);
    EXPECT_EQ(scr().rows, c.want_rows);
  }
}

TEST(ToggleScreenLines, TogglesBackAndKeepsTheWindowsComposed) {
  start_kernel(10);
  int16_t w = sys::create_window(10, 5, 30, 10, 0, 0, 'Q', 0, "t", "", true);
  ASSERT_GE(w, 0);
  paint_window(w, 'w', 0x1E);
  ASSERT_EQ(sys::toggle_screen_lines(), 0);
  EXPECT_EQ(ws().mouse_row_max, 399);
  EXPECT_EQ(desc(4).a.originrow, 49) << "the bottom line follows the last row";
  EXPECT_EQ(sys::compose_owner(5, 49), 4);
  EXPECT_EQ(sys::compose_owner(10, 5), w);
  EXPECT_EQ(platform::screen_char_at(scr(), 10, 5), 'w') << "the whole screen was repainted";
  EXPECT_EQ(platform::screen_char_at(scr(), 5, 30), ws().desktop_char);
  EXPECT_FALSE(platform::screen_cursor_visible(scr()));
  ASSERT_EQ(sys::toggle_screen_lines(), 0);
  EXPECT_EQ(ws().screen_rows, 25);
  EXPECT_EQ(ws().mouse_row_max, 199);
  EXPECT_EQ(sys::compose_owner(5, 24), 4);
  EXPECT_EQ(platform::screen_char_at(scr(), 10, 5), 'w');
}

TEST(KindScaling, ToggleRescalesOnlyTheTallKinds) {
  start_kernel(5);
  ASSERT_EQ(sys::toggle_screen_lines(), 0);
  const auto& k = ws().kinds;
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbDefaultHeight], 37);  // 18 rows on 25 lines
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbMinHeightFramed], 10);
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbMinHeightPlain], 5);
  EXPECT_EQ(k['Z' - 'P'].b[sys::kKbDefaultHeight], 35);
  EXPECT_EQ(k['S' - 'P'].b[sys::kKbDefaultHeight], 48);
  EXPECT_EQ(k['Q' - 'P'].b[sys::kKbDefaultHeight], 18) << "other kinds keep their sizes";
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbVScroll], 1);
  ASSERT_EQ(sys::toggle_screen_lines(), 0);
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbDefaultHeight], 18);
  EXPECT_EQ(k['Z' - 'P'].b[sys::kKbMinHeightFramed], 2);
}

TEST(KindScaling, ScaleWindowKindsTouchesEveryRowUnlessTheSizeIsCurrent) {
  start_kernel(5);
  sys::scale_window_kinds(80, 25);
  EXPECT_EQ(ws().kinds['Q' - 'P'].b[sys::kKbDefaultHeight], 18);
  sys::scale_window_kinds(80, 50);
  EXPECT_EQ(ws().kinds['Q' - 'P'].b[sys::kKbDefaultHeight], 37);
  EXPECT_EQ(ws().kinds['V' - 'P'].b[sys::kKbDefaultHeight], 10);
  EXPECT_EQ(ws().kinds['W' - 'P'].b[sys::kKbMinHeightFramed], 48);
  EXPECT_EQ(ws().kinds['W' - 'P'].b[sys::kKbDefaultWidth], 80) << "unscaled columns stay";
  sys::scale_window_kinds(80, 24);
  EXPECT_EQ(ws().kinds['Q' - 'P'].b[sys::kKbDefaultHeight], 18) << "small screens take the constant values";
}

TEST(KindScaling, ShortColumnInvertsTheTallColumn) {
  for (int size = 0; size < 24; ++size) {
    SCOPED_TRACE(size);
    int tall = sys::kind_row_scale(sys::kKindRowScaleTall, size);
    EXPECT_EQ(sys::kind_row_scale(sys::kKindRowScaleShort, tall), size);
  }
  EXPECT_EQ(sys::kind_row_scale(sys::kKindRowScaleTall, 49), 50);
  EXPECT_EQ(sys::kind_row_scale(sys::kKindRowScaleShort, 49), 0);
  EXPECT_EQ(sys::kind_row_scale(2, 0), 0);
  EXPECT_EQ(sys::kind_row_scale(0, 50), 0);
}

TEST(KindScaling, BarCharactersFromTheConfiguration) {
  start_kernel(5);
  for (int r = 1; r < 16; ++r) {
    SCOPED_TRACE(r);
    bool first = r == 1 || r == 6 || r == 8 || r == 9 || r == 14 || r == 15;
    EXPECT_EQ(ws().kinds[r].b[sys::kKbVBar], first ? kBar1 : kBar2);
    EXPECT_EQ(ws().kinds[r].b[sys::kKbHBar], kBar2);
  }
}

TEST(CursorShape, DeviceToldOnlyOnAChange) {
  start_kernel(5);
  sys::set_cursor_shape(4);
  EXPECT_EQ(scr().cursor_start, 0);
  EXPECT_EQ(scr().cursor_end, 7);
  scr().cursor_start = 99;  // a second call with the same shape must not reach the device
  sys::set_cursor_shape(4);
  EXPECT_EQ(scr().cursor_start, 99);
  sys::set_cursor_shape(3);
  EXPECT_EQ(scr().cursor_start, 6);
  sys::cursor_off();
  EXPECT_FALSE(platform::screen_cursor_visible(scr()));
  EXPECT_EQ(ws().text_cursor_shape, -1);
}

}  // namespace
