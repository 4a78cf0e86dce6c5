// storage/table_convert_internal.h: what the conversion's sources share:
// whole-file reads, replacing a file through a fresh name, and the
// structure block of a .SET file (laid out atop storage/table_convert.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "storage/table_header.h"

namespace storage {

bool convert_read_whole(const std::string& name, std::vector<uint8_t>* out);
// Writes bytes under a fresh name beside `name` and renames it over.
platform::Status convert_replace_file(const std::string& name, const std::vector<uint8_t>& bytes);
// Header bytes 33-36 of `header`, the names' total, the field numbers, the
// (type, width) pairs, the 79-byte table name and the field names.
std::vector<uint8_t> settings_structure_block(const uint8_t* header, const std::vector<FieldDescriptor>& fields,
                                              const uint8_t* table_name79);

// The .VAL of the table converted (storage/table_convert_validity.cpp).
platform::Status convert_validity(const std::string& name, const std::vector<uint8_t>& header,
                                  const std::vector<FieldDescriptor>& fields, const uint8_t* table_name79);

}  // namespace storage
