// storage/share/lock_file.cpp: the directory lock files (constants in
// lock_file.h). ZOVODODE.LCK is a run of 1,024-byte blocks, little-endian.
//
// Block 0, the header:
//   offset size meaning
//   0      1    "#", the signature
//   1      2    0
//   3      1    2
//   4      8    0
//   12     98   "a newer file format", NUL-terminated
//   110    128  the SYSTEM directory with its trailing separator, NUL-terminated
//   238    2    3
//   240    2    3
//   242    2    block of the table list; 0 while there is none
//   244    20   0
//   264    2    blocks in the file = the next block to append (1 when new)
//   266    1    20, the size of a table-list entry
//   268    1    unshared mark: 1 when the directory is used without locking
//   269    4    the four bytes at offset 8 of ZOVODODE.NET
//   273    751  0
// Table list (at header 242):
//   0      2    -1 (-3 at 2 marks a block the list has left; 6 then forwards)
//   2      2    size in blocks
//   4      2    block it stood at before its last move; 0
//   6      20n  entries: 0 area block (0 ends the list), 2 0, 4 2, 6 name[14]
// Lock area (at its entry's block):
//   0      2    index of the table-list entry
//   2      2    size in blocks; -3 in a block the area has left
//   4      2    block it stood at before its last move; 0
//   6      2    in a left block: where the area stands now
//   8      2    512
//   10     2    entries (record locks and table locks together)
//   12     2    start of the table-lock entries minus 6 (18 when new)
//   14     2    bytes of record-lock entries (from offset 24, each led by its size)
//   16     2    bytes of table-lock entries (12 each)
//   18     4    0
//   22     2    last image number given out in this area
// Table-lock entry: 0 12, 2 kind 5, 3 session, 5 user slot, 7 letter,
// 8 object name[4]. DUVUVAV.LCK is the header's first 110 bytes.
#include "storage/share/lock_file.h"

#include <cstring>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/share_files.h"
#include "storage/logical_file.h"
#include "storage/share/share_internal.h"

namespace storage::share {

namespace {

constexpr char kLockName[] = "ZOVODODE.LCK";
constexpr char kCopyName[] = "DUVUVAV.LCK";
constexpr uint32_t kHeaderListAt = 242;
constexpr uint32_t kHeaderBlocksAt = 264;
constexpr uint32_t kHeaderUnsharedAt = 268;
constexpr uint32_t kHeaderStampAt = 269;
constexpr uint32_t kHeaderSystemAt = 110;
constexpr uint32_t kHeaderSystemSize = 128;
constexpr int kMaxHops = 65536;  // a forwarding chain longer than every block is a cycle

bool read_file(const void* ctx, uint32_t offset, void* buf, uint32_t n) {
  return read_at(*static_cast<const int16_t*>(ctx), offset, buf, n);
}

uint32_t at_block(uint32_t b) { return b * kLockBlockSize; }

// The header fields of a complete header (an unshared mark's short header
// gets them before its first list).
void complete_header(uint8_t* p) {
  p[3] = 2;
  std::memset(p + kHeaderSystemAt, 0, kHeaderSystemSize);
  const std::string& sys = share_state().system_dir;
  if (sys.size() < kHeaderSystemSize) std::memcpy(p + kHeaderSystemAt, sys.data(), sys.size());
  put16(p + 238, 3);
  put16(p + 240, 3);
  put16(p + kHeaderBlocksAt, 1);
  p[266] = kListEntrySize;
}

bool write_header(int16_t h, const uint8_t* header) { return write_at(h, 0, header, kLockBlockSize); }

// Follows a list or area from block through its moves: 0 with the block it
// stands at and its head, or -1.
int locate(const ByteSource& src, uint16_t* block, uint8_t head[kAreaHeadSize]) {
  for (int hop = 0; hop < kMaxHops; ++hop) {
    if (*block == 0 || !src.read(src.ctx, at_block(*block), head, kAreaHeadSize)) return -1;
    int16_t size = gets16(head + kAreaSizeAt);
    if (size != kMovedMark) return size > 0 ? 0 : -1;
    *block = get16(head + kAreaNextAt);
  }
  return -1;
}

int read_list(const ByteSource& src, ListView* out) {
  out->entries.clear();
  if (!src.read(src.ctx, 0, out->header, kLockBlockSize)) return -1;
  if (!lock_header_decode(out->header, kLockBlockSize, &out->h)) return -17;
  out->list_block = out->h.list_block;
  out->list_size = 0;
  if (out->list_block == 0) return 0;
  uint8_t head[kAreaHeadSize];
  if (locate(src, &out->list_block, head) != 0) return -1;
  out->list_size = get16(head + kAreaSizeAt);
  uint32_t bytes = out->list_size * kLockBlockSize;
  std::vector<uint8_t> list(bytes);
  if (!src.read(src.ctx, at_block(out->list_block), list.data(), bytes)) return -1;
  for (uint32_t at = kListHeadSize; at + kListEntrySize <= bytes; at += kListEntrySize) {
    uint16_t b = get16(&list[at]);
    if (b == 0) break;
    ListEntry e;
    e.block = b;
    const char* name = reinterpret_cast<const char*>(&list[at + 6]);
    e.name.assign(name, strnlen(name, kListNameSize));
    out->entries.push_back(std::move(e));
  }
  return 0;
}

int load_area(const ByteSource& src, uint16_t* block, std::vector<uint8_t>* buf) {
  uint8_t head[kAreaHeadSize];
  if (locate(src, block, head) != 0) return -1;
  uint32_t bytes = get16(head + kAreaSizeAt) * kLockBlockSize;
  buf->assign(bytes, 0);
  if (!src.read(src.ctx, at_block(*block), buf->data(), bytes)) return -1;
  return area_is_sound(buf->data(), bytes) ? 0 : -1;
}

// What a moved run is: a table list's head ends at offset 6, where its
// first entry begins; only an area's head has the forward field there.
enum class Run : uint8_t { List, Area };

// Moves the block run at old (a list or an area, in buf) to the end of the
// file as new_blocks blocks and leaves a forwarding block behind. REQUIRES:
// byte 0 held; header is block 0 as read. Answers the new block or 0.
uint16_t move_to_end(int16_t h, uint8_t* header, uint16_t old, uint16_t new_blocks, std::vector<uint8_t>* buf, Run run) {
  uint16_t fresh = get16(header + kHeaderBlocksAt);
  if (fresh == 0 || static_cast<uint32_t>(fresh) + new_blocks > 0xFFFF) return 0;  // block numbers are 16 bits
  buf->resize(new_blocks * kLockBlockSize, 0);
  put16(buf->data() + kAreaSizeAt, new_blocks);
  put16(buf->data() + kAreaPrevAt, old);
  // Clearing offset 6 of a list would end it at its first entry.
  if (run == Run::Area) put16(buf->data() + kAreaNextAt, 0);
  if (!write_at(h, at_block(fresh), buf->data(), static_cast<uint32_t>(buf->size()))) return 0;
  uint8_t left[kLockBlockSize];
  if (!read_at(h, at_block(old), left, kLockBlockSize)) return 0;
  put16(left + kAreaSizeAt, static_cast<uint16_t>(kMovedMark));
  put16(left + kAreaPrevAt, old);
  put16(left + kAreaNextAt, fresh);
  if (!write_at(h, at_block(old), left, kLockBlockSize)) return 0;
  put16(header + kHeaderBlocksAt, fresh + new_blocks);
  return fresh;
}

}  // namespace

ByteSource file_source(const int16_t* handle) { return ByteSource{read_file, handle}; }

bool lock_header_decode(const uint8_t* p, uint32_t n, LockHeader* out) {
  if (n < kLockBlockSize / 2) return false;
  out->signature = p[0];
  out->list_block = get16(p + kHeaderListAt);
  out->block_count = get16(p + kHeaderBlocksAt);
  out->unshared = p[kHeaderUnsharedAt];
  return out->signature == '#';
}

void lock_header_build(uint8_t out[kLockBlockSize]) {
  std::memset(out, 0, kLockBlockSize);
  out[0] = '#';
  static constexpr char kNewer[] = "a newer file format";
  std::memcpy(out + 12, kNewer, sizeof kNewer);
  complete_header(out);
  ShareState& s = share_state();
  if (s.netfile_handle >= 0) (void)read_at(s.netfile_handle, 8, out + kHeaderStampAt, 4);
}

int lockfile_open(std::string_view dir, int16_t* handle) {
  *handle = -1;
  if (share_state().system_dir.size() >= kHeaderSystemSize) return -1;  // refused, never cut
  std::string name = std::string(dir) + kLockName;
  for (int tries = 0; tries < kOpenTries;) {
    int h = platform::dos_open(name, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
    if (h == -platform::kDosFileNotFound) {
      uint8_t header[kLockBlockSize];
      lock_header_build(header);
      int c = platform::dos_create_new_with(name, header, kLockBlockSize);
      if (c == -platform::kDosFileExists) ++tries;  // another user created it meanwhile
      else if (c != 0) return -1;
      continue;
    }
    if (h == -platform::kDosAccessDenied) {
      ++tries;
      pause_retry();
      continue;
    }
    if (h < 0) {
      (void)report_link_refused(name);
      return -1;
    }
    // In use from here on; a file deleted or replaced between our open and
    // this lock is an orphan: open the one the name points at now.
    if (platform::lock_in_use_byte(h, kInUseByte) != 0 || platform::dos_handle_names_file(h, name) != 1) {
      (void)platform::dos_close(h);
      ++tries;
      pause_retry();
      continue;
    }
    *handle = static_cast<int16_t>(h);
    return 0;
  }
  return -2;
}

void lockfile_close(int16_t handle) {
  if (handle >= 0) (void)platform::dos_close(handle);
}

int lockfile_read_header(int16_t handle, LockHeader* out) {
  if (!lock_byte_retry(handle, 0)) return -2;
  uint8_t header[kLockBlockSize] = {};
  int32_t got = platform::dos_seek(handle, 0, 0) == 0 ? platform::dos_read(handle, header, kLockBlockSize) : -1;
  (void)unlock_byte(handle, 0);
  if (got < static_cast<int32_t>(kHeaderCopySize)) return -1;
  return lock_header_decode(header, kLockBlockSize, out) ? 0 : -17;
}

int lockfile_write_header(int16_t handle) {
  uint8_t header[kLockBlockSize];
  lock_header_build(header);
  return write_header(handle, header) ? 0 : (0x8000 | platform::kDosWriteFault);
}

int lockfile_check_copy(std::string_view dir, int16_t handle) {
  std::string name = std::string(dir) + kCopyName;
  uint8_t header[kLockBlockSize];
  if (!read_at(handle, 0, header, kHeaderCopySize)) return -1;
  int c = platform::dos_create_new_with(name, header, kHeaderCopySize);
  if (c == 0) return 0;
  if (c != -platform::kDosFileExists) return -1;
  int h = platform::dos_open(name, 0, platform::kShareDenyNone, 0);
  if (h < 0) return -1;
  uint8_t copy[kHeaderCopySize];
  bool ok = platform::dos_read(h, copy, kHeaderCopySize) == static_cast<int32_t>(kHeaderCopySize) && copy[0] == '#';
  (void)platform::dos_close(h);
  return ok ? 0 : -1;
}

int delete_directory_lock_files(std::string_view dir) {
  int r = platform::dos_delete_unless_in_use(std::string(dir) + kLockName, kInUseByte);
  if (r != 0) return r;
  return platform::dos_delete(std::string(dir) + kCopyName);
}

int lockfile_read_list(int16_t handle, ListView* out) { return read_list(file_source(&handle), out); }

int lockfile_find_named_entry(int16_t handle, std::string_view name, uint16_t* area_block) {
  if (name.empty() || name.size() >= kListNameSize) return -1;  // the list holds 13 characters
  if (!lock_byte_retry(handle, 0)) return -1;
  int result = -1;
  ListView v;
  if (read_list(file_source(&handle), &v) == 0) {
    for (size_t i = 0; i < v.entries.size() && result < 0; ++i)
      if (v.entries[i].name == name) {
        *area_block = v.entries[i].block;
        result = static_cast<int>(i);
      }
    if (result < 0) {
      bool ok = true;
      if (v.list_block == 0) {
        if (get16(v.header + kHeaderBlocksAt) == 0) complete_header(v.header);
        v.list_block = get16(v.header + kHeaderBlocksAt);
        v.list_size = 1;
        uint8_t list[kLockBlockSize] = {};
        put16(list, 0xFFFF);
        put16(list + kAreaSizeAt, 1);
        ok = write_at(handle, at_block(v.list_block), list, kLockBlockSize);
        put16(v.header + kHeaderListAt, v.list_block);
        put16(v.header + kHeaderBlocksAt, v.list_block + 1);
      }
      std::vector<uint8_t> list(v.list_size * kLockBlockSize);
      ok = ok && read_at(handle, at_block(v.list_block), list.data(), static_cast<uint32_t>(list.size()));
      uint32_t n = static_cast<uint32_t>(v.entries.size());
      if (ok && n * kListEntrySize + kListHeadSize + kListEntrySize >= list.size()) {
        uint16_t moved = move_to_end(handle, v.header, v.list_block, static_cast<uint16_t>(v.list_size + 1), &list, Run::List);
        ok = moved != 0;
        v.list_block = moved;
        put16(v.header + kHeaderListAt, moved);
      }
      uint16_t area = get16(v.header + kHeaderBlocksAt);
      if (ok && n < 0xFFFF && area != 0 && area < 0xFFFF) {
        uint8_t block[kLockBlockSize] = {};
        put16(block + kAreaIndexAt, n);
        put16(block + kAreaSizeAt, 1);
        put16(block + 8, 512);
        put16(block + kAreaTableStartAt, 18);
        uint8_t* e = &list[kListHeadSize + n * kListEntrySize];
        std::memset(e, 0, kListEntrySize);
        put16(e, area);
        put16(e + 4, 2);
        std::memcpy(e + 6, name.data(), name.size());
        put16(v.header + kHeaderBlocksAt, area + 1);
        if (write_at(handle, at_block(area), block, kLockBlockSize) &&
            write_at(handle, at_block(v.list_block), list.data(), static_cast<uint32_t>(list.size())) &&
            write_header(handle, v.header)) {
          *area_block = area;
          result = static_cast<int>(n);
        }
      }
    }
  }
  (void)unlock_byte(handle, 0);
  return result;
}

int lockfile_entry_block(int16_t handle, int index, uint16_t* area_block) {
  if (!lock_byte_retry(handle, 0)) return -1;
  ListView v;
  int r = read_list(file_source(&handle), &v);
  (void)unlock_byte(handle, 0);
  if (r != 0 || index < 0 || index >= static_cast<int>(v.entries.size())) return -1;
  *area_block = v.entries[static_cast<size_t>(index)].block;
  return 0;
}

int area_load(int16_t handle, uint16_t* block, std::vector<uint8_t>* buf) {
  return load_area(file_source(&handle), block, buf);
}

int area_store(int16_t handle, uint16_t block, const std::vector<uint8_t>& buf) {
  uint32_t used = get16(&buf[kAreaTableStartAt]) + get16(&buf[kAreaTableBytesAt]) + 6;
  if (used > buf.size()) return -1;
  return write_at(handle, at_block(block), buf.data(), used) ? 0 : -1;
}

int area_move(int16_t handle, int index, uint16_t* block, uint16_t new_blocks, std::vector<uint8_t>* buf) {
  if (!lock_byte_retry(handle, 0)) return -1;
  int r = -1;
  ListView v;
  if (read_list(file_source(&handle), &v) == 0 && index >= 0 && index < static_cast<int>(v.entries.size())) {
    uint16_t fresh = move_to_end(handle, v.header, *block, new_blocks, buf, Run::Area);
    uint8_t entry[2];
    put16(entry, fresh);
    uint32_t entry_at = at_block(v.list_block) + kListHeadSize + kListEntrySize * static_cast<uint32_t>(index);
    if (fresh != 0 && write_at(handle, entry_at, entry, 2) && write_header(handle, v.header)) {
      *block = fresh;
      r = 0;
    }
  }
  (void)unlock_byte(handle, 0);
  return r;
}

bool area_is_sound(const uint8_t* p, uint32_t n) {
  if (n < kAreaHeadSize) return false;
  int32_t size = gets16(p + kAreaSizeAt);
  uint32_t table_start = get16(p + kAreaTableStartAt) + 6u;
  uint32_t record_bytes = get16(p + kAreaRecordBytesAt);
  uint32_t table_bytes = get16(p + kAreaTableBytesAt);
  if (size < 1 || static_cast<uint32_t>(size) * kLockBlockSize > n) return false;
  if (table_start < kAreaHeadSize + record_bytes) return false;
  if (table_start + table_bytes > static_cast<uint32_t>(size) * kLockBlockSize) return false;
  if (table_bytes % kTableLockSize != 0) return false;
  uint32_t count = table_bytes / kTableLockSize;
  for (uint32_t at = kAreaHeadSize; at < kAreaHeadSize + record_bytes; ++count) {
    uint32_t len = get16(p + at);
    if (len < 7 || at + len > kAreaHeadSize + record_bytes) return false;  // a size-0 entry would never end
    at += len;
  }
  return count == get16(p + kAreaCountAt);
}

int lock_file_validate(const uint8_t* p, uint32_t n) {
  struct Memory {
    const uint8_t* p;
    uint32_t n;
  } mem{p, n};
  ByteSource src{[](const void* ctx, uint32_t offset, void* buf, uint32_t len) {
                   const Memory* m = static_cast<const Memory*>(ctx);
                   if (offset > m->n || len > m->n - offset) return false;
                   std::memcpy(buf, m->p + offset, len);
                   return true;
                 },
                 &mem};
  ListView v;
  if (int r = read_list(src, &v); r != 0) return r;
  for (const ListEntry& e : v.entries) {
    uint16_t b = e.block;
    std::vector<uint8_t> area;
    if (load_area(src, &b, &area) != 0) return -3;
  }
  return 0;
}

}  // namespace storage::share
