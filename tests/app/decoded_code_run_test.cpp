// tests/app/decoded_code_run_test.cpp: the statement code a procedure runs
// in its decoded form (arithmetic and comparisons on numbers, the assignment
// of their value, slot comparisons, markers and jumps) computes what the
// expression half computes, gives way to it wherever a value or a state
// needs its rules, and is not trusted once the code it was read from has
// moved or gone: in scripts compiled by the built rkc and run by the built
// program. A text given to EXECUTE runs outside any procedure, where only
// the expression half runs, so a script can compare the two on one value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/run_support.h"

namespace {

using app_test::ScriptRun;

const std::string kNoKey = "No more input: the wait for a key ends here.\n";

struct RunCase {
  const char* what;
  std::string source;
  std::string out;
};

void expect_run(const RunCase& c, const std::vector<std::string>& switches = {}) {
  SCOPED_TRACE(c.what);
  ScriptRun s;
  s.switches = switches;
  app_test::compile_and_run_script(&s, "job", c.source);
  ASSERT_TRUE(s.built) << s.compile.out;
  EXPECT_FALSE(s.run.timed_out);
  EXPECT_EQ(s.run.out, c.out);
  EXPECT_EQ(s.run.exit_code, 0);
}

// The expression computed in the procedure (decoded) and by EXECUTE (the
// expression half): the value when both agree.
std::string both_ways(const std::string& setup, const std::string& expr) {
  return setup + "\nmine = " + expr + "\nEXECUTE \"theirs = " + expr +
         "\"\nIF mine <> theirs THEN\n  RETURN \"they differ\"\nENDIF\nRETURN mine\n";
}

// A short result that leaves the short's range becomes a number, -32768
// included (it is the short's blank marker, which would show as nothing); a
// number anywhere makes a number; a comparison makes a logical.
TEST(DecodedCodeRun, ArithmeticGivesTheValuesOfTheExpressionHalf) {
  const RunCase cases[] = {
      {"a short plus one past its range", both_ways("a = 32767", "a + 1"), "32768\n"},
      {"down to the short's blank marker", both_ways("a = 32767", "0 - a - 1"), "-32768\n"},
      {"a short times a short past its range", both_ways("a = 300", "a * a"), "90000\n"},
      {"a short result that fits", both_ways("a = 300", "a * 2 - 1"), "599\n"},
      {"a number among shorts", both_ways("a = 3", "a * 2 + 0.5"), "6.5\n"},
      {"a comparison's logical", both_ways("a = 3", "a * 2 > 5"), "True\n"},
      {"a comparison of a short with a number", both_ways("a = 3", "a = 3.0"), "True\n"},
  };
  for (const RunCase& c : cases) expect_run(c);
}

// Whatever the decoded form does not take runs as ever: a text joins, a
// logical or a text in arithmetic is the expression half's message, a
// missing variable is message 17 at the statement that reads it, and
// ERRORPROC's "run it again" runs the decoded statement again.
TEST(DecodedCodeRun, WhatItDoesNotTakeRunsAsEver) {
  const std::string recover =
      "PROC RECOVER()\n  tries = tries + 1\n  NOSUCH = 7\n  RETURN 1\nENDPROC\nERRORPROC = \"RECOVER\"\ntries = 0\n";
  const RunCase cases[] = {
      {"texts join", "s = \"ab\"\nt = s + \"c\"\nRETURN t\n", "abc\n"},
      {"a logical added to", "t = TRUE\nx = t + 1\nRETURN \"went on\"\n", "A logical value cannot be added to\n" + kNoKey},
      {"a logical as the right operand", "t = TRUE\nx = 5 + t\nRETURN \"went on\"\n",
       "A blank value cannot be used here\n" + kNoKey},
      {"a text in arithmetic", "s = \"ab\"\nx = s * 2\nRETURN \"went on\"\n",
       "A number is expected here\n" + kNoKey},
      {"a missing variable", "x = 1\nx = NOSUCH + 1\nRETURN \"went on\"\n",
       "Variable NOSUCH does not exist or has no value\n" + kNoKey},
      {"a missing variable, then the statement again", recover + "x = NOSUCH + 1\nRETURN x * 100 + tries\n", "801\n"},
      {"a missing variable in a loop's test, then the test again",
       recover + "i = 0\nWHILE i < NOSUCH\n  i = i + 1\nENDWHILE\nRETURN i * 100 + tries\n", "701\n"},
  };
  for (const RunCase& c : cases) expect_run(c);
}

// In a loop the same decoded statement meets another entry on each pass:
// a variable EXECUTE makes after the loop read the global, a PRIVATE of a
// called procedure, a parameter of every level of a recursion.
TEST(DecodedCodeRun, EachPassReadsTheVariableInScope) {
  const RunCase cases[] = {
      {"EXECUTE makes a private variable the loop reads from then on",
       "PROC CLOSED INNER() USEVARS total\n  i = 0\n  WHILE i < 4\n    IF i = 2 THEN\n      EXECUTE \"q = 100\"\n"
       "    ENDIF\n    IF i > 1 THEN\n      total = total + q\n    ENDIF\n    i = i + 1\n  ENDWHILE\nENDPROC\n"
       "q = 1\ntotal = 0\nINNER()\nRETURN total + q\n",
       "201\n"},
      {"a PRIVATE of the called procedure hides the loop's variable there only",
       "PROC HIDE() PRIVATE n\n  n = 1000\n  total = total + n\nENDPROC\n"
       "n = 1\ntotal = 0\ni = 0\nWHILE i < 3\n  total = total + n\n  HIDE()\n  i = i + 1\nENDWHILE\nRETURN total\n",
       "3003\n"},
      {"recursion reads its own parameter at each level, before and after the deeper calls",
       "PROC R(k)\n  IF k > 0 THEN\n    before = before + k\n    R(k - 1)\n    after = after + k * 2\n  ENDIF\nENDPROC\n"
       "before = 0\nafter = 0\nR(50)\nRETURN before * 10000 + after\n",
       "12752550\n"},
  };
  for (const RunCase& c : cases) expect_run(c);
}

// A procedure's entry binds its names as ever: a parameter is found by a
// procedure it calls (the scope is dynamic) and by EXECUTE, every name is
// bound, and a call with the wrong count of values is message 197.
TEST(DecodedCodeRun, ProcedureEntryBindsItsNamesAsEver) {
  const RunCase cases[] = {
      {"a parameter seen by the procedure called and by EXECUTE",
       "PROC INNER()\n  RETURN k * 2\nENDPROC\nPROC OUTER(k)\n  r = INNER() + k\n  EXECUTE \"s = k + 1\"\n"
       "  RETURN r * 100 + s\nENDPROC\nk = 1\nRETURN OUTER(7) * 10 + k\n",
       "21081\n"},
      {"a variable's value and a computed one, each found by its parameter's name",
       "PROC SUM3(a, b, c)\n  RETURN a + b + c\nENDPROC\nten = 10\nRETURN SUM3(ten, 3, ten * 10)\n",
       "113\n"},
      {"too few values", "PROC TWO(a, b)\n  RETURN a\nENDPROC\nEXECUTE \"x = TWO(1)\"\nRETURN \"went on\"\n",
       "Wrong number of parameters: 2\n" + kNoKey},
  };
  for (const RunCase& c : cases) expect_run(c);
}

// In a code heap too small for both, two long procedures push each other
// out on every call and are loaded again, wherever there is room: the
// decoded form of one is never run over code that moved or that another
// procedure's loading replaced.
TEST(DecodedCodeRun, CodeThatMovedOrWasReplacedIsDecodedAgain) {
  const std::string a = app_test::numbered_lines("PROC PA()\n", 1, 200, "  total = total + #", "ENDPROC\n");
  const std::string b = app_test::numbered_lines("PROC PB()\n", 1, 200, "  total = total - # * 2", "ENDPROC\n");
  expect_run({"calls in turn", a + b + "total = 0\ni = 0\nWHILE i < 4\n  PA()\n  total = total + 100000\n  PB()\n"
                                       "  i = i + 1\nENDWHILE\nRETURN total\n",
              "319600\n"},
             {"-CODEPCT", "0", "-CODEMIN", "8000"});
}

}  // namespace
