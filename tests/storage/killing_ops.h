// tests/storage/killing_ops.h: file operations whose Nth write kills the
// process with SIGKILL before it is made, for the tests of work killed part
// way (a child process runs the work; its parent looks at what it left).
#pragma once
#include <signal.h>

#include "platform/files.h"

namespace storage_test {

// The writes made so far; at the kill_at-th (0: never) the process kills itself.
struct KillPlan { int kill_at = 0; int writes = 0; };
inline KillPlan& kill_plan() {
  static KillPlan k;
  return k;
}
inline int32_t killing_write(int h, const void* b, uint32_t n) {
  if (++kill_plan().writes == kill_plan().kill_at) ::raise(SIGKILL);
  return platform::dos_write(h, b, n);
}
inline const platform::FileOps& killing_ops() {
  static platform::FileOps ops = [] {
    platform::FileOps o = platform::posix_file_ops();
    o.write = killing_write;
    return o;
  }();
  return ops;
}

}  // namespace storage_test
