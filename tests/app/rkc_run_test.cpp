// tests/app/rkc_run_test.cpp: the command-line compiler as a user runs it:
// object files linked into a library image that the program then runs, the
// same through a project file, a stand-alone executable started from another
// directory, names left for an outside link step (exit 101), a damaged
// object refused, and a build that never waits for a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/object_file.h"
#include "compiler/output_file.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "tests/app/run_support.h"
#include "tests/support/cnf_fixture.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kRkc = std::string(DUV_BINARY_DIR) + "/rkc";
const std::string kInputEnded = std::string(ui::kInputEndedText) + "\n";
const std::string kDamaged = "The program file cannot be opened or read.";

// The program ran the image to its end: it opened, its tables read, its main
// procedure ran and the run ended by itself without waiting for input (a
// damaged or missing image ends the start-up with exit 1).
void expect_program_ran(const test_support::RunResult& p) {
  EXPECT_FALSE(p.timed_out);
  EXPECT_EQ(p.exit_code, 0) << p.out;
  EXPECT_EQ(p.out.find(kDamaged), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("Cannot open file"), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find(kInputEnded), std::string::npos) << "the program waited for input: [" << p.out << "]";
}

uint32_t built_stamp() {
  static const uint32_t stamp = [] {
    EXPECT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
    EXPECT_TRUE(sys::cnf_load_tables(0).ok());
    return sys::param_word(212);
  }();
  return stamp;
}

Bytes marker(uint8_t op = 0x1D) { return {op, 1, 0, 0, 5, 2, 0, 0}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// MAIN.SC calls SHOW (import 0) with no arguments; LIB.SC defines SHOW.
void write_objects(const fs::path& dir, bool with_external = false) {
  compiler::ObjectFile main;
  main.build_stamp = built_stamp();
  main.procs = {{"MAIN.SC", 3, 4, 0, cat({marker(), {0x1F, 0, 0, 0}, marker(), marker(0x64), {0x21}})}};
  main.imports = {{"SHOW", 2}};
  if (with_external) main.imports.push_back({"OUTSIDE", 3});
  if (with_external) main.procs[0].code = cat({marker(), {0x1F, 0, 1, 0}, marker(), marker(0x64), {0x21}});
  compiler::ObjectFile lib;
  lib.build_stamp = built_stamp();
  lib.procs = {{"SHOW", 2, 1, 0, cat({marker(), marker(0x64), {0x21}})},
               {"LIB.SC", 1, 9, 0, cat({marker(0x64), {0x21}})}};
  for (const auto& [file, unit] : {std::pair{"main.ob", main}, std::pair{"lib.ob", lib}}) {
    Bytes bytes;
    ASSERT_TRUE(compiler::object_encode(unit, &bytes).ok());
    ASSERT_EQ(compiler::output_write_file((dir / file).string(), bytes, false), 0);
  }
}

test_support::RunResult run(const std::string& program, std::vector<std::string> args, const fs::path& cwd,
                            std::vector<std::string> env = {}, const std::string& argv0 = "") {
  test_support::RunRequest r;
  r.program = program;
  r.argv = {argv0.empty() ? program : argv0};
  r.argv.insert(r.argv.end(), args.begin(), args.end());
  r.env = {"DUVSCREEN=headless", "DUVKEYS=", "HOME=" + cwd.string(), "PATH=/usr/bin:/bin"};
  for (const std::string& e : env) {  // a given entry replaces the default of that name
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(r.env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
    r.env.push_back(e);
  }
  r.cwd = cwd.string();
  return test_support::run_program(r);
}

TEST(RkcRun, ObjectsLinkIntoALibraryImageTheProgramRuns) {
  test_support::TempDir tmp;
  write_objects(tmp.path());
  const test_support::RunResult r = run(kRkc, {"-co", "main.ob", "lib.ob"}, tmp.path());
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  ASSERT_TRUE(fs::exists(tmp.path() / "main.DLM"));
  fs::create_directory(tmp.path() / "private");
  app_test::write_cnf_with_mode(tmp.path(), 2);
  expect_program_ran(run(DUV_PROGRAM_PATH, {"main"}, tmp.path(), {"DUVUVAVPRIVATE=private"}));
  // The same program file damaged is refused: the run above did read it.
  Bytes dlm;
  ASSERT_TRUE(compiler::input_read_file((tmp.path() / "main.DLM").string(), &dlm));
  dlm.resize(40);
  ASSERT_EQ(compiler::output_write_file((tmp.path() / "main.DLM").string(), dlm, false), 0);
  const test_support::RunResult d = run(DUV_PROGRAM_PATH, {"main"}, tmp.path(), {"DUVUVAVPRIVATE=private"});
  EXPECT_EQ(d.exit_code, 1);
}

TEST(RkcRun, AScriptCompilesLinksAndRuns) {
  test_support::TempDir tmp;
  std::ofstream(tmp.path() / "main.sc") << "PROC SHOW(n)\n  x = n + 1\nENDPROC\nSHOW(41)\nRETURN x\n";
  const test_support::RunResult r = run(kRkc, {"-co", "main.sc"}, tmp.path());
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(fs::exists(tmp.path() / "main.OB") || fs::exists(tmp.path() / "MAIN.OB"));
  ASSERT_TRUE(fs::exists(tmp.path() / "main.DLM")) << r.out;
  fs::create_directory(tmp.path() / "private");
  app_test::write_cnf_with_mode(tmp.path(), 2);
  const test_support::RunResult p = run(DUV_PROGRAM_PATH, {"main"}, tmp.path(), {"DUVUVAVPRIVATE=private"});
  expect_program_ran(p);
  EXPECT_EQ(p.out, "42\n") << "the procedure's result, as the main script's end message";
}

TEST(RkcRun, AScriptWithAnErrorIsReportedAndLeavesNoObject) {
  test_support::TempDir tmp;
  std::ofstream(tmp.path() / "bad.sc") << "IF x THEN\n  y = 1\n";
  const test_support::RunResult r = run(kRkc, {"-co", "bad.sc"}, tmp.path());
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_FALSE(fs::exists(tmp.path() / "bad.OB") || fs::exists(tmp.path() / "BAD.OB"));
  EXPECT_FALSE(fs::exists(tmp.path() / "bad.DLM"));
}

TEST(RkcRun, AProjectFileNamesTheObjects) {
  test_support::TempDir tmp;
  write_objects(tmp.path());
  std::ofstream(tmp.path() / "app.kvj") << "; two objects\nSCRIPT\nmain.ob\nlib.ob\nENDSCRIPT\n";
  const test_support::RunResult r = run(kRkc, {"-b", "@app"}, tmp.path());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(fs::exists(tmp.path() / "APP.TLN") || fs::exists(tmp.path() / "app.TLN"));
  EXPECT_EQ(r.out.find("Type RKC"), std::string::npos);
}

TEST(RkcRun, StandAloneExecutableRunsOnItsOwnFromAnotherDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {{"from objects", {"main.ob", "lib.ob"}}, {"from a script", {"main.sc"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    write_objects(tmp.path());
    std::ofstream(tmp.path() / "main.sc") << "PROC SHOW(n)\n  x = n * 6\nENDPROC\nSHOW(7)\nRETURN x\n";
    fs::create_directory(tmp.path() / "out");
    std::vector<std::string> args = {"-cx", "-d", "out", "-x", "app"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const test_support::RunResult r = run(kRkc, args, tmp.path(), {"RKC=" DUV_BINARY_DIR});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const fs::path exe = tmp.path() / "out" / "app.EXE";
    ASSERT_TRUE(fs::exists(exe));
    EXPECT_TRUE(fs::exists(tmp.path() / "out" / "app.CNF"));
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Elsewhere, found through PATH like any installed program, with nothing but
    // its own two files; argv[0] is the bare name a shell passes, so the image
    // can only be found through the executable file itself.
    fs::create_directory(tmp.path() / "elsewhere");
    fs::create_directory(tmp.path() / "elsewhere" / "private");
    const test_support::RunResult p = run(exe.string(), {}, tmp.path() / "elsewhere",
                                          {"DUVUVAVPRIVATE=private", "PATH=" + (tmp.path() / "out").string()}, "app.EXE");
    expect_program_ran(p);
    // The script's result is its end message; the objects' MAIN ends quietly.
    EXPECT_EQ(p.out, c.inputs[0] == std::string("main.sc") ? "42\n" : "");
  }
}

// What rkc writes gets the modes other programs' outputs get: 0666 less
// the umask (0755 less it for an executable), not owner-only.
TEST(RkcRun, OutputsFollowTheUmask) {
  struct Case {
    mode_t umask;
    fs::perms file, exe;
  };
  const Case cases[] = {{022, fs::perms(0644), fs::perms(0755)},
                        {002, fs::perms(0664), fs::perms(0755)},
                        {077, fs::perms(0600), fs::perms(0700)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    test_support::TempDir tmp;
    std::ofstream(tmp.path() / "main.sc") << "x = 6 * 7\nRETURN x\n";
    fs::create_directory(tmp.path() / "out");
    const mode_t old = ::umask(c.umask);
    const test_support::RunResult co = run(kRkc, {"-co", "main.sc"}, tmp.path());
    const test_support::RunResult cx = run(kRkc, {"-cx", "-d", "out", "-x", "app", "main.sc"}, tmp.path(),
                                           {"RKC=" DUV_BINARY_DIR});
    ::umask(old);
    ASSERT_EQ(co.exit_code, 0) << co.out;
    ASSERT_EQ(cx.exit_code, 0) << cx.out;
    const fs::path object = fs::exists(tmp.path() / "main.OB") ? tmp.path() / "main.OB" : tmp.path() / "MAIN.OB";
    for (const fs::path& p : {object, tmp.path() / "main.DLM", tmp.path() / "out" / "app.CNF"}) {
      SCOPED_TRACE(p.filename().string());
      ASSERT_TRUE(fs::exists(p));
      EXPECT_EQ(fs::status(p).permissions(), c.file);
    }
    EXPECT_EQ(fs::status(tmp.path() / "out" / "app.EXE").permissions(), c.exe);
  }
}

TEST(RkcRun, NamesLeftForAnOutsideLinkEndWith101) {
  test_support::TempDir tmp;
  write_objects(tmp.path(), true);
  std::ofstream(tmp.path() / "ext.kvj") << "SCRIPT\nmain.ob\nlib.ob\nENDSCRIPT\nCOBJECT\nmodule.obj\nENDCOBJECT\n";
  const test_support::RunResult r = run(kRkc, {"-cb", "@ext"}, tmp.path(), {"RKC=" DUV_BINARY_DIR});
  EXPECT_EQ(r.exit_code, 101) << r.out;
  // Without outside modules the same call is an undefined procedure: exit 1.
  const test_support::RunResult u = run(kRkc, {"-b", "main.ob", "lib.ob"}, tmp.path());
  EXPECT_EQ(u.exit_code, 1);
  EXPECT_NE(u.out.find("OUTSIDE"), std::string::npos) << u.out;
  EXPECT_FALSE(fs::exists(tmp.path() / "main.TLN"));
}

TEST(RkcRun, DamagedObjectIsRefused) {
  test_support::TempDir tmp;
  write_objects(tmp.path());
  Bytes bytes;
  ASSERT_TRUE(compiler::input_read_file((tmp.path() / "lib.ob").string(), &bytes));
  bytes.resize(bytes.size() - 3);
  ASSERT_EQ(compiler::output_write_file((tmp.path() / "lib.ob").string(), bytes, false), 0);
  const test_support::RunResult r = run(kRkc, {"main.ob", "lib.ob"}, tmp.path());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(sys::message_format(92)), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(tmp.path() / "main.TLN"));
}

TEST(RkcRun, UsageErrorsGoToStandardOutputWithExitOne) {
  test_support::TempDir tmp;
  const test_support::RunResult r = run(kRkc, {"-q"}, tmp.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Invalid switch --  -q\nType RKC -h for help\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

}  // namespace
