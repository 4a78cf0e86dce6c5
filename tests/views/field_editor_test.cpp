// tests/views/field_editor_test.cpp: the in-place field editor on the
// headless desktop (the built DUVUVAV.CNF, the window kernel, the UI
// engine's key fetch and the app/ wiring): editing keys and what the field
// shows before and after, auto-advance and refuse-when-full, pictures,
// field view, the keys that end an edit by context, masking, the first
// change's rights check, query example elements, word wrap, and memo values
// stored and read back through the storage engine.
#include "views/field_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/memo_file.h"
#include "storage/memo_fields.h"
#include "storage/record.h"
#include "storage/table_create.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/event_record.h"
#include "system/memory.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_types.h"
#include "system/window_write.h"
#include "system/keyboard.h"
#include "tests/support/desktop_harness.h"
#include "tests/views/check_tables.h"
#include "tests/support/temp_dir.h"
#include "ui/ui_engine.h"
#include "views/picture.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace {

using test_support::DesktopHarness;

// Plain keys are positive character codes. Extended keys are the negated PC scan code: Right is
// scan code 77, so it arrives as -77, and F2 is -60.
constexpr int kEnter = 13, kEsc = 27, kBackspace = 8, kCtrlBackspace = 127, kCtrlD = 4, kCtrlF = 6, kTab = 9;
constexpr int kRight = -77, kLeft = -75, kHome = -71, kEnd = -79, kIns = -82, kDel = -83, kUp = -72, kDown = -80;
constexpr int kCtrlLeft = -115, kCtrlRight = -116, kF2 = -60, kF5 = -63, kF8 = -66;
// In Main mode a table field can be looked at but not changed, so tests that type into one set
// kModeEdit first.
constexpr int kModeMain = 128, kModeEdit = 129;

// The window the fields stand in: framed, its interior from (11, 6).
constexpr int kWinCol = 10, kWinRow = 5, kInCol = kWinCol + 1, kInRow = kWinRow + 1;
// Yellow on blue: background 1 in the high nibble, foreground E in the low one. As the two differ,
// a reversed cell can be told from a normal one.
constexpr uint8_t kAttr = 0x1E;

// A headless desktop with one framed window for the fields. The table-driven tests build a new one
// for each row, so keys left unread and messages shown by one row do not reach the next.
struct Fixture {
  DesktopHarness h;
  int16_t slot = -1;

  Fixture() {
    // The start-up windows are made before the test's own window, which takes a free slot (-1). At
    // 50 by 12 with its frame, that window has an interior of 48 by 10 cells.
    sys::window_startup_windows();
    slot = sys::create_window_in_slot(-1, kWinCol, kWinRow, 50, 12, 0, 0, sys::kKindTable, 0, "F", "", true, false,
                                      true, true, true);
    EXPECT_GE(slot, 0);
    sys::select_output_window(slot);
    views::field_editor_clear();
    // One image on the desktop: an image field with none leaves at any key.
    views::views_state().images.assign(1, views::ImageRecord{});
    views::views_state().image_count = 1;
  }
  // A field at (col, row) of the window's interior.
  static views::FieldEditorState& field(int context, std::string_view text, int width, int max_length,
                                        int col = 2, int row = 1) {
    // Clears the one global editor record first, so that no commit routine, picture or advance
    // flag of an earlier field stays on. Tests set such extras through the returned reference,
    // after this call.
    views::field_editor_clear();
    views::FieldEditorState& e = views::field_editor();
    e.context = uint8_t(context);
    e.width = int8_t(width);
    e.lines = 1;
    e.max_length = int16_t(max_length);
    e.attribute = kAttr;
    e.area_col = int16_t(col);
    e.area_row = int16_t(row);
    // Leaves the cursor behind the last character, so typing appends: "abc" with 'd' gives "abcd".
    // Tests that need another place set cursor afterwards.
    views::field_editor_set_text(text);
    return e;
  }
  // Runs the editor: the first key opens the edit, the others are typed.
  int edit(const std::vector<int>& keys, int flags = 1) {
    // The later keys are queued before the run, because run_field_editor does not return until the
    // edit ends. For {kHome, 'X', kEnter}, Home is passed directly, the other two are read from
    // the queue, and the result is the ending key, 13.
    for (size_t i = 1; i < keys.size(); ++i) h.key_code(keys[i]);
    return views::run_field_editor(keys.empty() ? -1 : keys[0], flags);
  }
  // The cells of the field's line `row` from its column `col` as the screen
  // shows them (CP437 bytes); the fields stand at (2, 1) of the window.
  std::string shown(int col, int row, int width) const {
    // The editor's column 0 is the window's interior column 2, so col -1 reads the cell to the
    // left of the field, where a scroll mark stands. This is right only for fields at the default
    // place.
    return h.row_bytes(kInRow + 1 + row).substr(size_t(kInCol + 2 + col), size_t(width));
  }
  bool has_message(int n) const {
    // Looks through every message since the fixture was built, not just the last one.
    for (const test_support::CapturedMessage& m : h.messages())
      if (m.number == n) return true;
    return false;
  }
};

std::vector<int> typed(std::string_view s) {
  std::vector<int> keys;
  // The cast keeps bytes from 128 up positive. As plain char they could turn negative and be taken
  // for extended keys.
  for (char c : s) keys.push_back(uint8_t(c));
  return keys;
}
// Joins key lists, so that a row can write typed text followed by special keys.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FieldEditor, PromptEditingKeysChangeTheTextAndTheFieldShowsIt) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<int> keys;
    const char* want_text;
    const char* want_shown;  // the 12 cells of the field after the edit
  };
  // The word moves depend on where they start. In "one two", Ctrl-Left from the end stops at 4,
  // but from inside "two" it goes on to 0. Ctrl-Right from 0 stops at 3, right behind "one", so
  // '_' gives "one_ two".
  const std::vector<Case> cases = {
      {"typing appends at the end", "abc", typed("de") + std::vector<int>{kEnter}, "abcde", "abcde       "},
      {"Home then typing inserts in front", "abc", {kHome, 'X', kEnter}, "Xabc", "Xabc        "},
      {"Ins switches to overwrite", "abc", {kHome, kIns, 'Z', 'Y', kEnter}, "ZYc", "ZYc         "},
      {"Del removes the character at the cursor", "abc", {kHome, kRight, kDel, kEnter}, "ac", "ac          "},
      {"Backspace removes the one before", "abc", {kLeft, kBackspace, kEnter}, "ac", "ac          "},
      {"Ctrl-Backspace clears the field", "abc", {kCtrlBackspace, 'q', kEnter}, "q", "q           "},
      {"Ctrl-Left goes to the start of the word", "one two", {kCtrlLeft, '_', kEnter}, "one _two", "one _two    "},
      {"Ctrl-Left twice reaches the word before", "one two", {kCtrlLeft, kCtrlLeft, '_', kEnter}, "_one two",
       "_one two    "},
      {"Ctrl-Left inside a word reaches the word before", "one two", {kLeft, kLeft, kCtrlLeft, '_', kEnter},
       "_one two", "_one two    "},
      {"Ctrl-Left over trailing blanks", "one  ", {kCtrlLeft, '_', kEnter}, "_one  ", "_one        "},
      {"Ctrl-Right goes past the next word", "one two", {kHome, kCtrlRight, '_', kEnter}, "one_ two", "one_ two    "},
      {"End after Home types at the end", "ab", {kHome, kEnd, 'c', kEnter}, "abc", "abc         "},
      {"bytes from 128 are typed as they are", "", {0x82, 0xE1, kEnter}, "\x82\xE1", "\x82\xE1          "},
      {"a full prompt refuses more without a beep", "abcdefghijkl", {'z', kEnter}, "abcdefghijkl", "abcdefghijkl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Fixture::field(views::kEditDialogTypeIn, c.text, 12, 12);
    // None of these rows may beep, not even the last one, where a twelve-character text meets a
    // limit of 12 and the 'z' is dropped.
    const int beeps = f.h.beeps();
    EXPECT_EQ(f.edit(c.keys), kEnter);
    EXPECT_EQ(views::edit_text(), c.want_text);
    EXPECT_EQ(f.shown(0, 0, 12), c.want_shown);
    EXPECT_EQ(f.h.beeps(), beeps);
  }
}

TEST(FieldEditor, APromptShowsScrollMarksAndScrollsWithTheCursor) {
  Fixture f;
  views::FieldEditorState& e = Fixture::field(views::kEditPrompt, "abcdefghij", 5, 20);
  // With ten characters and a width of 5, starting at 5 shows "fghij".
  e.first_shown = 5;
  e.frame_attribute = 0x0F;
  // Before: the text's end is shown, the left mark says more lies before.
  views::FieldEditorState before = e;
  EXPECT_EQ(f.edit({kHome, kEnter}), kEnter);
  // Home scrolls back to the beginning, so the left mark's cell is blank, while mark 0x10 on the
  // right says that "fghij" lies beyond.
  EXPECT_EQ(f.shown(-1, 0, 7), std::string(" abcde\x10"));
  // The cells beside the field take the field's background and the frame's foreground: 0x1E with
  // 0x0F gives 0x1F.
  EXPECT_EQ(f.h.attr_at(kInCol + 1, kInRow + 1), (kAttr & 0xF0) | 0x0F);
  // The same field opened scrolled shows the left mark before any key.
  views::field_editor() = before;
  EXPECT_EQ(f.edit({kEnter}), kEnter);
  // The literal is split because a hex escape takes in as many hex digits as follow it: in one
  // piece, "\x11f" would read the f as part of the number.
  EXPECT_EQ(f.shown(-1, 0, 7), std::string("\x11" "fghij "));
  // Right at the right edge scrolls by one.
  Fixture::field(views::kEditPrompt, "abcdefghij", 5, 20).cursor = 0;
  // Four Rights take the cursor from cell 0 to cell 4, the last one. The fifth and sixth scroll by
  // one each, so the view starts at 2 and the cursor, at character 6, stays in cell 4.
  EXPECT_EQ(f.edit({kRight, kRight, kRight, kRight, kRight, kRight, kEnter}), kEnter);
  EXPECT_EQ(views::field_editor().first_shown, 2);
  EXPECT_EQ(f.shown(-1, 0, 7), std::string("\x11" "cdefg\x10"));
  EXPECT_EQ(f.h.cursor().col, kInCol + 2 + 4);
}

TEST(FieldEditor, AMaskedPromptShowsCharacter15ForEveryCharacterAndKeepsTheText) {
  Fixture f;
  Fixture::field(views::kEditMaskedPrompt, "", 10, 10);
  EXPECT_EQ(f.edit(typed("s3cr") + std::vector<int>{kEnter}), kEnter);
  // Only typed characters are masked. The unused cells stay blank, so the length of the text can
  // be seen.
  EXPECT_EQ(f.shown(0, 0, 6), std::string("\x0F\x0F\x0F\x0F  "));
  EXPECT_EQ(views::edit_text(), "s3cr");
}

// A key wait that notes what the field's first cell looked like each time
// the editor asked for a key, then reads the next key as the product does.
std::vector<uint8_t> g_attr_at_wait;
// Installed as the image_wait_loop hook, so it runs once for each key the editor fetches itself.
// The first key of an edit is passed in directly and leaves no entry.
int noting_wait() {
  g_attr_at_wait.push_back(DesktopHarness::current()->attr_at(kInCol + 2, kInRow + 1));
  return ui::field_editor_next_event();
}

TEST(FieldEditor, AFullFieldWithAutoAdvanceEndsAsRightOrRefusesWith207AndFlashes) {
  struct Case {
    const char* what;
    bool refuse_when_full;
    std::vector<int> keys;
    int want_key;
    const char* want_text;
    bool want_207;
  };
  // In the first row no ending key is queued: the third character fills the field and the edit
  // returns as if Right had been pressed. With refuse_when_full the edit stays open, and the
  // fourth character gets the message instead.
  const std::vector<Case> cases = {
      {"auto-advance", false, typed("abc"), kRight, "abc", false},
      {"refuse when full", true, typed("abc") + std::vector<int>{'d', kEnter}, kEnter, "abc", true},
      {"not yet full", false, typed("ab") + std::vector<int>{kEnter}, kEnter, "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    sys::system_state().startup.interface_mode = kModeEdit;
    views::field_editor_hooks().image_wait_loop = noting_wait;
    g_attr_at_wait.clear();
    views::FieldEditorState& e = Fixture::field(views::kEditTableField, "", 3, 3);
    e.auto_advance = 1;
    e.refuse_when_full = c.refuse_when_full ? 1 : 0;
    const int beeps = f.h.beeps();
    EXPECT_EQ(f.edit(c.keys), c.want_key);
    EXPECT_EQ(views::edit_text(), c.want_text);
    EXPECT_EQ(f.has_message(views::kMsgFieldFull), c.want_207);
    if (c.want_207) {
      // Waiting for the key after "c", the area showed reversed; the flash
      // went with that key, and the 'd' met a full field.
      ASSERT_GE(g_attr_at_wait.size(), 3u);
      // 'a' was passed in directly, so the waits are 0 for 'b', 1 for 'c' and 2 for 'd'. Entry 2
      // is the first one after the field became full.
      EXPECT_EQ(g_attr_at_wait[2], sys::reverse_attribute(kAttr));
      EXPECT_EQ(f.h.beeps(), beeps + 1);
      EXPECT_EQ(f.h.attr_at(kInCol + 2, kInRow + 1), kAttr);
    }
  }
}

TEST(FieldEditor, OverwritingAFullTextAdvancesOnlyFromItsLastCharacter) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  views::FieldEditorState& e = Fixture::field(views::kEditTableField, "abc", 3, 3);
  e.auto_advance = 1;
  e.insert_mode = views::kEditOverwrite;
  e.cursor = 1;
  // The text is 3 characters long all the time, so its length alone cannot trigger the advance.
  // 'X' replaces b and stays, 'Y' replaces the last character and ends the edit, and 'Z' is still
  // in the queue afterwards.
  EXPECT_EQ(f.edit({'X', 'Y', 'Z'}), kRight);
  EXPECT_EQ(views::edit_text(), "aXY");
  EXPECT_EQ(ui::field_editor_next_event(), 'Z');
}

TEST(FieldEditor, TypingGoesThroughThePicture) {
  struct Case {
    const char* what;
    int context;
    bool auto_complete;
    const char* picture;
    std::vector<int> keys;
    int want_key;
    const char* want_text;
    bool want_220;
  };
  // A literal comes along with the character before it: in "###-####" the third 5 already makes
  // "555-". In the "1x23" row the x is dropped with a message and the 3 still completes the
  // picture. A prompt does accept a misfit inside its text, but then Enter is refused and only Esc
  // gets out.
  const std::vector<Case> cases = {
      {"completing on the last character ends as Right", views::kEditTableField, true, "###", typed("123"), kRight,
       "123", false},
      {"a literal is filled in", views::kEditTableField, true, "###-####", typed("555") + std::vector<int>{kF8}, kF8,
       "555-", false},
      {"a refused character leaves the text", views::kEditTableField, true, "###", typed("1x23"), kRight, "123", true},
      {"a whole match leaves with Enter", views::kEditOther, false, "&&", typed("ab") + std::vector<int>{kEnter},
       kEnter, "AB", false},
      {"Enter before the picture is matched stays", views::kEditOther, false, "###-####",
       typed("555") + std::vector<int>{kEnter, kF8}, kF8, "555-", true},
      {"a prompt types inside the text past the picture", views::kEditDialogTypeIn, false, "###",
       typed("12") + std::vector<int>{kHome, 'x', kEnter, kEsc}, kEsc, "x12", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    sys::system_state().startup.interface_mode = kModeEdit;
    static uint8_t compiled[1000];
    size_t length = 0;
    ASSERT_EQ(views::picture_compile(c.picture, compiled, sizeof compiled, &length), 0);
    // The match is started on the compiled bytes before the edit runs, and the editor consults it
    // only for a field with has_picture set. That flag is set after field(), which clears the
    // editor record.
    views::picture_begin_match(compiled, 1, c.auto_complete);
    views::FieldEditorState& e = Fixture::field(c.context, "", 10, 10);
    e.has_picture = 1;
    EXPECT_EQ(f.edit(c.keys), c.want_key);
    EXPECT_EQ(views::edit_text(), c.want_text);
    EXPECT_EQ(f.has_message(views::kMsgNoPictureMatch), c.want_220);
  }
}

TEST(FieldEditor, KeysEndOrStayByContext) {
  struct Case {
    const char* what;
    int context;
    int mode;
    std::vector<int> keys;
    int want_key;
    int want_message;  // 0 none
    int want_beeps;
  };
  // A key that must not end the edit is followed by one that does, so the returned key tells which
  // of them was taken. The rows with a single key would have nothing more to read if that key
  // stayed.
  const std::vector<Case> cases = {
      {"Ins in an Edit-mode table field ends the edit", views::kEditTableField, kModeEdit, {kIns}, kIns, 0, 0},
      {"Ctrl-D on a non-empty field: 101", views::kEditTableField, kModeEdit, {kCtrlD, kEnter}, kEnter, 101, 0},
      {"Ctrl-D in Main mode beeps", views::kEditTableField, kModeMain, {kCtrlD, kEnter}, kEnter, 0, 1},
      {"Ctrl-D in a prompt: 423", views::kEditPrompt, kModeEdit, {kCtrlD, kEnter}, kEnter, 423, 0},
      {"typing in Main mode beeps", views::kEditTableField, kModeMain, {'a', kEnter}, kEnter, 0, 1},
      {"Esc ends a dialog type-in", views::kEditDialogTypeIn, kModeEdit, {kEsc}, kEsc, 0, 0},
      {"Esc is ignored in a table field", views::kEditTableField, kModeEdit, {kEsc, kTab}, kTab, 0, 0},
      {"Left leaves a table field", views::kEditTableField, kModeEdit, {kLeft}, kLeft, 0, 0},
      {"Up is ignored in a prompt", views::kEditPrompt, kModeEdit, {kUp, kDown, kEnter}, kEnter, 0, 0},
      {"F8 ends a table field", views::kEditTableField, kModeEdit, {kF8}, kF8, 0, 0},
      {"F8 beeps in a prompt", views::kEditPrompt, kModeEdit, {kF8, kEnter}, kEnter, 0, 1},
      {"F5 outside a query form is ignored", views::kEditTableField, kModeEdit, {kF5, kEnter}, kEnter, 0, 0},
      {"a typed-value prompt beeps at Tab", views::kEditScriptPrompt, kModeEdit, {kTab, kEnter}, kEnter, 0, 1},
      {"-20000 finishes at once", views::kEditTableField, kModeEdit, {views::kEditFinishAtOnce}, kEnter, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    Fixture::field(c.context, "abc", 10, 10);
    EXPECT_EQ(f.edit(c.keys), c.want_key);
    // None of these keys may change the text, whether it ends the edit, beeps or is ignored.
    EXPECT_EQ(views::edit_text(), "abc");
    EXPECT_EQ(f.h.beeps(), c.want_beeps);
    if (c.want_message) EXPECT_TRUE(f.has_message(c.want_message));
    else EXPECT_TRUE(f.h.messages().empty());
  }
}

// A commit routine that counts its calls, remembers its key and refuses or
// accepts as the case sets.
int g_commits = 0, g_commit_key = 0, g_commit_answer = 0;
// A commit routine answers 0 to accept the key and let the edit end, and nonzero to refuse it and
// keep the edit open.
int counting_commit(int key) {
  ++g_commits;
  g_commit_key = key;
  return g_commit_answer;
}

sys::EventRecord action(int code, uint16_t image, uint32_t record, uint16_t field) {
  return sys::event_action(uint8_t(code), image, record, field);
}

TEST(FieldEditor, ActionEventsInFieldViewClearOrCommitTheField) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  Fixture::field(views::kEditTableField, "abcd", 10, 10);
  views::field_editor_hooks().image_wait_loop = [] {
    // The actions come once field view is on, one at each wait.
    static int n = 0;
    // n is static because the hook has no captures. The test on it limits the pushes to two, code
    // 43 and then 41. Before Ctrl-F has turned field view on, nothing is pushed.
    if (vm::vm_state().format.field_view_active && n < 2) sys::push_event(action(n++ == 0 ? 43 : 41, 0, 0, 0));
    return ui::field_editor_next_event();
  };
  // The run ends through the actions and not through a key, so it returns -1. The text is empty by
  // then and field view is off again.
  EXPECT_EQ(f.edit({kCtrlF}), -1);
  EXPECT_EQ(views::edit_text(), "");
  EXPECT_FALSE(vm::vm_state().format.field_view_active);
}

TEST(FieldEditor, AnActionNamingTheEditedFieldLeavesWithoutTheCommitRoutine) {
  struct Case {
    const char* what;
    uint16_t field;
    int want_commits;
  };
  // The hook reports the edited field as image 0, record 7, field 3. An action for (0, 7, 3) ends
  // the edit without calling the routine, while one for (0, 7, 4) calls it once. Both end with -1,
  // although the routine answers 1.
  for (const Case& c : {Case{"the same field", 3, 0}, Case{"another field", 4, 1}}) {
    SCOPED_TRACE(c.what);
    Fixture f;
    sys::system_state().startup.interface_mode = kModeEdit;
    views::field_editor_hooks().edit_commit_callback = counting_commit;
    views::field_editor_hooks().current_field_place = [](views::FieldEditPlace* out) { *out = {0, 7, 3}; };
    g_commits = 0, g_commit_answer = 1;
    Fixture::field(views::kEditTableField, "abcd", 10, 10).commit = counting_commit;
    sys::push_event(action(50, 0, 7, c.field));
    // The pushed action is fetched first and passed in as the event that opens the edit, so it is
    // handled before any key.
    EXPECT_EQ(views::run_field_editor(ui::field_editor_next_event(), 1), -1);
    EXPECT_EQ(g_commits, c.want_commits);
  }
}

TEST(FieldEditor, ACommitRoutineThatRefusesKeepsTheEditAndFlashesTheArea) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  // The answer starts as a refusal. The change hook below sets it to 0 when 'd' alters the text,
  // so the same routine refuses Tab and later accepts Enter.
  g_commits = 0, g_commit_answer = 1;
  views::field_editor_hooks().image_wait_loop = noting_wait;
  g_attr_at_wait.clear();
  Fixture::field(views::kEditTableField, "abc", 10, 10).commit = counting_commit;
  // Tab is refused (the area flashes until the next key), 'd' is typed and
  // the routine takes the Enter that follows.
  views::field_editor_hooks().check_image_change = [](int) {
    g_commit_answer = 0;  // accepts once the field has changed
    return 1;
  };
  EXPECT_EQ(f.edit({kTab, 'd', kEnter}), kEnter);
  EXPECT_EQ(g_commits, 2);
  EXPECT_EQ(g_commit_key, kEnter);
  ASSERT_GE(g_attr_at_wait.size(), 1u);
  // Tab was passed in directly, so entry 0 is the wait right after the refusal, when the area
  // shows reversed.
  EXPECT_EQ(g_attr_at_wait[0], sys::reverse_attribute(kAttr));
  EXPECT_EQ(f.h.attr_at(kInCol + 2, kInRow + 1), kAttr);
  EXPECT_EQ(views::edit_text(), "abcd");
}

TEST(FieldEditor, OneKeyModeHandlesOneKeyThenCommitsWithEnter) {
  Fixture f;
  g_commits = 0, g_commit_answer = 0;
  Fixture::field(views::kEditDialogTypeIn, "ab", 10, 10).commit = counting_commit;
  f.h.key_code('z');  // not read: one key only
  // With the one-key flag the editor handles 'x' and then commits as though Enter had been
  // pressed, so the routine sees 13 and not 'x'. The run still returns -1, since no key ended it.
  EXPECT_EQ(views::run_field_editor('x', views::kEditOneKeyFlag | 1), -1);
  EXPECT_EQ(views::edit_text(), "abx");
  EXPECT_EQ(g_commits, 1);
  EXPECT_EQ(g_commit_key, kEnter);
  EXPECT_EQ(ui::field_editor_next_event(), 'z');
  // Besides returning, the one-key run leaves an internal event with code 35 in the request
  // record.
  EXPECT_EQ(vm::vm_state().request.kind, sys::kEventInternal);
  EXPECT_EQ(vm::vm_state().request.code, 35);
}

TEST(FieldEditor, ATypedValuePromptAppendsScrollsAndRefusesOtherKeys) {
  Fixture f;
  Fixture::field(views::kEditScriptPrompt, "", 4, 5);
  const int beeps = f.h.beeps();
  // The limit is 5. "abc", 'd' and 'e' fill it, 'f' is dropped, Backspace takes away the e, and
  // 'g' gives "abcdg". Left is refused because this prompt only works at the end of its text.
  EXPECT_EQ(f.edit(typed("abc") + std::vector<int>{kLeft, 'd', 'e', 'f', kBackspace, 'g', kEnter}), kEnter);
  EXPECT_EQ(views::edit_text(), "abcdg");
  EXPECT_EQ(f.h.beeps(), beeps + 1);  // Left; the 'f' of a full text is refused silently
  // The cursor stands behind the fifth character and has to fit within 4 cells, so the view starts
  // at 2: "cdg" and then the cursor's cell.
  EXPECT_EQ(views::field_editor().first_shown, 2);
  EXPECT_EQ(f.shown(0, 0, 3), "cdg");
}

// The press reaches the editor as the event that opens the edit (the
// engine's mouse routing hands presses over once its hit tests are built).
TEST(FieldEditor, APressInsideAPromptMovesTheCursorThere) {
  struct Case {
    const char* what;
    int cell;
    const char* want;
  };
  for (const Case& c : {Case{"on the b", 1, "aXbcd"}, Case{"past the end of the text", 8, "abcdX"},
                        Case{"outside the area", 12, "abcd"}}) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Fixture::field(views::kEditDialogTypeIn, "abcd", 10, 10).cursor = 4;
    sys::EventRecord press;
    press.kind = sys::kEventMouse;
    // Words 1 and 2 carry the screen column and row. The cells are therefore counted from the
    // window's interior plus the field's own place (2, 1).
    press.word[1] = uint16_t(kInCol + 2 + c.cell);
    press.word[2] = uint16_t(kInRow + 1);
    // The press becomes the current event, and the -1 passed to the editor makes it start from
    // that event and not from a key.
    sys::keyboard_state().current = press;
    f.h.key_code('X');
    f.h.key_code(kEnter);
    // The area is 10 cells wide, so cell 12 lies outside: the edit ends at once and the queued 'X'
    // is not typed. Cell 8 is inside but beyond the 4 characters, so the cursor goes behind the
    // last one.
    const int want_key = c.cell >= 10 ? -1 : kEnter;  // a press outside leaves the field
    EXPECT_EQ(views::run_field_editor(-1, 1), want_key);
    EXPECT_EQ(views::edit_text(), c.want);
  }
}

TEST(FieldEditor, AFormFieldIsDrawnInTheFormsWindow) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  const int16_t form = sys::create_window_in_slot(-1, 2, 18, 30, 5, 0, 0, sys::kKindForm, 0, "Form", "", true, false,
                                                  true, true, true);
  ASSERT_GE(form, 0);
  // The table's window is made the output again on purpose, so that the editor has to find the
  // form's window through form_window. The check on the output slot below shows that it also puts
  // the selection back.
  sys::select_output_window(f.slot);
  views::views_state().images[0].form_window = form;
  views::views_state().current_image_index = 0;
  Fixture::field(views::kEditFormField, "ab", 10, 10);
  EXPECT_EQ(f.edit({'c', kEnter}), kEnter);
  // The form window stands at (2, 18). Its frame adds 1 both ways and the field lies at (2, 1)
  // inside, so its first cell is column 5, row 20.
  EXPECT_EQ(f.h.row_bytes(18 + 1 + 1).substr(2 + 1 + 2, 4), "abc ");
  EXPECT_EQ(f.h.cursor().col, 2 + 1 + 2 + 3);
  EXPECT_EQ(f.h.cursor().row, 18 + 1 + 1);
  EXPECT_EQ(sys::system_state().draw.output.slot, f.slot);
  EXPECT_EQ(f.shown(0, 0, 3), "   ");  // nothing went to the table's window
}

TEST(FieldEditor, AQueryFormFieldWidensWithItsText) {
  Fixture f;
  views::FieldEditorState& e = Fixture::field(views::kEditQueryField, "", 3, 255);
  EXPECT_EQ(f.edit(typed("abcdef") + std::vector<int>{kEnter}), kEnter);
  // The width grows from 3 to 7, which is six characters and one cell for the cursor, so nothing
  // has to scroll.
  EXPECT_EQ(e.width, 7);
  EXPECT_EQ(e.first_shown, 0);
  EXPECT_EQ(f.shown(0, 0, 7), "abcdef ");
  // Never past the window's right edge (48 interior cells from column 2).
  Fixture::field(views::kEditQueryField, std::string(60, 'q'), 3, 255);
  EXPECT_EQ(f.edit({'r', kEnter}), kEnter);
  EXPECT_EQ(views::field_editor().width, 46);
}

TEST(FieldEditor, InsInADialogTypeInTogglesTheModeAndTheCursorShape) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  Fixture::field(views::kEditDialogTypeIn, "abc", 10, 10);
  EXPECT_EQ(f.edit({kIns, kEnter}), kEnter);
  EXPECT_EQ(views::field_editor().insert_mode, views::kEditOverwrite);
  EXPECT_EQ(sys::window_descriptor(f.slot)->cursor_shape, views::kCursorShapeOverwrite);
  // Run again without setting up a new field, so the mode left by the first edit is still there
  // and the second Ins turns it back.
  EXPECT_EQ(f.edit({kIns, kEnter}), kEnter);
  EXPECT_EQ(views::field_editor().insert_mode, views::kEditInsert);
  EXPECT_EQ(sys::window_descriptor(f.slot)->cursor_shape, views::kCursorShapeInsert);
}

TEST(FieldEditor, CtrlDOnAnEmptyFieldCopiesThePreviousRecordsValue) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  // The hook hands over the earlier record's text and returns 1 to say that there is one. It is
  // used only because the field is empty; on a filled one Ctrl-D gives message 101.
  views::field_editor_hooks().previous_record_value = [](std::string* text) {
    *text = "Smith";
    return 1;
  };
  Fixture::field(views::kEditTableField, "", 10, 10);
  EXPECT_EQ(f.edit({kCtrlD, kEnter}), kEnter);
  EXPECT_EQ(views::edit_text(), "Smith");
  EXPECT_EQ(f.shown(0, 0, 10), "Smith     ");
}

TEST(FieldEditor, ReadOnlyModeAnswersEveryChangeWith418) {
  Fixture f;
  Fixture::field(views::kEditDialogTypeIn, "abc", 10, 10).insert_mode = views::kEditReadOnly;
  EXPECT_EQ(f.edit({'x', kBackspace, kDel, kCtrlBackspace, kLeft, kEnter}), kEnter);
  EXPECT_EQ(views::edit_text(), "abc");
  int count = 0;
  for (const test_support::CapturedMessage& m : f.h.messages()) count += m.number == views::kMsgReadOnlyField;
  // 'x', Backspace, Del and Ctrl-Backspace each try to change the text and get the message. Left
  // only moves the cursor and gets none.
  EXPECT_EQ(count, 4);
}

// The rights check of the first change, counted; its answer set per case.
int g_checks = 0;
int g_allow = 1;
// Stands in for the rights check. The editor asks for kind 1 when it is about to change the text,
// and a zero answer forbids the change.
int counting_check(int kind) {
  EXPECT_EQ(kind, 1);
  ++g_checks;
  return g_allow;
}

TEST(FieldEditor, TheFirstChangeChecksTheImageRightsInEveryRecorderState) {
  struct Case {
    const char* what;
    int recorder;
    bool holds;
    int allow;
    int want_checks;
    const char* want_text;
  };
  // The edit has four changing keys: x, y, Backspace and y. Once permission is given, the editor
  // holds the field and does not ask again, so the count is 1. After a refusal it does not hold
  // the field, so the count is 4.
  const std::vector<Case> cases = {
      {"allowed: checked once for many changes", sys::kRecordNormal, false, 1, 1, "abcxy"},
      {"refused: nothing changes, each change asks again", sys::kRecordNormal, false, 0, 4, "abc"},
      {"while recording buffered", sys::kRecordBuffered, false, 0, 4, "abc"},
      {"the editor holds the field already", sys::kRecordNormal, true, 0, 0, "abcxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    sys::system_state().startup.interface_mode = kModeEdit;
    sys::recorder_state().state = c.recorder;
    views::field_editor_hooks().check_image_change = counting_check;
    g_checks = 0, g_allow = c.allow;
    Fixture::field(views::kEditTableField, "abc", 10, 10).editor_holds_field = c.holds;
    EXPECT_EQ(f.edit({'x', 'y', kBackspace, 'y', kEnter}), kEnter);
    EXPECT_EQ(g_checks, c.want_checks);
    EXPECT_EQ(views::edit_text(), c.want_text);
    // The recorder's state is global, so it is set back to normal before the next row.
    sys::recorder_state().state = sys::kRecordNormal;
  }
}

bool g_field_view_seen = false;

TEST(FieldEditor, FieldViewMovesInsideTheTextAndEndsWithF2OrEnter) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  Fixture::field(views::kEditTableField, "abcd", 10, 10);
  g_field_view_seen = false;
  views::field_editor_hooks().image_wait_loop = [] {
    // Adds up over the waits, so it stays true once field view was on at any of them. By the end
    // of the run field view is off again, and the final state could not show this.
    g_field_view_seen = g_field_view_seen || vm::vm_state().format.field_view_active;
    return ui::field_editor_next_event();
  };
  // Left twice and a character in the middle; Tab beeps in field view; the
  // first Enter leaves field view and stays, the second leaves the field.
  const int beeps = f.h.beeps();
  // In a table field Left would end the edit, but in field view it moves. Two Lefts from 4 reach
  // 2, so 'X' lands between b and c.
  EXPECT_EQ(f.edit({kCtrlF, kLeft, kLeft, 'X', kTab, kEnter, kEnter}), kEnter);
  EXPECT_EQ(views::edit_text(), "abXcd");
  EXPECT_TRUE(g_field_view_seen);
  EXPECT_FALSE(vm::vm_state().format.field_view_active);
  EXPECT_EQ(f.h.beeps(), beeps + 1);
  EXPECT_EQ(f.shown(0, 0, 6), "abXcd ");
  // The highlight follows the cursor: F2 ends field view, Del then ends the edit.
  Fixture::field(views::kEditTableField, "abcd", 10, 10);
  // In field view Del removes the a. After F2 the same key ends the edit and is returned, leaving
  // "bcd" as it is.
  EXPECT_EQ(f.edit({kCtrlF, kHome, kDel, kF2, kDel}), kDel);
  EXPECT_EQ(views::edit_text(), "bcd");
}

TEST(FieldEditor, FieldViewMovesByLinesInAWrappedArea) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  views::FieldEditorState& e = Fixture::field(views::kEditFormField, "abc defg hij", 6, 60);
  e.lines = 3;
  // Wrapped as "abc ", "defg ", "hij": Up from the end keeps the column.
  EXPECT_EQ(f.edit({kCtrlF, kUp, 'X', kUp, kUp, kEnter, kEnter}), kEnter);
  // The cursor starts behind "hij", at column 3 of the third line. Up goes to column 3 of "defg ",
  // which is character 4 + 3 = 7, so 'X' goes in between f and g.
  EXPECT_EQ(views::edit_text(), "abc defXg hij");
  EXPECT_EQ(f.shown(0, 0, 6), "abc   ");
  EXPECT_EQ(f.shown(0, 1, 6), "defXg ");
  EXPECT_EQ(f.shown(0, 2, 6), "hij   ");
  EXPECT_EQ(f.h.beeps(), 1);  // the second Up met the first line
}

TEST(FieldEditor, AWrappedAreaFallsBackToPlainRowsWhenTheTextNoLongerFits) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeEdit;
  views::FieldEditorState& e = Fixture::field(views::kEditFormField, "ab cd ef", 4, 12);
  e.lines = 3;
  EXPECT_EQ(f.edit({'g', kEnter}, 1), kEnter);
  EXPECT_EQ(e.wrapped, 1);  // "ab ", "cd ", "efg"
  EXPECT_EQ(f.shown(0, 2, 4), "efg ");
  // This edit continues with the text of the one before. "ab cd efghij" would wrap into "ab ", "cd
  // ", "efgh" and "ij", four lines for an area of three.
  EXPECT_EQ(f.edit(typed("hij") + std::vector<int>{kEnter}), kEnter);
  // Plain rows of four, scrolled by a line to keep the cursor in the area.
  EXPECT_EQ(e.wrapped, 0);
  // In plain rows the 12 characters fill all three lines, and the cursor behind them needs a
  // fourth. The view moves on by one row of 4, which leaves the last line empty.
  EXPECT_EQ(e.first_shown, 4);
  EXPECT_EQ(f.shown(0, 0, 4), "d ef");
  EXPECT_EQ(f.shown(0, 1, 4), "ghij");
  EXPECT_EQ(f.shown(0, 2, 4), "    ");
}

TEST(FieldEditor, AQueryFormFieldKeepsExampleElementsEncodedAndShowsThemReversed) {
  Fixture f;
  sys::system_state().startup.interface_mode = kModeMain;  // a query form is never view only
  Fixture::field(views::kEditQueryField, "", 20, 255);
  EXPECT_EQ(f.edit({kF5, 'a', 'B', '1', ' ', 'c', kEnter}), kEnter);
  // F5 begins an example element. Its characters are stored with other codes, a as 0x01, B as 0xC2
  // and 1 as 0xB1, and the blank ends it. The c behind it is an ordinary character again.
  EXPECT_EQ(views::edit_text(), std::string("\x01\xC2\xB1 c"));
  EXPECT_EQ(views::escape_drawing_chars(views::edit_text()), "_aB1 c");
  EXPECT_EQ(f.shown(0, 0, 6), "aB1 c ");
  EXPECT_EQ(f.h.attr_at(kInCol + 2, kInRow + 1), sys::reverse_attribute(kAttr));
  // Cell 4 is the c after the element and its blank, drawn in the normal attribute.
  EXPECT_EQ(f.h.attr_at(kInCol + 2 + 4, kInRow + 1), kAttr);
}

TEST(FieldEditor, ExampleCharactersAndTheirEscapedText) {
  struct Case {
    std::string text;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {std::string("\x01\x02") + "=" + "\xB0\xDA", "_ab=_0Z"},
      {std::string("x ") + "\x1A", "x _z"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(views::escape_drawing_chars(c.text), c.want) << c.want;
  // Lower-case letters lose 0x60 (a is 1, z is 26), while digits and upper-case letters gain 0x80
  // (0 is 0xB0, Z is 0xDA). Other printable characters must map to something that is not an
  // example character.
  for (int c = 32; c < 127; ++c) {
    const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const uint8_t d = views::letter_to_drawing_char(uint8_t(c));
    EXPECT_EQ(views::is_example_char(d), word) << c;
    if (word) {
      EXPECT_EQ(views::drawing_char_to_letter(d), c) << c;
    }
  }
  EXPECT_FALSE(views::is_example_char(0));
  // 27 and 219 lie just above the codes for z (26) and Z (218), so these lines check the upper
  // ends of both ranges.
  EXPECT_FALSE(views::is_example_char(27));
  EXPECT_FALSE(views::is_example_char(219));
}

TEST(FieldEditor, WordWrapBreaksAfterBlanksThenHyphensElseAtTheWidth) {
  struct Case {
    const char* text;
    int width;
    int want_taken;
    const char* want_line;
  };
  const std::vector<Case> cases = {
      {"abc defg", 6, 4, "abc   "},     // the blank stays on the first line
      {"ab-cdefgh", 6, 3, "ab-   "},    // after the hyphen
      {"a-b cdefgh", 6, 4, "a-b   "},   // a blank further left wins over the hyphen
      {"abcdefghij", 6, 6, "abcdef"},   // neither: cut at the width
      {"abcde fgh", 6, 6, "abcde "},    // the last cell a blank, a word next
      {"abc    def", 6, 6, "abc   "},   // blanks at the end and after: none left of them
      {"ab\ncdef", 6, 3, "ab    "},     // a newline ends the line and shows blank
      {"abc", 6, 3, "abc   "},          // the rest fits
      {"", 6, 0, "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string line;
    // The result counts the characters used up, including a newline that is not shown, so it is
    // the distance to the start of the next line. The line itself is filled with blanks to the
    // full width.
    EXPECT_EQ(views::word_wrap_line(c.text, int(std::strlen(c.text)), &line, c.width), c.want_taken);
    EXPECT_EQ(line, c.want_line);
  }
  EXPECT_TRUE(views::text_fits_wrapped("abc defg", 6, 2));
  EXPECT_FALSE(views::text_fits_wrapped("abc defg", 6, 1));
  // At width 3 this makes "ab ", "cd ", "ef " and "gh", four lines where three are allowed.
  EXPECT_FALSE(views::text_fits_wrapped("ab cd ef gh", 3, 3));
}

// Memo values through the storage engine set up as start-up sets it up from
// the built resource file.
class MemoValues : public check_tables::TablesOnDisk {
 protected:
  void SetUp() override {
    TablesOnDisk::SetUp();
    // A failed ASSERT in the base's SetUp returns only from that function, so without this check
    // the set-up would go on without its tables.
    if (HasFatalFailure()) return;
    storage::table_memo_install_hooks();
    create("NOTES.DB", storage::NewTable{{{1, 10, "Id"}, {12, 20, "Notes"}}, 0});
    t = open("NOTES.DB");
    // A zeroed record is appended so that record 1 exists with an empty memo, which the tests then
    // fill and replace.
    std::vector<uint8_t> blank(storage::table_record_size(t), 0);
    ASSERT_GE(storage::append_record(t, blank.data()), 0);
  }
  void TearDown() override { (void)storage::release_table(t); }
  std::string read(size_t size = 6000) {
    std::vector<char> buf(size);
    // The result 0 means the whole value fitted into the buffer. For longer texts the caller has
    // to pass a larger size, with room for the terminator.
    EXPECT_EQ(views::memo_field_text(t, 1, 1, buf.data(), buf.size(), false), 0);
    return buf.data();
  }
  uint32_t free_blocks() {
    storage::MemoSpace sp;
    EXPECT_TRUE(storage::memo_space(storage::table_memo_file(t), &sp).ok());
    return sp.free_run_blocks;
  }
  int16_t t = -1;
};

TEST_F(MemoValues, AMemoFieldIsStoredAndReadBack) {
  const std::string long_text(5000, 'L'), medium = "a value longer than ten bytes";
  struct Case {
    const char* what;
    std::string text;
  };
  // The order of the rows matters. They all write the same field, so each one also tests replacing
  // the value before it: the run of blocks gives way to the shared block, and that to an empty
  // value.
  const std::vector<Case> cases = {
      {"short: the record only", "short"},
      {"a long value in a run of blocks", long_text},
      {"a value in a shared block, replacing the run", medium},
      {"empty", ""},
      {"exactly the leading part", "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::store_memo_field_text(t, 1, 1, c.text), int(c.text.size()));
    EXPECT_EQ(read(), c.text);
    // The record's leading part holds the value's first ten bytes.
    ASSERT_EQ(storage::goto_record_number(t, 1), storage::kMoveDone);
    const uint8_t* r = storage::refresh_record_pointer(t);
    const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[1];
    // The leading part is 10 bytes with no terminator when it is full, as with "0123456789", so
    // the length is limited to 10.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + d.offset), strnlen(reinterpret_cast<const char*>(r + d.offset), 10)),
              c.text.substr(0, 10));
  }
  // Every value replaced went back to the .MB's free space: only free runs
  // and index blocks are left.
  storage::MemoSpace sp;
  ASSERT_TRUE(storage::memo_space(storage::table_memo_file(t), &sp).ok());
  // The last value stored has ten characters and fits in the record. No shared entry may be left,
  // and free and index blocks together must make up the whole file.
  EXPECT_EQ(sp.shared_entries, 0u);
  EXPECT_EQ(sp.free_run_blocks + sp.index_blocks, storage::table_memo_file(t)->last_block);
}

TEST_F(MemoValues, ReadingCutsToTheBufferAndCanSkipTheFirstByte) {
  ASSERT_EQ(views::store_memo_field_text(t, 1, 1, "0123456789abcdefghij"), 20);
  char small[8];
  // Eight bytes hold seven characters and the terminator. The result 2 says that the value was
  // cut, unlike the 0 for a complete one.
  EXPECT_EQ(views::memo_field_text(t, 1, 1, small, sizeof small, false), 2);
  EXPECT_STREQ(small, "0123456");
  char whole[40];
  // With the last argument true the copy starts at the second character, and the result is still 0
  // because nothing was cut at the end.
  EXPECT_EQ(views::memo_field_text(t, 1, 1, whole, sizeof whole, true), 0);
  EXPECT_STREQ(whole, "123456789abcdefghij");
}

TEST_F(MemoValues, AStoreThatCannotReachItsRecordLeavesTheMemoFileAsItWas) {
  ASSERT_EQ(views::store_memo_field_text(t, 1, 1, std::string(6000, 'x')), 6000);
  // The refused stores try 9000 bytes against the 6000 stored, so blocks taken before the record
  // was checked would show up as a different free count.
  const uint32_t free_before = free_blocks();
  struct Case {
    const char* what;
    int32_t record;
    int field;
  };
  for (const Case& c : {Case{"no record 2", 2, 1}, Case{"no record 0", 0, 1}, Case{"not a memo field", 1, 0},
                        Case{"no such field", 1, 5}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::store_memo_field_text(t, c.record, c.field, std::string(9000, 'y')), -1);
    EXPECT_EQ(free_blocks(), free_before);
    // The read gets 7000 bytes because the default 6000 would have no room for the terminator
    // behind 6000 characters.
    EXPECT_EQ(read(7000), std::string(6000, 'x'));
  }
}

// The .MB's writes fail: the record keeps naming its old value.
bool failing_write(void*, uint32_t, const uint8_t*) { return false; }

TEST_F(MemoValues, AFailedMemoWriteLeavesTheRecordNamingItsOldValue) {
  ASSERT_EQ(views::store_memo_field_text(t, 1, 1, "the first value, long"), 21);
  storage::MemoFile* f = storage::table_memo_file(t);
  const storage::MemoDevice saved = f->dev;
  // Only the write entry of the device is replaced, so reading the file during the store still
  // works.
  f->dev.write_block = failing_write;
  const int16_t cache = f->cache_file;
  // With a cache file in place, writes could stop there and the failure would not reach the store.
  // The old number is kept and put back afterwards.
  f->cache_file = -1;  // every block goes to the device
  storage::MemoSpace before, after;
  ASSERT_TRUE(storage::memo_space(f, &before).ok());
  const uint32_t last_before = f->last_block;
  EXPECT_EQ(views::store_memo_field_text(t, 1, 1, std::string(9000, 'z')), -1);
  // The working device and the cache are put back before the value is read, so the checks below
  // look at the file in its usual state.
  f->dev = saved;
  f->cache_file = cache;
  EXPECT_EQ(read(), "the first value, long");
  // Nothing was taken from the file that no record names.
  ASSERT_TRUE(storage::memo_space(f, &after).ok());
  // The file has not grown, and its shared entries and free blocks are the same as before, so the
  // failed store gave back whatever it had reserved.
  EXPECT_EQ(f->last_block, last_before);
  EXPECT_EQ(after.shared_entries, before.shared_entries);
  EXPECT_EQ(after.free_run_blocks, before.free_run_blocks);
}

}  // namespace
