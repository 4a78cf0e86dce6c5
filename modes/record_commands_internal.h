// modes/record_commands_internal.h: what the record commands' files share
// (modes/record_commands*.cpp).
#pragma once
#include <cstdint>
#include <vector>

namespace modes {

// The value of the field (from 1) in the record before `record`, as stored;
// a memo or BLOB value gets its own copy in the table's .MB. False when it
// cannot be read.
bool ditto_previous_value(int16_t t, int32_t record, int field, std::vector<uint8_t>* out);
// CoEdit's Ditto: the record in hand (locked and taken first) gets the
// previous record's value of the field; 0, or 100 when it cannot be taken.
int ditto_in_record_in_hand(int image, int16_t t, int field);
// Edit's Ditto: the value copied into the image's current record with its
// before and after images logged; 0.
int ditto_in_edit(int image, int16_t t, int field);

}  // namespace modes
