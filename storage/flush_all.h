// storage/flush_all.h: flushing every open table's blocks and files.
#pragma once

namespace storage {

// The block cache first, then every open table's logical files (data, index
// and memo) that are neither embedded nor discarded. 0, or -1 when a dirty
// block could not be written (it stays dirty and keeps its data).
int flush_all_open_files();

}  // namespace storage
