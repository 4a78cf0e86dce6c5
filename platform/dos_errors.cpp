// platform/dos_errors.cpp: what DOS would have answered for each errno value.
// The codes are those of platform/files.h; Code values stay in errors.cpp.
#include <cerrno>

#include "platform/files.h"

namespace platform {

int dos_error_from_errno(int err) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case EINVAL: return kDosInvalidAccess;
    case ENODEV: case ENXIO: return kDosInvalidDrive;
    case EXDEV: return kDosNotSameDevice;
    case EEXIST: return kDosFileExists;
    case EAGAIN: case EDEADLK: case ENOLCK: return kDosLockViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return kDosDiskFull;
    case EIO: return kDosReadFault;
    default: return kDosAccessDenied;
  }
}

}  // namespace platform
