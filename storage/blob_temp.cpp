// storage/blob_temp.cpp: records of the .XX undo copy of memo and BLOB values.
//   off  size  meaning
//     0     1  "X" (88), written when the copy is created
//   then one record per saved value, appended:
//     0     4  length of the value (little-endian)
//     4   n    the value; past its first 4087 bytes come 9 filler bytes, then
//              the rest, so pieces line up with the .MB run layout
// A saved reference holds the record's position in bytes 4..6 and 0x80 in 7.
#include <algorithm>
#include <cstring>

#include "storage/blob_temp.h"
#include "storage/memo_file_internal.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

constexpr uint8_t kTempMagic = 'X';
constexpr uint32_t kFiller = kMemoRunHead;

uint64_t record_bytes(uint32_t length) { return 4ull + length + (length > kMemoRunFirstData ? kFiller : 0); }

}  // namespace

Status blob_temp_append(std::vector<uint8_t>* xx, const uint8_t* value, uint32_t length, BlobRef* ref) {
  if (xx->empty()) xx->push_back(kTempMagic);
  const uint64_t pos = xx->size();
  // Past 24 bits the reference would name another record: refuse instead.
  if (pos > kBlobTempMaxPosition) return platform::fail(Code::NoSpace, "undo copy of memo values is full");
  xx->resize(pos + record_bytes(length), 0);
  uint8_t* p = xx->data() + pos;
  memo_put32(p, length);
  const uint32_t head = std::min(length, kMemoRunFirstData);
  if (head > 0) std::memcpy(p + 4, value, head);   // an empty value may come with no buffer
  if (length > head) std::memcpy(p + 4 + head + kFiller, value + head, length - head);
  ref->length = static_cast<uint32_t>(pos) | (static_cast<uint32_t>(kBlobTempSavedMark) << 24);
  return {};
}

Status blob_temp_read(const std::vector<uint8_t>& xx, const BlobRef& ref, std::vector<uint8_t>* out) {
  const uint32_t pos = ref.length & kBlobTempMaxPosition;
  if (xx.empty() || xx[0] != kTempMagic) return platform::fail(Code::Corrupt, "undo copy of memo values is damaged");
  if (pos == 0 || static_cast<uint64_t>(pos) + 4 > xx.size())
    return platform::fail(Code::Corrupt, "saved memo value lies outside the undo copy");
  const uint32_t length = memo_get32(xx.data() + pos);
  if (length > kMemoMaxLength || pos + record_bytes(length) > xx.size())
    return platform::fail(Code::Corrupt, "saved memo value runs past the undo copy");
  const uint8_t* p = xx.data() + pos + 4;
  const uint32_t head = std::min(length, kMemoRunFirstData);
  out->assign(p, p + head);
  if (length > head) out->insert(out->end(), p + head + kFiller, p + kFiller + length);
  return {};
}

}  // namespace storage
