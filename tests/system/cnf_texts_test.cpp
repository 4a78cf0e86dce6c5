// tests/system/cnf_texts_test.cpp: texts of the resource file: the text
// table encoding, the message fallback, numbered texts, the text pool and
// the pending detail.
#include <gtest/gtest.h>

#include "system/cnf.h"
#include "system/cnf_format.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"

namespace {

using test_support::CnfBytes;

class CnfTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::system_reset_for_tests();
    ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
    ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  }
  void TearDown() override { sys::cnf_close(); }
};

TEST(CnfTextTable, RoundTripsScrambledTextsOfEveryLength) {
  const std::vector<std::string> texts = {"", "a", std::string(255, 'x'), "", "Hello, world", std::string(254, '\xFF'),
                                          std::string("a\0b", 3)};
  CnfBytes e;
  ASSERT_TRUE(sys::cnf_encode_text_table(texts, true, &e));
  EXPECT_EQ(sys::cnf_get_u16(e.data()), texts.size());
  // The pool holds no text in the clear.
  std::string pool(e.begin() + 2 + long(3 * texts.size()), e.end());
  EXPECT_EQ(pool.find("Hello"), std::string::npos);
  EXPECT_NE(pool.find(std::string(1, char('H' ^ sys::kCnfScrambleKey))), std::string::npos);
  sys::CnfCursor c = sys::cnf_cursor(e);
  size_t count = sys::cnf_take_u16(&c);
  std::vector<std::string> back;
  ASSERT_EQ(sys::cnf_decode_text_table(&c, count, &back), sys::CnfTextFault::None);
  EXPECT_EQ(back, texts);
}

TEST(CnfTextTable, EncoderRefusesTextsItCannotIndex) {
  CnfBytes e;
  EXPECT_FALSE(sys::cnf_encode_text_table({std::string(256, 'x')}, true, &e)) << "a length byte holds 255";
  // 300 distinct texts of 255 bytes put the last ones past a u16 offset.
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back(std::string(254, 'a') + char(i % 250));
  for (int i = 0; i < 300; ++i) many.push_back(std::string(254, 'b') + char(i % 250));
  EXPECT_FALSE(sys::cnf_encode_text_table(many, true, &e));
}

TEST(CnfTextTable, IdenticalTextsShareTheirBytes) {
  CnfBytes one, two;
  ASSERT_TRUE(sys::cnf_encode_text_table({"Sunday"}, true, &one));
  ASSERT_TRUE(sys::cnf_encode_text_table({"Sunday", "Sunday"}, true, &two));
  EXPECT_EQ(two.size(), one.size() + 3) << "only an index record more";
}

TEST(CnfTextTable, DecoderRefusesIndexesPastTheirBytes) {
  struct { const char* name; CnfBytes bytes; size_t count; sys::CnfTextFault want; } rows[] = {
    {"one record, empty pool, empty text", {0, 0, 0},            1, sys::CnfTextFault::None},
    {"record cut short",                   {0, 0},               1, sys::CnfTextFault::IndexTruncated},
    {"text ends on the pool end",          {0, 0, 2, 1, 2},      1, sys::CnfTextFault::None},
    {"text one past the pool end",         {1, 0, 2, 1, 2},      1, sys::CnfTextFault::TextPastPool},
    {"empty text past the pool end",       {3, 0, 0, 1, 2},      1, sys::CnfTextFault::TextPastPool},
    {"offset far out",                     {0xFF, 0xFF, 1, 9},   1, sys::CnfTextFault::TextPastPool},
    {"count past the bytes",               {0, 0, 0},            2, sys::CnfTextFault::IndexTruncated},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sys::CnfCursor c = sys::cnf_cursor(r.bytes);
    std::vector<std::string> out;
    EXPECT_EQ(sys::cnf_decode_text_table(&c, r.count, &out), r.want);
  }
}

TEST_F(CnfTexts, MessageNumbersPastTheTableGiveMessage295) {
  const std::string fallback = sys::message_text(295);
  EXPECT_EQ(fallback, "Unknown message number.");
  EXPECT_GE(sys::message_count(), 820);
  for (int n : {sys::message_count(), sys::message_count() + 1, 9999, 65535, -1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(sys::message_text(n), fallback);
    EXPECT_EQ(sys::message_class(n), sys::message_class(295));
    EXPECT_EQ(sys::message_error_code(n), sys::message_error_code(295));
  }
  EXPECT_EQ(sys::message_class(295), 3);
  // The last number the table holds is its own message, not the fallback.
  EXPECT_NE(sys::message_text(sys::message_count() - 1), fallback);
  // 818 has no row in the source: an empty text.
  EXPECT_EQ(sys::message_text(818), "");
  EXPECT_EQ(sys::message_class(818), 2) << "numbers without a row are quiet notices";
}

TEST(CnfTextsWithoutTable, MessagesBeforeTheTablesAreQuietNotices) {
  sys::system_reset_for_tests();
  EXPECT_EQ(sys::message_count(), 0);
  EXPECT_EQ(sys::message_text(664), "");
  EXPECT_EQ(sys::message_class(664), 2);
  EXPECT_EQ(sys::message_error_code(664), 0);
  EXPECT_EQ(sys::numbered_text(96), "");
  EXPECT_EQ(sys::cnf_text_entry(97), "");
  EXPECT_EQ(sys::startup_message_text(0), "");
}

TEST_F(CnfTexts, NumberedTextsAndThePoolHoldTheirNames) {
  struct { int n; const char* numbered; const char* pool; } rows[] = {
    {80,  "January",  "January"},
    {91,  "December", "December"},
    {96,  "Sunday",   ""},
    // The pool's weekdays run Monday first (day 1 is a Monday) and its
    // months from 104 are the short names of the date styles.
    {97,  "Monday",   "Monday"},
    {102, "Saturday", "Saturday"},
    {103, "",         "Sunday"},
    {104, "",         "Jan"},
    {108, "",         "May"},
    {115, "",         "Dec"},
    {125, "Bad result", "Bad result"},
    {162, "*",        ""},
    {164, "Duvuvav",  ""},
    {5000, "",        ""},
    {-3,  "",         ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(sys::numbered_text(r.n), r.numbered);
    EXPECT_EQ(sys::cnf_text_entry(r.n), r.pool);
  }
}

// The weekday rule of the date functions: a day number modulo 7 of 1 to 6
// names texts 97 to 102 and 0 names 103; day 1 (1 January of year 1) and
// 21 December 2026 are Mondays.
TEST_F(CnfTexts, TheWeekdayRuleNamesTheRightDay) {
  auto weekday = [](int32_t day) { return sys::cnf_text_entry(day % 7 == 0 ? 103 : 96 + day % 7); };
  constexpr int32_t kDecember21st2026 = 739971;
  const char* const week[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(weekday(1 + i), week[i]);
    EXPECT_EQ(weekday(kDecember21st2026 + i), week[i]);
  }
}

TEST_F(CnfTexts, SignOnBoxHasTwelveLinesThatFitIt) {
  for (int n = 162; n <= 173; ++n) {
    SCOPED_TRACE(n);
    std::string line = sys::numbered_text(n);
    EXPECT_FALSE(line.empty()) << "an empty line is written \"*\"";
    EXPECT_LE(line.size(), 50u);
  }
}

TEST_F(CnfTexts, PendingDetailIsAppendedToTheNextTextOnly) {
  struct { const char* name; std::string (*fetch)(); std::string plain; } rows[] = {
    {"start-up message", [] { return sys::startup_message_text(18); }, "The work file cannot be created"},
    {"message",          [] { return sys::message_text(295); },        "Unknown message number."},
    {"numbered text",    [] { return sys::numbered_text(164); },       "Duvuvav"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sys::cnf_set_pending_detail("DUVUVAV.$$$");
    EXPECT_EQ(r.fetch(), r.plain + " : DUVUVAV.$$$");
    EXPECT_EQ(r.fetch(), r.plain) << "the detail is cleared once used";
  }
  // The text pool is not copied, so it takes no detail and leaves it set.
  sys::cnf_set_pending_detail("kept");
  EXPECT_EQ(sys::cnf_text_entry(97), "Monday");
  EXPECT_EQ(sys::numbered_text(0), "End of : kept");
  // A text past the table still carries the detail: the reason is not lost.
  sys::cnf_set_pending_detail("x");
  EXPECT_EQ(sys::startup_message_text(999), " : x");
}

TEST_F(CnfTexts, ChoiceTextsComeInTheirOrder) {
  EXPECT_EQ(sys::system_state().cnf.choice_texts, (std::vector<std::string>{"Yes", "No", "Cancel"}));
  EXPECT_TRUE(sys::system_state().cnf.texts28.empty());
}

}  // namespace
