// tests/storage/dir_fixture.h: a storage engine with working and private
// directories of its own, the resource's temporary names, and helpers to
// make and list files in them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "tests/storage/storage_fixture.h"

namespace storage_test {

inline const std::vector<std::string>& temp_names() {
  static const std::vector<std::string> names = {"ENTRY", "KEYVIOL", "ANSWER", "PROBLEMS", "CHANGED",
                                                 "INSERTED", "DELETED", "STRUCT", "FAMILY", "LIST"};
  return names;
}

class DirsTest : public StorageTest {
 protected:
  // Makes both directories below the test's own and sets the engine up on them.
  void use_directories(const std::string& work, const std::string& priv) {
    work_ = dir_.str() + "/" + work + "/";
    priv_ = dir_.str() + "/" + priv + "/";
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(priv_);
    ASSERT_EQ(storage::set_up_directories(work_, priv_), 0);
    storage::storage_setup(storage::StorageSetup{temp_names()});
  }
  void touch(const std::string& dir, std::initializer_list<const char*> names) {
    for (const char* n : names) spit(dir + n, "x");
  }
  std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  test_support::ChangeDir keep_cwd_{std::filesystem::current_path()};
  std::string work_, priv_;
};

}  // namespace storage_test
