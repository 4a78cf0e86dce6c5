// compiler/output_file.cpp: whole-file writes through a temporary name, and
// the reads of object files, run-time images and embedded files.
#include "compiler/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "compiler/compiler_state.h"
#include "platform/paths.h"

namespace compiler {

namespace {

// Saves a whole output under a temporary name before renaming it over the target, and reads files
// whole or up to a byte limit. Writes go through a replaceable operation table; the other system
// calls are made directly. Both reads share one loop.
constexpr int kErrCannotCreate = 90;
constexpr int kErrShortWrite = 91;

const OutputFileOps& ops() {
  const OutputFileOps* o = compiler_state().build.file_ops;
  return o ? *o : output_posix_ops();
}

ssize_t posix_write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }

// What other outputs get: 0666 (0755 for an executable) less
// the umask; mkstemp's owner-only mode is for the temporary name alone.
mode_t output_mode(bool executable) {
  // The mask can only be read by setting it, so it is cleared and put back at once; 022 turns 0666
  // into 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (executable ? 0755 : 0666) & ~mask;
}

}  // namespace

const OutputFileOps& output_posix_ops() {
  static const OutputFileOps o{posix_write};
  return o;
}

int output_write_file(const std::string& path, std::span<const uint8_t> bytes, bool executable) {
  const std::string target = platform::resolve_path(path);
  // Sharing the target's directory keeps the rename within one file system.
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return kErrCannotCreate;
  size_t done = 0;
  // A write may take fewer bytes than asked, so the next one continues at done.
  while (done < bytes.size()) {
    const ssize_t w = ops().write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += size_t(w);
  }
  bool ok = done == bytes.size();
  if (ok) ok = ::fchmod(fd, output_mode(executable)) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return 0;
  ::unlink(temp.c_str());
  // A failed chmod, close or rename after a full write gives 90.
  return done == bytes.size() ? kErrCannotCreate : kErrShortWrite;
}

bool input_read_file(const std::string& path, std::vector<uint8_t>* out) {
  return input_read_head(path, SIZE_MAX, out);
}

bool input_read_head(const std::string& path, size_t n, std::vector<uint8_t>* out) {
  out->clear();
  const int fd = ::open(platform::resolve_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buf[65536];
  bool ok = true;
  while (out->size() < n) {
    // With n at 70000, a full first read of 65536 leaves 4464 to ask for.
    const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - out->size()));
    if (r < 0) ok = false;
    // End of file leaves ok true, so a file shorter than n succeeds.
    if (r <= 0) break;
    out->insert(out->end(), buf, buf + r);
  }
  ::close(fd);
  return ok;
}

}  // namespace compiler
