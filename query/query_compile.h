// query/query_compile.h: the compile context of one query (or of the quiet
// check of one query field), the field lexer that reads a field's text into
// tokens, and the query errors. Token codes: query/qbe_token.h; records:
// query/query_records.h.
//
// A query error unwinds: the raising routine records it and throws
// QueryAbort, which only the compiler's entries catch (the query engine and
// the script compiler are the two parts of the system that unwind).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "query/query_records.h"

namespace query {

struct QueryAbort {};

// Field types the compiler tells apart (the table's field type byte).
constexpr uint8_t kTypeA = 1, kTypeD = 2, kTypeS = 3, kTypeL = 4, kTypeCur = 5, kTypeN = 6, kTypeMemo = 12,
                  kTypeBlob = 13, kType16 = 16;

struct CompileState {
  // The lexer: the field's text, the cursor and the current token's value.
  std::string text;
  size_t pos = 0;
  uint8_t token = 0;
  int16_t text_value = 0;            // texts, patterns, elements: text-pool offset
  int16_t short_value = 0;
  int32_t whole_value = 0;           // dates (day number) and longs
  double real_value = 0;
  uint8_t field_type = kTypeA;       // of the field being read (A for the record-number column)
  bool reading_calc = false;
  bool number_switch = false;        // set by the compiler after a summary keyword

  // The current row and field.
  int row = 0;                       // index into the rows
  int row_in_image = 0;
  uint8_t operation = 40;
  uint8_t first_mark = 0;
  int16_t special_tables[4] = {-1, -1, -1, -1};  // INSERT, DELETE, FIND, CHANGETO
  int16_t table = -1;
  int field_number = 0;              // 1-based; 0 the record-number column
  int column = 0;
  int qf = -1;                       // index of the entry's QueryField in the row, -1 none
  uint8_t field_width = 0;
  std::string field_name;
  bool field_indexed = false;
  QueryField own_field;              // the quiet check's private field (and the record-number column's)

  // Switches of the field being parsed.
  bool reading_changeto = false;
  bool element_in_condition = false;
  bool element_in_field = false;     // an element anywhere in the field's conditions
  bool pattern_seen = false;
  bool set_with_element_in_row = false;
  bool element_in_row = false;
  int calc_number = 0;
  int changeto_count = 0;
  int16_t group_root = 0;
  bool elements_forbidden = false;   // an element here is error 28
  bool calc_uses_element = false;

  // Query-wide switches.
  bool find_seen = false;
  bool mark_or_calc_seen = false;
  bool fast_seen = false;
  int16_t changeto_table = -1;
  int set_comparisons = 0;
  int implicit_marks = 0;
  bool quiet = false;                // the syntax check of one field: no element bookkeeping, no location

  // The work area; copied into the run's blocks at the end.
  QueryNode nodes[kMaxNodes + 1];
  int node_count = 1;
  uint8_t text_pool[kTextPoolBytes] = {};
  int text_length = 1;
  ExampleElement elements[kMaxElements];
  int element_count = 0;
  uint8_t element_pool[kElementPoolBytes] = {};
  int pool_length = 0;
  int occurrences = 0;
  std::vector<int> column_map;       // column -> 1-based field, for the current row
  std::vector<uint8_t> row_has_element;  // by row: an element occurs in it
};

void compile_state_reset(CompileState& cs);

// Query errors: show the message (with its texts), record it in the error
// record unless the check is quiet, and unwind.
[[noreturn]] void query_error(CompileState& cs, int message, bool located);
[[noreturn]] void query_error_text(CompileState& cs, int message, std::string_view text, bool located);
[[noreturn]] void query_error_texts(CompileState& cs, int message, bool located, std::string_view a,
                                    std::string_view b);
// Records and unwinds after someone else has shown the message.
[[noreturn]] void query_error_shown(CompileState& cs, int message, bool located);
// An internal error of a full table or pool: shown with its number; the
// query ends as an error without a place and the program goes on.
[[noreturn]] void query_internal_error(CompileState& cs, int n);

// Pools and nodes of the work area.
int16_t text_pool_add(CompileState& cs, std::string_view text);  // NUL-ended; the offset
std::string_view text_at(const CompileState& cs, int16_t offset);
int16_t node_new(CompileState& cs, uint8_t kind);
int16_t node_pair(CompileState& cs, uint8_t kind, int16_t first, int16_t second);

// The lexer. qbe_next_token reads the next token at the cursor;
// qbe_keyword_code gives a word's keyword code, or 1 (text) for no keyword,
// following CHANGE with TO at the cursor; qbe_read_text reads a plain text
// (as_name 1: an AS name).
void qbe_next_token(CompileState& cs);
int qbe_keyword_code(CompileState& cs, std::string_view word);
void qbe_read_text(CompileState& cs, int as_name);
// The keyword's code or 1, without the follow-up of CHANGE.
int qbe_keyword_lookup(std::string_view word);
// Starts the lexer on a field's text.
void qbe_lex_start(CompileState& cs, std::string_view text, uint8_t field_type);

}  // namespace query
