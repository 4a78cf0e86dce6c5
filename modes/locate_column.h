// modes/locate_column.h: the current column of the current image searched
// for one value: LOCATE's one-value case (views/locate.h) on the current
// field, through the table's primary key or a secondary index where one
// serves, else record by record.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "views/locate.h"

namespace modes {

using views::kLocateFailed;
using views::kLocateFound;
using views::kLocateNotFound;
using views::stored_field_text;
constexpr int kMsgRecordNumberColumn = views::kMsgLocateRecordNumber;

// The current field of the current image's table searched for value (its
// text; a pattern when it holds one): direction 0 from the first record,
// 1 from the record after the current one. 0 found (the table's cursor on
// the record), 1 not found, -1 a value that does not convert to the field's
// type or a table that cannot be read.
int locate_in_column(int direction, std::string_view value);

}  // namespace modes
