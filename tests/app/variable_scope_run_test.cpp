// tests/app/variable_scope_run_test.cpp: the scope rules of variables where
// a lookup could go stale, in scripts compiled by the built rkc and run by
// the built program at its default settings: a name that means another entry
// on each pass of a loop (a PRIVATE shadowing a global, a closed procedure's
// USEVARS link to its caller's variable, a closed procedure's own variable
// of a global's name) and a parameter of the same name at every level of a
// recursion; a variable that a procedure called inside an expression
// changes before the operator reads it. Each case checks what the script
// computed (its RETURN value, the end message).
#include <gtest/gtest.h>

#include <string>

#include "tests/app/run_support.h"

namespace {

struct ScopeCase {
  const char* what;
  std::string source;
  std::string out;
};

TEST(VariableScopeRun, EachPassOfALoopFindsTheEntryInScope) {
  const ScopeCase cases[] = {
      {"a PRIVATE shadows the global inside a loop, which sees the global again after each call",
       "PROC SHADOW() PRIVATE x\n  x = 100\n  total = total + x\nENDPROC\n"
       "x = 1\ntotal = 0\ni = 0\nWHILE i < 5\n  total = total + x\n  SHADOW()\n  total = total + x\n"
       "  i = i + 1\nENDWHILE\nRETURN total * 10 + x\n",
       "5101\n"},
      {"a closed procedure changes its caller's variable through USEVARS on every pass",
       "PROC CLOSED BUMP() USEVARS total\n  total = total + 10\nENDPROC\n"
       "total = 0\ni = 0\nWHILE i < 3\n  BUMP()\n  total = total + 1\n  i = i + 1\nENDWHILE\nRETURN total\n",
       "33\n"},
      {"a closed procedure's own variable of a global's name leaves the global alone",
       "PROC CLOSED OWN() USEVARS hits\n  total = 7\n  hits = hits + total\nENDPROC\n"
       "total = 1\nhits = 0\ni = 0\nWHILE i < 3\n  OWN()\n  total = total + 1\n  i = i + 1\nENDWHILE\n"
       "RETURN hits * 100 + total\n",
       "2104\n"},
      {"a procedure called between a variable and its operator changes it: the operator reads the new value",
       "PROC BUMP()\n  x = x * 10\n  RETURN 0\nENDPROC\n"
       "x = 1\ny = x + BUMP()\nx = 2\nz = BUMP() - x\nx = 3\nw = x * (BUMP() + 1)\nx = 4\nv = x + 0 + BUMP()\n"
       "RETURN y * 1000000 + (0 - z) * 10000 + w * 100 + v\n",
       "10203004\n"},
      {"each level of a recursion reads its own parameter after the deeper levels returned",
       "PROC DESCEND(k)\n  IF k > 0 THEN\n    DESCEND(k - 1)\n    total = total + k\n  ENDIF\nENDPROC\n"
       "total = 0\nk = 1000\nDESCEND(200)\nRETURN total + k\n",
       "21100\n"},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.what);
    app_test::ScriptRun s;
    app_test::compile_and_run_script(&s, "scope", c.source);
    ASSERT_TRUE(s.built) << s.compile.out;
    EXPECT_FALSE(s.run.timed_out);
    EXPECT_EQ(s.run.out, c.out);
    EXPECT_EQ(s.run.exit_code, 0);
  }
}

}  // namespace
