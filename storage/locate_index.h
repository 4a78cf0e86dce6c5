// storage/locate_index.h: choosing the secondary index through which to
// locate a list of fields (descriptors: storage/secondary_index_state.h).
#pragma once
#include <cstdint>

namespace storage {

constexpr int kGradeAllFields = 21;   // every listed field is covered by the index
constexpr int kGradeSomeFields = 22;  // some are
constexpr int kGradeNoFields = 23;    // none

constexpr int kSearchScan = 10;       // choose_search_index: no index serves; scan the table
constexpr int kSearchPrimary = 11;    // the primary index serves
constexpr int kSearchSecondary = 12;  // an up-to-date secondary index serves

// The best up-to-date index for the field list and its grade. An index
// scores 1 plus the number of list entries that follow the last place of its
// first field and equal its next fields in order (0 when its first field is
// not listed); the highest score wins and a maintained index takes an equal
// score. 0, or -1 when the table has no up-to-date index.
int index_match_grade(int16_t t, const uint8_t* numbers, int count, int* position, int* grade);

// The index for locating the first `count` fields: the table's active index
// at once when its first field is among them; else the one with the most
// leading fields among them, the first seen on equal scores. -1 in every out
// value when the table has no up-to-date index.
void choose_locate_index(int16_t t, int count, int* position, int16_t* x, int16_t* y);

// The restricted detail range: while the active form is a linked detail,
// the detail table shows only its records first .. first + count - 1.
// table_is_linked_detail: 1 when t is that detail's table. table_record_range:
// that range (whatever t is) while a linked detail is active, else 1 to t's
// record count. outside_detail_range: 1 for a record number outside the
// range while a linked detail is active, else 0.
int table_is_linked_detail(int16_t t);
void table_record_range(int16_t t, int32_t* first, int32_t* last);
int outside_detail_range(int32_t record);

// Which index can serve a search on these fields: none for the restricted
// detail of the form shown or a table with undo entries; the primary index when
// the table is keyed and field 1 is listed; else the active index alone when
// it is an up-to-date secondary one (its first field must be listed); else
// any up-to-date index whose first field is listed.
int choose_search_index(int16_t t, const uint8_t* numbers, int count);

}  // namespace storage
