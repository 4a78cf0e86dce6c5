// modes/field_entry_internal.h: what the field entry files share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/table_header.h"
#include "storage/table_state.h"
#include "views/validity.h"
#include "vm/vm_state.h"

namespace modes {

constexpr const char* kTextWrongType = "Please provide a value of the correct type";
constexpr int kQueryFormFirst = 100;  // form numbers above it are query forms

bool field_entry_valid_image(int image);
// The current field of t; null for none (the record-number column).
const storage::FieldDescriptor* field_entry_current_field(int16_t t);
// The checks of field (1-based) of t; null when it has none.
const views::FieldCheck* field_entry_check(int16_t t, int field);
// The conversion layer's code of a field type.
int field_entry_vm_type(uint8_t type);
// The date style of the current field's display format (0: none given).
int field_entry_date_style();
// The stored value as text (a date in the style given, 0 the setting's).
std::string field_entry_value_text(const storage::FieldDescriptor& f, const uint8_t* value, int date_style);

// The undo log's entry of t's current record ('c' before, 'C' after a change).
void log_record_change(int16_t t, char letter);
// A changed master key carried into the linked detail tables.
void cascade_key_change(int image, const uint8_t* before, const uint8_t* after);

// Runs fn with the date style in force for a field's conversion (0 keeps
// the setting's).
template <typename Fn>
auto with_date_style(int style, Fn fn) {
  uint8_t& setting = vm::vm_state().format.date_format_setting;
  const uint8_t saved = setting;
  if (style > 0) setting = uint8_t(style);
  auto r = fn();
  setting = saved;
  return r;
}

}  // namespace modes
