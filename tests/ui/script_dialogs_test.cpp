// tests/ui/script_dialogs_test.cpp: a program's dialog as its statements
// build it: the overlap marks, the label check, the control-area map, the
// code block in the pool, the queue set aside while the dialog's code runs
// and the set-aside stack of a WAIT procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/keyboard.h"
#include "system/system_state.h"
#include "tests/ui/script_dialog_fixture.h"
#include "ui/command_queue.h"
#include "ui/dialog_manager.h"
#include "ui/prompt_dialogs.h"
#include "ui/script_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_levels.h"

namespace {

using namespace test_support;

class ScriptDialogs : public ScriptDialogTest {
 protected:
  static bool marked(int control) { return ui::dialog_control(control)[ui::kCwSpare] == 1; }
  std::vector<int16_t> queued() {
    std::vector<int16_t> q;
    const ui::UiCommandQueue& r = ui::ui_state().queue;
    for (int i = 0; i < r.count; ++i) q.push_back(r.codes[(r.head + i) % ui::kUiQueueSize]);
    return q;
  }
};

TEST_F(ScriptDialogs, ControlsThatShareACellAreMarkedAndNeighboursAreNot) {
  struct Case {
    const char* what;
    int col2, row2;  // the second 10-wide button (two rows high); the first stands at (2, 2)
    bool overlap;
  };
  const Case cases[] = {
      {"sharing the corner cell", 11, 3, true},
      {"side by side", 12, 2, false},
      {"one row below the shadow row", 2, 4, false},
      {"on the shadow row", 5, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    open();
    ASSERT_EQ(ui::add_button(2, 2, 10, "One", 0, "", 2, false, "", "one", ""), 0);
    ASSERT_EQ(ui::add_button(c.col2, c.row2, 10, "Two", 0, "", 2, false, "", "two", ""), 0);
    ASSERT_EQ(ui::add_label(30, 8, "Label", -1, "", "two"), 0);
    ASSERT_EQ(ui::finish_script_dialog(), 0);
    EXPECT_EQ(marked(control(0)), c.overlap);
    EXPECT_EQ(marked(control(1)), c.overlap);
    EXPECT_FALSE(marked(control(2)));
    EXPECT_EQ(top().flags & ui::kFrameLabelOverList, 0);
  }
}

TEST_F(ScriptDialogs, ALabelOverAListMarksBothTheFrameAndWhatTheLabelNames) {
  static const char* const kItems[] = {"a", "b", "c", "d", "e", "f"};
  ASSERT_GE(ui::choose_from_list(6, kItems), 0);
  run();
  const int list = top().first_control;
  const ui::DialogControl& c = ui::dialog_control(list);
  // A label over the list, and a second label naming the first one's
  // target only through the label list: link_labels makes the lists.
  ASSERT_EQ(ui::add_label(c[ui::kCwCol] + 1, c[ui::kCwRow], "over", -1, "", ""), 0);
  const int label = top().last_control;
  ASSERT_EQ(ui::add_button(60, 0, 6, "Far", 0, "", 2, false, "", "far", ""), 0);
  const int far = top().last_control;
  ASSERT_EQ(ui::add_label(60, 5, "names far", -1, "", "far"), 0);
  const int far_label = top().last_control;
  ui::link_labels(ui::ui_frame_depth());
  ui::mark_control_overlaps(ui::ui_frame_depth());
  EXPECT_TRUE(marked(list));
  EXPECT_TRUE(marked(label));
  EXPECT_NE(top().flags & ui::kFrameLabelOverList, 0);
  EXPECT_FALSE(marked(far));
  EXPECT_FALSE(marked(far_label));
  // The label over the far button marks it through its list of labels.
  ui::dialog_control(far_label)[ui::kCwSpare] = 1;
  ui::mark_control_overlaps(ui::ui_frame_depth());
  EXPECT_TRUE(marked(far));
}

TEST_F(ScriptDialogs, ALabelNamingNoControlRefusesTheWholeDialog) {
  const int depth = ui::ui_frame_depth();
  const int count = ui::frame_stack().control_count;
  open();
  ASSERT_EQ(ui::add_button(2, 2, 10, "Yes", 0, "", 1, true, "", "yes", ""), 0);
  ASSERT_EQ(ui::add_label(2, 5, "Go", -1, "", "ok"), 0);
  EXPECT_EQ(ui::finish_script_dialog(), -1);
  ASSERT_EQ(h.messages().size(), 1u);
  EXPECT_EQ(h.messages()[0].number, ui::kMsgLabelNamesNoControl);
  EXPECT_EQ(ui::ui_frame_depth(), depth);
  EXPECT_EQ(ui::frame_stack().control_count, count);
  // The next dialog reuses the same control records.
  open();
  ASSERT_EQ(ui::add_button(2, 2, 10, "Yes", 0, "", 1, true, "", "ok", ""), 0);
  ASSERT_EQ(ui::add_label(2, 5, "Go", -1, "", "OK"), 0);  // case-blind
  EXPECT_EQ(ui::finish_script_dialog(), 0);
  EXPECT_EQ(top().first_control, count);
}

TEST_F(ScriptDialogs, TheControlAreaMapNumbersEachCellAndClipsAtTheFrame) {
  open(20, 8);
  ASSERT_EQ(ui::add_button(1, 1, 6, "One", 0, "", 2, false, "", "one", ""), 0);
  ASSERT_EQ(ui::add_typed_field(14, 4, 10, "", "name", 0), 0);  // runs past the 20-wide frame
  ASSERT_EQ(ui::finish_script_dialog(), 0);
  const std::vector<uint8_t>& map = ui::script_dialog_state().areas[ui::ui_frame_depth()];
  ASSERT_EQ(map.size(), 20u * 8u);
  auto at = [&](int x, int y) { return int(map[size_t(y * 20 + x)]); };
  // Shifted by the frame's border: the button's (1..6, 1..2) is (2..7, 2..3).
  EXPECT_EQ(at(2, 2), 1);
  EXPECT_EQ(at(7, 3), 1);
  EXPECT_EQ(at(8, 2), 0);
  EXPECT_EQ(at(2, 4), 0);
  EXPECT_EQ(at(1, 2), 0);
  EXPECT_EQ(at(15, 5), 2);
  EXPECT_EQ(at(19, 5), 2);  // cut at the frame's last column
  bool scroll = true;
  EXPECT_EQ(ui::control_area_at(ui::ui_frame_depth(), 19, 5, &scroll), control(1));
  EXPECT_FALSE(scroll);
  EXPECT_EQ(ui::control_area_at(ui::ui_frame_depth(), 25, 5, &scroll), -1);
}

TEST_F(ScriptDialogs, AListsScrollColumnIsMarkedApartInTheAreaMap) {
  static const char* const kItems[] = {"a", "b", "c", "d", "e", "f"};
  ASSERT_GE(ui::choose_from_list(6, kItems), 0);
  run();
  const int n = ui::ui_frame_depth();
  ui::paint_control_areas(n);
  const ui::DialogControl& c = ui::dialog_control(top().first_control);
  const int inset = window().a.hasframe ? 1 : 0;
  bool scroll = false;
  EXPECT_EQ(ui::control_area_at(n, c[ui::kCwCol] + inset, c[ui::kCwRow] + inset, &scroll), top().first_control);
  EXPECT_EQ(ui::control_area_at(n, c[ui::kCwCol] + c[ui::kCwListWidth] + inset, c[ui::kCwRow] + inset, &scroll), -1);
  EXPECT_TRUE(scroll);
}

TEST_F(ScriptDialogs, ACodeBlockGoesIntoThePoolOrTheDialogIsNotOpened) {
  const std::vector<uint8_t> code = {0x62, 0x03, 0x00, 1, 2, 3};
  ASSERT_EQ(ui::open_script_dialog(-1, -1, 30, 8, "Code", code), 0);
  const int n = ui::ui_frame_depth();
  const uint8_t* kept = ui::frame_pool_entry(n, top().code_entry);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(kept, kept + code.size()), code);
  EXPECT_EQ(ui::frame_pool_entry_size(n, top().code_entry), code.size());
  // A block past the pool's limit: message 644 and no frame.
  const std::vector<uint8_t> huge(ui::kFramePoolLimit, 0x61);
  EXPECT_EQ(ui::open_script_dialog(-1, -1, 30, 8, "Big", huge), -1);
  EXPECT_EQ(ui::ui_frame_depth(), n);
  ASSERT_FALSE(h.messages().empty());
  EXPECT_EQ(h.messages().back().number, ui::kMsgTextDoesNotFit);
}

TEST_F(ScriptDialogs, TheSetAsideStackGivesBackTheCodesInTheirOrder) {
  ui::push_ui_commands({209, 5, 113, 199});
  ASSERT_EQ(ui::queue_stash_push(), 0);
  EXPECT_EQ(ui::ui_command_count(), 0);
  EXPECT_EQ(ui::script_dialog_state().stash[0].index, 0);
  EXPECT_EQ(ui::script_dialog_state().stash[0].count, 4);
  ui::push_ui_commands({27});
  ASSERT_EQ(ui::queue_stash_push(), 0);  // nested
  ui::queue_stash_pop(0);
  EXPECT_EQ(queued(), (std::vector<int16_t>{27}));
  (void)ui::take_ui_command();
  ui::queue_stash_pop(0);
  EXPECT_EQ(queued(), (std::vector<int16_t>{209, 5, 113, 199}));
  EXPECT_EQ(ui::script_dialog_state().stash_top, 0);
  EXPECT_EQ(ui::script_dialog_state().stash[0].index, ui::kQueueStashFree);
  // Discarded: nothing comes back.
  ASSERT_EQ(ui::queue_stash_push(), 0);
  ui::queue_stash_pop(1);
  EXPECT_EQ(ui::ui_command_count(), 0);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(ScriptDialogs, CodesBeyondTheSetAsideRoomStayQueuedWithAnInternalError) {
  for (int16_t i = 0; i < 14; ++i) ui::append_ui_command(int16_t(130 + (i % 2)));  // ARRIVE/OPEN, no words
  ASSERT_EQ(ui::queue_stash_push(), 0);
  EXPECT_EQ(h.internal_errors(), std::vector<int>{ui::kInternalStashFull});
  EXPECT_EQ(ui::script_dialog_state().stash[0].count, ui::kQueueStashCodes);
  EXPECT_EQ(ui::ui_command_count(), 2);  // not lost
  ui::drop_queued_words();
  for (int i = 1; i < ui::kQueueStashEntries; ++i) ASSERT_EQ(ui::queue_stash_push(), 0);
  EXPECT_EQ(ui::queue_stash_push(), -1);
  EXPECT_EQ(h.internal_errors().size(), 2u);
  EXPECT_EQ(ui::script_dialog_state().stash_top, ui::kQueueStashEntries);
  ui::queue_stash_reset();
  EXPECT_EQ(ui::script_dialog_state().stash_top, 0);
}

TEST_F(ScriptDialogs, TheQueueIsSetAsideWhileTheDialogsCodeRunsAndComesBack) {
  open();
  ASSERT_EQ(ui::add_button(2, 2, 10, "OK", 0, "", 1, true, "", "ok", ""), 0);
  start();
  ui::UiFrame& f = top();
  ui::script_dialog_state().drag_active = 1;
  ui::script_dialog_state().drag_control = 7;
  ui::script_dialog_state().drag_code = 42;
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventIdle;
  ui::push_ui_commands({124, int16_t(control(0)), 143});
  const int depth = ui::ui_frame_depth();
  ui::dialog_code_begin(3, 0);
  EXPECT_EQ(ui::ui_command_count(), 0);  // set aside with the frame
  // While the code runs the dialog's frame is set aside, marked running.
  ASSERT_EQ(ui::dialog_state().suspended.size(), 1u);
  EXPECT_EQ(ui::ui_frame_depth(), depth - 1);
  const ui::UiFrame& aside = ui::dialog_state().suspended.back();
  EXPECT_NE(aside.flags & ui::kFrameCodeRunning, 0);
  EXPECT_EQ((aside.flags & ui::kFrameIdleCountMask) >> 9, 1);
  EXPECT_GT(sys::system_state().draw.refresh_hold, 0);
  EXPECT_EQ(aside.command_word, 3);
  EXPECT_EQ(ui::script_dialog_state().running_codes, 1);
  // The code moves the drag words; the end gives back the dialog's.
  ui::script_dialog_state().drag_active = 0;
  ui::script_dialog_state().drag_code = 0;
  ui::DialogEventWords ev;
  ev.kind = sys::kEventKey;
  ev.word[1] = 13;
  ui::dialog_code_end(1, 0, &ev);
  EXPECT_EQ(f.flags & ui::kFrameCodeRunning, 0);
  EXPECT_EQ(f.flags & ui::kFrameIdleCountMask, 0);
  EXPECT_EQ(f.proc_answer, 1);
  EXPECT_EQ(ui::script_dialog_state().drag_active, 1);
  EXPECT_EQ(ui::script_dialog_state().drag_code, 42);
  EXPECT_EQ(ui::script_dialog_state().running_codes, 0);
  sys::EventRecord kept;
  ASSERT_TRUE(ui::script_dialog_proc_data(&kept));
  EXPECT_EQ(kept.kind, sys::kEventKey);  // the button has the focus: the event is replaced
  EXPECT_EQ(kept.word[1], 13);
  // The codes set aside come back with the frame's restore.
  EXPECT_EQ(ui::frame_restore_queued_commands(f, 0), 3);
  EXPECT_EQ(queued(), (std::vector<int16_t>{124, int16_t(control(0)), 143}));
}

}  // namespace
