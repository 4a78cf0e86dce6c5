// storage/full_disk.cpp: writing a whole range through a handle when the disk
// may be full. DOS tells a full disk by a short count; the user then gets a
// shell to make room and the rest of the write is tried again. Headless runs
// have no one to make room: the write fails with a message instead of looping.
#include "platform/full_disk_shell.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

bool shell_for_full_disk() {
  FullDiskShell hook = storage_state().full_disk_shell;
  return hook ? hook() : platform::run_full_disk_shell();
}

int32_t write_all(int16_t handle, const uint8_t* buf, uint32_t n, int write_error_message, int write_error_internal) {
  const platform::FileOps& os = *storage_state().os;
  uint32_t done = 0;
  int short_writes = 0;
  bool allowed = (!storage_state().write_watch || storage_state().write_watch(handle, n)) &&
                 edit_journal_before_write(handle);
  while (done < n) {
    int32_t w = allowed ? os.write(handle, buf + done, n - done) : -1;
    if (w < 0) {
      if (write_error_message) storage_message(write_error_message);
      else storage_internal_error(write_error_internal);
      return -1;
    }
    done += static_cast<uint32_t>(w);
    if (done == n) break;
    if (++short_writes == 4) storage_message(3);
    if (!shell_for_full_disk()) {
      if (short_writes < 4) storage_message(3);
      storage_state().last_failure = platform::fail(platform::Code::NoSpace, "disk full and no shell to make room");
      return -1;
    }
  }
  return static_cast<int32_t>(done);
}

}  // namespace storage
