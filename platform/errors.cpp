// platform/errors.cpp: errno values become status codes here and nowhere else.
#include "platform/status.h"

#include <cerrno>

namespace platform {

Status status_from_errno(int err, const char* what, const char* file, int line) {
  // Stands for any errno the switch does not list, such as EIO, since the default branch leaves it
  // alone.
  Code c = Code::IoError;
  switch (err) {
    // Zero returns a default Status at once, so what, file and line are dropped.
    case 0: return {};
    case ENOENT: case ENOTDIR: c = Code::NotFound; break;
    case EACCES: case EPERM: case EROFS: c = Code::Locked; break;
    case EAGAIN: case EBUSY: case ETXTBSY: c = Code::Busy; break;
    case ENOSPC: case EDQUOT: case EFBIG: c = Code::NoSpace; break;
    case ENAMETOOLONG: c = Code::TooLong; break;
    case EINVAL: case EEXIST: case EISDIR: c = Code::Invalid; break;
    default: break;
  }
  return Status{c, what, file, line};
}

}  // namespace platform
