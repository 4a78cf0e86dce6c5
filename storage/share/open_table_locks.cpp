// storage/share/open_table_locks.cpp: the table locks that opening and
// releasing a table take on a network session, handed to the open-table
// array as its hooks (storage/table_state.h). Letters: table_locks.h.
#include "storage/share/open_table_locks.h"

#include "storage/share/directory_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_journal.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"

namespace storage::share {

namespace {

int open_lock(std::string_view name, int16_t* slot) {
  *slot = -1;
  int s = lockdir_attach(name);
  if (s < 0) return -1;
  // The 'w' lock keeps a full lock of another user out while the open runs.
  if (place_table_lock(s, kLetterPreventFull) != 0) {
    free_idle_lock_slot(s);
    return -1;
  }
  bool nested = table_lock_nested(s) == 0;
  // Under the area lock no one else writes: a journal there is a dead writer's.
  if (!nested || journal_recover(name) < 0) {
    if (nested) (void)table_unlock_nested(s);
    (void)release_table_lock(s, kLetterPreventFull);
    free_idle_lock_slot(s);
    return -1;
  }
  *slot = static_cast<int16_t>(s);
  return 0;
}

void open_unlock(std::string_view, int16_t slot, bool keep_slot) {
  (void)table_unlock_nested(slot);
  (void)release_table_lock(slot, kLetterPreventFull);
  if (!keep_slot) free_idle_lock_slot(slot);
}

int release_slot(int16_t slot) { return release_table_lock_slot(slot) == 0 ? 0 : -1; }

}  // namespace

void install_open_table_locks() {
  TableHooks& h = storage_state().tables.hooks;
  if (share_state().net_session < 0) {
    h.open_lock = nullptr;
    h.open_unlock = nullptr;
    h.release_slot = nullptr;
    return;
  }
  h.open_lock = open_lock;
  h.open_unlock = open_unlock;
  h.release_slot = release_slot;
}

}  // namespace storage::share
