// tests/compiler/build_test.cpp: the build loop: which objects are current,
// a build with an error in one of its sources, the error file's lines, the
// MODE clause and the error-file lines the editor reads back.
#include "compiler/build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/build_report.h"
#include "compiler/compiler_state.h"
#include "platform/paths.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "tests/compiler/link_test_support.h"
#include "tests/compiler/message_record.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using compiler::BuildState;
using link_test::Code;

// The stamp SetUp gives the build state; an object written with kStamp + 1 therefore counts as
// another build's.
constexpr uint32_t kStamp = 0x5EED0001;
// Raised by fake_compile for B.SC and looked for twice: as a number in the shown messages and as
// formatted text in the error file.
constexpr int kErrOpenProc = 58;

// A reference to the recorder's own list, so clearing it in the middle of a test empties the
// record itself.
std::vector<int>& g_shown = message_record::shown();

// The names handed to fake_compile, in call order. An empty list shows that a build never reached
// the compiler.
std::vector<std::string> g_compiled;
// The statement compiler's stand-in: B.SC has an error, the others compile
// to their own procedure calling nothing.
bool fake_compile(const std::string& path, const std::string& name, compiler::ObjectFile* out) {
  // Noted before the error check, so B.SC appears in the list although it fails.
  g_compiled.push_back(name);
  if (name == "B.SC") {
    compiler::build_error(kErrOpenProc);
    return false;
  }
  // The object is handed back in memory; writing the .OB file is left to the build loop, which is
  // why the tests look for A.OB on disk.
  out->procs = {link_test::proc(name, Code{}.marker().end())};
  (void)path;
  return true;
}

// The members are public because the arrange functions in the FreshCase table are plain functions
// that reach the fixture through a Build&.
class Build : public message_record::CompilerTest {
 public:
  void SetUp() override {
    CompilerTest::SetUp();
    BuildState& b = compiler::compiler_state().build;
    b.build_stamp = kStamp;
    b.compile_source = fake_compile;
    g_compiled.clear();
    // The messages and the error file carry whole paths, so path() must build on the full form for
    // the expected text to match.
    dir = platform::full_path(tmp.str());
  }
  std::string path(const char* f) { return dir + "/" + f; }
  void source(const char* f) { std::ofstream(path(f)) << "proc x()\nendproc\n"; }
  // The assertion ends just this helper when the write fails; the calling test records the failure
  // and goes on.
  void object(const char* f, uint32_t stamp) {
    compiler::ObjectFile o;
    o.procs = {link_test::proc("A.SC", Code{}.end())};
    ASSERT_FALSE(link_test::write_object(tmp.path(), f, o, stamp).empty());
  }
  // Moves the write time back from its present value, so repeated calls add up. Files written
  // moments apart can share a time stamp; 100 seconds makes their order plain.
  void age(const char* f, int seconds) {
    fs::last_write_time(path(f), fs::last_write_time(path(f)) - std::chrono::seconds(seconds));
  }
  test_support::TempDir tmp;
  std::string dir;
};

// arrange runs in an emptied directory. The wanted result is 0 for an object that can be used as
// it is, -1 for a named file that is missing, -2 for a directly given object with another stamp,
// and a positive size for a source that must be compiled.
struct FreshCase {
  const char* what;
  void (*arrange)(Build&);
  const char* name;
  bool compile_all;
  int64_t want;  // > 0: the source's size
};

TEST_F(Build, WhichObjectsAreCurrent) {
  const FreshCase cases[] = {
      {"no object", [](Build& t) { t.source("A.SC"); }, "A.SC", false, 1},
      {"object older than the source",
       [](Build& t) { t.source("A.SC"); t.object("A.OB", kStamp); t.age("A.OB", 100); }, "A.SC", false, 1},
      {"object newer with our stamp",
       [](Build& t) { t.source("A.SC"); t.object("A.OB", kStamp); t.age("A.SC", 100); }, "A.SC", false, 0},
      {"object newer with another stamp",
       [](Build& t) { t.source("A.SC"); t.object("A.OB", kStamp + 1); t.age("A.SC", 100); }, "A.SC", false, 1},
      {"compile all", [](Build& t) { t.source("A.SC"); t.object("A.OB", kStamp); t.age("A.SC", 100); }, "A.SC",
       true, 1},
      {"object given directly", [](Build& t) { t.object("A.OB", kStamp); }, "A.OB", false, 0},
      {"direct object of another build", [](Build& t) { t.object("A.OB", kStamp + 1); }, "A.OB", false, -2},
      {"direct object missing", [](Build&) {}, "A.OB", false, -1},
      {"source missing", [](Build&) {}, "A.SC", false, -1},
      {"empty source is still compiled", [](Build& t) { std::ofstream(t.path("A.SC")); }, "A.SC", false, 1},
  };
  for (const FreshCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so both files of the previous case must go. Removing a file
    // that does not exist is no error here.
    for (const char* f : {"A.SC", "A.OB"}) fs::remove(path(f));
    c.arrange(*this);
    BuildState& b = compiler::compiler_state().build;
    b.compile_all = c.compile_all;
    // Cleared for each case; otherwise the time left by an accepted object would upset the check
    // at the end of the next round.
    b.newest_object_time = 0;
    const int64_t got = compiler::object_file_is_current(path(c.name));
    if (c.want > 0) {
      // An empty source has size 0, which would read as "current", so 1 is expected in its place:
      // max(1, 0) = 1.
      EXPECT_EQ(got, std::max<int64_t>(1, int64_t(fs::file_size(path(c.name)))));
    } else {
      EXPECT_EQ(got, c.want);
    }
    // The newest object time is taken just from objects that were accepted, whether found beside
    // their source or named directly.
    EXPECT_EQ(b.newest_object_time != 0, c.want == 0);
  }
}

TEST_F(Build, AnErrorInOneSourceWritesTheOthersAndDoesNotLink) {
  for (const char* f : {"A.SC", "B.SC", "C.SC"}) source(f);
  BuildState& b = compiler::compiler_state().build;
  b.sources = {path("A.SC"), path("B.SC"), path("C.SC")};
  std::vector<std::string> externals;
  EXPECT_FALSE(compiler::compile_all_ide(&externals));
  EXPECT_EQ(g_compiled, (std::vector<std::string>{"A.SC", "B.SC", "C.SC"}));
  EXPECT_TRUE(fs::exists(path("A.OB")));
  EXPECT_FALSE(fs::exists(path("B.OB")));
  EXPECT_TRUE(fs::exists(path("C.OB")));
  EXPECT_FALSE(fs::exists(path("A.TLN")));
  std::string msg = sys::message_format(kErrOpenProc);
  // Keeps the message up to and including its first exclamation mark; the expected line below then
  // adds one of its own.
  if (size_t bang = msg.find('!'); bang != std::string::npos) msg.resize(bang + 1);
  // The error line is headed A although the error comes from B.SC, and it stands between the
  // headings of B.SC and C.SC.
  const std::string want = "\nCompiling file: " + path("A.SC") + "\n" + "\nCompiling file: " + path("B.SC") + "\n" +
                           "\nA: " + msg + "!\n" + "\nCompiling file: " + path("C.SC") + "\n";
  std::ifstream in(path("A.ERR"));
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, want);
  // Message 584 follows each source that compiled. B.SC gives its own 58 and then 585, C.SC is
  // still compiled, and 583 closes the failed build.
  EXPECT_EQ(g_shown, (std::vector<int>{584, kErrOpenProc, 585, 584, 583}));
}

TEST_F(Build, ACleanBuildLinksAndASecondOneHasNothingToDo) {
  for (const char* f : {"A.SC", "C.SC"}) source(f);
  BuildState& b = compiler::compiler_state().build;
  b.sources = {path("A.SC"), path("C.SC")};
  std::vector<std::string> externals;
  ASSERT_TRUE(compiler::compile_all_ide(&externals));
  EXPECT_TRUE(fs::exists(path("A.TLN")));
  EXPECT_EQ(b.error_file_text, "\nCompiling file: " + path("A.SC") + "\n\nCompiling file: " + path("C.SC") +
                                   "\n\nLinking file(s)\n");
  EXPECT_EQ(g_shown, (std::vector<int>{584, 584, 271}));
  // Sources older than their objects, the output newer than both: message 270.
  for (const char* f : {"A.SC", "C.SC"}) age(f, 100);
  g_shown.clear();
  g_compiled.clear();
  // A build with nothing to do still succeeds; the empty compile list and message 270 tell it from
  // a real one.
  ASSERT_TRUE(compiler::compile_all_ide(&externals));
  EXPECT_TRUE(g_compiled.empty());
  EXPECT_EQ(g_shown, std::vector<int>{270});
  // Compile all compiles every source again.
  b.compile_all = true;
  g_shown.clear();
  ASSERT_TRUE(compiler::compile_all_ide(&externals));
  EXPECT_EQ(g_compiled, (std::vector<std::string>{"A.SC", "C.SC"}));
}

// A.SC has no object and would need compiling, so the empty compile list shows that X.OB's stamp
// is checked first.
TEST_F(Build, ForeignObjectGivenDirectlyStopsBeforeCompiling) {
  source("A.SC");
  object("X.OB", kStamp + 1);
  BuildState& b = compiler::compiler_state().build;
  b.sources = {path("A.SC"), path("X.OB")};
  std::vector<std::string> externals;
  EXPECT_FALSE(compiler::compile_all_ide(&externals));
  EXPECT_TRUE(g_compiled.empty());
  EXPECT_EQ(g_shown, (std::vector<int>{643, 583}));
}

TEST_F(Build, WithoutAStatementCompilerEveryStaleSourceIsAnError) {
  source("A.SC");
  BuildState& b = compiler::compiler_state().build;
  b.compile_source = nullptr;
  b.sources = {path("A.SC")};
  std::vector<std::string> externals;
  EXPECT_FALSE(compiler::compile_all_ide(&externals));
  EXPECT_FALSE(fs::exists(path("A.OB")));
  EXPECT_EQ(g_shown.front(), compiler::kInternalErrorMessage);
}

// The semicolon, a blank before the number and nothing but blanks after it are required, while the
// case of the word is free. 255 is the highest value taken, and a trailing carriage return does no
// harm. Other lines give -1.
TEST(BuildModeClause, FirstLineForms) {
  struct Row { const char* line; int want; };
  const Row rows[] = {{";MODE 3", 3},   {";mode 3", 3},  {"; Mode\t12 ", 12}, {";MODE 255", 255},
                      {";MODE 256", -1}, {";MODE", -1},  {";MODE x", -1},     {";MODE3", -1},
                      {";MODE 3 x", -1}, {"MODE 3", -1}, {"", -1},            {"; mode 3\r", 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(compiler::mode_clause_value(r.line), r.want);
  }
}

TEST(BuildErrorFile, LinesTheEditorReadsBack) {
  struct Row { const char* line; bool ok; const char* name; int number; };
  const Row rows[] = {{"Compiling file: /p/A.SC\n", true, "/p/A.SC", 0},
                      {"A.SC(12):\t    Missing ENDPROC\n", true, "A.SC", 12},
                      {"A.SC(x):", false, "", 0},
                      {"(3):", false, "", 0},
                      {"no place here", false, "", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    std::string name;
    // Starts at -1 so that the 0 expected for a "Compiling file:" line must have been stored by
    // the parser.
    int n = -1;
    EXPECT_EQ(compiler::error_file_parse_line(r.line, &name, &n), r.ok);
    if (r.ok) {
      EXPECT_EQ(name, r.name);
      EXPECT_EQ(n, r.number);
    }
  }
}

// The dot in the directory a.b must not be taken for an extension, and of several dots in the file
// part the last one counts.
TEST(BuildNames, ObjectNameReplacesTheExtensionOfTheFilePartOnly) {
  EXPECT_EQ(compiler::object_name_of("/a.b/main.sc"), "/a.b/main.OB");
  EXPECT_EQ(compiler::object_name_of("/a.b/main"), "/a.b/main.OB");
  EXPECT_EQ(compiler::object_name_of("x.y.sc"), "x.y.OB");
}

}  // namespace
