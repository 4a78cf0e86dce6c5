// tests/support/command_line.h: a command line that tests hand to the
// platform layer as if the program had been started with it, and an
// environment variable set for one test's scope.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Keeps the strings alive and saves them as the program's argv.
class CommandLine {
 public:
  CommandLine(std::initializer_list<const char*> args);
  explicit CommandLine(const std::vector<std::string>& args);
  int argc() const { return static_cast<int>(ptrs_.size()) - 1; }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> ptrs_;  // ends with a null, as argv does
};

// Sets (or, with nullptr, unsets) a variable; the old value comes back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace test_support
