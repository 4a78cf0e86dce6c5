// modes/form_posting.h: Edit's multi-table forms: the pending changes of a
// linked detail table posted through its primary index, the records a
// posted change replaced kept in the log ('K'), a master key change carried
// into the detail records, and Undo of the form's last change, whichever of
// its tables it belonged to, following the chain of byte 14 across their
// undo logs. The trailer bytes used here (13 posted, 14 previous table, 23
// chain) and the letters K, N, n, M are laid out in storage/undo_replay.h.
//
// CoEdit has its own posting (modes/coedit_mode.h); everything here acts in
// the editing modes other than CoEdit only.
#pragma once
#include <cstdint>
#include <vector>

#include "views/form_instances.h"

namespace modes {

// The work buffers of the cascades and of a replaced record's entry: a
// table whose record (or undo entry) does not fit is refused, internal
// error kInternalFormRecordSize, nothing of it changed.
constexpr int kFormWorkBuffer = 1350;
constexpr int kFormRecordScratch = 4000;
constexpr int kInternalFormRecordSize = 5270;
constexpr int kInternalRollback = 5271, kInternalRollbackFirst = 5272, kInternalPostChange = 5273,
              kInternalPostInsert = 5274, kInternalPostLetter = 5276, kInternalReplacedEntry = 5277,
              kInternalUndoReplay = 5278, kInternalUndoInsert = 5279, kInternalUndoSplit = 5280,
              kInternalUndoChangeDelete = 5281, kInternalUndoChangeWrite = 5282, kInternalUndoDelete = 5283,
              kInternalUndoLetter = 5284, kInternalUndoReplacedKey = 5285, kInternalCascadeLookup = 5286,
              kInternalCascadeDelete = 5287, kInternalCascadeWrite = 5288, kInternalUncascadeLookup = 5289,
              kInternalUncascadeDelete = 5290, kInternalUncascadeWrite = 5291, kInternalRestoreLetter = 5292,
              kInternalRestoreWrite = 5293;

constexpr const char* kTextUndoBlankIgnored = "Undo of blank record ignored";
constexpr const char* kTextUndoBlankDeleteIgnored = "Undo of blank record deletion ignored";

// Form view in an editing mode other than CoEdit: every linked detail of
// the current form has its pending entries posted and is linked to the
// master's record again. The image's last_logged_table is kept. 0, or -1
// after an internal error (the logs still describe the tables).
int edit_relink_detail_regions();
// The movement hook's form: the same for the image's form (0 done).
int edit_relink_detail_regions_of(int image);

// 1 when the entry under the undo table's cursor is still pending (posted
// mark 0).
int undo_entry_pending(int16_t undo_table);
// The number of the first of the pending entries at the log's end; 0 when
// the last entry is posted (or there are none).
int32_t first_pending_entry(int16_t undo_table);
// The data blocks rolled back over the pending entries, which stay in the
// log: 0, or -1 after internal error 5271/5272.
int rollback_pending_entries(int16_t table);
// The pending entries applied again through the primary index, each marked
// posted once its write succeeded: 0, or -1 after an internal error.
int post_detail_entries(int16_t table, int link_fields);

// A 'K' entry of the record under the table's cursor into buffer (record
// size + 24 bytes): posted, byte 14 the image's last_logged_table, which
// becomes this table; the master's cursor in bytes 15-22. 0, or -1.
int build_replaced_entry(int16_t table, uint8_t* buffer);
// The same entry with bytes 14 and 23 set, inserted before undo record
// `position` when that lies within the log, else appended. 0, or -1 after
// internal error 5277.
int log_replaced_record(int16_t table, int32_t position, uint8_t byte14, uint8_t byte23);

// A key field of the master changed (the master image, its record before
// and after): the detail records linked 1-1 and 1-M follow the new value;
// the records already under it are logged 'K' and removed first.
void cascade_master_key_change(int image, const uint8_t* before, const uint8_t* after);
// Undo of a master entry ('I' or 'c', with its trailer after the record):
// the detail records are carried back to the before-image's values, and the
// records the cascade replaced are written back. 0, or -1.
int undo_cascade_master_key(int16_t master_table, const uint8_t* before_entry, const uint8_t* after_image);
// The 'K' chain at the end of the log of the table the image's
// last_logged_table names written back. 1 when that log does not end in a
// 'K', 0 done (or no entries), -1 after internal error 5292/5293.
int restore_replaced_records();
// Undo of the form's last change (announce 0: nothing shown, nothing
// redrawn). 0, or -1 after an internal error.
int undo_last_change(int image, int announce);
// Cancel of a multi-table form: its changes undone one by one through the
// chain until none of its tables has entries left (bounded by their
// entries). 0, or -1.
int cancel_form_changes(int image);
// The same for every desktop image with a multi-table form, shown or left
// for its table view. 0, or -1.
int cancel_all_form_changes();

// A form is given and linked to its master.
int is_linked_detail_region(const views::FormInstance* form);

// Undo of a change in the current form (the undo log's hook): the chain's
// last change, announced unless Cancel runs. 0, or -1.
int undo_form_change(int16_t table);

}  // namespace modes
