// modes/form_posting_internal.h: what the form posting's files share
// (modes/form_posting*.cpp).
#pragma once
#include <cstdint>

#include "modes/undo_log_internal.h"
#include "views/form_instances.h"

namespace modes::post {

bool editing_without_coedit();
int form_image();
// The image's form when the image is shown through it and it is a master.
views::FormInstance* form_master(int image);
bool linked(const views::FormInstance& d);
int fail(int internal_error);   // the internal error shown; -1
uint16_t record_size(int16_t t);
// Entry n of the table's log (the undo table's cursor on it).
bool entry_at(int16_t table, int32_t n, Entry* out);
// The trailer of the entry under the undo table's cursor written again.
bool rewrite_trailer(int16_t table, const storage::UndoTrailer& tr);
bool drop_entry_at(int16_t table, int32_t n);
// The end of the last key field; of the first link_fields fields.
int key_length(int16_t t);
int link_prefix_length(int16_t t, int link_fields);
// A stored record with the record's key (length bytes) exists; the table's
// cursor is on it.
bool key_exists(int16_t t, const uint8_t* record, int length);
bool keyed_write_ok(int16_t t, const uint8_t* record);
int16_t byte_to_table(uint8_t b);

}  // namespace modes::post
