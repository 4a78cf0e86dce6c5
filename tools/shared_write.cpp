// tools/shared_write.cpp: the shared-write bracket (tools/shared_write.h).
#include "tools/shared_write.h"

#include "modes/image_refresh.h"
#include "storage/share/change_notice.h"
#include "storage/table_open.h"
#include "tools/record_copy.h"
#include "tools/service_names.h"
#include "views/image_desktop.h"

namespace tools {

namespace {
// Serializes writers of a table through its control lock. begin_shared_write takes the lock and
// then checks for changes, the caller writes its records and raises the stamps with bump_stamps,
// and end_shared_write flushes before unlocking. The stamps a and b are kept by the caller and
// handed back on the next call. A table without a shared slot skips the lock and the check.
bool shared(int16_t table) { return storage::share::shared_table_slot(table) >= 0; }
}  // namespace

int begin_shared_write(int16_t table, uint32_t a, uint32_t b) {
  if (!storage::open_table_entry(table)) return -1;
  if (!shared(table)) return 0;
  // table_lock_nested retries as every lock of the layer does; what is
  // still refused then fails this write, not the program.
  if (table_slot_lock(table) != 0) {
    (void)views::view_msg1(kMsgTableLockedBy, "another user");
    return -1;
  }
  (void)modes::refresh_table_if_changed(table, a, b);
  return 0;
}

int end_shared_write(int16_t table) {
  if (!storage::open_table_entry(table)) return -1;
  const int r = flush_table_with_indexes(table);
  // The flush result waits in r, so a failed write still gives the lock back.
  if (shared(table)) (void)table_slot_unlock(table);
  return r;
}

void bump_stamps(int16_t table, uint32_t* a, uint32_t* b) {
  (void)storage::share::bump_change_stamp(table);
  *a = storage::share::table_change_stamp(table);
  *b = storage::share::table_change_stamp2(table);
}

void refresh_named_table(std::string_view name) {
  const int16_t t = storage::find_open_table(name);
  if (t < 0 || !shared(t)) return;
  (void)modes::refresh_table_if_changed(t, storage::share::table_change_stamp(t),
                                        storage::share::table_change_stamp2(t));
}

int refresh_if_changed(int16_t table, uint32_t a, uint32_t b) {
  (void)modes::refresh_table_if_changed(table, a, b);
  return 0;
}

}  // namespace tools
