// tests/platform/file_delete_test.cpp: removing files named in DOS style.
#include "platform/file_delete.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Removes files from a temporary directory by names written in DOS style and checks the code of
// each attempt, then looks at the disk itself to see what went and what stayed.
TEST(FileDelete, RemovesWhateverTheCaseAndSaysWhatFailed) {
  test_support::TempDir tmp;
  fs::create_directory(tmp.path() / "Sub");
  std::ofstream(tmp.path() / "Sub" / "answer.db") << "x";
  fs::create_directory(tmp.path() / "dir.db");
  struct Case { const char* name; std::string file; platform::Code want; };
  // The order matters: the first row deletes Sub/answer.db under its upper-case name, and the
  // second names the same file and so gets NotFound.
  const Case cases[] = {
    {"other case, backslashes", tmp.str() + "\\SUB\\ANSWER.DB", platform::Code::Ok},
    {"already gone",            tmp.str() + "/Sub/answer.db",   platform::Code::NotFound},
    {"missing directory",       tmp.str() + "/none/x.db",       platform::Code::NotFound},
    {"a directory",             tmp.str() + "/dir.db",          platform::Code::Invalid},
    {"empty name",              "",                             platform::Code::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::remove_file(c.file).code, c.want);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "Sub" / "answer.db"));
  // Refused with Invalid, the directory must still be there.
  EXPECT_TRUE(fs::is_directory(tmp.path() / "dir.db"));
}

}  // namespace
