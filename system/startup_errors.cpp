// system/startup_errors.cpp: the start-up errors and the start-up-only
// allocators. A start-up error is a text on the console (the screen is not
// ours yet, or may be gone) and an exit with code 1 that leaves the screen
// as it is, though never the terminal in the desktop's modes.
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {

namespace {

constexpr size_t kStartupBlockLimit = 0xFFFF;  // start-up blocks have 16-bit sizes

[[noreturn]] void console_fatal(std::string_view text) {
  // A start-up error after the screen driver's step finds the terminal in
  // the desktop's modes (no echo, no line input). It is handed back before
  // the text is written, so the text lands on the user's own screen and
  // stays there.
  platform::screen_close();
  platform::console_line(text);
  shutdown(true, false, kExitFailure);
}

}  // namespace

void startup_fatal(int n) {
  std::string text = startup_message_text(n);
  // A start-up error can come before the resource file is open; the number
  // alone is still worth printing.
  if (text.empty()) text = "Start-up error " + std::to_string(n);
  console_fatal(text);
}

void fatal_open_error(std::string_view file_name) { console_fatal("Cannot open file : " + std::string(file_name)); }

void fatal_invalid_resource_file(std::string_view file_name) {
  console_fatal("Invalid CNF file : " + std::string(file_name));
}

void fatal_path_too_long(std::string_view path) {
  console_fatal("Path too long : " + std::string(path));
}

void fatal_invalid_setting(std::string_view name, std::string_view value) {
  console_fatal("Invalid setting : " + std::string(name) + "=" + std::string(value));
}

void* startup_alloc(size_t size) {
  StartupState& s = system_state().startup;
  if (s.startup_done) startup_fatal(kStartupLateAlloc);
  if (size > kStartupBlockLimit) return nullptr;
  // Never a zero-size request: a null answer must mean "out of memory".
  return s.alloc ? s.alloc(size ? size : 1) : std::malloc(size ? size : 1);
}

void* startup_alloc_checked(size_t size) {
  void* p = startup_alloc(size);
  if (!p) startup_fatal(kStartupNoMemory);
  return p;
}

void* startup_alloc_any(size_t size) { return startup_alloc_checked(size); }

}  // namespace sys
