// storage/collation.h: ordering and case-folding text by the configured sort
// order ("ascii", "intl", "swedfin", "nordan40") through the eight operations
// of collate_ops, and the stamp an index carries for its order. The table
// layout (resource entry 4) is written atop storage/collation_tables.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace storage {

constexpr size_t kCollationSetSize = 1536;
constexpr size_t kCollationSetCount = 4;  // entry 4: the sets at 0, 0x600, 0xC00, 0x1200

// The place of each order's set in entry 4; never renumber.
enum class SortOrder : uint8_t { Ascii = 0, Intl = 1, Swedfin = 2, Nordan40 = 3 };

// One decoded set.
struct CollationSet {
  uint16_t expansion[256];  // < 256: the character stands for itself; else low byte then high byte
  uint8_t weight[256];      // sort weight
  uint8_t upper[256];       // 0: the character itself
  uint8_t lower[256];       // 0: the character itself
};

// The eight text operations, in the design's slot order. Compares answer
// -1, 0 or 1.
struct CollateOps {
  int (*compare)(const char* a, const char* b);                        // 1: NUL-ended strings
  int (*to_upper)(int c);                                             // 2
  int (*to_lower)(int c);                                             // 3
  int (*compare_bytes_nocase)(const void* a, const void* b, size_t n); // 4
  int (*compare_bytes)(const void* a, const void* b, size_t n);        // 5
  int (*compare_prefix)(const char* a, const char* b, size_t n);       // 6: at most n characters
  int (*compare_nocase)(const char* a, const char* b);                 // 7
  int (*compare_prefix_nocase)(const char* a, const char* b, size_t n);// 8
};

struct CollationState {
  bool ascii = true;       // sort_order_ascii: plain byte operations
  uint8_t code = 0;        // sort_order_code: 3 swedfin, 4 nordan40, any other intl
  CollationSet set{};      // the tables of the order in force (non-ascii)
  const CollateOps* ops = nullptr;  // chosen by collation_install; ascii until then
};

// The set of an order built from the character set's letters (code page 437;
// code page 865 for "nordan40"), as 1,536 bytes in the entry layout.
void collation_build_set(SortOrder order, uint8_t out[kCollationSetSize]);
// All four sets, as entry 4 holds them.
void collation_build_entry(uint8_t out[kCollationSetSize * kCollationSetCount]);
// Reads one set from outside bytes; Code::Corrupt with the reason when the
// bytes cannot be a set (wrong size, an expansion into NUL).
platform::Status collation_decode_set(const uint8_t* bytes, size_t size, CollationSet* out);

void collation_encode_set(const CollationSet& set, uint8_t out[kCollationSetSize]);
// The resource source form of entry 4 (resources/src/collation_tables.txt,
// described in resources/src/COLLATION_NOTE.txt) and its reader.
std::string collation_source_text();
platform::Status collation_parse_source(std::string_view text, uint8_t out[kCollationSetSize * kCollationSetCount]);

// Chooses the operations once at start-up. entry4 is the resource entry, or
// just the order's 1,536-byte set, or null when the resource has none; a missing or damaged set falls back to the built-in
// tables of the order, noted in the failure answered.
platform::Status collation_install(bool ascii, uint8_t code, const uint8_t* entry4, size_t size);
const CollateOps& collate_ops();
// True while the operations in force are the plain-byte ones ("ascii"):
// hot compares may then skip the calls through collate_ops.
bool collate_plain_bytes();
SortOrder sort_order_in_force();
const char* sort_order_name();                    // of the order in force
SortOrder sort_order_from_name(std::string_view name, bool* known);

// The table-driven compare of two counted strings (a NUL also ends each).
int collate_compare_counted(const CollationSet& set, const uint8_t* a, size_t na, const uint8_t* b, size_t nb,
                            bool nocase);

// Stamp bytes: the first is also a new table's sort-order code (header byte 41).
void sort_order_stamp_bytes(SortOrder order, uint8_t* first, uint8_t* second);
// The stamp an index must carry for a table's change counter: the counter
// itself under "ascii", else by sort_order_code (below 3 intl, 3 swedfin,
// 4 nordan40); -1 after internal error 440 for any other code.
int sort_order_stamp(uint8_t counter, bool ascii, int order_code);
// The stamp of the order in force.
int sort_order_stamp_in_force(uint8_t counter);
int sort_order_code_of(SortOrder order);
// The order a table was made under, from its header byte 41 (the first stamp
// byte); false for a byte no order writes.
bool sort_order_from_table_code(uint8_t byte41, SortOrder* out);

}  // namespace storage
