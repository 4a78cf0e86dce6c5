// storage/table_sort.h: sorting the records of a table into another table,
// or into itself, by a list of sort keys. Equal keys keep the order they had
// in the source. The work files are private and never outlive the sort.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

// Chunks of sort memory: at most this many, each at most this many bytes and records.
constexpr int kSortMaxChunks = 256;
constexpr uint32_t kSortChunkBytes = 60000;
constexpr uint32_t kSortChunkRecords = 32767;
constexpr uint32_t kSortHeapMax = 100000;       // records in the replacement-selection heap
constexpr uint32_t kSortMemoryDefault = kSortMaxChunks * kSortChunkBytes;
constexpr int kSortQuickStack = 100;            // 16-bit entries: 50 pending ranges
constexpr int kSortQuickMax = 10;               // stretches this short go to the quicksort

// One sort key, as the 8-byte entry of the request.
struct SortKey {
  uint8_t type;          // FieldTypeCode
  uint8_t width;
  uint16_t offset;       // in the record
  uint8_t active;        // 0: skipped
  uint8_t descending;
  int16_t comparator;    // kind for the report comparator, used when it is installed
};

// The report writer's own comparison of one key (-1, 0, 1), used in place
// of the ordinary one when set.
using ReportKeyCompare = int (*)(int16_t kind, const uint8_t* a, const uint8_t* b, const SortKey& key);

struct SortRequest {
  int16_t source = -1;              // open-table index
  int16_t target = -1;              // open-table index; ignored when in_place
  std::vector<SortKey> keys;
  bool in_place = false;            // the sorted records replace the source's
  bool drop_duplicates = false;     // a record equal in every readable field to one written is left out
  bool compare_memo_values = false; // duplicates compare memo fields by their whole values
  bool compare_bytes = false;       // duplicates compare the other fields byte for byte, not by the sort order
  bool copy_memo_values = false;    // memo values go into the target's .MB with each record
  uint32_t memory_bytes = kSortMemoryDefault;  // what the chunks may take
  ReportKeyCompare report_compare = nullptr;
};

struct SortResult {
  uint32_t written = 0;    // records appended to the target
  bool external = false;   // the records went through work files
  int work_files = 0;      // work files created (0 to 3)
  int16_t table = -1;      // in place: the source reopened after the replacement; else the target
};

// Sorts as requested. Failures show their numbered message (3 no memory,
// 5 no work buffer, 475 quicksort stack, internal error 1095 for memo
// copying without a target .MB) and answer a status; the source is never
// changed by a failed sort.
//  In place: the source must be unkeyed (a keyed table keeps key order) and
//  the user must see every field, else the sort is refused: hidden fields
//  would be written back as zeros. The sorted table is built beside the
//  source under a fresh name and renamed over it when complete; the source
//  slot is closed and the table reopened (SortResult.table).
platform::Status sort_table(const SortRequest& rq, SortResult* out);

// The order of two records: -1 when a sorts first, 1 when b does, 0 when
// every active key is equal.
int sort_compare(const SortRequest& rq, const uint8_t* a, const uint8_t* b);
// Two records equal over every field of the source the user may read (memo
// values compared whole when asked): 1 equal, 0 not.
int records_equal_for_sort(const SortRequest& rq, const uint8_t* a, const uint8_t* b);

// A killed sort's files (storage/table_sort_leftovers.cpp): the note in the
// private directory naming a sort in place's work table while it exists,
// and their removal by the next start (merge work files and the noted
// table; answers how many files went).
bool sort_work_table_note(std::string_view work);
void sort_work_table_done();
int remove_killed_sort_files();

}  // namespace storage
