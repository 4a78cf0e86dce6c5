// tests/support/temp_dir.cpp: per-test directories.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <system_error>

namespace test_support {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "duvtest.XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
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
