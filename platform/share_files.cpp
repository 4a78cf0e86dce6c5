// platform/share_files.cpp: publishing, in-use locks and the same-file test
// for the sharing protocol; written atop platform/share_files.h.
#include "platform/share_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Takes or refuses at once, since F_OFD_SETLK does not wait. The lock belongs to the open file
// description, not the process, so two separate opens in one process can conflict, and closing
// another descriptor of the file does not drop it.
int ofd_byte(int fd, uint32_t offset, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  fl.l_pid = 0;  // required by open-file-description locks
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return -kDosLockViolation;
    return -dos_error_from_errno(errno);
  }
  return 0;
}

// A write may take fewer bytes than asked, so the pointer and count move on by what was written. A
// result of 0 counts as failure, or the loop could spin.
bool write_whole(int fd, const uint8_t* p, uint32_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<uint32_t>(w);
  }
  return true;
}

}  // namespace

int dos_create_new_with(std::string_view name, const void* data, uint32_t n) {
  std::string target = resolve_path(name);
  // The temporary name lies in the target's own directory because a hard link cannot cross file
  // systems: target /d/A in process 412 gives /d/A.412.new.
  std::string temp = target + "." + std::to_string(::getpid()) + ".new";
  // Made as every file is (exclusively, shared with the directory's group);
  // link() never follows a link planted under the final name.
  int fd = dos_create_new(temp);
  if (fd < 0) return fd;
  // The data is synced before the link, so the final name does not appear ahead of its contents.
  bool written = write_whole(fd, static_cast<const uint8_t*>(data), n) && ::fsync(fd) == 0;
  ::close(fd);
  int r = 0;
  if (!written) {
    r = -kDosWriteFault;
  } else if (::link(temp.c_str(), target.c_str()) != 0) {
    // A hard link fails when the name exists, where a rename would replace the other process's
    // file.
    r = errno == EEXIST ? -kDosFileExists : -dos_error_from_errno(errno);
  }
  ::unlink(temp.c_str());
  return r;
}

int lock_in_use_byte(int handle, uint32_t offset) {
  if (handle < 0) return -kDosInvalidHandle;
  return ofd_byte(handle, offset, F_RDLCK);
}

int dos_handle_names_file(int handle, std::string_view name) {
  struct stat open_st, named_st;
  if (::fstat(handle, &open_st) != 0) return -kDosInvalidHandle;
  // An unlinked file has no name left, so the path need not be looked up.
  if (open_st.st_nlink == 0) return 0;
  std::string p = resolve_path(name);
  if (::stat(p.c_str(), &named_st) != 0) return errno == ENOENT ? 0 : -dos_error_from_errno(errno);
  return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino ? 1 : 0;
}

int dos_handles_same_file(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return -kDosInvalidHandle;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

int dos_delete_unless_in_use(std::string_view name, uint32_t offset) {
  std::string p = resolve_path(name);
  // An exclusive lock needs a descriptor open for writing, hence O_RDWR even though no data is
  // written.
  int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -dos_error_from_errno(errno);
  // The lock must come before the unlink and last until the close: one reader holding the byte
  // makes it fail, and the file stays.
  int r = ofd_byte(fd, offset, F_WRLCK);
  if (r == -kDosLockViolation) r = -kDosAccessDenied;
  if (r == 0 && ::unlink(p.c_str()) != 0) r = -dos_error_from_errno(errno);
  ::close(fd);  // never a DOS handle: no lock bookkeeping to forget
  return r;
}

}  // namespace platform
