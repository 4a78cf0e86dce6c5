// vm/dates.h: day numbers on the proleptic Gregorian calendar (day 1 is
// 1 January of year 1; 1 January 1900 is 693,596), the parsing of typed date
// texts and the date texts of the script's own date functions. The layouts
// and styles are listed atop vm/dates.cpp.
#pragma once
#include <cstdint>
#include <string>

namespace vm {

constexpr int32_t kDayOf1900 = 693596;

bool date_is_leap_year(int32_t year);
// The 13-entry month table of a year: its length, then the twelve months.
const int16_t* date_month_table(int32_t year);
// Day number of a valid calendar date (no range check).
int32_t date_from_ymd(int32_t year, int month, int day);

// 0 with year - 1900, month and day; -1 for a negative day number.
int date_to_ymd(int32_t day_number, int32_t* year_minus_1900, int* month, int* day);

// 1 m/d/y, 2 d-Mon-y, 3 d.m.y, 4 y.m.d; -1 no or an unknown separator; -6 a
// first number that is empty or too long. Consumes the one-shot order.
int date_separator_kind(const char* text, char* separator);

// The length of the date text with *day_number written; 0 for a query
// pattern (the date is followed by "." or "@"); -1 no date, -2 a separator
// missing after the month, -3 not exactly two separators, -4 month outside
// 1..12, -5 day outside the month or a year of five digits or more, -6 as
// date_separator_kind, -201 an unknown layout.
int date_from_text(const char* text, int32_t* day_number);

// Styles 1 to 13. 0 with the text (the blank date gives ""); -2 for a
// negative day number; -1 for a style outside 1..13. Nothing is written on
// failure.
int date_to_text(int32_t day_number, std::string* out, int style);

// The program's own month names (display formats read the resource file's
// and fall back to these); "" outside 1..12.
const char* date_month_name(int month, bool abbreviated);

// The date-order setting (3: "." dates are year first) and the one-shot order
// that the next parse uses instead.
void date_set_order(uint8_t order);
void date_set_order_once(int16_t order);

}  // namespace vm
