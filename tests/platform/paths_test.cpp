// tests/platform/paths_test.cpp: DOS-style names on Linux.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/file_delete.h"
#include "platform/files.h"

#include "platform/platform_state.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks how DOS-style names are split, mapped to Linux paths and matched to files on disk
// whatever their case, and how the held directory listing keeps up with changes. The name and
// drive tests run tables of literal cases; drive roots outlive a call, so the drive tests reset
// the platform state around themselves. The DirListing tests work in real temporary directories
// and judge caching by the difference between two dir_listing_reads() values, or by whether a
// lookup returns the spelling on disk. They set a directory's modification time by hand where the
// outcome depends on it.
struct NameCase { const char* name; const char* in; const char* file; const char* base; const char* ext; };
constexpr NameCase kNames[] = {
  {"dos path",           "C:\\A\\B.R",        "B.R",      "B",       "R"},
  {"linux path",         "a/b.r",             "b.r",      "b",       "r"},
  {"dot in directory",   "/srv/v1.2/TABLE",   "TABLE",    "TABLE",   ""},
  {"drive only",         "C:X.DB",            "X.DB",     "X",       "DB"},
  {"two dots",           "a/b.c.d",           "b.c.d",    "b.c",     "d"},
  {"hidden file",        "/x/.profile",       ".profile", ".profile", ""},
};

// Only the last dot of the last component splits the name, so "a/b.c.d" gives "b.c" and "d". The
// dot in "/srv/v1.2/TABLE" does not count, and a leading dot, as in ".profile", starts no
// extension. In "C:X.DB" the colon ends the directory part just as a slash would.
TEST(Paths, SplitsFileNamePartOnly) {
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::path_file_part(c.in), c.file);
    EXPECT_EQ(platform::path_base_name(c.in), c.base);
    EXPECT_EQ(platform::path_extension(c.in), c.ext);
  }
}

// A prefix is exactly one ASCII letter and then a colon, at the very start. '@' is the character
// just before 'A', so "@:" catches a range check that is off by one.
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
  // After a reset C has no root of its own, so the drive and its backslash become a plain "/".
  EXPECT_EQ(platform::native_path("C:\\DATA\\X.DB"), "/DATA/X.DB");
  // The letter is set in lower case and used in upper case below, so both must reach the same
  // root.
  platform::set_drive_root('d', "/srv/d");
  EXPECT_EQ(platform::native_path("D:\\T.DB"), "/srv/d/T.DB");
  // A name without a drive gets no root and stays relative; just its separators change.
  EXPECT_EQ(platform::native_path("rel\\a.sc"), "rel/a.sc");
  platform::platform_reset_for_tests();
}

// want_d and want_e are the roots expected after the call, for refused lists too, where both must
// still be "/".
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
    // Each row starts without roots. Otherwise "/srv/d" from one row would still stand in the
    // next, and a refused list could not be shown to have changed nothing.
    platform::platform_reset_for_tests();
    // In "D=/a;E" the bad item comes last, so the whole list has to be checked before the first
    // root is set.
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
  // Directories are matched without regard to case as well as the file name: "DATA\SUB\ORDERS.DB"
  // comes back as "Data/Sub/orders.db", the spelling on disk.
  EXPECT_EQ(platform::resolve_path(dir.path().string() + "\\DATA\\SUB\\ORDERS.DB"), want);
  EXPECT_TRUE(platform::path_exists(dir.path().string() + "/data/sub/Orders.Db"));
  // A name that does not exist keeps the case it was given below the part found.
  EXPECT_EQ(platform::resolve_path(dir.path().string() + "/DATA/NEW.DB"),
            (dir.path() / "Data" / "NEW.DB").string());
}

TEST(Paths, FullPathFoldsDotsAgainstCurrentDirectory) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "w");
  // cd is declared after dir and so destroyed before it, as locals go in reverse order.
  test_support::ChangeDir cd(dir.path() / "w");
  // The path climbs out of "w" and back into it, so folding must use the current directory; x.db
  // itself was never created.
  EXPECT_EQ(platform::full_path("..\\w\\.\\x.db"), (dir.path() / "w" / "x.db").string());
  // ".." takes "b" away with it, and the trailing slash is kept.
  EXPECT_EQ(platform::full_path("/a/b/../c/"), "/a/c/");
}

TEST(Paths, RefusesPathsLongerThanTheirRecord) {
  std::string p(143, 'a');
  // The limit itself still fits: 143 characters pass, and the one added below makes 144, which is
  // refused.
  EXPECT_TRUE(platform::check_path_fits(p, 143).ok());
  p += 'a';
  auto s = platform::check_path_fits(p, 143);
  EXPECT_EQ(s.code, platform::Code::TooLong);
}

// Sets a directory's modification time to `age` seconds before now.
void age_directory(const std::filesystem::path& d, int age) {
  // utimensat takes the access time in t[0] and the modification time in t[1]; both get the same
  // value here.
  timespec t[2];
  ::clock_gettime(CLOCK_REALTIME, &t[0]);
  t[0].tv_sec -= age;
  t[1] = t[0];
  // A failed ASSERT returns from this helper only, so the calling test is marked failed but runs
  // on.
  ASSERT_EQ(::utimensat(AT_FDCWD, d.c_str(), t, 0), 0);
}

TEST(DirListing, OneReadServesEveryMissWhileTheDirectoryStandsStill) {
  test_support::TempDir dir;
  for (int i = 0; i < 50; ++i) std::ofstream(dir.path() / ("f" + std::to_string(i) + ".txt")) << i;
  std::ofstream(dir.path() / "Orders.db") << "x";
  // Ten seconds back puts the directory's last change well clear of the present clock tick, so an
  // unchanged time can be taken to mean an unchanged directory.
  age_directory(dir.path(), 10);
  const uint64_t before = platform::dir_listing_reads();
  for (const char* ext : {"PX", "MB", "VAL", "X02", "Y02", "SET", "F1"})
    EXPECT_FALSE(platform::path_exists(dir.path().string() + "/ORDERS." + ext)) << ext;
  EXPECT_EQ(platform::resolve_path(dir.path().string() + "/ORDERS.DB"), (dir.path() / "Orders.db").string());
  // Seven misses and one hit together cost a single read.
  EXPECT_EQ(platform::dir_listing_reads() - before, 1u);
  // Another program adds a file: the directory's time moves and the listing is read again.
  std::ofstream(dir.path() / "Orders.px") << "y";
  // Five seconds ago differs from the ten set before, so the held listing no longer matches, yet
  // it is still old enough for the new one to be kept.
  age_directory(dir.path(), 5);
  EXPECT_EQ(platform::resolve_path(dir.path().string() + "/ORDERS.PX"), (dir.path() / "Orders.px").string());
  EXPECT_EQ(platform::dir_listing_reads() - before, 2u);
}

// A native name in the directory, and the resolver's answer for it typed in
// upper case.
std::string upper_resolved(const std::filesystem::path& dir, std::string name) {
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return platform::resolve_path(dir.string() + "/" + name);
}

TEST(DirListing, OurOwnCreatesRenamesAndDeletesNeedNoReadOfACrowdedDirectory) {
  test_support::TempDir dir;
  for (int i = 0; i < 300; ++i) std::ofstream(dir.path() / ("f" + std::to_string(i) + ".txt")) << i;
  age_directory(dir.path(), 10);
  const std::string d = dir.path().string();
  // This miss brings the listing in before the count is taken, so every read counted afterwards
  // would be caused by the changes below.
  EXPECT_FALSE(platform::path_exists(d + "/NONE.DB"));
  const uint64_t before = platform::dir_listing_reads();
  for (const char* n : {"Made1.db", "Made2.db", "Gone.db", "Old.db"}) {
    int h = platform::dos_create(d + "/" + n, 0);
    ASSERT_GE(h, 0) << n;
    (void)platform::dos_close(h);
  }
  ASSERT_EQ(platform::dos_delete(d + "/Gone.db"), 0);
  ASSERT_EQ(platform::dos_rename(d + "/Old.db", d + "/New.db"), 0);
  ASSERT_TRUE(platform::remove_file(d + "/Made2.db").ok());
  EXPECT_EQ(upper_resolved(dir.path(), "Made1.db"), d + "/Made1.db");
  EXPECT_EQ(upper_resolved(dir.path(), "New.db"), d + "/New.db");
  // A name that is not found comes back as typed, so the upper-case spelling shows the file has
  // left the listing; a stale entry would give "Gone.db".
  for (const char* gone : {"GONE.DB", "OLD.DB", "MADE2.DB"}) EXPECT_EQ(upper_resolved(dir.path(), gone), d + "/" + gone) << "still listed";
  // Zero reads means that the creates, the rename and both kinds of delete were entered into the
  // listing already held.
  EXPECT_EQ(platform::dir_listing_reads() - before, 0u);
  std::vector<platform::DosFound> found;
  ASSERT_EQ(platform::dos_find(d + "/*.DB", 0, &found), 0);
  std::vector<std::string> names;
  for (const platform::DosFound& f : found) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Made1.db", "New.db"}));
}

TEST(DirListing, AnotherProgramsChangesAreSeenBesideOurOwn) {
  test_support::TempDir dir;
  const std::string d = dir.path().string();
  for (int i = 0; i < 30; ++i) std::ofstream(dir.path() / ("f" + std::to_string(i) + ".txt")) << i;
  age_directory(dir.path(), 10);
  // Loads the listing, so that the changes below meet one already held.
  EXPECT_FALSE(platform::path_exists(d + "/NONE.DB"));
  auto create = [&](const std::string& n) {
    int h = platform::dos_create(d + "/" + n, 0);
    ASSERT_GE(h, 0) << n;
    (void)platform::dos_close(h);
  };
  // Theirs before ours: our change finds the listing out of date and leaves it to be read.
  std::ofstream(dir.path() / "Theirs1.db") << "t";
  create("Mine1.db");
  EXPECT_EQ(upper_resolved(dir.path(), "Theirs1.db"), d + "/Theirs1.db");
  EXPECT_EQ(upper_resolved(dir.path(), "Mine1.db"), d + "/Mine1.db");
  // Theirs a while after ours: the directory's time has moved past our change.
  create("Mine2.db");
  ::usleep(20'000);
  std::ofstream(dir.path() / "Theirs2.db") << "t";
  EXPECT_EQ(upper_resolved(dir.path(), "Theirs2.db"), d + "/Theirs2.db");
  // Theirs at once after ours, perhaps in the same tick of the file system's
  // clock: seen once that tick has settled.
  create("Mine3.db");
  std::ofstream(dir.path() / "Theirs3.db") << "t";
  std::filesystem::remove(dir.path() / "Theirs1.db");
  ::usleep(80'000);
  // The listing must now have gained Theirs3.db, lost Theirs1.db and kept Mine3.db.
  EXPECT_EQ(upper_resolved(dir.path(), "Theirs3.db"), d + "/Theirs3.db");
  EXPECT_EQ(upper_resolved(dir.path(), "Theirs1.db"), d + "/THEIRS1.DB") << "still listed after its removal";
  EXPECT_EQ(upper_resolved(dir.path(), "Mine3.db"), d + "/Mine3.db");
}

TEST(DirListing, AChangeInTheTickOfTheReadIsNeverMissed) {
  // No time is set here: the listing is read, and the file made, within one
  // clock tick of the directory's last change, so the time alone cannot tell.
  test_support::TempDir dir;
  std::ofstream(dir.path() / "a.db") << "x";
  // Where a round falls within a clock tick is chance, so one round alone could pass by luck.
  for (int round = 0; round < 20; ++round) {
    const std::string name = "Fresh" + std::to_string(round) + ".db";
    EXPECT_FALSE(platform::path_exists(dir.path().string() + "/FRESH" + std::to_string(round) + ".DB"));
    // Written straight through the standard library, so the platform code gets no notice of the
    // new file.
    std::ofstream(dir.path() / name) << round;
    EXPECT_EQ(platform::resolve_path(dir.path().string() + "/FRESH" + std::to_string(round) + ".DB"),
              (dir.path() / name).string());
  }
}

// Puts a directory's modification time back to what it was before a change.
struct HeldTime {
  std::filesystem::path d;
  // Both entries hold the old modification time, so put_back() moves the access time to it as
  // well.
  timespec t[2];
  // The time is taken at construction, so build this after age_directory() and before the first
  // change.
  explicit HeldTime(const std::filesystem::path& dir) : d(dir) {
    struct stat st;
    EXPECT_EQ(::stat(d.c_str(), &st), 0);
    t[0] = t[1] = st.st_mtim;
  }
  void put_back() { EXPECT_EQ(::utimensat(AT_FDCWD, d.c_str(), t, 0), 0); }
};

TEST(DirListing, OurOwnCreatesRenamesAndDeletesAreSeenAtOnce) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "keep.db") << "x";
  age_directory(dir.path(), 10);
  const std::string d = dir.path().string();
  // Each change puts the directory's time back, so only our own note of the
  // change can tell the listing is old.
  HeldTime held(dir.path());
  EXPECT_FALSE(platform::path_exists(d + "/NEW.DB"));
  int h = platform::dos_create(d + "/new.db", 0x0180);
  ASSERT_GE(h, 0);
  (void)platform::dos_close(h);
  held.put_back();
  // A stale listing would still lack the file and answer "NEW.DB" as typed.
  EXPECT_EQ(platform::resolve_path(d + "/NEW.DB"), d + "/new.db");
  EXPECT_FALSE(platform::path_exists(d + "/MOVED.DB"));
  // The source is named in upper case while the disk has "new.db", so the rename has to resolve it
  // first.
  ASSERT_EQ(platform::dos_rename(d + "/NEW.DB", d + "/moved.db"), 0);
  held.put_back();
  EXPECT_FALSE(platform::path_exists(d + "/NEW.DB"));
  EXPECT_EQ(platform::resolve_path(d + "/MOVED.DB"), d + "/moved.db");
  ASSERT_EQ(platform::dos_delete(d + "/MOVED.DB"), 0);
  held.put_back();
  EXPECT_FALSE(platform::path_exists(d + "/MOVED.DB"));
}

TEST(DirListing, PatternsFindTheirNamesInACrowdedDirectory) {
  test_support::TempDir dir;
  for (int i = 0; i < 300; ++i) std::ofstream(dir.path() / ("s" + std::to_string(i) + ".x01")) << i;
  for (const char* n : {"T", "t.x02", "T.Y02", "T.XG0", "TA.X03", "u.x04"}) std::ofstream(dir.path() / n) << n;
  struct Case { const char* pattern; std::vector<std::string> want; };
  const Case cases[] = {
      {"T.X??", {"T.XG0", "t.x02"}},
      {"t.*", {"T", "T.XG0", "T.Y02", "t.x02"}},
      {"T?.X??", {"T.XG0", "TA.X03", "t.x02"}},
      {"*.X04", {"u.x04"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<platform::DosFound> found;
    ASSERT_EQ(platform::dos_find(dir.path().string() + "/" + c.pattern, 0, &found), 0);
    std::vector<std::string> names;
    for (const platform::DosFound& f : found) names.push_back(f.name);
    EXPECT_EQ(names, c.want);
  }
}

}  // namespace
