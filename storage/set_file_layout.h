// storage/set_file_layout.h: the byte layout of a table's image settings
// file (.set), shared by the table view's reader and writer (views/
// image_settings.cpp) and the rewrite after a restructure (storage/
// table_convert_settings.cpp). All multi-byte values are little-endian;
// n is the table's field count (0 to 256).
//
//   offset            size        contents
//   0                 56          header (below)
//   56                18 x (n+1)  column records, record 0 for the
//                                 record-number column, then one per shown
//                                 column in display order
//   56 + 18 x (n+1)   80          name of the view index, NUL-padded; all
//                                 zero when the view has no index
//
// The rewrite after a restructure (byte 1 = 7) writes, after the column
// records, the new table's structure block, and then the first 25 bytes of
// the old file's index-name area (when it had one), whose offset it stores
// at 16: in such a file the view-index name is that 25-byte trailer.
//
// Header (every byte not listed is 0):
//   0   u8    copy of byte 46 of the table header when the settings were kept
//   1   u8    0 written by the table view; 7 by the rewrite after a
//             conversion (7 makes the reader accept a byte 0 that differs)
//   2   u8    'F' when the image showed a form, else 0
//   3   text  with 'F': the form number in decimal, NUL-terminated (3 bytes)
//   6   10    the table's shown name, NUL-padded (the rewrite keeps the
//             field count + 1 at 6-7 and header bytes 96-99 at 8-11); never
//             read back
//   16  u16   file offset of the view-index name (56 + 18 x (n+1)); 0 none;
//             bytes 18-19 are 0
//   20  u8    record highlight attribute; 0 none
//   21  u8    field highlight attribute; 0 none
//
// Column record (18 bytes; every byte not listed is 0; the rewrite after a
// restructure puts a u16 1 at +0, which readers ignore):
//   +2  i16   first offset of the column in the row
//   +4  i16   last offset of the column in the row
//   +6  u16   field number minus 1 (the record-number column: n); below
//             256 fields the high byte at +7 is 0, so a reader of the one
//             byte at +6 reads the same; the 256th field's table needs both
//   +12 u8    alignment (0 left, 1 right)
//   +13 u8    column width
//   +14 u8    value width
//   +15 u8    format code
//   +16 u8    decimals
#pragma once
#include <cstddef>

namespace storage {

constexpr size_t kSetHeaderSize = 56;
constexpr size_t kSetColumnSize = 18;
constexpr size_t kSetIndexNameSize = 80;
constexpr size_t kSetRewriteTrailerSize = 25;  // the index name as the rewrite carries it

constexpr int kSetStamp = 0;
constexpr int kSetWriter = 1;
constexpr int kSetFormMark = 2;
constexpr int kSetFormNumber = 3;
constexpr int kSetFormNumberSize = 3;
constexpr int kSetShownName = 6;
constexpr int kSetShownNameSize = 10;
constexpr int kSetIndexNameOffset = 16;
constexpr int kSetRecordHighlight = 20;
constexpr int kSetFieldHighlight = 21;

constexpr unsigned char kSetWrittenByView = 0;
constexpr unsigned char kSetWrittenByRewrite = 7;

constexpr int kSetColFirst = 2;
constexpr int kSetColLast = 4;
constexpr int kSetColField = 6;  // field number - 1
constexpr int kSetColAlignment = 12;
constexpr int kSetColWidth = 13;
constexpr int kSetColValueWidth = 14;
constexpr int kSetColFormat = 15;
constexpr int kSetColDecimals = 16;

// Where the column records end and the index name begins.
constexpr size_t set_index_name_offset(size_t field_count) { return kSetHeaderSize + kSetColumnSize * (field_count + 1); }
constexpr size_t set_file_size(size_t field_count) { return set_index_name_offset(field_count) + kSetIndexNameSize; }

}  // namespace storage
