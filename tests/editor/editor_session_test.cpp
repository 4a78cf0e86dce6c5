// tests/editor/editor_session_test.cpp: the session slots the clean-up walks.
#include "editor/editor_session.h"

#include <gtest/gtest.h>

namespace {

using namespace editor;

TEST(EditorSession, SlotsOfTheThreeArraysInOneNumbering) {
  editor_reset_for_tests();
  struct Case { int count; bool integrated; int slots; };
  // The flag brings in two more arrays of the same size, so 4 gives 4 slots without it and 12 with
  // it; a count of zero or less gives none.
  const Case cases[] = {{4, false, 4}, {4, true, 12}, {0, true, 0}, {-3, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    editor_sessions_allocate(c.count, c.integrated);
    EXPECT_EQ(editor_session_slot_count(), c.slots);
    for (int i = 0; i < c.slots; ++i) {
      ASSERT_NE(editor_session_slot(i), nullptr);
      EXPECT_EQ(editor_session_slot(i)->window, -1);
    }
    EXPECT_EQ(editor_session_slot(c.slots), nullptr);
    EXPECT_EQ(editor_session_slot(-1), nullptr);
  }
  editor_sessions_allocate(2, true);
  // With a count of 2, saved takes slots 2-3 and script_slots 4-5, so slot 5 is script_slots[1]. A
  // write through a slot must reach the array itself, not a copy.
  editor_session_slot(2)->window = 7;
  EXPECT_EQ(editor_state().saved[0].window, 7);
  editor_session_slot(5)->text_file = 3;
  EXPECT_EQ(editor_state().script_slots[1].text_file, 3);
  editor_session_clear(*editor_session_slot(5));
  EXPECT_EQ(editor_state().script_slots[1].text_file, -1);
}

}  // namespace
