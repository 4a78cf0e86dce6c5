// tests/system/message_table_test.cpp: the messages the system layer raises
// itself, as the built resource file holds them, and the dispatcher on them.
#include <gtest/gtest.h>

#include <string>

#include "system/cnf.h"
#include "system/message_box.h"
#include "system/messages.h"
#include "system/settings_tokens.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"
#include "tests/system/system_fixture.h"

namespace {

class MessageTable : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
    ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  }
};

struct OwnMessage {
  int n;
  int cls;
  int markers;  // "#?$" in the text
};
constexpr OwnMessage kOwn[] = {
    {3, 3, 0},   {4, 3, 1},   {5, 3, 0},   {480, 3, 0}, {481, 3, 0},
    {482, 3, 0}, {628, 3, 0}, {664, 2, 1}, {665, 2, 0}, {614, 10, 0},
};

int count_markers(const std::string& s) {
  int n = 0;
  for (size_t at = s.find("#?$"); at != std::string::npos; at = s.find("#?$", at + 3)) ++n;
  return n;
}

TEST_F(MessageTable, OwnMessagesHaveTextClassAndMarkers) {
  for (const auto& c : kOwn) {
    SCOPED_TRACE(c.n);
    std::string text = sys::message_text(c.n);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, sys::message_text(295));
    EXPECT_EQ(sys::message_class(c.n), c.cls);
    EXPECT_EQ(count_markers(text), c.markers);
  }
}

TEST_F(MessageTable, QuietNoticesAreClassSix) {
  for (int n = 0; n < sys::message_count(); ++n)
    if (sys::message_is_quiet_notice(n)) {
      EXPECT_EQ(sys::message_class(n), 6) << n;
    }
}

TEST_F(MessageTable, EveryRowHasAValidClass) {
  for (int n = 0; n < sys::message_count(); ++n) {
    int cls = sys::message_class(n);
    EXPECT_TRUE((cls >= 1 && cls <= 8) || cls == 10 || cls == 11) << n << " has class " << cls;
  }
}

TEST_F(MessageTable, InternalErrorReachesTheBoxWithItsNumber) {
  sys::report_internal_error(7120);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "Internal error 7120");
}

TEST_F(MessageTable, UnknownSortNameNamesTheProgramFile) {
  sys::system_state().settings.program_file_name = "ORDERS.DLM";
  EXPECT_EQ(sys::settings_sort_code("atlantis"), -1);
  EXPECT_NE(sys::system_state().box.last_box.lines.at(0).find("ORDERS.DLM"), std::string::npos);
}

}  // namespace
