// query/query_answer_copy.h: records going into answer and work tables:
// with their memo and BLOB values copied into the target's .MB, and the
// final copy into the answer with its order and without duplicates.
#pragma once
#include <cstdint>
#include <vector>

#include "query/query_records.h"

namespace query {

// Appends a record of source's shape to table, each memo and BLOB value
// first copied into table's .MB so that the record never names the source's
// space: 0, or -1 (the memo layer's internal error recorded).
int append_record_copy_blobs(int16_t table, const uint8_t* record, int16_t source);

// Copies source into target (the same shape) by the answer's columns
// (answer_fields, one a column): a CheckPlus column keeps every record in
// the order of production; otherwise the answer is sorted on every column
// from left to right (descending for a CheckDescending column) and a record
// equal to the one before in every field (stored bytes, memo values by
// content) is left out. 0, or -1 after the failure's message.
int qbe_copy_into_answer(int16_t source, int16_t target, const std::vector<QueryField>& answer_fields);

}  // namespace query
