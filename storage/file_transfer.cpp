// storage/file_transfer.cpp: reads, writes, seeks and sizes of logical files:
// the choice between the page cache, direct DOS I/O and the program file for
// embedded files, and the memo files enciphered per 4 KB page. The entry's
// fields are written in storage/logical_file.h.
#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/logical_file.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

// Moves bytes between callers and logical files. The keyed calls check the entry and the transfer
// size, send memo files to memo_read and memo_write, and pass the rest to plain_read and
// plain_write, which choose between the page cache, DOS and an embedded file's loaded copy. These
// paths share the entry's position and end, and for embedded files both count from the start of
// the program file. Writes and cuts first give the rollback and the edit journal a chance to keep
// the old bytes.
const platform::FileOps& os() { return *storage_state().os; }

bool is_memo(const LogicalFile& f) { return f.cipher_kind == kCipherMemoPages; }

bool goes_direct(const LogicalFile& f) {
  return !page_cache_enabled() || (f.flags & kLfUncached) || f.share_mode == platform::kShareDenyAll;
}

// Deny-all is absent because goes_direct has already taken it. plain_write is narrower still: a
// deny-write file may be read through the cache but not written through it.
bool cacheable_share(int16_t share) {
  return share == platform::kShareCompat || share == platform::kShareDenyWrite || share == platform::kShareDenyNone;
}

// Null means either that no embedded file starts at this base or that the one found has no bytes
// loaded; the caller then reads from the program file.
const EmbeddedFile* loaded_embedded(const LogicalFile& f) {
  for (const EmbeddedFile& ef : storage_state().files.embedded)
    if (storage_state().files.image_base + static_cast<int32_t>(ef.offset) == f.embedded_base)
      return ef.loaded.empty() ? nullptr : &ef;
  return nullptr;
}

// With base 50000, end 50300 and position 50250, a read of 100 is cut to 50 and taken from offset
// 250 of the loaded bytes. The position then equals end, so the next read returns 0.
int32_t embedded_read(LogicalFile& f, uint8_t* buf, uint32_t n) {
  int32_t left = f.end - f.position;
  if (left <= 0) return 0;
  uint32_t c = std::min<uint32_t>(n, static_cast<uint32_t>(left));
  if (const EmbeddedFile* ef = loaded_embedded(f)) {
    uint32_t at = static_cast<uint32_t>(f.position - f.embedded_base);
    if (at >= ef->loaded.size()) return 0;
    c = std::min<uint32_t>(c, static_cast<uint32_t>(ef->loaded.size() - at));
    std::memcpy(buf, ef->loaded.data() + at, c);
    f.position += static_cast<int32_t>(c);
    return static_cast<int32_t>(c);
  }
  return direct_read(f, buf, c, 187);
}

}  // namespace

// Seeks before each transfer because file_seek may have moved only the entry's position, and
// file_changed_since moves the handle without telling the entry. A short count is returned as it
// is, and the position advances by that much.
int32_t direct_read(LogicalFile& f, uint8_t* buf, uint32_t n, int seek_error) {
  if (os().seek(f.handle, f.position, 0) != f.position) {
    storage_internal_error(seek_error);
    return -1;
  }
  int32_t r = os().read(f.handle, buf, n);
  if (r < 0) return -1;
  f.position += r;
  return r;
}

int32_t direct_write(LogicalFile& f, const uint8_t* buf, uint32_t n) {
  if (os().seek(f.handle, f.position, 0) != f.position) {
    storage_internal_error(189);
    return -1;
  }
  int32_t w = write_all(f.handle, buf, n, 493, 0);
  if (w < 0) return -1;
  f.position += w;
  // Overwriting inside the file leaves end alone; only a write that runs past it moves it.
  f.end = std::max(f.end, f.position);
  return w;
}

int32_t plain_read(int16_t lf, uint8_t* buf, uint32_t n) {
  LogicalFile& f = storage_state().files.entries[lf];
  if (f.flags & kLfEmbedded) {
    if (!page_cache_enabled() || loaded_embedded(f)) return embedded_read(f, buf, n);
    // The program file may go on after the embedded one, so the count is cut at f.end. The sum is
    // signed and held at 0, since a position past the end would otherwise wrap to a huge count.
    uint32_t c = static_cast<uint32_t>(std::max<int32_t>(0, std::min<int32_t>(static_cast<int32_t>(n), f.end - f.position)));
    return page_cache_read(lf, buf, c);
  }
  if (goes_direct(f)) return direct_read(f, buf, n, 187);
  if (!cacheable_share(f.share_mode)) return -1;
  return page_cache_read(lf, buf, n);
}

int32_t plain_write(int16_t lf, const uint8_t* buf, uint32_t n) {
  LogicalFile& f = storage_state().files.entries[lf];
  // Writing to an embedded file is no error here, just 0 bytes written; write_exact reports it
  // when n is not 0.
  if (f.flags & kLfEmbedded) return 0;
  if (!(f.open_flags & platform::kOpenReadWrite)) {
    storage_internal_error(191);
    return -1;
  }
  if (goes_direct(f)) return direct_write(f, buf, n);
  if (f.share_mode != platform::kShareCompat && f.share_mode != platform::kShareDenyNone) return -1;
  return page_cache_write(lf, buf, n);
}

int32_t file_read_keyed(int16_t lf, void* buf, uint32_t n, int16_t key_table) {
  LogicalFile* f = lf_in_use(lf);
  if (!f || n > kMaxTransfer) return -1;
  uint8_t* out = static_cast<uint8_t*>(buf);
  if (is_memo(*f)) return memo_read(lf, out, n, key_table);
  return plain_read(lf, out, n);
}

int32_t file_write_keyed(int16_t lf, const void* buf, uint32_t n, int16_t key_table) {
  LogicalFile* f = lf_in_use(lf);
  if (!f || n > kMaxTransfer) return -1;
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  const uint32_t at = static_cast<uint32_t>(f->position);
  // Must come before the write, while the old bytes can still be read. If either keep fails,
  // nothing is written.
  if (!file_rollback_keep(lf, at, at + n) || !edit_journal_keep(lf, at, at + n)) return -1;
  if (is_memo(*f) && !(f->flags & kLfEmbedded)) return memo_write(lf, in, n, key_table);
  return plain_write(lf, in, n);
}

int32_t file_read(int16_t lf, void* buf, uint32_t n) { return file_read_keyed(lf, buf, n, -1); }
int32_t file_write(int16_t lf, const void* buf, uint32_t n) { return file_write_keyed(lf, buf, n, -1); }

int32_t file_seek(int16_t lf, int32_t offset, int whence) {
  LogicalFile* f = lf_in_use(lf);
  if (!f || whence < 0 || whence > 2) return -1;
  // Offsets from the start of an embedded file are moved into the program file: offset 10 with
  // base 50000 gives 50010, and that is also the value returned.
  int32_t base = whence == 0 ? ((f->flags & kLfEmbedded) ? f->embedded_base : 0) : whence == 1 ? f->position : f->end;
  if (!page_cache_enabled() && !(f->flags & kLfEmbedded) && !is_memo(*f)) {
    int32_t r = os().seek(f->handle, offset, whence);
    if (r >= 0) f->position = r;
    return r;
  }
  // With the cache on only the position moves; DOS is told at the next transfer.
  int64_t p = static_cast<int64_t>(base) + offset;
  // The sum is made in 64 bits so that one too large for a position is refused instead of
  // wrapping.
  if (p < 0 || p > INT32_MAX) return -1;
  f->position = static_cast<int32_t>(p);
  return f->position;
}

int32_t file_size(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  if (!f) return -1;
  if (f->flags & kLfEmbedded) return f->end - f->embedded_base;
  if (!page_cache_enabled()) return os().length(f->handle);
  return f->end;
}

void file_truncate(int16_t lf, uint32_t n) {
  LogicalFile* f = lf_in_use(lf);
  if (!f || (f->flags & kLfEmbedded)) return;
  // The range cut off runs from n to the old end. When n is at or past the end the range is empty
  // and the rollback keeps nothing.
  const uint32_t end = static_cast<uint32_t>(std::max(f->end, 0));
  if (!file_rollback_keep(lf, n, end) || !edit_journal_keep(lf, n, end)) return;
  // The size is left alone while a dirty page cannot be written: the bytes
  // below the new size would be lost with it.
  if (page_cache_enabled() && !(f->flags & kLfUncached) && !page_cache_drop_file(lf, !(f->flags & kLfDiscard))) return;
  if (!edit_journal_before_write(f->handle) || os().set_size(f->handle, n) != 0) storage_internal_error(page_cache_enabled() ? 180 : 179);
  // The position goes back to the start, so a caller must seek before it appends.
  f->position = 0;
  f->end = static_cast<int32_t>(n);
}

bool file_flush(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  if (!f) return false;
  if (!page_cache_enabled() || (f->flags & (kLfUncached | kLfEmbedded))) return true;
  return page_cache_flush_file(lf);
}

// Returns 1 for changed, and also when the file is not in use or the bytes cannot be read, so
// doubt counts as a change. Version 9 compares eight bytes with low and high; other versions
// compare four and ignore high.
int file_changed_since(int16_t lf, int version, uint32_t low, uint32_t high) {
  LogicalFile* f = lf_in_use(lf);
  if (!f) return 1;
  // Past the cache on purpose: another user's change shows only on disk.
  uint8_t b[8] = {};
  int32_t at = version == 9 ? 112 : 73;
  uint32_t want = version == 9 ? 8 : 4;
  if (os().seek(f->handle, at, 0) != at || os().read(f->handle, b, want) != static_cast<int32_t>(want)) return 1;
  // Lowest byte first: 34 12 00 00 in hex gives 0x1234. The top byte is widened before the shift
  // because 0x80 and above would not fit a signed int.
  uint32_t w0 = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  if (version != 9) return w0 != low ? 1 : 0;
  uint32_t w1 = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
  return (w0 != low || w1 != high) ? 1 : 0;
}

// A short read only brings up a message; the count still comes back, so the caller must test it
// before using the buffer.
int32_t read_exact(int16_t lf, void* buf, uint32_t n) {
  int32_t r = file_read(lf, buf, n);
  if (r != static_cast<int32_t>(n)) storage_message(407);
  return r;
}

int32_t write_exact(int16_t lf, const void* buf, uint32_t n) {
  int32_t r = file_write(lf, buf, n);
  if (r != static_cast<int32_t>(n)) storage_message(406);
  return r;
}

// Only a seek from the start has a known target, which for embedded files includes the base. For
// the other two kinds just a negative result counts as failure.
int32_t seek_exact(int16_t lf, int32_t offset, int whence) {
  const LogicalFile* f = logical_file_entry(lf);
  int32_t base = (f && (f->flags & kLfEmbedded) && whence == 0) ? f->embedded_base : 0;
  int32_t r = file_seek(lf, offset, whence);
  if (r < 0 || (whence == 0 && r != base + offset)) storage_message(438);
  return r;
}

}  // namespace storage
