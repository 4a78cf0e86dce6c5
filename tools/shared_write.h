// tools/shared_write.h: a write to a table other users share, bracketed by
// the table's control lock: the table is re-read first when another user
// changed it, and written back with its indexes before the lock goes, so
// that no two users append over each other and every cache sees the change.
//
//   if (begin_shared_write(t, a, b) != 0) fail;  ... write records ...
//   bump_stamps(t, &a, &b); end_shared_write(t);
//
// On a table that is not shared each routine does only its local part.
#pragma once
#include <cstdint>
#include <string_view>

namespace tools {

constexpr int kMsgTableLockedBy = 572;   // the control lock stayed refused after its retries

// The control lock taken (retried as the lock layer retries) and the table
// re-read when its stamps are not a and b: 0, or -1 after message 572 when
// another user kept the lock (nothing is held then).
int begin_shared_write(int16_t table, uint32_t a, uint32_t b);
// The table written back with its indexes and the control lock given back:
// 0, or -1 when a write failed (the lock goes either way).
int end_shared_write(int16_t table);
// The change stamp raised; both stamps into *a and *b.
void bump_stamps(int16_t table, uint32_t* a, uint32_t* b);
// An open table of that name re-read when another user changed it.
void refresh_named_table(std::string_view name);
// The table re-read when its stamps are not a and b; 0.
int refresh_if_changed(int16_t table, uint32_t a, uint32_t b);

}  // namespace tools
