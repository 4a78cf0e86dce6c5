// tests/system/directories_test.cpp: the directory records, their limits,
// and their saves and restores.
#include "system/directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "tests/support/console_capture.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChangeDir;
using test_support::TempDir;

// Directory records are written through d(), a live reference into the system state; a test then
// calls a set-up, save, restore or selection routine and reads back the records or the process's
// current directory and drive. The expected form of a stored directory is a full path in upper
// case with one trailing separator, which upper_dir builds from a path that has none.
class Directories : public test_support::FreshState {
 protected:
  static sys::DirectoryRecords& d() { return sys::system_state().startup.dirs; }
  static std::string upper_dir(const fs::path& p) { return platform::upper_case(p.string() + "/"); }
  TempDir tmp;
};

TEST_F(Directories, SystemAndPrivateBecomeFullUpperCasePaths) {
  fs::create_directory(tmp.path() / "Shared");
  fs::create_directory(tmp.path() / "mine");
  ChangeDir cd(tmp.path());
  // Both names are relative, hence the change of directory above. One comes with a separator and
  // one without, and both records must end in exactly one.
  sys::set_up_system_directories("Shared", "mine/", nullptr);
  EXPECT_EQ(d().system_dir, upper_dir(tmp.path() / "Shared"));
  EXPECT_EQ(d().private_dir, upper_dir(tmp.path() / "mine"));
  EXPECT_EQ(d().private_dir_full, d().private_dir);
  // The resolver still finds them on disk whatever their case.
  EXPECT_TRUE(platform::is_directory(d().system_dir));
  EXPECT_TRUE(platform::is_directory(d().private_dir));
}

TEST_F(Directories, NoValueKeepsThePreviousRecord) {
  fs::create_directory(tmp.path() / "s");
  d().system_dir = tmp.str() + "/s";
  d().private_dir = tmp.str() + "/s/";
  // A null pointer and an empty string both mean no value. The old records are kept but still
  // brought to the stored form: they go in with lower-case letters, one lacking its separator, and
  // come out alike.
  sys::set_up_system_directories(nullptr, "", nullptr);
  EXPECT_EQ(d().system_dir, upper_dir(tmp.path() / "s"));
  EXPECT_EQ(d().private_dir, upper_dir(tmp.path() / "s"));
}

TEST_F(Directories, NoSystemAtAllStaysSingleUser) {
  ChangeDir cd(tmp.path());
  // With neither a value nor an old record the directories stay empty; the current directory is
  // not taken in their place.
  sys::set_up_system_directories(nullptr, nullptr, nullptr);
  EXPECT_EQ(d().system_dir, "");
  EXPECT_EQ(d().private_dir, "");
  EXPECT_EQ(d().private_dir_full, "");
}

// The before field is the name already in the record. A length of 0 passes an empty value, so the
// expected length 3 is that of "old".
struct UserCase { const char* name; size_t length; const char* before; size_t want_length; };
constexpr UserCase kUsers[] = {
  {"50 characters keep 39", 50, "", 39},
  {"40 characters keep 39", 40, "", 39},
  {"39 characters kept",    39, "", 39},
  {"one character",         1,  "", 1},
  {"empty keeps the old",   0,  "old", 3},
};

TEST_F(Directories, UserNameIsCutTo39) {
  for (const auto& c : kUsers) {
    SCOPED_TRACE(c.name);
    d().user_name = c.before;
    std::string value;
    // The letters run on instead of repeating one, so the comparison with the first 39 shows that
    // the tail was cut and not the head.
    for (size_t i = 0; i < c.length; ++i) value += static_cast<char>('a' + i % 26);
    sys::set_up_system_directories(nullptr, nullptr, value.c_str());
    EXPECT_EQ(d().user_name.size(), c.want_length);
    // Left out for the empty value, where the record still holds the old name and not a prefix of
    // the new one.
    if (c.length > 0) { EXPECT_EQ(d().user_name, value.substr(0, c.want_length)); }
  }
  d().user_name = "kept";
  sys::set_up_system_directories(nullptr, nullptr, nullptr);
  EXPECT_EQ(d().user_name, "kept");
}

TEST_F(Directories, RecordLimitIsExact) {
  // 143 characters fit; 144 end the start-up with a clear message.
  std::string base = tmp.str() + "/";
  // The fill depends on the temporary path: a base of 20 characters gets 122 letters. The base
  // must not be longer than 142, as the subtraction is unsigned.
  std::string fits = base + std::string(142 - base.size(), 'a');  // + "/" = 143
  fs::create_directory(fits);
  sys::set_up_system_directories(fits.c_str(), nullptr, nullptr);
  EXPECT_EQ(d().system_dir.size(), 143u);
  std::string too_long = fits + "b";
  fs::create_directory(too_long);
  // EXPECT_EXIT runs the block in a child process, so the exit with code 1 does not end the test
  // run. The message is matched against standard error, which is why the console is sent there
  // first. The extra "b" and the added separator make 144.
  EXPECT_EXIT(
      {
        test_support::console_to_stderr();
        sys::set_up_system_directories(nullptr, too_long.c_str(), nullptr);
      },
      ::testing::ExitedWithCode(1), "Path too long : " + too_long + "/");
}

TEST_F(Directories, SavesCopyTheRecords) {
  d().working_dir = "/w/";
  d().private_dir = "/P/";
  d().private_dir_full = "/P-FULL/";
  // One working directory goes to two records here, the start-up one and the IDE one. The later
  // IDE save moves just the second, so the start-up record still says "/w/" after the working
  // directory has changed.
  sys::save_startup_directories();
  EXPECT_EQ(d().startup_working_dir, "/w/");
  EXPECT_EQ(d().ide_working_dir, "/w/");
  EXPECT_EQ(d().ide_private_dir, "/P/");
  d().working_dir = "/w2/";
  sys::save_ide_directories();
  // The IDE save also sets aside both private directories, the short record and the full one, in
  // fields of their own.
  EXPECT_EQ(d().saved_private_dir, "/P/");
  EXPECT_EQ(d().saved_private_dir_full, "/P-FULL/");
  EXPECT_EQ(d().ide_working_dir, "/w2/");
  EXPECT_EQ(d().startup_working_dir, "/w/");
}

// The directory changes a restore asks for, recorded.
std::string g_changes;
bool g_in_session = false;
// Logs the request and also updates the record, as a completed change would, so that the code
// under test continues from a consistent state. The log keeps the order of the calls.
int fake_change_working(std::string_view p) {
  g_changes += "W" + std::string(p) + ";";
  sys::system_state().startup.dirs.working_dir = std::string(p);
  return 0;
}
int fake_change_private(std::string_view p) {
  g_changes += "P" + std::string(p) + ";";
  sys::system_state().startup.dirs.private_dir = std::string(p);
  return 0;
}
bool fake_session() { return g_in_session; }

TEST_F(Directories, RestoreIdeDirectoriesHandsOverThroughTheTools) {
  for (bool in_session : {false, true}) {
    SCOPED_TRACE(in_session ? "network session" : "no session");
    // Comes before the fakes and records are set, so that the second pass starts from the same
    // state as the first and does not see its results.
    test_support::reset_all_states();
    g_changes.clear();
    g_in_session = in_session;
    sys::directory_change_ops() = {fake_change_working, fake_change_private, fake_session};
    d().ide_working_dir = "/ide-w/";
    d().ide_private_dir = "/IDE-P/";
    d().saved_private_dir_full = "/SAVED-FULL/";
    d().working_dir = "/elsewhere/";
    sys::restore_ide_directories();
    // The working directory is changed before the private one, and both changes go through the
    // replaceable operations.
    EXPECT_EQ(g_changes, "W/ide-w/;P/IDE-P/;");
    // In a network session the full private directory follows the IDE's private one; without a
    // session the separately saved full path comes back.
    EXPECT_EQ(d().private_dir_full, in_session ? "/IDE-P/" : "/SAVED-FULL/");
    EXPECT_EQ(d().ide_working_dir, "/ide-w/");
  }
}

TEST_F(Directories, ShutdownRestoresTheStartupDirectories) {
  fs::create_directory(tmp.path() / "start");
  fs::create_directory(tmp.path() / "work");
  ChangeDir cd(tmp.path());
  // The drive letter stands in front of an ordinary path: the letter ends up as the current drive
  // and the rest as the current directory.
  d().startup_dir = "D:" + (tmp.path() / "start").string();
  sys::restore_startup_dir();
  EXPECT_EQ(platform::current_directory(), (tmp.path() / "start").string());
  EXPECT_EQ(platform::current_drive(), 'D');
  // Unlike the first path this one ends in a separator, which must not appear in the current
  // directory afterwards.
  d().startup_working_dir = "C:" + (tmp.path() / "work").string() + "/";
  sys::return_to_startup_working_dir();
  EXPECT_EQ(platform::current_directory(), (tmp.path() / "work").string());
  EXPECT_EQ(platform::current_drive(), 'C');
}

struct SelectCase { const char* name; const char* path; bool want; const char* want_dir; char want_drive; };

TEST_F(Directories, SelectDriveAndDirectory) {
  fs::create_directory(tmp.path() / "a");
  ChangeDir cd(tmp.path());
  const std::string a = (tmp.path() / "a").string();
  const std::string a_sep = a + "/";
  const std::string a_drive = "E:" + a + "\\";
  // The rows depend on their order, as drive and directory carry over from one to the next. A path
  // without a letter keeps the drive, so the root row still has 'E' from the row above, and the
  // two failing rows expect the "/" and 'E' that were in force before them.
  const SelectCase cases[] = {
    {"trailing separator removed", a_sep.c_str(),   true,  a.c_str(), 'C'},
    {"drive and directory",        a_drive.c_str(), true,  a.c_str(), 'E'},
    {"root",                       "/",             true,  "/",       'E'},
    {"missing directory",          "/no/such/dir",  false, "/",       'E'},
    {"bad drive letter",           "1:/x",          false, "/",       'E'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::select_drive_and_dir(c.path), c.want);
    EXPECT_EQ(platform::current_directory(), c.want_dir);
    EXPECT_EQ(platform::current_drive(), c.want_drive);
  }
}

}  // namespace
