// modes/map_entry.h: map tables and multi-table entry. A map table says, one
// record per field pair, which field of a "source" table feeds which field
// of which target table; a multi-table entry runs DataEntry on an entry
// table shaped like the source and posts every entry record into all the
// targets at once, after every keyed target's key has been checked.
#pragma once
#include <cstdint>
#include <string_view>

namespace modes {

// The map table's fields, in this order, all alphanumeric.
constexpr int kMapSourceField = 0;   // "Source Field" A25
constexpr int kMapTargetField = 1;   // "Target Field" A25
constexpr int kMapTargetTable = 2;   // "Target Table" A79, relative to the working directory
constexpr int kMapFieldCount = 3;

// Checks of the map table answer these.
constexpr int kMapAccepted = 0;
constexpr int kMapRefused = 100;

// Starts a multi-table entry from a source table and a map table (names as
// typed: ".db" may be left off). 0 when the entry ran or the map table was
// refused (it is then shown); -1 when a password refused a table.
int multitable_entry_start(std::string_view source_name, std::string_view map_name);

// Checks open map table `map` against open source table `source`: 0, or
// 100 after the refusal's message.
int check_map_table(int16_t map, int16_t source);

// 1 when the query forms in front of the image list are fit to become a map
// table (each read at its single row) and the query engine accepts them; 0
// after a message otherwise.
int check_query_forms_for_map();

// Creates the map table and the source table from the query forms and
// shows both (the map table first). 0, or -1 when a table could not be made.
int build_map_table_from_query(std::string_view source_name, std::string_view map_name);

// DataEntry's DO-IT! of a multi-table entry: 0 when the mode ended, 100
// when the map table was refused (DataEntry goes on).
int post_multitable_entry();

// 1 when one of map records 1 to n-1 names the same target table (compared
// ignoring case), else 0.
int target_table_seen_before(int16_t map, int32_t n, std::string_view name);

// The type code of the table's field of that name (compared ignoring
// case); -1 when there is none.
int field_type_by_name(int16_t table, std::string_view name);

// 1 when the last image's table links to a table that itself links to a
// third: the entry table of a multi-table entry.
int last_image_is_multitable_entry();

}  // namespace modes
