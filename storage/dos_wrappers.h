// storage/dos_wrappers.h: the thin DOS calls the lock code and start-up use.
// Each returns its status in a 16-bit result; an error comes back as the DOS
// error code with bit 15 set, so the result is negative.
#pragma once
#include <cstdint>
#include <string_view>

namespace storage {

constexpr int kLockTries = 3001;   // 3,001 tries 5 ms apart, then internal error 7120

int16_t dos_error_result(int dos_error);  // the error with bit 15 set
int path_exists_on_disk(std::string_view path);   // 0 only for "path not found"
int drive_is_valid(int drive);                    // drive 1 = A; 0 when invalid
int16_t open_file_shared(std::string_view name);  // read/write, deny none
int16_t create_new_file(std::string_view name);   // fails when the file exists (error 80)
int path_attribute_probe(std::string_view path);  // 0 after success or error 2; 1 after 3 or 5
// 0 locked; with retry set the call is repeated (3,001 times 5 ms apart);
// else 0xFFFD (as i16) after a lock violation, 0xFFFF for any other error.
int16_t lock_byte_range(int handle, uint32_t offset, uint32_t length, bool retry);
int16_t unlock_byte_range(int handle, uint32_t offset, uint32_t length);
// The file-control-block delete: an 11-character blank-padded name and
// extension ("ED*     T00") in the current directory; 0 when any went.
int fcb_delete_pattern(std::string_view fcb_name);

}  // namespace storage
