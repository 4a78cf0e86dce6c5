// views/form_file_standard.cpp: the plain-pages standard form. Layout:
// views/form_file.h.
#include "views/form_file_standard.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "views/form_file.h"
#include "views/form_instances.h"

namespace views {

namespace {

// Builds a complete form file in memory from an open table's field list and writes it beside the
// table. plain_pages_form lays down the header, then each page with its places and text, then the
// text of all pages again, then a field list; the helpers append to one growing vector, so the
// order of the calls is the file layout. A field's row is set twice, in its place and in its text
// line, and the two must change together. write_plain_pages_form needs the table open only while
// the bytes are built.
constexpr uint8_t kTextAttr = 0x07, kTitleAttr = 0x70, kPlaceAttr = 0x07;
constexpr int kLastValueColumn = 76;
constexpr size_t kDescriptorNameSize = 79;

// Overwrites two bytes that must exist already; it does not grow the vector.
void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) { platform::le_put_u16(b.data() + at, v); }

// One screen line of cells, 4 or more equal cells as a repeat run; padded to 80.
void append_line(std::vector<uint8_t>& out, std::vector<std::pair<char, uint8_t>> cells) {
  while (cells.size() < 80) cells.push_back({' ', kTextAttr});
  for (size_t i = 0; i < cells.size();) {
    size_t run = 1;
    while (i + run < cells.size() && cells[i + run] == cells[i]) ++run;
    // A run costs 6 bytes and a plain cell 2, so three cells gain nothing and four save 2. A blank
    // line of 80 cells shrinks to 6 + 2 bytes.
    if (run >= 4) {
      const uint8_t r[kTextRunSize] = {kTextEscape, kTextRun, uint8_t(run), uint8_t(run >> 8), uint8_t(cells[i].first),
                                       cells[i].second};
      out.insert(out.end(), r, r + sizeof r);
    } else {
      for (size_t k = 0; k < run; ++k) out.insert(out.end(), {uint8_t(cells[i].first), cells[i].second});
    }
    i += run;
  }
  out.insert(out.end(), {kTextEscape, kTextEnd});
}

void add_text(std::vector<std::pair<char, uint8_t>>& cells, std::string_view text, uint8_t attr) {
  for (char c : text) cells.push_back({c, attr});
}

void append_page_text(std::vector<uint8_t>& out, const storage::OpenTableEntry& t, std::string_view name, int page,
                      int first, int count) {
  append_line(out, {});
  std::vector<std::pair<char, uint8_t>> title;
  const std::string number = std::to_string(page + 1);
  // Both forms of the lead put the "#" in column 70, just before the record number's place at 71:
  // 66 + 4 on the first page, 59 + 9 + 2 on later ones, the name and number lengths cancelling
  // out. A name too long for this gets no lead and pushes the "#" right.
  const int lead = page == 0 ? 66 - int(name.size()) : 59 - int(name.size()) - int(number.size());
  title.assign(size_t(std::max(lead, 0)), {' ', kTextAttr});
  add_text(title, name, kTitleAttr);
  add_text(title, page == 0 ? "    #" : "    Page " + number + "  #", kTextAttr);
  append_line(out, title);
  for (int i = 0; i < count; ++i) {
    std::vector<std::pair<char, uint8_t>> line(2, {' ', kTextAttr});
    add_text(line, t.fields[size_t(first + i)].name, kTextAttr);
    add_text(line, ":", kTextAttr);
    append_line(out, line);
  }
  // Fills up to exactly 23 lines, the number the parser steps over per page. A full page of 19
  // fields gets two blank lines here.
  for (int line = 2 + count; line < kFormPageLines; ++line) append_line(out, {});
}

// The place of field i (0-based) on its page.
void append_field_place(std::vector<uint8_t>& out, const storage::OpenTableEntry& t, int i, int row, int w) {
  const storage::FieldDescriptor& f = t.fields[size_t(i)];
  // Two blanks, the name, the colon and one blank come before the value, hence the 4.
  const int own = int(std::char_traits<char>::length(f.name)) + 4;
  // Values line up at w unless that would run past column 76; then the value starts right after
  // its own name. With w 20 and width 60, a 5-letter name gives columns 9 to 68.
  int first = w + f.width > kLastValueColumn ? own : w;
  int last = first + f.width - 1;
  // These types get a fixed span on screen, whatever their stored width; memos and blobs take the
  // rest of the row.
  switch (storage::FieldTypeCode(f.type)) {
    case storage::FieldTypeCode::Date: last = first + 10; break;
    case storage::FieldTypeCode::Number:
    case storage::FieldTypeCode::Currency:
    case storage::FieldTypeCode::Long: last = first + 22; break;
    case storage::FieldTypeCode::Short: last = first + 5; break;
    case storage::FieldTypeCode::Memo:
    case storage::FieldTypeCode::Blob:
      first = own;
      last = kLastValueColumn;
      break;
    default: break;
  }
  // last is cut before first, so a start beyond column 76 becomes a one-column place instead of a
  // reversed one.
  last = std::min(last, kLastValueColumn);
  first = std::min(first, last);
  // The field goes in counted from 0, as parse_pages adds 1. The zero length bytes mean the next
  // place follows directly.
  const uint8_t pl[kFormPlaceSize] = {uint8_t(row), uint8_t(first), uint8_t(last), uint8_t(i), kPlaceAttr, kPlaceAttr,
                                      0, 0, 0, 1};
  out.insert(out.end(), pl, pl + sizeof pl);
}

}  // namespace

std::vector<uint8_t> plain_pages_form(int16_t table, std::string_view display_name) {
  const storage::OpenTableEntry* t = storage::open_table_entry(table);
  // Field numbers and counts are stored in single bytes, and the stamp below copies header bytes
  // 96 to 99, so both limits are needed.
  if (!t || t->fields.empty() || t->fields.size() > 255 || t->header.size() < 100) return {};
  const int n = int(t->fields.size());
  // Rounds up: 19 fields give one page, 20 give two. The limit of 255 fields gives 14, within the
  // 15 the parser takes.
  const int pages = (n + kPlainFieldsPerPage - 1) / kPlainFieldsPerPage;
  std::string name(display_name);
  for (size_t i = 0; i < name.size(); ++i) name[i] = char(i ? std::tolower(uint8_t(name[i])) : std::toupper(uint8_t(name[i])));
  std::vector<uint8_t> b(kFormHeaderSize, 0);
  b[0] = t->header[storage::kHdrNewTableMark];
  b[1] = 7;
  // At most 39 characters are copied, so the zero fill always leaves a NUL.
  std::copy_n(name.begin(), std::min(name.size(), kFormTitleSize - 1), b.begin() + kFormTitle);
  b[42] = 1;
  b[kFormAreaRows] = uint8_t(std::min(n + 2, 21));
  b[kFormAreaColumns] = 77;
  b[kFormRegionSlots] = 1;
  b[53] = 7;
  put_u16(b, kFormFieldsPlusOne, uint16_t(n + 1));
  // read_form_file compares these four bytes with the table header; a mismatch there can make the
  // form stale.
  std::copy_n(t->header.begin() + 96, 4, b.begin() + kFormStamp);
  b[92] = 1;
  b[kFormPageCount] = uint8_t(pages);
  // Must equal the field places appended on all pages, or form_file_parse refuses the form. The
  // record number counts as a display place instead.
  b[kFormDataPlaces] = uint8_t(n);
  b[kFormDisplayPlaces] = uint8_t(pages);
  size_t longest = 0;
  for (const storage::FieldDescriptor& f : t->fields) longest = std::max(longest, std::char_traits<char>::length(f.name));
  const int w = int(longest) + 4;
  for (int p = 0; p < pages; ++p) {
    const int first = p * kPlainFieldsPerPage, count = std::min(kPlainFieldsPerPage, n - first);
    int size = 2 * (int(name.size()) - 1) + 200 + (first >= kPlainFieldsPerPage ? 16 : 0);
    for (int i = 0; i < count; ++i)
      size += 2 * (int(std::char_traits<char>::length(t->fields[size_t(first + i)].name)) - 1) + 8;
    // Kept as an index because later inserts may move the vector's storage.
    const size_t head = b.size();
    b.insert(b.end(), {kFormPageMark[0], kFormPageMark[1], 0, 0, uint8_t(count), 1});
    put_u16(b, head + 2, uint16_t(size));
    for (int i = 0; i < count; ++i) append_field_place(b, *t, first + i, i + 2, w);
    // Stored field n is one past the last field and so names the record number.
    const uint8_t number[kFormPlaceSize] = {1, 71, 76, uint8_t(n), kPlaceAttr, kPlaceAttr, 0, 0, 0, 1};
    b.insert(b.end(), number, number + sizeof number);
    append_page_text(b, *t, name, p, first, count);
  }
  // With no detail records, the second set of texts follows the last page directly.
  for (int p = 0; p < pages; ++p) {
    const int first = p * kPlainFieldsPerPage;
    append_page_text(b, *t, name, p, first, std::min(kPlainFieldsPerPage, n - first));
  }
  // The table descriptor: the field list the form was made for.
  size_t names = kDescriptorNameSize;
  // Counts the fixed table name area and each field name with its NUL: "Id" and "Name" give 79 + 3
  // + 5 = 87.
  for (const storage::FieldDescriptor& f : t->fields) names += std::char_traits<char>::length(f.name) + 1;
  const size_t d = b.size();
  b.resize(d + 6 + 4 * size_t(n) + kDescriptorNameSize, 0);
  b[d] = uint8_t(n);
  b[d + 2] = uint8_t(storage::hdr_u16(t->header.data(), storage::kHdrKeyFields));
  put_u16(b, d + 4, uint16_t(names));
  // All field numbers come first, then the type and width pairs. With 3 fields, numbers start at d
  // + 6, pairs at d + 12 and the table name at d + 18.
  for (int i = 0; i < n; ++i) {
    put_u16(b, d + 6 + 2 * size_t(i), uint16_t(i + 1));
    b[d + 6 + 2 * size_t(n) + 2 * size_t(i)] = t->fields[size_t(i)].type;
    b[d + 6 + 2 * size_t(n) + 2 * size_t(i) + 1] = t->fields[size_t(i)].width;
  }
  const std::string_view base = platform::path_base_name(t->name);
  std::copy_n(base.begin(), std::min(base.size(), kDescriptorNameSize - 1), b.begin() + ptrdiff_t(d + 6 + 4 * size_t(n)));
  for (const storage::FieldDescriptor& f : t->fields) b.insert(b.end(), f.name, f.name + std::char_traits<char>::length(f.name) + 1);
  return b;
}

int write_plain_pages_form(std::string_view table, std::string_view display_name, int kind) {
  if (kind != 1) return -1;
  const std::string db = std::string(table) + ".db";
  int16_t t = storage::find_open_table(db);
  const bool opened_here = t < 0;  // a table open already stays open
  if (opened_here && (storage::open_table_default(db, &t) != 0 || t < 0)) return -1;
  const std::vector<uint8_t> bytes = plain_pages_form(t, display_name);
  // Released only after the bytes are built, since plain_pages_form looks the table up by its
  // slot.
  if (opened_here) (void)storage::release_table(t);
  if (bytes.empty()) return -1;
  const std::string name = std::string(table) + ".f";
  const std::string temp = name + "~";
  // Written under the temporary name first, so a short write never leaves a partial file under the
  // form's own name.
  const int h = platform::dos_create(temp, 0);
  if (h < 0) return -1;
  const bool whole = platform::dos_write(h, bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size());
  (void)platform::dos_close(h);
  if (!whole || platform::dos_rename(temp, name) != 0) {
    (void)platform::dos_delete(temp);
    return -1;
  }
  return 0;
}

}  // namespace views
