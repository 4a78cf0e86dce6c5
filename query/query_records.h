// query/query_records.h: the records a query travels in, from the request the
// query forms hand over to the compiled rows, fields, condition trees and
// example elements, and the shared state of one run. Records refer to each
// other by index into the run's arrays (rows, nodes, elements) or by offset
// into its pools and arena; none holds a pointer. Nothing here is stored on
// disk. Token codes: query/qbe_token.h.
#pragma once
#include <cstdint>
#include <vector>

namespace query {

// Sizes of the run's areas.
constexpr int kMaxRequestBytes = 2000;      // the request stream, header included
constexpr int kMaxRequestRows = 127;        // row numbers are bytes and execution may double them
constexpr int kMaxNodes = 500;              // nodes are numbered from 1
constexpr int kMaxElements = 256;
constexpr int kTextPoolBytes = 2000;        // offset 0 is never a text
constexpr int kElementPoolBytes = 2000;
constexpr int kArenaExtraBytes = 10000;     // the arena is the request's size plus this
constexpr int kNameRegistryBytes = 7398;
constexpr int kMaxAccumulatorFields = 80;
constexpr int kAccumulatorBytes = 808;      // one summary accumulator (maximum, minimum, single value)
constexpr int kMaxAsName = 25;
constexpr uint8_t kNone8 = 255;             // "none" or "end" in a byte-wide number
constexpr int32_t kNoCode = -1;             // no evaluator code (an arena offset otherwise)

// Mark kinds (request bytes and the low 3 bits of a field's flags).
enum MarkKind : uint8_t {
  kMarkNone = 0, kMarkCheck = 1, kMarkCheckPlus = 2, kMarkCheckDescending = 3, kMarkGroupBy = 4,
  kMarkCarried = 5, kMarkImplicit = 6,
};

// QueryField flags.
constexpr uint16_t kFieldMarkMask = 0x0007;
constexpr uint16_t kFieldBangElement = 0x0008;    // holds an element written with '!'
constexpr uint16_t kFieldSetComparison = 0x0010;
constexpr uint16_t kFieldJoin = 0x0020;           // join field of the step at hand
constexpr uint16_t kFieldSearchable = 0x0040;     // a condition without example elements
constexpr int kFieldClassShift = 7;               // bits 7-9: the condition class
constexpr uint16_t kFieldClassMask = 0x0380;
constexpr uint16_t kFieldComputed = 0x0400;
constexpr uint16_t kFieldNeeded = 0x0800;
constexpr uint16_t kFieldBinding = 0x1000;        // holds an element's binding occurrence
constexpr uint16_t kFieldPending = 0x2000;
constexpr uint16_t kFieldJoinOutput = 0x4000;

// Condition classes (how selective a field's conditions are).
enum ConditionClass : uint8_t {
  kClassNone = 0, kClassPattern = 1, kClassUpper = 2, kClassLower = 3, kClassEqual = 4, kClassOr = 6,
};

// Summary flags (QueryField, ExampleElement).
constexpr uint16_t kSumAccumulate = 0x001;
constexpr uint16_t kSumAverage = 0x002;
constexpr uint16_t kSumAverageUnique = 0x004;
constexpr uint16_t kSumCountAll = 0x008;
constexpr uint16_t kSumCount = 0x010;
constexpr uint16_t kSumMax = 0x020;
constexpr uint16_t kSumMin = 0x040;
constexpr uint16_t kSumSum = 0x080;
constexpr uint16_t kSumSumUnique = 0x100;
constexpr uint16_t kSumOnly = 0x200;

// QueryRow flags.
constexpr uint8_t kRowVisited = 0x01;
constexpr uint8_t kRowFast = 0x02;
constexpr uint8_t kRowOperationAlone = 0x04;
constexpr uint8_t kRowSearchable = 0x08;
constexpr uint8_t kRowDone = 0x10;
constexpr uint8_t kRowJoined = 0x20;
constexpr uint8_t kRowWorkTable = 0x40;
constexpr uint8_t kRowChangetoLinked = 0x80;

struct QueryField {
  uint16_t flags = 0;
  uint16_t summary_flags = 0;
  int16_t accumulator = -1;          // index into the run's accumulator block when summary bit 0 is set
  int16_t group_condition = 0;       // root node of the group conditions, 0 none
  int32_t group_code = kNoCode;
  uint8_t element_flags = 0;         // bit 0: applies a summary to an example element
  int32_t element_accumulator = -1;  // arena offset of that element's accumulator
  int32_t changeto_code = kNoCode;
  int16_t changeto_node = 0;         // the '=' node of the CHANGETO value
  uint8_t calc_count = 0;
  int32_t calcs = -1;                // arena offset of the first CalcExpression
  int32_t condition_code = kNoCode;
  int16_t condition_node = 0;
  int16_t as_name = 0;               // text-pool offset, 0 none
  uint8_t source_row = 0;
  uint8_t field = 0;                 // 0-based field of the row's table
  uint8_t answer_field = 0;
  uint8_t table = 0;
  uint8_t column = 0;                // 0-based field number as compiled
  uint8_t next_in_chain = kNone8;
  uint8_t next_marked = kNone8;
  uint16_t record_offset = 0;
};
inline int field_mark(const QueryField& f) { return f.flags & kFieldMarkMask; }
inline int field_class(const QueryField& f) { return (f.flags & kFieldClassMask) >> kFieldClassShift; }
inline void set_field_class(QueryField& f, int c) {
  f.flags = uint16_t((f.flags & ~kFieldClassMask) | ((c << kFieldClassShift) & kFieldClassMask));
}

struct QueryRow {
  uint8_t next = 0;                  // next row of the OR-chain, 0 ends
  uint8_t table = kNone8;            // open-table index; 255 once retired
  int16_t locked_table = -1;
  uint8_t row_in_image = 0;
  uint8_t operation = 40;            // a QbeToken: 40 plain, 41 INSERT, 42 DELETE, 43 FIND, 44 CHANGETO, 61 SET
  std::vector<QueryField> fields;    // one per field of the table
  uint8_t lock_kind = 0;
  uint8_t flags = 0;
};

// Stored in the arena, one per CALC of a field, chained by arena offset.
struct CalcExpression {
  int32_t code = kNoCode;
  int16_t node = 0;
  int16_t name = 0;                  // text-pool offset of the answer field's name, 0 until named
  uint8_t type = 0;                  // result FieldTypeCode, 0 until typed
  uint8_t width = 0;
  uint8_t flags = 0;                 // kCalcBareSummary, kCalcUsesElement
  int32_t next = -1;
};
constexpr uint8_t kCalcBareSummary = 0x01;
constexpr uint8_t kCalcUsesElement = 0x02;

// Operands by kind: text and pattern (1, 8): `first` is a text-pool offset;
// date and long (2, 9): `whole`; short (3): `first`; currency and number
// (5, 6): `real`; the current field (21): `first` is its width; an example
// element (7): `first` is its index; a summary over an element (72): `first`
// is the element node, `whole` the summary kind; operators: `first` and
// `second` are the children's node numbers.
struct QueryNode {
  uint8_t kind = 0;
  uint8_t type = 0;                  // FieldTypeCode of the node's field, or the computed type
  uint8_t flags = 0;
  int16_t first = 0;
  int16_t second = 0;
  int32_t whole = 0;
  double real = 0;
};
constexpr uint8_t kNodeHandled = 0x01;
constexpr uint8_t kNodeKeyPrefix = 0x04;

struct ExampleElement {
  int16_t name = 0;                  // element-pool offset of the upper-case name
  int16_t first_link = 0;            // element-pool offset of the first QueryLink, 0 none
  int16_t bound_table = -1;
  int16_t bound_field = -1;
  int16_t bound_row = -1;
  uint16_t summary_flags = 0;
  int32_t accumulator = -1;          // arena offset, made on the first summary
  int16_t width = 0;
  uint8_t done = 0;
  uint8_t type = 0;                  // of the binding field; 0 until bound
  uint8_t link_class = 0;
  uint8_t answer_field = kNone8;
};

// A QueryLink in the element pool (one per occurrence, behind the name):
//   offset  size  meaning
//   0       1     table (open-table index of the occurrence's row)
//   1       1     row in image
//   2       1     field (0-based)
//   3       1     column (0-based, of its QueryField)
//   4       1     type (not set inside CALC)
//   5       1     former field (255)
//   6       1     calc index
//   7       1     flags (below)
//   8       2     next occurrence's pool offset, little-endian, 0 ends
constexpr int kLinkBytes = 10;
struct QueryLink {
  uint8_t table = 0, row = 0, field = 0, column = 0, type = 0, former_field = kNone8, calc_index = 0, flags = 0;
  int16_t next = 0;
};
constexpr uint8_t kLinkBang = 0x01;
constexpr uint8_t kLinkBinding = 0x02;
constexpr uint8_t kLinkVisited = 0x04;
constexpr uint8_t kLinkSetOrSummary = 0x08;
constexpr uint8_t kLinkIndexed = 0x10;
constexpr uint8_t kLinkInCalc = 0x20;
constexpr uint8_t kLinkInChangeto = 0x40;
constexpr uint8_t kLinkChangetoPairing = 0x80;

QueryLink link_read(const uint8_t* pool, int offset);
void link_write(uint8_t* pool, int offset, const QueryLink& l);

struct QueryStep {
  uint8_t rows = 0;
  int16_t table = -1;
  uint8_t code = 0;                  // 2 summary, 4 grouping with set comparison, 40 selection, or a row operation
  uint8_t answer_mode = 0;
  int16_t partner_table = -1;
  int16_t partner_row = -1;
};

// The error record the forms read to put the cursor on the failing field.
struct QueryErrorState {
  int16_t message = 0;
  bool located = false;
  int16_t table = -1;
  int16_t row = -1;                  // row in image
  int16_t field = -1;                // field number, 0 the record-number column
  int16_t column = -1;               // its column in the query image
};

struct ChangetoTarget {
  uint8_t table = 0, row_in_image = 0;
  std::vector<QueryField> fields;
  uint8_t end = kNone8;
  uint8_t row = 0;
};

// What compiled code is evaluated against: the table and field under test
// (0-based), the step row, the answer record being built and its table, and
// the join's switch with the join record's left table. The execution steps
// set it before each evaluation.
struct QueryEvalContext {
  int16_t table = -1;
  int16_t field = -1;
  int16_t step_row = -1;
  int16_t answer_field = -1;
  int16_t answer_table = -1;
  const uint8_t* answer_record = nullptr;  // the answer record being built, null none
  bool answer_side = false;          // a computed answer field is evaluated
  bool join_running = false;         // a two-table step runs; every new step clears it
  int16_t join_left_table = -1;
  int16_t group_table = -1;          // the records of the current group (set comparisons)
};

// The run's compiled state: cleared when a run starts, freed when it ends.
struct QueryContext {
  std::vector<QueryRow> rows;        // room for twice the request's rows
  int request_rows = 0;
  int live_rows = 0;
  std::vector<QueryRow> restart_rows;  // copies restored by a restart
  std::vector<QueryNode> nodes;      // [0] unused; twice the used size in restart mode
  int node_count = 0;                // nodes used, node 0 included
  std::vector<uint8_t> text_pool;
  int text_length = 0;
  std::vector<ExampleElement> elements;
  int element_count = 0;
  std::vector<uint8_t> element_pool;
  int pool_length = 0;
  std::vector<uint8_t> arena;        // evaluator code, CalcExpressions, element accumulators
  int32_t arena_used = 0;
  std::vector<uint8_t> accumulators; // one block, kAccumulatorBytes a field with summary bit 0
  std::vector<uint8_t> link_matrix;  // rows x rows x 3 counters, cleared before planning
  std::vector<ChangetoTarget> changeto_targets;
  std::vector<uint8_t> answer_name_registry;
  std::vector<int> answer_name_duplicates;   // the registry's duplicate counters, by name
  QueryStep step;
  bool step_made = false;
  QueryErrorState error;
  int16_t answer_table = -1;
  int answer_fields = 0;
  int answer_name_counter = 0;
  bool compiled = false;
};

}  // namespace query
