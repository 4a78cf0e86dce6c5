// tests/system/window_wait_test.cpp: the WAIT rules for bringing a window
// forward while a script waits, and the activation and group raise of
// windows for a mode, with the script layer and the views as seams.
#include <gtest/gtest.h>

#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "tests/system/window_fixture.h"

namespace {

// What the script waits on: -1 permits any window, 0 is a WAIT that names no window, and a
// positive value is the slot of the named one.
int g_allowed = -1;
int g_ui_flag = 0;
int g_memo_allowed = 1;
int g_activations = 0;
// A negative answer makes the activation fail, and 0 lets it succeed.
int g_activate_answer = 0;

class Wait : public window_test::Kernel {
 protected:
  void SetUp() override {
    window_test::Kernel::SetUp();
    g_allowed = -1, g_ui_flag = 0, g_memo_allowed = 1, g_activations = 0, g_activate_answer = 0;
    sys::WindowSwitchOps& ops = sys::system_state().window_switch.ops;
    ops.wait_allowed_window = [] { return g_allowed; };
    ops.ui_wait_flag = [] { return g_ui_flag; };
    ops.wait_memo_field_allowed = [](int) { return g_memo_allowed; };
    // The hook stands in for the views and counts its calls, so a test can tell that an activation
    // was really attempted.
    ops.activate_image_window = [](int, int) {
      ++g_activations;
      return g_activate_answer;
    };
  }
  int16_t window(uint8_t kind) {
    int16_t w = sys::create_window(5, 5, 40, 10, 0, 0, kind, 0, "", "", true);
    EXPECT_GE(w, 0);
    return w;
  }
  // The kernel function also reports through its first argument. These tests check only the class,
  // so that value goes to a local and is dropped.
  int cls(int slot) {
    int named = 0;
    return sys::wait_window_class(&named, slot);
  }
};

TEST_F(Wait, ClassesOfTargetsWhenTheWaitNamesAWindow) {
  int16_t table = window('Q');
  int16_t other = window('Q');
  int16_t editor = window('T');
  int16_t script = window('U');
  // Naming a window changes the classes of all the others: the named table gets 2, another table
  // 3, and editors and script windows 4.
  g_allowed = table;
  g_ui_flag = 3;  // menu windows follow the named-window rules
  struct Case {
    const char* what;
    int slot, cls;
  };
  const Case cases[] = {{"the named window", table, 2}, {"another table", other, 3}, {"an editor", editor, 4},
                        {"a script window", script, 4}, {"the top line", 3, 7},      {"a menu line", 4, 8},
                        {"the other menu line", 6, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cls(c.slot), c.cls);
  }
  // The class of the top line depends on the menu flag alone here: 7 with flag 3, 0 with flag 0
  // and 3 with flag 2, while the named window stays the same.
  g_ui_flag = 0;  // the menu bar is free while the script waits for no menu
  EXPECT_EQ(cls(3), 0);
  g_ui_flag = 2;
  EXPECT_EQ(cls(3), 3);
  g_allowed = -1;
  EXPECT_EQ(cls(other), 0);  // any window
}

TEST_F(Wait, MemoTargetsFollowTheAllowedField) {
  int16_t table = window('Q');
  int16_t memo = sys::create_memo_window("M", table);
  g_allowed = table;
  // The memo is not the named window itself but belongs to it, so the field hook decides: class 1
  // if the field is allowed, otherwise 3, the same as for an unrelated table.
  EXPECT_EQ(cls(memo), 1);
  g_memo_allowed = 0;
  EXPECT_EQ(cls(memo), 3);
}

TEST_F(Wait, WithNoWindowNamedTablesNearTheTopAreAllowed) {
  int16_t table = window('Q');
  int16_t query = window('V');
  int16_t preview = window('S');
  int16_t top = window('Q');
  // With 0 a WAIT is active but names no window, so the kind of the target decides. Class 1 is
  // permitted and class 3 is not, which the permits column checks through the public call.
  g_allowed = 0;
  struct Case {
    const char* what;
    int slot, cls, permits;
  };
  const Case cases[] = {{"the top window", top, 1, 1}, {"a table", table, 1, 1},
                        {"a query form", query, 1, 1}, {"a preview", preview, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cls(c.slot), c.cls);
    EXPECT_EQ(sys::wait_permits_window(c.slot), c.permits);
  }
}

TEST_F(Wait, TheScriptLayerRefusesFirst) {
  int16_t table = window('Q');
  // g_allowed is still -1, which would permit any window, so the 0 can only come from this hook.
  sys::system_state().window_switch.ops.wait_scope_permits = [](int) { return 0; };
  EXPECT_EQ(sys::wait_permits_window(table), 0);
  // Without a hook the script layer has no say, and the class of the window decides alone.
  sys::system_state().window_switch.ops.wait_scope_permits = nullptr;
  EXPECT_EQ(sys::wait_permits_window(table), 1);
}

TEST_F(Wait, WindowCheckWantsScriptOrEditorWindowsWhenAWindowIsNamed) {
  int16_t table = window('Q');
  int16_t editor = window('T');
  g_allowed = table;
  // Even the named table answers 0 here, since this check asks for an editor or script window as
  // long as a window is named. With none named the same table passes.
  EXPECT_EQ(sys::wait_window_check(table), 0);
  EXPECT_EQ(sys::wait_window_check(editor), 1);
  g_allowed = 0;
  EXPECT_EQ(sys::wait_window_check(table), 1);
}

TEST_F(Wait, SelectionAndActivationByKindAndMode) {
  int16_t table = window('Q');
  int16_t editor = window('T');
  int16_t desktop = window('P');
  EXPECT_EQ(sys::window_selectable_in_mode(128, editor), 1);
  EXPECT_EQ(sys::window_selectable_in_mode(128, table), 1);
  // A window of kind P can be selected in mode 146 but not in 128, whereas tables and editors pass
  // in 128.
  EXPECT_EQ(sys::window_selectable_in_mode(128, desktop), 0);
  EXPECT_EQ(sys::window_selectable_in_mode(146, desktop), 1);
  // The hook's 0 is turned into 1 for success, and its -1 into 0 below, so the two layers use
  // different answers for the same outcome.
  EXPECT_EQ(sys::activate_window(128, table), 1);
  EXPECT_EQ(g_activations, 1);
  g_activate_answer = -1;
  EXPECT_EQ(sys::check_window_activation(128, table), 0);
}

TEST_F(Wait, RaisingAFormBringsItsTableForwardFirst) {
  int16_t table = window('Q');
  // The stack starts as table, form, other. Raising the group must end as other, table, form, with
  // the table raised first so that the form lands on top of it.
  int16_t form = sys::create_form_window("F", "", 40, 10, table);
  int16_t other = window('Q');
  ASSERT_EQ(sys::top_desktop_window(), other);
  sys::raise_window_group(form, 0);
  EXPECT_EQ(sys::top_desktop_window(), form);
  // The table came forward too: it now lies right below its form.
  EXPECT_EQ(sys::desktop_window_below(form), table);
  EXPECT_GE(g_activations, 2);  // the table in the table mode, then the form
}

TEST_F(Wait, AFailedActivationRaisesNothing) {
  int16_t table = window('Q');
  int16_t other = window('Q');
  // Activation comes before any raising, so when it fails the stack must be exactly as it was,
  // with the other table still on top.
  g_activate_answer = -1;
  sys::raise_window_group(table, 0);
  EXPECT_EQ(sys::top_desktop_window(), other);
}

}  // namespace
