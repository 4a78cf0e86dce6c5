// vm/dates.cpp: day numbers, date parsing and date texts.
//
// Typed layouts (the first separator decides; "." is year first under order 3):
//   1  m/d/y     2  d-Mon-y (three-letter month, any case)
//   3  d.m.y     4  y.m.d
// Two-digit and missing years are 19xx: a fixed rule of the system, not a
// century window.
//
// Styles of date_to_text (years 1900-1999 written as year - 1900 except in
// styles 2, 7, 8 and 13):
//   1 M/DD/y   2 Month D,yyyy   3 M/DD   4 M/y   5 D-Mon-y   6 Mon y
//   7 D-Mon-yyyy   8 M/DD/yyyy   9 D.MM.y   10 D/MM/y   11 y-MM-DD
//   12 y.MM.DD   13 D/MM/yyyy
#include "vm/dates.h"

#include <cstring>

#include "vm/vm_state.h"

namespace vm {

namespace {

// Entry 0 holds the year's length so that split_day_number can step back a whole year, and months
// then index the table directly from 1 to 12.
constexpr int16_t kMonthsCommon[13] = {365, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int16_t kMonthsLeap[13] = {366, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The program's own names (display formats take theirs from the resource file).
constexpr char kMonthNames[12][10] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
constexpr char kMonthAbbrevs[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// These three tests cover plain ASCII only, so parsing does not depend on the locale or on the
// sign of char.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Digits from p up to the first non-digit; the value saturates so that a long
// run cannot overflow (it is refused by the range checks anyway).
int32_t read_number(const char* p, const char* end, int* digits) {
  int32_t v = 0;
  int n = 0;
  while (p < end && is_digit(*p)) {
    // The last step that adds a digit starts from at most 99,999,999, so v never exceeds
    // 999,999,999 and fits 32 bits. Later digits are still counted, and date_from_text refuses a
    // long year by that count.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
    ++n;
  }
  *digits = n;
  return v;
}

// Compares exactly three letters and returns 1 to 12, or 0 when none match. A full name such as
// "January" matches here, but the caller then finds "u" where the separator must be and returns
// -2.
int month_from_abbrev(const char* p, const char* end) {
  if (end - p < 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (upper(p[0]) == upper(kMonthAbbrevs[m][0]) && upper(p[1]) == upper(kMonthAbbrevs[m][1]) &&
        upper(p[2]) == upper(kMonthAbbrevs[m][2]))
      return m + 1;
  return 0;
}

void append_number(std::string* out, int64_t v, int min_digits) {
  std::string digits;
  bool negative = v < 0;
  uint64_t u = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  // The loop runs at least once, so 0 gives "0" even when min_digits is 0. Padding comes before
  // the sign: month 3 with width 2 gives "03".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
    u /= 10;
  } while (u != 0);
  while (static_cast<int>(digits.size()) < min_digits) digits.insert(digits.begin(), '0');
  if (negative) out->push_back('-');
  out->append(digits);
}

}  // namespace

bool date_is_leap_year(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

const int16_t* date_month_table(int32_t year) { return date_is_leap_year(year) ? kMonthsLeap : kMonthsCommon; }

// Adds the days of the earlier months, 365 for each earlier year and one for each earlier leap
// year. For 1 January 1900: 1 + 0 + 693,500 + 474 - 18 + 4 - 365 = 693,596.
int32_t date_from_ymd(int32_t year, int month, int day) {
  const int16_t* months = date_month_table(year);
  int32_t before = 0;
  for (int m = 1; m < month; ++m) before += months[m];
  return day + before + 365 * year + (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400 - 365;
}

namespace {

// Inverse of date_from_ymd. Dividing by 365 ignores leap days, so the first guess can be too late
// a year but not too early, and the loop only has to step back. For 693,596 the guess is 1901 with
// d = 96 - 460 = -364; adding the 365 days of 1900 gives day 1 of 1900.
void split_day_number(int32_t n, int32_t* year_out, int* month_out, int* day_out) {
  int32_t year = n / 365 + 1;
  int32_t y = year - 1;
  int32_t d = n % 365 - (y / 4 + y / 400 - y / 100);
  while (d <= 0) {
    d += date_month_table(y)[0];
    --year;
    --y;
  }
  const int16_t* months = date_month_table(year);
  int month = 1;
  // The bound on month keeps the index inside the table; what is left in d is the day of the
  // month.
  while (month < 12 && d > months[month]) {
    d -= months[month];
    ++month;
  }
  *year_out = year;
  *month_out = month;
  *day_out = static_cast<int>(d);
}

}  // namespace

// Day 0 is accepted and gives 31 December of year 0; a negative number leaves the outputs
// untouched.
int date_to_ymd(int32_t day_number, int32_t* year_minus_1900, int* month, int* day) {
  if (day_number < 0) return -1;
  int32_t year;
  split_day_number(day_number, &year, month, day);
  *year_minus_1900 = year - 1900;
  return 0;
}

int date_separator_kind(const char* text, char* separator) {
  DateState& ds = vm_state().dates;
  int order = ds.order_setting;
  // The one-shot order is cleared before the text is looked at, so a text that fails to parse uses
  // it up too. A negative value means none is pending.
  if (ds.order_once >= 0) {
    order = ds.order_once;
    ds.order_once = -1;
  }
  int digits = 0;
  while (is_digit(text[digits])) ++digits;
  char sep = text[digits];
  if (sep == '\0') return -1;
  *separator = sep;
  if (order == 3 && sep == '.') return (digits >= 1 && digits <= 4) ? 4 : -6;
  // The length is tested before the separator, so "123x" gives -6 while "12x" gives -1.
  if (digits < 1 || digits > 2) return -6;
  switch (sep) {
    case '/': return 1;
    case '-': return 2;
    case '.': return 3;
    default: return -1;
  }
}

int date_from_text(const char* text, int32_t* day_number) {
  char sep = 0;
  int kind = date_separator_kind(text, &sep);
  if (kind < 0) return kind;
  if (kind > 4) return -201;
  const char* end = text;
  int separators = 0;
  // Letters belong to the date only in the d-Mon-y layout. Scanning stops at the first other
  // character, so text may follow the date.
  while (*end != '\0' && (*end == sep || is_digit(*end) || (kind == 2 && is_letter(*end)))) {
    if (*end == sep) ++separators;
    ++end;
  }
  if (separators == 0) return -1;
  if (*end == '.' || *end == '@') return 0;

  int digits = 0;
  int32_t first = read_number(text, end, &digits);
  const char* p = text + digits + 1;  // past the first separator
  int32_t second = 0;
  if (kind == 2) {
    second = month_from_abbrev(p, end);
    if (second == 0) return -1;
    p += 3;
  } else {
    second = read_number(p, end, &digits);
    p += digits;
  }
  // "1/2" ends here with -2. Past this test two separators are certain, so the count below refuses
  // extra ones, as in "1/2/3/4".
  if (p >= end || *p != sep) return -2;
  if (separators != 2) return -3;
  ++p;
  int32_t third = read_number(p, end, &digits);  // the year, except in y.m.d
  // The digit count includes leading zeros. An empty third field reads as 0: "1/2/" means the year
  // 1900, while in y.m.d it is day 0 and is refused below.
  if (digits >= 5) return -5;

  int32_t year, month, day;
  switch (kind) {
    case 1: month = first; day = second; year = third; break;
    case 4: year = first; month = second; day = third; break;
    default: day = first; month = second; year = third; break;
  }
  if (year < 100) year += 1900;
  // The month must be checked first, because the next line uses it as a table index.
  if (month < 1 || month > 12) return -4;
  if (day < 1 || day > date_month_table(year)[month]) return -5;
  *day_number = date_from_ymd(year, static_cast<int>(month), static_cast<int>(day));
  return static_cast<int>(end - text);
}

int date_to_text(int32_t day_number, std::string* out, int style) {
  if (day_number == INT32_MIN) {
    out->clear();
    return 0;
  }
  if (day_number < 0) return -2;
  if (style < 1 || style > 13) return -1;
  int32_t year;
  int month, day;
  split_day_number(day_number, &year, &month, &day);
  bool full_year = style == 2 || style == 7 || style == 8 || style == 13;
  // The short year is not padded: 1905 shows as "5", which date_from_text reads back as 1905,
  // while 2005 stays "2005".
  int64_t shown_year = (!full_year && year >= 1900 && year <= 1999) ? year - 1900 : year;
  std::string t;
  auto y = [&] { append_number(&t, shown_year, 0); };
  auto m = [&](int w) { append_number(&t, month, w); };
  auto d = [&](int w) { append_number(&t, day, w); };
  switch (style) {
    // Styles that share a case differ only in full_year, which has already settled shown_year.
    case 1: case 8: m(0); t += '/'; d(2); t += '/'; y(); break;
    case 2: t += kMonthNames[month - 1]; t += ' '; d(0); t += ','; y(); break;
    case 3: m(0); t += '/'; d(2); break;
    case 4: m(0); t += '/'; y(); break;
    case 5: case 7: d(0); t += '-'; t += kMonthAbbrevs[month - 1]; t += '-'; y(); break;
    case 6: t += kMonthAbbrevs[month - 1]; t += ' '; y(); break;
    case 9: d(0); t += '.'; m(2); t += '.'; y(); break;
    case 10: case 13: d(0); t += '/'; m(2); t += '/'; y(); break;
    case 11: y(); t += '-'; m(2); t += '-'; d(2); break;
    case 12: y(); t += '.'; m(2); t += '.'; d(2); break;
  }
  *out = t;
  return 0;
}

const char* date_month_name(int month, bool abbreviated) {
  if (month < 1 || month > 12) return "";
  return abbreviated ? kMonthAbbrevs[month - 1] : kMonthNames[month - 1];
}

void date_set_order(uint8_t order) { vm_state().dates.order_setting = order; }
// Stays pending until date_separator_kind next runs, and leaves the lasting setting unchanged.
void date_set_order_once(int16_t order) { vm_state().dates.order_once = order; }

}  // namespace vm
