// vm/arrays.h: fixed arrays (1 to 15,000 elements in one to three chunk
// entries of 13-byte slots) and dynarrays (elements are entries of their own
// in the element table, named by the dynarray's name and the key), element
// access by an index of any type, and FOREACH. Layouts:
// vm/var_entry_internal.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/value_cell.h"

namespace vm {

constexpr int kArrayMax = 15000;
constexpr uint32_t kChunkMax = 65400;

// The table services a field-name index needs (storage and the views give
// them later): the field number of a field in a table, -1 when the table
// cannot be opened, -2 when it has no such field.
struct ArrayTableOps {
  int (*field_number)(std::string_view table, std::string_view field);
};
void array_set_table_ops(const ArrayTableOps* ops);

// The element counts of the chunks an array of n elements is cut into.
int array_chunk_counts(std::string_view name, int n, int counts[3]);
int array_create(std::string_view name, int n, int16_t level);  // 0 or -4
int dynarray_create(std::string_view name, int16_t level);      // 0 or -4
uint32_t array_serial(uint32_t e);
// Frees every chunk of an array or a dynarray with its elements.
void array_free_whole(uint32_t e);

int array_set_element(std::string_view name, int n, int16_t level, int type, const void* value, bool blank);
// 0; -6 outside 1..size; -4 no memory; -8 lost after compaction. *first is updated.
int array_store_element(uint32_t* first, int n, int type, const void* value, bool blank);
// 0, or 1 after message 152 or 17.
int array_get_element(uint32_t first, int n, void* out, bool* blank, uint16_t* type);

int dynarray_set_element(std::string_view name, std::string_view key, int16_t level, int type, const void* value,
                         bool blank);
int dynarray_store_element(uint32_t* dynarray, std::string_view element_name, uint8_t prefix, int type,
                           const void* value, bool blank);
int dynarray_get_element(std::string_view name, std::string_view key, int16_t level, void* out, bool* blank,
                         uint16_t* type);
int dynarray_read_element(uint32_t dynarray, std::string_view element_name, uint8_t prefix, void* out, bool* blank,
                          uint16_t* type);
// As dynarray_get_element, but quiet: -1 when the element is missing, -2
// when the name is no dynarray.
int dynarray_element_if_any(std::string_view name, std::string_view key, int16_t level, void* out, bool* blank,
                            uint16_t* type);
void dynarray_remove_element(std::string_view name, std::string_view key);

// Index cells of any type (buf: the index cell's conversion buffer).
int key_value_to_text(const ValueCell& index, const char* buf, std::string* key);
int element_number_from_index(uint32_t first, const ValueCell& index, const char* buf, int* n);
int element_assign_by_index(std::string_view name, const ValueCell& index, const char* buf, int type,
                            const void* value, bool blank);
int element_read_by_index(std::string_view name, const ValueCell& index, const char* buf, uint16_t* type, void* out,
                          bool* blank);
// Stores through a type 29 or 30 reference cell (its name and index copy).
int element_store_through_ref(const ValueCell& ref, int type, const void* value, bool blank);
// Reads through a type 29 or 30 reference cell: 0 or 1 after a message.
int element_read_through_ref(const ValueCell& ref, uint16_t* type, void* out, bool* blank);

// The array or dynarray visible at proc_level: 0 after message 17 or 188.
uint32_t find_array_variable(std::string_view name);

// "NAME[5]" and "NAME['key']" for messages.
std::string array_element_name(std::string_view name, int n);
std::string dynarray_element_name(std::string_view name, std::string_view key);

// FOREACH: 0 a key assigned; 1 no such dynarray; 2 no (more) elements;
// 3 the loop variable could not be set.
int foreach_first_key(std::string_view loop_var, std::string_view dynarray);
int foreach_next_key(std::string_view loop_var, std::string_view dynarray, std::string_view current);
void foreach_enter();
void foreach_leave();

}  // namespace vm
