// storage/undo_replay.h: undoing logged record changes: the undo record (a
// data record followed by a 24-byte trailer, laid out atop
// storage/undo_replay.cpp), the replay of the undo table's current entry
// and its group onto the data table, and the block positions the logger
// records.
#pragma once
#include <cstdint>

#include "storage/secondary_index.h"

namespace storage {

constexpr int kUndoTrailerSize = 24;

// Logged operations (stored in undo tables: never renumber).
constexpr uint8_t kUndoInsert = 'I';
constexpr uint8_t kUndoInsertGroup = 'i';
constexpr uint8_t kUndoInsertSplit = 'S';
constexpr uint8_t kUndoDelete = 'D';
constexpr uint8_t kUndoDeleteNext = 'd';   // the cursor's number is the logged one + 1
constexpr uint8_t kUndoOldImage = 'c';
constexpr uint8_t kUndoNewImage = 'C';
constexpr uint8_t kUndoMarker = 'B';
// Multi-table forms in Edit (modes/form_posting.h): a record a posted
// change or a master key change replaced or removed, its image the record
// as it was; an insertion ('I', 'S') or a deletion found blank beyond the
// link fields when posted, nothing written; a mark that posting passes over.
constexpr uint8_t kUndoReplaced = 'K';
constexpr uint8_t kUndoBlankInsert = 'N';
constexpr uint8_t kUndoBlankDelete = 'n';
constexpr uint8_t kUndoMark = 'M';

// The status word of the replay.
constexpr int kUndoNoEntry = -200;        // the undo table has no current record
constexpr int kUndoBlockFailed = -201;    // the logged block cannot be fetched
constexpr int kUndoNeighbourFailed = -202;
constexpr int kUndoNoFirstRecord = -205;

struct UndoTrailer {
  uint16_t block = 0;      // data block of the record
  uint16_t offset = 0;     // byte offset of the record in the block's record area
  uint8_t operation = 0;   // kUndo* above
  int32_t record = 0;      // record number
  uint16_t prev = 0;       // the block's neighbours in the data chain when logged
  uint16_t next = 0;
  // Byte 14: the table of the change logged before this one (low byte of
  // its open-table index), given back to the edited image when undone.
  uint8_t state = 0;
  // A change in a linked detail of a multi-table form: the master table's
  // cursor when logged (zero otherwise).
  uint16_t master_block = 0;
  uint16_t master_offset = 0;
  int32_t master_record = 0;
  // Byte 23, the chain mark: 1 when the entry is followed by (or is part
  // of) a chain of 'K' entries undone with it; carried over by a merge.
  uint8_t carried = 0;
  // Byte 13: a linked detail's entry is pending (0) while the change is in
  // the data blocks only, posted (1) once applied through the primary index.
  uint8_t posted = 0;
};
void undo_trailer_encode(const UndoTrailer& t, uint8_t out[kUndoTrailerSize]);
UndoTrailer undo_trailer_decode(const uint8_t in[kUndoTrailerSize]);

// What the replay asks of the layers above it; null members do nothing.
struct UndoHooks {
  int (*blob_free_record_values)(int16_t table, const uint8_t* record);   // an insert undone for good
  int (*blob_restore_record)(int16_t table, uint8_t* record);             // a delete undone for good
  // A change undone for good: record is the before-image, current the
  // record it replaces (whose values the saved ones take the place of).
  int (*blob_swap_record)(int16_t table, uint8_t* record, uint8_t* current);
  int (*cascade_master_key)(int16_t table, const uint8_t* record, const uint8_t* kept);
  void (*image_state)(uint8_t state);  // the edited image's state byte, from an entry undone for good
  // A record taken out of (old_record) or put back into (record) a keyed
  // table through its primary index, which keeps no secondary index: the
  // maintained ones in `UndoState::indexes_before` follow it. A change of
  // a record goes through the keyed write, which keeps them itself.
  int (*update_secondary)(int16_t table, const uint8_t* old_record, const uint8_t* record);
};

struct UndoState {
  UndoHooks hooks{};   // installed by the editing layer; null until then
  int16_t status = 0;  // the status word: 0, or the last replay's failure
  // The maintained secondary indexes that were up to date when the replay
  // began its step on a keyed table (the step moves the stamps); set by
  // undo_replay, read by the update_secondary hook.
  IndexUpdate indexes_before{};
};

// Replays the undo table's current entry (and its group of up to three
// entries) onto the data table's blocks (a keyed table through its primary
// index instead, unless the desktop is in Edit, which holds that index
// until its DO-IT!): 0, a record-access code of the undo table's
// move, or an operation code it does not know. The status word receives
// the failure (kUndo* above).
int undo_replay(int16_t data, int16_t undo, bool for_good);
int undo_status();

// Where the table's cursor stands (its block, the record's offset, the
// block's last-record offset and neighbours): 0, or -1 (internal error 5241).
struct BlockInfo {
  uint16_t block = 0;
  int16_t offset = 0;
  int16_t last = 0;
  uint16_t prev = 0;
  uint16_t next = 0;
  uint16_t record_size = 0;
};
int cursor_block_info(int16_t table, BlockInfo* out);
// The same for the block after the cursor's block (5242, 5243).
int cursor_next_block_info(int16_t table, BlockInfo* out);
// Copies the first record of a block; the cursor stays where it is: 0 or -205.
int read_block_first_record(int16_t table, uint16_t block, uint8_t* buffer);
// Once a table's whole log has been undone: the blocks past `blocks_in_file`
// (added at the file's end while the log was kept, free again now) leave
// the free list and the file is cut back to them, so the table's files are
// as they were when the log began. 0, or -1 when a block or the file could
// not be written (the table is consistent either way).
int undo_give_back_new_blocks(int16_t table, uint16_t blocks_in_file);

}  // namespace storage
