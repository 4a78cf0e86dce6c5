// storage/dos_wrappers.cpp: the DOS wrappers of the logical-file layer on the
// platform's file and lock services (platform/files.h, platform/locks.h).
#include "storage/dos_wrappers.h"

#include <string>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "storage/storage_internal.h"

namespace storage {

// Keeps the low 15 bits of the code and sets bit 15: error 5 becomes 0x8005, which reads as
// -32763.
int16_t dos_error_result(int dos_error) { return static_cast<int16_t>(0x8000 | (dos_error & 0x7FFF)); }

int path_exists_on_disk(std::string_view path) {
  // The platform call answers a negated error code, so a failure other than "path not found", such
  // as access denied, still counts as existing.
  return platform::dos_attributes(path) == -platform::kDosPathNotFound ? 0 : 1;
}

int drive_is_valid(int drive) {
  if (drive < 1 || drive > 26) return 0;
  // Drive 3 gives 'C'; the range check above keeps the letter within A to Z.
  return platform::is_directory(platform::drive_root(static_cast<char>('A' + drive - 1))) ? 1 : 0;
}

int16_t open_file_shared(std::string_view name) {
  int h = platform::dos_open(name, platform::kOpenReadWrite, platform::kShareDenyNone, 0x0180);
  // Negative handles are negated DOS errors, so -2 comes back as 0x8002.
  return h < 0 ? dos_error_result(-h) : static_cast<int16_t>(h);
}

int16_t create_new_file(std::string_view name) {
  int h = platform::dos_create_new(name);
  return h < 0 ? dos_error_result(-h) : static_cast<int16_t>(h);
}

int path_attribute_probe(std::string_view path) {
  int a = platform::dos_attributes(path);
  return (a == -platform::kDosPathNotFound || a == -platform::kDosAccessDenied) ? 1 : 0;
}

int16_t lock_byte_range(int handle, uint32_t offset, uint32_t length, bool retry) {
  int r = retry ? platform::lock_range_retry(handle, offset, length, kLockTries, platform::kLockRetrySleepMs)
                : platform::lock_range(handle, offset, length);
  if (r == 0) return 0;
  // Reached only when the retries ran out on a lock violation; should this call return, the caller
  // still gets 0xFFFD.
  if (retry && r == -platform::kDosLockViolation) storage_internal_error(7120);
  return r == -platform::kDosLockViolation ? static_cast<int16_t>(0xFFFD) : static_cast<int16_t>(0xFFFF);
}

int16_t unlock_byte_range(int handle, uint32_t offset, uint32_t length) {
  int r = platform::unlock_range(handle, offset, length);
  return r == 0 ? 0 : dos_error_result(-r);
}

int fcb_delete_pattern(std::string_view fcb) {
  // Name and extension are blank-padded fields of 8 and 3 characters.
  auto field = [&](size_t at, size_t len) {
    // substr throws when it starts past the end, so a name shorter than the field's offset yields
    // an empty field.
    std::string s(at < fcb.size() ? fcb.substr(at, len) : std::string_view{});
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  // "ED*     T00" splits into "ED*" and "T00", deleted as "ED*.T00"; a blank extension leaves out
  // the dot too.
  std::string name = field(0, 8), ext = field(8, 3);
  // A blank name is refused before an extension alone can become a pattern.
  if (name.empty()) return -1;
  int r = platform::dos_delete_matching(ext.empty() ? name : name + "." + ext);
  return r > 0 ? 0 : -1;
}

}  // namespace storage
