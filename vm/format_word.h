// vm/format_word.h: the 32-bit display format word, its builders and
// accessors, case conversion and alignment of display texts. The number and
// currency layouts that read the same word are in vm/number_text.h; dates in
// vm/format_date.h.
//
//   bits   field
//   0-7    edit flags (kEdit* below)
//   8-10   sign style of numbers: 0 "-" only, 1 "+"/"-", 2 parentheses,
//          3 DB/CR after, 4 two blanks/CR after
//   8-11   date style 1-13 (kind 2)
//   12-13  case: 0 as it is, 1 upper, 2 lower, 3 initial capitals
//   14-15  alignment: 0 the formatter's default, 1 right, 2 left, 3 centre
//   16-23  width, 0 none
//   24-27  decimals
//   28-30  kind (kKind* below)
//   31     strip trailing zeros of the decimals
#pragma once
#include <cstdint>
#include <string>

namespace vm {

using FormatWord = uint32_t;

constexpr uint8_t kEditBlankFill = 0x01;
constexpr uint8_t kEditStarFill = 0x02;
constexpr uint8_t kEditDollar = 0x04;
constexpr uint8_t kEditSeparators = 0x08;
constexpr uint8_t kEditScientific = 0x10;
constexpr uint8_t kEditInternational = 0x20;  // "," before the decimals, "." between thousands
constexpr uint8_t kEditZeroFill = 0x40;

// Kinds of the word; stored in forms and reports: never renumber.
constexpr int kKindAlpha = 1;
constexpr int kKindDate = 2;
constexpr int kKindShort = 3;
constexpr int kKindCurrency = 5;
constexpr int kKindNumber = 6;

constexpr int kAlignDefault = 0;
constexpr int kAlignRight = 1;
constexpr int kAlignLeft = 2;
constexpr int kAlignCentre = 3;

constexpr int kCaseAsIs = 0;
constexpr int kCaseUpper = 1;
constexpr int kCaseLower = 2;
constexpr int kCaseInitial = 3;

// The general packer the builders share; fields are masked to their bits.
FormatWord format_word_pack(int kind, int width, int decimals, int alignment, int text_case, int flags,
                            int style, bool strip);

FormatWord format_word_alpha(int width, int alignment, int text_case);
FormatWord format_word_date(int width, int alignment, int text_case, int date_style);
// The numeric builders add kEditInternational when the script's number
// format setting is 1.
FormatWord format_word_short(int width, int alignment, int text_case, int flags, int sign_style, bool strip);
FormatWord format_word_currency(int width, int decimals, int alignment, int text_case, int flags, int sign_style,
                                bool strip);
FormatWord format_word_number(int width, int decimals, int alignment, int text_case, int flags, int sign_style,
                              bool strip);

inline int format_kind(FormatWord w) { return static_cast<int>((w >> 28) & 7); }
inline int format_alignment(FormatWord w) { return static_cast<int>((w >> 14) & 3); }
inline int format_width(FormatWord w) { return static_cast<int>((w >> 16) & 0xFF); }
inline int format_case(FormatWord w) { return static_cast<int>((w >> 12) & 3); }
inline int format_flags(FormatWord w) { return static_cast<int>(w & 0xFF); }
inline int format_sign_style(FormatWord w) { return static_cast<int>((w >> 8) & 7); }
inline int format_date_style(FormatWord w) { return static_cast<int>((w >> 8) & 0xF); }
inline int format_decimals(FormatWord w) { return static_cast<int>((w >> 24) & 0xF); }
inline bool format_strip(FormatWord w) { return (w >> 31) != 0; }

// What the number and currency layouts read of a format word, read once:
// the right alignment, the width, the decimals, the kind and the
// punctuation, which the international flag (kEditInternational) turns
// round ('.' between thousands and ',' before the decimals).
struct NumberFormatState {
  bool right_aligned = false;  // the alignment bits are kAlignRight
  int width = 0;
  int decimals = 0;
  int kind = 0;
  char thousands = ',';
  char point = '.';
};
NumberFormatState set_number_format_state(FormatWord w);

// Case conversion in place. Code page 437 letters é ä å (130, 132, 134) pair
// with É Ä Å (144, 142, 143); bytes are read unsigned.
void upper_case_text(std::string* s);
void lower_case_text(std::string* s);
// The first ASCII letter after any character that is not an ASCII letter
// (and at the start) is raised; other letters stay as they are.
void initial_caps_text(std::string* s);
void apply_case(std::string* s, int text_case);

// Pads with blanks to the width by the alignment (def when it is 0) and cuts
// a longer text; width 0 changes nothing.
void pad_align(std::string* s, int alignment, int width, int def);
// count copies of c.
std::string fill_chars(int count, char c);

// Cut to the width, case applied, padded (default left).
void format_text(std::string* s, FormatWord w);

}  // namespace vm
