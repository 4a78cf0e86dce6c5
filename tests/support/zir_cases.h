// tests/support/zir_cases.h: the ZIR case runner. A case is a script's text
// and the canvas lines it must leave: the built rkc compiles and links it,
// the program runs in-process on the headless desktop (the built
// DUVUVAV.CNF, the wiring of app/), and the rows of the script canvas are
// read back from the window's cell buffer. Usage: tests/README.md.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/desktop_harness.h"

namespace test_support {

struct ZirCase {
  const char* what;
  std::string script;
  // Canvas rows from the top, the desktop's background cells read as blanks
  // and the blanks after the text dropped; rows past the last given are empty.
  std::vector<std::string> lines;
};

struct ZirRun {
  bool compiled = false;
  std::string compile_output;            // rkc's output when it refused the script
  std::vector<std::string> canvas;       // every canvas row, CP437 bytes, trimmed as ZirCase's lines
  std::vector<CapturedMessage> messages; // numbered messages shown while it ran
  std::string console;                   // what the run printed (its end message)
  std::vector<std::string> fatal_errors; // fatal screens' texts
  std::string working_dir;               // the run's working directory at its end
};

// Compiles and runs one script; before_run, when given, runs on the
// started desktop just before the program's first statement, in the run's
// directory. A program that hands the desktop a request (keys to play, an
// action) goes on through the desktop loop until its input ends.
ZirRun run_zir_script(std::string_view script, void (*before_run)() = nullptr);

// Each case run and its canvas compared with its lines; a failure names the case.
void expect_zir_cases(std::span<const ZirCase> cases);

// A script that stops at an error: its unhandled error is its end message,
// and it wrote nothing on the canvas.
struct ZirErrorCase {
  const char* what;
  std::string script;
  std::string message;  // a part of the end message
};
void expect_zir_error_cases(std::span<const ZirErrorCase> cases);

}  // namespace test_support
