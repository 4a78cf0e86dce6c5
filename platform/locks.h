// platform/locks.h: DOS byte-range locks (lock and unlock of a handle's
// range) on Linux open-file-description locks. Classic per-process fcntl
// locks would vanish when any other descriptor of the file closes, so they
// are never used. DOS semantics kept: a range overlapping one locked through
// another open of the file is refused, even inside one process and even
// through the same handle; unlocking needs exactly a range that was locked.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// A range this process holds; kept so the DOS rules can be checked (the
// kernel merges an open description's own overlapping locks silently).
struct HeldLock {
  int handle = -1;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// 0 when locked, else minus the DOS error: kDosLockViolation (33) on a
// conflict, kDosInvalidHandle, kDosAccessDenied when the handle is not open
// for writing (a lock needs a writable descriptor), kDosInvalidFunction for a
// zero length.
int lock_range(int handle, uint32_t offset, uint32_t length);
// 0 when the exact range was held through this handle and is now free, else
// minus kDosLockViolation.
int unlock_range(int handle, uint32_t offset, uint32_t length);
// lock_range tried up to tries times, sleep_ms apart while it meets a
// conflict; other errors end the tries at once. Never waits without bound.
int lock_range_retry(int handle, uint32_t offset, uint32_t length, int tries, int sleep_ms);
// The close of a handle drops its locks: forget them here too.
void lock_forget_handle(int handle);
// How many ranges this process holds through a handle (-1: every handle).
int lock_count(int handle);

constexpr int kLockRetrySleepMs = 5;  // the pause between counted tries

}  // namespace platform
