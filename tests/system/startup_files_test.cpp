// tests/system/startup_files_test.cpp: where the resource file and the
// settings file are looked for, and in which order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system/startup.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChangeDir;
using test_support::CommandLine;
using test_support::ScopedEnv;
using test_support::TempDir;

// Lays out five directories under a temporary one and checks which copy of a start-up file
// sys::find_startup_file picks, and what path it reports. SearchOrder takes its rows from a table
// in which these bits say where copies exist; the later tests set up single situations by hand.
// The command line, environment variables and current directory are the inputs of the search, so
// the objects that set them must stay in scope until the call has been made.
enum Place : unsigned { kF = 1, kCwd = 2, kList = 4, kList2 = 8, kPath = 16 };

struct SearchCase {
  const char* name;
  // 1 searches for the .CNF file with -F and the CNF variable, 2 for the .S file with -S and the
  // SET variable.
  int kind;
  // For example kCwd | kList | kPath is 2 + 4 + 16 = 22: three copies exist, and the row proves
  // that the first place in the order wins.
  unsigned holds;          // the places that hold the file
  const char* file_name;   // as it is on disk
  std::initializer_list<const char*> args;  // "@F" stands for the -F / -S directory
  bool list_set;           // <PROGRAM>CNF / <PROGRAM>SET names list and list2
  // 1 means a path was chosen, -1 that the search ended without one.
  int want;
  const char* want_place;  // "f", "cwd", "list", "list2", "path"; or the bare name when want is -1
};

// A -F directory is used even when it holds no file: the second row has a copy only in cwd and
// still expects the path in f. A list variable that is set shuts out PATH altogether, so a copy in
// PATH alone then gives -1.
const SearchCase kSearches[] = {
  {"-F directory first",           1, kF | kCwd | kList | kPath, "DUVUVAV.CNF", {"p", "-F", "@F"}, true,  1, "f"},
  {"-F directory taken unchecked", 1, kCwd,                      "DUVUVAV.CNF", {"p", "-F", "@F"}, true,  1, "f"},
  {"current directory next",       1, kCwd | kList | kPath,      "DUVUVAV.CNF", {"p"},             true,  1, "cwd"},
  {"then the list variable",       1, kList | kPath,             "DUVUVAV.CNF", {"p"},             true,  1, "list"},
  {"every directory of the list",  1, kList2 | kPath,            "DUVUVAV.CNF", {"p"},             true,  1, "list2"},
  {"the list replaces PATH",       1, kPath,                     "DUVUVAV.CNF", {"p"},             true,  -1, "DUVUVAV.CNF"},
  {"PATH without the list",        1, kPath,                     "DUVUVAV.CNF", {"p"},             false, 1, "path"},
  {"nowhere: the bare name",       1, 0,                         "DUVUVAV.CNF", {"p"},             false, -1, "DUVUVAV.CNF"},
  {"-F as last argument: absent",  1, kCwd | kF,                 "DUVUVAV.CNF", {"p", "-F"},       false, 1, "cwd"},
  {"-F attached is not used",      1, kCwd | kF,                 "DUVUVAV.CNF", {"p", "-F@F"},     false, 1, "cwd"},
  {"any case on disk",             1, kCwd,                      "duvuvav.cnf", {"p"},             false, 1, "cwd"},
  {"settings file: -S first",      2, kF | kCwd,                 "DUVUVAV.S",   {"p", "-S", "@F"}, true,  1, "f"},
  {"settings file: its list",      2, kList | kPath,             "DUVUVAV.S",   {"p"},             true,  1, "list"},
  {"settings file: nowhere",       2, 0,                         "DUVUVAV.S",   {"p"},             false, -1, "DUVUVAV.S"},
  {"-S does not find the CNF",     1, kF | kPath,                "DUVUVAV.CNF", {"p", "-S", "@F"}, false, 1, "path"},
};

class StartupFiles : public test_support::FreshState {
 protected:
  void SetUp() override {
    FreshState::SetUp();
    // The name is the stem of both the files and the variables searched for: DUVUVAV gives
    // DUVUVAV.CNF and DUVUVAVCNF.
    sys::system_state().startup.program_name = "DUVUVAV";
    for (const char* d : {"f", "cwd", "list", "list2", "path"}) fs::create_directory(tmp.path() / d);
  }
  std::string dir(const char* place) { return (tmp.path() / place).string(); }
  TempDir tmp;
};

TEST_F(StartupFiles, SearchOrder) {
  constexpr std::pair<Place, const char*> kPlaces[] = {
    {kF, "f"}, {kCwd, "cwd"}, {kList, "list"}, {kList2, "list2"}, {kPath, "path"}};
  for (const auto& c : kSearches) {
    SCOPED_TRACE(c.name);
    for (auto [bit, place] : kPlaces) {
      fs::remove(fs::path(dir(place)) / c.file_name);
      if (c.holds & bit) std::ofstream(fs::path(dir(place)) / c.file_name) << "x";
    }
    std::vector<std::string> args;
    for (const char* a : c.args) {
      std::string s(a);
      // Replaces the mark inside the argument, not only a whole argument, so "-F@F" becomes -F
      // with the directory attached.
      if (size_t at = s.find("@F"); at != std::string::npos) s.replace(at, 2, dir("f"));
      args.push_back(s);
    }
    CommandLine cl(args);
    const std::string list = dir("list") + ":" + dir("list2");
    // Only the variable that belongs to the row's kind gets the list; the other is given nullptr.
    ScopedEnv list_cnf("DUVUVAVCNF", c.list_set && c.kind == 1 ? list.c_str() : nullptr);
    ScopedEnv list_set("DUVUVAVSET", c.list_set && c.kind == 2 ? list.c_str() : nullptr);
    // Replaces the machine's own PATH, so that a file found there cannot change the result.
    ScopedEnv path("PATH", dir("path").c_str());
    ChangeDir cd(dir("cwd"));

    std::string out;
    EXPECT_EQ(sys::find_startup_file(c.kind, &out), c.want);
    // The expected path carries the name as spelled on disk, so the row with "duvuvav.cnf" must
    // report lower case even though the search is for DUVUVAV.CNF.
    if (c.want == 1) { EXPECT_EQ(out, (fs::path(dir(c.want_place)) / c.file_name).string()); }
    else { EXPECT_EQ(out, c.want_place); }
    // The removal at the top of the loop uses the next row's spelling. Without this one,
    // duvuvav.cnf would stay in cwd after its row, and the last row would find it there instead of
    // in path.
    for (auto [bit, place] : kPlaces) fs::remove(fs::path(dir(place)) / c.file_name);
  }
}

TEST_F(StartupFiles, DirectoryOfTheFileNameIsNotTaken) {
  fs::create_directory(tmp.path() / "cwd" / "DUVUVAV.CNF");
  std::ofstream(tmp.path() / "path" / "DUVUVAV.CNF") << "x";
  CommandLine cl{"p"};
  // With a list set, PATH would not be searched and the file placed there could not be found.
  ScopedEnv list_cnf("DUVUVAVCNF", nullptr);
  ScopedEnv path("PATH", dir("path").c_str());
  ChangeDir cd(dir("cwd"));
  std::string out;
  EXPECT_EQ(sys::find_startup_file(sys::kResourceFile, &out), 1);
  EXPECT_EQ(out, dir("path") + "/DUVUVAV.CNF");
}

TEST_F(StartupFiles, PathLongerThanItsRecordIsRefused) {
  // A -F directory whose joined path passes 143 characters is never cut.
  std::string deep = dir("f");
  while (deep.size() < 150) deep += "/abcdefghij";
  // Each turn of the loop adds 11 characters until there are at least 150, and "/DUVUVAV.CNF" adds
  // 12 more. The directories need not exist, because a -F directory is not checked.
  CommandLine cl{"p", "-F", deep.c_str()};
  std::string out;
  EXPECT_EQ(sys::find_startup_file(sys::kResourceFile, &out), sys::kStartupFileTooLong);
  // The refused path is still handed back whole.
  EXPECT_EQ(out, deep + "/DUVUVAV.CNF");
}

TEST_F(StartupFiles, DosStyleListAndSeparatorEndings) {
  // A ";" list may hold drive letters; a -F directory ending in a separator takes none more.
  std::ofstream(tmp.path() / "list2" / "DUVUVAV.CNF") << "x";
  CommandLine cl{"p"};
  // The colon after each drive letter must not split the list, and the first directory holds no
  // file, so the search has to reach the second entry.
  const std::string list = "C:" + dir("list") + ";C:" + dir("list2");
  ScopedEnv list_cnf("DUVUVAVCNF", list.c_str());
  ChangeDir cd(dir("cwd"));
  std::string out;
  EXPECT_EQ(sys::find_startup_file(sys::kResourceFile, &out), 1);
  // The drive letter is dropped from the reported path.
  EXPECT_EQ(out, dir("list2") + "/DUVUVAV.CNF");

  const std::string with_sep = dir("f") + "/";
  // The list variable is still set and list2 still holds a file, but -F comes first. The result
  // must have one separator before the name, not two.
  CommandLine cl2{"p", "-F", with_sep.c_str()};
  EXPECT_EQ(sys::find_startup_file(sys::kResourceFile, &out), 1);
  EXPECT_EQ(out, dir("f") + "/DUVUVAV.CNF");
}

}  // namespace
