// tests/ui/pick_lists_test.cpp: pick lists through the headless desktop and
// the product's wiring: the table prompt over a real directory tree (mixed
// case, dots, spaces, hundreds of names, subdirectories, an unreadable
// directory, the private directory's temporary tables), the keys of a list
// in the boxed and the full-line style, incremental search, layout, the
// scroll column and its thumb, chunked item storage and the list choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/storage_state.h"
#include "system/system_state.h"
#include "system/window.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/engine_links.h"
#include "ui/dialog_manager.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

namespace fs = std::filesystem;
using test_support::DesktopHarness;

// Character keys go in by their character code; the cursor keys are PC scan codes with the sign
// turned, so Down (80) is -80 and cannot be taken for the character 'P', which is also 80.
constexpr int kTab = 9, kEnter = 13, kDown = -80, kUp = -72, kHome = -71, kEnd = -79;

// The stream is a temporary and closes at the end of the statement, so the file is on disk before
// any listing reads the directory.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

std::vector<int> g_menu_keys;
// Takes the command off the queue and notes it, so a test can check exactly which commands reached
// the menu handler. The list is a global because this is a free function without access to the
// fixture; SetUp empties it before each test.
int recording_menu_keys() {
  g_menu_keys.push_back(ui::take_and_skip_ui_command());
  return ui::kEngineFetch;
}

class PickLists : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept before the directories are set up, because from then on work() is the working directory
    // of the whole process and TearDown has to lead back.
    cwd_ = fs::current_path();
    g_menu_keys.clear();
    sys::window_startup_windows();
    ui::show_mode_menu(142);
    ui::set_ui_focus(ui::kFocusWorkspace);
    ui::ui_class_handlers().menu_key_handler = recording_menu_keys;
    fs::create_directories(tmp_.path() / "work");
    fs::create_directories(tmp_.path() / "private");
    storage::storage_setup(storage::StorageSetup{});
    // A failed assertion in SetUp skips the test body, so no test runs on half-made directories;
    // TearDown still runs.
    ASSERT_EQ(storage::set_up_directories((tmp_.path() / "work").string(), (tmp_.path() / "private").string()), 0);
  }
  // Runs before the members are destroyed, so the process has already left the temporary tree when
  // tmp_ goes away.
  void TearDown() override { fs::current_path(cwd_); }

  // Looked up anew on each call, so it follows the frames as dialogs open and close.
  ui::UiFrame& top() { return ui::ui_frame(ui::ui_frame_depth()); }
  // Holds for the table prompt, whose first control is the type-in and whose second is the list.
  // The dialogs of choose_from_list have no type-in before the list, so those tests use
  // first_control itself.
  int list() { return top().first_control + 1; }

  std::vector<std::string> items(int l) {
    std::vector<std::string> out;
    for (int i = 0; i < ui::picklist_count(l); ++i) out.push_back(ui::picklist_text(l, i));
    return out;
  }

  // The table prompt, its list read from dir (empty: the working directory).
  void open_table_prompt(const fs::path& dir) {
    // The closing slash marks the answer as a directory to list; without it the last part would be
    // read as a table name, as SplittingATypedPath shows for "/data/" and "Orders".
    const std::string answer = dir.empty() ? std::string() : dir.string() + "/";
    ASSERT_GE(ui::prompt_table_name(answer.c_str(), "Table:", " "), 0);
    (void)ui::run_ui_engine();
    // The engine run has to come first: it is what brings the dialog up, and list() only means
    // something once that frame is on top.
    ASSERT_EQ(top().kind, ui::kFrameDialog);
    ASSERT_EQ(ui::control_type(list()), ui::kControlPromptList);
  }

  fs::path work() { return tmp_.path() / "work"; }

  test_support::TempDir tmp_;
  fs::path cwd_;
  // Declared after tmp_, so it is destroyed before it, and the desktop is gone before the
  // directories it listed.
  DesktopHarness h;
};

// The names cover the filter and the order: "customer.DB" matches whatever its case, "a.b.c.db"
// loses only its last extension, and notes.txt and Orders.px stay out. Byte order puts capitals
// first, so "Zeta Tables" comes before "a.b.c".
TEST_F(PickLists, ATablePromptListsTheRealDirectorySortedWithItsSubdirectories) {
  for (const char* n : {"Orders.db", "customer.DB", "Zeta Tables.db", "a.b.c.db", "notes.txt", "Orders.px"})
    touch(work() / n);
  fs::create_directories(work() / "Sub Dir");
  open_table_prompt({});
  // Tables with the extension cut, in byte order, then the directories.
  const std::vector<std::string> want = {"Orders", "Zeta Tables", "a.b.c", "customer", "../", "Sub Dir/"};
  EXPECT_EQ(items(list()), want);
  EXPECT_TRUE(h.find_text("Zeta Tables").found());
  test_support::expect_snapshot(h.snapshot(), "ui/fixtures/dialog_table_prompt.txt");
}

TEST_F(PickLists, ChoosingATableByKeysAnswersItsFullPath) {
  for (const char* n : {"Alpha.db", "Beta.db", "Gamma.db"}) touch(work() / n);
  open_table_prompt(work());
  // Tab leaves the type-in for the list, which stands at item 0 (Alpha); Down moves to item 1
  // (Beta) and Enter answers with it.
  for (int k : {kTab, kDown, kEnter}) h.key_code(k);
  EXPECT_EQ(ui::run_ui_engine(), -1);
  EXPECT_EQ(ui::top_ui_level().chosen_index, 1);
  const std::string answer = ui::top_ui_level().answer;
  // Both sides are compared as resolved paths, so the test does not depend on how the answer
  // spells the directory.
  EXPECT_EQ(platform::resolve_path(answer), (work() / "Beta.db").string()) << answer;
  EXPECT_EQ(ui::dialog_state().current_choice_text, "Beta");
}

void type_text(DesktopHarness& h, const std::string& text) {
  // The cast keeps bytes above 127 positive. Where char is signed they would otherwise arrive as
  // negative codes, which stand for cursor keys.
  for (char ch : text) h.key_code(uint8_t(ch));
}

// Enter in the type-in has three outcomes, tried in turn on one open prompt: a directory refills
// the list, a pattern is refused, and a name ends the prompt. Focus and field text carry over
// between the steps, so each step puts them back itself.
TEST_F(PickLists, TheTypeInOfATablePromptTakesANameADirectoryOrRefusesAPattern) {
  touch(work() / "Orders.db");
  fs::create_directories(work() / "more");
  touch(work() / "more" / "Parts.db");
  open_table_prompt({});
  // A directory typed in is shown in the list, which takes the focus.
  type_text(h, (work() / "more").string());
  h.key_code(kEnter);
  (void)ui::run_ui_engine();
  EXPECT_EQ(items(list()), (std::vector<std::string>{"Parts", "../"}));
  EXPECT_EQ(top().current_control, list());
  EXPECT_EQ(ui::top_ui_level().answer[0], '\0');  // not answered yet
  // A pattern is refused with its message.
  ui::top_ui_level().message[0] = 0;
  // Showing the directory moved the focus to the list; the next keys are meant for the type-in
  // again.
  top().current_control = top().first_control;
  // The field still holds the directory typed before, and the pattern would be added to it.
  ui::dialog_state().field.set_text(top().first_control, "");
  type_text(h, "*.db");
  h.key_code(kEnter);
  (void)ui::run_ui_engine();
  ASSERT_FALSE(h.messages().empty());
  EXPECT_EQ(h.messages().back().number, 381);
  // Exactly one command reached the menu handler during the refusal, and none in the step before
  // it.
  EXPECT_EQ(g_menu_keys, std::vector<int>{49});
  // A name answers with its full path in the working directory.
  ui::dialog_state().field.set_text(top().first_control, "");
  // The list still shows work()/more at this point, yet the name is looked for in the working
  // directory. The lower-case spelling also has to find Orders.db.
  type_text(h, "orders");
  h.key_code(kEnter);
  EXPECT_EQ(ui::run_ui_engine(), -1);
  EXPECT_EQ(platform::resolve_path(ui::top_ui_level().answer), (work() / "Orders.db").string());
  // The message keeps the name as it was typed, while the answer carries the full path with the
  // file's own spelling.
  EXPECT_STREQ(ui::top_ui_level().message, "orders");
}

// Tab does for a directory what Enter does, but it also moves on when the text is no directory:
// the focus goes to the list either way, and only the list's contents differ.
TEST_F(PickLists, TabFromTheTypeInShowsATypedDirectoryInTheList) {
  fs::create_directories(work() / "Other Place");
  touch(work() / "Other Place" / "Far.db");
  touch(work() / "Near.db");
  open_table_prompt({});
  type_text(h, (work() / "Other Place").string());
  h.key_code(kTab);
  (void)ui::run_ui_engine();
  EXPECT_EQ(items(list()), (std::vector<std::string>{"Far", "../"}));
  EXPECT_EQ(top().current_control, list());
  // A name that is no directory leaves the list as it is.
  top().current_control = top().first_control;
  // Near.db does exist in the working directory, so this shows that a table's name is not enough
  // to make Tab read the list again.
  ui::dialog_state().field.set_text(top().first_control, "Near");
  h.key_code(kTab);
  (void)ui::run_ui_engine();
  EXPECT_EQ(items(list()), (std::vector<std::string>{"Far", "../"}));
  EXPECT_EQ(top().current_control, list());
}

TEST_F(PickLists, TheTableTheTopWindowShowsIsTheCurrentItem) {
  for (const char* n : {"Alpha.db", "Beta.db", "Gamma.db"}) touch(work() / n);
  ASSERT_GE(sys::open_image_window("Gamma", true), 0);
  open_table_prompt({});
  // Sorted, the list is Alpha, Beta, Gamma, so the open window's table is item 2.
  EXPECT_EQ(ui::dialog_control(list())[ui::kCwListCurrent], 2);
  // Closes the prompt and clears the engine's levels, so the second prompt starts as if none had
  // been open.
  ui::link_close_frames_above(1, false);
  ui::reset_ui_levels();
  // Listed from elsewhere, the list starts at its first item.
  fs::create_directories(work() / "sub");
  touch(work() / "sub" / "Gamma.db");
  touch(work() / "sub" / "Aaa.db");
  open_table_prompt(work() / "sub");
  // Here the list is Aaa, Gamma. A match by name alone would give 1; 0 shows that the directory
  // has to match as well.
  EXPECT_EQ(ui::dialog_control(list())[ui::kCwListCurrent], 0);
}

// Of the private directory's files only those with a temporary table's name join the list.
// ANSWER.DB and Answer.db count as one name whatever their case, and the private spelling is the
// one shown.
TEST_F(PickLists, TheWorkingDirectoryListMergesThePrivateTemporaryTables) {
  touch(work() / "Answer.db");  // a temporary table's name here is hidden by the private one
  touch(work() / "Orders.db");
  touch(tmp_.path() / "private" / "ANSWER.DB");
  touch(tmp_.path() / "private" / "Scratch.db");
  touch(tmp_.path() / "private" / "Mine.db");  // no temporary table: stays private
  ASSERT_GE(ui::prompt_table_name("", "Table:", " "), 0);
  (void)ui::run_ui_engine();
  EXPECT_EQ(items(list()), (std::vector<std::string>{"ANSWER", "Orders", "Scratch", "../"}));
  // Listed as itself, the private directory shows what it holds.
  ASSERT_EQ(ui::prompt_list_refill(list(), (tmp_.path() / "private").string(), "db", false), 0);
  // Mine is listed now: the choice by name applies only when the private tables are merged into
  // another directory's list.
  EXPECT_EQ(items(list()), (std::vector<std::string>{"ANSWER", "Mine", "Scratch", "../"}));
}

// Opening a directory refills the same control, so its index l stays valid throughout the test.
TEST_F(PickLists, SubdirectoriesOpenAndTheRootStaysTheRoot) {
  fs::create_directories(work() / "inner");
  touch(work() / "inner" / "Deep.db");
  open_table_prompt(work());
  const int l = list();
  ASSERT_EQ(items(l), (std::vector<std::string>{"../", "inner/"}));
  ASSERT_EQ(ui::picklist_open_directory(l, "inner/"), 0);
  EXPECT_EQ(items(l), (std::vector<std::string>{"Deep", "../"}));
  EXPECT_TRUE(h.find_text("Deep").found());
  // From "/" the way up leads back to "/".
  ASSERT_EQ(ui::prompt_list_refill(l, "/", "db", false), 0);
  ASSERT_EQ(ui::picklist_open_directory(l, "../"), 0);
  // The list keeps its directory as text in the pool of its frame, and the control word holds only
  // the place of that text.
  EXPECT_EQ(std::string(ui::control_pool_string(l, ui::dialog_control(l)[ui::kCwListDirectory])), "/");
  EXPECT_TRUE(h.internal_errors().empty());
}

// In both cases the directory is still there when the prompt reads work(), so its name is in the
// list, and it becomes unusable only before it is opened. The call still returns 0: the user gets
// a message, not an internal error.
TEST_F(PickLists, ADirectoryThatCannotBeReadGivesTheMessageAndAnEmptyList) {
  struct Case { const char* what; bool needs_non_root; };
  for (const Case& c : {Case{"removed", false}, Case{"unreadable", true}}) {
    SCOPED_TRACE(c.what);
    if (c.needs_non_root && geteuid() == 0) continue;  // root reads every directory
    fs::create_directories(work() / c.what);
    touch(work() / c.what / "Hidden.db");
    open_table_prompt(work());
    const int l = list();
    if (c.needs_non_root) fs::permissions(work() / c.what, fs::perms::none);
    else fs::remove_all(work() / c.what);
    // Messages pile up over the cases, so each case counts from its own start.
    const size_t before = h.messages().size();
    ASSERT_EQ(ui::picklist_open_directory(l, std::string(c.what) + "/"), 0);
    // Given back at once, because the temporary tree could not be cleared with a directory in it
    // that nobody may read.
    if (c.needs_non_root) fs::permissions(work() / c.what, fs::perms::owner_all);
    // Zero means that not even "../" is listed.
    EXPECT_EQ(ui::picklist_count(l), 0);
    ASSERT_EQ(h.messages().size(), before + 1);
    EXPECT_EQ(h.messages().back().number, ui::kMsgDirectoryEmpty);
    ui::link_close_frames_above(1, false);
    ui::reset_ui_levels();
  }
}

TEST_F(PickLists, HundredsOfNamesScrollAndPastTheCapTheFirstOnesStay) {
  // Counting from 1000 gives every name four digits, so byte order and number order agree, for the
  // 1600 names further down too.
  for (int i = 0; i < 300; ++i) touch(work() / ("t" + std::to_string(1000 + i) + ".db"));
  open_table_prompt(work());
  const int l = list();
  EXPECT_EQ(ui::picklist_count(l), 301);  // and "../"
  ui::set_ui_focus(ui::kFocusDialogOwned);
  // Focus and current control are set directly, so the page keys reach the list without a Tab
  // through the type-in.
  top().current_control = int16_t(l);
  for (int i = 0; i < 12; ++i) h.key_code(-81);  // PgDn, 20 names a page
  (void)ui::run_ui_engine();
  const ui::DialogControl& c = ui::dialog_control(l);
  // Twelve pages of 20 names make 240, still short of the last item, 300, so the end of the list
  // does not cut the movement.
  EXPECT_GE(c[ui::kCwListCurrent], 240);
  // Wherever the paging ends, the current item has to lie between the first and the last one
  // shown; the screen is then searched for its text.
  EXPECT_LE(c[ui::kCwListFirstShown], c[ui::kCwListCurrent]);
  EXPECT_GE(c[ui::kCwListLastShown], c[ui::kCwListCurrent]);
  EXPECT_TRUE(h.find_text(ui::picklist_text(l, c[ui::kCwListCurrent])).found());

  std::vector<std::string> names;
  for (int i = 300; i < 1600; ++i) touch(work() / ("t" + std::to_string(1000 + i) + ".db"));
  ASSERT_EQ(ui::list_directory(&names, work().string(), "*", "db", true, false, true, true, false), 0);
  EXPECT_EQ(names.size(), size_t(ui::kDirectoryNameLimit));
  // The names past the limit are dropped from the end of the sorted order, so the lowest one is
  // still there.
  EXPECT_EQ(names.front(), "t1000");
  ASSERT_FALSE(h.shown_texts().empty());
  // Passing the limit shows a notice, but the call still returns 0 and the names that were kept
  // can be used.
  EXPECT_EQ(h.shown_texts().back(), ui::kTooManyFiles);
}

// The two calls differ only in the sixth argument, which leaves out the system kinds: true keeps
// four of the ten files, false keeps all ten. The fifth is false here, and the names keep their
// extensions.
TEST_F(PickLists, SystemFileKindsAreHiddenUnderStarOnlyWhenAsked) {
  for (const char* n : {"x.db", "x.px", "x.f1", "x.f14", "x.f15", "x.r9", "x.val", "x.sc", "readme", "x.txt"})
    touch(work() / n);
  std::vector<std::string> names;
  ASSERT_EQ(ui::list_directory(&names, work().string(), "*", "*", false, true, true, true, false), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"readme", "x.f15", "x.sc", "x.txt"}));
  ASSERT_EQ(ui::list_directory(&names, work().string(), "*", "*", false, false, true, true, false), 0);
  EXPECT_EQ(names.size(), 10u);
  struct Kind { const char* ext; bool system; };
  // The cases mark the edges: a bare letter counts, as do f1, f14 and r14, but f0, f15 and r15 do
  // not. Case is ignored (SC2), and a longer word that only begins with such a letter (tv) is no
  // system kind.
  for (const Kind& k : {Kind{"exe", true}, Kind{"SC2", true}, Kind{"f", true}, Kind{"r14", true}, Kind{"r15", false},
                        Kind{"f0", false}, Kind{"tv", false}, Kind{"t", true}, Kind{"g", true}, Kind{"sc", false}}) {
    SCOPED_TRACE(k.ext);
    EXPECT_EQ(ui::system_file_kind(k.ext), k.system);
  }
}

TEST_F(PickLists, SplittingATypedPath) {
  struct Case { const char* path; const char* list_ext; const char* dir; const char* name; const char* ext; };
  // The list's extension is used only when the path has no name part; a typed extension wins over
  // it. "Orders" has neither, so it gets "./" and "*", and "long" is cut to the three characters
  // "lon".
  const Case cases[] = {
      {"/data/Orders.db", "x", "/data/", "Orders", "db"},
      {"/data/", "db", "/data/", "*", "db"},
      {"Orders", "", "./", "Orders", "*"},
      {"sub/a.long", "db", "sub/", "a", "lon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string dir, name, ext;
    ui::split_list_path(c.path, c.list_ext, &dir, &name, &ext);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
  }
}

// A list dialog of a level: the list choice of n texts.
std::vector<std::string> g_texts;
// Points into the strings of g_texts, so it is valid only until choose_from runs again; both are
// globals so that they outlive the call that opens the dialog.
std::vector<const char*> g_ptrs;
void choose_from(int n) {
  g_texts.clear();
  g_ptrs.clear();
  for (int i = 0; i < n; ++i) g_texts.push_back("Item " + std::to_string(i));
  // A second loop on purpose: while texts are being added the vector may move its strings, and
  // pointers taken earlier would then point to freed memory.
  for (const std::string& t : g_texts) g_ptrs.push_back(t.c_str());
}

// Few items give a height that depends on the style (3 items: 9 rows in style 0, 5 in style 1),
// while long lists stop at 14 in both.
TEST_F(PickLists, TheListChoiceGeometryFollowsTheStyle) {
  struct Case { int style; int count; int height; };
  const Case cases[] = {{0, 3, 9}, {0, 12, 14}, {0, 20, 14}, {1, 3, 5}, {1, 20, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.count));
    // Set before the dialog is opened, so that its layout is made in this style.
    ui::desktop_loop().menu_style = int16_t(c.style);
    choose_from(c.count);
    ASSERT_GE(ui::choose_from_list(c.count, g_ptrs.data()), 0);
    (void)ui::run_ui_engine();
    ASSERT_EQ(top().kind, ui::kFrameDialog);
    EXPECT_EQ(top().height, c.height);
    EXPECT_EQ(top().window_kind, '#');
    ui::link_close_frames_above(1, false);
    ui::reset_ui_levels();
  }
}

ui::ScriptPickMenu g_menu;
std::vector<std::string> g_results;
// Stands in for the program that asks for the menu: the test fills g_menu, and the engine fetches
// a copy of it through this call.
bool give_menu(ui::ScriptPickMenu* out) {
  *out = g_menu;
  return true;
}
void record_result(int, std::string_view text, int) { g_results.emplace_back(text); }

// Each code takes its items from another source: 118 from the given texts, 119 from the tables of
// the working directory with the extension cut, and 117 from the files matching the pattern with
// the extension kept. None of them adds "../".
TEST_F(PickLists, AScriptPickMenuShowsItsListOrEndsWithNoneWithoutAWindow) {
  ui::dialog_state().script.pick_menu_request = give_menu;
  ui::dialog_state().script.script_menu_result = record_result;
  touch(work() / "Orders.db");
  touch(work() / "Parts.db");
  touch(work() / "notes.txt");
  struct Case { int code; std::vector<std::string> texts; std::string pattern; uint8_t kind; std::vector<std::string> want; };
  const Case cases[] = {
      {118, {"Red", "Green"}, "*", '#', {"Red", "Green"}},
      {119, {}, "*", '"', {"Orders", "Parts"}},
      {117, {}, "*.txt", '!', {"notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_menu = ui::ScriptPickMenu{};
    g_menu.texts = c.texts;
    g_menu.pattern = c.pattern;
    ui::push_ui_commands({c.code});
    (void)ui::run_ui_command();
    ASSERT_EQ(top().kind, ui::kFrameDialog);
    EXPECT_EQ(top().window_kind, c.kind);
    // The menu was started by a queued command and not by a prompt call, and its frame belongs to
    // no engine level; that is why this loop has no reset_ui_levels.
    EXPECT_EQ(top().level_owned, 0);
    EXPECT_EQ(items(top().first_control), c.want);
    EXPECT_EQ(ui::ui_focus(), ui::kFocusDialog);
    ui::link_close_frames_above(1, false);
  }
  // Closing the frames from outside reports no result, so the "None" checked below can only come
  // from the empty menu.
  EXPECT_TRUE(g_results.empty());
  g_menu = ui::ScriptPickMenu{};
  const int windows_before = ui::ui_frame_depth();
  // With no texts to show, 118 answers "None" at once, and the unchanged frame depth shows that no
  // window was opened.
  ui::push_ui_commands({118});
  (void)ui::run_ui_command();
  EXPECT_EQ(g_results, std::vector<std::string>{"None"});
  EXPECT_EQ(ui::ui_frame_depth(), windows_before);
}

// Style 0 stops at the ends and style 2 wraps around. Six Downs over five items in style 2 go 1,
// 2, 3, 4, 0, 1.
TEST_F(PickLists, KeysMoveTheCurrentItemByStyle) {
  struct Case { int style; int key_count; int key; int want; };
  // Five items; the current one starts at 0.
  const Case cases[] = {
      {0, 1, kUp, 0},     // boxed: Up at the first item stays
      {2, 1, kUp, 4},     // full line: wraps to the last
      {0, 2, kDown, 2},
      {2, 6, kDown, 1},   // wraps to the first
      {0, 1, kEnd, 4},    // the last item shown
      {0, 1, kHome, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " key " + std::to_string(c.key));
    ui::desktop_loop().menu_style = int16_t(c.style);
    choose_from(5);
    ASSERT_GE(ui::choose_from_list(5, g_ptrs.data()), 0);
    (void)ui::run_ui_engine();
    const int l = top().first_control;
    for (int i = 0; i < c.key_count; ++i) h.key_code(c.key);
    (void)ui::run_ui_engine();
    EXPECT_EQ(ui::dialog_control(l)[ui::kCwListCurrent], c.want);
    ui::link_close_frames_above(1, false);
    ui::reset_ui_levels();
  }
}

// The list is first scrolled by a page, so that the first item shown is not item 0; otherwise Home
// could not be told from a jump to the start of the list.
TEST_F(PickLists, HomeAndEndGoToTheFirstAndLastItemsShown) {
  choose_from(30);
  ASSERT_GE(ui::choose_from_list(30, g_ptrs.data()), 0);
  (void)ui::run_ui_engine();
  const int l = top().first_control;
  const ui::DialogControl& c = ui::dialog_control(l);
  const int rows = c[ui::kCwListRows];
  ASSERT_LT(rows, 30);
  h.key_code(-81);  // PgDn
  (void)ui::run_ui_engine();
  // Copied as numbers because c is a reference to the live control, whose words may change with
  // the next key.
  const int first = c[ui::kCwListFirstShown], last = c[ui::kCwListLastShown];
  EXPECT_GT(first, 0);
  h.key_code(kEnd);
  (void)ui::run_ui_engine();
  EXPECT_EQ(c[ui::kCwListCurrent], last);
  h.key_code(kHome);
  (void)ui::run_ui_engine();
  EXPECT_EQ(c[ui::kCwListCurrent], first);
}

// The search text grows with each key as long as some item begins with it, whatever its case, and
// the current item moves to the first such item.
TEST_F(PickLists, ASearchKeyMovesToTheFirstMatchAndOneThatMatchesNothingIsNotKept) {
  const char* texts[] = {"apple", "Banana", "blueberry", "cherry"};
  ASSERT_GE(ui::choose_from_list(4, texts), 0);
  (void)ui::run_ui_engine();
  const int l = top().first_control;
  const ui::DialogControl& c = ui::dialog_control(l);
  struct Step { int key; int want; const char* search; };
  // "b" finds Banana and "bl" blueberry. "blx" finds nothing, so the x is dropped; the u then
  // makes "blu", where a kept x would have left "blxu" and no match.
  const Step steps[] = {{'b', 1, "b"}, {'l', 2, "bl"}, {'x', 2, "bl"}, {'u', 2, "blu"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.search);
    h.key_code(s.key);
    (void)ui::run_ui_engine();
    EXPECT_EQ(c[ui::kCwListCurrent], s.want);
    EXPECT_EQ(ui::dialog_state().search_text, s.search);
  }
  // A key after another kind of key starts a new search.
  h.key_code(kUp);
  // Up ends the search. Without that the c would be added to "blu", match nothing and leave the
  // list away from cherry.
  h.key_code('c');
  (void)ui::run_ui_engine();
  EXPECT_EQ(c[ui::kCwListCurrent], 3);
  EXPECT_EQ(ui::dialog_state().search_text, "c");
  h.key_code(kEnter);
  EXPECT_EQ(ui::run_ui_engine(), -1);
  EXPECT_STREQ(ui::top_ui_level().message, "cherry");
}

TEST_F(PickLists, LayoutGivesFourItemsThreeRowsAndKeepsOneRowForThree) {
  ASSERT_GT(ui::frame_push(), 1);
  ui::frame_construct(-1, -1, 40, 12, '$', "", 0, 0);
  struct Case { int count; int want_rows; };
  for (const Case& c : {Case{4, 3}, Case{3, 1}}) {
    SCOPED_TRACE(c.count);
    std::vector<std::string> texts(size_t(c.count), "x");
    ASSERT_EQ(ui::picklist_ok_cancel_dialog(ui::ui_frame_depth(), 2, 2, 1, '#', ui::kControlPromptList, "", 0, texts,
                                            {}, "", 1, false, false, 2, 0),
              0);
    const int l = top().first_control;
    // Forced to one row, so that the layout has to decide from the number of items: four raise it
    // to 3, three leave it at 1.
    ui::dialog_control(l)[ui::kCwListRows] = 1;
    ui::picklist_layout(l);
    EXPECT_EQ(ui::dialog_control(l)[ui::kCwListRows], c.want_rows);
    // Frees the frame's controls, so that the next case's list is again the first control of the
    // same frame.
    ui::frame_release_controls(ui::ui_frame_depth());
  }
}

// The scroll column has an end cell at row 0 and at row rows - 1, and the thumb moves on the rows
// between them. Its top row means item 0 and its bottom row, rows - 2, the last item, here 39 of
// 40.
TEST_F(PickLists, TheThumbOfAShortListAlwaysMeansTheFirstItem) {
  choose_from(40);
  ASSERT_GE(ui::choose_from_list(40, g_ptrs.data()), 0);
  (void)ui::run_ui_engine();
  const int l = top().first_control;
  ui::DialogControl& c = ui::dialog_control(l);
  const int rows = c[ui::kCwListRows];
  ASSERT_GE(rows, 4);
  EXPECT_EQ(ui::picklist_thumb_item(l, 0), 0);
  EXPECT_EQ(ui::picklist_thumb_item(l, 1), 0);
  EXPECT_EQ(ui::picklist_thumb_item(l, rows - 2), 39);
  int item = -1;
  // Items take the columns below kCwListWidth, so the column equal to the width is the scroll
  // column. The result tells which part was hit, and item is checked only for a hit on an item.
  EXPECT_EQ(ui::picklist_hit_test(l, c[ui::kCwListWidth], 0, &item), 25);
  EXPECT_EQ(ui::picklist_hit_test(l, c[ui::kCwListWidth], rows - 1, &item), 26);
  EXPECT_EQ(ui::picklist_hit_test(l, c[ui::kCwListWidth], 1, &item), 27);  // current 0: the thumb on row 1
  EXPECT_EQ(ui::picklist_hit_test(l, 0, 2, &item), 22);
  EXPECT_EQ(item, 2);
  c[ui::kCwListRows] = 3;
  // With three rows only row 1 is left for the thumb. Top and bottom position fall together, and
  // the answer is the first item, not the last.
  EXPECT_EQ(ui::picklist_thumb_item(l, 2), 0);
}

TEST_F(PickLists, ItemsPastOneChunkSpillIntoTheNextAndReadBackWhole) {
  std::vector<std::string> texts;
  // A hundred equal letters and the index make each text unlike the others, so one read from the
  // wrong place shows. Together they come to over 82,000 bytes.
  for (int i = 0; i < 800; ++i) texts.push_back(std::string(100, char('a' + i % 26)) + std::to_string(i));
  const int64_t chain = ui::picklist_build_chunks(texts, 0);
  ASSERT_GT(chain, 0);
  EXPECT_GE(ui::picklist_chunk_count(uint32_t(chain)), 2);
  for (int i : {0, 599, 600, 640, 799}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ui::picklist_item_text(uint32_t(chain), i), texts[size_t(i)]);
  }
  ui::free_picklist_chunks(uint32_t(chain));
  // Once freed, the old handle counts as an empty chain.
  EXPECT_EQ(ui::picklist_chunk_count(uint32_t(chain)), 0);
  // Short texts cut to a maximum length.
  const int64_t cut = ui::picklist_build_chunks({"abcdef", ""}, 3);
  EXPECT_EQ(ui::picklist_item_text(uint32_t(cut), 0), "abc");
  EXPECT_EQ(ui::picklist_item_text(uint32_t(cut), 1), "");
}

TEST_F(PickLists, PackingStopsAtTheLimitAndSaysSoOnce) {
  std::vector<std::string> names(3000, "abcdefgh.xyz");
  std::vector<uint8_t> packed;
  // Returns how many names went in, so the caller can tell a cut list from a whole one.
  const int n = ui::pack_string_list(names, ui::kPackLimit, &packed);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 3000);
  EXPECT_LE(packed.size(), ui::kPackLimit);
  // Thousands of names are offered, but the overflow is announced once and not for each name left
  // out.
  EXPECT_EQ(h.shown_texts().size(), 1u);
  // A limit of 0 means no limit, and the buffer is filled afresh instead of being added to.
  EXPECT_EQ(ui::pack_string_list({"a", "bc"}, 0, &packed), 2);
  // The byte at 4 tells where the second text begins, counted from the start of the buffer. The
  // comparison reads up to a zero byte, so it also checks that the text is ended by one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.data() + packed[4])), "bc");
}

}  // namespace
