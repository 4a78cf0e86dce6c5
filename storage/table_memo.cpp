// storage/table_memo.cpp: creating, opening and closing the .MB file of an
// open table through the logical-file layer, so the memo-page cipher and the
// shared directory's uncached mode apply. Block layouts are tabled atop
// storage/memo_file_layout.cpp; the device: storage/memo_file_device.cpp.
#include "storage/table_memo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/blob_temp.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/memo_cache.h"
#include "storage/memo_fields.h"
#include "storage/memo_file_device.h"
#include "storage/share/directory_locks.h"
#include "storage/storage_state.h"
#include "storage/undo_replay.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"

namespace storage {

namespace {

constexpr int kMemoCreateFlags = 0x0262;   // read/write, create, truncate
constexpr int kMemoOpenFlags = 0x0202;     // read/write
constexpr int kMemoPermission = 0x0180;
constexpr int kMemoShareMode = 0x40;       // deny none: other users read and write too

TableStore& ts() { return storage_state().tables; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The slot's MemoFile, growing the array beside the open-table array.
MemoFile* memo_slot(int16_t t) {
  if (!open_table_entry(t)) return nullptr;
  std::vector<MemoFile>& m = ts().memo;
  if (m.size() <= static_cast<size_t>(t)) m.resize(static_cast<size_t>(open_table_capacity()));
  return &m[static_cast<size_t>(t)];
}

// Opens the named .MB with the shared request form; -1 when the name does
// not fit a request or the open fails.
int16_t memo_open_file(const std::string& mb, int flags, bool enciphered) {
  FileOpenRequest rq;
  if (!file_request(mb, flags, kMemoPermission, kMemoShareMode, &rq)) return -1;
  int16_t lf = file_open(rq);
  if (lf < 0) return -1;
  if (enciphered) file_set_cipher_kind(lf, kCipherMemoPages);
  if (share::dir_is_shared(mb) == 1) file_set_uncached(lf);
  return lf;
}

// Binds the logical file to the slot's MemoFile and the entry's fields.
void memo_attach(int16_t t, int16_t lf, MemoFile* f) {
  *f = MemoFile{};
  f->dev = memo_device_for_file(lf);
  f->cache_file = lf;
  blob_cache_forget(lf);   // slots of an earlier file under this number are stale
  OpenTableEntry* e = open_table_entry(t);
  e->memo_file = lf;
  e->memo_read_position = 0;
}

// Copies the state the memo layer keeps into the open-table entry.
void memo_publish(int16_t t, const MemoFile& f) {
  OpenTableEntry* e = open_table_entry(t);
  e->memo_block0 = f.lists.empty() ? std::vector<uint8_t>{} : f.lists[0];
  e->memo_last_block = static_cast<int32_t>(f.last_block);
}

void memo_forget(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  // The logical file's number is reused by the next open: no slot may keep it.
  blob_cache_forget(e->memo_file);
  if (e->memo_file >= 0) (void)file_close(e->memo_file);
  e->memo_file = -1;
  e->memo_block0.clear();
  e->memo_read_data.clear();
  e->memo_last_block = 0;
  e->memo_read_position = 0;
  ts().memo[static_cast<size_t>(t)] = MemoFile{};
}

int memo_hook_open(int16_t t, bool enciphered) { return blob_file_open(t, enciphered); }
// The undo copy of old values means nothing once its table is closed.
int memo_hook_close(int16_t t) {
  const int temp = blob_temp_close(t);
  return blob_file_close(t) == 0 && temp == 0 ? 0 : -1;
}

}  // namespace

int blob_open_last_word(std::string_view table_name) {
  size_t cut = table_name.find_last_of("/\\:");
  std::string_view file = cut == std::string_view::npos ? table_name : table_name.substr(cut + 1);
  if (!file.empty() && file[0] == '!') return 2;
  std::string answer = answer_table_path(1);
  if (!answer.empty() && equal_ignoring_case(platform::full_path(table_name), platform::full_path(answer))) return 2;
  return 0;
}

int blob_file_create(int16_t t, std::string_view table_name) {
  MemoFile* f = memo_slot(t);
  if (!f) return -1;
  if (open_table_entry(t)->memo_file >= 0 && blob_file_close(t) != 0) {
    storage_state().last_internal_error = 162;
    return -1;
  }
  int16_t lf = memo_open_file(table_sibling_name(table_name, "MB"), kMemoCreateFlags, table_is_enciphered(t) == 1);
  if (lf < 0) return -1;
  memo_attach(t, lf, f);
  if (!memo_file_create(f).ok()) {
    memo_forget(t);
    storage_state().last_internal_error = 161;
    return -1;
  }
  memo_publish(t, *f);
  return 0;
}

int blob_file_open(int16_t t, bool enciphered) {
  MemoFile* f = memo_slot(t);
  if (!f) return -1;
  OpenTableEntry* e = open_table_entry(t);
  if (e->memo_file >= 0) return 0;
  int16_t lf = memo_open_file(table_sibling_name(e->name, "MB"), kMemoOpenFlags, enciphered);
  if (lf < 0) return -1;
  memo_attach(t, lf, f);
  if (!memo_file_open(f).ok()) {
    storage_state().last_internal_error = 160;
    memo_forget(t);
    return -1;
  }
  memo_publish(t, *f);
  return 0;
}

int blob_file_close(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->memo_file < 0) return 0;
  bool written = flush_blob_buffers(t) == 0;
  memo_forget(t);
  return written ? 0 : -1;
}

int flush_blob_buffers(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->memo_file < 0) return 0;
  MemoFile* f = memo_slot(t);
  bool written = memo_cache_flush_file(e->memo_file).ok();
  if (e->references > 0 && !f->lists.empty() && !memo_index_save(f).ok()) written = false;
  memo_publish(t, *f);
  return written ? 0 : -1;
}

MemoFile* table_memo_file(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->memo_file < 0) return nullptr;
  return memo_slot(t);
}

MemoFile* table_memo_file_or_open(int16_t t) {
  if (MemoFile* f = table_memo_file(t)) return f;
  if (!open_table_entry(t) || blob_file_open(t, table_is_enciphered(t) == 1) != 0) return nullptr;
  return table_memo_file(t);
}

// A replaced record's values leave the .MB; the record itself stays as it
// is (it may be the block's own bytes), so the references are cleared in a copy.
void free_replaced_memo_values(int16_t t, const uint8_t* record) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || !record) return;
  size_t length = 0;
  for (const FieldDescriptor& f : e->fields) length = std::max<size_t>(length, size_t(f.offset) + f.width);
  std::vector<uint8_t> copy(record, record + length);
  (void)blob_free_record_values(t, copy.data());
}

namespace {

// A before-image undone for good: its saved values come back from the .XX
// copy in place of the record's; a value it did not save is the one the
// record holds now, whose reference it takes (its own may name space that
// a later save freed and a restore has since moved).
int undo_swap_record(int16_t t, uint8_t* record, uint8_t* current) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  for (int i = 0; i < static_cast<int>(e->fields.size()); ++i) {
    const uint8_t* ref = blob_field_ref(t, static_cast<const uint8_t*>(record), i);
    if (!ref || ref[7] == kBlobTempSavedMark) continue;
    const FieldDescriptor& d = e->fields[static_cast<size_t>(i)];
    std::memcpy(record + d.offset, current + d.offset, d.width);
  }
  return blob_temp_swap_record(t, record, current).ok() ? 0 : -1;
}

}  // namespace

void table_memo_install_hooks() {
  ts().hooks.memo_open = memo_hook_open;
  ts().hooks.memo_close = memo_hook_close;
  ts().keyed_add.free_memo_values = free_replaced_memo_values;
  UndoHooks& undo = storage_state().undo.hooks;
  undo.blob_free_record_values = [](int16_t t, const uint8_t* record) {
    free_replaced_memo_values(t, record);
    return 0;
  };
  undo.blob_restore_record = [](int16_t t, uint8_t* record) { return blob_temp_restore_record(t, record).ok() ? 0 : -1; };
  undo.blob_swap_record = undo_swap_record;
}

}  // namespace storage
