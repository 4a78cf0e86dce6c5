// vm/format_date.h: dates and the ZIR FORMAT function as display text. The
// date styles are listed atop vm/format_date.cpp; the FORMAT item list
// items atop vm/format_statement.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "vm/format_word.h"
#include "vm/value_cell.h"

namespace vm {

// The resource text-pool numbers of the month names: base + month.
constexpr int kTextFullMonthBase = 79;
constexpr int kTextShortMonthBase = 103;

// 0 with the date in the word's style, padded (default right); the blank
// date gives width blanks. A negative day number or a style outside 1..13
// raises message 458, writes width blanks and answers 1.
int format_date(int32_t day_number, std::string* out, FormatWord w);
// The date in a style, width 20, left, initial capitals, trimmed.
int date_to_text_trimmed(int32_t day_number, std::string* out, int style);
// 1 when date_from_text reads a date (day number written) or a query
// pattern, else 0.
int date_text_is_valid(const char* text, int32_t* day_number);

// The parsed items of a FORMAT item list.
struct FormatItems {
  int width = 0;
  int decimals = 0;
  bool explicit_decimals = false;  // W gave ".decimals"
  int alignment = 0;
  int text_case = 0;
  int date_style = 0;   // 0: none given
  int flags = 0;
  int sign_style = 0;
  int logical_style = 0;
};
FormatItems format_items_parse(const std::string& spec);

// ZIR FORMAT: the value cell as text by the item-list cell (a text or
// long string; other types leave every item at 0). bufs are the cells'
// conversion buffers. 0, or 1 after a message.
int format_value_statement(const ValueCell& spec, const char* spec_buf, const ValueCell& value,
                           const char* value_buf, std::string* out);

}  // namespace vm
