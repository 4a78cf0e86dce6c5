// tests/compiler/forms_parse_test.cpp: the small parsers the block
// statements share: the event-kind group (counters and the grouping of its
// operands), the target tail's flags and operands, operand lists with their
// errors and limits, and variable operands.
#include "compiler/forms_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/forms_test_support.h"

namespace {

using forms_test::B;
using forms_test::bytes;
using forms_test::compile_one;
using forms_test::S;
using forms_test::T;
using forms_test::V;

struct CodeCase {
  const char* source;
  std::string want;
};

template <size_t N>
void expect_codes(void (*handler)(compiler::CompileState&), const CodeCase (&cases)[N]) {
  // The ASSERT leaves this function at the first source that fails to compile, so later cases are
  // not tried; a mere difference in the code lets the loop go on.
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.source);
    const forms_test::Compiled r = compile_one(handler, c.source);
    ASSERT_EQ(r.error, "") << r.error_text;
    EXPECT_EQ(r.code, bytes(c.want));
  }
}

// The group's operands in order, then its six counters.
void event_kinds(compiler::CompileState& cs) {
  compiler::OperandList list;
  compiler::EventKinds kinds;
  compiler::lex_next_token(cs);
  compiler::forms_parse_event_kinds(cs, list, &kinds, compiler::kListLimit, 1);
  // Code is generated only after the whole group is parsed, so the bytes show the order the parser
  // left in list, not the order of the source.
  for (int32_t n : list) compiler::gen_expression(cs, n);
  for (uint8_t k : kinds.counter) compiler::ir_emit_byte(cs, k);
}

TEST(FormsParse, EventKindsAreCountedAndGroupedInWordOrder) {
  // The first four counters count the operands of TRIGGERS, KEYS, MESSAGES and MOUSE, and the
  // operands come out in that order too; within one word they keep their own, as 2 and 3 do. IDLE
  // and EVERY set the fifth, EVERY and an empty group the sixth.
  const CodeCase cases[] = {
      {"X EVERY", B({0, 0, 0, 0, 1, 1})},
      {"X", B({0, 0, 0, 0, 0, 1})},
      {"X IDLE", B({0, 0, 0, 0, 1, 0})},
      {"X MOUSE 1 MESSAGES 2, 3 KEYS 4 TRIGGERS 5", S(5) + S(4) + S(2) + S(3) + S(1) + B({1, 1, 2, 1, 0, 0})},
      {"X KEYS 1 IDLE KEYS 2", S(1) + B({0, 1, 0, 0, 1, 0})},
  };
  expect_codes(event_kinds, cases);
  // A word given twice ends the group there.
  EXPECT_EQ(compile_one(event_kinds, "X KEYS 1 IDLE KEYS 2").after, "KEYS");
}

// The tail's operands in order, then its flags and count.
void target_tail(compiler::CompileState& cs) {
  compiler::OperandList list;
  uint8_t flags = 0;
  compiler::lex_next_token(cs);
  const int count = compiler::forms_parse_target_tail(cs, true, list, &flags, compiler::kListLimit, 1);
  for (int32_t n : list) compiler::gen_expression(cs, n);
  compiler::ir_emit_op_byte(cs, flags, uint8_t(count));
}

TEST(FormsParse, TheTargetTailSetsAFlagPerPart) {
  // LIST adds 1 to the flags, KIND 2 and DEFAULT 4, so all three give 7. The count covers the LIST
  // operands alone and stays 0 with just a DEFAULT. In the last row the 09h still belongs to the
  // subscripted target, whose index is emitted before its name.
  const CodeCase cases[] = {
      {"X TO v", V("V") + B({0, 0})},
      {"X LIST 1, 2 TO v", S(1) + S(2) + V("V") + B({1, 2})},
      {"X LIST 1 KIND k TO v", S(1) + V("K") + V("V") + B({3, 1})},
      {"X DEFAULT \"d\" TO v", T("d") + V("V") + B({4, 0})},
      {"X LIST 1 KIND k DEFAULT 2 TO a[3]", S(1) + V("K") + S(2) + S(3) + V("A") + B({0x09, 7, 1})},
  };
  expect_codes(target_tail, cases);
  EXPECT_EQ(compile_one(target_tail, "X LIST 1 v").error, "58@1");
  EXPECT_EQ(compile_one(target_tail, "X TO 5").error, "71@1");
}

template <int Type>
void list_of_type(compiler::CompileState& cs) {
  compiler::OperandList list;
  // Unlike the two handlers above, this one reads no token before it calls the parser.
  compiler::forms_parse_list(cs, 1, Type, list, compiler::kListLimit, 1);
  for (int32_t n : list) compiler::gen_expression(cs, n);
}

TEST(FormsParse, OperandListsAndTheirErrors) {
  EXPECT_EQ(compile_one(list_of_type<3>, "X 1, 2, 3 Y").code, bytes(S(1) + S(2) + S(3)));
  EXPECT_EQ(compile_one(list_of_type<4>, "X 1, 2, 3").code, bytes(S(1) + S(2)));
  EXPECT_EQ(compile_one(list_of_type<4>, "X 1, 2, 3").after, "#260") << "the list stops at its second operand";
  EXPECT_EQ(compile_one(list_of_type<3>, "X").error, "64@1");
  EXPECT_EQ(compile_one(list_of_type<3>, "X SHOW").error, "60@1");
  EXPECT_EQ(compile_one(list_of_type<3>, "X\nSHOW").code, bytes(V("SHOW"))) << "a keyword on a later line";
  EXPECT_EQ(compile_one(list_of_type<3>, "X 1 2.5").error, "59@1");
  const auto list_of = [](int n) {
    std::string out = "X ";
    for (int i = 0; i < n; ++i) out += std::string(i == 0 ? "" : i % 20 ? ", " : ",\n") + "1";
    return out;
  };
  EXPECT_EQ(compile_one(list_of_type<3>, list_of(255)).error, "");
  EXPECT_EQ(compile_one(list_of_type<3>, list_of(256)).error, "630@13");
}

}  // namespace
