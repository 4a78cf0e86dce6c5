// tests/system/window_switch_test.cpp: the mode-pair table and the switching
// rules, with the interface mode and the WAIT put in through the seams.
#include <gtest/gtest.h>

#include "platform/platform_state.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "tests/system/window_fixture.h"

namespace {

// These variables stand in for the kernel's mode and the script's WAIT. The hooks capture nothing
// and read them on each call, so a test can change an answer between two calls.
int g_mode = 128;
int g_wait_answer = 1;

class Switch : public window_test::Kernel {
 protected:
  void SetUp() override {
    window_test::Kernel::SetUp();
    // The variables outlive a single test, so they are reset here before the hooks are connected.
    g_mode = 128;
    g_wait_answer = 1;
    sys::WindowSwitchOps& ops = sys::system_state().window_switch.ops;
    ops.interface_mode = [] { return g_mode; };
    ops.wait_scope_permits = [](int) { return g_wait_answer; };
  }
  // Every window gets the same place and size, so only kind, stack order and creation mode tell
  // them apart. The mode is written after creation to replace whatever the kernel stored.
  int16_t window(uint8_t kind, int created_mode) {
    int16_t w = sys::create_window(5, 5, 30, 10, 0, 0, kind, 0, "", "", true);
    EXPECT_GE(w, 0);
    window_test::desc(w).created_mode = int16_t(created_mode);
    return w;
  }
  int beeps() const { return sys::system_state().window_switch.beeps; }
};

// Rows and columns run from 128 to 147, and a mode outside that range gives 0 like a refused pair.
// An entry of -1 allows the switch, and -2 leaves the decision to the windows involved. The table
// is not symmetric: 128 to 142 is -1, but 147 to 128 is 0 while 142 to 147 is -1.
TEST(ModePairs, TableValuesAndBounds) {
  struct Case {
    int from, to, value;
  };
  const Case cases[] = {{128, 128, -1}, {128, 131, 0}, {128, 142, -1}, {131, 143, -2}, {143, 131, -2},
                        {143, 128, -1}, {142, 147, -1}, {145, 145, -1}, {147, 147, -1}, {147, 128, 0},
                        {127, 128, 0},  {148, 128, 0},  {128, 148, 0},  {-1, 128, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    EXPECT_EQ(sys::mode_pair_value(c.from, c.to), c.value);
  }
}

TEST_F(Switch, OtherModesWindowNotOnTopIsRefusedWithABeep) {
  int16_t target = window('Q', 132);
  int16_t top = window('Q', 128);
  ASSERT_EQ(sys::topmost_window(), top);
  int from = 0, to = 0;
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 0);
  // Both modes are filled in even though the switch is refused: from is the interface mode, and to
  // is the mode the target was made in.
  EXPECT_EQ(from, 128);
  EXPECT_EQ(to, 132);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(Switch, EditorOnEitherSideDecidesTheMinusTwoEntries) {
  g_mode = 143;
  int16_t target = window('Q', 131);
  int16_t top = window('V', 143);
  (void)top;
  int from = 0, to = 0;
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 0);
  // The pair 143 to 131 is a -2 entry, so the same target that was refused from the query form
  // becomes allowed once an editor is on top. The beep count stays at the one from the refusal.
  int16_t editor = window('T', 143);
  ASSERT_EQ(sys::topmost_window(), editor);
  // The editor on top is left for the nearest data window below it in
  // equal modes only; here the modes differ, so the editor itself is left.
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 1);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(Switch, CoEditLeavesItToTheWindowBeingLeft) {
  g_mode = 142;
  int16_t target = window('Q', 131);
  int16_t view = window('S', 142);
  int from = 0, to = 0;
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 0);  // a view is left only for an editor
  // The raise takes the view off the top, and the next window then covers the target, because a
  // window already on top is never a valid target.
  sys::raise_window(target, false);
  window('Q', 131);
  // Left from a plain table window instead: allowed.
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 1);
  EXPECT_EQ(from, 142);
  EXPECT_EQ(to, 131);
  EXPECT_EQ(sys::window_switch_allowed(view, &from, &to), 1);
  EXPECT_EQ(to, 142);
}

TEST_F(Switch, TableViewModesStandForTheLastTableMode) {
  int16_t target = window('Q', 136);
  window('Q', 128);
  int from = 0, to = 0;
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 1);
  // The target was made in 136, but the answer is 128: the last table mode replaces it before the
  // pair is looked up. With the hook answering 131 the same window is refused.
  EXPECT_EQ(to, 128);
  sys::system_state().window_switch.ops.last_table_mode = [] { return 131; };
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 0);  // 128 -> 131 is refused
  EXPECT_EQ(to, 131);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(Switch, WaitHasTheLastWord) {
  int16_t target = window('Q', 128);
  window('Q', 128);
  int from = 0, to = 0;
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 1);
  // The modes are equal, so the pair itself is allowed and only the WAIT can refuse. That refusal
  // is silent, unlike one by the mode table.
  g_wait_answer = 0;
  EXPECT_EQ(sys::window_switch_allowed(target, &from, &to), 0);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(Switch, TheTopWindowAndStrangersAreNotSwitchedTo) {
  int16_t top = window('Q', 128);
  int from = 0, to = 0;
  EXPECT_EQ(sys::window_switch_allowed(top, &from, &to), 0);
  // No window was made in slot 200, and the answer is a plain refusal.
  EXPECT_EQ(sys::window_switch_allowed(200, &from, &to), 0);
}

TEST_F(Switch, FloatingScriptWindowMayBeLeftForAnotherScriptWindow) {
  int16_t a = window('U', -1);
  int16_t b = window('U', -1);
  window_test::desc(b).a.floating = 1;
  EXPECT_EQ(sys::can_switch_from_window(b, 'U', a, 1, 0), 1);
  EXPECT_EQ(sys::can_switch_from_window(b, 'Z', a, 1, 0), 1);
  int16_t view = window('S', 128);
  // The kind is passed apart from the slot, which stays a in all four calls. From the view only
  // the kind changes between the last two, so it alone turns the refusal into permission for an
  // editor.
  EXPECT_EQ(sys::can_switch_from_window(view, 'Q', a, 1, 0), 0);
  EXPECT_EQ(sys::can_switch_from_window(view, 'T', a, 1, 0), 1);
}

}  // namespace
