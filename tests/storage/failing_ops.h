// tests/storage/failing_ops.h: file operations whose Nth read, write or seek
// fails (or, for a full disk, every one from the Nth on), for the fault
// tests that rerun a body for N = 1, 2, ... until no fault fires.
#pragma once
#include "platform/files.h"

namespace storage_test {

enum class Fault { Read, Write, Seek };
struct FaultPlan { Fault kind = Fault::Read; int at = 0; int calls = 0; bool fired = false; bool sticky = false; };
inline FaultPlan& plan() { static FaultPlan p; return p; }

inline bool fault_now(Fault k) {
  if (plan().kind != k) return false;
  if (plan().fired) return plan().sticky;
  if (++plan().calls != plan().at) return false;
  plan().fired = true;
  return true;
}
inline int32_t failing_read(int h, void* b, uint32_t n) {
  return fault_now(Fault::Read) ? -platform::kDosReadFault : platform::dos_read(h, b, n);
}
inline int32_t failing_write(int h, const void* b, uint32_t n) {
  return fault_now(Fault::Write) ? -platform::kDosWriteFault : platform::dos_write(h, b, n);
}
inline int32_t failing_seek(int h, int32_t o, int w) {
  return fault_now(Fault::Seek) ? -platform::kDosInvalidAccess : platform::dos_seek(h, o, w);
}
// The posix operations with the failing ones in place.
inline const platform::FileOps& failing_file_ops() {
  static platform::FileOps ops = [] {
    platform::FileOps o = platform::posix_file_ops();
    o.read = failing_read;
    o.write = failing_write;
    o.seek = failing_seek;
    return o;
  }();
  return ops;
}

}  // namespace storage_test
