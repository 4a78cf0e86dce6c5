// tests/support/command_line.cpp: command lines and environment for tests.
#include "tests/support/command_line.h"

#include <cstdlib>

#include "platform/process.h"

namespace test_support {

CommandLine::CommandLine(std::initializer_list<const char*> args)
    : CommandLine(std::vector<std::string>(args.begin(), args.end())) {}

CommandLine::CommandLine(const std::vector<std::string>& args) : args_(args) {
  // The pointers refer into args_, which must not change afterwards.
  for (auto& a : args_) ptrs_.push_back(a.data());
  ptrs_.push_back(nullptr);
  // Needs the closing null in place, since argc() subtracts it.
  platform::save_arguments(argc(), argv());
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied at once, because setenv may invalidate the pointer from getenv.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  // An empty old_ means the variable was unset, which differs from set to "".
  if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace test_support
