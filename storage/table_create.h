// storage/table_create.h: the least creation of a table: a version 9 .DB
// header with no blocks and, for a keyed table, its empty .PX. Every header
// field the readers check is written; the layout is storage/table_header.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

struct NewField {
  uint8_t type;      // FieldTypeCode
  uint8_t width;
  std::string name;  // up to 25 characters
};

struct NewTable {
  std::vector<NewField> fields;
  int key_fields = 0;   // the first fields form the key; 0 makes an unkeyed table
  int version = 9;      // the header's version byte: 9 the 4.0 layout, anything else the older one
};

// The block size in KB of a new data file and of a new index file.
int table_block_kb_for_data(uint32_t record_size, bool keyed);
int table_block_kb_for_index(uint32_t record_size);
// The block size in KB of a file that a tree splits (.PX, .X, .Y): the index
// rule applied to three entries and a block head, so that a split always has
// entries on both sides and every level at least triples the fan-out; 0 when
// not even 4 KB holds three entries.
int table_block_kb_for_tree(uint32_t entry_size);
constexpr uint32_t kLargestKeyedRecord = 1350;  // three must fit a 4 KB data block

// The header bytes (header size long) of a new .DB and of its .PX, named by
// the file-name part of `file_name` (refused when it does not fit). The
// layouts are tabled atop storage/table_create.cpp.
platform::Status table_build_data_header(std::string_view file_name, const NewTable& spec, std::vector<uint8_t>* out);
platform::Status table_build_primary_header(std::string_view file_name, const NewTable& spec, std::vector<uint8_t>* out);

// Writes the .DB (and the .PX of a keyed table) beside each other; an
// existing file of either name is replaced. The table must not be open.
platform::Status table_create(std::string_view db_name, const NewTable& spec);

// The same in two halves, so that an older table of the name is given up
// only once the new one is whole: every new file (.DB, the .PX of a keyed
// table, the .MB of one with memo or BLOB fields) is written under a claimed
// name beside its place. Placing renames them in; until then the older
// table stands untouched, and discarding removes the claimed files.
struct StagedFile {
  std::string temp;  // the claimed name the file is written under
  std::string name;  // where it goes
};
platform::Status table_stage(std::string_view db_name, const NewTable& spec, std::vector<StagedFile>* staged);
// One file's bytes written under a claimed name beside `name`, added to
// *staged (also when the write failed, so that discarding removes it).
platform::Status table_stage_file(std::string_view name, const std::vector<uint8_t>& bytes,
                                  std::vector<StagedFile>* staged);
// The older table's members that the new one will not replace must be gone
// before this (an unkeyed table has no .PX; indexes never carry over).
platform::Status table_place_staged(const std::vector<StagedFile>& staged);
void table_discard_staged(const std::vector<StagedFile>& staged);

}  // namespace storage
