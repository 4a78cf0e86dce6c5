// system/cnf_tables.cpp: the resource tables loaded after the screen driver
// (entries 2, 3, 4, 26-31, the fixed temporary-table names, and where 23 and
// 24 lie). Container layout: system/cnf_format.h; each entry's layout is
// atop its loader below.
#include <cstring>

#include "system/cnf_internal.h"
#include "system/menu_resource.h"

namespace sys {

using platform::Code;
using platform::Status;
using platform::fail;

namespace {

// Offset of the parameter word holding the capacity of the fixed
// temporary-table name list.
constexpr unsigned kTempNameCountWord = 164;
constexpr unsigned kAsciiSortWord = 192;
constexpr size_t kTempNameLength = 8;

// Entry 2, the built-in function table:
//   size      meaning
//   1         N, the record count
//   4*N       records: u16 name offset in the pool, one byte, function index
//   2         P, the pool length, then P bytes of names sorted by name
//   3         three single bytes
//   1         B, then B bytes
//   1, 1      lowest and highest first character
//   hi-lo+1   per first character, the first record starting with it (255 none)
// The counted parts add up to the entry size less kCnfFunctionFixedBytes.
Status load_functions(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryFunctions, &e); !s.ok()) return s;
  CnfCursor c = cnf_cursor(e);
  size_t n = cnf_take_u8(&c);
  size_t records = cnf_take_bytes(&c, 4 * n);
  size_t pool = cnf_take_u16(&c);
  cnf_take_bytes(&c, pool);
  cnf_take_bytes(&c, 3);
  cnf_take_bytes(&c, cnf_take_u8(&c));
  int lo = cnf_take_u8(&c);
  int hi = cnf_take_u8(&c);
  if (c.ok && hi < lo) return fail(Code::Corrupt, "function first-letter range reversed");
  size_t letters = cnf_take_bytes(&c, size_t(hi - lo + 1));
  if (!c.ok || cnf_left(c) != 0) return fail(Code::Corrupt, "function table parts do not add up");
  for (size_t i = 0; i < n; ++i)
    if (cnf_get_u16(e.data() + records + 4 * i) >= pool) return fail(Code::Corrupt, "function name past its pool");
  for (int i = 0; i <= hi - lo; ++i)
    if (e[letters + i] != 255 && e[letters + i] >= n)
      return fail(Code::Corrupt, "function letter index past its records");
  t.function_table = std::move(e);
  return {};
}

// Entry 3, the keyword table:
//   size      meaning
//   2         K, then K keyword records of 6 bytes
//   2         P, then P bytes of keyword names
//   2, 2      lowest and highest first character
//   2*(hi-lo+1) per first character, a u16 first-letter index
//   1         M, then M u16 offsets of the reserved words
//   2         R, then R bytes of reserved-word names
//   2         D, then D bytes of argument descriptors
// The counted parts add up to the entry size less kCnfKeywordFixedBytes.
Status load_keywords(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryKeywords, &e); !s.ok()) return s;
  CnfCursor c = cnf_cursor(e);
  cnf_take_bytes(&c, kCnfKeywordRecordSize * cnf_take_u16(&c));
  cnf_take_bytes(&c, cnf_take_u16(&c));
  int lo = cnf_take_u16(&c);
  int hi = cnf_take_u16(&c);
  if (c.ok && hi < lo) return fail(Code::Corrupt, "keyword first-letter range reversed");
  cnf_take_bytes(&c, 2 * size_t(hi - lo + 1));
  size_t reserved = cnf_take_u8(&c);
  size_t offsets = cnf_take_bytes(&c, 2 * reserved);
  size_t names = cnf_take_u16(&c);
  cnf_take_bytes(&c, names);
  cnf_take_bytes(&c, cnf_take_u16(&c));
  if (!c.ok || cnf_left(c) != 0) return fail(Code::Corrupt, "keyword table parts do not add up");
  for (size_t i = 0; i < reserved; ++i)
    if (cnf_get_u16(e.data() + offsets + 2 * i) >= names) return fail(Code::Corrupt, "reserved word past its pool");
  t.keyword_table = std::move(e);
  return {};
}

// Entry 4: four sets of kCnfCollationSetSize bytes, one per sort order.
Status load_collation(CnfTables& t, int sort_code) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryCollation, &e); !s.ok()) return s;
  if (e.size() != kCnfCollationSetSize * kCnfCollationSets) return fail(Code::Corrupt, "collation sets of the wrong size");
  t.collation_set_index = cnf_collation_set_index(param_word(kAsciiSortWord) != 0, sort_code);
  auto first = e.begin() + long(kCnfCollationSetSize * size_t(t.collation_set_index));
  t.collation_set.assign(first, first + long(kCnfCollationSetSize));
  return {};
}

// A banked entry whose buffer is made once at the largest size the header
// gives for any bank: an entry larger than that is refused.
Status read_banked_entry(int n, size_t largest_offset, const char* too_large, std::vector<uint8_t>* e) {
  if (Status s = cnf_read_entry(n, e); !s.ok()) return s;
  if (e->size() > cnf_get_u16(cnf_state().header.data() + largest_offset)) return fail(Code::Corrupt, too_large);
  return {};
}

// The NUL-ended text at offset of a pool (it runs to the pool's end at most).
std::string pool_text(const uint8_t* pool, size_t pool_size, size_t offset) {
  size_t end = offset;
  while (end < pool_size && pool[end] != 0) ++end;
  return std::string(reinterpret_cast<const char*>(pool + offset), end - offset);
}

// Entry 26, the choice texts:
//   size      meaning
//   2         N
//   2*N       offsets of the texts in the pool
//   2         L, then the L-byte pool of NUL-ended texts
Status load_choices(CnfTables& t) {
  std::vector<uint8_t> e;
  Status s = read_banked_entry(kCnfEntryChoices, kCnfLargest26Offset, "choice texts larger than their buffer", &e);
  if (!s.ok()) return s;
  CnfCursor c = cnf_cursor(e);
  size_t n = cnf_take_u16(&c);
  size_t offsets = cnf_take_bytes(&c, 2 * n);
  size_t length = cnf_take_u16(&c);
  size_t pool = cnf_take_bytes(&c, length);
  if (!c.ok) return fail(Code::Corrupt, "choice texts do not add up");
  t.choice_texts.clear();
  for (size_t i = 0; i < n; ++i) {
    size_t at = cnf_get_u16(e.data() + offsets + 2 * i);
    if (at >= length) return fail(Code::Corrupt, "choice text past its pool");
    t.choice_texts.push_back(pool_text(e.data() + pool, length, at));
  }
  return {};
}

// Entry 27, the menu resources:
//   size      meaning
//   2         M, at most the number of buffers listed at header offset 46
//   2*M       the menus' sizes
//   ...       the menus, each a menu resource (system/menu_resource.h)
//             whose first word, its number, is below 100
Status load_menus(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryMenus, &e); !s.ok()) return s;
  std::vector<size_t> buffers;
  for (int i = 0; i < kCnfMenuSizeSlots; ++i) {
    size_t size = cnf_get_u16(t.header.data() + kCnfMenuSizesOffset + 2 * i);
    if (size == 0) break;
    buffers.push_back(size);
  }
  for (auto& m : t.menu_resources) m.clear();
  CnfCursor c = cnf_cursor(e);
  size_t count = cnf_take_u16(&c);
  if (!c.ok) return fail(Code::Corrupt, "menus past the end of their entry");
  if (count > buffers.size()) return fail(Code::Corrupt, "more menus than listed buffers");
  size_t sizes = cnf_take_bytes(&c, 2 * count);
  for (size_t i = 0; i < count && c.ok; ++i) {
    size_t size = cnf_get_u16(e.data() + sizes + 2 * i);
    if (size > buffers[i]) return fail(Code::Corrupt, "menu larger than its buffer");
    if (size < 2) return fail(Code::Corrupt, "menu shorter than its number");
    size_t at = cnf_take_bytes(&c, size);
    if (!c.ok) break;
    const uint8_t* menu = e.data() + at;
    int number = cnf_get_u16(menu);
    if (number >= kCnfMenuSlots) return fail(Code::Corrupt, "menu number out of range");
    // The menu engine reads items straight from these bytes: every offset
    // in them is checked once, here.
    MenuTree tree;
    if (Status s = menu_resource_decode(menu, size, &tree); !s.ok()) return s;
    t.menu_resources[number].assign(menu, menu + size);
  }
  if (!c.ok) return fail(Code::Corrupt, "menus past the end of their entry");
  t.menu_bar_number = 1;
  return {};
}

// Entry 28, a list of at most 20 texts (loaded only):
//   size      meaning
//   2         X, the offset of the index in the entry
//   2         C, the text count
//   2*C at X  the offsets of the NUL-ended texts in the entry
Status load_text_list(CnfTables& t) {
  std::vector<uint8_t> e;
  Status s = read_banked_entry(kCnfEntryTextList, kCnfLargest28Offset, "text list larger than its buffer", &e);
  if (!s.ok()) return s;
  CnfCursor c = cnf_cursor(e);
  size_t index = cnf_take_u16(&c);
  size_t count = cnf_take_u16(&c);
  if (!c.ok) return fail(Code::Corrupt, "text list index past its entry");
  if (count > size_t(kCnfMaxListTexts)) return fail(Code::Corrupt, "too many texts in the text list");
  if (index + 2 * count > e.size()) return fail(Code::Corrupt, "text list index past its entry");
  t.texts28.clear();
  for (size_t i = 0; i < count; ++i) {
    size_t at = cnf_get_u16(e.data() + index + 2 * i);
    if (at >= e.size()) return fail(Code::Corrupt, "text list text past its entry");
    t.texts28.push_back(pool_text(e.data(), e.size(), at));
  }
  return {};
}

// Entry 29, the messages:
//   size      meaning
//   2         N, more than kCnfMessageFallback
//   2*N       script error codes (i16)
//   N         message classes
//   3*N       text index records, then the scrambled pool (no second count)
Status load_messages(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryMessages, &e); !s.ok()) return s;
  CnfCursor c = cnf_cursor(e);
  size_t n = cnf_take_u16(&c);
  size_t codes = cnf_take_bytes(&c, 2 * n);
  size_t classes = cnf_take_bytes(&c, n);
  if (!c.ok) return fail(Code::Corrupt, "message table truncated");
  if (n <= size_t(kCnfMessageFallback)) return fail(Code::Corrupt, "message table without message 295");
  if (CnfTextFault f = cnf_decode_text_table(&c, n, &t.messages.texts); f != CnfTextFault::None)
    return cnf_text_fault(kCnfEntryMessages, f);
  t.message_error_codes.resize(n);
  for (size_t i = 0; i < n; ++i) t.message_error_codes[i] = int16_t(cnf_get_u16(e.data() + codes + 2 * i));
  t.message_classes.assign(e.begin() + long(classes), e.begin() + long(classes + n));
  return {};
}

// Entries 30 (banked) and 31: a text table with its own count.
Status load_text_pool(CnfTables& t) {
  std::vector<uint8_t> e;
  Status s = read_banked_entry(kCnfEntryTextPool, kCnfLargest30Offset, "text pool larger than its buffer", &e);
  if (!s.ok()) return s;
  return cnf_decode_counted_texts(kCnfEntryTextPool, e, &t.text_pool.texts);
}

Status load_numbered_texts(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryNumberedTexts, &e); !s.ok()) return s;
  return cnf_decode_counted_texts(kCnfEntryNumberedTexts, e, &t.numbered_texts.texts);
}

// Every start-up message beginning with "*" names a fixed temporary table
// by its next eight characters, in message order, up to the list's size.
Status collect_star_messages(CnfTables& t) {
  t.temp_table_names.clear();
  size_t capacity = param_word(kTempNameCountWord);
  for (int n = 0; n < t.startup_message_count && t.temp_table_names.size() < capacity; ++n) {
    std::string text;
    if (Status s = cnf_startup_text_raw(n, &text); !s.ok()) return s;
    if (text.empty() || text[0] != '*') continue;
    std::string name = text.substr(1, kTempNameLength);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    t.temp_table_names.push_back(name);
  }
  return {};
}

// Entries 23 and 24 are read on demand later, so their sizes are checked now,
// while a wrong one can still refuse the file.
Status keep_graph_offsets(CnfTables& t) {
  if (Status s = cnf_locate_entry(kCnfEntryGraph1, &t.entry23_offset, &t.entry23_size); !s.ok()) return s;
  if (t.entry23_size != kCnfGraph1Size) return fail(Code::Corrupt, "entry 23 of the wrong size");
  if (Status s = cnf_locate_entry(kCnfEntryGraph2, &t.entry24_offset, &t.entry24_size); !s.ok()) return s;
  if (t.entry24_size != kCnfGraph2Size) return fail(Code::Corrupt, "entry 24 of the wrong size");
  return {};
}

}  // namespace

int cnf_collation_set_index(bool ascii, int sort_code) {
  if (ascii) return 0;
  if (sort_code < 3) return 1;
  if (sort_code == 3) return 2;
  if (sort_code == 4) return 3;
  return 0;
}

Status cnf_text_fault(int entry, CnfTextFault fault) {
  bool truncated = fault == CnfTextFault::IndexTruncated;
  switch (entry) {
    case kCnfEntryStartupMessages:
      return fail(Code::Corrupt, truncated ? "start-up message index truncated" : "start-up message past its pool");
    case kCnfEntryMessages:
      return fail(Code::Corrupt, truncated ? "message index truncated" : "message text past its pool");
    case kCnfEntryTextPool:
      return fail(Code::Corrupt, truncated ? "text pool index truncated" : "text pool text past its pool");
    default:
      return fail(Code::Corrupt, truncated ? "numbered text index truncated" : "numbered text past its pool");
  }
}

Status cnf_load_tables(int sort_code) {
  CnfTables& t = cnf_state();
  if (t.header.empty()) return fail(Code::Invalid, "resource file not open");
  std::vector<uint8_t> header;
  if (Status s = cnf_read_at(0, kCnfHeaderSize, &header); !s.ok()) return s;
  if (Status s = cnf_check_header(header.data(), t.file_size); !s.ok()) return s;
  t.header = std::move(header);
  if (Status s = load_functions(t); !s.ok()) return s;
  if (Status s = load_keywords(t); !s.ok()) return s;
  if (Status s = load_collation(t, sort_code); !s.ok()) return s;
  if (Status s = load_choices(t); !s.ok()) return s;
  if (Status s = load_menus(t); !s.ok()) return s;
  if (Status s = load_text_list(t); !s.ok()) return s;
  if (Status s = load_messages(t); !s.ok()) return s;
  if (Status s = load_text_pool(t); !s.ok()) return s;
  if (Status s = load_numbered_texts(t); !s.ok()) return s;
  if (Status s = collect_star_messages(t); !s.ok()) return s;
  return keep_graph_offsets(t);
}

}  // namespace sys
