// vm/variables.h: ZIR variables by name: the two hash tables, scope levels,
// assignment, reading, removal, RETVAL, procedure entry and return, RELEASE
// VARS ALL. Entries live in the code heap (layout: vm/var_entry_internal.h)
// and are named by their 32-bit code-heap offsets (0 none); any allocation
// may move them, so callers find them again by name after heap_compacted.
//
// Values travel as native bytes: a NUL-ended text; i32 date; i16 short and
// logical; f64 currency and number; the 12-byte swap triple of a long string.
// Out buffers hold at least kTextBufSize bytes. Levels are i16, -1 any.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vm/value_cell.h"

namespace vm {

// Results of the store routines.
constexpr int kVarOk = 0, kVarNoMemory = -4, kVarLost = -8;

// Clears both tables and the level globals; computes the RETVAL bucket.
void variables_reset();
// Pushes the base frame (kind 11) that owns the outermost variables.
int variables_push_base_frame();
uint8_t var_name_hash(std::string_view name);

uint32_t var_table_find(std::string_view name, int16_t level, uint8_t prefix, int type);
// As var_table_find(name, level, 0, -1) for the name the loaded code holds
// at site (its address in the code heap; 0: none), remembered by the site.
uint32_t var_table_find_at(uint32_t site, std::string_view name, int16_t level);
uint32_t var_table_find_exact(std::string_view name, int16_t level, uint8_t prefix, int type);
uint32_t variable_find_visible(std::string_view upper_name);
uint32_t next_same_name_entry(uint32_t e);
uint32_t variable_resolve(std::string_view name, int16_t level);
uint32_t variable_lookup(std::string_view name, int16_t level);

// type -1 removes. kVarOk, kVarNoMemory or kVarLost.
int variable_assign(std::string_view name, int16_t level, int type, const void* value, bool blank);
// As variable_assign for the name the loaded code holds at site.
int variable_assign_at(uint32_t site, std::string_view name, int16_t level, int type, const void* value, bool blank);
int variable_assign_detect_blank(std::string_view name, int16_t level, int type, const void* value);
int set_string_variable(std::string_view name, std::string_view text);
int variable_store(std::string_view name, uint32_t found, int16_t level, int type, const void* value, bool blank);
// Bytes copied by type; -20 for arrays and dynarrays; 1 after internal error 20104.
int variable_copy_value(uint32_t e, uint16_t type, void* out);
// 0 with the value (blank: zero bytes); 1 after message 17 or 233.
int variable_read(std::string_view name, int16_t level, void* out, bool* blank, uint16_t* type);
// As variable_read for the name the loaded code holds at site.
int variable_read_at(uint32_t site, std::string_view name, int16_t level, void* out, bool* blank, uint16_t* type);
// The value of a plain variable (no link, no alias) that holds a number,
// short, currency, date or logical and is not blank, as variable_read_at
// gives it, into payload (12 bytes, the rest zero); false, with no message
// and nothing written, for any other variable or none.
bool variable_number_at(uint32_t site, std::string_view name, int16_t level, uint16_t* type, uint8_t* payload);
// 1 after message 37 or 17; as_text gives the value as text.
int variable_value_for_query(std::string_view name, void* out, bool* blank, uint16_t* type, bool as_text);
void array_variable_info(std::string_view name, int16_t level, int* count, int* type);
int store_through_reference(const ValueCell& ref, const char* buf, int16_t level, int type, const void* value,
                            bool blank);
void variable_remove(std::string_view name, int16_t level);
void variable_release_entry(uint32_t e);
int retval_set(int type, const void* value, bool blank);
// 0 bound; 1 after a message; negative store failures.
int procedure_enter(int private_count, int link_count, int param_count, bool closed);
// As procedure_enter with the names already popped and case-folded, the
// formal parameters first, then the links, then the privates.
int procedure_enter_named(std::span<const std::string> names, int private_count, int link_count, int param_count,
                          bool closed);
// 0 returned to a caller; 1 after a message; 2 the program ended (no caller frame).
int return_from_procedure(bool with_value);
void drop_private_list(uint32_t head);
void release_all_variables();
// The resume after a return (dropping the frame's list, putting the closed
// procedure's levels back, one level less). Answers 0.
int resume_after_return(int frame_cell);

// Deletion of one entry by its type (text block, swap block, unhash, unlink).
void variable_delete_entry(uint32_t e);
// Unhash / hash and frame-list helpers shared with arrays. Inserting and
// removing make the searches remembered over the entry's chain stale.
void var_chain_insert(uint32_t e);
void var_chain_remove(uint32_t e);
void var_frame_link(uint32_t e, int16_t frame_cell);
void var_frame_unlink(uint32_t e);
// A new entry of tag 1 with extra bytes after its name; 0 when out of memory.
uint32_t var_entry_new(std::string_view name, int16_t level, uint8_t prefix, uint32_t extra);
// The creation place of a new entry: *level and *frame, and the entry to
// reuse or replace (0 none).
uint32_t var_creation_place(std::string_view name, int16_t* level, int16_t* frame, bool array_rule);
// Writes a scalar's native bytes into a 12-byte value area; 1 after
// internal error 20100 for a type with no scalar form.
int var_write_scalar(uint32_t at, int type, const void* value);
// A text block (tag 2) holding text, owned by the value area at owner; 0
// when out of memory. May compact: the caller finds its owner again.
uint32_t var_text_block_new(const std::string& text);
uint32_t alias_target_entry(uint32_t alias);
// An alias lets go of its array: the count goes down, and a retired array
// whose count reaches 0 is freed.
void alias_drop_target(uint32_t alias);
// Native width of a scalar type in a value area (0: no scalar form).
uint32_t var_value_width(int type);
std::string var_upper(std::string_view s);
bool name_equal_nocase(std::string_view a, std::string_view b);

}  // namespace vm
