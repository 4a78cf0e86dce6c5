// storage/primary_index.cpp: the primary index tree of a keyed table: the
// descent, insertion with splits, deletion with merge or borrow, count
// refresh and the descent by counts. The data blocks are level 1 of the
// tree (layout: storage/data_block.cpp); .PX blocks hold the levels above.
//
// .PX entry (entry size = header record size = key bytes + 6):
//   offset    size  meaning
//   0         k     key: the key fields of the first record under the child, stored form
//   k         2     child block: a stored short (big-endian, top bit flipped)
//   k + 2     4     records under the child: two stored shorts, low 16 bits first
// .PX header: u16 at 30 the root block, byte 32 the number of levels (0:
// empty index), record count = the number of entries in the file. The
// header's first and last block words name the root; each level's blocks
// are chained in key order.
#include "storage/primary_index.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "storage/block_cache.h"
#include "storage/collation.h"
#include "storage/key_compare.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"

namespace storage {
namespace {

IndexPath& path() { return storage_state().tables.px_path; }

uint16_t entry_child(const uint8_t* e, int k) { return static_cast<uint16_t>(((e[k] ^ 0x80) << 8) | e[k + 1]); }
inline uint32_t entry_count(const uint8_t* e, int k) {
  // Both stored shorts at once: flip their top bits, then swap the bytes of
  // each half (little-endian load: the low half is the first short).
  static_assert(std::endian::native == std::endian::little, "the count is read as a little-endian word");
  uint32_t w;
  std::memcpy(&w, e + k + 2, 4);
  w ^= 0x00800080u;
  return ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu);
}
// The records under the first n entries of an index block.
uint32_t counts_before(const uint8_t* b, int n, int size, int k) {
  uint32_t sum = 0;
  for (const uint8_t* e = b + kBlockHeadSize; n > 0; --n, e += size) sum += entry_count(e, k);
  return sum;
}
void entry_put(uint8_t* e, int k, const uint8_t* key, uint16_t child, uint32_t count) {
  if (key) std::memmove(e, key, static_cast<size_t>(k));
  store_short(static_cast<int16_t>(child), e + k);
  store_short(static_cast<int16_t>(count & 0xFFFF), e + k + 2);
  store_short(static_cast<int16_t>(count >> 16), e + k + 4);
}

// The tree's two tables and their geometry.
struct Tree {
  int16_t ix = -1, t = -1;
  OpenTableEntry* xe = nullptr;  // the open .PX and data table (the open array never moves)
  OpenTableEntry* de = nullptr;
  Geom data, index;
  int k = 0;  // key bytes
  int16_t table_at(int level) const { return level == 1 ? t : ix; }
  OpenTableEntry& entry_at(int level) const { return level == 1 ? *de : *xe; }
  const Geom& geom_at(int level) const { return level == 1 ? data : index; }
};

bool tree_of(int16_t ix, int16_t t, Tree* out) {
  OpenTableEntry* x = open_table_entry(ix);
  OpenTableEntry* d = open_table_entry(t);
  if (!x || !d) return false;
  out->ix = ix;
  out->t = t;
  out->xe = x;
  out->de = d;
  out->data = geom_of(*d);
  out->index = geom_of(*x);
  out->k = out->index.size - 6;
  return out->k > 0 && out->k <= out->data.size;
}

uint8_t* hdr(int16_t table) { return open_table_entry(table)->header.data(); }
int levels_of(int16_t ix) { return hdr(ix)[kHdrLevels]; }

void bump_stamps(const Tree& tr) {
  table_bump_counter(*tr.de);
  index_follow_table(*tr.de);
}

void index_roots_header(const Tree& tr) {
  uint8_t* h = tr.xe->header.data();
  uint16_t root = h[kHdrLevels] ? hdr_u16(h, kHdrRootBlock) : hdr_u16(h, kHdrFirstBlock);
  hdr_put_u16(h, kHdrFirstBlock, root);
  hdr_put_u16(h, kHdrLastBlock, root);
}

// A new block of the tree at `level`, linked after `after` in its level's
// chain; after = 0 gives a block linked to nothing (a new root).
uint8_t* tree_new_block(const Tree& tr, int level, uint16_t after, BlockRef* ref) {
  int16_t tb = tr.table_at(level);
  if (level == 1) return cache_new_block(tb, after, ref);
  uint16_t first = hdr_u16(hdr(tb), kHdrFirstBlock);
  uint8_t* b = cache_new_block(tb, after, ref);
  if (!b) return nullptr;
  if (after == 0 && first != 0) {
    blk_put_u16(b, kBlockNext, 0);
    BlockRef r2;
    uint8_t* f = cache_get_block(tb, first, &r2);
    if (!f) return nullptr;
    blk_put_u16(f, kBlockPrev, 0);
    cache_mark_dirty(r2);
    b = cache_get_block(tb, ref->block, ref);
  }
  hdr_put_u16(hdr(tb), kHdrFirstBlock, first ? first : ref->block);
  return b;
}

bool tree_free_block(const Tree& tr, int level, uint16_t block) {
  BlockRef ref;
  int16_t tb = tr.table_at(level);
  uint16_t first = hdr_u16(hdr(tb), kHdrFirstBlock);
  if (!cache_free_block(tb, block, &ref)) return false;
  if (level > 1) hdr_put_u16(hdr(tb), kHdrFirstBlock, first);
  return true;
}

// The records under a block of the tree at `level`.
bool records_under(const Tree& tr, int level, uint16_t block, uint32_t* out, uint8_t* first_key) {
  BlockRef ref;
  const Geom& g = tr.geom_at(level);
  uint8_t* b = record_block(tr.table_at(level), block, &ref);
  if (!b) return false;
  int n = blk_count(b, g.size);
  *out = level == 1 ? static_cast<uint32_t>(n) : counts_before(b, n, g.size, tr.k);
  if (first_key && n > 0) std::memcpy(first_key, blk_entry(b, 0, g.size), static_cast<size_t>(tr.k));
  return true;
}

// Sets the entry at (index block, offset) from its child at `level`.
bool set_parent_entry(const Tree& tr, int level, uint16_t child, uint16_t parent, int offset) {
  uint8_t key[kBlockSlotBytes];
  uint32_t count = 0;
  if (!records_under(tr, level, child, &count, key)) return false;
  BlockRef ref;
  uint8_t* pb = record_block(tr.ix, parent, &ref);
  if (!pb || offset < 0 || offset > blk_last(pb)) return false;
  entry_put(pb + kBlockHeadSize + offset, tr.k, key, child, count);
  cache_mark_dirty(ref);
  return true;
}

// Counts and first keys along the path from `level` to the root.
bool refresh_up(const Tree& tr, int level) {
  for (int l = level; l < path().levels; ++l)
    if (!set_parent_entry(tr, l, path().at[l].block, path().at[l + 1].block, path().at[l + 1].offset)) return false;
  return true;
}

// refresh_up after one record went into or out of a data block of a tree
// whose counts held before: the parent's count is the block's, and every
// entry above moves by the same step. That is the sum refresh_up would take
// again at each level, without reading every entry of the path's blocks.
bool refresh_up_by_step(const Tree& tr) {
  IndexPath& p = path();
  int32_t step = 0;
  BlockRef cref, pref;
  uint8_t* cb = record_block_of(*tr.de, tr.t, p.at[1].block, -1, &cref);
  for (int l = 1; l < p.levels; ++l) {
    const Geom& g = tr.geom_at(l);
    if (!cb) return false;
    const int n = blk_count(cb, g.size);
    uint8_t key[kBlockSlotBytes];  // the parent's load may take the child's slot
    if (n > 0) std::memcpy(key, blk_entry(cb, 0, g.size), static_cast<size_t>(tr.k));
    uint8_t* pb = record_block_of(*tr.xe, tr.ix, p.at[l + 1].block, -1, &pref);
    const int off = p.at[l + 1].offset;
    if (!pb || off < 0 || off > blk_last(pb)) return false;
    uint8_t* pe = pb + kBlockHeadSize + off;
    const uint32_t before = entry_count(pe, tr.k);
    const uint32_t now = l == 1 ? static_cast<uint32_t>(n) : before + static_cast<uint32_t>(step);
    step = static_cast<int32_t>(now - before);
    entry_put(pe, tr.k, n > 0 ? key : nullptr, p.at[l].block, now);
    cache_mark_dirty(pref);
    cb = pb;  // the parent is the next level's child, still in its slot
  }
  return true;
}

void add_count(int16_t table, int32_t delta) { table_add_records(*open_table_entry(table), delta); }

int damaged(int internal) {
  storage_internal_error(internal);
  return kPxDamaged;
}

// The path's block at a level, loaded, with its entry count and the index
// of the path's offset.
struct LevelBlock {
  const Geom* g = nullptr;
  int16_t tb = -1;
  IndexPathLevel* at = nullptr;
  BlockRef ref;
  uint8_t* b = nullptr;
  int n = 0, i = 0;
};

bool level_block(const Tree& tr, int level, LevelBlock* out) {
  out->g = &tr.geom_at(level);
  out->tb = tr.table_at(level);
  out->at = &path().at[level];
  out->b = record_block(out->tb, out->at->block, &out->ref);
  if (!out->b) return false;
  out->n = blk_count(out->b, out->g->size);
  out->i = out->at->offset / out->g->size;
  return out->i >= 0;
}

bool insert_at(const Tree& tr, int level, const uint8_t* entry, uint16_t* landed, int* landed_index);

// Puts the entry for the new block `nb` after the path's entry at level + 1,
// or makes a new root over the two blocks.
bool link_new_block(const Tree& tr, int level, uint16_t old_block, uint16_t nb) {
  const Geom& xg = tr.index;
  std::vector<uint8_t> e(static_cast<size_t>(xg.size));
  uint32_t count = 0;
  if (!records_under(tr, level, nb, &count, e.data())) return false;
  entry_put(e.data(), tr.k, nullptr, nb, count);
  if (level + 1 <= path().levels) {
    path().at[level + 1].offset += xg.size;
    uint16_t b;
    int i;
    return insert_at(tr, level + 1, e.data(), &b, &i);
  }
  std::vector<uint8_t> first(static_cast<size_t>(xg.size));
  uint32_t old_count = 0;
  if (!records_under(tr, level, old_block, &old_count, first.data())) return false;
  entry_put(first.data(), tr.k, nullptr, old_block, old_count);
  BlockRef ref;
  uint8_t* root = tree_new_block(tr, level + 1, 0, &ref);
  if (!root) return false;
  std::memcpy(blk_entry(root, 0, xg.size), first.data(), static_cast<size_t>(xg.size));
  std::memcpy(blk_entry(root, 1, xg.size), e.data(), static_cast<size_t>(xg.size));
  blk_set_last(root, xg.size);
  cache_mark_dirty(ref);
  uint8_t* h = hdr(tr.ix);
  hdr_put_u16(h, kHdrRootBlock, ref.block);
  h[kHdrLevels] = static_cast<uint8_t>(h[kHdrLevels] + 1);
  add_count(tr.ix, 2);
  return true;
}

// Inserts the entry at the path's offset of `level` (step 1), splitting a
// full block (step 2): s = n div 2 + 1 entries stay, n div 2 when the new
// entry goes before them; appending along the rightmost path starts the
// new block with the new entry only (the old block's last one too above
// the data level), so ascending inserts leave full blocks.
bool insert_at(const Tree& tr, int level, const uint8_t* entry, uint16_t* landed, int* landed_index) {
  LevelBlock lb;
  if (!level_block(tr, level, &lb) || lb.i > lb.n) return false;
  const Geom& g = *lb.g;
  int16_t tb = lb.tb;
  IndexPathLevel& at = *lb.at;
  BlockRef ref = lb.ref;
  uint8_t* b = lb.b;
  int n = lb.n, i = lb.i;
  if (blk_room(b, g.size, g.bytes)) {
    blk_open_gap(b, i, g.size);
    std::memcpy(blk_entry(b, i, g.size), entry, static_cast<size_t>(g.size));
    cache_mark_dirty(ref);
    table_add_records(tr.entry_at(level), 1);
    *landed = at.block;
    *landed_index = i;
    return level == 1 ? refresh_up_by_step(tr) : refresh_up(tr, level);
  }
  std::vector<uint8_t> merged(static_cast<size_t>((n + 1) * g.size));
  std::memcpy(merged.data(), blk_entry(b, 0, g.size), static_cast<size_t>(i * g.size));
  std::memcpy(merged.data() + i * g.size, entry, static_cast<size_t>(g.size));
  std::memcpy(merged.data() + (i + 1) * g.size, blk_entry(b, i, g.size), static_cast<size_t>((n - i) * g.size));
  int s = n / 2 + 1;
  if (i < s) s = n / 2;
  int keep;
  if (at.rightmost && i == n)
    keep = level == 1 ? n : n - 1;
  else
    keep = i >= s ? s : s + 1;
  uint16_t old_block = at.block;
  BlockRef nref;
  uint8_t* nb = tree_new_block(tr, level, old_block, &nref);
  if (!nb) return false;
  std::memcpy(blk_entry(nb, 0, g.size), merged.data() + keep * g.size, static_cast<size_t>((n + 1 - keep) * g.size));
  blk_set_last(nb, (n - keep) * g.size);
  cache_mark_dirty(nref);
  b = record_block(tb, old_block, &ref);
  if (!b) return false;
  std::memcpy(blk_entry(b, 0, g.size), merged.data(), static_cast<size_t>(keep * g.size));
  blk_set_last(b, (keep - 1) * g.size);
  cache_mark_dirty(ref);
  add_count(tb, 1);
  *landed = i < keep ? old_block : nref.block;
  *landed_index = i < keep ? i : i - keep;
  if (!refresh_up(tr, level)) return false;
  return link_new_block(tr, level, old_block, nref.block);
}

// The reads an insert along the path needs, done before its first write
// with the blocks pinned (storage/block_cache.h): every block of the path;
// for each level that splits (from the data level up while the blocks are
// full) the block after it in its chain, whose back link the new block
// takes; and the free blocks the new blocks come from. False when a read
// fails or the cache could not hold the new blocks beside them: nothing
// has changed then.
bool read_ahead_for_insert(const Tree& tr) {
  const IndexPath& p = path();
  int new_blocks[2] = {0, 0};  // data table, index
  bool splits = true;
  for (int l = 1; l <= p.levels; ++l) {
    BlockRef ref;
    const Geom& g = tr.geom_at(l);
    const uint8_t* b = cache_get_block(tr.table_at(l), p.at[l].block, &ref);
    if (!b) return false;
    splits = splits && !blk_room(b, g.size, g.bytes);
    if (!splits) continue;
    ++new_blocks[l == 1 ? 0 : 1];
    if (l == p.levels) ++new_blocks[1];  // the root splits: a new root over it
    if (uint16_t next = blk_u16(b, kBlockNext); next != 0 && !cache_get_block(tr.table_at(l), next, &ref)) return false;
  }
  const int16_t tables[2] = {tr.t, tr.ix};
  for (int i = 0; i < 2; ++i) {
    int need = new_blocks[i];
    for (uint16_t f = hdr_u16(hdr(tables[i]), kHdrFreeList); f != 0 && need > 0; --need) {
      BlockRef ref;
      const uint8_t* b = cache_get_block(tables[i], f, &ref);
      if (!b) return false;
      f = blk_u16(b, kBlockNext);
    }
  }
  if (cache_pin_room() > new_blocks[0] + new_blocks[1]) return true;
  storage_message(393);
  return false;
}

// Blocks free in the file or still to be appended, up to `need`.
bool blocks_available(int16_t table, int need) {
  const uint8_t* h = hdr(table);
  int room = 0xFFFF - hdr_u16(h, kHdrBlocksInFile);
  for (uint16_t f = hdr_u16(h, kHdrFreeList); f != 0 && room < need; ++room) {
    BlockRef ref;
    uint8_t* b = cache_get_block(table, f, &ref);
    if (!b) return false;
    f = blk_u16(b, kBlockNext);
  }
  return room >= need;
}

// A split needs an entry on each side, and a root split must not take the
// tree past the levels its descent has room for; the path is the insert's.
bool depth_allows_insert(const Tree& tr) {
  if ((tr.data.bytes - kBlockHeadSize) / tr.data.size < 2 || (tr.index.bytes - kBlockHeadSize) / tr.index.size < 2)
    return false;
  const IndexPath& p = path();
  if (p.levels < kIndexPathLevels) return true;  // one more level still fits the path
  for (int l = 1; l <= p.levels; ++l) {
    BlockRef ref;
    const Geom& g = tr.geom_at(l);
    uint8_t* b = record_block(tr.table_at(l), p.at[l].block, &ref);
    if (!b || blk_room(b, g.size, g.bytes)) return b != nullptr;
  }
  return false;  // every block on the way up is full: the root would split
}

bool delete_at(const Tree& tr, int level, bool* in_place);

// Merges this block with its neighbour under the same parent, or moves one
// entry over from the neighbour; the entry at `level` is already removed.
bool rebalance(const Tree& tr, int level, int half) {
  const Geom& g = tr.geom_at(level);
  int16_t tb = tr.table_at(level);
  IndexPathLevel& up = path().at[level + 1];
  BlockRef pref;
  uint8_t* pb = record_block(tr.ix, up.block, &pref);
  if (!pb) return false;
  int pn = blk_count(pb, tr.index.size);
  int pi = up.offset / tr.index.size;
  if (pn < 2) return refresh_up(tr, level);
  int ni = pi > 0 ? pi - 1 : pi + 1;
  uint16_t here = path().at[level].block;
  uint16_t other = entry_child(blk_entry(pb, ni, tr.index.size), tr.k);
  uint16_t left = ni < pi ? other : here, right = ni < pi ? here : other;
  int li = ni < pi ? ni : pi;
  BlockRef lref, rref;
  uint8_t* rb = record_block(tb, right, &rref);
  if (!rb) return false;
  std::vector<uint8_t> rcopy(rb, rb + g.bytes);
  uint8_t* lb = record_block(tb, left, &lref);
  if (!lb) return false;
  int ln = blk_count(lb, g.size), rn = blk_count(rcopy.data(), g.size);
  int other_last = other == left ? blk_last(lb) : blk_last(rcopy.data());
  if (other_last < half) {
    std::memcpy(blk_entry(lb, ln, g.size), blk_entry(rcopy.data(), 0, g.size), static_cast<size_t>(rn * g.size));
    blk_set_last(lb, (ln + rn - 1) * g.size);
    cache_mark_dirty(lref);
    if (!tree_free_block(tr, level, right)) return false;
    if (!set_parent_entry(tr, level, left, up.block, li * tr.index.size)) return false;
    up.offset = (li + 1) * tr.index.size;
    bool in_place = false;
    return delete_at(tr, level + 1, &in_place);
  }
  if (other == left) {  // the left neighbour's last entry becomes this block's first
    std::vector<uint8_t> moved(blk_entry(lb, ln - 1, g.size), blk_entry(lb, ln, g.size));
    blk_set_last(lb, blk_last(lb) - g.size);
    cache_mark_dirty(lref);
    rb = record_block(tb, right, &rref);
    if (!rb) return false;
    blk_open_gap(rb, 0, g.size);
    std::memcpy(blk_entry(rb, 0, g.size), moved.data(), static_cast<size_t>(g.size));
    cache_mark_dirty(rref);
  } else {  // the right neighbour's first entry goes to this block's end
    std::memcpy(blk_entry(lb, ln, g.size), blk_entry(rcopy.data(), 0, g.size), static_cast<size_t>(g.size));
    blk_set_last(lb, blk_last(lb) + g.size);
    cache_mark_dirty(lref);
    rb = record_block(tb, right, &rref);
    if (!rb) return false;
    blk_close_gap(rb, 0, g.size);
    cache_mark_dirty(rref);
  }
  if (!set_parent_entry(tr, level, left, up.block, li * tr.index.size)) return false;
  if (!set_parent_entry(tr, level, right, up.block, (li + 1) * tr.index.size)) return false;
  return refresh_up(tr, level + 1);
}

// Removes the entry at the path's offset of `level`; *in_place tells that
// a data block lost the record and no block was freed or rebalanced.
bool delete_at(const Tree& tr, int level, bool* in_place) {
  LevelBlock lb;
  if (!level_block(tr, level, &lb) || lb.i >= lb.n) return false;
  const Geom& g = *lb.g;
  const int16_t tb = lb.tb, n = static_cast<int16_t>(lb.n), i = static_cast<int16_t>(lb.i);
  uint8_t* b = lb.b;
  BlockRef& ref = lb.ref;
  IndexPathLevel& at = *lb.at;
  int half = ((g.bytes - 6) / g.size) * g.size / 2;
  bool root = level == path().levels;
  // The root is on every rightmost path: it shrinks by the root rules only.
  bool simple = n > 1 && (blk_last(b) >= half || (root && n > 2) || hdr_u16(tr.entry_at(level).header.data(), kHdrBlocksUsed) == 1 ||
                          (at.rightmost && !root) || (root && level == 2));
  if (simple || (root && n == 2 && level > 2)) {
    uint16_t other = root && !simple ? entry_child(blk_entry(b, 1 - i, g.size), tr.k) : 0;
    blk_close_gap(b, i, g.size);
    cache_mark_dirty(ref);
    if (simple) {
      table_add_records(tr.entry_at(level), -1);
      *in_place = level == 1;
      return level == 1 ? refresh_up_by_step(tr) : refresh_up(tr, level);
    }
    uint8_t* h = hdr(tr.ix);  // the root with two entries gives way to its remaining child
    hdr_put_u16(h, kHdrRootBlock, other);
    h[kHdrLevels] = static_cast<uint8_t>(h[kHdrLevels] - 1);
    add_count(tr.ix, -2);
    return tree_free_block(tr, level, at.block);
  }
  if (n == 1) {
    if (root) return damaged(126);
    if (!tree_free_block(tr, level, at.block)) return false;
    add_count(tb, -1);
    return delete_at(tr, level + 1, in_place);
  }
  blk_close_gap(b, i, g.size);
  cache_mark_dirty(ref);
  add_count(tb, -1);
  return rebalance(tr, level, half);
}

// Deleting the table's last record keeps its data block, empty, and leaves
// the index without levels and its root block empty.
int empty_tree(const Tree& tr) {
  uint16_t root = hdr_u16(hdr(tr.ix), kHdrRootBlock);
  BlockRef xref, dref;
  uint8_t* xb = record_block(tr.ix, root, &xref);
  if (!xb || levels_of(tr.ix) != 1 || blk_count(xb, tr.index.size) != 1) return damaged(125);
  blk_set_last(xb, -tr.index.size);
  cache_mark_dirty(xref);
  uint8_t* db = record_block(tr.t, path().at[1].block, &dref);
  if (!db) return kPxDamaged;
  blk_set_last(db, -tr.data.size);
  cache_mark_dirty(dref);
  uint8_t* h = hdr(tr.ix);
  hdr_put_u32(h, kHdrRecords, 0);
  h[kHdrLevels] = 0;
  add_count(tr.t, -1);
  cursor_clear(*open_table_entry(tr.t));
  return 0;
}

// The first insert into an empty index: the record goes to the data
// table's (possibly emptied) block and one entry names that block.
int insert_first(const Tree& tr, const uint8_t* record) {
  if (append_record(tr.t, record) != 0) return kPxDamaged;
  OpenTableEntry* d = open_table_entry(tr.t);
  uint8_t* h = hdr(tr.ix);
  uint16_t first = hdr_u16(h, kHdrFirstBlock);
  BlockRef ref;
  uint8_t* xb = first ? record_block(tr.ix, first, &ref) : tree_new_block(tr, 2, 0, &ref);
  if (!xb) return kPxDamaged;
  entry_put(blk_entry(xb, 0, tr.index.size), tr.k, record, d->block, 1);
  blk_set_last(xb, 0);
  cache_mark_dirty(ref);
  hdr_put_u16(h, kHdrRootBlock, ref.block);
  h[kHdrLevels] = 1;
  hdr_put_u32(h, kHdrRecords, 1);
  return 0;
}

}  // namespace

int px_key_bytes(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return 0;
  int keys = hdr_u16(e->header.data(), kHdrKeyFields);
  int n = 0;
  for (int f = 0; f < keys && f < static_cast<int>(e->fields.size()); ++f) n += e->fields[static_cast<size_t>(f)].width;
  return n;
}

int px_compare_keys(int16_t t, const uint8_t* a, const uint8_t* b, int length) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return 0;
  if (length <= 0) length = px_key_bytes(t);
  return compare_fields(*e, a, b, length);
}

static FieldOrder table_field_order(const OpenTableEntry& e) {
  FieldOrder o = field_order_of(e.fields.data(), e.fields.size());
  const uint8_t type = e.header[kHdrFileType];
  const bool composite = type == static_cast<uint8_t>(TableFileType::SecondaryComposite) ||
                         type == static_cast<uint8_t>(TableFileType::SecondaryCompositeMaintained);
  // A case-insensitive index is ordered by the compare its searches use, on
  // every alphanumeric field of its entries: the key part after the indexed
  // fields (a maintained index's primary key) ignores case as they do.
  if (composite && e.header[kHdrCaseFlag] == 1) o.nocase_fields = e.fields.size();
  return o;
}

int compare_fields(const OpenTableEntry& e, const uint8_t* a, const uint8_t* b, int length) {
  return field_order_compare(table_field_order(e), a, b, length);
}

int px_descend_to_key(int16_t ix, int16_t t, const uint8_t* key, int length) {
  Tree tr;
  if (!tree_of(ix, t, &tr)) return damaged(117);
  if (length == 0) length = tr.k;
  int at = 0;
  OpenTableEntry* d = tr.de;
  for (size_t f = 0; f < d->fields.size() && at < length; ++f) at += d->fields[f].width;
  if (length > tr.k || at != length) return damaged(118);
  const uint8_t* xh = tr.xe->header.data();
  int levels = xh[kHdrLevels];
  if (levels == 0 || hdr_u32(xh, kHdrRecords) == 0) return kPxEmpty;
  if (levels >= kIndexPathLevels) return damaged(997);
  const FieldOrder order = table_field_order(*d);
  const bool prefix = length < tr.k;
  const int xs = tr.index.size, ds = tr.data.size;
  IndexPath& p = path();
  p.levels = levels + 1;
  uint16_t block = hdr_u16(xh, kHdrRootBlock);
  bool rightmost = true;
  int32_t total = 0;
  for (int l = levels + 1; l >= 2; --l) {
    BlockRef ref;
    // The top levels are the same blocks descent after descent: the slot
    // they were in last time saves the cache lookup while it still holds them.
    const int top = levels + 1 - l;
    int16_t* hint = top < static_cast<int>(std::size(tr.xe->descent_slots)) ? &tr.xe->descent_slots[top] : nullptr;
    uint8_t* b = record_block_of(*tr.xe, ix, block, hint ? *hint : -1, &ref);
    if (hint) *hint = ref.slot;
    int n = b ? blk_count(b, xs) : 0;
    if (n == 0) return damaged(997);
    // A whole key takes the last entry not above it. A prefix that many
    // records share takes the last entry below it: the first match lies in
    // that child or starts the next block, and no walk back over the
    // matching blocks is needed.
    const int above = prefix ? 0 : 1;
    int lo = 0, hi = n;  // the first entry above (a prefix: not below) the key
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (field_order_compare(order, blk_entry(b, mid, xs), key, length) < above) lo = mid + 1; else hi = mid;
    }
    int i = lo > 0 ? lo - 1 : 0;
    p.at[l] = {block, i * xs, rightmost};
    total += static_cast<int32_t>(counts_before(b, i, xs, tr.k));
    rightmost = rightmost && i == n - 1;
    block = entry_child(blk_entry(b, i, xs), tr.k);
  }
  BlockRef ref;
  uint8_t* b = record_block_of(*d, t, block, -1, &ref);
  int n = b ? blk_count(b, ds) : 0;
  if (n == 0) return damaged(999);
  // The block before holds no match when the tree's first keys are its
  // children's; stepping back keeps a damaged tree's answer right.
  if (prefix) {
    for (uint16_t prev = blk_u16(b, kBlockPrev); prev != 0;) {
      BlockRef pr;
      uint8_t* pbk = record_block_of(*d, t, prev, -1, &pr);
      if (!pbk) return kPxDamaged;
      int pn = blk_count(pbk, ds);
      if (pn == 0 || field_order_compare(order, blk_entry(pbk, pn - 1, ds), key, length) != 0) break;
      block = prev;
      total -= pn;
      prev = blk_u16(pbk, kBlockPrev);
      rightmost = false;
    }
    b = record_block_of(*d, t, block, -1, &ref);
    if (!b) return kPxDamaged;
    n = blk_count(b, ds);
  }
  int lo = 0, hi = n;  // the first record not below the key
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (field_order_compare(order, blk_entry(b, mid, ds), key, length) < 0) lo = mid + 1; else hi = mid;
  }
  if (prefix && lo == n && blk_u16(b, kBlockNext) != 0) {  // every record here is below: the next block starts the matches
    BlockRef nr;
    uint8_t* nb = record_block_of(*d, t, blk_u16(b, kBlockNext), -1, &nr);
    if (!nb || blk_count(nb, ds) == 0) return kPxDamaged;
    total += n;
    block = blk_u16(b, kBlockNext);
    b = nb;
    ref = nr;
    n = blk_count(b, ds);
    lo = 0;
    rightmost = rightmost && blk_u16(b, kBlockNext) == 0;
  }
  p.at[1] = {block, lo * ds, rightmost};
  bool found = lo < n && field_order_compare(order, blk_entry(b, lo, ds), key, length) == 0;
  int off = lo < n ? lo * ds : blk_last(b);
  cursor_set_in_slot(*d, block, off, total + off / ds + 1, ref.slot);
  return found ? kPxFound : kPxNotFound;
}

int px_insert_record(int16_t ix, int16_t t, const uint8_t* record) { return px_insert_entry(ix, t, record, false); }

int px_insert_entry(int16_t ix, int16_t t, const uint8_t* record, bool allow_equal) {
  Tree tr;
  if (!tree_of(ix, t, &tr)) return damaged(117);
  int r = px_descend_to_key(ix, t, record, 0);
  if (r == kPxFound && !allow_equal) return kPxKeyExists;
  if (r == kPxFound) r = kPxNotFound;  // it goes in before the equal ones
  if (r == kPxEmpty) {
    // An index that says empty over records is damaged: refilling it would
    // lose every record it no longer names.
    if (hdr_u32(tr.de->header.data(), kHdrRecords) != 0) return damaged(126);
    r = insert_first(tr, record);
    if (r == 0) {
      index_roots_header(tr);
      bump_stamps(tr);
    }
    return r;
  }
  if (r != kPxNotFound) return r;
  if (!blocks_available(t, 1) || !blocks_available(ix, levels_of(ix) + 1) || !depth_allows_insert(tr)) {
    storage_state().last_failure = platform::fail(platform::Code::NoSpace, "table is full");
    return kPxTableFull;
  }
  int32_t before = static_cast<int32_t>(open_table_entry(t)->position);
  int i0 = path().at[1].offset / tr.data.size;
  before = before - 1 - (open_table_entry(t)->offset / tr.data.size) + i0;  // records ahead of the insertion point
  uint16_t block;
  int i;
  cache_pin_begin();
  const bool ready = read_ahead_for_insert(tr);
  const bool done = ready && insert_at(tr, 1, record, &block, &i);
  cache_pin_end();
  if (!done) return kPxDamaged;
  cursor_set(*open_table_entry(t), block, i * tr.data.size, before + 1);
  index_roots_header(tr);
  bump_stamps(tr);
  return 0;
}

int px_delete_key(int16_t ix, int16_t t) {
  Tree tr;
  if (!tree_of(ix, t, &tr)) return damaged(119);
  if (tr.xe->header[kHdrLevels] == 0) return 1;
  OpenTableEntry* d = tr.de;
  int32_t pos = d->position;
  const IndexPathLevel gone = path().at[1];
  // The cursor stood on the record the path found.
  const bool on_path = d->block == gone.block && d->offset == gone.offset;
  bool in_place = false;
  int r = 0;
  if (hdr_u32(d->header.data(), kHdrRecords) == 1) {
    r = empty_tree(tr);
  } else if (!delete_at(tr, 1, &in_place)) {
    r = kPxDamaged;
  }
  if (r != 0) return r;
  index_roots_header(tr);
  bump_stamps(tr);
  int32_t count = static_cast<int32_t>(hdr_u32(d->header.data(), kHdrRecords));
  if (count == 0) return 0;
  // The next record moved up into the gap: the descent by counts would come
  // down the same path to it, so the path and cursor stand.
  if (in_place && on_path && pos <= count) {
    BlockRef ref;
    const uint8_t* b = record_block_of(*d, t, gone.block, -1, &ref);
    if (b && gone.offset <= blk_last(b)) {
      cursor_set_in_slot(*d, gone.block, gone.offset, pos, ref.slot);
      return 0;
    }
  }
  (void)px_goto_by_counts(t, pos > count ? count : pos);
  return 0;
}

namespace {

// The descent by counts without reporting: 0, or the internal error it met
// (106 no index, 996 an index without entries, 997 a count or depth that
// does not hold, 999 an offset beyond its block).
int goto_by_counts(int16_t t, int32_t n) {
  OpenTableEntry* d = open_table_entry(t);
  Tree tr;
  if (!d || !tree_of(d->primary_index, t, &tr)) return 106;
  int levels = levels_of(tr.ix);
  if (levels == 0 || hdr_u32(hdr(tr.ix), kHdrRecords) == 0) return 996;
  if (levels >= kIndexPathLevels) return 997;
  uint16_t block = hdr_u16(hdr(tr.ix), kHdrRootBlock);
  uint32_t total = 0;
  IndexPath& p = path();
  p.levels = levels + 1;
  bool rightmost = true;
  for (int l = levels + 1; l >= 2; --l) {
    BlockRef ref;
    uint8_t* b = record_block(tr.ix, block, &ref);
    int count = b ? blk_count(b, tr.index.size) : 0;
    int i = 0;
    while (i < count && total + entry_count(blk_entry(b, i, tr.index.size), tr.k) < static_cast<uint32_t>(n))
      total += entry_count(blk_entry(b, i++, tr.index.size), tr.k);
    if (i == count) return 997;
    p.at[l] = {block, i * tr.index.size, rightmost};
    rightmost = rightmost && i == count - 1;
    block = entry_child(blk_entry(b, i, tr.index.size), tr.k);
  }
  BlockRef ref;
  uint8_t* b = record_block(t, block, &ref);
  int off = (n - static_cast<int32_t>(total) - 1) * tr.data.size;
  if (!b || off < 0 || off > blk_last(b)) return 999;
  p.at[1] = {block, off, rightmost};
  cursor_set(*d, block, off, n);
  return 0;
}

}  // namespace

int px_goto_by_counts(int16_t t, int32_t n) {
  int fault = goto_by_counts(t, n);
  return fault == 0 ? 0 : damaged(fault);
}

int px_goto_by_counts_retry(int16_t t, int32_t n) {
  OpenTableEntry* d = open_table_entry(t);
  if (!d) return damaged(904);
  if (d->primary_index < 0 || !open_table_entry(d->primary_index)) return damaged(903);
  int fault = goto_by_counts(t, n);
  if (fault == 0) return 0;
  // Another user may have changed the table since its blocks were read: read
  // them again, once.
  cache_discard_table(d->primary_index);
  cache_discard_table(t);
  fault = goto_by_counts(t, n);
  if (fault == 0) return 0;
  return damaged(fault == 996 ? 900 : fault == 999 ? 902 : 901);
}

int px_goto_by_counts_or_1(int16_t t, int32_t n) {
  int fault = goto_by_counts(t, n);
  if (fault == 996) storage_internal_error(912);
  return fault == 0 ? 0 : 1;
}

int key_range_records(int16_t t, const uint8_t* prefix, int length, int32_t* first, int32_t* last) {
  OpenTableEntry* d = open_table_entry(t);
  if (!d || d->primary_index < 0) return damaged(119);
  int r = px_descend_to_key(d->primary_index, t, prefix, length);
  if (r != kPxFound) return r;
  if (!push_no_refresh()) return kPxDamaged;
  const int32_t at = d->position;
  const uint16_t block = d->block;
  const int16_t offset = d->offset;
  *last = *first = at;
  while (next_record(t) == 0 && px_compare_keys(t, refresh_record_pointer(t), prefix, length) == 0) *last = d->position;
  cursor_set(*d, block, offset, at);
  // The descent stopped on the first record of the prefix: nothing before it matches.
  pop_no_refresh();
  return kPxFound;
}

int px_write_record(int16_t ix, int16_t t, int16_t before_image, int16_t keyviol, const uint8_t* record,
                    std::vector<uint8_t>* replaced) {
  if (replaced) replaced->clear();
  int r = px_insert_record(ix, t, record);
  if (r != kPxKeyExists) return r;
  // The key is taken: the record is diverted, nothing of the table changes.
  if (keyviol >= 0) return append_record(keyviol, record) == 0 ? kPxFound : -1;
  uint8_t* stored = refresh_record_pointer(t);
  if (!stored) return kPxDamaged;
  const uint16_t size = table_record_size(t);
  uint8_t old[kBlockSlotBytes];  // a record fits a block
  std::memcpy(old, stored, size);
  if (before_image >= 0) {
    if (append_record(before_image, old) != 0) return -1;
    stored = refresh_record_pointer(t);  // the append may have taken the block's slot
    if (!stored) return kPxDamaged;
  }
  std::memcpy(stored, record, size);
  (void)note_record_update(t);
  if (replaced) replaced->assign(old, old + size);
  return kPxFound;
}

int keyed_write_record(int16_t t, const uint8_t* record) { return keyed_write_record(t, record, -1, -1); }

int keyed_write_record(int16_t t, const uint8_t* record, int16_t before_image, int16_t keyviol) {
  OpenTableEntry* d = open_table_entry(t);
  if (!d) return damaged(119);
  if (d->primary_index < 0) return append_record(t, record);
  IndexUpdate u;
  secondary_index_prepare(t, &u);
  std::vector<uint8_t> old;
  const uint32_t count = hdr_u32(d->header.data(), kHdrRecords);
  int r = px_write_record(d->primary_index, t, before_image, keyviol, record, &old);
  // A diverted record left the table and its indexes as they were.
  if (r == 0 && !old.empty())
    (void)secondary_index_apply(t, u, old.data(), record);
  else if (r == 0 && hdr_u32(d->header.data(), kHdrRecords) != count)
    (void)secondary_index_apply(t, u, nullptr, record);
  return r;
}

int keyed_insert_record_indexed(int16_t t, const uint8_t* record) {
  OpenTableEntry* d = open_table_entry(t);
  if (!d) return damaged(119);
  if (d->primary_index < 0) return append_record(t, record);
  IndexUpdate u;
  secondary_index_prepare(t, &u);
  int r = px_insert_record(d->primary_index, t, record);
  if (r == 0) (void)secondary_index_apply(t, u, nullptr, record);
  return r;
}

namespace {

// The stored record's memo and BLOB values leave the .MB (the memo layer's
// hook; none filled: the table has no memo layer).
void free_stored_values(int16_t t, const uint8_t* stored) {
  if (auto f = storage_state().tables.keyed_add.free_memo_values) f(t, stored);
}

// Null: the engine runs below any desktop (its own tools and tests); the
// product's wiring fills it, which the wiring test checks.
bool in_edit_mode() {
  auto f = storage_state().tables.hooks.in_edit_mode;
  return f && f();
}

int delete_matching(int16_t t, const uint8_t* record, bool keep_blobs) {
  OpenTableEntry* d = open_table_entry(t);
  if (!d) return damaged(122);
  if (d->primary_index >= 0) {
    int r = px_descend_to_key(d->primary_index, t, record, 0);
    if (r != kPxFound) return r;
    const uint8_t* stored = refresh_record_pointer(t);
    if (!stored) return kPxDamaged;
    // In Edit the buffer is a record the user saw: one of its key whose
    // other fields differ is another record now.
    if (in_edit_mode() && std::memcmp(stored, record, table_record_size(t)) != 0) return 1;
    uint8_t old[kBlockSlotBytes];  // a record fits a block
    std::memcpy(old, stored, table_record_size(t));
    IndexUpdate u;
    secondary_index_prepare(t, &u);
    if (!keep_blobs) free_stored_values(t, old);
    r = px_delete_key(d->primary_index, t);
    if (r == 0) (void)secondary_index_apply(t, u, old, nullptr);
    return r;
  }
  uint16_t size = table_record_size(t);
  for (int r = first_record(t); r == 0; r = next_record(t)) {
    uint8_t* p = refresh_record_pointer(t);
    if (!p || std::memcmp(p, record, size) != 0) continue;
    if (!keep_blobs) free_stored_values(t, p);
    return delete_record(t);
  }
  return 1;
}

}  // namespace

int delete_matching_record(int16_t t, const uint8_t* record) { return delete_matching(t, record, false); }

int delete_matching_record_keep_blobs(int16_t t, const uint8_t* record) { return delete_matching(t, record, true); }

}  // namespace storage
