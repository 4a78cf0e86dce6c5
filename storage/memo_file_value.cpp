// storage/memo_file_value.cpp: storing a whole value in new .MB space and
// reading it back, every location, slot and length checked against the file
// first. Layouts: memo_file_layout.cpp.
#include <algorithm>
#include <cstring>

#include "storage/memo_file_internal.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

// The byte a value's lock takes; runs take none.
uint32_t memo_value_lock_offset(const BlobRef& ref) { return 0xFFFFFFFDu - ref.location / 1024u; }

class MemoValueLock {
 public:
  explicit MemoValueLock(MemoFile* f, const BlobRef& ref) : f_(f), ref_(ref) {}
  ~MemoValueLock() {
    if (held_) f_->dev.unlock(f_->dev.ctx, memo_value_lock_offset(ref_));
  }
  MemoValueLock(const MemoValueLock&) = delete;
  MemoValueLock& operator=(const MemoValueLock&) = delete;
  Status take(int number) {
    if (!f_->shared || !f_->dev.lock || blob_ref_slot(ref_) == kMemoRunSlot) return {};
    if (!f_->dev.lock(f_->dev.ctx, memo_value_lock_offset(ref_)))
      return memo_fail(f_, number, Code::Locked, "memo value is locked by another user");
    held_ = true;
    return {};
  }

 private:
  MemoFile* f_;
  BlobRef ref_;
  bool held_ = false;
};

}  // namespace

Status memo_store(MemoFile* f, const uint8_t* data, uint32_t length, BlobRef* ref) {
  BlobRef r;
  if (Status s = memo_alloc(f, length, &r); !s.ok()) return s;
  MemoValueLock lock(f, r);
  if (Status s = lock.take(7124); !s.ok()) return s;
  std::vector<uint8_t> b(kMemoBlock);
  if (Status s = memo_check_ref(f, r, b.data(), 7124); !s.ok()) return s;
  const uint32_t pos = blob_ref_block(r);
  if (blob_ref_slot(r) != kMemoRunSlot) {
    std::memcpy(&b[kMemoUnit * memo_slot_first_unit(b.data(), blob_ref_slot(r))], data, length);
    memo_block_checksum(b.data());
    if (Status s = memo_write_block(f, pos, b.data(), 7095); !s.ok()) return s;
  } else {
    const uint32_t head = std::min(length, kMemoRunFirstData);
    std::memcpy(&b[kMemoRunHead], data, head);
    std::fill(b.begin() + kMemoRunHead + head, b.end(), uint8_t{0});   // no old bytes after a short value
    if (Status s = memo_write_block(f, pos, b.data(), 7100); !s.ok()) return s;
    uint32_t done = kMemoRunFirstData;
    for (uint32_t at = pos + kMemoBlock; done < length; at += kMemoBlock) {
      const uint32_t n = std::min(length - done, kMemoBlock);
      std::fill(b.begin(), b.end(), uint8_t{0});
      std::memcpy(b.data(), data + done, n);
      if (Status s = memo_write_block(f, at, b.data(), 7100); !s.ok()) return s;
      done += n;
    }
  }
  *ref = r;
  return {};
}

Status memo_read(MemoFile* f, const BlobRef& ref, std::vector<uint8_t>* out) {
  if (f->shared)
    if (Status s = memo_refresh_size(f); !s.ok()) return s;
  MemoValueLock lock(f, ref);
  if (Status s = lock.take(106); !s.ok()) return s;
  std::vector<uint8_t> b(kMemoBlock);
  if (Status s = memo_check_ref(f, ref, b.data(), 149); !s.ok()) return s;
  out->assign(ref.length, 0);
  if (blob_ref_slot(ref) != kMemoRunSlot) {
    std::memcpy(out->data(), &b[kMemoUnit * memo_slot_first_unit(b.data(), blob_ref_slot(ref))], ref.length);
    return {};
  }
  std::memcpy(out->data(), &b[kMemoRunHead], std::min(ref.length, kMemoRunFirstData));
  uint32_t done = kMemoRunFirstData;
  for (uint32_t at = blob_ref_block(ref) + kMemoBlock; done < ref.length; at += kMemoBlock) {
    if (Status s = memo_read_block(f, at, b.data(), 149); !s.ok()) return s;
    const uint32_t n = std::min(ref.length - done, kMemoBlock);
    std::memcpy(out->data() + done, b.data(), n);
    done += n;
  }
  return {};
}

}  // namespace storage
