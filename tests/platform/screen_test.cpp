// tests/platform/screen_test.cpp: the in-memory screen device: the driver
// operations with their argument orders, run limits, modes, cursor shape,
// the character set and the text dump.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform_state.h"

namespace {

using platform::CellScreen;

// Drives the in-memory screen through its platform functions and reads the result back cell by
// cell, where a cell is a character byte followed by an attribute byte. Most tests work on a local
// CellScreen from fresh, which sets a mode first so that the rows are known and the cells blank.
// The tables of cases run one check over many inputs and name the failing one with SCOPED_TRACE.
// The backend and video tests instead use the shared platform state, so they reset it before
// anything else.
CellScreen fresh(int lines_code = 0) {
  CellScreen s;
  platform::screen_set_mode(s, lines_code);
  return s;
}

// The buffer holds two bytes per cell and starts as 0xEE, so bytes the read leaves alone do not
// pass for blanks or zeros.
std::vector<uint8_t> read_run(const CellScreen& s, int col, int row, int count) {
  std::vector<uint8_t> out(size_t(count) * 2, 0xEE);
  platform::screen_read_run(s, col, row, count, out.data());
  return out;
}

// Codes 0 and 1 both give 25 rows, and 3 and 4 both give 50.
struct ModeCase {
  int lines_code;
  int rows;
};
constexpr ModeCase kModes[] = {{0, 25}, {1, 25}, {2, 43}, {3, 50}, {4, 50}};

TEST(ScreenDevice, ModeSetGivesRowsClearsAndFillsInfoBlock) {
  for (const auto& c : kModes) {
    SCOPED_TRACE(c.lines_code);
    CellScreen s;
    // A stale character in the first cell, so that the blank expected there later can only come
    // from the mode set.
    s.cells[0] = 'x';
    platform::screen_set_mode(s, c.lines_code);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.info.rows, c.rows);
    EXPECT_EQ(s.info.cols, 80);
    EXPECT_EQ(platform::screen_char_at(s, 0, 0), ' ');
    // The bottom right cell shows that the clearing reaches the end of the mode's own rows, with
    // attribute 7.
    EXPECT_EQ(platform::screen_attr_at(s, 79, c.rows - 1), 7);
    // Reading outside the screen gives 0, which differs from the space of a blank cell.
    EXPECT_EQ(platform::screen_char_at(s, 0, c.rows), 0) << "no row past the mode's last";
  }
}

TEST(ScreenDevice, WriteRunThenReadRunGivesTheSameBytes) {
  CellScreen s = fresh();
  const uint8_t cells[] = {'A', 0x1F, 'B', 0x2E, 0xC4, 0x70, 0, 0x07};
  platform::screen_write_run(s, 78, 3, 4, cells);  // wraps onto row 4 like video memory
  std::vector<uint8_t> got = read_run(s, 78, 3, 4);
  EXPECT_EQ(0, std::memcmp(got.data(), cells, sizeof cells));
  // Four cells from column 78 fill columns 78 and 79 of row 3, then 0 and 1 of row 4; the third
  // cell, 0xC4, is thus the first of row 4.
  EXPECT_EQ(platform::screen_char_at(s, 0, 4), 0xC4);
  EXPECT_EQ(platform::screen_attr_at(s, 1, 4), 0x07);
}

TEST(ScreenDevice, EntryArgumentOrdersDifferAndAreKept) {
  CellScreen s = fresh();
  platform::screen_put_cell(s, 5, 2, 'c', 0x1E);      // entry 7: character, attribute
  platform::screen_fill(s, 10, 2, 0x4F, '*', 3);      // entry 8: attribute, character
  EXPECT_EQ(platform::screen_char_at(s, 5, 2), 'c');
  EXPECT_EQ(platform::screen_attr_at(s, 5, 2), 0x1E);
  for (int c = 10; c < 13; ++c) {
    EXPECT_EQ(platform::screen_char_at(s, c, 2), '*');
    EXPECT_EQ(platform::screen_attr_at(s, c, 2), 0x4F);
  }
  // A count of 3 from column 10 covers 10 to 12, so column 13 must still be blank.
  EXPECT_EQ(platform::screen_char_at(s, 13, 2), ' ');
}

TEST(ScreenDevice, TextWritersAndSplitArrays) {
  CellScreen s = fresh();
  platform::screen_write_text(s, 0, 1, 0x30, "hello");           // entry 4: NUL-ended
  // The 7 takes in the NUL at index 3 and the 'f' at index 6; the octal escape ends at 'd', which
  // is no octal digit.
  platform::screen_write_counted(s, 0, 2, 0x31, "abc\0def", 7);  // entry 5: counted, NUL is a cell
  const uint8_t attrs[] = {1, 2, 3}, chars[] = {'x', 'y', 'z'};
  platform::screen_write_split(s, 40, 3, attrs, chars, 3);       // entry 14
  EXPECT_EQ(platform::screen_char_at(s, 4, 1), 'o');
  EXPECT_EQ(platform::screen_char_at(s, 5, 1), ' ') << "the NUL ends the text";
  EXPECT_EQ(platform::screen_char_at(s, 3, 2), 0);
  EXPECT_EQ(platform::screen_char_at(s, 6, 2), 'f');
  EXPECT_EQ(platform::screen_attr_at(s, 6, 2), 0x31);
  EXPECT_EQ(platform::screen_char_at(s, 42, 3), 'z');
  EXPECT_EQ(platform::screen_attr_at(s, 41, 3), 2);
  platform::screen_write_text(s, 0, 0, 0x55, "");
  EXPECT_EQ(platform::screen_attr_at(s, 0, 0), 7) << "an empty text writes nothing";
}

struct LimitCase {
  const char* name;
  int col, row, count;
  int want_cells;  // cells the operation may store
};
// The first case starts at cell 24 * 80 + 75 = 1995 of 2000, so 5 of the 20 cells fit. A start
// outside the screen stores nothing, even where part of the run would reach it.
constexpr LimitCase kLimits[] = {
    {"run stops at the end of the screen", 75, 24, 20, 5},
    {"start left of the screen", -1, 0, 5, 0},
    {"start above the screen", 0, -1, 5, 0},
    {"start right of the screen", 80, 0, 5, 0},
    {"start below the last row", 0, 25, 5, 0},
    {"zero count", 3, 3, 0, 0},
    {"negative count", 3, 3, -4, 0},
    {"whole screen", 0, 0, 2000, 2000},
};

TEST(ScreenDevice, RunsNeverLeaveTheScreen) {
  for (const auto& c : kLimits) {
    SCOPED_TRACE(c.name);
    CellScreen s = fresh();
    // Only the difference counts, whatever the mode set has already added.
    uint64_t before = s.cells_written;
    platform::screen_fill(s, c.col, c.row, 0x12, '#', c.count);
    EXPECT_EQ(s.cells_written - before, uint64_t(c.want_cells));
    int hashes = 0;
    // Looks through the storage up to kScreenMaxRows, not just the mode's 25 rows, so a cell
    // stored below the visible screen is found too.
    for (int i = 0; i < platform::kScreenMaxRows * platform::kScreenCols; ++i) hashes += s.cells[i * 2] == '#';
    EXPECT_EQ(hashes, c.want_cells);
  }
}

TEST(ScreenDevice, WritesMarkRowsDirtyAndCountOperations) {
  CellScreen s = fresh();
  // Drops the marks left from the set-up, so those seen below come from the fill.
  std::fill(std::begin(s.dirty), std::end(s.dirty), false);
  uint64_t ops = s.write_ops;
  // Ten cells fit in columns 70 to 79 of row 5 and the other ten go to row 6, yet the run counts
  // as one operation.
  platform::screen_fill(s, 70, 5, 7, 'a', 20);
  EXPECT_TRUE(s.dirty[5]);
  EXPECT_TRUE(s.dirty[6]);
  EXPECT_FALSE(s.dirty[4]);
  EXPECT_FALSE(s.dirty[7]);
  EXPECT_EQ(s.write_ops, ops + 1);
  // Column 90 is refused, not carried over to row 6.
  platform::screen_fill(s, 90, 5, 7, 'a', 20);
  EXPECT_EQ(s.write_ops, ops + 1) << "a refused run is no write";
}

TEST(ScreenDevice, CursorPlaceAndShape) {
  CellScreen s = fresh();
  platform::screen_place_cursor(s, 12, 7);
  EXPECT_EQ(s.cursor_col, 12);
  EXPECT_EQ(s.cursor_row, 7);
  platform::screen_set_cursor_shape(s, 6, 7);
  EXPECT_TRUE(platform::screen_cursor_visible(s));
  platform::screen_set_cursor_shape(s, platform::kCursorHiddenStart, 0);
  EXPECT_FALSE(platform::screen_cursor_visible(s));
}

struct GlyphCase {
  uint8_t ch;
  const char* utf8;
};
// Codes 0x00 and 0xFF are both drawn as a space, though a stored 0 still reads back as 0 from the
// cell.
constexpr GlyphCase kGlyphs[] = {
    {0x00, " "}, {0x01, "☺"}, {0x1F, "▼"}, {'A', "A"}, {'~', "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
    {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC5, "┼"},
    {0xC9, "╔"}, {0xCD, "═"}, {0xD9, "┘"}, {0xDA, "┌"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"},
    {0xFF, " "}, {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
};

TEST(ScreenCharset, Cp437DrawsAsUnicode) {
  for (const auto& c : kGlyphs) {
    // The cast makes the trace print the code as a number.
    SCOPED_TRACE(int(c.ch));
    EXPECT_STREQ(platform::screen_cp437_utf8(c.ch), c.utf8);
  }
}

TEST(ScreenCharset, EveryCharacterHasOneGlyph) {
  for (int ch = 0; ch < 256; ++ch) {
    const char* g = platform::screen_cp437_utf8(uint8_t(ch));
    // Stops here on null, because strlen below needs a string.
    ASSERT_NE(g, nullptr);
    size_t len = std::strlen(g);
    EXPECT_GE(len, 1u);
    EXPECT_LE(len, 3u);
    // One code point: a lead byte and only continuation bytes after it.
    for (size_t i = 1; i < len; ++i) EXPECT_EQ(uint8_t(g[i]) & 0xC0, 0x80) << ch;
  }
}

TEST(ScreenDump, OneLineARowInUtf8) {
  CellScreen s = fresh();
  platform::screen_write_text(s, 0, 0, 7, "\xC9\xCD\xBB ok");
  std::string dump = platform::screen_dump_text(s);
  // Six characters and 74 spaces make the 80 columns: trailing blanks stay in the dump. The box
  // characters take three bytes each in UTF-8, so the line is longer in bytes than in columns.
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "╔═╗ ok" + std::string(74, ' '));
  size_t lines = 0;
  for (char c : dump) lines += c == '\n';
  // The last row ends in a newline too, so the newlines equal the rows.
  EXPECT_EQ(lines, 25u);
}

struct BackendName {
  const char* name;
  const char* want;  // nullptr: refused
};
// Case does not matter, but the whole name must match: a shortened, a lengthened and an empty name
// are refused.
constexpr BackendName kBackendNames[] = {
    {"headless", "headless"}, {"HEADLESS", "headless"}, {"Terminal", "terminal"},
    {"term", nullptr},        {"", nullptr},            {"terminals", nullptr},
};

TEST(ScreenBackend, ChosenByName) {
  for (const auto& c : kBackendNames) {
    SCOPED_TRACE(c.name);
    const platform::ScreenBackend* b = platform::screen_backend_by_name(c.name);
    if (!c.want) {
      EXPECT_EQ(b, nullptr);
    } else {
      ASSERT_NE(b, nullptr);
      EXPECT_STREQ(b->name, c.want);
    }
  }
}

TEST(ScreenBackend, HeadlessPresentKeepsCellsAndClearsDirtyRows) {
  platform::platform_reset_for_tests();
  ASSERT_TRUE(platform::screen_open(platform::screen_headless_backend()).ok());
  // A reference to the shared screen, so the present below acts on the same cells and dirty flags.
  CellScreen& s = platform::screen();
  platform::screen_set_mode(s, 0);
  platform::screen_put_cell(s, 1, 1, 'q', 7);
  platform::screen_present();
  EXPECT_FALSE(s.dirty[1]);
  EXPECT_EQ(platform::screen_char_at(s, 1, 1), 'q');
  platform::screen_close();
}

TEST(ScreenBackend, TerminalRefusedWithoutATerminalFallsBackToHeadless) {
  // The refusal can only be seen when descriptor 1 is not a terminal.
  if (isatty(1)) GTEST_SKIP() << "standard output is a terminal here";
  platform::platform_reset_for_tests();
  platform::Status st = platform::screen_open(platform::screen_terminal_backend());
  EXPECT_FALSE(st.ok());
  EXPECT_STREQ(st.what, "standard output is not a terminal");
  // The open reports failure and still leaves a backend in place, so a caller has a screen to draw
  // on.
  ASSERT_NE(platform::platform_state().screen.backend, nullptr);
  EXPECT_STREQ(platform::platform_state().screen.backend->name, "headless");
}

TEST(ScreenVideoConfig, AnswersColourVgaUnlessSet) {
  platform::platform_reset_for_tests();
  EXPECT_EQ(platform::screen_video_config().adapter, 6);
  // The default is held only to being neither 1 nor 5; the pair set below, adapter then monitor,
  // must come back exactly.
  EXPECT_NE(platform::screen_video_config().monitor, 1);
  EXPECT_NE(platform::screen_video_config().monitor, 5);
  platform::screen_set_video_config({5, 1});
  EXPECT_EQ(platform::screen_video_config().adapter, 5);
  EXPECT_EQ(platform::screen_video_config().monitor, 1);
}

}  // namespace
