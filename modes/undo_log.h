// modes/undo_log.h: the undo log of a table changed in Edit, DataEntry,
// PassWord or the editor modes: an ordinary unkeyed table in the private
// directory (the edited table's fields, then "extra" A24 holding the entry's
// trailer, storage/undo_replay.h), its writer with the skip and merge rules,
// the logged appends and inserts, the queries on the last entry, the memo
// and BLOB values saved into the table's .XX copy, Undo of one change and
// the keyed application at DO-IT!. The replay of one entry onto the data
// blocks is storage's (storage::undo_replay).
//
// Every routine takes an open-table index. Results: 0 done unless said
// otherwise; a failure that the Parts call internal error 5110 is reported
// through sys and answers -1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace modes {

constexpr int kUndoExtraWidth = 24;     // the "extra" field: the trailer

// One open table's log: its undo table and the name it was created under.
struct UndoLogTable {
  int16_t undo = -1;        // open-table index of the undo table; -1 none yet
  std::string name;         // full path of the .ED; empty until named
  uint16_t blocks_at_start = 0;  // the edited table's blocks in its file when the log began
  std::string table_name;   // the edited table's name as opened: a slot reused by another table has no log
  std::string undo_name;    // the undo table's name as opened, for the same check of its slot
};

// The undo logs of this run, by open-table index of the edited table, and
// each image's `last_logged_table` word, by image slot.
struct UndoLogState {
  std::vector<UndoLogTable> tables;        // grown on demand to the open-table capacity
  std::vector<int16_t> last_logged_table;  // by image slot; -1 none
  bool cancel_in_progress = false;         // set by Cancel while it replays the logs
  // What the log asks of the multi-table form posting (filled by app/):
  // Undo of a linked detail table of the current form goes through the form.
  int (*undo_last_change)(int16_t table) = nullptr;
};

UndoLogState& undo_log_state();
void undo_log_reset_for_tests();

// --- The log's life -------------------------------------------------------

// Builds the undo table's path for an open table: the private directory, the
// base name (or, when another open table of this run already logs under that
// name, the base name cut to six characters with "~" and a digit or letter:
// still an 8.3 name) and ".ED". 0, or -1 when the name does not fit.
int undo_table_name(int16_t table, std::string* out);
// The open-table index of the table's undo table; -1 when it has none.
int16_t undo_table_of(int16_t table);
// Creates the undo table (any table of its name deleted first; enciphered
// with the edited table's key when that one is protected) and opens it.
int undo_log_create(int16_t table);
// Creates the undo table when the table has none, then appends the entry
// (record size + 24 bytes).
int undo_table_append(int16_t table, const uint8_t* entry);
// Closes the undo table and deletes its files, and closes and deletes the
// table's .XX copy: what DO-IT! and Cancel do once the log is spent. 0, or
// -1 when a file could not be removed (the rest is still done).
int undo_log_discard(int16_t table);

// --- Writing entries -------------------------------------------------------

// Logs the table's current record (the cursor stands on it) with the letter
// (storage::kUndo*). Only in Edit, DataEntry, PassWord and the editor modes;
// elsewhere nothing is logged and 0 is the answer. Else the append's status.
int log_undo_entry(int16_t table, uint8_t letter);
// append_record and an 'I' entry.
int append_record_logged(int16_t table, const uint8_t* record);
// Insert before the cursor; a split block gives 'd', 'i', 'S', else 'I'.
int insert_record_logged(int16_t table, const uint8_t* record);

// --- The last entry --------------------------------------------------------

// 1 when the table has an undo table with at least one entry.
int has_undo_entries(int16_t table);
// 1 with the last entry's record number and letter (the undo table's cursor
// on it); 0 when there are none, or in a form view whose master or linked
// detail is editable while the table is not the image's last logged table.
int last_undo_entry_info(int16_t table, int32_t* record, uint8_t* letter);
// The record number of the last entry, 0 when there are none.
int32_t last_undo_record_number(int16_t table);
// The letter of the entry under the undo table's cursor; 0 when none.
uint8_t undo_entry_action(int16_t undo_table);
// 2: no last entry, another record, or a deletion; for a 'C' the cursor goes
// to the 'c' before it and the answer is 1 when the field (from 1) is not
// marked saved there, 0 when it is.
int undo_entry_field_state(int16_t table, int32_t record, int field);
// Puts a saved reference into that 'c' entry and marks the field saved.
int undo_entry_store_field(int16_t table, int32_t record, int field, const uint8_t ref[10]);
// Empties a memo or BLOB field before a new value is stored, saving the old
// value once per entry into the .XX copy.
int store_field_with_undo(int16_t table, int32_t record, int field);

// --- Undo, refill and DO-IT! ------------------------------------------------

// Undoes one change (a group of entries); mode 1 removes the undone entries,
// mode 0 keeps them. 1 when the undo table's start was passed, else 0; with
// no entries a beep and "No more undo", 0.
int undo_table_change(int16_t table, int mode);
// An emptied table (outside CoEdit, DO-IT! and Cancel) gets a blank record.
int refill_empty_table(int16_t table);
// DO-IT! of a keyed table: every change rolled back, then replayed forwards
// through the primary index.
int apply_keyed_changes(int16_t table);

// Each image's word: the table of the change logged last in it (-1 none).
int16_t last_logged_table(int image);
void set_last_logged_table(int image, int16_t table);

}  // namespace modes
