// views/std_pictures.cpp: the standard pictures (see views/std_pictures.h).
#include "views/std_pictures.h"

#include <cstring>
#include <string>

#include "system/cnf.h"
#include "system/messages.h"
#include "views/picture.h"
#include "views/views_state.h"
#include "vm/convert.h"
#include "vm/dates.h"

namespace views {

namespace {

// Slot 13's text, then slot 12's: plain, parenthesised and negative numbers
// with optional grouping and decimals, or a number with an exponent.
constexpr const char* kNumberCommaGroups =
    "[#[#][#][*{;,###},*#]][.*#],([#[#][#][*{;,###},*#]][.*#][)],-[#[#][#][*{;,###},*#]][.*#],"
    "[-]#*#[.*#]{E[+,-]}[#*#]";
constexpr const char* kNumberDotGroups =
    "[#[#][#][*{;.###},*#]][;,*#],([#[#][#][*{;.###},*#]][;,*#][)],-[#[#][#][*{;.###},*#]][;,*#],"
    "[-]#*#[.*#]{E[+,-]}[#*#]";

// A picture character that must be escaped to stand for itself.
bool is_picture_special(char c) {
  return std::strchr("#?&@!;*[]{},", c) != nullptr;
}

void append_literal_char(std::string* out, char c) {
  if (is_picture_special(c)) out->push_back(';');
  out->push_back(c);
}

// "{#[#]...}" (or "[...]" when optional) with `digits` digit places, then
// "{sep}" when a separator is given.
std::string numeric_part(int digits, bool optional, char sep) {
  std::string s(1, optional ? '[' : '{');
  s += '#';
  for (int i = 1; i < digits; ++i) s += "[#]";
  s += optional ? ']' : '}';
  if (sep) {
    s += '{';
    s += sep;
    s += '}';
  }
  return s;
}

std::string optional_year(char sep) {
  std::string s = "[{";
  s += sep;
  s += "[#[#][#][#]]}]";
  return s;
}

// The month's three letters as the picture and the date fill use them: the
// first as the resource file stores it, the next two in lower case.
std::string month_abbreviation(int month) {
  std::string name = sys::numbered_text(80 + month - 1);
  if (name.size() < 3) name = vm::date_month_name(month, false);
  std::string abbr = name.substr(0, 3);
  for (size_t i = 1; i < abbr.size(); ++i)
    if (abbr[i] >= 'A' && abbr[i] <= 'Z') abbr[i] = static_cast<char>(abbr[i] - 'A' + 'a');
  return abbr;
}

void set_todays_parts(StdPictures& sp) {
  int32_t year_minus_1900 = 0;
  int month = 1, day = 1;
  if (vm::date_to_ymd(vm::today_day_number(), &year_minus_1900, &month, &day) != 0) {
    year_minus_1900 = 100;
    month = day = 1;
  }
  sp.month_text = std::to_string(month);
  sp.day_text = std::to_string(day);
  // Two digits typed for the last century, as its dates were always written;
  // from 2000 on the whole year, which no reading can take for another.
  sp.year_text = year_minus_1900 < 100 ? std::to_string(year_minus_1900) : std::to_string(year_minus_1900 + 1900);
  sp.month_abbr = month_abbreviation(month);
}

}  // namespace

std::string std_date_picture_text() {
  std::string months;
  for (int m = 1; m <= 12; ++m) {
    const std::string abbr = month_abbreviation(m);
    if (m > 1) months += ',';
    months += '{';
    if (!abbr.empty()) append_literal_char(&months, abbr[0]);
    for (size_t i = 1; i < abbr.size(); ++i) {
      months += '{';
      append_literal_char(&months, abbr[i]);
      months += '}';
    }
    months += '}';
  }
  std::string text = numeric_part(2, false, '/') + numeric_part(2, false, 0) + optional_year('/');
  text += ',' + numeric_part(2, false, '-') + '{' + months + '}' + optional_year('-');
  text += ',' + numeric_part(2, false, '.') + numeric_part(2, false, '.') + numeric_part(4, false, 0);
  text += ',' + numeric_part(4, false, '.') + numeric_part(2, false, '.') + numeric_part(2, false, 0);
  return text;
}

bool build_std_pictures() {
  StdPictures& sp = views_state().std_pictures;
  sp = StdPictures{};
  set_todays_parts(sp);
  const std::string date = std_date_picture_text();
  // Slots 0 to 10 and 12, in this order; slot 10 starts as the "," grouping picture.
  const char* texts[kStdPictureCount] = {
      "!*24[@]", "D[;*],A#[#][#][;*],M#[#][#][;*],S[;*],$[;*],N[;*]", date.c_str(), "[-]#*#", "Yes,No",
      "#[#][#]", "All,InsDel,Entry,Update,ReadOnly", "{F,V,R,S}*3[F,V,R,S]", "ReadOnly,None", "#[#][#][D,A]",
      kNumberCommaGroups, nullptr, kNumberDotGroups, nullptr};
  uint8_t work[kStdPictureWorkArea];
  size_t offsets[kStdPictureCount] = {};
  size_t used = 0;
  for (int slot = 0; slot < kStdPictureCount; ++slot) {
    if (!texts[slot]) continue;
    size_t length = 0;
    if (picture_compile(texts[slot], work + used, sizeof work - used, &length) != 0) {
      sys::report_internal_error(kInternalStdPictureCompile);
      return false;
    }
    offsets[slot] = used;
    used += length;
  }
  sp.block.assign(work, work + used);
  for (int slot = 0; slot < kStdPictureCount; ++slot)
    if (texts[slot]) sp.slots[slot] = sp.block.data() + offsets[slot];
  sp.slots[kStdNumber] = sp.slots[kStdCurrency];
  sp.slots[kStdNumberCommaGroups] = sp.slots[kStdNumber];
  sp.built = true;
  return true;
}

void std_number_pictures_select(int flag) {
  StdPictures& sp = views_state().std_pictures;
  const uint8_t* p = sp.slots[flag == 1 ? kStdNumberDotGroups : kStdNumberCommaGroups];
  sp.slots[kStdCurrency] = p;
  sp.slots[kStdNumber] = p;
}

const uint8_t* std_picture_slot(int n) {
  if (n < 0 || n >= kStdPictureCount) return nullptr;
  return views_state().std_pictures.slots[n];
}

const uint8_t* std_picture_name() { return std_picture_slot(kStdName); }
const uint8_t* std_picture_field_type() { return std_picture_slot(kStdFieldType); }

const uint8_t* std_picture_for_type(int field_type) {
  switch (field_type) {
    case 2: return std_picture_slot(kStdDate);
    case 3: return std_picture_slot(kStdShort);
    case 5: return std_picture_slot(kStdCurrency);
    case 6: return std_picture_slot(kStdNumber);
    default:
      sys::report_internal_error(kInternalNoPictureForType);
      return std_picture_slot(kStdName);
  }
}

void picture_begin_std(int n) {
  if (n < 0 || n >= kStdPictureCount) {
    sys::report_internal_error(kInternalStdPictureSlot);
    return;
  }
  picture_begin_match(std_picture_slot(n), 1, false);
}

}  // namespace views
