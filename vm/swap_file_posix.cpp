// vm/swap_file_posix.cpp: the swap file's default file layer on plain POSIX
// calls, until the logical-file layer takes its place. The file is created
// readable and writable by its owner only, and its name is unlinked as soon
// as it is open: long strings are written in clear, and a run that dies
// without its shutdown must not leave them behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "vm/swap_file.h"

namespace vm {

namespace {

int posix_open(const char* path) {
  std::string native = platform::resolve_path(path);
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  (void)::unlink(native.c_str());
  return fd;
}

bool posix_seek(int h, uint32_t pos) { return ::lseek(h, static_cast<off_t>(pos), SEEK_SET) >= 0; }

long posix_read(int h, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t k = ::read(h, static_cast<char*>(buf) + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    done += static_cast<size_t>(k);
  }
  return static_cast<long>(done);
}

long posix_write(int h, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t k = ::write(h, static_cast<const char*>(buf) + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return -1;
    done += static_cast<size_t>(k);
  }
  return static_cast<long>(done);
}

int64_t posix_size(int h) {
  struct stat st;
  if (::fstat(h, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void posix_close(int h) { (void)::close(h); }

// The name was unlinked at open; a file that is still there (another
// layer's, or one left by an older run) goes now.
bool posix_remove(const char* path) {
  std::string native = platform::resolve_path(path);
  return ::unlink(native.c_str()) == 0 || errno == ENOENT;
}

const SwapFileOps kPosixOps = {posix_open, posix_seek, posix_read, posix_write, posix_size, posix_close, posix_remove};

}  // namespace

const SwapFileOps* swap_posix_ops() { return &kPosixOps; }

}  // namespace vm
