// vm/record_field_value.cpp: pushing a table field's value. A memo at least
// the long-string threshold long goes to the swap file in 4,096-byte pieces,
// so that a long memo never needs one buffer of its whole length.
#include "vm/record_field_value.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/stored_value.h"
#include "storage/table_memo.h"
#include "storage/value_match_record.h"
#include "vm/swap_file.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace vm {
namespace {

// The field types told apart here; a value of any other type is pushed as an empty string when
// blank and as "Blob" otherwise.
constexpr uint8_t kA = 1, kD = 2, kS = 3, kL = 4, kCur = 5, kN = 6, kMemo = 12;
constexpr uint32_t kPiece = 4096;
constexpr int kMsgNoSwapRoom = 640;

int push_blank(uint8_t type) {
  switch (type) {
    case kD: return push_blank_date();
    case kS: return push_blank_short();
    case kCur: return push_blank_currency();
    case kL: case kN: return push_blank_number();
    default: return push_empty_string();
  }
}

// The text ends at the first zero byte or at length: "Ann" padded with zeros to 10 bytes gives 3
// characters. The view points into bytes, which must outlive its use.
std::string_view text_of(const uint8_t* bytes, uint32_t length) {
  const char* p = reinterpret_cast<const char*>(bytes);
  const void* nul = std::memchr(p, 0, length);
  return std::string_view(p, nul ? size_t(static_cast<const char*>(nul) - p) : length);
}

// A memo kept in the .MB file: read whole (or piece by piece into the swap
// file when long), under the value's lock that the memo layer takes.
int push_memo_from_file(int16_t table, const storage::BlobRef& ref) {
  storage::MemoFile* f = storage::table_memo_file_or_open(table);
  // Without a memo file the value counts as empty and no message is shown here.
  if (!f) return push_empty_string();
  std::vector<uint8_t> v;
  if (platform::Status s = storage::memo_read(f, ref, &v); !s.ok()) {
    // Kept apart from -1 and raised without a message, so the caller can tell a lock held
    // elsewhere from a real failure.
    if (s.code == platform::Code::Locked) return kFieldValueLocked;
    vm_internal_error(f->internal_error);
    return -1;
  }
  if (v.size() < vm_state().config.string_work_size) return push_string(text_of(v.data(), uint32_t(v.size())));
  int32_t position = 0;
  uint32_t slack = 0;
  // The space taken is the size plus slack; both are needed to give it back, so the pushed cell
  // gets slack too.
  if (swapfile_alloc(&position, uint32_t(v.size()), &slack) < 0) {
    vm_message(kMsgNoSwapRoom);
    return -1;
  }
  // 10,000 bytes go out as 4096, 4096 and 1808.
  for (uint32_t at = 0; at < v.size(); at += kPiece) {
    const uint32_t n = std::min<uint32_t>(kPiece, uint32_t(v.size()) - at);
    if (swapfile_write(position + int32_t(at), v.data() + at, n) != 0) {
      (void)swapfile_free(position, uint32_t(v.size()) + slack);
      return -1;
    }
  }
  return push_long_string(position, uint32_t(v.size()), slack);
}

}  // namespace

int push_record_field_value(int16_t table, int field, uint8_t type, const uint8_t* bytes, uint32_t length,
                            int mode) {
  (void)field;
  if (length == 0) return push_blank(type);
  // Zeroed so that a field shorter than its type reads as if filled up with zero bytes: take(4) on
  // 2 bytes leaves the last two 0. Copying here also avoids reading a number from an unaligned
  // record position.
  uint8_t native[8] = {};
  const bool stored = mode == 1;
  auto take = [&](uint32_t n) {
    std::memcpy(native, bytes, std::min(n, length));
    return native;
  };
  switch (type) {
    case kA: return push_string(text_of(bytes, length));
    case kD: case kL: {
      int32_t v = 0;
      if (stored) v = storage::stored_long_value(take(4));
      else std::memcpy(&v, take(4), 4);
      return type == kD ? push_date(v) : push_number(double(v));
    }
    case kS: {
      int16_t v = 0;
      if (stored) {
        // stored_to_short converts native in place, unlike the long and double helpers that return
        // the value, so v is copied from native afterwards.
        take(2);
        storage::stored_to_short(native);
      }
      std::memcpy(&v, stored ? native : take(2), 2);
      return push_short(v);
    }
    case kCur: case kN: {
      double v = stored ? storage::stored_double_value(take(8)) : 0;
      if (!stored) std::memcpy(&v, take(8), 8);
      return type == kCur ? push_currency(v) : push_number(v);
    }
    case kMemo: {
      // Native bytes, or a field too short to hold a reference, are plain text.
      if (!stored || length < storage::kBlobRefBytes) return push_string(text_of(bytes, length));
      // The reference takes the last kBlobRefBytes of the field, after the leading text.
      const uint8_t* ref_bytes = bytes + length - storage::kBlobRefBytes;
      // With nothing outside the record the leading part is the whole memo, and the .MB file is
      // neither opened nor locked.
      if (storage::memo_outside_length(ref_bytes, uint8_t(length)) == 0)
        return push_string(text_of(bytes, length - storage::kBlobRefBytes));
      storage::BlobRef ref;
      storage::blob_ref_decode(ref_bytes, &ref);
      return push_memo_from_file(table, ref);
    }
    default:
      return push_string("Blob");
  }
}

}  // namespace vm
