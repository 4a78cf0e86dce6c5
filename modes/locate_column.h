// modes/locate_column.h: the current column of the current image searched
// for one value: locate_search's one-value case on the current field,
// through the table's primary key or a secondary index where one serves,
// else record by record.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/table_header.h"

namespace modes {

constexpr int kLocateFound = 0, kLocateNotFound = 1, kLocateFailed = -1;
constexpr int kMsgRecordNumberColumn = 205;

// The current field of the current image's table searched for value (its
// text; a pattern when is_pattern holds): direction 0 from the first record,
// 1 from the record after the current one. 0 found (the table's cursor on
// the record), 1 not found, -1 a value that does not convert to the field's
// type or a table that cannot be read.
int locate_in_column(int direction, std::string_view value);

// A stored field of a record as the user reads it (alphanumeric as stored,
// numbers, currency and dates by their text forms; blank is ""): false for a
// type without a text form.
bool stored_field_text(const storage::FieldDescriptor& f, const uint8_t* record, std::string* out);

}  // namespace modes
