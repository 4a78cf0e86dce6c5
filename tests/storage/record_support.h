// tests/storage/record_support.h: building records of the test tables in
// stored form and reading the table back through the cursor.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "tests/storage/table_fixture.h"

namespace storage_test {

using Record = std::string;  // the record's bytes

// An alpha field of `width`, NUL-padded.
inline void put_alpha(Record* r, size_t at, size_t width, const std::string& s) {
  // Text longer than the field is cut at width without a terminating NUL. The record must already
  // reach at + width, as nothing here makes it longer.
  for (size_t i = 0; i < width; ++i) (*r)[at + i] = i < s.size() ? s[i] : '\0';
}
// Numbers pass through the storage code's own conversion, because their stored bytes are not those
// of the native value.
inline void put_short(Record* r, size_t at, int16_t v) {
  uint8_t b[2];
  storage::store_short(v, b);
  std::memcpy(&(*r)[at], b, 2);
}
inline void put_long(Record* r, size_t at, int32_t v) {
  uint8_t b[4];
  storage::store_long(v, b);
  std::memcpy(&(*r)[at], b, 4);
}
inline void put_double(Record* r, size_t at, double v) {
  uint8_t b[8];
  storage::store_double(v, b);
  std::memcpy(&(*r)[at], b, 8);
}

// The records in physical order, walked with first/next.
inline std::vector<Record> read_all(int16_t t) {
  // An empty table gives an empty list, since first_record then returns nonzero. The cursor is
  // moved by the walk and not put back.
  std::vector<Record> out;
  uint16_t size = storage::table_record_size(t);
  for (int r = storage::first_record(t); r == 0; r = storage::next_record(t)) {
    const uint8_t* p = storage::refresh_record_pointer(t);
    if (!p) break;
    // The bytes are copied at once, as the pointer is fetched anew after every move.
    out.emplace_back(reinterpret_cast<const char*>(p), size);
  }
  return out;
}

// A missing record gives an empty string, which fails a comparison with a real record instead of
// reading through null.
inline Record record_under_cursor(int16_t t) {
  const uint8_t* p = storage::refresh_record_pointer(t);
  return p ? Record(reinterpret_cast<const char*>(p), storage::table_record_size(t)) : Record();
}

// The pointer is valid only while the string lives; a temporary lasts until the end of the call it
// is passed to.
inline const uint8_t* bytes(const Record& r) { return reinterpret_cast<const uint8_t*>(r.data()); }

// A caller that needs the counts passes rep; otherwise a local report supplies the detail for the
// failure text.
inline ::testing::AssertionResult table_ok(int16_t t, storage::TableCheckReport* rep = nullptr) {
  storage::TableCheckReport local;
  storage::TableCheckReport* out = rep ? rep : &local;
  platform::Status s = storage::table_check(t, out);
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.what << ": " << out->detail;
}

}  // namespace storage_test
