// tests/platform/full_disk_shell_test.cpp: the full-disk shell never runs in a
// headless run.
#include "platform/full_disk_shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(FullDiskShell, AHeadlessRunGetsNoShell) {
  for (const char* v : {"headless", "HEADLESS", "Headless"}) {
    SCOPED_TRACE(v);
    ScopedEnv env("DUVSCREEN", v);
    EXPECT_FALSE(platform::terminal_attached());
    EXPECT_FALSE(platform::run_full_disk_shell());
  }
}

}  // namespace
