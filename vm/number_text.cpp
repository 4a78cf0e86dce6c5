// vm/number_text.cpp: numbers, shorts and longs as display text.
//
// Fixed form, in output order:
//   "(" (style 2 negative) or a blank (style 2 positive, or FORMAT's blank
//   before a value with no "$" and no sign characters); "$"; "+" or "-"
//   (styles 1 and 0); the fill; one placeholder position for a value below
//   0.1 that shows a point; the digits with separators every three from the
//   left; ")" / " " (style 2), "CR" / "DB" (style 3), "CR" / two blanks
//   (style 4).
// Scientific form: "-", the first digit, the point and the rest, "E" (upper
//   case) or "e", the exponent's sign and three digits ("+000" for zero).
// Overflow: width stars (P stars at width 0), result kFormatOverflow.
#include "vm/number_text.h"

#include <cmath>

#include "vm/number_digits_internal.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Turns doubles, shorts and longs into the text of a display field as a format word asks. An entry
// point answers blank and infinite values itself; for the rest it puts the digits, the sign and
// the place of the point into a NumberJob. format_job then settles the decimals, rounds and strips
// the digits, and hands the job to the scientific or the fixed layout, which checks the width,
// writes the text and returns the result code. Rounding comes before the layout because a carry
// can move the point and so change the room needed.
struct Signs {
  std::string lead, pre, post;
  bool format_blank = false;  // lead is FORMAT's blank
  size_t size() const { return lead.size() + pre.size() + post.size(); }
};

// FORMAT's blank is added only when the style itself gave no character and there is no dollar
// sign; format_blank records it because layout_fixed may take it back. room_left and layout_fixed
// pass the same arguments, so the room computed matches the characters written.
Signs signs_for(int style, bool negative, bool dollar) {
  Signs s;
  switch (style) {
    case 1: s.pre = negative ? "-" : "+"; break;
    case 2:
      s.lead = negative ? "(" : " ";
      s.post = negative ? ")" : " ";
      break;
    case 3: s.post = negative ? "CR" : "DB"; break;
    case 4: s.post = negative ? "CR" : "  "; break;
    default:
      if (negative) s.pre = "-";
      break;
  }
  if (vm_state().format.format_statement_active && !dollar && s.size() == 0) {
    s.lead = " ";
    s.format_blank = true;
  }
  return s;
}

char fill_of(int flags) {
  if (flags & kEditZeroFill) return '0';
  if (flags & kEditBlankFill) return ' ';
  if (flags & kEditStarFill) return '*';
  return 0;
}

// What the layouts need beside the digit text.
struct NumberJob {
  DigitText t;
  bool zero = false;          // the value is zero
  bool below_tenth = false;   // |value| < 0.1 and not zero
  bool sci = false;
  bool explicit_point = false;
  int dec = 0;
  int code = kFormatDone;
};

int separator_count(int flags, int p) { return ((flags & kEditSeparators) && p > 3) ? (p - 1) / 3 : 0; }

// The decimals that fit the width (override -1).
int room_left(const NumberJob& j, FormatWord w) {
  int flags = format_flags(w);
  int p = j.t.p > 0 ? j.t.p : 0;
  if (j.dec == 0 || static_cast<int>(j.t.d.size()) <= p) return j.dec;
  Signs s = signs_for(format_sign_style(w), j.t.negative, (flags & kEditDollar) != 0);
  // One position is kept for the point and one more for the placeholder of a value below 0.1. In
  // width 10, 1234.5 with no sign, dollar, separators or FORMAT blank leaves 10 - 4 - 1 = 5
  // decimals. A negative result keeps the format's own decimals.
  int r = format_width(w) - separator_count(flags, j.t.p) - p - static_cast<int>(s.size()) -
          ((flags & kEditDollar) ? 1 : 0) - 1 - (j.below_tenth ? 1 : 0);
  if (r < 0) return j.dec;
  return r > 15 ? 15 : r;
}

void round_digits(NumberJob* j) {
  DigitText& t = j->t;
  // The digits to keep: those before the point (one in scientific form) plus the decimals. 12.346
  // with two decimals has p 2, so n is 4, and the fifth digit, 6, turns 1234 into 1235.
  int n = (j->sci ? 1 : t.p) + j->dec;
  if (n >= 16) n = 15;
  // The value rounds to zero here: 0.004 with two decimals has p -2, so n is 0, and its first
  // digit 4 does not round up. A first digit of 5 or more goes on to the carry below instead.
  if (n < 0 || (n == 0 && t.d[0] <= '4')) {
    if (digits_any_nonzero(t.d, 0)) j->code = kFormatRounded;
    t.d = j->dec > 0 ? std::string(static_cast<size_t>(j->dec), '0') : "0";
    t.p = 0;
    return;
  }
  size_t un = static_cast<size_t>(n);
  if (t.d.size() <= un) {
    t.d.resize(un, '0');
    return;
  }
  bool up = t.d[un] >= '5';
  if (digits_any_nonzero(t.d, un)) j->code = kFormatRounded;
  t.d.resize(un);
  if (up) digits_round_up(&t, un);
  if (j->sci && t.d.size() > un) t.d.resize(un);
}

void strip_digits(NumberJob* j) {
  DigitText& t = j->t;
  // Zeros before the point carry value and must stay: 1200 with p 4 keeps four digits, while 12.50
  // is cut to 125.
  size_t floor = j->sci ? 1 : static_cast<size_t>(t.p > 0 ? t.p : 0);
  while (t.d.size() > floor && t.d.back() == '0') t.d.pop_back();
  if (t.d.empty()) {
    // Nothing is left of a value that rounded to zero: its "0" stands
    // before the point.
    t.d = "0";
    t.p = 1;
  }
}

std::string stars(int n) { return std::string(static_cast<size_t>(n > 0 ? n : 1), '*'); }

int layout_scientific(const NumberJob& j, FormatWord w, std::string* out) {
  const std::string& d = j.t.d;
  int width = format_width(w);
  // The 5 is the E, the exponent's sign and its three digits: -1.25E+003 needs 3 + 1 + 1 + 5 = 10.
  // Width 0 sets no limit here, unlike in the fixed layout.
  int len = static_cast<int>(d.size()) + (d.size() > 1 ? 1 : 0) + (j.t.negative ? 1 : 0) + 5;
  if (width != 0 && width < len) {
    *out = stars(width);
    return kFormatOverflow;
  }
  const char dc = set_number_format_state(w).point;
  std::string s = j.t.negative ? "-" : "";
  s += d[0];
  if (d.size() > 1) {
    s += dc;
    s.append(d, 1, std::string::npos);
  }
  s += format_case(w) == kCaseUpper ? 'E' : 'e';
  if (j.zero) {
    s += "+000";
  } else {
    // One digit stands before the point, hence p - 1: 1250 has p 4 and gives +003, 0.05 has p -1
    // and gives -002.
    int e = j.t.p - 1;
    s += e < 0 ? '-' : '+';
    std::string digits = std::to_string(e < 0 ? -e : e);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    s += digits;
  }
  pad_align(&s, format_alignment(w), width, kAlignRight);
  *out = s;
  return j.code;
}

std::string fixed_digits(const NumberJob& j, bool point, int seps, char sep, char dc) {
  const std::string& d = j.t.d;
  int p = j.t.p;
  std::string s;
  if (j.zero) {
    s += d[0];
    if (point) {
      s += dc;
      s.append(d, 1, std::string::npos);
    }
    return s;
  }
  if (p > 0) {
    std::string ip = d.substr(0, static_cast<size_t>(p));
    ip.resize(static_cast<size_t>(p), '0');
    // 1234567 with two separators has a first group of 7 - 6 = 1 digit, then two groups of three.
    // Without separators first equals p, so the whole part is appended at once and the loop does
    // not run.
    size_t first = static_cast<size_t>(p - 3 * seps);
    s.append(ip, 0, first);
    for (size_t i = first; i < ip.size(); i += 3) {
      if (seps > 0) s += sep;
      s.append(ip, i, 3);
    }
  } else if (!point) {
    s += '0';
  }
  if (point) {
    s += dc;
    if (p < 0) {
      s.append(static_cast<size_t>(-p), '0');
      s += d;
    } else if (static_cast<size_t>(p) < d.size()) {
      s.append(d, static_cast<size_t>(p), std::string::npos);
    }
  }
  return s;
}

int layout_fixed(const NumberJob& j, FormatWord w, std::string* out) {
  int flags = format_flags(w);
  int width = format_width(w);
  int style = format_sign_style(w);
  int p = j.t.p;
  if (width == 0) {
    *out = stars(p);
    return kFormatOverflow;
  }
  bool dollar = (flags & kEditDollar) != 0;
  Signs s = signs_for(style, j.t.negative, dollar);
  int seps = separator_count(flags, p);
  int dsize = static_cast<int>(j.t.d.size());
  // With p below 0 the zeros behind the point count too: 0.05 with the text "5" has 1 + 1 = 2
  // decimals.
  int after = j.zero ? dsize - 1 : (p >= 0 ? (dsize > p ? dsize - p : 0) : dsize - p);
  // A zero shows its point only when decimals follow its "0".
  bool point = j.zero ? after > 0 : (j.explicit_point || (j.dec > 0 && after > 0));
  int int_digits = j.zero ? 1 : (p > 0 ? p : (point ? 0 : 1));
  bool placeholder = j.below_tenth && point;
  int used = static_cast<int>(s.size()) + (dollar ? 1 : 0) + seps + int_digits + (point ? after + 1 : 0) +
             (placeholder ? 1 : 0);
  int free = width - used;
  // FORMAT's blank gives way when it is the one position too many, so 12345 still fits a width of
  // 5.
  if (free == -1 && s.format_blank) {
    s.lead.clear();
    s.format_blank = false;
    free = 0;
  }
  if (free < 0) {
    *out = stars(width);
    return kFormatOverflow;
  }
  // In the CR and DB styles a zero shows as an empty field, but only after the width check, so a
  // field too narrow for it still gets stars.
  if (j.zero && (style == 3 || style == 4)) {
    *out = std::string(static_cast<size_t>(width), ' ');
    return j.code;
  }
  char fill = fill_of(flags);
  int nfill = fill ? free : 0;
  // With a dollar sign and no sign characters, one free position is held back from the fill and
  // left to pad_align: $12.50 with star fill in width 8 has two free positions and gets one star.
  if (dollar && fill && s.size() == 0 && nfill > 0) --nfill;
  const NumberFormatState ns = set_number_format_state(w);
  std::string t = s.lead;
  if (dollar) t += '$';
  t += s.pre;
  t.append(static_cast<size_t>(nfill), fill);
  if (placeholder) t += fill ? fill : ' ';
  t += fixed_digits(j, point, seps, ns.thousands, ns.point);
  std::string post = s.post;
  if (format_case(w) == kCaseLower && (style == 3 || style == 4)) lower_case_text(&post);
  t += post;
  pad_align(&t, format_alignment(w), width, kAlignRight);
  *out = t;
  return j.code;
}

// Zero handling, the decimals override, rounding and strip, then the layout.
int format_job(NumberJob j, FormatWord w, int decimals_override, std::string* out) {
  j.dec = format_decimals(w);
  j.explicit_point = decimals_override == kDecimalsExplicit;
  if (j.zero) {
    j.t.d = "0";
    if (j.dec > 0 && !format_strip(w)) j.t.d.append(static_cast<size_t>(j.dec), '0');
    // The single "0" belongs before the point, and clearing the sign keeps -0.0 from showing a
    // minus.
    j.t.p = 1;
    j.t.negative = false;
  } else {
    // Must be set before room_left, which reads it, and before rounding, which can raise p. 0.05
    // has p -1, 0.5 has p 0.
    j.below_tenth = j.t.p < 0;
    if (decimals_override == kDecimalsFitWidth && !j.sci) j.dec = room_left(j, w);
    round_digits(&j);
    if (format_strip(w)) strip_digits(&j);
  }
  return j.sci ? layout_scientific(j, w, out) : layout_fixed(j, w, out);
}

int format_integer(int64_t v, bool blank, std::string* out, FormatWord w) {
  if (blank) {
    *out = std::string(static_cast<size_t>(format_width(w)), ' ');
    return kFormatDone;
  }
  NumberJob j;
  j.zero = v == 0;
  j.sci = (format_flags(w) & kEditScientific) != 0;
  j.t = digits_of_integer(v);
  return format_job(j, w, 0, out);
}

}  // namespace

int format_number(double x, std::string* out, FormatWord w, int decimals_override) {
  if (number_is_blank(x) || std::isnan(x)) {
    *out = std::string(static_cast<size_t>(format_width(w)), ' ');
    return kFormatDone;
  }
  if (std::isinf(x)) {
    // No digits can show an infinite result: the field overflows.
    *out = stars(format_width(w));
    return kFormatOverflow;
  }
  NumberJob j;
  j.zero = x == 0;
  j.sci = number_wants_scientific(x, format_flags(w));
  int dec = format_decimals(w);
  // Scientific form needs one digit before the point, dec after it and one to round on, hence dec
  // + 2. Zero gets no digits here, since both functions require a non-zero value; format_job
  // supplies its text.
  if (!j.zero) j.t = (j.sci && dec < 15) ? digits_of_number(x, dec + 2) : digits_of_number_scaled(x, 16);
  return format_job(j, w, decimals_override, out);
}

int number_to_text_plain(double x, std::string* out, FormatWord w) { return format_number(x, out, w, 0); }

int format_short(int16_t v, std::string* out, FormatWord w) { return format_integer(v, v == kBlankShort, out, w); }

int format_long(int32_t v, std::string* out, FormatWord w) { return format_integer(v, v == kBlankDate, out, w); }

void short_to_text(int16_t v, std::string* out) { *out = v == kBlankShort ? std::string() : std::to_string(v); }

void trim_number_text(std::string* s, bool keep_zero) {
  size_t a = s->find_first_not_of(' ');
  if (a == std::string::npos) {
    s->clear();
    return;
  }
  size_t b = s->find_last_not_of(' ');
  *s = s->substr(a, b - a + 1);
  if (!keep_zero && s->size() > 1 && (*s)[0] == '0' && ((*s)[1] == '.' || (*s)[1] == ',')) s->erase(0, 1);
}

void number_to_text_general(double x, std::string* out) {
  // NaN fails both comparisons, and format_number answers it with blanks, so after trimming a
  // blank number gives an empty text.
  double m = std::fabs(x);
  int flags = (m > 1e16 || (x != 0 && m < 1e-14)) ? kEditScientific : 0;
  format_number(x, out, format_word_number(30, 13, kAlignLeft, kCaseUpper, flags, 0, true), 0);
  trim_number_text(out, x == 0);
}

void currency_to_text_general(double x, std::string* out) {
  format_number(x, out, format_word_currency(23, 2, kAlignLeft, kCaseAsIs, 0, 0, false), 0);
  trim_number_text(out, false);
}

}  // namespace vm
