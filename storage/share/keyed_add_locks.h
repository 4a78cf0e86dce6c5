// storage/share/keyed_add_locks.h: other users' record locks as Add sees
// them on a shared table: a stored record another user holds is kept, and a
// new key moves the locks on the records after it up by one.
#pragma once

namespace storage::share {

// Fills the keyed-add hooks of the table layer (storage/keyed_add.h); a
// table without a lock slot (not shared) has no other user's locks.
void install_keyed_add_locks();

}  // namespace storage::share
