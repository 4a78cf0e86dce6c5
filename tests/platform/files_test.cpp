// tests/platform/files_test.cpp: the DOS file services on Linux descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

// Drives the DOS-style file calls against real files, mostly in a temporary directory of the
// test's own, and checks both what a call returns and what is left on disk. A call that opens or
// creates gives a handle of 0 or more, or a DOS error negated, so the tests check the sign before
// they use a handle. Files are planted and read back through the standard library and stat, so
// that the checks do not rest on the calls under test. The later tests turn to links, second names
// and permission bits.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(DosFiles, CreateNewRefusesAnExistingFileInAnyCase) {
  test_support::TempDir dir;
  put(dir.path() / "orders.db", "x");
  std::string base = dir.str() + "/";
  EXPECT_EQ(dos_create_new(base + "orders.db"), -kDosFileExists);
  // ORDERS.DB counts as the existing orders.db, though a case-sensitive file system would take
  // them for two files.
  EXPECT_EQ(dos_create_new(base + "ORDERS.DB"), -kDosFileExists);
  int h = dos_create_new(base + "NEW.DB");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  // A name that matches nothing is made in the case it was given.
  EXPECT_TRUE(fs::exists(dir.path() / "NEW.DB"));
}

TEST(DosFiles, EveryDescriptorIsCloseOnExec) {
  test_support::TempDir dir;
  std::string name = dir.str() + "/A.DB";
  // Braced initialisers run from left to right, so A.DB exists by the time the two dos_open calls
  // name it.
  int handles[] = {dos_create(name, 0x0180), dos_open(name, kOpenReadWrite, kShareDenyNone, 0x0180),
                   dos_open(name, 0, kShareCompat, 0), dos_create_new(dir.str() + "/B.DB")};
  for (int h : handles) {
    ASSERT_GE(h, 0);
    // The flag closes the handle when the process starts another program with exec, which would
    // otherwise inherit it.
    EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(dos_close(h), 0);
  }
}

// The path is appended to the temporary directory, so it begins with a slash; want holds the DOS
// error already negated.
struct OpenErrorCase { const char* name; const char* path; int flags; int want; };
TEST(DosFiles, OpenFailuresGiveDosErrors) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "sub");
  // Which part is missing decides the code: the last name alone gives file not found, a directory
  // before it gives path not found.
  const OpenErrorCase cases[] = {
    {"missing file, existing directory", "/MISSING.DB", kOpenReadWrite, -kDosFileNotFound},
    {"missing directory",                "/nodir/X.DB", kOpenReadWrite, -kDosPathNotFound},
    {"a directory is no file",           "/sub",        0,              -kDosAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_open(dir.str() + c.path, c.flags, kShareDenyNone, 0x0180), c.want);
  }
}

TEST(DosFiles, ReadWriteSeekLengthAndSetSize) {
  test_support::TempDir dir;
  int h = dos_create(dir.str() + "/F.DAT", 0x0180);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "abcdef", 6), 6);
  EXPECT_EQ(dos_length(h), 6);
  EXPECT_EQ(dos_seek(h, 2, 0), 2);
  char buf[8] = {};
  // From position 2 of the 6 bytes there are 4 left, so a read of 8 gives 4. The next read gives
  // 0: the end of the file is a count, not an error.
  EXPECT_EQ(dos_read(h, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(dos_read(h, buf, 8), 0);
  // Origin 2 counts from the end, so -1 lands on 6 - 1 = 5. Origin 3 is refused as an invalid
  // function.
  EXPECT_EQ(dos_seek(h, -1, 2), 5);
  EXPECT_EQ(dos_seek(h, 0, 3), -kDosInvalidFunction);
  EXPECT_EQ(dos_set_size(h, 3), 0);
  EXPECT_EQ(dos_length(h), 3);
  EXPECT_EQ(dos_close(h), 0);
  // The handle is a descriptor number that is free again after the first close. The check holds
  // because nothing opens another file in between.
  EXPECT_EQ(dos_close(h), -kDosInvalidHandle);
}

TEST(DosFiles, AFullDiskIsAShortCountNotAnError) {
  int h = dos_open("/dev/full", kOpenReadWrite, kShareDenyNone, 0);
  if (h < 0) GTEST_SKIP() << "no /dev/full here";
  // Linux fails a write to /dev/full for want of space. The call turns that into a count of 0, so
  // a caller has to compare the count with what it asked for to notice a full disk.
  EXPECT_EQ(dos_write(h, "abc", 3), 0);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(DosFiles, OpenFindsTheFileWhateverItsCase) {
  test_support::TempDir dir;
  put(dir.path() / "Mixed.Db", "hello");
  int h = dos_open(dir.str() + "\\MIXED.DB", 0, kShareDenyNone, 0);
  ASSERT_GE(h, 0);
  // Five is the length of "hello", which shows that the handle belongs to Mixed.Db and not to a
  // new, empty file.
  EXPECT_EQ(dos_length(h), 5);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(DosFiles, RenameNeverReplaces) {
  test_support::TempDir dir;
  put(dir.path() / "a.db", "A");
  put(dir.path() / "b.db", "B");
  std::string base = dir.str() + "/";
  // A plain rename on Linux would replace b.db without a word. Here a target that exists, matched
  // in any case, is refused before anything moves.
  EXPECT_EQ(dos_rename(base + "A.DB", base + "B.DB"), -kDosAccessDenied);
  EXPECT_EQ(dos_rename(base + "a.db", base + "b.db"), -kDosAccessDenied);
  EXPECT_EQ(dos_rename(base + "none.db", base + "c.db"), -kDosFileNotFound);
  // The one free target: C.DB is made in the case given, and a.db is gone afterwards.
  EXPECT_EQ(dos_rename(base + "a.db", base + "C.DB"), 0);
  // Reads b.db to show that the two refused renames left its byte alone.
  std::ifstream in(dir.path() / "b.db");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "B");
  EXPECT_TRUE(fs::exists(dir.path() / "C.DB"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.db"));
}

TEST(DosFiles, DeleteAndAttributes) {
  test_support::TempDir dir;
  put(dir.path() / "x.db", "x");
  fs::create_directories(dir.path() / "d");
  std::string base = dir.str() + "/";
  // The mask lets a plain file report other attributes, whereas the directory below has to report
  // exactly kAttrDirectory.
  EXPECT_EQ(dos_attributes(base + "X.DB") & kAttrDirectory, 0);
  EXPECT_EQ(dos_attributes(base + "d"), kAttrDirectory);
  EXPECT_EQ(dos_attributes(base + "none"), -kDosFileNotFound);
  EXPECT_EQ(dos_attributes(base + "none/x"), -kDosPathNotFound);
  EXPECT_EQ(dos_delete(base + "d"), -kDosAccessDenied);
  EXPECT_EQ(dos_delete(base + "X.DB"), 0);
  // The same name again, now missing, shows that the delete before it took effect.
  EXPECT_EQ(dos_delete(base + "X.DB"), -kDosFileNotFound);
}

struct WildCase { const char* pattern; const char* name; bool want; };
constexpr WildCase kWild[] = {
  {"*.*",        "CUSTOMER.DB",   true},
  {"*.*",        "README",        true},
  {"*",          "README",        true},
  {"*",          "CUSTOMER.DB",   false},
  {"CUST*.DB",   "customer.db",   true},
  {"CUST*.DB",   "cust.db",       true},
  {"CUST*.DB",   "cus.db",        false},
  {"*.X??",      "T.X0A",         true},
  {"*.X??",      "T.X0",          true},
  {"*.X??",      "T.X",           true},
  {"*.X??",      "T.X0AB",        false},
  {"*.X??",      "T.Y0A",         false},
  {"ED*.T00",    "ED123.T00",     true},
  {"ED*.T00",    "XED1.T00",      false},
  {"A?C",        "ABC",           true},
  {"A?C",        "AC",            false},
  {"AB?",        "AB",            true},
  {"*.F*",       "T.F14",         true},
  {"*.F*",       "T.DB",          false},
  {"T.DB",       "T.DB.BAK",      false},
  {"#yquery*.*", "#YQUERY12.DB",  true},
};
TEST(DosFiles, WildcardsFollowDosRules) {
  for (const auto& c : kWild) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.want);
  }
}

TEST(DosFiles, FindAndDeleteActOnTheFileNamePartOnly) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "v1.2");
  fs::create_directories(dir.path() / "v1.2" / "sub.db");
  for (const char* n : {"a.db", "b.db", "c.px", "d.DB"}) put(dir.path() / "v1.2" / n, "x");
  put(dir.path() / "other.db", "x");
  std::vector<DosFound> found;
  // The directory has a dot in its name and is given in the other case: it is looked up as a plain
  // name, and the pattern begins after the last slash.
  std::string pat = dir.str() + "/V1.2/*.DB";
  ASSERT_EQ(dos_find(pat, 0, &found), 0);
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.name);
  // The comparison is ordered, so the names have to come back in this order however the directory
  // lists them. With attribute 0 the directory sub.db is left out, though it fits *.DB.
  EXPECT_EQ(names, (std::vector<std::string>{"a.db", "b.db", "d.DB"}));
  ASSERT_EQ(dos_find(pat, kAttrDirectory, &found), 0);
  // Asking for directories adds them to the files: 3 files and sub.db make 4. The list is filled
  // anew; appended to the first result it would hold 7.
  EXPECT_EQ(found.size(), 4u);
  // A wildcard in a directory part is a literal name that does not exist.
  EXPECT_EQ(dos_find(dir.str() + "/v*/*.DB", 0, &found), -kDosPathNotFound);
  // An existing directory without a match gives another error than a missing directory does.
  EXPECT_EQ(dos_find(dir.str() + "/v1.2/*.ZZ", 0, &found), -kDosNoMoreFiles);
  // The result is the number of files deleted. The directory sub.db fits the pattern too, but is
  // neither counted nor removed.
  EXPECT_EQ(dos_delete_matching(pat), 3);
  EXPECT_TRUE(fs::exists(dir.path() / "v1.2" / "c.px"));
  EXPECT_TRUE(fs::exists(dir.path() / "v1.2" / "sub.db"));
  EXPECT_TRUE(fs::exists(dir.path() / "other.db"));
  // Nothing to delete is a count of 0, where dos_find reports an error for the same pattern.
  EXPECT_EQ(dos_delete_matching(pat), 0);
}


// Gives an empty string for a file that cannot be opened, so an empty result does not tell a
// missing file from an empty one.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives 0 when stat fails. The mask 07777 drops the file type and keeps the permission, setuid,
// setgid and sticky bits. A link is followed to its target.
mode_t mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask belongs to the whole process, so the destructor puts the old one back, even when an
// ASSERT leaves the test early.
class ScopedUmask {
 public:
  // umask sets the new mask and returns the old one in the same call.
  explicit ScopedUmask(mode_t m) : old_(::umask(m)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Every way of opening or creating a name, met with a planted link to a
// file of the victim's elsewhere: nothing opens, nothing is written, and
// the link itself stays as it was.
TEST(DosFiles, NoOpenOrCreateFollowsAPlantedLink) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "home");
  const fs::path victim = dir.path() / "home" / "precious.txt";
  put(victim, "the victim's own words");
  // One way to get a handle on a name. The lambdas below capture nothing, so they convert to this
  // plain function pointer.
  struct Road {
    const char* what;
    int (*open)(const std::string& name);
  };
  const Road roads[] = {
      {"open to read", [](const std::string& n) { return dos_open(n, 0, kShareDenyNone, 0); }},
      {"open to write", [](const std::string& n) { return dos_open(n, kOpenReadWrite, kShareDenyNone, 0); }},
      {"open or create",
       [](const std::string& n) { return dos_open(n, kOpenReadWrite | kOpenCreate, kShareDenyNone, 0x0180); }},
      {"open created anew",
       [](const std::string& n) {
         return dos_open(n, kOpenReadWrite | kOpenCreate | kOpenTruncate, kShareDenyNone, 0x0180);
       }},
      {"create", [](const std::string& n) { return dos_create(n, 0x0180); }},
      {"create new", [](const std::string& n) { return dos_create_new(n); }},
      {"the swap point's create", [](const std::string& n) { return posix_file_ops().create(n, 0x0180); }},
  };
  int round = 0;
  for (const Road& r : roads) {
    SCOPED_TRACE(r.what);
    const fs::path link = dir.path() / ("T" + std::to_string(round) + ".DB");
    // The counter moves on here, once both names are built, so each way meets links of its own:
    // T0.DB and T0.JNL, then T1.DB and T1.JNL.
    const fs::path dangling = dir.path() / ("T" + std::to_string(round++) + ".JNL");
    fs::create_symlink(victim, link);
    // A create that followed this link would make its missing target, so the test looks for
    // not-yet.txt afterwards.
    fs::create_symlink(dir.path() / "home" / "not-yet.txt", dangling);
    int h = r.open(link.string());
    EXPECT_LT(h, 0);
    // Reached when the check above has failed; the handle is closed so that the remaining ways can
    // still run.
    if (h >= 0) (void)dos_close(h);
    EXPECT_TRUE(dos_name_is_link(link.string()));
    h = r.open(dangling.string());
    EXPECT_LT(h, 0);
    if (h >= 0) (void)dos_close(h);
    EXPECT_FALSE(fs::exists(dir.path() / "home" / "not-yet.txt")) << "the link's target was made";
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is left, not removed";
    EXPECT_EQ(bytes_of(victim), "the victim's own words");
  }
  // Neither a plain file nor a missing name counts as a link.
  EXPECT_FALSE(dos_name_is_link(victim.string()));
  EXPECT_FALSE(dos_name_is_link((dir.path() / "MISSING.DB").string()));
}

// Creating anew over a plain leftover: one of ours with no other name is
// emptied in place and keeps its mode; one with a second name elsewhere is
// removed first, so the other name keeps its bytes.
TEST(DosFiles, CreatingAnewEmptiesOnlyALeftoverWithNoOtherName) {
  test_support::TempDir dir;
  const fs::path own = dir.path() / "OWN.XX";
  put(own, "old undo copy");
  // A file made afresh under umask 022 would have mode 0644, so finding 0600 at the end shows that
  // the old file was reused.
  fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  int h = dos_create(own.string(), 0x0180);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_length(h), 0);
  EXPECT_EQ(dos_write(h, "new", 3), 3);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(bytes_of(own), "new");
  EXPECT_EQ(mode_of(own), 0600u);

  fs::create_directories(dir.path() / "home");
  const fs::path victim = dir.path() / "home" / "precious.txt";
  put(victim, "kept");
  const fs::path linked = dir.path() / "LINKED.XX";
  // Both names now lead to one file with a link count of 2, and emptying it in place would empty
  // precious.txt as well.
  fs::create_hard_link(victim, linked);
  h = dos_open(linked.string(), kOpenReadWrite | kOpenCreate | kOpenTruncate, kShareDenyNone, 0x0180);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "written", 7), 7);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(bytes_of(victim), "kept");
  EXPECT_EQ(bytes_of(linked), "written");
  // Back to 1: the name LINKED.XX now belongs to a separate file.
  EXPECT_EQ(fs::hard_link_count(victim), 1u);
}

// Under the common umask 022, what is made in a group-writable setgid
// directory gets the group's read and write bits; elsewhere the umask
// alone decides; a read-only file gets no write bit.
TEST(DosFiles, FilesMadeInAGroupSharedDirectoryAreGroupWritable) {
  test_support::TempDir dir;
  ScopedUmask mask(022);
  const fs::path shared = dir.path() / "shared";
  const fs::path plain = dir.path() / "plain";
  const fs::path no_setgid = dir.path() / "nosetgid";
  for (const fs::path& d : {shared, plain, no_setgid}) fs::create_directories(d);
  // chmod is not subject to the umask, which would have taken the group's write bit away had the
  // mode been given at creation.
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  ASSERT_EQ(::chmod(no_setgid.c_str(), 0775), 0);
  struct Case {
    const char* what;
    const fs::path* dir;
    int (*make)(const std::string& name);
    mode_t want;
  };
  auto create = [](const std::string& n) { return dos_create(n, 0x0180); };
  auto create_new = [](const std::string& n) { return dos_create_new(n); };
  auto open_create = [](const std::string& n) { return dos_open(n, kOpenReadWrite | kOpenCreate, kShareDenyNone, 0); };
  auto read_only = [](const std::string& n) { return dos_create(n, 0x0100); };
  // Under umask 022 a mode of 0666 becomes 0644, and the shared directory adds the group's bits
  // back to make 0664. The last row shows that a group-writable directory is not enough without
  // setgid.
  const Case cases[] = {
      {"create, shared", &shared, create, 0664},          {"create new, shared", &shared, create_new, 0664},
      {"open or create, shared", &shared, open_create, 0664}, {"read-only, shared", &shared, read_only, 0444},
      {"create, plain", &plain, create, 0644},            {"create, group writable only", &no_setgid, create, 0644},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a name not used before, because a file that exists already would keep its old
    // mode.
    const fs::path p = *c.dir / ("F" + std::to_string(n++) + ".DB");
    int h = c.make(p.string());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(mode_of(p), c.want);
  }
}


}  // namespace
