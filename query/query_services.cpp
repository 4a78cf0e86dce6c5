// query/query_services.cpp: the change counters and the running-query state.
// Header byte positions used here:
//   table: 45 change counter (mod 255), 47 second counter (mod 255), 73 change count
//   index: 44 and 45 counters (mod 255), 73 change count
#include "query/query_services.h"

#include <algorithm>
#include <vector>

#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "ui/ui_state.h"
#include "views/query_speedup.h"

namespace query {
namespace {

// Counters kept modulo 255, not 256: 254 is followed by 0.
void advance_mod255(uint8_t* byte) { *byte = uint8_t((*byte + 1) % 255); }

// Returns -1 for a table that is not open, which keeps it apart from an open table with no fields.
int open_table_field_count(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  return e ? int(e->fields.size()) : -1;
}

// On false, out is left untouched, so the caller must test the result before reading it.
bool open_table_field_info(int16_t table, int field0, QueryFieldInfo* out) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || field0 < 0 || size_t(field0) >= e->fields.size()) return false;
  const storage::FieldDescriptor& d = e->fields[size_t(field0)];
  out->type = d.type;
  out->width = d.width;
  out->name = d.name;
  out->indexed = views::field_has_index(table, field0) != 0;
  return true;
}

std::string open_table_name(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return {};
  // The name as the user types it: no directory, no extension.
  const size_t from = std::min<size_t>(e->directory_length, e->name.size());
  // Both offsets are clamped to the name's length and the end is never before the start, so substr
  // cannot throw and the length cannot wrap. For "dir/orders.db" with directory length 4 and
  // extension offset 10 this yields "orders"; an extension offset of 2 would yield an empty name.
  const size_t to = std::max<size_t>(from, std::min<size_t>(e->extension_offset, e->name.size()));
  return e->name.substr(from, to - from);
}

// Only three operations are given here; current_record and field_offset have their fallbacks in
// query_current_record and query_field_offset.
constexpr QueryTableOps kOpenTables = {open_table_field_count, open_table_field_info, open_table_name};

// Looked up on each call, so an installed set takes effect at once. It replaces the default set as
// a whole.
const QueryTableOps& table_ops() { return query_state().tables ? *query_state().tables : kOpenTables; }

}  // namespace

// An installed message hook receives the full list of texts; the user interface path passes on
// three at most.
int query_message(int n, std::initializer_list<std::string_view> texts) {
  const QueryMessageOps* ops = query_state().messages;
  if (ops && ops->message) return ops->message(n, texts.begin(), texts.size());
  const ui::UiHooks& ui = ui::ui_state().hooks;
  const std::string_view* t = texts.begin();
  switch (texts.size()) {
    case 0: return ui.show_msg(n);
    case 1: return ui.show_msg1(n, t[0]);
    case 2: return ui.show_msg2(n, t[0], t[1]);
    default: return ui.show_msg3(n, t[0], t[1], t[2]);
  }
}

void query_report_internal(int n) {
  const QueryMessageOps* ops = query_state().messages;
  if (ops && ops->internal_error) ops->internal_error(n);
  else ui::ui_state().hooks.internal_error(n);
}

int query_field_count(int16_t table) { return table_ops().field_count(table); }

bool query_field_info(int16_t table, int field0, QueryFieldInfo* out) {
  return table_ops().field_info(table, field0, out);
}

std::string query_table_name(int16_t table) { return table_ops().table_name(table); }

// The entry is checked first, so a table that is not open gives null without a refresh.
const uint8_t* query_current_record(int16_t table) {
  if (table_ops().current_record) return table_ops().current_record(table);
  return storage::open_table_entry(table) ? storage::refresh_record_pointer(table) : nullptr;
}

int query_field_offset(int16_t table, int field0) {
  if (table_ops().field_offset) return table_ops().field_offset(table, field0);
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || field0 < 0 || size_t(field0) >= e->fields.size()) return -1;
  return e->fields[size_t(field0)].offset;
}

namespace {

// The whole error record is replaced before the throw, so a table, row or field position left by
// an earlier error cannot be taken for this one's.
[[noreturn]] void record_run_error(int message) {
  QueryErrorState& e = query_state().run.error;
  e = QueryErrorState{};
  e.message = int16_t(message);
  throw QueryAbort{};
}

}  // namespace

void query_run_error(int message, std::initializer_list<std::string_view> texts) {
  // The message goes out before the exception unwinds the run, and its return value is dropped
  // because the run ends whatever the answer.
  query_message(message, texts);
  record_run_error(message);
}

void query_run_internal_error(int n) {
  query_report_internal(n);
  // The internal number lands in the same message field as an ordinary message number, and the
  // same QueryAbort is thrown.
  record_run_error(n);
}

QueryState& query_state() {
  static QueryState state;
  return state;
}

void query_reset_for_tests() {
  query_state() = QueryState{};
  // The running flag lives in the storage state, so replacing the query state alone would leave it
  // set.
  storage::storage_state().tables.query_running = false;
}

bool query_running() { return storage::storage_state().tables.query_running; }

void set_query_arena(void* arena) {
  query_state().query_arena = arena;
  storage::TableStore& ts = storage::storage_state().tables;
  ts.query_running = arena != nullptr;
  // Cleared only when a run starts; passing null ends the run but keeps the value, so it can still
  // be read afterwards.
  if (arena) ts.query_table_changed = 0;
}

void bump_change_counters(uint8_t* table_header, uint8_t* index_header) {
  if (table_header) {
    advance_mod255(&table_header[45]);
    advance_mod255(&table_header[47]);
    // This byte wraps at 256, so 255 is followed by 0, unlike the two counters above it.
    ++table_header[73];
  }
  if (index_header) {
    advance_mod255(&index_header[44]);
    advance_mod255(&index_header[45]);
    ++index_header[73];
  }
}

}  // namespace query
