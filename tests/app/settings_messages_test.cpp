// tests/app/settings_messages_test.cpp: the settings file is read before the
// message table is loaded, yet an unknown SORT or NETTYPE shows the text of
// its message, read from the resource file the build made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system/cnf.h"
#include "system/messages.h"
#include "tests/app/run_support.h"
#include "ui/desktop_loop.h"
#include "tests/support/fresh_state.h"

namespace {

namespace fs = std::filesystem;

// Message n's text with its inserted texts, as the loaded table of the built
// resource file gives it.
std::string built_message(int n, std::initializer_list<std::string_view> texts) {
  test_support::reset_all_states();
  EXPECT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  EXPECT_TRUE(sys::cnf_load_tables(0).ok());
  std::string text = sys::message_insert(sys::message_text(n), texts);
  sys::cnf_close();
  return text;
}

struct SettingsCase {
  const char* what;
  const char* settings;
  int message;
};

TEST(SettingsMessages, UnknownSortAndNetworkTypeShowTheirTexts) {
  const SettingsCase cases[] = {
      {"an unknown sort order", "SORT = bogus\n", 664},
      {"an unknown network type", "NETTYPE = nowhere\n", 665},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = built_message(c.message, {""});
    ASSERT_FALSE(text.empty());
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    fs::copy_file(DUV_CNF_PATH, tmp.path() / "DUVUVAV.CNF");
    std::ofstream(tmp.path() / "DUVUVAV.S") << c.settings;
    test_support::RunResult r = app_test::run_headless(tmp, {}, "011B");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
    // The desktop then starts and the run ends when its keys are used up.
    EXPECT_EQ(r.out, text + "\n" + ui::kInputEndedText + "\n");
  }
}

}  // namespace
