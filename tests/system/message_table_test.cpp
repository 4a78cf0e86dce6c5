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

// Refusals of script statements stop the script: the SORT command (a table
// that is not there, a missing field, no work space, itself as the target, a
// keyed table in place) and the form-action statement's form number.
struct ScriptRefusal {
  int n;
  int16_t code;
};
constexpr ScriptRefusal kScriptRefusals[] = {
    {13, 2}, {22, 2}, {256, 20}, {259, 31}, {488, 31}, {504, 31},
};

TEST_F(MessageTable, ScriptStatementRefusalsAreScriptErrors) {
  for (const auto& c : kScriptRefusals) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(sys::message_class(c.n), 1);
    EXPECT_EQ(sys::message_error_code(c.n), c.code);
  }
}

// Refusals raised in two forms: the one shown while a compiled program runs
// statements stops the script, the one shown to a user at the keyboard is a
// notice.
struct RefusalPair {
  int script_form;
  int interactive_form;
};
constexpr RefusalPair kRefusalPairs[] = {
    {595, 677},  // a key field changed under image rights 1
    {678, 217},  // a value missing from the lookup table
};

TEST_F(MessageTable, ScriptFormsOfRefusalsAreScriptErrors) {
  for (const auto& c : kRefusalPairs) {
    SCOPED_TRACE(c.script_form);
    EXPECT_EQ(sys::message_class(c.script_form), 1);
    EXPECT_NE(sys::message_error_code(c.script_form), 0);
    EXPECT_EQ(sys::message_class(c.interactive_form), 2);
    EXPECT_EQ(sys::message_text(c.script_form), sys::message_text(c.interactive_form));
  }
}

// A message whose class records it for the script carries a script error
// code, so the script's error functions can tell it from no error.
TEST_F(MessageTable, RecordedClassesCarryAnErrorCode) {
  for (int n = 0; n < sys::message_count(); ++n) {
    int cls = sys::message_class(n);
    if (n == sys::kMessageOutOfRange || (cls != 1 && cls != 10 && cls != 11)) continue;
    EXPECT_NE(sys::message_error_code(n), 0) << n;
  }
}

// Texts of the table that other subsystems show themselves, as a prompt on
// the menu line or a plain notice, rather than dispatch by class.
constexpr int kShownTexts[] = {55, 56, 226};

TEST_F(MessageTable, TextsShownAsPromptsAreNotices) {
  for (int n : kShownTexts) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(sys::message_text(n).empty());
    EXPECT_EQ(sys::message_class(n), 2);
    EXPECT_EQ(count_markers(sys::message_text(n)), 0);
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

// Numbers the compiler, the picture compiler and the query compiler raise
// that once had no row and showed an empty text: each has a text, the
// class of its raiser, and a marker where it names something.
struct NamedMessage {
  int n;
  int cls;
  int markers;
};
constexpr NamedMessage kOnceEmpty[] = {
    {155, 4, 0}, {166, 4, 0}, {172, 4, 0}, {260, 4, 0}, {276, 4, 0}, {206, 2, 0},
    {26, 2, 0},  {27, 2, 0},  {28, 2, 0},  {29, 2, 0},  {30, 2, 0},  {31, 2, 0},  {32, 2, 0},
    {34, 2, 0},  {35, 2, 0},  {36, 2, 0},  {38, 2, 0},  {39, 2, 0},  {40, 2, 0},  {42, 2, 0},
    {43, 2, 0},  {44, 2, 0},  {45, 2, 0},  {46, 2, 0},  {47, 2, 0},  {48, 2, 0},  {49, 2, 0},
    {50, 2, 0},  {51, 2, 0},  {53, 2, 0},  {57, 2, 0},  {167, 2, 2}, {174, 2, 0}, {225, 2, 0},
    {227, 2, 1}, {228, 2, 1}, {234, 2, 0}, {236, 2, 0}, {237, 2, 0}, {240, 2, 0}, {245, 2, 1},
    {250, 2, 0}, {251, 2, 0}, {253, 2, 1}, {254, 2, 0}, {291, 2, 0}, {292, 2, 1}, {294, 2, 1},
    {524, 2, 0}, {537, 2, 0}, {547, 2, 0}, {650, 2, 1}, {685, 2, 0},
};

TEST_F(MessageTable, Regress_Issue26_RaisedNumbersHaveTheirTexts) {
  const std::string fallback = sys::message_text(sys::kMessageOutOfRange);
  for (const NamedMessage& m : kOnceEmpty) {
    SCOPED_TRACE(m.n);
    const std::string text = sys::message_text(m.n);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, fallback);
    EXPECT_EQ(sys::message_class(m.n), m.cls);
    EXPECT_EQ(count_markers(text), m.markers) << text;
  }
}

}  // namespace
