// views/query_speedup.h: the query speed-up command: a single-field
// secondary index for each row of the query step being prepared whose
// condition an index would serve.
#pragma once
#include <cstdint>
#include <vector>

namespace views {

// A field entry's flags that say how its condition is served.
constexpr uint16_t kQueryFieldServeMask = 0x380;
constexpr uint16_t kQueryFieldIndexable = 0x200;

// What the speed-up reads of the query engine's step: per row, one entry
// per field of the source table, in field order.
struct QueryField {
  uint16_t flags = 0;
  uint8_t field_number = 0;  // the engine's field-number byte; the entry's place is what is indexed
};
struct QueryStep {
  int16_t source_table = -1;                  // open-table index
  std::vector<std::vector<QueryField>> rows;  // the step's rows
};

// Builds the indexes and says so on the message line; 0.
int query_speedup(const QueryStep& step);
// 1 when the 0-based field of t can be searched through an index: field 0
// of a keyed table, or the first field of a maintained index.
int field_has_index(int16_t t, int field);
// A single-field index on the 1-based field labelled with its name,
// maintained when the setting is on and t is keyed: 0, or -1.
int build_query_index(int16_t t, int field);

}  // namespace views
