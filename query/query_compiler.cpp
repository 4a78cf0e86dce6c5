// query/query_compiler.cpp: the compiler's rows: reading the request stream
// with its bounds, one QueryRow and its QueryFields per request row, the
// entries of a row, the checks of marks against operations, OR-chains of an
// image's rows, and the end of a compile (typing, element checks, the
// blocks of the run). The field grammar is in query/query_parser.cpp.
//
// Until the run driver holds it, the compiler's entry is where a query error
// comes back to: it frees the run and hands back the error record.
#include "query/query_compiler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "query/qbe_token.h"
#include "query/query_compiler_internal.h"
#include "query/query_services.h"
#include "views/query_speedup.h"

namespace query {
namespace {

// text is a view into the request's bytes, so the request must stay alive until the compile is
// over.
struct RequestEntry {
  uint8_t field, column, mark;
  std::string_view text;
};
struct RequestRow {
  int16_t table;
  int field_count;
  std::vector<RequestEntry> entries;
};

// Reads the stream, checking every count and length against its end and
// every entry against its table; false for a stream that does not hold.
bool read_request(const uint8_t* p, size_t size, std::vector<RequestRow>* rows) {
  if (size < 2 || size > size_t(kMaxRequestBytes)) return false;
  size_t at = 0;
  // The lambda checks nothing itself; the remaining size is tested before each call. The low byte
  // comes first.
  auto i16 = [&] {
    int16_t v = int16_t(p[at] | (p[at + 1] << 8));
    at += 2;
    return v;
  };
  const int16_t count = i16();
  if (count < 0 || count > kMaxRequestRows) return false;
  for (int r = 0; r < count; ++r) {
    // A row head takes three bytes: the table's word and the entry count. at never passes size, so
    // the subtraction cannot wrap.
    if (size - at < 3) return false;
    RequestRow row;
    row.table = i16();
    const int entries = p[at++];
    // The table number is later kept in one byte, with kNone8 left out as a table.
    if (row.table < 0 || row.table >= kNone8) return false;
    row.field_count = query_field_count(row.table);
    if (row.field_count < 1 || row.field_count > 255) return false;
    for (int e = 0; e < entries; ++e) {
      if (size - at < 3) return false;
      RequestEntry en;
      en.field = p[at];
      en.column = p[at + 1];
      en.mark = p[at + 2];
      at += 3;
      // The search stops at the end of the stream, so a text without its NUL makes the whole
      // request invalid.
      const void* nul = std::memchr(p + at, 0, size - at);
      if (!nul) return false;
      const size_t len = size_t(static_cast<const uint8_t*>(nul) - (p + at));
      en.text = std::string_view(reinterpret_cast<const char*>(p + at), len);
      // The NUL is skipped as well: an entry with the text AB takes 3 + 2 + 1 = 6 bytes.
      at += len + 1;
      // Field 0 is the record-number column, so whatever column the request gives is dropped.
      if (en.field == 0) en.column = 0;
      else if (en.field > row.field_count || en.column < 1 || en.column > row.field_count) return false;
      row.entries.push_back(en);
    }
    rows->push_back(std::move(row));
  }
  return true;
}

bool row_alternatives(const CompileState& cs, const QueryRow& a, const QueryRow& b, int ia, int ib) {
  // Rows linked by an example element depend on more than their own conditions, so they are not
  // treated as alternatives.
  if (cs.row_has_element[size_t(ia)] || cs.row_has_element[size_t(ib)]) return false;
  for (size_t i = 0; i < a.fields.size(); ++i) {
    if (a.fields[i].group_condition != 0) return false;
    // Both rows belong to one table and have equally many fields, so a's index is valid for b. The
    // marks must agree field by field.
    if (field_mark(a.fields[i]) != field_mark(b.fields[i])) return false;
  }
  return true;
}

// The rows of one image that are alternatives of one another are chained
// in row order through their next links.
void group_or_chains(CompileState& cs, int first, int end) {
  std::vector<QueryRow>& rows = query_state().run.rows;
  std::vector<bool> grouped(size_t(end - first), false);
  for (int r = first; r < end; ++r) {
    // A row already in a chain starts none of its own. If rows 0, 2 and 3 are alternatives, the
    // links run 0 to 2 to 3, and row 1 begins its own search.
    if (grouped[size_t(r - first)]) continue;
    grouped[size_t(r - first)] = true;
    int last = r;
    for (int s = r + 1; s < end; ++s) {
      if (grouped[size_t(s - first)] || !row_alternatives(cs, rows[size_t(r)], rows[size_t(s)], r, s)) continue;
      grouped[size_t(s - first)] = true;
      // The link goes on the chain's last row, not its first, which keeps the chain in row order.
      rows[size_t(last)].next = uint8_t(s);
      last = s;
    }
  }
}

// The slot is the operation's index in special_tables, so the two must keep the same order.
int special_slot(uint8_t op) {
  switch (op) {
    case kTokInsert: return 0;
    case kTokDelete: return 1;
    case kTokFind: return 2;
    case kTokChangeto: return 3;
    default: return -1;
  }
}

void set_current_field(CompileState& cs, int16_t table, const RequestEntry& en) {
  // The defaults are set first, so the record-number column or a failed lookup leaves a text type
  // without name or width, not the values of the previous entry.
  cs.field_number = en.field;
  cs.column = en.column;
  cs.field_name.clear();
  cs.field_indexed = false;
  cs.field_width = 0;
  cs.field_type = kTypeA;
  if (en.field == 0) return;
  QueryFieldInfo info;
  // The request counts fields from 1, the lookup from 0.
  if (query_field_info(table, en.field - 1, &info)) {
    cs.field_type = info.type;
    cs.field_width = info.width;
    cs.field_name = info.name;
    cs.field_indexed = info.indexed;
  }
}

void reset_field_switches(CompileState& cs) {
  // These switches belong to one field and must not carry over from the entry before. The row's
  // own switches are left alone.
  cs.reading_calc = cs.reading_changeto = cs.number_switch = false;
  cs.element_in_condition = cs.element_in_field = cs.pattern_seen = false;
  cs.elements_forbidden = cs.calc_uses_element = false;
  cs.calc_number = cs.changeto_count = 0;
  cs.group_root = 0;
}

std::string_view skip_blanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  return t;
}

void compile_entry(CompileState& cs, const RequestRow& rq, const RequestEntry& en, bool map_switch) {
  QueryRow& row = query_state().run.rows[size_t(cs.row)];
  set_current_field(cs, rq.table, en);
  cs.qf = -1;
  if (en.field > 0) {
    cs.column_map[en.column] = en.field;
    // The operation is whatever the row's earlier entries have set, so a row's operation has to
    // come before its fields. With field 5 shown in column 2, a plain row uses slot 1 and an
    // INSERT row slot 4.
    const bool by_field = cs.operation == kTokInsert || cs.operation == kTokDelete || cs.operation == kTokSet ||
                          cs.operation == kTokFind;
    cs.qf = (by_field ? en.field : en.column) - 1;
    QueryField& f = row.fields[size_t(cs.qf)];
    f.field = f.answer_field = f.column = uint8_t(en.field - 1);
    f.table = row.table;
    const uint8_t mark = en.mark & kFieldMarkMask;
    if (mark) {
      f.flags = uint16_t((f.flags & ~kFieldMarkMask) | mark);
      // The first mark of the row is kept, except that a group-by mark replaces it.
      if (cs.first_mark == 0 || mark == kMarkGroupBy) cs.first_mark = mark;
      cs.mark_or_calc_seen = true;
    }
  }
  reset_field_switches(cs);
  const std::string_view text = skip_blanks(en.text);
  // An entry with only a mark is complete here; the mark has been recorded above.
  if (text.empty()) return;
  qbe_lex_start(cs, text, cs.field_type);
  int16_t root = 0;
  if (en.field == 0) {
    parse_record_number_text(cs);
    const int slot = special_slot(cs.operation);
    if (slot >= 0) {
      if (rq.entries.size() == 1) row.flags |= kRowOperationAlone;
      int16_t& table = cs.special_tables[slot];
      // The first row with this operation claims the table for the whole query; the same operation
      // in another table is error 245.
      if (table == -1) table = rq.table;
      else if (table != rq.table) query_error_text(cs, 245, qbe_token_name(cs.operation), true);
    }
  } else {
    root = parse_field_conditions(cs);
    if (map_switch) {
      // With map_switch, a field's condition must be a plain equality with an example element;
      // anything else is error 52.
      const bool equal_element =
          root != 0 && cs.nodes[root].kind == kTokEqual && cs.nodes[cs.nodes[root].second].kind == kTokElement;
      if (!equal_element) query_error_texts(cs, 52, false, cs.field_name, query_table_name(rq.table));
    }
  }
  // The parser stops at the first token it cannot use, so anything left over is an error.
  if (cs.token != kTokEnd) query_error(cs, 27, true);
  if (en.field == 0) return;
  QueryField& f = current_field(cs);
  if (root != 0) {
    // An INSERT's equality supplies a value instead of testing one, so only its right side becomes
    // code. condition_node still keeps the whole tree.
    const bool insert_value = cs.operation == kTokInsert && cs.nodes[root].kind == kTokEqual;
    f.condition_code = qbe_emit_code(cs, insert_value ? cs.nodes[root].second : root);
    f.condition_node = root;
    if (field_class(f) == kClassNone && !cs.element_in_field) set_field_class(f, condition_class_of(cs.nodes[root].kind));
    // A condition that uses an element cannot be searched on its own, so neither field nor row
    // gets the flag from it.
    if (!cs.element_in_field) {
      f.flags |= kFieldSearchable;
      row.flags |= kRowSearchable;
    }
  }
  if (cs.group_root != 0) {
    f.group_condition = cs.group_root;
    f.group_code = qbe_emit_code(cs, cs.group_root);
  }
  // A summary that accumulates needs a marked field, so an unmarked one gets the implicit mark,
  // counted for the query.
  if ((f.summary_flags & kSumAccumulate) && field_mark(f) == kMarkNone) {
    f.flags = uint16_t((f.flags & ~kFieldMarkMask) | kMarkImplicit);
    ++cs.implicit_marks;
  }
}

// A row's marks against its operation (errors without a place).
void check_row_marks(CompileState& cs, const QueryRow& row) {
  if (cs.first_mark == 0) {
    if (cs.set_with_element_in_row) query_error(cs, 234, false);
    return;
  }
  switch (cs.operation) {
    case kTokInsert: case kTokDelete: case kTokChangeto:
      // query_error does not return, so the case cannot run on into the next one.
      query_error(cs, 43, false);
    case kTokSet:
      for (const QueryField& f : row.fields)
        if (field_mark(f) >= kMarkCheck && field_mark(f) <= kMarkCheckDescending) query_error(cs, 43, false);
      return;
    case kTokFind:
      query_error(cs, 57, false);
    default:
      return;
  }
}

// Under image order a CHANGETO row's fields move into table order.
void changeto_fields_to_table_order(CompileState& cs, QueryRow& row) {
  // The new order is built in a separate vector, since moving fields in place could overwrite one
  // not yet moved. Fields without a column keep the plain entry set here.
  std::vector<QueryField> moved(row.fields.size());
  for (size_t i = 0; i < moved.size(); ++i) {
    moved[i].field = moved[i].answer_field = moved[i].column = uint8_t(i);
    moved[i].table = row.table;
  }
  // Columns and fields both count from 1: with field 5 in column 2, fields[1] moves to moved[4].
  for (size_t p = 1; p < cs.column_map.size(); ++p)
    if (cs.column_map[p] > 0) moved[size_t(cs.column_map[p] - 1)] = row.fields[p - 1];
  row.fields = std::move(moved);
}

template <typename T>
void keep_block(std::vector<T>* out, const T* from, int used, bool twice) {
  out->assign(from, from + used);
  // The second copy follows the first, so it begins at index used. The callers record the count of
  // one copy only.
  if (twice) out->insert(out->end(), from, from + used);
}

int compile_rows(CompileState& cs, const std::vector<RequestRow>& request, bool map_switch) {
  QueryState& qs = query_state();
  QueryContext& run = qs.run;
  const int n = int(request.size());
  // Twice as many rows are allocated as the request has; only the first n are filled here and
  // counted as live.
  run.rows.assign(size_t(2 * n), QueryRow{});
  run.restart_rows.assign(size_t(2 * n), QueryRow{});
  run.request_rows = run.live_rows = n;
  cs.row_has_element.assign(size_t(2 * n), 0);
  int image_first = 0, row_in_image = 0, changeto_rows = 0;
  for (int r = 0; r < n; ++r) {
    const RequestRow& rq = request[size_t(r)];
    // An image is a run of neighbouring rows of the same table. A change of table closes it, and
    // its chains can be built because all its rows are compiled by then.
    if (r == 0 || rq.table != request[size_t(r - 1)].table) {
      if (r > 0) group_or_chains(cs, image_first, r);
      image_first = r;
      row_in_image = 0;
    } else {
      ++row_in_image;
    }
    QueryRow& row = run.rows[size_t(r)];
    row.table = uint8_t(rq.table);
    row.row_in_image = uint8_t(row_in_image);
    row.locked_table = -1;
    row.fields.assign(size_t(rq.field_count), QueryField{});
    for (int i = 0; i < rq.field_count; ++i) {
      QueryField& f = row.fields[size_t(i)];
      f.field = f.answer_field = f.column = uint8_t(i);
      f.table = row.table;
    }
    cs.row = r;
    cs.row_in_image = row_in_image;
    cs.table = rq.table;
    cs.operation = kTokPlainRow;
    cs.first_mark = 0;
    cs.set_with_element_in_row = false;
    cs.column_map.assign(size_t(rq.field_count + 1), 0);
    for (const RequestEntry& en : rq.entries) compile_entry(cs, rq, en, map_switch);
    // The marks are checked only after all entries, when the row's operation and first mark are
    // settled.
    check_row_marks(cs, row);
    row.operation = cs.operation;
    if (cs.operation == kTokChangeto) {
      if (qs.query_order == 1) changeto_fields_to_table_order(cs, row);
      ++changeto_rows;
    }
  }
  // No change of table follows the last image, so it is chained here.
  if (n > 0) group_or_chains(cs, image_first, n);
  if (cs.find_seen && cs.mark_or_calc_seen) query_error(cs, 57, false);
  // Elements are bound before the types of their uses are checked.
  check_elements(cs);
  if (!qbe_type_pass(cs)) query_error(cs, 42, false);

  const bool twice = qs.restart_mode;
  keep_block(&run.nodes, cs.nodes, cs.node_count, twice);
  run.node_count = cs.node_count;
  keep_block(&run.text_pool, cs.text_pool, cs.text_length, twice);
  run.text_length = cs.text_length;
  keep_block(&run.elements, cs.elements, cs.element_count, twice);
  run.element_count = cs.element_count;
  keep_block(&run.element_pool, cs.element_pool, cs.pool_length, twice);
  run.pool_length = cs.pool_length;

  // The accumulators are counted first, so the limit is checked and the block allocated before any
  // field gets its number, in row and then field order.
  int accumulators = 0;
  for (int r = 0; r < n; ++r)
    for (const QueryField& f : run.rows[size_t(r)].fields)
      if (f.summary_flags & kSumAccumulate) ++accumulators;
  if (accumulators > kMaxAccumulatorFields) query_error(cs, 632, false);
  run.accumulators.assign(size_t(accumulators * kAccumulatorBytes), 0);
  int16_t next = 0;
  for (int r = 0; r < n; ++r)
    for (QueryField& f : run.rows[size_t(r)].fields)
      if (f.summary_flags & kSumAccumulate) f.accumulator = next++;
  // The restart rows are copied last, so they carry the accumulator numbers too.
  if (twice)
    for (int r = 0; r < n; ++r) run.restart_rows[size_t(r)] = run.rows[size_t(r)];
  run.compiled = true;
  return changeto_rows;
}

}  // namespace

QueryField& current_field(CompileState& cs) {
  // The quiet check has no row in the run, so its results go into the private field.
  if (cs.quiet || cs.qf < 0) return cs.own_field;
  return query_state().run.rows[size_t(cs.row)].fields[size_t(cs.qf)];
}

int qbe_compile_query(const uint8_t* request, size_t size, bool map_switch, bool* compiled, QueryErrorState* error) {
  QueryState& qs = query_state();
  *compiled = false;
  // The previous run is dropped before the request is read, so even an invalid request leaves none
  // behind.
  qs.run = QueryContext{};
  std::vector<RequestRow> rows;
  if (!request || !read_request(request, size, &rows)) {
    query_message(5);
    qs.run.error.message = 5;
    if (error) *error = qs.run.error;
    return -1;
  }
  CompileState& cs = qs.compile;
  compile_state_reset(cs);
  // The arena gets its full size before compiling, because set_query_arena is given its address
  // and a later resize could move it.
  qs.run.arena.assign(size + size_t(kArenaExtraBytes), 0);
  set_query_arena(qs.run.arena.data());
  int result = -1;
  try {
    result = compile_rows(cs, rows, map_switch);
  } catch (const QueryAbort&) {
    // The run is freed; the error record stays for the forms.
    const QueryErrorState e = qs.run.error;
    qs.run = QueryContext{};
    qs.run.error = e;
    result = -1;
  }
  // Both outcomes pass here, so the arena's address is withdrawn after a failed compile as well.
  set_query_arena(nullptr);
  if (error) *error = qs.run.error;
  *compiled = result >= 0;
  return result;
}

int qbe_check_field_syntax(std::string_view text, int16_t table, int field) {
  // The check has a compile state of its own, so it does not disturb that of the query.
  CompileState& cs = query_state().check;
  compile_state_reset(cs);
  cs.quiet = true;
  cs.table = table;
  cs.field_number = cs.column = field;
  cs.operation = kTokPlainRow;
  if (field > 0) {
    QueryFieldInfo info;
    if (query_field_info(table, field - 1, &info)) {
      cs.field_type = info.type;
      cs.field_width = info.width;
      cs.field_name = info.name;
    }
  }
  const uint8_t type = field > 0 ? cs.field_type : kTypeA;
  int wrong = 0;
  try {
    const std::string_view t = skip_blanks(text);
    // An empty field counts as correct and gives 0, like a text that parses to its end.
    if (!t.empty()) {
      qbe_lex_start(cs, t, type);
      if (field == 0) parse_record_number_text(cs);
      else (void)parse_field_conditions(cs);
      if (cs.token != kTokEnd) query_error(cs, 27, true);
    }
  } catch (const QueryAbort&) {
    wrong = 1;
  }
  cs.quiet = false;
  return wrong;
}

void qbe_speedup_step(int row, views::QueryStep* out) {
  const std::vector<QueryRow>& rows = query_state().run.rows;
  *out = views::QueryStep{};
  // A row outside the run leaves the step empty.
  if (row < 0 || size_t(row) >= rows.size()) return;
  out->source_table = rows[size_t(row)].table;
  // A chain only runs forward, so it ends within the rows.
  for (size_t r = size_t(row); r < rows.size();) {
    std::vector<views::QueryField> fields;
    for (const QueryField& f : rows[r].fields) fields.push_back({f.flags, f.field});
    out->rows.push_back(std::move(fields));
    // A link that does not point forward ends the chain, which also covers a link of 0.
    if (rows[r].next <= r) break;
    r = rows[r].next;
  }
}

}  // namespace query
