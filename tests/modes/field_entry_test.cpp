// tests/modes/field_entry_test.cpp: committing the field editor's text into
// a field (type checks, stored form, the logged store), a field's validity
// checks with a fixed date, the WAIT actions that carry them to a script,
// and the keys that must pass through a blank field first.
#include "modes/field_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/validity_wiring.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/table_state.h"
#include "system/keyboard.h"
#include "tests/modes/field_entry_support.h"
#include "views/wait_levels.h"

namespace {

using namespace field_entry_test;

// Drives the commit of the field editor's text and reads back what it leaves behind: the stored
// record, the messages and shown texts the harness captured, the undo entries and the actions
// pushed on a WAIT level. The usual path is define() for a field's checks, then the fixture's
// commit(), which moves to the field, loads the editor and calls modes::edit_commit_field. Tests
// of the callback and of the starting keys set the editor or the key queue up themselves. Modes,
// hooks, editor and WAIT levels are process-wide state, so a test that changes the mode or a flag
// midway puts it back before its next step.
constexpr int kCode = 1, kQty = 2, kWhen = 3, kPrice = 4, kAmount = 5, kNote = 6;
// Keys that yield a character have positive codes, keys that yield none have negative ones; both
// kinds are passed as the same int.
constexpr int kRight = -77, kCtrlU = 21, kF2 = -60, kEnter = 13;

// Gives each test a fresh ORDERS.DB with two blank records, shown in mode 129, the editing mode
// whose commits go to the table. The second record is there to show that a commit leaves its
// neighbour alone.
class Commit : public EditedTable {
 protected:
  void SetUp() override {
    EditedTable::SetUp();
    // The order of this list gives the fields their numbers, so kCode to kNote above must follow
    // it, counting from 1.
    show("ORDERS.DB", {{{kA, 5, "Code"}, {kS, 2, "Qty"}, {kD, 4, "When"}, {kN, 8, "Price"}, {kC, 8, "Amount"},
                        {kA, 8, "Note"}}, 0},
         2, 129);
  }
  void TearDown() override {
    // Checks are recorded against the table, so they are dropped by table_ here, before the
    // harness members are destroyed.
    views::free_field_checks(table_);
    EditedTable::TearDown();
  }
  // A lookup table whose first field holds the codes.
  void make_lookup() { make_codes_table(path("CODES.DB"), 8); }
  // A procedure WAIT's level, trapping VALCHECK when asked.
  views::WaitLevel& wait_level(bool trap_valcheck) {
    // The level stays after the test unless it is taken off; reset_wait_stacks, which the tests
    // call between steps, only empties its actions, so the reference returned here remains usable.
    EXPECT_EQ(views::push_wait_level(), 0);
    views::wait_state().level_scope = views::kScopeRecord;
    views::WaitLevel& l = *views::current_wait_level();
    l.scope = views::kScopeRecord;
    if (trap_valcheck) views::trap_trigger(l, modes::kActValCheck);
    return l;
  }
  // Gives the actions in the order they were pushed, bottom first. action_top is the index of the
  // last one: 1 gives two actions, and -1, an empty stack, gives an empty vector.
  static std::vector<int> actions(const views::WaitLevel& l) {
    return std::vector<int>(l.actions, l.actions + l.action_top + 1);
  }
};

// One text typed into one field. Since an empty stored vector means a refusal, a blank that is
// accepted has to be spelled out as zeros of the field's width, two of them for Qty.
struct TypedCase {
  int field;
  const char* text;
  std::vector<uint8_t> stored;  // empty: refused
  const char* refusal;          // the text shown when refused
};

TEST_F(Commit, TypedTextsBecomeStoredValuesOrAreRefusedWithTheirMessage) {
  // A whole number that a short field cannot take gets the range text, as 32768 does, while a text
  // that is no number at all, such as 12a, gets the wrong-type text.
  const char* kRange = modes::kTextNumberOutOfRange;
  const char* kWrong = "Please provide a value of the correct type";
  const std::vector<TypedCase> cases = {
      {kCode, "AB1", alpha("AB1", 5), nullptr},
      {kCode, "AB1   ", alpha("AB1", 5), nullptr},        // trailing blanks cut
      {kCode, "ABCDEFGH", alpha("ABCDE", 5), nullptr},    // past the width: the width
      {kCode, "", std::vector<uint8_t>(5, 0), nullptr},
      {kQty, "123", short_value(123), nullptr},
      {kQty, "-32767", short_value(-32767), nullptr},
      {kQty, "32767", short_value(32767), nullptr},
      {kQty, "", std::vector<uint8_t>(2, 0), nullptr},
      {kQty, "32768", {}, kRange},
      {kQty, "-40000", {}, kRange},
      {kQty, "1234567", {}, kRange},                      // seven characters
      {kQty, "12a", {}, kWrong},
      {kWhen, "3/15/26", date_value(1926, 3, 15), nullptr},  // two digits: the 1900s
      {kWhen, "3/15/2026", date_value(2026, 3, 15), nullptr},
      {kWhen, "15-Mar-2026", date_value(2026, 3, 15), nullptr},
      {kWhen, "15.03.2026", date_value(2026, 3, 15), nullptr},
      {kWhen, "", std::vector<uint8_t>(4, 0), nullptr},
      {kWhen, "2/30/2026", {}, kWrong},
      {kWhen, "next week", {}, kWrong},
      {kPrice, "1,234.5", double_value(1234.5), nullptr},
      {kPrice, "-0.25", double_value(-0.25), nullptr},
      {kPrice, "(12.5)", double_value(-12.5), nullptr},
      {kPrice, "", std::vector<uint8_t>(8, 0), nullptr},
      {kPrice, "12..5", {}, kWrong},
      {kAmount, "1,234.56", double_value(1234.56), nullptr},
      {kAmount, "7", double_value(7), nullptr},
      {kAmount, "abc", {}, kWrong},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(c.field));
    // The field holds a value first, so that a refusal is seen to keep it.
    ASSERT_EQ(commit(c.field, c.field == kCode ? "ZZ9" : c.field == kWhen ? "1/2/2020" : "9"), modes::kFieldAccepted);
    // Taken after the first value is in, and of the whole record, so a refusal that touched a
    // neighbouring field would show too.
    const std::vector<uint8_t> before = record(1);
    // Shown texts pile up over all the cases, so only growth past this count proves that a text
    // belongs to this commit. A refusal must add one and an accepted text none.
    const size_t shown = h_.shown_texts().size();
    const int r = commit(c.field, c.text);
    if (c.stored.empty()) {
      EXPECT_EQ(r, modes::kFieldRefused);
      EXPECT_EQ(record(1), before);
      ASSERT_GT(h_.shown_texts().size(), shown);
      EXPECT_EQ(h_.shown_texts().back(), c.refusal);
    } else {
      EXPECT_EQ(r, modes::kFieldAccepted);
      EXPECT_EQ(stored(c.field), c.stored);
      EXPECT_EQ(h_.shown_texts().size(), shown);
    }
  }
}

// A format settles how a text with dots is read: 2026.03.15 is a date under code 3 but refused
// under code 2, where the day comes first. The slash form is still read month first under code 3.
TEST_F(Commit, DatesAreReadInTheColumnsDisplayFormat) {
  views::ImageRecord& im = views::views_state().images[size_t(image_)];
  const struct {
    uint8_t format_code;  // the column's: 0 mm/dd/yy, 1 dd-Mon-yy, 2 dd.mm.yy, 3 yy.mm.dd
    const char* text;
    std::vector<uint8_t> stored;
  } cases[] = {
      {0, "3/15/2026", date_value(2026, 3, 15)},  {1, "15-Mar-2026", date_value(2026, 3, 15)},
      {2, "15.03.2026", date_value(2026, 3, 15)}, {3, "2026.03.15", date_value(2026, 3, 15)},
      {3, "3/15/2026", date_value(2026, 3, 15)},  {2, "2026.03.15", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // columns is indexed by the field number itself, unlike the table entry's fields, which take
    // the number less one.
    im.columns[kWhen].format_code = c.format_code;
    const int r = commit(kWhen, c.text);
    if (c.stored.empty()) {
      EXPECT_EQ(r, modes::kFieldRefused);
    } else {
      EXPECT_EQ(r, modes::kFieldAccepted);
      EXPECT_EQ(stored(kWhen), c.stored);
    }
  }
  // The column's format reaches the date parser through this global. It has to be back at -1 after
  // a commit, refused ones included, or the next date read elsewhere would take this column's
  // order.
  EXPECT_EQ(vm::vm_state().dates.order_once, -1) << "the order is the one parse's only";
}

TEST_F(Commit, EditLogsTheRecordBeforeAndAfterTheChangeAndMainModeLogsNothing) {
  ASSERT_EQ(commit(kCode, "AB1"), modes::kFieldAccepted);
  // One commit makes two entries through the recording hook that show() installed: small c with
  // the record before the store, then capital C with the record after it.
  ASSERT_EQ(undo_entries().size(), 2u);
  EXPECT_EQ(undo_entries()[0].letter, 'c');
  // Code is the first field, so byte 0 of the record is its first character and zero there means
  // blank.
  EXPECT_EQ(undo_entries()[0].record[0], 0) << "the before-image is the blank record";
  EXPECT_EQ(undo_entries()[1].letter, 'C');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(undo_entries()[1].record.data()), 3), "AB1");
  EXPECT_EQ(stored(kCode, 2), std::vector<uint8_t>(5, 0)) << "only the image's record changes";

  undo_entries().clear();
  // 128 is Main mode. The edit session flag stays on, so it is the mode number alone that stops
  // the logging here.
  sys::system_state().startup.interface_mode = 128;
  ASSERT_EQ(commit(kCode, "CD2", 2), modes::kFieldAccepted);
  EXPECT_EQ(stored(kCode, 2), alpha("CD2", 5));
  EXPECT_TRUE(undo_entries().empty());
}

TEST_F(Commit, TheWiredUndoLogTakesTheChangeAndUndoPutsTheFieldBack) {
  // Replaces the recording hook set by show(), so undo_entries() plays no part here and the
  // entries are asked of the log itself.
  app::wire_validity();  // the product's hooks: the real undo log
  ASSERT_EQ(commit(kQty, "77"), modes::kFieldAccepted);
  ASSERT_EQ(modes::has_undo_entries(table_), 1);
  int32_t n = 0;
  uint8_t letter = 0;
  // The after-image is logged last, so the newest entry carries the capital C and the number of
  // the record changed.
  ASSERT_EQ(modes::last_undo_entry_info(table_, &n, &letter), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(letter, 'C');
  EXPECT_EQ(stored(kQty), short_value(77));
  (void)modes::undo_table_change(table_, 1);
  // One undo takes back the whole change, before-image and after-image together: Qty is blank
  // again and the log holds nothing more.
  EXPECT_EQ(stored(kQty), std::vector<uint8_t>(2, 0));
  EXPECT_EQ(modes::has_undo_entries(table_), 0);
}

// The callback answers 1 to keep the user in the field and 0 to let the key leave it. Unlike
// edit_commit_field it also releases the editor's hold once the value is accepted.
TEST_F(Commit, TheCallbackKeepsARefusedFieldAndLetsGoOutsideTheEditingModes) {
  define(kQty, "5", views::kCheckLow);
  views::FieldEditorState& e = views::field_editor();
  // Does what commit() does up to the call itself, so that the callback can be made to run the
  // commit. It has to be repeated before each call, as an accepted one clears editor_holds_field.
  const auto hold = [&](const char* text) {
    on_field(kQty);
    views::field_editor_clear();
    e.max_length = views::kEditTextLimit;
    views::field_editor_set_text(text);
    e.editor_holds_field = true;
  };
  // With a low bound of 5, 3 is refused and the field stays blank, and 8 below is stored.
  hold("3");
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 1);
  EXPECT_TRUE(e.editor_holds_field);
  EXPECT_EQ(stored(kQty), std::vector<uint8_t>(2, 0));
  hold("8");
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 0);
  EXPECT_FALSE(e.editor_holds_field);
  EXPECT_EQ(stored(kQty), short_value(8));
  // In CoEdit the value is the image buffer's, never the table's here.
  hold("9");
  sys::system_state().startup.interface_mode = 130;
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 1);
  EXPECT_EQ(stored(kQty), short_value(8));
  // The list is compared whole, so it also shows that the two calls before this one raised no
  // internal error.
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{modes::kInternalCommitResult});
  // Back to the editing mode first, so that the next call returns 0 because of the cleared flag
  // and not because of the mode.
  sys::system_state().startup.interface_mode = 129;
  // An editor that holds no field, or Main mode's field view: nothing stored.
  hold("9");
  e.editor_holds_field = false;
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 0);
  hold("9");
  sys::system_state().startup.interface_mode = 128;
  views::views_state().edit_session = false;
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 0);
  // The 8 stored earlier must have outlived the three calls made with 9 in the editor.
  EXPECT_EQ(stored(kQty), short_value(8));
}

TEST_F(Commit, ACommitWithoutACurrentFieldIsAnInternalErrorAndStoresNothing) {
  on_field(kCode);
  // Fields count from 1, so 0 means no current field. The commit is called directly below because
  // the fixture's commit() would go through on_field and set the field again.
  storage::open_table_entry(table_)->current_field = 0;
  const std::vector<uint8_t> before = record(1);
  views::field_editor_set_text("AB1");
  EXPECT_EQ(modes::edit_commit_field(), modes::kFieldRefused);
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{modes::kInternalNoCommitField});
  EXPECT_EQ(record(1), before);
}

TEST_F(Commit, TheEditorsTextIsCutToTheCommitBuffer) {
  // A text the editor can hold whole, longer than any field: the field takes
  // its width and nothing past the buffer is read.
  ASSERT_EQ(commit(kNote, std::string(300, 'x')), modes::kFieldAccepted);
  EXPECT_EQ(stored(kNote), alpha("xxxxxxxx", 8));
}

TEST_F(Commit, LookupMissIsRefusedWith217AndWith678WhileAProgramRuns) {
  make_lookup();
  // A lookup's answer is one mode byte followed by the table's path without its extension: 0 only
  // checks the value, 1 also fills the corresponding fields. The byte is built with std::string(1,
  // '\0') because a C string starting with a zero would end there.
  define(kCode, std::string(1, '\0') + path("CODES"), views::kCheckLookup);
  vm::vm_state().interp.run_mode = 0;
  EXPECT_EQ(commit(kCode, "ZZ9"), modes::kFieldRefused);
  EXPECT_TRUE(has_message(217));
  EXPECT_EQ(stored(kCode), std::vector<uint8_t>(5, 0));
  EXPECT_GE(h_.beeps(), 1);

  // The run mode picks the message: 217 for a user at the keyboard, 678 while a program runs. It
  // is set back to 0 below, before the accepted values.
  vm::vm_state().interp.run_mode = 1;
  EXPECT_EQ(commit(kCode, "ZZ8"), modes::kFieldRefused);
  EXPECT_TRUE(has_message(678));
  vm::vm_state().interp.run_mode = 0;

  EXPECT_EQ(commit(kCode, "CD2"), modes::kFieldAccepted);
  EXPECT_EQ(stored(kCode), alpha("CD2", 5));
  EXPECT_EQ(commit(kCode, ""), modes::kFieldAccepted) << "a blank value is not looked up";
}

TEST_F(Commit, LookupThatFillsAllFieldsCopiesTheCorrespondingFields) {
  make_lookup();
  define(kCode, std::string(1, '\1') + path("CODES"), views::kCheckLookup);
  ASSERT_EQ(commit(kCode, "CD2"), modes::kFieldAccepted);
  EXPECT_EQ(stored(kCode), alpha("CD2", 5));
  // The lookup's note for CD2 is "from lk C", nine characters, and Note is eight wide in both
  // tables, so the letter at the end is cut off.
  EXPECT_EQ(stored(kNote), alpha("from lk ", 8));
}

TEST_F(Commit, BlankFieldsTakeTheirDefaultAndTodayStandsForTheCurrentDate) {
  define(kNote, "n/a", views::kCheckDefault);
  // The word today is worked out from the fixed clock set in SetUp, which makes it 15 March 2026
  // whatever day the tests run.
  define(kWhen, "today", views::kCheckDefault);
  define(kQty, "12", views::kCheckDefault);
  ASSERT_EQ(commit(kNote, ""), modes::kFieldAccepted);
  EXPECT_EQ(stored(kNote), alpha("n/a", 8));
  ASSERT_EQ(commit(kWhen, ""), modes::kFieldAccepted);
  EXPECT_EQ(stored(kWhen), date_value(2026, 3, 15));
  ASSERT_EQ(commit(kQty, ""), modes::kFieldAccepted);
  EXPECT_EQ(stored(kQty), short_value(12));
  // A value typed wins over the default.
  ASSERT_EQ(commit(kQty, "3"), modes::kFieldAccepted);
  EXPECT_EQ(stored(kQty), short_value(3));
}

TEST_F(Commit, BlankRequiredFieldIsRefusedWith103OrHandsItsActionsToTheWait) {
  // A required check has no value of its own, so its answer is empty and the kind says everything.
  define(kCode, "", views::kCheckRequired);
  const std::vector<uint8_t> before = record(1);
  EXPECT_EQ(commit(kCode, ""), modes::kFieldRefused);
  EXPECT_TRUE(has_message(103));
  EXPECT_EQ(record(1), before);
  // The refusal comes before anything is logged, so a field left blank leaves no half of an undo
  // pair behind.
  EXPECT_TRUE(undo_entries().empty());

  // An image that waives checks lets it through.
  views::views_state().images[size_t(image_)].checks_waived = 1;
  EXPECT_EQ(commit(kCode, ""), modes::kFieldAccepted);
  views::views_state().images[size_t(image_)].checks_waived = 0;

  // Under a procedure WAIT: no message, the script's actions instead (the
  // last pushed is taken first: the trigger, the message, back into the field).
  const size_t messages = h_.messages().size();
  // The level does not trap VALCHECK, yet the required field's actions are pushed. Bounds and
  // lookups differ in this, as FieldCheckActionsOfTheCurrentField shows.
  views::WaitLevel& l = wait_level(false);
  EXPECT_EQ(commit(kCode, ""), modes::kFieldRefused);
  EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActRequiredMessage, modes::kActRequiredValue}));
  EXPECT_EQ(h_.messages().size(), messages);
  views::reset_wait_stacks();
}

// One pair of bounds with one number typed. The message depends on which bounds exist: 229 for a
// low one alone, 230 for a high one alone, 286 for both, with the inserts holding the bounds, low
// first.
struct RangeCase {
  const char* low;   // "" none
  const char* high;  // "" none
  const char* typed;
  int message;       // 0 accepted
  std::vector<std::string> inserts;
};

TEST_F(Commit, BoundsAreInclusiveAndTheRefusalNamesThem) {
  const std::vector<RangeCase> cases = {
      {"5", "", "4", 229, {"5"}},
      {"5", "", "5", 0, {}},
      {"5", "", "-3", 229, {"5"}},
      {"", "100", "101", 230, {"100"}},
      {"", "100", "100", 0, {}},
      {"5", "100", "4", 286, {"5", "100"}},
      {"5", "100", "101", 286, {"5", "100"}},
      {"5", "100", "5", 0, {}},
      {"5", "100", "100", 0, {}},
      {"5", "100", "50", 0, {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.low) + ".." + c.high + " typed " + c.typed);
    // Drops the bounds of the case before; without this the low bound 5 would still stand when the
    // cases with only a high bound of 100 run, and 286 would come in place of 230. Having nothing
    // to free, as in the first round, must not count as an error.
    ASSERT_EQ(views::free_field_check(table_, kQty) >= 0, true);
    if (*c.low) define(kQty, c.low, views::kCheckLow);
    if (*c.high) define(kQty, c.high, views::kCheckHigh);
    const size_t messages = h_.messages().size();
    const int r = commit(kQty, c.typed);
    if (c.message == 0) {
      EXPECT_EQ(r, modes::kFieldAccepted);
      EXPECT_EQ(stored(kQty), short_value(int16_t(std::stoi(c.typed))));
    } else {
      EXPECT_EQ(r, modes::kFieldRefused);
      // Stops the test when no message came, since back() would otherwise read an older case's
      // message or an empty list.
      ASSERT_GT(h_.messages().size(), messages);
      EXPECT_EQ(h_.messages().back().number, c.message);
      EXPECT_EQ(h_.messages().back().inserts, c.inserts);
    }
  }
}

TEST_F(Commit, AlphaBoundsCompareAsTheTableSortsAndTodayIsABound) {
  define(kCode, "C", views::kCheckLow);
  // Comparison goes character by character and not by length: BZZ is below C although it is
  // longer, while C itself and CA are not below it.
  EXPECT_EQ(commit(kCode, "BZZ"), modes::kFieldRefused);
  EXPECT_TRUE(has_message(229, {"C"}));
  EXPECT_EQ(commit(kCode, "C"), modes::kFieldAccepted);
  EXPECT_EQ(commit(kCode, "CA"), modes::kFieldAccepted);

  define(kWhen, "today", views::kCheckLow);
  // The day before the fixed today is under the bound, and today itself is allowed because bounds
  // are inclusive.
  EXPECT_EQ(commit(kWhen, "3/14/2026"), modes::kFieldRefused);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, 229);
  EXPECT_EQ(commit(kWhen, "3/15/2026"), modes::kFieldAccepted);
  EXPECT_EQ(stored(kWhen), date_value(2026, 3, 15));
}

// A failed lookup and a broken bound look the same to the script: one VALCHECK action above the
// one that leads back into the field. Which check failed is not part of the actions.
TEST_F(Commit, UnderAWaitTrappingValcheckARefusalPushesItsActions) {
  make_lookup();
  define(kCode, std::string(1, '\0') + path("CODES"), views::kCheckLookup);
  define(kQty, "5", views::kCheckLow);
  views::WaitLevel& l = wait_level(true);
  EXPECT_EQ(commit(kCode, "ZZ9"), modes::kFieldRefused);
  EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActValCheck}));
  // Empties the stack so that the next comparison sees only what the Qty refusal pushes.
  views::reset_wait_stacks();
  EXPECT_EQ(commit(kQty, "1"), modes::kFieldRefused);
  EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActValCheck}));
  views::reset_wait_stacks();
}

TEST_F(Commit, FieldCheckActionsOfTheCurrentField) {
  make_lookup();
  define(kCode, std::string(1, '\0') + path("CODES"), views::kCheckLookup);
  define(kQty, "5", views::kCheckLow);
  define(kNote, "", views::kCheckRequired);
  views::ImageRecord& im = views::views_state().images[size_t(image_)];

  modes::push_field_check_actions();  // no WAIT: nothing
  views::WaitLevel& l = wait_level(false);
  on_field(kNote);
  modes::push_field_check_actions();
  // The actions run from the last to the first. The touch action is there because the record is
  // still unchanged; with record_changed set to 1 below it is left out and the other three stay in
  // order.
  EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActTouchRecord, modes::kActRequiredMessage,
                                          modes::kActRequiredValue}));
  views::reset_wait_stacks();
  im.record_changed = 1;
  modes::push_field_check_actions();
  EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActRequiredMessage, modes::kActRequiredValue}));
  views::reset_wait_stacks();

  // Bounds and lookups reach the script only when it traps VALCHECK.
  for (int field : {kQty, kCode}) {
    on_field(field);
    modes::push_field_check_actions();
    EXPECT_TRUE(actions(l).empty()) << field;
  }
  // The same level now traps the trigger, so the two fields that pushed nothing a moment ago each
  // push two actions.
  views::trap_trigger(l, modes::kActValCheck);
  for (int field : {kQty, kCode}) {
    on_field(field);
    modes::push_field_check_actions();
    EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActValCheck})) << field;
    // This empties the actions but leaves the level and its trap in place, which the second field
    // of the loop depends on.
    views::reset_wait_stacks();
  }
}

// field_default_or_required answers 1 for a default, 2 for a required check and 0 for neither. A
// default wins where both exist, as on Note, and waiving checks removes only the required one:
// Code goes from 2 to 0, Note stays at 1.
TEST_F(Commit, DefaultOrRequiredAndTheRequiredTestOfMemoFields) {
  define(kNote, "n/a", views::kCheckDefault);
  define(kCode, "", views::kCheckRequired);
  define(kNote, "", views::kCheckRequired);
  const struct {
    int field;
    uint8_t waived;
    int expected;
  } cases[] = {{kNote, 0, 1}, {kNote, 1, 1}, {kCode, 0, 2}, {kCode, 1, 0}, {kQty, 0, 0}};
  for (const auto& c : cases) {
    views::views_state().images[size_t(image_)].checks_waived = c.waived;
    on_field(c.field);
    EXPECT_EQ(modes::field_default_or_required(table_), c.expected) << c.field << " waived " << int(c.waived);
    // This test looks at the required check alone, so Note counts although it also has a default.
    // Qty has no such check and gives 0 either way.
    EXPECT_EQ(modes::memo_field_required(table_, c.field), c.field != kQty && !c.waived ? 1 : 0);
  }
}

struct KeyCase {
  const char* what;
  int code;
  int expected;
};

// An answer of 1 means the key has to start the editor on the blank field, so that the check runs
// before the key takes effect; 0 lets the key go its own way.
TEST_F(Commit, KeysThatMustPassThroughABlankFieldWithACheckFirst) {
  define(kCode, "", views::kCheckRequired);
  on_field(kCode);
  const std::vector<KeyCase> cases = {
      {"Right", kRight, 1}, {"typed letter", 'a', 1}, {"Enter", kEnter, 1}, {"Ctrl-U", kCtrlU, 0}, {"F2", kF2, 0},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(modes::edit_key_starts_field(c.code, image_), c.expected) << c.what;

  // Action events by their code byte.
  for (const auto& [action, expected] : std::vector<std::pair<int, int>>{{4, 1}, {38, 1}, {0, 1}, {3, 0}, {40, 0}}) {
    // With -1 as the code the function reads the event itself from the keyboard state, so each
    // round starts from an empty record and fills in just the kind and the action.
    sys::keyboard_state().current = sys::EventRecord{};
    sys::keyboard_state().current.kind = sys::kEventAction;
    sys::keyboard_state().current.word[0] = uint16_t(action);
    EXPECT_EQ(modes::edit_key_starts_field(-1, image_), expected) << "action " << action;
  }
  // Clears the last action, so that the calls below are judged by their key code alone.
  sys::keyboard_state().current = sys::EventRecord{};

  storage::OpenTableEntry* e = storage::open_table_entry(table_);
  views::ImageRecord& im = views::views_state().images[size_t(image_)];
  // Right gave 1 above for this very field, so a 0 from here on comes from the one condition just
  // changed. Each condition is therefore put back before the next is tried.
  const auto expect_refused = [&](const char* what) { EXPECT_EQ(modes::edit_key_starts_field(kRight, image_), 0) << what; };
  im.image_rights = 2;
  expect_refused("image without change rights");
  im.image_rights = 0;
  e->table_rights = 1;
  expect_refused("read-only table");
  e->table_rights = 31;
  e->fields[kCode - 1].rights = 1;
  expect_refused("field without all rights");
  e->fields[kCode - 1].rights = 3;
  views::field_editor().editor_holds_field = true;
  expect_refused("the editor holds the field");
  views::field_editor().editor_holds_field = false;
  sys::system_state().startup.interface_mode = 128;
  expect_refused("outside the editing modes");
  sys::system_state().startup.interface_mode = 129;
  ASSERT_EQ(commit(kCode, "AB1"), modes::kFieldAccepted);
  on_field(kCode);
  expect_refused("a field that is not blank");
  // Qty is blank but carries no check, so there is nothing to pass through.
  on_field(kQty);
  expect_refused("a field without default or required check");
}

TEST_F(Commit, ARequiredCheckRequestedUnderAWaitPushesItsActionsInsteadOfStarting) {
  define(kCode, "", views::kCheckRequired);
  on_field(kCode);
  views::WaitLevel& l = wait_level(false);
  // The action code goes in where a key code would. Under a WAIT the answer is 0, the editor is
  // not started, and the script gets the work as actions, the touch included since the record is
  // unchanged.
  EXPECT_EQ(modes::edit_key_starts_field(modes::kActFieldCheckStart, image_), 0);
  EXPECT_EQ(actions(l), (std::vector<int>{modes::kActBackIntoField, modes::kActTouchRecord, modes::kActRequiredMessage,
                                          modes::kActRequiredValue}));
  views::reset_wait_stacks();
}

TEST_F(Commit, TheEditorStartedOnAKeyStoresWhatIsTypedThroughTheWiredCommit) {
  on_field(kQty);
  // Keys are queued before the start because edit_start_field returns only when the field has been
  // left. The starting 4 counts as typed, the queued 2 makes it 42, and Enter commits it and is
  // returned.
  h_.key_code('2');
  h_.key_code(kEnter);
  EXPECT_EQ(modes::edit_start_field('4', image_), kEnter);
  EXPECT_EQ(stored(kQty), short_value(42));
  EXPECT_FALSE(views::field_editor().editor_holds_field);
}

TEST_F(Commit, TheEditorStartedOnABlankRequiredFieldByAnArrowKeepsTheUserThere) {
  define(kCode, "", views::kCheckRequired);
  on_field(kCode);
  // Right leaves at once and is refused; the user types the value and Enter.
  h_.key_code('X');
  h_.key_code(kEnter);
  // The return value is the key that finally left the field, Enter, and not the arrow that was
  // refused with message 103.
  EXPECT_EQ(modes::edit_start_field(kRight, image_), kEnter);
  EXPECT_TRUE(has_message(103));
  EXPECT_EQ(stored(kCode), alpha("X", 5));
}

TEST_F(Commit, TheEditorStartedForAFieldCheckFillsTheDefaultWithoutAKey) {
  define(kNote, "n/a", views::kCheckDefault);
  on_field(kNote);
  // No key is queued, so the default has to be committed without reading one, and the 0 returned
  // says that no key is left to act on.
  EXPECT_EQ(modes::edit_start_field(modes::kActFieldCheckStart, image_), 0);
  EXPECT_EQ(stored(kNote), alpha("n/a", 8));
}

}  // namespace

namespace {

// A text that only begins like a match is refused: Al is not All. The short number picture takes
// digits with at most one minus in front, and both pictures accept an empty text.
TEST_F(Commit, ThePicturePredicatesWantTheWholeTextAsItStands) {
  const struct {
    const char* text;
    int rights, short_number;
  } cases[] = {
      {"", 1, 1},        {"All", 1, 0},      {"InsDel", 1, 0}, {"ReadOnly", 1, 0}, {"Al", 0, 0},
      {"Everything", 0, 0}, {"123", 0, 1},   {"-5", 0, 1},     {"12a", 0, 0},      {"--5", 0, 0},
      {"1.5", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(modes::matches_standard_picture(c.text), c.rights) << c.text;
    EXPECT_EQ(modes::matches_short_number_picture(c.text), c.short_number) << c.text;
  }
}

}  // namespace

namespace {

// Kept outside the test so that the hook, a lambda without captures, can count its calls here.
int query_commits = 0;

TEST_F(Commit, AQueryImagesFieldGoesToTheQueryFormsOwnCheck) {
  modes::MainModeHooks& mh = modes::main_mode().hooks;
  // The hooks are shared by the whole process, so the set is saved whole and put back at the end
  // of the test.
  const modes::MainModeHooks saved = mh;
  query_commits = 0;
  // Refuses the first call and accepts the second, so both answers are seen to pass through the
  // callback.
  mh.qbe_commit_field = [] { return ++query_commits == 1 ? 1 : 0; };
  // The form number makes the image a query form for the callback. The mode is still 129, so
  // without it the 5 would be stored in the record.
  views::views_state().images[size_t(image_)].form_number = 101;
  on_field(kQty);
  views::field_editor_set_text("5");
  views::field_editor().editor_holds_field = true;
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 1) << "the query field's refusal keeps it";
  EXPECT_EQ(modes::edit_commit_callback(kEnter), 0);
  EXPECT_EQ(query_commits, 2);
  EXPECT_EQ(stored(kQty), std::vector<uint8_t>(2, 0)) << "a query form's text is no record's value";
  views::views_state().images[size_t(image_)].form_number = 0;
  mh = saved;
}

}  // namespace
