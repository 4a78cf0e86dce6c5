// storage/flush_all.cpp: writing everything the run holds for its tables back
// to disk, before a DOS shell or a program run and whenever a caller must
// know the files are whole on disk.
#include "storage/flush_all.h"

#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/memo_cache.h"
#include "storage/table_open.h"
#include "storage/table_state.h"

namespace storage {

int flush_all_open_files() {
  int result = cache_flush_all() ? 0 : -1;
  // The memo blocks go to their logical files first, so the file flushes
  // below carry them to disk.
  if (!blob_cache_flush_all().ok()) result = -1;
  for (int t = 0; t < open_table_capacity(); ++t) {
    const OpenTableEntry* e = open_table_entry(static_cast<int16_t>(t));
    if (!e) continue;
    for (int16_t lf : {e->logical_file, e->memo_file}) {
      const LogicalFile* f = logical_file_entry(lf);
      if (!f || (f->flags & (kLfEmbedded | kLfDiscard))) continue;
      file_flush(lf);
    }
  }
  return result;
}

}  // namespace storage
