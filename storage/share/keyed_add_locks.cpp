// storage/share/keyed_add_locks.cpp: the sharing layer's answers to Add's
// questions about other users' record locks, through the table's lock area
// (storage/share/lock_area.h).
#include "storage/share/keyed_add_locks.h"

#include "storage/keyed_add.h"
#include "storage/share/lock_area.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

int16_t lock_slot_of(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  return e ? e->lock_slot : -1;
}

// A lock area that cannot be read counts as held: the stored record stays.
bool locked_by_other(int16_t t, int32_t record) {
  const int16_t slot = lock_slot_of(t);
  if (slot < 0 || record < 1) return false;
  return records_locked_by_other(slot, static_cast<uint32_t>(record), static_cast<uint32_t>(record), "") != 0;
}

void shift_locks(int16_t t, int32_t from) {
  const int16_t slot = lock_slot_of(t);
  if (slot >= 0 && from >= 1) (void)shift_record_locks(slot, static_cast<uint32_t>(from), 1);
}

}  // namespace

void install_keyed_add_locks() {
  KeyedAddHooks& h = storage_state().tables.keyed_add;
  h.locked_by_other = locked_by_other;
  h.shift_locks = shift_locks;
}

}  // namespace storage::share
