// query/query_step_conditions.cpp: conditions kept in step with the plan.
// Terms that were tested are taken out of the tree for good (the AND above
// them gives way to the other side); terms put off for a later step are only
// excluded, and come back when that step runs.
#include <cstring>
#include <vector>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_conditions.h"
#include "query/query_services.h"
#include "storage/stored_value.h"

namespace query {
namespace {

// Edits the condition trees of the running query so that each step tests just the terms still due.
// A tree hangs off a field by node number, and its terms are the nodes left when the ANDs are
// taken apart. Tested terms are cut by relinking node numbers, while postponed terms stay in place
// with kNodeHandled set. After either change the field's condition code is written again, because
// the tree alone does not alter code already made. qbe_defer_element_terms leaves kFieldPending
// behind, and qbe_regenerate_after_join consumes it.
QueryNode& node_at(int16_t n) {
  QueryContext& run = query_state().run;
  if (n <= 0 || n >= run.node_count || size_t(n) >= run.nodes.size()) query_run_internal_error(32500);
  return run.nodes[size_t(n)];
}

// Returns the live field, not a copy, so callers change the run's plan through it. A row or field
// out of range ends the run with internal error 1092.
QueryField& field_at(int row, int field) {
  QueryContext& run = query_state().run;
  if (row < 0 || size_t(row) >= run.rows.size() || field < 0 || size_t(field) >= run.rows[size_t(row)].fields.size())
    query_run_internal_error(1092);
  return run.rows[size_t(row)].fields[size_t(field)];
}

// Two ranges are tested because the negated set comparisons have token codes of their own, apart
// from the plain ones.
bool is_set_kind(uint8_t k) { return (k >= kTokNo && k <= kTokExactly) || (k >= kTokNotNo && k <= kTokNotExactly); }

// Only AND is taken apart: A AND (B AND C) gives three visits, while an OR is handed over whole as
// one term. The node is passed by reference, so a visitor may change its flags.
template <typename Visit>
void for_each_term(int16_t root, Visit visit) {
  if (root == 0) return;
  QueryNode& x = node_at(root);
  if (x.kind == kTokAnd) {
    for_each_term(x.first, visit);
    for_each_term(x.second, visit);
    return;
  }
  visit(root, x);
}

// The tree without the terms for which drop answers true: its new root,
// 0 when no term is left.
template <typename Drop>
int16_t without_terms(int16_t root, Drop drop) {
  if (root == 0) return 0;
  QueryNode& x = node_at(root);
  if (x.kind == kTokAnd) {
    const int16_t l = without_terms(x.first, drop), r = without_terms(x.second, drop);
    // An AND that lost one side is replaced by the other: with B dropped, A AND B returns A's node
    // number. With both dropped the result is 0. The AND node stays in run.nodes but is no longer
    // linked.
    if (l == 0 || r == 0) return l ? l : r;
    x.first = l;
    x.second = r;
    return root;
  }
  return drop(root, x) ? 0 : root;
}

// Searches the whole term, so an element deep inside an OR or a calculation counts too.
bool refers_to(int16_t term, int element) {
  std::vector<int> elements;
  qbe_tree_elements(run_tree(), term, &elements);
  for (int e : elements)
    if (e == element) return true;
  return false;
}

bool contains_kind(int16_t n, uint8_t kind) {
  if (n <= 0) return false;
  const QueryNode& x = node_at(n);
  if (x.kind == kind) return true;
  // In a leaf, first can hold a text position or the value itself instead of a node number, so the
  // search must stop here and not follow it.
  const bool leaf = x.kind <= kTokBlank || x.kind == kTokToday || x.kind == kTokField ||
                    (x.kind >= kTokBlankAlpha && x.kind <= kTokBlankNumber);
  if (leaf) return false;
  if (x.kind == kTokElementSummary || x.kind == kTokNot || x.kind == kTokNegate || x.kind == kTokMatch)
    return contains_kind(x.first, kind);
  return contains_kind(x.first, kind) || contains_kind(x.second, kind);
}

// Clears the flag on whole terms, the same level at which the functions below set it.
void clear_excluded(int16_t root) {
  for_each_term(root, [](int16_t, QueryNode& x) { x.flags = uint8_t(x.flags & ~kNodeHandled); });
}

bool all_excluded(int16_t root) {
  bool all = true;
  for_each_term(root, [&](int16_t, QueryNode& x) { all = all && (x.flags & kNodeHandled); });
  return all;
}

// The field's condition code again from its tree (empty: no code).
void regenerate(QueryField& f) {
  // With every term excluded there is nothing to test in this step, so the field gets no code
  // although its tree remains.
  if (f.condition_node == 0 || all_excluded(f.condition_node)) {
    f.condition_code = kNoCode;
    return;
  }
  f.condition_code = qbe_write_field_code(f.condition_node, f.condition_code);
}

}  // namespace

void qbe_drop_binding_terms(int row, int field, int element) {
  QueryField& f = field_at(row, field);
  const QueryContext& run = query_state().run;
  // An element counts as unbound when its number is out of range or no field has been bound to it.
  auto unbound = [&](int e) {
    return e < 0 || e >= run.element_count || run.elements[size_t(e)].bound_field < 0;
  };
  f.condition_node = without_terms(f.condition_node, [&](int16_t, QueryNode& x) {
    if (x.kind != kTokEqual) return false;
    const QueryNode& value = node_at(x.second);
    // The value must be the element itself. A term such as "= _x" is cut, but "= _x + 1" has a
    // plus as its value node and stays.
    return value.kind == kTokElement && (value.first == element || unbound(value.first));
  });
  regenerate(f);
}

// Postpones each term that mentions the element, and an OR as a whole even if one side alone
// mentions it. At least one term must match: qbe_regenerate_after_join keeps only flagged terms
// and raises 32244 when none is left.
void qbe_defer_element_terms(int row, int field, int element) {
  QueryField& f = field_at(row, field);
  for_each_term(f.condition_node, [&](int16_t n, QueryNode& x) {
    if (refers_to(n, element)) x.flags |= kNodeHandled;
  });
  f.flags |= kFieldPending;
  regenerate(f);
}

void qbe_regenerate_after_join(int row) {
  QueryContext& run = query_state().run;
  if (row < 0 || size_t(row) >= run.rows.size()) query_run_internal_error(1092);
  for (QueryField& f : run.rows[size_t(row)].fields) {
    if (f.flags & kFieldPending) {
      f.flags = uint16_t(f.flags & ~kFieldPending);
      // The terms that were not put off were tested before the join.
      f.condition_node = without_terms(f.condition_node, [](int16_t, QueryNode& x) { return !(x.flags & kNodeHandled); });
      if (f.condition_node == 0) query_run_internal_error(32244);
      // The flags may be cleared only after without_terms has read them, and must be cleared
      // before the code is written, so that the terms put off are now tested.
      clear_excluded(f.condition_node);
      f.condition_code = qbe_write_field_code(f.condition_node, f.condition_code);
    } else if (!(f.flags & kFieldComputed)) {
      // Only the code goes; the tree stays, so qbe_restore_after_set can write the code again.
      f.condition_code = kNoCode;
    }
  }
}

// Writes the CHANGETO code with the elements replaced by their values in the current records.
// Returns 1 when code was written and 0 when there is no CHANGETO or it names no element, in which
// case the existing code stays.
int qbe_substitute_values(int row, int field, int16_t table, int step_row) {
  (void)table;
  (void)step_row;
  QueryField& f = field_at(row, field);
  if (f.changeto_node == 0) return 0;
  int16_t value_root = f.changeto_node;
  const QueryNode& top = node_at(value_root);
  // The tree may be a whole "field = value" or the value side alone; only the value side is coded.
  if (top.kind == kTokEqual && node_at(top.first).kind == kTokField) value_root = top.second;
  std::vector<int> elements;
  qbe_tree_elements(run_tree(), value_root, &elements);
  if (elements.empty()) return 0;
  const QueryContext& run = query_state().run;
  std::vector<ElementValue> values;
  for (int e : elements) {
    if (e < 0 || e >= run.element_count) query_run_internal_error(32245);
    const ExampleElement& el = run.elements[size_t(e)];
    QueryFieldInfo info;
    const uint8_t* record = query_current_record(el.bound_table);
    const int offset = query_field_offset(el.bound_table, el.bound_field);
    if (el.bound_field < 0 || !query_field_info(el.bound_table, el.bound_field, &info) || offset < 0)
      query_run_internal_error(32245);
    // The value of the binding field in its table's current record.
    ElementValue v;
    v.element = e;
    v.type = info.type;
    const uint8_t* p = record ? record + offset : nullptr;
    // A table without a current record gives a blank value, not an error.
    v.blank = !p || storage::stored_is_blank(p, info.width);
    if (!v.blank) {
      switch (info.type) {
        case kTypeS: {
          // The conversion works in place, so it is done on a copy and the record keeps its stored
          // form.
          uint8_t b[2] = {p[0], p[1]};
          storage::stored_to_short(b);
          std::memcpy(v.bytes, b, 2);
          break;
        }
        case kTypeD: case kTypeL: {
          const int32_t d = storage::stored_long_value(p);
          std::memcpy(v.bytes, &d, 4);
          break;
        }
        case kTypeN: case kTypeCur: {
          const double d = storage::stored_double_value(p);
          std::memcpy(v.bytes, &d, 8);
          break;
        }
        default: {
          const void* nul = std::memchr(p, 0, info.width);
          // Text ends at the first NUL or fills the field: "Smith" in a width of 10 has length 5,
          // and ten characters without a NUL have length 10.
          v.length = nul ? int(static_cast<const uint8_t*>(nul) - p) : info.width;
          std::memcpy(v.bytes, p, size_t(v.length));
          v.type = kTypeA;
        }
      }
    }
    values.push_back(v);
  }
  f.changeto_code = qbe_write_field_code(value_root, f.changeto_code, &values);
  return 1;
}

// Leaves only the set comparisons active in a row. A field without any has all its terms excluded,
// so regenerate gives it no code.
void qbe_keep_set_terms(int row) {
  QueryContext& run = query_state().run;
  if (row < 0 || size_t(row) >= run.rows.size()) query_run_internal_error(1092);
  for (QueryField& f : run.rows[size_t(row)].fields) {
    if (f.condition_node == 0 || is_set_kind(node_at(f.condition_node).kind)) continue;
    for_each_term(f.condition_node, [](int16_t, QueryNode& x) {
      if (!is_set_kind(x.kind)) x.flags |= kNodeHandled;
    });
    regenerate(f);
  }
}

void qbe_restore_after_set(int row, int mode) {
  QueryContext& run = query_state().run;
  if (row < 0 || size_t(row) >= run.rows.size()) query_run_internal_error(1092);
  for (QueryField& f : run.rows[size_t(row)].fields) {
    f.flags = uint16_t(f.flags & ~kFieldNeeded);
    if (field_mark(f) == kMarkGroupBy) {
      // Grouping is over, so the mark goes; a field that still accumulates becomes implicit
      // instead of unmarked.
      const uint16_t mark = (f.summary_flags & kSumAccumulate) ? kMarkImplicit : kMarkNone;
      f.flags = uint16_t((f.flags & ~kFieldMarkMask) | mark);
    }
    const bool sets = mode == kRestoreAfterGrouping && (f.flags & kFieldSetComparison);
    const bool summaries = mode == kRestoreAfterSelection && (f.element_flags & 1);
    if (sets || summaries) {
      if (sets) f.flags = uint16_t(f.flags & ~kFieldSetComparison);
      else f.element_flags = uint8_t(f.element_flags & ~1);
      clear_excluded(f.condition_node);
      f.condition_node = without_terms(f.condition_node, [&](int16_t n, QueryNode& x) {
        // A set comparison is recognised by the term's own kind, but a summary can sit anywhere
        // inside a term, so the whole term is searched.
        return sets ? is_set_kind(x.kind) : contains_kind(n, kTokElementSummary);
      });
      regenerate(f);
    } else if (f.condition_node) {
      // Nothing is cut from the other fields; lifting the exclusions brings all their remaining
      // terms back into the code.
      clear_excluded(f.condition_node);
      regenerate(f);
    }
  }
}

}  // namespace query
