// modes/table_delete.h: deleting tables with their family files (index,
// memo, settings, validity checks, secondary indexes, forms and reports),
// whatever the case of the names on disk and never another table's files
// that share a prefix; and the clean-up of the temporary work tables of
// sorts and queries.
#pragma once
#include <cstdint>
#include <string_view>

namespace modes {

// Deletes the named file; for a ".db" name (and a query table, whose name
// holds ".@") its images are removed and its family goes with it. An open
// table is closed first, its files marked so that no dirty page is written
// to them. Nothing when no such file exists. 0, or -1 when a file could not
// be deleted (told with "_rkunlink error in kamain 962").
int delete_table_by_name(std::string_view name);

// Deletes open table t with its images and family; nothing for a free slot.
// A temporary object keeps no settings, checks, indexes, forms or reports,
// so only its own files go. 0, or -1 as above.
int delete_open_table(int16_t t);

// Deletes the open tables whose file name begins with "$$$SORT" or "!QBE";
// answers the number of slots examined.
int delete_temp_work_tables();

}  // namespace modes
