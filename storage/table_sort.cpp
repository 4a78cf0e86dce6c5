// storage/table_sort.cpp: the sort request, the order of records, duplicate
// detection, the sort memory and the writer that appends to the target;
// the in-place replacement. Interface: storage/table_sort.h. The in-memory
// sorts are storage/table_sort_memory.cpp, the work files
// storage/table_sort_external.cpp.
#include "storage/table_sort.h"

#include <algorithm>
#include <cstring>

#include "storage/key_compare.h"
#include "storage/memo_file.h"
#include "storage/password_rights.h"
#include "storage/record.h"
#include "storage/storage_internal.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "storage/table_sort_internal.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

bool is_memo_type(uint8_t type) {
  return type == static_cast<uint8_t>(FieldTypeCode::Memo) || type == static_cast<uint8_t>(FieldTypeCode::Blob);
}

// The place sits right behind the record, where sort_read_slot put it. memcpy is needed because
// record_size can be any number, so those 4 bytes need not be aligned.
uint32_t place_of(const SortContext& c, const uint8_t* slot) {
  uint32_t v;
  std::memcpy(&v, slot + c.record_size, 4);
  return v;
}

// A memo value reaching past the record's inline part: its reference.
bool memo_ref_of(const FieldDescriptor& f, const uint8_t* record, BlobRef* ref) {
  // The reference takes the last 10 bytes of the field: at width 30 the inline part is bytes 0 to
  // 19 and the reference starts at byte 20. Length 0 means the inline part holds the whole value.
  blob_ref_decode(record + f.offset + f.width - 10, ref);
  return blob_ref_length(*ref) > 0;
}

// 1 when the two memo fields hold the same value, read whole from the source's .MB.
int memo_values_equal(int16_t source, const FieldDescriptor& f, const uint8_t* a, const uint8_t* b) {
  BlobRef ra, rb;
  const bool oa = memo_ref_of(f, a, &ra), ob = memo_ref_of(f, b, &rb);
  // Both values are inline, so the 10 reference bytes are left out of the comparison.
  if (!oa && !ob) return compare_field_by_type(a + f.offset, b + f.offset, f.type, f.width - 10u) == 0;
  if (oa != ob || ra.length != rb.length) return 0;
  MemoFile* mf = table_memo_file(source);
  std::vector<uint8_t> va, vb;
  // A value that cannot be read counts as different, so the record is kept rather than dropped as
  // a duplicate.
  if (!mf || !memo_read(mf, ra, &va).ok() || !memo_read(mf, rb, &vb).ok()) return 0;
  return va == vb ? 1 : 0;
}

// Gives each memo value of the copy its own place in the target's .MB.
platform::Status copy_memo_values(SortWriter& w) {
  const OpenTableEntry* src = open_table_entry(w.c->source);
  MemoFile* from = table_memo_file(w.c->source);
  MemoFile* to = table_memo_file(w.target);
  for (const FieldDescriptor& f : src->fields) {
    if (!is_memo_type(f.type)) continue;
    BlobRef ref;
    if (!memo_ref_of(f, w.copy.data(), &ref)) continue;
    // Tested only once a value needs copying: a source whose memo values are all inline sorts into
    // a target without a memo file.
    if (!to) {
      storage_internal_error(1095);
      return fail(Code::Invalid, "memo values to copy but the target has no memo file");
    }
    std::vector<uint8_t> value;
    if (!from) return fail(Code::Corrupt, "memo value without a memo file");
    if (platform::Status s = memo_read(from, ref, &value); !s.ok()) return s;
    BlobRef copied;
    if (platform::Status s = memo_store(to, value.data(), static_cast<uint32_t>(value.size()), &copied); !s.ok())
      return s;
    // The source's modification replaces whatever memo_store set in the new reference.
    copied.modification = ref.modification;
    blob_ref_encode(copied, w.copy.data() + f.offset + f.width - 10);
  }
  return {};
}

}  // namespace

// Keys are tried in request order and the first difference decides. The place is not looked at, so
// 0 marks a group of equal keys for sort_writer_put.
int sort_compare(const SortRequest& rq, const uint8_t* a, const uint8_t* b) {
  for (const SortKey& k : rq.keys) {
    if (!k.active) continue;
    int r = rq.report_compare ? rq.report_compare(k.comparator, a + k.offset, b + k.offset, k)
                              : compare_field_by_type(a + k.offset, b + k.offset, k.type, k.width);
    // Only the sign of r counts. With r = -5 an ascending key gives true != false, so -1; a
    // descending one gives true != true, so 1.
    if (r != 0) return (r < 0) != (k.descending != 0) ? -1 : 1;
  }
  return 0;
}

int sort_slot_compare(const SortContext& c, const uint8_t* a, const uint8_t* b) {
  for (const SortKey* k : c.keys) {
    int r = c.rq->report_compare ? c.rq->report_compare(k->comparator, a + k->offset, b + k->offset, *k)
                                 : compare_field_by_type(a + k->offset, b + k->offset, k->type, k->width);
    if (r != 0) return (r < 0) != (k->descending != 0) ? -1 : 1;
  }
  // Equal keys fall back to the place in the source, lower first even under descending keys. This
  // keeps the source order whatever algorithm calls it, and 0 comes back only for equal places.
  const uint32_t pa = place_of(c, a), pb = place_of(c, b);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

int records_equal_for_sort(const SortRequest& rq, const uint8_t* a, const uint8_t* b) {
  const OpenTableEntry* src = open_table_entry(rq.source);
  if (!src) return 0;
  const bool target_memo = !rq.in_place && table_memo_file(rq.target) != nullptr;
  for (const FieldDescriptor& f : src->fields) {
    if (is_memo_type(f.type) && rq.compare_memo_values) {
      if (!memo_values_equal(rq.source, f, a, b)) return 0;
      continue;
    }
    if (f.rights == kFieldNone) continue;
    size_t width = f.width;
    if (is_memo_type(f.type) && target_memo) {
      // The references will differ in the target: only the inline part can match.
      BlobRef ra, rb;
      if (memo_ref_of(f, a, &ra) || memo_ref_of(f, b, &rb)) return 0;
      width -= 10;
    }
    const bool differ = rq.compare_bytes ? std::memcmp(a + f.offset, b + f.offset, width) != 0
                                         : compare_field_by_type(a + f.offset, b + f.offset, f.type, width) != 0;
    if (differ) return 0;
  }
  return 1;
}

// Reads the source's current record, so the caller must position the table first. Hidden fields
// are masked here, before any comparison or write sees the slot.
bool sort_read_slot(SortContext& c, uint32_t place, uint8_t* slot) {
  const uint8_t* p = refresh_record_pointer(c.source);
  if (!p) return false;
  std::memcpy(slot, p, c.record_size);
  if (c.hidden) and_with_mask_buffer(c.mask, slot);
  std::memcpy(slot + c.record_size, &place, 4);
  return true;
}

bool sort_chunks_allocate(const SortContext& c, uint32_t records, SortChunks* out) {
  out->slot = c.slot;
  out->first.clear();
  out->count.clear();
  uint64_t budget = c.rq->memory_bytes;
  uint32_t remaining = records, total = 0;
  while (remaining > 0 && out->first.size() < static_cast<size_t>(kSortMaxChunks)) {
    // With 104-byte slots a full request is 60000 / 104 = 576 slots, 59904 bytes. If the budget is
    // 20000, it halves to 29952, then 14976, which gives 144 slots.
    uint64_t request = std::min<uint64_t>(std::min(remaining, kSortChunkRecords), kSortChunkBytes / c.slot) * c.slot;
    while (request >= c.slot && request > budget) request /= 2;  // the allocation fails: ask for half
    const uint32_t n = static_cast<uint32_t>(request / c.slot);
    // Less than one slot is left in the budget, or a single slot is larger than a chunk may be.
    if (n == 0) break;
    out->first.push_back(total);
    out->count.push_back(n);
    total += n;
    remaining -= std::min(remaining, n);
    budget -= static_cast<uint64_t>(n) * c.slot;
  }
  if (out->first.empty()) {
    storage_message(3);
    return false;
  }
  // The capacity may be below the number of records asked for; sort_records_into then takes the
  // external way.
  out->capacity = total;
  out->arena.assign(static_cast<size_t>(total) * c.slot, 0);
  return true;
}

// Slots must arrive in key order, since the group holds only records with the current keys. True
// also answers a dropped duplicate, which is not counted in written; on false the reason is in
// w.status.
bool sort_writer_put(SortWriter& w, const uint8_t* slot) {
  SortContext& c = *w.c;
  if (c.rq->drop_duplicates) {
    // Every record with the same keys is compared, not only the last one
    // written: duplicates may lie apart within a run of equal keys.
    if (!w.group.empty() && sort_compare(*c.rq, w.group.back().data(), slot) != 0) w.group.clear();
    for (const std::vector<uint8_t>& g : w.group)
      if (records_equal_for_sort(*c.rq, g.data(), slot)) return true;
    // Kept as read from the source, before memo values are copied: later comparisons look its
    // references up in the source's memo file.
    w.group.emplace_back(slot, slot + c.record_size);
  }
  const uint8_t* rec = slot;
  // The references are rewritten in w.copy, so the caller's slot stays unchanged.
  if (c.rq->copy_memo_values && !c.rq->in_place) {
    w.copy.assign(slot, slot + c.record_size);
    if (platform::Status s = copy_memo_values(w); !s.ok()) {
      w.status = s;
      return false;
    }
    rec = w.copy.data();
  }
  if (append_record(w.target, rec) != 0) {
    w.status = fail(Code::IoError, "could not append a sorted record");
    return false;
  }
  ++w.written;
  return true;
}

platform::Status sort_table(const SortRequest& rq, SortResult* out) {
  *out = SortResult{};
  const OpenTableEntry* src = open_table_entry(rq.source);
  if (!src) return fail(Code::Invalid, "sort source is not open");
  SortContext c;
  c.rq = &rq;
  c.source = rq.source;
  c.record_size = table_record_size(rq.source);
  c.slot = c.record_size + 4;
  for (const SortKey& k : rq.keys) {
    if (!k.active) continue;
    // In a 100-byte record, a key at offset 98 with width 4 would end at 102 and is refused.
    if (static_cast<uint32_t>(k.offset) + k.width > c.record_size) return fail(Code::Invalid, "sort key past the record");
    // The context points into the request's keys, so the request must stay unchanged until the
    // sort ends.
    c.keys.push_back(&k);
  }
  c.hidden = build_field_rights_mask(rq.source, &c.mask);
  // Branches off before the target checks, because an in-place sort ignores the target.
  if (rq.in_place) return sort_in_place(c, out);
  if (!open_table_entry(rq.target)) return fail(Code::Invalid, "sort target is not open");
  if (rq.target == rq.source) return fail(Code::Invalid, "sort target is the source: sort in place instead");
  SortWriter w;
  w.c = &c;
  w.target = rq.target;
  platform::Status s = sort_records_into(c, w, out);
  // Set after a failure too: it then counts the records already appended, which are not removed
  // here.
  out->written = w.written;
  out->table = rq.target;
  return s;
}

platform::Status sort_records_into(SortContext& c, SortWriter& w, SortResult* out) {
  const uint32_t n = table_record_count(c.source);
  if (n == 0) return {};
  SortChunks m;
  if (n == 1) {
    // One record needs no memory plan: it is copied as it is.
    std::vector<uint8_t> slot(c.slot);
    // first_record makes the record current, as sort_read_slot needs.
    if (first_record(c.source) != 0 || !sort_read_slot(c, 0, slot.data()))
      return fail(Code::Corrupt, "the source's record cannot be read");
    // The result can be ignored because a failed put leaves its status in the writer.
    sort_writer_put(w, slot.data());
    return w.status;
  }
  if (!sort_chunks_allocate(c, n, &m)) {
    c.failure_message = 3;
    return fail(Code::NoSpace, "no memory for the sort");
  }
  // With the default memory and 104-byte slots, 256 chunks of 576 hold 147456 records; one more
  // record sends the sort through work files.
  if (m.capacity >= n) return sort_in_memory(c, m, n, w);
  out->external = true;
  return sort_external(c, m, n, w, &out->work_files);
}

}  // namespace storage
