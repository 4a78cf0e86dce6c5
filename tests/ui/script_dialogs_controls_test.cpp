// A program's dialog built from every builder of the dialog statements:
// pick lists and controls without a binding, check boxes with their own
// values, and controls bound to dynarray elements; driven by keys on the
// headless desktop, its values read back from the interpreter's variables.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/ui/script_dialog_fixture.h"
#include "ui/dialog_manager.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "vm/arrays.h"

namespace {

using namespace test_support;

class ScriptControls : public ScriptDialogTest {
 protected:
  static ui::ScriptControl button(int col, const char* text, int role, const char* tag) {
    ui::ScriptControl b;
    b.type = ui::kControlButton;
    b.col = col, b.row = 9, b.width = 10;
    b.text = b.action = text;
    b.hot_key = 0;
    b.role = role;
    b.is_default = role == ui::kRoleAccept;
    b.tag = tag;
    return b;
  }
  static void ok_cancel() {
    ASSERT_EQ(ui::add_dialog_control(button(2, "OK", ui::kRoleAccept, "ok")), 0);
    ASSERT_EQ(ui::add_dialog_control(button(14, "Cancel", ui::kRoleCancel, "cancel")), 0);
  }
  static std::string pool_text(int control, ui::ControlWord w) {
    const char* t = ui::control_pool_string(control, ui::dialog_control(control)[w]);
    return t ? t : "<none>";
  }
  static int16_t level() { return vm::vm_state().vars.proc_level; }
  // A dynarray element's value: a number, or -999 when it has none.
  static double element(const char* name, const char* key) {
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::dynarray_get_element(name, key, level(), raw, &blank, &type) != 0 || blank) return -999;
    return raw_number(raw, type);
  }
  static std::string element_text(const char* name, const char* key) {
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::dynarray_get_element(name, key, level(), raw, &blank, &type) != 0 || type != vm::kTypeText)
      return "<none>";
    return raw;
  }
  static void set_element(const char* name, const char* key, double v) {
    ASSERT_EQ(vm::dynarray_set_element(name, key, level(), vm::kTypeNumber, &v, false), 0);
  }
};

TEST_F(ScriptControls, APickListAFileListALabelAndButtonsAreBuiltAnsweredAndStored) {
  TempDir dir;
  for (const char* f : {"alpha.txt", "beta.txt", "gamma.txt"}) std::ofstream(dir.path() / f) << "x";
  open(60, 14);
  set_number("FRUIT", 2);
  ASSERT_EQ(vm::array_create("FRUITS", 4, level()), 0);
  const char* kFruits[] = {"Apple", "Banana", "Cherry", "Damson"};
  for (int n = 1; n <= 4; ++n)
    ASSERT_EQ(vm::array_set_element("FRUITS", n, level(), vm::kTypeText, kFruits[n - 1], false), 0);
  ui::ScriptPickList fruit;
  fruit.type = ui::kControlArrayList;
  fruit.col = 2, fruit.row = 2, fruit.width = 12, fruit.height = 1;  // raised to 3 rows
  fruit.texts = {"Old"};  // the array fills it again
  fruit.title = "Fruit";
  fruit.source = "FRUITS";
  fruit.action_code = {0x04, 1, 2, 3, 0x3D};
  fruit.tag = "fruit";
  fruit.target.name = "FRUIT";
  ASSERT_EQ(ui::add_picklist_control(fruit), 0);
  ui::ScriptPickList files;
  files.type = ui::kControlFileList;
  files.col = 20, files.row = 2, files.width = 16, files.height = 4;
  files.directory = dir.str() + "/";
  files.tag = "files";
  files.target.name = "FILE";
  ASSERT_EQ(ui::ui_engine().zir_ui_active, 0);
  ASSERT_EQ(ui::add_picklist_control(files), 0);
  EXPECT_EQ(ui::ui_engine().zir_ui_active, 1);
  ui::ScriptControl label;
  label.type = ui::kControlLabel;
  label.col = 2, label.row = 1;
  label.text = "Fruit";
  label.hot_key = 0;
  label.names = "fruit";
  ASSERT_EQ(ui::add_dialog_control(label), 0);
  ok_cancel();

  // The list as built: its own tag, title, source, action code and binding.
  const int list = control_index("fruit");
  ASSERT_GE(list, 0);
  const ui::DialogControl& c = ui::dialog_control(list);
  EXPECT_EQ(c[ui::kCwListRows], 3);
  EXPECT_EQ(c[ui::kCwListOptionWidth] & 0xFF, 255);
  EXPECT_EQ(pool_text(list, ui::kCwListTitle), "Fruit");
  EXPECT_EQ(pool_text(list, ui::kCwListSource), "FRUITS");
  EXPECT_EQ(c.code_length, 5);
  EXPECT_EQ(ui::frame_pool_entry(c[ui::kCwFrame], c[ui::kCwListDirectory])[4], 0x3D);
  EXPECT_EQ(c[ui::kCwBoundKind], ui::kBindVariable);
  EXPECT_EQ(pool_text(list, ui::kCwBoundName), "FRUIT");
  // The file list read its directory, the extensions cut by the script
  // lists' option byte.
  const int file_list = control_index("files");
  ASSERT_GE(file_list, 0);
  ASSERT_EQ(ui::picklist_count(file_list), 3);
  EXPECT_EQ(ui::picklist_text(file_list, 1), "beta");

  start();
  // The refresh filled the list from its array and chose the variable's
  // item.
  ASSERT_EQ(ui::picklist_count(list), 4);
  EXPECT_EQ(ui::picklist_text(list, 3), "Damson");
  EXPECT_EQ(ui::dialog_control(list)[ui::kCwListCurrent], 1);
  // Down twice in the fruit list, Tab, Down in the files, Enter accepts.
  keys({kKeyDown, kKeyDown, kKeyTab, kKeyDown, kKeyEnter}, h);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultAccepted);
  EXPECT_EQ(number("FRUIT"), 4);
  EXPECT_EQ(text("FILE"), "beta");
  EXPECT_TRUE(h.internal_errors().empty());
  EXPECT_TRUE(h.messages().empty());
}

TEST_F(ScriptControls, ABuilderOfAKindItDoesNotMakeIsAnInternalError) {
  open();
  ui::ScriptControl field;
  field.type = ui::kControlTypedField;
  EXPECT_EQ(ui::add_dialog_control(field), -1);
  ui::ScriptPickList prompt_list;
  prompt_list.type = ui::kControlPromptList;
  EXPECT_EQ(ui::add_picklist_control(prompt_list), -1);
  EXPECT_EQ(h.internal_errors(), (std::vector<int>{ui::kInternalUnknownControlType, ui::kInternalUnknownControlType}));
  EXPECT_EQ(top().first_control, -1);
  // A title too long for the frame's pool is message 644.
  ui::ScriptPickList big;
  big.title = std::string(70000, 'x');
  big.texts = {"a"};
  EXPECT_EQ(ui::add_picklist_control(big), -1);
  ASSERT_FALSE(h.messages().empty());
  EXPECT_EQ(h.messages().back().number, ui::kMsgTextDoesNotFit);
}

TEST_F(ScriptControls, CheckBoxesStoreTheirOwnValuesAndADisabledBoxKeepsItsState) {
  open(60, 14);
  set_number("A", 10);
  set_number("C", 7);  // neither its value nor its unchecked value
  ui::CheckBoxBinding boxes;
  boxes.targets.resize(3);
  boxes.targets[0].name = "A", boxes.targets[1].name = "B", boxes.targets[2].name = "C";
  boxes.values = {10, 20, 30};
  boxes.unchecked = {-1, -2};  // C's is missing: 0
  boxes.checked = {0, 1, 1};
  boxes.enabled = {1, 0, 1};
  ASSERT_EQ(ui::add_check_boxes_control(2, 1, 30, 3, {"Alpha", "Beta", "Gamma"}, {0, 0, 0}, "boxes", boxes), 0);
  ok_cancel();
  const int group = control(0);
  // As built: the checked bytes are the states.
  EXPECT_FALSE(ui::check_state(group, 0));
  EXPECT_TRUE(ui::check_state(group, 1));
  start();
  // The refresh: A holds its value (checked), B has none (kept as built),
  // C holds another number (not checked).
  EXPECT_TRUE(ui::check_state(group, 0));
  EXPECT_TRUE(ui::check_state(group, 1));
  EXPECT_FALSE(ui::check_state(group, 2));
  // Space on Alpha unchecks it and stores every box; Beta refuses Space
  // and its letter; Space checks Gamma.
  keys({' '}, h);
  EXPECT_EQ(number("A"), -1);
  EXPECT_EQ(number("B"), 20);
  EXPECT_EQ(number("C"), 0);
  keys({kKeyDown, ' '}, h);
  EXPECT_TRUE(ui::check_state(group, 1));
  EXPECT_EQ(number("B"), 20);
  keys({'b'}, h);
  EXPECT_TRUE(ui::check_state(group, 1));
  EXPECT_EQ(h.row_bytes(screen_row(2)).substr(size_t(screen_col(2)), 10), std::string(" [X] Beta "));
  keys({kKeyDown, ' ', kKeyEnter}, h);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultAccepted);
  EXPECT_EQ(number("A"), -1);
  EXPECT_EQ(number("B"), 20);
  EXPECT_EQ(number("C"), 30);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(ScriptControls, ControlsBoundToDynarrayElementsReadEditAndStoreTheirElements) {
  ASSERT_EQ(vm::dynarray_create("OPTS", level()), 0);
  set_element("OPTS", "size", 2);
  set_element("OPTS", "wrap", 1);
  open(60, 14);
  ui::ScriptTarget size;
  size.kind = ui::kBindDynarrayElement, size.name = "OPTS", size.key = "size";
  ASSERT_EQ(ui::add_radio_buttons_control(2, 1, 3, 20, {"Small", "Medium", "Large"}, {0, 0, 0},
                                          ui::kRadioStoresNumber, 0, "size", size),
            0);
  ui::CheckBoxBinding boxes;
  boxes.targets.resize(2);
  for (ui::ScriptTarget& t : boxes.targets) t.kind = ui::kBindDynarrayElement, t.name = "OPTS";
  boxes.targets[0].key = "wrap", boxes.targets[1].key = "numbers";  // the second element is missing
  ASSERT_EQ(ui::add_check_boxes_control(30, 1, 20, 2, {"Wrap", "Numbers"}, {0, 0}, "opts", boxes), 0);
  ui::ScriptTarget volume;
  volume.kind = ui::kBindDynarrayElement, volume.name = "OPTS", volume.key = "vol";
  ASSERT_EQ(ui::add_slider_control(2, 5, 0, 13, {number_code(0), number_code(10), number_code(1), number_code(5)},
                                   "vol", volume),
            0);
  ui::ScriptPickList colour;
  colour.type = ui::kControlDynValueList;
  colour.col = 30, colour.row = 4, colour.width = 12;
  colour.texts = {"Red", "Green", "Blue"};
  colour.tag = "colour";
  colour.target.kind = ui::kBindDynarrayElement, colour.target.name = "OPTS", colour.target.key = "colour";
  ASSERT_EQ(ui::add_picklist_control(colour), 0);
  ok_cancel();
  // The binding carries the key after the name, and its length.
  const int radio = control(0);
  EXPECT_EQ(pool_text(radio, ui::kCwBoundName), "OPTSsize");
  EXPECT_EQ(ui::dialog_control(radio)[ui::kCwKeyLength], 4);
  start();
  // Read: the radio's element, the checked element; the missing ones are
  // no value and no message.
  EXPECT_EQ(ui::radio_chosen(radio), 1);
  EXPECT_TRUE(ui::check_state(control(1), 0));
  EXPECT_FALSE(ui::check_state(control(1), 1));
  EXPECT_EQ(ui::slider_number(control(2), 2), 0);
  EXPECT_TRUE(h.messages().empty());
  // Large; Tab, Numbers on; Tab, two steps right; Tab, Blue; Enter.
  keys({kKeyDown, kKeyTab, kKeyDown, ' ', kKeyTab, kKeyRight, kKeyRight, kKeyTab, kKeyDown, kKeyDown, kKeyEnter}, h);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultAccepted);
  EXPECT_EQ(element("OPTS", "size"), 3);
  EXPECT_EQ(element("OPTS", "wrap"), 1);
  EXPECT_EQ(element("OPTS", "numbers"), 1);
  EXPECT_EQ(element("OPTS", "vol"), 2);
  EXPECT_EQ(element_text("OPTS", "colour"), "Blue");
  // No plain variable of the dynarray's name took a value.
  EXPECT_EQ(text("OPTSsize"), "<none>");
  EXPECT_TRUE(h.internal_errors().empty());
  EXPECT_TRUE(h.messages().empty());
}

}  // namespace
