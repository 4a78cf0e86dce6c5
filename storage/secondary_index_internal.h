// storage/secondary_index_internal.h: what the secondary-index sources share:
// the key description of a table and the reading of .X entries (layout atop
// storage/secondary_index_entry.cpp).
#pragma once
#include <cstdint>

#include "storage/index_key.h"
#include "storage/table_state.h"

namespace storage {

// The fields and key-field count a key build needs of an open table.
KeyTable key_table_of(const OpenTableEntry& e);
// File types 5 and 8: entries carry the record's primary key.
bool index_type_maintained(uint8_t file_type);
// The primary key inside a maintained entry of table t's index x (after the
// values, before the Hint of a version 9 table), or nullptr.
const uint8_t* entry_primary_key(int16_t t, int16_t x, const uint8_t* entry);

}  // namespace storage
