// tests/builtins/file_to_swap_test.cpp: a file's bytes copied into the swap
// file: CR LF pairs become LF, also where a piece of the copy ends between
// them; a lone CR stays; the raw copy answers the count it was asked for.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "builtins/file_to_swap.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/vm/vm_test_support.h"
#include "vm/swap_file.h"

namespace {

class FileToSwap : public vm_test::VmTest {
 protected:
  // The text as a file, copied into a fresh swap block: what the swap holds.
  std::string copy(const std::string& text, uint32_t count, bool raw, uint32_t* answer) {
    const std::string path = dir_.str() + "/in.txt";
    std::ofstream(path, std::ios::binary) << text;
    const int handle = platform::dos_open(path, 0, 0, 0);
    EXPECT_GE(handle, 0);
    int32_t pos = 0;
    uint32_t slack = 0;
    EXPECT_EQ(vm::swapfile_alloc(&pos, count + 16, &slack), 0);
    *answer = builtins::copy_file_to_swap(handle, pos, count, raw);
    (void)platform::dos_close(handle);
    const uint32_t n = raw ? uint32_t(text.size() < count ? text.size() : count) : *answer;
    std::string out(n, '\0');
    EXPECT_EQ(vm::swapfile_read(pos, out.data(), n), 0);
    return out;
  }
  void SetUp() override {
    VmTest::SetUp();
    ASSERT_EQ(vm::create_swap_file("/priv/", "DUV"), 0);
  }
  test_support::TempDir dir_;
};

TEST_F(FileToSwap, CrLfBecomesLfAndALoneCrStays) {
  // The copy reads pieces of (4096 - 200) / 2 bytes: 1948.
  const size_t piece = (vm::kTextBufSize - 200) / 2;
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"CR LF pairs inside a piece", "a\r\nb\r\n", "a\nb\n"},
      {"a lone CR is kept", "a\rb\r\n", "a\rb\n"},
      {"a CR ending the file is kept", "ab\r", "ab\r"},
      {"a CR LF across the pieces' boundary", std::string(piece - 1, 'x') + "\r\ny",
       std::string(piece - 1, 'x') + "\ny"},
      {"a CR ending a piece with no LF after it", std::string(piece - 1, 'x') + "\rz",
       std::string(piece - 1, 'x') + "\rz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t answer = 0;
    const std::string got = copy(c.text, uint32_t(c.text.size()), false, &answer);
    EXPECT_EQ(answer, c.want.size());
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(FileToSwap, TheRawCopyKeepsEveryByteAndAnswersTheCountAsked) {
  uint32_t answer = 0;
  EXPECT_EQ(copy("a\r\nb", 4, true, &answer), "a\r\nb");
  EXPECT_EQ(answer, 4u);
  EXPECT_EQ(copy("short", 50, true, &answer), "short");
  EXPECT_EQ(answer, 50u) << "the count, though the file is shorter";
}

}  // namespace
