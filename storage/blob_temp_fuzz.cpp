// storage/blob_temp_fuzz.cpp: restoring a saved value from any bytes taken as
// a .XX undo copy (fuzz preset only). The input's first 3 bytes are the saved
// position; the rest is the copy. Nothing may crash or read past the copy.
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/blob_temp.h"

namespace {

struct Mem {
  std::vector<uint8_t> bytes;
};
bool mem_read_at(void* c, uint32_t pos, uint8_t* out, uint32_t n) {
  auto* m = static_cast<Mem*>(c);
  if (static_cast<uint64_t>(pos) + n > m->bytes.size()) return false;
  std::memcpy(out, m->bytes.data() + pos, n);
  return true;
}
bool mem_write_at(void*, uint32_t, const uint8_t*, uint32_t) { return false; }
bool mem_size(void* c, uint32_t* out) {
  *out = static_cast<uint32_t>(static_cast<Mem*>(c)->bytes.size());
  return true;
}
bool mb_read(void* c, uint32_t pos, uint8_t* b) { return mem_read_at(c, pos, b, storage::kMemoBlock); }
bool mb_write(void* c, uint32_t pos, const uint8_t* b) {
  auto* m = static_cast<Mem*>(c);
  if (pos > (1u << 22)) return false;
  if (m->bytes.size() < pos + storage::kMemoBlock) m->bytes.resize(pos + storage::kMemoBlock);
  std::memcpy(m->bytes.data() + pos, b, storage::kMemoBlock);
  return true;
}
bool mb_size(void* c, uint32_t* out) { return mem_size(c, out); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const uint32_t pos = data[0] | (data[1] << 8) | (data[2] << 16);
  Mem copy{std::vector<uint8_t>(data + 3, data + size)};
  Mem mb;
  storage::MemoFile f;
  f.dev = storage::MemoDevice{&mb, mb_read, mb_write, mb_size, nullptr, nullptr};
  if (!storage::memo_file_create(&f).ok()) return 0;
  storage::TempDevice d{&copy, mem_read_at, mem_write_at, mem_size};
  storage::BlobRef out;
  (void)storage::blob_temp_restore_value(d, &f, storage::BlobRef{0x1000u | 1u, 0x80000000u | pos, 0}, &out);
  return 0;
}
