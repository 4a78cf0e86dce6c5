// views/form_file_standard.h: the plain-pages standard form a table shown
// through its standard form gets when it has none: its fields one below the
// other, 19 to a page, with the record number at the top right. It stands in
// for the table tools' writer of special forms, in the same file layout
// (views/form_file.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace views {

constexpr int kPlainFieldsPerPage = 19;

// The form's bytes for an open table; empty when the table is not open or
// has no fields.
std::vector<uint8_t> plain_pages_form(int16_t table, std::string_view display_name);
// write_special_form's kind 1 for the table named (path without extension):
// writes its .F through a temporary name. 0, or -1 (a kind other than 1, the
// table not opening, the file not written).
int write_plain_pages_form(std::string_view table, std::string_view display_name, int kind);

}  // namespace views
