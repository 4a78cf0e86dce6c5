// tests/system/screen_driver_test.cpp: driver choice, loading, mode setting,
// the 25/50-line toggle and the kind table's scaling to the screen size.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "system/cnf.h"
#include "system/system_state.h"
#include "system/video_directory.h"
#include "system/window_kinds.h"
#include "tests/system/window_fixture.h"

namespace {

using namespace window_test;

// Covers the display side from choosing a driver to closing the screen: driver numbers by adapter,
// variant and lines code, the load, the switch between 25 and 50 lines, the rescaled kind table,
// the cursor, the driver directory and the back end. Tests of pure functions call them directly,
// while the others reset or start a kernel first, because driver, rows and kinds live in state
// shared through ws() and scr(). The lines code has to be in place before a driver is loaded. The
// last test applies the directory check to the resource file that the build made.
struct DriverCase {
  int type, variant;
  int want[5];  // by lines code 0 to 4
};
// Variants 1 and 2 add 8 for types 2, 3 and 5, and lines code 2 adds 1 for types 3 and 5. Type 5,
// variant 1, lines code 2 gives 16 + 8 + 1 = 25. Types 6 and 7 go by the lines code alone.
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
  // The answer has to be -1 and not 0, since 0 is a real driver number for types 6 and 7.
  for (int type : {0, 4, 8, 255}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(sys::display_driver_number(type, 0, 0), -1);
  }
}

// An error of 1 goes with driver number 255, the value that stands for no driver.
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
    // Both resets come first, so the driver and rows set by one case cannot carry over into the
    // next.
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
    // Byte 1 of the configuration holds the lines code that the load reads, so it is written
    // before the call.
    sys::system_state().cnf.config_record[1] = uint8_t(c.lines_code);
    platform::screen_set_video_config(c.video);
    EXPECT_EQ(sys::display_driver_load(), c.want_error);
    EXPECT_EQ(ws().current_driver, c.want_driver);
    // After a failed load only the error and the driver number are checked.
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
  // Monitors 1 and 5 count as monochrome, 2 and 3 as colour; the adapter is 6 in all four cases.
  for (MonitorCase c : {MonitorCase{1, 0}, MonitorCase{5, 0}, MonitorCase{3, 1}, MonitorCase{2, 1}}) {
    SCOPED_TRACE(int(c.monitor));
    start_kernel(5, {6, c.monitor});
    uint8_t* cfg = sys::system_state().cnf.config_record;
    EXPECT_EQ(ws().colour_display, c.colour_display);
    // The attributes start at byte 18. The colour table goes from 0x10 up to 0x10 + 119 at its far
    // end, and the monochrome table has 0x07 in both places.
    EXPECT_EQ(cfg[18], c.colour_display ? 0x10 : 0x07);
    EXPECT_EQ(cfg[18 + 119], c.colour_display ? 0x10 + 119 : 0x07);
  }
}

TEST(DisplayDriverSetMode, OnlyModesZeroAndThree) {
  start_kernel(5);
  // A marker on the screen: it is still there after the refused modes and after mode 0, which is
  // already in force.
  platform::screen_put_cell(scr(), 3, 3, 'k', 7);
  EXPECT_EQ(sys::display_driver_set_mode(1), -1);
  EXPECT_EQ(sys::display_driver_set_mode(2), -1);
  EXPECT_EQ(sys::display_driver_set_mode(0), 0) << "the mode in force";
  EXPECT_EQ(platform::screen_char_at(scr(), 3, 3), 'k') << "nothing was set";
  EXPECT_EQ(ws().screen_lines_code, 0);
  // Mode 3 is a real change: it brings 50 rows and becomes the new lines code.
  EXPECT_EQ(sys::display_driver_set_mode(3), 0);
  EXPECT_EQ(scr().rows, 50);
  EXPECT_EQ(ws().screen_lines_code, 3);
}

// The answer is 0 when the lines were switched, 1 when the adapter is not one that can switch, and
// 2 when the current lines code is neither 0 nor 3. With 1 and 2 the rows stay as they were.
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
    // The kernel and the device each keep a row count, and the two must agree whether or not the
    // toggle went through.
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
  // Mouse rows are counted in eighths of a character row: 50 * 8 - 1 = 399, and 199 with 25 rows.
  EXPECT_EQ(ws().mouse_row_max, 399);
  EXPECT_EQ(desc(4).a.originrow, 49) << "the bottom line follows the last row";
  // Slot 4 is the bottom line. Moving it must also update the owner map, or row 49 would still
  // belong to the desktop.
  EXPECT_EQ(sys::compose_owner(5, 49), 4);
  EXPECT_EQ(sys::compose_owner(10, 5), w);
  EXPECT_EQ(platform::screen_char_at(scr(), 10, 5), 'w') << "the whole screen was repainted";
  // Row 30 did not exist on the 25-line screen, so it must have been filled by the toggle.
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
  // A reference, so the checks after the second toggle see the table as it is then. Rows are found
  // by the kind's letter less 'P', which makes 'T' row 4.
  const auto& k = ws().kinds;
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbDefaultHeight], 37);  // 18 rows on 25 lines
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbMinHeightFramed], 10);
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbMinHeightPlain], 5);
  EXPECT_EQ(k['Z' - 'P'].b[sys::kKbDefaultHeight], 35);
  EXPECT_EQ(k['S' - 'P'].b[sys::kKbDefaultHeight], 48);
  EXPECT_EQ(k['Q' - 'P'].b[sys::kKbDefaultHeight], 18) << "other kinds keep their sizes";
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbVScroll], 1);
  // Going back must give the original heights exactly, or the sizes would drift a little with each
  // pair of toggles.
  ASSERT_EQ(sys::toggle_screen_lines(), 0);
  EXPECT_EQ(k['T' - 'P'].b[sys::kKbDefaultHeight], 18);
  EXPECT_EQ(k['Z' - 'P'].b[sys::kKbMinHeightFramed], 2);
}

TEST(KindScaling, ScaleWindowKindsTouchesEveryRowUnlessTheSizeIsCurrent) {
  start_kernel(5);
  // The kernel already runs at 80 by 25, so this call has to leave the table alone.
  sys::scale_window_kinds(80, 25);
  EXPECT_EQ(ws().kinds['Q' - 'P'].b[sys::kKbDefaultHeight], 18);
  sys::scale_window_kinds(80, 50);
  // A direct call scales 'Q' too, from 18 to 37, where the toggle leaves it at 18.
  EXPECT_EQ(ws().kinds['Q' - 'P'].b[sys::kKbDefaultHeight], 37);
  EXPECT_EQ(ws().kinds['V' - 'P'].b[sys::kKbDefaultHeight], 10);
  EXPECT_EQ(ws().kinds['W' - 'P'].b[sys::kKbMinHeightFramed], 48);
  EXPECT_EQ(ws().kinds['W' - 'P'].b[sys::kKbDefaultWidth], 80) << "unscaled columns stay";
  sys::scale_window_kinds(80, 24);
  EXPECT_EQ(ws().kinds['Q' - 'P'].b[sys::kKbDefaultHeight], 18) << "small screens take the constant values";
}

TEST(KindScaling, ShortColumnInvertsTheTallColumn) {
  // Every size from 0 to 23 must survive the trip through both columns, as the default height does
  // in the toggle test: 18 to 37 and back to 18.
  for (int size = 0; size < 24; ++size) {
    SCOPED_TRACE(size);
    int tall = sys::kind_row_scale(sys::kKindRowScaleTall, size);
    EXPECT_EQ(sys::kind_row_scale(sys::kKindRowScaleShort, tall), size);
  }
  EXPECT_EQ(sys::kind_row_scale(sys::kKindRowScaleTall, 49), 50);
  EXPECT_EQ(sys::kind_row_scale(sys::kKindRowScaleShort, 49), 0);
  // A column number of 2, or a size of 50, answers 0. Sizes are good up to 49, where the tall
  // column still gives 50.
  EXPECT_EQ(sys::kind_row_scale(2, 0), 0);
  EXPECT_EQ(sys::kind_row_scale(0, 50), 0);
}

TEST(KindScaling, BarCharactersFromTheConfiguration) {
  start_kernel(5);
  for (int r = 1; r < 16; ++r) {
    SCOPED_TRACE(r);
    // By letter less 'P' these rows are 'Q', 'V', 'X', 'Y', '^' and '_'. They take the first
    // configured character for the vertical bar; the horizontal bar uses the second one in all the
    // rows checked.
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
  // No shape equals -1, so the next call to set one counts as a change and reaches the device
  // again.
  EXPECT_EQ(ws().text_cursor_shape, -1);
}

}  // namespace

namespace {

// A directory entry with the information block at offset info4 x 4, five
// block sizes and driver records (offset from byte 788, length).
std::vector<uint8_t> directory(unsigned info4, std::initializer_list<unsigned> sizes,
                               std::initializer_list<std::pair<uint32_t, uint16_t>> records, size_t code_bytes) {
  // Everything starts as zero, so a driver record that is not listed has length 0 and reads as an
  // empty driver.
  std::vector<uint8_t> e(sys::kDriverCodeBase + code_bytes, 0);
  auto put16 = [&](size_t at, unsigned v) {
    e[at] = uint8_t(v);
    e[at + 1] = uint8_t(v >> 8);
  };
  // Kept in units of four bytes: 8 here means the information block starts 32 bytes into the
  // driver.
  put16(0, info4);
  size_t i = 0;
  // The five block sizes are 16-bit values at bytes 4, 6, 8, 10 and 12, low byte first.
  for (unsigned s : sizes) put16(4 + 2 * i++, s);
  i = 0;
  for (auto [off, len] : records) {
    // Each record takes six bytes: the low half of the offset, its high half, then the length.
    size_t at = sys::kDriverRecordBase + 6 * i++;
    put16(at, off & 0xFFFF);
    put16(at + 2, off >> 16);
    put16(at + 4, len);
  }
  return e;
}

// The expected text is compared whole with the status, so rewording a message in the checker
// breaks these cases.
struct DirCase {
  const char* name;
  std::vector<uint8_t> entry;
  int adapter, driver;
  const char* want;  // nullptr: accepted
};

TEST(DriverDirectory, ShapeCheck) {
  // Driver 2 is 1400 bytes long to separate the adapters: it fits the blocks of 3000 and 1500 but
  // not the fifth size, 1200.
  const auto good = directory(8, {4096, 2000, 3000, 1500, 1200}, {{0, 1000}, {1000, 1000}, {2000, 1400}}, 3400);
  // The limits are tried from both sides. An information block at 250 * 4 = 1000 begins where a
  // 1000-byte driver ends and is refused; at 243 * 4 = 972 it leaves 28 bytes and passes. Likewise
  // code at offset 10 with length 1000 needs 1010 bytes of the 1000 there are.
  const DirCase cases[] = {
      {"VGA driver 1", good, 6, 1, nullptr},
      {"last driver fits the VGA block", good, 6, 2, nullptr},
      {"short directory", std::vector<uint8_t>(good.begin(), good.begin() + 787), 6, 0,
       "screen-driver directory is short"},
      {"driver past the directory", good, 6, sys::kDriverRecordCount, "screen-driver number past the directory"},
      {"negative driver", good, 6, -1, "screen-driver number past the directory"},
      {"empty record", good, 6, 3, "screen driver is empty"},
      {"code past the entry", directory(8, {4096, 0, 0, 0, 0}, {{10, 1000}}, 1000), 6, 0,
       "screen driver lies past the entry"},
      {"huge offset", directory(8, {4096, 0, 0, 0, 0}, {{0xFFFFFFF0u, 0xFFFF}}, 10), 6, 0,
       "screen driver lies past the entry"},
      {"MDA block is the fifth size", good, 1, 2, "screen driver exceeds its block size"},
      {"Hercules block is the fourth size", good, 3, 2, nullptr},
      {"CGA block is the third size", good, 2, 2, nullptr},
      {"EGA takes the larger of the second and third", good, 5, 2, nullptr},
      {"no adapter has no block", good, 0, 0, "screen driver exceeds its block size"},
      {"information block past the driver", directory(250, {4096, 0, 0, 0, 0}, {{0, 1000}}, 1000), 6, 0,
       "screen-driver information block lies past the driver"},
      {"information block just fits", directory(243, {4096, 0, 0, 0, 0}, {{0, 1000}}, 1000), 6, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Status st = sys::video_check_driver_directory(c.entry.data(), c.entry.size(), c.adapter, c.driver);
    if (!c.want) {
      EXPECT_TRUE(st.ok()) << st.what;
    } else {
      EXPECT_STREQ(st.what, c.want);
    }
  }
}

TEST(DriverDirectory, BlockSizeByAdapter) {
  // Five different sizes, so an answer tells which one was used.
  const auto e = directory(0, {100, 200, 300, 400, 500}, {}, 0);
  struct BlockCase {
    int adapter;
    unsigned want;
  };
  // Adapter 0 gets a size of 0, which is why the shape check refuses it a driver of any length.
  for (BlockCase c : {BlockCase{1, 500}, BlockCase{2, 300}, BlockCase{3, 400}, BlockCase{4, 300}, BlockCase{5, 300},
                      BlockCase{6, 300}, BlockCase{7, 300}, BlockCase{0, 0}}) {
    SCOPED_TRACE(c.adapter);
    EXPECT_EQ(sys::driver_block_size(e.data(), c.adapter), c.want);
  }
  // Here the second size is larger than the third, which shows that adapters 5 and 6 take the
  // larger of the two rather than always the third.
  const auto ega = directory(0, {100, 900, 300, 400, 500}, {}, 0);
  EXPECT_EQ(sys::driver_block_size(ega.data(), 5), 900u);
  EXPECT_EQ(sys::driver_block_size(ega.data(), 6), 900u);
}

}  // namespace

namespace {

TEST(VideoBackend, ChosenByTheEnvironment) {
  struct EnvCase {
    const char* value;  // nullptr: unset
    const char* want;
    int result;
  };
  // With the variable unset, the choice depends on whether standard output is a terminal, so the
  // expected name is worked out at run time.
  const bool tty = isatty(1);
  // The name is matched without regard to case, and an unknown name ends up with the headless back
  // end.
  const EnvCase cases[] = {
      {"headless", "headless", 0},
      {"HeadLess", "headless", 0},
      {"bogus", "headless", 0},
      {nullptr, tty ? "terminal" : "headless", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    window_test::start_kernel(5);
    if (c.value) setenv("DUVSCREEN", c.value, 1);
    else unsetenv("DUVSCREEN");
    EXPECT_EQ(sys::video_open_backend(), c.result);
    // An assertion, since the next line reads the name through this pointer.
    ASSERT_NE(platform::platform_state().screen.backend, nullptr);
    EXPECT_STREQ(platform::platform_state().screen.backend->name, c.want);
    // Closes the back end just opened, so the next case starts without one.
    sys::video_restore_screen(false);
  }
  // The environment belongs to the whole process, so the variable must not be left for later
  // tests.
  unsetenv("DUVSCREEN");
  // Tried only when there is no terminal; with one, this would take over the screen the tests are
  // writing to.
  if (!tty) {
    window_test::start_kernel(5);
    setenv("DUVSCREEN", "terminal", 1);
    EXPECT_EQ(sys::video_open_backend(), -1) << "no terminal: told, and the headless back end is on";
    EXPECT_STREQ(platform::platform_state().screen.backend->name, "headless");
    unsetenv("DUVSCREEN");
  }
}

TEST(VideoBackend, RestoreClearsAndCloses) {
  window_test::start_kernel(5);
  ASSERT_TRUE(platform::screen_open(platform::screen_headless_backend()).ok());
  // Shows the desktop was on the screen beforehand, so the blanks below come from the restore.
  ASSERT_EQ(platform::screen_char_at(window_test::scr(), 10, 10), window_test::ws().desktop_char);
  sys::video_restore_screen(true);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(platform::screen_char_at(window_test::scr(), c, r), ' ');
      ASSERT_EQ(platform::screen_attr_at(window_test::scr(), c, r), 7);
    }
  // The cursor is home again with a start line of 6, the same start that shape 3 gives.
  EXPECT_EQ(window_test::scr().cursor_col, 0);
  EXPECT_EQ(window_test::scr().cursor_start, 6);
  // A null pointer here is how the rest of the program can tell that no back end is open.
  EXPECT_EQ(platform::platform_state().screen.backend, nullptr);
}

}  // namespace

// The resource file the build makes must carry a driver directory that the
// shape check accepts for every driver the adapters can choose, or the
// program could not start on any display.
TEST(ScreenDriverDirectory, BuiltResourceFileServesEveryDriverNumber) {
  sys::system_reset_for_tests();
  ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  uint32_t offset = 0, size = 0;
  // The driver directory is entry 5 of the resource file; its size sets the buffer that is read
  // and checked.
  ASSERT_TRUE(sys::cnf_entry_location(5, &offset, &size));
  std::vector<uint8_t> entry(size);
  // Reads at the given offset without moving the file position, and must return the whole entry,
  // or the check would run on zeros.
  ASSERT_EQ(pread(sys::system_state().cnf.fd, entry.data(), size, off_t(offset)), ssize_t(size));
  for (int adapter : {1, 2, 3, 4, 5, 6, 7})
    for (int n = 0; n < sys::kDriverRecordCount; ++n) {
      SCOPED_TRACE(testing::Message() << "adapter " << adapter << " driver " << n);
      EXPECT_TRUE(sys::video_check_driver_directory(entry.data(), size, adapter, n).ok());
    }
  sys::cnf_close();
}
