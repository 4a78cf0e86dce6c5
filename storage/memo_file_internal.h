// storage/memo_file_internal.h: byte access to .MB blocks and free-space list
// copies, shared by the memo_file_*.cpp files. Layouts: memo_file_layout.cpp.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/memo_file.h"

namespace storage {

inline uint16_t memo_get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t memo_get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void memo_put16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void memo_put32(uint8_t* p, uint32_t v) {
  memo_put16(p, v);
  memo_put16(p + 2, v >> 16);
}

enum MemoBlockType : uint8_t { kMemoHeader = 0, kMemoIndex = 1, kMemoRun = 2, kMemoShared = 3, kMemoFree = 4 };
enum MemoEntryKind : uint8_t { kEntryEmpty = 0, kEntryShared = 2, kEntryRun = 3 };

// Where the fields of a free-space list sit: block 0 and index blocks differ.
struct MemoListShape {
  uint32_t capacity_at, next_at, lowest_at, hint_at, entries_at;
};
constexpr MemoListShape kHeaderShape{41, 43, 47, 51, 56};
constexpr MemoListShape kIndexShape{3, 5, 9, 13, 18};

struct MemoEntry {
  uint8_t kind = kEntryEmpty;
  uint32_t pos = 0;     // block file position
  uint16_t count = 0;   // free units (shared) or blocks (run)
};

// A view of one list copy.
struct MemoList {
  uint8_t* b;
  MemoListShape shape;
  uint16_t capacity() const { return memo_get16(b + shape.capacity_at); }
  uint16_t lowest() const { return memo_get16(b + shape.lowest_at); }
  void set_lowest(uint32_t v) { memo_put16(b + shape.lowest_at, v); }
  uint16_t hint() const { return memo_get16(b + shape.hint_at); }
  void set_hint(uint32_t v) { memo_put16(b + shape.hint_at, v); }
  uint32_t next() const { return memo_get32(b + shape.next_at); }
  void set_next(uint32_t v) { memo_put32(b + shape.next_at, v); }
  MemoEntry get(uint32_t i) const {
    const uint8_t* e = b + shape.entries_at + 6 * i;
    MemoEntry out;
    out.kind = e[0];
    out.pos = (static_cast<uint32_t>(e[1]) | (static_cast<uint32_t>(e[2]) << 8) | (static_cast<uint32_t>(e[3]) << 16)) << 8;
    out.count = memo_get16(e + 4);
    return out;
  }
  void set(uint32_t i, const MemoEntry& v) {
    uint8_t* e = b + shape.entries_at + 6 * i;
    e[0] = v.kind;
    e[1] = static_cast<uint8_t>(v.pos >> 8);
    e[2] = static_cast<uint8_t>(v.pos >> 16);
    e[3] = static_cast<uint8_t>(v.pos >> 24);
    memo_put16(e + 4, v.count);
  }
  void clear(uint32_t i) { set(i, MemoEntry{}); }
};

inline MemoList memo_list(MemoFile* f, size_t i) {
  return MemoList{f->lists[i].data(), i == 0 ? kHeaderShape : kIndexShape};
}

// A failure of this layer, with the number the design gives it.
platform::Status memo_fail(MemoFile* f, int number, platform::Code c, const char* what,
                           const char* file = __builtin_FILE(), int line = __builtin_LINE());
platform::Status memo_read_block(MemoFile* f, uint32_t pos, uint8_t* block, int number);
// Through the two-slot cache when the file takes part (a write then only
// marks the slot dirty); memo_write_through always reaches the file at once.
platform::Status memo_write_block(MemoFile* f, uint32_t pos, const uint8_t* block, int number);
platform::Status memo_write_through(MemoFile* f, uint32_t pos, const uint8_t* block, int number);
// Appends a zeroed block after the last one; its position in *pos.
platform::Status memo_append_block(MemoFile* f, uint32_t* pos);
platform::Status memo_refresh_size(MemoFile* f);

// Checks a reference against the file and reads the block it names.
platform::Status memo_check_ref(MemoFile* f, const BlobRef& ref, uint8_t* block, int number);
uint32_t memo_slot_first_unit(const uint8_t* block, uint8_t slot);

// One byte-range lock of a shared file, held for as long as the object
// lives: the file lock around every allocation and release, or the lock of
// one stored value while it is read, copied or written (runs take none).
class MemoLock {
 public:
  MemoLock(MemoFile* f, uint32_t offset) : f_(f), offset_(offset) {}
  ~MemoLock();
  MemoLock(const MemoLock&) = delete;
  MemoLock& operator=(const MemoLock&) = delete;
  platform::Status take(int number);

 private:
  MemoFile* f_;
  uint32_t offset_;   // 0: nothing to lock
  bool held_ = false;
};
// The byte a value's lock takes; 0 for a run.
uint32_t memo_value_lock_offset(const BlobRef& ref);


}  // namespace storage
