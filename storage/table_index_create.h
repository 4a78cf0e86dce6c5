// storage/table_index_create.h: the names and headers of the two files of a
// new secondary index (.Xnn and .Ynn), written and opened as tables. Header
// layout: storage/table_index_create.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

struct NewIndex {
  std::vector<uint8_t> fields;   // base-table field numbers from 1, in index order (1 to 16)
  bool maintained = false;       // kept on every record change (file types 5 and 8)
  bool case_insensitive = false;
  std::string label;             // up to 25 characters; stored with its first letter upper case
};

// The .X name of a new index on the open table t: ".X" and the field number
// in two lower-case hexadecimal digits for a single-field case-sensitive
// index, else the first free of .XG0 ... .XYF. Empty after the message
// "Out of secondary index table name in kafileop 1261".
std::string secondary_index_name(int16_t t, const NewIndex& ix);

// Both headers (max(L, 2048) bytes each) for index files named x_name and y_name.
platform::Status secondary_index_headers(int16_t t, const NewIndex& ix, std::string_view x_name,
                                         std::string_view y_name, std::vector<uint8_t>* x, std::vector<uint8_t>* y);

// Creates, writes and opens both files (the .X with t as parent, the .Y with
// the .X): 0, or -1 with the failure in StorageState.last_failure.
int create_secondary_index(int16_t t, std::string_view sort_order_name, const NewIndex& ix, int16_t* x_out,
                           int16_t* y_out);

}  // namespace storage
