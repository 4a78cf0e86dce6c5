// tests/support/console_capture.h: the program's console as tests see it:
// kept in a string, or sent to standard error where a death test reads it.
#pragma once
#include <string>

namespace test_support {

// Everything the console gets from now on is kept in console_text().
void capture_console();
const std::string& console_text();
// The console goes to standard error (for EXPECT_EXIT, which matches it).
void console_to_stderr();

}  // namespace test_support
