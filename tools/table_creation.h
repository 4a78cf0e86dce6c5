// tools/table_creation.h: making tables through the table tools: a new
// table from a list of fields, left open, and an empty temporary table
// shaped like an open one. The headers themselves are written by the table
// engine (storage/table_create.h).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/table_create.h"

namespace tools {

// create_table_file results (callers test them: never renumber).
constexpr int kCreateDone = 0;
constexpr int kCreateNoSlot = 72;      // no open-table entry is free: nothing done
constexpr int kCreateFileFailed = 70;  // the .DB or .PX could not be made (message 631)
constexpr int kCreateNoLockSlot = 2;   // a shared directory's table found no lock slot: nothing done

constexpr int kMsgCannotCreate = 631;
constexpr int kInternalTempLikeTable = 5341;
constexpr int kInternalNoLockSlot = 10201;

// Creates table `name` (a full path with its extension) with these fields,
// the first key_fields of them its key, after deleting any table of the
// name with its family, and opens it: 0 with the open table in *out, 72,
// 2 (internal error 10201), 70, or the open's result.
int create_table_file(std::string_view name, const std::vector<storage::NewField>& fields, int key_fields,
                      int16_t* out);

// The fields of open table t as a creation takes them.
std::vector<storage::NewField> fields_of_table(int16_t t);
// The number of key fields of open table t (0 unkeyed).
int key_field_count(int16_t t);

// An empty temporary table with the fields of open table t, linked to it:
// number 0 makes the first fixed temporary table without a key, a number
// above 0 the numbered temporary table of that number with t's key. The
// new table's open-table index, or -1 after internal error 5341.
int16_t create_temp_like_table(int16_t t, int number);

}  // namespace tools
