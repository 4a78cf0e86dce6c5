// storage/secondary_index_stamps.cpp: index stamps; the header bytes are
// listed in storage/table_header.h.
#include "storage/secondary_index_stamps.h"

#include "storage/collation.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage {
namespace {

// Computes the stamps that tie an index's two files to their table, writes them after a build and
// compares them later. finish_index_stamps and index_stamp_state depend on the same two relations,
// so a change to one must be matched in the other. Both work on the headers held in the open-table
// entries.
bool headers_ready(std::initializer_list<const OpenTableEntry*> es) {
  for (const OpenTableEntry* e : es)
    if (e == nullptr || e->header.size() <= static_cast<size_t>(kHdrXCounter)) return false;
  return true;
}

// Flags the header only when the byte really differs, so repeating the same stamps causes no
// write.
void put_byte(OpenTableEntry* e, int offset, int value) {
  const uint8_t v = static_cast<uint8_t>(value);
  if (e->header[offset] == v) return;
  e->header[offset] = v;
  e->header_changed = 1;
}

}  // namespace

int table_index_stamp(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!headers_ready({e})) return -1;
  // A keyed table's stamp is kept in its .PX as of the last synchronisation.
  if (e->primary_index >= 0) {
    const OpenTableEntry* px = open_table_entry(e->primary_index);
    if (headers_ready({px})) return px->header[kHdrIndexStamp];
  }
  return sort_order_stamp_in_force(e->header[kHdrChangeCounter]);
}

int finish_index_stamps(int16_t t, int16_t x, int16_t y) {
  OpenTableEntry* xe = open_table_entry(x);
  OpenTableEntry* ye = open_table_entry(y);
  const int stamp = table_index_stamp(t);
  if (stamp < 0 || !headers_ready({xe, ye})) return -1;
  put_byte(xe, kHdrXCounter, stamp);
  // Must precede the .Y stamp, which is derived from the reduced value: a counter of 255 becomes
  // 0, lower ones stay.
  put_byte(xe, kHdrChangeCounter, xe->header[kHdrChangeCounter] % 255);
  put_byte(ye, kHdrIndexStamp, sort_order_stamp_in_force(xe->header[kHdrChangeCounter]));
  return 0;
}

int index_stamp_state(int16_t t, int16_t x, int16_t y) {
  const OpenTableEntry* xe = open_table_entry(x);
  const OpenTableEntry* ye = open_table_entry(y);
  const int stamp = table_index_stamp(t);
  if (stamp < 0 || !headers_ready({xe, ye})) return kIndexForeign;
  // The pair is judged before the table, so a mismatched pair is foreign even when the table stamp
  // agrees.
  const bool pair_ok = sort_order_stamp_in_force(xe->header[kHdrChangeCounter]) == ye->header[kHdrIndexStamp];
  const bool table_ok = stamp == xe->header[kHdrXCounter];
  if (!pair_ok) return kIndexForeign;
  return table_ok ? kIndexCurrent : kIndexStale;
}

}  // namespace storage
