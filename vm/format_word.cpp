// vm/format_word.cpp: the display format word, case conversion and
// alignment. The word's bit layout is written atop vm/format_word.h.
#include "vm/format_word.h"

#include "vm/vm_state.h"

namespace vm {

namespace {

// Code page 437 pairs: é/É, ä/Ä, å/Å.
struct CasePair {
  // Unsigned, because the accented codes lie above 127 and would not match a signed char.
  unsigned char lower, upper;
};
constexpr CasePair kAccentPairs[] = {{130, 144}, {132, 142}, {134, 143}};

bool ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

unsigned char to_upper_437(unsigned char c) {
  if (ascii_lower(c)) return static_cast<unsigned char>(c - 32);
  // Bytes outside a-z and the three pairs come back unchanged, so case conversion never alters a
  // text's length.
  for (const CasePair& p : kAccentPairs)
    if (c == p.lower) return p.upper;
  return c;
}
unsigned char to_lower_437(unsigned char c) {
  if (ascii_upper(c)) return static_cast<unsigned char>(c + 32);
  for (const CasePair& p : kAccentPairs)
    if (c == p.upper) return p.lower;
  return c;
}

// Masks before shifting, so an oversized value cannot spill into the neighbouring bits: width 300
// is stored as 44.
uint32_t field(int v, uint32_t mask, int shift) { return (static_cast<uint32_t>(v) & mask) << shift; }

int numeric_flags(int flags) {
  // The setting can only add the flag; one already given by the caller stays whatever the setting
  // is.
  return vm_state().format.number_format_setting == 1 ? (flags | kEditInternational) : flags;
}

}  // namespace

FormatWord format_word_pack(int kind, int width, int decimals, int alignment, int text_case, int flags,
                            int style, bool strip) {
  // For example, kind 2, width 20, alignment 2, case 3 and style 1 pack to 0x2014B100. The style
  // gets four bits here because date styles run to 13.
  return field(flags, 0xFF, 0) | field(style, 0xF, 8) | field(text_case, 3, 12) | field(alignment, 3, 14) |
         field(width, 0xFF, 16) | field(decimals, 0xF, 24) | field(kind, 7, 28) | (strip ? 0x80000000u : 0u);
}

FormatWord format_word_alpha(int width, int alignment, int text_case) {
  return format_word_pack(kKindAlpha, width, 0, alignment, text_case, 0, 0, false);
}
FormatWord format_word_date(int width, int alignment, int text_case, int date_style) {
  return format_word_pack(kKindDate, width, 0, alignment, text_case, 0, date_style, false);
}
FormatWord format_word_short(int width, int alignment, int text_case, int flags, int sign_style, bool strip) {
  // Sign styles are cut to three bits, the part format_sign_style reads, which leaves bit 11 clear
  // in numeric words.
  return format_word_pack(kKindShort, width, 0, alignment, text_case, numeric_flags(flags), sign_style & 7, strip);
}
FormatWord format_word_currency(int width, int decimals, int alignment, int text_case, int flags, int sign_style,
                                bool strip) {
  return format_word_pack(kKindCurrency, width, decimals, alignment, text_case, numeric_flags(flags),
                          sign_style & 7, strip);
}
FormatWord format_word_number(int width, int decimals, int alignment, int text_case, int flags, int sign_style,
                              bool strip) {
  return format_word_pack(kKindNumber, width, decimals, alignment, text_case, numeric_flags(flags), sign_style & 7,
                          strip);
}

void upper_case_text(std::string* s) {
  for (char& c : *s) c = static_cast<char>(to_upper_437(static_cast<unsigned char>(c)));
}
void lower_case_text(std::string* s) {
  for (char& c : *s) c = static_cast<char>(to_lower_437(static_cast<unsigned char>(c)));
}
// Turns "new-york 2nd" into "New-York 2Nd": the hyphen, the blank and the digit each start a new
// word.
void initial_caps_text(std::string* s) {
  bool word_start = true;
  for (char& c : *s) {
    unsigned char u = static_cast<unsigned char>(c);
    bool letter = ascii_lower(u) || ascii_upper(u);
    if (letter && word_start) c = static_cast<char>(to_upper_437(u));
    word_start = !letter;
  }
}
void apply_case(std::string* s, int text_case) {
  switch (text_case) {
    case kCaseUpper: upper_case_text(s); break;
    case kCaseLower: lower_case_text(s); break;
    case kCaseInitial: initial_caps_text(s); break;
    default: break;
  }
}

void pad_align(std::string* s, int alignment, int width, int def) {
  if (width <= 0) return;
  size_t w = static_cast<size_t>(width);
  if (s->size() >= w) {
    // The cut takes characters off the end for each alignment, right-aligned text included.
    s->resize(w);
    return;
  }
  size_t missing = w - s->size();
  // Alignment 0 takes def; if that is 0 too, the default branch pads on the right like left
  // alignment.
  switch (alignment == kAlignDefault ? def : alignment) {
    case kAlignRight: s->insert(0, missing, ' '); break;
    case kAlignCentre:
      // An odd blank goes after the text: 5 missing gives 2 before and 3 after.
      s->insert(0, missing / 2, ' ');
      s->append(missing - missing / 2, ' ');
      break;
    default: s->append(missing, ' '); break;
  }
}

// A negative count gives an empty text; converted straight to size_t it would become a huge
// length.
std::string fill_chars(int count, char c) { return std::string(count > 0 ? static_cast<size_t>(count) : 0, c); }

void format_text(std::string* s, FormatWord w) {
  int width = format_width(w);
  // Width 0 means no limit, so the text is neither cut nor padded and only its case changes.
  if (width != 0 && s->size() > static_cast<size_t>(width)) s->resize(static_cast<size_t>(width));
  apply_case(s, format_case(w));
  if (width != 0) pad_align(s, format_alignment(w), width, kAlignLeft);
}

NumberFormatState set_number_format_state(FormatWord w) {
  NumberFormatState n;
  // True only for an explicit right alignment; the default value 0 reads as false.
  n.right_aligned = format_alignment(w) == kAlignRight;
  n.width = format_width(w);
  n.decimals = format_decimals(w);
  n.kind = format_kind(w);
  // Both marks change together, so 1,234.50 is written 1.234,50 and the two never coincide.
  if (format_flags(w) & kEditInternational) n.thousands = '.', n.point = ',';
  return n;
}

}  // namespace vm
