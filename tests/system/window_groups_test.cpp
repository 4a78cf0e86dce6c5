// tests/system/window_groups_test.cpp: groups of a table window with its form
// and memo windows, memo navigation over the desktop stack, and the
// interface mode kept by the kernel.
#include <gtest/gtest.h>

#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "tests/support/command_line.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Groups = draw_test::Drawing;

// Returns a reference into the shared system state, so a test assigns through it to set the
// starting mode and reads back what the kernel stored there.
uint8_t& mode() { return sys::system_state().startup.interface_mode; }

TEST_F(Groups, FormsAndMemosBelongToTheirTableWindow) {
  // Creation order matters: each form or memo is tied to its table by the slot passed as the last
  // argument, so the tables must exist first.
  int16_t t1 = make_window('Q', 1, 2, 30, 8);
  int16_t form = sys::create_form_window("F", "", 30, 10, t1);
  int16_t t2 = make_window('Q', 5, 4, 30, 8);
  int16_t memo = sys::create_memo_window("M", t2);
  int16_t editor = sys::create_editor_window("E");
  ASSERT_GE(editor, 0);
  struct Case {
    int slot, group;
  };
  // A group is named by the slot of its table window. The table answers with itself, its form and
  // memo answer with the table, and the editor belongs to no group and answers -1.
  for (Case c : {Case{t1, t1}, Case{form, t1}, Case{t2, t2}, Case{memo, t2}, Case{editor, -1}}) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(sys::window_group(c.slot), c.group);
  }
  EXPECT_EQ(sys::same_group(form, t1), 1);
  EXPECT_EQ(sys::same_group(form, t2), 0);
  EXPECT_EQ(sys::same_group(editor, t2), 1);  // an editor goes with any group
  EXPECT_EQ(sys::memo_window_target(memo), t2);
  EXPECT_EQ(sys::memo_window_target(t2), 0);
  EXPECT_EQ(sys::is_memo_of_image(t2, memo), 1);
  EXPECT_EQ(sys::is_memo_of_image(t1, memo), 0);
}

// The form is created last and lies on top, so its group, the one of t2, is the top group. t1 is a
// table window too, but its group has no window on top.
TEST_F(Groups, TopGroupFollowsTheFlaggedWindowsOfOneGroup) {
  int16_t t1 = make_window('Q', 1, 2, 30, 8);
  int16_t t2 = make_window('Q', 5, 4, 30, 8);
  int16_t form2 = sys::create_form_window("F", "", 30, 10, t2);
  ASSERT_EQ(sys::top_desktop_window(), form2);
  EXPECT_EQ(sys::in_top_group(form2), 1);
  EXPECT_EQ(sys::in_top_group(t2), 1);
  EXPECT_EQ(sys::in_top_group(t1), 0);
  EXPECT_EQ(sys::not_in_top_group(t1), 1);
  EXPECT_EQ(sys::top_flagged_window(), form2);
}

// From the bottom up the stack is t, m1, other, m2. A start of -1 searches from the top and finds
// m2. Passing a memo goes on below it, so m2 leads to m1 past the unrelated table, and 0 ends the
// walk.
TEST_F(Groups, MemoNavigationFindsTheNextMemoOfAWindowDownTheStack) {
  int16_t t = make_window('Q', 1, 2, 30, 8);
  int16_t m1 = sys::create_memo_window("M1", t);
  int16_t other = make_window('Q', 3, 3, 30, 8);
  int16_t m2 = sys::create_memo_window("M2", t);
  (void)other;
  EXPECT_EQ(sys::next_memo_of(t, -1), m2);
  EXPECT_EQ(sys::next_memo_of(t, m2), m1);
  EXPECT_EQ(sys::next_memo_of(t, m1), 0);
  EXPECT_EQ(sys::top_memo_link_kind(), 1);
}

TEST_F(Groups, TheImageUnderAMemoIsFoundThroughItsGroupOnly) {
  int16_t t = make_window('Q', 1, 2, 30, 8);
  (void)sys::create_memo_window("M", t);
  EXPECT_EQ(sys::image_window_under_memo(), t);
  // The scoped variable is set only here, after the successful lookup, because the rest of the
  // test expects the broken-group answer of 0.
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  int16_t other = make_window('Q', 3, 3, 30, 8);  // another table between the memo and its own
  (void)sys::create_memo_window("M2", t);
  (void)other;
  EXPECT_EQ(sys::image_window_under_memo(), 0);
}

// The link kind tells what the memo on top was opened from: 1 is a table window, as in the
// navigation test, 2 a form and 3 a placeholder.
TEST_F(Groups, MemoLinkKindsThroughAFormAndAPlaceholder) {
  int16_t t = make_window('Q', 1, 2, 30, 8);
  int16_t form = sys::create_form_window("F", "", 30, 10, t);
  int16_t memo = sys::create_memo_window("M", form);
  // The group is followed through the form, from memo to form to t, while the image window under
  // the memo is the form itself.
  ASSERT_EQ(sys::window_group(memo), t);
  EXPECT_EQ(sys::top_memo_link_kind(), 2);
  EXPECT_EQ(sys::image_window_under_memo(), form);

  int16_t placeholder = sys::open_image_window("P", false);
  (void)sys::create_memo_window("M", placeholder);
  EXPECT_EQ(sys::top_memo_link_kind(), 3);
}

TEST_F(Groups, BrokenGroupsAreInternalErrorsAnsweringZero) {
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  (void)make_window('Q', 1, 2, 30, 8);
  EXPECT_EQ(sys::top_memo_link_kind(), 0);  // no memo on top
  EXPECT_EQ(sys::image_window_under_memo(), 0);
}

TEST_F(Groups, InterfaceModeRemembersTableModesOnlyFromTableModes) {
  struct Step {
    int set, expect_mode, expect_last;
  };
  // The steps run on one shared state that begins in mode 142 with 128 remembered, so each row
  // depends on the rows before it and their order must stay.
  mode() = 142;
  sys::store_last_table_mode(128);
  const Step steps[] = {
      {129, 128, 128},  // from a non-table mode the last table mode comes back
      {130, 130, 130},  // from a table mode the new one is remembered
      {142, 142, 130},
      {135, 130, 130},
      {136, 136, 136},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    // Asking for 135 while in 142 gives 130, the table mode remembered two steps earlier. The next
    // step starts from 130, a table mode, so 136 is taken as it is and remembered.
    sys::set_interface_mode(s.set);
    EXPECT_EQ(mode(), s.expect_mode);
    EXPECT_EQ(sys::system_state().window_switch.last_table_mode, s.expect_last);
  }
}

TEST_F(Groups, InterfaceModeKeepsItsStatusName) {
  // The hook answers "Main" for every mode but 142, so "Edit" proves that the new mode was passed
  // to it.
  sys::system_state().window_switch.ops.mode_name = [](int m) { return m == 142 ? "Edit" : "Main"; };
  sys::set_interface_mode(142);
  EXPECT_STREQ(sys::system_state().window_switch.mode_name, "Edit");
}

// The return value tells whether the mode changed: a table window leaves 142 alone, the editor
// brings back 130, and a second call finds nothing to do.
TEST_F(Groups, EditorWindowsReturnToTheLastTableMode) {
  int16_t editor = sys::create_editor_window("E");
  int16_t table = make_window('Q', 1, 2, 30, 8);
  sys::store_last_table_mode(130);
  mode() = 142;
  EXPECT_EQ(sys::restore_mode_for_window(table), 0);
  EXPECT_EQ(mode(), 142);
  EXPECT_EQ(sys::restore_mode_for_window(editor), 1);
  EXPECT_EQ(mode(), 130);
  EXPECT_EQ(sys::restore_mode_for_window(editor), 0);  // already there
}

}  // namespace
