// views/form_file.cpp: parsing a whole form file into what a form instance
// keeps. Layout: views/form_file.h. The file is walked place by place and
// line by line rather than searched for its markers: a screen cell of
// character 1 and attribute 0x17 reads like a page mark, and a search
// could land inside a page's text.
#include "views/form_file.h"

#include <cstring>

#include "platform/little_endian.h"

namespace views {

// Walks a form file's bytes once from front to back and collects the offsets, field places and
// detail records a form instance keeps. form_file_parse reads the header, then hands one running
// position to parse_pages, to parse_detail for each record and to skip_page_text for the second
// set of screen texts, so each stage must leave it exactly where the next begins. A refusal is a
// fixed text, and out may then be partly filled. screen_line_length measures one line and can use
// 0 for "no end", as even an empty line takes two bytes.
size_t screen_line_length(std::span<const uint8_t> bytes, size_t pos) {
  size_t at = pos;
  // The position is compared first because the sizes are unsigned: past the end, the subtraction
  // would wrap to a huge number.
  while (at <= bytes.size() && bytes.size() - at >= 2) {
    if (bytes[at] == kTextEscape && bytes[at + 1] == kTextEnd) return at + 2 - pos;
    // A run is stepped over whole, so a count or cell that happens to read 0x7F 'E' does not end
    // the line. A run followed by the end mark measures 6 + 2 = 8.
    if (bytes[at] == kTextEscape && bytes[at + 1] == kTextRun) {
      if (bytes.size() - at < kTextRunSize) return 0;
      at += kTextRunSize;
    } else {
      at += 2;
    }
  }
  return 0;
}

namespace {

// Steps over one page's 23 lines; false when one does not end inside bytes.
bool skip_page_text(std::span<const uint8_t> bytes, size_t* pos) {
  for (int line = 0; line < kFormPageLines; ++line) {
    const size_t n = screen_line_length(bytes, *pos);
    if (n == 0) return false;
    *pos += n;
  }
  return true;
}

// Compares the room left rather than pos + n, so neither side can wrap whatever pos is.
bool has(std::span<const uint8_t> bytes, size_t pos, size_t n) { return pos <= bytes.size() && bytes.size() - pos >= n; }

// Makes no check of its own; has() must have covered both bytes.
uint16_t u16_at(std::span<const uint8_t> bytes, size_t pos) { return platform::le_get_u16(bytes.data() + pos); }

const char* parse_pages(std::span<const uint8_t> bytes, int field_count, FormFileContents* out, size_t* pos) {
  // The limit holds over all pages together and lets read_form_file copy the entries into a vector
  // of this same size.
  const size_t max_entries = size_t(field_count) + 1;  // every field and the record number
  for (int p = 0; p < out->page_count; ++p) {
    if (!has(bytes, *pos, kFormPageHeaderSize)) return "page header past the end of the file";
    if (bytes[*pos] != kFormPageMark[0] || bytes[*pos + 1] != kFormPageMark[1]) return "page header mark missing";
    out->page_offsets[p] = uint32_t(*pos);
    const int data = bytes[*pos + kFormPageDataPlaces];
    const int calc = bytes[*pos + kFormPageCalcPlaces];
    *pos += kFormPageHeaderSize;
    for (int i = 0; i < data; ++i) {
      if (!has(bytes, *pos, kFormPlaceSize)) return "field place past the end of the file";
      const uint8_t* pl = bytes.data() + *pos;
      // Equality passes on purpose. With 4 fields, stored 0 to 3 are fields 1 to 4, and stored 4
      // becomes entry 5, the record number.
      if (pl[kPlaceField] > field_count) return "field place names a field the table lacks";
      if (out->entries.size() >= max_entries) return "more field places than the table has fields";
      FormFieldEntry e;
      e.field = uint16_t(pl[kPlaceField] + 1);
      e.row = pl[kPlaceRow];
      e.first_column = pl[kPlaceFirstColumn];
      e.last_column = pl[kPlaceLastColumn];
      e.lines = pl[kPlaceLines];
      // The i > 0 test guarantees an entry to look back at and keeps a page from continuing the
      // row of the page before. Rows 2, 2, 3 give positions 1, 2, 1.
      e.position = (i > 0 && out->entries.back().row == e.row) ? uint8_t(out->entries.back().position + 1) : 1;
      out->entries.push_back(e);
      *pos += kFormPlaceSize + pl[kPlaceExtra];
    }
    // Display places are only stepped over; they add no entries and do not count toward
    // max_entries.
    for (int i = 0; i < calc; ++i) {
      if (!has(bytes, *pos, kFormPlaceSize)) return "calculated place past the end of the file";
      const uint8_t* pl = bytes.data() + *pos;
      if (pl[kPlaceField] != kPlaceCalculated && pl[kPlaceField] > field_count)
        return "display place names a field the table lacks";
      *pos += kFormPlaceSize + pl[kPlaceExpression];
    }
    // The length bytes of a place are added unchecked. The next has() catches an overshoot between
    // places; this catches one after the last place.
    if (*pos > bytes.size()) return "place text past the end of the file";
    if (!skip_page_text(bytes, pos)) return "page screen text past the end of the file";
  }
  return "";
}

const char* parse_detail(std::span<const uint8_t> bytes, int field_count, int page_count, size_t* pos,
                         FormDetailRecord* d) {
  if (!has(bytes, *pos, kDetailPlainSize)) return "detail record past the end of the file";
  const uint8_t* r = bytes.data() + *pos;
  if (std::memcmp(r, kFormDetailMark, sizeof kFormDetailMark) != 0) return "detail record mark missing";
  // The end must lie in bytes 4 to 84, otherwise the assignment below would run on into the form
  // number text.
  const void* name_end = std::memchr(r + kDetailName, 0, kDetailFormText - kDetailName);
  if (!name_end) return "detail table name without its end";
  d->table_name.assign(reinterpret_cast<const char*>(r + kDetailName));
  if (d->table_name.empty()) return "detail record names no table";
  // Three digits may fill the text without a NUL, so the bound ends the loop too. An empty text is
  // accepted and leads to a plain ".f" name.
  for (size_t i = 0; i < kDetailFormTextSize && r[kDetailFormText + i] != 0; ++i) {
    const char c = char(r[kDetailFormText + i]);
    if (c < '0' || c > '9') return "detail form number is not a number";
    d->form_text.push_back(c);
  }
  d->detail_byte = u16_at(bytes, *pos + kDetailByte);
  const uint16_t page = u16_at(bytes, *pos + kDetailPage);
  if (page >= page_count) return "detail lies on a page the form lacks";
  d->page = uint8_t(page + 1);
  const uint16_t row = u16_at(bytes, *pos + kDetailRow), column = u16_at(bytes, *pos + kDetailColumn);
  if (row > 255 || column > 255) return "detail origin out of range";
  d->row_origin = uint8_t(row);
  d->column_origin = uint8_t(column);
  const bool linked = u16_at(bytes, *pos + kDetailLinked) != 0;
  const uint16_t count = u16_at(bytes, *pos + kDetailLinkCount);
  // A count without the linked flag still makes the record long, so its map has to be stepped over
  // although it is not kept.
  const bool long_record = r[kDetailLinked] | r[kDetailLinked + 1] | r[kDetailLinkCount];
  if (!long_record) {
    *pos += kDetailPlainSize;
    return "";
  }
  if (count > 255) return "detail link count out of range";
  const size_t size = kDetailLinkMap + 3 * size_t(count);
  if (!has(bytes, *pos, size)) return "detail link map past the end of the file";
  if (linked) {
    d->link_count = uint8_t(count);
    d->link_map.resize(3 * size_t(count));
    for (size_t k = 0; k < count; ++k) {
      // The file stores all master fields first and the pairs after them; the map interleaves
      // them. With count 2, the second triple comes from byte 105 plus 1, then bytes 108 and 109.
      const uint8_t master = r[kDetailLinkMap + k];
      if (master >= field_count) return "detail link names a field the master lacks";
      d->link_map[3 * k] = uint8_t(master + 1);
      d->link_map[3 * k + 1] = r[kDetailLinkMap + count + 2 * k];
      d->link_map[3 * k + 2] = r[kDetailLinkMap + count + 2 * k + 1];
    }
  }
  *pos += size;
  return "";
}

}  // namespace

const char* form_file_parse(std::span<const uint8_t> bytes, int field_count, FormFileContents* out) {
  *out = FormFileContents{};
  if (bytes.size() < kFormHeaderSize) return "form file shorter than its header";
  if (field_count < 1 || field_count > 255) return "table field count out of range";
  out->page_count = bytes[kFormPageCount];
  if (out->page_count == 0) return "form has no pages";
  // The offset arrays have kMaxFormPages entries, so this must precede parse_pages, which writes
  // one per page.
  if (out->page_count > kMaxFormPages) return "form has more than 15 pages";
  size_t pos = kFormHeaderSize;
  if (const char* why = parse_pages(bytes, field_count, out, &pos); *why) return why;
  if (out->entries.size() != bytes[kFormDataPlaces]) return "header field count differs from the pages";
  const int details = bytes[kFormDetailCount] ? bytes[kFormDetailCount] : bytes[kFormDetailCountAlt];
  out->details.resize(size_t(details));
  for (FormDetailRecord& d : out->details)
    if (const char* why = parse_detail(bytes, field_count, out->page_count, &pos, &d); *why) return why;
  for (int p = 0; p < out->page_count; ++p) {
    // These offsets are known only now, since the colour texts of all pages follow the last detail
    // record. Bytes after them are accepted unread.
    out->text_offsets[p] = uint32_t(pos);
    if (!skip_page_text(bytes, &pos)) return "colour screen text past the end of the file";
  }
  return "";
}

}  // namespace views
