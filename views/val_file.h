// views/val_file.h: a table's validity-check file (.VAL): its byte layout,
// read and written here and rewritten in part by the conversion to the 4.0
// format. All integers little-endian.
//
// Head (53 bytes):
//   offset  size  meaning
//   0       1     stamp: the table header's byte 46 when the file was written
//   1       1     0 as written; 9 marks a file to be taken over for the
//                 table's current stamp (the conversion leaves it)
//   2       1     number of check records
//   3       50    zero as written. The conversion puts the table header's
//                 u32 at 96 in 3-6 and the field count + 1 (u16) in 7-8.
//
// Check record (28 bytes), one per field that has any check, in field order:
//   0       1     field number, 0-based
//   1       1     picture text length with its NUL; 0 without a picture
//   2       1     required: 1 or 0
//   3       1     lookup kind (0-3) + 4 x auto flags (1 auto picture,
//                 2 auto fill, 4 auto lookup)
//   4       4     lookup table present: non-zero (written 0, 0, 0, 1)
//   8       4     zero
//   12      4     low value present: non-zero (written 0, 0, 'o', 27)
//   16      4     high value present (same form)
//   20      4     default value present (same form)
//   24      4     picture present: non-zero (written 0, 'o', 27, 0)
// then, each only when present and in this order: the lookup table's name
// (80 bytes, NUL-filled), the low, high and default values (the field's
// width each, in the stored form; a zero date means "today"), the picture
// text with its NUL (the length from byte 1). Readers test the presence
// words for non-zero only. Bytes after the last record (the conversion adds
// a structure block there) are not read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace views {

constexpr size_t kValHeadSize = 53;          // check records start here
constexpr size_t kValRecordSize = 28;
constexpr size_t kValLookupNameSize = 80;
constexpr size_t kValEntryLookupWord = 4;    // record offsets
constexpr size_t kValEntryZeroWord = 8;
constexpr size_t kValEntryLowWord = 12;
constexpr size_t kValEntryHighWord = 16;
constexpr size_t kValEntryDefaultWord = 20;
constexpr size_t kValEntryPictureWord = 24;
constexpr size_t kValEntryText = kValRecordSize;  // the lookup name follows the record
constexpr size_t kValEntryTextSize = kValLookupNameSize;
constexpr size_t kValEntryTouchedEnd = kValEntryText + kValEntryTextSize;
constexpr uint8_t kValTakeOverMark = 9;      // byte 1: take the file over for the table's current stamp
constexpr uint8_t kValLookupPresent[4] = {0, 0, 0, 1};
constexpr uint8_t kValValuePresent[4] = {0, 0, 'o', 27};
constexpr uint8_t kValPicturePresent[4] = {0, 'o', 27, 0};

// Internal errors of the reader and the writer.
constexpr int kInternalValWriteHead = 5434;
constexpr int kInternalValWriteRecord = 5435;
constexpr int kInternalValBadPicture = 5442;
constexpr int kInternalValReadHead = 5443;

struct ValHead {
  uint8_t stamp = 0;              // the table header's byte 46 when written
  uint8_t mark = 0;               // kValTakeOverMark after conversion
  uint8_t check_count = 0;        // number of check records
  uint32_t header_value_96 = 0;   // the table header's 32-bit value at 96 (conversion)
  uint16_t field_count_plus_1 = 0;
};

platform::Status val_head_decode(std::span<const uint8_t> bytes, ValHead* out);
// Writes the head as conversion leaves it: mark 9, bytes 9-52 cleared.
void val_head_encode_converted(const ValHead& h, uint8_t out[kValHeadSize]);

// The fields of one check record that conversion rewrites, at entry_offset
// (53 for the first). The record and its lookup name must lie inside bytes.
struct ValEntryTouched {
  uint32_t lookup_word = 0;  // at +4
  uint32_t zero_word = 0;    // at +8
  const uint8_t* text = nullptr;  // the 80 bytes at +28, inside the caller's buffer
};
platform::Status val_entry_read(std::span<const uint8_t> bytes, size_t entry_offset, ValEntryTouched* out);
platform::Status val_entry_rewrite(std::span<uint8_t> bytes, size_t entry_offset, uint32_t lookup_word,
                                   uint32_t zero_word, std::span<const uint8_t> text);

// One check record with its values, as the file holds it (the picture as text).
struct ValRecord {
  uint8_t field = 0;               // 0-based
  uint8_t required = 0;
  uint8_t lookup_kind = 0;         // 0-3
  uint8_t auto_flags = 0;          // 1, 2, 4
  bool has_lookup = false;
  std::string lookup_name;         // up to 79 characters
  std::vector<uint8_t> low, high, default_value;  // the field's width each; empty: none
  std::string picture;             // without its NUL; empty: none
};

// What a file's bytes amount to for a table.
enum class ValParse : uint8_t {
  Read,        // the records are in out
  TakenOver,   // read as if it had the table's stamp ("Updating validity check file ...")
  Obsolete,    // another stamp, no records, a field the table lacks, or bytes missing
  ShortHead,   // fewer than 53 bytes (internal error 5443)
};
// widths: the record width of each field of the table. Never reads past bytes.
ValParse val_parse(std::span<const uint8_t> bytes, uint8_t table_stamp, std::span<const uint8_t> widths,
                   std::vector<ValRecord>* out);
// The file's bytes for the records (field order kept as given; the caller
// passes at least one). false when a value's size differs from its field's
// width, a field number lies outside widths, a name or a picture is too long
// for its byte, or there are more than 255 records.
bool val_encode(uint8_t table_stamp, std::span<const uint8_t> widths, const std::vector<ValRecord>& records,
                std::vector<uint8_t>* out);

// The session's file: written from the table's checks, which are then
// freed; 0, or -1 when the file cannot be written (the old file is kept).
// With no check left the file is deleted, so old checks do not come back.
int write_val_file(int16_t t);
// Reads the table's file into a new check array unless it has one.
void read_val_file(int16_t t);
// The .VAL name of the table's checks: the linked source table's in DataEntry.
std::string val_file_name(int16_t t);

}  // namespace views
