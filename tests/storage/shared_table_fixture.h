// tests/storage/shared_table_fixture.h: the table fixture with the sharing
// engine set up on a SYSTEM and a private directory of the test's own; the
// test joins the network session when it wants its tables shared.
#pragma once
#include <filesystem>

#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "tests/storage/table_fixture.h"

namespace storage_test {

class SharedTableTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    std::filesystem::create_directories(path("sys"));
    std::filesystem::create_directories(path("priv"));
    storage::share::share_configure(1, path("sys") + "/", "TESTER", 8);
    storage::storage_state().dirs.private_dir = path("priv") + "/";
  }
};

}  // namespace storage_test
