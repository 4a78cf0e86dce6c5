// storage/blob_temp.cpp: the .XX undo copy of memo and BLOB values.
//   off  size  meaning
//     0     1  "X" (88), written when the copy is created
//   then one record per saved value, appended:
//     0     4  length of the value (little-endian)
//     4   n    the value; past its first 4087 bytes come 9 filler bytes, then
//              the rest, so pieces line up with the .MB run layout
// A saved reference keeps its location, holds the record's position in bytes
// 4..6 and 0x80 in byte 7.
#include "storage/blob_temp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/logical_file.h"
#include "storage/memo_fields.h"
#include "storage/memo_file_internal.h"
#include "storage/storage_state.h"
#include "storage/table_internal.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

// Saving copies a value out of the .MB into a new record at the end of the copy and turns its
// reference into one that names that record. Restoring checks the record against the copy's size,
// then streams it through TempSource into new .MB space. blob_temp_append and
// blob_temp_restore_value know only a TempDevice; the functions taking a table number find its
// files and rewrite the 10-byte references. The record functions repeat this per field and rely on
// the mark in byte 7 to tell saved references from live ones.
constexpr uint8_t kTempMagic = 'X';
constexpr uint32_t kFiller = kMemoRunHead;

// Summed in 64 bits so that a huge length read from the copy cannot wrap. A value of 4087 bytes
// takes 4091, one of 5000 takes 4 + 5000 + 9 = 5013.
uint64_t record_bytes(uint32_t length) { return 4ull + length + (length > kMemoRunFirstData ? kFiller : 0); }

// The default arguments are evaluated at the call, so the recorded file and line are the caller's.
Status temp_fail(int number, Code c, const char* what, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE()) {
  storage_state().last_internal_error = number;
  return platform::fail(c, what, file, line);
}

// The copy's bytes of one saved value, read in order with the filler skipped.
struct TempSource {
  const TempDevice* d;
  uint32_t at;     // next byte of the copy
  uint32_t given;  // bytes of the value handed out so far
};

// Called back by memo_store_from with whatever piece sizes it wants. A request is cut at 4087 so
// that no single read spans the filler: with 4000 bytes given and 200 wanted, it reads 87, skips 9
// and reads 113.
bool temp_source_read(void* ctx, uint8_t* out, uint32_t n) {
  auto* s = static_cast<TempSource*>(ctx);
  while (n > 0) {
    uint32_t k = n;
    if (s->given < kMemoRunFirstData) k = std::min(k, kMemoRunFirstData - s->given);
    if (!s->d->read_at(s->d->ctx, s->at, out, k)) return false;
    s->at += k;
    s->given += k;
    out += k;
    n -= k;
    if (s->given == kMemoRunFirstData) s->at += kFiller;
  }
  return true;
}

}  // namespace

Status blob_temp_append(const TempDevice& d, MemoFile* f, const BlobRef& ref, BlobRef* saved) {
  uint32_t size = 0;
  if (!d.size(d.ctx, &size)) return temp_fail(139, Code::IoError, "undo copy of memo values cannot be sized");
  // Writing the "X" first puts the first record at position 1, so position 0 can never name a
  // record; restoring refuses it.
  if (size == 0) {
    if (!d.write_at(d.ctx, 0, &kTempMagic, 1)) return temp_fail(142, Code::IoError, "undo copy could not be started");
    size = 1;
  }
  // Past 24 bits the reference would name another record: refuse instead.
  if (size > kBlobTempMaxPosition) return temp_fail(139, Code::NoSpace, "undo copy of memo values is full");
  MemoLock lock(f, memo_value_lock_offset(ref));
  if (Status s = lock.take(137); !s.ok()) return s;
  MemoMap m;
  // The value is located before its length is written, so a reference that cannot be mapped adds
  // no record to the copy.
  if (Status s = memo_map_first(f, ref, &m); !s.ok()) return s;
  uint8_t len[4];
  memo_put32(len, ref.length);
  if (!d.write_at(d.ctx, size, len, 4)) return temp_fail(138, Code::IoError, "undo copy length could not be written");
  uint32_t at = size + 4, done = 0;
  const uint8_t zeros[kFiller] = {};
  // A map of size 0 ends the walk. If a step fails, the unfinished record stays at the end of the
  // copy with no reference to it, and the next append starts after it.
  while (m.size > 0) {
    if (!d.write_at(d.ctx, at, m.data, m.size)) return temp_fail(136, Code::IoError, "undo copy value could not be written");
    at += m.size;
    done += m.size;
    // Stretches of a run end exactly at 4087, so the filler falls between two.
    if (done == kMemoRunFirstData && ref.length > done) {
      if (!d.write_at(d.ctx, at, zeros, kFiller)) return temp_fail(135, Code::IoError, "undo copy filler could not be written");
      at += kFiller;
    }
    if (Status s = memo_map_next(f, &m); !s.ok()) return temp_fail(132, s.code, s.what);
  }
  *saved = ref;
  // Only the low 24 bits are replaced: length 0x1388 saved at position 0x105 becomes 0x000105. The
  // true length is now found only in the record itself.
  saved->length = (ref.length & 0xFF000000u) | size;
  return {};
}

// Nothing in the copy is taken on trust: mark, position and length are each checked before
// memo_store_from runs, so a bad record fails before any .MB space is requested.
Status blob_temp_restore_value(const TempDevice& d, MemoFile* f, const BlobRef& saved, BlobRef* out) {
  const uint32_t pos = saved.length & kBlobTempMaxPosition;
  uint32_t size = 0;
  uint8_t head[4] = {};
  if (!d.size(d.ctx, &size) || size == 0 || !d.read_at(d.ctx, 0, head, 1) || head[0] != kTempMagic)
    return temp_fail(131, Code::Corrupt, "undo copy of memo values is damaged");
  // Widened to 64 bits before adding. Position 0 would be the "X", and the 4 length bytes must fit
  // as well.
  if (pos == 0 || static_cast<uint64_t>(pos) + 4 > size)
    return temp_fail(131, Code::Corrupt, "saved memo value lies outside the undo copy");
  if (!d.read_at(d.ctx, pos, head, 4)) return temp_fail(130, Code::IoError, "undo copy could not be read");
  const uint32_t length = memo_get32(head);
  if (length == 0 || length > kMemoMaxLength || pos + record_bytes(length) > size)
    return temp_fail(131, Code::Corrupt, "saved memo value runs past the undo copy");
  TempSource src{&d, pos + 4, 0};
  if (Status s = memo_store_from(f, length, MemoSource{&src, temp_source_read}, out); !s.ok()) {
    // The memo file's own error number is preferred; 130 stands in when it has set none.
    storage_state().last_internal_error = f->internal_error ? f->internal_error : 130;
    return s;
  }
  return {};
}

namespace {

// Moves n bytes at pos in pieces a logical-file transfer can carry.
bool lf_transfer(void* ctx, uint32_t pos, uint8_t* buf, uint32_t n, bool write) {
  // The context pointer is the logical file number itself, cast by temp_device; it is never
  // dereferenced.
  const int16_t lf = static_cast<int16_t>(reinterpret_cast<intptr_t>(ctx));
  while (n > 0) {
    const uint32_t k = std::min(n, kMaxTransfer);
    if (file_seek(lf, static_cast<int32_t>(pos), 0) < 0) return false;
    const int32_t moved = write ? file_write(lf, buf, k) : file_read(lf, buf, k);
    // A short transfer counts as a failure, so reading past the end of the copy is reported
    // instead of leaving part of buf unfilled.
    if (moved != static_cast<int32_t>(k)) return false;
    pos += k;
    buf += k;
    n -= k;
  }
  return true;
}

bool lf_read_at(void* ctx, uint32_t pos, uint8_t* out, uint32_t n) { return lf_transfer(ctx, pos, out, n, false); }
bool lf_write_at(void* ctx, uint32_t pos, const uint8_t* in, uint32_t n) {
  return lf_transfer(ctx, pos, const_cast<uint8_t*>(in), n, true);   // only read from when writing
}

bool lf_size(void* ctx, uint32_t* bytes) {
  const int32_t n = file_size(static_cast<int16_t>(reinterpret_cast<intptr_t>(ctx)));
  if (n < 0) return false;
  *bytes = static_cast<uint32_t>(n);
  return true;
}

TempDevice temp_device(int16_t lf) {
  return TempDevice{reinterpret_cast<void*>(static_cast<intptr_t>(lf)), lf_read_at, lf_write_at, lf_size};
}

// The table's copy, created empty on first use.
Status blob_temp_open(int16_t t, int16_t* lf) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return temp_fail(140, Code::Invalid, "table is not open");
  // A negative number means the table has no copy yet. It is set below only once the file is open,
  // so a failed creation is tried again at the next save.
  if (e->memo_temp_copy < 0) {
    FileOpenRequest rq;
    if (!file_request(table_sibling_name(e->name, "XX"), 0x0262, 0x0180, 0x40, &rq))
      return temp_fail(144, Code::TooLong, "undo copy name too long");
    int16_t opened = file_open(rq);
    if (opened < 0) return temp_fail(144, Code::IoError, "undo copy could not be created");
    // The old values of a protected table are as protected as its .MB: the
    // pages are keyed by the open table named like the copy.
    if (table_is_enciphered(t) == 1) file_set_cipher_kind(opened, kCipherMemoPages);
    e->memo_temp_copy = opened;
    e->memo_temp_buffer.assign(kMemoBlock, 0);
  }
  *lf = e->memo_temp_copy;
  return {};
}

Status memo_of(int16_t t, MemoFile** f) {
  *f = table_memo_file_or_open(t);
  if (!*f) return temp_fail(140, Code::Invalid, "table has no memo file open");
  return {};
}

bool is_saved(const uint8_t* ref) { return ref[7] == kBlobTempSavedMark; }

}  // namespace

// An empty value returns at once, without creating the copy. ref is rewritten only after the
// append has succeeded, and the mark in byte 7 is left to blob_temp_save_record.
Status blob_temp_save(int16_t t, uint8_t* ref) {
  BlobRef r;
  blob_ref_decode(ref, &r);
  if (r.length == 0) return {};
  MemoFile* f = nullptr;
  int16_t lf = -1;
  if (Status s = memo_of(t, &f); !s.ok()) return s;
  if (Status s = blob_temp_open(t, &lf); !s.ok()) return s;
  BlobRef saved;
  if (Status s = blob_temp_append(temp_device(lf), f, r, &saved); !s.ok()) return s;
  blob_ref_encode(saved, ref);
  return {};
}

Status blob_temp_restore(int16_t t, uint8_t* ref) {
  BlobRef saved;
  blob_ref_decode(ref, &saved);
  if (blob_ref_block(saved) == 0 || saved.length == 0) return {};
  // No copy is opened here: a new one would be empty, so a saved reference without a copy is
  // reported as damage.
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->memo_temp_copy < 0) return temp_fail(131, Code::Corrupt, "saved memo value but no undo copy");
  MemoFile* f = nullptr;
  if (Status s = memo_of(t, &f); !s.ok()) return s;
  BlobRef fresh;
  if (Status s = blob_temp_restore_value(temp_device(e->memo_temp_copy), f, saved, &fresh); !s.ok()) return s;
  blob_ref_encode(fresh, ref);
  return {};
}

// Each value is written to the copy before its .MB space is released, so it exists in at least one
// place throughout. If a later field fails, the earlier ones stay saved and marked, and
// blob_temp_restore_record can bring them back.
Status blob_temp_save_record(int16_t t, uint8_t* record) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return temp_fail(140, Code::Invalid, "table is not open");
  for (int i = 0; i < static_cast<int>(e->fields.size()); ++i) {
    if (blob_field_length(t, record, i) == 0) continue;
    uint8_t* ref = blob_field_ref(t, record, i);
    // blob_temp_save overwrites ref, but releasing the space needs the old location, and so does
    // putting the reference back on failure.
    uint8_t original[kBlobRefBytes];
    std::memcpy(original, ref, kBlobRefBytes);
    if (Status s = blob_temp_save(t, ref); !s.ok()) return s;
    uint8_t saved[kBlobRefBytes];
    std::memcpy(saved, ref, kBlobRefBytes);
    if (Status s = blob_free_value(t, original); !s.ok()) {
      std::memcpy(ref, original, kBlobRefBytes);   // the value is still where it was
      return s;
    }
    // Set only after the release worked, so a marked reference means that its old space has been
    // given up.
    saved[7] = kBlobTempSavedMark;
    std::memcpy(ref, saved, kBlobRefBytes);
  }
  return {};
}

// Unmarked fields are passed over, so a record that was saved only in part can be given here.
Status blob_temp_restore_record(int16_t t, uint8_t* record) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return temp_fail(140, Code::Invalid, "table is not open");
  for (int i = 0; i < static_cast<int>(e->fields.size()); ++i) {
    uint8_t* ref = blob_field_ref(t, record, i);
    if (ref && is_saved(ref))
      if (Status s = blob_temp_restore(t, ref); !s.ok()) return s;
  }
  return {};
}

Status blob_temp_swap_record(int16_t t, uint8_t* record, uint8_t* other) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return temp_fail(140, Code::Invalid, "table is not open");
  for (int i = 0; i < static_cast<int>(e->fields.size()); ++i) {
    uint8_t* ref = blob_field_ref(t, record, i);
    // Fields that were not saved are left alone in both records.
    if (!ref || !is_saved(ref)) continue;
    if (blob_field_length(t, other, i) != 0)
      if (Status s = blob_free_value(t, blob_field_ref(t, other, i)); !s.ok()) return s;
    if (Status s = blob_temp_restore(t, ref); !s.ok()) return s;
  }
  return {};
}

// After this, references still marked as saved can no longer be restored. A table without a copy
// gives 0.
int blob_temp_close(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->memo_temp_copy < 0) return 0;
  const int16_t lf = e->memo_temp_copy;
  // The name is copied before the file is closed, since it is needed afterwards for the delete.
  std::string name = logical_file_entry(lf) ? logical_file_entry(lf)->name : "";
  // Cleared before the close, so even when that fails the table counts as having no copy, and the
  // delete is still tried.
  e->memo_temp_copy = -1;
  e->memo_temp_buffer.clear();
  int result = 0;
  if (file_close(lf) != 0) {
    storage_state().last_internal_error = 141;
    result = -1;
  }
  if (!name.empty()) (void)rkunlink(name);
  return result;
}

}  // namespace storage
