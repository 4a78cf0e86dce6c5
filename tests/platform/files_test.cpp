// tests/platform/files_test.cpp: the DOS file services on Linux descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(DosFiles, CreateNewRefusesAnExistingFileInAnyCase) {
  test_support::TempDir dir;
  put(dir.path() / "orders.db", "x");
  std::string base = dir.str() + "/";
  EXPECT_EQ(dos_create_new(base + "orders.db"), -kDosFileExists);
  EXPECT_EQ(dos_create_new(base + "ORDERS.DB"), -kDosFileExists);
  int h = dos_create_new(base + "NEW.DB");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "NEW.DB"));
}

TEST(DosFiles, EveryDescriptorIsCloseOnExec) {
  test_support::TempDir dir;
  std::string name = dir.str() + "/A.DB";
  int handles[] = {dos_create(name, 0x0180), dos_open(name, kOpenReadWrite, kShareDenyNone, 0x0180),
                   dos_open(name, 0, kShareCompat, 0), dos_create_new(dir.str() + "/B.DB")};
  for (int h : handles) {
    ASSERT_GE(h, 0);
    EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(dos_close(h), 0);
  }
}

struct OpenErrorCase { const char* name; const char* path; int flags; int want; };
TEST(DosFiles, OpenFailuresGiveDosErrors) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "sub");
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
  EXPECT_EQ(dos_read(h, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(dos_read(h, buf, 8), 0);
  EXPECT_EQ(dos_seek(h, -1, 2), 5);
  EXPECT_EQ(dos_seek(h, 0, 3), -kDosInvalidFunction);
  EXPECT_EQ(dos_set_size(h, 3), 0);
  EXPECT_EQ(dos_length(h), 3);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_close(h), -kDosInvalidHandle);
}

TEST(DosFiles, AFullDiskIsAShortCountNotAnError) {
  int h = dos_open("/dev/full", kOpenReadWrite, kShareDenyNone, 0);
  if (h < 0) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(dos_write(h, "abc", 3), 0);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(DosFiles, OpenFindsTheFileWhateverItsCase) {
  test_support::TempDir dir;
  put(dir.path() / "Mixed.Db", "hello");
  int h = dos_open(dir.str() + "\\MIXED.DB", 0, kShareDenyNone, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_length(h), 5);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(DosFiles, RenameNeverReplaces) {
  test_support::TempDir dir;
  put(dir.path() / "a.db", "A");
  put(dir.path() / "b.db", "B");
  std::string base = dir.str() + "/";
  EXPECT_EQ(dos_rename(base + "A.DB", base + "B.DB"), -kDosAccessDenied);
  EXPECT_EQ(dos_rename(base + "a.db", base + "b.db"), -kDosAccessDenied);
  EXPECT_EQ(dos_rename(base + "none.db", base + "c.db"), -kDosFileNotFound);
  EXPECT_EQ(dos_rename(base + "a.db", base + "C.DB"), 0);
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
  EXPECT_EQ(dos_attributes(base + "X.DB") & kAttrDirectory, 0);
  EXPECT_EQ(dos_attributes(base + "d"), kAttrDirectory);
  EXPECT_EQ(dos_attributes(base + "none"), -kDosFileNotFound);
  EXPECT_EQ(dos_attributes(base + "none/x"), -kDosPathNotFound);
  EXPECT_EQ(dos_delete(base + "d"), -kDosAccessDenied);
  EXPECT_EQ(dos_delete(base + "X.DB"), 0);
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
  std::string pat = dir.str() + "/V1.2/*.DB";
  ASSERT_EQ(dos_find(pat, 0, &found), 0);
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.db", "b.db", "d.DB"}));
  ASSERT_EQ(dos_find(pat, kAttrDirectory, &found), 0);
  EXPECT_EQ(found.size(), 4u);
  // A wildcard in a directory part is a literal name that does not exist.
  EXPECT_EQ(dos_find(dir.str() + "/v*/*.DB", 0, &found), -kDosPathNotFound);
  EXPECT_EQ(dos_find(dir.str() + "/v1.2/*.ZZ", 0, &found), -kDosNoMoreFiles);
  EXPECT_EQ(dos_delete_matching(pat), 3);
  EXPECT_TRUE(fs::exists(dir.path() / "v1.2" / "c.px"));
  EXPECT_TRUE(fs::exists(dir.path() / "v1.2" / "sub.db"));
  EXPECT_TRUE(fs::exists(dir.path() / "other.db"));
  EXPECT_EQ(dos_delete_matching(pat), 0);
}

}  // namespace
