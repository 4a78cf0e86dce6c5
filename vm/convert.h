// vm/convert.h: field values between their stored form (storage/stored_value.h),
// their native form (i32 day numbers and longs, i16 shorts, f64 numbers) and
// text, by field type code; and the small text utilities shared by the field
// editors, import, reports and the query engine. The text forms are written
// atop vm/convert.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vm {

// Field type codes as conversion knows them; stored in table headers: never
// renumber. Dates and four-byte integers share the 32-bit forms.
constexpr int kFieldAlpha = 1;
constexpr int kFieldDate = 2;
constexpr int kFieldShort = 3;
constexpr int kFieldCurrency = 5;
constexpr int kFieldNumber = 6;
constexpr int kFieldVarName = 8;
constexpr int kFieldLong = 9;
constexpr int kFieldMemo = 12;

// A field buffer: text NUL-ended, or the value's bytes at the start.
constexpr size_t kFieldBufferMin = 20;
constexpr int32_t kEmptyDateOfMode2 = 693960;  // 31 December 1900

// Mode 0 nothing; modes 1 and 2: the text in buf becomes the native value.
// 0, -1 for a short or number text that fails its check, the date parser's
// code minus 1 for a bad date; message 458 (and 0) for a type with no
// conversion.
int parse_field_text(char* buf, size_t size, int type, int mode);
// With text_flag, parse_field_text in mode 1 first (its negative code is
// answered); then the native value becomes the stored form. An empty text
// gives the stored blank.
int value_from_text(char* buf, size_t size, int type, bool text_flag);
// The stored value becomes native; with mode 1 a value that is not blank
// becomes text. 0, or -1 when the text does not fit the buffer (which then
// holds the native value).
int value_to_text(char* buf, size_t size, int type, int mode);
// The text value_to_text writes for a native value that is not blank.
std::string field_value_text(int type, const void* native);
// 1 when the native value in buf is blank; message 458 and 0 for a type
// with no blank.
int value_is_blank_by_type(const char* buf, int type);

// In place on stored bytes (the buffer holds at least 8).
void short_field_to_number(uint8_t* buf);
// 0, or -1 when the number is blank or outside -32768..32767 (the buffer then
// holds the native number).
int number_field_to_short(uint8_t* buf);

int32_t today_day_number();
// The day number of a day of the year (from 0) in a year counted from 1900.
int32_t day_number_of_year_day(int years_since_1900, int year_day);

// The checks texts must pass before conversion.
bool is_integer_text(const char* text);
bool is_number_text(const char* text);

char* text_upper(char* text);
void strip_leading_blanks(std::string* s);
void strip_trailing_blanks(std::string* s);
void center_text_in_width(std::string* s, char fill, int width);
// The text moved count positions right; the gap (blanks here) is the caller's.
void insert_gap(std::string* s, size_t count);
// Without thousands separators, "." as the decimal character.
std::string remove_number_separators(const std::string& text);
// 1 when the name is a regular file on disk (whatever the case), else 0.
int file_exists_on_disk(const std::string& path);
int is_all_zero(const void* buf, size_t length);

}  // namespace vm
