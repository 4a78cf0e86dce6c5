// tests/vm/udf_test.cpp: external user functions: the table they are
// called through, the descriptors of their arguments, the results they
// leave, and the routines they read and set variables with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/input_loop.h"
#include "vm/udf.h"
#include "vm/value_stack.h"
#include "vm/variables.h"

namespace {

using vm_test::CodeAsm;

// The record of one descriptor as read_args found it. bytes is the return of udf_get_arg, -1 when
// there is no such argument. The defaulted comparison lets a test check a whole list of these in
// one EXPECT_EQ.
struct ArgSeen {
  int type, blank, bytes;
  std::string text;  // texts and names
  double value;      // numbers of every kind
  bool operator==(const ArgSeen&) const = default;
};
// Functions in the table are plain pointers without a context argument, so read_args hands its
// findings to the tests through this static list. SetUp empties it, or a test would see the
// records of the one before.
std::vector<ArgSeen>& args_seen() {
  static std::vector<ArgSeen> a;
  return a;
}

void read_args() {
  for (int i = 0; i <= vm::udf_arg_count(); ++i) {  // one past the end: type 99
    int type = 0, blank = 0;
    char buf[300] = {};
    const int n = vm::udf_get_arg(i, &type, &blank, buf, sizeof buf);
    ArgSeen s{type, blank, n, "", 0};
    // Only the member that fits the type is filled. The other keeps "" or 0, which the expected
    // lists rely on when whole records are compared.
    if (type == vm::kTypeText || type == vm::kTypeVarRef) s.text = buf;
    // The value arrives as native bytes in a char buffer, so it is copied out at its own width, 2
    // bytes here, 4 for a date and 8 for a number. A blank gives 0 because buf starts zeroed.
    if (type == vm::kTypeShort || type == vm::kTypeLogical) { int16_t v; std::memcpy(&v, buf, 2); s.value = v; }
    if (type == vm::kTypeDate) { int32_t v; std::memcpy(&v, buf, 4); s.value = v; }
    if (type == vm::kTypeNumber) std::memcpy(&s.value, buf, 8);
    args_seen().push_back(s);
  }
}
void push_two() {
  const int16_t a = 11, b = 22;
  vm::udf_push_result(vm::kTypeShort, &a);
  vm::udf_push_result(vm::kTypeShort, &b);
}
void push_none() {}
// Passes the type and bytes from the read straight to the store, so both calls must use the same
// native form. When SOURCE is missing it returns without pushing a result.
void copy_variable() {
  int type = 0, blank = 0;
  char buf[64] = {};
  if (vm::udf_get_variable("SOURCE", &type, &blank, buf, sizeof buf) < 0) return;
  vm::udf_set_variable("TARGET", type, buf);
  vm::udf_push_result(vm::kTypeText, "copied");
}

// The function number given to call_external_udf is the index in this table, counted from 0:
// pushtwo is 1, the null entry 3, copy 4. New entries belong at the end, since the tests use these
// numbers.
const vm::UdfEntry kTable[] = {
    {"readargs", read_args}, {"pushtwo", push_two}, {"pushnone", push_none}, {"unlinked", nullptr},
    {"copy", copy_variable},
};

class Udf : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    vm::udf_set_table(kTable, std::size(kTable));
    args_seen().clear();
    vm_test::enter_code({0x1C, 0x21});
  }
  void TearDown() override {
    // The table is taken away before the base class tears down, so no later test can reach these
    // functions.
    vm::udf_set_table(nullptr, 0);
    vm_test::ProgramTest::TearDown();
  }
};

TEST_F(Udf, ArgumentsAreDescribedTopmostFirst) {
  vm::push_string("first");
  vm::push_short(7);
  vm::push_number(2.5);
  vm::push_date(40000);
  vm::push_logical(1);
  vm::push_blank_short();
  ASSERT_EQ(vm::call_external_udf(6, 0, false), 0);
  // Six arguments give seven records: the blank short pushed last comes first, with 0 bytes, and
  // "first" comes sixth with 5 bytes, its terminator not counted. The last record is the read one
  // past the end.
  const std::vector<ArgSeen> want = {
      {vm::kTypeShort, 1, 0, "", 0},     {vm::kTypeLogical, 0, 2, "", 1}, {vm::kTypeDate, 0, 4, "", 40000},
      {vm::kTypeNumber, 0, 8, "", 2.5},  {vm::kTypeShort, 0, 2, "", 7},   {vm::kTypeText, 0, 5, "first", 0},
      {vm::kUdfNoSuchArg, 0, -1, "", 0},
  };
  EXPECT_EQ(args_seen(), want);
  EXPECT_EQ(vm_test::values_pushed(), 0) << "no result wanted: nothing left";
}

TEST_F(Udf, AVariableReferenceArgumentTravelsByName) {
  ASSERT_EQ(vm::set_string_variable("NAMED", "v"), 0);
  CodeAsm a;
  a.op(0x1C).op(0x16);
  // The inner code is assembled first because the outer code states its length ahead of its bytes.
  CodeAsm e;
  e.name("NAMED").shrt(4).op(0xF2).byte(2).u16(0).op(0x3D);
  a.u16(uint16_t(e.size() + 2)).raw(e.bytes().data(), e.size()).op(0x37).op(0x1C).op(0x21);
  vm_test::enter_code(a.bytes());
  (void)vm::input_by_run_mode();
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
  // Two arguments and the record past the end. The name was pushed before the short 4, so it is
  // descriptor 1.
  ASSERT_EQ(args_seen().size(), 3u);
  EXPECT_EQ(args_seen()[1].type, vm::kTypeVarRef);
  EXPECT_EQ(args_seen()[1].text, "NAMED");
  EXPECT_EQ(args_seen()[0].type, vm::kTypeShort) << "the last argument is descriptor 0";
}

TEST_F(Udf, ResultsLeaveExactlyOneCellWhenOneIsWanted) {
  struct Case {
    const char* what;
    int number;
    bool push;
    std::vector<int16_t> left;
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {"two results: the first stays", 1, true, {11}, {}},
      {"two results, none wanted", 1, false, {}, {}},
      {"no result when one is wanted: a short 0", 2, true, {0}, {}},
      {"no result, none wanted", 2, false, {}, {}},
      {"a number beyond the table", 9, true, {0}, {"Not a valid UDF, pelik"}},
      {"a number with no function linked", 3, true, {0}, {"Undefined UDF was called, pelik"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Alerts and cells from the case before must not count: the first case leaves an 11 on the
    // stack, and the second expects nothing there.
    vm_test::end_log() = vm_test::EndLog{};
    vm_test::enter_code({0x1C, 0x21});
    vm::push_short(5);
    // The call answers 0 even for number 9 or the null entry. Such a failure shows only in the
    // alert and in the short 0 left as the result.
    ASSERT_EQ(vm::call_external_udf(1, c.number, c.push), 0);
    std::vector<int16_t> left;
    for (int i = 0; i < vm_test::values_pushed(); ++i) left.push_back(vm::cell_get<int16_t>(vm_test::pushed(size_t(i))));
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(vm_test::end_log().alerts, c.alerts);
  }
}

TEST_F(Udf, FunctionsReadAndSetVariablesThroughTheInterface) {
  ASSERT_EQ(vm::set_string_variable("SOURCE", "hello"), 0);
  ASSERT_EQ(vm::call_external_udf(0, 4, true), 0);
  char buf[64] = {};
  bool blank = true;
  uint16_t type = 0;
  ASSERT_EQ(vm::variable_read("TARGET", 0, buf, &blank, &type), 0);
  EXPECT_EQ(std::string(buf), "hello");
  EXPECT_EQ(type, vm::kTypeText);
  ASSERT_EQ(vm_test::values_pushed(), 1);
  EXPECT_EQ(std::string(vm::cell_text(vm_test::pushed(0), nullptr)), "copied");
}

TEST_F(Udf, StoresRefuseOtherTypesAndCutTexts) {
  const int16_t v = 3;
  EXPECT_EQ(vm::udf_set_variable("A", vm::kTypeVarRef, "x"), -1);
  EXPECT_EQ(vm::udf_set_variable("A", vm::kTypeFrame, &v), -1);
  EXPECT_EQ(vm::udf_push_result(vm::kTypeArray, &v), -1);
  EXPECT_EQ(vm::udf_set_variable("A", vm::kTypeShort, &v), 0);
  const std::string long_text(300, 'q');
  // A text that is too long is no error: 300 characters are accepted and 255 are stored, as the
  // read below shows.
  EXPECT_EQ(vm::udf_set_variable("T", vm::kTypeText, long_text.c_str()), 0);
  char buf[vm::kTextBufSize] = {};
  int type = 0, blank = 0;
  EXPECT_EQ(vm::udf_get_variable("T", &type, &blank, buf, sizeof buf), 255);
  EXPECT_EQ(std::string(buf), std::string(255, 'q'));
  // The size counts the terminator, so 11 bytes hold 10 characters.
  EXPECT_EQ(vm::udf_get_variable("T", &type, &blank, buf, 11), 10) << "cut to the buffer";
  EXPECT_EQ(vm::udf_get_variable("NONE", &type, &blank, buf, sizeof buf), -1);
  EXPECT_EQ(type, vm::kUdfNoSuchArg);
}

}  // namespace
