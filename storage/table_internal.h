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

// A table file's name as an open resolves it once, at its door: the
// absolute native path with the case found on disk, and where its parts
// begin. The layers below take it as it stands; a family member's name is
// made from it, so only a member stored under another case is looked for.
struct TableName {
  std::string path;    // absolute; the file's case on disk when it exists
  size_t file_at = 0;  // start of the file-name part
  size_t ext_at = 0;   // its extension's dot; path.size() when it has none
  std::string_view directory() const { return std::string_view(path).substr(0, file_at); }
  std::string_view base() const { return std::string_view(path).substr(file_at, ext_at - file_at); }
  std::string_view extension() const {
    return ext_at < path.size() ? std::string_view(path).substr(ext_at + 1) : std::string_view();
  }
};
TableName table_name_resolve(std::string_view name);
// The member of n's family with this extension, resolved.
TableName table_name_member(const TableName& n, std::string_view ext);

// Creates (or truncates) a file with open flags 0x0262 and writes bytes.
platform::Status table_write_new_file(std::string_view name, const std::vector<uint8_t>& bytes);

}  // namespace storage
