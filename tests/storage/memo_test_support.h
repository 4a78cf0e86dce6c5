// tests/storage/memo_test_support.h: a .MB file held in memory, with a write
// that can be made to fail, and helpers shared by the memo tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "storage/memo_file.h"

namespace memo_test {

struct MemFile {
  std::vector<uint8_t> bytes;
  int writes_left = -1;  // writes before every later one fails; -1 never
};

inline bool mem_read(void* c, uint32_t pos, uint8_t* b) {
  auto* m = static_cast<MemFile*>(c);
  if (static_cast<uint64_t>(pos) + storage::kMemoBlock > m->bytes.size()) return false;
  std::memcpy(b, m->bytes.data() + pos, storage::kMemoBlock);
  return true;
}
inline bool mem_write(void* c, uint32_t pos, const uint8_t* b) {
  auto* m = static_cast<MemFile*>(c);
  if (m->writes_left == 0) return false;
  if (m->writes_left > 0) --m->writes_left;
  if (m->bytes.size() < pos + storage::kMemoBlock) m->bytes.resize(pos + storage::kMemoBlock);
  std::memcpy(m->bytes.data() + pos, b, storage::kMemoBlock);
  return true;
}
inline bool mem_size(void* c, uint32_t* out) {
  *out = static_cast<uint32_t>(static_cast<MemFile*>(c)->bytes.size());
  return true;
}

inline storage::MemoDevice mem_device(MemFile* m) {
  return storage::MemoDevice{m, mem_read, mem_write, mem_size, nullptr, nullptr};
}

// A value whose bytes depend on its tag, so that mixed-up values show.
inline std::vector<uint8_t> memo_pattern(uint32_t length, uint32_t tag) {
  std::vector<uint8_t> v(length);
  for (uint32_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>((i * 31u + tag * 7u + (i >> 8)) ^ tag);
  return v;
}

// A fresh .MB in memory, with helpers to store and check values.
struct MemoFixture {
  MemFile mem;
  storage::MemoFile f;
  MemoFixture() {
    f.dev = mem_device(&mem);
    EXPECT_TRUE(storage::memo_file_create(&f).ok());
  }
  storage::BlobRef store(uint32_t length, uint32_t tag) {
    std::vector<uint8_t> v = memo_pattern(length, tag);
    storage::BlobRef r;
    platform::Status s = storage::memo_store(&f, v.data(), length, &r);
    EXPECT_TRUE(s.ok()) << s.what;
    return r;
  }
  void expect_value(const storage::BlobRef& r, uint32_t length, uint32_t tag) {
    std::vector<uint8_t> got;
    platform::Status s = storage::memo_read(&f, r, &got);
    ASSERT_TRUE(s.ok()) << s.what;
    EXPECT_EQ(got, memo_pattern(length, tag));
  }
  const uint8_t* block(uint32_t pos) const { return mem.bytes.data() + pos; }
};

}  // namespace memo_test
