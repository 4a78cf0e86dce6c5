// tests/views/typed_value_test.cpp: typed values on the headless desktop:
// the type letters, the checks and their messages, the ACCEPT prompt as
// the interpreter calls it (arguments on the value stack, keys from the
// input script, the field on the screen) and the dialog's typed fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_colours.h"
#include "system/window_cursor.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "views/field_editor.h"
#include "views/field_entry_picture.h"
#include "views/std_pictures.h"
#include "views/typed_value.h"
#include "views/typed_value_field.h"
#include "views/views_state.h"
#include "vm/arrays.h"
#include "vm/dates.h"
#include "vm/frames.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace {

using test_support::CapturedMessage;

// Base fixture of the tests here. gtest builds a new object for each test, so the message list and
// the queued keys start afresh in h. Keys are queued before the call that reads them, and results
// are read back from messages, variables or the screen.
class TypedValues : public ::testing::Test {
 protected:
  // A derived fixture that overrides this has to call it first, as TypedFields does, because the
  // standard pictures and the windows must exist before a field is set up.
  void SetUp() override {
    ASSERT_TRUE(views::build_std_pictures());
    // The desktop's windows as a compiled program finds them.
    sys::window_startup_windows();
    sys::set_focus_desktop();
  }
  // Only queues the characters; nothing happens until a prompt or a field edit asks for input.
  void type(const std::string& text) {
    // The cast keeps characters above 127 positive. Negative codes stand for editing keys here,
    // for example -75 for Left.
    for (char c : text) h.key_code(uint8_t(c));
  }
  // Returns the numbers of the messages gathered so far in the test, oldest first. A test that
  // prompts twice therefore expects the first prompt's messages in the second list as well.
  std::vector<int> message_numbers() const {
    std::vector<int> out;
    for (const CapturedMessage& m : h.messages()) out.push_back(m.number);
    return out;
  }
  // A variable's value as text ("" when blank), with its type.
  std::string variable_text(const char* name, uint16_t* type) {
    // Sized for the longest text and zeroed, since the same buffer receives either a text or the
    // few bytes of a number, date or short.
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    if (vm::variable_read(name, vm::vm_state().vars.proc_level, raw, &blank, type) != 0) return "<none>";
    if (blank) return "";
    views::TypedValue v;
    v.present = true;
    v.cell.type = *type;
    // A text travels in v.text with a flag in the cell saying so; the other types keep their bytes
    // in the cell's payload. Setting one without the other would leave the cell and its data in
    // disagreement.
    if (*type == vm::kTypeText) {
      v.text = raw;
      v.cell.flags = vm::kCellInBuffer;
    } else {
      // Copies the whole payload whatever the type's own size; the bytes beyond the value come
      // from the zeroed buffer.
      std::memcpy(v.cell.payload, raw, sizeof v.cell.payload);
    }
    return views::typed_text_from_value(*type, v);
  }
  // Builds a value from text through the parser under test. It uses EXPECT because a fatal ASSERT
  // cannot be used in a function that returns a value, so a bad text marks the test failed and
  // carries on.
  views::TypedValue value(int type, const char* text) {
    views::TypedValue v;
    EXPECT_EQ(views::text_to_value(type, text, &v), 0) << text;
    return v;
  }

  test_support::DesktopHarness h{100000};
};

// A type text is one letter in either case, and for A also a length from 1 to 255. The length
// reported for the other types is fixed: 10 for a date, 6 for a short, 23 for a currency or a
// number.
TEST_F(TypedValues, TypeLettersGiveTypeAndLength) {
  struct Case { const char* text; int type, length; };
  const Case good[] = {
      {"A1", vm::kTypeText, 1}, {"A255", vm::kTypeText, 255}, {"a10", vm::kTypeText, 10},
      {"A10.7", vm::kTypeText, 10},  // typed as a number: the fraction is cut off
      {"D", vm::kTypeDate, 10}, {"d", vm::kTypeDate, 10}, {"S", vm::kTypeShort, 6}, {"s", vm::kTypeShort, 6},
      {"$", vm::kTypeCurrency, 23}, {"N", vm::kTypeNumber, 23}, {"n", vm::kTypeNumber, 23},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    int type = 0, length = 0;
    EXPECT_EQ(views::parse_type_letter(c.text, &type, &length), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(length, c.length);
  }
  EXPECT_TRUE(h.messages().empty());
  // A0 and A256 lie just outside the range, and A40000 is also beyond a signed 16-bit number. "D
  // ", "SS" and "$1" start with a good letter but are refused for what follows it, so the whole
  // text has to match.
  const char* bad[] = {"A0", "A256", "A", "A-5", "Ax", "A1x", "A40000", "D ", "SS", "$1", "X", "", "M10"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // Starting values that no good type text gives, so a write on the refusing path would be seen.
    int type = -1, length = -1;
    // Messages pile up through the loop, so each refusal is measured as one more than before.
    const size_t before = h.messages().size();
    EXPECT_EQ(views::parse_type_letter(text, &type, &length), 1);
    ASSERT_EQ(h.messages().size(), before + 1);
    EXPECT_EQ(h.messages().back().number, views::kMsgBadTypeText);
    EXPECT_EQ(type, -1);  // nothing is written on a refusal
  }
}

TEST_F(TypedValues, ChecksRefuseWithTheirMessages) {
  // A default TypedValue stands for an absent limit. With none as MIN and ten as MAX only the
  // upper bound is checked, and the message changes from the range text to the one-sided one.
  const views::TypedValue none, one = value(vm::kTypeNumber, "1"), ten = value(vm::kTypeNumber, "10");
  struct Case {
    const char* what;
    int type;
    bool required;
    // Pointers, so the rows can share the three values above, which must outlive the table.
    const views::TypedValue *min, *max;
    const char* text;
    int message;  // 0 accepted
  };
  // A short runs from -32767 to 32767: -32768 is refused although 16 bits could hold it. Limits
  // are compared by value, so 10.01 fails against 10 while 10 itself passes. An empty text skips
  // the limits and fails only when REQUIRED is set.
  const Case cases[] = {
      {"inside both limits", vm::kTypeNumber, false, &one, &ten, "10", 0},
      {"limits are inclusive", vm::kTypeNumber, false, &one, &ten, "1", 0},
      {"above MAX with both", vm::kTypeNumber, false, &one, &ten, "11", views::kMsgOutOfRange},
      {"below MIN with both", vm::kTypeNumber, false, &one, &ten, "0.5", views::kMsgOutOfRange},
      {"below MIN alone", vm::kTypeNumber, false, &one, &none, "0", views::kMsgBelowMin},
      {"above MAX alone", vm::kTypeNumber, false, &none, &ten, "10.01", views::kMsgAboveMax},
      {"an empty text passes the limits", vm::kTypeNumber, false, &one, &ten, "", 0},
      {"REQUIRED and empty", vm::kTypeNumber, true, &none, &none, "", views::kMsgValueRequired},
      {"a short beyond its range", vm::kTypeShort, false, &none, &none, "32768", views::kMsgNotShort},
      {"a short below its range", vm::kTypeShort, false, &none, &none, "-32768", views::kMsgNotShort},
      {"a short's edge", vm::kTypeShort, false, &none, &none, "-32767", 0},
      {"a fraction is no short", vm::kTypeShort, false, &none, &none, "1.5", views::kMsgNotShort},
      {"no date", vm::kTypeDate, false, &none, &none, "13/45/99", views::kMsgNotDate},
      {"a date", vm::kTypeDate, false, &none, &none, "12/25/94", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = h.messages().size();
    views::TypedValue result;
    const int r = views::typed_value_check(c.type, c.required, -1, *c.min, *c.max, c.text, &result);
    // The check answers 0 for accepted and 1 for refused; which rule refused is known only from
    // the message.
    EXPECT_EQ(r, c.message ? 1 : 0);
    if (c.message == views::kMsgOutOfRange) {
      // Two inserts: shown through the system layer, read back on the screen.
      EXPECT_TRUE(h.find_text("The value must lie between 1 and 10").found());
    } else if (c.message) {
      ASSERT_EQ(h.messages().size(), before + 1);
      EXPECT_EQ(h.messages().back().number, c.message);
    } else {
      EXPECT_EQ(h.messages().size(), before);
      // An accepted empty text gives a blank value, and a text with characters gives a value that
      // is not blank.
      EXPECT_EQ(vm::cell_is_blank(result.cell), std::string(c.text).empty());
    }
  }
  // The limit is named in the message.
  views::TypedValue result;
  (void)views::typed_value_check(vm::kTypeNumber, false, -1, one, none, "0", &result);
  EXPECT_EQ(h.messages().back(), (CapturedMessage{views::kMsgBelowMin, {"1"}}));
}

// A limit need not have exactly the field's type: a short serves for a number. A text does not
// serve for a number even when it reads "3", and a number serves neither for a text nor for a
// date.
TEST_F(TypedValues, LimitsMustFitTheType) {
  struct Case { const char* what; int type; views::TypedValue limit; int message; };
  const Case cases[] = {
      {"a number for a number", vm::kTypeNumber, value(vm::kTypeShort, "3"), 0},
      {"a text for a number", vm::kTypeNumber, value(vm::kTypeText, "3"), views::kErrNotNumber},
      {"a number for a text", vm::kTypeText, value(vm::kTypeNumber, "3"), views::kErrNotString},
      {"a number for a date", vm::kTypeDate, value(vm::kTypeNumber, "3"), views::kMsgDateLimit},
      {"a date for a date", vm::kTypeDate, value(vm::kTypeDate, "1/2/95"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The message column only chooses between the answers 0 and 1 here; its number records the
    // reason for the refusal.
    EXPECT_EQ(views::clause_value_ok(c.type, c.limit), c.message ? 1 : 0);
  }
}

// The prefix is the run of fixed characters before the first class, group or option. In ";#1##"
// the semicolon makes the next # literal, 1 is literal too, and the following # ends the run,
// giving "#1". A picture with a comma between alternatives has no prefix, and a semicolon at the
// end adds nothing.
TEST_F(TypedValues, LiteralPrefixOfAPicture) {
  struct Case { const char* picture; const char* prefix; };
  const Case cases[] = {
      {"(###) ###-####", "("}, {"Mr. *?", "Mr. "}, {";#1##", "#1"}, {"ab,cd", ""}, {"", ""},
      {"no classes", "no classes"}, {"x[y]", "x"}, {"{a}b", ""}, {"ab;", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // Filled beforehand to show that the result replaces the string, also when the prefix is
    // empty.
    std::string out = "old";
    EXPECT_EQ(views::picture_literal_prefix(c.picture, &out), int(std::strlen(c.prefix)));
    EXPECT_EQ(out, c.prefix);
  }
}

TEST_F(TypedValues, DateStyleFollowsTheDateFormat) {
  // Pairs of setting and expected style. Setting 7 gives style 0 although 5 and 9 around it give 1
  // and 2, so the style does not simply rise with the setting.
  const int table[][2] = {{1, 0}, {5, 1}, {9, 2}, {12, 3}, {7, 0}};
  for (const auto& row : table) {
    vm::vm_state().format.date_format_setting = uint8_t(row[0]);
    EXPECT_EQ(views::date_format_style(), row[1]) << row[0];
  }
}

TEST_F(TypedValues, EntryPictureOfAKind) {
  // A text has no picture of its own, so null is a normal answer that callers must expect.
  EXPECT_EQ(views::field_entry_picture(vm::kTypeText), nullptr);
  for (int kind : {vm::kTypeDate, vm::kTypeShort, vm::kTypeCurrency, vm::kTypeNumber})
    EXPECT_EQ(views::field_entry_picture(kind), views::std_picture_for_type(kind)) << kind;
  EXPECT_TRUE(h.internal_errors().empty());
  // On the structure table of Create the first column takes field names,
  // the others field types.
  test_support::TempDir dir;
  ASSERT_EQ(app::write_demo_tables(dir.path().string()), "");
  int16_t slot = -1;
  ASSERT_EQ(storage::open_table((dir.path() / app::kDemoTableNames[0]).string(), &slot, 0), storage::kOpenOk);
  views::ViewsState& v = views::views_state();
  // The current column is reached in steps: the current image index picks an image, the image
  // names a table slot, and the open table at that slot holds current_field. Each link has to be
  // set for the column to count.
  v.images.resize(1);
  v.images[0].table_slot = slot;
  v.current_image_index = 0;
  sys::system_state().startup.interface_mode = views::kCreateMode;
  storage::open_table_entry(slot)->current_field = 1;
  // The kind passed is a number both times, yet the answers differ: in Create mode the column
  // decides and the kind is ignored.
  EXPECT_EQ(views::field_entry_picture(vm::kTypeNumber), views::std_picture_name());
  storage::open_table_entry(slot)->current_field = 2;
  EXPECT_EQ(views::field_entry_picture(vm::kTypeNumber), views::std_picture_field_type());
  sys::system_state().startup.interface_mode = 128;  // Main: the kind's own picture again
  EXPECT_EQ(views::field_entry_picture(vm::kTypeNumber), views::std_picture_for_type(vm::kTypeNumber));
  (void)storage::release_table(slot);
}

// The prompt as the interpreter starts it: the target, then the clauses in
// reverse, then the type text on top.
class AcceptPrompt : public TypedValues {
 protected:
  // Pushes the operands and runs the statement. The options must name exactly the clauses that
  // were pushed, since they tell the statement which operands to take. The clauses vector stays
  // filled after the call, so a later prompt reuses it unless the test assigns it again.
  int accept(const std::string& type_text, int options = 0) {
    EXPECT_GE(vm::push_variable_ref_copy("X"), 0);
    // Going backwards leaves the first clause nearest the top. With MIN 1 and MAX 10 the stack
    // holds, from the bottom, X, 10, 1 and the type text, so MIN comes off before MAX.
    for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) (*it)();
    EXPECT_GE(vm::push_string(type_text), 0);
    return views::accept_statement(options);
  }
  // RETVAL is read at level 0 and its first two bytes are taken as a 16-bit truth value. It tells
  // an accepted value from Esc, as both make the statement return 0.
  bool retval() {
    char raw[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    EXPECT_EQ(vm::variable_read("RETVAL", 0, raw, &blank, &type), 0);
    int16_t v = 0;
    std::memcpy(&v, raw, sizeof v);
    return v != 0;
  }
  std::vector<std::function<void()>> clauses;  // pushers, in the statement's order
};

TEST_F(AcceptPrompt, TheFieldStandsAtTheWindowsCursorAndShowsWhatIsTyped) {
  sys::set_focus_cursor(10, 4);
  // Queued before the prompt starts, because accept() does not return until the prompt has ended.
  type("Smith");
  h.key_code(13);
  EXPECT_EQ(accept("A12"), 0);
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), "Smith");
  EXPECT_EQ(t, vm::kTypeText);
  EXPECT_TRUE(retval());
  // The field is still on the screen after the prompt has ended, so it can be found by its text.
  const test_support::CellPos at = h.find_text("Smith");
  ASSERT_TRUE(at.found()) << h.snapshot();
  // The field is 13 cells (the length and one) in the window's field colour,
  // which the built resource file gives a foreground unlike its background.
  const uint8_t field = sys::window_field_colour(sys::focus_window_if_any(), views::kFieldColourNormal);
  // The low four bits are the foreground and the high four the background; were they equal, the
  // typed text would be invisible.
  EXPECT_NE(field & 0x0F, field >> 4) << int(field);
  for (int c = 0; c < 13; ++c) EXPECT_EQ(h.attr_at(at.col + c, at.row), field) << c;
  EXPECT_FALSE(views::accept_in_progress());
}

// The target may be an array element (its name and index as the
// interpreter's element reference holds them).
TEST_F(AcceptPrompt, AnElementTargetTakesTheValue) {
  ASSERT_EQ(vm::array_create("A", 3, 0), 0);
  // The index goes on the stack first and the array name above it; push_element_ref then joins the
  // two into one target. The operands are pushed by hand because accept() always uses X as its
  // target.
  ASSERT_GE(vm::push_short(2), 0);
  ASSERT_GE(vm::push_variable_ref_copy("A"), 0);
  ASSERT_EQ(vm::push_element_ref(), 0);
  ASSERT_GE(vm::push_string("N"), 0);
  type("41");
  h.key_code(13);
  EXPECT_EQ(views::accept_statement(0), 0);
  // The element is read back with an index cell built here rather than taken from the stack, so
  // the depth check at the end sees only what the statement left.
  vm::ValueCell index{};
  index.type = vm::kTypeShort;
  vm::cell_put<int16_t>(index, 2);
  char raw[vm::kTextBufSize] = {};
  uint16_t t = 0;
  bool blank = true;
  ASSERT_EQ(vm::element_read_by_index("A", index, nullptr, &t, raw, &blank), 0);
  // A number's payload is a double, so 41 is compared after copying the raw bytes.
  double v = 0;
  std::memcpy(&v, raw, sizeof v);
  EXPECT_EQ(t, vm::kTypeNumber);
  EXPECT_FALSE(blank);
  EXPECT_EQ(v, 41);
  // The statement has to take its target off the stack as well as the type text; a leftover entry
  // would upset the statements after it.
  EXPECT_EQ(vm::value_depth(), 0);
}

TEST_F(AcceptPrompt, ARefusedValueKeepsThePromptUntilAGoodOne) {
  type("32768");
  h.key_code(13);
  // The refused 32768 is still in the field. Ctrl-Backspace empties it, so that 12 is typed into
  // an empty text.
  h.key_code(127);
  type("12");
  h.key_code(13);
  EXPECT_EQ(accept("S"), 0);
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgNotShort});
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), "12");
  EXPECT_EQ(t, vm::kTypeShort);
}

TEST_F(AcceptPrompt, EmptyTextsAndEsc) {
  h.key_code(13);  // REQUIRED (no operand): refused
  h.key_code('7');
  h.key_code(13);
  // One call takes all three queued keys: the first Enter is refused, and 7 with the second Enter
  // ends the prompt.
  EXPECT_EQ(accept("N", views::kAcceptRequired), 0);
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgValueRequired});
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), "7");

  h.key_code(13);  // not REQUIRED: a blank value
  EXPECT_EQ(accept("N"), 0);
  // An accepted empty text does assign X: its earlier 7 becomes blank, and the type is still a
  // number.
  EXPECT_EQ(variable_text("X", &t), "");
  EXPECT_EQ(t, vm::kTypeNumber);
  EXPECT_TRUE(retval());

  // A text, which a number prompt would never store, so finding it afterwards proves that Esc left
  // X alone.
  ASSERT_EQ(vm::variable_assign("X", 0, vm::kTypeText, "kept", false), vm::kVarOk);
  type("99");
  h.key_code(27);
  // Esc is an ordinary end, so the statement returns 0 and only RETVAL reports that nothing was
  // entered.
  EXPECT_EQ(accept("N"), 0);
  EXPECT_EQ(variable_text("X", &t), "kept");
  EXPECT_FALSE(retval());
}

TEST_F(AcceptPrompt, MinAndMaxGiveTheRangeMessages) {
  // The pushers stand in the order of the statement, MIN then MAX; accept() does the reversing.
  // Shorts serve as limits for a number.
  clauses = {[] { vm::push_short(1); }, [] { vm::push_short(10); }};
  type("11");  // refused: what counts is typed after it
  h.key_code(13);
  h.key_code(127);
  type("10");
  h.key_code(13);
  EXPECT_EQ(accept("N", views::kAcceptMin | views::kAcceptMax), 0);
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), "10");

  // The MAX pusher goes together with its option bit. A pushed operand without its bit, or a bit
  // without its operand, would shift what the statement takes for the target.
  clauses = {[] { vm::push_short(1); }};
  type("0");
  h.key_code(13);
  // The refused 0 keeps the prompt open, so a key that ends it must follow.
  h.key_code(27);
  EXPECT_EQ(accept("N", views::kAcceptMin), 0);
  EXPECT_EQ(h.messages().back(), (CapturedMessage{views::kMsgBelowMin, {"1"}}));
  EXPECT_EQ(variable_text("X", &t), "10");  // Esc: untouched
}

// What the prompt borrows it gives back: a field being edited under it
// finds its own text and its picture state again.
TEST_F(AcceptPrompt, TheOuterEditAndPictureStateComeBack) {
  views::field_editor_clear();
  views::field_editor_set_text("outer text");
  // An outer picture match is put in place next to the outer text, since the prompt uses both the
  // shared edit buffer and the shared picture state.
  const uint8_t* outer_picture = views::std_picture_slot(views::kStdShort);
  views::picture_begin_match(outer_picture, vm::kTypeShort, false);
  views::picture_set_text("12");
  type("abc");
  h.key_code(13);
  EXPECT_EQ(accept("A5"), 0);
  EXPECT_EQ(views::edit_text(), "outer text");
  // Compares pointers: the very same compiled picture must be current again, not an equal copy.
  EXPECT_EQ(views::views_state().picture.compiled, outer_picture);
  EXPECT_EQ(views::views_state().picture.text, "12");
}

TEST_F(AcceptPrompt, ABadTypeOrPictureEndsTheStatementWithoutAPrompt) {
  // No keys are queued, because the type text is refused before the prompt would read any.
  EXPECT_EQ(accept("A256"), 1);
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgBadTypeText});
  // The bracket is never closed, so the picture does not compile, although the type A5 before it
  // is good.
  clauses = {[] { vm::push_string("[#"); }};
  EXPECT_EQ(accept("A5", views::kAcceptPicture), 1);
  EXPECT_EQ(h.messages().back().number, views::kMsgPictureSyntax);
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), "<none>");
  EXPECT_FALSE(views::accept_in_progress());
}

TEST_F(AcceptPrompt, NoWindowIsAScriptError) {
  sys::set_focus(-1);
  // These keys would answer a prompt with 1. X still missing afterwards shows that no value was
  // taken.
  h.key_code('1');
  h.key_code(13);
  EXPECT_EQ(accept("N"), 1);
  EXPECT_TRUE(h.find_text("There is no current window").found()) << h.snapshot();
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), "<none>");
}

// A lookup table written by the storage engine: the demo customers.
TEST_F(AcceptPrompt, ALookupTableOfAnotherTypeRefusesEveryValue) {
  test_support::TempDir dir;
  ASSERT_EQ(app::write_demo_tables(dir.path().string()), "");
  const std::string table = (dir.path() / app::kDemoTableNames[0]).string();
  // A key taken from the demo data itself, so the accepted value is sure to be in the table.
  const std::string known = app::demo_customers()[0].number;
  // Captures the table path by reference, so the path must live as long as the clause, which both
  // prompts of this test use.
  clauses = {[&] { vm::push_string(table); }};
  type("Q000");
  h.key_code(13);
  // Clears the refused text before the good key is typed.
  h.key_code(127);
  type(known);
  h.key_code(13);
  EXPECT_EQ(accept("A4", views::kAcceptLookup), 0);
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgNotInLookup});
  uint16_t t = 0;
  EXPECT_EQ(variable_text("X", &t), known);
  // The table is given back when the prompt ends.
  EXPECT_LT(storage::find_open_table(table), 0);

  h.key_code('5');  // a number never equals a text key
  h.key_code(13);
  h.key_code(127);
  h.key_code(13);  // the empty text passes the lookup check
  EXPECT_EQ(accept("N", views::kAcceptLookup), 0);
  EXPECT_EQ(message_numbers(), (std::vector<int>{views::kMsgNotInLookup, views::kMsgNotInLookup}));
  EXPECT_EQ(variable_text("X", &t), "");
}

// Typed-value fields of dialogs.
class TypedFields : public TypedValues {
 protected:
  void SetUp() override {
    TypedValues::SetUp();
    // A dialog's window: the fields paint in its interior.
    window = sys::open_editor_window_at(5, 5, 40, 6, "Dialog");
    ASSERT_GE(window, 0);
    // The field paints into the output window, so this must be set before a test paints or edits.
    sys::set_output_window(window);
    handle = views::typed_field_new();
    // b points at the entry behind the handle and does not own it. Once the handle is freed the
    // pointer must not be used again.
    b = views::typed_field_block(handle);
    ASSERT_NE(b, nullptr);
    // A visible field of width 12; the last argument would make it hidden.
    views::init_typed_field_block(b, 2, 3, 12, false);
  }
  // Frees whatever handle the fixture holds at the end, so a test that frees the entry itself must
  // store a new handle.
  void TearDown() override { views::typed_field_free(handle); }
  // The setters take their operand from the value stack, so the push has to come first. The answer
  // is 0 when the value was taken and 1 when it was refused.
  int set_with(int (*setter)(views::TypedFieldBlock*), const std::function<void()>& push) {
    push();
    return setter(b);
  }
  uint32_t handle = 0;
  views::TypedFieldBlock* b = nullptr;
  int window = -1;
};

TEST_F(TypedFields, AFreshBlockIsATextOfThePromptLength) {
  EXPECT_EQ(b->type, vm::kTypeText);
  EXPECT_EQ(b->length, views::kTypedFieldPromptLength);
  EXPECT_EQ(views::typed_field_width(*b), 12);
  // A block can also live outside the handle table, as a local one here. A width of 1 is raised to
  // the minimum.
  views::TypedFieldBlock narrow;
  views::init_typed_field_block(&narrow, 0, 0, 1, true);
  EXPECT_EQ(narrow.width, views::kMinFieldWidth);
  EXPECT_TRUE(narrow.flags & views::kFieldHidden);
  EXPECT_EQ(views::typed_field_block_size(), 392);
  // A freed handle gives a null block. Handle and b are both renewed below, so that TearDown frees
  // a live entry.
  views::typed_field_free(handle);
  EXPECT_EQ(views::typed_field_block(handle), nullptr);
  handle = views::typed_field_new();  // the freed entry is used again
  EXPECT_NE(views::typed_field_block(handle), nullptr);
  b = views::typed_field_block(handle);
}

TEST_F(TypedFields, SettingTheTypeConvertsTheText) {
  views::typed_field_set_text(b, "12");
  EXPECT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("N"); }), 0);
  EXPECT_EQ(b->type, vm::kTypeNumber);
  EXPECT_EQ(views::field_edit_text(*b), "12");
  EXPECT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("Q"); }), 1);
  EXPECT_EQ(b->type, vm::kTypeNumber);  // a bad letter keeps the type
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgBadTypeText});
  EXPECT_EQ(set_with(views::typed_field_set_type, [] { vm::push_short(3); }), 1);  // not a text: error 8
}

TEST_F(TypedFields, APictureThatDoesNotCompileKeepsTheOldOne) {
  EXPECT_EQ(set_with(views::typed_field_set_picture, [] { vm::push_string("(###)"); }), 0);
  // A copy of the compiled bytes, to compare with after the failing call.
  const std::vector<uint8_t> old = b->picture;
  ASSERT_FALSE(old.empty());
  EXPECT_EQ(b->prefix, "(");
  EXPECT_EQ(set_with(views::typed_field_set_picture, [] { vm::push_string("[#"); }), 1);
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgPictureSyntax});
  EXPECT_EQ(b->picture, old);
  // An empty text removes the picture and its literal prefix together and counts as success; a
  // picture that fails to compile leaves the old one in place.
  EXPECT_EQ(set_with(views::typed_field_set_picture, [] { vm::push_string(""); }), 0);
  EXPECT_TRUE(b->picture.empty());
  EXPECT_TRUE(b->prefix.empty());
}

// MAX sets the longest text to the MAX value's byte size: 8 characters for
// a number, whatever its digits, so a longer number cannot be typed.
TEST_F(TypedFields, MaxSetsTheLengthToTheValuesByteSize) {
  ASSERT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("N"); }), 0);
  // 1e12 needs 13 digits, yet the length becomes 8, the size of a double.
  ASSERT_EQ(set_with(views::typed_field_set_max, [] { vm::push_number(1e12); }), 0);
  EXPECT_EQ(b->length, 8);
  views::typed_field_set_text(b, "");
  // Nine digits are sent one call at a time; the ninth finds the text full and is dropped.
  for (char c : std::string("123456789")) (void)views::typed_field_edit(b, c, 0, false);
  EXPECT_EQ(views::field_edit_text(*b), "12345678");
  // A date limit the same: a four-digit year no longer fits.
  ASSERT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("D"); }), 0);
  // Setting the type has put the length back to the date's 10, undoing the 8 left by the number's
  // MAX. A limit therefore has to be set after the type.
  EXPECT_EQ(b->length, 10);
  ASSERT_EQ(set_with(views::typed_field_set_max, [] { vm::push_date(vm::date_from_ymd(2030, 1, 1)); }), 0);
  EXPECT_EQ(b->length, 8);
  views::typed_field_set_text(b, "");
  for (char c : std::string("12/25/1994")) (void)views::typed_field_edit(b, c, 0, false);
  EXPECT_EQ(views::field_edit_text(*b), "12/25/19");
  views::TypedFieldBlock t;
  views::init_typed_field_block(&t, 0, 0, 10, false);
  vm::push_string("abc");
  ASSERT_EQ(views::typed_field_set_max(&t), 0);
  EXPECT_EQ(t.length, 4);  // a text: its length and one
  // One character more than the longest text of 255. This is reported as an internal error and not
  // as a message, and the setter answers 1.
  vm::push_string(std::string(256, 'x'));
  EXPECT_EQ(views::typed_field_set_min(&t), 1);
  EXPECT_EQ(h.internal_errors(), std::vector<int>{views::kInternalLimitTooLong});
}

// The first character typed into a value just shown replaces it, unless
// the field shows only its PICTURE's literal prefix.
TEST_F(TypedFields, TypingOverAValueJustShown) {
  views::typed_field_set_text(b, "old");
  // The third argument, 2, says that the value has just been shown. The answer -1 means that the
  // key was used and the edit has not been ended by it.
  EXPECT_EQ(views::typed_field_edit(b, 'n', 2, false), -1);
  EXPECT_EQ(views::field_edit_text(*b), "n");
  ASSERT_EQ(set_with(views::typed_field_set_picture, [] { vm::push_string("(###)"); }), 0);
  // The text equals the picture's prefix "(", so 5 is added behind it. Replacing it would lose the
  // literal that the picture needs.
  views::typed_field_set_text(b, "(");
  (void)views::typed_field_edit(b, '5', 2, false);
  EXPECT_EQ(views::field_edit_text(*b), "(5");
  // An editing key keeps the value: the cursor moves into it.
  views::typed_field_set_text(b, "(12");
  (void)views::typed_field_edit(b, -75, 2, false);
  EXPECT_EQ(views::field_edit_text(*b), "(12");
  // The cursor stood behind the three characters of "(12", and Left moved it from 3 to 2.
  EXPECT_EQ(b->buffer.cursor, 2);
  EXPECT_TRUE(b->flags & views::kFieldStore);  // the typing above changed the value
}

TEST_F(TypedFields, EditingKeysInTheText) {
  struct Case { const char* start; std::vector<int> keys; const char* text; int cursor; };
  // First row traced: the cursor starts behind "abc" at 3, two Lefts bring it to 1, and x goes in
  // there, giving "axbc" with the cursor at 2. In the second row overwrite mode, switched on by
  // one call, must last until z arrives in a later one and replaces the a.
  const Case cases[] = {
      {"abc", {-75, -75, 'x'}, "axbc", 2},           // insert inside
      {"abc", {-82, -71, 'z'}, "zbc", 1},            // Ins: overwrite
      {"abc", {-71, -83}, "bc", 0},                  // Del at the cursor
      {"abc", {-75, 8}, "ac", 1},                    // Backspace
      {"abc", {127, 'q'}, "q", 1},                   // Ctrl-Backspace clears
      {"ab cd", {-71, -79}, "ab cd", 5},             // Home, End
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    views::typed_field_set_text(b, c.start);
    for (int k : c.keys) EXPECT_EQ(views::typed_field_edit(b, k, 0, false), -1);
    EXPECT_EQ(views::field_edit_text(*b), c.text);
    EXPECT_EQ(b->buffer.cursor, c.cursor);
  }
  // Enter ends the edit with itself; the text stays.
  views::typed_field_set_text(b, "x");
  // A key that ends the edit is returned as it is, so the caller can tell how the field was left.
  EXPECT_EQ(views::typed_field_edit(b, 13, 0, false), 13);
  EXPECT_EQ(views::field_edit_text(*b), "x");
}

TEST_F(TypedFields, CheckedWhenLeft) {
  // REQUIRED is enforced when the field is left, which is why both flags are set.
  b->flags |= views::kFieldCheckWhenLeft | views::kFieldRequired;
  ASSERT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("S"); }), 0);
  views::typed_field_set_text(b, "");
  h.key_code('4');
  h.key_code(9);  // Tab: accepted now
  // With the last argument true the call does not stop at the refusal: it goes on with the queued
  // keys until a leaving key passes the check, and returns that key.
  EXPECT_EQ(views::typed_field_edit(b, 13, 0, true), 9);  // Enter refused (required), then 4 and Tab
  EXPECT_EQ(message_numbers(), std::vector<int>{views::kMsgValueRequired});
  EXPECT_EQ(views::field_edit_text(*b), "4");
  // The check leaves the converted value in the block, here as a short, beside the text.
  EXPECT_EQ(vm::cell_get<int16_t>(b->result.cell), 4);
}

TEST_F(TypedFields, TextOfAValueByTheFieldsType) {
  const views::TypedValue none;
  // Compiled once and kept in a local vector, because the rows below hold bare pointers into its
  // bytes.
  const std::vector<uint8_t> weight = [] {
    std::vector<uint8_t> p;
    EXPECT_EQ(views::compile_typed_picture("#*3[#] kg", &p), 0);
    return p;
  }();
  struct Case { const char* what; int type; views::TypedValue v; int how; const uint8_t* picture; const char* text; };
  // With how 0 a missing value shows as the type's zero, and a value of another type is converted,
  // 7.9 being cut to 7 for a short. How 1 leaves a missing value empty, and how 2 gives an empty
  // text for a text source in a number field. A picture fills in its literals, as in "12 kg", but
  // a text it refuses is kept unchanged.
  const Case cases[] = {
      {"no value: a short's zero", vm::kTypeShort, none, 0, nullptr, "0"},
      {"no value: a number's zero", vm::kTypeNumber, none, 0, nullptr, "0"},
      {"no value: currency's zero", vm::kTypeCurrency, none, 0, nullptr, "0.00"},
      {"no value: a text is empty", vm::kTypeText, none, 0, nullptr, ""},
      {"no value, how 1: empty", vm::kTypeNumber, none, 1, nullptr, ""},
      {"a text source, how 2: empty", vm::kTypeNumber, value(vm::kTypeText, "12"), 2, nullptr, ""},
      {"a text read as a number", vm::kTypeNumber, value(vm::kTypeText, "12"), 0, nullptr, "12"},
      {"a number cut to a short", vm::kTypeShort, value(vm::kTypeNumber, "7.9"), 0, nullptr, "7"},
      {"a short as a number", vm::kTypeNumber, value(vm::kTypeShort, "3"), 0, nullptr, "3"},
      {"a number as a text", vm::kTypeText, value(vm::kTypeNumber, "2.5"), 0, nullptr, "2.5"},
      {"a text completed by its picture", vm::kTypeText, value(vm::kTypeText, "12"), 0, weight.data(), "12 kg"},
      {"a text the picture refuses stays", vm::kTypeText, value(vm::kTypeText, "abc"), 0, weight.data(), "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::typed_field_text_from_value(c.type, c.v, c.how, c.picture), c.text);
  }
}

TEST_F(TypedFields, LoadAndStoreThroughTheBoundVariable) {
  // The block is bound to its variable by name, so load and store look it up at each call.
  b->variable = "V";
  ASSERT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("N"); }), 0);
  double five = 5;
  ASSERT_EQ(vm::variable_assign("V", 0, vm::kTypeNumber, &five, false), vm::kVarOk);
  views::typed_field_load(b);
  EXPECT_EQ(views::field_edit_text(*b), "5");
  // Loading puts the cursor behind the text.
  EXPECT_EQ(b->buffer.cursor, 1);
  // This changes only the field's text; V keeps 5 until the store converts the text to the field's
  // type and assigns it.
  views::typed_field_set_text(b, "7.5");
  EXPECT_EQ(views::typed_field_store(b), 0);
  uint16_t t = 0;
  EXPECT_EQ(variable_text("V", &t), "7.5");
  EXPECT_EQ(t, vm::kTypeNumber);
  // A variable without a value takes the field's: zero for a number, empty
  // otherwise; an empty text shows the PICTURE's literal prefix.
  b->variable = "W";
  views::typed_field_load(b);
  EXPECT_EQ(views::field_edit_text(*b), "0");
  EXPECT_EQ(variable_text("W", &t), "0");
  EXPECT_EQ(t, vm::kTypeNumber);
  b->variable = "Z";
  ASSERT_EQ(set_with(views::typed_field_set_type, [] { vm::push_string("A5"); }), 0);
  ASSERT_EQ(set_with(views::typed_field_set_picture, [] { vm::push_string("$###"); }), 0);
  views::typed_field_load(b);
  // The variable is given an empty text while the field shows "$": the prefix belongs to the
  // display and is not stored.
  EXPECT_EQ(variable_text("Z", &t), "");
  EXPECT_EQ(t, vm::kTypeText);
  EXPECT_EQ(views::field_edit_text(*b), "$");
}

// A hidden field shows a run of character 15, and its text is not left
// behind in the shared edit buffer.
TEST_F(TypedFields, AHiddenTextIsMaskedAndLeavesNoCopy) {
  b->flags |= views::kFieldHidden;
  views::field_editor_clear();
  // Stands for another field's edit in progress. The hidden field's typing passes through this
  // shared buffer and must put the text back.
  views::field_editor_set_text("outer");
  views::typed_field_set_text(b, "");
  for (char c : std::string("secret")) (void)views::typed_field_edit(b, c, 0, false);
  EXPECT_EQ(views::field_edit_text(*b), "secret");
  const views::FieldEditorState& shared = views::field_editor();
  EXPECT_EQ(views::edit_text(), "outer");
  // Searches the buffer over its full size, past the end of the current text as well, where
  // remains of a longer text could be left.
  EXPECT_EQ(std::string(shared.text, sizeof shared.text).find("secret"), std::string::npos);
  views::typed_field_paint(b, 0, false);
  EXPECT_FALSE(h.find_text("secret").found());
  // Six marks, one for each character of "secret".
  const test_support::CellPos at = h.find_text("\u263C\u263C\u263C\u263C\u263C\u263C");  // CP437 15
  EXPECT_TRUE(at.found()) << h.snapshot();
}

TEST_F(TypedFields, ScrollMarksShowTextBeyondTheField) {
  views::typed_field_set_text(b, "abcdefghijklmnopqrstuvwxyz");
  views::typed_field_paint(b, 1, true);
  // The view shows the end of the text: the left mark in the first cell.
  const test_support::CellPos at = h.find_text("rstuvwxyz");
  ASSERT_TRUE(at.found()) << h.snapshot();
  EXPECT_EQ(h.char_at(at.col - 1, at.row), views::kLeftMark);
  // The text has 26 characters and nine are shown, so the view starts at index 17, the letter r.
  EXPECT_EQ(b->buffer.first_shown, 26 - 9);
  views::typed_field_paint(b, 0, true);  // from the start: the right mark after 10 characters
  const test_support::CellPos start = h.find_text("abcdefghij");
  ASSERT_TRUE(start.found()) << h.snapshot();
  EXPECT_EQ(h.char_at(start.col + 10, start.row), views::kRightMark);
}

// A code piece runs as a snippet on the interpreter's next request; an
// absent one answers 1 and runs nothing.
TEST_F(TypedFields, CodePiecesRunAsSnippets) {
  // The top frame is remembered so that a piece that is not there can be shown to start nothing.
  const auto before = vm::vm_state().stack.frame_top;
  EXPECT_EQ(views::typed_field_run_piece(b, views::kPieceType), 1);
  EXPECT_EQ(vm::vm_state().stack.frame_top, before);
  b->pieces[views::kPieceType] = {0x1C, 0x21};
  EXPECT_EQ(views::typed_field_run_piece(b, views::kPieceType), 0);
  // The call only sets up the snippet frame; the piece's code has not run when it returns.
  EXPECT_EQ(vm::frame_kind(vm::vm_state().stack.frame_top), vm::kFrameSnippet);
  // This index is one past the last piece, so it must be turned away before it is used.
  EXPECT_EQ(views::typed_field_run_piece(b, views::kTypedFieldPieces), 1);  // no such piece
}

TEST_F(TypedFields, KeysTheDialogHandles) {
  // 0 leaves the key to the dialog and 1 gives it to the field. The sets are exact codes and not
  // ranges: -92 is the dialog's while -93 is the field's.
  for (int k : {27, 25, 6, -2, -15, -16, -19, -24, -30, -32, -37, -38, -44, -46, -50, -59, -68, -72, -73, -80, -81,
                -84, -92, -95, -113, -115, -116, -118, -132, -172, -173, -180, -181})
    EXPECT_EQ(views::typed_field_keeps_key(k), 0) << k;
  // Enter and Tab belong to the field, which can then check its value before it hands them back.
  // Codes such as 300 also go to the field, so a new dialog key has to be added to the dialog's
  // set.
  for (int k : {13, 9, 8, int('a'), 127, -71, -75, -77, -79, -82, -83, -1, -20, -93, -117, -174, -182, 28, 300})
    EXPECT_EQ(views::typed_field_keeps_key(k), 1) << k;
}

}  // namespace
