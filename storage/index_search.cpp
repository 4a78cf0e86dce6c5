// storage/index_search.cpp: searches and locates through secondary indexes.
// The .Y is descended like a primary index over its .X
// (storage/primary_index.cpp); entries are laid out as written atop
// storage/secondary_index_entry.cpp. Among entries of equal values a
// maintained index orders by primary key and a plain one by record number,
// and both are the table's own order, so "next in table order" is one more
// descent with the current record as the lower bound, never a rescan of
// every equal entry.
#include "storage/index_search.h"

#include <cstring>
#include <vector>

#include "storage/index_key.h"
#include "storage/locate_index.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_internal.h"
#include "storage/secondary_index_registry.h"
#include "storage/secondary_index_stamps.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/value_match_record.h"

namespace storage {
namespace {

constexpr int kTupNoBytes = 4;

IndexSearch& last_search() { return storage_state().indexes.search; }

bool maintained_x(int16_t x) { return index_type_maintained(open_table_entry(x)->header[kHdrFileType]); }

struct Cursor {
  uint16_t block;
  int16_t offset;
  int32_t position, number;
};
Cursor cursor_of(const OpenTableEntry& e) { return {e.block, e.offset, e.position, e.record_number}; }
void cursor_back(int16_t t, const Cursor& c) {
  OpenTableEntry* e = open_table_entry(t);
  if (c.block) cursor_set(*e, c.block, c.offset, c.position); else cursor_clear(*e);
  e->record_number = c.number;
}

int32_t entry_record_number(int16_t x, const uint8_t* entry) {
  return stored_long_value(entry + table_record_size(x) - 8);
}

// An index that can position its table: up to date, and able to name a
// record (a maintained index of an unkeyed table holds neither a key nor a
// position).
bool index_usable(int16_t t, const IndexDescriptor& d) {
  const OpenTableEntry* e = open_table_entry(t);
  return index_stamp_state(t, d.x_table, d.y_table) == kIndexCurrent && (!d.maintained || e->primary_index >= 0);
}

int values_width(int16_t t, const IndexDescriptor& d) {
  const OpenTableEntry* e = open_table_entry(t);
  int w = 0;
  for (int i = 0; i < d.field_count; ++i) w += e->fields[d.fields[i] - 1u].width;
  return w;
}

// Modes 1 and 2 when the key covers every indexed field: one descent with
// the lower bound appended, then the entry found must still carry the key.
int scan_bounded(int16_t y, int16_t x, const uint8_t* key, int length, int16_t t, int mode) {
  const OpenTableEntry* e = open_table_entry(t);
  const bool maintained = maintained_x(x);
  std::vector<uint8_t> probe(key, key + length);
  if (maintained && mode == kScanNext) {
    const uint8_t* rec = refresh_record_pointer(t);
    if (!rec) return 1;
    probe.insert(probe.end(), rec, rec + px_key_bytes(t));
  } else if (!maintained) {
    uint8_t bound[kTupNoBytes];
    store_long(mode == kScanNext ? e->position + 1 : 1, bound);
    probe.insert(probe.end(), bound, bound + kTupNoBytes);
  }
  const int r = index_btree_search(y, x, probe.data(), static_cast<int>(probe.size()));
  if (maintained && mode == kScanNext && r == kSearchExact && next_record(x) != 0) return 1;
  const uint8_t* p = refresh_record_pointer(x);
  if (!p || px_compare_keys(x, p, key, length) != 0) return 1;
  // Past the last entry the search leaves the cursor on it: it must lie
  // above the bound too.
  if (!maintained && entry_record_number(x, p) < (mode == kScanNext ? e->position + 1 : 1)) return 1;
  if (maintained && mode == kScanNext && px_compare_keys(t, entry_primary_key(t, x, p), probe.data() + length, 0) <= 0)
    return 1;
  if (maintained) {
    std::vector<uint8_t> pk(entry_primary_key(t, x, p), entry_primary_key(t, x, p) + px_key_bytes(t));
    return px_descend_to_key(e->primary_index, t, pk.data(), 0) == kPxFound ? 0 : 1;
  }
  return goto_record_unindexed(t, entry_record_number(x, p)) == 0 ? 0 : 1;
}

// Modes 1 and 2 for a key of leading fields only: the equal entries are
// walked and the first record in table order after the bound is kept.
int scan_walk(int16_t y, int16_t x, const uint8_t* key, int length, int16_t t, int mode) {
  const OpenTableEntry* e = open_table_entry(t);
  const bool maintained = maintained_x(x);
  const int k = px_key_bytes(t);
  std::vector<uint8_t> lower, best;
  if (maintained && mode == kScanNext) {
    const uint8_t* rec = refresh_record_pointer(t);
    if (!rec) return 1;
    lower.assign(rec, rec + k);
  }
  const int32_t current = mode == kScanNext ? e->position : 0;
  int32_t best_number = static_cast<int32_t>(table_record_count(t)) + 1;
  if (index_btree_search(y, x, key, length) != kSearchExact) return 1;
  for (int r = 0; r == 0; r = index_step_next_same(x, key, length)) {
    const uint8_t* p = refresh_record_pointer(x);
    if (!p) return 1;
    if (!maintained) {
      const int32_t n = entry_record_number(x, p);
      if (n > current && n < best_number) best_number = n;
      continue;
    }
    const uint8_t* pk = entry_primary_key(t, x, p);
    if ((lower.empty() || px_compare_keys(t, pk, lower.data(), 0) > 0) &&
        (best.empty() || px_compare_keys(t, pk, best.data(), 0) < 0))
      best.assign(pk, pk + k);
  }
  if (maintained) return !best.empty() && px_descend_to_key(e->primary_index, t, best.data(), 0) == kPxFound ? 0 : 1;
  if (best_number > static_cast<int32_t>(table_record_count(t))) return 1;
  return goto_record_unindexed(t, best_number) == 0 ? 0 : 1;
}

// The locates' fall-back: the table walked in its own order.
int scan_table(int16_t t, const uint8_t* numbers, int count, const uint8_t* values, bool first) {
  for (int r = first ? first_record(t) : next_record(t); r == 0; r = next_record(t))
    if (record_matches_fields(t, values, numbers, count)) return 0;
  return 1;
}

// The search key for an index from values given for some fields; false when
// the index's first field is not among them.
bool search_key(int16_t t, const IndexDescriptor& d, const uint8_t* numbers, int count, const uint8_t* values,
                std::vector<uint8_t>* key) {
  const OpenTableEntry* e = open_table_entry(t);
  key->assign(static_cast<size_t>(values_width(t, d)), 0);
  KeyIndex ki;
  ki.numbers = d.fields;
  ki.count = d.field_count;
  ki.case_sensitive = d.case_sensitive != 0;
  KeyOut ko;
  ko.bytes = key->data();
  ko.capacity = key->size();
  uint8_t used[kKeyFieldsMax];
  int used_count = 0;
  if (!index_search_key(values, numbers, count, key_table_of(*e), ki, &ko, used, &used_count).ok() || used_count == 0)
    return false;
  key->resize(ko.length);
  return true;
}

// The index whose first field is `field`: the active one when it is, else
// the first usable one in chain order.
const IndexDescriptor* field_index(int16_t t, uint8_t field) {
  const OpenTableEntry* e = open_table_entry(t);
  const IndexDescriptor* first = nullptr;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (!d->current || d->fields[0] != field || !index_usable(t, *d)) continue;
    if (d->x_table == e->active_index) return d;
    if (!first) first = d;
  }
  return first;
}

int locate_through(int16_t t, const IndexDescriptor* d, const uint8_t* numbers, int count, const uint8_t* values,
                   bool first) {
  std::vector<uint8_t> key;
  if (!d || !index_usable(t, *d) || !search_key(t, *d, numbers, count, values, &key))
    return scan_table(t, numbers, count, values, first);
  const bool by_index = open_table_entry(t)->active_index >= 0;
  int mode = first ? (by_index ? kScanIndexFirst : kScanFirst) : (by_index ? kScanIndexNext : kScanNext);
  for (;;) {
    if (index_scan(d->y_table, d->x_table, key.data(), static_cast<int>(key.size()), t, mode) != 0) return 1;
    // One field is what the index found (a case-insensitive index finds any
    // case); several are all tested on the record.
    if (count == 1 || record_matches_fields(t, values, numbers, count)) return 0;
    mode = by_index ? kScanIndexNext : kScanNext;
  }
}

const IndexDescriptor* remembered(int16_t t) {
  const IndexSearch& s = last_search();
  if (s.table != t || s.x < 0) return nullptr;
  const IndexDescriptor* d = index_descriptor_for_table(t, s.x);
  return d && d->y_table == s.y ? d : nullptr;
}

void remember(int16_t t, const IndexDescriptor* d, int position) {
  IndexSearch& s = last_search();
  s.table = t;
  s.x = d ? d->x_table : -1;
  s.y = d ? d->y_table : -1;
  s.position = d ? position : -1;
}

// The .X one entry on when that entry still starts with the key.
int step_same(int16_t x, const uint8_t* key, int length, int (*move)(int16_t)) {
  OpenTableEntry* xe = open_table_entry(x);
  if (!xe || xe->block == 0) return -1;
  const Cursor c = cursor_of(*xe);
  if (move(x) != 0) {
    cursor_back(x, c);
    return -1;
  }
  const uint8_t* p = refresh_record_pointer(x);
  if (p && px_compare_keys(x, p, key, length) == 0) return 0;
  cursor_back(x, c);
  return 1;
}

}  // namespace

int index_btree_search(int16_t y, int16_t x, const uint8_t* key, int length) {
  OpenTableEntry* xe = open_table_entry(x);
  if (!xe || !open_table_entry(y)) return kSearchNotExact;
  xe->primary_index = y;
  const int r = px_descend_to_key(y, x, key, length);
  if (r == kPxEmpty) cursor_clear(*xe);
  if (r != kPxNotFound) return r == kPxFound ? kSearchExact : kSearchNotExact;
  // The descent stops in the block whose first key is not above the key;
  // when every entry of it is below, the first entry not below starts the
  // next block (or there is none: past the end).
  const uint8_t* p = refresh_record_pointer(x);
  if (p && px_compare_keys(x, p, key, length) < 0) (void)next_record(x);
  return kSearchNotExact;
}

int index_seek_record(int16_t y, int16_t x, const uint8_t* key, int length, int16_t t) {
  if (index_btree_search(y, x, key, length) != kSearchExact) return 1;
  return goto_record_from_index_entry(x, t) == 0 ? 0 : 1;
}

int index_step_next_same(int16_t x, const uint8_t* key, int length) { return step_same(x, key, length, next_record); }

int index_step_prev_same(int16_t x, const uint8_t* key, int length) { return step_same(x, key, length, prev_record); }

int index_scan(int16_t y, int16_t x, const uint8_t* key, int length, int16_t t, int mode) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || !open_table_entry(x) || !open_table_entry(y)) return 1;
  if (mode == kScanFirst || mode == kScanNext) {
    const IndexDescriptor* d = index_descriptor_for_table(t, x);
    if (mode == kScanNext && e->block == 0) return 1;
    // One bounded descent serves when the entries of one key come in the
    // table's order; a case-insensitive index orders a maintained entry's
    // primary key without regard to case, which the table's order does not.
    if (d && length == values_width(t, *d) && (!maintained_x(x) || (e->primary_index >= 0 && d->case_sensitive)))
      return scan_bounded(y, x, key, length, t, mode);
    return scan_walk(y, x, key, length, t, mode);
  }
  if (mode == kScanIndexFirst) {
    if (index_seek_record(y, x, key, length, t) != 0) return 1;
    sync_index_position(t, x);
    return 0;
  }
  if (mode >= 0) return 1;
  const int r = mode == kScanIndexNext ? index_step_next_same(x, key, length) : index_step_prev_same(x, key, length);
  return r == 0 && goto_record_from_index_entry(x, t) == 0 ? 0 : 1;
}

int index_locate_first(int16_t t, uint8_t field, const uint8_t* value) {
  if (!open_table_entry(t)) return 1;
  (void)update_maintained_indexes(t);
  const IndexDescriptor* d = field_index(t, field);
  remember(t, d, -1);
  return locate_through(t, d, &field, 1, value, true);
}

int index_locate_next(int16_t t, uint8_t field, const uint8_t* value) {
  if (!open_table_entry(t)) return 1;
  (void)update_maintained_indexes(t);
  return locate_through(t, remembered(t), &field, 1, value, false);
}

int index_locate_value(int16_t t, const uint8_t* numbers, int count, const uint8_t* values, int mode) {
  if (!open_table_entry(t) || count <= 0) return 1;
  (void)update_maintained_indexes(t);
  if (mode == kScanFirst) {
    int position = -1;
    int16_t x = -1, y = -1;
    choose_locate_index(t, count, &position, &x, &y);
    remember(t, x >= 0 ? index_descriptor_for_table(t, x) : nullptr, position);
  }
  return locate_through(t, remembered(t), numbers, count, values, mode == kScanFirst);
}

int locate_by_key_prefix(int16_t t, const uint8_t* values, int count) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->primary_index < 0 || count <= 0) return 1;
  const int keys = hdr_u16(e->header.data(), kHdrKeyFields);
  int length = 0;
  for (int i = 0; i < count && i < keys; ++i) length += e->fields[static_cast<size_t>(i)].width;
  if (count >= keys) length = px_key_bytes(t);
  if (px_descend_to_key(e->primary_index, t, values, length) != kPxFound) return 1;
  if (!push_no_refresh()) return 1;
  int result = 1;
  for (;;) {
    const KeyMatch m = key_matches_values(t, values, count);
    if (m.equal) {
      result = 0;
      break;
    }
    if (m.direction != 1 || next_record(t) != 0) break;
  }
  pop_no_refresh();
  if (result == 0) sync_index_position(t, -1);
  return result;
}

int scan_table_for_pattern(int16_t t, const uint8_t* pattern, int mode) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return 1;
  if (mode < 0 || mode > 2) {
    storage_internal_error(401);
    return 1;
  }
  const int32_t count = static_cast<int32_t>(table_record_count(t));
  const int32_t from = mode == 0 ? 1 : mode == 1 ? e->zoom_position + 1 : e->zoom_position - 1;
  if (count == 0 || from < 1 || from > count || !push_no_refresh()) return 1;
  const uint8_t first_field = 1;
  int result = 1;
  for (int r = goto_record_number(t, from); r == 0; r = mode == 2 ? prev_record(t) : next_record(t))
    if (record_matches_pattern(t, pattern, &first_field, 1)) {
      result = 0;
      break;
    }
  pop_no_refresh();
  return result;
}

int index_pattern_locate(int16_t x, const uint8_t* pattern, int16_t t) {
  if (scan_table_for_pattern(x, pattern, 0) != 0) return 1;
  return goto_record_from_index_entry(x, t) == 0 ? 0 : 1;
}

}  // namespace storage
