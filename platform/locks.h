// platform/locks.h: DOS byte-range locks (lock and unlock of a handle's
// range) on Linux open-file-description locks. Classic per-process fcntl
// locks would vanish when any other descriptor of the file closes, so they
// are never used. DOS semantics kept: a range overlapping one locked through
// another open of the file is refused, even inside one process and even
// through the same handle; unlocking needs exactly a range that was locked.
#pragma once
#include <cstdint>
#include <string_view>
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

// A file held by this process alone for as long as it keeps the handle:
// created when missing (0600) and taken with an exclusive flock through an
// open description of its own, which the byte-range locks above, the closes
// of other descriptors and the lock files of sharing never touch; the
// system drops it when the process ends, however it ends. The handle, else
// minus kDosLockViolation while another open description holds it (another
// process, or this one through another handle), or minus the DOS error of
// the open.
int file_hold(std::string_view dos_name);
// The held file deleted while still held, then the handle closed: a process
// that opened the file meanwhile finds its name gone and takes a new one.
void file_hold_release(int handle, std::string_view dos_name);

}  // namespace platform
