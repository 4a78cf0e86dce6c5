// views/field_editor_memo.cpp: memo field values for the field editor: the
// text of a memo field read from its record part and the .MB file, and a
// new text stored. The record part (width - 10 leading bytes, NUL padded,
// then the 10-byte reference) is described in storage/memo_fields.h; the
// reference in storage/memo_file.h.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/record.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "ui/ui_services.h"
#include "views/field_editor.h"

namespace views {

namespace {

using storage::BlobRef;
using storage::kBlobRefBytes;

const storage::FieldDescriptor* memo_field(int16_t t, int field) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || field < 0 || size_t(field) >= e->fields.size()) return nullptr;
  const storage::FieldDescriptor& d = e->fields[size_t(field)];
  const bool memo = d.type == uint8_t(storage::FieldTypeCode::Memo) || d.type == uint8_t(storage::FieldTypeCode::Blob);
  return memo && d.width > kBlobRefBytes ? &d : nullptr;
}

bool lock_failure(const platform::Status& s) {
  return s.code == platform::Code::Locked || s.code == platform::Code::Busy;
}

// The record under table t's cursor after moving to record n, or null.
uint8_t* record_at(int16_t t, int32_t n) {
  if (n < 1 || uint32_t(n) > storage::table_record_count(t)) return nullptr;
  if (storage::goto_record_number(t, n) != storage::kMoveDone) return nullptr;
  return storage::refresh_record_pointer(t);
}

}  // namespace

int memo_value_text(int16_t table, const uint8_t* part, int width, char* buffer, size_t length, bool skip_first) {
  if (!part || width <= int(kBlobRefBytes) || !buffer || length == 0) return -1;
  const uint32_t lead = uint32_t(width) - kBlobRefBytes;
  BlobRef ref;
  storage::blob_ref_decode(part + lead, &ref);
  std::string value;
  if (storage::blob_ref_block(ref) != 0 && ref.length > lead) {
    storage::MemoFile* f = storage::table_memo_file_or_open(table);
    if (!f) return -1;
    std::vector<uint8_t> bytes;
    const platform::Status s = storage::memo_read(f, ref, &bytes);
    if (!s.ok()) {
      if (lock_failure(s)) (void)ui::ui_internal_error(kInternalMemoLock);
      return -1;
    }
    value.assign(bytes.begin(), bytes.end());
  } else {
    const char* p = reinterpret_cast<const char*>(part);
    value.assign(p, strnlen(p, lead));
  }
  if (skip_first && !value.empty()) value.erase(0, 1);
  const size_t n = std::min(value.size(), length - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n < value.size() ? 2 : 0;
}

int memo_field_text(int16_t table, int32_t record, int field, char* buffer, size_t length, bool skip_first) {
  const storage::FieldDescriptor* d = memo_field(table, field);
  const uint8_t* r = d ? record_at(table, record) : nullptr;
  if (!r) return -1;
  return memo_value_text(table, r + d->offset, d->width, buffer, length, skip_first);
}

// The new value's block is written before the record names it, and freed
// again when the record cannot take the new reference; the old value's space
// is released only once the record no longer names it. So a failure on the
// way leaves the record and the .MB file as they were, with no block that
// nothing names.
int store_memo_field_text(int16_t table, int32_t record, int field, std::string_view text) {
  const storage::FieldDescriptor* d = memo_field(table, field);
  if (!d || text.size() > storage::kMemoMaxLength || !record_at(table, record)) return -1;
  const uint32_t lead = uint32_t(d->width) - kBlobRefBytes;
  std::vector<uint8_t> part(d->width, 0);
  std::memcpy(part.data(), text.data(), std::min<size_t>(text.size(), lead));
  BlobRef fresh{0, uint32_t(text.size()), 0};
  storage::MemoFile* f = nullptr;
  if (text.size() > lead) {
    f = storage::table_memo_file_or_open(table);
    if (!f) return -1;
    const platform::Status s =
        storage::memo_store(f, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &fresh);
    if (!s.ok()) {
      if (lock_failure(s)) (void)ui::ui_internal_error(kInternalMemoLock);
      return -1;
    }
  }
  storage::blob_ref_encode(fresh, part.data() + lead);
  uint8_t* r = record_at(table, record);
  if (!r) {
    if (f) (void)storage::memo_free(f, &fresh);
    return -1;
  }
  std::vector<uint8_t> old(r + d->offset, r + d->offset + d->width);
  std::memcpy(r + d->offset, part.data(), part.size());
  if (storage::note_record_update(table) != 0) {
    std::memcpy(r + d->offset, old.data(), old.size());
    if (f) (void)storage::memo_free(f, &fresh);
    return -1;
  }
  // The old value's space goes back once nothing names it; a failure there
  // costs space, never the value just stored.
  (void)storage::blob_free_value(table, old.data() + lead);
  return int(text.size());
}

}  // namespace views
