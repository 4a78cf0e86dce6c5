// storage/table_internal.h: what the table files' sources share: the name
// of a family member and the writing of a new table or index file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

// The name with the extension of its file-name part replaced by ext.
std::string table_sibling_name(std::string_view name, std::string_view ext);

// Creates (or truncates) a file with open flags 0x0262 and writes bytes.
platform::Status table_write_new_file(std::string_view name, const std::vector<uint8_t>& bytes);

}  // namespace storage
