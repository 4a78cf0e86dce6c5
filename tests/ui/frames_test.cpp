// tests/ui/frames_test.cpp: the frame stack, frame construction and
// placement, the frame string pool's growth and its limit, the control
// table of 300 and the giving back of a closed dialog's controls, and a
// dialog frame's window made through the window kernel.
#include "ui/frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_write.h"
#include "tests/support/fresh_state.h"
#include "ui/focus.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

// Drives the UI's frame and control bookkeeping directly and checks the state left behind. A test
// pushes and constructs a frame through dialog(), which relies on frame 1 already standing at the
// bottom of the stack, then allocates pool entries or registers controls and reads back the frame
// record. Refusals surface as numbers: the hooks installed in SetUp append them to these two
// vectors, so a test can check both the return value and what was reported. The later fixture adds
// a working window system on top, for the tests that open a frame's window and compare it with the
// window descriptor.
std::vector<int> g_errors;
std::vector<int> g_messages;

class Frames : public ::testing::Test {
 protected:
  // The hooks go in after both resets, so neither reset can undo them, and the vectors are emptied
  // so numbers from an earlier test cannot satisfy this one.
  void SetUp() override {
    test_support::reset_all_states();
    ui::ui_reset_for_tests();
    g_errors.clear();
    g_messages.clear();
    ui::ui_state().hooks.internal_error = [](int n) { g_errors.push_back(n); };
    ui::ui_state().hooks.show_msg = [](int n) {
      g_messages.push_back(n);
      return 0;
    };
  }
  void TearDown() override {
    ui::ui_reset_for_tests();
    test_support::reset_all_states();
  }
  // The frame below a new one: the menu bar in frame 1.
  static int dialog(int col, int row, int w, int h, int level_owned, uint8_t kind = '$') {
    // A full stack makes the push return -1; construction is then skipped, because frame_construct
    // takes no index and would otherwise overwrite the frame already on top.
    const int f = ui::frame_push();
    if (f > 0) ui::frame_construct(col, row, w, h, kind, "Title", level_owned, 0);
    return f;
  }
  // Reads a 16-bit value, low byte first, straight from the pool bytes. The count of entries sits
  // at offset 0, and the 4-byte entry headers follow from offset 2, so entry 1's header starts at
  // 6.
  static uint16_t pool_u16(int f, size_t at) {
    const std::vector<uint8_t>& p = ui::ui_frame(f).pool;
    return uint16_t(p[at] | (p[at + 1] << 8));
  }
};

// With level_owned 0 the frame gets three pool entries in a fixed order; with 1 it gets the answer
// alone, as entry 0, and the two absent entries are marked by -1.
TEST_F(Frames, AScriptDialogsFirstEntriesAreProcedureDataSavedCodesAndAnswer) {
  const int f = dialog(-1, -1, 40, 10, 0);
  const ui::UiFrame& fr = ui::ui_frame(f);
  EXPECT_EQ(fr.proc_entry, 0);
  EXPECT_EQ(fr.saved_commands_entry, 1);
  EXPECT_EQ(fr.answer_entry, 2);
  EXPECT_EQ(ui::frame_pool_entry_size(f, 0), ui::kProcEntrySize);
  EXPECT_EQ(ui::frame_pool_entry_size(f, 1), ui::kSavedCommandsEntrySize);
  EXPECT_EQ(ui::frame_pool_entry_size(f, 2), ui::kAnswerEntrySize);
  EXPECT_EQ(fr.command_lists, (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(fr.pool_size, 4096u);
  // The count word, three 4-byte headers and the entry data: 2 + 12 + 31 + 100 + 256 = 401 bytes
  // used of the 4,096 allocated.
  EXPECT_EQ(fr.pool_used, 2u + 3 * 4 + 31 + 100 + 256);
  EXPECT_EQ(fr.kind, ui::kFrameDialog);
  EXPECT_EQ(fr.title, "Title");
  EXPECT_EQ(fr.first_control, -1);
  EXPECT_EQ(fr.last_control, -1);

  const int g = dialog(-2, -2, 30, 8, 1);
  const ui::UiFrame& lv = ui::ui_frame(g);
  EXPECT_EQ(lv.answer_entry, 0);
  EXPECT_EQ(lv.proc_entry, -1);
  EXPECT_EQ(lv.saved_commands_entry, -1);
  EXPECT_TRUE(lv.command_lists.empty());
}

// The same negative request means different things by owner: -1 puts a level frame under the bar
// but centres a script dialog, while -2 centres a level frame and is taken literally for a script
// dialog. Centring a 40 by 9 frame on 80 by 25 gives (80 - 40) / 2 = 20 and (25 - 9) / 2 = 8.
TEST_F(Frames, FramesArePlacedByTheirRequest) {
  sys::system_state().windows.screen_cols = 80;
  sys::system_state().windows.screen_rows = 25;
  ui::ui_frame(1).kind = ui::kFrameMenuBar;
  ui::ui_frame(1).child_col = 12;
  struct Case { const char* what; int col, row, level_owned; int want_col, want_row; };
  const Case cases[] = {
      {"a level frame under the bar", -1, -1, 1, 12, 1},
      {"a level frame centred", -2, -2, 1, 20, 8},
      {"a script dialog centred", -1, -1, 0, 20, 8},
      {"a script dialog at -2,-2 as given", -2, -2, 0, -2, -2},
      {"given", 3, 4, 1, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Dropping back to depth 1 makes each case build frame 2 directly above the bar, whose
    // child_col of 12 the first case depends on.
    ui::frame_stack().depth = 1;
    const int f = dialog(c.col, c.row, 40, 9, c.level_owned);
    EXPECT_EQ(ui::ui_frame(f).col, c.want_col);
    EXPECT_EQ(ui::ui_frame(f).row, c.want_row);
  }
}

TEST_F(Frames, ADialogInheritsTheContextOfTheFrameBelow) {
  const int a = dialog(0, 0, 20, 5, 0);
  ui::ui_frame(a).context_code = 4811;
  const int b = dialog(0, 0, 20, 5, 0);
  EXPECT_EQ(ui::ui_frame(b).context_code, 4811);
}

// A level frame starts with 2 + 4 + 256 = 262 bytes used, so the filler is 4096 - 262 - 4 = 3,830
// bytes and lands exactly on the size.
TEST_F(Frames, ThePoolGrowsOnlyPastItsSizeAndKeepsEveryEntry) {
  const int f = dialog(0, 0, 20, 5, 1);  // answer entry 0 of 256 bytes
  const size_t used = ui::ui_frame(f).pool_used;
  std::memset(ui::frame_pool_entry(f, 0), 'A', 256);
  // An entry that fills the pool to exactly 4,096 bytes: no growth.
  const size_t fill = 4096 - used - 4;
  const int e1 = ui::frame_pool_alloc(f, fill);
  ASSERT_EQ(e1, 1);
  EXPECT_EQ(ui::ui_frame(f).pool_used, 4096u);
  EXPECT_EQ(ui::ui_frame(f).pool_size, 4096u);
  std::memset(ui::frame_pool_entry(f, 1), 'B', fill);
  // Offsets are taken before the growing allocation. Headers lie in front of the data, so a third
  // header pushes all entry data up by 4 bytes and the stored offsets must follow.
  const uint16_t off0 = pool_u16(f, 2), off1 = pool_u16(f, 6);
  // One more byte: 8,192, and every offset moves on by the new header's 4.
  const int e2 = ui::frame_pool_alloc(f, 1);
  ASSERT_EQ(e2, 2);
  EXPECT_EQ(ui::ui_frame(f).pool_size, 8192u);
  EXPECT_EQ(ui::ui_frame(f).pool_used, 4096u + 5);
  EXPECT_EQ(pool_u16(f, 2), off0 + 4);
  EXPECT_EQ(pool_u16(f, 6), off1 + 4);
  EXPECT_EQ(pool_u16(f, 0), 3);
  // The entries are looked up again instead of reusing earlier pointers, since growth and the
  // 4-byte shift both move the data.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ui::frame_pool_entry(f, 0)), 256), std::string(256, 'A'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ui::frame_pool_entry(f, 1)), fill), std::string(fill, 'B'));
  EXPECT_EQ(ui::frame_pool_entry_size(f, 2), 1u);
  EXPECT_EQ(ui::frame_pool_entry(f, 3), nullptr);
  EXPECT_EQ(ui::frame_pool_entry(f, -1), nullptr);
}

TEST_F(Frames, ThePoolStopsAtItsLimitWithoutWrapping) {
  const int f = dialog(0, 0, 20, 5, 1);
  // Fill to 4 bytes below the limit.
  const size_t big = ui::kFramePoolLimit - ui::ui_frame(f).pool_used - 4 - 8;
  ASSERT_GE(ui::frame_pool_alloc(f, big), 0);
  EXPECT_EQ(ui::ui_frame(f).pool_used, ui::kFramePoolLimit - 8);
  EXPECT_EQ(ui::ui_frame(f).pool_size, 65536u);  // a size a 16-bit word could not hold
  // Room counts the next entry's own header.
  EXPECT_EQ(ui::frame_pool_room(f), 4u);
  EXPECT_EQ(ui::frame_pool_alloc(f, 5), -1);
  EXPECT_GE(ui::frame_pool_alloc(f, 4), 0);
  EXPECT_EQ(ui::ui_frame(f).pool_used, ui::kFramePoolLimit);
  EXPECT_EQ(ui::frame_pool_room(f), 0u);
  // Even an empty entry needs a 4-byte header, so a size of 0 is refused once the pool is full.
  EXPECT_EQ(ui::frame_pool_alloc(f, 0), -1);
}

TEST_F(Frames, TheThreeHundredAndFirstControlIsRefusedWith645) {
  const int f = dialog(0, 0, 60, 20, 1);
  // A control is made in three steps: control_begin hands out the next index, add_control_count
  // commits it, and frame_note_control extends the frame's first-to-last range. Without the commit
  // the next control_begin would not move on to i + 1.
  for (int i = 0; i < ui::kDialogControlLimit; ++i) {
    const int c = ui::control_begin(ui::kControlLabel);
    ASSERT_EQ(c, i);
    ASSERT_EQ(ui::add_control_count(), 0);
    ui::frame_note_control(f, 0);
  }
  EXPECT_EQ(ui::frame_stack().control_count, 300);
  EXPECT_EQ(ui::ui_frame(f).first_control, 0);
  EXPECT_EQ(ui::ui_frame(f).last_control, 299);
  // A copy, not a reference, so that a refused control_begin overwriting slot 299 would show up as
  // a changed type.
  ui::DialogControl before = ui::dialog_control(299);
  EXPECT_EQ(ui::control_begin(ui::kControlButton), -1);
  EXPECT_EQ(ui::add_control_count(), -1);
  EXPECT_EQ(ui::frame_stack().control_count, 300);
  EXPECT_EQ(ui::dialog_control(299).type(), before.type());
  // Both refused calls report on their own, hence two messages.
  EXPECT_EQ(g_messages, (std::vector<int>{645, 645}));
}

// Dialog a owns controls 0 to 2 and dialog b control 3. Freeing b must release its typed field
// once, bring the count back to 3 and leave a's controls alone, so the next dialog gets index 3
// again.
TEST_F(Frames, ClosingADialogGivesItsControlsBackToTheNextDialog) {
  const int a = dialog(0, 0, 60, 20, 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(ui::control_begin(ui::kControlButton), 0);
    ASSERT_EQ(ui::add_control_count(), 0);
    ui::frame_note_control(a, 1);
  }
  EXPECT_EQ(ui::ui_frame(a).current_control, 1);  // the first control plus the offset
  const int b = dialog(0, 0, 30, 10, 0);
  const int first_b = ui::control_begin(ui::kControlTypedField);
  ASSERT_EQ(first_b, 3);
  ASSERT_EQ(ui::add_control_count(), 0);
  ui::frame_note_control(b, 0);
  int typed_freed = 0;
  // The lambda captures nothing, so it reaches the local count through a static pointer, which is
  // set anew on each run.
  static int* counter;
  counter = &typed_freed;
  ui::ui_services().free_typed_field = [](int) { ++*counter; };
  ui::frame_free(b);
  EXPECT_EQ(typed_freed, 1);
  EXPECT_EQ(ui::frame_stack().control_count, 3);
  EXPECT_TRUE(ui::ui_frame(b).pool.empty());
  ui::frame_stack().depth = int16_t(a);
  const int c = dialog(0, 0, 30, 10, 0);
  EXPECT_EQ(ui::control_begin(ui::kControlRadio), first_b);
  (void)c;
}

TEST_F(Frames, AFrameWithoutControlsWalksNothing) {
  const int f = dialog(0, 0, 20, 5, 1);
  int freed = 0;
  static int* counter;
  counter = &freed;
  ui::ui_services().free_pick_list_items = [](int) { ++*counter; };
  // The count is set by hand with no control noted for the frame, whose first_control is therefore
  // still -1. Freeing must neither walk the table from there nor lower the count.
  ui::frame_stack().control_count = 7;
  ui::frame_free(f);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(ui::frame_stack().control_count, 7);  // not this frame's to give back
}

TEST_F(Frames, TheStackRefusesAPushPastItsDepth) {
  // Frame 1 exists already, so the first push returns 2. The push after the limit returns -1,
  // reports one internal error and leaves the depth as it was.
  for (int d = 2; d <= ui::kFrameDepthLimit; ++d) ASSERT_EQ(ui::frame_push(), d);
  EXPECT_TRUE(g_errors.empty());
  EXPECT_EQ(ui::frame_push(), -1);
  EXPECT_EQ(g_errors, std::vector<int>{ui::kInternalFrameStackFull});
  EXPECT_EQ(ui::ui_frame_depth(), ui::kFrameDepthLimit);
}

TEST_F(Frames, ControlWordsHoldHandlesInPairs) {
  ui::DialogControl c;
  // The low half goes in the named word and the high half in word 26. The uint16_t casts compare
  // bare bits, so a set top bit cannot spoil the match through sign extension.
  ui::set_control_handle(c, ui::kCwListItems, 0x89ABCDEFu);
  EXPECT_EQ(uint16_t(c[ui::kCwListItems]), 0xCDEF);
  EXPECT_EQ(uint16_t(c.word[26]), 0x89AB);
  EXPECT_EQ(ui::control_handle(c, ui::kCwListItems), 0x89ABCDEFu);
  struct Kind { int type; bool list, focus, hot; };
  // Focus and hot keys are independent: types 9 and 10 take focus without hot keys, type 11 has
  // hot keys without taking focus.
  const Kind kinds[] = {{0, false, false, false}, {1, true, true, false}, {5, true, true, false},
                        {6, false, true, true},   {8, false, true, true},  {9, false, true, false},
                        {10, false, true, false}, {11, false, false, true}, {12, false, false, false}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    EXPECT_EQ(ui::control_is_pick_list(k.type), k.list);
    EXPECT_EQ(ui::control_takes_focus(k.type), k.focus);
    EXPECT_EQ(ui::control_has_hot_keys(k.type), k.hot);
  }
}

TEST_F(Frames, ATextThatDoesNotFitIsRefusedWith644) {
  const int f = dialog(0, 0, 20, 5, 1);
  // Leaves exactly 10 bytes: a 4-byte header and the 6 bytes of "12345" with its terminator. The
  // text becomes entry 2, after the answer and this filler.
  ASSERT_GE(ui::frame_pool_alloc(f, ui::kFramePoolLimit - ui::ui_frame(f).pool_used - 4 - 10), 0);
  const int c = ui::control_begin(ui::kControlLabel);
  ASSERT_EQ(c, 0);
  EXPECT_EQ(ui::control_pool_add_text(c, "12345"), 0 + 2);  // 6 bytes fit in the last 6
  EXPECT_EQ(std::string(ui::control_pool_string(c, 2)), "12345");
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(ui::control_pool_add_text(c, "x"), -1);
  EXPECT_EQ(g_messages, std::vector<int>{644});
  EXPECT_EQ(ui::control_pool_string(c, -1), nullptr);
}

}  // namespace

namespace {

// Extends the base fixture with a display driver and window tables, which open_frame_window needs.
class FrameWindows : public Frames {
 protected:
  void SetUp() override {
    // Must come first, because the base SetUp resets all states and would wipe out the window
    // setup below.
    Frames::SetUp();
    platform::platform_state().console_quiet = true;
    ASSERT_EQ(sys::display_driver_load(), 0);
    ASSERT_TRUE(sys::window_tables_init(20).ok());
    sys::window_draw_init();
    sys::window_startup_windows();
  }
};

TEST_F(FrameWindows, ADialogsWindowIsMadeAtItsPlaceAndBecomesTheOutputWindow) {
  const int16_t before = sys::system_state().windows.output_window;
  const int f = dialog(10, 4, 40, 10, 0);
  ui::open_frame_window();
  const ui::UiFrame& fr = ui::ui_frame(f);
  ASSERT_GE(fr.window, 0);
  const sys::WindowDescriptor* d = sys::window_descriptor(fr.window);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->a.origincol, 10);
  EXPECT_EQ(d->a.originrow, 4);
  EXPECT_EQ(d->a.width, 40);
  EXPECT_EQ(d->kind, sys::kKindDialog);
  EXPECT_EQ(fr.shown, 1);
  EXPECT_EQ(fr.child_col, 12);  // a frame opened from it goes 2 to the right
  EXPECT_EQ(fr.saved_output, before);
  EXPECT_EQ(sys::system_state().windows.output_window, fr.window);
  EXPECT_EQ(ui::frame_stack().mark, f);
  // The window knows its frame; frame 1 is the bar in the system's bar window.
  EXPECT_EQ(ui::frame_of_window(fr.window), f);
  EXPECT_EQ(ui::frame_of_window(ui::kSystemMenuBarWindow), 1);
  EXPECT_EQ(ui::ui_frame(1).kind, ui::kFrameMenuBar);
  EXPECT_EQ(ui::frame_of_window(-1), -1);
  // Opening it again only makes it the output window again.
  const int16_t w = fr.window;
  ui::open_frame_window();
  EXPECT_EQ(ui::ui_frame(f).window, w);
}

// A level frame that would overhang is moved, not shrunk. On 80 columns, 30 wide at column 70
// moves to 50; on 25 rows, 6 high at row 19 moves to 17 and covers rows 17 to 22, keeping the last
// two free.
TEST_F(FrameWindows, ALevelFrameIsKeptOnTheScreen) {
  struct Case { const char* what; int col, row, w, h; int want_col, want_row; };
  const int cols = sys::system_state().windows.screen_cols, rows = sys::system_state().windows.screen_rows;
  const Case cases[] = {
      {"past the right edge", cols - 10, 3, 30, 6, cols - 30, 3},
      {"into the last two rows", 5, rows - 6, 30, 6, 5, rows - 8},
      {"inside", 5, 5, 30, 6, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Frames are not closed between cases, so they stack up; open_frame_window and top_ui_level
    // then concern the newest one.
    const int f = dialog(c.col, c.row, c.w, c.h, 1);
    ui::open_frame_window();
    const sys::WindowDescriptor* d = sys::window_descriptor(ui::ui_frame(f).window);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->a.origincol, c.want_col);
    EXPECT_EQ(d->a.originrow, c.want_row);
    EXPECT_EQ(ui::top_ui_level().frame, f);  // the level request knows its frame
  }
}

}  // namespace
