// vm/currency_text.cpp: the currency layout of table views and the query
// engine (the number layout that FORMAT uses for currency is in
// vm/number_text.cpp).
//
//   "(" (style 2, negative)  "$" (flag 0x04)  "-" (negative, styles 0 and 1)
//   "+" (positive, style 1)  integer part  decimal character and decimals
//   trailer: ") " style 2 negative, "  " style 2 positive, "CR " negative in
//   styles 3 and 4, "DB " positive in style 3, " " otherwise.
// A fill goes after "$" and leading blanks; strip blanks trailing zeros;
// the scientific form ends in "e", a signed exponent of at least two digits
// and a blank.
#include <cmath>

#include "vm/number_digits_internal.h"
#include "vm/number_text.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

bool is_sign(char c) { return c == '-' || c == '+' || c == '('; }

// A value stored just below a decimal boundary shows the boundary: a last
// digit 1 is noise, and a run of nines from the first digit not shown is
// carried into the shown ones.
void currency_fix_ups(DigitText* t, int dec) {
  std::string& d = t->d;
  if (d.back() == '1') {
    d.back() = '0';
    return;
  }
  // Only the significant digits count; the positions past them are padding.
  int end = static_cast<int>(d.size()) < kSignificantDigits ? static_cast<int>(d.size()) : kSignificantDigits;
  int from = t->p + dec;
  if (from < 1 || from >= end) return;
  for (size_t i = static_cast<size_t>(from); i < static_cast<size_t>(end); ++i)
    if (d[i] != '9') return;
  size_t keep = static_cast<size_t>(from);
  size_t total = d.size();
  digits_round_up(t, keep);
  t->d.resize(total + (t->d.size() - keep), '0');
}

std::string currency_scientific(const DigitText& t, int dec, char dc, bool zero) {
  if (zero) return "0" + (dec > 0 ? std::string(1, dc) + std::string(static_cast<size_t>(dec), '0') : "") + "e+00 ";
  std::string s = t.negative ? "-" : "";
  s += t.d[0];
  if (dec > 0) {
    s += dc;
    s.append(t.d, 1, static_cast<size_t>(dec));
  }
  int p = t.p;
  if (p == 0 && vm_state().format.field_view_active) p = 14;
  int e = p - 1;
  std::string digits = std::to_string(e < 0 ? -e : e);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return s + "e" + (e < 0 ? "-" : "+") + digits + " ";
}

// Rounds (unless field view) and splits into integer part and decimals.
int currency_split(DigitText* t, int dec, bool zero, std::string* ip, std::string* dp) {
  int code = kFormatDone;
  if (zero) {
    t->d = std::string(static_cast<size_t>(dec), '0');
    t->p = 0;
  } else {
    int k = t->p + dec;
    if (k < 0 || (k == 0 && t->d[0] <= '4' && !vm_state().format.field_view_active)) {
      code = kFormatRounded;
      t->d.assign(static_cast<size_t>(dec), '0');
      t->p = 0;
    } else {
      size_t n = static_cast<size_t>(k);
      if (n < t->d.size()) {
        if (digits_any_nonzero(t->d, n) && !vm_state().format.field_view_active) code = kFormatRounded;
        bool up = t->d[n] >= '5' && !vm_state().format.field_view_active;
        t->d.resize(n);
        if (up) digits_round_up(t, n);
      } else {
        t->d.resize(n, '0');
      }
    }
  }
  if (t->p <= 0) {
    // Only a value that is zero, not one rounded to zero, shows "0" before
    // its decimals.
    *ip = (zero || dec == 0) ? "0" : "";
    *dp = std::string(static_cast<size_t>(-t->p), '0') + t->d;
  } else {
    *ip = t->d.substr(0, static_cast<size_t>(t->p));
    ip->resize(static_cast<size_t>(t->p), '0');
    *dp = t->d.size() > static_cast<size_t>(t->p) ? t->d.substr(static_cast<size_t>(t->p)) : "";
  }
  dp->resize(static_cast<size_t>(dec), '0');
  return code;
}

void insert_separators(std::string* ip, char sep) {
  for (int i = static_cast<int>(ip->size()) - 3; i > 0; i -= 3) ip->insert(static_cast<size_t>(i), 1, sep);
}

void insert_fill(std::string* s, int width, char fill) {
  if (static_cast<int>(s->size()) >= width) return;
  size_t at = 0;
  while (at < s->size() && ((*s)[at] == '$' || (*s)[at] == ' ')) ++at;
  s->insert(at, static_cast<size_t>(width) - s->size(), fill);
}

void currency_align(std::string* s, FormatWord w, bool has_decimals) {
  int width = format_width(w);
  int align = format_alignment(w);
  auto lead_blank = [&] {
    size_t a = s->find_first_not_of(' ');
    bool sign = a != std::string::npos && is_sign((*s)[a]);
    if (!sign && (width == 0 || static_cast<int>(s->size()) < width)) s->insert(0, 1, ' ');
  };
  if (align == kAlignRight) {
    pad_align(s, kAlignRight, width, kAlignRight);
  } else if (align == kAlignLeft) {
    if (format_strip(w) && has_decimals) {
      lead_blank();
      pad_align(s, kAlignLeft, width, kAlignLeft);
    }
  } else {
    lead_blank();
    pad_align(s, align == kAlignCentre ? kAlignCentre : kAlignRight, width, kAlignRight);
  }
}

}  // namespace

int format_currency(double x, std::string* out, FormatWord w) {
  int width = format_width(w);
  if (number_is_blank(x) || std::isnan(x)) {
    *out = std::string(static_cast<size_t>(width), ' ');
    return kFormatDone;
  }
  if (std::isinf(x)) {
    *out = std::string(static_cast<size_t>(width > 0 ? width : 1), '*');
    return kFormatOverflow;
  }
  const FormatSettings& fs = vm_state().format;
  const NumberFormatState ns = set_number_format_state(w);
  int flags = format_flags(w);
  int dec = ns.decimals;
  int style = format_sign_style(w);
  char dc = ns.point;
  bool zero = x == 0;
  bool sci = number_wants_scientific(x, flags);
  DigitText t;
  if (!zero) t = digits_of_number(x, sci ? dec + 1 : 16);
  t.negative = !zero && x < 0;
  if (sci) {
    std::string s = currency_scientific(t, dec, dc, zero);
    bool overflow = false;
    if (ns.right_aligned && width != 0) {
      if (static_cast<int>(s.size()) > width && !fs.field_view_active) {
        s = std::string(static_cast<size_t>(width), '*');
        overflow = true;
      } else if (static_cast<int>(s.size()) <= width) {
        pad_align(&s, kAlignRight, width, kAlignRight);
      }
    }
    *out = s;
    return overflow ? kFormatOverflow : kFormatDone;
  }
  if (!zero) currency_fix_ups(&t, dec);
  std::string ip, dp;
  int code = currency_split(&t, dec, zero, &ip, &dp);
  if (flags & kEditSeparators) insert_separators(&ip, ns.thousands);
  if (format_strip(w) && dec > 0 && !ip.empty()) {
    size_t k = dp.size();
    while (k > 0 && dp[k - 1] == '0') dp[--k] = ' ';
    if (k == 0) dc = ' ';
  }
  bool neg = t.negative;
  std::string s;
  if (neg && style == 2) s += '(';
  if (flags & kEditDollar) s += '$';
  if (neg && style != 2 && style != 3 && style != 4) s += '-';
  if (!neg && style == 1) s += '+';
  s += ip;
  if (dec > 0) s += dc + dp;
  if (neg && style == 2) s += ") ";
  else if (neg && (style == 3 || style == 4)) s += "CR ";
  else if (!neg && style == 3) s += "DB ";
  else if (!neg && style == 2) s += "  ";
  else s += ' ';
  // A star fill also begins with "*": only stars put in for a value that
  // does not fit are an overflow.
  bool overflow = false;
  bool too_long = width != 0 && static_cast<int>(s.size()) > width;
  if (too_long && !fs.field_view_active) {
    s = std::string(static_cast<size_t>(width), '*');
    overflow = true;
  } else if (width != 0 && !too_long) {
    char fill = (flags & kEditStarFill) ? '*' : (flags & kEditZeroFill) ? '0' : (flags & kEditBlankFill) ? ' ' : 0;
    if (fill) insert_fill(&s, width, fill);
    currency_align(&s, w, dec > 0);
  }
  *out = s;
  return overflow ? kFormatOverflow : code;
}

}  // namespace vm
