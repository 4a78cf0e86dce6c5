// modes/coedit_states.h: the states a CoEdit record in hand passes through
// and the operations that move them: the first key on a record, Ins, a new
// record after the current one, Del, the blank record an emptied table
// offers, Undo of the record in hand, the record-lock toggle (Alt-L) and the
// key view (Alt-K).
//
// The record state (the image's record_state, kRec* in modes/coedit_mode.h)
// tells posting what to write and Undo what to take back without a log; the
// key state (key_state, kKey* below) follows key violations and the Alt-K
// view of the record with the same key. Transitions: coedit_states.cpp (the
// table of them heads the file); Undo: coedit_states_undo.cpp; Del, Alt-K
// and Alt-L: coedit_states_keys.cpp.
//
// Every routine that reads or changes a shared table does so under the
// table's slot lock, and gives it back on every path, refusals too. A
// refusal leaves the record state as it was.
#pragma once
#include <cstdint>

namespace modes {

// Key states (the image's key_state byte).
constexpr uint8_t kKeyUnknown = 0;       // nothing known about the record's key
constexpr uint8_t kKeyViewedOwn = 1;     // Alt-K showed the record with the key: the record itself
constexpr uint8_t kKeyViolation = 2;     // posting found the key taken, or Alt-K showed another record
constexpr uint8_t kKeyOwn = 3;           // off the key fields: the key is the record's own
constexpr uint8_t kKeyOwnSwapped = 4;    // 3 with the buffers exchanged by Alt-K
constexpr uint8_t kKeyConfirmed = 5;     // Alt-L confirmed a violation: posting replaces the other record
constexpr uint8_t kKeyOther = 6;         // off the key fields: the key is another record's
constexpr uint8_t kKeyOtherSwapped = 7;  // 6 with the buffers exchanged by Alt-K
constexpr uint8_t kKeyReplaced = 8;      // a confirmed replacement has been written

// Messages of the record states.
constexpr int kMsgNothingToUndo = 560;
constexpr int kMsgChangedByOther = 145, kMsgDeletedByOther = 146, kMsgKeyTaken = 147;
constexpr int kMsgRecordGone = 562, kMsgMemoTable = 563, kMsgKeyNotFound = 564;
constexpr int kMsgUndoInserted = 568, kMsgUndoChanged = 569, kMsgUndoDeleted = 570, kMsgUndoDone = 571;
constexpr int kMsgLinkedDetails = 606, kMsgBlankRecord = 658, kMsgMasterLocked = 676;

// Results: 0 done, 1 Undo refused with a message, 100 refused.
constexpr int kStateDone = 0, kStateRefusedShown = 1, kStateRefused = 100;

// Before a key changes the current record: 1 the key may go on, 0 refused.
int coedit_touch_record(int key);
// Ins: a new record before the current one; 0 or 100.
int coedit_open_insert();
// A new record after the current one; 0 or 'd'.
int coedit_insert_blank_record();
// Del: the record in hand or the current record deleted; 0 or 100.
int coedit_delete_current();
// After a deletion emptied the table, a blank record is offered (9, 10); 0.
int coedit_offer_blank_record();
// Ctrl-U: the last change of the record in hand taken back; 0, 1 or 100.
int coedit_undo();
// Form view: a master's prior key carried back to its linked details.
int coedit_undo_master_key(const uint8_t* prior, const uint8_t* edited);
// Alt-L: record lock toggle, or the confirmation of a shown key violation; 0 or 100.
int coedit_record_lock_toggle();
// Alt-K: the record with the same key shown, or the two buffers exchanged; 0 or 100.
int coedit_key_view_toggle();

}  // namespace modes
