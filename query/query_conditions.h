// query/query_conditions.h: the evaluator code of a condition tree and the
// conditions kept in step with the execution plan: terms dropped once an
// element is bound, put off until a join, brought back after it, values
// substituted into CHANGETO expressions, and the split around a grouping
// step. A term is a node under the AND nodes at the top of a field's tree;
// an excluded term (its node's handled bit) is left out of the code.
// Code layout: query/query_eval.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "query/query_records.h"

namespace query {

struct CompileState;

// Where a tree's nodes and texts live: the compiler's work area while a
// query compiles, the run's blocks afterwards.
struct QueryTree {
  QueryNode* nodes = nullptr;
  int node_count = 0;
  const uint8_t* text_pool = nullptr;
  int text_length = 0;
};
QueryTree run_tree();

// A value put in place of an example element's references.
struct ElementValue {
  int element = 0;
  uint8_t type = 0;               // FieldTypeCode
  bool blank = false;
  uint8_t bytes[256] = {};        // native value, or the text
  int length = 0;
};

// Writes the code of the tree under root into buf (room cap), without its
// end byte: the length. Message 5 when it does not fit; query error 37 for a
// constant that does not suit its field. cs: the compile's state (errors are
// located at its field), or null while the query runs.
size_t qbe_generate_code(const QueryTree& tree, int16_t root, uint8_t* buf, size_t cap, CompileState* cs,
                         const std::vector<ElementValue>* values = nullptr);

// Writes a field's new code for root into the arena (over old_code when it
// fits there) with its end byte: the offset, or kNoCode for an empty tree.
int32_t qbe_write_field_code(int16_t root, int32_t old_code, const std::vector<ElementValue>* values = nullptr);

// The step conditions of field `field` (index into the row's fields) of row `row`.
void qbe_drop_binding_terms(int row, int field, int element);
void qbe_defer_element_terms(int row, int field, int element);
void qbe_regenerate_after_join(int row);
// 1 when an element's value was put into the CHANGETO expression.
int qbe_substitute_values(int row, int field, int16_t table, int step_row);
void qbe_keep_set_terms(int row);
constexpr int kRestoreAfterGrouping = 256, kRestoreAfterSelection = 257;
void qbe_restore_after_set(int row, int mode);

// The elements a tree refers to (each once, at most 256).
void qbe_tree_elements(const QueryTree& tree, int16_t root, std::vector<int>* out);

}  // namespace query
