// tests/app/script_author_test.cpp: scripts as their authors meet them:
// written as .SC files, compiled by the built rkc and run by the built
// program with the built resource file at its default settings. Each case
// checks what the script computed: the main script's RETURN value is the
// end message, which a run without a screen writes on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/build_report.h"
#include "tests/app/run_support.h"

namespace {

using app_test::ScriptRun;

const std::string kNoKey = "No more input: the wait for a key ends here.\n";
const std::string kNoSuch = "Variable NOSUCH does not exist or has no value\n";

// RECOVER counts its calls, gives NOSUCH a value and answers with answer
// (a RETURN line, or "" for none).
std::string recover(const std::string& answer) {
  return "PROC RECOVER()\n  tries = tries + 1\n  NOSUCH = 7\n  " + answer + "\nENDPROC\n"
         "ERRORPROC = \"RECOVER\"\ntries = 0\n";
}

using app_test::numbered_lines;

struct ScriptCase {
  const char* what;
  std::string source;
  std::string out;  // everything the run wrote
};

void expect_script_output(const ScriptCase& c, const std::vector<std::string>& switches = {},
                          const std::string& name = "job") {
  SCOPED_TRACE(c.what);
  ScriptRun s;
  s.switches = switches;
  app_test::compile_and_run_script(&s, name, c.source);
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

// ERRORPROC's answer decides: none ends through the error road with the
// error's message, 0 goes on after the failing statement, 1 runs it again
// (RECOVER gave it what it lacked), any other value ends the script.
TEST(ScriptAuthor, ErrorprocAnswerDecidesHowTheScriptGoesOn) {
  const std::string body = "x = 0\nx = NOSUCH\nRETURN x * 100 + tries\n";
  const ScriptCase cases[] = {
      {"0: on after the failing statement", recover("RETURN 0") + body, "1\n"},
      {"1: the failing statement again", recover("RETURN 1") + body, "701\n"},
      {"2: the script ends", recover("RETURN 2") + body, ""},
      {"a text: the script ends", recover("RETURN \"on\"") + body, ""},
      {"no value: the error ends the script", recover("") + body, kNoSuch + kNoKey},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

// A RETURN whose expression fails takes the error road once: going on after
// it never runs it again (it used to fail for ever), in a procedure and in a
// function, whose caller then gets no value (message 198, handled too).
TEST(ScriptAuthor, FailingReturnTakesTheErrorRoadOnce) {
  const std::string proc = "PROC P()\n  RETURN NOSUCH\n  after = 1\nENDPROC\n";
  const std::string func = "PROC FN(n)\n  RETURN n + NOSUCH\nENDPROC\n";
  const ScriptCase cases[] = {
      {"procedure, answer 0", recover("RETURN 0") + proc +
                                  "after = 0\nP()\nRETURN after * 100 + tries\n", "101\n"},
      {"function, answer 0: its end gives no value", recover("RETURN 0") + func +
                                  "x = 5\nx = FN(1)\nRETURN x * 100 + tries\n", "502\n"},
      {"function, answer 1: the RETURN again", recover("RETURN 1") + func +
                                  "x = 5\nx = FN(1)\nRETURN x * 100 + tries\n", "801\n"},
      {"procedure, no answer", recover("") + proc + "P()\nRETURN 1\n", kNoSuch + kNoKey},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

// A function that ends without a value is message 198 in the caller, which
// ERRORPROC can handle; the assignment waiting for the value never happens.
// In a real terminal the unhandled error's message is drawn, readable, and
// stays until a key, which ends the run; a run without a terminal prints it.
TEST(ScriptAuthor, AnUnhandledErrorIsShownOnTheTerminalUntilAKey) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(app_test::start_script_in_pane(dir, &pane, "job", "x = 1\nRETURN NOSUCH + x\n"));
  const std::string message = kNoSuch.substr(0, kNoSuch.size() - 1);
  ASSERT_TRUE(pane.wait_for(message)) << pane.text();
  std::string row;
  for (std::istringstream rows(pane.styled_text()); std::getline(rows, row);)
    if (row.find(message) != std::string::npos) break;
  const std::string shown_in = test_support::sgr_state_at(row, message);
  EXPECT_TRUE(test_support::sgr_state_visible(shown_in)) << shown_in << " " << row;
  EXPECT_EQ(pane.text().find("EXIT="), std::string::npos) << pane.text();
  pane.send("Space");
  EXPECT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

TEST(ScriptAuthor, FunctionWithoutAValueIsMessage198) {
  const std::string noval = "PROC NOVAL(n)\n  y = n\nENDPROC\n";
  const ScriptCase cases[] = {
      {"unhandled", noval + "x = 5\nx = NOVAL(1)\nRETURN x\n", "The function returned no value\n" + kNoKey},
      {"handled", recover("RETURN 0") + noval + "x = 5\nx = NOVAL(1)\nRETURN x * 100 + tries\n", "501\n"},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

// A procedure that cannot be loaded is message 624 with its name, called as
// a function as much as as a statement, and ERRORPROC can take it.
TEST(ScriptAuthor, ProcedureThatCannotBeLoadedIsMessage624) {
  const std::string big = numbered_lines("PROC LONGPROC()\n", 1, 600, "  total = total + #", "  RETURN total\nENDPROC\n");
  const std::string no_room = "Not enough memory to load LONGPROC\n" + kNoKey;
  const ScriptCase cases[] = {
      {"a statement", big + "total = 0\nLONGPROC()\nRETURN total\n", no_room},
      {"a function", big + "total = 0\nx = LONGPROC()\nRETURN x\n", no_room},
      {"a function, ERRORPROC goes on", recover("RETURN 0") + big + "x = 5\nx = LONGPROC()\nRETURN x * 100 + tries\n",
       "501\n"},
  };
  for (const ScriptCase& c : cases) expect_script_output(c, {"-CODEPCT", "0", "-CODEMIN", "8000"});
}

// A date as the end message is the date-format setting's style, trimmed:
// a two-digit year keeps both digits.
TEST(ScriptAuthor, DateBecomesTextInTheTrimmedForm) {
  const ScriptCase cases[] = {
      {"1905", "d = 1/5/1905\nRETURN d\n", "1/05/05\n"},
      {"1999", "d = 12/31/1999\nRETURN d\n", "12/31/99\n"},
      {"2005", "d = 1/5/2005\nRETURN d + 1\n", "1/06/2005\n"},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

// A number becomes text in the general form, its sixteen digits cut once
// to thirteen decimals.
TEST(ScriptAuthor, NumberBecomesTextRoundedOnce) {
  const ScriptCase cases[] = {
      {"the natural log of ten", "x = 2.302585092994046\nRETURN x\n", "2.302585092994\n"},
      {"a third", "RETURN 1 / 3\n", ".3333333333333\n"},
      {"a cent that binary misses", "RETURN 0.29\n", ".29\n"},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

// The main script is named with its extension, so a procedure may take the
// script's base name.
TEST(ScriptAuthor, ProcedureMayHaveTheScriptsBaseName) {
  const std::pair<const char*, ScriptCase> cases[] = {
      {"show", {"show.sc holding PROC show", "PROC show(n)\n  RETURN n * 2\nENDPROC\nRETURN SHOW(21)\n", "42\n"}},
      {"Util", {"Util.sc holding PROC UTIL", "PROC UTIL()\n  done = 5\nENDPROC\nutil()\nRETURN done\n", "5\n"}},
  };
  for (const auto& [name, c] : cases) expect_script_output(c, {}, name);
}

// A 255-character text literal can be written, on a line longer than 255
// characters, and a long comment is no error.
TEST(ScriptAuthor, LongLiteralsAndCommentsCompile) {
  const std::string text(255, 'q');
  const std::string comment = "; " + std::string(600, '-') + "\n";
  ScriptRun s;
  app_test::compile_and_run_script(&s, "job", comment + "s = \"" + text + "\"  " + comment + "RETURN s\n");
  ASSERT_TRUE(s.built) << s.compile.out;
  std::string shown = s.run.out;  // the message box breaks it into lines
  std::erase(shown, '\n');
  EXPECT_EQ(shown, text);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A compile error names the script and its line on the terminal and in the
// .ERR file, where the development environment's reader finds them, and each
// of the message's slots gets its own text (a joined text left "#?$" in the
// others).
TEST(ScriptAuthor, CompileErrorsNameTheScriptAndTheLine) {
  struct Case {
    const char* what;
    std::string source;
    int line;
    std::string text;
  };
  const Case cases[] = {
      {"two words", "x = 1\ny = 2\nEDITOR GOTO 5\n", 3, "Expected LINE or POSITION"},
      {"two words of a choice", "CANVAS MAYBE\n", 1, "Expected OFF or ON"},
      // A choice whose list keeps a place no word takes names only its words.
      {"three words of four places", "x = 1\nCURSOR BLINK\n", 2, "Expected one of NORMAL, OFF or BOX"},
      {"three words of the UI modes", "SETUIMODE PLAIN\n", 1, "Expected one of COMPATIBLE, STANDARD or FULLSCREEN"},
      {"four words", "x = 1\nLOCK \"t\" 5\n", 2, "Expected one of FL, WL, PFL or PWL"},
      {"a bracketed name not closed", "x = [abc\n", 1, "Expected ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun s;
    app_test::compile_and_run_script(&s, "job", c.source);
    EXPECT_FALSE(s.built);
    EXPECT_EQ(s.compile.exit_code, 1);
    const std::string place = "JOB.SC(" + std::to_string(c.line) + ")";
    EXPECT_NE(s.compile.out.find(place + ": " + c.text + "\n"), std::string::npos) << s.compile.out;
    EXPECT_EQ(s.compile.out.find("#?$"), std::string::npos) << s.compile.out;
    const std::string err = read_file(s.dir.path() / "job.ERR");
    EXPECT_NE(err.find("\njob: " + c.text + "!\n"), std::string::npos) << err;
    std::istringstream lines(err);
    bool found = false;
    for (std::string l; std::getline(lines, l);) {
      std::string name;
      int n = 0;
      if (l.rfind("Compiling", 0) != 0 && compiler::error_file_parse_line(l, &name, &n)) {
        EXPECT_EQ(name, "JOB.SC");
        EXPECT_EQ(n, c.line);
        found = true;
      }
    }
    EXPECT_TRUE(found) << err;
  }
}

// A project file's unknown section names its line and the project, each in
// its own slot.
TEST(ScriptAuthor, ProjectErrorNamesTheLineAndTheProject) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "app.kvj") << "SCRIPT\nmain\nENDSCRIPT\nEXTRAS\n";
  const test_support::RunResult r = app_test::run_rkc(dir, {"-b", "@app"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Unknown project section at line 4 of "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("app.kvj\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("#?$"), std::string::npos) << r.out;
}

// EXECUTE and PLAY show their compile errors and run nothing of the text;
// EXECUTE goes on after it, PLAY then cannot find the script (message 199).
TEST(ScriptAuthor, ExecuteAndPlayShowTheirCompileErrors) {
  const ScriptCase cases[] = {
      {"EXECUTE of good text", "x = 1\nEXECUTE \"x = 2.5\"\nRETURN x + 10\n", "12.5\n"},
      {"EXECUTE of bad text", "x = 1\nEXECUTE \"x = (2\"\nRETURN x + 10\n", "Expected \")\"\n11\n"},
      {"PLAY of a bad script", "y = 1\nPLAY \"other\"\nRETURN y\n",
       "other.SC(2): Expected \")\"\nProcedure other.SC does not exist\n" + kNoKey},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun s;
    std::ofstream(s.dir.path() / "other.sc") << "y = 3\ny = (4\n";
    app_test::compile_and_run_script(&s, "job", c.source);
    ASSERT_TRUE(s.built) << s.compile.out;
    EXPECT_EQ(s.run.out, c.out);
    EXPECT_EQ(s.run.exit_code, 0);
  }
}

// A message gets the inserts its text has: SLEEP's range names its two
// ends, and a full value stack says so (it read as the sort's stack).
TEST(ScriptAuthor, MessagesShowTheirOwnInserts) {
  const std::string deep = "PROC R(n)\n  IF n <= 0 THEN\n    RETURN 0\n  ENDIF\n  RETURN 1 + R(n - 1)\nENDPROC\n";
  const ScriptCase cases[] = {
      {"SLEEP out of range", "SLEEP 30001\nRETURN 1\n", "Value 30001 must lie between 0 and 30000\n" + kNoKey},
      {"SOUND out of range", "SOUND 60000 10\nRETURN 1\n", "Value 60000 must lie between 1 and 50000\n" + kNoKey},
      {"the value stack full", deep + "RETURN R(1000)\n", "The value stack is full\n"},
  };
  for (const ScriptCase& c : cases) expect_script_output(c);
}

// Every word of the language can be written: ACCEPT's six clauses and the
// function keys F1 to F40 as statements compile with the built resource file.
TEST(ScriptAuthor, EveryWordCanBeWritten) {
  const char* sources[] = {
      "ACCEPT \"N\" PICTURE \"###\" MIN 1 MAX 10 LOOKUP \"t\" DEFAULT 5 REQUIRED TO x\n",
      "ACCEPT \"A10\" REQUIRED TO name\n",
      "F1\nF11\nF40\n",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    test_support::TempDir dir;
    std::ofstream(dir.path() / "job.sc") << source;
    const test_support::RunResult r = app_test::run_rkc(dir, {"-co", "job.sc"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "job.DLM")) << r.out;
  }
}

}  // namespace
