// tests/vm/value_stack_test.cpp: cells, the value stack, its pushers and the
// heap discipline of owning cells.
#include "vm/value_stack.h"

#include <gtest/gtest.h>

#include "tests/vm/vm_test_support.h"
#include "vm/dates.h"
#include "vm/frames.h"
#include "vm/numbers.h"
#include "vm/string_heap.h"
#include "vm/swap_file.h"
#include "vm/text_handle.h"
#include "vm/value_text.h"

namespace {

using vm_test::log;
using vm_test::VmTest;

// One pusher and the cell it must leave. push is a plain function pointer, so the lambdas in the
// table cannot capture anything.
struct PushCase {
  const char* name;
  int (*push)();
  uint16_t type;
  uint8_t flags;
};

// Cells whose text is copied to the heap carry kCellOwnsHeap, the blank text included. Values that
// fit in the cell carry no ownership flag, and neither does the long string, whose bytes are in
// the swap file.
const PushCase kPushes[] = {
  {"text",             [] { return vm::push_string("abc"); },           vm::kTypeText,     vm::kCellOwnsHeap},
  {"empty text blank", [] { return vm::push_empty_string(); },          vm::kTypeText,     vm::kCellOwnsHeap | vm::kCellBlank},
  {"short",            [] { return vm::push_short(-5); },               vm::kTypeShort,    0},
  {"logical",          [] { return vm::push_logical(1); },              vm::kTypeLogical,  0},
  {"number",           [] { return vm::push_number(2.5); },             vm::kTypeNumber,   0},
  {"currency",         [] { return vm::push_currency(1.25); },          vm::kTypeCurrency, 0},
  {"date",             [] { return vm::push_date(693596); },            vm::kTypeDate,     0},
  {"long string",      [] { return vm::push_long_string(2, 300, 0); },  vm::kTypeLongString, 0},
  {"blank short",      [] { return vm::push_blank_short(); },           vm::kTypeShort,    vm::kCellBlank},
  {"blank date",       [] { return vm::push_blank_date(); },            vm::kTypeDate,     vm::kCellBlank},
  {"blank currency",   [] { return vm::push_blank_currency(); },        vm::kTypeCurrency, vm::kCellBlank},
  {"blank number",     [] { return vm::push_blank_number(); },          vm::kTypeNumber,   vm::kCellBlank},
  {"blank of date",    [] { return vm::push_blank_of_type(2); },        vm::kTypeDate,     vm::kCellBlank},
  // Kept as the system has them: a blank number of type 6 is a blank short.
  {"blank of number",  [] { return vm::push_blank_of_type(6); },        vm::kTypeShort,    vm::kCellBlank},
  {"blank of short",   [] { return vm::push_blank_of_type(3); },        vm::kTypeShort,    vm::kCellBlank},
  {"blank of currency", [] { return vm::push_blank_of_type(5); },       vm::kTypeCurrency, vm::kCellBlank},
  {"blank of other",   [] { return vm::push_blank_of_type(24); },       vm::kTypeText,     vm::kCellOwnsHeap | vm::kCellBlank},
  {"variable ref",     [] { return vm::push_variable_ref_copy("X"); },  vm::kTypeVarRef,   vm::kCellOwnsHeap | vm::kCellOfVar},
  {"clause 154",       [] { return vm::push_clause_154(1, 2); },        vm::kTypeClause154, 0},
  {"clause 222",       [] { return vm::push_clause_marker(222); },      vm::kTypeClause222, 0},
};

TEST_F(VmTest, EveryPusherGivesItsTypeAndFlags) {
  for (const auto& c : kPushes) {
    SCOPED_TRACE(c.name);
    // A pusher answers the index of its new cell. That is 0 in each round only because the round
    // before popped its cell again.
    int i = c.push();
    ASSERT_EQ(i, 0);
    vm::ValueCell* top = vm::value_top();
    EXPECT_EQ(top->type, c.type);
    EXPECT_EQ(top->flags, c.flags);
    EXPECT_EQ(top->marks, 0);
    // value_pop answers a pointer into the stack's own storage, the same cell that was on top. The
    // next push may overwrite it.
    vm::ValueCell* popped = vm::value_pop();
    ASSERT_EQ(popped, top);
    EXPECT_EQ(vm::value_depth(), 0);
    EXPECT_EQ(vm::strheap_top(), 0) << "an owning cell gives its block back";
  }
  EXPECT_TRUE(log().numbers.empty());
}

TEST_F(VmTest, PushedValuesReadBack) {
  vm::push_short(-5);
  EXPECT_EQ(vm::cell_get<int16_t>(*vm::value_top()), -5);
  EXPECT_EQ(vm::cell_to_double(*vm::value_top()), -5.0);
  vm::push_number(2.5);
  EXPECT_EQ(vm::cell_to_double(*vm::value_top()), 2.5);
  // The data of a number lies inside the cell itself, while that of a text is reached through the
  // heap, as the checks on "hello" show.
  EXPECT_EQ(vm::cell_data(*vm::value_top(), nullptr), vm::value_top()->payload);
  vm::push_string("hello");
  EXPECT_STREQ(vm::cell_text(*vm::value_top(), nullptr), "hello");
  EXPECT_STREQ(static_cast<const char*>(vm::cell_data(*vm::value_top(), nullptr)), "hello");
  vm::push_empty_string();
  EXPECT_EQ(vm::cell_text(*vm::value_top(), nullptr), nullptr) << "no text of a blank cell";
  EXPECT_EQ(vm::cell_data(*vm::value_top(), nullptr), nullptr);
  // Starting from "x" shows that converting a blank clears the text and does not merely leave it
  // alone.
  std::string t = "x";
  EXPECT_EQ(vm::cell_to_text(*vm::value_top(), nullptr, true, &t), 0);
  EXPECT_EQ(t, "");
  vm::push_logical(0);
  ASSERT_EQ(vm::cell_to_text(*vm::value_top(), nullptr, true, &t), 0);
  EXPECT_EQ(t, "False");
  // A date takes the date-format setting's style, trimmed: two-digit years
  // keep both digits.
  const std::pair<uint8_t, const char*> dates[] = {{1, "1/01/00"}, {9, "1.01.00"}, {5, "1-Jan-00"}};
  for (const auto& [style, text] : dates) {
    // The style is read at the time of conversion, so the setting alone changes how the same day
    // prints.
    vm::vm_state().format.date_format_setting = style;
    vm::push_date(vm::kDayOf1900);
    ASSERT_EQ(vm::cell_to_text(*vm::value_top(), nullptr, true, &t), 0);
    EXPECT_EQ(t, text) << "style " << int(style);
  }
}

struct IntegerCase { int32_t v; uint16_t type; };
// -32768 would fit in 16 bits but is the marker of a blank short, so it is pushed as a number.
// Shorts therefore run from -32767 to 32767.
constexpr IntegerCase kIntegers[] = {
  {-32768, vm::kTypeNumber}, {-32767, vm::kTypeShort}, {0, vm::kTypeShort},
  {32767, vm::kTypeShort},   {32768, vm::kTypeNumber}, {INT32_MIN, vm::kTypeNumber},
};

TEST_F(VmTest, PushIntegerBoundaries) {
  for (const auto& c : kIntegers) {
    SCOPED_TRACE(c.v);
    vm::push_integer(c.v);
    EXPECT_EQ(vm::value_top()->type, c.type);
    // Whichever type was chosen, the value must come back exactly; a double holds every 32-bit
    // integer without loss.
    EXPECT_EQ(vm::cell_to_double(*vm::value_top()), static_cast<double>(c.v));
    vm::value_drop();
  }
}

TEST_F(VmTest, ThreeOwningTextsBringTheHeapTopBackToZero) {
  vm::push_string("one");
  vm::push_string("two two");
  vm::push_string("three");
  // Each block takes the characters, a terminator and 2 more bytes: 6 for "one", 10 for "two two"
  // and 8 for "three", 24 in all.
  EXPECT_EQ(vm::strheap_top(), (4 + 2) + (8 + 2) + (6 + 2));
  // Dropping goes from the top down, so the blocks are released in the reverse order of their
  // creation and the heap top can fall back step by step.
  for (int i = 0; i < 3; ++i) vm::value_drop();
  EXPECT_EQ(vm::strheap_top(), 0);
  EXPECT_TRUE(log().numbers.empty());
}

TEST_F(VmTest, LiteralsInPlaceLeaveTheHeapAlone) {
  // The two leading characters put the literal at offset 2, so an offset that was ignored would
  // show in the text.
  std::string code = "xxHELLO";
  vm::vm_state().stack.program_code.assign(code.begin(), code.end());
  vm::vm_state().stack.program_code.push_back('\0');
  vm::vm_state().stack.literals_in_place = true;
  // The length 6 counts the terminator after "HELLO". The text is read directly from the program
  // code, so that terminator has to be there.
  vm::push_string_literal(2, 6);
  EXPECT_EQ(vm::strheap_top(), 0);
  EXPECT_STREQ(vm::cell_text(*vm::value_top(), nullptr), "HELLO");
  // Without kCellOwnsHeap, dropping the cell must not release anything: the characters belong to
  // the program code.
  EXPECT_EQ(vm::value_top()->flags, 0);
  vm::value_drop();
  vm::vm_state().stack.literals_in_place = false;
  vm::push_string_literal(2, 6);
  // The copy takes the 6 bytes of the literal and 2 more for the block.
  EXPECT_EQ(vm::strheap_top(), 8) << "copied when literals are not used in place";
  EXPECT_STREQ(vm::cell_text(*vm::value_top(), nullptr), "HELLO");
}

// Frames are cells on the value stack, linked downwards. Here the base frame is cell 0, the short
// cell 1 and the call frame cell 2, so the walk from one frame to the next has to step over the
// short.
TEST_F(VmTest, PoppingAFrameCellMovesFrameTopToTheFrameBelow) {
  int base = vm::frame_push(vm::kFrameBase, 0, 1, 0xFFFF);
  vm::push_short(1);
  int call = vm::frame_push(vm::kFrameCall, 0, 1, 2);
  EXPECT_EQ(vm::vm_state().stack.frame_top, call);
  EXPECT_EQ(vm::frame_prev(call), base);
  EXPECT_EQ(vm::next_frame_cell_above(base), call);
  // Dropping the call frame makes the base frame current again. The next drop takes the short and
  // leaves frame_top alone, and the last one takes the base frame, after which -1 stands for no
  // frame.
  vm::value_drop();
  EXPECT_EQ(vm::vm_state().stack.frame_top, base);
  vm::value_drop();
  vm::value_drop();
  EXPECT_EQ(vm::vm_state().stack.frame_top, -1);
  EXPECT_EQ(vm::strheap_top(), 0);
}

// Builds its own machine with only two cells in place of the shared fixture, so the bounds are
// reached at once. It must therefore also reset the machine itself at the end.
TEST(ValueStackBounds, FullAndEmptyStackAreReportedAndNothingPassesTheBounds) {
  vm::VmConfig cfg;
  cfg.stack_cells = 2;
  vm_test::fresh_machine(cfg);
  // A push answers the index of the new cell, 0 and then 1, and -1 when the stack is full. The
  // refused push leaves the depth at 2.
  EXPECT_EQ(vm::push_short(1), 0);
  EXPECT_EQ(vm::push_short(2), 1);
  EXPECT_EQ(vm::push_short(3), -1);
  EXPECT_EQ(log().last(), vm::kMsgValueStackFull);
  EXPECT_EQ(vm::value_depth(), 2);
  // The text is copied to the heap before its cell is refused, so the top is noted here to show
  // that the block does not stay behind.
  uint16_t top = vm::strheap_top();
  EXPECT_EQ(vm::push_string("x"), -1) << "a refused push gives its heap block back";
  EXPECT_EQ(vm::strheap_top(), top);
  vm::value_drop();
  vm::value_drop();
  log().clear();
  // Popping an empty stack answers null and logs a message, and the depth does not go below 0.
  EXPECT_EQ(vm::value_pop(), nullptr);
  EXPECT_EQ(log().last(), vm::kMsgValueStackEmpty);
  EXPECT_EQ(vm::value_depth(), 0);
  vm::vm_reset_for_tests();
}

TEST_F(VmTest, CellCopyKeepsTheSystemsBlankQuirks) {
  vm::push_blank_number();
  // The cell is copied by value so that its flags can be changed without touching the one on the
  // stack.
  vm::ValueCell src = *vm::value_top();
  src.flags |= vm::kCellOfVar;
  vm::push_cell_copy(&src, nullptr);
  EXPECT_EQ(vm::value_top()->type, vm::kTypeShort) << "a blank number copies as a blank short";
  // The type changes from number to short, but both flags are carried over.
  EXPECT_EQ(vm::value_top()->flags, vm::kCellBlank | vm::kCellOfVar);
  vm::push_blank_date();
  src = *vm::value_top();
  vm::push_cell_copy(&src, nullptr);
  EXPECT_EQ(vm::value_top()->type, vm::kTypeDate);
  vm::push_string("copied");
  src = *vm::value_top();
  vm::push_cell_copy(&src, nullptr);
  EXPECT_STREQ(vm::cell_text(*vm::value_top(), nullptr), "copied");
  // The payload of a text cell says where its block is. Two cells sharing one block would both
  // release it when dropped, so the copy needs a block of its own.
  EXPECT_NE(vm::cell_get<uint32_t>(*vm::value_top()), vm::cell_get<uint32_t>(src)) << "its own block";
  EXPECT_EQ(vm::push_cell_copy(nullptr, nullptr), -1);
}

// With bit 3 set, the pusher pops a logical and clears that bit. A true value adds nothing, so
// 0x0A becomes 0x02; a false or blank one sets bit 0 and gives 0x03. Without bit 3 the word is
// kept, as 0x06 shows, and no logical is expected on the stack.
TEST_F(VmTest, Clause221TakesALogicalWhenBit3IsSet) {
  struct Case { int16_t logical; bool blank; uint16_t word; uint16_t want; };
  const Case cases[] = {
    {1, false, 0x0A, 0x02}, {0, false, 0x0A, 0x03}, {1, true, 0x0A, 0x03}, {0, false, 0x06, 0x06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // The logical is pushed only for words that will take it. Otherwise it would be left beneath
    // the clause cell and the depth would be 2.
    if (c.word & 0x08) {
      vm::push_logical(c.logical);
      if (c.blank) vm::value_top()->flags |= vm::kCellBlank;
    }
    vm::push_clause_221(c.word);
    EXPECT_EQ(vm::value_depth(), 1) << "the logical was taken";
    EXPECT_EQ(vm::value_top()->type, vm::kTypeClause221);
    EXPECT_EQ(vm::cell_get<uint16_t>(*vm::value_top()), c.want);
    vm::value_drop();
  }
}

// Native values have no flag for blank, so one value of each type stands for it: -32768 for a
// short, INT32_MIN for a date, blank_number() for numbers and currencies, and the empty string for
// texts.
TEST_F(VmTest, NativeBlankMarkers) {
  int16_t s = -32768, s1 = -32767;
  int32_t d = INT32_MIN, d1 = 0;
  double n = vm::blank_number(), n1 = 0.0;
  EXPECT_TRUE(vm::native_value_is_blank(vm::kTypeShort, &s));
  EXPECT_FALSE(vm::native_value_is_blank(vm::kTypeShort, &s1));
  EXPECT_TRUE(vm::native_value_is_blank(vm::kTypeDate, &d));
  EXPECT_FALSE(vm::native_value_is_blank(vm::kTypeDate, &d1));
  EXPECT_TRUE(vm::native_value_is_blank(vm::kTypeNumber, &n));
  EXPECT_TRUE(vm::native_value_is_blank(vm::kTypeCurrency, &n));
  EXPECT_FALSE(vm::native_value_is_blank(vm::kTypeNumber, &n1));
  EXPECT_TRUE(vm::native_value_is_blank(vm::kTypeText, ""));
  EXPECT_FALSE(vm::native_value_is_blank(vm::kTypeText, "a"));
  // A logical has no blank marker: even the bits that make a short blank do not count here.
  EXPECT_FALSE(vm::native_value_is_blank(vm::kTypeLogical, &s));
  EXPECT_TRUE(vm::number_is_blank(n));
  // Not every NaN is a blank, so a plain isnan test could not replace number_is_blank.
  EXPECT_FALSE(vm::number_is_blank(std::nan("")));
}

struct ConvCase { double x; int32_t i32; int16_t i16; };
// The fraction is cut before the range is judged, so 32767.9 and -32768.5 still fit a short.
// Anything beyond the range, and NaN, gives the smallest value of the target type. For a short
// that is -32768, the same value that marks a blank.
TEST(Numbers, ConversionsHaveADefinedResultOutOfRange) {
  const ConvCase cases[] = {
    {-3.7, -3, -3}, {3.99, 3, 3}, {32767.9, 32767, 32767}, {32768.0, 32768, INT16_MIN},
    {-32768.5, -32768, -32768}, {-32769.0, -32769, INT16_MIN}, {3e9, INT32_MIN, INT16_MIN},
    {-3e9, INT32_MIN, INT16_MIN}, {std::nan(""), INT32_MIN, INT16_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(vm::number_to_i32(c.x), c.i32);
    EXPECT_EQ(vm::number_to_i16(c.x), c.i16);
  }
}

TEST_F(VmTest, LongLiteralGoesToTheSwapFileFromTheWorkSize) {
  ASSERT_EQ(vm::create_swap_file("/p/", "DUV"), 0);
  std::string text(300, 'L');
  vm::vm_state().stack.program_code.assign(text.begin(), text.end());
  vm::vm_state().stack.program_code.push_back('\0');
  // 300 characters and the terminator make 301 bytes, and the cell keeps this full count at
  // payload offset 4.
  ASSERT_GE(vm::push_long_literal(0, 301), 0);
  EXPECT_EQ(vm::value_top()->type, vm::kTypeLongString);
  EXPECT_EQ(vm::cell_get<uint32_t>(*vm::value_top(), 4), 301u);
  std::string head;
  ASSERT_EQ(vm::cell_to_text(*vm::value_top(), nullptr, true, &head), 0);
  // Converting a long string to text answers only its first 255 characters.
  EXPECT_EQ(head, std::string(255, 'L'));
  // Noted while the block is still in use. Once the cell is dropped, the freed block lies before
  // this position, so first_free must fall.
  int32_t first_free = vm::vm_state().swap.first_free;
  vm::value_drop();
  EXPECT_LT(vm::vm_state().swap.first_free, first_free) << "the block went back to the free list";
  // The same code with a length of 200 stays below the limit and becomes an ordinary text cell, so
  // the length given decides and not the text stored there.
  ASSERT_GE(vm::push_long_literal(0, 200), 0);
  EXPECT_EQ(vm::value_top()->type, vm::kTypeText) << "below the work size a literal is a text";
}

}  // namespace
