// platform/file_delete.cpp: removing a file named in DOS style.
#include "platform/file_delete.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dir_listing.h"
#include "platform/paths.h"

namespace platform {

Status remove_file(std::string_view dos_name) {
  const std::string path = resolve_path(dos_name);
  if (path.empty()) return fail(Code::Invalid, "empty file name");
  // Must come before the unlink, which changes the directory time that tells whether the cached
  // listing is current.
  const int64_t listed = dir_listing_before(path);
  if (::unlink(path.c_str()) != 0) return status_from_errno(errno, "cannot delete file");
  // Reached only after a successful unlink, so a failure leaves the name listed.
  dir_listing_changed(path, listed, false);
  return {};
}

}  // namespace platform
