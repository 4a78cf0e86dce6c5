// platform/files.cpp: DOS file handles on POSIX descriptors. The open-mode and
// share-mode bits are those of platform/files.h.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dir_listing.h"
#include "platform/locks.h"
#include "platform/paths.h"

namespace platform {

namespace {

int neg_errno() { return -dos_error_from_errno(errno); }

// The directory of a name exists? Tells "file not found" from "path not found".
int missing_file_error(const std::string& native) {
  size_t cut = native.rfind('/');
  if (cut == std::string::npos) return -kDosFileNotFound;
  std::string dir = cut == 0 ? "/" : native.substr(0, cut);
  struct stat st;
  return (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? -kDosFileNotFound : -kDosPathNotFound;
}

// The permission word is the C library's (0x0100 read, 0x0080 write); the
// umask still applies, as it does to every other program.
mode_t create_mode(int permission) { return (permission == 0 || (permission & 0x0080)) ? 0666 : 0444; }

// A directory the members of one group share says so by being group
// writable and setgid: what we create there gets the group's read bit, and
// its write bit when the owner has it, whatever the umask took away;
// every other bit stays as the umask left it.
void share_with_directory_group(int fd, const std::string& native) {
  size_t cut = native.rfind('/');
  std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : native.substr(0, cut);
  struct stat d, f;
  if (::stat(dir.c_str(), &d) != 0 || (d.st_mode & (S_ISGID | S_IWGRP)) != (S_ISGID | S_IWGRP)) return;
  if (::fstat(fd, &f) != 0) return;
  mode_t want = (f.st_mode & 07777) | S_IRGRP | ((f.st_mode & S_IWUSR) ? S_IWGRP : 0);
  if (want != (f.st_mode & 07777)) (void)::fchmod(fd, want);
}

// A fresh file, never through a link: O_EXCL refuses any name that exists,
// a dangling link included, so a link planted under our name (or slipped in
// after the leftover went) is never followed.
int create_exclusive(const std::string& p, mode_t mode) {
  const int64_t listed = dir_listing_before(p);
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) dir_listing_changed(p, listed, true);
  if (fd >= 0) share_with_directory_group(fd, p);
  return fd;
}

// Creating anew: a link or anything but a plain file under the name is
// refused, never followed or removed. A plain file of our own with no other
// name is emptied in place, keeping its mode (an owner-only work file stays
// so); any other plain file is removed first, since its other name could be
// a file of ours elsewhere that emptying would reach.
int create_fresh(const std::string& p, mode_t mode) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return create_exclusive(p, mode);
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat f;
    if (::fstat(fd, &f) == 0 && S_ISREG(f.st_mode) && f.st_uid == ::geteuid() && f.st_nlink == 1) {
      if (::ftruncate(fd, 0) == 0 && ::fcntl(fd, F_SETFL, 0) == 0) return fd;
      int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    ::close(fd);
  }
  const int64_t listed = dir_listing_before(p);
  if (::unlink(p.c_str()) == 0) {
    dir_listing_changed(p, listed, false);
  } else if (errno != ENOENT) {
    return -1;
  }
  return create_exclusive(p, mode);
}

// Opening an existing file or creating it: the open never follows a final
// link, and a file made here is made exclusively. A name that appears
// between the two steps is opened on the next round.
int open_or_create(const std::string& p, int flags, mode_t mode) {
  for (int round = 0; round < 2; ++round) {
    int fd = ::open(p.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = create_exclusive(p, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Every open of a name: a final symbolic link is never followed (a member
// of a shared directory could plant one under a table's name and turn our
// writes onto any file we may write), and every file made is made
// exclusively.
int open_native(std::string_view name, int flags, int permission) {
  std::string p = resolve_path(name);
  if (p.empty()) return -kDosPathNotFound;
  const mode_t mode = create_mode(permission);
  int fd = (flags & O_CREAT) == 0    ? ::open(p.c_str(), flags | O_NOFOLLOW | O_CLOEXEC)
           : (flags & O_EXCL) != 0   ? create_exclusive(p, mode)
           : (flags & O_TRUNC) != 0  ? create_fresh(p, mode)
                                     : open_or_create(p, flags, mode);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) { ::close(fd); return -kDosAccessDenied; }
    return fd;
  }
  if (errno == ENOENT) return missing_file_error(p);
  return neg_errno();
}

}  // namespace

int dos_open(std::string_view name, int open_flags, int /*share*/, int permission) {
  int flags = (open_flags & kOpenReadWrite) ? O_RDWR : O_RDONLY;
  if (open_flags & kOpenCreate) flags |= O_CREAT;
  if (open_flags & kOpenTruncate) flags |= O_TRUNC;
  return open_native(name, flags, permission);
}

int dos_create(std::string_view name, int permission) {
  return open_native(name, O_RDWR | O_CREAT | O_TRUNC, permission);
}

int dos_create_new(std::string_view name) {
  // resolve_path finds an existing file of another case, so O_EXCL also
  // refuses a name that differs from an existing one only in case.
  return open_native(name, O_RDWR | O_CREAT | O_EXCL, 0x0180);
}

bool dos_name_is_link(std::string_view name) {
  std::string p = resolve_path(name);
  struct stat st;
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int dos_close(int handle) {
  if (handle < 0) return -kDosInvalidHandle;
  // Closing drops the descriptor's locks: forget their bookkeeping first.
  lock_forget_handle(handle);
  return ::close(handle) == 0 ? 0 : neg_errno();
}

int32_t dos_read(int handle, void* buf, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    ssize_t r = ::read(handle, static_cast<char*>(buf) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int32_t>(done) : neg_errno();
    }
    if (r == 0) break;
    done += static_cast<uint32_t>(r);
  }
  return static_cast<int32_t>(done);
}

int32_t dos_write(int handle, const void* buf, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    ssize_t w = ::write(handle, static_cast<const char*>(buf) + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // DOS answers a full disk with a short count; callers test for it.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return neg_errno();
    }
    if (w == 0) break;
    done += static_cast<uint32_t>(w);
  }
  return static_cast<int32_t>(done);
}

int32_t dos_seek(int handle, int32_t offset, int whence) {
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  if (w < 0) return -kDosInvalidFunction;
  off_t r = ::lseek(handle, offset, w);
  if (r < 0) return neg_errno();
  if (r > INT32_MAX) return -kDosInvalidAccess;
  return static_cast<int32_t>(r);
}

int32_t dos_length(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return neg_errno();
  if (st.st_size > INT32_MAX) return -kDosInvalidAccess;
  return static_cast<int32_t>(st.st_size);
}

int dos_set_size(int handle, uint32_t size) {
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : neg_errno();
}

int dos_sync(int handle) { return ::fsync(handle) == 0 ? 0 : neg_errno(); }

int dos_delete(std::string_view name) {
  std::string p = resolve_path(name);
  struct stat st;
  if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -kDosAccessDenied;
  const int64_t listed = dir_listing_before(p);
  if (::unlink(p.c_str()) == 0) {
    dir_listing_changed(p, listed, false);
    return 0;
  }
  if (errno == ENOENT) return missing_file_error(p);
  return neg_errno();
}

int dos_rename(std::string_view from, std::string_view to) {
  std::string a = resolve_path(from);
  std::string b = resolve_path(to);
  const DirRenameTimes listed = dir_listing_before_rename(a, b);
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
    dir_listing_renamed(a, b, listed);
    return 0;
  }
  if (errno == EEXIST) return -kDosAccessDenied;
  if (errno == ENOENT) return missing_file_error(a);
  return neg_errno();
}

int dos_attributes(std::string_view name) {
  std::string p = resolve_path(name);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? missing_file_error(p) : neg_errno();
  if (S_ISDIR(st.st_mode)) return kAttrDirectory;
  int a = kAttrArchive;
  if (::access(p.c_str(), W_OK) != 0) a |= kAttrReadOnly;
  return a;
}

uint64_t file_identity(std::string_view name) {
  struct stat st;
  if (::stat(resolve_path(name).c_str(), &st) != 0) return 0;
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

int dos_make_private_directory(std::string* out) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/duvpriv.XXXXXX";
  if (!::mkdtemp(tmpl.data())) return neg_errno();
  *out = tmpl;
  return 0;
}

int dos_remove_empty_directory(std::string_view name) {
  std::string p = resolve_path(name);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const int64_t listed = dir_listing_before(p);
  if (::rmdir(p.c_str()) != 0) return neg_errno();
  dir_listing_changed(p, listed, false);
  return 0;
}

const FileOps& posix_file_ops() {
  static const FileOps ops{dos_open, dos_create, dos_create_new, dos_close, dos_read,
                           dos_write, dos_seek, dos_length, dos_set_size};
  return ops;
}

}  // namespace platform
