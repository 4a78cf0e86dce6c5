// tests/app/program_test.cpp: the built program, started as a child process
// with a chosen environment, command line and working directory: what it
// prints on the console and the code it ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/desktop_loop.h"
#include "system/cnf_format.h"
#include "tests/support/cnf_fixture.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::RunRequest;
using test_support::CnfBytes;
using test_support::TempDir;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp.path() / "cwd");
    fs::create_directory(tmp.path() / "empty");
  }
  // The program run in cwd with nothing on PATH but an empty directory and
  // none of its own variables, unless the case adds them.
  RunResult run(std::vector<std::string> args, std::vector<std::string> env = {},
                const std::string& program = DUV_PROGRAM_PATH) {
    RunRequest req;
    req.program = program;
    req.argv = {program};
    req.argv.insert(req.argv.end(), args.begin(), args.end());
    // The case's variables replace the defaults of the same name.
    req.env = env;
    for (std::string d : {"PATH=" + dir("empty"), "HOME=" + root().string()}) {
      const std::string name = d.substr(0, d.find('=') + 1);
      bool given = false;
      for (const auto& e : env) given = given || e.rfind(name, 0) == 0;
      if (!given) req.env.push_back(d);
    }
    req.cwd = dir("cwd");
    RunResult r = run_program(req);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
  // The directories of a case; a case may give its own root.
  const fs::path& root() const { return tmp_root.empty() ? tmp.path() : tmp_root; }
  std::string dir(const char* name) const { return (root() / name).string(); }
  TempDir tmp;
  fs::path tmp_root;
};

TEST_F(Program, NoResourceFileAnywhere) {
  RunResult r = run({});
  EXPECT_EQ(r.out, "Cannot open file : DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, ResourceFileIsNamedAfterTheProgramFile) {
  const fs::path link = tmp.path() / "Other.bin";
  fs::create_symlink(DUV_PROGRAM_PATH, link);
  RunResult r = run({}, {}, link.string());
  EXPECT_EQ(r.out, "Cannot open file : OTHER.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Program, ListVariableReplacesPath) {
  // The resource file on PATH is not looked at while DUVUVAVCNF names a list.
  fs::copy_file(DUV_CNF_PATH, tmp.path() / "empty" / "DUVUVAV.CNF");
  RunResult r = run({}, {"DUVUVAVCNF=" + dir("cwd")});
  EXPECT_EQ(r.out, "Cannot open file : DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Program, SwitchesNeedADash) {
  // "/F" is an argument, not the F switch: the directory it names is not searched.
  fs::create_directory(tmp.path() / "f");
  fs::copy_file(DUV_CNF_PATH, tmp.path() / "f" / "DUVUVAV.CNF");
  RunResult r = run({"/F", dir("f")});
  EXPECT_EQ(r.out, "Cannot open file : DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

// Where the resource file is put and how the program is told of it.
struct FoundCase {
  const char* name;
  const char* place;       // directory under the test's root that holds the file
  const char* file_name;   // as it is on disk
  std::vector<std::string> args;   // "@" stands for the place's full path
  std::vector<std::string> env;
};

TEST_F(Program, NormalStartAndShutdownWhereverTheFileIsFound) {
  const FoundCase cases[] = {
    {"current directory",     "cwd",  "DUVUVAV.CNF", {},          {}},
    {"any case on disk",      "cwd",  "duvuvav.cnf", {},          {}},
    {"-F directory",          "f",    "DUVUVAV.CNF", {"-F", "@"}, {}},
    {"-f in lower case",      "f",    "DUVUVAV.CNF", {"-f", "@/"}, {}},
    {"list variable",         "list", "DUVUVAV.CNF", {},          {"DUVUVAVCNF=/nonexistent:@"}},
    {"PATH",                  "bin",  "DUVUVAV.CNF", {},          {"PATH=@"}},
    {"-F on a mapped drive",  "f",    "DUVUVAV.CNF", {"-F", "q:\\"}, {"DUVUVAVDRIVES=Q=@"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    tmp_root = root.path();
    for (const char* d : {"cwd", "f", "list", "bin", "empty", "private"}) fs::create_directory(root.path() / d);
    const std::string place = (root.path() / c.place).string();
    fs::copy_file(DUV_CNF_PATH, root.path() / c.place / c.file_name);
    auto fill = [&](std::string v) {
      if (size_t at = v.find('@'); at != std::string::npos) v.replace(at, 1, place);
      return v;
    };
    std::vector<std::string> args, env{"DUVUVAVPRIVATE=" + (root.path() / "private").string()};
    for (const auto& a : c.args) args.push_back(fill(a));
    for (const auto& e : c.env) env.push_back(fill(e));
    RunResult r = run(args, env);
    // No terminal and no scripted input: the desktop says so and ends.
    EXPECT_EQ(r.out, std::string(ui::kInputEndedText) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    // Nothing is left behind: the private directory is empty and the working
    // directory holds what it held.
    EXPECT_TRUE(fs::is_empty(root.path() / "private"));
    size_t in_cwd = 0;
    for (const auto& e : fs::directory_iterator(root.path() / "cwd")) in_cwd += e.path().filename() != c.file_name;
    EXPECT_EQ(in_cwd, 0u);
    tmp_root.clear();
  }
}

TEST_F(Program, DriveMapThatCannotBeTakenIsRefusedBeforeAnyLookup) {
  // Refused before the resource file is looked for, which it would name.
  for (const char* map : {"Q", "Q=relative/dir", "Q=/a;Q"}) {
    SCOPED_TRACE(map);
    RunResult r = run({}, {std::string("DUVUVAVDRIVES=") + map});
    EXPECT_EQ(r.out, std::string("Invalid setting : DUVUVAVDRIVES=") + map + "\n");
    EXPECT_EQ(r.exit_code, 1);
  }
}

TEST_F(Program, NamedDirectoryWithoutTheFile) {
  RunResult r = run({"-F", dir("empty")});
  EXPECT_EQ(r.out, "Cannot open file : " + dir("empty") + "/DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Program, ResourcePathLongerThanItsRecordIsRefused) {
  std::string deep = dir("f");
  while (deep.size() < 140) deep += "/abcdefghij";
  fs::create_directories(deep);
  fs::copy_file(DUV_CNF_PATH, fs::path(deep) / "DUVUVAV.CNF");
  RunResult r = run({"-F", deep});
  EXPECT_EQ(r.out, "Path too long : " + deep + "/DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Program, SettingsPathLongerThanItsRecordIsRefused) {
  std::string deep = dir("s");
  while (deep.size() < 140) deep += "/abcdefghij";
  fs::create_directories(deep);
  std::ofstream(fs::path(deep) / "DUVUVAV.S") << "STACK=300\n";
  fs::create_directories(dir("cnf"));
  fs::copy_file(DUV_CNF_PATH, fs::path(dir("cnf")) / "DUVUVAV.CNF");
  RunResult r = run({"-F", dir("cnf"), "-S", deep});
  EXPECT_EQ(r.out, "Path too long : " + deep + "/DUVUVAV.S\n");
  EXPECT_EQ(r.exit_code, 1);
}

// A damaged copy of the built file: each is refused, never read past its end.
struct DamageCase { const char* name; void (*damage)(CnfBytes*); };
const DamageCase kDamages[] = {
  {"magic", [](CnfBytes* b) { test_support::cnf_set16(b, 0, 0x1A1B); test_support::cnf_fix_checksum(b); }},
  {"version", [](CnfBytes* b) { test_support::cnf_set16(b, 2, 6); test_support::cnf_fix_checksum(b); }},
  {"total size one more", [](CnfBytes* b) {
     test_support::cnf_set32(b, 4, test_support::cnf_u32_at(*b, 4) + 1); test_support::cnf_fix_checksum(b); }},
  {"total size one less", [](CnfBytes* b) {
     test_support::cnf_set32(b, 4, test_support::cnf_u32_at(*b, 4) - 1); test_support::cnf_fix_checksum(b); }},
  {"checksum off by one", [](CnfBytes* b) {
     test_support::cnf_set16(b, sys::kCnfChecksumOffset, test_support::cnf_u16_at(*b, sys::kCnfChecksumOffset) + 1); }},
  {"common slots past 40", [](CnfBytes* b) {
     test_support::cnf_set16(b, sys::kCnfCommonCountOffset, 41); test_support::cnf_fix_checksum(b); }},
  {"bank size past 100", [](CnfBytes* b) {
     test_support::cnf_set16(b, sys::kCnfBankSizeOffset, 101); test_support::cnf_fix_checksum(b); }},
  {"banks past 40", [](CnfBytes* b) {
     test_support::cnf_set16(b, sys::kCnfBankCountOffset, 41); test_support::cnf_fix_checksum(b); }},
  {"entry past the end", [](CnfBytes* b) {
     test_support::cnf_set32(b, test_support::cnf_slot_at(1), 0x7FFFFFF0); test_support::cnf_fix_checksum(b); }},
  // Found only when the remaining tables are loaded, after the settings.
  {"more menus than buffers", [](CnfBytes* b) {
     test_support::cnf_set16(b, sys::kCnfMenuSizesOffset, 0); test_support::cnf_fix_checksum(b); }},
  {"cut after the header", [](CnfBytes* b) { b->resize(sys::kCnfHeaderSize); }},
  {"cut inside the header", [](CnfBytes* b) { b->resize(100); }},
  {"empty file", [](CnfBytes* b) { b->clear(); }},
};

TEST_F(Program, DamagedResourceFilesAreRefused) {
  const fs::path file = tmp.path() / "cwd" / "DUVUVAV.CNF";
  for (const auto& c : kDamages) {
    SCOPED_TRACE(c.name);
    CnfBytes bytes = test_support::built_cnf();
    c.damage(&bytes);
    test_support::write_bytes(file, bytes);
    RunResult r = run({});
    EXPECT_EQ(r.out, "Invalid CNF file : " + file.string() + "\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

}  // namespace
