// tools/service_names.h: the names the table tools, the query, reports,
// the editor and the built-ins use for services the lower subsystems serve
// under names of their own. Each is the serving routine called through, never
// a second copy of it; where the serving name is already the one used, there
// is nothing here.
#pragma once
#include <cstdint>
#include <string_view>

#include "modes/restructure_mode.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/share/change_notice.h"
#include "storage/share/lock_area.h"
#include "storage/share/net_file.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "vm/script_events.h"

namespace tools {

// The control lock of an open shared table: the nested lock of its entry in
// the directory's lock file. 0, or -1 when it cannot be taken (also for a
// table that is not shared: there is nothing to lock).
inline int table_slot_lock(int16_t table) {
  const int slot = storage::share::shared_table_slot(table);
  return slot < 0 ? -1 : storage::share::table_lock_nested(slot);
}
inline int table_slot_unlock(int16_t table) {
  const int slot = storage::share::shared_table_slot(table);
  return slot < 0 ? -1 : storage::share::table_unlock_nested(slot);
}

// Block reads of the table skip the check for other users' changes while
// suspended.
inline void set_change_checks(int16_t table, bool suspended) {
  if (const storage::OpenTableEntry* e = storage::open_table_entry(table))
    storage::file_set_change_checks_suspended(e->logical_file, suspended);
}
inline void suspend_change_checks(int16_t table) { set_change_checks(table, true); }
inline void resume_change_checks(int16_t table) { set_change_checks(table, false); }

// Total width of a table's key fields.
inline int key_fields_width(int16_t table) { return storage::px_key_bytes(table); }

// Set by the block reader when a shared table read by a restart-mode query
// changed under it.
inline uint8_t& query_data_changed() { return storage::storage_state().tables.query_table_changed; }

// This user's lock count of one kind ("FL", "PFL", "WL", "PWL", "ANY").
inline int lock_status_by_kind(std::string_view path, std::string_view kind) {
  return storage::share::lock_status_by_name(path, kind);
}

// The users present on the network, and their names with their products.
inline int count_net_users() { return storage::share::netfile_count_users(); }
inline int list_net_users(char* buffer, uint32_t size) { return storage::share::netfile_list_users(buffer, size); }

// Set while the Restructure mode runs.
inline bool restructure_running() { return modes::restructure_state().active != 0; }

// 0 when the script's traps do not name the event.
inline int event_matches_traps(const sys::EventRecord& e) { return vm::event_is_trapped(e); }

}  // namespace tools
