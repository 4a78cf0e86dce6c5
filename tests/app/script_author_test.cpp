// tests/app/script_author_test.cpp: scripts as their authors meet them:
// written as .SC files, compiled by the built rkc and run by the built
// program with the built resource file at its default settings. Each case
// checks what the script computed: the main script's RETURN value is the
// end message, which a run without a screen writes on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/run_support.h"

namespace {

using app_test::ScriptRun;

std::string numbered_lines(const std::string& head, int from, int to, const std::string& pattern,
                           const std::string& tail) {
  std::string out = head;
  for (int i = from; i <= to; ++i) {
    std::string line = pattern;
    for (size_t at; (at = line.find('#')) != std::string::npos;) line.replace(at, 1, std::to_string(i));
    out += line + "\n";
  }
  return out + tail;
}

struct ScriptCase {
  const char* what;
  std::string source;
  std::string out;  // everything the run wrote
};

void expect_script_output(const ScriptCase& c) {
  SCOPED_TRACE(c.what);
  ScriptRun s;
  app_test::compile_and_run_script(&s, "job", c.source);
  ASSERT_TRUE(s.built) << s.compile.out;
  EXPECT_FALSE(s.run.timed_out);
  EXPECT_EQ(s.run.out, c.out);
  EXPECT_EQ(s.run.exit_code, 0);
}

// The code heap has the size the memory split gives it: deep recursion, a
// procedure of many kilobytes and hundreds of variables all fit with the
// default settings (a heap left at its 5,000-byte floor fails each of them
// with "Not enough memory for the code").
TEST(ScriptAuthor, DefaultCodeHeapHoldsDeepRecursionLargeProceduresAndManyVariables) {
  const ScriptCase cases[] = {
      {"recursion 1,000 deep",
       "PROC DIVE(n)\n  IF n > 0 THEN\n    DIVE(n - 1)\n    levels = levels + 1\n  ENDIF\nENDPROC\n"
       "levels = 0\nDIVE(1000)\nRETURN levels\n",
       "1000\n"},
      {"a procedure of more than 10 KB of code",
       numbered_lines("PROC LONGPROC()\n", 1, 600, "  total = total + #", "ENDPROC\ntotal = 0\nLONGPROC()\nRETURN total\n"),
       "180300\n"},
      {"500 variables",
       numbered_lines("", 1, 500, "v# = #", numbered_lines("sum = 0\n", 1, 500, "sum = sum + v#", "RETURN sum\n")),
       "125250\n"},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

}  // namespace
