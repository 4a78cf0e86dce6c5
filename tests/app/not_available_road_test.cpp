// tests/app/not_available_road_test.cpp: a menu choice or key whose command
// comes with later work says once that it is not available, leaves the
// screen as it was and never gives an internal error.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "modes/main_mode.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

struct LaterCommand {
  const char* what;
  bool on_a_table;        // the command works on the current image
  std::vector<int> keys;  // from the Main bar or the image
};

const LaterCommand kLater[] = {
    {"Modify > Edit", false, {kKeyF10, 'M', 'E'}},
    {"Modify > CoEdit", false, {kKeyF10, 'M', 'C'}},
    {"Modify > DataEntry", false, {kKeyF10, 'M', 'D'}},
    {"Modify > Restructure", false, {kKeyF10, 'M', 'R'}},
    {"Scripts > Play", false, {kKeyF10, 'S', 'P'}},
    {"Alt-X, the quick crosstab", true, {kKeyAltX}},
    {"Image > CrossTab > Sum", true, {kKeyF10, 'I', 'R', 'S'}},
};

std::vector<std::string> rows_of(const std::string& snapshot) {
  std::vector<std::string> rows;
  std::istringstream in(snapshot);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

class NotAvailableRoad : public modes_test::MainModeDesk, public ::testing::WithParamInterface<LaterCommand> {};

TEST_P(NotAvailableRoad, SaysSoOnceAndLeavesTheScreen) {
  const LaterCommand& c = GetParam();
  constexpr const char* kText = "Not available here";
  if (c.on_a_table) view_table(0);
  h_.run_desktop();
  if (c.on_a_table) {
    ASSERT_EQ(views::views_state().image_count, 1);
  }
  const std::string before = h_.snapshot();
  ASSERT_EQ(before.find(kText), std::string::npos);
  for (int k : c.keys) h_.key_code(k);
  h_.run_desktop();
  const std::string after = h_.snapshot();
  EXPECT_NE(after.find(kText), std::string::npos) << after;
  EXPECT_EQ(after.find(kText), after.rfind(kText)) << "one message";
  EXPECT_EQ(h_.console().find("never filled"), std::string::npos) << h_.console();
  EXPECT_EQ(after.find("1950"), std::string::npos) << after;
  EXPECT_TRUE(h_.internal_errors().empty());
  // Apart from the message's row and the help line (which tells of the bar
  // item last chosen), the desktop is as it was before the menu opened.
  const std::vector<std::string> was = rows_of(before), is = rows_of(after);
  ASSERT_EQ(is.size(), was.size());
  for (size_t r = 0; r + 1 < is.size(); ++r) {
    if (is[r].find(kText) != std::string::npos) continue;
    EXPECT_EQ(is[r], was[r]) << "row " << r;
  }
  EXPECT_EQ(views::views_state().image_count, c.on_a_table ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(LaterWork, NotAvailableRoad, ::testing::ValuesIn(kLater),
                         [](const ::testing::TestParamInfo<LaterCommand>& i) {
                           std::string n;
                           for (const char* p = i.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

}  // namespace
