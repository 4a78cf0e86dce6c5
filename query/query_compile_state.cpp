// query/query_compile_state.cpp: the compile context's pools and nodes, and
// the query errors that end a compile. The error record is what the forms
// read to put the cursor on the failing field, so a located error names the
// table, the row in its image and the field being read.
#include <cstring>

#include "query/query_compile.h"
#include "query/query_services.h"

namespace query {

void compile_state_reset(CompileState& cs) {
  // fresh is another name for the same object, not a copy. Each member is set by hand, so one
  // added to the struct must be added here too, or it keeps the value of the previous compile.
  CompileState& fresh = cs;
  fresh.text.clear();
  fresh.pos = 0;
  fresh.token = 0;
  fresh.text_value = fresh.short_value = 0;
  fresh.whole_value = 0;
  fresh.real_value = 0;
  fresh.field_type = kTypeA;
  fresh.reading_calc = fresh.number_switch = false;
  fresh.row = fresh.row_in_image = 0;
  fresh.operation = 40;
  fresh.first_mark = 0;
  // -1 marks an operation that no table has claimed yet.
  for (int16_t& t : fresh.special_tables) t = -1;
  fresh.table = -1;
  fresh.field_number = fresh.column = 0;
  fresh.qf = -1;
  fresh.field_width = 0;
  fresh.field_name.clear();
  fresh.field_indexed = false;
  fresh.own_field = QueryField{};
  fresh.reading_changeto = fresh.element_in_condition = fresh.element_in_field = false;
  fresh.pattern_seen = fresh.set_with_element_in_row = fresh.element_in_row = false;
  fresh.calc_number = fresh.changeto_count = 0;
  fresh.group_root = 0;
  fresh.elements_forbidden = fresh.calc_uses_element = false;
  fresh.find_seen = fresh.mark_or_calc_seen = fresh.fast_seen = false;
  fresh.changeto_table = -1;
  fresh.set_comparisons = fresh.implicit_marks = 0;
  fresh.quiet = false;
  for (QueryNode& n : fresh.nodes) n = QueryNode{};
  // Nodes and pool texts start at 1, which leaves 0 free to mean no node and no text.
  fresh.node_count = 1;
  std::memset(fresh.text_pool, 0, sizeof fresh.text_pool);
  fresh.text_length = 1;
  for (ExampleElement& e : fresh.elements) e = ExampleElement{};
  fresh.element_count = 0;
  std::memset(fresh.element_pool, 0, sizeof fresh.element_pool);
  fresh.pool_length = 0;
  fresh.occurrences = 0;
  fresh.column_map.clear();
  fresh.row_has_element.clear();
}

namespace {

[[noreturn]] void record_and_unwind(CompileState& cs, int message, bool located) {
  // A quiet check leaves the run's error record as it was, yet still unwinds.
  if (!cs.quiet) {
    QueryErrorState& e = query_state().run.error;
    e = QueryErrorState{};
    e.message = int16_t(message);
    e.located = located;
    // Without a place, the table, row and field keep the defaults of the fresh record.
    if (located) {
      e.table = cs.table;
      e.row = int16_t(cs.row_in_image);
      e.field = int16_t(cs.field_number);
      e.column = int16_t(cs.column);
    }
  }
  throw QueryAbort{};
}

}  // namespace

void query_error(CompileState& cs, int message, bool located) {
  // The message is shown before the unwinding and regardless of quiet, which only suppresses the
  // record.
  query_message(message);
  record_and_unwind(cs, message, located);
}

void query_error_text(CompileState& cs, int message, std::string_view text, bool located) {
  query_message(message, {text});
  record_and_unwind(cs, message, located);
}

void query_error_texts(CompileState& cs, int message, bool located, std::string_view a, std::string_view b) {
  query_message(message, {a, b});
  record_and_unwind(cs, message, located);
}

void query_error_shown(CompileState& cs, int message, bool located) { record_and_unwind(cs, message, located); }

void query_internal_error(CompileState& cs, int n) {
  query_report_internal(n);
  // The internal number is recorded as the message, without a place.
  record_and_unwind(cs, n, false);
}

int16_t text_pool_add(CompileState& cs, std::string_view text) {
  // The added 1 is the closing NUL: a text of 4 characters needs 5 free bytes.
  if (size_t(cs.text_length) + text.size() + 1 > size_t(kTextPoolBytes)) query_internal_error(cs, 32104);
  int16_t at = int16_t(cs.text_length);
  std::memcpy(cs.text_pool + at, text.data(), text.size());
  cs.text_pool[size_t(at) + text.size()] = 0;
  cs.text_length += int(text.size()) + 1;
  return at;
}

std::string_view text_at(const CompileState& cs, int16_t offset) {
  if (offset <= 0 || offset >= cs.text_length) return {};
  // The view ends at the NUL that text_pool_add wrote, so offset must be one it returned.
  return std::string_view(reinterpret_cast<const char*>(cs.text_pool + offset));
}

int16_t node_new(CompileState& cs, uint8_t kind) {
  // node_count is the next free index. The array has kMaxNodes + 1 entries, so index kMaxNodes is
  // still usable and only the next one fails.
  if (cs.node_count > kMaxNodes) query_internal_error(cs, 101);
  int16_t n = int16_t(cs.node_count++);
  cs.nodes[n] = QueryNode{};
  cs.nodes[n].kind = kind;
  // A node starts with the type of the field being read, which the code generator uses to choose a
  // blank's opcode.
  cs.nodes[n].type = cs.field_type;
  return n;
}

// Both sides must exist already, so trees grow from the leaves up.
int16_t node_pair(CompileState& cs, uint8_t kind, int16_t first, int16_t second) {
  int16_t n = node_new(cs, kind);
  cs.nodes[n].first = first;
  cs.nodes[n].second = second;
  return n;
}

}  // namespace query
