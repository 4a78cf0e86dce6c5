// storage/memo_file_fuzz.cpp: opening any bytes as a .MB file, reading the
// references the input's tail names (and copying them within the file), then
// allocating and freeing in it (fuzz preset only). Nothing may crash or read
// past a value.
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/memo_file.h"

namespace {

struct Mem {
  std::vector<uint8_t> bytes;
};
bool mem_read(void* c, uint32_t pos, uint8_t* b) {
  auto* m = static_cast<Mem*>(c);
  std::memset(b, 0, storage::kMemoBlock);
  if (pos >= m->bytes.size()) return false;
  std::memcpy(b, m->bytes.data() + pos, std::min<size_t>(storage::kMemoBlock, m->bytes.size() - pos));
  return true;
}
bool mem_write(void* c, uint32_t pos, const uint8_t* b) {
  auto* m = static_cast<Mem*>(c);
  if (pos > (1u << 24)) return false;
  if (m->bytes.size() < pos + storage::kMemoBlock) m->bytes.resize(pos + storage::kMemoBlock);
  std::memcpy(m->bytes.data() + pos, b, storage::kMemoBlock);
  return true;
}
bool mem_size(void* c, uint32_t* out) {
  *out = static_cast<uint32_t>(static_cast<Mem*>(c)->bytes.size());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Mem m{std::vector<uint8_t>(data, data + size)};
  storage::MemoFile f;
  f.dev = storage::MemoDevice{&m, mem_read, mem_write, mem_size, nullptr, nullptr};
  if (!storage::memo_file_open(&f).ok()) return 0;
  // The input's last 40 bytes stand in for four references from records.
  for (uint32_t k = 0; k < 4 && size >= 40; ++k) {
    storage::BlobRef r;
    storage::blob_ref_decode(data + size - 40 + 10 * k, &r);
    std::vector<uint8_t> v;
    (void)storage::memo_read(&f, r, &v);
    storage::BlobRef copy;
    if (storage::memo_copy_value(&f, r, &f, &copy).ok()) (void)storage::memo_free(&f, &copy);
    (void)storage::memo_free(&f, &r);
  }
  const uint8_t text[] = "fuzz";
  storage::BlobRef fresh;
  if (storage::memo_store(&f, text, sizeof text, &fresh).ok()) (void)storage::memo_free(&f, &fresh);
  return 0;
}
