// modes/structure_checks.h: the two checks of the structure table that
// Create and Restructure edit (one record a field: a 25-byte name, then the
// type text): the type text typed into a row, and a name typed over a row,
// which in Restructure may rename a former field or move another row's
// field to the current row.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace modes {

constexpr int kStructNameBytes = 25;    // the name field, compared case-insensitively over all of it
constexpr int kStructRowKeptBytes = 30; // name and type: what a moved row carries
constexpr int kRestructureNameEntry = 26;  // one former field name of the restructure name list

// Messages of the type text.
constexpr int kMsgAlphaNeedsWidth = 109;
constexpr int kMsgMemoWidthRange = 111;
constexpr int kMsgAlphaWidthRange = 151;
constexpr int kMsgNotAFieldType = 458;
constexpr int kMsgMemoNeedsWidth = 487;
constexpr int kMsgMemoNoStar = 577;
constexpr const char* kTextMovingField = "Moving ";
constexpr const char* kTextMovingFieldEnd = " field...";

// The former field names of the table under restructure, one entry a
// field (a NUL-padded name): a row renamed over one of them renames that
// entry, so the field keeps its values under the new name. Part of
// ModesState; filled when Restructure builds its structure table.
struct RestructureNameList {
  std::vector<std::array<char, kRestructureNameEntry>> names;
};
RestructureNameList& restructure_names();

// 0 when text is a field type the structure table takes, else -1 after the
// message.
int check_structure_type_text(std::string_view text);
// The name typed into the current record of the structure table (Restructure):
// stored, renaming a former field, or moving the row of the field of that
// name to the current record. 0, or -1 when the table could not be changed.
int restructure_name_field(int16_t table, std::string_view name);

}  // namespace modes
