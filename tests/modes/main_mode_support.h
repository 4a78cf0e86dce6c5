// tests/modes/main_mode_support.h: the headless desktop in Main mode with
// the storage engine and the views started as the program starts them, the
// demo tables in a fresh working directory, and the files' bytes kept to
// hold them against what the run left.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/demo_tables.h"
#include "modes/main_menu.h"
#include "modes/main_mode.h"
#include "platform/keyboard.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/views/table_view_support.h"
#include "ui/desktop_loop.h"

namespace modes_test {

namespace fs = std::filesystem;

inline std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The demo directory the build makes for `make run` (its tables, forms,
// validity checks and indexes) copied over what dir holds.
inline void copy_built_demo_directory(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(DUV_DEMO_DIR))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
}

// Every open table closed, the directory holds the same files, byte for
// byte, as `before` (and no others unless `others_allowed`: the lock files
// of a shared directory come and go).
inline void expect_files_as_before(const fs::path& dir, const std::map<std::string, std::string>& before,
                                   bool others_allowed = false) {
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const auto after = files_of(dir);
  for (const auto& [name, bytes] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u);
    EXPECT_TRUE(after.at(name) == bytes);
  }
  if (!others_allowed) {
    EXPECT_EQ(after.size(), before.size());
  }
}

// The current event made a menu choice of the code (as the menus leave
// it), then dispatched: the command's result.
inline int dispatch_choice(int code) {
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventMessage;
  e.word[0] = 3;  // a menu item was chosen
  const char tag[2] = {char(code & 0xFF), char((code >> 8) & 0xFF)};
  e.text = sys::event_text_add(std::string_view(tag, 2));
  return modes::dispatch_main_menu();
}

class MainModeDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixture before this one may have left the process in a directory
    // that is gone by now: the way back is then the temporary directory.
    std::error_code gone;
    cwd_ = fs::current_path(gone);
    if (gone) cwd_ = fs::temp_directory_path();
    fs::create_directories(dir_.path() / "private");
    ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
    before_ = files_of(dir_.path());
    fs::current_path(dir_.path());
    views_test::start_storage_and_views(dir_.str(), (dir_.path() / "private").string());
    sys::set_interface_mode(128);
  }
  void TearDown() override { fs::current_path(cwd_); }

  void keys(std::initializer_list<int> codes) {
    for (int k : codes) h_.key_code(k);
  }
  void type(const std::string& text) {
    for (char c : text) h_.key_code(uint8_t(c));
  }
  // View from the main menu: the prompt's list takes the keys and the n-th
  // table (from 0, in name order: CUSTOMER, NOTES, ORDERS) is chosen.
  void view_table(int nth) {
    using namespace modes::main_keys;
    keys({kKeyF10, kKeyEnter, kKeyTab});
    for (int i = 0; i < nth; ++i) keys({kKeyDown});
    keys({kKeyEnter});
  }

  // View from the main menu, the table named at the "Table:" prompt.
  void view(const std::string& name) {
    using namespace modes::main_keys;
    keys({kKeyF10, kKeyEnter});
    type(name);
    keys({kKeyEnter});
  }

  // The open-table slot of a file of the fixture's directory; -1 when closed.
  int16_t table_named(const std::string& file) { return storage::find_open_table((dir_.path() / file).string()); }

  // The queued keys through the desktop: the first call its whole start,
  // then turn by turn as its loop does, each mode with its menu bar.
  void desk_turns() {
    if (!desk_started_) {
      desk_started_ = true;
      h_.run_desktop();
      return;
    }
    for (int guard = 0; guard < 8; ++guard) {
      ui::set_mode_menu(sys::system_state().startup.interface_mode);
      ui::dispatch_mode(sys::system_state().startup.interface_mode);
      if (platform::keyboard_input_ended()) break;
    }
  }

  bool desk_started_ = false;
  test_support::DesktopHarness h_{100000};
  test_support::TempDir dir_;
  fs::path cwd_;
  std::map<std::string, std::string> before_;
};

}  // namespace modes_test
