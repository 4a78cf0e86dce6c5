// tests/builtins/print_run_test.cpp: scripts that assign and print, compiled
// by the built rkc and run on the headless desktop through the installed
// service tables; each case checks the canvas the script left.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/zir_cases.h"

namespace {

using test_support::ZirCase;

std::string rep(char c, size_t n) { return std::string(n, c); }
// Makes a script string literal. Quotes inside the text are not escaped, so callers pass plain
// letters only.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(PrintRun, ValuesPrintOnANewLineOrAtTheCursor) {
  // The cursor starts at row 0 and ? moves to a new line before it prints, so cases that open with
  // ? expect an empty row 0 and their text on row 1.
  const ZirCase cases[] = {
      {"a new line, then values at the cursor", "? \"a\", 1 + 2\n?? \"b\"\n", {"", "a3b"}},
      {"a variable and array elements assigned and printed",
       "ARRAY a[3]\na[2] = \"two\"\na[3] = a[2] + \"!\"\nx = 5\n? a[2], x * 2, a[3]\n", {"", "two10two!"}},
      {"a dynarray element stored under its index as text",
       "DYNARRAY d[]\nd[3] = \"three\"\n? d[\"3\"]\n", {"", "three"}},
      {"a margin: each new line starts at it", "SETMARGIN 4\n? \"m\"\n? \"n\"\n", {"", "    m", "    n"}},
      {"the cursor placed, then printed at", "@ 3, 10\n?? \"here\"\n", {"", "", "", "          here"}},
  };
  test_support::expect_zir_cases(cases);
}

TEST(PrintRun, TextWrapsToColumnZeroAndIsCutAt255) {
  // From column 70 the ten a's fill columns 70 to 79, the b's fill row 1 exactly and the c's start
  // row 2 at column 0. In the 300-character case 150 p's and 105 q's survive the cut: 80 + 80 + 80
  // + 15 = 255.
  const std::string split = rep('a', 10) + rep('b', 80) + rep('c', 10);
  const ZirCase cases[] = {
      {"100 characters at column 70 of 80 split 10, 80, 10",
       "@ 0, 70\n?? " + quoted(split) + "\n",
       {rep(' ', 70) + rep('a', 10), rep('b', 80), rep('c', 10)}},
      {"a text of 300 keeps its first 255",
       "x = " + quoted(rep('p', 150)) + " + " + quoted(rep('q', 150)) + "\n@ 0, 0\n?? x\n",
       {rep('p', 80), rep('p', 70) + rep('q', 10), rep('q', 80), rep('q', 15)}},
      {"lines of text: an exact row fill does not leave an empty row",
       "TEXT\n" + rep('e', 80) + "\nnext\nENDTEXT\n", {rep('e', 80), "next"}},
  };
  test_support::expect_zir_cases(cases);
}

TEST(PrintRun, APrintBelowTheLastRowStartsAgainAtRowZero) {
  // This first run serves only to learn the view's height from the canvas it leaves, so the case
  // below holds for whatever height the desktop has.
  const test_support::ZirRun run = test_support::run_zir_script("@ 0, 0\n?? \"top\"\n");
  ASSERT_TRUE(run.compiled) << run.compile_output;
  const int last = int(run.canvas.size()) - 1;
  // Row 0 and the last row must be different rows, or the wrap could not be told from an
  // overprint.
  ASSERT_GT(last, 1);
  const ZirCase cases[] = {
      {"? on the last row wraps to row 0",
       "@ " + std::to_string(last) + ", 0\n?? \"last\"\n? \"wrapped\"\n",
       [&] {
         // Rows in between stay empty, which shows that the wrap neither scrolled the view nor
         // moved "last" from its row.
         std::vector<std::string> rows(size_t(last) + 1);
         rows[0] = "wrapped", rows[size_t(last)] = "last";
         return rows;
       }()},
  };
  test_support::expect_zir_cases(cases);
}

TEST(PrintRun, ClearCodesClearFromTheCursor) {
  // A full row of 80 leaves the cursor at the start of the next, so two prints fill rows 0 and 1.
  // CLEAR EOS at column 40 then leaves columns 0 to 39 on both rows. Plain CLEAR keeps the cursor
  // where "gone" ended, so "kept" starts at row 1, column 4.
  const std::string full = rep('f', 80);
  const ZirCase cases[] = {
      {"CLEAR EOL at column 79 clears one cell",
       "@ 0, 0\n?? " + quoted(full) + "\n?? " + quoted(full) + "\n@ 0, 79\nCLEAR EOL\n",
       {rep('f', 79), full}},
      {"CLEAR EOS clears from the cursor to the end of each later row",
       "@ 0, 0\n?? " + quoted(full) + "\n?? " + quoted(full) + "\n@ 0, 40\nCLEAR EOS\n",
       {rep('f', 40), rep('f', 40)}},
      {"CLEAR clears the whole view", "? \"gone\"\nCLEAR\n?? \"kept\"\n", {"", "    kept"}},
  };
  test_support::expect_zir_cases(cases);
}

TEST(PrintRun, BadTargetsAndPositionsEndTheScriptWithTheirMessage) {
  // Fixed arrays count from 1, so 0 and size + 1 are the nearest bad indexes. The cursor row's
  // expected text stops before the upper bound, which depends on the view's height.
  const test_support::ZirErrorCase cases[] = {
      {"element 0 of a fixed array", "ARRAY a[3]\na[0] = 1\n", "Value 0 must lie between 1 and 3"},
      {"element size + 1 of a fixed array", "ARRAY a[3]\na[4] = 1\n", "Value 4 must lie between 1 and 3"},
      {"an element of no array", "a[1] = 1\n", "Variable A does not exist or has no value"},
      {"a cursor row past the view", "@ 500, 0\n", "Value 500 must lie between 0 and"},
      {"a margin past the view", "SETMARGIN 80\n", "Value 80 must lie between 0 and 79"},
  };
  test_support::expect_zir_error_cases(cases);
}

}  // namespace
