// tests/ui/window_marks_test.cpp: the marks a dialog leaves on its window
// (opening and closing, running its code block) read back from the window
// records, the focus window's look after the code block, and the choice of
// the window below a script window, through the headless desktop and the
// product's wiring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/desktop_services.h"
#include "system/system_state.h"
#include "system/view_hooks.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_types.h"
#include "system/window_write.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/dialog_manager.h"
#include "ui/engine_links.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

std::vector<int> g_internal;  // internal errors in the order they were reported
int16_t g_current_image = -1; // the window the views call the current image's
int g_code_runs = 0;

int current_image_is(int slot) { return slot >= 0 && slot == g_current_image ? 1 : 0; }

class WindowMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_internal.clear();
    g_current_image = -1;
    g_code_runs = 0;
    sys::window_startup_windows();
    ui::show_mode_menu(142);
    ui::set_ui_focus(ui::kFocusWorkspace);
    ui::ui_state().hooks.internal_error = [](int n) { g_internal.push_back(n); };
    saved_image_hook_ = sys::view_hooks().is_current_image_window;
    sys::view_hooks().is_current_image_window = current_image_is;
  }
  void TearDown() override { sys::view_hooks().is_current_image_window = saved_image_hook_; }

  ui::UiFrame& top() { return ui::ui_frame(ui::ui_frame_depth()); }
  static sys::WindowDescriptor& desc(int slot) { return *sys::window_descriptor(slot); }

  // A script dialog of one field and OK, opened by its codes up to 168;
  // the codes after it are left for the test.
  void open_script_dialog() {
    ASSERT_GT(ui::frame_push(), 1);
    ui::frame_construct(-1, -1, 40, 10, '$', "Marks", 0, 0);
    ASSERT_EQ(ui::add_typed_field(2, 1, 20, "abc", "name", 0), 0);
    ASSERT_EQ(ui::add_button(4, 4, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
    ui::dialog_state().script.run_control_code = [](int, int) { return ++g_code_runs, 1; };
  }

  static int16_t window(uint8_t kind, int col, const char* title) {
    const int16_t w = sys::create_window(col, 3, 30, 8, 1, 1, kind, 0, title, "", true);
    EXPECT_GE(w, 0) << title;
    return w;
  }

  DesktopHarness h;
  int (*saved_image_hook_)(int) = nullptr;
};

// The opening marks the window while it is built and clears the mark when it
// is open; an accept request marks it again; a cancel request does not.
TEST_F(WindowMarks, OpeningAndAcceptingMarkTheDialogsWindowAsClosing) {
  open_script_dialog();
  ui::push_ui_commands({120});
  (void)ui::run_ui_command();  // 120 queues 168
  (void)ui::run_ui_command();  // 168 makes the window
  const int w = top().window;
  ASSERT_GE(w, 0);
  EXPECT_EQ(desc(w).marks & sys::kMarkClosing, sys::kMarkClosing);
  ui::drop_queued_words();
  ui::push_ui_commands({169});
  (void)ui::run_ui_command();
  EXPECT_EQ(desc(w).marks, 0);
  EXPECT_TRUE(h.find_text("OK").found());

  struct Case { int code; uint8_t want; };
  const Case cases[] = {{122, 0}, {123, sys::kMarkClosing}, {127, sys::kMarkClosing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    desc(w).marks = 0;
    ui::drop_queued_words();
    ui::push_ui_commands({int16_t(c.code)});
    (void)ui::run_ui_command();
    EXPECT_EQ(desc(w).marks, c.want);
    EXPECT_EQ(ui::ui_frame_depth() > 1 && top().window == w, true);  // only asked, not closed yet
  }
}

// 142 marks the window as running code and gives it the focus; 143 clears
// the mark, restores the style and gives the focus back, in the style of the
// window that was active last when that differs.
struct CodeBlockCase {
  const char* what;
  bool code_block;
  bool other_active;  // a window's frame activated while the code ran
  bool want_other_style;
};
const uint8_t kOwnStyle = 0x1E, kOtherStyle = 0x4A;

class CodeBlockMarks : public WindowMarks, public ::testing::WithParamInterface<CodeBlockCase> {};

TEST_P(CodeBlockMarks, TheCodeBlockMarksItsWindowAndTheFocusComesBackInTheLastActiveStyle) {
  const CodeBlockCase& c = GetParam();
  const int16_t script = window('U', 2, "Script");
  desc(script).a.style = kOwnStyle;
  const int16_t other = window('Q', 40, "Other");
  desc(other).a.style = kOtherStyle;
  sys::set_frame_active(script, true);  // the script's window is the one active last
  sys::select_focus_context(script);
  open_script_dialog();
  ui::push_ui_commands({120});
  (void)ui::run_ui_command();
  (void)ui::run_ui_command();
  ui::drop_queued_words();
  ui::push_ui_commands({169});
  (void)ui::run_ui_command();
  const int w = top().window;
  ASSERT_GE(w, 0);
  const uint8_t dialog_style = desc(w).a.style;
  ASSERT_NE(dialog_style, desc(w).colours[5]);  // else the code's ground could not be told apart
  const int16_t focus_before = sys::system_state().windows.focus_window;
  if (c.code_block) top().code_entry = int16_t(ui::frame_pool_alloc(ui::ui_frame_depth(), 4));
  static bool raise_other = false;
  static int16_t other_slot = -1, running_window = -1;
  static uint8_t marks_while_running = 0, ground_while_running = 0;
  static int ground_col = 0, ground_row = 0;
  static DesktopHarness* harness = nullptr;
  // A cell of no control inside the frame: the code's clean ground.
  ground_col = desc(w).a.origincol + 1 + 35, ground_row = desc(w).a.originrow + 1 + 2, harness = &h;
  ASSERT_EQ(h.owner_at(ground_col, ground_row), w);
  raise_other = c.other_active, other_slot = other, running_window = int16_t(w), marks_while_running = 0;
  ground_while_running = 0;
  ui::dialog_state().script.run_control_code = [](int, int) {
    marks_while_running = sys::window_descriptor(running_window)->marks;
    ground_while_running = harness->attr_at(ground_col, ground_row);
    if (raise_other) sys::set_frame_active(other_slot, true);
    return 1;
  };
  ui::push_ui_commands({142});
  (void)ui::run_ui_command();
  if (c.code_block) {
    EXPECT_EQ(marks_while_running, sys::kMarkRunningCode);
    EXPECT_EQ(desc(w).marks, sys::kMarkRunningCode);
    EXPECT_EQ(sys::system_state().windows.focus_window, w);
    EXPECT_EQ(desc(w).a.style, desc(w).colours[5]);
    EXPECT_EQ(ground_while_running, desc(w).colours[5]);  // on the screen as in the record
  } else {
    EXPECT_EQ(desc(w).marks, 0);
    desc(w).marks = sys::kMarkRunningCode;  // without a block 143 still clears the mark
  }
  ui::push_ui_commands({143});
  (void)ui::run_ui_command();
  EXPECT_EQ(desc(w).marks, 0);
  EXPECT_EQ(desc(w).a.style, dialog_style);
  EXPECT_EQ(sys::system_state().windows.focus_window, c.code_block ? script : focus_before);
  EXPECT_EQ(desc(script).a.style, c.want_other_style ? kOtherStyle : kOwnStyle);
  EXPECT_TRUE(h.find_text("OK").found());  // the frame is painted again
  EXPECT_EQ(h.find_text("abc").found(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeBlockMarks,
    ::testing::Values(CodeBlockCase{"no code block: only the mark", false, false, false},
                      CodeBlockCase{"the focus window stayed the active one", true, false, false},
                      CodeBlockCase{"another window was activated by the code", true, true, true}),
    [](const ::testing::TestParamInfo<CodeBlockCase>& i) { return std::to_string(i.index); });

// The window chosen below a script window on top: the current image's
// window, or nothing, or the internal errors.
TEST_F(WindowMarks, ASelectionFromAScriptWindowGoesToTheCurrentImagesWindowBelowIt) {
  struct Case {
    const char* what;
    uint8_t top_kind;
    uint8_t top_marks;
    uint8_t below_kind;     // 0: no window below the top one
    bool below_is_image;    // the views call it the current image's window
    bool memo_over_below;   // a memo editor was opened from it
    bool want_selected;
    int want_error;         // 0 none
  };
  const Case cases[] = {
      {"a table below an unmarked script window", 'U', 0, 'Q', true, false, true, 0},
      {"a form below it", 'U', 0, 'R', true, false, true, 0},
      {"a form with a memo editor opened from it", 'U', 0, 'R', true, true, false, 0},
      {"a table with a memo editor is chosen", 'U', 0, 'Q', true, true, true, 0},
      {"the window below is not the current image's", 'U', 0, 'Q', false, false, false, 845},
      {"nothing shown below", 'U', 0, 0, false, false, false, 822},
      {"a script window running code keeps the selection", 'U', sys::kMarkRunningCode, 'Q', true, false, false, 0},
      {"a closing script window keeps it", 'U', sys::kMarkClosing, 'Q', true, false, false, 0},
      {"the top window is no script window", 'T', 0, 'Q', true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_internal.clear();
    ui::ui_state().window_to_select = -1;
    std::vector<int16_t> made;
    int16_t below = -1;
    if (c.below_kind) {
      // A memo editor opened from the window, then the window raised over it.
      const int16_t memo = c.memo_over_below ? window('Y', 50, "Memo") : int16_t(-1);
      if (memo >= 0) made.push_back(memo);
      below = window(c.below_kind, 2, "Below");
      made.push_back(below);
      if (memo >= 0) desc(memo).owner_window = below;
    }
    g_current_image = c.below_is_image ? below : -1;
    const int16_t top_window = window(c.top_kind, 10, "Top");
    made.push_back(top_window);
    desc(top_window).marks = c.top_marks;
    ASSERT_EQ(sys::top_window(), top_window);
    const int chosen = ui::select_window_below_script();
    EXPECT_EQ(chosen, c.want_selected ? below : -1);
    EXPECT_EQ(ui::ui_state().window_to_select, c.want_selected ? below : -1);
    EXPECT_EQ(g_internal, c.want_error ? std::vector<int>{c.want_error} : std::vector<int>{});
    for (auto it = made.rbegin(); it != made.rend(); ++it) sys::destroy_window(*it, true);
  }
}

}  // namespace
