// query/query_compiler.h: the query compiler: a request stream from the
// query forms becomes the compiled rows, fields, condition trees and example
// elements of the run (query/query_records.h, in query_state().run), and the
// quiet check of one field's text as the user leaves it.
//
// The request stream (little-endian, at most 2,000 bytes):
//   row count            i16
//   per row:  table      i16   open-table index of the queried table
//             entries    u8
//   per entry: field     u8    1-based; 0 the record-number column
//             column     u8    in the query image; 0 the record-number column
//             mark       u8    0 none, 1 Check, 2 CheckPlus, 3 CheckDescending, 4 GroupBy
//             text       NUL-ended; example elements as "_" and the name
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "query/query_records.h"

namespace views {
struct QueryStep;
}

namespace query {

// Compiles a request. The map switch requires every field to be an equality
// with an example element. Answers the number of CHANGETO rows and sets
// *compiled; -1 after a query error, whose record is in *error (and in the
// run's error record). A stream that runs past its end or past 2,000 bytes
// is refused with message 5 before anything is compiled.
int qbe_compile_query(const uint8_t* request, size_t size, bool map_switch, bool* compiled, QueryErrorState* error);

// The quiet check of one field's text in the query image of a table (field
// 1-based, 0 the record-number column): 1 when the text is wrong (its
// message has been shown), else 0. Nothing of a compiled query is touched.
int qbe_check_field_syntax(std::string_view text, int16_t table, int field);

// The speed-up's view of a compiled row and its OR-chain: per row, the
// flags and field number of each QueryField, in the row's field order.
void qbe_speedup_step(int row, views::QueryStep* out);

}  // namespace query
