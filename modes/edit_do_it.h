// modes/edit_do_it.h: the two ways out of Edit mode. DO-IT! keeps every
// change (keyed tables get their logged changes through their keys, trailing
// blank records go, the undo tables are deleted, the validity checks written
// back, the table locks released); Cancel replays every table's undo log back
// to the state the table had when Edit began. Both act on every table taken
// into Edit at once and leave the desktop in Main.
#pragma once
#include <cstdint>

namespace modes {

// Results of edit_do_it and cancel_edit_session (callers test them).
constexpr int kDoItDone = 0;
constexpr int kDoItFailed = -1;  // nothing kept: every table still in Edit with its undo log

// "DO-IT! could not be completed ..." (every table still in Edit as before).
constexpr int kMsgDoItNotDone = 720;

// Part of ModesState.
struct EditDoItState {
  // Writes a table back with its indexes (0, or -1): null is the table
  // engine's own; tests put a failing one in.
  int (*write_back)(int16_t table) = nullptr;
};

// DO-IT! of Edit. Every table is applied first and only then committed, so a
// failure part-way (a full disk, a damaged table) leaves every table in Edit
// with its undo log as before, tells the user and answers kDoItFailed; the
// mode stays Edit and Cancel still restores every table. kDoItDone in Main.
int edit_do_it();

// Cancel of Edit: every data image's table replayed to its first logged
// change, the table locks released, the images redrawn, Main mode.
void cancel_edit_session();

// Replays one table's whole undo log, then clears its edit state: the undo
// table and the temporary BLOB file deleted, trailing blank records trimmed,
// the indexes stamped. 0, or -1 after internal error 5110 (a failed replay).
int cancel_table_changes(int16_t table);

// A ".DB" table: while its last record is all zero bytes it is deleted; its
// image's current and first shown records are clamped to what is left.
// Answers the number of records deleted, -1 when a delete failed.
int trim_trailing_blank_records(int16_t table);

// Deletes every all-zero record of the table, walking from the first
// (consecutive blanks included). Answers the number deleted, -1 on failure.
int delete_blank_records(int16_t table);

}  // namespace modes
