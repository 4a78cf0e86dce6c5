// storage/collation.cpp: the eight text operations of the sort order in
// force, the table-driven compare with expansions, equivalents and a
// tie-break, and the index stamps of the orders. Table layout: atop
// storage/collation_tables.cpp.
#include "storage/collation.h"

#include <cstring>
#include <string>

#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

// The set, flags and operations chosen by collation_install live in the shared storage state, so
// every table-driven compare below sees the order installed last.
CollationState& coll() { return storage_state().collation; }

int sign(int v) { return (v > 0) - (v < 0); }

// Folding goes downward, which matters for characters between the cases: '_' (0x5F) sorts after
// 'A' (0x41) in a plain compare but before it (0x61) once folded.
uint8_t ascii_fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// One side of the walk: the text, where it stands, and the second character
// of an expansion still to come.
struct Side {
  const uint8_t* s;
  size_t n;
  size_t i;
  uint8_t pending;
  bool has() const { return pending != 0 || i < n; }
  // Lets the compare treat NUL padding as absent. A pending expansion character is real text, so
  // it rules this out.
  bool rest_is_zero() const {
    if (pending) return false;
    for (size_t k = i; k < n; ++k)
      if (s[k]) return false;
    return true;
  }
};

uint8_t fold(const CollationSet& set, uint8_t c, bool nocase) {
  return (nocase && set.lower[c]) ? set.lower[c] : c;
}

// Takes the next character, folding before the expansion lookup. An entry of 0x6561 yields 0x61
// now and leaves 0x65 pending for the next call. Pending 0 can mean "none" because an entry of 256
// or more has a nonzero high byte. Call only while has() is true, since the text index is not
// checked here.
uint8_t next_char(const CollationSet& set, Side& side, bool nocase) {
  if (side.pending) {
    uint8_t c = side.pending;
    side.pending = 0;
    return c;
  }
  uint8_t c = fold(set, side.s[side.i++], nocase);
  uint16_t e = set.expansion[c];
  if (e >= 256) {
    side.pending = static_cast<uint8_t>(e >> 8);
    return static_cast<uint8_t>(e & 0xFF);
  }
  return c;
}

size_t text_length(const uint8_t* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n]) ++n;
  return n;
}

// --- "ascii": plain bytes ---
int ascii_compare_n(const void* a, const void* b, size_t n) { return sign(std::memcmp(a, b, n)); }
int ascii_compare_n_nocase(const void* a, const void* b, size_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i)
    if (int d = ascii_fold(x[i]) - ascii_fold(y[i])) return sign(d);
  return 0;
}
// Stops at a NUL only after the bytes proved equal, so both strings end there. Bytes compare
// unsigned, putting 0x80 and above after ASCII.
int ascii_prefix(const char* a, const char* b, size_t n) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    if (!x[i]) return 0;
  }
  return 0;
}
int ascii_prefix_nocase(const char* a, const char* b, size_t n) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (int d = ascii_fold(x[i]) - ascii_fold(y[i])) return sign(d);
    if (!x[i]) return 0;
  }
  return 0;
}
int ascii_compare(const char* a, const char* b) { return ascii_prefix(a, b, SIZE_MAX); }
int ascii_compare_nocase(const char* a, const char* b) { return ascii_prefix_nocase(a, b, SIZE_MAX); }
int ascii_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int ascii_lower(int c) { return ascii_fold(static_cast<uint8_t>(c)); }

// --- the table-driven orders, over the set in force ---
const uint8_t* u(const void* p) { return static_cast<const uint8_t*>(p); }
int table_compare_n(const void* a, const void* b, size_t n) {
  return collate_compare_counted(coll().set, u(a), n, u(b), n, false);
}
int table_compare_n_nocase(const void* a, const void* b, size_t n) {
  return collate_compare_counted(coll().set, u(a), n, u(b), n, true);
}
// The limit n counts bytes before expansion, so a character that expands at the last position
// still contributes both of its characters.
int table_prefix(const char* a, const char* b, size_t n) {
  return collate_compare_counted(coll().set, u(a), text_length(u(a), n), u(b), text_length(u(b), n), false);
}
int table_prefix_nocase(const char* a, const char* b, size_t n) {
  return collate_compare_counted(coll().set, u(a), text_length(u(a), n), u(b), text_length(u(b), n), true);
}
int table_compare(const char* a, const char* b) { return table_prefix(a, b, SIZE_MAX); }
int table_compare_nocase(const char* a, const char* b) { return table_prefix_nocase(a, b, SIZE_MAX); }
// The cast keeps the index within 0 to 255 even for a negative c; an unmapped c comes back
// unchanged, not narrowed.
int table_upper(int c) {
  uint8_t m = coll().set.upper[static_cast<uint8_t>(c)];
  return m ? m : c;
}
int table_lower(int c) {
  uint8_t m = coll().set.lower[static_cast<uint8_t>(c)];
  return m ? m : c;
}

// Initialised by position, so the entries must follow the member order of CollateOps; several
// members share a type, and a swap would still compile.
constexpr CollateOps kAsciiOps{ascii_compare, ascii_upper, ascii_lower, ascii_compare_n_nocase,
                               ascii_compare_n, ascii_prefix, ascii_compare_nocase, ascii_prefix_nocase};
constexpr CollateOps kTableOps{table_compare, table_upper, table_lower, table_compare_n_nocase,
                               table_compare_n, table_prefix, table_compare_nocase, table_prefix_nocase};

struct OrderRow { SortOrder order; const char* name; uint8_t stamp_first; uint8_t stamp_second; int code; };
// Rows are indexed by the SortOrder value, so they must stay in enum order; the assertion below
// checks only their number.
constexpr OrderRow kOrders[] = {
  // order              name        stamp bytes  order code
  {SortOrder::Ascii,    "ascii",    0,   0,      0},
  {SortOrder::Intl,     "intl",     183, 1,      1},
  {SortOrder::Swedfin,  "swedfin",  240, 2,      3},
  {SortOrder::Nordan40, "nordan40", 230, 2,      4},
};
static_assert(std::size(kOrders) == kCollationSetCount, "one row per order");

}  // namespace

int collate_compare_counted(const CollationSet& set, const uint8_t* a, size_t na, const uint8_t* b, size_t nb,
                            bool nocase) {
  // Equal folded characters expand alike and cannot set a tie, so the common prefix is skipped
  // without table work on expansions.
  size_t i = 0;
  while (i < na && i < nb && fold(set, a[i], nocase) == fold(set, b[i], nocase)) ++i;
  if (i == na && i == nb) return 0;
  Side x{a, na, i, 0}, y{b, nb, i, 0};
  int tie = 0;
  for (;;) {
    if (!x.has() || !y.has()) {
      if (!x.has() && !y.has()) return tie;
      const Side& left = x.has() ? x : y;
      // Trailing NULs do not count: "ab" against "ab" plus two NULs gives the tie so far, here 0.
      // Any other remainder makes the longer side greater.
      if (left.rest_is_zero()) return tie;
      return x.has() ? 1 : -1;
    }
    uint8_t ca = next_char(set, x, nocase), cb = next_char(set, y, nocase);
    // The low byte of the expansion entry is the character's class. Different classes decide at
    // once by weight.
    if ((set.expansion[ca] & 0xFF) != (set.expansion[cb] & 0xFF)) return sign(set.weight[ca] - set.weight[cb]);
    // Equivalent but distinct characters only note the first weight difference, which counts if
    // nothing later decides.
    if (ca != cb && tie == 0) tie = sign(set.weight[ca] - set.weight[cb]);
  }
}

platform::Status collation_install(bool ascii, uint8_t code, const uint8_t* entry4, size_t size) {
  CollationState& c = coll();
  c.ascii = ascii;
  c.code = code;
  c.ops = ascii ? &kAsciiOps : &kTableOps;
  // Reads the flag and code just stored, so those assignments must come first.
  SortOrder order = sort_order_in_force();
  // The resource reader may hand over the whole entry or only the set of
  // the configured order.
  size_t at = size == kCollationSetSize ? 0 : static_cast<size_t>(order) * kCollationSetSize;
  // The whole entry is indexed by order: Nordan40 starts at 3 × 1536 = 4608 and needs 6144 bytes.
  // A shorter entry is reported as not found.
  platform::Status s;
  if (!entry4 || size < at + kCollationSetSize) {
    s = platform::fail(platform::Code::NotFound, "no collation set in the resource file");
  } else {
    s = collation_decode_set(entry4 + at, kCollationSetSize, &c.set);
  }
  // The built-in set replaces the unusable one, yet the original failure is still returned, so a
  // failed status does not mean that no order was installed.
  if (!s.ok()) {
    uint8_t built[kCollationSetSize];
    collation_build_set(order, built);
    (void)collation_decode_set(built, sizeof built, &c.set);
  }
  return s;
}

const CollateOps& collate_ops() { return coll().ops ? *coll().ops : kAsciiOps; }

bool collate_plain_bytes() { return &collate_ops() == &kAsciiOps; }

SortOrder sort_order_in_force() {
  if (coll().ascii) return SortOrder::Ascii;
  return coll().code == 3 ? SortOrder::Swedfin : coll().code == 4 ? SortOrder::Nordan40 : SortOrder::Intl;
}

const char* sort_order_name() { return kOrders[static_cast<int>(sort_order_in_force())].name; }

// The match is exact, including case. An unknown name also answers Ascii, so only *known tells the
// two apart.
SortOrder sort_order_from_name(std::string_view name, bool* known) {
  for (const OrderRow& r : kOrders)
    if (name == r.name) { *known = true; return r.order; }
  *known = false;
  return SortOrder::Ascii;
}

void sort_order_stamp_bytes(SortOrder order, uint8_t* first, uint8_t* second) {
  *first = kOrders[static_cast<int>(order)].stamp_first;
  *second = kOrders[static_cast<int>(order)].stamp_second;
}

// The code is not the enum value: Swedfin is 2 in the enum but has code 3.
int sort_order_code_of(SortOrder order) { return kOrders[static_cast<int>(order)].code; }

// Each offset is the sum of the order's two stamp bytes, 183 + 1 = 184 for intl. A counter of 100
// there gives 284 % 255 = 29.
int sort_order_stamp(uint8_t counter, bool ascii, int order_code) {
  if (ascii) return counter;
  if (order_code >= 0 && order_code < 3) return (counter + 184) % 255;
  if (order_code == 3) return (counter + 242) % 255;
  if (order_code == 4) return (counter + 232) % 255;
  storage_internal_error(440);
  return -1;
}

int sort_order_stamp_in_force(uint8_t counter) { return sort_order_stamp(counter, coll().ascii, coll().code); }

// Works because the first stamp bytes differ between rows; *out is left untouched when none
// matches.
bool sort_order_from_table_code(uint8_t byte41, SortOrder* out) {
  for (const OrderRow& r : kOrders)
    if (r.stamp_first == byte41) { *out = r.order; return true; }
  return false;
}

}  // namespace storage
