// platform/process.cpp: command line, environment, console, limits and exit.
#include "platform/process.h"

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform_state.h"

namespace platform {

void save_arguments(int argc, char** argv) {
  platform_state().argc = argc;
  platform_state().argv = argv;
}

int saved_argc() { return platform_state().argc; }

const char* saved_arg(int i) {
  const PlatformState& st = platform_state();
  return (i >= 0 && i < st.argc && st.argv) ? st.argv[i] : nullptr;
}

const char* env_value(std::string_view name) { return std::getenv(std::string(name).c_str()); }

std::string env_list_item(std::string_view list, size_t index, bool* more) {
  // A list that holds ";" is a DOS-style list, whose items may hold drive
  // colons; otherwise ":" separates as on Linux.
  const char sep = list.find(';') != std::string_view::npos ? ';' : ':';
  size_t start = 0;
  for (size_t n = 0;; ++n) {
    size_t end = list.find(sep, start);
    if (end == std::string_view::npos) end = list.size();
    if (n == index) {
      *more = end < list.size();
      return std::string(list.substr(start, end - start));
    }
    if (end >= list.size()) { *more = false; return {}; }
    start = end + 1;
  }
}

void console_write(std::string_view text) {
  const PlatformState& st = platform_state();
  if (st.console_quiet) return;
  if (st.console_sink) { st.console_sink(text.data(), text.size()); return; }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool console_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

void console_clear() {
  // Blanks of the normal attribute, cursor at the top left. Written by us
  // rather than by running a command: nothing outside decides what runs. A
  // console that is not a terminal (a pipe, a file) gets nothing.
  if (!console_is_terminal() && !platform_state().console_sink) return;
  console_write("\x1b[0m\x1b[2J\x1b[H");
}

std::string console_visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
      continue;
    }
    out += '^';
    out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
  }
  return out;
}

void console_line(std::string_view text) {
  // A line may carry a name from a file or from another user (a lock
  // holder's, a table's): its control characters must not drive the terminal.
  console_write(console_visible(text));
  console_write("\n");
}

int raise_open_file_limit(int want) {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return -1;
  if (rl.rlim_cur < static_cast<rlim_t>(want)) {
    rlim_t target = static_cast<rlim_t>(want);
    if (rl.rlim_max != RLIM_INFINITY && target > rl.rlim_max) target = rl.rlim_max;
    rl.rlim_cur = target;
    (void)::setrlimit(RLIMIT_NOFILE, &rl);
    (void)::getrlimit(RLIMIT_NOFILE, &rl);
  }
  return rl.rlim_cur == RLIM_INFINITY ? 1 << 30 : static_cast<int>(rl.rlim_cur);
}

void process_exit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

std::string account_user_name() {
  if (passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name ? pw->pw_name : "";
  return {};
}

std::string own_executable_path() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace platform
