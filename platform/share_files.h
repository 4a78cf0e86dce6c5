// platform/share_files.h: the file services that sharing between processes
// needs beyond platform/files.h: publishing a fully written file under a name
// at once, a shared "in use" lock that keeps a file from being deleted while
// anyone holds it open, and the test that an open file is still the one a
// name points at. The lock-file protocol built on them: storage/share/.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Writes data under a temporary name beside name and links it into place, so
// no other process ever sees a half-written file. 0, or minus the DOS error:
// kDosFileExists when name already exists (another process won the race).
int dos_create_new_with(std::string_view name, const void* data, uint32_t n);

// A shared lock on one byte through a handle: any number of handles may hold
// it, and it keeps dos_delete_unless_in_use from deleting the file. 0, or
// minus kDosLockViolation while the deleter holds the byte.
int lock_in_use_byte(int handle, uint32_t offset);

// 1 when the handle's file is still the file at name (same inode, not
// unlinked), 0 when it was deleted or replaced, minus a DOS error otherwise.
int dos_handle_names_file(int handle, std::string_view name);

// 1 when both handles reach the same file (device and inode), 0 when not,
// minus kDosInvalidHandle when either is no open handle.
int dos_handles_same_file(int a, int b);

// Deletes name only when no handle holds its in-use byte at offset (the
// deletion happens while that byte is locked exclusively, so a late opener
// sees it unlinked). 0, minus kDosAccessDenied when it is in use (what DOS
// said of a file open elsewhere), or minus the error of the open or unlink.
int dos_delete_unless_in_use(std::string_view name, uint32_t offset);

}  // namespace platform
