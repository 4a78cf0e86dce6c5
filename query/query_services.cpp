// query/query_services.cpp: the change counters and the running-query state.
// Header byte positions used here:
//   table: 45 change counter (mod 255), 47 second counter (mod 255), 73 change count
//   index: 44 and 45 counters (mod 255), 73 change count
#include "query/query_services.h"

namespace query {
namespace {

// Counters kept modulo 255, not 256: 254 is followed by 0.
void advance_mod255(uint8_t* byte) { *byte = uint8_t((*byte + 1) % 255); }

}  // namespace

QueryState& query_state() {
  static QueryState state;
  return state;
}

void query_reset_for_tests() { query_state() = QueryState{}; }

bool query_running() { return query_state().query_arena != nullptr; }

void bump_change_counters(uint8_t* table_header, uint8_t* index_header) {
  if (table_header) {
    advance_mod255(&table_header[45]);
    advance_mod255(&table_header[47]);
    ++table_header[73];
  }
  if (index_header) {
    advance_mod255(&index_header[44]);
    advance_mod255(&index_header[45]);
    ++index_header[73];
  }
}

}  // namespace query
