// storage/password_rights.cpp: rights codes and texts, the rights test of an
// auxiliary password, and the field-rights mask. Codes and the auxiliary
// record: storage/password_rights.h, storage/password_aux.h.
#include "storage/password_rights.h"

#include <strings.h>

#include <cstring>

#include "storage/password_aux.h"
#include "storage/table_open.h"

namespace storage {

namespace {

// Translates rights between the form's words and their stored codes, and applies them. Parsing and
// formatting share the same word tables, so a word written from a known code parses back to it.
// rights_sufficient judges one auxiliary record against an operation's needs, while the mask
// functions blank the fields a user may not read in a record buffer.
struct RightsText { const char* text; uint8_t code; };

// The form's words, tried in this order.
constexpr RightsText kTableRights[] = {
  {"All", kRightsAll}, {"InsDel", kRightsInsDel}, {"Entry", kRightsEntry},
  {"Update", kRightsUpdate}, {"ReadOnly", kRightsReadOnly},
};
// Has no word for kFieldAll: it is written as a blank, and parse_field_right tests for that before
// looking here.
constexpr RightsText kFieldRights[] = {{"ReadOnly", kFieldReadOnly}, {"None", kFieldNone}};
constexpr char kFamilyLetters[] = "FRVS";  // bit i is letter i

// Matches a prefix, so padding or further letters after the word are accepted, but "Ins" is too
// short for "InsDel". The size test comes first because the view need not end in a nul.
bool starts_with_word(std::string_view text, const char* word) {
  size_t n = std::strlen(word);
  return text.size() >= n && ::strncasecmp(text.data(), word, n) == 0;
}

bool is_blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\0') return false;
  return true;
}

// *code is left untouched when no word matches.
template <size_t N>
bool word_code(const RightsText (&rows)[N], std::string_view text, uint8_t* code) {
  for (const RightsText& r : rows)
    if (starts_with_word(text, r.text)) {
      *code = r.code;
      return true;
    }
  return false;
}

template <size_t N>
const char* code_word(const RightsText (&rows)[N], uint8_t code) {
  for (const RightsText& r : rows)
    if (r.code == code) return r.text;
  return "";
}

}  // namespace

bool parse_table_rights(std::string_view text, uint8_t* code) { return word_code(kTableRights, text, code); }

const char* format_table_rights(uint8_t code) { return code_word(kTableRights, code); }

uint8_t parse_family_rights(std::string_view letters) {
  uint8_t bits = 0;
  for (size_t i = 0; i < letters.size() && i < 4; ++i) {
    // Clearing bit 0x20 turns 'r' (0x72) into 'R' (0x52). Repeated letters set the same bit again,
    // and order is lost: "rf" gives 3, which is written back as "FR".
    const char c = static_cast<char>(letters[i] & ~0x20);  // letter case does not matter
    for (int b = 0; b < 4; ++b)
      if (c == kFamilyLetters[b]) bits = static_cast<uint8_t>(bits | (1u << b));
  }
  return bits;
}

std::string format_family_rights(uint8_t bits) {
  std::string out;
  for (int b = 0; b < 4; ++b)
    if (bits & (1u << b)) out += kFamilyLetters[b];
  return out;
}

bool parse_field_right(std::string_view text, uint8_t* right) {
  if (is_blank(text)) {
    *right = kFieldAll;
    return true;
  }
  return word_code(kFieldRights, text, right);
}

const char* format_field_right(uint8_t right) { return code_word(kFieldRights, right); }

int rights_sufficient(const uint8_t* record, uint8_t minimum, int flags, int field_count) {
  // A plain compare works because higher codes include lower ones: an entry code of 7 meets a
  // minimum of 3 but not 15. A minimum of 0 skips the test.
  if (minimum != 0 && record[kAuxTableRights] < minimum) return 0;
  if (flags == 0) return 1;
  bool any_all = false, any_read_only = false, any_none = false;
  for (int i = 0; i < field_count; ++i) {
    const uint8_t r = record[kAuxFieldRights + i];
    if (r == kFieldReadOnly) {
      if (!(flags & (kNeedHiddenOk | kNeedReadOnlyOk))) return 0;
      any_read_only = true;
    } else if (r == kFieldNone) {
      if (!(flags & kNeedHiddenOk)) return 0;
      any_none = true;
    } else {
      any_all = true;
    }
  }
  // The strongest flag decides. With flags 2, fields of 3 and 3 fail for want of a read-only one;
  // with flags 6, fields of 3 and 1 pass.
  if (flags & kNeedOneFullField) return any_all ? 1 : 0;
  if (flags & kNeedReadOnlyOk) return any_read_only ? 1 : 0;
  return any_none ? 1 : 0;
}

bool build_field_rights_mask(int16_t t, std::vector<uint8_t>* mask) {
  const OpenTableEntry* e = open_table_entry(t);
  // Sized from the header's record size; a table that is not open gives an empty mask and false.
  mask->assign(e ? hdr_u16(e->header.data(), kHdrRecordSize) : 0, 0xFF);
  if (!e) return false;
  bool hidden = false;
  for (const FieldDescriptor& f : e->fields) {
    if (f.rights != kFieldNone) continue;
    hidden = true;
    // A hidden field at offset 15 of width 8 clears bytes 15 to 22; the second bound keeps the
    // write inside the mask.
    for (size_t i = f.offset; i < f.offset + size_t{f.width} && i < mask->size(); ++i) (*mask)[i] = 0;
  }
  return hidden;
}

// record must hold at least mask.size() bytes. Hidden fields become zeros, and an empty mask
// changes nothing.
void and_with_mask_buffer(const std::vector<uint8_t>& mask, uint8_t* record) {
  for (size_t i = 0; i < mask.size(); ++i) record[i] &= mask[i];
}

}  // namespace storage
