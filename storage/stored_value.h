// storage/stored_value.h: the stored forms of field values in records and
// keys, chosen so that unsigned byte comparison from the first byte gives the
// values' order. All-zero bytes are blank and sort before every value.
//
//   type                 bytes  stored form
//   1 alpha              width  the characters, NUL-padded
//   3 short              2      big-endian, top bit inverted
//   2 date, 4 long       4      big-endian, top bit inverted
//   5 currency, 6 number 8      IEEE double big-endian; positive: sign bit set;
//                               negative: all 64 bits inverted
//   index counts         4      two stored shorts, the low 16 bits first
//
// The converters work in place on the bytes, using byte operations only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace storage {

constexpr int16_t kBlankShort = -32768;          // the native value whose stored form is blank
constexpr int32_t kBlankLong = INT32_MIN;

void short_to_stored(uint8_t* p);        // 2 native (little-endian) bytes → stored
void stored_to_short(uint8_t* p);
void short_pair_to_stored(uint8_t* p);   // a native 32-bit count → two stored shorts
int16_t stored_short_value(uint16_t word_as_loaded);
int32_t stored_short_pair_value(uint32_t word_as_loaded);
void long_to_stored(uint8_t* p);
void stored_to_long(uint8_t* p);
int32_t stored_long_value(const uint8_t* p);
// -0.0 is stored as +0.0: the two are one value and must be one byte form.
void double_to_stored(uint8_t* p);
void stored_to_double(uint8_t* p);

// Whole-value helpers over the converters.
void store_short(int16_t v, uint8_t out[2]);
void store_long(int32_t v, uint8_t out[4]);
void store_double(double v, uint8_t out[8]);
double stored_double_value(const uint8_t* p);
bool stored_is_blank(const uint8_t* p, size_t n);

// The sum of the record counts (the last 4 bytes of each entry, two stored
// shorts) of the entries of an index block that lie before byte offset
// `offset` of its entry area (offset div entry_size entries).
uint32_t block_record_total(const uint8_t* entries, size_t offset, size_t entry_size);

}  // namespace storage
