// tests/support/temp_dir.cpp: per-test directories.
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace test_support {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "duvtest.XXXXXX").string();
  // Without a directory of its own the test has nowhere safe to write, and
  // the clean-up would remove whatever path stood in: stop the run instead.
  if (!::mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "cannot make a temporary directory %s: %s\n", tmpl.c_str(), std::strerror(errno));
    std::abort();
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::filesystem::path& to) : old_(std::filesystem::current_path()) {
  std::error_code ec;
  std::filesystem::current_path(to, ec);
}

ChangeDir::~ChangeDir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

}  // namespace test_support
