// storage/table_sort_internal.h: what the sort's sources share: the slots
// records are sorted in, the chunks of sort memory, the in-memory sorts and
// the writer that appends to the target. The work files' record form is in
// storage/table_sort_external.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "storage/table_sort.h"

namespace storage {

// A slot is the record followed by its 4-byte place in the source (u32):
// ties between equal keys fall to it, so every sort below is stable.
struct SortContext {
  const SortRequest* rq = nullptr;
  int16_t source = -1;
  uint32_t record_size = 0;
  uint32_t slot = 0;                 // record_size + 4
  std::vector<uint8_t> mask;         // readable fields (storage/password_rights.h)
  bool hidden = false;               // some field is masked
  std::vector<const SortKey*> keys;  // the active keys
  int failure_message = 0;           // the message a failed step showed
};

// The chunks of sort memory as stretches of one arena: chunk i holds slots
// first[i] .. first[i] + count[i] - 1.
struct SortChunks {
  std::vector<uint8_t> arena;
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  uint32_t capacity = 0;            // slots in all chunks
  uint8_t* at(uint32_t i) { return arena.data() + static_cast<size_t>(i) * slot; }
  uint32_t slot = 0;
};

// Allocates chunks for up to `records` slots within the request's memory;
// false (message 3 shown) when not even one slot fits.
bool sort_chunks_allocate(const SortContext& c, uint32_t records, SortChunks* out);

// Slots in order: keys, then the place in the source.
int sort_slot_compare(const SortContext& c, const uint8_t* a, const uint8_t* b);
// Reads the source record under the cursor into a slot (masked), with its place.
bool sort_read_slot(SortContext& c, uint32_t place, uint8_t* slot);

void natural_merge_sort(SortContext& c, uint8_t* slots, uint32_t n);
// False after message 475 or 476.
bool quick_sort_records(SortContext& c, uint8_t* slots, uint32_t n);

// Appends sorted slots to the target, dropping duplicates when asked and
// copying memo values when asked.
struct SortWriter {
  SortContext* c = nullptr;
  int16_t target = -1;
  std::vector<std::vector<uint8_t>> group;  // written records with the current keys (duplicates)
  std::vector<uint8_t> copy;                // the record with its own memo values
  uint32_t written = 0;
  platform::Status status{};
};
bool sort_writer_put(SortWriter& w, const uint8_t* slot);

// Sorts records that fit in the chunks / through the work files; both feed
// the writer and answer its status.
platform::Status sort_in_memory(SortContext& c, SortChunks& m, uint32_t n, SortWriter& w);
platform::Status sort_external(SortContext& c, SortChunks& m, uint32_t n, SortWriter& w, int* work_files);
// Reads the source and feeds the writer by the sort that fits.
platform::Status sort_records_into(SortContext& c, SortWriter& w, SortResult* out);
// The in-place sort through a work table renamed over the source
// (storage/table_sort_in_place.cpp).
platform::Status sort_in_place(SortContext& c, SortResult* out);

}  // namespace storage
