// query/query_services.h: the query engine's state record, and what the
// table engine and the interpreter need of it: the "a shared table changed"
// flag, whether a query is running, and the change counters of table and
// index headers (header layout: the table header reader).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "query/query_compile.h"
#include "query/query_eval.h"
#include "query/query_records.h"

namespace query {

// What the compiler reads of a queried table, by open-table index. The
// product reads the open-table array; tests and the fuzz target put tables
// of their own in its place.
struct QueryFieldInfo {
  uint8_t type = 0;       // FieldTypeCode
  uint8_t width = 0;
  std::string name;
  bool indexed = false;   // an index serves searches on the field
};
struct QueryTableOps {
  int (*field_count)(int16_t table);  // -1: no such open table
  bool (*field_info)(int16_t table, int field0, QueryFieldInfo* out);
  std::string (*table_name)(int16_t table);  // as messages show it
  // The evaluator's reads: the current record's stored bytes (null when the
  // table has none) and a field's offset in the record. Null: the open table.
  const uint8_t* (*current_record)(int16_t table) = nullptr;
  int (*field_offset)(int16_t table, int field0) = nullptr;
};
// Numbered messages and internal errors; null: the UI layer's message hooks.
struct QueryMessageOps {
  int (*message)(int n, const std::string_view* texts, size_t count);
  void (*internal_error)(int n);
};

struct QueryState {
  // Whether a shared table read by the query changed under it is storage's
  // word (TableStore.query_table_changed), set by the block reader.
  void* query_arena = nullptr;      // non-null while a query is compiled or run
  uint8_t query_order = 0;          // the query-order setting: 0 table order, 1 image order
  bool restart_mode = false;        // the restart setting: the compiled query is kept twice
  QueryContext run;                 // the compiled query of the run (query/query_records.h)
  CompileState compile;             // the compiler's work area while a query is compiled
  CompileState check;               // the quiet check of one field: kept apart from a compile
  const QueryTableOps* tables = nullptr;     // null: the open-table array
  const QueryMessageOps* messages = nullptr; // null: the UI layer's message hooks
  QueryEvalContext eval;            // what compiled code is evaluated against
  bool eval_blank = false;          // the last evaluated value was blank
  const QueryGroupOps* group = nullptr;     // the grouping step's set comparison; null none
};

QueryState& query_state();
void query_reset_for_tests();

// Message n with its texts, and internal error n, through the state's ops.
int query_message(int n, std::initializer_list<std::string_view> texts = {});
void query_report_internal(int n);
// The table shape the compiler reads, through the state's ops.
int query_field_count(int16_t table);
bool query_field_info(int16_t table, int field0, QueryFieldInfo* out);
std::string query_table_name(int16_t table);
const uint8_t* query_current_record(int16_t table);
int query_field_offset(int16_t table, int field0);

// A query error of a run (no place): the message with its texts shown, the
// error recorded in the run's error record, and the query unwound.
[[noreturn]] void query_run_error(int message, std::initializer_list<std::string_view> texts = {});
// An internal error of a run: reported with its number, then as above.
[[noreturn]] void query_run_internal_error(int n);

// True while a query is compiled or run: storage's flag (TableStore.query_running),
// the one the block reader tests, set and cleared with the arena.
bool query_running();
// The arena taken or given back, and storage's flag with it; taking it clears
// the changed-table word of the run before.
void set_query_arena(void* arena);

// Table header: bytes 45 and 47 advance by 1 modulo 255, byte 73 grows by 1
// (wrapping at 256). Index header (may be null): bytes 44 and 45 modulo 255,
// byte 73 by 1. Both headers are at least 120 bytes.
void bump_change_counters(uint8_t* table_header, uint8_t* index_header);

}  // namespace query
