// tools/map_records.h: records carried from a source (or entry) table into
// the target tables a map table names. A map table has three alphanumeric
// fields: the source field, the target field and the target table, one
// record per field pair; a target table may be named by several records.
// A field mapping holds, for each target field, the index of the source
// field that feeds it (255: none).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

constexpr uint8_t kNoSourceField = 255;
using FieldPositions = std::array<uint8_t, 256>;

constexpr int kInternalKeyedWrite = 371, kInternalAppend = 372;

// The index (from 0) of the field of open table t whose name equals `name`
// ignoring case: 0 with *index set, or -1 when there is none.
int find_field_by_name(int16_t t, std::string_view name, int* index);

// Field f of record k (from 1) of open table t as text, trailing blanks
// cut; empty when the record cannot be reached.
std::string record_field_text(int16_t t, int32_t k, int f);

// The full path of a map table's target table text: ".db" added when it
// has no extension, relative to the working directory. A text naming an
// absolute path, a drive, or a ".." that climbs out of the working
// directory is refused, as is a path too long for its record: -1.
int map_target_table_path(std::string_view text, std::string* out);

// For open target table `target`: the entry field that feeds each target
// field through the map table's records naming it (the first record for a
// target field counts). Map records that name another table, or a field
// missing on either side, are passed over.
void map_field_positions(int16_t entry, int16_t map, int16_t target, FieldPositions* positions);

// The target record built from entry record `entry_record` through the
// positions: cleared, then each fed field converted from its source field
// (alphanumeric texts cut or padded to the target's width, numbers between
// number, currency, short and long forms, a text into a number read as a
// number and left blank when it is none; a source field without rights
// gives a blank field).
void map_entry_record(int16_t entry, int16_t target, const FieldPositions& positions, const uint8_t* entry_record,
                      std::vector<uint8_t>* out);

// For a keyed target: 1 when the built record's key is taken by a stored
// record that differs in a fed field, 2 when it is taken by one equal in
// every fed field, 0 when it is free (and for an unkeyed target).
int target_key_exists(int16_t entry, int16_t target, const FieldPositions& positions, const uint8_t* record);

// Each fed memo or BLOB field whose value lies in the entry table's memo
// file gets a copy of it in the target's memo file, its reference in the
// record: 0, or -1 when a copy failed.
int copy_mapped_memos(int16_t entry, int16_t target, const FieldPositions& positions, const uint8_t* entry_record,
                      uint8_t* record);

// Appends the record to an unkeyed target or writes it through the primary
// index of a keyed one (the maintained secondary indexes follow), and
// writes the target back: 0, or -1 after internal error 371 (keyed) or 372
// (append).
int write_target_record(int16_t target, const uint8_t* record);

}  // namespace tools
