// views/form_file.h: the byte layout of a form file (.F, .F1 to .F14) as the
// form reader takes it, defined once for the reader, the fuzz target and the
// test writer, and the parse of a whole file into what a form instance keeps.
// The form file is outside input: every count, length and offset below is
// checked against the bytes before it is used.
//
// Layout (little-endian, no padding):
//   header, 96 bytes:
//     0      byte     the table's second change counter when written
//     1      byte     7
//     2      40       title, NUL-terminated (the window title)
//     43     byte     rows of the form's area
//     44     byte     columns of the form's area
//     45     byte     detail count (0: byte 52 gives it)
//     46     byte     record slots of the multi-record region (below 2: one record)
//     47-50  byte x 4 region first row, first column, last row, last column
//     52     byte     detail count read when byte 45 is 0
//     54     u16      the table's field count + 1
//     56     u32      stamp: the table header's u32 at 96 (4.0-format tables)
//     90     u16      display-only mask: bit 0 the master, bit d the d-th detail
//     93     byte     page count (1 to 15)
//     94     byte     data-field places on all pages
//     95     byte     calculated and display places on all pages
//   each page: page header, 6 bytes: 0x01 0x17, u16 size, byte 4 data-field
//     places, byte 5 calculated places; then the places (10 bytes each):
//       0 row, 1 first column, 2 last column, 3 field number - 1 (the table's
//       field count places the record number; 255 a calculated field),
//       4 colour attribute, 5 monochrome attribute, 6 unused, 7 further bytes
//       of a data place, 8 expression length (its text follows the place),
//       9 lines (0 taken as 1)
//     then the page's 23 monochrome screen-text lines.
//   detail records, one after another, the first starting 0x01 0x01 0x60 0x00:
//     4 table name (NUL-terminated, up to 85), 85 form number text (up to 3,
//     NUL-terminated or filling 85-87), u16 88 detail byte, 90 page - 1,
//     92 row origin, 94 column origin, 96 linked, 98 link count; 100 bytes, or,
//     when any of bytes 96-98 is not 0, 104 + 3 x count: at 104 one byte per
//     link field (master field number - 1), then two bytes per link field.
//   the colour screen-text lines of all pages, 23 per page.
//   (the table descriptor follows; the reader does not use it)
// Screen-text line: 2-byte cells (character, attribute); a run of equal cells
// is 6 bytes 0x7F 'L', u16 count, character, attribute; 0x7F 'E' ends it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace views {

// Header offsets.
constexpr size_t kFormHeaderSize = 96;
constexpr size_t kFormTitle = 2;
constexpr size_t kFormTitleSize = 40;
constexpr size_t kFormAreaRows = 43;
constexpr size_t kFormAreaColumns = 44;
constexpr size_t kFormDetailCount = 45;
constexpr size_t kFormRegionSlots = 46;
constexpr size_t kFormRegionFirstRow = 47;
constexpr size_t kFormRegionFirstColumn = 48;
constexpr size_t kFormRegionLastRow = 49;
constexpr size_t kFormRegionLastColumn = 50;
constexpr size_t kFormDetailCountAlt = 52;
constexpr size_t kFormFieldsPlusOne = 54;
constexpr size_t kFormStamp = 56;
constexpr size_t kFormDisplayOnlyMask = 90;
constexpr size_t kFormPageCount = 93;
constexpr size_t kFormDataPlaces = 94;
constexpr size_t kFormDisplayPlaces = 95;
constexpr size_t kFormStampReadSize = 100;  // what is read before the stamp is compared

// Page header and places.
constexpr size_t kFormPageHeaderSize = 6;
constexpr uint8_t kFormPageMark[2] = {0x01, 0x17};
constexpr size_t kFormPageDataPlaces = 4;
constexpr size_t kFormPageCalcPlaces = 5;
constexpr size_t kFormPlaceSize = 10;
constexpr size_t kPlaceRow = 0, kPlaceFirstColumn = 1, kPlaceLastColumn = 2, kPlaceField = 3;
constexpr size_t kPlaceColour = 4, kPlaceMono = 5, kPlaceExtra = 7, kPlaceExpression = 8, kPlaceLines = 9;
constexpr uint8_t kPlaceCalculated = 255;  // byte 3 of a calculated field's place

// Detail records.
constexpr uint8_t kFormDetailMark[4] = {0x01, 0x01, 0x60, 0x00};
constexpr size_t kDetailName = 4;
constexpr size_t kDetailFormText = 85;
constexpr size_t kDetailFormTextSize = 3;
constexpr size_t kDetailByte = 88, kDetailPage = 90, kDetailRow = 92, kDetailColumn = 94;
constexpr size_t kDetailLinked = 96, kDetailLinkCount = 98;
constexpr size_t kDetailPlainSize = 100;
constexpr size_t kDetailLinkMap = 104;

// Screen text.
constexpr int kFormPageLines = 23;
constexpr uint8_t kTextEscape = 0x7F, kTextRun = 'L', kTextEnd = 'E';
constexpr size_t kTextRunSize = 6;

constexpr int kMaxFormPages = 15;

// One placed data field, in the order of the pages and of the places on a page.
struct FormFieldEntry {
  uint16_t field = 0;        // table field number from 1; field count + 1 the record number (256 fits)
  uint8_t row = 0;           // page row
  uint8_t position = 0;      // 1 for the first field of a row on its page, else the previous + 1
  uint8_t lines = 0;         // lines the field takes (0 read as 1)
  uint8_t first_column = 0;
  uint8_t last_column = 0;
};

// One linked-detail record as read.
struct FormDetailRecord {
  std::string table_name;     // as stored; the caller makes it a full path
  std::string form_text;      // what follows ".f" in the detail's form file name
  uint16_t detail_byte = 0;
  uint8_t page = 0;           // master page of the detail's area, from 1
  uint8_t row_origin = 0;
  uint8_t column_origin = 0;
  uint8_t link_count = 0;     // 0: not linked
  std::vector<uint8_t> link_map;  // 3 bytes per link field: master field number from 1, then the stored pair
};

// What a form instance takes from a whole form file. Offsets are 32-bit: a
// form over 64 KB keeps true offsets.
struct FormFileContents {
  int page_count = 0;
  uint32_t page_offsets[kMaxFormPages] = {};  // field block of page p at entry p - 1
  uint32_t text_offsets[kMaxFormPages] = {};  // colour screen text of page p
  std::vector<FormFieldEntry> entries;        // the data places in page order
  std::vector<FormDetailRecord> details;
};

// Parses a whole form file for a table of field_count fields. Returns "" when
// accepted, else a fixed text naming the fault; nothing past bytes is read.
const char* form_file_parse(std::span<const uint8_t> bytes, int field_count, FormFileContents* out);

// The length of one screen-text line from pos up to and including 0x7F 'E';
// 0 when the line does not end inside bytes.
size_t screen_line_length(std::span<const uint8_t> bytes, size_t pos);

}  // namespace views
