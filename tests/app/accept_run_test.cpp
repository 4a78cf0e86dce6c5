// tests/app/accept_run_test.cpp: ACCEPT as a script's author meets it: the
// script compiled by the built rkc and run by the built program with the
// built resource file, the user's keys given as the scripted input. Each
// case checks what reached the variable and RETVAL (the script's RETURN
// value is the end message) and which message a refused value showed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/demo_tables.h"
#include "tests/app/run_support.h"
#include "tests/support/tmux_pane.h"

namespace {

using app_test::ScriptRun;

// BIOS key words of the keys typed.
std::string typed(const std::string& text) {
  std::string out;
  char word[8];
  for (char c : text) {
    std::snprintf(word, sizeof word, "%04X ", unsigned(uint8_t(c)));
    out += word;
  }
  return out;
}
const std::string kEnter = "1C0D ";
const std::string kEsc = "011B ";
const std::string kBackspace = "0E08 ";
const std::string kClear = "0E7F ";  // Ctrl-Backspace

// After the prompt the script returns "Esc" when RETVAL is False, else what
// `tail` computes from x (arithmetic shows a number's or a date's type,
// concatenation a text's; a blank number is below every number).
std::string script(const std::string& accept_line, const std::string& tail, const std::string& before = "") {
  return before + accept_line + "\nIF NOT RETVAL THEN\n  RETURN \"Esc\"\nENDIF\n" + tail + "\n";
}
const std::string kTwice = "RETURN x * 2";
const std::string kBracketed = "RETURN \"[\" + x + \"]\"";
const std::string kBlankOrValue = "IF x < -1000000 THEN\n  RETURN \"blank\"\nENDIF\nRETURN x";

struct AcceptCase {
  const char* what;
  std::string accept_line;
  std::string keys;
  std::string tail;
  std::string out;  // everything the run wrote
};

void expect_run(const AcceptCase& c, const std::string& before = "") {
  SCOPED_TRACE(c.what);
  ScriptRun s;
  app_test::compile_and_run_script(&s, "job", script(c.accept_line, c.tail, before), c.keys);
  ASSERT_TRUE(s.built) << s.compile.out;
  EXPECT_FALSE(s.run.timed_out);
  EXPECT_EQ(s.run.out, c.out) << s.run.err;
  EXPECT_EQ(s.run.exit_code, 0);
}

TEST(AcceptRun, TheTypedValueReachesTheVariableWithItsType) {
  const AcceptCase cases[] = {
      {"a number", "ACCEPT \"N\" TO x", typed("12.5") + kEnter, kTwice, "25\n"},
      {"a short", "ACCEPT \"S\" TO x", typed("-42") + kEnter, kTwice, "-84\n"},
      {"a text", "ACCEPT \"A10\" TO x", typed("Smith") + kEnter, kBracketed, "[Smith]\n"},
      {"currency", "ACCEPT \"$\" TO x", typed("7.25") + kEnter, kTwice, "14.50\n"},
      {"a date", "ACCEPT \"D\" TO x", typed("3/4/95") + kEnter, "RETURN x + 1", "3/05/95\n"},
      {"Backspace takes a character back", "ACCEPT \"A5\" TO x", typed("abx") + kBackspace + typed("c") + kEnter,
       kBracketed, "[abc]\n"},
      {"a text stops at its length", "ACCEPT \"A3\" TO x", typed("abcdef") + kEnter, kBracketed, "[abc]\n"},
      {"the default is the starting text", "ACCEPT \"N\" DEFAULT 5 TO x", kEnter, kTwice, "10\n"},
      {"typing goes after the default", "ACCEPT \"N\" DEFAULT 5 TO x", typed("0") + kEnter, kTwice, "100\n"},
      {"not required: an empty text gives a blank", "ACCEPT \"N\" TO x", kEnter, kBlankOrValue, "blank\n"},
      {"a value inside MIN and MAX", "ACCEPT \"N\" MIN 1 MAX 10 TO x", typed("10") + kEnter, kTwice, "20\n"},
  };
  for (const AcceptCase& c : cases) expect_run(c);
}

// A refused value shows its message and the prompt stays open: the text
// typed after clearing it is the one that counts.
TEST(AcceptRun, ARefusedValueShowsItsMessageAndKeepsThePrompt) {
  const AcceptCase cases[] = {
      {"a short beyond its range", "ACCEPT \"S\" TO x", typed("32768") + kEnter + kClear + typed("7") + kEnter, kTwice,
       "A short number must be whole and lie between -32767 and 32767\n14\n"},
      {"above MAX with both limits", "ACCEPT \"N\" MIN 1 MAX 10 TO x", typed("11") + kEnter + kClear + typed("3") + kEnter,
       kTwice, "The value must lie between 1 and 10\n6\n"},
      {"below MIN alone", "ACCEPT \"N\" MIN 1 TO x", typed("0") + kEnter + kClear + typed("2") + kEnter, kTwice,
       "The value must be at least 1\n4\n"},
      {"above MAX alone", "ACCEPT \"S\" MAX 9 TO x", typed("12") + kEnter + kClear + kEnter, kBlankOrValue,
       "The value must be at most 9\nblank\n"},
      {"REQUIRED and empty", "ACCEPT \"A8\" REQUIRED TO x", kEnter + typed("z") + kEnter, kBracketed,
       "A value is required\n[z]\n"},
  };
  for (const AcceptCase& c : cases) expect_run(c);
}

TEST(AcceptRun, EscLeavesTheVariableAndSetsRetvalFalse) {
  ScriptRun s;
  app_test::compile_and_run_script(&s, "job", "x = 3\nACCEPT \"N\" TO x\nIF RETVAL THEN\n  RETURN 0\nENDIF\nRETURN x",
                                   typed("5") + kEsc);
  ASSERT_TRUE(s.built) << s.compile.out;
  EXPECT_EQ(s.run.out, "3\n");
  // A run whose input ends gives up as Esc does instead of waiting.
  expect_run({"the input ends", "ACCEPT \"N\" TO x", typed("5"), "", "No more input: the prompt ends as Esc.\nEsc\n"});
}

// Bad arguments are the script's errors: the statement does not run.
TEST(AcceptRun, BadArgumentsAreScriptErrors) {
  const AcceptCase cases[] = {
      {"A0", "ACCEPT \"A0\" TO x", "", "", "Invalid field type code\n"},
      {"D and a blank", "ACCEPT \"D \" TO x", "", "", "Invalid field type code\n"},
      {"a text limit of a number", "ACCEPT \"N\" MIN \"a\" TO x", "", "", "A number is expected here\n"},
      {"no such lookup table", "ACCEPT \"A4\" LOOKUP \"nosuch\" TO x", "", "", "Table nosuch does not exist\n"},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun s;
    app_test::compile_and_run_script(&s, "job", c.accept_line + "\nRETURN \"went on\"\n");
    ASSERT_TRUE(s.built) << s.compile.out;
    EXPECT_NE(s.run.out.find(c.out), std::string::npos) << s.run.out;
    EXPECT_EQ(s.run.out.find("went on"), std::string::npos) << s.run.out;
  }
}

TEST(AcceptRun, APictureShapesWhatIsTyped) {
  const AcceptCase cases[] = {
      {"literals are filled in", "ACCEPT \"A8\" PICTURE \"###-####\" TO x", typed("5551234") + kEnter, kBracketed,
       "[555-1234]\n"},
      {"a refused character is left out", "ACCEPT \"A3\" PICTURE \"###\" TO x", typed("1x23") + kEnter, kBracketed,
       "The value does not match the picture\n[123]\n"},
      {"a short's standard picture takes digits only", "ACCEPT \"S\" TO x", typed("4a2") + kEnter, kTwice,
       "The value does not match the picture\n84\n"},
      {"an incomplete text is refused at Enter", "ACCEPT \"A8\" PICTURE \"###-####\" TO x",
       typed("55") + kEnter + typed("51234") + kEnter, kBracketed,
       "The value does not match the picture\n[555-1234]\n"},
  };
  for (const AcceptCase& c : cases) expect_run(c);
}

// The lookup table is one the storage engine wrote: the customers of the
// demo directory, whose first field is the customer number.
TEST(AcceptRun, ALookupTableAcceptsOnlyItsFirstFieldsValues) {
  const auto with_tables = [](const AcceptCase& c) {
    SCOPED_TRACE(c.what);
    ScriptRun s;
    ASSERT_EQ(app::write_demo_tables(s.dir.path().string()), "");
    app_test::compile_and_run_script(&s, "job", script(c.accept_line, c.tail), c.keys);
    ASSERT_TRUE(s.built) << s.compile.out;
    EXPECT_EQ(s.run.out, c.out);
  };
  const std::string lookup = std::string(" LOOKUP \"") + app::kDemoTableNames[0] + "\" TO x";
  const std::string known = app::demo_customers()[1].number;
  with_tables({"a value in the table", "ACCEPT \"A4\"" + lookup, typed(known) + kEnter, kBracketed,
               "[" + known + "]\n"});
  with_tables({"a value not in the table", "ACCEPT \"A4\"" + lookup, typed("Z999") + kEnter + kClear + typed(known) + kEnter,
               kBracketed, "The value is not in the lookup table\n[" + known + "]\n"});
  with_tables({"an empty text passes the lookup", "ACCEPT \"A4\"" + lookup, kEnter, kBracketed, "[]\n"});
  with_tables({"a number against a text key", "ACCEPT \"N\"" + lookup, typed("1") + kEnter + kEsc, "",
               "The value is not in the lookup table\nEsc\n"});
}

// The prompt in a real terminal: the typed text shows where the window's
// cursor stood, in colours that can be read, a refused value keeps the
// prompt open for another, and the accepted one ends the script.
TEST(AcceptRun, ThePromptWorksInARealTerminal) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(
      app_test::start_script_in_pane(dir, &pane, "job", "ACCEPT \"N\" MIN 1 MAX 10 TO x\nRETURN x * 2\n"));
  ASSERT_TRUE(pane.wait_for("\xE2\x96\x91")) << pane.text();
  pane.send("1 2");
  ASSERT_TRUE(pane.wait_for("12")) << pane.text();
  EXPECT_EQ(pane.text().rfind("12", 0), 0u) << pane.text();  // at the canvas's first cell
  const std::string first_row = pane.styled_text().substr(0, pane.styled_text().find('\n'));
  const std::string typed_in = test_support::sgr_state_at(first_row, "12");
  EXPECT_TRUE(test_support::sgr_state_visible(typed_in)) << typed_in << " " << first_row;
  pane.send("Enter");  // above MAX: refused, the prompt stays
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.text().find("EXIT="), std::string::npos) << pane.text();
  pane.send("C-h C-h 7");
  ASSERT_TRUE(pane.wait_for("7")) << pane.text();
  EXPECT_EQ(pane.text().find("12"), std::string::npos) << pane.text();
  pane.send("Enter");
  EXPECT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

}  // namespace
