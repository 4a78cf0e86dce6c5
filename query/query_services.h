// query/query_services.h: what the table engine and the interpreter need of
// query by example before it is built: the "a shared table changed" flag,
// whether a query is running, and the change counters of table and index
// headers (header layout: the table header reader).
#pragma once
#include <cstdint>

namespace query {

// Part of the query engine's state.
struct QueryState {
  int16_t query_table_changed = 0;  // cleared when a query starts; the block cache sets it
  void* query_arena = nullptr;      // non-null while a query is compiled or run
};

QueryState& query_state();
void query_reset_for_tests();

// True while a query is compiled or run.
bool query_running();

// Table header: bytes 45 and 47 advance by 1 modulo 255, byte 73 grows by 1
// (wrapping at 256). Index header (may be null): bytes 44 and 45 modulo 255,
// byte 73 by 1. Both headers are at least 120 bytes.
void bump_change_counters(uint8_t* table_header, uint8_t* index_header);

}  // namespace query
