// storage/secondary_index_stamps.h: the stamps that tie a secondary index's
// .X and .Y files to each other and to their table. Header bytes: 44 the
// index stamp, 45 the change counter, 47 (.X) the table stamp it was
// finished for; storage/table_header.h names them.
#pragma once
#include <cstdint>

namespace storage {

constexpr int kIndexCurrent = 1;   // both stamps hold
constexpr int kIndexStale = 0;     // the pair belongs together but the table changed since
constexpr int kIndexForeign = -1;  // the .X and .Y files do not belong together

// The stamp a table's indexes must carry: the .PX byte 44 for a keyed table,
// else the sort-order stamp of the table's own change counter.
int table_index_stamp(int16_t t);
// After a build or an update: .X byte 47 takes the table's stamp, .X byte 45
// its own value mod 255 and .Y byte 44 the sort-order stamp of that; each
// header changed is marked for writing. -1 when a table is not open.
int finish_index_stamps(int16_t t, int16_t x, int16_t y);
// kIndexCurrent, kIndexStale or kIndexForeign (also for a table not open).
int index_stamp_state(int16_t t, int16_t x, int16_t y);

}  // namespace storage
