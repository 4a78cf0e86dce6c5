// storage/memo_file_value.cpp: storing a value in new .MB space, reading it
// back block by block and copying it between files, every location, slot and
// length checked against the file first. Layouts: memo_file_layout.cpp.
#include <algorithm>
#include <cstring>

#include "storage/memo_file_internal.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

bool memory_source_read(void* ctx, uint8_t* out, uint32_t n) {
  auto** p = static_cast<const uint8_t**>(ctx);
  std::memcpy(out, *p, n);
  *p += n;
  return true;
}

// A mapped value as the source of a store, one stretch after another.
struct MapSource {
  MemoFile* f;
  MemoMap map;
  uint32_t used;   // bytes of the current stretch already taken
  Status failure;
};

bool map_source_read(void* ctx, uint8_t* out, uint32_t n) {
  auto* m = static_cast<MapSource*>(ctx);
  while (n > 0) {
    if (m->used == m->map.size) {
      m->failure = memo_map_next(m->f, &m->map);
      m->used = 0;
      if (!m->failure.ok() || m->map.size == 0) return false;
    }
    const uint32_t k = std::min(n, m->map.size - m->used);
    std::memcpy(out, m->map.data + m->used, k);
    m->used += k;
    out += k;
    n -= k;
  }
  return true;
}

Status source_failed(MemoFile* f) { return memo_fail(f, 7092, Code::IoError, "memo value source could not be read"); }

}  // namespace

Status memo_store_from(MemoFile* f, uint32_t length, const MemoSource& src, BlobRef* ref) {
  BlobRef r;
  if (Status s = memo_alloc(f, length, &r); !s.ok()) return s;
  // A small value is written with its whole block, whose slot table another
  // user's allocation or free changes under the file lock: write it under
  // that lock too, or one of the two changes is lost.
  MemoLock file_lock(f, blob_ref_slot(r) != kMemoRunSlot ? kMemoFileLockOffset : 0);
  if (Status s = file_lock.take(7124); !s.ok()) return s;
  MemoLock lock(f, memo_value_lock_offset(r));
  if (Status s = lock.take(7124); !s.ok()) return s;
  std::vector<uint8_t> b(kMemoBlock);
  if (Status s = memo_check_ref(f, r, b.data(), 7124); !s.ok()) return s;
  const uint32_t pos = blob_ref_block(r);
  if (blob_ref_slot(r) != kMemoRunSlot) {
    if (!src.read(src.ctx, &b[kMemoUnit * memo_slot_first_unit(b.data(), blob_ref_slot(r))], length))
      return source_failed(f);
    memo_block_checksum(b.data());
    if (Status s = memo_write_block(f, pos, b.data(), 7095); !s.ok()) return s;
    *ref = r;
    return {};
  }
  const uint32_t head = std::min(length, kMemoRunFirstData);
  std::fill(b.begin() + kMemoRunHead, b.end(), uint8_t{0});   // no old bytes after a short value
  if (!src.read(src.ctx, &b[kMemoRunHead], head)) return source_failed(f);
  if (Status s = memo_write_block(f, pos, b.data(), 7100); !s.ok()) return s;
  uint32_t done = head;
  for (uint32_t at = pos + kMemoBlock; done < length; at += kMemoBlock) {
    const uint32_t n = std::min(length - done, kMemoBlock);
    std::fill(b.begin(), b.end(), uint8_t{0});
    if (!src.read(src.ctx, b.data(), n)) return source_failed(f);
    if (Status s = memo_write_block(f, at, b.data(), 7100); !s.ok()) return s;
    done += n;
  }
  *ref = r;
  return {};
}

Status memo_store(MemoFile* f, const uint8_t* data, uint32_t length, BlobRef* ref) {
  const uint8_t* cursor = data;
  return memo_store_from(f, length, MemoSource{&cursor, memory_source_read}, ref);
}

Status memo_map_first(MemoFile* f, const BlobRef& ref, MemoMap* m) {
  if (f->shared)
    if (Status s = memo_refresh_size(f); !s.ok()) return s;
  m->block.resize(kMemoBlock);
  if (Status s = memo_check_ref(f, ref, m->block.data(), 149); !s.ok()) return s;
  const bool run = blob_ref_slot(ref) == kMemoRunSlot;
  const uint32_t start = run ? kMemoRunHead : kMemoUnit * memo_slot_first_unit(m->block.data(), blob_ref_slot(ref));
  m->data = m->block.data() + start;
  m->size = std::min(ref.length, kMemoBlock - start);
  m->left = ref.length - m->size;
  m->next_pos = blob_ref_block(ref) + kMemoBlock;
  return {};
}

Status memo_map_next(MemoFile* f, MemoMap* m) {
  if (m->left == 0) {
    m->size = 0;
    return {};
  }
  if (Status s = memo_read_block(f, m->next_pos, m->block.data(), 149); !s.ok()) return s;
  m->data = m->block.data();
  m->size = std::min(m->left, kMemoBlock);
  m->left -= m->size;
  m->next_pos += kMemoBlock;
  return {};
}

Status memo_data_position(MemoFile* f, const BlobRef& ref, uint32_t* pos) {
  MemoMap m;
  if (Status s = memo_map_first(f, ref, &m); !s.ok()) return s;
  *pos = blob_ref_block(ref) + static_cast<uint32_t>(m.data - m.block.data());
  return {};
}

Status memo_read_prefix(MemoFile* f, const BlobRef& ref, uint32_t n, std::vector<uint8_t>* out) {
  MemoLock lock(f, memo_value_lock_offset(ref));
  if (Status s = lock.take(106); !s.ok()) return s;
  MemoMap m;
  if (Status s = memo_map_first(f, ref, &m); !s.ok()) return s;
  const uint32_t want = std::min(n, ref.length);
  out->clear();
  out->reserve(want);
  while (out->size() < want && m.size > 0) {
    const uint32_t k = std::min<uint32_t>(m.size, want - static_cast<uint32_t>(out->size()));
    out->insert(out->end(), m.data, m.data + k);
    if (Status s = memo_map_next(f, &m); !s.ok()) return s;
  }
  return {};
}

Status memo_read(MemoFile* f, const BlobRef& ref, std::vector<uint8_t>* out) {
  return memo_read_prefix(f, ref, ref.length, out);
}

Status memo_copy_value(MemoFile* from, const BlobRef& ref, MemoFile* to, BlobRef* out) {
  // A small value is read whole under its lock and that lock let go before
  // the new space takes its own: two users copying between the same two
  // blocks would otherwise each hold one lock and wait for the other's.
  if (blob_ref_slot(ref) != kMemoRunSlot) {
    std::vector<uint8_t> v;
    if (Status s = memo_read(from, ref, &v); !s.ok()) return s;
    return memo_store(to, v.data(), ref.length, out);
  }
  MapSource src{from, MemoMap{}, 0, Status{}};   // runs take no value lock
  if (Status s = memo_map_first(from, ref, &src.map); !s.ok()) return s;
  Status s = memo_store_from(to, ref.length, MemoSource{&src, map_source_read}, out);
  if (!src.failure.ok()) return src.failure;
  return s;
}

}  // namespace storage
