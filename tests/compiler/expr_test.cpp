// tests/compiler/expr_test.cpp: expression trees (printed as s-expressions),
// the code they compile to, and the errors of malformed expressions with
// their positions.
#include "compiler/expr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/lexer.h"
#include "tests/support/hex_text.h"

namespace {

using compiler::CompileAbort;
using compiler::CompileState;
using compiler::ExprSetting;

// Checks the expression compiler at three depths: the parsed tree, the generated bytes, and the
// number, line and column of errors. compile() sets up a lexer and a code buffer, parses, prints
// the tree through sexpr() and generates code as an expression, an assignment or a condition; an
// abort replaces all of that with the last diagnostic. Later tests drive the state directly where
// they need a procedure lookup, a reused state or statement markers. Those marker tests read
// several expressions in a row, since a marker's length is filled by the marker after it.
const compiler::BuiltinNames& names() {
  static compiler::BuiltinNames t = [] {
    const std::pair<std::string_view, int> list[] = {
        {"ABS", 0}, {"IIF", 65}, {"TYPE", 167}, {"TODAY", 166}, {"MATCH", 107}, {"SUBSTR", 157}, {"UPPER", 168}};
    compiler::BuiltinNames b;
    EXPECT_TRUE(compiler::builtin_names_from_list(list, &b).ok());
    return b;
  }();
  return t;
}

struct Compiled {
  std::string tree;    // s-expression, "" after an error
  std::string code;    // hex bytes
  std::string error;   // "N@line:column [text]"
};

std::string sexpr(const CompileState& cs, int32_t n) {
  const compiler::ExprNode& node = cs.emit.nodes[size_t(n)];
  std::string head;
  switch (node.kind) {
    case 1: head = "\"" + std::string(compiler::node_text(cs, node)) + "\""; break;
    case 3: head = std::to_string(node.short_value); break;
    case 4: {
      char b[32];
      std::snprintf(b, sizeof b, "%g", node.number);
      head = b;
      break;
    }
    case 8: head = std::string(compiler::node_text(cs, node)); break;
    default: head = "k" + std::to_string(node.kind);
  }
  if (node.child < 0) return head;
  std::string out = "(" + head;
  // Children are linked by index through next, and a negative index ends the chain. They print in
  // stored order, so a call shows its last argument first and its name at the end.
  for (int32_t c = node.child; c >= 0; c = cs.emit.nodes[size_t(c)].next) out += " " + sexpr(cs, c);
  return out + ")";
}

using test_support::hex;

enum class What { Expression, Assignment, Condition };

// An assignment target as the statement compilers read one: a store form of
// a field reference, a name, or an array element as a target.
int32_t parse_target(CompileState& cs) {
  compiler::lex_next_token(cs);
  if (cs.lex.token == compiler::kTokBracketOpen) return compiler::parse_field_reference(cs, 0);
  const int32_t name = compiler::node_new(cs, compiler::kTokWord);
  // The token's text must be noted before the next token is read, because that replaces it in the
  // lexer state.
  cs.emit.nodes[size_t(name)].text_offset = cs.lex.text_offset;
  cs.emit.nodes[size_t(name)].text_length = cs.lex.text_length;
  compiler::lex_next_token(cs);
  if (cs.lex.token == compiler::kTokBracketOpen) return compiler::parse_array_element(cs, name, true);
  return name;
}

Compiled compile(std::string_view source, ExprSetting setting = ExprSetting::Script, What what = What::Expression,
                 size_t room = 4000, bool memory = false) {
  CompileState cs;
  std::vector<uint8_t> code(room);
  // Scripts are files (calls go to the import list); formulas are texts in memory.
  if (setting == ExprSetting::Script && !memory)
    compiler::lex_begin_stream(cs, source, compiler::SourceKind::File, &names());
  else
    compiler::lex_begin_memory(cs, source, false, &names());
  // The size of code is the room the compiler has, which is how the tests of full buffers set
  // their limit.
  compiler::emit_begin(cs, code);
  cs.emit.setting = setting;
  // Amount is the only known report field, number 3; any other name gives -1.
  cs.emit.field_number_by_name = [](std::string_view n) { return n == "Amount" ? 3 : -1; };
  cs.emit.procedure_number = nullptr;
  Compiled out;
  try {
    if (what == What::Assignment) {
      const int32_t target = parse_target(cs);
      if (cs.lex.token != compiler::kTokEqual) return {"", "", "no ="};
      // The argument 1 makes the parser read its first token itself, as the current one is still
      // "=". markers_for() passes 0 because its first token is already read.
      const int32_t value = compiler::parse_expression_fresh(cs, 1);
      compiler::compile_assignment(cs, target, value);
    } else {
      const int32_t root = compiler::parse_expression_fresh(cs, 1);
      out.tree = sexpr(cs, root);
      if (what == What::Condition)
        compiler::compile_condition(cs, root);
      else
        compiler::gen_expression(cs, root);
    }
    out.code = hex(code.data(), cs.emit.write);
  } catch (const CompileAbort&) {
    const auto& d = cs.diagnostics.back();
    // Assigning the whole result drops a tree that was printed before generation failed.
    out = {"", "", std::to_string(d.number) + "@" + std::to_string(d.line) + ":" + std::to_string(d.column) +
                       (d.text.empty() ? "" : " " + d.text)};
  }
  return out;
}

struct ShapeCase {
  const char* source;
  const char* tree;
};

TEST(Expr, PrecedenceAndAssociativity) {
  // A number after k is the node's kind, and for operators and calls it is the opcode in decimal:
  // k22 is 16h for +, k35 is 23h for a minus sign, k60 is 3Ch for a call. Chains of AND or OR
  // become one node with many children, while comparisons and arithmetic nest to the left. Double
  // NOT and double minus cancel out, and names come out in upper case.
  const ShapeCase cases[] = {
      {"a OR b AND c", "(k33 A (k32 B C))"},
      {"a AND b OR c AND d", "(k33 (k32 A B) (k32 C D))"},
      {"NOT a = b", "(k34 (k30 A B))"},
      {"NOT NOT a", "A"},
      {"NOT NOT NOT a", "(k34 A)"},
      {"a = b = c", "(k30 (k30 A B) C)"},
      {"a AND b AND c", "(k32 A B C)"},
      {"a OR b OR c OR d", "(k33 A B C D)"},
      {"- - 5", "5"},
      {"-5.5", "-5.5"},
      {"-a * b", "(k24 (k35 A) B)"},
      {"a - b - c", "(k23 (k23 A B) C)"},
      {"a + b * c", "(k22 A (k24 B C))"},
      {"(a + b) * c", "(k24 (k22 A B) C)"},
      {"a / b * c", "(k24 (k25 A B) C)"},
      {"a < b + 1", "(k28 A (k22 B 1))"},
      {"a <> b AND c >= d", "(k32 (k31 A B) (k27 C D))"},
      {"f(1, 2)", "(k60 2 1 F)"},
      {"f()", "(k60 F)"},
      {"ABS(-x)", "(k64 (k35 X))"},
      {"IIF(c, a, b)", "(k132 B A C)"},
      {"arr[i + 1]", "(k9 (k22 I 1) ARR)"},
      {"\"t\" + x", "(k22 \"t\" X)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled r = compile(c.source);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.tree, c.tree);
  }
}

TEST(Expr, NameBeforeParenthesisOnTheNextLineIsNoCall) {
  // The parser stops at the line end and leaves the rest unread, so this is no error.
  EXPECT_EQ(compile("f\n(1)").tree, "F");
  EXPECT_EQ(compile("f (1)").tree, "(k60 1 F)");
  EXPECT_EQ(compile("arr\n[1]").tree, "ARR");  // "[" on the next line is no subscript
  EXPECT_EQ(compile("arr [1]").tree, "(k9 1 ARR)");
  // A built-in name without "(" is a plain name; its look-ahead read the next line.
  EXPECT_EQ(compile("abs\n[1]").tree, "ABS");
}

struct CodeCase {
  const char* source;
  const char* code;
};

TEST(Expr, CodeInsideStatements) {
  // A lone literal, name or field stands bare; other code goes between 16h with a length and 3Dh.
  // That length counts from its own first byte: 2 + 3 + 3 + 4 + 1 = 0Dh for f(1,2). Jump distances
  // count from the byte after them: in a AND b AND c the first 20h skips 4 + 3 + 4 = 0Bh bytes and
  // the second 4, both landing on 3Dh. In IIF, 84h skips 7 bytes to the other branch, and 3Bh at
  // the end of the first branch skips the 4 bytes of the second.
  const CodeCase cases[] = {
      {"5", "03 05 00"},
      {"-5", "03 FB FF"},
      {"x", "08 02 58 00"},
      {"TRUE", "06"},
      {"\"ab\"", "01 03 61 62 00"},
      {"f(1,2)", "16 0D 00 03 02 00 03 01 00 3C 02 00 00 3D"},
      {"-x", "16 08 00 08 02 58 00 23 3D"},
      {"y + 1", "16 0B 00 08 02 59 00 03 01 00 16 3D"},
      {"a AND b AND c",
       "16 15 00 08 02 41 00 20 0B 00 08 02 42 00 20 04 00 08 02 43 00 3D"},
      {"a OR b", "16 0E 00 08 02 41 00 21 04 00 08 02 42 00 3D"},
      {"IIF(c, a, b)", "16 15 00 08 02 43 00 84 07 00 08 02 41 00 3B 04 00 08 02 42 00 3D"},
      {"[Orders(2)->Total]", "01 06 54 6F 74 61 6C 00 03 02 00 01 07 4F 72 64 65 72 73 00 11"},
      {"[Orders(Q)->#]", "01 07 4F 72 64 65 72 73 00 15"},
      {"[]", "0A"},
      {"[ # ]", "0B"},
      {"[Total]", "01 06 54 6F 74 61 6C 00 0C"},
      {"[T->]", "01 02 54 00 0D"},
      {"[T -> f]", "01 02 66 00 01 02 54 00 0E"},
      {"[T->#]", "01 02 54 00 0F"},
      {"[T(3)->]", "03 03 00 01 02 54 00 10"},
      {"[T(3)->#]", "03 03 00 01 02 54 00 12"},
      {"[T(q)->]", "01 02 54 00 13"},
      {"[T(Q)->f]", "01 02 66 00 01 02 54 00 14"},
      {"arr[i + 1]", "16 0B 00 08 02 49 00 03 01 00 16 3D 08 04 41 52 52 00 09"},
      {"arr[2]", "16 0D 00 03 02 00 08 04 41 52 52 00 09 3D"},
      {"MATCH(a, b)", "16 0D 00 08 02 42 00 08 02 41 00 AC 02 3D"},
      {"TODAY()", "16 04 00 E2 3D"},
      {"TYPE(x)", "16 09 00 08 02 58 00 E3 00 3D"},
      {"TYPE([T(3)->f])", "16 10 00 01 02 66 00 03 03 00 01 02 54 00 E3 11 3D"},
      {"TYPE([f])", "16 0F 00 01 02 66 00 03 FF FF 01 01 00 E3 0C 3D"},
      {"TYPE([#])", "16 06 00 0B E3 00 3D"},
      {"TYPE([])", "16 0E 00 01 01 00 03 FF FF 01 01 00 E3 0A 3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled r = compile(c.source);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(Expr, FormulasAreBareCodeEndedByOneEnd) {
  // Formulas have no 16h frame, and even a lone literal gets the closing 3Dh. In a report, totals
  // become 3Eh with a number counted up in the order met, and their arguments leave nothing in
  // this code. Fields become 3Fh with the field's number, 3 for Amount and 0 for [#].
  const struct {
    const char* source;
    ExprSetting setting;
    const char* code;
  } cases[] = {
      {"x + 1", ExprSetting::CalcField, "08 02 58 00 03 01 00 16 3D"},
      {"5", ExprSetting::CalcField, "03 05 00 3D"},
      {"SUM([Amount], GROUP)", ExprSetting::ReportFormula, "3E 00 3D"},
      {"COUNT([Amount]) + sum([#])", ExprSetting::ReportFormula, "3E 00 3E 01 16 3D"},
      {"[Amount] * 2", ExprSetting::ReportFormula, "3F 03 03 02 00 18 3D"},
      {"[#]", ExprSetting::ReportFormula, "3F 00 3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled r = compile(c.source, c.setting);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.code, c.code);
  }
}

std::vector<std::string> g_shown;
int record(int n, std::initializer_list<std::string_view> texts) {
  // The list of texts may be empty, and reading its first element would then be invalid.
  const std::string_view text = texts.size() ? *texts.begin() : std::string_view();
  g_shown.push_back(std::to_string(n) + " " + std::string(text));
  return 0;
}

TEST(Expr, UnknownReportFieldIsShownAndKeepsMinusOne) {
  // The hook sits in the shared compiler state, so it is reset before the test and again at the
  // end to keep it from later tests.
  compiler::compiler_reset_for_tests();
  compiler::compiler_state().show_msg = record;
  g_shown.clear();
  const Compiled r = compile("[Nothing]", ExprSetting::ReportFormula);
  // The unknown field is a message, not an abort: code is still written, with -1 as the byte FFh.
  EXPECT_EQ(r.code, "3F FF 3D");
  EXPECT_EQ(g_shown, std::vector<std::string>{"675 Nothing"});
  compiler::compiler_reset_for_tests();
}

TEST(Expr, ErrorsAndTheirPositions) {
  // Lines count from 1 and columns from 0. When the source ends too early, the position mostly
  // stays on the last token: "a +" gives column 2, that of the plus sign. The text after 82 is the
  // number of operands the built-in wants, 1 for ABS and 3 for IIF. The last case shows that a
  // call refused in a formula is accepted in a script.
  const struct {
    const char* source;
    ExprSetting setting;
    const char* error;
  } cases[] = {
      {"(a + b", ExprSetting::Script, "78@1:5"},
      {"f(1, 2", ExprSetting::Script, "78@1:5"},
      {"ABS(1, 2)", ExprSetting::Script, "78@1:5"},
      {"[Orders(0)->Total]", ExprSetting::Script, "79@1:8"},
      {"[Orders(x)->Total]", ExprSetting::Script, "79@1:8"},
      {"[Orders(2) Total]", ExprSetting::Script, "80@1:11"},
      {"[Orders(2)->Total", ExprSetting::Script, "58@1:10 ]"},  // "Expected ]"
      {"[Or{ders]", ExprSetting::Script, "81@1:0"},
      {"[T->a(b)]", ExprSetting::Script, "81@1:0"},
      {"ABS()", ExprSetting::Script, "82@1:4 1"},
      {"IIF(a, b)", ExprSetting::Script, "82@1:8 3"},
      {"TODAY(1)", ExprSetting::Script, "78@1:6"},
      {"arr[1", ExprSetting::Script, "84@1:4"},
      {"a +", ExprSetting::Script, "85@1:2"},
      {"", ExprSetting::Script, "85@0:0"},
      {"a * )", ExprSetting::Script, "85@1:4"},
      {"a = #", ExprSetting::Script, "85@1:4"},
      {"\n\na AND", ExprSetting::Script, "85@3:2"},
      {"f(1)", ExprSetting::CalcField, "276@1:1"},
      {"TOTAL(x)", ExprSetting::ReportFormula, "276@1:5"},
      {"f(1)", ExprSetting::Script, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(compile(c.source, c.setting).error, c.error);
  }
}

TEST(Expr, CallsAgainstTheRunningProgramNeedTheProcedure) {
  // Texts in memory call the running program's procedures by number; none
  // is known here.
  EXPECT_EQ(compile("f(1)").error, "");
  CompileState cs;
  std::vector<uint8_t> code(100);
  compiler::lex_begin_memory(cs, "g(1)", false, &names());
  compiler::emit_begin(cs, code);
  // The name arrives in upper case although the source has g. The 7 found here goes into the word
  // after the argument count: 3C 01 07 00.
  cs.emit.procedure_number = [](std::string_view n) { return n == "G" ? 7 : -1; };
  compiler::compile_expression(cs, 1);
  EXPECT_EQ(hex(code.data(), cs.emit.write), "16 0A 00 03 01 00 3C 01 07 00 3D");
  compiler::lex_begin_memory(cs, "h(1)", false, &names());
  compiler::emit_begin(cs, code);
  EXPECT_THROW(compiler::compile_expression(cs, 1), CompileAbort);
  EXPECT_EQ(cs.diagnostics.back().number, 200);
  EXPECT_EQ(cs.diagnostics.back().text, "H");
}

TEST(Expr, ScriptCallsCollectEachProcedureOnce) {
  CompileState cs;
  std::vector<uint8_t> code(200);
  compiler::lex_begin_stream(cs, "\nf(1) + g(2) + f(3)\n", compiler::SourceKind::File, &names());
  compiler::emit_begin(cs, code);
  compiler::compile_expression(cs, 1);
  // A call holds the procedure's index in this list, so both calls of F write 00 00 and the call
  // of G writes 01 00.
  EXPECT_EQ(cs.emit.called, (std::vector<std::string>{"F", "G"}));
  EXPECT_EQ(hex(code.data(), cs.emit.write),
            "16 1A 00 03 01 00 3C 01 00 00 03 02 00 3C 01 01 00 16 03 03 00 3C 01 00 00 16 3D");
}

TEST(Expr, LongChainsOfPendingJumpsAreRefused) {
  // 258 operands leave 257 jumps pending; 257 operands fill the stack exactly.
  std::string chain = "a";
  // A line feed before each AND keeps the script's lines short, so the limit met is that of the
  // jumps.
  for (int i = 0; i < 257; ++i) chain += "\nAND a";
  EXPECT_EQ(compile(chain, ExprSetting::Script, What::Expression, 8000).error.substr(0, 4), "630@");
  std::string fits = "a";
  for (int i = 0; i < 256; ++i) fits += "\nAND a";
  EXPECT_EQ(compile(fits, ExprSetting::Script, What::Expression, 8000).error, "");
}

TEST(Expr, TooManyNodesIsError630) {
  std::string sum = "1";
  // Each line adds a literal and a sum node, about 2,200 nodes in all. Their code needs some 4,400
  // bytes, so the larger room makes sure that the nodes run out first.
  for (int i = 0; i < 1100; ++i) sum += "\n+1";
  EXPECT_EQ(compile(sum, ExprSetting::Script, What::Expression, 20000).error.substr(0, 4), "630@");
}

TEST(Expr, CodeThatDoesNotFitIsRefused) {
  // The code is 3 bytes of 16h and length, twice 4 for the names, one for the sum and one for 3Dh:
  // 13, so 12 is one short.
  EXPECT_EQ(compile("a + b", ExprSetting::Script, What::Expression, 12).error, "581@1:4");
  EXPECT_EQ(compile("a + b", ExprSetting::Script, What::Expression, 13).error, "");
}

TEST(Emit, AssignmentsInSlotForm) {
  // 24h loads an operand into a slot, and the byte after it holds the operand's form plus 20h for
  // the second slot or 40h for the third: a name is 1Bh, 3Bh or 5Bh. The value takes the first
  // slot, so x = 5 has its target in the second. A computed value such as a + b is left by
  // ordinary code, and the target then moves to the first slot. Fields and computed subscripts use
  // no slots: the value is pushed first and the target after it.
  const CodeCase cases[] = {
      {"x = 5", "24 03 05 00 24 3B 02 58 00 3A 05"},
      {"x = TRUE", "24 18 01 00 24 3B 02 58 00 3A 05"},
      {"x = FALSE", "24 18 00 00 24 3B 02 58 00 3A 05"},
      {"x = 1.5", "24 06 00 00 00 00 00 00 F8 3F 24 3B 02 58 00 3A 05"},
      {"x = y", "24 1B 02 59 00 24 3B 02 58 00 3A 05"},
      {"x = a + b", "16 0C 00 08 02 41 00 08 02 42 00 16 3D 24 1B 02 58 00 3A 07"},
      {"arr[2] = 1", "24 03 01 00 24 23 02 00 24 5B 04 41 52 52 00 3A 09"},
      {"[Total] = 1", "03 01 00 01 06 54 6F 74 61 6C 00 27"},
      {"[T(2)->f] = x", "08 02 58 00 01 02 66 00 03 02 00 01 02 54 00 2B"},
      {"arr[i + 1] = 1", "03 01 00 16 0B 00 08 02 49 00 03 01 00 16 3D 08 04 41 52 52 00 09 25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled r = compile(c.source, ExprSetting::Script, What::Assignment);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(Emit, TextsSwitchToTheLongFormAt255Characters) {
  const std::string t254(254, 't'), t255(255, 't');
  // Only a text in memory holds a literal this long: a script line has 255 characters.
  const Compiled a = compile("\"" + t254 + "\"", ExprSetting::Script, What::Expression, 4000, true);
  ASSERT_EQ(a.error, "");
  // The length counts the closing zero: 254 letters give 255, the most one byte holds. With 255
  // letters it is 256, so opcode 02h takes over with the word 00 01.
  EXPECT_EQ(a.code.substr(0, 5), "01 FF");
  EXPECT_EQ(a.code.size(), 3 * (2 + 255) - 1);
  const Compiled b = compile("\"" + t255 + "\"", ExprSetting::Script, What::Expression, 4000, true);
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(b.code.substr(0, 8), "02 00 01");
  EXPECT_EQ(b.code.size(), 3 * (3 + 256) - 1);
}

TEST(Emit, NamesOver254CharactersAreRefusedNotWrapped) {
  const Compiled fits = compile(std::string(254, 'n'), ExprSetting::Script, What::Expression, 4000, true);
  ASSERT_EQ(fits.error, "");
  EXPECT_EQ(fits.code.substr(0, 5), "08 FF");
  // With its zero the name would need 256, which the length byte would hold as 0; names have no
  // long form, hence the error.
  EXPECT_EQ(compile(std::string(255, 'n'), ExprSetting::Script, What::Expression, 4000, true).error, "88@1:0");
}

TEST(Emit, ConditionsInSlotForm) {
  // Simple tests load slots and end in 3Ah with a code for the comparison. 83h and 84h then skip
  // the next test, 5 bytes of load and 2 of 3Ah, hence 07 00. In a AND b OR c a false a skips b
  // and lands on the 84h, which skips c if the result is already true. A side that must be
  // computed, as in a + 1 > 2, sends the whole condition back to ordinary expression code.
  const CodeCase cases[] = {
      {"a", "24 1B 02 41 00 3A 74"},
      {"a > 1", "24 1B 02 41 00 24 23 01 00 3A 15"},
      {"a <> b", "24 1B 02 41 00 24 3B 02 42 00 3A 65"},
      {"a AND b OR c",
       "24 1B 02 41 00 3A 74 83 07 00 24 1B 02 42 00 3A 74 84 07 00 24 1B 02 43 00 3A 74"},
      {"NOT a", "24 1B 02 41 00 3A 74 85"},
      {"a + 1 > 2", "16 0F 00 08 02 41 00 03 01 00 16 03 02 00 1A 3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled r = compile(c.source, ExprSetting::Script, What::Condition);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.code, c.code);
  }
}

}  // namespace

namespace {

// Each statement is "x = <n>" read by the expression parser after a marker.
std::vector<uint8_t> markers_for(std::string_view source, CompileState* cs_out = nullptr) {
  CompileState cs;
  std::vector<uint8_t> code(4000);
  compiler::lex_begin_stream(cs, source, compiler::SourceKind::File, nullptr);
  compiler::emit_begin(cs, code);
  // The first token is read ahead, because a marker takes its position from the current token.
  compiler::lex_next_token(cs);
  while (cs.lex.token != compiler::kTokEnd) {
    compiler::expr_statement_reset(cs);
    // Written before the expression, while the current token is still the statement's first; it
    // also closes the length of the marker before.
    compiler::emit_statement_marker(cs, 0x1D);
    compiler::compile_expression(cs, 0);
  }
  // The closing statement of a procedure leaves no later marker to fill.
  compiler::emit_statement_marker(cs, 0x64);
  code.resize(cs.emit.write);
  if (cs_out) *cs_out = cs;
  return code;
}

TEST(Emit, StatementMarkersCarryPositionLengthAndLine) {
  // Line offsets: "a" 0 (counts 2), the long statement from 2 (counts 252)
  // over to 254 (counts 8), an empty line 262, "c" 263.
  const std::string source = "a\n  \"" + std::string(245, 'q') + "\" +\n  b + 1\n\nc\n";
  CompileState cs;
  const std::vector<uint8_t> code = markers_for(source, &cs);
  // Three expressions and the closing marker.
  EXPECT_EQ(cs.emit.statement_count, 4u);
  // "a": position 0, ends where the next token was asked for (offset 1), line 1.
  EXPECT_EQ(hex(code.data(), 8), "1D 00 00 00 01 01 00 00");
  // After 08 02 41 00: position 2 + column 2; it ends at 254 + 7 = 261, a
  // length of 257 that the byte holds as 1; line 2.
  EXPECT_EQ(hex(code.data() + 12, 8), "1D 04 00 00 01 02 00 00");
  // "c" at 263 (107h) on line 5, its length filled by the closing marker.
  const size_t third = code.size() - 8 - 4 - 8;
  EXPECT_EQ(hex(code.data() + third, 8), "1D 07 01 00 01 05 00 00");
  EXPECT_EQ(code[code.size() - 8], 0x64);
}

}  // namespace

namespace {

TEST(Emit, MarkerPositionAndLineHoldTwentyFourBits) {
  CompileState cs;
  std::vector<uint8_t> code(16);
  compiler::lex_begin_stream(cs, "x\n", compiler::SourceKind::File, nullptr);
  compiler::emit_begin(cs, code);
  compiler::lex_next_token(cs);
  // Set by hand after the token is read, which saves a source of 16 MB. Only the low three bytes
  // are kept: 1000005h is written as 05 00 00 and 1000002h as 02 00 00. The length stays 0 since
  // no marker follows.
  cs.lex.line_offset = 0x1000005;  // past 16,777,215
  cs.lex.line_number = 0x1000002;
  compiler::emit_statement_marker(cs, 0x1D);
  EXPECT_EQ(hex(code.data(), 8), "1D 05 00 00 00 02 00 00");
}

}  // namespace
