// storage/table_check.cpp: walks a table's data block chain and its primary
// index tree and checks that they agree with each other and the headers.
// Block layout: storage/data_block.cpp; entry layout: storage/primary_index.cpp.
#include "storage/table_check.h"

#include <cstring>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record_internal.h"
#include "storage/storage_state.h"

namespace storage {
namespace {

// Verifies an open table by two walks that must agree. The first follows the data block links and
// notes the blocks and records met; the second descends the primary index from its root,
// collecting the blocks of each level, and compares its leaves and counts with the first. One Walk
// carries the geometry, the collected blocks and the report through both, so the chain has to be
// walked before the index. The first fault ends the check. A table without a primary index skips
// the second walk, and the secondary indexes come last.
struct Walk {
  int16_t t = -1, ix = -1;
  Geom data, index;
  int k = 0;
  std::vector<std::vector<uint16_t>> level_blocks;  // per level, the blocks in key order
  std::vector<uint8_t> index_seen;  // per .PX block: 1 once the walk met it
  TableCheckReport* out = nullptr;
};

// Decides the fault threshold for key comparisons: where duplicates are allowed only a greater key
// before a smaller one is a fault, elsewhere an equal one is too.
bool duplicates_allowed(const OpenTableEntry& e) {
  const uint8_t type = e.header[kHdrFileType];
  return type == static_cast<uint8_t>(TableFileType::SecondarySingle) ||
         type == static_cast<uint8_t>(TableFileType::SecondarySingleMaintained) ||
         type == static_cast<uint8_t>(TableFileType::SecondaryComposite) ||
         type == static_cast<uint8_t>(TableFileType::SecondaryCompositeMaintained);
}

// Block 0 is passed for most faults that concern a total or a header rather than one block.
platform::Status bad(Walk& w, const char* what, uint16_t block) {
  w.out->detail = std::string(what) + " at block " + std::to_string(block);
  return platform::fail(platform::Code::Corrupt, what);
}

// An index entry is k key bytes, a child block number as a stored short, then the record count as
// two stored shorts, low half first. After the key, 80 07 80 05 80 00 means child 7 with 5
// records.
uint16_t child_of(const uint8_t* e, int k) { return static_cast<uint16_t>(((e[k] ^ 0x80) << 8) | e[k + 1]); }
uint32_t count_of(const uint8_t* e, int k) {
  uint32_t lo = static_cast<uint32_t>(((e[k + 2] ^ 0x80) << 8) | e[k + 3]);
  uint32_t hi = static_cast<uint32_t>(((e[k + 4] ^ 0x80) << 8) | e[k + 5]);
  return (hi << 16) | lo;
}

platform::Status check_chain(Walk& w) {
  OpenTableEntry* d = open_table_entry(w.t);
  const uint8_t* h = d->header.data();
  uint16_t in_file = hdr_u16(h, kHdrBlocksInFile);
  uint16_t prev = 0;
  std::vector<uint8_t> last_record;
  bool keyed = d->primary_index >= 0;
  // Entries of an index on an unkeyed table may share a key.
  const int order_fault = duplicates_allowed(*d) ? 1 : 0;
  std::vector<uint16_t> chain;
  for (uint16_t b = hdr_u16(h, kHdrFirstBlock); b != 0;) {
    // Each pass adds one block, so the header's block count bounds the walk even when the links
    // never reach 0.
    if (chain.size() > in_file) return bad(w, "block chain loops", b);
    BlockRef ref;
    uint8_t* p = record_block(w.t, b, &ref);
    if (!p) return bad(w, "chain block unreadable", b);
    // prev starts at 0, so the first block must have no predecessor.
    if (blk_u16(p, kBlockPrev) != prev) return bad(w, "previous link wrong", b);
    int n = blk_count(p, w.data.size);
    // An empty block passes only as the sole block of a table whose header counts no records.
    if (n == 0 && (hdr_u32(h, kHdrRecords) != 0 || hdr_u16(h, kHdrFirstBlock) != b || blk_u16(p, kBlockNext) != 0))
      return bad(w, "empty block in a chain", b);
    for (int i = 0; i < n; ++i) {
      const uint8_t* r = blk_entry(p, i, w.data.size);
      if (keyed && !last_record.empty() && px_compare_keys(w.t, last_record.data(), r, 0) >= order_fault)
        return bad(w, "keys out of order", b);
      // Copied because this block's reference ends with the pass, while its last key is still to
      // be compared with the next block's first.
      last_record.assign(r, r + w.data.size);
    }
    w.out->records += static_cast<uint32_t>(n);
    chain.push_back(b);
    prev = b;
    b = blk_u16(p, kBlockNext);
  }
  w.out->data_blocks = static_cast<uint32_t>(chain.size());
  // With no blocks at all prev is still 0, and the header must then name 0 as its last block.
  if (prev != hdr_u16(h, kHdrLastBlock)) return bad(w, "last block wrong", prev);
  if (w.out->records != hdr_u32(h, kHdrRecords)) return bad(w, "record count wrong", 0);
  if (chain.size() != hdr_u16(h, kHdrBlocksUsed)) return bad(w, "blocks in use wrong", 0);
  w.level_blocks.assign(1, chain);
  return {};
}

// The records under an index entry's child, checked against the entry.
platform::Status check_node(Walk& w, int level, uint16_t block, uint32_t* records, std::vector<uint8_t>* first_key) {
  if (static_cast<size_t>(level) >= w.level_blocks.size()) w.level_blocks.resize(static_cast<size_t>(level) + 1);
  // Children are visited from left to right, so each level's list comes out in key order.
  w.level_blocks[static_cast<size_t>(level)].push_back(block);
  if (level == 0) {
    BlockRef ref;
    uint8_t* p = record_block(w.t, block, &ref);
    if (!p) return bad(w, "data block unreadable", block);
    *records = static_cast<uint32_t>(blk_count(p, w.data.size));
    if (*records == 0) return bad(w, "index names an empty data block", block);
    // A record begins with its key, so the first k bytes of the block are what the parent's entry
    // must hold.
    first_key->assign(p + kBlockHeadSize, p + kBlockHeadSize + w.k);
    return {};
  }
  // A block named twice would also make the walk grow without bound.
  if (block >= w.index_seen.size() || w.index_seen[block]) return bad(w, "index block named twice or outside", block);
  w.index_seen[block] = 1;
  BlockRef ref;
  uint8_t* p = record_block(w.ix, block, &ref);
  if (!p) return bad(w, "index block unreadable", block);
  // The recursion below loads further blocks while these entries are still being read, so they are
  // taken from a copy.
  std::vector<uint8_t> copy(p, p + w.index.bytes);
  int n = blk_count(copy.data(), w.index.size);
  if (n == 0) return bad(w, "empty index block", block);
  // Entries of all index levels are added up: a root of 2 entries over blocks of 30 and 20 gives
  // 52, which the index header's record count must equal.
  w.out->entries += static_cast<uint32_t>(n);
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = blk_entry(copy.data(), i, w.index.size);
    if (i > 0 && px_compare_keys(w.t, blk_entry(copy.data(), i - 1, w.index.size), e, 0) >=
                     (duplicates_allowed(*open_table_entry(w.t)) ? 1 : 0))
      return bad(w, "index keys out of order", block);
    uint32_t under = 0;
    std::vector<uint8_t> key;
    if (platform::Status s = check_node(w, level - 1, child_of(e, w.k), &under, &key); !s.ok()) return s;
    if (under != count_of(e, w.k)) return bad(w, "entry count wrong", block);
    if (std::memcmp(key.data(), e, static_cast<size_t>(w.k)) != 0) return bad(w, "entry key is not its child's first", block);
    // Passed upward, so that the parent can compare its own entry with the lowest key of this
    // subtree.
    if (i == 0) *first_key = key;
    sum += under;
  }
  *records = sum;
  return {};
}

platform::Status check_level_links(Walk& w, int level) {
  const std::vector<uint16_t>& v = w.level_blocks[static_cast<size_t>(level)];
  for (size_t i = 0; i < v.size(); ++i) {
    BlockRef ref;
    uint8_t* p = record_block(w.ix, v[i], &ref);
    if (!p) return bad(w, "index block unreadable", v[i]);
    // For the level list 4, 9, 7, block 9 must link back to 4 and on to 7; the outer ends must
    // hold 0.
    if (blk_u16(p, kBlockPrev) != (i ? v[i - 1] : 0) || blk_u16(p, kBlockNext) != (i + 1 < v.size() ? v[i + 1] : 0))
      return bad(w, "index level chain wrong", v[i]);
  }
  return {};
}

platform::Status check_index(Walk& w) {
  OpenTableEntry* x = open_table_entry(w.ix);
  const uint8_t* h = x->header.data();
  int levels = h[kHdrLevels];
  w.out->levels = levels;
  if (levels == 0) {
    if (hdr_u32(h, kHdrRecords) != 0 || w.out->records != 0) return bad(w, "empty index over records", 0);
    return {};
  }
  // The level count is a raw header byte and sets the depth of the recursion, so it is bounded
  // before the descent.
  if (levels >= kIndexPathLevels) return bad(w, "index too deep", 0);
  // The chain is set aside because check_node fills level 0 again, this time with the data blocks
  // the index names.
  std::vector<uint16_t> chain = w.level_blocks[0];
  w.level_blocks.assign(1, {});
  w.index_seen.assign(static_cast<size_t>(hdr_u16(h, kHdrBlocksInFile)) + 1, 0);
  uint32_t under = 0;
  std::vector<uint8_t> key;
  if (platform::Status s = check_node(w, levels, hdr_u16(h, kHdrRootBlock), &under, &key); !s.ok()) return s;
  if (under != w.out->records) return bad(w, "index counts do not sum to the records", 0);
  // Comparing the whole lists also finds a data block that the index leaves out, names twice or
  // names in another order.
  if (w.level_blocks[0] != chain) return bad(w, "index leaves differ from the block chain", 0);
  if (w.out->entries != hdr_u32(h, kHdrRecords)) return bad(w, "index entry count wrong", 0);
  for (int l = 1; l <= levels; ++l)
    if (platform::Status s = check_level_links(w, l); !s.ok()) return s;
  return {};
}

}  // namespace

// A null report is allowed; a local one then takes the counts that the checks themselves rely on.
// After a fault the report keeps what was counted up to there.
platform::Status table_check(int16_t t, TableCheckReport* report) {
  TableCheckReport local;
  Walk w;
  w.out = report ? report : &local;
  *w.out = {};
  OpenTableEntry* d = open_table_entry(t);
  if (!d) return platform::fail(platform::Code::Invalid, "table not open");
  w.t = t;
  w.ix = d->primary_index;
  w.data = geom_of(*d);
  if (platform::Status s = check_chain(w); !s.ok()) return s;
  if (w.ix >= 0) {
    OpenTableEntry* x = open_table_entry(w.ix);
    if (!x) return platform::fail(platform::Code::Invalid, "index not open");
    w.index = geom_of(*x);
    // The 6 bytes after the key are the child number and the record count.
    w.k = w.index.size - 6;
    if (w.k != px_key_bytes(t)) return bad(w, "index entry size does not fit the key", 0);
    if (platform::Status s = check_index(w); !s.ok()) return s;
  }
  return table_check_secondary_indexes(t, w.out);
}

}  // namespace storage
