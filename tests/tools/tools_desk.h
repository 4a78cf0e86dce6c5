// tests/tools/tools_desk.h: a desk of table views on a directory of the
// test's own with a private directory in it; file operations put back to
// the real ones after each test (fault tests swap them).
#pragma once
#include <filesystem>

#include "platform/files.h"
#include "storage/storage_state.h"
#include "tests/views/table_view_support.h"

namespace tools_test {

class ToolsDesk : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "private");
    views_test::start_storage_and_views(dir_.str(), (dir_.path() / "private").string());
  }
  void TearDown() override { storage::storage_state().os = &platform::posix_file_ops(); }
};

}  // namespace tools_test
