// tests/tools/tools_menu_test.cpp: the Tools menu's codes and what each
// does, through the program's wiring; the name helpers and the name prompts
// of a step, headless with scripted keys.
#include "tools/tools_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "modes/main_menu.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/storage_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/support/temp_dir.h"
#include "tools/empty_table.h"
#include "tools/object_names.h"
#include "tools/operation.h"
#include "tools/tools_state.h"
#include "ui/ui_levels.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;

// The commands of the codes, as the menu's table names them.
const std::map<int, std::string>& expected_commands() {
  // Built once, on first use. A code that is left out has no command, 447 to 458 for example, and
  // the table test takes its absence as the expected result.
  static const std::map<int, std::string> m = [] {
    std::map<int, std::string> e = {
        {442, "tools_rename_table"},        {443, "tools_rename_member"},     {444, "tools_rename_member"},
        {445, "tools_rename_script"},       {446, "tools_rename_graph"},      {459, "tools_export_delimited"},
        {460, "tools_export_text"},         {472, "tools_import_delimited"},  {473, "tools_import_into_table"},
        {474, "tools_import_text"},         {478, "tools_copy_member"},       {479, "tools_copy_member_to_table"},
        {480, "tools_copy_member"},         {481, "tools_copy_member_to_table"}, {482, "tools_copy_table"},
        {483, "tools_copy_script"},         {484, "tools_copy_family"},       {485, "tools_copy_graph"},
        {486, "tools_delete_table"},        {487, "tools_delete_form"},       {488, "tools_delete_report"},
        {489, "tools_delete_script"},       {490, "tools_delete_index"},      {491, "tools_delete_settings"},
        {492, "tools_delete_valchecks"},    {493, "tools_delete_graph"},      {494, "tools_info_tables"},
        {495, "tools_info_scripts"},        {496, "tools_info_files"},        {497, "tools_info_structure"},
        {498, "tools_info_family"},         {499, "tools_info_who"},          {500, "tools_info_lock"},
        {501, "tools_info_index"},          {507, "set_restart_on_change"},   {508, "set_restart_on_change"},
        {516, "tools_add_operation"},       {517, "tools_multi_add_operation"}, {518, "tools_form_add_operation"},
        {519, "tools_subtract_operation"},  {520, "empty_command"},           {521, "tools_directory"},
        {522, "tools_dos_shell"},
    };
    // Runs of neighbouring codes that share one command are filled in by loops. 512 to 515 do have
    // rows, with the command "nothing", which is different from having no row at all.
    for (int c = 502; c <= 506; ++c) e[c] = "tools_lock_command";
    for (int c = 509; c <= 511; ++c) e[c] = "tools_network_setting";
    for (int c = 512; c <= 515; ++c) e[c] = "nothing";
    return e;
  }();
  return m;
}

TEST(ToolsMenuTable, EveryCodeFrom442To522HasItsCommandOrNone) {
  for (int code = tools::kToolsFirstCode; code <= tools::kToolsLastCode; ++code) {
    SCOPED_TRACE(code);
    const tools::ToolsMenuRow* row = tools::tools_menu_row(code);
    const auto it = expected_commands().find(code);
    // A missing row must be null, and the loop moves on because the checks below would read
    // through it.
    if (it == expected_commands().end()) {
      EXPECT_EQ(row, nullptr) << "no command: back to the view";
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->command, it->second);
    // The do-nothing action belongs to these four codes alone; a row for any other code must carry
    // a different action.
    const bool nothing = code >= 512 && code <= 515;
    EXPECT_EQ(row->action == tools::ToolsAction::Nothing, nothing);
  }
  // The command names alone do not show whether there is code behind a row, so the function
  // pointer of 520 is checked separately.
  EXPECT_NE(tools::tools_menu_row(520)->run, nullptr) << "Empty is built";
}

class ToolsMenu : public modes_test::MainModeDesk {
 protected:
  // The base desk is set up first, and then the tools state is put back to its start for each
  // test.
  void SetUp() override {
    MainModeDesk::SetUp();
    tools::tools_reset_for_tests();
  }
};

// An unknown code (and one whose command is not built) takes the menus
// down and goes back to the view, here the main menu; 512 to 515 do
// nothing at all; AutoRefresh sets the change check and goes back.
TEST_F(ToolsMenu, CodesGoBackToTheViewOrDoNothingAsTheTableSays) {
  desk_turns();
  // Puts up a menu so that there is a level to leave alone or to take down; depth is counted with
  // it in place.
  ASSERT_GE(ui::show_menu(tools::kMenuEmptyConfirm), 0);
  const int depth = ui::ui_level_depth();
  EXPECT_EQ(modes::main_menu_hooks().tools_menu(512), 0);
  EXPECT_EQ(ui::ui_level_depth(), depth) << "512 leaves the levels as they are";
  // 470 has no row in the table, while 442 and 511 have one. All three must end in the same way,
  // and without a message.
  for (int code : {470, 442, 511}) {
    SCOPED_TRACE(code);
    // Shown again in each pass because the pass before took the menus down. In the first pass the
    // earlier menu is still up beneath it, so falling below depth means that both went.
    ASSERT_GE(ui::show_menu(tools::kMenuEmptyConfirm), 0);
    EXPECT_EQ(modes::main_menu_hooks().tools_menu(code), 0);
    EXPECT_LT(ui::ui_level_depth(), depth) << "the menus came down";
    EXPECT_TRUE(h_.messages().empty());
  }
  // Set to the opposite of what 507 should leave, so that the change can be seen; 508 then turns
  // it back.
  storage::storage_state().tables.query_change_check = false;
  EXPECT_EQ(modes::main_menu_hooks().tools_menu(507), 0);
  EXPECT_TRUE(storage::storage_state().tables.query_change_check);
  EXPECT_EQ(modes::main_menu_hooks().tools_menu(508), 0);
  EXPECT_FALSE(storage::storage_state().tables.query_change_check);
}

TEST(ObjectNames, CheckDirectoryPathTakesDrivesDotsAndRefusesFilesAndMissingOnes) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "DIR" / "SUB");
  { std::ofstream(dir.path() / "DIR" / "FILE.TXT") << "x"; }
  // Maps C: to the temporary directory, so C:\DIR is a real directory under it and nothing outside
  // is needed.
  platform::set_drive_root('C', dir.str());
  // The working directory belongs to the whole process. It is kept here and put back at the end,
  // before the temporary directory goes away.
  const fs::path cwd = fs::current_path();
  // Two levels down, so that ".." has a known answer, DIR.
  fs::current_path(dir.path() / "DIR" / "SUB");
  struct Case {
    const char* path;
    int want;
    std::string result;  // "" : as given
  };
  // A bare "C:" stays as typed, and other accepted paths come back full, with a trailing separator
  // dropped after a directory's name. A file gives -2, while a missing directory and an empty path
  // both give -1.
  const Case cases[] = {
      {"C:", 0, "C:"},
      {"C:\\", 0, platform::full_path("C:\\")},
      {"C:\\DIR\\", 0, platform::full_path("C:\\DIR")},
      {"..", 0, platform::full_path((dir.path() / "DIR").string())},
      {"C:\\DIR\\FILE.TXT", -2, ""},
      {"C:\\DIR\\NONE", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A copy, as the function rewrites the path in place. The rewritten text is compared only when
    // the path was accepted.
    std::string p = c.path;
    EXPECT_EQ(tools::check_directory_path(&p), c.want);
    if (c.want == 0) {
      EXPECT_EQ(p, c.result);
    }
  }
  fs::current_path(cwd);
  // The drive map is global as well, so C: goes back to the root for later tests.
  platform::set_drive_root('C', "/");
}

TEST(ObjectNames, DeviceNamesAndTheHelpersOfNames) {
  // Only the name itself counts, in either case and without directory or extension, so
  // "C:\X\Nul.db" is a device.
  for (const char* d : {"lpt1", "LPT2", "com1", "aux", "nul", "C:\\X\\Nul.db"}) EXPECT_EQ(tools::is_device_name(d), 1) << d;
  // The whole name has to match, so "lpt1x" is ordinary, and so are "prn", "con" and the ports
  // numbered 3.
  for (const char* d : {"prn", "con", "lpt3", "com3", "lpt1x"}) EXPECT_EQ(tools::is_device_name(d), 0) << d;
  // The directory part keeps its last separator, or the drive's colon when there is none, so
  // putting the file name after it gives the path again.
  EXPECT_EQ(tools::path_directory_part("C:\\A\\B.DB"), "C:\\A\\");
  EXPECT_EQ(tools::path_directory_part("C:B.DB"), "C:");
  EXPECT_EQ(tools::path_directory_part("B.DB"), "");
  EXPECT_EQ(tools::strip_directory("C:\\A\\B.DB"), "B.DB");
  EXPECT_EQ(tools::name_part_of_path("C:\\A\\B.DB"), "B");
  EXPECT_EQ(tools::display_name_copy("CUSTOMER", 20), "Customer");
  // A trailing separator on only one side makes no difference to the comparison.
  EXPECT_EQ(tools::dir_equals("/a/b", "/a/b/"), 1);
  EXPECT_EQ(tools::dir_equals("/a/b/", "/a/c/"), 0);
}

// Runs each prompt as a step of an open operation. op_step starts at 0 and moves to 1 when an
// answer is accepted, so the tests read acceptance from it and not from the prompt's return value.
class NamePrompts : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    tools::tools_reset_for_tests();
    desk_turns();
    // The operation is begun before op() is used, and it is ended again in TearDown.
    tools::op_begin();
    tools::op().op_step = 0;
  }
  void TearDown() override {
    // Ended while the base desk still stands, the reverse of the order in SetUp.
    tools::op_end();
    MainModeDesk::TearDown();
  }
  // Looks through all messages since the test began and not just the last, so a number once told
  // stays told for the rest of the test.
  bool told(int n) {
    for (const auto& m : h_.messages())
      if (m.number == n) return true;
    return false;
  }
};

// The script SAVEVARS lives in the private directory; other names where they are typed.
TEST_F(NamePrompts, SavevarsGoesToThePrivateDirectory) {
  std::string name = "savevars";
  // The name is replaced in place by its full path, so it is set afresh before the second call.
  ASSERT_TRUE(tools::family_member_path(&name, tools::kObjectScript));
  // Both sides go to upper case, as only the location matters here and not the case in which the
  // name comes back.
  EXPECT_EQ(platform::upper_case(name), platform::upper_case((dir_.path() / "private" / "SAVEVARS").string()));
  name = "report1";
  ASSERT_TRUE(tools::family_member_path(&name, tools::kObjectScript));
  EXPECT_EQ(platform::upper_case(name), platform::upper_case((dir_.path() / "REPORT1").string()));
}

// A pick-list answer with the prompt's own extension loses it; another
// extension is refused and the prompt asked again.
TEST_F(NamePrompts, APickListAnswerLosesTheTablesExtensionAndRefusesAnother) {
  // The keys for the whole exchange are queued before the prompt runs. The refused text stays in
  // the entry, so five backspaces remove the five characters of "x.txt" before "x.db" is typed.
  type("x.txt");
  keys({kKeyEnter});
  for (int i = 0; i < 5; ++i) keys({kKeyBackspace});
  type("x.db");
  keys({kKeyEnter});
  std::string out;
  // One call covers both attempts: the refusal is dealt with inside the prompt and only the good
  // answer comes out.
  EXPECT_EQ(tools::ask_name_with_list(tools::kPromptTable, "Table.", "", &out), tools::kAnswerEntered);
  EXPECT_TRUE(told(tools::kMsgExtensionTyped));
  EXPECT_EQ(platform::upper_case(platform::path_file_part(out)), "X");
}

// A new table named for a device is refused; "prn" is an ordinary name here.
TEST_F(NamePrompts, ATableNamedForADeviceIsRefused) {
  type("lpt1");
  keys({kKeyEnter});
  std::string out;
  // The return value is "entered" for a refused name too; the refusal shows in the message and in
  // the step staying at 0.
  EXPECT_EQ(tools::op_ask_file_name(tools::kPromptEmptyTable, 588, &out, tools::kObjectTable),
            tools::kAnswerEntered);
  EXPECT_TRUE(told(tools::kMsgDeviceName));
  EXPECT_EQ(tools::op().op_step, 0) << "the step asks again";
  // Typed for a second call: unlike the extension above, a device name ends the call, and the step
  // has to be run again.
  type("prn");
  keys({kKeyEnter});
  EXPECT_EQ(tools::op_ask_file_name(tools::kPromptEmptyTable, 588, &out, tools::kObjectTable),
            tools::kAnswerEntered);
  EXPECT_EQ(tools::op().op_step, 1);
  EXPECT_EQ(platform::upper_case(platform::path_file_part(out)), "PRN");
}

// The directory prompt: a drive's root keeps its separator, a longer path
// loses a trailing one, ".." is the parent; a file is told with 187.
TEST_F(NamePrompts, TheDirectoryPromptTakesDirectoriesOnly) {
  fs::create_directories(dir_.path() / "SUB");
  { std::ofstream(dir_.path() / "PLAIN") << "x"; }
  platform::set_drive_root('C', dir_.str());
  struct Case {
    std::string typed;
    int step;           // op_step after the answer
    std::string want;   // the answer taken ("" when refused)
    int message;        // told (0 none)
  };
  // The first three answers are taken and move the step on. A plain file and a missing directory
  // are told with separate messages and leave the step where it is.
  const Case cases[] = {
      {"C:\\", 1, platform::full_path("C:\\"), 0},
      {"C:\\SUB\\", 1, platform::full_path(dir_.str() + "/SUB"), 0},
      {"..", 1, platform::full_path(dir_.path().parent_path().string()), 0},
      {"PLAIN", 0, "", tools::kMsgNotADirectory},
      {"NOWHERE", 0, "", tools::kMsgBadPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Both are reset for each case, because an accepted answer before would leave the step at 1
    // and a refusal could not be told from it.
    tools::op().op_step = 0;
    tools::op().op_failed = 0;
    // Clears whatever the entry starts with, up to 80 characters, so the typed text stands alone.
    for (int i = 0; i < 80; ++i) keys({kKeyBackspace});
    type(c.typed);
    keys({kKeyEnter});
    std::string out;
    EXPECT_EQ(tools::op_ask_directory("Directory.", "", &out), tools::kAnswerEntered);
    EXPECT_EQ(tools::op().op_step, c.step);
    // After a refusal the output is not looked at.
    if (c.step == 1) {
      EXPECT_EQ(out, c.want);
    }
    // For accepted cases this asks for message 0, which is expected never to have been told.
    EXPECT_EQ(told(c.message), c.message != 0);
  }
  // The loop uses EXPECT throughout, so a failed case does not skip putting the drive back.
  platform::set_drive_root('C', "/");
}

}  // namespace
