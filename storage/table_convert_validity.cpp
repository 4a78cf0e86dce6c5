// storage/table_convert_validity.cpp: a table's validity checks (.VAL)
// brought to the 4.0 format with the table.
//
// .VAL (little-endian): a 53-byte header (0 the table's byte 46, 1 the mark,
// 2 the number of check records), then per record 28 bytes:
//   0 field number (0-based)    1 picture length with its NUL (0: none)
//   2 required                  3 lookup kind + 4 x auto flags
//   4 u32 lookup present        8 u32 zero
//   12, 16, 20 u32 low, high, default present    24 u32 picture present
// followed, when present, by the 80-byte lookup table name, the low, high
// and default values (the field's width each) and the picture text.
// Converted: byte 1 becomes 9 (to be taken over for the table's stamp),
// bytes 3-6 the new header's u32 at 96, 7-8 F + 1, 9-52 zero; a present
// lookup word becomes (0, 0, 0, 1), the word at 8 zero and the name is
// NUL-filled after its end; the structure block of a .SET follows the records.
#include <cstring>
#include <string>
#include <vector>

#include "platform/status.h"
#include "storage/storage_internal.h"
#include "storage/table_convert_internal.h"
#include "storage/table_header.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

constexpr size_t kValHeader = 53;
constexpr size_t kValRecord = 28;
constexpr size_t kLookupName = 80;
constexpr size_t kValLargest = 60000;

bool word_set(const uint8_t* p) { return (p[0] | p[1] | p[2] | p[3]) != 0; }

}  // namespace

platform::Status convert_validity(const std::string& name, const std::vector<uint8_t>& h,
                                  const std::vector<FieldDescriptor>& fields, const uint8_t* table_name) {
  std::vector<uint8_t> f;
  if (!convert_read_whole(name, &f)) return fail(Code::IoError, "validity check file could not be read");
  if (f.size() < kValHeader || f.size() > kValLargest) return fail(Code::Corrupt, "validity check file of a wrong size");
  size_t at = kValHeader;
  for (int n = 0; n < f[2] && at <= f.size(); ++n) {
    if (at + kValRecord > f.size()) {
      at = f.size() + 1;  // the count names more records than the file holds
      break;
    }
    uint8_t* e = &f[at];
    if (e[0] >= fields.size()) return fail(Code::Corrupt, "validity check for a field the table does not have");
    const size_t width = fields[e[0]].width;
    size_t size = kValRecord + (word_set(e + 4) ? kLookupName : 0) + (word_set(e + 24) ? e[1] : 0);
    for (int v = 12; v <= 20; v += 4) size += word_set(e + v) ? width : 0;
    if (at + size > f.size()) {
      at = f.size() + 1;
      break;
    }
    if (word_set(e + 4)) {
      static const uint8_t kPresent[4] = {0, 0, 0, 1};
      std::memcpy(e + 4, kPresent, 4);
      std::memset(e + 8, 0, 4);
      uint8_t* lookup = e + kValRecord;
      const size_t len = strnlen(reinterpret_cast<const char*>(lookup), kLookupName);
      std::memset(lookup + len, 0, kLookupName - len);
    }
    at += size;
  }
  if (at != f.size()) {
    storage_internal_error(10001);
    return fail(Code::Corrupt, "validity checks do not end at the end of their file");
  }
  f[1] = 9;
  std::memcpy(&f[3], &h[96], 4);
  hdr_put_u16(f.data(), 7, static_cast<uint16_t>(fields.size() + 1));
  std::memset(&f[9], 0, kValHeader - 9);
  std::vector<uint8_t> block = settings_structure_block(h.data(), fields, table_name);
  f.insert(f.end(), block.begin(), block.end());
  return convert_replace_file(name, f);
}

}  // namespace storage
