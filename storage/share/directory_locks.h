// storage/share/directory_locks.h: this session's claims on directories
// (working, private, and those of the tables it opens) and its table lock
// slots. The lock files themselves: lock_file.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace storage::share {

int lockdir_attach(std::string_view path);          // slot index or -1
int find_table_lock_slot(std::string_view path);    // slot index or -1
void free_idle_lock_slot(int slot);
void lock_slot_set_table(int slot, int16_t table);
int lockfile_find_entry(int slot);                  // entry index or -1
// Adds our "DIR" entry ("w") to the DUVUVAV area: 0, -1, or the session of
// another user holding the directory (also in lock_owner). Probe: add nothing.
int lockfile_add_entry(int16_t handle, std::string_view name, bool probe);

// Claims: 0, negative (-1 file, -2 busy, -3 unshared private, -17 bad
// signature), or the session of the user who holds the directory.
int claim_working_directory(std::string_view dir);
int lock_working_directory(std::string_view dir, int16_t* handle);
void set_working_directory_lock(int16_t handle, std::string_view dir);
int lock_private_directory(std::string_view dir);

int release_working_dir_locks();
int release_private_dir_lock();
// Removes our DIR entries (and those of departed users); the last one to
// leave deletes the lock files. *handle is closed and set to -1.
int leave_directory(int16_t* handle, std::string_view dir);

int dir_is_shared(std::string_view path);
int dir_needs_locking(std::string_view path);
int directory_locked_by_other(std::string_view path);
int mark_directory_unshared(std::string_view dir);
int unmark_directory(std::string_view dir);
int directory_unshared_mark(std::string_view dir);
int same_directory(std::string_view a, std::string_view b);
bool is_private_directory(std::string_view dir);

// Shutdown's part: area locks dropped, directories left, slots freed.
void release_all_slots_at_shutdown();

}  // namespace storage::share
