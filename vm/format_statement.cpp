// vm/format_statement.cpp: ZIR FORMAT. Its argument is a list of items
// separated by ","; an empty item ends it; leading blanks are skipped and the
// first letter (either case) picks the item:
//
//   W  width[.decimals]   width 0-255, decimals 0-15 (and the explicit mark)
//   A  R L C              alignment right, left, centre (the last wins)
//   C  U L C              case upper, lower, initial capitals
//   D  number             date style; outside 1..13 gives 1
//   E  $ * B C I S Z      "$"; fills "*", blank, zero (the last fill wins);
//                         separators or scientific (the last of the two
//                         wins); international punctuation
//   S  + - C D P          sign style 1, 0, 4, 3, 2
//   L  Y O                logical Yes/No or On/Off
// Other first letters are ignored.
#include <cmath>
#include <cstdlib>

#include "vm/format_date.h"
#include "vm/number_text.h"
#include "vm/numbers.h"
#include "vm/value_text.h"
#include "vm/vm_state.h"
#include "vm/whole_text.h"

namespace vm {

namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

int clamp(long v, int low, int high) { return v < low ? low : (v > high ? high : static_cast<int>(v)); }

// A signed whole number at p; *end is past it.
long read_long(const char* p, const char** end) {
  char* e = nullptr;
  long v = std::strtol(p, &e, 10);
  *end = e;
  return v;
}

void parse_width(const char* p, FormatItems* s) {
  const char* e;
  s->width = clamp(read_long(p, &e), 0, 255);
  if (*e == '.') {
    s->decimals = clamp(read_long(e + 1, &e), 0, 15);
    s->explicit_decimals = true;
  }
}

void parse_edit(const std::string& rest, FormatItems* s) {
  constexpr int kFills = kEditStarFill | kEditBlankFill | kEditZeroFill;
  for (char c : rest) {
    switch (upper_ascii(c)) {
      case '$': s->flags |= kEditDollar; break;
      case '*': s->flags = (s->flags & ~kFills) | kEditStarFill; break;
      case 'B': s->flags = (s->flags & ~kFills) | kEditBlankFill; break;
      case 'Z': s->flags = (s->flags & ~kFills) | kEditZeroFill; break;
      case 'C': s->flags = (s->flags & ~kEditScientific) | kEditSeparators; break;
      case 'S': s->flags = (s->flags & ~kEditSeparators) | kEditScientific; break;
      case 'I': s->flags |= kEditInternational; break;
      default: break;
    }
  }
}

// The last listed letter of rest found in letters picks values[index].
void parse_choice(const std::string& rest, const char* letters, const int* values, int* out) {
  for (char c : rest)
    for (int i = 0; letters[i]; ++i)
      if (upper_ascii(c) == letters[i]) *out = values[i];
}

void parse_item(const std::string& item, FormatItems* s) {
  static constexpr int kAlign[] = {kAlignRight, kAlignLeft, kAlignCentre};
  static constexpr int kCase[] = {kCaseUpper, kCaseLower, kCaseInitial};
  static constexpr int kSign[] = {1, 0, 4, 3, 2};
  static constexpr int kLogical[] = {1, 2};
  std::string rest = item.substr(1);
  switch (upper_ascii(item[0])) {
    case 'W': parse_width(rest.c_str(), s); break;
    case 'A': parse_choice(rest, "RLC", kAlign, &s->alignment); break;
    case 'C': parse_choice(rest, "ULC", kCase, &s->text_case); break;
    case 'D': {
      double v = number_from_text(rest);
      s->date_style = (v >= 1 && v < 14) ? static_cast<int>(v) : 1;
      break;
    }
    case 'E': parse_edit(rest, s); break;
    case 'S': parse_choice(rest, "+-CDP", kSign, &s->sign_style); break;
    case 'L': parse_choice(rest, "YO", kLogical, &s->logical_style); break;
    default: break;
  }
}

int format_with_items(const FormatItems& s, const ValueCell& value, const char* value_buf, std::string* out) {
  const FormatSettings& fs = vm_state().format;
  std::string text;
  bool blank = cell_is_blank(value);
  if (!blank && cell_is_text_class(value)) {
    if (cell_whole_text(value, value_buf, &text) != 0) return 1;
    blank = text.empty();
  }
  if (blank) {
    *out = std::string(static_cast<size_t>(s.width), ' ');
    return 0;
  }
  int override_ = s.explicit_decimals ? kDecimalsExplicit : 0;
  switch (value.type) {
    case kTypeText:
    case kTypeLongString:
      format_text(&text, format_word_alpha(s.width, s.alignment, s.text_case));
      *out = text;
      return 0;
    case kTypeDate: {
      int style = s.date_style ? s.date_style : fs.date_format_setting;
      return format_date(cell_get<int32_t>(value), out,
                         format_word_date(s.width, s.alignment, s.text_case, style));
    }
    case kTypeShort:
    case kTypeNumber:
      format_number(value.type == kTypeShort ? cell_get<int16_t>(value) : cell_get<double>(value), out,
                    format_word_number(s.width, s.decimals, s.alignment, s.text_case, s.flags, s.sign_style, false),
                    override_);
      return 0;
    case kTypeCurrency:
      format_number(cell_get<double>(value), out,
                    format_word_currency(s.width, s.decimals, s.alignment, s.text_case, s.flags, s.sign_style,
                                         false),
                    override_);
      return 0;
    case kTypeLogical:
      text = logical_to_text(s.logical_style, cell_get<int16_t>(value) != 0);
      format_text(&text, format_word_alpha(s.width, s.alignment, s.text_case));
      *out = text;
      return 0;
    default: out->clear(); return 0;
  }
}

}  // namespace

FormatItems format_items_parse(const std::string& spec) {
  FormatItems s;
  size_t at = 0;
  while (at <= spec.size()) {
    size_t comma = spec.find(',', at);
    std::string item = spec.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.empty()) break;
    size_t lead = item.find_first_not_of(' ');
    if (lead != std::string::npos) parse_item(item.substr(lead), &s);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return s;
}

int format_value_statement(const ValueCell& spec, const char* spec_buf, const ValueCell& value,
                           const char* value_buf, std::string* out) {
  FormatItems s;
  if (cell_is_text_class(spec)) {
    std::string text;
    if (cell_whole_text(spec, spec_buf, &text) != 0) return 1;
    s = format_items_parse(text);
  }
  FormatSettings& fs = vm_state().format;
  bool was = fs.format_statement_active;
  fs.format_statement_active = true;
  int r = format_with_items(s, value, value_buf, out);
  fs.format_statement_active = was;
  return r;
}

}  // namespace vm
