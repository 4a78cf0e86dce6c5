// storage/memo_file_device.cpp: a .MB file's blocks and locks over a logical
// file, so the memo-page cipher and the directory's caching apply. Layout of
// the blocks: storage/memo_file_layout.cpp.
#include "platform/locks.h"
#include "storage/logical_file.h"
#include "storage/memo_file_device.h"

namespace storage {

namespace {

// The logical file rides in the context pointer; it is never dereferenced.
int16_t lf_of(void* ctx) { return static_cast<int16_t>(reinterpret_cast<intptr_t>(ctx)); }

bool lf_read(void* ctx, uint32_t pos, uint8_t* block) {
  const int16_t lf = lf_of(ctx);
  if (seek_exact(lf, static_cast<int32_t>(pos), 0) < 0) return false;
  return read_exact(lf, block, kMemoBlock) == static_cast<int32_t>(kMemoBlock);
}

bool lf_write(void* ctx, uint32_t pos, const uint8_t* block) {
  const int16_t lf = lf_of(ctx);
  if (seek_exact(lf, static_cast<int32_t>(pos), 0) < 0) return false;
  return write_exact(lf, block, kMemoBlock) == static_cast<int32_t>(kMemoBlock);
}

bool lf_size(void* ctx, uint32_t* bytes) {
  const int32_t n = file_size(lf_of(ctx));
  if (n < 0) return false;
  *bytes = static_cast<uint32_t>(n);
  return true;
}

bool lf_lock(void* ctx, uint32_t offset) {
  return platform::lock_range_retry(file_handle(lf_of(ctx)), offset, 1, kMemoLockTries, platform::kLockRetrySleepMs) ==
         0;
}

void lf_unlock(void* ctx, uint32_t offset) { (void)platform::unlock_range(file_handle(lf_of(ctx)), offset, 1); }

}  // namespace

MemoDevice memo_device_for_file(int16_t lf) {
  return MemoDevice{reinterpret_cast<void*>(static_cast<intptr_t>(lf)), lf_read, lf_write, lf_size, lf_lock, lf_unlock};
}

}  // namespace storage
