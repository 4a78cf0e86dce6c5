// storage/secondary_index.h: the secondary indexes of an open table: their
// entries, building, dropping, rebuilding and loading, and keeping the
// maintained ones in step with every record change. The files' names and
// headers are written atop storage/table_index_create.cpp, the entry layout
// atop storage/secondary_index_entry.cpp, the stamps in
// storage/secondary_index_stamps.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/secondary_index_state.h"
#include "storage/table_index_create.h"

namespace storage {

constexpr int kBuildDone = 0;
constexpr int kBuildRefused = 1;   // an index with the same label or fields exists (message box shown)
constexpr int kBuildFailed = -1;   // message 352 shown; no file of the index is left

// The .X entry of a record for an index: the key (storage/index_key.h), then
// for a maintained index the Hint (zero), else the record's number, block and
// offset. false when the definition does not fit the table or the .X file.
bool secondary_index_entry(int16_t t, int16_t x, const IndexDescriptor& d, const uint8_t* record, int32_t number,
                           uint16_t block, int16_t offset, std::vector<uint8_t>* out);
// Inserts an entry into the index's tree (.Y over .X): 0, or -1.
int secondary_index_insert_key(int16_t x, int16_t y, const uint8_t* entry);
// Deletes the entry equal to `entry`: 0, or -1 (internal error 411 when it is
// not there). A zoom position kept on that entry becomes -2 (void).
int index_delete_key(int16_t x, int16_t y, const uint8_t* entry);

// The INDEX statement's services. open_table_checked: open_table_default,
// any non-zero code giving -1; with `report` it first shows message 310
// (code 1), 555 (code 100), 548 naming the table's ".mb" file (code 200) or
// 317 (any other code).
int open_table_checked(std::string_view name, int16_t* out, bool report);
// Each name (letter case ignored; at most 16) becomes its field's number
// from 1: 0, or -1 at the first name the table does not have.
int resolve_index_field_names(int16_t t, const std::vector<std::string>& names, std::vector<uint8_t>* numbers);

// Defines, creates and fills an index on table t; the files are opened as
// *x and *y and a descriptor is registered. Same label or same fields:
// refused with the message box, or with `replacing` the old index is dropped.
int build_secondary_index(int16_t t, const NewIndex& ix, bool replacing, int16_t* x, int16_t* y);
// Drops and builds one index again with its own definition: 0, or -1 (the
// index stays dropped when the build fails).
int rebuild_secondary_index(int16_t t, const char* label, int16_t* x, int16_t* y);
// Removes one index (label compared byte for byte) and deletes its files.
void drop_secondary_index(int16_t t, const char* label);
// Removes every index of t; refused (1, message box) while one is the active
// index of a table: 0 done.
int delete_all_table_indexes(int16_t t);
// Rebuilds every index once (after the table was emptied): 0, or -1.
int empty_secondary_indexes(int16_t t);
// Rebuilds every stale index of a table that is not shared: 0, or -1.
int update_maintained_indexes(int16_t t);
// After a keyed change: rebuilds each stale maintained index of a table that
// is not shared.
int refresh_stale_indexes(int16_t t);
// The .X of the index whose label equals the text (letter case ignored),
// positioned on its first entry; -1 when none. Stale indexes are rebuilt first.
int16_t index_table_by_label(int16_t t, const char* label);

// At open: finds the table's .X?? files, opens each with its .Y and
// registers a descriptor; 0, or -1 when a pair could not be opened.
int load_secondary_indexes(int16_t t);
// At close: writes back and closes every index file and frees the links.
int close_secondary_indexes(int16_t t);
// Before a query reads a table that others may have changed: the fixed
// header of its primary index and of both files of every secondary index is
// read again from the file and their blocks leave the block cache. 0, or -1
// when a header could not be read.
int reload_table_indexes(int16_t t);
// Fills a descriptor from an open .X and .Y: 0, 10 (label unreadable) or -1
// (not an index file).
int index_descriptor_from_headers(int16_t t, int16_t x, int16_t y, IndexDescriptor* d);

// Keeping the maintained indexes of a keyed table in step with a record
// change: take the snapshot before changing the records, then apply it with
// the record as it was (null for an insert) and as it is (null for a delete).
// Only indexes that were up to date are changed and stamped; stale maintained
// ones are rebuilt afterwards (when the table is not shared). Unkeyed tables
// need nothing: their indexes go stale by their stamps.
struct IndexUpdate {
  uint8_t links[kIndexLinksMax];  // links of the maintained, up-to-date indexes
  int count = 0;
};
void secondary_index_prepare(int16_t t, IndexUpdate* u);
// 0, or -1 after an internal error (309 a key that should be there is not,
// 310 a key could not be inserted).
int secondary_index_apply(int16_t t, const IndexUpdate& u, const uint8_t* old_record, const uint8_t* new_record);

// Positions table t on the record named by the .X table's current entry: 0,
// or 1 when the record is not found.
int goto_record_from_index_entry(int16_t x, int16_t t);
// Sets t's record number from its active index (its position in index order).
void sync_index_position(int16_t t, int16_t x);

}  // namespace storage
