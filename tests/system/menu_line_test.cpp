// tests/system/menu_line_test.cpp: line buffers, the menu-line painting and
// its per-column keys, the prompt line and the sign-on box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/menu_line.h"
#include "system/system_state.h"
#include "system/window.h"
#include "tests/support/command_line.h"
#include "tests/system/window_fixture.h"

namespace {

// The three helpers copy only the used columns, so the expected values need not spell out the rest
// of the 80-column arrays.
std::string text_of(const sys::MenuLineBuffer& b) { return std::string(b.text, b.text + b.used); }
std::string lit_of(const sys::MenuLineBuffer& b) { return std::string(b.highlight, b.highlight + b.used); }
std::vector<int> keys_of(const sys::MenuLineBuffer& b) { return std::vector<int>(b.keys, b.keys + b.used); }

// text, lit and keys run in parallel, one position per column. An entry is laid out as a blank,
// its text and another blank; a tilde switches the highlight and takes no column. The leading
// blank carries the entry's key and the trailing one 0, so "~F~ile" with key 70 fills six columns,
// the last with key 0.
struct FillCase {
  const char* what;
  std::vector<sys::MenuLineEntry> entries;
  std::string text;
  std::string lit;
  std::vector<int> keys;
};

TEST(MenuLineFill, EntriesBecomeCellsWithKeys) {
  const FillCase cases[] = {
      {"tilde around the first letter", {{70, "~F~ile"}}, " File ", "010000", {70, 70, 70, 70, 70, 0}},
      {"two entries",
       {{1, "~A~"}, {2, "b~C~"}},
       " A  bC ",
       "0100010",
       {1, 1, 0, 2, 2, 2, 0}},
      {"empty text", {{5, ""}}, "  ", "00", {5, 0}},
      {"highlight to the end", {{3, "x~yz"}}, " xyz ", "00110", {3, 3, 3, 3, 0}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.what);
    sys::MenuLineBuffer b;
    sys::menu_line_fill(&b, c.entries, 1);
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(text_of(b), c.text);
    EXPECT_EQ(lit_of(b), c.lit);
    EXPECT_EQ(keys_of(b), c.keys);
    // A completely filled buffer has no column at index used, so reading there would run past the
    // arrays. Beyond the entries the key is -1, which keeps unused columns apart from trailing
    // blanks with 0.
    if (b.used < sys::kMenuLineCols) {
      EXPECT_EQ(b.text[b.used], ' ');
      EXPECT_EQ(b.keys[b.used], -1);
    }
  }
}

// The first entry takes 72 columns with its blanks, 0 to 71. Eight remain for the second: its
// leading blank at 72 and seven letters, so thirteen letters and the trailing blank are lost. The
// third entry gets no column at all.
TEST(MenuLineFill, TextBeyondEightyColumnsIsCut) {
  sys::MenuLineBuffer b;
  sys::menu_line_fill(&b, {{9, std::string(70, 'a')}, {8, std::string(20, 'b')}, {7, "never"}}, 0);
  EXPECT_EQ(b.used, 80);
  EXPECT_EQ(b.text[71], ' ');
  EXPECT_EQ(b.keys[71], 0);
  EXPECT_EQ(b.text[72], ' ');
  EXPECT_EQ(b.keys[72], 8);
  EXPECT_EQ(b.text[79], 'b');
  EXPECT_EQ(b.keys[79], 8);
}

// Sets distinct values for the configuration bytes the painting reads, so a test can tell from a
// cell which one was used: 121 for plain text, 127 for the separator, 129 for highlighted letters
// and the added text, 22 for layout two, and 304 for the separator character.
class MenuLine : public window_test::Kernel {
 protected:
  void SetUp() override {
    window_test::Kernel::SetUp();
    uint8_t* cfg = sys::system_state().cnf.config_record;
    cfg[121] = 0x70;
    cfg[127] = 0x74;
    cfg[129] = 0x7E;
    cfg[22] = 0x1B;
    cfg[304] = 0xB3;
  }
  // The row comes from window 4's descriptor, so the tests don't depend on where the line sits on
  // the screen.
  int row() const { return window_test::desc(4).a.originrow; }
  uint8_t ch(int col) const { return platform::screen_char_at(window_test::scr(), col, row()); }
  uint8_t attr(int col) const { return platform::screen_attr_at(window_test::scr(), col, row()); }
};

TEST_F(MenuLine, PaintsBufferSeparatorAndTextWithKeys) {
  sys::set_menu_line_buffer(sys::kLineFirst, {{27, "~Esc~ Quit"}, {-59, "~F1~ Help"}});
  sys::paint_menu_line("hello", 0, 0, 0, false);
  // " Esc Quit  F1 Help " is 19 columns; the separator at 19, the text at 21.
  std::string shown;
  for (int c = 0; c < 27; ++c) shown += char(ch(c));
  EXPECT_EQ(shown, " Esc Quit  F1 Help \xB3 hello ");
  EXPECT_EQ(attr(0), 0x70);
  EXPECT_EQ(attr(1), 0x7E);   // highlighted E
  EXPECT_EQ(attr(4), 0x70);
  EXPECT_EQ(attr(19), 0x74);  // separator
  EXPECT_EQ(attr(21), 0x7E);  // text colour
  struct KeyAt {
    int col, key;
  };
  // Columns 9 and 18 are the trailing blanks of the two entries. The fill stores 0 there, yet the
  // lookup answers with the key of the entry to their left, so a click on the blank still counts
  // for it. The text from column 21 on has no key.
  for (KeyAt k : {KeyAt{0, 27}, KeyAt{5, 27}, KeyAt{9, 27}, KeyAt{10, -59}, KeyAt{18, -59}, KeyAt{21, -1},
                  KeyAt{79, -1}}) {
    SCOPED_TRACE(k.col);
    EXPECT_EQ(sys::menu_line_key_at(4, k.col), k.key);
  }
  // Painting again from the kept call gives the same line.
  sys::update_menu_line();
  EXPECT_EQ(ch(21), 'h');
}

// The buffer is set on purpose, to show that layout two ignores it: the text starts at column 0,
// the colour of byte 22 also covers the empty columns, and the buffer's keys are not installed.
TEST_F(MenuLine, LayoutTwoPaintsOnlyTheTextInOneColour) {
  sys::set_menu_line_buffer(sys::kLineFirst, {{27, "~Esc~ Quit"}});
  window_test::ws().menu_line_layout = 2;
  sys::paint_menu_line("only", 0, 0, 0, false);
  EXPECT_EQ(ch(0), 'o');
  EXPECT_EQ(attr(0), 0x1B);
  EXPECT_EQ(attr(40), 0x1B);
  EXPECT_EQ(sys::menu_line_key_at(4, 0), -1);
}

// The mode name starts at column 66, which leaves 14 columns up to the edge. This routine paints
// it in the plain colour, unlike paint_menu_window_line, which uses the separator's.
TEST_F(MenuLine, WorkspaceKeysShowTheModeStatus) {
  sys::MenuLineOps& ops = sys::menu_line_state().ops;
  ops.workspace_has_keys = [] { return true; };
  ops.mode_status_name = [] { return std::string("Main"); };
  sys::paint_menu_line("", 0, 0, 0, false);
  EXPECT_EQ(ch(66), 'M');
  EXPECT_EQ(ch(69), 'n');
  EXPECT_EQ(ch(70), ' ');
  EXPECT_EQ(attr(66), 0x70);
}

// In the normal layout window 5 is refused, and the refusal is read back from the last message
// box.
TEST_F(MenuLine, OtherWindowsAreNotMenuLines) {
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  sys::menu_line_state().ops.current_window = [] { return 5; };
  sys::paint_menu_line("x", 0, 0, 0, false);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "Not valid menu handle, pelik");
}

// The same window is accepted in layout two. A fatal nesting of 0 shows that no error was raised,
// and the cells are read from the window's own slot because the text belongs to window 5, not to
// the menu line.
TEST_F(MenuLine, LayoutTwoPaintsAnyLineWindowWithoutItsBuffer) {
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  window_test::ws().menu_line_layout = 2;
  sys::menu_line_state().ops.current_window = [] { return 5; };
  sys::paint_menu_line("top", 0, 0, 0, false);
  EXPECT_EQ(sys::system_state().fatal.nesting, 0);
  const sys::WindowSlot& s = window_test::ws().slots[5];
  EXPECT_EQ(std::string(s.chars.begin(), s.chars.begin() + 4), "top ");
  EXPECT_EQ(s.attrs[0], 0x1B);
}

TEST_F(MenuLine, RecordPaintCopiesFilledColumnsFlagsAndKeysOnly) {
  sys::MenuLineBuffer rec;
  sys::menu_line_fill(&rec, {{27, "~E~sc"}}, 1);  // " Esc " in 5 columns
  sys::WindowSlot& s = window_test::ws().slots[4];
  // The filler makes untouched cells visible: after a five-column record, column 5 must still hold
  // it.
  std::fill(s.chars.begin(), s.chars.end(), uint8_t('#'));
  sys::paint_menu_record(4, rec);
  EXPECT_EQ(std::string(s.chars.begin(), s.chars.begin() + 6), " Esc #");  // past the record: untouched
  EXPECT_EQ(s.attrs[1], 0x7E);
  EXPECT_EQ(s.attrs[2], 0x70);
  // The slot keeps the highlight flags as the characters '1' and '0', beside the finished colours
  // in attrs.
  EXPECT_EQ(s.canvas_attrs[1], '1');
  EXPECT_EQ(s.canvas_attrs[2], '0');
  EXPECT_EQ(sys::menu_line_key_at(4, 3), 27);
  sys::MenuLineBuffer unused;
  // Filled again because the first paint replaced column 0; a record that was never filled must
  // then write nothing.
  std::fill(s.chars.begin(), s.chars.end(), uint8_t('#'));
  sys::paint_menu_record(4, unused);
  EXPECT_EQ(s.chars[0], '#');
}

// The record takes columns 0 to 9, the separator 10, a blank 11 and the extra text starts at 12.
// The long mode name is cut to fit the 14 columns from 66 on.
TEST_F(MenuLine, WindowLinePaintsStatusRecordAndExtraText) {
  sys::menu_line_state().ops.mode_status_name = [] { return std::string("Edit mode of a long name"); };
  sys::set_menu_line_buffer(sys::kLineFirst, {{27, "~Esc~ Quit"}});
  sys::paint_menu_window_line(true, "more");
  std::string shown;
  for (int c = 0; c < 17; ++c) shown += char(ch(c));
  EXPECT_EQ(shown, " Esc Quit \xB3 more ");
  EXPECT_EQ(attr(10), 0x74);  // separator in the mode-name colour
  EXPECT_EQ(attr(12), 0x7E);  // extra text
  std::string status;
  for (int c = 66; c < 80; ++c) status += char(ch(c));
  EXPECT_EQ(status, "Edit mode of  ");  // 13 characters and a blank
  EXPECT_EQ(attr(66), 0x74);
  EXPECT_EQ(sys::menu_line_key_at(4, 5), 27);
  EXPECT_EQ(sys::menu_line_key_at(4, 12), -1);  // the extra text is no click area
  // The menu bar repaint has no extra text.
  sys::repaint_menu_bar(true);
  EXPECT_EQ(ch(10), ' ');
  EXPECT_EQ(ch(12), ' ');
}

// A prompt in use takes the place of the caller's extra text, with its first letter raised, while
// the record to its left stays.
TEST_F(MenuLine, WindowLineShowsThePromptWhileTheLineIsInUse) {
  sys::set_menu_line_buffer(sys::kLineFirst, {{-59, "~F1~ Help"}});
  sys::set_prompt_line("type a name");
  sys::paint_menu_window_line(true, "ignored");
  std::string shown;
  for (int c = 0; c < 22; ++c) shown += char(ch(c));
  EXPECT_EQ(shown, " F1 Help \xB3 Type a name");
  sys::clear_prompt_line();
}

TEST_F(MenuLine, LayoutTwoWithTheSpareRecordWritesOnlyTheExtraText) {
  sys::clear_menu_line_buffer(sys::kLineFirst);  // window 4 falls back to the spare record
  sys::set_menu_line_buffer(sys::kLineSpare, {{27, "spare"}});
  window_test::ws().menu_line_layout = 2;
  sys::paint_menu_window_line(true, "extra");
  EXPECT_EQ(ch(0), 'e');
  EXPECT_EQ(attr(0), 0x1B);
  // The mode status is left out in this layout too, and the spare record's key 27 is not
  // installed.
  EXPECT_EQ(ch(66), ' ');
  EXPECT_EQ(sys::menu_line_key_at(4, 0), -1);
}

// The prompt goes to the top row of the screen. Clearing it blanks the row and also resets the
// in-use flag, which other painting depends on.
TEST_F(MenuLine, PromptLineRaisesTheFirstLetter) {
  sys::set_prompt_line("choose a table");
  EXPECT_EQ(sys::menu_line_state().prompt_text, "Choose a table");
  EXPECT_EQ(sys::prompt_line_in_use(), 1);
  EXPECT_EQ(platform::screen_char_at(window_test::scr(), 0, 0), 'C');
  EXPECT_EQ(platform::screen_char_at(window_test::scr(), 1, 0), 'h');
  sys::clear_prompt_line();
  EXPECT_EQ(sys::prompt_line_in_use(), 0);
  EXPECT_EQ(platform::screen_char_at(window_test::scr(), 0, 0), ' ');
}

// The first text goes to the top row and the second to the menu line. A count of 0 shows neither
// but still marks the prompt line as in use, so each case ends by clearing it.
TEST_F(MenuLine, PromptLinesShowTheirTextsByCountAndUiMode) {
  struct Case {
    const char* what;
    int count;
    int ui_mode;
    char first0, second0;  // column 0 of the first line and of the menu line
  };
  const Case cases[] = {{"two texts", 2, 1, 'P', 'S'},
                        {"one text", 1, 1, 'P', ' '},
                        {"none", 0, 1, ' ', ' '},
                        {"compatible mode blanks the second", 2, 0, 'P', ' '}};
  // Static, so that the lambda below can read it without a capture, and the loop can change the
  // mode between cases.
  static int mode = 1;
  sys::menu_line_state().ops.ui_mode = [] { return mode; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mode = c.ui_mode;
    // Blanks the menu line first, so the second text of an earlier case cannot remain in column 0.
    sys::paint_menu_line("", 0, 0, 0, false);
    sys::show_prompt_lines("pick one", "Second", c.count);
    EXPECT_EQ(platform::screen_char_at(window_test::scr(), 0, 0), c.first0);
    EXPECT_EQ(ch(0), c.second0);
    EXPECT_EQ(sys::prompt_line_in_use(), 1);
    sys::clear_prompt_line();
  }
  sys::menu_line_state().ops.ui_mode = nullptr;
}

// Byte 14 holds seconds while the timer counts hundredths: 30 becomes 3000. The clock is set by
// hand, which makes the exact comparisons possible.
TEST_F(MenuLine, IdleTimerTakesTheConfiguredSecondsAndTheClock) {
  sys::system_state().cnf.config_record[14] = 30;
  platform::clock_set_hundredths(123456);
  sys::restart_idle_timer();
  EXPECT_EQ(sys::time_hundredths(), 123456);
  EXPECT_EQ(sys::menu_line_state().idle_interval, 3000);
  EXPECT_EQ(sys::menu_line_state().idle_started, 123456);
  EXPECT_EQ(sys::menu_line_state().last_event_time, 123456);
}

// The box is 12 rows by 50 columns, centred with the half row dropped: (25 - 12) / 2 = 6, (43 -
// 12) / 2 = 15, (50 - 12) / 2 = 19. On 80 columns its left edge is at (80 - 50) / 2 = 15.
struct SignOnCase {
  int lines_code;
  int rows;
  int top;
};

TEST(SignOn, BoxIsCentredWithTextsAndShadow) {
  const SignOnCase cases[] = {{0, 25, 6}, {2, 43, 15}, {3, 50, 19}};
  for (const SignOnCase& c : cases) {
    SCOPED_TRACE(c.rows);
    // The kernel is started anew for every screen height, so the references to the screen and the
    // menu-line state are taken inside the loop, after it.
    window_test::start_kernel(10, {}, c.lines_code);
    ASSERT_EQ(window_test::ws().screen_rows, c.rows);
    sys::CnfTables& t = sys::system_state().cnf;
    // Texts 162 to 173 are the twelve lines of the box, so the table must reach at least that far.
    t.numbered_texts.texts.assign(180, "");
    t.numbered_texts.texts[162] = "*";
    t.numbered_texts.texts[163] = "Title";
    t.numbered_texts.texts[173] = "End";
    sys::system_state().cnf.config_record[10] = 0x1E;
    sys::signon_box();
    const platform::CellScreen& s = window_test::scr();
    sys::MenuLineState& m = sys::menu_line_state();
    EXPECT_EQ(m.signon_top, c.top);
    EXPECT_EQ(m.signon_left, 15);
    EXPECT_EQ(m.signon_box_shown, 1);
    EXPECT_EQ(platform::screen_char_at(s, 15, c.top), ' ');  // "*" is an empty line
    EXPECT_EQ(platform::screen_attr_at(s, 15, c.top), 0x1E);
    EXPECT_EQ(platform::screen_char_at(s, 15 + 22, c.top + 1), 'T');  // (50 - 5) / 2 = 22
    // Text 173 is the last line, eleven rows below the top; (50 - 3) / 2 = 23.
    EXPECT_EQ(platform::screen_char_at(s, 15 + 23, c.top + 11), 'E');
    // The box covers columns 15 to 64, so its shadow lies in 65 and 66 and in the row below the
    // box.
    EXPECT_EQ(platform::screen_attr_at(s, 65, c.top), 0x17);   // the first row has no shadow beside it
    EXPECT_EQ(platform::screen_attr_at(s, 65, c.top + 1), 0x08);
    EXPECT_EQ(platform::screen_attr_at(s, 66, c.top + 12), 0x08);
    EXPECT_EQ(platform::screen_attr_at(s, 16, c.top + 12), 0x17);  // shadow row starts 2 columns right
    EXPECT_EQ(platform::screen_attr_at(s, 17, c.top + 12), 0x08);
    // The box is the background's own: a repaint of the whole screen (a
    // menu closing over it) draws it again, shadow and all.
    sys::repaint_screen();
    EXPECT_EQ(platform::screen_char_at(s, 15 + 22, c.top + 1), 'T');
    EXPECT_EQ(platform::screen_attr_at(s, 15, c.top), 0x1E);
    EXPECT_EQ(platform::screen_attr_at(s, 17, c.top + 12), 0x08);
    sys::remove_signon_box();
    EXPECT_EQ(m.signon_box_shown, 0);
    // One cell from inside the box and one from the corner of its shadow: removal must restore
    // both to the desktop colour.
    EXPECT_EQ(platform::screen_attr_at(s, 40, c.top + 5), window_test::ws().desktop_attr);
    EXPECT_EQ(platform::screen_attr_at(s, 66, c.top + 12), window_test::ws().desktop_attr);
  }
}

}  // namespace
