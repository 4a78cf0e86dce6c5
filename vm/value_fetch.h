// vm/value_fetch.h: the argument fetchers of built-in routines: each pops
// one cell, resolves a variable or element reference, converts or checks the
// value and answers 0, or 1 once a numbered message has been raised. A text
// result is written into the caller's buffer and the cell points into it
// (flag 0x80). Blank rules: 1 message 12 unless BLANKZERO (then zero), 2
// always message 12, 3 zero, 4 accepted as it is.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/value_cell.h"
#include "vm/vm_state.h"

namespace vm {

int apply_blank_rule(ValueCell* c, int rule);
// Resolves a reference cell (27, 29, 30) in place into buf; other cells stay.
int cell_resolve_into(ValueCell* c, TextBuf* buf);

int pop_logical_arg(ValueCell* out);
int pop_numeric_arg(ValueCell* out, int rule);
int pop_number_arg(ValueCell* out, int rule);   // payload: f64
int pop_long_arg(ValueCell* out, int rule);     // payload: i32
int pop_whole_arg(ValueCell* out, int rule);    // payload: i16
int pop_short_arg(int16_t* v, bool strict);
int pop_number_into(double* d);
int pop_string(ValueCell* out, TextBuf* buf);
int pop_string_arg(TextBuf* buf);
int pop_text(ValueCell* out, TextBuf* buf);
int pop_as_text(TextBuf* buf);
int pop_deref(ValueCell* out, TextBuf* buf);
int pop_value_resolved(ValueCell* out, TextBuf* buf);
int value_pop_into(ValueCell* out, TextBuf* buf);
int value_pop_scalar(ValueCell* out, TextBuf* buf);
// n cells: raw pops, or resolved pops into the n buffers (released on failure).
int pop_values(ValueCell* cells, TextBuf* bufs, int n, bool raw);

// A short from a short, currency or number; a fraction raises 153 (528 when
// strict). Other types give 0 and leave v alone.
int cell_to_short(const ValueCell& c, int16_t* v, bool strict);
int cell_to_long(const ValueCell& c, int32_t* v);
bool number_is_whole(double x);

int check_numeric_cell(const ValueCell& c);
int check_string_cell(const ValueCell& c);
int check_range_long(int32_t v, int32_t low, int32_t high);
int check_range_short(int16_t v, int16_t low, int16_t high);
int check_variable_name(std::string_view name);

// The TYPE function's fetch: a variable reference is not read, its entry is
// given and the cell takes the variable's type; 1 after message 17.
int pop_value_for_type(ValueCell* out, TextBuf* buf, uint32_t* entry);
// A form or report number as text ("1" to "14", or the letter itself);
// 1 for a blank or anything else.
int cell_to_form_number(const ValueCell& c, const char* buf, char letter, std::string* out);
// 1 when the texts are equal with a-z folded to upper case.
int text_equal_nocase(const char* a, const char* b);
// Sets RETVAL to a logical.
int set_retval_logical(bool v);

// Pops the array name cell and then the index, and pushes a type 29
// reference holding copies of both in one string-heap block.
int push_element_ref();
// Assignment by a name held in a string value: kind 0 a variable, 1 an
// element, 2 ARRAY by name, 3 DYNARRAY by name.
int assign_by_name_statement(int kind);
int array_by_name();
int dynarray_by_name();

}  // namespace vm
