// platform/locks.cpp: DOS byte-range locks on open-file-description locks;
// the rules kept are written atop platform/locks.h.
#include "platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/platform_state.h"

namespace platform {

namespace {

// Ranges are half-open and summed in 64 bits, so an end past 4 GiB does not wrap to a small
// number. Ranges that only touch are apart: 0+10 and 10+5 fail the test because 10 < 10 is false.
bool overlaps(const HeldLock& h, uint32_t offset, uint32_t length) {
  uint64_t a0 = h.offset, a1 = a0 + h.length, b0 = offset, b1 = b0 + length;
  return a0 < b1 && b0 < a1;
}

// F_OFD_SETLK answers at once instead of waiting, so a conflict comes back as EAGAIN or EACCES and
// any waiting is left to lock_range_retry.
int ofd_lock(int handle, uint32_t offset, uint32_t length, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required by open-file-description locks
  while (::fcntl(handle, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return -kDosLockViolation;
    // EBADF has two meanings here; F_GETFD fails only when the descriptor itself is not open,
    // which tells them apart.
    if (errno == EBADF) {
      // A valid descriptor opened read-only cannot take a write lock.
      return ::fcntl(handle, F_GETFD) < 0 ? -kDosInvalidHandle : -kDosAccessDenied;
    }
    return -dos_error_from_errno(errno);
  }
  return 0;
}

}  // namespace

int lock_range(int handle, uint32_t offset, uint32_t length) {
  if (handle < 0) return -kDosInvalidHandle;
  if (length == 0) return -kDosInvalidFunction;
  std::vector<HeldLock>& held = platform_state().held_locks;
  // Only this handle's own records are compared: the kernel would grant a second lock through the
  // same open description, while it refuses conflicts with other descriptions itself.
  for (const HeldLock& h : held)
    if (h.handle == handle && overlaps(h, offset, length)) return -kDosLockViolation;
  if (int r = ofd_lock(handle, offset, length, F_WRLCK); r < 0) return r;
  // Recorded only once the kernel has granted the lock, so a refused call leaves the list as it
  // was.
  held.push_back(HeldLock{handle, offset, length});
  return 0;
}

int unlock_range(int handle, uint32_t offset, uint32_t length) {
  std::vector<HeldLock>& held = platform_state().held_locks;
  for (size_t i = 0; i < held.size(); ++i) {
    const HeldLock& h = held[i];
    // Parts do not match: with 0+10 held, unlocking 0+5 runs off the list and answers a lock
    // violation.
    if (h.handle != handle || h.offset != offset || h.length != length) continue;
    if (int r = ofd_lock(handle, offset, length, F_UNLCK); r < 0) return r;
    held.erase(held.begin() + static_cast<long>(i));
    return 0;
  }
  return -kDosLockViolation;
}

int lock_range_retry(int handle, uint32_t offset, uint32_t length, int tries, int sleep_ms) {
  // The answer when tries is zero or less and the loop never runs.
  int r = -kDosLockViolation;
  for (int i = 0; i < tries; ++i) {
    r = lock_range(handle, offset, length);
    if (r != -kDosLockViolation) return r;
    // No pause follows the last try: 3 tries at 5 ms sleep twice.
    if (i + 1 < tries && sleep_ms > 0) {
      struct timespec ts{sleep_ms / 1000, (sleep_ms % 1000) * 1000000L};
      // An interrupted nanosleep writes the time left into ts, so the loop sleeps only the
      // remainder.
      while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
  }
  return r;
}

// No kernel call is made here. Without this, a later file given the same descriptor number would
// inherit the old records and be refused its locks.
void lock_forget_handle(int handle) {
  std::vector<HeldLock>& held = platform_state().held_locks;
  // Walks backwards so that an erase shifts only entries already visited.
  for (size_t i = held.size(); i-- > 0;)
    if (held[i].handle == handle) held.erase(held.begin() + static_cast<long>(i));
}

int lock_count(int handle) {
  int n = 0;
  for (const HeldLock& h : platform_state().held_locks)
    if (handle < 0 || h.handle == handle) ++n;
  return n;
}

int file_hold(std::string_view dos_name) {
  const std::string path = resolve_path(dos_name);
  // A holder letting go deletes the file before it closes it: a run that
  // opened the old file then holds a name that is gone, and opens again.
  constexpr int kTries = 8;
  for (int i = 0; i < kTries; ++i) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -dos_error_from_errno(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved first, since close may change errno.
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? -kDosLockViolation : -dos_error_from_errno(err);
    }
    // The flock belongs to the file opened, not to its name. Equal device and inode numbers show
    // that the name still leads to the locked file; otherwise another process could create and
    // hold a new one under it.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  return -kDosLockViolation;
}

// The name must go before the close: in the other order a second process could take the lock in
// between and then lose its file's name.
void file_hold_release(int handle, std::string_view dos_name) {
  if (handle < 0) return;
  (void)::unlink(resolve_path(dos_name).c_str());
  ::close(handle);
}

}  // namespace platform
