// tests/modes/working_dir_guard.h: the process's working directory kept
// across a test whose start-up works in a directory that goes with the
// test (a test before it may have left the process in one already gone).
#pragma once
#include <filesystem>
#include <system_error>

namespace modes_test {

class WorkingDirGuard {
 public:
  WorkingDirGuard() {
    std::error_code ec;
    dir_ = std::filesystem::current_path(ec);
    if (ec) {
      dir_ = std::filesystem::temp_directory_path();
      std::filesystem::current_path(dir_, ec);
    }
  }
  ~WorkingDirGuard() {
    std::error_code ec;
    std::filesystem::current_path(dir_, ec);
  }
  WorkingDirGuard(const WorkingDirGuard&) = delete;
  WorkingDirGuard& operator=(const WorkingDirGuard&) = delete;

 private:
  std::filesystem::path dir_;
};

}  // namespace modes_test
