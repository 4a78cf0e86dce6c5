// query/query_compiler_internal.h: what the compiler's files share: the field
// grammar, element registration and binding, the arena, code emission and
// the type pass.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "query/query_compile.h"
#include "query/query_records.h"

namespace query {

// The QueryField of the entry being read (the quiet check's own field then).
QueryField& current_field(CompileState& cs);

// Parses the entry's text at the cursor: the record-number column's words,
// or a field's conditions (its root node; 0 when none).
void parse_record_number_text(CompileState& cs);
int16_t parse_field_conditions(CompileState& cs);
// The condition class of a node kind (a pattern match as a plain pattern).
int condition_class_of(uint8_t kind);

// Registers an occurrence of the element whose lexer entry is at pool
// offset entry (flag byte, name): its index; 0 in the quiet check.
int register_occurrence(CompileState& cs, int16_t entry, uint8_t link_flags);
// The element standing alone as the field's value binds to it.
void bind_occurrence(CompileState& cs, int element);
// After the rows: never-bound elements, link classes, inconsistent links.
void check_elements(CompileState& cs);
// 1 when the two field types agree for one element.
bool binding_types_agree(uint8_t a, uint8_t b);
std::string_view element_name(const CompileState& cs, int element);

// The arena: bytes handed out from a moving offset; message 5 when full.
int32_t arena_alloc(CompileState& cs, int32_t bytes);
// Compiles a tree into evaluator code in the arena (ended by 255): its offset.
int32_t qbe_emit_code(CompileState& cs, int16_t node);
// Writes the evaluator code of a tree at the arena's end (query/query_codegen.cpp).
void qbe_emit_condition(CompileState& cs, int16_t node);
// The type pass after the rows (query/query_typing.cpp): condition types,
// CALC types, widths and default names, CHANGETO nodes made their value
// side. False when the query has nothing to show (query error 42, which the
// compiler raises after the elements are checked).
bool qbe_type_pass(CompileState& cs);
uint8_t qbe_condition_type(CompileState& cs, int16_t node);
uint8_t qbe_calc_type(CompileState& cs, int16_t node);
// The default name of the expression under node (root: the whole CALC).
std::string qbe_calc_field_name(CompileState& cs, int16_t node, int16_t root);

}  // namespace query
