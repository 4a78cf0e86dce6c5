// tests/support/form_writer.cpp: form files for tests. Layout: views/form_file.h.
#include "tests/support/form_writer.h"

#include <fstream>

#include "platform/little_endian.h"
#include "views/form_file.h"

namespace test_support {

namespace {

// Builds a form file in a byte vector, front to back. write_form fills a fixed-size header, then
// appends for each page a small header, its data places, its calculated places and its text, then
// the detail records, and last the text of each page again in another attribute. Offsets are noted
// as the buffer's size just before a part is appended, so that order must hold. put_u16 overwrites
// bytes in place and needs a buffer that already reaches past them.
void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) { platform::le_put_u16(b.data() + at, v); }

void append_place(std::vector<uint8_t>& out, const FormPlaceSpec& p) {
  uint8_t pl[views::kFormPlaceSize] = {};
  pl[views::kPlaceRow] = p.row;
  pl[views::kPlaceFirstColumn] = p.first_column;
  pl[views::kPlaceLastColumn] = p.last_column;
  pl[views::kPlaceField] = p.field;
  pl[views::kPlaceColour] = p.colour;
  pl[views::kPlaceMono] = p.mono;
  pl[views::kPlaceExtra] = p.extra;
  // The length has one byte, so an expression may be at most 255 characters long.
  pl[views::kPlaceExpression] = uint8_t(p.expression.size());
  pl[views::kPlaceLines] = p.lines;
  out.insert(out.end(), pl, pl + sizeof pl);
  // The zero bytes come before the expression: with extra 2 and the expression "A+B", five bytes
  // follow the fixed part.
  out.insert(out.end(), p.extra, 0);
  out.insert(out.end(), p.expression.begin(), p.expression.end());
}

void append_page_text(std::vector<uint8_t>& out, const FormPageSpec& page, uint8_t attribute) {
  for (int line = 0; line < views::kFormPageLines; ++line) {
    // Lines the page does not give are written as blank ones, and lines past kFormPageLines are
    // left out, so each page has the same number of lines.
    const std::vector<uint8_t> l =
        screen_line(size_t(line) < page.text.size() ? page.text[size_t(line)] : std::string(), attribute);
    out.insert(out.end(), l.begin(), l.end());
  }
}

void append_detail(std::vector<uint8_t>& out, const FormDetailSpec& d) {
  const size_t count = d.links.size();
  // A linked record needs three bytes for each link, one for the master field and two for the
  // pair. The zero fill also pads short names.
  std::vector<uint8_t> r(count ? views::kDetailLinkMap + 3 * count : views::kDetailPlainSize, 0);
  for (size_t i = 0; i < sizeof views::kFormDetailMark; ++i) r[i] = views::kFormDetailMark[i];
  // Stops where the form text begins, so a long table name is cut instead of running into the next
  // item.
  for (size_t i = 0; i < d.table.size() && views::kDetailName + i < views::kDetailFormText; ++i)
    r[views::kDetailName + i] = uint8_t(d.table[i]);
  for (size_t i = 0; i < d.form_text.size() && i < views::kDetailFormTextSize; ++i)
    r[views::kDetailFormText + i] = uint8_t(d.form_text[i]);
  put_u16(r, views::kDetailByte, d.detail_byte);
  put_u16(r, views::kDetailPage, d.page);
  put_u16(r, views::kDetailRow, d.row);
  put_u16(r, views::kDetailColumn, d.column);
  put_u16(r, views::kDetailLinked, count ? 1 : 0);
  put_u16(r, views::kDetailLinkCount, uint16_t(count));
  for (size_t k = 0; k < count; ++k) {
    r[views::kDetailLinkMap + k] = d.links[k].master_field;
    // The pairs start after all the master field bytes. With two links the fields are at 0 and 1
    // from the map's start and the pairs at 2 and 4.
    put_u16(r, views::kDetailLinkMap + count + 2 * k, d.links[k].pair);
  }
  out.insert(out.end(), r.begin(), r.end());
}

}  // namespace

FormPlaceSpec place(uint8_t row, uint8_t first_column, uint8_t last_column, uint8_t field, uint8_t lines) {
  FormPlaceSpec p;
  p.row = row;
  p.first_column = first_column;
  p.last_column = last_column;
  p.field = field;
  p.lines = lines;
  return p;
}

FormPlaceSpec calc_place(uint8_t row, uint8_t first_column, uint8_t last_column, const std::string& expression) {
  FormPlaceSpec p = place(row, first_column, last_column, views::kPlaceCalculated);
  p.expression = expression;
  return p;
}

std::vector<uint8_t> screen_line(const std::string& text, uint8_t attribute) {
  std::string cells = text;
  if (cells.size() < 80) cells.append(80 - cells.size(), ' ');
  std::vector<uint8_t> out;
  // Each turn takes the longest run of equal characters: "AB" gives two plain cells, then one run
  // of 78 blanks.
  for (size_t i = 0; i < cells.size();) {
    size_t run = 1;
    while (i + run < cells.size() && cells[i + run] == cells[i]) ++run;
    // Three plain cells take six bytes, as many as the values of a run entry, so four is the first
    // length where a run is shorter.
    if (run >= 4) {
      // The length is stored low byte first: a blank line's 80 cells give 0x50, 0x00.
      const uint8_t r[views::kTextRunSize] = {views::kTextEscape, views::kTextRun, uint8_t(run), uint8_t(run >> 8),
                                               uint8_t(cells[i]), attribute};
      out.insert(out.end(), r, r + sizeof r);
    } else {
      for (size_t k = 0; k < run; ++k) {
        out.push_back(uint8_t(cells[i]));
        out.push_back(attribute);
      }
    }
    i += run;
  }
  out.push_back(views::kTextEscape);
  out.push_back(views::kTextEnd);
  return out;
}

FormSpec master_detail_form(uint32_t stamp, const FormPlaceSpec& master_place, const std::string& detail_table,
                            uint16_t row) {
  FormSpec s;
  s.stamp = stamp;
  FormPageSpec p;
  p.data = {master_place};
  s.pages = {p};
  FormDetailSpec d;
  d.table = detail_table;
  d.row = row;
  // The master's first field feeds the detail's first field, with a pair value of 0.
  d.links = {{0, 0}};
  s.details = {d};
  return s;
}

WrittenForm write_form(const FormSpec& spec) {
  WrittenForm w;
  std::vector<uint8_t>& b = w.bytes;
  b.assign(views::kFormHeaderSize, 0);
  b[1] = 7;
  // Copies at most kFormTitleSize - 1 characters, so at least one zero byte stays behind the
  // title.
  for (size_t i = 0; i < spec.title.size() && i + 1 < views::kFormTitleSize; ++i)
    b[views::kFormTitle + i] = uint8_t(spec.title[i]);
  b[views::kFormAreaRows] = spec.area_rows;
  b[views::kFormAreaColumns] = spec.area_columns;
  b[spec.detail_count_at_52 ? views::kFormDetailCountAlt : views::kFormDetailCount] = uint8_t(spec.details.size());
  b[views::kFormRegionSlots] = spec.region_slots;
  for (size_t i = 0; i < 4; ++i) b[views::kFormRegionFirstRow + i] = spec.region[i];
  platform::le_put_u32(b.data() + views::kFormStamp, spec.stamp);
  put_u16(b, views::kFormDisplayOnlyMask, spec.display_only_mask);
  b[views::kFormPageCount] = uint8_t(spec.pages.size());
  // The header holds totals over all pages, while each page header holds its own counts: pages
  // with 3 and 4 data places give 7 here.
  size_t data = 0, calc = 0;
  for (const FormPageSpec& p : spec.pages) {
    data += p.data.size();
    calc += p.calc.size();
  }
  b[views::kFormDataPlaces] = uint8_t(data);
  b[views::kFormDisplayPlaces] = uint8_t(calc);
  for (const FormPageSpec& p : spec.pages) {
    w.page_offsets.push_back(uint32_t(b.size()));
    const uint8_t head[views::kFormPageHeaderSize] = {views::kFormPageMark[0], views::kFormPageMark[1], 0, 0,
                                                      uint8_t(p.data.size()), uint8_t(p.calc.size())};
    b.insert(b.end(), head, head + sizeof head);
    for (const FormPlaceSpec& pl : p.data) append_place(b, pl);
    for (const FormPlaceSpec& pl : p.calc) append_place(b, pl);
    append_page_text(b, p, 0x07);
  }
  // Zero can mean no details because the header always comes first, so no record starts at offset
  // 0.
  if (!spec.details.empty()) w.details_at = uint32_t(b.size());
  for (const FormDetailSpec& d : spec.details) append_detail(b, d);
  // A second pass, so these texts follow all the details. text_offsets points to these copies, not
  // to those inside the page blocks.
  for (const FormPageSpec& p : spec.pages) {
    w.text_offsets.push_back(uint32_t(b.size()));
    append_page_text(b, p, 0x1F);
  }
  return w;
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace test_support
