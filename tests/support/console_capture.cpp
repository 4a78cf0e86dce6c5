// tests/support/console_capture.cpp: the console swapped for tests.
#include "tests/support/console_capture.h"

#include <unistd.h>

#include "platform/platform_state.h"

namespace test_support {

namespace {

// Swaps the platform's console sink for one that appends to a single string shared by the whole
// process, or for one that writes to standard error. Starting a capture empties that string first.
std::string& captured() {
  static std::string text;
  return text;
}

void keep(const char* data, size_t size) { captured().append(data, size); }

void to_stderr(const char* data, size_t size) {
  // write may take only part of the data, so the rest is offered again.
  while (size > 0) {
    ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void capture_console() {
  captured().clear();
  platform::platform_state().console_sink = keep;
}

const std::string& console_text() { return captured(); }

void console_to_stderr() { platform::platform_state().console_sink = to_stderr; }

}  // namespace test_support
