// vm/format_date.cpp: dates as display text.
//
//   style  layout                          style  layout
//   1      MM/DD/YY                        8      MM/DD/YYYY
//   2      Month DD, YYYY (day blank-led)  9      DD.MM.YY
//   3      MM/DD                           10     DD/MM/YY
//   4      MM/YY                           11     YY-MM-DD
//   5      DD-Mon-YY                       12     YY.MM.DD
//   6      Mon YY                          13     DD/MM/YYYY
//   7      DD-Mon-YYYY
// YY is year - 1900 in two digits for 1900-1999, the full year otherwise.
// A leading "0" of the whole text becomes a blank. Month names are texts
// 79 + month (full) and 103 + month (short) of the resource text pool.
#include "vm/format_date.h"

#include "system/cnf.h"
#include "vm/dates.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Builds display dates from day numbers and checks typed ones. format_date unpacks style, width,
// case and alignment from the format word, splits the day number, joins the parts by style and
// pads last. month_name asks the text pool set in vm_state(), or the system's text entries when
// none is set. date_to_text_trimmed wraps format_date with a word of its own, while
// date_text_is_valid goes the other way, through date_from_text.
std::string two_digits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string month_name(int month, bool abbreviated, int text_case) {
  const FormatSettings& fs = vm_state().format;
  int n = (abbreviated ? kTextShortMonthBase : kTextFullMonthBase) + month;
  std::string name(fs.text_pool ? fs.text_pool(n) : sys::cnf_text_entry(n));
  // An empty pool entry falls back on date_month_name, so a gap in the texts does not lose the
  // month.
  if (name.empty()) name = date_month_name(month, abbreviated);
  if (text_case == kCaseUpper) {
    upper_case_text(&name);
  } else if (text_case == kCaseLower) {
    lower_case_text(&name);
  } else {
    // Reached for as-is as well as initial capitals: the name is lowered and its first letter
    // raised, so "MARCH" gives "March" in both cases.
    lower_case_text(&name);
    if (!name.empty()) {
      std::string first = name.substr(0, 1);
      upper_case_text(&first);
      name[0] = first[0];
    }
  }
  return name;
}

}  // namespace

int format_date(int32_t day_number, std::string* out, FormatWord w) {
  int width = format_width(w);
  int style = format_date_style(w);
  // Tested ahead of the range check, so a blank date never raises message 458. Width 0 gives an
  // empty text.
  if (day_number == kBlankDate) {
    *out = std::string(static_cast<size_t>(width), ' ');
    return 0;
  }
  if (day_number < 0 || style < 1 || style > 13) {
    vm_message(458);
    *out = std::string(static_cast<size_t>(width), ' ');
    return 1;
  }
  int32_t y1900;
  int month, day;
  date_to_ymd(day_number, &y1900, &month, &day);
  int32_t year = y1900 + 1900;
  bool full_year = style == 2 || style == 7 || style == 8 || style == 13;
  // 1995 gives "95" in a short style, but 2004 and 1895 keep four digits, so the text can be
  // longer than its layout suggests.
  std::string yy = (!full_year && year >= 1900 && year <= 1999) ? two_digits(y1900) : std::to_string(year);
  std::string mm = two_digits(month), dd = two_digits(day);
  int text_case = format_case(w);
  std::string t;
  switch (style) {
    case 1: case 8: t = mm + "/" + dd + "/" + yy; break;
    case 2:
      // The blank is set here because the step after the switch only reaches the first character
      // of the text: day 5 gives "March  5, 1995".
      if (day < 10) dd[0] = ' ';
      t = month_name(month, false, text_case) + " " + dd + ", " + yy;
      break;
    case 3: t = mm + "/" + dd; break;
    case 4: t = mm + "/" + yy; break;
    case 5: case 7: t = dd + "-" + month_name(month, true, text_case) + "-" + yy; break;
    case 6: t = month_name(month, true, text_case) + " " + yy; break;
    case 9: t = dd + "." + mm + "." + yy; break;
    case 10: case 13: t = dd + "/" + mm + "/" + yy; break;
    case 11: t = yy + "-" + mm + "-" + dd; break;
    default: t = yy + "." + mm + "." + dd; break;
  }
  // Replaced, not removed, so the length stays: "03/07/95" becomes " 3/07/95".
  if (t[0] == '0') t[0] = ' ';
  pad_align(&t, format_alignment(w), width, kAlignRight);
  *out = t;
  return 0;
}

int date_to_text_trimmed(int32_t day_number, std::string* out, int style) {
  int r = format_date(day_number, out, format_word_date(20, kAlignLeft, kCaseInitial, style));
  // Trimming also drops the blank that stood for a leading zero. A text of blanks only, from a
  // blank date or an error, becomes empty; r still tells the two apart.
  size_t a = out->find_first_not_of(' ');
  if (a == std::string::npos) {
    out->clear();
  } else {
    *out = out->substr(a, out->find_last_not_of(' ') - a + 1);
  }
  return r;
}

int date_text_is_valid(const char* text, int32_t* day_number) {
  int32_t d = 0;
  int r = date_from_text(text, &d);
  if (r < 0) return 0;
  // On 0 the text is accepted but *day_number keeps its old value, so a caller cannot rely on it
  // after every answer of 1.
  if (r > 0) *day_number = d;
  return 1;
}

}  // namespace vm
