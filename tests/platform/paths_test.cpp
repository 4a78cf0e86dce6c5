// tests/platform/paths_test.cpp: DOS-style names on Linux.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform_state.h"
#include "tests/support/temp_dir.h"

namespace {

struct NameCase { const char* name; const char* in; const char* file; const char* base; const char* ext; };
constexpr NameCase kNames[] = {
  {"dos path",           "C:\\A\\B.R",        "B.R",      "B",       "R"},
  {"linux path",         "a/b.r",             "b.r",      "b",       "r"},
  {"dot in directory",   "/srv/v1.2/TABLE",   "TABLE",    "TABLE",   ""},
  {"drive only",         "C:X.DB",            "X.DB",     "X",       "DB"},
  {"two dots",           "a/b.c.d",           "b.c.d",    "b.c",     "d"},
  {"hidden file",        "/x/.profile",       ".profile", ".profile", ""},
};

TEST(Paths, SplitsFileNamePartOnly) {
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::path_file_part(c.in), c.file);
    EXPECT_EQ(platform::path_base_name(c.in), c.base);
    EXPECT_EQ(platform::path_extension(c.in), c.ext);
  }
}

TEST(Paths, DriveLetterPrefix) {
  struct Case { const char* in; bool want; };
  constexpr Case kCases[] = {
    {"C:\\X", true}, {"d:", true}, {"Z:x", true}, {"C", false}, {"", false},
    {"1:/x", false}, {"/C:", false}, {"CC:", false}, {"@:", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(platform::path_has_drive(c.in), c.want);
  }
}

TEST(Paths, DriveLettersMapThroughTheirRoots) {
  platform::platform_reset_for_tests();
  EXPECT_EQ(platform::native_path("C:\\DATA\\X.DB"), "/DATA/X.DB");
  platform::set_drive_root('d', "/srv/d");
  EXPECT_EQ(platform::native_path("D:\\T.DB"), "/srv/d/T.DB");
  EXPECT_EQ(platform::native_path("rel\\a.sc"), "rel/a.sc");
  platform::platform_reset_for_tests();
}

struct DriveMapCase { const char* name; const char* list; bool ok; const char* want_d; const char* want_e; };
constexpr DriveMapCase kDriveMaps[] = {
  // Accepted lists; "/" is what a drive without a root maps to.
  {"one drive",                 "D=/srv/d",            true,  "/srv/d",  "/"},
  {"lower-case letter",         "d=/srv/d",            true,  "/srv/d",  "/"},
  {"colon-separated",           "D=/a:E=/b",           true,  "/a",      "/b"},
  {"semicolon-separated",       "D=/a;E=/b",           true,  "/a",      "/b"},
  {"empty items skipped",       ";D=/a;;",             true,  "/a",      "/"},
  {"the root itself",           "E=/",                 true,  "/",       "/"},
  {"later item wins",           "D=/a;D=/b",           true,  "/b",      "/"},
  {"empty list",                "",                    true,  "/",       "/"},
  // Refused lists change nothing, not even their good items.
  {"no equals sign",            "D/srv",               false, "/",       "/"},
  {"relative root",             "D=srv/d",             false, "/",       "/"},
  {"empty root",                "D=",                  false, "/",       "/"},
  {"letter only",               "D",                   false, "/",       "/"},
  {"two letters",               "DE=/x",               false, "/",       "/"},
  {"digit for a letter",        "1=/x",                false, "/",       "/"},
  {"good item then bad one",    "D=/a;E",              false, "/",       "/"},
  {"DOS root for a drive",      "D=C:\\DATA",        false, "/",       "/"},
};

TEST(Paths, DriveMapListSetsTheRootsOrNothing) {
  for (const auto& c : kDriveMaps) {
    SCOPED_TRACE(c.name);
    platform::platform_reset_for_tests();
    EXPECT_EQ(platform::set_drive_roots(c.list).ok(), c.ok);
    EXPECT_EQ(platform::drive_root('D'), c.want_d);
    EXPECT_EQ(platform::drive_root('E'), c.want_e);
  }
  platform::platform_reset_for_tests();
}

TEST(Paths, FindsExistingFilesWhateverTheirCase) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Data" / "Sub");
  std::ofstream(dir.path() / "Data" / "Sub" / "orders.db") << "x";
  std::string want = (dir.path() / "Data" / "Sub" / "orders.db").string();
  EXPECT_EQ(platform::resolve_path(dir.path().string() + "\\DATA\\SUB\\ORDERS.DB"), want);
  EXPECT_TRUE(platform::path_exists(dir.path().string() + "/data/sub/Orders.Db"));
  // A name that does not exist keeps the case it was given below the part found.
  EXPECT_EQ(platform::resolve_path(dir.path().string() + "/DATA/NEW.DB"),
            (dir.path() / "Data" / "NEW.DB").string());
}

TEST(Paths, FullPathFoldsDotsAgainstCurrentDirectory) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "w");
  test_support::ChangeDir cd(dir.path() / "w");
  EXPECT_EQ(platform::full_path("..\\w\\.\\x.db"), (dir.path() / "w" / "x.db").string());
  EXPECT_EQ(platform::full_path("/a/b/../c/"), "/a/c/");
}

TEST(Paths, RefusesPathsLongerThanTheirRecord) {
  std::string p(143, 'a');
  EXPECT_TRUE(platform::check_path_fits(p, 143).ok());
  p += 'a';
  auto s = platform::check_path_fits(p, 143);
  EXPECT_EQ(s.code, platform::Code::TooLong);
}

}  // namespace
