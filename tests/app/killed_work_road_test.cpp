// tests/app/killed_work_road_test.cpp: the built program on a terminal (a
// tmux pane), killed with kill -9 in the middle of work that leaves files
// behind, then started again on the same private directory: the new start
// removes what the killed run left and puts the tables back as they were.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/pane_run_support.h"
#include "tests/modes/main_mode_support.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 15000;

std::map<std::string, std::string> bytes_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : files) out.push_back(name);
  return out;
}

class KilledWork : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    if (HasFatalFailure()) return;
    fs::copy_file(DUV_CNF_PATH, dir_.path() / "DUVUVAV.CNF");
    fs::create_directories(dir_.path() / "sys");
  }
  std::vector<std::string> shared_env() const { return app_test::shared_run_env(dir_.path()); }
  // The program in the pane, up to its desktop.
  bool start(test_support::TmuxPane* pane) {
    if (!app_test::start_in_pane(pane, dir_.path(), kWaitMs)) return false;
    for (const char* k : {"F10", "d"}) pane->send(k);
    return pane->wait_for("View Ask Report", kWaitMs);
  }
  // Polls for a file for at most kWaitMs.
  bool wait_for_file(const fs::path& p) const {
    for (int waited = 0; waited < kWaitMs; waited += 20) {
      if (fs::exists(p)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void kill_program(test_support::TmuxPane& pane) {
    ASSERT_EQ(::kill(app_test::pane_program_pid(dir_.path()), SIGKILL), 0);
    ASSERT_TRUE(pane.wait_for("EXIT=137", kWaitMs)) << pane.text();
  }
  // The next start on the private directory, ended by the end of its keys.
  void start_again() {
    const test_support::RunResult again = test_support::run_duvuvav(dir_.path(), {}, "", shared_env());
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("No more input"), std::string::npos) << again.out;
  }
  std::vector<std::string> private_files() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_.path() / "private")) left.push_back(e.path().filename().string());
    return left;
  }
};

// Killed while its questions are asked, a Sort into a new table leaves the
// questions table in the private directory and the new table, empty, beside
// the source.
TEST_F(KilledWork, ASortKilledAtItsQuestionsLeavesNothingOnceTheNextRunStarts) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  const auto before = bytes_of(dir_.path());
  test_support::TmuxPane pane;
  ASSERT_TRUE(start(&pane)) << pane.text();
  for (const char* k : {"F10", "M", "S"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Table:", kWaitMs)) << pane.text();
  for (const char* k : {"CUSTOMER", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Enter name for new sorted table", kWaitMs)) << pane.text();
  for (const char* k : {"SORTED", "Enter"}) pane.send(k);
  ASSERT_TRUE(wait_for_file(dir_.path() / "private" / "SORTQUES.DB")) << pane.text();
  ASSERT_TRUE(fs::exists(dir_.path() / "SORTED.DB"));
  kill_program(pane);
  ASSERT_TRUE(fs::exists(dir_.path() / "private" / "SORTQUES.DB"));
  start_again();
  EXPECT_FALSE(fs::exists(dir_.path() / "SORTED.DB"));
  EXPECT_FALSE(fs::exists(dir_.path() / "private" / "SORTQUES.DB"));
  EXPECT_FALSE(fs::exists(dir_.path() / "private" / "SORTQUES.F"));
  EXPECT_TRUE(private_files().empty()) << private_files().front();
  auto after = bytes_of(dir_.path());
  for (const char* run_file : {"pid", "DUVUVAV.CNF"}) after.erase(run_file);
  auto expected = before;
  expected.erase("DUVUVAV.CNF");
  EXPECT_EQ(names_of(after), names_of(expected));
  EXPECT_TRUE(after == expected) << "a table changed";
}

}  // namespace
