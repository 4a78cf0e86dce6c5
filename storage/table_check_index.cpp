// storage/table_check_index.cpp: the part of the table check that holds a
// table's secondary indexes against its records: each index whose stamps
// call it current must have a sound tree and exactly one entry per record,
// the entry built from that record. Entry layout:
// storage/secondary_index_entry.cpp.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/secondary_index_stamps.h"
#include "storage/table_check.h"

namespace storage {
namespace {

using Entry = std::vector<uint8_t>;

platform::Status index_fault(TableCheckReport* out, const IndexDescriptor& d, const char* what,
                             const std::string& more = {}) {
  out->detail = std::string("index ") + d.label + ": " + what + more;
  return platform::fail(platform::Code::Corrupt, what);
}

// Calls visit(record, number, block, offset) along the block chain.
template <class Visit>
bool walk_records(int16_t t, Visit visit) {
  const OpenTableEntry* e = open_table_entry(t);
  const Geom g = geom_of(*e);
  int32_t number = 0;
  size_t hops = 0;
  for (uint16_t b = hdr_u16(e->header.data(), kHdrFirstBlock); b != 0; ++hops) {
    if (hops > hdr_u16(e->header.data(), kHdrBlocksInFile)) return false;
    BlockRef ref;
    uint8_t* p = record_block(t, b, &ref);
    if (!p) return false;
    std::vector<uint8_t> copy(p, p + g.bytes);  // visiting may load other blocks
    const int n = blk_count(copy.data(), g.size);
    for (int i = 0; i < n; ++i) visit(blk_entry(copy.data(), i, g.size), ++number, b, static_cast<int16_t>(i * g.size));
    b = blk_u16(copy.data(), kBlockNext);
  }
  return true;
}

platform::Status check_one(int16_t t, const IndexDescriptor& d, TableCheckReport* out) {
  TableCheckReport tree;
  if (platform::Status s = table_check(d.x_table, &tree); !s.ok()) return index_fault(out, d, s.what, " " + tree.detail);
  std::vector<Entry> want, have;
  bool built = true;
  const bool walked = walk_records(t, [&](const uint8_t* rec, int32_t number, uint16_t block, int16_t offset) {
    Entry e;
    built = built && secondary_index_entry(t, d.x_table, d, rec, number, block, offset, &e);
    want.push_back(std::move(e));
  });
  if (!walked || !built) return index_fault(out, d, "entries cannot be built from the records");
  const uint16_t size = table_record_size(d.x_table);
  if (!walk_records(d.x_table, [&](const uint8_t* rec, int32_t, uint16_t, int16_t) { have.emplace_back(rec, rec + size); }))
    return index_fault(out, d, "index blocks unreadable");
  if (want.size() != have.size())
    return index_fault(out, d, "entry count differs from the records",
                       " (" + std::to_string(have.size()) + " entries, " + std::to_string(want.size()) + " records)");
  // The tree check has the entries in key order; equal keys (an index on an
  // unkeyed table) may come in any order, so both lists are sorted alike.
  const int16_t x = d.x_table;
  auto before = [x](const Entry& a, const Entry& b) {
    int c = px_compare_keys(x, a.data(), b.data(), 0);
    return c != 0 ? c < 0 : std::memcmp(a.data(), b.data(), a.size()) < 0;
  };
  std::sort(want.begin(), want.end(), before);
  std::sort(have.begin(), have.end(), before);
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != have[i]) return index_fault(out, d, "entry does not match its record", " (entry " + std::to_string(i + 1) + ")");
  return {};
}

}  // namespace

platform::Status table_check_secondary_indexes(int16_t t, TableCheckReport* report) {
  TableCheckReport local;
  TableCheckReport* out = report ? report : &local;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (index_stamp_state(t, d->x_table, d->y_table) != kIndexCurrent) {
      ++out->stale;  // not trusted by any reader, so not held to the records
      continue;
    }
    if (platform::Status s = check_one(t, *d, out); !s.ok()) return s;
    ++out->indexes;
  }
  return {};
}

}  // namespace storage
