// tests/storage/directories_adversarial_test.cpp: the engine's names where
// Linux and DOS disagree: dots and wildcard characters in directory names,
// and files whose case on disk differs from the name given.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/storage_state.h"
#include "tests/storage/dir_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace storage;

// Working and private directories with names DOS never had: dots, "*", "?".
class OddDirTest : public storage_test::DirsTest {
 protected:
  void SetUp() override {
    DirsTest::SetUp();
    use_directories("my.work.v2", "priv*?.d");
  }
};

TEST_F(OddDirTest, ExtensionsAreCutOnTheFileNamePartOnly) {
  struct Case { std::string name; std::string want; };
  const Case cases[] = {
    {"customer",           work_ + "CUSTOMER.DB"},
    {work_ + "customer",   work_ + "CUSTOMER.DB"},
    {work_ + "x.",         work_ + "X.DB"},
    {work_ + "orders.px",  work_ + "ORDERS.PX"},
    {"answer",             priv_ + "ANSWER.DB"},
    {"keyviol3.px",        priv_ + "KEYVIOL3.PX"},
    {"savevars.sc",        priv_ + "SAVEVARS.SC"},
    {"../my.work.v2/list", priv_ + "LIST.DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(private_path(c.name), c.want);
  }
  EXPECT_EQ(path_relative_to_workdir(work_ + "ORDERS.DB"), "ORDERS");
  EXPECT_EQ(path_relative_to_workdir(priv_ + "ANSWER.DB"), "ANSWER");
}

TEST_F(OddDirTest, FamilyDeletesWorkInDirectoriesHoldingWildcardCharacters) {
  touch(priv_, {"CUST.DB", "CUST.PX", "CUST.X0A", "CUSTX.DB", "C.DB"});
  EXPECT_EQ(delete_table_family_files(priv_ + "cust"), 1);
  EXPECT_EQ(listing(priv_), (std::set<std::string>{"CUSTX.DB", "C.DB"}));
  // A wildcard in the file-name part is still refused, whatever the directory.
  for (const char* name : {"C*", "?.DB", "CUST?"}) {
    SCOPED_TRACE(name);
    storage_state().last_message = 0;
    EXPECT_EQ(delete_table_family_files(priv_ + name), 0);
    EXPECT_EQ(storage_state().last_message, 317);
  }
  EXPECT_EQ(listing(priv_), (std::set<std::string>{"CUSTX.DB", "C.DB"}));
}

TEST_F(OddDirTest, TheCleanUpRunsInAPrivateDirectoryHoldingWildcardCharacters) {
  touch(priv_, {"ENTRY1.DB", "ENTRY1.PX", "KEYVIOL2.DB", "ANSWER.DB", "#yquery3.db", "OTHER.DB"});
  touch(work_, {"ENTRY1.DB", "ANSWER.DB"});
  clean_private_directory();
  EXPECT_EQ(listing(priv_), (std::set<std::string>{"OTHER.DB"}));
  EXPECT_EQ(listing(work_), (std::set<std::string>{"ENTRY1.DB", "ANSWER.DB"}));
}

TEST_F(OddDirTest, FamilyDeletesFindEveryCaseOnDiskAndTouchNoNeighbour) {
  touch(work_, {"Cust.db", "CUST.Px", "cust.x0a", "cust.y0a", "Cust.F1", "CUSTOM.DB", "cust.txt"});
  fs::create_directories(work_ + "cust.db.d");
  touch(work_ + "cust.db.d/", {"CUST.DB"});
  EXPECT_EQ(delete_table_family_files(work_ + "CUST.DB"), 1);
  EXPECT_EQ(listing(work_), (std::set<std::string>{"CUSTOM.DB", "cust.txt", "cust.db.d"}));
  EXPECT_EQ(listing(work_ + "cust.db.d/"), (std::set<std::string>{"CUST.DB"}));
}

// The start directory's record is shorter than the working directory's: a
// deep current directory is still a working directory when it fits the
// latter, and refused (not cut) when it does not.
TEST_F(OddDirTest, TheCurrentDirectoryIsTheDefaultWorkingDirectoryUpToItsRecord) {
  struct Case { size_t length; int want; };  // the working directory's length with its separator
  const Case cases[] = {{kStartDirSize + 10, 0}, {kDirSize - 1, 0}, {kDirSize, 3}, {kDirSize + 40, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string deep = dir_.str();
    while (deep.size() < c.length) deep += "/ddddddddddddddddddd";
    deep.resize(c.length - 1);
    if (deep.back() == '/') deep.back() = 'e';
    fs::create_directories(deep);
    test_support::ChangeDir in(deep);
    EXPECT_EQ(set_up_directories("", priv_), c.want);
    if (c.want == 0) { EXPECT_EQ(storage_state().dirs.working_dir, deep + "/"); }
  }
}

}  // namespace
