// modes/undo_log_internal.h: what the undo log's two files share.
#pragma once
#include <cstdint>
#include <vector>

#include "modes/undo_log.h"
#include "storage/undo_replay.h"

namespace modes {

constexpr int kUndoInternalError = 5110;
constexpr int kMsgNoMoreUndo = 700;       // "No more undo"
constexpr int kMsgUndoLogName = 701;      // no undo table name can be made for the table
constexpr int kMsgUndoLogCreate = 702;    // the undo table could not be created

// One entry as read from the undo table: record image, then the trailer.
struct Entry {
  std::vector<uint8_t> bytes;
  storage::UndoTrailer tr;
};

// The table's log record (grown on demand); null when the table is not open.
UndoLogTable* undo_log_entry(int16_t table);
void undo_log_fail();                      // internal error 5110
bool logging_mode();                       // Edit, DataEntry, PassWord, editor modes over them
bool in_edit();                            // Edit or FormEdit
int current_image();
// The entry under the undo table's cursor / its last entry (cursor on it).
bool read_undo_entry(int16_t table, Entry* out);
bool read_last_undo_entry(int16_t table, Entry* out);

}  // namespace modes
