// tests/ui/choice_controls_test.cpp: radio-button groups, check boxes and
// sliders in a program's dialog on the headless desktop with the product's
// wiring: moves, hot keys, painting with clipping, the thumb, the setting
// expressions and what lands in the bound variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/script_dialog_fixture.h"
#include "ui/choice_controls.h"
#include "ui/control_values.h"
#include "ui/dialog_manager.h"
#include "ui/prompt_dialogs.h"
#include "vm/arrays.h"

namespace {

using test_support::ScriptDialogTest;
using namespace test_support;

const std::vector<std::string> kFive = {"One", "Two", "Three", "Four", "Five"};

class ChoiceControls : public ScriptDialogTest {
 protected:
  // A radio group of five items in two rows bound to CHOICE (the item
  // number), and an OK button.
  void radio_dialog(int initial = 0) {
    open();
    ui::ScriptTarget t;
    t.name = "CHOICE";
    ASSERT_EQ(ui::add_radio_buttons_control(2, 1, 2, 40, kFive, {0, 1, 2, 3, 1}, ui::kRadioStoresNumber, initial,
                                            "pick", t),
              0);
    ASSERT_EQ(ui::add_button(2, 6, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
    set_number("CHOICE", initial + 1);
    start();
  }
};

TEST_F(ChoiceControls, RadioKeysMoveByRowsAndColumnsAndTheChoiceIsStored) {
  struct Case {
    int from, key, to;
  };
  // Five items in two rows: columns {0,1} {2,3} {4}.
  const Case cases[] = {
      {4, kKeyRight, 1}, {0, kKeyLeft, 3}, {3, kKeyRight, 0}, {1, kKeyLeft, 4}, {0, kKeyRight, 2},
      {2, kKeyLeft, 0},  {0, kKeyUp, 4},   {4, kKeyDown, 0},  {1, kKeyDown, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
    fresh();
    radio_dialog(c.from);
    const int g = control(0);
    ASSERT_EQ(ui::group_current(g), c.from);
    keys({c.key}, h);
    EXPECT_EQ(ui::group_current(g), c.to);
    EXPECT_EQ(ui::radio_chosen(g), c.to);
    EXPECT_EQ(ui::current_checkbox_item(), "");  // a radio group has no boxes
    // UPDATE stored the chosen item's number.
    EXPECT_EQ(number("CHOICE"), c.to + 1);
    EXPECT_TRUE(h.internal_errors().empty());
  }
}

TEST_F(ChoiceControls, RadioGroupPaintsItsColumnsMarksAndCursor) {
  radio_dialog(2);
  const int g = control(0);
  // Columns as wide as their longest text + 6: "One"/"Two" 9, "Three"/"Four" 11.
  EXPECT_EQ(ui::group_column_offset(g, 0), 0);
  EXPECT_EQ(ui::group_column_offset(g, 1), 9);
  EXPECT_EQ(ui::group_column_offset(g, 2), 20);
  const int row0 = screen_row(1), col0 = screen_col(2);
  EXPECT_EQ(h.row_bytes(row0).substr(size_t(col0), 9), std::string(" ( ) One "));
  // The chosen item carries byte 7 between its brackets.
  EXPECT_EQ(h.row_bytes(row0).substr(size_t(col0 + 9), 11), std::string(" (\x07) Three "));
  // The group has the focus: the cursor on the current item's mark, the
  // item in the current colour, its hot letter in the hot colour.
  EXPECT_EQ(h.cursor().col, col0 + 9 + 2);
  EXPECT_EQ(h.cursor().row, row0);
  const sys::WindowDescriptor& w = window();
  EXPECT_EQ(h.attr_at(col0 + 9 + 1, row0), w.colours[16]);
  EXPECT_EQ(h.attr_at(col0 + 9 + 5 + 2, row0), w.colours[17]);  // "Three", hot key index 2
  EXPECT_EQ(h.attr_at(col0 + 1, row0), w.colours[15]);
}

TEST_F(ChoiceControls, ARadioItemWiderThanItsGroupIsCutAtTheEdge) {
  open();
  ui::ScriptTarget t;
  t.name = "C";
  ASSERT_EQ(ui::add_radio_buttons_control(2, 1, 1, 12, {"Abcdefghijklmnop", "X"}, {}, ui::kRadioStoresText, 0, "r", t),
            0);
  ASSERT_EQ(ui::add_label(2, 4, "after", -1, "", "r"), 0);
  start();
  const int g = control(0);
  // The text is kept cut to the width, and nothing is written past the
  // group's right edge (column + 12): the second column starts outside.
  EXPECT_EQ(ui::group_item_text(g, 0), "Abcdefghijkl");
  const int row = screen_row(1), col = screen_col(2);
  EXPECT_EQ(h.row_bytes(row).substr(size_t(col), 12), std::string(" (\x07) Abcdefg"));
  EXPECT_EQ(h.char_at(col + 12, row), uint8_t(' '));
  EXPECT_EQ(h.row_bytes(row).find('X'), std::string::npos);
  // A text value stores the item's text.
  keys({kKeyDown}, h);
  EXPECT_EQ(text("C"), "X");
}

TEST_F(ChoiceControls, CheckBoxLettersToggleInsideTheGroupAndOnlyMoveFromOutside) {
  open();
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "", "name", 0), 0);
  std::vector<ui::ScriptTarget> targets(3);
  targets[0].name = "BOLD", targets[1].name = "ITALIC", targets[2].name = "UNDER";
  ASSERT_EQ(ui::add_check_boxes_control(2, 3, 30, 3, {"Bold", "Italic", "Under"}, {0, 0, 0}, {0, 1, 0}, "boxes",
                                        targets),
            0);
  start();
  const int boxes = control(1);
  // Built: Italic checked and current (the first checked box).
  EXPECT_EQ(ui::group_current(boxes), 1);
  EXPECT_EQ(h.row_bytes(screen_row(4)).substr(size_t(screen_col(2)), 12), std::string(" [X] Italic "));
  // Alt-U from the field: the focus moves to Under, nothing toggles.
  keys({-22}, h);
  EXPECT_EQ(top().current_control, boxes);
  EXPECT_EQ(ui::group_current(boxes), 2);
  EXPECT_FALSE(ui::check_state(boxes, 2));
  // Inside the group the letter toggles its box.
  keys({'b'}, h);
  EXPECT_TRUE(ui::check_state(boxes, 0));
  EXPECT_EQ(ui::group_current(boxes), 0);
  // Space toggles the current box and UPDATE stores every box in its own
  // variable.
  keys({kKeyDown, ' '}, h);
  EXPECT_FALSE(ui::check_state(boxes, 1));
  EXPECT_EQ(number("BOLD"), 1);
  EXPECT_EQ(number("ITALIC"), 0);
  EXPECT_EQ(number("UNDER"), 0);
  EXPECT_EQ(h.row_bytes(screen_row(3)).substr(size_t(screen_col(2)), 10), std::string(" [X] Bold "));
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(ChoiceControls, CheckBoxMovesWrapAndColumnsGoToTheSameRow) {
  open();
  std::vector<ui::ScriptTarget> targets(5);
  for (int k = 0; k < 5; ++k) targets[size_t(k)].name = "B" + std::to_string(k);
  ASSERT_EQ(ui::add_check_boxes_control(2, 1, 40, 2, kFive, {}, {}, "boxes", targets), 0);
  start();
  const int g = control(0);
  struct Step {
    int key, to;
  };
  // From box 0: Right 2, Right 4, Right (past the count: row 0 of column 0) 0,
  // Down 1, Right 3, Right (row 1 of column 0) 1, Up 0, Up (wraps) 4, Left 2.
  const Step steps[] = {{kKeyRight, 2}, {kKeyRight, 4}, {kKeyRight, 0}, {kKeyDown, 1}, {kKeyRight, 3},
                        {kKeyRight, 1}, {kKeyUp, 0},    {kKeyUp, 4},    {kKeyLeft, 2}};
  for (const Step& s : steps) {
    keys({s.key}, h);
    EXPECT_EQ(ui::group_current(g), s.to);
    EXPECT_EQ(ui::current_checkbox_item(), kFive[size_t(s.to)]);
  }
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(ui::check_state(g, k));  // moving toggles nothing
}

TEST_F(ChoiceControls, AGroupBoundToAnArrayElementReadsAndStoresThatElement) {
  const int16_t level = vm::vm_state().vars.proc_level;
  ASSERT_EQ(vm::array_create("SIZES", 3, level), 0);
  const double two = 2;
  ASSERT_EQ(vm::array_set_element("SIZES", 2, level, vm::kTypeNumber, &two, false), 0);
  open();
  ui::ScriptTarget t;
  t.kind = ui::kBindArrayElement;
  t.name = "SIZES";
  t.index = 2;
  ASSERT_EQ(ui::add_radio_buttons_control(2, 1, 3, 30, {"S", "M", "L"}, {}, ui::kRadioStoresNumber, 0, "size", t), 0);
  ASSERT_EQ(ui::add_button(2, 5, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
  start();
  EXPECT_EQ(ui::radio_chosen(control(0)), 1);  // element 2 holds 2: the second item
  keys({kKeyDown}, h);
  char raw[vm::kTextBufSize] = {};
  bool blank = true;
  uint16_t type = 0;
  ASSERT_EQ(vm::array_get_element(vm::find_array_variable("SIZES"), 2, raw, &blank, &type), 0);
  double got = 0;
  std::memcpy(&got, raw, 8);
  EXPECT_EQ(got, 3);
  EXPECT_TRUE(vm::array_get_element(vm::find_array_variable("SIZES"), 1, raw, &blank, &type) != 0 || blank);
  EXPECT_TRUE(h.messages().empty());
}

class Sliders : public ScriptDialogTest {
 protected:
  // A horizontal slider bound to LEVEL: minimum 0, maximum from the
  // variable TOP, steps 1 and 4.
  void slider_dialog(double level, double max = 10, int length = 13) {
    open(40, 8);
    set_number("TOP", max);
    set_number("LEVEL", level);
    ui::ScriptTarget t;
    t.name = "LEVEL";
    ASSERT_EQ(ui::add_slider_control(2, 2, 0, length,
                                     {number_code(0), variable_code("TOP"), number_code(1), number_code(4)}, "s", t),
              0);
    ASSERT_EQ(ui::add_button(2, 4, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
    start();
  }
  int thumb_column() {
    for (int x = 1; x < 12; ++x)
      if (h.char_at(screen_col(2 + x), screen_row(2)) == 0xFE) return x - 1;
    return -1;
  }
};

TEST_F(Sliders, TheThumbStandsInProportionAndKeysStayWithinTheRange) {
  slider_dialog(5);
  const int s = control(0);
  EXPECT_EQ(ui::slider_number(s, 0), 0);
  EXPECT_EQ(ui::slider_number(s, 1), 10);  // the maximum from the variable's expression
  EXPECT_EQ(ui::slider_thumb_cell(s), 5);
  EXPECT_EQ(thumb_column(), 5);
  EXPECT_EQ(h.char_at(screen_col(2), screen_row(2)), 0x11);
  EXPECT_EQ(h.char_at(screen_col(2 + 12), screen_row(2)), 0x10);
  struct Step {
    int key;
    double value;
  };
  const Step steps[] = {{kKeyRight, 6}, {-116, 10}, {kKeyRight, 10}, {kKeyLeft, 9}, {-115, 5}, {-115, 1},
                        {-115, 0},      {kKeyLeft, 0}, {kKeyEnd, 10},  {kKeyHome, 0}, {kKeyUp, 0}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.key);
    keys({st.key}, h);
    EXPECT_EQ(ui::slider_number(s, 2), st.value);
    EXPECT_EQ(number("LEVEL"), st.value);
    EXPECT_EQ(thumb_column(), ui::slider_thumb_cell(s));
  }
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Sliders, AValueBeyondTheBoundsShowsTheBoundAndIsWrittenBack) {
  struct Case {
    double held, shown;
    int thumb;
  };
  const Case cases[] = {{25, 10, 10}, {-3, 0, 0}, {7.5, 7.5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    fresh();
    slider_dialog(c.held);
    EXPECT_EQ(ui::slider_number(control(0), 2), c.shown);
    EXPECT_EQ(number("LEVEL"), c.shown);
    EXPECT_EQ(thumb_column(), c.thumb);
  }
}

TEST_F(Sliders, AThumbDragOnAShortSliderChangesNothing) {
  struct Case {
    int length, offset;
    double value;  // after dragging the thumb to the offset
  };
  // On 13 cells the offset 8 is cell 7: 0 + 7 * 10 / 10. Three cells or
  // fewer have no track between the arrows.
  const Case cases[] = {{13, 8, 7}, {13, 40, 10}, {13, -5, 0}, {3, 2, 4}, {2, 1, 4}, {1, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    fresh();
    slider_dialog(4, 10, c.length);
    const int s = control(0);
    ui::slider_drag_thumb(s, c.offset);
    run();
    EXPECT_EQ(ui::slider_number(s, 2), c.value);
    EXPECT_EQ(ui::slider_number(s, 3), c.value);
    EXPECT_TRUE(h.internal_errors().empty());
  }
}

TEST_F(Sliders, APainterGivenAnotherKindIsAnInternalError) {
  slider_dialog(1);
  const int button = control(1);
  ui::paint_slider(button);
  ui::paint_radio_group(button);
  ui::paint_check_group(button);
  EXPECT_EQ(h.internal_errors(), (std::vector<int>{832, 831, 835}));
}

TEST_F(ChoiceControls, ADialogOfEveryChoiceIsFilledInByKeysAndAcceptedIntoItsVariables) {
  open(60, 14);
  set_number("SIZE", 2);
  set_number("VOLUME", 3);
  ui::ScriptTarget size, volume;
  size.name = "SIZE", volume.name = "VOLUME";
  std::vector<ui::ScriptTarget> boxes(2);
  boxes[0].name = "WRAP", boxes[1].name = "NUMBERS";
  ASSERT_EQ(ui::add_radio_buttons_control(2, 1, 3, 30, {"Small", "Medium", "Large"}, {0, 0, 0}, ui::kRadioStoresNumber,
                                          0, "size", size),
            0);
  ASSERT_EQ(ui::add_check_boxes_control(30, 1, 25, 2, {"Wrap", "Numbers"}, {0, 0}, {0, 0}, "opts", boxes), 0);
  ASSERT_EQ(ui::add_slider_control(2, 6, 0, 13, {number_code(0), number_code(10), number_code(1), number_code(5)},
                                   "vol", volume),
            0);
  ASSERT_EQ(ui::add_button(2, 9, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
  ASSERT_EQ(ui::add_button(14, 9, 10, "Cancel", 0, "", ui::kRoleCancel, false, "Cancel", "cancel", ""), 0);
  start();
  // The refresh read every variable.
  EXPECT_EQ(ui::radio_chosen(control(0)), 1);
  EXPECT_EQ(ui::slider_number(control(2), 2), 3);
  // Large; Tab; Numbers on; Tab; two steps right; Enter accepts.
  keys({kKeyDown, kKeyTab, kKeyDown, ' ', kKeyTab, kKeyRight, kKeyRight, kKeyEnter}, h);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultAccepted);
  EXPECT_EQ(number("SIZE"), 3);
  EXPECT_EQ(number("WRAP"), 0);
  EXPECT_EQ(number("NUMBERS"), 1);
  EXPECT_EQ(number("VOLUME"), 5);
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace
