// resources/cnf_assemble.cpp: turning the read source into the bytes of the
// resource file. Layout: system/cnf_format.h (container) and the tables atop
// the loaders in system/cnf_reader.cpp and system/cnf_tables.cpp (entries).
#include <algorithm>
#include <cstring>

#include "resources/cnf_source.h"
#include "system/cnf_format.h"
#include "system/menu_resource.h"
#include "system/video_directory.h"

namespace resources {

namespace {

using Bytes = std::vector<uint8_t>;

// Our file has the 25 common slots and one bank of the seven banked entries.
constexpr uint16_t kCommonSlots = 25;
// put_header writes these counts into the file header.
constexpr uint16_t kBankSlots = 7;
constexpr uint16_t kBanks = 1;
// Fixed size of the configuration entry; bytes that no source row sets stay zero.
constexpr size_t kConfigSize = 1326;

// Texts by number, with "" where a number has no row.
std::vector<std::string> dense(const std::map<int, std::string>& texts, size_t at_least = 0) {
  // The highest number decides the size: rows 1 and 4 give five texts, with 0, 2 and 3 empty.
  // Numbers must not be negative, since they are used as indexes.
  size_t count = texts.empty() ? 0 : size_t(texts.rbegin()->first) + 1;
  std::vector<std::string> out(std::max(count, at_least));
  for (const auto& [n, t] : texts) out[size_t(n)] = t;
  return out;
}

// Writes all the values first, then the count, then limits and name for each parameter. Both loops
// take the rows in the same order, so the position alone ties a value to its limits.
Bytes parameters_entry(const CnfSource& src) {
  Bytes e;
  sys::cnf_put_u16(&e, uint16_t(sys::kCnfParameterBytes));
  for (const ParamRow& p : src.params) sys::cnf_put_u32(&e, p.value);
  sys::cnf_put_u16(&e, uint16_t(src.params.size()));
  for (const ParamRow& p : src.params) {
    sys::cnf_put_u32(&e, p.minimum);
    sys::cnf_put_u32(&e, p.maximum);
    char name[sys::kCnfItemNameSize] = {};
    // The name field has a fixed size and is filled up with zeros. A longer name is cut, and one
    // that fills the field has no NUL behind it.
    std::memcpy(name, p.name.data(), std::min(p.name.size(), sizeof name));
    e.insert(e.end(), name, name + sizeof name);
  }
  return e;
}

// The built-in function names, sorted, behind a first-letter index (layout
// atop compiler/builtin_names.cpp).
bool functions_entry(const CnfSource& src, Bytes* e) {
  Bytes pool;
  sys::cnf_put_u8(e, uint8_t(src.builtins.size()));
  for (const BuiltinRow& b : src.builtins) {
    // The offset is narrowed before the pool size is checked. The check after the loop covers it,
    // because the pool only grows and no offset can exceed its final size.
    sys::cnf_put_u16(e, uint16_t(pool.size()));
    sys::cnf_put_u8(e, 0);
    sys::cnf_put_u8(e, uint8_t(b.number));
    pool.insert(pool.end(), b.name.begin(), b.name.end());
    pool.push_back(0);
  }
  if (pool.size() > 0xFFFF) return false;
  sys::cnf_put_u16(e, uint16_t(pool.size()));
  e->insert(e->end(), pool.begin(), pool.end());
  e->insert(e->end(), {0, 0, 0});  // the three single bytes
  sys::cnf_put_u8(e, 0);           // counted bytes
  if (src.builtins.empty()) {
    // With no names the index still covers one letter, whose 255 says that nothing starts with it.
    e->insert(e->end(), {'A', 'A', 255});
    return true;
  }
  const uint8_t lo = uint8_t(src.builtins.front().name[0]), hi = uint8_t(src.builtins.back().name[0]);
  // The size comes from the first and last names, so the rows must already be sorted; otherwise a
  // letter could fall outside lo to hi.
  Bytes index(size_t(hi - lo) + 1, 255);
  // Running backwards leaves the first record of each letter in place. For ABS, ASC and COS, A is
  // set to 1 and then to 0, B stays 255 and C is 2.
  for (size_t i = src.builtins.size(); i-- > 0;) index[uint8_t(src.builtins[i].name[0]) - lo] = uint8_t(i);
  e->insert(e->end(), {lo, hi});
  e->insert(e->end(), index.begin(), index.end());
  return true;
}

// Entry 3, the keyword table (layout atop compiler/keywords.cpp): the
// records sorted by name with their name pool and first-letter index, the
// reserved words by number, and the argument pool that records of word
// lists and descriptors point into.
bool keywords_entry(const CnfSource& src, Bytes* e) {
  // The pools are collected first so that their sizes can be checked before anything is written.
  // The second loop recomputes the offsets and must advance exactly as this one appends.
  Bytes names, args;
  for (const KeywordRow& k : src.keywords) {
    names.insert(names.end(), k.name.begin(), k.name.end());
    names.push_back(0);
    if (k.has_arguments) args.insert(args.end(), k.arguments.begin(), k.arguments.end());
  }
  if (names.size() > 0xFFFF || args.size() > 0xFFFF) return false;
  sys::cnf_put_u16(e, uint16_t(src.keywords.size()));
  size_t name_at = 0, arg_at = 0;
  for (const KeywordRow& k : src.keywords) {
    sys::cnf_put_u16(e, uint16_t(name_at));
    sys::cnf_put_u8(e, uint8_t(k.opcode));
    sys::cnf_put_u8(e, uint8_t(k.klass));
    // One field serves two purposes: an offset into the argument pool for rows with arguments, and
    // the low 16 bits of the row's value for the others.
    sys::cnf_put_u16(e, uint16_t(k.has_arguments ? arg_at : size_t(k.value & 0xFFFF)));
    // The extra 1 is the NUL behind each name: ADD at 0 puts the next name at 4.
    name_at += k.name.size() + 1;
    if (k.has_arguments) arg_at += k.arguments.size();
  }
  sys::cnf_put_u16(e, uint16_t(names.size()));
  e->insert(e->end(), names.begin(), names.end());
  const uint8_t lo = src.keywords.empty() ? 'A' : uint8_t(src.keywords.front().name[0]);
  const uint8_t hi = src.keywords.empty() ? 'A' : uint8_t(src.keywords.back().name[0]);
  std::vector<uint16_t> index(size_t(hi - lo) + 1, 0xFFFF);
  // Backwards for the same reason as in functions_entry: the lowest record number of a letter is
  // written last. 0xFFFF marks a letter without keywords.
  for (size_t i = src.keywords.size(); i-- > 0;) index[uint8_t(src.keywords[i].name[0]) - lo] = uint16_t(i);
  sys::cnf_put_u16(e, lo);
  sys::cnf_put_u16(e, hi);
  for (uint16_t f : index) sys::cnf_put_u16(e, f);
  // The table is indexed by word number, so it runs to the highest number and the gaps need a slot
  // too.
  const int words = src.reserved.empty() ? 0 : src.reserved.rbegin()->first + 1;
  Bytes pool{0};  // offset 0: the empty word of numbers without a row
  sys::cnf_put_u8(e, uint8_t(words));
  for (int n = 0; n < words; ++n) {
    const auto it = src.reserved.find(n);
    if (it == src.reserved.end()) {
      sys::cnf_put_u16(e, 0);
      continue;
    }
    sys::cnf_put_u16(e, uint16_t(pool.size()));
    pool.insert(pool.end(), it->second.begin(), it->second.end());
    pool.push_back(0);
  }
  // Checked after the offsets were written, which is enough because the pool only grows. The entry
  // is then incomplete, and cnf_assemble gives up on false.
  if (pool.size() > 0xFFFF) return false;
  sys::cnf_put_u16(e, uint16_t(pool.size()));
  e->insert(e->end(), pool.begin(), pool.end());
  sys::cnf_put_u16(e, uint16_t(args.size()));
  e->insert(e->end(), args.begin(), args.end());
  return true;
}

// A screen-driver directory whose drivers are data only. This system writes
// to the screen itself and never runs code from the file, but the directory
// keeps its shape: every driver record names one shared information block
// (mode parameters, 80 columns, 25 rows), and each adapter's block size holds it.
Bytes drivers_entry() {
  constexpr unsigned kInfoBlock = 28;
  Bytes e(sys::kCnfDriverCodeOffset + kInfoBlock, 0);
  // The five block sizes are u16 values at offsets 4, 6, 8, 10 and 12.
  for (int i = 0; i < 5; ++i) sys::cnf_set_u16(&e, 4 + 2 * size_t(i), kInfoBlock);
  for (int n = 0; n < sys::kDriverRecordCount; ++n) {
    // Records are 6 bytes apart. All keep code offset 0 and so share the one block behind the code
    // base.
    size_t rec = sys::kDriverRecordBase + 6 * size_t(n);
    sys::cnf_set_u16(&e, rec + 4, kInfoBlock);  // offset 0 from the code base, then the length
  }
  uint8_t* info = e.data() + sys::kCnfDriverCodeOffset;
  info[0] = 3;
  info[2] = 80;
  info[4] = 25;
  return e;
}

Bytes config_entry(const CnfSource& src) {
  Bytes e(kConfigSize, 0);
  // Rows are copied in order, so a later row wins where two overlap. Offset plus length of each
  // row must stay within kConfigSize.
  for (const ConfigField& f : src.config) std::memcpy(e.data() + f.offset, f.bytes.data(), f.bytes.size());
  return e;
}

// A pool of NUL-ended texts behind u16 offsets (entry 26).
bool choices_entry(const CnfSource& src, Bytes* e) {
  std::vector<std::string> texts = dense(src.choices);
  Bytes pool{0};  // offset 0: the empty text of numbers without a row
  Bytes offsets;
  for (const std::string& t : texts) {
    size_t at = 0;
    if (!t.empty()) {
      at = pool.size();
      pool.insert(pool.end(), t.begin(), t.end());
      pool.push_back(0);
    }
    if (at > 0xFFFF) return false;
    sys::cnf_put_u16(&offsets, uint16_t(at));
  }
  // The check in the loop covers where each text starts; this one covers the end of the last text,
  // since the pool size is also a u16.
  if (pool.size() > 0xFFFF) return false;
  sys::cnf_put_u16(e, uint16_t(texts.size()));
  e->insert(e->end(), offsets.begin(), offsets.end());
  sys::cnf_put_u16(e, uint16_t(pool.size()));
  e->insert(e->end(), pool.begin(), pool.end());
  return true;
}

// The sizes stand together in front of the menus, so a menu is found by adding up the sizes before
// it. They are also handed back in sizes, because put_header repeats them in the file header.
bool menus_entry(const CnfSource& src, Bytes* e, std::vector<uint16_t>* sizes) {
  Bytes body;
  sys::cnf_put_u16(e, uint16_t(src.menus.size()));
  for (const sys::MenuTree& m : src.menus) {
    Bytes b = sys::menu_resource_encode(m);
    if (b.size() > 0xFFFF) return false;
    sizes->push_back(uint16_t(b.size()));
    sys::cnf_put_u16(e, uint16_t(b.size()));
    body.insert(body.end(), b.begin(), b.end());
  }
  e->insert(e->end(), body.begin(), body.end());
  return true;
}

Bytes text_list_entry() {
  Bytes e;
  sys::cnf_put_u16(&e, 4);  // the index follows at once
  sys::cnf_put_u16(&e, 0);
  return e;
}

bool messages_entry(const CnfSource& src, Bytes* e) {
  // There must be at least one message, since the last one is read without a test. The table is
  // never shorter than kCnfMinMessageCount; numbers without a row get an empty text, code 0 and
  // class 2.
  size_t count = std::max(size_t(sys::kCnfMinMessageCount), size_t(src.messages.rbegin()->first) + 1);
  std::vector<std::string> texts(count);
  std::vector<int16_t> codes(count, 0);
  std::vector<uint8_t> classes(count, 2);  // a notice: the least drastic class
  for (const auto& [n, m] : src.messages) {
    texts[size_t(n)] = m.text;
    codes[size_t(n)] = m.error_code;
    classes[size_t(n)] = uint8_t(m.klass);
  }
  sys::cnf_put_u16(e, uint16_t(count));
  // The order is count, all codes, all classes, then the text table. A negative code keeps its
  // bits: -1 is written as 0xFFFF.
  for (int16_t c : codes) sys::cnf_put_u16(e, uint16_t(c));
  e->insert(e->end(), classes.begin(), classes.end());
  return sys::cnf_encode_text_table(texts, false, e);
}

// Returns false so that a caller can set the message and leave in one statement.
bool fault(std::string* error, const char* what) {
  *error = what;
  return false;
}

void put_header(const std::vector<Bytes>& entries, const std::vector<uint16_t>& menu_sizes, Bytes* image) {
  Bytes& h = *image;
  h.assign(sys::kCnfHeaderSize, 0);
  sys::cnf_set_u16(&h, 0, sys::kCnfMagic);
  sys::cnf_set_u16(&h, 2, sys::kCnfVersion);
  std::memcpy(h.data() + sys::kCnfLabelOffset, sys::kCnfLabel, sys::kCnfLabelSize);
  sys::cnf_set_u16(&h, sys::kCnfCommonCountOffset, kCommonSlots);
  sys::cnf_set_u16(&h, sys::kCnfBankSizeOffset, kBankSlots);
  sys::cnf_set_u16(&h, sys::kCnfBankCountOffset, kBanks);
  // These three sizes are u16 fields; cnf_assemble has already refused larger entries, so the
  // casts lose nothing.
  sys::cnf_set_u16(&h, sys::kCnfLargest26Offset, uint16_t(entries[sys::kCnfEntryChoices].size()));
  sys::cnf_set_u16(&h, sys::kCnfLargest28Offset, uint16_t(entries[sys::kCnfEntryTextList].size()));
  sys::cnf_set_u16(&h, sys::kCnfLargest30Offset, uint16_t(entries[sys::kCnfEntryTextPool].size()));
  for (size_t i = 0; i < menu_sizes.size(); ++i) sys::cnf_set_u16(&h, sys::kCnfMenuSizesOffset + 2 * i, menu_sizes[i]);
  uint32_t total = sys::kCnfHeaderSize;
  for (size_t n = 0; n < entries.size(); ++n) {
    // The directory is ordered by slot while the data follows in entry order, so the two orders
    // may differ. Each slot takes 8 bytes, offset and then length.
    size_t slot = size_t(sys::cnf_entry_slot(int(n)));
    // The current size of the image is where the entry will start, so it must be read before the
    // insert. An empty entry gets a length of 0 and the same offset as the one after it.
    sys::cnf_set_u32(&h, sys::kCnfDirectoryOffset + 8 * slot, uint32_t(h.size()));
    sys::cnf_set_u32(&h, sys::kCnfDirectoryOffset + 8 * slot + 4, uint32_t(entries[n].size()));
    h.insert(h.end(), entries[n].begin(), entries[n].end());
    total += uint32_t(entries[n].size());
  }
  sys::cnf_set_u32(&h, 4, total);
  // The checksum comes last, when the directory and the total are in place; a header field changed
  // afterwards would not be reflected in it.
  sys::cnf_set_u16(&h, sys::kCnfChecksumOffset, sys::cnf_header_checksum(h.data()));
}

}  // namespace

// Builds every entry in memory and writes the image only when all of them have succeeded. On
// false, error names the source at fault and image is unchanged; on true, error is not touched.
bool cnf_assemble(const CnfSource& src, std::vector<uint8_t>* image, std::string* error) {
  // One place for each entry number; a number that is not filled below stays empty and still gets
  // a directory record.
  std::vector<Bytes> entries(size_t(sys::kCnfLastEntry) + 1);
  std::vector<uint16_t> menu_sizes;
  entries[sys::kCnfEntryParameters] = parameters_entry(src);
  if (!functions_entry(src, &entries[sys::kCnfEntryFunctions]))
    return fault(error, "builtins.tsv: the name pool passes its 64 KB offsets");
  if (!keywords_entry(src, &entries[sys::kCnfEntryKeywords]))
    return fault(error, "keywords.tsv: the names or arguments pass their 64 KB offsets");
  entries[sys::kCnfEntryCollation] = src.collation;
  entries[sys::kCnfEntryDrivers] = drivers_entry();
  if (!sys::cnf_encode_text_table(dense(src.startup), true, &entries[sys::kCnfEntryStartupMessages]))
    return fault(error, "start-up messages: the pool passes its 64 KB offsets");
  // The two graph entries are blocks of zeros that only have the expected size.
  entries[sys::kCnfEntryGraph1].assign(sys::kCnfGraph1Size, 0);
  entries[sys::kCnfEntryGraph2].assign(sys::kCnfGraph2Size, 0);
  entries[sys::kCnfEntryConfig] = config_entry(src);
  if (!choices_entry(src, &entries[sys::kCnfEntryChoices]))
    return fault(error, "choices.tsv: the pool passes its 64 KB offsets");
  if (!menus_entry(src, &entries[sys::kCnfEntryMenus], &menu_sizes))
    return fault(error, "menus.tsv: a menu of more than 64 KB");
  entries[sys::kCnfEntryTextList] = text_list_entry();
  if (!messages_entry(src, &entries[sys::kCnfEntryMessages]))
    return fault(error, "messages: the pool passes its 64 KB offsets");
  if (!sys::cnf_encode_text_table(dense(src.pool_texts), true, &entries[sys::kCnfEntryTextPool]))
    return fault(error, "pool.tsv: the pool passes its 64 KB offsets");
  if (!sys::cnf_encode_text_table(dense(src.numbered_texts), true, &entries[sys::kCnfEntryNumberedTexts]))
    return fault(error, "texts.tsv: the pool passes its 64 KB offsets");
  // The header states the sizes of these three entries in 16 bits, so they are checked as whole
  // entries and not just by their pools.
  for (int n : {sys::kCnfEntryChoices, sys::kCnfEntryTextList, sys::kCnfEntryTextPool})
    if (entries[size_t(n)].size() > 0xFFFF) return fault(error, "an entry past the 64 KB its buffer size can say");
  put_header(entries, menu_sizes, image);
  return true;
}

}  // namespace resources
