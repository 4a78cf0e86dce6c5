// tests/vm/value_fetch_test.cpp: argument fetchers by input, blank rules,
// reference resolution, checks and assignment by name.
#include "vm/value_fetch.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/vm/var_test_support.h"
#include "vm/arrays.h"
#include "vm/string_heap.h"
#include "vm/swap_file.h"

namespace {

using namespace vm_test;

// Pops a string argument and answers its text ("#n" after message n).
std::string popped_string() {
  // The cell may point into buf, so the text is copied into a std::string before both go out of
  // scope.
  vm::ValueCell out;
  vm::TextBuf buf;
  if (vm::pop_string(&out, &buf) != 0) return "#" + std::to_string(log().last());
  return buf.s;
}

// Each test starts with a base frame on the value stack, which is why an emptied stack has depth 1
// here. The swap file is needed by the tests that push long strings.
class Fetch : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_scope();
    ASSERT_EQ(vm::create_swap_file("/p/", "DUV"), 0);
  }
  void TearDown() override { vm::vm_reset_for_tests(); }
};

// One input of pop_short_arg and its outcome. A message of 0 means that nothing was logged, and a
// value of 99 that the output was left alone.
struct ShortCase {
  const char* name;
  std::function<void()> push;
  bool strict, blankzero;
  int result;
  int16_t value;
  int message;
};

// A number passes only when it is whole: -12.0 gives -12, while 2.5 is refused with 153, or with
// 528 when strict. The text "5" is refused too, so no text is converted to a number here.
TEST_F(Fetch, PopShortArgByInput) {
  const ShortCase cases[] = {
    {"short",               [] { vm::push_short(7); },          false, false, 0, 7,  0},
    {"whole number",        [] { vm::push_number(-12.0); },     false, false, 0, -12, 0},
    {"fraction",            [] { vm::push_number(2.5); },       false, false, 1, 99, 153},
    {"fraction when strict", [] { vm::push_number(2.5); },      true,  false, 1, 99, 528},
    {"blank, BLANKZERO off", [] { vm::push_blank_number(); },   false, false, 1, 99, 12},
    {"blank, BLANKZERO on",  [] { vm::push_blank_number(); },   false, true,  0, 0,  0},
    {"text",                [] { vm::push_string("5"); },       false, false, 1, 99, 6},
    {"logical",             [] { vm::push_logical(1); },        false, false, 1, 99, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log().clear();
    vm::vm_state().stack.blankzero = c.blankzero;
    c.push();
    // 99 is a value no accepted case yields, so finding it afterwards proves that a refused fetch
    // did not write to the output.
    int16_t v = 99;
    EXPECT_EQ(vm::pop_short_arg(&v, c.strict), c.result);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(log().last(), c.message);
    EXPECT_EQ(vm::value_depth(), 1) << "only the base frame is left";
    // The base frame keeps one heap record, and each heap block carries 2 bytes beyond its
    // content. Any higher top would mean a leaked block.
    EXPECT_EQ(vm::strheap_top(), vm::kCallFrameSize + 2) << "the popped cell's heap block went back";
  }
}

struct LongCase { double x; int32_t want; };
// Fractions are dropped, not rounded, so -3.7 gives -3 and -0.5 gives 0. A number beyond 32 bits,
// such as 1e12, gives INT32_MIN, and the fetch still succeeds.
TEST_F(Fetch, PopLongAndWholeArgTruncateTowardZero) {
  const LongCase cases[] = {{-3.7, -3}, {3.7, 3}, {1e12, INT32_MIN}, {-0.5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    vm::push_number(c.x);
    vm::ValueCell out;
    ASSERT_EQ(vm::pop_long_arg(&out, 4), 0);
    EXPECT_EQ(vm::cell_get<int32_t>(out), c.want);
  }
  // A currency becomes a short when fetched as a whole number: -7.9 is cut to -7. The number fetch
  // below goes the other way and widens the short 3 to the double 3.0.
  vm::push_currency(-7.9);
  vm::ValueCell out;
  ASSERT_EQ(vm::pop_whole_arg(&out, 4), 0);
  EXPECT_EQ(vm::cell_get<int16_t>(out), -7);
  vm::push_short(3);
  ASSERT_EQ(vm::pop_number_arg(&out, 4), 0);
  EXPECT_EQ(vm::cell_get<double>(out), 3.0);
}

struct RuleCase { int rule; bool blankzero; int result; int message; };
// Rule 1 refuses a blank unless BLANKZERO is on, and rule 2 refuses it even then. Rule 3 turns it
// into 0 and rule 4 lets it through with its payload as it is.
TEST_F(Fetch, BlankRules) {
  const RuleCase cases[] = {
    {1, false, 1, 12}, {1, true, 0, 0}, {2, true, 1, 12}, {3, false, 0, 0}, {4, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    log().clear();
    vm::vm_state().stack.blankzero = c.blankzero;
    vm::ValueCell cell{};
    cell.type = vm::kTypeNumber;
    cell.flags = vm::kCellBlank;
    // A blank cell with 4.0 beneath the flag tells rules 3 and 4 apart: the first overwrites the
    // payload with 0, the second leaves 4.0.
    vm::cell_put<double>(cell, 4.0);
    EXPECT_EQ(vm::apply_blank_rule(&cell, c.rule), c.result);
    EXPECT_EQ(log().last(), c.message);
    if (c.result == 0) {
      EXPECT_EQ(vm::cell_get<double>(cell), c.rule == 4 ? 4.0 : 0.0);
      EXPECT_TRUE(vm::cell_is_blank(cell)) << "the blank flag stays";
    }
  }
}

TEST_F(Fetch, PopStringCutsAt255AndRefusesOtherTypes) {
  vm::push_string(std::string(300, 's'));
  vm::ValueCell out;
  vm::TextBuf buf;
  ASSERT_EQ(vm::pop_string(&out, &buf), 0);
  EXPECT_EQ(std::string(buf.s), std::string(255, 's'));
  // The flag says that the text lies in the caller's buffer and not in the heap. The cell is
  // therefore only good as long as buf is, and buf must be passed along to cell_text.
  EXPECT_EQ(out.flags & vm::kCellInBuffer, vm::kCellInBuffer);
  // Compares addresses and not characters: cell_text must answer the buffer itself.
  EXPECT_EQ(vm::cell_text(out, buf.s), buf.s);
  vm::push_short(1);
  EXPECT_EQ(vm::pop_string(&out, &buf), 1);
  EXPECT_EQ(log().last(), 8);
}

// A long string of 400 bytes written into the swap file and pushed.
int32_t push_long(uint8_t flags, std::string* text) {
  *text = std::string(400, '\0');
  // The repeating alphabet makes the content depend on the position, so a read that starts at a
  // wrong offset would not match.
  for (size_t i = 0; i < text->size(); ++i) (*text)[i] = static_cast<char>('A' + i % 26);
  int32_t pos;
  uint32_t slack;
  EXPECT_EQ(vm::swapfile_alloc(&pos, 400, &slack), 0);
  EXPECT_EQ(vm::swapfile_write(pos, text->data(), 400), 0);
  vm::push_long_string(pos, 400, slack);
  // The pusher takes no flags, so they are added to the cell already on the stack. kCellOfVar
  // makes it pass for a value that a variable owns.
  vm::value_top()->flags |= flags;
  return pos;
}

// Looks at the raw byte at offset pos - 1 of the in-memory swap file, where 255 marks a block that
// has been given back.
bool swap_block_is_free(int32_t pos) { return vm_test::mem_file().bytes.at(static_cast<size_t>(pos) - 1) == 255; }

// The popped cell is an ordinary text with the first 255 of the 400 characters. The block is freed
// when the stack cell was its only owner. With kCellOfVar it must stay, because the variable still
// refers to it.
TEST_F(Fetch, LongStringThroughPopTextIsCutAndFreedUnlessAVariableOwnsIt) {
  for (bool owned : {false, true}) {
    SCOPED_TRACE(owned);
    std::string text;
    int32_t pos = push_long(owned ? vm::kCellOfVar : 0, &text);
    vm::ValueCell out;
    vm::TextBuf buf;
    ASSERT_EQ(vm::pop_text(&out, &buf), 0);
    EXPECT_EQ(out.type, vm::kTypeText);
    EXPECT_EQ(std::string(buf.s), text.substr(0, 255));
    EXPECT_EQ(swap_block_is_free(pos), !owned);
  }
}

// The refused cell has already left the stack, so the fetcher is the last to know the block and
// must free it before it reports message 6.
TEST_F(Fetch, NumericFetcherFreesADirectLongStringBeforeRefusingIt) {
  std::string text;
  int32_t pos = push_long(0, &text);
  vm::ValueCell out;
  EXPECT_EQ(vm::pop_numeric_arg(&out, 1), 1);
  EXPECT_EQ(log().last(), 6);
  EXPECT_TRUE(swap_block_is_free(pos));
}

TEST_F(Fetch, VariableReferencesAreResolved) {
  ASSERT_EQ(assign_short("N", 0, 41), 0);
  ASSERT_EQ(assign_text("T", 0, "text value"), 0);
  // The variable was assigned as "N" and is found as "n", so names are looked up without regard to
  // case.
  vm::push_variable_ref_copy("n");
  int16_t v = 0;
  ASSERT_EQ(vm::pop_short_arg(&v, false), 0);
  EXPECT_EQ(v, 41);
  vm::push_variable_ref_copy("T");
  vm::ValueCell out;
  vm::TextBuf buf;
  ASSERT_EQ(vm::pop_string(&out, &buf), 0);
  EXPECT_STREQ(buf.s, "text value");
  EXPECT_EQ(out.flags & vm::kCellOfVar, vm::kCellOfVar) << "0x04 stays on a resolved reference";
  vm::push_variable_ref_copy("MISSING");
  EXPECT_EQ(vm::pop_short_arg(&v, false), 1);
  EXPECT_EQ(log().last(), 17);
}

TEST_F(Fetch, ElementReferenceCarriesItsIndex) {
  ASSERT_EQ(vm::array_create("ARR", 4, 0), 0);
  int16_t v = 9;
  ASSERT_EQ(vm::array_set_element("ARR", 3, 0, vm::kTypeShort, &v, false), 0);
  // push_element_ref wants the index below and the array name on top, and replaces both with one
  // reference cell.
  vm::push_short(3);
  vm::push_string("arr");
  ASSERT_EQ(vm::push_element_ref(), 0);
  EXPECT_EQ(vm::value_top()->type, vm::kTypeElementRef);
  // The cell owns the heap block that holds the reference, while the value it leads to belongs to
  // the variable.
  EXPECT_EQ(vm::value_top()->flags, vm::kCellOwnsHeap | vm::kCellOfVar);
  int16_t got = 0;
  ASSERT_EQ(vm::pop_short_arg(&got, false), 0);
  EXPECT_EQ(got, 9);
  EXPECT_EQ(vm::strheap_top(), vm::kCallFrameSize + 2) << "only the base frame's record is left";
  ASSERT_EQ(vm::dynarray_create("D", 0), 0);
  const char* t = "value";
  ASSERT_EQ(vm::dynarray_set_element("D", "KEY", 0, vm::kTypeText, t, false), 0);
  // A dynamic array takes a text key in place of the index. The element was stored under "KEY" and
  // is found with "key".
  vm::push_string("key");
  vm::push_string("D");
  ASSERT_EQ(vm::push_element_ref(), 0);
  EXPECT_EQ(popped_string(), "value");
}

struct NameCase { const char* name; bool ok; };
// A name starts with a letter and goes on with letters, digits or underscores, and may end in $ or
// !. Breaking the rule logs 242, as the empty name does. The longest name allowed has 132
// characters.
TEST_F(Fetch, VariableNameRule) {
  const NameCase cases[] = {
    {"A", true}, {"total_2", true}, {"X$", true}, {"Y!", true}, {"2X", false}, {"", false},
    {"a-b", false}, {"_x", false}, {"has space", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log().clear();
    EXPECT_EQ(vm::check_variable_name(c.name) == 0, c.ok);
    EXPECT_EQ(log().last(), c.ok ? 0 : 242);
  }
  EXPECT_EQ(vm::check_variable_name(std::string(132, 'a')), 0);
  EXPECT_EQ(vm::check_variable_name(std::string(133, 'a')), 1);
}

struct RangeCase { int32_t v, lo, hi; bool ok; };
// Both bounds belong to the range: with 1 to 5, the values 1 and 5 pass while 0 and 6 are refused
// with message 152.
TEST_F(Fetch, RangeChecksNameTheBounds) {
  const RangeCase cases[] = {{1, 1, 5, true}, {5, 1, 5, true}, {0, 1, 5, false}, {6, 1, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    log().clear();
    EXPECT_EQ(vm::check_range_long(c.v, c.lo, c.hi) == 0, c.ok);
    if (!c.ok) {
      EXPECT_EQ(log().last(), 152);
      EXPECT_EQ(log().texts.back(), (std::vector<std::string>{std::to_string(c.v), "1", "5"}))
          << "the text's three slots: the value and the bounds";
    }
  }
}

// The argument selects the form: 0 assigns a variable, 1 an array element, 2 creates an array of
// the given size. The name is on top each time, with the value or size beneath it. For an element
// the index lies between value and name.
TEST_F(Fetch, AssignmentByName) {
  vm::push_short(5);
  vm::push_string("byname");
  ASSERT_EQ(vm::assign_by_name_statement(0), 0);
  EXPECT_EQ(read_value("BYNAME", 0), "5");
  vm::push_short(3);
  vm::push_string("ARR");
  ASSERT_EQ(vm::assign_by_name_statement(2), 0);
  int count = 0, type = 0;
  vm::array_variable_info("ARR", 0, &count, &type);
  EXPECT_EQ(count, 3);
  vm::push_string("elem");
  vm::push_short(2);
  vm::push_string("ARR");
  ASSERT_EQ(vm::assign_by_name_statement(1), 0);
  vm::push_short(2);
  vm::push_string("ARR");
  ASSERT_EQ(vm::push_element_ref(), 0);
  EXPECT_EQ(popped_string(), "elem");
  EXPECT_EQ(vm::value_depth(), 1) << "every operand taken";
  // The name is checked here as well, so a text with spaces logs 242 and assigns nothing.
  vm::push_short(1);
  vm::push_string("not a name");
  EXPECT_EQ(vm::assign_by_name_statement(0), 1);
  EXPECT_EQ(log().last(), 242);
  vm::push_short(0);
  vm::push_string("ARR2");
  EXPECT_EQ(vm::assign_by_name_statement(2), 1);
  EXPECT_EQ(log().last(), 152) << "an array of size 0";
}

// Values are taken from the top down, so the long string is popped first and the missing variable
// beneath it fails afterwards. The string's block must then be freed, since the caller gets no
// usable cells.
TEST_F(Fetch, PopValuesReleasesWhatItTookOnFailure) {
  std::string text;
  vm::push_variable_ref_copy("NOPE");
  int32_t pos = push_long(0, &text);
  vm::ValueCell cells[2];
  vm::TextBuf bufs[2];
  EXPECT_EQ(vm::pop_values(cells, bufs, 2, false), 1);
  EXPECT_TRUE(swap_block_is_free(pos));
  EXPECT_EQ(log().last(), 17);
}

struct FormCase { const char* name; std::function<void()> push; char letter; int result; const char* text; };

// Accepted are the whole numbers 1 to 14, as text, short or number, and the form's own letter in
// either case. The answer is text, so 12.0 gives "12" and "f" gives "F". A refusal leaves the text
// empty.
TEST_F(Fetch, FormAndReportNumbers) {
  const FormCase cases[] = {
    {"digit",           [] { vm::push_string("7"); },   'F', 0, "7"},
    {"zero digit",      [] { vm::push_string("0"); },   'F', 1, ""},
    {"two digits",      [] { vm::push_string("14"); },  'F', 0, "14"},
    {"two digits high", [] { vm::push_string("15"); },  'F', 1, ""},
    {"short",           [] { vm::push_short(3); },      'R', 0, "3"},
    {"short 0",         [] { vm::push_short(0); },      'R', 1, ""},
    {"whole number",    [] { vm::push_number(12.0); },  'R', 0, "12"},
    {"fraction",        [] { vm::push_number(1.5); },   'R', 1, ""},
    {"own letter",      [] { vm::push_string("f"); },   'F', 0, "F"},
    {"other letter",    [] { vm::push_string("r"); },   'F', 1, ""},
    {"blank",           [] { vm::push_empty_string(); }, 'F', 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.push();
    std::string out;
    EXPECT_EQ(vm::cell_to_form_number(*vm::value_top(), nullptr, c.letter, &out), c.result);
    EXPECT_EQ(out, c.text);
    // cell_to_form_number only reads the cell, so the test has to drop it before the next case.
    vm::value_drop();
  }
}

// An array as a whole has no single value to fetch, but its type can be asked for. This fetch
// therefore answers the variable's entry and type, and still reports 17 for an unknown name.
TEST_F(Fetch, TypeFetchGivesTheEntryWithoutReading) {
  ASSERT_EQ(vm::array_create("ARR", 2, 0), 0);
  vm::push_variable_ref_copy("arr");
  vm::ValueCell out;
  vm::TextBuf buf;
  uint32_t entry = 0;
  ASSERT_EQ(vm::pop_value_for_type(&out, &buf, &entry), 0);
  EXPECT_NE(entry, 0u);
  EXPECT_EQ(out.type, vm::kTypeArray);
  vm::push_variable_ref_copy("none");
  EXPECT_EQ(vm::pop_value_for_type(&out, &buf, &entry), 1);
  EXPECT_EQ(log().last(), 17);
  EXPECT_EQ(vm::text_equal_nocase("abc", "ABC"), 1);
  EXPECT_EQ(vm::text_equal_nocase("abc", "ABD"), 0);
  ASSERT_EQ(vm::set_retval_logical(true), 0);
  // read_value shows a logical by its type number, so this checks which type was stored in RETVAL
  // and not whether it is true.
  EXPECT_EQ(read_value("RETVAL", 0), "type 24");
}

}  // namespace
