// vm/udf.h: external user functions linked into the program: the table
// they are called by number through (empty in a standard build), the call
// (expression F2h, statement 20h) and the routines a function uses to read
// its arguments and variables and to give its result.
//
// Values cross as native bytes: date i32, short i16, currency and number
// f64, logical i16, text NUL-ended; types other than 1, 2, 3, 5, 6 and 24
// are refused with -1, texts are cut to 255 characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vm {

using UdfFunction = void (*)();
struct UdfEntry {
  const char* name;  // for the program's listing; not looked up
  UdfFunction fn;    // null: the number is taken but nothing is linked there
};
// The table of linked functions; null restores the empty table.
void udf_set_table(const UdfEntry* table, size_t count);

// Pops count arguments into descriptors, calls function number, and leaves
// one result when push (a short 0 when the function gave none) or none.
int call_external_udf(int count, int number, bool push);

constexpr int kUdfNoSuchArg = 99;

int udf_arg_count();
// The argument's type and blank flag; answers the bytes copied (0 for a
// blank) or -1 for an index out of range (type 99).
int udf_get_arg(int index, int* type, int* blank, void* buffer, size_t size);
int udf_get_variable(std::string_view name, int* type, int* blank, void* buffer, size_t size);
int udf_get_array_element(std::string_view name, int n, int* type, int* blank, void* buffer, size_t size);
int udf_get_dynarray_element(std::string_view name, std::string_view key, int* type, int* blank, void* buffer,
                             size_t size);
// 0 or -1.
int udf_set_variable(std::string_view name, int type, const void* value);
int udf_set_array_element(std::string_view name, int n, int type, const void* value);
int udf_set_dynarray_element(std::string_view name, std::string_view key, int type, const void* value);
int udf_push_result(int type, const void* value);

}  // namespace vm
