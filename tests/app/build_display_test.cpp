// tests/app/build_display_test.cpp: what a build shows while it runs. The
// desktop's command-line build draws its display in the output window of the
// headless desktop (read back cell by cell): the boxes of a single-file and
// of a project build, the bars' lengths when the build ends, a compile error
// in the Messages area; the bar arithmetic; and the lines the built rkc
// writes on standard output when that is no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/build_setup.h"
#include "compiler/build_display.h"
#include "compiler/compiler_state.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "system/window.h"
#include "tests/app/run_support.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::CellPos;
using test_support::DesktopHarness;

// The cells of a bar: the run of character 251 in attribute 113 from (col, row).
int bar_cells(const DesktopHarness& h, int col, int row) {
  int n = 0;
  while (col + n < 80 && h.char_at(col + n, row) == compiler::kBarChar && h.attr_at(col + n, row) == compiler::kBarAttr) ++n;
  return n;
}

// Where a box stands, found by its title (written two cells in from its corner).
CellPos box_of(const DesktopHarness& h, const char* title) {
  CellPos p = h.find_text(title);
  if (p.found()) p.col -= 2;
  return p;
}

// What the link bar must show for a link of `objects` bytes that wrote `written`.
int expected_link_cells(uintmax_t objects, uintmax_t written) {
  return compiler::build_bar_cells(int64_t(written), compiler::build_divisor(int64_t(objects)));
}

std::string lines_of(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return s;
}

struct Built {
  int code = -1;
  int result = -1;
};

// As the desktop's start runs it: its windows stand, then the build.
Built desktop_build(const std::vector<std::string>& args) {
  sys::window_startup_windows();
  Built b;
  b.result = app::desktop_command_line_build(args, &b.code);
  return b;
}

// A build named on the command line of the headless desktop, in a
// directory of its own, and the two boxes it drew.
class DesktopBuild : public ::testing::Test {
 protected:
  DesktopBuild() : cd_(tmp.path()) {}
  void write(const char* name, const std::string& text) { std::ofstream(tmp.path() / name) << text; }
  uintmax_t size_of(const char* name) const { return fs::file_size(tmp.path() / name); }
  // Builds, then finds both boxes; false (the screen shown) when one is missing.
  ::testing::AssertionResult build(const std::vector<std::string>& args) {
    built = desktop_build(args);
    compiling = box_of(h, "Compiling");
    linking = box_of(h, "Linking");
    if (compiling.found() && linking.found()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << h.snapshot();
  }
  int bar(CellPos box) const { return bar_cells(h, box.col + compiler::kBarCol, box.row + compiler::kBarRow); }

  test_support::TempDir tmp;
  DesktopHarness h;
  Built built;
  CellPos compiling, linking;

 private:
  test_support::ChangeDir cd_;
};

TEST(BuildBar, CellsForAValueReachedAndItsDivisor) {
  struct Case {
    int64_t measure, reached;
    int cells;
  } cases[] = {
      {0, 0, 1},          // an empty measure still divides by 1
      {21, 0, 1},         // below 22 bytes the divisor stays 1
      {21, 5, 6},
      {22, 21, 22},       // divisor 1: one cell a byte, the 22nd byte fills it
      {22, 500, 22},      // never past 22
      {44, 0, 1},         // divisor 2
      {44, 1, 1},
      {44, 2, 2},
      {44, 43, 22},
      {2200, 99, 1},      // divisor 100
      {2200, 100, 2},
      {2200, 1099, 11},
      {2200, 2199, 22},
      {2221, 2199, 22},   // 2221 / 22 is still 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.measure) + " / " + std::to_string(c.reached));
    EXPECT_EQ(compiler::build_bar_cells(c.reached, compiler::build_divisor(c.measure)), c.cells);
  }
  EXPECT_EQ(compiler::build_divisor(0), 1);
  EXPECT_EQ(compiler::build_divisor(43), 1);
  EXPECT_EQ(compiler::build_divisor(44), 2);
}

TEST_F(DesktopBuild, SingleFileBuildShowsItsBoxesButtonsAndFullBars) {
  write("MAIN.SC", lines_of(60));
  ASSERT_TRUE(build({"-B", "MAIN.SC"}));
  EXPECT_EQ(built.code, 0);
  const compiler::BuildDisplayLayout& l = compiler::build_display_layout(false);
  // Side by side on one row, as far apart as the layout puts them.
  EXPECT_EQ(linking.row, compiling.row);
  EXPECT_EQ(linking.col - compiling.col, l.link_col - l.compile_col);
  EXPECT_EQ(h.char_at(compiling.col, compiling.row), 0xDA);
  EXPECT_TRUE(h.find_text("  OK  ").found());
  const CellPos cancel = h.find_text("CANCEL");
  ASSERT_TRUE(cancel.found());
  EXPECT_EQ(cancel.row, compiling.row + l.button_row - l.compile_row + 1);
  EXPECT_FALSE(h.find_text("1 of 1").found()) << "a single file has no file list";
  // The compile bar is full before the link; the link bar shows what was written.
  EXPECT_EQ(bar(compiling), compiler::kBarCells);
  EXPECT_EQ(bar(linking), expected_link_cells(size_of("MAIN.OB"), size_of("MAIN.TLN")));
  // The sign-on texts of the command-line build on the top and bottom rows.
  const std::string top = sys::numbered_text(134), bottom = sys::numbered_text(135);
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(h.row_bytes(0).substr(0, top.size()), top);
  EXPECT_EQ(h.row_bytes(h.rows() - 1).substr(0, bottom.size()), bottom);
}

TEST_F(DesktopBuild, ProjectBuildListsItsFilesAndStacksTheBoxes) {
  write("FIRST.SC", lines_of(30));
  write("SECOND.SC", lines_of(50));
  write("APP.KVJ", "SCRIPT\nFIRST.SC\nSECOND.SC\nENDSCRIPT\n");
  ASSERT_TRUE(build({"-B", "@APP.KVJ"}));
  EXPECT_EQ(built.code, 0);
  const compiler::BuildDisplayLayout& l = compiler::build_display_layout(true);
  EXPECT_EQ(linking.col, compiling.col);
  EXPECT_EQ(linking.row - compiling.row, l.link_row - l.compile_row);
  // The list names both files, the last compiled one highlighted, and counts.
  const CellPos first = h.find_text("FIRST.SC"), second = h.find_text("SECOND.SC");
  ASSERT_TRUE(first.found()) << h.snapshot();
  ASSERT_TRUE(second.found());
  EXPECT_EQ(second.row, first.row + 1);
  EXPECT_NE(h.attr_at(second.col, second.row), h.attr_at(first.col, first.row));
  const CellPos count = h.find_text("2 of 2");
  ASSERT_TRUE(count.found()) << h.snapshot();
  EXPECT_GT(count.row, second.row);
  EXPECT_TRUE(h.find_text("Messages").found());
  EXPECT_EQ(bar(compiling), compiler::kBarCells);
  EXPECT_EQ(bar(linking), expected_link_cells(size_of("FIRST.OB") + size_of("SECOND.OB"), size_of("APP.TLN")));
}

TEST_F(DesktopBuild, CompileErrorIsShownInTheMessagesAreaAndNothingLinks) {
  // Half the script compiles before the error stops it.
  const std::string good = lines_of(40);
  write("BAD.SC", good + "y = )\n" + lines_of(40));
  ASSERT_TRUE(build({"-B", "BAD.SC"}));
  EXPECT_EQ(built.code, 1);
  const CellPos at = h.find_text("BAD.SC(41)");
  ASSERT_TRUE(at.found()) << h.snapshot();
  EXPECT_EQ(h.attr_at(at.col, at.row), compiler::kMessageAttr);
  const CellPos messages = box_of(h, "Messages");
  ASSERT_TRUE(messages.found());
  EXPECT_EQ(at.row, messages.row + 1) << "the first error stands on the area's first line";
  // The bar stopped at the error's statement (its line ends 6 bytes past
  // the good lines): past one cell, short of full.
  const int cells = bar(compiling);
  EXPECT_EQ(cells, compiler::build_bar_cells(int64_t(good.size()) + 6, compiler::build_divisor(int64_t(size_of("BAD.SC")))));
  EXPECT_GT(cells, 1);
  EXPECT_LT(cells, compiler::kBarCells);
  EXPECT_EQ(bar(linking), 0);
}

TEST(BuildDisplay, LongErrorIsBrokenIntoAtMostFourLines) {
  test_support::TempDir tmp;
  DesktopHarness h;
  sys::window_startup_windows();
  compiler::compiler_state().build.display = true;
  compiler::build_display_open();
  const compiler::BuildDisplayLayout& l = compiler::build_display_layout(false);
  const size_t width = size_t(l.message_width - 2);
  std::string text;
  for (size_t i = 0; i < width * 6; ++i) text += char('a' + i % 26);
  compiler::build_display_message(text);
  compiler::compiler_state().build.display = false;
  const CellPos messages = box_of(h, "Messages");
  ASSERT_TRUE(messages.found());
  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    const std::string row = h.row_bytes(messages.row + 1 + line);
    EXPECT_EQ(row.substr(size_t(messages.col + 2), width), text.substr(size_t(line) * width, width));
  }
  EXPECT_EQ(compiler::compiler_state().build.message_lines, 4);
  EXPECT_EQ(h.row_bytes(messages.row + 5).find(text.substr(4 * width, 10)), std::string::npos);
}

TEST(BuildLines, RkcWithoutATerminalTellsEachStep) {
  test_support::TempDir tmp;
  DesktopHarness h;  // the message texts of the built resource file
  app_test::write_cnf_with_mode(tmp.path(), 0);
  std::ofstream(tmp.path() / "MAIN.SC") << lines_of(3);
  std::ofstream(tmp.path() / "BAD.SC") << "y = \n";
  const test_support::RunResult ok = app_test::run_rkc(tmp, {"MAIN.SC"});
  EXPECT_EQ(ok.exit_code, 0) << ok.out;
  const size_t compiling = ok.out.find("Compiling file: " + (tmp.path() / "MAIN.SC").string() + "\n");
  const size_t linking = ok.out.find("Linking file(s)\n");
  ASSERT_NE(compiling, std::string::npos) << ok.out;
  ASSERT_NE(linking, std::string::npos) << ok.out;
  EXPECT_LT(compiling, linking);
  EXPECT_NE(ok.out.find(sys::message_format(271), linking), std::string::npos) << ok.out;

  const test_support::RunResult bad = app_test::run_rkc(tmp, {"-B", "BAD.SC"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.out.find("Compiling file: " + (tmp.path() / "BAD.SC").string() + "\n"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("Linking file(s)"), std::string::npos) << "a failed compile does not link";
}

}  // namespace
