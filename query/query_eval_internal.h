// query/query_eval_internal.h: what the evaluator's opcodes call of the
// primitives (query/query_eval_primitives.cpp). Each answers false (or
// non-zero) after its failure was reported.
#pragma once
#include <cstdint>
#include <string>

#include "query/query_eval.h"

namespace query {

// Opcode 15: the context field's value pushed: 0, or 1.
int push_context_field();
// Opcodes 19 to 23: the summary of the context field's accumulator: 0 or 1.
int push_field_summary(uint8_t code);
// Opcode 48: summary `code` of element e's accumulator: 0 or 1.
int push_element_summary(int16_t element, uint8_t code);
// Pops a short holding an element number (internal error 32207 otherwise).
bool pop_element_number(uint16_t base, int16_t* element);
// Pops a cell as text (numbers and dates by their text form).
bool pop_cell_text(std::string* out, bool* blank);
// The set comparison op of the current group against element e's field.
bool set_comparison(int16_t element, uint8_t op, int* truth);
// Whether the context's field of its current record matches the pattern.
bool context_field_matches(const std::string& pattern);
// Bytewise over the constant's n bytes: -1, 0, 1.
int compare_stored(const uint8_t* field, int length, const uint8_t* constant, int n);
// The verdict of a three-way result for a comparison kind (a QbeToken).
bool compare_verdict(int kind, int cmp);
// The text compare of opcodes 75 to 7A for comparison kind (105-110).
bool fast_text_compare(const QueryCurrentValue& v, int kind, const uint8_t* constant, int n);
// Opcodes 7B to 80: the current field against element e's bound field.
bool element_field_compare(const QueryCurrentValue& v, int kind, int element, int* truth);
// Pops the top cell into the result: its type, or -1.
int deliver_top_cell(QueryResult* r);

}  // namespace query
