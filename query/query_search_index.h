// query/query_search_index.h: which index serves a list of field values.
#pragma once
#include <cstdint>
#include <vector>

namespace query {

// A value of one field (1-based) for a search, in stored form.
struct FieldValue {
  uint8_t field = 0;
  std::vector<uint8_t> value;
};

// The number of listed fields an index covers: a keyed table whose list
// starts with field 1 counts its key fields 1, 2, ... that have values (the
// covered entries moved to the front in key order); otherwise the secondary
// index covering the most fields from its first (the first one on a tie),
// its first field's entry moved to the front. 0 when no index serves.
int choose_value_index(int16_t table, std::vector<FieldValue>* values);

}  // namespace query
