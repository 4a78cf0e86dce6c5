// storage/table_convert_indexes.cpp: a table's secondary indexes made again
// after a restructure. Interface: storage/table_convert.h; the index files:
// storage/table_index_create.h; the descriptors: storage/secondary_index_registry.h.
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_convert.h"
#include "storage/table_index_create.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

std::string name_of(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  return e ? e->name : std::string();
}

// Closes both files of an index and answers their names.
std::vector<std::string> close_index(int16_t x, int16_t y) {
  std::vector<std::string> names = {name_of(x), name_of(y)};
  if (y >= 0) (void)force_close_table(y);
  if (x >= 0) (void)force_close_table(x);
  return names;
}

void delete_files(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (!n.empty()) (void)platform::dos_delete(n);
}

}  // namespace

platform::Status rebuild_secondary_indexes(int16_t old_table, int16_t new_table, const std::vector<std::string>& renamed,
                                           IndexBuilder build) {
  const OpenTableEntry* oe = open_table_entry(old_table);
  const OpenTableEntry* ne = open_table_entry(new_table);
  if (!oe || !ne) return fail(Code::Invalid, "table is not open");
  const int count = index_descriptor_count(old_table);
  if (count == 0) return {};
  if (!build) return fail(Code::Invalid, "no index builder");
  // Old field i + 1 to its number in the new table (0: gone).
  std::vector<uint8_t> map(oe->fields.size() + 1, 0);
  for (size_t i = 0; i < oe->fields.size() && i < renamed.size(); ++i)
    for (size_t j = 0; j < ne->fields.size(); ++j)
      if (!renamed[i].empty() && renamed[i] == ne->fields[j].name) {
        map[i + 1] = static_cast<uint8_t>(j + 1);
        break;
      }
  const bool keyed = ne->primary_index >= 0;
  const std::string old_name = oe->name, new_name = ne->name;
  std::vector<IndexDescriptor> old;
  for (int i = 0; i < count; ++i) old.push_back(*index_descriptor_at(old_table, i));
  std::vector<std::string> made;  // the new index files, under the new table's name
  platform::Status result{};
  for (const IndexDescriptor& d : old) {
    // The old files close first: their slots serve the new index.
    const std::vector<std::string> old_files = close_index(d.x_table, d.y_table);
    NewIndex ix;
    for (int k = 0; k < d.field_count; ++k)
      if (d.fields[k] < map.size() && map[d.fields[k]] != 0) ix.fields.push_back(map[d.fields[k]]);
    if (!ix.fields.empty()) {
      ix.maintained = keyed;
      ix.case_insensitive = !d.case_sensitive;
      // A single case-sensitive field's index is known by its field's name.
      ix.label = d.label[0] ? std::string(d.label) : std::string(ne->fields[ix.fields[0] - 1u].name);
      int16_t x = -1, y = -1;
      if (build(new_table, ix, &x, &y) != 0) {
        result = fail(Code::IoError, "an index could not be made again");
        delete_files(close_index(x, y));
      } else {
        for (const std::string& f : close_index(x, y)) made.push_back(f);
      }
    }
    delete_files(old_files);
  }
  while (index_descriptor_count(old_table) > 0) unlink_index_descriptor(old_table, index_descriptor_link_at(old_table, 0));
  for (const std::string& f : made) {
    const std::string to = table_sibling_name(old_name, platform::path_extension(f));
    if (platform::dos_rename(f, to) != 0) result = fail(Code::IoError, "a remade index could not take the table's name");
  }
  return result;
}

}  // namespace storage
