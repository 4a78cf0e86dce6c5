// vm/code_heap.cpp: code-heap segments, first-fit allocation, freeing with
// merging, compaction and the unloading of procedure code.
//
// A segment: byte 0 holds 254, its last byte 253, and between them blocks
// follow without gaps. Each block is [tag][data: size bytes][tag]; a block's
// handle is the offset of its data, so consecutive data are size + 2 apart.
//
//   tag  owner                 where its size is kept
//   1    variable entry        u16 at data + 12 (vm/var_entry.h)
//   2    text block            u16 at data + 4 (u32 owner at data + 0, text at + 6)
//   3    procedure code block  u16 at data + 2 (u16 procedure number at data + 0)
//   255  free                  u16 at data + 0; u32 next at + 2, u32 previous at + 6
//
// Free blocks are at least 10 bytes; a split leaving less than 10 + 2 tag
// bytes hands the whole block out instead.
#include "vm/code_heap.h"

#include <algorithm>

#include "system/cnf.h"

namespace vm {

namespace {

constexpr uint32_t kFreeNext = 2;
constexpr uint32_t kFreePrev = 6;

CodeHeapState& ch() { return vm_state().code; }

uint32_t free_size(uint32_t b) { return heap_u16(b); }
uint32_t free_next(uint32_t b) { return heap_u32(b + kFreeNext); }
uint32_t free_prev(uint32_t b) { return heap_u32(b + kFreePrev); }
void set_next(uint32_t b, uint32_t v) { heap_put32(b + kFreeNext, v); }
void set_prev(uint32_t b, uint32_t v) { heap_put32(b + kFreePrev, v); }
uint8_t& tag_before(uint32_t b) { return *heap_ptr(b - 1); }

// Writes a free block's tags and size; its links are the caller's business.
void mark_free(uint32_t b, uint32_t size) {
  tag_before(b) = kTagFree;
  *heap_ptr(b + size) = kTagFree;
  heap_put16(b, static_cast<uint16_t>(size));
}

void list_unlink(uint32_t b) {
  uint32_t n = free_next(b), p = free_prev(b);
  if (p) set_next(p, n); else ch().free_head = n;
  if (n) set_prev(n, p);
}

// new_b takes old_b's place in the free list.
void list_replace(uint32_t old_b, uint32_t new_b) {
  uint32_t n = free_next(old_b), p = free_prev(old_b);
  set_next(new_b, n);
  set_prev(new_b, p);
  if (p) set_next(p, new_b); else ch().free_head = new_b;
  if (n) set_prev(n, new_b);
}

void list_push_head(uint32_t b) {
  uint32_t h = ch().free_head;
  set_next(b, h);
  set_prev(b, 0);
  if (h) set_prev(h, b);
  ch().free_head = b;
}

int relocate(uint8_t tag, uint32_t from, uint32_t to) {
  const CodeHeapOwnerOps* ops = ch().owners;
  return ops ? ops->relocate(tag, from, to) : code_heap_relocate_owner(tag, from, to);
}

}  // namespace

int32_t code_heap_block_size(uint32_t b) {
  switch (tag_before(b)) {
    case kTagEntry: return heap_u16(b + 12);
    case kTagText: return heap_u16(b + 4);
    case kTagCode: return heap_u16(b + 2);
    case kTagFree: return heap_u16(b);
    default: return -16;
  }
}

int code_heap_set_size(uint32_t b, uint32_t size) {
  switch (tag_before(b)) {
    case kTagEntry: heap_put16(b + 12, static_cast<uint16_t>(size)); return 0;
    case kTagText: heap_put16(b + 4, static_cast<uint16_t>(size)); return 0;
    case kTagCode: heap_put16(b + 2, static_cast<uint16_t>(size)); return 0;
    case kTagFree: heap_put16(b, static_cast<uint16_t>(size)); return 0;
    default: return -1;
  }
}

void code_heap_init(uint32_t budget) {
  CodeHeapState& c = ch();
  if (budget == 0) budget = kCodeHeapDefault;
  budget = std::min(budget, kCodeHeapMax);
  std::vector<uint32_t> sizes;
  while (budget >= kSegmentMax) {
    sizes.push_back(kSegmentMax);
    budget -= kSegmentMax;
  }
  if (budget > 0) sizes.push_back(std::max(budget, kCodeHeapDefault));
  c.segments.clear();
  uint32_t total = 0, at = 0;
  for (uint32_t s : sizes) {
    c.segments.push_back({at, s});
    at += s;
    total += s;
  }
  // Offset 0 is a segment's 254, so no block handle is ever 0. The fixed
  // code follows the last segment, where compaction never reaches.
  c.fixed_code = at;
  c.snippet_base = at + kFixedCodeBytes;
  c.snippet_size = vm_state().config.snippet_bytes;
  c.mem.assign(c.snippet_base + c.snippet_size, 0);
  sys::set_param_word(96, total);
  code_heap_reset();
}

void code_heap_reset() {
  CodeHeapState& c = ch();
  ++c.placements;
  c.free_head = 0;
  uint32_t prev = 0;
  for (const CodeSegment& s : c.segments) {
    uint8_t* seg = c.mem.data() + s.base;
    std::memset(seg, 0, s.size);
    seg[0] = 254;
    seg[s.size - 1] = 253;
    uint32_t b = s.base + 2;
    mark_free(b, s.size - 4);
    set_next(b, 0);
    set_prev(b, prev);
    if (prev) set_next(prev, b); else c.free_head = b;
    prev = b;
  }
  c.heap_compacted = false;
  std::fill(c.proc_code_blocks.begin(), c.proc_code_blocks.end(), 0u);
  code_layout_changed();
}

uint32_t code_heap_take(uint32_t* size, uint8_t tag) {
  if (tag == kTagCode) ++ch().placements;
  uint32_t n = std::max(*size, kMinBlock);
  uint32_t b = ch().free_head;
  while (b && free_size(b) < n) b = free_next(b);
  if (!b) return 0;
  uint32_t have = free_size(b);
  if (have < n + 12) {
    n = have;
    list_unlink(b);
  } else {
    uint32_t rest = b + n + 2;
    mark_free(rest, have - n - 2);
    list_replace(b, rest);
  }
  tag_before(b) = tag;
  *heap_ptr(b + n) = tag;
  std::memset(heap_ptr(b), 0, n);
  code_heap_set_size(b, n);
  *size = n;
  return b;
}

void code_heap_free_block(uint32_t b, uint32_t size) {
  mark_free(b, size);
  set_next(b, 0);
  set_prev(b, 0);
  bool listed = false;
  uint32_t behind = b + size + 2;
  if (*heap_ptr(b + size + 1) == kTagFree) {
    size += free_size(behind) + 2;
    list_replace(behind, b);
    mark_free(b, size);
    listed = true;
  }
  if (*heap_ptr(b - 2) == kTagFree) {
    uint32_t f = ch().free_head;
    while (f && f + free_size(f) + 2 != b) f = free_next(f);
    if (f) {
      if (listed) list_unlink(b);
      mark_free(f, free_size(f) + size + 2);
      return;
    }
  }
  if (!listed) list_push_head(b);
}

namespace {

struct NewList {
  uint32_t head = 0, tail = 0;
};

void append_free(NewList& l, uint32_t b, uint32_t* walk_size) {
  uint32_t size = free_size(b);
  uint32_t behind = b + size + 2;
  if (*heap_ptr(b + size + 1) == kTagFree) {
    size += free_size(behind) + 2;
    mark_free(b, size);
  }
  *walk_size = size;
  if (l.tail && l.tail + free_size(l.tail) + 2 == b) {
    mark_free(l.tail, free_size(l.tail) + size + 2);
    return;
  }
  set_next(b, 0);
  set_prev(b, l.tail);
  if (l.tail) set_next(l.tail, b); else l.head = b;
  l.tail = b;
  ch().free_head = l.head;
}

uint32_t find_hole(const NewList& l, uint32_t b, uint32_t size) {
  for (uint32_t h = l.head; h; h = free_next(h))
    if (h + free_size(h) + 2 == b || free_size(h) >= size) return h;
  return 0;
}

// A hole's list links, read before the moving block overwrites its header.
struct Links {
  uint32_t prev, next;
};

// new_b (0: nothing) takes the place in the new list that links describe.
void list_put_at(NewList& l, Links links, uint32_t old_b, uint32_t new_b) {
  uint32_t after = new_b ? new_b : links.next;
  uint32_t before = new_b ? new_b : links.prev;
  if (links.prev) set_next(links.prev, after); else l.head = after;
  if (links.next) set_prev(links.next, before);
  if (new_b) {
    set_next(new_b, links.next);
    set_prev(new_b, links.prev);
  }
  if (l.tail == old_b) l.tail = new_b ? new_b : links.prev;
  ch().free_head = l.head;
}

// Offers the used block at b a move into an earlier hole; answers the bytes
// the walk steps over.
uint32_t compact_used_block(NewList& l, uint32_t b, uint32_t size) {
  uint8_t tag = tag_before(b);
  uint32_t h = find_hole(l, b, size);
  if (!h || relocate(tag, b, h) != 0) return size;
  uint32_t hole = free_size(h);
  Links links{free_prev(h), free_next(h)};
  bool follower_free = *heap_ptr(b + size + 1) == kTagFree;
  uint32_t follower = follower_free ? free_size(b + size + 2) : 0;
  std::memmove(heap_ptr(h - 1), heap_ptr(b - 1), size + 2);
  if (h + hole + 2 == b) {
    // The hole lay just before: the free space moves up behind the block,
    // absorbing a free block that followed the block's old place.
    uint32_t rest = h + size + 2;
    uint32_t rest_size = hole + (follower_free ? follower + 2 : 0);
    mark_free(rest, rest_size);
    list_put_at(l, links, h, rest);
    return size + (follower_free ? follower + 2 : 0);
  }
  if (hole < size + 12) {
    list_put_at(l, links, h, 0);
    code_heap_set_size(h, hole);
    *heap_ptr(h + hole) = tag;
  } else {
    uint32_t rest = h + size + 2;
    mark_free(rest, hole - size - 2);
    list_put_at(l, links, h, rest);
  }
  mark_free(b, size);
  uint32_t walked = 0;
  append_free(l, b, &walked);
  return walked;
}

}  // namespace

void code_heap_compact() {
  CodeHeapState& c = ch();
  c.heap_compacted = true;
  ++c.compactions;
  ++c.placements;
  if (!c.free_head) return;
  c.free_head = 0;
  NewList l;
  for (const CodeSegment& s : c.segments) {
    uint32_t b = s.base + 2;
    uint32_t last = s.base + s.size - 3;
    while (b <= last) {
      uint32_t step;
      if (tag_before(b) == kTagFree) {
        append_free(l, b, &step);
      } else {
        int32_t size = code_heap_block_size(b);
        if (size < 0) {
          vm_internal_error(20115);
          break;
        }
        step = compact_used_block(l, b, static_cast<uint32_t>(size));
      }
      b += step + 2;
    }
  }
  c.free_head = l.head;
}

int code_heap_unload_procedures() {
  CodeHeapState& c = ch();
  bool freed = false;
  for (int pass = 0; pass < 2 && !freed; ++pass) {
    for (size_t p = 0; p < c.proc_code_blocks.size(); ++p) {
      uint32_t b = c.proc_code_blocks[p];
      uint8_t flags = p < c.proc_flags.size() ? c.proc_flags[p] : 0;
      if (!b || p == c.cur_proc || (flags & 0x01)) continue;
      if (pass == 0 && !(flags & 0x02)) continue;
      code_heap_free_block(b, static_cast<uint32_t>(code_heap_block_size(b)));
      c.proc_code_blocks[p] = 0;
      code_layout_changed();
      freed = true;
    }
  }
  return freed ? 1 : 0;
}

uint32_t code_heap_alloc(uint32_t* size, uint8_t tag) {
  CodeHeapState& c = ch();
  bool no_compaction = vm_state().vars.no_compaction;
  if (uint32_t b = code_heap_take(size, tag)) {
    c.heap_compacted = false;
    return b;
  }
  if (!no_compaction) {
    code_heap_compact();
    if (uint32_t b = code_heap_take(size, tag)) return b;
  }
  for (;;) {
    if (!code_heap_unload_procedures()) {
      if (uint32_t b = code_heap_take(size, tag)) return b;
      break;
    }
    if (!no_compaction) code_heap_compact();
    if (uint32_t b = code_heap_take(size, tag)) return b;
  }
  vm_message(257);
  return 0;
}

uint32_t code_heap_free_bytes() {
  uint32_t total = 0;
  for (uint32_t b = ch().free_head; b; b = free_next(b)) total += free_size(b);
  return total;
}

uint32_t code_heap_largest_free() {
  uint32_t most = 0;
  for (uint32_t b = ch().free_head; b; b = free_next(b)) most = std::max(most, free_size(b));
  return most;
}

void code_heap_set_owner_ops(const CodeHeapOwnerOps* ops) { ch().owners = ops; }

}  // namespace vm
