// tests/support/form_writer.h: writes form files from a description, in the
// layout of views/form_file.h, for the tests of the form reader (and, once
// the Tools write forms, to check what they write). The writer notes where
// it put each part so a test can compare the reader's offsets with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct FormPlaceSpec {
  uint8_t row = 0, first_column = 0, last_column = 0;
  uint8_t field = 0;          // 0-based field index; the field count the record number; 255 calculated
  uint8_t lines = 1;
  uint8_t colour = 0x1F, mono = 0x07;
  uint8_t extra = 0;          // byte 7: further bytes after a data place (written as zeros)
  std::string expression;     // a calculated place's text
};

// A data or display place of a field (0-based; the field count places the
// record number), and a calculated field's place with its expression.
FormPlaceSpec place(uint8_t row, uint8_t first_column, uint8_t last_column, uint8_t field, uint8_t lines = 1);
FormPlaceSpec calc_place(uint8_t row, uint8_t first_column, uint8_t last_column, const std::string& expression);

struct FormPageSpec {
  std::vector<FormPlaceSpec> data;   // data-field places
  std::vector<FormPlaceSpec> calc;   // calculated and display places
  std::vector<std::string> text;     // screen lines (at most 23; padded with blank ones to 23, each to 80)
};

struct FormDetailSpec {
  std::string table;          // stored at 4
  std::string form_text;      // stored at 85 ("" the standard form)
  uint16_t detail_byte = 0;
  uint16_t page = 0;          // 0-based page of the master
  uint16_t row = 0, column = 0;
  struct Link {
    uint8_t master_field;     // 0-based master field feeding the detail's k-th field
    uint16_t pair;            // the two bytes kept in the link entry
  };
  std::vector<Link> links;    // empty: a 100-byte unlinked record
};

struct FormSpec {
  std::string title = "Form";
  uint8_t area_rows = 23, area_columns = 80;
  uint8_t region_slots = 0;
  uint8_t region[4] = {};     // first row, first column, last row, last column
  uint32_t stamp = 0;
  uint16_t display_only_mask = 0;
  bool detail_count_at_52 = false;  // byte 45 left 0 and the count put in byte 52
  std::vector<FormPageSpec> pages;
  std::vector<FormDetailSpec> details;
};

struct WrittenForm {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> page_offsets;   // field block of each page
  std::vector<uint32_t> text_offsets;   // colour screen text of each page
  uint32_t details_at = 0;              // first detail record (0 none)
};

WrittenForm write_form(const FormSpec& spec);
// A one-page master form (its table's stamp, one data place) with one detail
// below it on `row`, linked on the master's first field.
FormSpec master_detail_form(uint32_t stamp, const FormPlaceSpec& master_place, const std::string& detail_table,
                            uint16_t row);
// One screen line: cells of (character, attribute), 4 or more equal cells as
// one repeat run, ended by 0x7F 'E'; padded with spaces to 80 columns.
std::vector<uint8_t> screen_line(const std::string& text, uint8_t attribute);
// Writes bytes to path; false on failure.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace test_support
