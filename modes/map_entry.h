// modes/map_entry.h: map tables and multi-table entry. A map table says, one
// record per field pair, which field of a "source" table feeds which field
// of which target table; a multi-table entry runs DataEntry on an entry
// table shaped like the source and posts every entry record into all the
// targets at once, after every keyed target's key has been checked.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modes {

// The map table's fields, in this order, all alphanumeric.
constexpr int kMapSourceField = 0;   // "Source Field" A25
constexpr int kMapTargetField = 1;   // "Target Field" A25
constexpr int kMapTargetTable = 2;   // "Target Table" A79, relative to the working directory
constexpr int kMapFieldCount = 3;

// Checks of the map table answer these.
constexpr int kMapAccepted = 0;
constexpr int kMapRefused = 100;

// Messages of our own.
constexpr int kMsgMapTargetOutside = 773;  // a target table named outside the working directory
constexpr int kMsgTargetPassword = 162;    // a target's password was not given
constexpr int kInternalNoLastTable = 5301, kInternalMapTable = 5302, kInternalMapResult = 5305;

// For each field of a target table, the entry field that feeds it (255 none).
using MapFieldPositions = std::array<uint8_t, 256>;

// What the map entry asks of the table tools; filled by app/.
struct MapEntryHooks {
  // An empty temporary table shaped like t (number 0: the entry table), linked to it; -1 on failure.
  int16_t (*create_temp_like_table)(int16_t t, int number) = nullptr;
  // A new unkeyed table of that full path with the fields of t, open: its index or -1.
  int16_t (*create_table_like)(std::string_view path, int16_t t) = nullptr;
  // DataEntry's image of an entry table under that name: 0, or -1 when none could be added.
  int (*add_entry_table_image)(int16_t t, std::string_view name) = nullptr;
  // A map record's target table text as a full path: 0, or -1 when refused.
  int (*map_target_table_path)(std::string_view text, std::string* out) = nullptr;
  int (*find_field_by_name)(int16_t t, std::string_view name, int* index) = nullptr;
  std::string (*record_field_text)(int16_t t, int32_t k, int f) = nullptr;
  void (*map_field_positions)(int16_t entry, int16_t map, int16_t target, MapFieldPositions* out) = nullptr;
  void (*map_entry_record)(int16_t entry, int16_t target, const MapFieldPositions& positions,
                           const uint8_t* entry_record, std::vector<uint8_t>* out) = nullptr;
  int (*target_key_exists)(int16_t entry, int16_t target, const MapFieldPositions& positions,
                           const uint8_t* record) = nullptr;
  int (*copy_mapped_memos)(int16_t entry, int16_t target, const MapFieldPositions& positions,
                           const uint8_t* entry_record, uint8_t* record) = nullptr;
  int (*write_target_record)(int16_t target, const uint8_t* record) = nullptr;
  // The query engine's check of the query forms (its result; negative refused).
  int (*qbe_submit_forms)(int check_only) = nullptr;
  // The map and source tables made from the query forms: 0, or -1.
  int (*map_tables_from_query_forms)(std::string_view source_name, std::string_view map_name) = nullptr;
};

// Part of ModesState: the hooks and the tables a running entry holds.
struct MapEntryState {
  MapEntryHooks hooks{};
  int16_t source = -1;  // the source table, held for viewing while the entry runs
  int16_t map = -1;     // the map table, the same
};

// Starts a multi-table entry from a source table and a map table (names as
// typed: ".db" may be left off). 0 when the entry ran, the map table was
// refused (it is then shown) or a table could not be opened; -1 when a
// password refused a table.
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
