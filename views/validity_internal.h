// views/validity_internal.h: what the validity-check files of views/ share.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "storage/table_header.h"
#include "views/validity.h"

namespace views {

constexpr char kTextWrongType[] = "Please provide a value of the correct type";
constexpr char kTextOutOfRange[] = "Number is out of range";
// value_check_answer's refusals of a text (the text shown).
constexpr int kAnswerWrongType = 1;
constexpr int kAnswerOutOfRange = 2;

void validity_show_text(std::string_view text);
void validity_show_msg(int n);
void validity_show_msg1(int n, std::string_view a);
void validity_internal_error(int n);
// Field (1-based) of an open table; null when there is none.
const storage::FieldDescriptor* validity_field(int16_t t, int field);
// The conversion layer's type code of a table's field type.
int vm_type_of(uint8_t table_type);
// The lookup table of a check opened (kept while the check exists); its
// open-table index, or -1 when it cannot be opened.
int16_t validity_open_lookup(FieldCheck* c);
void validity_close_lookup(FieldCheck* c);
// An Edit or CoEdit session runs.
bool validity_in_edit_session();
// The .DB name of a lookup table's name.
std::string lookup_table_file(std::string_view name);

}  // namespace views
