// tests/vm/dates_test.cpp: day numbers, date parsing and date texts.
#include "vm/dates.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/vm/vm_test_support.h"

namespace {

using vm_test::VmTest;

// A number counts days from 1 Jan of year 1, which is day 1, so the 365 days of that year end at
// number 365.
struct DayCase { const char* name; int32_t year; int month, day; int32_t number; };
constexpr DayCase kDays[] = {
  {"first day",            1,    1,  1, 1},
  {"end of year 1",        1,   12, 31, 365},
  {"1 Jan 1900",        1900,    1,  1, 693596},
  {"31 Dec 1999",       1999,   12, 31, 730119},
  {"1 Jan 2000",        2000,    1,  1, 730120},
  {"29 Feb 2000",       2000,    2, 29, 730179},
  {"31 Dec 9999",       9999,   12, 31, 3652059},
};

// Each row is checked in both directions, so a mistake that cancels itself out in a round trip
// still fails against the fixed number.
TEST(Dates, DayNumbersBothWays) {
  for (const auto& c : kDays) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vm::date_from_ymd(c.year, c.month, c.day), c.number);
    int32_t y;
    int m, d;
    ASSERT_EQ(vm::date_to_ymd(c.number, &y, &m, &d), 0);
    // date_to_ymd gives the year as an offset from 1900, while date_from_ymd takes the full year.
    // Day 730120 comes back with y = 100, and year 1 comes back as -1899, so 1900 has to be added
    // before the two are compared.
    EXPECT_EQ(y + 1900, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

// The starting 7 shows that a refused day number leaves the caller's year as it was.
TEST(Dates, NegativeDayNumberHasNoDate) {
  int32_t y = 7;
  int m = 7, d = 7;
  EXPECT_EQ(vm::date_to_ymd(-1, &y, &m, &d), -1);
  EXPECT_EQ(y, 7);
}

struct LeapCase { int32_t year; bool leap; };
// Century years are the hard part: 1900 and 2100 divide by 100 but not by 400 and are common
// years, while 2000 and 2400 divide by 400 and are leap years.
constexpr LeapCase kLeaps[] = {{1900, false}, {1996, true}, {2000, true}, {1993, false}, {2100, false}, {2400, true}, {4, true}};

TEST(Dates, LeapYears) {
  for (const auto& c : kLeaps) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(vm::date_is_leap_year(c.year), c.leap);
    // Entry 0 of the month table is the length of the whole year, which puts the months at their
    // own numbers: entry 2 is February.
    EXPECT_EQ(vm::date_month_table(c.year)[0], c.leap ? 366 : 365);
    EXPECT_EQ(vm::date_month_table(c.year)[2], c.leap ? 29 : 28);
  }
}

// Every day from 1 to 31 Dec 9999: to y/m/d and back is the identity, and
// agrees with the standard library's civil calendar, anchored at 1 Jan 1900.
TEST(Dates, RoundTripAgreesWithCivilCalendarEveryDay) {
  using namespace std::chrono;
  // sys_days counts from 1 Jan 1970, so the anchor is negative: 1 Jan 1900 is 25567 days earlier.
  const int32_t anchor = sys_days{year{1900} / January / 1}.time_since_epoch().count();
  for (int32_t n = 1; n <= 3652059; ++n) {
    int32_t y;
    int m, d;
    // ASSERT rather than EXPECT ends the test at the first wrong day; otherwise one calendar error
    // could print a failure for millions of days.
    ASSERT_EQ(vm::date_to_ymd(n, &y, &m, &d), 0);
    // The two calendars share one fixed point: at n = kDayOf1900 the difference is 0 and the
    // library date is the anchor itself. Day n = 1 lies 693595 days before it.
    year_month_day ymd{sys_days{days{anchor + (n - vm::kDayOf1900)}}};
    ASSERT_EQ(y + 1900, static_cast<int>(ymd.year())) << "day " << n;
    ASSERT_EQ(m, static_cast<int>(static_cast<unsigned>(ymd.month()))) << "day " << n;
    ASSERT_EQ(d, static_cast<int>(static_cast<unsigned>(ymd.day()))) << "day " << n;
    ASSERT_EQ(vm::date_from_ymd(y + 1900, m, d), n);
  }
}

struct ParseCase { const char* text; int order; int result; int32_t year; int month, day; };
// The order decides how dotted dates are read: under 2, "31.12.93" starts with the day, and under
// 3, "93.12.31" starts with the year. Slashed dates here put the month first. Text after the date
// is not counted, so "1/2/93 x" gives 6, and a missing year, as in "1/1/", means 1900.
constexpr ParseCase kParses[] = {
  // accepted: result is the length of the date text
  {"2/29/1996",  2,  9, 1996,  2, 29},
  {"2/29/2000",  2,  9, 2000,  2, 29},
  {"1/1/05",     2,  6, 1905,  1,  1},
  {"12/31/99",   2,  8, 1999, 12, 31},
  {"1/1/",       2,  4, 1900,  1,  1},
  {"93.12.31",   3,  8, 1993, 12, 31},
  {"1993.1.5",   3,  8, 1993,  1,  5},
  {"31.12.93",   2,  8, 1993, 12, 31},
  {"5-jan-93",   2,  8, 1993,  1,  5},
  {"5-JAN-93",   2,  8, 1993,  1,  5},
  {"5-Dec-2000", 2, 10, 2000, 12,  5},
  {"1/2/93 x",   2,  6, 1993,  1,  2},
  {"1/1/9999",   2,  8, 9999,  1,  1},
};

TEST_F(VmTest, DatesParseAcceptedTexts) {
  for (const auto& c : kParses) {
    SCOPED_TRACE(c.text);
    // The order is machine state that outlasts a parse, so each row sets its own and does not
    // depend on the row before it.
    vm::date_set_order(static_cast<uint8_t>(c.order));
    int32_t day = -7;
    EXPECT_EQ(vm::date_from_text(c.text, &day), c.result);
    EXPECT_EQ(day, vm::date_from_ymd(c.year, c.month, c.day));
  }
}

struct RejectCase { const char* name; const char* text; int order; int result; };
// The negative results tell the refusals apart: 13/1/93 fails on the month with -4, 1/32/93 on the
// day with -5, and 123/1/93 on the length of its first number with -6. Under order 2 the 93 of
// "93.12.31" is taken as a day, hence -5. Query patterns give 0, which is neither an error nor a
// length.
constexpr RejectCase kRejects[] = {
  {"29 Feb 1900",              "2/29/1900",   2,   -5},
  {"29 Feb 93",                "2/29/93",     2,   -5},
  {"year first needs order 3", "93.12.31",    2,   -5},
  {"full month name",          "5-January-93", 2,  -2},
  {"unknown month",            "5-Foo-93",    2,   -1},
  {"query pattern dots",       "1/1/93..",    2,    0},
  {"query pattern at",         "1/1/93@",     2,    0},
  {"one separator",            "1/1",         2,   -2},
  {"three separators",         "1/1/93/4",    2,   -3},
  {"month 13",                 "13/1/93",     2,   -4},
  {"month 0",                  "0/1/93",      2,   -4},
  {"day 0",                    "1/0/93",      2,   -5},
  {"day 32",                   "1/32/93",     2,   -5},
  {"first number too long",    "123/1/93",    2,   -6},
  {"empty first number",       "/1/93",       2,   -6},
  {"five-digit year",          "1/1/10000",   2,   -5},
  {"no separator",             "1993",        2,   -1},
  {"empty",                    "",            2,   -1},
  {"unknown separator",        "1:2:93",      2,   -1},
  {"year first too long",      "19934.1.1",   3,   -6},
};

TEST_F(VmTest, DatesParseRefusedTexts) {
  for (const auto& c : kRejects) {
    SCOPED_TRACE(c.name);
    vm::date_set_order(static_cast<uint8_t>(c.order));
    int32_t day = -7;
    EXPECT_EQ(vm::date_from_text(c.text, &day), c.result);
    EXPECT_EQ(day, -7) << "no day number is written";
  }
}

// The first parse uses the one-shot order 3 and sets order_once back to -1. The same text then
// falls under the standing order 2, where 93 is no valid day, so it is refused with -5.
TEST_F(VmTest, DatesOneShotOrderServesOneParseOnly) {
  vm::date_set_order(2);
  vm::date_set_order_once(3);
  int32_t day = 0;
  EXPECT_EQ(vm::date_from_text("93.12.31", &day), 8);
  EXPECT_EQ(day, vm::date_from_ymd(1993, 12, 31));
  EXPECT_EQ(vm::vm_state().dates.order_once, -1);
  EXPECT_EQ(vm::date_from_text("93.12.31", &day), -5);
}

// A failed parse uses up the one-shot order too; if it stayed set, it would change the reading of
// some later, unrelated text.
TEST_F(VmTest, DatesOneShotOrderIsResetWhenParseFails) {
  vm::date_set_order_once(3);
  int32_t day = 0;
  EXPECT_EQ(vm::date_from_text("x", &day), -6) << "an empty first number";
  EXPECT_EQ(vm::vm_state().dates.order_once, -1);
}

struct StyleCase { int style; const char* jan5_1993; const char* jan5_1905; };
// Styles with a short year write it without padding, so 1905 becomes "5" and not "05", even where
// day and month are padded, as in "5-01-05". Style 3 has no year, so both dates give the same
// text.
constexpr StyleCase kStyles[] = {
  {1,  "1/05/93",         "1/05/5"},
  {2,  "January 5,1993",  "January 5,1905"},
  {3,  "1/05",            "1/05"},
  {4,  "1/93",            "1/5"},
  {5,  "5-Jan-93",        "5-Jan-5"},
  {6,  "Jan 93",          "Jan 5"},
  {7,  "5-Jan-1993",      "5-Jan-1905"},
  {8,  "1/05/1993",       "1/05/1905"},
  {9,  "5.01.93",         "5.01.5"},
  {10, "5/01/93",         "5/01/5"},
  {11, "93-01-05",        "5-01-05"},
  {12, "93.01.05",        "5.01.05"},
  {13, "5/01/1993",       "5/01/1905"},
};

TEST(Dates, EveryStyleOfTwoDates) {
  const int32_t d1993 = vm::date_from_ymd(1993, 1, 5), d1905 = vm::date_from_ymd(1905, 1, 5);
  for (const auto& c : kStyles) {
    SCOPED_TRACE(c.style);
    std::string t;
    ASSERT_EQ(vm::date_to_text(d1993, &t, c.style), 0);
    EXPECT_EQ(t, c.jan5_1993);
    ASSERT_EQ(vm::date_to_text(d1905, &t, c.style), 0);
    EXPECT_EQ(t, c.jan5_1905);
  }
}

// The short year is used only inside the 1900s. Styles 1 and 12 shorten 1993 to "93", but 2001 and
// 1899 keep all four digits, so they cannot be mistaken for 1901 or 1999.
TEST(Dates, YearsOutsideThe1900sAreWrittenInFull) {
  std::string t;
  ASSERT_EQ(vm::date_to_text(vm::date_from_ymd(2001, 11, 20), &t, 1), 0);
  EXPECT_EQ(t, "11/20/2001");
  ASSERT_EQ(vm::date_to_text(vm::date_from_ymd(1899, 12, 31), &t, 12), 0);
  EXPECT_EQ(t, "1899.12.31");
}

TEST(Dates, HugeDayNumbersGiveLongYearsWithoutOverflow) {
  std::string t;
  ASSERT_EQ(vm::date_to_text(INT32_MAX, &t, 8), 0);
  // "12/31/9999" has 10 characters and is the longest four-digit-year text in this style, so a
  // longer result must carry more year digits.
  EXPECT_GT(t.size(), std::string("12/31/9999").size());
  int32_t y;
  int m, d;
  ASSERT_EQ(vm::date_to_ymd(INT32_MAX, &y, &m, &d), 0);
  EXPECT_GT(y + 1900, 5000000);
}

struct TextFailCase { const char* name; int32_t day; int style; int result; };
// Day -5 is negative but not the blank date, so it is refused with -2. Styles run from 1 to 13,
// and the rows on either side of that range give -1.
constexpr TextFailCase kTextFails[] = {
  {"negative day", -5, 1, -2},
  {"style 0", 10, 0, -1},
  {"style 14", 10, 14, -1},
};

TEST(Dates, DateToTextRefusals) {
  for (const auto& c : kTextFails) {
    SCOPED_TRACE(c.name);
    std::string t = "unchanged";
    EXPECT_EQ(vm::date_to_text(c.day, &t, c.style), c.result);
    EXPECT_EQ(t, "unchanged");
  }
  // INT32_MIN stands for the blank date and succeeds although it is negative. The text starts as
  // "x" so that the empty result shows it was really overwritten.
  std::string t = "x";
  EXPECT_EQ(vm::date_to_text(INT32_MIN, &t, 1), 0);
  EXPECT_EQ(t, "") << "the blank date is the empty text";
}

}  // namespace
