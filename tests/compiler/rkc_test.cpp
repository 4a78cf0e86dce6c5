// tests/compiler/rkc_test.cpp: RKC's command lines mapped to the switch word,
// the sources and the output, or to the text printed and the exit code.
#include "compiler/rkc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/build.h"
#include "compiler/compiler_state.h"
#include "compiler/link_exe.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/cnf.h"
#include "tests/compiler/message_record.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using compiler::BuildState;

// A reference, not a copy, so a test sees the message numbers recorded after start-up.
std::vector<int>& g_shown = message_record::shown();

class Rkc : public message_record::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    // No test here compiles these scripts, so a bare newline is enough: the files only have to
    // exist.
    for (const char* f : {"a.sc", "b.sc", "c.sc", "app.sc"}) std::ofstream(tmp.path() / f) << "\n";
    // Has to exist before the parse, because -d with a directory that is not there is refused, as
    // the "nodir" line shows.
    fs::create_directory(tmp.path() / "out");
    // The script entry has no extension and must still come out as a.sc. The DBOBJECT entry counts
    // or not depending on the kind of build.
    std::ofstream(tmp.path() / "p.kvj") << "SCRIPT\na\nENDSCRIPT\nDBOBJECT\nc.sc\nENDDBOBJECT\n";
  }
  // argv as the shell gives it, the switch lookup reading it too.
  int parse(std::vector<std::string> args, std::string* out) {
    // The program name goes into the saved arguments only; rkc_parse_switches gets args without
    // it.
    std::vector<std::string> all = {"rkc"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Taken once the vector is complete, since a later insertion could move the strings. The
    // pointers reach into this local vector and are good only until parse returns.
    for (std::string& a : all) argv.push_back(a.data());
    platform::save_arguments(int(argv.size()), argv.data());
    test_support::ChangeDir cd(tmp.path());
    return compiler::rkc_parse_switches(args, out);
  }
  test_support::TempDir tmp;
};

struct GoodLine {
  std::vector<std::string> args;
  uint16_t word;
  std::vector<std::string> sources;  // file names in the temporary directory
  const char* output;                // the build's output: in -D "out/", else beside the script
};

TEST_F(Rkc, CommandLinesThatStartABuild) {
  // The word adds up from the switches: -cx gives 0x0010 and a lone script 0x0004, together
  // 0x0014. Three scripts leave 0x0004 clear. A switch may start with a slash, and -d takes its
  // value attached or as the next argument.
  const GoodLine cases[] = {
      {{"app"}, 0x0004, {"app.sc"}, "app.TLN"},
      {{"-a", "app"}, 0x0005, {"app.sc"}, "app.TLN"},
      {{"-A", "-m", "app"}, 0x0004, {"app.sc"}, "app.TLN"},
      {{"a", "b", "c"}, 0x0000, {"a.sc", "B.SC", "C.SC"}, "a.TLN"},
      {{"-cx", "-d", "out", "app"}, 0x0014, {"app.sc"}, "out/app.EXE"},
      {{"-Dout", "-CO", "app"}, 0x0024, {"app.sc"}, "out/app.DLM"},
      {{"-cb", "-lu7", "app"}, 0x079C, {"app.sc"}, "app.EXE"},
      {{"-cc", "-l2s", "app"}, 0x030C, {"app.sc"}, "app.EXE"},
      {{"-F", "x.cnf", "app"}, 0x0004, {"app.sc"}, "app.TLN"},
      {{"/B", "app"}, 0x0044, {"app.sc"}, "app.TLN"},
      {{"-x", "dir/Other.exe", "app"}, 0x0004, {"app.sc"}, "Other.TLN"},
      {{"-k", "keep", "-cd", "app.sc"}, 0x0004, {"app.sc"}, "app.TLN"},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.args.front() + " ... (" + std::to_string(c.args.size()) + " arguments)");
    std::string out;
    // An ASSERT, because after a refused line the build state read below would not belong to this
    // row.
    ASSERT_EQ(parse(c.args, &out), compiler::kRkcGoOn) << out;
    EXPECT_EQ(out, "");
    const BuildState& b = compiler::compiler_state().build;
    EXPECT_EQ(b.rkc.word, c.word);
    std::vector<std::string> want;
    for (const std::string& s : c.sources) want.push_back(platform::full_path((tmp.path() / s).string()));
    EXPECT_EQ(b.sources, want);
    // The kind picks the extension and -x the base name: dir/Other.exe with kind 0 gives
    // Other.TLN, its own directory and extension dropped.
    const std::string output = compiler::link_output_name(compiler::build_output_base(), b.kind, 0, b.rkc.out_dir);
    // -D keeps the directory as given; otherwise the output lies beside the script.
    const std::string want_out = std::string(c.output).rfind("out/", 0) == 0
                                     ? std::string(c.output)
                                     : platform::full_path(tmp.str()) + "/" + c.output;
    EXPECT_EQ(output, want_out);
  }
}

TEST_F(Rkc, ProjectIsReadOnceEverySwitchIsKnown) {
  std::string out;
  // The project stands before -cx on purpose: reading it at once would miss that the build is for
  // an executable.
  ASSERT_EQ(parse({"@p", "-cx"}, &out), compiler::kRkcGoOn);
  const BuildState& b = compiler::compiler_state().build;
  EXPECT_EQ(b.kind, compiler::kKindExe);
  EXPECT_EQ(b.sources, std::vector<std::string>{platform::full_path((tmp.path() / "a.sc").string())});
  // Read for an executable, so its DBOBJECT section counts.
  EXPECT_EQ(b.project.dbobjects.size(), 1u);
  // The same project without -cx must also clear the DBOBJECT entry left in the shared state by
  // the parse above.
  ASSERT_EQ(parse({"@p"}, &out), compiler::kRkcGoOn);
  EXPECT_TRUE(compiler::compiler_state().build.project.dbobjects.empty());
  EXPECT_EQ(parse({"@none"}, &out), compiler::kExitFailed);
  // Compared as a whole, so the two good parses must have recorded no message of their own.
  EXPECT_EQ(g_shown, std::vector<int>{223});
}

struct BadLine {
  std::vector<std::string> args;
  int exit_code;
  std::string printed;  // after the banner
};

TEST_F(Rkc, CommandLinesThatEndAtOnce) {
  const std::string banner = compiler::rkc_banner();
  const std::string tail = "\nType RKC -h for help\n";
  // A switch lacking its value is reported by its own name, and so is -d with a bad directory: the
  // value is not printed. A script that is not found is shown with .SC added.
  const BadLine cases[] = {
      {{"-a"}, 1, "Missing project or script " + tail},
      {{}, 1, "Missing project or script " + tail},
      {{"-lu"}, 1, "Invalid switch --  -lu" + tail},
      {{"-lux", "app"}, 1, "Invalid switch --  -lux" + tail},
      {{"-cz", "app"}, 1, "Invalid switch --  -cz" + tail},
      {{"-q", "app"}, 1, "Invalid switch --  -q" + tail},
      {{"-d", "nodir", "app"}, 1, "Invalid switch --  -d" + tail},
      {{"-x"}, 1, "Invalid switch --  -x" + tail},
      {{"a", "-b"}, 1, "Invalid switch --  -b" + tail},
      {{"missing"}, 1, "File doesn't exist missing.SC" + tail},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.printed);
    std::string out;
    EXPECT_EQ(parse(c.args, &out), c.exit_code);
    EXPECT_EQ(out, banner + c.printed);
  }
}

TEST_F(Rkc, HelpPrintsTheTextsInOrderAndEndsWithZero) {
  std::string out;
  // A script on the line does not start a build once -h is there.
  EXPECT_EQ(parse({"-h", "app"}, &out), compiler::kExitOk);
  std::string want = sys::numbered_text(134) + "\n" + sys::numbered_text(135) + "\n" + sys::numbered_text(138) + "\n";
  want += "        " + sys::numbered_text(139) + "\n        " + sys::numbered_text(140) + "\n";
  // Text 159 is printed out of number order, between 140 and 141.
  want += sys::numbered_text(159) + "\n";
  for (int n = 141; n <= 154; ++n) want += "      " + sys::numbered_text(n) + "\n";
  EXPECT_EQ(out, want);
  // Both sides of the comparison come from numbered_text, so a table of empty texts would pass it;
  // this makes sure the last text has content.
  EXPECT_FALSE(sys::numbered_text(154).empty());
}

TEST_F(Rkc, SwitchWordBecomesTheBuildSettings) {
  struct Row { uint16_t word; uint8_t kind; bool all, batch, single; };
  // The kind is held in bits 3 to 5: 0x0018 shifted right by three is 3. In 0x8065 the bits
  // 0x0001, 0x0004 and 0x0040 set the three flags, 0x0020 gives kind 4, and 0x8000 changes none of
  // them.
  const Row rows[] = {{0x0000, 0, false, false, false}, {0x0001, 0, true, false, false},
                      {0x0040, 0, false, true, false},  {0x0004, 0, false, false, true},
                      {0x0008, 1, false, false, false}, {0x0010, 2, false, false, false},
                      {0x0018, 3, false, false, false}, {0x0020, 4, false, false, false},
                      {0x8065, 4, true, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    // One state serves every row, so rkc_apply_switches must clear flags as well as set them:
    // 0x0040 follows 0x0001 and expects compile_all to be false again.
    BuildState& b = compiler::compiler_state().build;
    b.rkc.word = r.word;
    compiler::rkc_apply_switches();
    EXPECT_EQ(b.kind, r.kind);
    EXPECT_EQ(b.compile_all, r.all);
    EXPECT_EQ(b.batch, r.batch);
    EXPECT_EQ(b.single, r.single);
  }
}

}  // namespace
