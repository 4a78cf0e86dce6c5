// storage/memo_fields.cpp: memo and BLOB fields of records: their .MB values
// released, copied between tables and duplicated. Field layout:
// storage/memo_fields.h; the reference: storage/memo_file_layout.cpp.
#include "storage/memo_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/blob_temp.h"
#include "storage/storage_state.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

// Reads, frees and copies the values of memo and BLOB fields, which lie in a record as leading
// bytes followed by a reference. A value no longer than the leading part is held in the record
// itself; a longer one is in the table's .MB file, and the record keeps its first bytes and the
// reference to the rest. field_value makes that distinction for the other functions, and put_field
// writes both parts back together. Failures leave their number in the storage state's
// last_internal_error, either set here or carried up from the memo file.
Status field_fail(int number, Code c, const char* what, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
  storage_state().last_internal_error = number;
  return platform::fail(c, what, file, line);
}

// Carries a memo-layer failure's number up to the engine's record.
Status memo_failed(const MemoFile* f, Status s) {
  // A number of 0 means the memo layer recorded none, so the engine's last number is left as it
  // was.
  if (f && f->internal_error != 0) storage_state().last_internal_error = f->internal_error;
  return s;
}

const FieldDescriptor* memo_field(int16_t t, int field) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || field < 0 || static_cast<size_t>(field) >= e->fields.size()) return nullptr;
  const FieldDescriptor& d = e->fields[static_cast<size_t>(field)];
  const bool memo = d.type == static_cast<uint8_t>(FieldTypeCode::Memo) ||
                    d.type == static_cast<uint8_t>(FieldTypeCode::Blob);
  // Requiring a width above the reference size keeps inline_length at 1 or more; otherwise its
  // unsigned subtraction could wrap.
  return memo && d.width > kBlobRefBytes ? &d : nullptr;
}

uint32_t inline_length(const FieldDescriptor& d) { return d.width - kBlobRefBytes; }

bool saved_in_temp(const BlobRef& r) { return (r.length >> 24) == kBlobTempSavedMark; }

// Where a field's value lives, checked against the field's width.
struct FieldValue {
  BlobRef ref;
  uint32_t inline_bytes = 0;   // w - 10
  bool in_memo_file = false;   // the whole value is in the .MB
};

Status field_value(const FieldDescriptor& d, const uint8_t* record, FieldValue* out) {
  out->inline_bytes = inline_length(d);
  blob_ref_decode(record + d.offset + out->inline_bytes, &out->ref);
  // With width 30 the inline part is 20 bytes: length 15 is inline, length 500 with a block is in
  // the .MB, and length 500 with block 0 fails with 981.
  out->in_memo_file = blob_ref_block(out->ref) != 0 && out->ref.length > out->inline_bytes;
  if (!out->in_memo_file && out->ref.length > out->inline_bytes)
    return field_fail(981, Code::Corrupt, "memo reference claims more bytes than the record holds");
  return {};
}

// The number is the caller's, so the same missing memo file is reported differently by each
// operation. s is written only when the result is null.
MemoFile* memo_file_of(int16_t t, int number, Status* s) {
  MemoFile* f = table_memo_file_or_open(t);
  if (!f) *s = field_fail(number, Code::Invalid, "table has no memo file open");
  return f;
}

// The leading part and reference of a field, from `lead` (NUL padded).
void put_field(const FieldDescriptor& d, uint8_t* record, const uint8_t* lead, uint32_t n, const BlobRef& ref) {
  uint8_t* p = record + d.offset;
  const uint32_t w = inline_length(d);
  // The field is cleared before lead is copied, so lead must not point into the field being
  // written. The clearing also removes the tail of a longer old value.
  std::memset(p, 0, w);
  if (n > 0) std::memcpy(p, lead, std::min(n, w));
  blob_ref_encode(ref, p + w);
}

}  // namespace

// The result points into the caller's record, so writing through the non-const form changes the
// record itself. It is null when the field is not a memo field of an open table.
const uint8_t* blob_field_ref(int16_t t, const uint8_t* record, int field) {
  const FieldDescriptor* d = memo_field(t, field);
  return d ? record + d->offset + inline_length(*d) : nullptr;
}

uint8_t* blob_field_ref(int16_t t, uint8_t* record, int field) {
  return const_cast<uint8_t*>(blob_field_ref(t, static_cast<const uint8_t*>(record), field));
}

uint32_t blob_field_length(int16_t t, const uint8_t* record, int field) {
  const FieldDescriptor* d = memo_field(t, field);
  FieldValue v;
  // A result of 0 does not mean an empty field: an inline value, a reference saved to temp, a
  // corrupt reference and a field of another type give 0 too.
  if (!d || !field_value(*d, record, &v).ok() || !v.in_memo_file || saved_in_temp(v.ref)) return 0;
  return v.ref.length;
}

Status blob_field_position(int16_t t, const uint8_t* record, int field, uint32_t* pos) {
  // Passing this check also proves that the field is a memo field, so blob_field_ref below cannot
  // return null.
  if (blob_field_length(t, record, field) == 0)
    return field_fail(974, Code::Invalid, "memo field holds no value in the memo file");
  Status s;
  MemoFile* f = memo_file_of(t, 974, &s);
  if (!f) return s;
  BlobRef r;
  blob_ref_decode(blob_field_ref(t, record, field), &r);
  if (Status st = memo_data_position(f, r, pos); !st.ok()) return memo_failed(f, st);
  return {};
}

Status blob_free_value(int16_t t, uint8_t* ref) {
  BlobRef r;
  blob_ref_decode(ref, &r);
  // A saved reference's space went back to the file when it was saved.
  if (blob_ref_block(r) == 0 || saved_in_temp(r)) return {};
  Status s;
  MemoFile* f = memo_file_of(t, 7127, &s);
  if (!f) return s;
  if (Status st = memo_free(f, &r); !st.ok()) return memo_failed(f, st);
  // Clearing the reference keeps a second call from freeing the same space again. Only the
  // reference is cleared; the leading bytes stay in the record.
  std::memset(ref, 0, kBlobRefBytes);
  return {};
}

// Stops at the first failure, when the fields before it are already freed and their references
// zeroed. Inline values are left alone, as they own no space in the .MB.
Status blob_free_record_values(int16_t t, uint8_t* record) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return field_fail(5249, Code::Invalid, "table is not open");
  for (int i = 0; i < static_cast<int>(e->fields.size()); ++i)
    if (blob_field_length(t, record, i) != 0)
      if (Status s = blob_free_value(t, blob_field_ref(t, record, i)); !s.ok()) return s;
  return {};
}

Status blob_write_value(int16_t source_table, const BlobRef& ref, int16_t target_table, BlobRef* out) {
  Status s;
  MemoFile* from = memo_file_of(source_table, 10010, &s);
  if (!from) return s;
  MemoFile* to = memo_file_of(target_table, 106, &s);
  if (!to) return s;
  // The failure may come from either file; the target's number is taken when it has one, else the
  // source's.
  if (Status st = memo_copy_value(from, ref, to, out); !st.ok()) return memo_failed(to->internal_error ? to : from, st);
  return {};
}

// Copies between tables whose fields may differ in width, so a value can move from inline to the
// .MB or back. The target's old value is freed on the way, and a failure after that does not bring
// it back.
Status blob_copy_field(const uint8_t* source_record, uint8_t* target_record, int16_t source_table,
                       int16_t target_table, int source_field, int target_field) {
  if (source_table == target_table) return field_fail(7090, Code::Invalid, "field copy within one table");
  const FieldDescriptor* sd = memo_field(source_table, source_field);
  const FieldDescriptor* td = memo_field(target_table, target_field);
  if (!sd || !td) return field_fail(7090, Code::Invalid, "field copy between fields that are not memo fields");
  FieldValue src, old;
  if (Status s = field_value(*sd, source_record, &src); !s.ok()) return s;
  if (Status s = field_value(*td, target_record, &old); !s.ok()) return s;
  const uint32_t m = src.ref.length;
  const uint32_t wt = inline_length(*td);
  Status s;
  MemoFile* from = src.in_memo_file ? memo_file_of(source_table, 7092, &s) : nullptr;
  if (src.in_memo_file && !from) return s;
  // The leading bytes of the value, as many as the target's record holds.
  std::vector<uint8_t> lead;
  // The leading bytes are read before anything in the target changes, so a source that cannot be
  // read leaves the target's old value in place.
  if (src.in_memo_file) {
    if (Status st = memo_read_prefix(from, src.ref, std::min(m, wt), &lead); !st.ok()) return memo_failed(from, st);
  } else {
    const uint8_t* p = source_record + sd->offset;
    lead.assign(p, p + std::min(m, wt));
  }
  if (old.in_memo_file)
    if (Status st = blob_free_value(target_table, target_record + td->offset + wt); !st.ok()) return st;
  // With 20 inline bytes in the source and 40 in the target, a 30-byte value leaves the .MB: lead
  // holds all 30 bytes and the reference becomes block 0, length 30.
  if (m <= wt) {
    // Inline in the target: only the length stays in its reference.
    BlobRef kept = src.in_memo_file ? BlobRef{0, m, 0} : src.ref;
    put_field(*td, target_record, lead.data(), static_cast<uint32_t>(lead.size()), kept);
    return {};
  }
  // Blank until the value is whole, so a failure leaves no reference behind.
  put_field(*td, target_record, nullptr, 0, BlobRef{});
  MemoFile* to = memo_file_of(target_table, 7096, &s);
  if (!to) return s;
  BlobRef fresh;
  // An inline source can still be too long for the target: 30 bytes from a 40-byte inline part do
  // not fit 20, so they are stored from the record as a new .MB value.
  Status st = src.in_memo_file ? memo_copy_value(from, src.ref, to, &fresh)
                               : memo_store(to, source_record + sd->offset, m, &fresh);
  // from is null here when the source value was inline; memo_failed accepts that and keeps the
  // number already recorded.
  if (!st.ok()) return memo_failed(to->internal_error ? to : from, st);
  put_field(*td, target_record, lead.data(), static_cast<uint32_t>(lead.size()), fresh);
  return {};
}

// Unlike blob_copy_field, this accepts one table as both source and target, needs equal widths,
// and overwrites the target's reference without freeing what it named. A caller that still owns an
// old value there must free it first.
Status copy_blob_field_value(int16_t target_table, uint8_t* target_record, int target_field, int16_t source_table,
                             const uint8_t* source_record, int source_field) {
  const FieldDescriptor* sd = memo_field(source_table, source_field);
  const FieldDescriptor* td = memo_field(target_table, target_field);
  if (!sd || !td || sd->width != td->width)
    return field_fail(1045, Code::Invalid, "memo field copy between fields of different widths");
  FieldValue src;
  if (Status s = field_value(*sd, source_record, &src); !s.ok()) return s;
  const uint8_t* lead = source_record + sd->offset;
  // Equal widths let the inline part and its reference go over unchanged, with no memo file
  // opened.
  if (!src.in_memo_file) {
    put_field(*td, target_record, lead, src.inline_bytes, src.ref);
    return {};
  }
  BlobRef fresh;
  // The target record is written only after the new value is stored, so a failure leaves it as it
  // was.
  if (Status s = blob_write_value(source_table, src.ref, target_table, &fresh); !s.ok()) return s;
  put_field(*td, target_record, lead, src.inline_bytes, fresh);
  return {};
}

// If copy began as a byte copy of record, both name the same .MB value until this gives copy its
// own; freeing through copy before then would release the original's value. The two must be
// separate buffers, since put_field clears the target first.
Status blob_duplicate_field(const uint8_t* record, uint8_t* copy, int16_t t, int field) {
  return copy_blob_field_value(t, copy, field, t, record, field);
}

}  // namespace storage
