// system/memory.h: memory pools and the memory budget.
#pragma once

namespace sys {

// Divides the measured budget into the page cache, the table memory and the
// code heap (parameter offsets 76, 80, 84); start-up error 0 when it leaves
// nothing.
void memory_budget_split();
// The page cache and its buffers; the table-memory figure scripts read.
void memory_setup();

}  // namespace sys
