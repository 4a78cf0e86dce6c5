// storage/secondary_index_entry.cpp: the entries of a secondary index, their
// insertion into and deletion from the index's tree, and positioning the
// base table from an entry. The .Y file is the tree over the .X file exactly
// as the .PX is over the .DB (storage/primary_index.cpp), so the .X table's
// primary-index word names its .Y while the index is open.
//
// .X entry (entry size = the .X record size; all values in stored form):
//   offset        size   meaning
//   0             w1..wn the indexed fields in index order (alphanumeric values
//                        of a case-insensitive index upper-cased up to their NUL)
//   maintained:
//   sum(w)        k      the record's primary key (its first k bytes; none unkeyed)
//   sum(w) + k    2      Hint, written 0
//   not maintained:
//   sum(w)        4      Tup No: the record's number (stored long)
//   sum(w) + 4    2      Blk Num: the data block holding it (stored short)
//   sum(w) + 6    2      Tup Offset: its offset in the block's record area
// The tree's key is every field but the last, so a plain index orders equal
// values by record number.
#include "storage/secondary_index.h"

#include <cstring>

#include "storage/block_cache.h"
#include "storage/index_key.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index_internal.h"
#include "storage/secondary_index_registry.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"

namespace storage {
namespace {

constexpr int kPlainTail = 8;  // Tup No, Blk Num, Tup Offset
constexpr int kHintBytes = 2;

int16_t get_short(const uint8_t* p) { return stored_short_value(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

}  // namespace

KeyTable key_table_of(const OpenTableEntry& e) {
  KeyTable kt;
  kt.fields = e.fields.data();
  kt.field_count = static_cast<int>(e.fields.size());
  kt.key_fields = e.primary_index >= 0 ? hdr_u16(e.header.data(), kHdrKeyFields) : 0;
  return kt;
}

bool index_type_maintained(uint8_t type) {
  return type == static_cast<uint8_t>(TableFileType::SecondarySingleMaintained) ||
         type == static_cast<uint8_t>(TableFileType::SecondaryCompositeMaintained);
}

const uint8_t* entry_primary_key(int16_t t, int16_t x, const uint8_t* entry) {
  const OpenTableEntry* e = open_table_entry(t);
  const int at = table_record_size(x) - px_key_bytes(t) - (e->header[kHdrVersion] == 9 ? kHintBytes : 0);
  return at >= 0 ? entry + at : nullptr;
}

bool secondary_index_entry(int16_t t, int16_t x, const IndexDescriptor& d, const uint8_t* record, int32_t number,
                           uint16_t block, int16_t offset, std::vector<uint8_t>* out) {
  const OpenTableEntry* e = open_table_entry(t);
  const OpenTableEntry* xe = open_table_entry(x);
  if (!e || !xe) return false;
  const size_t size = hdr_u16(xe->header.data(), kHdrRecordSize);
  out->assign(size, 0);
  KeyIndex ki;
  ki.numbers = d.fields;
  ki.count = d.field_count;
  ki.case_sensitive = d.case_sensitive != 0;
  ki.maintained = d.maintained != 0;
  KeyOut ko;
  ko.bytes = out->data();
  ko.capacity = size;
  if (!index_key_from_record(record, key_table_of(*e), ki, &ko).ok()) return false;
  if (d.maintained) return ko.length + kHintBytes == size;
  if (ko.length + kPlainTail != size) return false;
  uint8_t* tail = out->data() + ko.length;
  store_long(number, tail);
  store_short(static_cast<int16_t>(block), tail + 4);
  store_short(offset, tail + 6);
  return true;
}

int secondary_index_insert_key(int16_t x, int16_t y, const uint8_t* entry) {
  OpenTableEntry* xe = open_table_entry(x);
  if (!xe || !open_table_entry(y)) return -1;
  xe->primary_index = y;
  open_table_entry(y)->header_changed = 1;
  return px_insert_entry(y, x, entry, true) == 0 ? 0 : -1;
}

int index_delete_key(int16_t x, int16_t y, const uint8_t* entry) {
  OpenTableEntry* xe = open_table_entry(x);
  if (!xe || !open_table_entry(y)) return -1;
  xe->primary_index = y;
  const uint16_t size = table_record_size(x);
  int r = px_descend_to_key(y, x, entry, 0);
  // Entries of an index on an unkeyed table may share a key: take the one
  // with the same bytes.
  while (r == kPxFound) {
    const uint8_t* p = refresh_record_pointer(x);
    if (p && std::memcmp(p, entry, size) == 0) break;
    if (!p || next_record(x) != 0 || px_compare_keys(x, refresh_record_pointer(x), entry, 0) != 0) r = kPxNotFound;
  }
  if (r != kPxFound) {
    storage_internal_error(411);
    return -1;
  }
  // A zoom that last matched the entry about to go must not come back to
  // whatever entry takes its number.
  const OpenTableEntry* base = open_table_entry(owner_table(x));
  if (base && base->zoom_position == x && xe->zoom_position == xe->record_number) xe->zoom_position = -2;
  return px_delete_key(y, x) == 0 ? 0 : -1;
}

int goto_record_from_index_entry(int16_t x, int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  OpenTableEntry* xe = open_table_entry(x);
  const uint8_t* p = refresh_record_pointer(x);
  if (!e || !xe || !p) return 1;
  const int size = hdr_u16(xe->header.data(), kHdrRecordSize);
  if (index_type_maintained(xe->header[kHdrFileType])) {
    const int k = px_key_bytes(t);
    const uint8_t* pk = entry_primary_key(t, x, p);
    if (e->primary_index < 0 || k <= 0 || k > static_cast<int>(kBlockSlotBytes) || !pk) return 1;
    uint8_t key[kBlockSlotBytes];  // the descent may load blocks over the entry
    std::memcpy(key, pk, static_cast<size_t>(k));
    if (px_descend_to_key(e->primary_index, t, key, 0) != kPxFound) return 1;
    sync_index_position(t, x);
    return 0;
  }
  if (size < kPlainTail) return 1;
  const uint8_t* tail = p + size - kPlainTail;
  const int32_t number = stored_long_value(tail);
  const uint16_t block = static_cast<uint16_t>(get_short(tail + 4));
  const int16_t offset = get_short(tail + 6);
  const Geom g = geom_of(*e);
  BlockRef ref;
  // A plain index is trusted only while its stamps are current, yet a damaged
  // file must not put the cursor outside a block.
  uint8_t* b = record_block(t, block, &ref);
  if (!b || offset < 0 || offset % g.size != 0 || offset > blk_last(b) || number < 1 ||
      static_cast<uint32_t>(number) > table_record_count(t))
    return 1;
  cursor_set(*e, block, offset, number);
  if (e->active_index > 0) e->record_number = xe->position;
  return 0;
}

void sync_index_position(int16_t t, int16_t x) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->active_index < 0) return;
  if (x == e->active_index) {
    if (const OpenTableEntry* xe = open_table_entry(x)) e->record_number = xe->position;
    return;
  }
  const int16_t active = e->active_index;
  const IndexDescriptor* d = index_descriptor_for_table(t, active);
  const uint8_t* rec = refresh_record_pointer(t);
  if (!d) {
    storage_internal_error(302);
    return;
  }
  std::vector<uint8_t> entry;
  if (!rec || !secondary_index_entry(t, active, *d, rec, e->position, e->block, e->offset, &entry)) return;
  if (px_descend_to_key(d->y_table, active, entry.data(), 0) == kPxFound)
    e->record_number = open_table_entry(active)->position;
}

}  // namespace storage
