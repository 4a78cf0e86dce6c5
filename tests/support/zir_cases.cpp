// tests/support/zir_cases.cpp: the ZIR case runner (tests/support/zir_cases.h).
#include "tests/support/zir_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/script_services.h"
#include "storage/storage_state.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"
#include "tests/views/table_view_support.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/swap_file.h"
#include "vm/vm_reset.h"
#include "vm/vm_state.h"
#include "system/settings.h"

namespace test_support {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kBuildStampOffset = 212;  // parameter block: the stamp programs carry
constexpr int kCanvasWindow = 1;

// Converted to char so that it compares equal to a string's bytes where char is signed; the int
// 0xB0 would not.
constexpr char kDesktopPattern = char(0xB0);  // the desktop's background cells

// A row with the desktop's background cells (those no statement wrote) as
// blanks, and without the blanks after its text.
std::string trimmed(std::string s) {
  for (char& c : s)
    if (c == kDesktopPattern) c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The desktop window's cells, row by row over its view.
std::vector<std::string> canvas_rows() {
  std::vector<std::string> rows;
  const sys::WindowSlot& s = sys::system_state().windows.slots.at(kCanvasWindow);
  if (!s.descriptor) return rows;
  const int stride = s.descriptor->stride;
  for (int r = 0; r < s.descriptor->buffer_rows; ++r) {
    const size_t at = size_t(r) * size_t(stride);
    // When the buffer holds fewer cells than buffer_rows times stride, the list ends at the last
    // whole row instead of reading past the end.
    if (at + size_t(stride) > s.chars.size()) break;
    rows.push_back(trimmed(std::string(s.chars.begin() + long(at), s.chars.begin() + long(at + size_t(stride)))));
  }
  return rows;
}

// One row of a case's expectation, shown with its number.
std::string numbered(const std::vector<std::string>& rows) {
  std::string out;
  // Empty rows are left out but still counted: "A", "", "B" gives "0: A" and "2: B", so text on
  // the wrong row shows up as a different number.
  for (size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].empty()) out += std::to_string(i) + ": " + rows[i] + "\n";
  return out;
}

}  // namespace

// Builds the script with rkc in a temporary directory, then runs the linked program inside this
// process. A refused script returns early with rkc's output and never touches the process's state
// or current directory.
ZirRun run_zir_script(std::string_view script, void (*before_run)()) {
  ZirRun run;
  TempDir dir;
  fs::create_directories(dir.path() / "private");
  std::ofstream(dir.path() / "case.sc") << script;
  RunRequest rkc;
  rkc.program = std::string(DUV_BINARY_DIR) + "/rkc";
  rkc.argv = {rkc.program, "-co", "case.sc"};
  // This list is the child's whole environment, so the settings of whoever runs the tests do not
  // reach rkc.
  rkc.env = {"DUVSCREEN=headless", "DUVKEYS=", "HOME=" + dir.str(), "PATH=/usr/bin:/bin"};
  rkc.cwd = dir.str();
  const RunResult built = run_program(rkc);
  const fs::path dlm = dir.path() / "case.DLM";
  run.compiled = built.exit_code == 0 && fs::exists(dlm);
  if (!run.compiled) {
    run.compile_output = built.out + built.err;
    return run;
  }
  // Asking for the current directory fails when it has been removed meanwhile; the system's
  // temporary directory then serves as the place to return to.
  std::error_code gone;
  fs::path cwd = fs::current_path(gone);
  if (gone) cwd = fs::temp_directory_path();
  fs::current_path(dir.path());
  {
    // The harness ends with this block, while its directory still exists; the current directory is
    // changed back after that, and dir is removed on return.
    DesktopHarness h(100000);
    views_test::start_storage_and_views(dir.str(), (dir.path() / "private").string());
    vm::vm_setup(vm::vm_config_from_params());
    vm::vm_startup();
    vm::vm_code_heap_setup(sys::param_word(sys::kParamCodeHeapBytes));
    // The steps use EXPECT because an ASSERT cannot stand in a function that returns a value: a
    // failed step is recorded and the run goes on.
    EXPECT_EQ(vm::create_swap_file((dir.path() / "private").string(), "case"), 0);
    EXPECT_TRUE(vm::program_load(dlm.string(), false, sys::param_word(kBuildStampOffset), false).ok());
    EXPECT_EQ(vm::program_start(), 0);
    vm::set_run_mode(vm::kRunStatementsMode);
    (void)ui::sync_mode_to_top_window();
    if (before_run) before_run();
    app::run_program_statements();
    // A program that handed the desktop a request goes on as the desktop
    // takes its input from the program.
    if (h.exit_code() < 0) h.run_desktop();
    // The results are copied into run before the swap file is deleted and the harness goes away.
    run.canvas = canvas_rows();
    run.messages = h.messages();
    run.console = h.console();
    run.fatal_errors = h.fatal_errors();
    run.working_dir = storage::storage_state().dirs.working_dir;
    vm::delete_swap_file();
  }
  fs::current_path(cwd);
  return run;
}

void expect_zir_cases(std::span<const ZirCase> cases) {
  for (const ZirCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ZirRun run = run_zir_script(c.script);
    // ASSERT returns from the function, so a script that does not compile also ends the cases
    // after it.
    ASSERT_TRUE(run.compiled) << run.compile_output;
    std::vector<std::string> want = c.lines;
    // Both lists are padded with empty rows to the longer length. A case may thus leave out the
    // empty rows below its text, while text the program wrote further down still fails the
    // comparison.
    want.resize(std::max(want.size(), run.canvas.size()));
    std::vector<std::string> got = run.canvas;
    got.resize(want.size());
    EXPECT_EQ(numbered(got), numbered(want)) << "messages: " << run.messages.size() << ", console: " << run.console;
  }
}

void expect_zir_error_cases(std::span<const ZirErrorCase> cases) {
  for (const ZirErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ZirRun run = run_zir_script(c.script);
    ASSERT_TRUE(run.compiled) << run.compile_output;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    // The canvas must be blank after the error; rows are trimmed already, so a row of background
    // cells equals "".
    for (const std::string& row : run.canvas) EXPECT_EQ(row, "") << "nothing written";
  }
}

}  // namespace test_support
