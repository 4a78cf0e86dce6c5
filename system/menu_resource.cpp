// system/menu_resource.cpp: writing and checking menu resources. Layout:
// system/menu_resource.h.
#include "system/menu_resource.h"

#include <cstring>

namespace sys {

namespace {

using platform::Code;
using platform::fail;
using platform::Status;

// Turns a menu tree into one little-endian block and back, and reads or patches single fields in
// the block. The head and a list of table offsets come first, then each table as fixed-size
// columns followed by its texts. Table offsets count from the start of the block, text offsets
// from the end of their own table's columns. Reading goes through check_head, locate_table and
// decode_item in that order, because each relies on bounds the earlier ones proved. get16 and
// put16 check nothing themselves.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
  (*out)[at] = static_cast<uint8_t>(v & 0xFF);
  (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

void append16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void append_text(std::vector<uint8_t>* out, std::string_view text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

std::vector<uint8_t> encode_table(const MenuTable& t) {
  const size_t c = t.items.size();
  // Ten bytes of table head, then ten per item, split into columns. For two items the text and
  // width pairs are at 10 and 14, help offsets at 18 and 20, tag offsets at 22 and 24, action
  // words at 26 and 28, and the texts start at 30.
  std::vector<uint8_t> b(10 * (c + 1), 0);
  put16(&b, 0, static_cast<uint16_t>(c));
  put16(&b, 2, t.default_item);
  std::vector<uint8_t> texts;
  for (size_t i = 0; i < c; ++i) {
    const MenuItem& it = t.items[i];
    const size_t pair = 10 + 4 * i, help = 10 + 4 * c + 2 * i, tag = 10 + 6 * c + 2 * i, action = 10 + 8 * c + 2 * i;
    // The submenu number and the unavailable flag share one word; the mask keeps a stray submenu
    // bit from setting the flag.
    uint16_t word = it.submenu & kMenuNoSubmenu;
    if (it.unavailable) word |= kMenuUnavailableBit;
    put16(&b, action, word);
    // A separator adds no texts, but its width and action word are still stored.
    if (it.separator) {
      put16(&b, pair, kMenuSeparatorOffset);
      put16(&b, pair + 2, it.width);
      put16(&b, help, kMenuSeparatorOffset);
      put16(&b, tag, kMenuSeparatorOffset);
      continue;
    }
    put16(&b, pair, static_cast<uint16_t>(texts.size()));
    put16(&b, pair + 2, it.width);
    append_text(&texts, it.text);
    // The mask has no offset of its own; the reader finds it right after the text's NUL. Hot
    // position 0 in "File" gives 1000, and a position outside the text gives all zeros.
    std::string mask(it.text.size(), '0');
    if (it.hot >= 0 && static_cast<size_t>(it.hot) < mask.size()) mask[it.hot] = '1';
    append_text(&texts, mask);
    // Taken only after text and mask are appended. For a first item "File" the text is at 0, the
    // mask at 5 and the help at 10.
    put16(&b, help, static_cast<uint16_t>(texts.size()));
    append_text(&texts, it.help);
    if (!it.has_tag) {
      put16(&b, tag, kMenuNoTag);
      continue;
    }
    put16(&b, tag, static_cast<uint16_t>(texts.size()));
    append16(&texts, it.code);
    append_text(&texts, it.tag_text);
  }
  b.insert(b.end(), texts.begin(), texts.end());
  return b;
}

// The NUL-ended text at [at, end) of the bytes; false without its NUL.
bool read_text(const uint8_t* bytes, size_t at, size_t end, std::string* out, size_t* after = nullptr) {
  // Must precede the memchr call, since end - at would wrap round to a huge length.
  if (at >= end) return false;
  const void* nul = std::memchr(bytes + at, 0, end - at);
  if (!nul) return false;
  const size_t n = static_cast<const uint8_t*>(nul) - (bytes + at);
  out->assign(reinterpret_cast<const char*>(bytes + at), n);
  if (after) *after = at + n + 1;
  return true;
}

// Column reads are unchecked: the caller must have passed locate_table and keep i below c. The
// offsets found in the columns are checked here.
Status decode_item(const uint8_t* b, size_t size, size_t table, size_t c, size_t i, MenuItem* it) {
  const size_t texts = table + 10 * (c + 1);
  const uint16_t text_off = get16(b + table + 10 + 4 * i);
  const uint16_t help_off = get16(b + table + 10 + 4 * c + 2 * i);
  const uint16_t tag_off = get16(b + table + 10 + 6 * c + 2 * i);
  const uint16_t action = get16(b + table + 10 + 8 * c + 2 * i);
  *it = MenuItem{};
  it->width = get16(b + table + 10 + 4 * i + 2);
  it->unavailable = (action & kMenuUnavailableBit) != 0;
  it->submenu = action & kMenuNoSubmenu;
  // One marker in any of the three columns is enough, although encode_table writes all three.
  if (text_off == kMenuSeparatorOffset || help_off == kMenuSeparatorOffset || tag_off == kMenuSeparatorOffset) {
    it->separator = true;
    return {};
  }
  size_t after = 0;
  if (!read_text(b, texts + text_off, size, &it->text, &after)) return fail(Code::Corrupt, "menu item text past its resource");
  // The mask has the text's length, so only that many bytes are required; its own NUL is not
  // looked for.
  if (after + it->text.size() > size) return fail(Code::Corrupt, "menu hot-key mask past its resource");
  for (size_t k = 0; k < it->text.size(); ++k) {
    const uint8_t m = b[after + k];
    if (m != '0' && m != '1') return fail(Code::Corrupt, "menu hot-key mask of other than 0 and 1");
    // The first 1 sets the hot key; later ones are accepted and ignored.
    if (m == '1' && it->hot < 0) it->hot = static_cast<int>(k);
  }
  if (!read_text(b, texts + help_off, size, &it->help)) return fail(Code::Corrupt, "menu help line past its resource");
  if (tag_off == kMenuNoTag) return {};
  const size_t tag = texts + tag_off;
  if (tag + 2 > size) return fail(Code::Corrupt, "menu tag past its resource");
  it->has_tag = true;
  it->code = get16(b + tag);
  if (!read_text(b, tag + 2, size, &it->tag_text)) return fail(Code::Corrupt, "menu tag text past its resource");
  return {};
}

// The offset and item count of table t, checked against the bytes.
Status locate_table(const uint8_t* b, size_t size, int t, size_t* at, size_t* count) {
  // The stored number is one less than the table count, so table n itself is valid.
  const size_t n = get16(b + 4);
  if (t < 0 || static_cast<size_t>(t) > n) return fail(Code::Corrupt, "menu table number out of range");
  *at = get16(b + 6 + 2 * t);
  // A table may not overlap the head or the offset list: with n 1 the lowest offset is 10. Its
  // ten-byte head must also fit before the item count is read from it.
  if (*at < 6 + 2 * (n + 1) || *at + 10 > size) return fail(Code::Corrupt, "menu item table past its resource");
  *count = get16(b + *at);
  if (*at + 10 * (*count + 1) > size) return fail(Code::Corrupt, "menu item columns past their resource");
  return {};
}

Status check_head(const uint8_t* b, size_t size) {
  // Eight bytes are the head plus the one table offset that even n 0 requires.
  if (size < 8) return fail(Code::Corrupt, "menu resource shorter than its head");
  const size_t n = get16(b + 4);
  if (6 + 2 * (n + 1) > size) return fail(Code::Corrupt, "menu table offsets past their resource");
  return {};
}

}  // namespace

std::vector<uint8_t> menu_resource_encode(const MenuTree& tree) {
  const size_t tables = tree.tables.size();
  // Guards against wrapping below zero. An empty tree leaves a single zero offset, which
  // locate_table refuses.
  const size_t n = tables == 0 ? 0 : tables - 1;
  std::vector<uint8_t> out(6 + 2 * (n + 1), 0);
  put16(&out, 0, tree.number);
  put16(&out, 4, static_cast<uint16_t>(n));
  for (size_t t = 0; t < tables; ++t) {
    // The block's current size is where the next table starts, so the offset must be stored before
    // the table is appended.
    put16(&out, 6 + 2 * t, static_cast<uint16_t>(out.size()));
    const std::vector<uint8_t> b = encode_table(tree.tables[t]);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A bad head leaves *tree untouched; a later failure leaves the tables decoded before it.
Status menu_resource_decode(const uint8_t* b, size_t size, MenuTree* tree) {
  if (Status s = check_head(b, size); !s.ok()) return s;
  *tree = MenuTree{};
  tree->number = get16(b);
  const size_t n = get16(b + 4);
  for (size_t t = 0; t <= n; ++t) {
    size_t at = 0, c = 0;
    if (Status s = locate_table(b, size, static_cast<int>(t), &at, &c); !s.ok()) return s;
    MenuTable table;
    table.default_item = get16(b + at + 2);
    table.items.resize(c);
    for (size_t i = 0; i < c; ++i) {
      if (Status s = decode_item(b, size, at, c, i, &table.items[i]); !s.ok()) return s;
      const uint16_t sub = table.items[i].submenu;
      // With n 2 there are three tables, yet only submenu values 0 and 1 pass. Separators are
      // tested too, and menu_resource_item does not make this test.
      if (sub != kMenuNoSubmenu && sub >= n) return fail(Code::Corrupt, "menu item opens a table the menu lacks");
    }
    tree->tables.push_back(std::move(table));
  }
  return {};
}

// Looks at the head alone, so a counted table can still be refused by locate_table.
int menu_resource_table_count(const std::vector<uint8_t>& res) {
  if (!check_head(res.data(), res.size()).ok()) return 0;
  return get16(res.data() + 4) + 1;
}

// Returns -1 for a bad resource or table number, keeping that apart from 0 for an empty table.
int menu_resource_item_count(const std::vector<uint8_t>& res, int table) {
  size_t at = 0, c = 0;
  if (!check_head(res.data(), res.size()).ok() || !locate_table(res.data(), res.size(), table, &at, &c).ok()) return -1;
  return static_cast<int>(c);
}

bool menu_resource_item(const std::vector<uint8_t>& res, int table, int item, MenuItem* out) {
  size_t at = 0, c = 0;
  if (!check_head(res.data(), res.size()).ok() || !locate_table(res.data(), res.size(), table, &at, &c).ok()) return false;
  if (item < 0 || static_cast<size_t>(item) >= c) return false;
  // If decoding fails, *out has already been reset and may be partly filled.
  return decode_item(res.data(), res.size(), at, c, static_cast<size_t>(item), out).ok();
}

int menu_resource_default(const std::vector<uint8_t>& res, int table) {
  size_t at = 0, c = 0;
  if (!check_head(res.data(), res.size()).ok() || !locate_table(res.data(), res.size(), table, &at, &c).ok()) return -1;
  // The stored default is returned as it is, without comparison with the item count.
  return get16(res.data() + at + 2);
}

bool menu_resource_set_default(std::vector<uint8_t>* res, int table, int item) {
  size_t at = 0, c = 0;
  if (!check_head(res->data(), res->size()).ok() || !locate_table(res->data(), res->size(), table, &at, &c).ok())
    return false;
  // Also keeps the cast below exact, as c came from a 16-bit field. A table without items accepts
  // no default.
  if (item < 0 || static_cast<size_t>(item) >= c) return false;
  put16(res, at + 2, static_cast<uint16_t>(item));
  return true;
}

bool menu_resource_set_action(std::vector<uint8_t>* res, int table, int item, uint16_t action) {
  size_t at = 0, c = 0;
  if (!check_head(res->data(), res->size()).ok() || !locate_table(res->data(), res->size(), table, &at, &c).ok())
    return false;
  if (item < 0 || static_cast<size_t>(item) >= c) return false;
  // Replaces the whole word, so a caller changing only the submenu or the unavailable bit must
  // supply the other as well. With two items, item 1's word is 28 bytes into the table.
  put16(res, at + 10 + 8 * c + 2 * static_cast<size_t>(item), action);
  return true;
}

}  // namespace sys
