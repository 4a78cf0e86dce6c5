// tests/ui/hit_test_test.cpp: the mouse in dialog boxes on the headless
// desktop with the product's wiring: hit codes over controls and frame
// parts, presses that choose, buttons that close only when released over
// them, drags that follow the pointer, pick lists of a prompt answered by
// the mouse, and drags that end with the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mouse.h"
#include "tests/ui/script_dialog_fixture.h"
#include "ui/choice_controls.h"
#include "ui/control_values.h"
#include "ui/dialog_manager.h"
#include "ui/hit_test.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "views/typed_value_field.h"

namespace {

using namespace test_support;

class Mouse : public ScriptDialogTest {
 protected:
  // Radio, check boxes, a field, a slider, a label and a button.
  void every_control() {
    open(50, 12);
    ui::ScriptTarget pick, level;
    pick.name = "PICK", level.name = "LEVEL";
    std::vector<ui::ScriptTarget> boxes(2);
    boxes[0].name = "A", boxes[1].name = "B";
    set_number("PICK", 1);
    ASSERT_EQ(ui::add_radio_buttons_control(2, 1, 2, 30, {"One", "Two", "Three"}, {}, ui::kRadioStoresNumber, 0,
                                            "pick", pick),
              0);
    ASSERT_EQ(ui::add_check_boxes_control(2, 4, 20, 1, {"A", "B"}, {}, {}, "boxes", boxes), 0);
    ASSERT_EQ(ui::add_typed_field(25, 4, 10, "", "name", 0), 0);
    ASSERT_EQ(ui::add_slider_control(2, 6, 0, 13, {number_code(0), number_code(10), number_code(1), number_code(4)},
                                     "level", level),
              0);
    ASSERT_EQ(ui::add_label(2, 8, "Name", -1, "", "name"), 0);
    ASSERT_EQ(ui::add_button(30, 7, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
    start();
  }
  // A press and a release at an interior cell of the dialog window.
  void click(int x, int y) {
    h.mouse(platform::kMouseLeftPress, screen_col(x), screen_row(y));
    h.mouse(platform::kMouseLeftRelease, screen_col(x), screen_row(y));
    run();
  }
  int hit(int x, int y, int* control) { return ui::dialog_hit_test(ui::ui_frame_depth(), screen_col(x), screen_row(y), control); }
};

TEST_F(Mouse, EachCellOfTheDialogGivesItsControlsPartOrTheFramesPart) {
  every_control();
  struct Case {
    const char* what;
    int x, y, code, control;  // control counted from the first, -1 none
  };
  const Case cases[] = {
      {"radio item 0", 3, 1, 32, 0},
      {"radio item 1, row 1 of column 0", 8, 2, 32 | (1 << 8), 0},
      {"radio item 2, column 1 (9 wide)", 11, 1, 32 | (2 << 8), 0},
      {"below the last radio item", 11, 2, -1, -1},
      {"check box 0", 3, 4, 34, 1},
      {"check box 1 (column 7)", 9, 4, 34 | (1 << 8), 1},
      {"field at its first cell", 25, 4, 36 | (1 << 8), 2},
      {"field at offset 4", 29, 4, 36 | (3 << 8), 2},
      {"slider's first arrow", 2, 6, 40, 3},
      {"slider's thumb at value 0", 3, 6, 42, 3},
      {"slider's track after the thumb", 8, 6, 39, 3},
      {"slider's last arrow", 14, 6, 41, 3},
      {"label", 2, 8, 43, 4},
      {"label's last cell", 6, 8, 43, 4},
      {"past the label", 7, 8, -1, -1},
      {"button's first column is its edge", 30, 7, -1, -1},
      {"button", 31, 7, 29, 5},
      {"button's last inner column", 38, 7, 29, 5},
      {"an empty cell", 45, 9, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int control = -2;
    EXPECT_EQ(hit(c.x, c.y, &control), c.code);
    EXPECT_EQ(control, c.control < 0 ? -1 : ui::ui_frame(ui::ui_frame_depth()).first_control + c.control);
  }
  // The frame: top line columns 2 to 4 the close box, the last two columns
  // of the bottom line the corner, the rest of the top line the title.
  const sys::WindowDescriptor& w = window();
  struct Part {
    int col, row;
    bool on;
    int code;
  };
  const Part parts[] = {{3, 0, w.a.canclose != 0, 12},
                        {w.a.width - 4, 0, w.a.canmaximize != 0, 13},
                        {w.a.width - 1, w.a.height - 1, w.a.canresize != 0, 11},
                        {10, 0, w.a.canmove != 0, 14}};
  for (const Part& p : parts) {
    int control = -2;
    const int code = ui::dialog_hit_test(ui::ui_frame_depth(), w.a.origincol + p.col, w.a.originrow + p.row, &control);
    if (p.on) EXPECT_EQ(code, p.code) << p.col;
    else EXPECT_NE(code, p.code) << p.col;
    EXPECT_EQ(control, -1);
  }
}

TEST_F(Mouse, OfTwoOverlappingControlsTheLaterWinsButAListsScrollColumnAlways) {
  open(50, 12);
  ASSERT_EQ(ui::add_button(2, 2, 12, "First", 0, "", 2, false, "", "first", ""), 0);
  ASSERT_EQ(ui::add_button(8, 2, 12, "Second", 0, "", 2, false, "", "second", ""), 0);
  start();
  int control = -1;
  EXPECT_EQ(hit(10, 2, &control), 31);
  EXPECT_EQ(control, control_index("second"));
  EXPECT_EQ(hit(4, 2, &control), 31);
  EXPECT_EQ(control, control_index("first"));

  // A prompt's list of 20 items, with a label laid over its scroll column
  // after it: the scroll column still wins.
  fresh();
  static const char* const kItems[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                       "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
  ASSERT_GE(ui::choose_from_list(20, kItems), 0);
  run();
  ASSERT_EQ(top().kind, ui::kFrameDialog);
  const int list = top().first_control;
  ASSERT_TRUE(ui::control_is_pick_list(ui::control_type(list)));
  const ui::DialogControl& c = ui::dialog_control(list);
  const int scroll_x = c[ui::kCwCol] + c[ui::kCwListWidth];
  ASSERT_EQ(ui::add_label(scroll_x - 2, c[ui::kCwRow] + 2, "over", -1, "", ""), 0);
  EXPECT_EQ(hit(scroll_x, c[ui::kCwRow], &control), 25);
  EXPECT_EQ(control, list);
  EXPECT_EQ(hit(scroll_x, c[ui::kCwRow] + 2, &control) & 0xFF, 24);
  EXPECT_EQ(control, list);
  EXPECT_EQ(hit(scroll_x - 2, c[ui::kCwRow] + 2, &control), 43);  // the label where no scroll part is
}

TEST_F(Mouse, APressOnARadioItemOrACheckBoxChoosesItAndStoresIt) {
  every_control();
  click(11, 1);  // Three
  EXPECT_EQ(top().current_control, control(0));
  EXPECT_EQ(ui::radio_chosen(control(0)), 2);
  EXPECT_EQ(number("PICK"), 3);
  click(9, 4);  // box B: the focus moves and the box toggles
  EXPECT_EQ(top().current_control, control(1));
  EXPECT_TRUE(ui::check_state(control(1), 1));
  EXPECT_FALSE(ui::check_state(control(1), 0));
  EXPECT_EQ(number("B"), 1);
  // A press dragged across the group: the item under the pointer at the
  // release is the choice.
  h.mouse(platform::kMouseLeftPress, screen_col(3), screen_row(1));
  h.mouse(platform::kMouseMoved | platform::kMouseLeftPress, screen_col(4), screen_row(2));
  h.mouse(platform::kMouseLeftRelease, screen_col(4), screen_row(2));
  run();
  EXPECT_EQ(ui::radio_chosen(control(0)), 1);
  EXPECT_EQ(number("PICK"), 2);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Mouse, APressOnAFieldOrALabelMovesTheFocusThere) {
  open(50, 10);
  ASSERT_EQ(ui::add_button(2, 1, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
  ASSERT_EQ(ui::add_typed_field(14, 4, 20, "abcdefgh", "name", 0), 0);
  ASSERT_EQ(ui::add_label(2, 4, "Name:", -1, "", "name"), 0);
  start();
  const int field = control_index("name");
  ASSERT_EQ(top().current_control, control_index("ok"));
  click(14 + 5, 4);  // offset 5: the character position 4
  EXPECT_EQ(top().current_control, field);
  const views::TypedFieldBlock* b =
      views::typed_field_block(ui::control_handle(ui::dialog_control(field), ui::kCwFieldBlock));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->buffer.cursor, 4);
  // Back to the button by Shift-Tab, then to the field through its label.
  keys({-15}, h);
  ASSERT_EQ(top().current_control, control_index("ok"));
  click(3, 4);
  EXPECT_EQ(top().current_control, field);
  EXPECT_EQ(ui::dialog_state().dialog_result, 0);  // nothing closed the dialog
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Mouse, AButtonActsOnlyWhenReleasedOverIt) {
  every_control();
  // Pressed, dragged off and released elsewhere: drawn released again,
  // the dialog open and unchanged.
  h.mouse(platform::kMouseLeftPress, screen_col(33), screen_row(7));
  h.mouse(platform::kMouseMoved | platform::kMouseLeftPress, screen_col(45), screen_row(9));
  h.mouse(platform::kMouseLeftRelease, screen_col(45), screen_row(9));
  run();
  EXPECT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_EQ(ui::dialog_control(control(5))[ui::kCwButtonPressed], 0);
  EXPECT_EQ(ui::dialog_state().dialog_result, 0);
  EXPECT_EQ(ui::ui_command_count(), 0);
  // Released over it: the accepting button accepts.
  click(33, 7);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultAccepted);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Mouse, ThePressOnTheCloseBoxIsNotTheDialogs) {
  every_control();
  const sys::WindowDescriptor& w = window();
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventMouse;
  e.word[0] = uint16_t(ui::kMouseDown);
  e.word[1] = uint16_t(w.a.origincol + 3);
  e.word[2] = uint16_t(w.a.originrow);
  e.word[4] = 1;
  EXPECT_EQ(ui::dialog_mouse_press(top().window), 1);
  EXPECT_EQ(ui::ui_command_count(), 0);
  // A window that is no frame's is no dialog either.
  EXPECT_EQ(ui::dialog_mouse_press(3), 1);
}

TEST_F(Mouse, ASliderFollowsItsArrowsTrackAndThumb) {
  every_control();
  const int s = control(3);
  struct Step {
    int x0, x1;  // press and release columns (row 6)
    double value;
  };
  const Step steps[] = {
      {14, 14, 1},  // the right arrow: the small step
      {10, 10, 5},  // the track after the thumb: the large step
      {2, 2, 4},    // the left arrow
      {3, 3, 0},    // the track before the thumb (at cell 4)
      {3, 9, 6},    // the thumb dragged to offset 7: cell 6 of 10
      {9, 40, 10},  // dragged past the end
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.x1);
    h.mouse(platform::kMouseLeftPress, screen_col(st.x0), screen_row(6));
    if (st.x1 != st.x0) h.mouse(platform::kMouseMoved | platform::kMouseLeftPress, screen_col(st.x1), screen_row(6));
    h.mouse(platform::kMouseLeftRelease, screen_col(st.x1), screen_row(6));
    run();
    EXPECT_EQ(ui::slider_number(s, 2), st.value);
    EXPECT_EQ(number("LEVEL"), st.value);
  }
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Mouse, APromptsListIsAnsweredByTheMouse) {
  static const char* const kItems[] = {"Alpha", "Beta", "Gamma", "Delta"};
  ASSERT_GE(ui::choose_from_list(4, kItems), 0);
  run();
  ASSERT_EQ(top().kind, ui::kFrameDialog);
  const int list = top().first_control;
  const ui::DialogControl& c = ui::dialog_control(list);
  ASSERT_EQ(c[ui::kCwListCurrent], 0);
  // One click moves to the item and leaves the prompt open.
  const int x = c[ui::kCwCol] + 1, y = c[ui::kCwRow] + 2;
  h.mouse(platform::kMouseLeftPress, screen_col(x), screen_row(y));
  h.mouse(platform::kMouseLeftRelease, screen_col(x), screen_row(y));
  run();
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventNone);  // the input ran out, nothing chosen
  EXPECT_EQ(ui::dialog_control(list)[ui::kCwListCurrent], 2);
  EXPECT_EQ(ui::ui_frame_depth(), 2);
  // A second press on the same cell within the double-click time chooses.
  h.mouse(platform::kMouseLeftPress, screen_col(x), screen_row(y));
  h.mouse(platform::kMouseLeftRelease, screen_col(x), screen_row(y));
  run();
  // The engine handed the caller the prompt's result: the item chosen.
  EXPECT_EQ(sys::keyboard_state().current.kind, ui::kEventDialogResult);
  EXPECT_EQ(ui::top_ui_level().chosen_index, 2);
  EXPECT_STREQ(ui::top_ui_level().answer, "Gamma");
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Mouse, APressOutsideAProgramsDialogIsRefused) {
  every_control();
  const int frames = ui::ui_frame_depth();
  // On the menu bar and on the desktop: the dialog keeps the mouse.
  for (int col : {2, 10}) {
    h.mouse(platform::kMouseLeftPress, col, 0);
    h.mouse(platform::kMouseLeftRelease, col, 0);
  }
  h.mouse(platform::kMouseLeftPress, 1, h.rows() - 3);
  h.mouse(platform::kMouseLeftRelease, 1, h.rows() - 3);
  run();
  EXPECT_EQ(ui::ui_frame_depth(), frames);
  EXPECT_EQ(top().kind, ui::kFrameDialog);
  EXPECT_EQ(top().current_control, control(0));
  EXPECT_EQ(ui::ui_command_count(), 0);
}

TEST_F(Mouse, ADragEndsWhenTheInputEnds) {
  every_control();
  // Pressed on the button and never released: the engine comes back.
  h.mouse(platform::kMouseLeftPress, screen_col(33), screen_row(7));
  run();
  EXPECT_EQ(ui::ui_command_count(), 0);
  EXPECT_EQ(ui::ui_frame_depth(), 2);
  // And a thumb held without a release.
  h.mouse(platform::kMouseLeftPress, screen_col(3), screen_row(6));
  h.mouse(platform::kMouseMoved | platform::kMouseLeftPress, screen_col(8), screen_row(6));
  run();
  EXPECT_EQ(ui::ui_command_count(), 0);
  EXPECT_EQ(ui::slider_number(control(3), 2), 5);
}

}  // namespace
