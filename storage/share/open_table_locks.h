// storage/share/open_table_locks.h: the locks the open-table array takes
// through its hooks while a network session is joined.
#pragma once

namespace storage::share {

// After the join (or a failed one): the hooks set on a network session,
// cleared on a single-user run.
void install_open_table_locks();

}  // namespace storage::share
