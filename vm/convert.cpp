// vm/convert.cpp: field values between stored, native and text forms.
//
// Text forms (value_to_text, mode 1):
//   date      date_to_text style 1 ("3/05/93", "1/05/5")
//   short     decimal digits
//   long      decimal digits
//   number    kSignificantDigits significant digits (vm/number_text.h), trailing
//             zeros dropped; fixed notation for decimal exponents -4..79
//             ("0.0001", "1" and 79 zeros), else "1e+80", "1e-05"; no
//             trailing "."
//   currency  the number text cut two characters after the ".", or ".00"
//             appended when it has none (no rounding: 2.567 gives "2.56")
// Parsing: a number in parentheses is negative; thousands separators go
// ("," dropped, or with the international setting "." dropped and ","
// read as the point); an empty date is day 0 in mode 1 and 31 December
// 1900 in mode 2.
#include "vm/convert.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/paths.h"
#include "storage/stored_value.h"
#include "vm/dates.h"
#include "vm/number_digits_internal.h"
#include "vm/number_text.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_blanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// The whole-number value of an integer text (optional sign, digits), which
// must fit [low, high]; false otherwise.
bool integer_value(const char* text, int64_t low, int64_t high, int64_t* out) {
  const char* p = skip_blanks(text);
  bool neg = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int64_t v = 0;
  for (; is_digit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > high + 1) return false;
  }
  if (neg) v = -v;
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

template <typename T>
void put(char* buf, T v) {
  std::memcpy(buf, &v, sizeof v);
}
template <typename T>
T get(const char* buf) {
  T v;
  std::memcpy(&v, buf, sizeof v);
  return v;
}

int parse_date(char* buf, const char* text, int mode) {
  if (*text == '\0') {
    put<int32_t>(buf, mode == 2 ? kEmptyDateOfMode2 : 0);
    return 0;
  }
  int32_t day = 0;
  int r = date_from_text(text, &day);
  if (r <= 0) return r - 1;
  put<int32_t>(buf, day);
  return 0;
}

int parse_whole(char* buf, const char* text, int mode, int type) {
  if (!is_integer_text(text)) return -1;
  if (*text == '\0' && mode == 1) return 0;
  int64_t v = 0;
  if (type == kFieldShort) {
    // A value outside 16 bits would wrap into another value: refused.
    if (*text != '\0' && !integer_value(text, -32768, 32767, &v)) return -1;
    put<int16_t>(buf, static_cast<int16_t>(v));
  } else {
    if (*text != '\0' && !integer_value(text, INT32_MIN, INT32_MAX, &v)) return -1;
    put<int32_t>(buf, static_cast<int32_t>(v));
  }
  return 0;
}

int parse_number(char* buf, std::string text, int mode) {
  if (!text.empty() && text[0] == '(') {
    text[0] = '-';
    size_t close = text.rfind(')');
    if (close != std::string::npos) text.erase(close, 1);
  }
  if (!is_number_text(text.c_str())) return -1;
  if (text.empty() && mode == 1) return 0;
  std::string plain = remove_number_separators(text);
  const char* p = skip_blanks(plain.c_str());
  if (*p == '+') ++p;
  double v = 0;
  std::from_chars(p, p + std::strlen(p), v);
  put<double>(buf, v);
  return 0;
}

std::string number_text_general_field(double x) {
  if (x == 0) return "0";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  DigitText t = digits_of_number(x, kSignificantDigits);
  while (t.d.size() > 1 && t.d.back() == '0') t.d.pop_back();
  std::string s = t.negative ? "-" : "";
  int e = t.p - 1;
  int n = static_cast<int>(t.d.size());
  if (e >= -4 && e <= 79) {
    if (t.p <= 0) {
      s += "0." + std::string(static_cast<size_t>(-t.p), '0') + t.d;
    } else if (t.p >= n) {
      s += t.d + std::string(static_cast<size_t>(t.p - n), '0');
    } else {
      s += t.d.substr(0, static_cast<size_t>(t.p)) + "." + t.d.substr(static_cast<size_t>(t.p));
    }
    return s;
  }
  s += t.d[0];
  if (n > 1) s += "." + t.d.substr(1);
  std::string digits = std::to_string(e < 0 ? -e : e);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return s + "e" + (e < 0 ? "-" : "+") + digits;
}

int64_t system_clock() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

bool is_integer_text(const char* text) {
  const char* p = skip_blanks(text);
  if (*p == '\0') return true;
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return false;
  while (is_digit(*p)) ++p;
  return *skip_blanks(p) == '\0';
}

bool is_number_text(const char* text) {
  const char* p = skip_blanks(text);
  if (*p == '\0') return true;
  bool intl = vm_state().format.number_format_setting == 1;
  char point = intl ? ',' : '.';
  char sep = intl ? '.' : ',';
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; is_digit(*p) || *p == sep; ++p) digits += is_digit(*p);
  if (*p == point)
    for (++p; is_digit(*p); ++p) ++digits;
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!is_digit(*p)) return false;
    while (is_digit(*p)) ++p;
  }
  return *skip_blanks(p) == '\0';
}

int parse_field_text(char* buf, size_t size, int type, int mode) {
  switch (type) {
    case kFieldAlpha:
    case kFieldVarName:
    case kFieldMemo: return 0;
    case kFieldDate:
    case kFieldShort:
    case kFieldCurrency:
    case kFieldNumber:
    case kFieldLong: break;
    default: vm_message(458); return 0;
  }
  if (mode == 0) return 0;
  if (size < kFieldBufferMin) return -1;
  std::string text(skip_blanks(buf), strnlen(buf, size) - static_cast<size_t>(skip_blanks(buf) - buf));
  switch (type) {
    case kFieldDate: return parse_date(buf, text.c_str(), mode);
    case kFieldShort:
    case kFieldLong: return parse_whole(buf, text.c_str(), mode, type);
    default: return parse_number(buf, text, mode);
  }
}

int value_from_text(char* buf, size_t size, int type, bool text_flag) {
  bool empty = false;
  if (text_flag) {
    empty = *skip_blanks(buf) == '\0';
    int r = parse_field_text(buf, size, type, 1);
    if (r < 0) return r;
  }
  uint8_t* b = reinterpret_cast<uint8_t*>(buf);
  // An empty text leaves zero bytes that would store as the value 0; the
  // field is blank, and blank is stored as zero bytes.
  size_t width = (type == kFieldShort) ? 2 : (type == kFieldDate || type == kFieldLong) ? 4 : 8;
  switch (type) {
    case kFieldDate:
    case kFieldLong:
    case kFieldShort:
    case kFieldCurrency:
    case kFieldNumber:
      if (empty) {
        std::memset(b, 0, width);
      } else if (type == kFieldShort) {
        storage::short_to_stored(b);
      } else if (width == 4) {
        storage::long_to_stored(b);
      } else {
        storage::double_to_stored(b);
      }
      return 0;
    default: return 0;
  }
}

std::string field_value_text(int type, const void* native) {
  const char* p = static_cast<const char*>(native);
  switch (type) {
    case kFieldDate: {
      std::string t;
      date_to_text(get<int32_t>(p), &t, 1);
      return t;
    }
    case kFieldShort: return std::to_string(get<int16_t>(p));
    case kFieldLong: return std::to_string(get<int32_t>(p));
    case kFieldNumber: return number_text_general_field(get<double>(p));
    case kFieldCurrency: {
      std::string t = number_text_general_field(get<double>(p));
      size_t dot = t.find('.');
      if (dot == std::string::npos) return t + ".00";
      if (t.size() > dot + 3) t.resize(dot + 3);
      return t;
    }
    default: return p;
  }
}

int value_to_text(char* buf, size_t size, int type, int mode) {
  uint8_t* b = reinterpret_cast<uint8_t*>(buf);
  switch (type) {
    case kFieldDate:
    case kFieldLong: storage::stored_to_long(b); break;
    case kFieldShort: storage::stored_to_short(b); break;
    case kFieldCurrency:
    case kFieldNumber: storage::stored_to_double(b); break;
    default: return 0;
  }
  if (mode != 1 || value_is_blank_by_type(buf, type)) return 0;
  std::string t = field_value_text(type, buf);
  if (t.size() + 1 > size) return -1;
  std::memcpy(buf, t.c_str(), t.size() + 1);
  return 0;
}

int value_is_blank_by_type(const char* buf, int type) {
  switch (type) {
    case kFieldAlpha:
    case kFieldMemo: return buf[0] == '\0';
    case kFieldDate:
    case kFieldLong: return get<int32_t>(buf) == kBlankDate;
    case kFieldShort: return get<int16_t>(buf) == kBlankShort;
    case kFieldCurrency:
    case kFieldNumber: return number_bytes_blank(reinterpret_cast<const uint8_t*>(buf));
    default: vm_message(458); return 0;
  }
}

void short_field_to_number(uint8_t* buf) {
  storage::stored_to_short(buf);
  int16_t v;
  std::memcpy(&v, buf, 2);
  double x = v;
  std::memcpy(buf, &x, 8);
  storage::double_to_stored(buf);
}

int number_field_to_short(uint8_t* buf) {
  storage::stored_to_double(buf);
  if (number_bytes_blank(buf)) return -1;
  double x;
  std::memcpy(&x, buf, 8);
  // The range is checked on the truncated value, so 32767.9 is the short
  // 32767 while 32768.0 is refused.
  x = truncate_number(x);
  if (!(x <= 32767.0 && x >= -32768.0)) return -1;
  int16_t v = number_to_i16(x);
  std::memcpy(buf, &v, 2);
  storage::short_to_stored(buf);
  return 0;
}

int32_t day_number_of_year_day(int years_since_1900, int year_day) {
  int32_t y = years_since_1900 + 1899;
  return year_day + y / 4 - y / 100 + y / 400 + 365 * y + 1;
}

int32_t today_day_number() {
  const FormatSettings& fs = vm_state().format;
  time_t now = static_cast<time_t>(fs.clock ? fs.clock() : system_clock());
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return kBlankDate;
  return day_number_of_year_day(local.tm_year, local.tm_yday);
}

char* text_upper(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  return text;
}

void strip_leading_blanks(std::string* s) {
  size_t first = s->find_first_not_of(' ');
  s->erase(0, first == std::string::npos ? s->size() : first);
}

void strip_trailing_blanks(std::string* s) {
  size_t last = s->find_last_not_of(' ');
  s->resize(last == std::string::npos ? 0 : last + 1);
}

void center_text_in_width(std::string* s, char fill, int width) {
  size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (s->size() >= w) {
    s->resize(w);
    return;
  }
  size_t missing = w - s->size();
  size_t after = missing - missing / 2;
  s->insert(0, missing / 2, fill);
  s->append(after > 80 ? 80 : after, fill);
}

void insert_gap(std::string* s, size_t count) { s->insert(0, count, ' '); }

std::string remove_number_separators(const std::string& text) {
  bool intl = vm_state().format.number_format_setting == 1;
  std::string out;
  for (char c : text) {
    if (intl && c == '.') continue;
    if (!intl && c == ',') continue;
    out += (intl && c == ',') ? '.' : c;
  }
  return out;
}

int file_exists_on_disk(const std::string& path) {
  struct stat st {};
  std::string real = platform::resolve_path(path);
  return (stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? 1 : 0;
}

int is_all_zero(const void* buf, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  for (size_t i = 0; i < length; ++i)
    if (p[i] != 0) return 0;
  return 1;
}

}  // namespace vm
